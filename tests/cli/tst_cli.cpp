// quovanta-cli run as a process: creating, upgrading and exporting a database in a
// temporary program folder, a quote's document to PDF, and the refusals with their exit
// codes.

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <FileAccess.h>
#include <Operators.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Server.h>
#include <Settings.h>
#include <TestDb.h>

using namespace qv;

namespace {

struct Run
{
    // Stays -1 when runCli returns early, because the process did not start or did not finish in
    // time; runCli sets -2 for an abnormal exit such as a crash. Neither value matches the 0 to 3
    // the tests compare against.
    int exitCode = -1;
    QString out;
    QString err;
};

// Enforced passes the QProcess to test::enforceFilePermissionsInChild before it starts. Only the
// cases that rely on an unreadable settings file or an unwritable output folder use it.
enum class Permissions { AsUser, Enforced };

// Starts the built CLI with the given program folder in its environment and feeds input to
// standard input. It waits up to two minutes and returns the exit code with both outputs decoded
// as UTF-8.
Run runCli(const QString &programFolder,
           const QStringList &args,
           const QByteArray &input = {},
           Permissions permissions = Permissions::AsUser)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The CLI takes its program folder from this variable, so each run reads its settings and
    // creates its db folder inside the temporary folder the test passes.
    env.insert("QV_PROGRAM_FOLDER", programFolder);
    // As from cron or ssh: no desktop session.
    env.remove("XDG_RUNTIME_DIR");
    p.setProcessEnvironment(env);
    if (permissions == Permissions::Enforced)
        test::enforceFilePermissionsInChild(p);
    p.start(QStringLiteral(QV_CLI_PATH), args);
    // A process that cannot start yields a default Run, so its exitCode is -1.
    if (!p.waitForStarted())
        return {};
    // Input such as a password line is written before the write channel is closed, so the child
    // reads it and then meets end of file.
    if (!input.isEmpty())
        p.write(input);
    // Closed even when there is no input: a command that reads standard input then gets end of
    // file instead of waiting until the timeout.
    p.closeWriteChannel();
    // On timeout the child is killed and reaped before returning, so the QProcess is not destroyed
    // while still running; the result keeps exitCode -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Both channels are read only after the process ends, so all buffered output arrives at once.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The machine settings file that points the program at the given database.
void writeSettings(const QString &file, const ConnectionSettings &cs)
{
    // Only PostgreSQL needs a user, a password and a connect timeout. For SQLite, ServerName alone
    // is written, as the folder that holds the database files.
    const bool pg = cs.engine == Engine::PostgreSQL;
    // A failing QVERIFY returns from this helper only; the calling test goes on, with the failure
    // already recorded.
    QVERIFY(IniWriteString(SettingsSection, "DBEngine", pg ? "POSTGRESQL" : "SQLITE", file));
    QVERIFY(IniWriteString(SettingsSection, "ServerName", cs.serverName, file));
    if (pg) {
        QVERIFY(IniWriteString(SettingsSection, "DBUser", cs.user, file));
        QVERIFY(IniWriteString(SettingsSection, "DBPassword", cs.password, file));
        QVERIFY(IniWriteString(SettingsSection, "DBConnectTimeout", "3", file));
    }
}

// Waits up to a minute and returns only standard output. Exit code and standard error are ignored,
// so callers judge the tool by what it printed.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A program folder with the demo database and the shipped reports, made once: the demo
// quotes and layouts, plus layouts whose reports are missing, broken or outside the folder,
// and one that is switched off.
struct QuoteFolder
{
    // Owns the program folder; with the static in quoteFolder it lives until the test binary
    // exits.
    QTemporaryDir dir;
    QString revisedId;   // the latest revision of a quote revised more than once
    QString revisedText; // its number as printed, "N/YYYY Rev. R"
    int number = 0, year = 0, revisions = 0;
    QString firstRevisionId;
    double total = 0; // of the latest revision
    QString firstLayout, otherLayout;

    QuoteFolder()
    {
        // The shipped .qvr reports from the source tree are copied into the Reports subfolder,
        // where the CLI looks up each layout's report.
        const QString reports = dir.filePath("Reports");
        QDir().mkpath(reports);
        for (const QFileInfo &f :
             QDir(QStringLiteral(QV_SOURCE_DIR "/Reports")).entryInfoList({"*.qvr"}, QDir::Files))
            QFile::copy(f.filePath(), QDir(reports).filePath(f.fileName()));
        // The element left unterminated makes rotto.qvr a report that exists but cannot be parsed,
        // for the ROTTO layout row.
        QFile broken(QDir(reports).filePath("rotto.qvr"));
        broken.open(QIODevice::WriteOnly);
        broken.write("<report version=\"1\"><band kind=\"detail\"");
        broken.close();

        // Engine left at its default, with the db subfolder as server name, as in the CLI runs
        // that find no settings file.
        ConnectionSettings cs;
        cs.serverName = dir.filePath("db");
        QDir().mkpath(cs.serverName);
        Session s("tst_cli_quotes");
        s.configure(cs);
        s.setKeepConnection(true);
        // Procedures are registered before migration and before the callForRows calls below use
        // them.
        server::registerProcedures();
        server::migrate(s);
        server::loadDemoData(s);
        // Picks a quote whose highest revision number is above 2, so at least three revisions
        // exist. The first such group returned is the one used.
        const DataSet revised =
            s.query("SELECT nuPreventivo, nuAnnoPreventivo, MAX(nuRevisione) FROM Preventivi "
                    "GROUP BY nuPreventivo, nuAnnoPreventivo HAVING MAX(nuRevisione) > 2");
        number = revised.value(0, 0).toInt();
        year = revised.value(0, 1).toInt();
        revisions = revised.value(0, 2).toInt();
        auto idOf = [&](int revision) {
            return s
                .query("SELECT idPreventivo, txNuPreventivo FROM Preventivi WHERE nuPreventivo = "
                       "? AND nuAnnoPreventivo = ? AND nuRevisione = ?",
                       {number, year, revision})
                .value(0, 0)
                .toString();
        };
        // With three revisions, for example, revisedId is the id of revision 3 and firstRevisionId
        // that of revision 1.
        revisedId = idOf(revisions);
        firstRevisionId = idOf(1);
        revisedText =
            s.query("SELECT txNuPreventivo FROM Preventivi WHERE idPreventivo = ?", {revisedId})
                .value(0, 0)
                .toString();
        // The total comes from the summary procedure, so the PDF check compares against the figure
        // the program itself computes.
        total =
            s.callForRows(ProcCall("EstraiDettagliPreventivoRiepilogo", {ProcArg::id(revisedId)}))
                .value(0, "vlTotPreventivo")
                .toDouble();
        // Read before the four extra layouts are inserted, so firstLayout and otherLayout are both
        // demo layouts; with a single demo layout they are the same.
        const DataSet layouts = s.callForRows(ProcCall("EstraiLayouts"));
        firstLayout = layouts.value(0, "txCodLayout").toString();
        otherLayout = layouts.value(layouts.rowCount() - 1, "txCodLayout").toString();
        // Pre-increment numbers the inserted layouts 101 to 104.
        int order = 100;
        // MANCA names a report with no file, ROTTO the broken file, and FUORI a path that leaves
        // the Reports folder. SPENTO points at the broken report but has its active flag at 0, so
        // only its inactive state can explain its refusal.
        for (const auto &[code, report, active] : {std::tuple{"MANCA", "nessuno", 1},
                                                   std::tuple{"ROTTO", "rotto", 1},
                                                   std::tuple{"FUORI", "../rotto", 1},
                                                   std::tuple{"SPENTO", "rotto", 0}})
            s.execute("INSERT INTO Rpt_Layout (idLayout, txCodLayout, txDescLayout, "
                      "txNomeReport, nuOrdineLayout, flLayoutAttivo) VALUES (?, ?, ?, ?, ?, ?)",
                      {NewGuidText(), code, code, report, ++order, active});
    }
};

// A function-local static, built on the first call from either PDF test and then shared by both.
// The folder is created only once per run, and is removed when the binary exits.
QuoteFolder &quoteFolder()
{
    static QuoteFolder folder;
    return folder;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void helpAndVersion();
    void badArguments_data();
    void badArguments();
    void unreadableSettingsRefused();
    void unknownEngineRefused_data();
    void unknownEngineRefused();
    void initAndExportInProgramFolder();
    void parallelInitDb();
    // Adds the engine column from TestDb, so initOnSettingsDatabase runs once per engine row.
    void initOnSettingsDatabase_data() { test::TestDb::addEngineColumn(); }
    void initOnSettingsDatabase();
    void unreachablePostgres();
    void wrongPasswordRefused();
    void newerSchemaRefused();
    void damagedSqliteFileUntouched();
    void quotePdf();
    void quotePdfRefusals_data();
    void quotePdfRefusals();
};

// Help, given either as an option or as a command, and version both exit 0. Afterwards the program
// folder is still empty, so neither of them creates settings or a database.
void TestCli::helpAndVersion()
{
    QTemporaryDir dir;
    Run r = runCli(dir.path(), {"--help"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains("init-db"));
    r = runCli(dir.path(), {"help"});
    QCOMPARE(r.exitCode, 0);
    r = runCli(dir.path(), {"--version"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(VersionText()));
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Each row pairs a refused command line with a fragment its error message must contain.
// badArguments expects exit code 2 for all of them.
void TestCli::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    QTest::newRow("no command") << QStringList{} << "manca il comando";
    QTest::newRow("unknown command") << QStringList{"drop-db"} << "sconosciuto";
    QTest::newRow("unknown option")
        << QStringList{"init-db", "--force"} << "opzione sconosciuta \"force\"";
    QTest::newRow("extra argument") << QStringList{"init-db", "QuovantaDB"} << "non previsti";
    QTest::newRow("option of another command")
        << QStringList{"init-db", "--out", "x"} << "non vale per";
    QTest::newRow("missing option value")
        << QStringList{"export-tables", "--out"} << "manca il valore dopo \"--out\"";
    QTest::newRow("missing settings file")
        << QStringList{"init-db", "--settings", "nessuno.ini"} << "non esiste";
    QTest::newRow("settings file is a folder")
        << QStringList{"init-db", "--settings", "."} << "è una cartella";
    QTest::newRow("empty database name") << QStringList{"init-db", "--db", ""} << "vuoto";
    QTest::newRow("database name with a path")
        << QStringList{"init-db", "--db", "../fuori"} << "non valido";
    QTest::newRow("operator without name") << QStringList{"add-operator"} << "non previsti";
    QTest::newRow("blank operator name") << QStringList{"add-operator", "  "} << "vuoto";
    QTest::newRow("operator on a bad database name")
        << QStringList{"add-operator", "ROSSI", "--db", "a/b"} << "non valido";
    QTest::newRow("bad permissions")
        << QStringList{"add-operator", "ROSSI", "--permissions", "501,abc"} << "permessi";
    QTest::newRow("render: unknown option")
        << QStringList{"render", "x.qvr", "--pagine"} << "opzione sconosciuta";
    // A well-formed id, so the quote-pdf rows fail on the argument under test and not on the id.
    const QString id = "{5D0A7E20-6B3C-4F19-9A2E-000000000001}";
    QTest::newRow("quote-pdf: no quote")
        << QStringList{"quote-pdf", "--out", "x.pdf"} << "manca il preventivo";
    QTest::newRow("quote-pdf: number without year")
        << QStringList{"quote-pdf", "--number", "3", "--out", "x.pdf"} << "manca il preventivo";
    QTest::newRow("quote-pdf: id and number")
        << QStringList{"quote-pdf", "--id", id, "--number", "3", "--year", "2026", "--out", "x"}
        << "non con entrambi";
    QTest::newRow("quote-pdf: id and revision")
        << QStringList{"quote-pdf", "--id", id, "--revision", "2", "--out", "x"}
        << "non con entrambi";
    // Text that is not an id in the expected form must be refused as a bad quote id before any
    // database is opened.
    QTest::newRow("quote-pdf: malformed id")
        << QStringList{"quote-pdf", "--id", "1 OR 1=1", "--out", "x"} << "id del preventivo";
    QTest::newRow("quote-pdf: number not a number")
        << QStringList{"quote-pdf", "--number", "3a", "--year", "2026", "--out", "x"}
        << "numero del preventivo non valido";
    // A two-digit year is outside the accepted range.
    QTest::newRow("quote-pdf: year out of range")
        << QStringList{"quote-pdf", "--number", "3", "--year", "26", "--out", "x"}
        << "anno del preventivo non valido";
    QTest::newRow("quote-pdf: revision zero") << QStringList{"quote-pdf",
                                                             "--number",
                                                             "3",
                                                             "--year",
                                                             "2026",
                                                             "--revision",
                                                             "0",
                                                             "--out",
                                                             "x"}
                                              << "revisione non valida";
    // Without --out, the message names the missing option.
    QTest::newRow("quote-pdf: no output") << QStringList{"quote-pdf", "--id", id} << "--out";
    QTest::newRow("quote-pdf: extra argument")
        << QStringList{"quote-pdf", "12", "--id", id, "--out", "x"} << "non previsti";
    QTest::newRow("quote-pdf: missing settings file")
        << QStringList{"quote-pdf", "--id", id, "--out", "x", "--settings", "nessuno.ini"}
        << "non esiste";
}

void TestCli::badArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // A password is at hand: a usage error must come before it is read, not from it.
    const Run r = runCli(dir.path(), args, "Segreta#2026\n");
    // Exit code 2 sets usage errors apart from runtime failures, which exit 1.
    QCOMPARE(r.exitCode, 2);
    // Only the tool's own message, in Italian, reaches the standard error.
    QVERIFY2(r.err.startsWith("Errore: "), qPrintable(r.err));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Nothing is created for a command line that was refused.
    QVERIFY(!QFile::exists(dir.filePath("db")));
}

void TestCli::unreadableSettingsRefused()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuovantaWin.INI");
    // A folder where the machine file should be: unreadable for anyone.
    QVERIFY(QDir().mkpath(ini));
    Run r = runCli(dir.path(), {"init-db"});
    // An unreadable settings file is a runtime failure, exit 1, not a usage error.
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.startsWith("Errore: Impossibile leggere"), qPrintable(r.err));
    QVERIFY(!QFile::exists(dir.filePath("db")));
    // The folder is removed so that the same path can hold a real settings file below.
    QVERIFY(QDir().rmdir(ini));

    // A real machine file the user may not read: no fallback to an embedded database.
    {
        // Scoped to this block: it only probes whether permissions can be enforced, and the case
        // is skipped where they cannot.
        test::FilePermissionsEnforced enforced;
        if (!enforced.active())
            QSKIP("file permissions cannot be enforced for this user");
    }
    const QByteArray settings = "[SETTINGS]\nDBEngine=POSTGRESQL\nServerName=dbserver:5432\n"
                                "DBUser=quovanta\nFullScreen=SI\n";
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(settings);
    f.close();
    // Write-only for the owner, so even the test user cannot read the file.
    QVERIFY(QFile::setPermissions(ini, QFile::WriteOwner));
    // Both the file found in the program folder and the same file named with --settings must be
    // refused the same way.
    for (const QStringList &args :
         {QStringList{"init-db"}, QStringList{"init-db", "--settings", ini}}) {
        r = runCli(dir.path(), args, {}, Permissions::Enforced);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("permesso negato"), qPrintable(r.err));
    }
    // Read permission is restored so the test can compare the contents and the temporary folder
    // can be removed.
    QVERIFY(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(!QFile::exists(dir.filePath("db")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The CLI must not have rewritten the settings file it could not read.
    QCOMPARE(f.readAll(), settings);
}

void TestCli::unknownEngineRefused_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("expected");
    // A misspelt engine is answered with the list of accepted values; a server engine with an
    // empty ServerName is answered with the missing server.
    QTest::newRow("misspelt engine") << "POSTGRE"
                                     << "dbserver:5432"
                                     << "SQLITE, POSTGRESQL";
    QTest::newRow("server engine without a server") << "POSTGRESQL"
                                                    << ""
                                                    << "manca il server";
}

void TestCli::unknownEngineRefused()
{
    QFETCH(QString, engine);
    QFETCH(QString, serverName);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuovantaWin.INI");
    QVERIFY(IniWriteString(SettingsSection, "DBEngine", engine, ini));
    QVERIFY(IniWriteString(SettingsSection, "ServerName", serverName, ini));
    const Run r = runCli(dir.path(), {"init-db"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("DBEngine") && r.err.contains(expected), qPrintable(r.err));
    // No subfolder of any kind, db included, is created when the engine is refused.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

void TestCli::initAndExportInProgramFolder()
{
    QTemporaryDir dir;
    Run r = runCli(dir.path(), {"init-db", "--demo"});
    QCOMPARE(r.exitCode, 0);
    const QString file = dir.filePath("db/QuovantaDB.sqlite");
    QVERIFY(QFile::exists(file));

    // A second init-db with demo data on the existing database must succeed as well.
    r = runCli(dir.path(), {"init-db", "--demo"});
    QCOMPARE(r.exitCode, 0);

    r = runCli(dir.path(), {"export-tables"});
    QCOMPARE(r.exitCode, 0);
    // By default the export writes 14 XML files into the Tabelle folder of the program folder.
    QCOMPARE(QDir(dir.filePath("Tabelle")).entryList({"*.xml"}, QDir::Files).size(), 14);

    // The password arrives on standard input and must not be echoed to standard output.
    r = runCli(dir.path(), {"add-operator", "rossi", "--permissions", "501,502"}, "Rossi#2026\n");
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains("Rossi#2026"));

    ConnectionSettings cs;
    cs.serverName = dir.filePath("db");
    Session s("tst_cli_check");
    s.configure(cs);
    // The name was given in lower case, yet it is checked in upper case, so the CLI stores
    // operator names upper-cased.
    QCOMPARE(server::checkOperator(s, "ADMIN", "admin").outcome, server::LogonOutcome::Ok);
    const server::LogonResult rossi = server::checkOperator(s, "ROSSI", "Rossi#2026");
    QCOMPARE(rossi.outcome, server::LogonOutcome::Ok);
    // 502 is in the granted list; 901 is not, so that permission must be missing.
    QVERIFY(server::HasPermission(s, 502, rossi.op.id));
    QVERIFY(!server::HasPermission(s, 901, rossi.op.id));

    // Export from a database that does not exist: refused, and no empty file is left.
    r = runCli(dir.path(), {"export-tables", "--db", "Altro"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!QFile::exists(dir.filePath("db/Altro.sqlite")));
}

// Several init-db runs on one new SQLite database: each succeeds, and only the one that
// created the schema says it moved it.
void TestCli::parallelInitDb()
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV_PROGRAM_FOLDER", dir.path());
    std::vector<std::unique_ptr<QProcess>> runs;
    // Six processes are started without waiting in between, so they race to create the same new
    // SQLite file.
    for (int i = 0; i < 6; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(QV_CLI_PATH), {"init-db"});
        runs.push_back(std::move(p));
    }
    const QString version = QString::number(server::currentSchemaVersion());
    int created = 0;
    for (auto &p : runs) {
        // A timeout stops the test here; the remaining QProcess objects are destroyed with the
        // vector.
        QVERIFY(p->waitForFinished(120000));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, qPrintable(err));
        // A run that reports going from version 0 is the one that created the schema. Every other
        // run must report that the database is already at the current version.
        if (out.contains("portato dalla versione 0 alla " + version))
            ++created;
        else
            QVERIFY2(out.contains("già aggiornato (versione " + version + ")"), qPrintable(out));
    }
    // Exactly one creator: a second one would mean two runs migrated the same file.
    QCOMPARE(created, 1);
}

void TestCli::initOnSettingsDatabase()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    QTemporaryDir dir;
    const QString ini = dir.filePath("impostazioni.ini");
    writeSettings(ini, db.settings());

    // A settings file under a name other than the default, plus an explicit database name, point
    // the CLI at the test database instead of the program folder.
    const QStringList target = {"--settings", ini, "--db", db.settings().databaseName};
    Run r = runCli(dir.path(), QStringList{"init-db", "--demo"} + target);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = runCli(dir.path(), QStringList{"export-tables", "--out", dir.filePath("x")} + target);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // With --out, the 14 tables go to the named folder instead of Tabelle.
    QCOMPARE(QDir(dir.filePath("x")).entryList({"*.xml"}, QDir::Files).size(), 14);

    auto s = db.newSession();
    // Opened through a fresh session, the database must stand at the current schema version and
    // accept a demo operator.
    QCOMPARE(server::schemaVersion(*s), server::currentSchemaVersion());
    QCOMPARE(server::checkOperator(*s, "VENDITE", "vendite").outcome, server::LogonOutcome::Ok);
}

void TestCli::unreachablePostgres()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("QuovantaWin.INI");
    ConnectionSettings cs;
    cs.engine = Engine::PostgreSQL;
    cs.serverName = "127.0.0.1:1"; // nothing listens there
    cs.user = "quovanta";
    writeSettings(ini, cs);
    const Run r = runCli(dir.path(), {"init-db"});
    // A refused connection ends in exit 1 with an error, not in a hang; the short connect timeout
    // from writeSettings bounds the wait.
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith("Errore"));
}

// The test server asks the role "qvpassword" for its password (scripts/pg-test-server.sh):
// a wrong one is told as such and creates nothing; the right one gets through.
void TestCli::wrongPasswordRefused()
{
    // Without a configured server the case is skipped, unless PostgreSQL is required, in which
    // case it fails.
    if (!test::TestDb::pgConfigured()) {
        if (test::TestDb::pgRequired())
            QFAIL("QV_REQUIRE_PG=1 but QV_TEST_PG is not set");
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");
    }
    const ConnectionSettings server = test::TestDb::pgServerSettings();
    Session admin("tst_cli_password_admin");
    admin.configure(server);
    // If no rule in the server's authentication file names the role, no password is ever asked and
    // the case cannot be tested.
    if (admin.query("SELECT 1 FROM pg_hba_file_rules WHERE ? = ANY(user_name)", {"qvpassword"})
            .rowCount() == 0)
        QSKIP("the test server trusts every role");
    // The role is created only if absent, so later runs reuse it with the same password.
    if (admin.query("SELECT 1 FROM pg_roles WHERE rolname = ?", {"qvpassword"}).rowCount() == 0)
        admin.execute("CREATE ROLE qvpassword LOGIN PASSWORD 'Giusta#2026'");
    // The process id in the name keeps concurrent test runs from sharing a database.
    const QString database =
        QStringLiteral("qv_password_%1").arg(QCoreApplication::applicationPid());
    admin.execute("CREATE DATABASE " + database + " OWNER qvpassword");
    // The guard drops the database on every exit from the test, failures included. admin is
    // declared first, so it is still alive when the guard runs.
    auto cleanup = qScopeGuard([&] { admin.execute("DROP DATABASE IF EXISTS " + database); });
    // Counts public tables through a new session each time; 0 means the CLI created nothing.
    auto tables = [&] {
        ConnectionSettings inside = server;
        inside.databaseName = database;
        Session s("tst_cli_password_tables");
        s.configure(inside);
        return s.query("SELECT 1 FROM pg_tables WHERE schemaname = 'public'").rowCount();
    };

    QTemporaryDir dir;
    const QString ini = dir.filePath("impostazioni.ini");
    ConnectionSettings cs = server;
    cs.user = "qvpassword";
    cs.password = "Sbagliata";
    writeSettings(ini, cs);
    Run r = runCli(dir.path(), {"init-db", "--settings", ini, "--db", database});
    QCOMPARE(r.exitCode, 1);
    // The server's own refusal text must be passed through after the CLI's prefix.
    QVERIFY2(r.err.startsWith("Errore: Impossibile aprire il database") &&
                 r.err.contains("password authentication failed"),
             qPrintable(r.err));
    QCOMPARE(tables(), 0);

    cs.password = "Giusta#2026";
    writeSettings(ini, cs);
    r = runCli(dir.path(), {"init-db", "--settings", ini, "--db", database});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(tables() > 0);
}

void TestCli::newerSchemaRefused()
{
    QTemporaryDir dir;
    // init-db without demo data creates a current schema first.
    QCOMPARE(runCli(dir.path(), {"init-db"}).exitCode, 0);
    {
        ConnectionSettings cs;
        cs.serverName = dir.filePath("db");
        Session s("tst_cli_newer");
        s.configure(cs);
        // A version row one above what this build knows makes the database look newer.
        s.execute("INSERT INTO qv_schema_version (nuVersione) VALUES (?)",
                  {server::currentSchemaVersion() + 1});
    }
    const QString file = dir.filePath("db/QuovantaDB.sqlite");
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Bytes taken before the runs, to prove the refused commands changed nothing.
    const QByteArray before = f.readAll();
    f.close();

    for (const QString &command : {"init-db", "export-tables"}) {
        const Run r = runCli(dir.path(), {command});
        // Exit code 3 is kept for a database newer than the program, for both init-db and
        // export-tables.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("più recente"), qPrintable(r.err));
    }
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // The refused export must not even create its output folder.
    QVERIFY(!QFile::exists(dir.filePath("Tabelle")));
}

void TestCli::damagedSqliteFileUntouched()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("db")));
    const QString file = dir.filePath("db/QuovantaDB.sqlite");
    // 1500 bytes that are not an SQLite file. init-db must fail on it and not replace it with a
    // new database.
    const QByteArray garbage = QByteArray("not a database ").repeated(100);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(garbage);
    f.close();

    const Run r = runCli(dir.path(), {"init-db", "--demo"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.startsWith("Errore"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), garbage);
}

// The demo quote revised most often, by number and year: its latest revision in the first
// layout, the file name completed with ".pdf"; then an earlier revision by its id as typed
// by hand, in another layout, for archiving.
void TestCli::quotePdf()
{
    // Both tools are needed to read the PDF back; without them the case is skipped.
    for (const char *tool : {"pdfinfo", "pdftotext"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            QSKIP("poppler-utils not installed");
    QuoteFolder &f = quoteFolder();
    QVERIFY2(!f.firstLayout.isEmpty(), "the demo data have no layout");
    QTemporaryDir out;
    // --out is given without an extension, to check that ".pdf" is appended.
    Run r = runCli(f.dir.path(),
                   {"quote-pdf",
                    "--number",
                    QString::number(f.number),
                    "--year",
                    QString::number(f.year),
                    "--out",
                    out.filePath("offerta")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const QString pdf = out.filePath("offerta.pdf");
    // The output folder must hold exactly that one file, with nothing temporary left beside it.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"offerta.pdf"});
    // Standard output names the quote number as printed and the layout used.
    QVERIFY2(r.out.contains(f.revisedText) && r.out.contains(f.firstLayout), qPrintable(r.out));
    const QString info = runTool("pdfinfo", {pdf});
    static const QRegularExpression pages("Pages:\\s+(\\d+)");
    // With no Pages line the capture is empty and toInt gives 0, so the check fails.
    QVERIFY2(pages.match(info).captured(1).toInt() > 0, qPrintable(info));
    const QString text = runTool("pdftotext", {pdf, "-"});
    // Italian formatting uses a dot for thousands and a comma for decimals: 1234.5 becomes
    // "1.234,50".
    const QString total = QLocale(QLocale::Italian).toString(f.total, 'f', 2);
    QVERIFY2(text.contains(total), qPrintable(total + " not in:\n" + text.left(3000)));

    // mid(1, 36) strips the braces from the 38-character id and lowercases the rest, as a user
    // might type it. The layout code is lowercased too, so both must be matched regardless of
    // case.
    const QString typedId = f.firstRevisionId.mid(1, 36).toLower();
    r = runCli(f.dir.path(),
               {"quote-pdf",
                "--id",
                typedId,
                "--layout",
                f.otherLayout.toLower(),
                "--archive",
                "--out",
                out.filePath("prima.PDF")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(QFileInfo(out.filePath("prima.PDF")).size() > 0);
    // The name ends in ".PDF", which is kept as is. The archive option is checked through the
    // PDF/A identification in the XMP metadata.
    QVERIFY2(runTool("pdfinfo", {"-meta", out.filePath("prima.PDF")}).contains("pdfaid:part"),
             "an archive PDF declares its PDF/A part");
}

void TestCli::quotePdfRefusals_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    // No demo quote has this number and year, so the lookup by number fails.
    const QStringList latest = {"--number", "1", "--year", "2000"};
    QTest::newRow("no such number") << latest << 1 << "n° 1/2000 non esiste";
    // A well-formed id that matches no quote.
    QTest::newRow("no such id") << QStringList{"--id", "{00000000-0000-4000-8000-000000000009}"}
                                << 1 << "non esiste";
    QTest::newRow("no such layout") << QStringList{"--layout", "NESSUNO"} << 1
                                    << "il layout \"NESSUNO\" non esiste o non è attivo";
    QTest::newRow("layout switched off")
        << QStringList{"--layout", "SPENTO"} << 1 << "non esiste o non è attivo";
    // The message names the missing report file with ".qvr" added.
    QTest::newRow("report missing") << QStringList{"--layout", "MANCA"} << 1 << "nessuno.qvr";
    QTest::newRow("report broken") << QStringList{"--layout", "ROTTO"} << 1 << "Errore nel report";
    QTest::newRow("report outside the folder")
        << QStringList{"--layout", "FUORI"} << 1 << "non è valido: \"../rotto\"";
    QTest::newRow("output folder missing")
        << QStringList{"--out", "manca/offerta.pdf"} << 1 << "la cartella";
    QTest::newRow("output is a folder")
        << QStringList{"--out", "cartella.pdf"} << 1 << "è una cartella";
    // For the unwritable folder and the absent database, only the common error prefix is checked.
    QTest::newRow("output not writable")
        << QStringList{"--out", "sola-lettura/offerta.pdf"} << 1 << "Errore: ";
    QTest::newRow("database missing") << QStringList{"--db", "Altro"} << 1 << "Errore: ";
}

// Each refusal names its cause, ends with its exit code and leaves no file behind.
void TestCli::quotePdfRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    // Only this row needs enforced permissions; on systems that cannot enforce them, it alone is
    // skipped.
    if (QByteArray(QTest::currentDataTag()) == "output not writable") {
        test::FilePermissionsEnforced enforced;
        if (!enforced.active())
            QSKIP("file permissions cannot be enforced for this user");
    }
    QuoteFolder &f = quoteFolder();
    QTemporaryDir out;
    // A folder named cartella.pdf makes the output path a folder.
    QVERIFY(QDir(out.path()).mkpath("cartella.pdf"));
    QVERIFY(QDir(out.path()).mkpath("sola-lettura"));
    // Read and search but no write, so a file cannot be created inside it.
    QVERIFY(
        QFile::setPermissions(out.filePath("sola-lettura"), QFile::ReadOwner | QFile::ExeOwner));
    QStringList full = {"quote-pdf"};
    // Rows that choose no quote get the revised demo quote by number and year.
    if (!args.contains("--id") && !args.contains("--number"))
        full << "--number" << QString::number(f.number) << "--year" << QString::number(f.year);
    if (!args.contains("--out"))
        full << "--out"
             << "offerta.pdf";
    for (const QString &a : args)
        full << a;
    // Every value after --out is rebased under the temporary folder: "manca/offerta.pdf" becomes a
    // path whose manca folder does not exist.
    for (qsizetype i = 1; i < full.size(); ++i)
        if (full.at(i - 1) == "--out")
            full[i] = out.filePath(full.at(i));
    const Run r = runCli(f.dir.path(), full, {}, Permissions::Enforced);
    // Write permission is restored before any check can stop the test, so the temporary folder can
    // still be removed.
    QVERIFY(QFile::setPermissions(out.filePath("sola-lettura"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY2(r.exitCode == exitCode, qPrintable(QString::number(r.exitCode) + ": " + r.err));
    QVERIFY2(r.err.startsWith("Errore"), qPrintable(r.err));
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // Files only: the cartella.pdf and sola-lettura folders are not listed, and no partial PDF may
    // be left in either place.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(out.filePath("sola-lettura")).entryList(QDir::Files), QStringList());
    // Naming an absent database must not create it.
    QVERIFY(!QFile::exists(f.dir.filePath("db/Altro.sqlite")));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
