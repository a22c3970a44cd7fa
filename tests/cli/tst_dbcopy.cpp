// quovanta-cli copy-db, backup and restore run as processes over the demo database: what
// arrives equals what left (every table's digest), and the refusals change nothing.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <FileAccess.h>
#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Settings.h>
#include <TableDigest.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;

namespace {

struct Run
{
    // Stays -1 when the child never started or ran past the timeout, because runCli then returns a
    // default Run. No comparison against 0, 1, 2 or 3 can then pass by accident.
    int exitCode = -1;
    QString out;
    QString err;
};

// How the child runs: as this user, without root's pass over permission bits, or on what
// looks to it like a nearly full disk (files stop growing at 1 MB).
enum class Permissions { AsUser, Enforced, DiskFull };

// Starts the CLI at the build-time path QV_CLI_PATH and waits up to 300000 ms (five minutes) for
// it to finish. Output is decoded as UTF-8. The child takes a copy of this process's current
// environment at call time, so a TZ set just before the call reaches it. path replaces the child's
// PATH, so a caller can hide tools from it.
Run runCli(const QString &programFolder,
           const QStringList &args,
           Permissions permissions = Permissions::AsUser,
           const QString &path = qEnvironmentVariable("PATH"))
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child keeps its databases under this folder: init-db run on m_demo's path produces the
    // db/QuovantaDB.sqlite that demoCopy reads.
    env.insert("QV_PROGRAM_FOLDER", programFolder);
    env.insert("PATH", path);
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    // Both hooks act on p before start(), because they shape the child process that start()
    // creates.
    if (permissions == Permissions::Enforced)
        test::enforceFilePermissionsInChild(p);
    if (permissions == Permissions::DiskFull)
        test::limitFileSizeInChild(p, 1024 * 1024);
    p.start(QStringLiteral(QV_CLI_PATH), args);
    // A child that fails to start or outlives the timeout is killed, then waited for so it is
    // reaped. The default Run (exitCode -1) is returned.
    if (!p.waitForStarted() || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Run r;
    // After a crash or kill, exitCode() carries no meaning, so -2 marks it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A machine settings file pointing at cs; the database name goes on the command line.
QString writeSettings(const QString &file, const ConnectionSettings &cs)
{
    // Only PostgreSQL needs a user and password. For SQLite, ServerName is the folder that holds
    // <name>.sqlite. Returning file lets callers put the call straight into an argument list.
    const bool pg = cs.engine == Engine::PostgreSQL;
    IniWriteString(SettingsSection, "DBEngine", pg ? "POSTGRESQL" : "SQLITE", file);
    IniWriteString(SettingsSection, "ServerName", cs.serverName, file);
    if (pg) {
        IniWriteString(SettingsSection, "DBUser", cs.user, file);
        IniWriteString(SettingsSection, "DBPassword", cs.password, file);
    }
    return file;
}

// The engine is left at the struct's default, which writeSettings writes as SQLITE. The database
// file is <folder>/<name>.sqlite; for example, ("x/db", "Ritorno") gives x/db/Ritorno.sqlite.
ConnectionSettings sqliteAt(const QString &folder, const QString &name)
{
    ConnectionSettings cs;
    cs.serverName = folder;
    cs.databaseName = name;
    cs.createIfMissing = false;
    return cs;
}

// Opens a new session on each call, so each list reflects what another connection sees. Passing
// false drops qv_schema_version, so two databases whose schemas were created separately compare on
// data alone; copyRoundTrip checks the version through schemaVersion instead.
QList<server::TableDigest> digestsOf(const ConnectionSettings &cs, bool withVersionTable = true)
{
    Session s(QStringLiteral("tst_dbcopy_digest"));
    s.configure(cs);
    QList<server::TableDigest> out = server::databaseDigests(s);
    if (!withVersionTable)
        out.removeIf([](const server::TableDigest &d) { return d.table == "qv_schema_version"; });
    return out;
}

// The tables whose digests differ, for the failure message.
QString differences(const QList<server::TableDigest> &a, const QList<server::TableDigest> &b)
{
    if (a.size() != b.size())
        return QStringLiteral("%1 tables against %2").arg(a.size()).arg(b.size());
    QStringList out;
    for (int i = 0; i < a.size(); ++i)
        if (!(a.at(i) == b.at(i)))
            out << QStringLiteral("%1 (%2/%3 rows)")
                       .arg(a.at(i).table)
                       .arg(a.at(i).rows)
                       .arg(b.at(i).rows);
    return out.join(", ");
}

// Each argument is evaluated once into a local, so a digestsOf call is not repeated for the
// message. do/while(false) makes the macro a single statement that is safe after an unbraced if,
// as in copyRefused. On failure QVERIFY2 returns from the calling function.
#define QVERIFY_SAME_DIGESTS(a, b)                                                                 \
    do {                                                                                           \
        const auto da = (a);                                                                       \
        const auto db = (b);                                                                       \
        QVERIFY2(da == db, qPrintable("differ: " + differences(da, db)));                          \
    } while (false)

// Runs a single statement through its own named session, separate from the sessions the digests
// open.
void execute(const ConnectionSettings &cs, const QString &sql, const QVariantList &params = {})
{
    Session s(QStringLiteral("tst_dbcopy_exec"));
    s.configure(cs);
    s.execute(sql, params);
}

} // namespace

class TestDbCopy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void badArguments_data();
    void badArguments();
    void canonicalValues_data();
    void canonicalValues();
    void copyRoundTrip_data() { test::TestDb::addEngineColumn(); }
    void copyRoundTrip();
    void copyRefused_data();
    void copyRefused();
    void backupWhileWriting();
    void backupFileRefusals();
    void restoreSqlite();
    void backupRestorePostgres();
    void postgresToolsMissing();
    void diskFull_data();
    void diskFull();

private:
    // A fresh copy of the demo database as <folder>/QuovantaDB.sqlite; its settings file.
    QString demoCopy(const QString &folder);

    // Filled once by initTestCase with the demo database. Each function works on its own file copy
    // from demoCopy, so this one never changes between functions.
    QTemporaryDir m_demo;
};

void TestDbCopy::initTestCase()
{
    QVERIFY(m_demo.isValid());
    const Run r = runCli(m_demo.path(), {"init-db", "--demo"});
    // Every later function copies this database, so a failure here leaves nothing for them to
    // copy.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void TestDbCopy::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    // Each row pairs an argument list with a fragment that stderr must contain. File names in the
    // rows need not exist: the arguments are rejected, or the missing file is reported, before
    // anything is opened.
    QTest::newRow("copy without target")
        << QStringList{"copy-db", "--from", "a.ini"} << "servono --from e --to";
    QTest::newRow("copy from a missing settings file")
        << QStringList{"copy-db", "--from", "manca.ini", "--to", "manca.ini"} << "non esiste";
    QTest::newRow("copy to a bad database name")
        << QStringList{"copy-db", "--from", ".", "--to", ".", "--to-db", "../x"} << "non valido";
    QTest::newRow("backup without file") << QStringList{"backup"} << "manca --out";
    QTest::newRow("restore with a backup option")
        << QStringList{"restore", "--from", "x", "--overwrite"} << "opzione sconosciuta";
    QTest::newRow("restore with an extra argument")
        << QStringList{"restore", "x", "--from", "y"} << "non previsti";
}

void TestDbCopy::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Run r = runCli(dir.path(), args);
    // Exit code 2 is what these functions expect for a wrong command line. Refusals and failures
    // give 1, and a newer schema gives 3.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith("Errore: ") && r.err.contains(says), qPrintable(r.err));
    // The folder must stay empty: the arguments are checked before any file or database is
    // created.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QString TestDbCopy::demoCopy(const QString &folder)
{
    // The result is folder/db/QuovantaDB.sqlite, the same file that sqliteAt(folder + "/db",
    // "QuovantaDB") writes into demo.ini.
    QDir().mkpath(folder + "/db");
    QFile::copy(m_demo.filePath("db/QuovantaDB.sqlite"), folder + "/db/QuovantaDB.sqlite");
    return writeSettings(folder + "/demo.ini", sqliteAt(folder + "/db", "QuovantaDB"));
}

// The two engines hand the same stored value over in different forms; the digest must
// not see a difference where the data has none, nor miss one where it has.
void TestDbCopy::canonicalValues_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("a");
    QTest::addColumn<QVariant>("b");
    QTest::addColumn<bool>("same");
    // Kinds travel through the data table as int and are cast back to ColumnKind in
    // canonicalValues.
    const int amount = int(server::ColumnKind::Amount);
    const int when = int(server::ColumnKind::DateTime);
    const int text = int(server::ColumnKind::Text);
    const int number = int(server::ColumnKind::Integer);
    QTest::newRow("amount: double and numeric text")
        << amount << QVariant(12.5) << QVariant("12.50") << true;
    // As a binary double, 1.005 lies slightly below 1.005, yet it must equal "1.01". The canonical
    // form therefore rounds the decimal as written, not the stored binary value.
    QTest::newRow("amount: binary 1.005 rounds as typed")
        << amount << QVariant(1.005) << QVariant("1.01") << true;
    QTest::newRow("amount: a cent apart") << amount << QVariant(10.0) << QVariant("10.01") << false;
    // 99.995 rounds up across the units: the cents carry into 100.00.
    QTest::newRow("amount: rounding carries")
        << amount << QVariant(99.995) << QVariant("100.00") << true;
    QTest::newRow("amount: negative") << amount << QVariant(-0.5) << QVariant("-0.50") << true;
    QTest::newRow("date-time: T and blank, fraction padded")
        << when << QVariant("2026-03-29T02:30:00.100") << QVariant("2026-03-29 02:30:00.1") << true;
    QTest::newRow("date-time: a millisecond apart") << when << QVariant("2026-01-01T10:00:00.001")
                                                    << QVariant("2026-01-01T10:00:00.000") << false;
    QTest::newRow("text: null is not empty")
        << text << QVariant(QMetaType(QMetaType::QString)) << QVariant("") << false;
    QTest::newRow("integer: int and 64-bit")
        << number << QVariant(int(7)) << QVariant(qlonglong(7)) << true;
}

void TestDbCopy::canonicalValues()
{
    QFETCH(int, kind);
    QFETCH(QVariant, a);
    QFETCH(QVariant, b);
    QFETCH(bool, same);
    const auto k = server::ColumnKind(kind);
    // Only equality of the two canonical forms is checked, against the row's expected answer, in
    // both directions.
    QCOMPARE(server::canonicalValue(k, a) == server::canonicalValue(k, b), same);
}

// The demo database (covers and drawings included) to the engine and back to a freshly
// created SQLite database: every table arrives as it left.
void TestDbCopy::copyRoundTrip()
{
    QFETCH(Engine, engine);
    // middle is the intermediate database of the row's engine. The demo goes into it and then
    // comes back out to SQLite.
    QV_TEST_DATABASE(middle, engine);
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    const ConnectionSettings demo = sqliteAt(dir.filePath("db"), "QuovantaDB");
    // A time of the hour skipped by the change to summer time, where the copy runs: a
    // driver reading it as a local date-time would move it.
    execute(demo,
            "UPDATE Clienti SET dtMod = ? WHERE txCodCliente = ?",
            {"2026-03-29T02:30:00.250", "C000001"});
    // The previous TZ is saved before Europe/Rome is set. The guard restores it on every exit,
    // including an early return from a failed QVERIFY. A null value means TZ was unset, which is
    // different from set but empty.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Rome");
    const auto restoreZone = qScopeGuard([&] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
    });
    // Taken after the UPDATE above, so the moved time is part of the reference both hops must
    // reproduce.
    const QList<server::TableDigest> expected = digestsOf(demo, false);
    const auto images = std::find_if(
        expected.begin(), expected.end(), [](const auto &d) { return d.table == "Images"; });
    // Requiring rows in Images makes sure binary covers actually travel. Without this, an empty
    // image table would let the round trip pass without exercising them.
    QVERIFY(images != expected.end() && images->rows > 0);

    const QString middleIni = writeSettings(dir.filePath("middle.ini"), middle.settings());
    const QStringList toMiddle = {
        "copy-db", "--from", demoIni, "--to", middleIni, "--to-db", middle.settings().databaseName};
    Run r = runCli(dir.path(), toMiddle);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The output has to name at least one table and report that the copy was completed and
    // verified.
    QVERIFY2(r.out.contains("Clienti") && r.out.contains("Copia completata e verificata"),
             qPrintable(r.out));
    QVERIFY_SAME_DIGESTS(digestsOf(middle.settings(), false), expected);
    {
        auto s = middle.newSession();
        // The version table is left out of the digests above, so the target's schema version is
        // checked here directly.
        QCOMPARE(server::schemaVersion(*s), server::currentSchemaVersion());
    }

    // Again into the target that now holds the data: refused, nothing touched.
    const QList<server::TableDigest> before = digestsOf(middle.settings());
    r = runCli(dir.path(), toMiddle);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("contiene già dati"), qPrintable(r.err));
    QVERIFY_SAME_DIGESTS(digestsOf(middle.settings()), before);

    // Back into a database init-db created: the seeded provinces give way to the copy's.
    QVERIFY(runCli(dir.path(), {"init-db", "--db", "Ritorno"}).exitCode == 0);
    // --from-db names the database inside middle.ini, because writeSettings puts no database name
    // in the file.
    r = runCli(dir.path(),
               {"copy-db",
                "--from",
                middleIni,
                "--from-db",
                middle.settings().databaseName,
                "--to",
                demoIni,
                "--to-db",
                "Ritorno"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The result is compared with the digests taken from the demo before the first hop, which
    // closes the round trip.
    QVERIFY_SAME_DIGESTS(digestsOf(sqliteAt(dir.filePath("db"), "Ritorno"), false), expected);
}

void TestDbCopy::copyRefused_data()
{
    // setup selects what to change before the run. A newer schema is expected to exit 3, the
    // source used as target 2, and every other refusal 1.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("source of a newer program") << "source newer" << 3 << "più recente";
    QTest::newRow("source not upgraded") << "source older" << 1 << "init-db";
    QTest::newRow("source with a table of its own") << "source table" << 1 << "Appunti";
    QTest::newRow("target of a newer program") << "target newer" << 3 << "più recente";
    QTest::newRow("target with data") << "target data" << 1 << "contiene già dati";
    QTest::newRow("target whose provinces were changed")
        << "target province" << 1 << "Tab_Province_Italiane";
    QTest::newRow("target is the source") << "same" << 2 << "stesso database";
}

void TestDbCopy::copyRefused()
{
    QFETCH(QString, setup);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    const ConnectionSettings demo = sqliteAt(dir.filePath("db"), "QuovantaDB");
    const ConnectionSettings target = sqliteAt(dir.filePath("db"), "Nuovo");
    // A version one above the current one makes the database look as if a newer program wrote it.
    const int next = server::currentSchemaVersion() + 1;
    if (setup == "source newer")
        execute(demo, "INSERT INTO qv_schema_version (nuVersione) VALUES (?)", {next});
    if (setup == "source older")
        execute(demo,
                "DELETE FROM qv_schema_version WHERE nuVersione = ?",
                {server::currentSchemaVersion()});
    if (setup == "source table")
        execute(demo, "CREATE TABLE Appunti (txTesto TEXT)");
    // Only the target setups create Nuovo, with init-db. In the other setups Nuovo is absent, and
    // the copy would have to create it.
    if (setup.startsWith("target"))
        QVERIFY(runCli(dir.path(), {"init-db", "--db", "Nuovo"}).exitCode == 0);
    if (setup == "target newer")
        execute(target, "INSERT INTO qv_schema_version (nuVersione) VALUES (?)", {next});
    if (setup == "target data")
        execute(
            target, "INSERT INTO Tab_UM (txCodUM, txDescrizione) VALUES (?, ?)", {"PZ", "Pezzi"});
    if (setup == "target province")
        execute(target,
                "UPDATE Tab_Province_Italiane SET txDescProvincia = ? WHERE txCodProvincia = ?",
                {"Monza", "MB"});
    // Recorded before the run. Afterwards the file must exist exactly as before: a refused copy
    // neither creates the target nor deletes it.
    const bool targetExists = QFile::exists(target.sqliteFilePath());
    const QList<server::TableDigest> before =
        targetExists ? digestsOf(target) : QList<server::TableDigest>();
    const QList<server::TableDigest> sourceBefore = digestsOf(demo);

    // Source and target share one settings file and differ only in --to-db. For "same", --to-db
    // names the source itself.
    const Run r = runCli(dir.path(),
                         {"copy-db",
                          "--from",
                          demoIni,
                          "--to",
                          demoIni,
                          "--to-db",
                          setup == "same" ? "QuovantaDB" : "Nuovo"});
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith("Errore: ") && r.err.contains(says), qPrintable(r.err));
    QCOMPARE(QFile::exists(target.sqliteFilePath()), targetExists);
    if (targetExists)
        QVERIFY_SAME_DIGESTS(digestsOf(target), before);
    // In every refusal the source must also be unchanged, including its version table.
    QVERIFY_SAME_DIGESTS(digestsOf(demo), sourceBefore);
}

// The program may be in the middle of a save: the backup holds what was committed, whole.
void TestDbCopy::backupWhileWriting()
{
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    const ConnectionSettings demo = sqliteAt(dir.filePath("db"), "QuovantaDB");
    const QList<server::TableDigest> committed = digestsOf(demo);

    // writer keeps an open transaction with uncommitted changes while the backup runs. The commit
    // comes only after the child has finished.
    Session writer(QStringLiteral("tst_dbcopy_writer"));
    writer.configure(demo);
    writer.beginTrans();
    writer.execute("UPDATE Clienti SET txNote = ?", {"salvataggio in corso"});
    writer.execute("DELETE FROM Preventivo_Dettaglio WHERE idPreventivo IN (SELECT idPreventivo "
                   "FROM Preventivi WHERE flBloccato = 0)");

    const QString file = dir.filePath("copia.sqlite");
    const Run r = runCli(dir.path(), {"backup", "--settings", demoIni, "--out", file});
    writer.commitTrans();
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // No hidden file whose name starts with .copia may remain beside the output once the backup
    // succeeds.
    QCOMPARE(QDir(dir.path()).entryList({".copia*"}, QDir::Files | QDir::Hidden), QStringList());
    const ConnectionSettings copy = sqliteAt(dir.path(), "copia");
    // The backup must match the state from before the transaction. It must hold none of the
    // uncommitted rows and lack none of the deleted ones.
    QVERIFY_SAME_DIGESTS(digestsOf(copy), committed);
    // The demo must have changed after the commit. This shows the writer's changes were real, so
    // the equality above means something.
    QVERIFY(digestsOf(demo) != committed);
}

void TestDbCopy::backupFileRefusals()
{
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());

    // An existing file stays as it is unless replacing it is asked for.
    const QString file = dir.filePath("copia.sqlite");
    // An existing file with known contents. After the refusal it must still hold exactly these
    // bytes.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precedente");
    f.close();
    Run r = runCli(dir.path(), {"backup", "--settings", demoIni, "--out", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("--overwrite"), qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precedente"));
    f.close();
    // With --overwrite the same call succeeds, and the new file matches the live database.
    r = runCli(dir.path(), {"backup", "--settings", demoIni, "--out", file, "--overwrite"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY_SAME_DIGESTS(digestsOf(sqliteAt(dir.path(), "copia")),
                         digestsOf(sqliteAt(dir.filePath("db"), "QuovantaDB")));

    // Over the database itself: workstations on it would go on writing into a lost file.
    const QString live = dir.filePath("db/QuovantaDB.sqlite");
    // The modification time is taken before the run. It must be unchanged afterwards, so the live
    // file was not rewritten.
    const QDateTime modified = QFileInfo(live).lastModified();
    r = runCli(dir.path(), {"backup", "--settings", demoIni, "--out", live, "--overwrite"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("database stesso"), qPrintable(r.err));
    QCOMPARE(QFileInfo(live).lastModified(), modified);

    // The parent folder "manca" does not exist. The refusal must report it rather than create it.
    r = runCli(dir.path(),
               {"backup", "--settings", demoIni, "--out", dir.filePath("manca/copia.sqlite")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("non esiste"), qPrintable(r.err));

    // A folder the user may not write into: the cause is told and nothing is left there.
    {
        // The probe is scoped to this block. When permissions cannot be enforced, QSKIP ends the
        // function here, and the checks above still count.
        test::FilePermissionsEnforced enforced;
        if (!enforced.active())
            QSKIP("file permissions cannot be enforced for this user");
    }
    const QString closed = dir.filePath("chiusa");
    QVERIFY(QDir().mkpath(closed));
    // The owner keeps read and search rights on the folder but loses write.
    QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    r = runCli(dir.path(),
               {"backup", "--settings", demoIni, "--out", closed + "/copia.sqlite"},
               Permissions::Enforced);
    // Write access is given back before the assertions, so a failing QCOMPARE returns with a
    // folder that QTemporaryDir can still remove.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("permesso negato"), qPrintable(r.err));
    QCOMPARE(QDir(closed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestDbCopy::restoreSqlite()
{
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    const QList<server::TableDigest> expected =
        digestsOf(sqliteAt(dir.filePath("db"), "QuovantaDB"));
    const QString file = dir.filePath("copia.sqlite");
    QVERIFY(runCli(dir.path(), {"backup", "--settings", demoIni, "--out", file}).exitCode == 0);

    // Into a folder and a database that are not there yet.
    const QString ini =
        writeSettings(dir.filePath("altrove.ini"), sqliteAt(dir.filePath("altrove"), "QuovantaDB"));
    const ConnectionSettings restored = sqliteAt(dir.filePath("altrove"), "QuovantaDB");
    Run r = runCli(dir.path(), {"restore", "--settings", ini, "--from", file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY_SAME_DIGESTS(digestsOf(restored), expected);
    {
        Session s(QStringLiteral("tst_dbcopy_logon"));
        s.configure(restored);
        // A logon as ADMIN must succeed on the restored copy, not just produce matching digests.
        QCOMPARE(server::checkOperator(s, "ADMIN", "admin").outcome, server::LogonOutcome::Ok);
    }

    // Into a database that has tables: refused, untouched.
    execute(restored, "UPDATE Clienti SET txNote = ?", {"dopo il ripristino"});
    const QList<server::TableDigest> changed = digestsOf(restored);
    r = runCli(dir.path(), {"restore", "--settings", ini, "--from", file});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("contiene già"), qPrintable(r.err));
    QVERIFY_SAME_DIGESTS(digestsOf(restored), changed);

    // Files that are no backup of this program: nothing is created.
    const QString garbage = dir.filePath("rotto.sqlite");
    QFile g(garbage);
    QVERIFY(g.open(QIODevice::WriteOnly));
    // 3000 bytes of text that is not an SQLite file. It is expected to be refused with exit 1.
    g.write(QByteArray("not a database ").repeated(200));
    g.close();
    const QString newer = dir.filePath("nuovo.sqlite");
    // A valid backup with a version one above the current one. It is expected to be refused with
    // exit 3.
    QVERIFY(QFile::copy(file, newer));
    execute(sqliteAt(dir.path(), "nuovo"),
            "INSERT INTO qv_schema_version (nuVersione) VALUES (?)",
            {server::currentSchemaVersion() + 1});
    const QList<QPair<QString, int>> refused = {{garbage, 1}, {newer, 3}};
    for (const auto &[backup, code] : refused) {
        // Each attempt targets the new name Vuoto. Afterwards altrove must hold only the earlier
        // QuovantaDB.sqlite: no Vuoto file and no hidden leftovers.
        r = runCli(dir.path(), {"restore", "--settings", ini, "--db", "Vuoto", "--from", backup});
        QVERIFY2(r.exitCode == code, qPrintable(backup + ": " + r.err));
        QVERIFY(!QFile::exists(dir.filePath("altrove/Vuoto.sqlite")));
        QCOMPARE(QDir(dir.filePath("altrove")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"QuovantaDB.sqlite"});
    }
}

void TestDbCopy::backupRestorePostgres()
{
    // Backup and restore on PostgreSQL go through these two programs, so without them the function
    // is skipped.
    if (QStandardPaths::findExecutable("pg_dump").isEmpty() ||
        QStandardPaths::findExecutable("pg_restore").isEmpty())
        QSKIP("pg_dump and pg_restore are not installed");
    QV_TEST_DATABASE(source, Engine::PostgreSQL);
    QV_TEST_DATABASE(empty, Engine::PostgreSQL);
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    // The server trusts the test login; the password only has to travel without showing.
    ConnectionSettings withPassword = source.settings();
    withPassword.password = "Segreta#2026";
    const QString sourceIni = writeSettings(dir.filePath("source.ini"), withPassword);
    const QString sourceDb = source.settings().databaseName;
    // The source is filled from the SQLite demo with copy-db before it is backed up.
    Run r =
        runCli(dir.path(), {"copy-db", "--from", demoIni, "--to", sourceIni, "--to-db", sourceDb});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    const QString file = dir.filePath("copia.dump");
    r = runCli(dir.path(), {"backup", "--settings", sourceIni, "--db", sourceDb, "--out", file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The password from the settings file must not appear in anything the child prints.
    QVERIFY(!r.out.contains("Segreta") && !r.err.contains("Segreta"));
    QVERIFY(QFile(file).size() > 0);

    const QString emptyIni = writeSettings(dir.filePath("empty.ini"), empty.settings());
    const QStringList restore = {
        "restore", "--settings", emptyIni, "--db", empty.settings().databaseName, "--from", file};
    r = runCli(dir.path(), restore);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Here the digests include qv_schema_version, so the restored version rows must match as well.
    QVERIFY_SAME_DIGESTS(digestsOf(empty.settings()), digestsOf(source.settings()));

    const QList<server::TableDigest> before = digestsOf(empty.settings());
    // The same restore again, into a database that now has tables. It must be refused and change
    // nothing.
    r = runCli(dir.path(), restore);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("contiene già"), qPrintable(r.err));
    QVERIFY_SAME_DIGESTS(digestsOf(empty.settings()), before);
}

// Without the server's tools on the PATH: told so, and no file is left.
void TestDbCopy::postgresToolsMissing()
{
    QTemporaryDir dir;
    ConnectionSettings cs;
    cs.engine = Engine::PostgreSQL;
    // Port 1 on the local host. The expected message is about the missing tool, not the
    // connection, so the tool must be looked for without a server answering.
    cs.serverName = "127.0.0.1:1";
    cs.user = "quovanta";
    const QString ini = writeSettings(dir.filePath("server.ini"), cs);
    // An empty folder used as the whole PATH, so the child cannot find pg_dump or pg_restore.
    const QString emptyPath = dir.filePath("bin");
    QVERIFY(QDir().mkpath(emptyPath));
    const QString file = dir.filePath("copia.dump");
    Run r = runCli(
        dir.path(), {"backup", "--settings", ini, "--out", file}, Permissions::AsUser, emptyPath);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("pg_dump non è installato"), qPrintable(r.err));
    // Only server.ini may remain as a file, so no dump file was started. bin is a folder and is
    // not listed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"server.ini"});

    // Restore needs an existing --from file before it looks for pg_restore. The contents do not
    // matter.
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("archivio");
    f.close();
    r = runCli(
        dir.path(), {"restore", "--settings", ini, "--from", file}, Permissions::AsUser, emptyPath);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("pg_restore non è installato"), qPrintable(r.err));
}

void TestDbCopy::diskFull_data()
{
    QTest::addColumn<QStringList>("args");
    // Both rows hold only part of the command. diskFull adds the settings options, and it turns
    // the relative copie/ path into an absolute one because the temporary folder exists only when
    // the function runs.
    QTest::newRow("backup") << QStringList{"backup", "--out", "copie/copia.sqlite"};
    QTest::newRow("copy into a new database") << QStringList{"copy-db", "--to-db", "Nuovo"};
}

// The disk fills up half way: the command says so, fails, and leaves neither a partial
// file nor a changed source behind.
void TestDbCopy::diskFull()
{
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    const QString demoIni = demoCopy(dir.path());
    QVERIFY(QDir().mkpath(dir.filePath("copie")));
    const ConnectionSettings demo = sqliteAt(dir.filePath("db"), "QuovantaDB");
    const QList<server::TableDigest> before = digestsOf(demo);
    const QStringList dbFiles = QDir(dir.filePath("db")).entryList(QDir::Files);

    // backup reads the demo through --settings. copy-db uses the same file on both sides and
    // writes the new database Nuovo next to the demo.
    if (args.first() == "backup")
        args << "--settings" << demoIni;
    else
        args << "--from" << demoIni << "--to" << demoIni;
    for (QString &a : args)
        if (a.startsWith("copie/"))
            a = dir.filePath(a);
    // The child cannot grow a file beyond 1 MB, so writing the copy fails part way through.
    const Run r = runCli(dir.path(), args, Permissions::DiskFull);

    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Errore: "), qPrintable(r.err));
    // The output folder must be empty, hidden files included: no partial backup remains.
    QCOMPARE(QDir(dir.filePath("copie")).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The database folder must hold the same file names as before: no Nuovo.sqlite and no side
    // files from a copy that failed.
    QCOMPARE(QDir(dir.filePath("db")).entryList(QDir::Files), dbFiles);
    QVERIFY_SAME_DIGESTS(digestsOf(demo), before);
}

QTEST_GUILESS_MAIN(TestDbCopy)
#include "tst_dbcopy.moc"
