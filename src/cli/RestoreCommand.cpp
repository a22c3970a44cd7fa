// quovanta-cli restore: a backup made by "backup" into a database without tables. SQLite:
// the file is copied beside its place, checked (it opens, passes the integrity check, has
// a schema this program knows) and renamed into place. PostgreSQL: pg_restore in one
// transaction. Then the database is opened as the program would, upgrading an older copy.

#include "BackupCommand.h"
#include "BackupFiles.h"
#include "CliSupport.h"
#include "PgTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <Backup.h>
#include <DbError.h>
#include <Server.h>
#include <Session.h>

using namespace qv;
using namespace qv::cli;

namespace {

QString restoreUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli restore --from FILE [--settings FILE] [--db NOME]\n"
        "\n"
        "Ripristina una copia di sicurezza scritta da \"backup\" in un database vuoto (SQLite:\n"
        "un file che non esiste o senza tabelle; PostgreSQL: un database appena creato con\n"
        "createdb, senza tabelle). Un database che contiene già tabelle non viene toccato.\n"
        "Dopo il ripristino lo schema viene aggiornato se la copia è di una versione\n"
        "precedente.\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 errore, copia non valida o database non vuoto,\n"
        "2 riga di comando errata, 3 copia creata da una versione più recente.");
}

int refuseNotEmpty(const ConnectionSettings &settings, int tables)
{
    printErr(QStringLiteral("Errore: %1 contiene già %2 tabelle: il ripristino si fa solo in un "
                            "database vuoto. Nulla è stato modificato.")
                 .arg(settings.describe())
                 .arg(tables));
    return ExitFailure;
}

int refuseVersion(const QString &file, int version)
{
    if (version <= 0) {
        printErr(QStringLiteral("Errore: il file %1 non contiene un database di Quovanta.")
                     .arg(nativePath(file)));
        return ExitFailure;
    }
    printErr(QStringLiteral("Errore: la copia %1 è stata creata da una versione più recente di "
                            "Quovanta (schema %2, questo programma gestisce fino a %3). Nulla è "
                            "stato modificato.")
                 .arg(nativePath(file))
                 .arg(version)
                 .arg(server::currentSchemaVersion()));
    return ExitTooNew;
}

bool versionAcceptable(int version)
{
    return version > 0 && version <= server::currentSchemaVersion();
}

// Opens the restored database as the program would and brings an older copy up to date.
int finishRestore(const ConnectionSettings &settings)
{
    Session session(QStringLiteral("QVCLI_RESTORED"));
    ConnectionSettings cs = settings;
    cs.createIfMissing = false;
    session.configure(cs);
    session.setKeepConnection(true);
    const server::MigrationResult done = server::migrate(session);
    session.close();
    if (done.applied())
        printOut(QStringLiteral("%1 ripristinato; schema portato dalla versione %2 alla %3.")
                     .arg(settings.describe())
                     .arg(done.from)
                     .arg(done.to));
    else
        printOut(
            QStringLiteral("%1 ripristinato (schema %2).").arg(settings.describe()).arg(done.to));
    return ExitOk;
}

int restoreSqlite(const ConnectionSettings &settings, const QString &backup)
{
    const QString place = settings.sqliteFilePath();
    const QString folder = QFileInfo(place).absolutePath();
    bool replace = false;
    if (QFileInfo::exists(place)) {
        Session current(QStringLiteral("QVCLI_CURRENT"));
        ConnectionSettings cs = settings;
        cs.createIfMissing = false;
        current.configure(cs);
        const int tables = [&] {
            Session::Use use(current);
            return server::tableCount(current);
        }();
        current.close();
        if (tables > 0)
            return refuseNotEmpty(settings, tables);
        replace = true; // an empty database file, as a first start of the program leaves
    }
    if (!QDir().mkpath(folder)) {
        printErr(
            QStringLiteral("Errore: impossibile creare la cartella %1.").arg(nativePath(folder)));
        return ExitFailure;
    }

    // Checked as a copy beside its place: what is checked is what is put there, and the
    // backup file itself is only read.
    QString error;
    const std::unique_ptr<QTemporaryFile> temporary =
        temporaryBeside(place, QStringLiteral(".sqlite"), &error);
    if (!temporary || !copyFileContent(backup, temporary->fileName(), &error)) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return ExitFailure;
    }
    {
        Session check(QStringLiteral("QVCLI_CHECK"));
        ConnectionSettings cs = settings;
        const QFileInfo copy(temporary->fileName());
        cs.serverName = copy.absolutePath();
        cs.databaseName = copy.fileName().chopped(int(qstrlen(".sqlite")));
        cs.createIfMissing = false;
        check.configure(cs);
        check.setKeepConnection(true);
        try {
            check.open();
            const QString problem = server::sqliteIntegrityProblem(check);
            if (!problem.isEmpty()) {
                printErr(QStringLiteral("Errore: il file %1 è danneggiato (%2). Nulla è stato "
                                        "modificato.")
                             .arg(nativePath(backup), problem));
                return ExitFailure;
            }
            const int version = server::schemaVersion(check);
            if (!versionAcceptable(version))
                return refuseVersion(backup, version);
        } catch (const DbError &) {
            // The message would name the temporary copy; what is wrong is the backup.
            printErr(QStringLiteral("Errore: il file %1 non è una copia di sicurezza valida di un "
                                    "database SQLite. Nulla è stato modificato.")
                         .arg(nativePath(backup)));
            return ExitFailure;
        }
        check.close();
    }
    if (!putInPlace(*temporary, place, replace, &error)) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return ExitFailure;
    }
    // The file was private while it was being written; as a database it is readable like
    // the ones the program creates.
    QFile::setPermissions(place,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return finishRestore(settings);
}

// The highest schema version recorded in a pg_dump archive, read without any database;
// -1 with error when the tool cannot read the file.
int archiveSchemaVersion(const QString &tool, const QString &backup, QString *error)
{
    const PgToolRun run = runPgTool(tool,
                                    {QStringLiteral("--data-only"),
                                     QStringLiteral("--table=qv_schema_version"),
                                     QStringLiteral("--file=-"),
                                     backup},
                                    QProcessEnvironment::systemEnvironment());
    if (!run.started || run.exitCode != 0) {
        *error = run.err;
        return -1;
    }
    int version = 0;
    bool inRows = false;
    for (const QByteArray &line : run.out.split('\n')) {
        if (!inRows) {
            inRows = line.startsWith("COPY ") && line.contains("qv_schema_version");
            continue;
        }
        if (line == "\\.")
            break;
        version = qMax(version, line.split('\t').constFirst().toInt());
    }
    return version;
}

int restorePostgres(const ConnectionSettings &settings, const QString &backup)
{
    const QString tool = findPgTool(QStringLiteral("pg_restore"));
    if (tool.isEmpty()) {
        printErr(QStringLiteral("Errore: %1").arg(missingPgToolText(QStringLiteral("pg_restore"))));
        return ExitFailure;
    }
    QString error;
    const int version = archiveSchemaVersion(tool, backup, &error);
    if (version < 0) {
        printErr(QStringLiteral("Errore: il file %1 non è una copia di sicurezza valida di "
                                "PostgreSQL (%2). Nulla è stato modificato.")
                     .arg(nativePath(backup), error));
        return ExitFailure;
    }
    if (!versionAcceptable(version))
        return refuseVersion(backup, version);
    {
        Session current(QStringLiteral("QVCLI_CURRENT"));
        current.configure(settings);
        const int tables = [&] {
            Session::Use use(current);
            return server::tableCount(current);
        }();
        current.close();
        if (tables > 0)
            return refuseNotEmpty(settings, tables);
    }
    // One transaction that stops at the first error: a failed restore leaves the database
    // as empty as it was. Owners and grants belong to the server the copy came from.
    const PgToolRun run = runPgTool(tool,
                                    {QStringLiteral("--no-owner"),
                                     QStringLiteral("--no-privileges"),
                                     QStringLiteral("--single-transaction"),
                                     QStringLiteral("--exit-on-error"),
                                     QStringLiteral("--no-password"),
                                     QStringLiteral("--dbname=") + settings.databaseName,
                                     backup},
                                    pgToolEnvironment(settings));
    if (!run.started || run.exitCode != 0) {
        printErr(QStringLiteral("Errore: pg_restore non è riuscito; il database non è stato "
                                "modificato (%1).")
                     .arg(run.err));
        return ExitFailure;
    }
    return finishRestore(settings);
}

} // namespace

int runRestore(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    installParserTexts(app);
    FileCommandLine target;
    const int parsed =
        parseFileCommandLine(QStringLiteral("restore"), restoreUsage(), false, &target);
    if (parsed >= 0)
        return parsed;
    const QFileInfo backup(target.file);
    if (!backup.isFile()) {
        printErr(QStringLiteral("Errore: la copia di sicurezza %1 non esiste o non è un file.")
                     .arg(nativePath(target.file)));
        return ExitFailure;
    }
    try {
        return target.settings.engine == Engine::SQLite
                   ? restoreSqlite(target.settings, target.file)
                   : restorePostgres(target.settings, target.file);
    } catch (const DbError &e) {
        return reportDbError(e);
    }
}
