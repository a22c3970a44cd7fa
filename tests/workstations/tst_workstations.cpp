// Eight workstations on one PostgreSQL database at once, each its own process doing the
// windows' operations, and what must hold afterwards: quote numbers and customer codes
// given once and without holes, no row left without its owner, every edit of a contended
// row either saved or reported as changed by another user (and a reported one never in the
// database), nothing committed lost, and no failure of an operation that should succeed.
// Then the faults: a workstation killed inside a save (PostgreSQL and SQLite) and, when
// the private server's folder is given (QV_TEST_PG_DIR), the server restarted under load.
//
// QV_WORKSTATION_SECONDS sets the length of the load run (default 30); the office drill
// (scripts/office-drill.sh) runs the same checks for minutes.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <DbError.h>
#include <Generate.h>
#include <Operators.h>
#include <Server.h>
#include <Session.h>
#include <TestDb.h>
#include <algorithm>
#include <memory>
#include <migrations/Migrations.h>

using namespace qv;
using qv::test::TestDb;

namespace {

const QString Password = QStringLiteral("postazione-di-prova");
constexpr int Workstations = 8;
constexpr int ExitConnectionLost = 4;

int loadSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QV_WORKSTATION_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 30;
}

QString operatorName(int index)
{
    return QStringLiteral("POST%1").arg(index + 1);
}

// One line of a workstation's results.
struct Result
{
    QString op;
    QString outcome;
    qint64 micros = 0;
    QString reference; // "Table={id}"
    QString detail;
    int workstation = 0;

    QString table() const { return reference.section(u'=', 0, 0); }
    QString id() const { return reference.section(u'=', 1); }
};

QList<Result> readResults(const QString &file, int workstation)
{
    QList<Result> results;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return results;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        const QStringList parts = line.split(u'\t');
        if (parts.size() < 5)
            continue; // a line cut by a kill is not a result
        results << Result{parts.at(0),
                          parts.at(1),
                          parts.at(2).toLongLong(),
                          parts.at(3),
                          parts.at(4),
                          workstation};
    }
    return results;
}

// The database the workstations share, with its settings file and operators.
class Office
{
public:
    explicit Office(Engine engine)
        : db(engine)
    {}

    // Schema, one operator per workstation and a small catalogue with price lists, some
    // customers and quotes with priced lines.
    QString prepare()
    {
        if (!db.isValid())
            return db.skipped() ? QStringLiteral("no database") : db.errorString();
        try {
            auto session = db.newSession();
            server::migrate(*session);
            for (int i = 0; i < Workstations; ++i)
                server::upsertOperator(*session, operatorName(i), Password, true, true, {502});
            server::GenerateOptions options;
            options.seed = 7;
            options.customers = 12;
            options.products = 16;
            options.quotes = 12;
            options.linesEach = 2;
            server::GenerateSummary summary;
            QString problem;
            if (!server::generateDatabase(*session, options, &summary, &problem))
                return problem;
        } catch (const DbError &e) {
            return e.message();
        }
        const ConnectionSettings &cs = db.settings();
        QFile ini(dir.filePath(QStringLiteral("QuovantaWin.INI")));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Text))
            return ini.errorString();
        QString text = QStringLiteral("[SETTINGS]\n");
        if (cs.engine == Engine::PostgreSQL)
            text += QStringLiteral("DBEngine=POSTGRESQL\nServerName=%1\nDBUser=%2\nDBPassword=%3\n")
                        .arg(cs.serverName, cs.user, cs.password);
        else
            text += QStringLiteral("DBEngine=SQLITE\nServerName=%1\n").arg(cs.serverName);
        ini.write(text.toUtf8());
        return {};
    }

    QString settingsFile() const { return dir.filePath(QStringLiteral("QuovantaWin.INI")); }
    QString resultFile(int index) const
    {
        return dir.filePath(QStringLiteral("postazione%1.tsv").arg(index + 1));
    }

    std::unique_ptr<QProcess> start(
        int index, int seconds, quint32 seed, const QString &pauseOp = {}, const QString &ops = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QV_WORKSTATION_PAUSE"));
        if (!pauseOp.isEmpty())
            env.insert(QStringLiteral("QV_WORKSTATION_PAUSE"), pauseOp);
        process->setProcessEnvironment(env);
        QStringList args = {QStringLiteral("--settings"),
                            settingsFile(),
                            QStringLiteral("--db"),
                            db.settings().databaseName,
                            QStringLiteral("--operator"),
                            operatorName(index),
                            QStringLiteral("--seconds"),
                            QString::number(seconds),
                            QStringLiteral("--seed"),
                            QString::number(seed),
                            QStringLiteral("--out"),
                            resultFile(index)};
        if (!ops.isEmpty())
            args << QStringLiteral("--ops") << ops;
        process->start(QStringLiteral(QV_WORKSTATION_PATH), args);
        // Handed over now: QProcess writes only from an event loop or a wait on this
        // process, and a workstation waiting for its password would not start working.
        process->waitForStarted(30000);
        process->write((Password + u'\n').toUtf8());
        process->waitForBytesWritten(30000);
        process->closeWriteChannel();
        return process;
    }

    QList<Result> results() const
    {
        QList<Result> all;
        for (int i = 0; i < Workstations; ++i)
            all += readResults(resultFile(i), i);
        return all;
    }

    TestDb db;
    QTemporaryDir dir;
};

// ---- What must hold in the database --------------------------------------------------------

qint64 count(Session &s, const QString &sql, const QVariantList &params = {})
{
    return s.query(sql, params).value(0, 0).toLongLong();
}

// Numbers that may be missing from a sequence 1..max: those its deletions freed.
QStringList holes(const QList<qint64> &present, const QSet<qint64> &allowed, const QString &what)
{
    QStringList problems;
    const QSet<qint64> have(present.cbegin(), present.cend());
    const qint64 top = present.isEmpty() ? 0 : *std::max_element(present.cbegin(), present.cend());
    for (qint64 n = 1; n <= top; ++n)
        if (!have.contains(n) && !allowed.contains(n))
            problems << QStringLiteral("%1: manca il numero %2").arg(what).arg(n);
    return problems;
}

struct Baseline
{
    QHash<qint64, QSet<qint64>> quoteHoles; // per year, before the run
    QSet<qint64> customerHoles;
};

QList<qint64> column(const DataSet &rows, int field = 0)
{
    QList<qint64> values;
    for (int r = 0; r < rows.rowCount(); ++r)
        values << rows.value(r, field).toLongLong();
    return values;
}

Baseline baseline(Session &s)
{
    Baseline b;
    const DataSet years = s.query(QStringLiteral(
        "SELECT DISTINCT nuAnnoPreventivo FROM Preventivi WHERE nuAnnoPreventivo IS NOT NULL"));
    for (qint64 year : column(years)) {
        const QList<qint64> numbers = column(
            s.query(QStringLiteral(
                        "SELECT DISTINCT nuPreventivo FROM Preventivi WHERE nuAnnoPreventivo = ?"),
                    {year}));
        const QSet<qint64> have(numbers.cbegin(), numbers.cend());
        for (qint64 n = 1; n <= *std::max_element(numbers.cbegin(), numbers.cend()); ++n)
            if (!have.contains(n))
                b.quoteHoles[year].insert(n);
    }
    const QList<qint64> codes =
        column(s.query(QStringLiteral("SELECT CAST(substr(txCodCliente, 2) AS integer) FROM "
                                      "Clienti WHERE txCodCliente LIKE 'C%'")));
    const QSet<qint64> have(codes.cbegin(), codes.cend());
    const qint64 top = codes.isEmpty() ? 0 : *std::max_element(codes.cbegin(), codes.cend());
    for (qint64 n = 1; n <= top; ++n)
        if (!have.contains(n))
            b.customerHoles.insert(n);
    return b;
}

// Everything that must hold whatever the workstations did, given what they say they did.
QStringList invariantProblems(Session &s, const Baseline &before, const QList<Result> &results)
{
    QStringList problems;
    // Numbers freed by deletions ("year/number/revision").
    QHash<qint64, QSet<qint64>> freed = before.quoteHoles;
    for (const Result &r : results)
        if (r.op == QLatin1String("quote.delete") && r.outcome == QLatin1String("ok"))
            freed[r.detail.section(u'/', 0, 0).toLongLong()].insert(
                r.detail.section(u'/', 1, 1).toLongLong());

    // A quote or a customer is never stored without its number or code.
    if (const qint64 n = count(s,
                               QStringLiteral("SELECT COUNT(*) FROM Preventivi WHERE "
                                              "nuAnnoPreventivo IS NULL OR nuPreventivo IS NULL "
                                              "OR nuRevisione IS NULL")))
        problems << QStringLiteral("%1 preventivi senza numero").arg(n);
    if (const qint64 n = count(s,
                               QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE txCodCliente "
                                              "IS NULL OR txCodCliente = ''")))
        problems << QStringLiteral("%1 clienti senza codice").arg(n);

    // Given once.
    if (const qint64 n = count(s,
                               QStringLiteral("SELECT COUNT(*) FROM (SELECT nuAnnoPreventivo, "
                                              "nuPreventivo, nuRevisione FROM Preventivi GROUP BY "
                                              "nuAnnoPreventivo, nuPreventivo, nuRevisione HAVING "
                                              "COUNT(*) > 1) x")))
        problems << QStringLiteral("%1 numeri di preventivo doppi").arg(n);
    if (const qint64 n =
            count(s,
                  QStringLiteral("SELECT COUNT(*) FROM (SELECT txCodCliente FROM "
                                 "Clienti GROUP BY txCodCliente HAVING COUNT(*) > 1) x")))
        problems << QStringLiteral("%1 codici cliente doppi").arg(n);

    // Without holes, but for the numbers a deletion freed.
    const DataSet years = s.query(QStringLiteral(
        "SELECT DISTINCT nuAnnoPreventivo FROM Preventivi WHERE nuAnnoPreventivo IS NOT NULL"));
    for (qint64 year : column(years))
        problems += holes(column(s.query(QStringLiteral("SELECT DISTINCT nuPreventivo FROM "
                                                        "Preventivi WHERE nuAnnoPreventivo = ?"),
                                         {year})),
                          freed.value(year),
                          QStringLiteral("preventivi del %1").arg(year));
    problems +=
        holes(column(s.query(QStringLiteral("SELECT CAST(substr(txCodCliente, 2) AS integer) "
                                            "FROM Clienti WHERE txCodCliente LIKE 'C%'"))),
              before.customerHoles,
              QStringLiteral("codici cliente"));
    // The revisions of a number run 1..n.
    if (const qint64 n =
            count(s,
                  QStringLiteral("SELECT COUNT(*) FROM (SELECT nuAnnoPreventivo, nuPreventivo FROM "
                                 "Preventivi GROUP BY nuAnnoPreventivo, nuPreventivo HAVING "
                                 "MIN(nuRevisione) <> 1 OR MAX(nuRevisione) <> COUNT(*)) x")))
        problems << QStringLiteral("%1 preventivi con revisioni mancanti").arg(n);
    // The lines of a quote run 1..n.
    if (const qint64 n = count(
            s,
            QStringLiteral("SELECT COUNT(*) FROM (SELECT idPreventivo FROM Preventivo_Dettaglio "
                           "GROUP BY idPreventivo HAVING MIN(nuOrdinamento) <> 1 OR "
                           "MAX(nuOrdinamento) <> COUNT(*) OR COUNT(DISTINCT nuOrdinamento) <> "
                           "COUNT(*)) x")))
        problems << QStringLiteral("%1 preventivi con righe numerate male").arg(n);

    // No row without its owner: every reference of the schema. The names are the schema's
    // own, never input.
    for (const server::TableSchema &table : server::baseSchema())
        for (const server::ColumnSchema &c : table.columns) {
            if (c.refTable.isEmpty())
                continue;
            const qint64 orphans = count(
                s,
                QStringLiteral("SELECT COUNT(*) FROM %1 c WHERE c.%2 IS NOT NULL AND NOT EXISTS "
                               "(SELECT 1 FROM %3 p WHERE p.%4 = c.%2)")
                    .arg(table.name, c.name, c.refTable, c.refColumn));
            if (orphans > 0)
                problems << QStringLiteral("%1 righe di %2 con %3 senza %4")
                                .arg(orphans)
                                .arg(table.name, c.name, c.refTable);
        }
    return problems;
}

// What the workstations say they committed is there (or was deleted after by one of them),
// and no value of an edit reported as changed by another user reached the database.
QStringList committedProblems(Session &s, const QList<Result> &results)
{
    QStringList problems;
    QSet<QString> deletedQuotes;
    for (const Result &r : results)
        if (r.op == QLatin1String("quote.delete") && r.outcome == QLatin1String("ok"))
            deletedQuotes.insert(r.id());
    // Read once: a long run commits tens of thousands of rows.
    QHash<QString, QSet<QString>> ids;
    auto exists = [&s, &ids](const QString &table, const QString &key, const QString &id) {
        auto found = ids.find(table);
        if (found == ids.end()) {
            QSet<QString> all;
            const DataSet rows = s.query(QStringLiteral("SELECT %1 FROM %2").arg(key, table));
            for (int r = 0; r < rows.rowCount(); ++r)
                all.insert(rows.value(r, 0).toString());
            found = ids.insert(table, all);
        }
        return found->contains(id);
    };
    for (const Result &r : results) {
        if (r.outcome != QLatin1String("ok") || r.reference.isEmpty() ||
            r.op == QLatin1String("quote.delete"))
            continue;
        if (r.table() == QLatin1String("Clienti")) {
            if (!exists(QStringLiteral("Clienti"), QStringLiteral("idCliente"), r.id()))
                problems << QStringLiteral("%1: cliente %2 perso").arg(r.op, r.id());
        } else if (r.table() == QLatin1String("Preventivi")) {
            if (!deletedQuotes.contains(r.id()) &&
                !exists(QStringLiteral("Preventivi"), QStringLiteral("idPreventivo"), r.id()))
                problems << QStringLiteral("%1: preventivo %2 perso").arg(r.op, r.id());
        } else if (r.table() == QLatin1String("Preventivo_Dettaglio")) {
            if (!deletedQuotes.contains(r.detail.section(u' ', -1)) &&
                !exists(QStringLiteral("Preventivo_Dettaglio"),
                        QStringLiteral("idPreventivoDet"),
                        r.id()))
                problems << QStringLiteral("%1: riga %2 persa").arg(r.op, r.id());
        }
    }
    // Each edit's text is unique; one reported as not saved must not be found.
    for (const Result &r : results) {
        if (r.outcome != QLatin1String("conflict"))
            continue;
        const bool customer = r.op == QLatin1String("customer.edit");
        const qint64 found =
            customer
                ? count(s,
                        QStringLiteral("SELECT COUNT(*) FROM Clienti WHERE txNote = ?"),
                        {r.detail})
                : count(s,
                        QStringLiteral("SELECT COUNT(*) FROM Preventivi WHERE txDescOggetto = ?"),
                        {r.detail});
        if (found > 0)
            problems << QStringLiteral(
                            "%1: salvataggio segnalato come non riuscito ma presente (%2)")
                            .arg(r.op, r.detail);
    }
    return problems;
}

// Failures: errors, and refusals other than those a change by another workstation explains
// (a quote blocked, revised or removed meanwhile, e.g. "Impossibile eliminare un preventivo
// bloccato."), which would hide a wrong call.
QStringList failures(const QList<Result> &results)
{
    static const QRegularExpression stateRefusal(
        QStringLiteral("bloccat|non trovat|non esiste più|revisione successiva|non è più "
                       "attivo|ha degli ordini|perché ha"));
    QStringList list;
    for (const Result &r : results)
        if (r.outcome == QLatin1String("error") ||
            (r.outcome == QLatin1String("refused") && !stateRefusal.match(r.detail).hasMatch()))
            list << QStringLiteral("postazione %1, %2 (%3): %4")
                        .arg(r.workstation + 1)
                        .arg(r.op, r.outcome, r.detail);
    return list;
}

// Operations per second and the 95th percentile of the time of each operation.
void printFigures(const QList<Result> &results, int seconds)
{
    QMap<QString, QList<qint64>> times;
    QMap<QString, QMap<QString, int>> outcomes;
    for (const Result &r : results) {
        times[r.op] << r.micros;
        outcomes[r.op][r.outcome]++;
    }
    qInfo("%-16s %7s %7s %9s  %s", "operation", "count", "ops/s", "p95 ms", "outcomes");
    for (auto it = times.begin(); it != times.end(); ++it) {
        QList<qint64> t = it.value();
        std::sort(t.begin(), t.end());
        const qint64 p95 = t.at(qMin(t.size() - 1, int(t.size() * 0.95)));
        QStringList parts;
        for (auto o = outcomes[it.key()].cbegin(); o != outcomes[it.key()].cend(); ++o)
            parts << QStringLiteral("%1 %2").arg(o.key()).arg(o.value());
        qInfo("%-16s %7lld %7.1f %9.1f  %s",
              qPrintable(it.key()),
              qint64(t.size()),
              double(t.size()) / seconds,
              p95 / 1000.0,
              qPrintable(parts.join(QStringLiteral(", "))));
    }
    qInfo("total: %lld operations, %.1f ops/s",
          qint64(results.size()),
          double(results.size()) / seconds);
    QMap<QString, int> refusals;
    for (const Result &r : results)
        if (r.outcome == QLatin1String("refused"))
            refusals[r.op + QStringLiteral(": ") + r.detail]++;
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        qInfo("refused %dx %s", it.value(), qPrintable(it.key()));
}

int countOf(const QList<Result> &results, const QStringList &ops, const QString &outcome)
{
    return int(std::count_if(results.cbegin(), results.cend(), [&](const Result &r) {
        return ops.contains(r.op) && r.outcome == outcome;
    }));
}

// Waits for the line a paused workstation prints inside its transaction.
QString waitForPause(QProcess &process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray seen;
    while (clock.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(200);
        seen += process.readAllStandardOutput();
        const int at = seen.indexOf("PAUSE\t");
        if (at >= 0 && seen.indexOf('\n', at) > at)
            return QString::fromUtf8(seen.mid(at, seen.indexOf('\n', at) - at));
    }
    return {};
}

// The results each of the first `count` workstations has written so far.
QList<int> resultCounts(const Office &office, int count)
{
    QList<int> counts;
    for (int i = 0; i < count; ++i)
        counts << int(readResults(office.resultFile(i), i).size());
    return counts;
}

// Waits until each workstation has finished one more operation than `before` says: logging
// on takes a while on a busy machine, and a fault before any work proves nothing.
bool waitForWork(const Office &office, const QList<int> &before, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QList<int> now = resultCounts(office, int(before.size()));
        bool all = true;
        for (int i = 0; i < before.size(); ++i)
            all = all && now.at(i) > before.at(i);
        if (all)
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

class TestWorkstations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { server::registerProcedures(); }

    void eightWorkstationsOnOneDatabase();
    void killedInsideTransactionLeavesNothing_data();
    void killedInsideTransactionLeavesNothing();
    void sqliteFileSurvivesKilledWorkstations();
    void serverRestartEndsWorkstationsKeepsCommits();
};

void TestWorkstations::eightWorkstationsOnOneDatabase()
{
    Office office(Engine::PostgreSQL);
    if (office.db.skipped())
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");
    const QString problem = office.prepare();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    auto session = office.db.newSession();
    const Baseline before = baseline(*session);

    const int seconds = loadSeconds();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < Workstations; ++i)
        processes.push_back(office.start(i, seconds, 1000 + i));
    QStringList ends;
    for (int i = 0; i < Workstations; ++i) {
        QProcess &p = *processes[i];
        QVERIFY2(p.waitForFinished((seconds + 120) * 1000),
                 qPrintable(QStringLiteral("postazione %1 non è finita").arg(i + 1)));
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            ends << QStringLiteral("postazione %1: uscita %2, %3")
                        .arg(i + 1)
                        .arg(p.exitCode())
                        .arg(QString::fromUtf8(p.readAllStandardError()));
    }
    const QList<Result> results = office.results();
    printFigures(results, seconds);

    const QStringList failed = failures(results);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    QVERIFY2(ends.isEmpty(), qPrintable(ends.join(u'\n')));
    const QStringList broken =
        invariantProblems(*session, before, results) + committedProblems(*session, results);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));

    // The contended rows really were contended: some edits saved, some reported.
    const QStringList edits = {QStringLiteral("customer.edit"), QStringLiteral("quote.edit")};
    const int applied = countOf(results, edits, QStringLiteral("ok"));
    const int reported = countOf(results, edits, QStringLiteral("conflict"));
    qInfo("contended edits: %d applied, %d reported as changed by another user", applied, reported);
    QVERIFY(applied > 0);
    QVERIFY(reported > 0);
    // Every kind of operation ran and succeeded at least once.
    for (const QString &op : {"customer.new",
                              "quote.new",
                              "line.add",
                              "line.price",
                              "quote.block",
                              "quote.revise",
                              "quote.clone",
                              "quote.delete"})
        QVERIFY2(countOf(results, {op}, QStringLiteral("ok")) > 0, qPrintable(op));
}

void TestWorkstations::killedInsideTransactionLeavesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("op");
    for (const char *op : {"quote.clone", "quote.revise", "quote.new"}) {
        QTest::addRow("postgresql %s", op) << Engine::PostgreSQL << QString::fromLatin1(op);
        QTest::addRow("sqlite %s", op) << Engine::SQLite << QString::fromLatin1(op);
    }
}

// Killed after its statements and before its commit: nothing of the operation stays, the
// database is whole, and the next workstation does the same operation at once (no lock
// left behind).
void TestWorkstations::killedInsideTransactionLeavesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, op);
    Office office(engine);
    if (office.db.skipped())
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");
    const QString problem = office.prepare();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    auto session = office.db.newSession();
    const Baseline before = baseline(*session);
    if (op == QLatin1String("quote.revise")) // a blocked quote to revise
        session->call(ProcCall(
            QStringLiteral("ChangeBloccoPreventivo"),
            {ProcArg::id(session
                             ->query(QStringLiteral("SELECT idPreventivo FROM Preventivi "
                                                    "WHERE flBloccato = 0 AND dtCanc IS NULL "
                                                    "ORDER BY nuAnnoPreventivo, nuPreventivo"))
                             .value(0, 0)
                             .toString()),
             ProcArg::integer(1),
             ProcArg::text(QStringLiteral("TEST"))}));
    const auto tableCounts = [&session] {
        QStringList counts;
        for (const char *table : {"Preventivi",
                                  "Preventivo_Dettaglio",
                                  "PrevDet_Scheda_Valori",
                                  "PrevDet_Comp_Parti",
                                  "Clienti"})
            counts << QString::number(count(
                *session, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))));
        return counts.join(u' ');
    };
    const QString countsBefore = tableCounts();

    auto process = office.start(0, 60, 1, op, op);
    const QString paused = waitForPause(*process, 30000);
    QVERIFY2(!paused.isEmpty(), qPrintable(QString::fromUtf8(process->readAllStandardError())));
    process->kill(); // SIGKILL: no handler, no rollback by the program
    QVERIFY(process->waitForFinished(10000));
    const QString reference = paused.section(u'\t', 2);
    QVERIFY(readResults(office.resultFile(0), 0).isEmpty());

    // The server ends the dead client's transaction when it notices the broken link.
    QString countsAfter;
    for (int i = 0; i < 50 && countsAfter != countsBefore; ++i) {
        if (i > 0)
            QTest::qWait(100);
        countsAfter = tableCounts();
    }
    QCOMPARE(countsAfter, countsBefore);
    const QString table = reference.section(u'=', 0, 0);
    const QString key = table == QLatin1String("Clienti") ? QStringLiteral("idCliente")
                        : table == QLatin1String("Preventivo_Dettaglio")
                            ? QStringLiteral("idPreventivoDet")
                            : QStringLiteral("idPreventivo");
    QCOMPARE(count(*session,
                   QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key),
                   {reference.section(u'=', 1)}),
             0);
    if (engine == Engine::SQLite)
        QCOMPARE(session->query(QStringLiteral("PRAGMA integrity_check")).value(0, 0).toString(),
                 QStringLiteral("ok"));
    const QStringList broken = invariantProblems(*session, before, {});
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));

    // The next workstation is not held up by what the dead one had locked.
    session.reset();
    auto next = office.start(1, 1, 2, {}, op);
    QVERIFY(next->waitForFinished(60000));
    QCOMPARE(next->exitCode(), 0);
    QVERIFY(countOf(readResults(office.resultFile(1), 1), {op}, QStringLiteral("ok")) > 0);
}

// The embedded database under a workstation killed at random moments, again and again:
// the file stays sound and holds everything the workstations said they saved.
void TestWorkstations::sqliteFileSurvivesKilledWorkstations()
{
    Office office(Engine::SQLite);
    const QString problem = office.prepare();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Baseline before;
    {
        auto session = office.db.newSession();
        before = baseline(*session);
    }
    // A workstation killed between committing a delete and logging it would leave a quote
    // it said it saved missing for no fault of the database: the kills spare deletes.
    const QString everythingButDelete = QStringLiteral(
        "customer.new,customer.edit,customer.state,quote.new,quote.edit,line.add,line.price,"
        "quote.block,quote.revise,quote.clone,quote.state");
    QRandomGenerator random(11);
    for (int round = 0; round < 6; ++round) {
        const QList<int> before = resultCounts(office, 2);
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int i = 0; i < 2; ++i)
            processes.push_back(office.start(i, 30, 100 * round + i, {}, everythingButDelete));
        QVERIFY(waitForWork(office, before, 60000));
        QTest::qWait(int(random.bounded(800)));
        for (auto &p : processes) {
            QVERIFY2(p->state() == QProcess::Running,
                     qPrintable(QStringLiteral("uscita %1 prima del tempo: %2")
                                    .arg(p->exitCode())
                                    .arg(QString::fromUtf8(p->readAllStandardError()))));
            p->kill();
            QVERIFY(p->waitForFinished(10000));
        }
    }
    auto session = office.db.newSession();
    QCOMPARE(session->query(QStringLiteral("PRAGMA integrity_check")).value(0, 0).toString(),
             QStringLiteral("ok"));
    QList<Result> results;
    for (int i = 0; i < 2; ++i)
        results += readResults(office.resultFile(i), i);
    QVERIFY(countOf(results,
                    {QStringLiteral("quote.new"),
                     QStringLiteral("customer.new"),
                     QStringLiteral("customer.edit"),
                     QStringLiteral("quote.edit")},
                    QStringLiteral("ok")) > 0);
    const QStringList failed = failures(results);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    const QStringList broken =
        invariantProblems(*session, before, results) + committedProblems(*session, results);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
}

// Needs the folder of the private server (scripts/pg-test-server.sh start DIR) in
// QV_TEST_PG_DIR, since it restarts that server.
void TestWorkstations::serverRestartEndsWorkstationsKeepsCommits()
{
    const QString serverDir = qEnvironmentVariable("QV_TEST_PG_DIR");
    if (serverDir.isEmpty())
        QSKIP("QV_TEST_PG_DIR is not set: the server is not restarted");
    Office office(Engine::PostgreSQL);
    if (office.db.skipped())
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");
    const QString problem = office.prepare();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    Baseline before;
    {
        auto session = office.db.newSession();
        before = baseline(*session);
    }
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < Workstations; ++i)
        processes.push_back(office.start(i, 60, 2000 + i));
    QVERIFY(waitForWork(office, resultCounts(office, Workstations), 60000));
    QTest::qWait(1000);
    QProcess restart;
    restart.start(QStringLiteral("bash"),
                  {QStringLiteral(QV_SOURCE_DIR "/scripts/pg-test-server.sh"),
                   QStringLiteral("restart"),
                   serverDir});
    QVERIFY(restart.waitForFinished(120000));
    QVERIFY2(restart.exitCode() == 0, restart.readAllStandardError().constData());

    int lost = 0;
    for (int i = 0; i < Workstations; ++i) {
        QProcess &p = *processes[i];
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Either it met the broken link, said so as the program does and ended, or it never
        // had a statement running then and carried on with a new connection.
        if (p.exitCode() == ExitConnectionLost) {
            ++lost;
            QVERIFY2(
                err.contains(QStringLiteral("La connessione con il database si è interrotta.")),
                qPrintable(err));
        } else {
            QVERIFY2(p.exitCode() == 0,
                     qPrintable(QStringLiteral("postazione %1: uscita %2, %3")
                                    .arg(i + 1)
                                    .arg(p.exitCode())
                                    .arg(err)));
        }
    }
    qInfo("%d of %d workstations reported the lost connection and ended", lost, Workstations);
    QVERIFY(lost > 0);
    const QList<Result> results = office.results();
    const QStringList failed = failures(results);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
    auto session = office.db.newSession();
    const QStringList broken =
        invariantProblems(*session, before, results) + committedProblems(*session, results);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestWorkstations)
#include "tst_workstations.moc"
