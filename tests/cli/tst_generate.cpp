// quovanta-cli generate runs as a process on small SQLite databases: what it writes is
// consistent (numbering, prices within their limits), the same seed gives the same rows,
// and a database with data or a wrong command line is left as it was.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <Generate.h>
#include <Server.h>
#include <Session.h>
#include <TableDigest.h>
#include <TestDb.h>

using namespace qv;

namespace {

// Outcome of one child run. -1 means the child did not start or did not finish in time; -2 means a
// crash.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Same launcher as in the copy tests, without the PATH or permission options. It waits up to
// 300000 ms.
Run runCli(const QString &programFolder, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_PROGRAM_FOLDER", programFolder);
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QV_CLI_PATH), args);
    if (!p.waitForStarted() || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// generate writes into <programFolder>/db/QuovantaDB.sqlite, which is where every check here reads
// it.
ConnectionSettings databaseIn(const QString &programFolder)
{
    ConnectionSettings cs;
    cs.serverName = programFolder + "/db";
    cs.databaseName = "QuovantaDB";
    cs.createIfMissing = false;
    return cs;
}

// The result is compared position by position, so both sides must list the same tables in the same
// order.
QList<server::TableDigest> digestsOf(Session &s)
{
    QList<server::TableDigest> out = server::databaseDigests(s);
    // Rows the schema's creation writes with its own time, not generated ones.
    out.removeIf([](const server::TableDigest &d) {
        return d.table == "qv_schema_version" || d.table == "Tab_Province_Italiane";
    });
    return out;
}

QList<server::TableDigest> digestsOf(const QString &programFolder)
{
    Session s(QStringLiteral("tst_generate_digest"));
    s.configure(databaseIn(programFolder));
    const QList<server::TableDigest> out = digestsOf(s);
    s.close();
    return out;
}

// The tables whose rows differ, for the failure message.
QString differences(const QList<server::TableDigest> &a, const QList<server::TableDigest> &b)
{
    QStringList out;
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i)
        if (!(a.at(i) == b.at(i)))
            out << a.at(i).table;
    return out.join(", ");
}

// Reads the first column of the first row, which is enough for COUNT(*) queries.
qint64 scalar(Session &s, const QString &sql)
{
    return s.query(sql).value(0, 0).toLongLong();
}

// The seed value sits at index 2, which sameSeedSameRows and databaseWithDataRefused replace. 400
// quotes with 3 lines each make the 1200 detail rows expected throughout. --date is the last day a
// quote may carry.
const QStringList smallRun = {"generate",
                              "--seed",
                              "7",
                              "--customers",
                              "40",
                              "--products",
                              "300",
                              "--quotes",
                              "400",
                              "--lines",
                              "3",
                              "--date",
                              "2026-03-10"};

} // namespace

class TestGenerate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writesWhatWasAsked();
    void sameSeedSameRows();
    void databaseWithDataRefused();
    void sameRowsOnEitherEngine_data() { test::TestDb::addEngineColumn(); }
    void sameRowsOnEitherEngine();
    void badArguments_data();
    void badArguments();

private:
    // Generated once by initTestCase with smallRun. Four later functions read it, and only
    // databaseWithDataRefused runs the CLI on it again, expecting a refusal.
    QTemporaryDir m_first;
};

void TestGenerate::initTestCase()
{
    QVERIFY(m_first.isValid());
    const Run r = runCli(m_first.path(), smallRun);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The summary lists each table followed by spaces and its row count.
    QVERIFY2(r.out.contains(QRegularExpression("Preventivo_Dettaglio +1200")), qPrintable(r.out));
}

void TestGenerate::writesWhatWasAsked()
{
    Session s(QStringLiteral("tst_generate"));
    s.configure(databaseIn(m_first.path()));
    Session::Use use(s);
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Clienti"), 40);
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Prodotti"), 300);
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Preventivi"), 400);
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Preventivo_Dettaglio"), 1200);
    // Every product has its cover and reduced copy; only the products' own.
    QCOMPARE(scalar(s,
                    "SELECT COUNT(*) FROM Prodotti p JOIN Images i ON i.idImage = p.idImage "
                    "JOIN Images_Preview v ON v.idImage = p.idImage"),
             300);
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Images"), 300);
    QVERIFY(scalar(s, "SELECT COUNT(*) FROM Prod_Schede_Voci") > 0);
    QVERIFY(scalar(s, "SELECT COUNT(*) FROM Prod_Comp_Parte_Tab_Voci") > 0);
    QVERIFY(scalar(s, "SELECT COUNT(*) FROM Prod_Collegati") > 0);
    QVERIFY(scalar(s, "SELECT COUNT(*) FROM Preventivi WHERE nuRevisione = 2") > 0);

    // Three years of quotes, each numbered from 1 without gaps; a second revision only of
    // a number that has its first; nothing after the last day.
    const DataSet years = s.query("SELECT nuAnnoPreventivo, MIN(nuPreventivo), "
                                  "MAX(nuPreventivo), COUNT(DISTINCT nuPreventivo) FROM "
                                  "Preventivi GROUP BY nuAnnoPreventivo ORDER BY 1");
    QCOMPARE(years.rowCount(), 3);
    for (int r = 0; r < years.rowCount(); ++r) {
        QCOMPARE(years.value(r, 0).toInt(), 2024 + r);
        QCOMPARE(years.value(r, 1).toInt(), 1);
        QCOMPARE(years.value(r, 2).toInt(), years.value(r, 3).toInt());
    }
    QCOMPARE(scalar(s,
                    "SELECT COUNT(*) FROM Preventivi r WHERE r.nuRevisione = 2 AND NOT EXISTS "
                    "(SELECT 1 FROM Preventivi f WHERE f.nuAnnoPreventivo = r.nuAnnoPreventivo "
                    "AND f.nuPreventivo = r.nuPreventivo AND f.nuRevisione = 1)"),
             0);
    // The date is compared as text, so anything on or after 2026-03-11 would fall outside the
    // generated range.
    QCOMPARE(scalar(s, "SELECT COUNT(*) FROM Preventivi WHERE dtPreventivo >= '2026-03-11'"), 0);

    // Each line carries its list as it is and a price within both of its limits.
    QCOMPARE(scalar(s,
                    "SELECT COUNT(*) FROM Preventivo_Dettaglio d JOIN Prod_Listini l ON "
                    "l.idProdListino = d.idProdListino AND l.idProdotto = d.idProdotto WHERE "
                    "d.vlListino = l.vlListino AND d.vlImporto <= l.vlListino AND "
                    "d.vlImporto >= l.vlListino - l.vlListino * l.nuMaxPercSconto / 100 - "
                    "0.005 AND (l.vlMaxSconto IS NULL OR d.vlImporto >= l.vlListino - "
                    "l.vlMaxSconto - 0.005)"),
             1200);
    // At least one line must actually be discounted, so the bounds above are exercised.
    QVERIFY(scalar(s, "SELECT COUNT(*) FROM Preventivo_Dettaglio WHERE vlImporto < vlListino") > 0);
}

void TestGenerate::sameSeedSameRows()
{
    QTemporaryDir second, other;
    Run r = runCli(second.path(), smallRun);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QStringList otherSeed = smallRun;
    otherSeed[2] = "8";
    r = runCli(other.path(), otherSeed);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    const QList<server::TableDigest> first = digestsOf(m_first.path());
    QVERIFY(first == digestsOf(second.path()));
    const QList<server::TableDigest> different = digestsOf(other.path());
    // A different seed must change each of these three tables, so the seed really drives the rows.
    for (const char *table : {"Clienti", "Prodotti", "Preventivo_Dettaglio"}) {
        auto byName = [&](const QList<server::TableDigest> &all) {
            return *std::find_if(all.begin(), all.end(), [&](const server::TableDigest &d) {
                return d.table == QLatin1String(table);
            });
        };
        QVERIFY2(!(byName(first) == byName(different)), table);
    }
}

void TestGenerate::databaseWithDataRefused()
{
    const QList<server::TableDigest> before = digestsOf(m_first.path());
    QStringList again = smallRun;
    again[2] = "9";
    // Seed 9 into the already filled folder. The refusal must report the counts found and leave
    // every digest as it was.
    const Run r = runCli(m_first.path(), again);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("contiene già dati (40 clienti, 300 prodotti, 400 preventivi)"),
             qPrintable(r.err));
    QVERIFY(before == digestsOf(m_first.path()));
}

// The generator called in the program against either engine writes exactly what the
// command wrote into SQLite with the same options.
void TestGenerate::sameRowsOnEitherEngine()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    const std::unique_ptr<Session> s = db.newSession();
    // Procedures are registered and the fresh database is migrated before generateDatabase runs on
    // it.
    server::registerProcedures();
    server::migrate(*s);
    // These options match smallRun one for one (seed 7, 40, 300, 400, 3 lines, until 2026-03-10),
    // so the result must equal the command's database.
    server::GenerateOptions options;
    options.seed = 7;
    options.customers = 40;
    options.products = 300;
    options.quotes = 400;
    options.linesEach = 3;
    options.until = QDate(2026, 3, 10);
    server::GenerateSummary summary;
    QString problem;
    QVERIFY2(server::generateDatabase(*s, options, &summary, &problem), qPrintable(problem));
    QVERIFY(summary.rows.contains(std::pair{QStringLiteral("Preventivo_Dettaglio"), qint64(1200)}));
    const QList<server::TableDigest> here = digestsOf(*s);
    const QList<server::TableDigest> byCommand = digestsOf(m_first.path());
    QVERIFY2(here == byCommand, qPrintable(differences(here, byCommand)));

    // A second run is refused inside its transaction and leaves the rows alone.
    QVERIFY(!server::generateDatabase(*s, options, &summary, &problem));
    QVERIFY2(problem.contains("contiene già dati"), qPrintable(problem));
    QCOMPARE(scalar(*s, "SELECT COUNT(*) FROM Prodotti"), 300);
}

void TestGenerate::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("negative size")
        << QStringList{"generate", "--products", "-1"} << "--products vuole un numero intero";
    QTest::newRow("not a number") << QStringList{"generate", "--quotes", "molti"}
                                  << "--quotes vuole un numero intero";
    QTest::newRow("bad seed") << QStringList{"generate", "--seed", "1.5"} << "--seed vuole";
    QTest::newRow("bad date") << QStringList{"generate", "--date", "2026-02-30"}
                              << "--date vuole una data";
    QTest::newRow("quotes without customers")
        << QStringList{"generate", "--customers", "0", "--quotes", "5"} << "almeno un cliente";
    QTest::newRow("lines without products")
        << QStringList{"generate", "--products", "0", "--quotes", "5"} << "almeno un prodotto";
    QTest::newRow("extra argument") << QStringList{"generate", "altro"} << "non previsti";
}

void TestGenerate::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Run r = runCli(dir.path(), args);
    // A wrong command line exits with 2.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith("Errore: ") && r.err.contains(says), qPrintable(r.err));
    // Nothing created, not even an empty database.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestGenerate)
#include "tst_generate.moc"
