// quovanta-cli backup and restore. SQLite: a consistent copy taken while the program may
// be working (VACUUM INTO), put back by copying the file into place after checking it.
// PostgreSQL: the server's own tools, pg_dump in custom format and pg_restore, with the
// connection handed over through the environment. A file appears only complete: it is
// written under a temporary name beside its place and renamed.

#include "BackupCommand.h"

#include "CliSupport.h"
#include "PgTools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <Backup.h>
#include <DbError.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <filesystem>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace qv;
using namespace qv::cli;

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

int reportDbError(const DbError &e)
{
    printErr(QStringLiteral("Errore: %1").arg(e.message().trimmed()));
    return e.kind() == DbError::Kind::SchemaTooNew ? ExitTooNew : ExitFailure;
}

// An empty file of this run beside path (same folder, so the final rename stays on one
// disk), removed again unless it was put in place.
std::unique_ptr<QTemporaryFile>
temporaryBeside(const QString &path, const QString &suffix, QString *error)
{
    const QFileInfo info(path);
    auto file =
        std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                         info.fileName() + QStringLiteral(".XXXXXX") + suffix);
    ClearSystemError();
    if (!file->open()) {
        *error = QStringLiteral("impossibile scrivere nella cartella %1: %2.")
                     .arg(native(info.absolutePath()),
                          FileErrorCause(LastSystemError(), file->errorString()));
        return nullptr;
    }
    file->close();
    return file;
}

// Hands the file's content to the disk before it takes its final name.
bool syncToDisk(const QString &path, QString *error)
{
    QFile file(path);
    ClearSystemError();
    bool ok = file.open(QIODevice::ReadWrite);
    if (ok) {
#ifdef Q_OS_WIN
        ok = _commit(file.handle()) == 0;
#else
        ok = ::fsync(file.handle()) == 0;
#endif
    }
    if (!ok)
        *error = QStringLiteral("impossibile scrivere il file %1: %2.")
                     .arg(native(path), FileErrorCause(LastSystemError(), file.errorString()));
    return ok;
}

// Renames the finished temporary file to path. Without replace an existing path is never
// overwritten, not even one that appeared meanwhile.
bool putInPlace(QTemporaryFile &temporary, const QString &path, bool replace, QString *error)
{
    const QString from = temporary.fileName();
    bool ok = false;
    if (replace) {
        std::error_code code;
        std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()),
                                code);
        ok = !code;
        if (!ok)
            *error = QStringLiteral("impossibile sostituire il file %1: %2.")
                         .arg(native(path),
                              FileErrorCause(code.value(), QString::fromStdString(code.message())));
    } else {
        ClearSystemError();
        ok = QFile::rename(from, path);
        if (!ok)
            *error = QFileInfo::exists(path)
                         ? QStringLiteral("il file %1 esiste già.").arg(native(path))
                         : QStringLiteral("impossibile scrivere il file %1: %2.")
                               .arg(native(path), FileErrorCause(LastSystemError(), QString()));
    }
    if (ok)
        temporary.setAutoRemove(false);
    return ok;
}

bool copyFileContent(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    ClearSystemError();
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("impossibile leggere il file %1: %2.")
                     .arg(native(from), FileErrorCause(LastSystemError(), in.errorString()));
        return false;
    }
    QFile out(to);
    ClearSystemError();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("impossibile scrivere il file %1: %2.")
                     .arg(native(to), FileErrorCause(LastSystemError(), out.errorString()));
        return false;
    }
    while (!in.atEnd()) {
        ClearSystemError();
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = QStringLiteral("impossibile leggere il file %1: %2.")
                         .arg(native(from), FileErrorCause(LastSystemError(), in.errorString()));
            return false;
        }
        QString cause;
        if (!WriteAllAndFlush(out, chunk, &cause)) {
            *error = QStringLiteral("impossibile scrivere il file %1: %2.").arg(native(to), cause);
            return false;
        }
    }
    out.close();
    return syncToDisk(to, error);
}

// What backup and restore share on their command line.
struct Target
{
    ConnectionSettings settings;
    QString file; // --out or --from
    bool overwrite = false;
};

// Parses the command line; returns -1 to go on, else the exit code.
int parseCommandLine(const QString &command, const QString &usage, bool backup, Target *target)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra l'aiuto."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("File di impostazioni."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("Nome del database."), QStringLiteral("NOME"));
    const QCommandLineOption fileOption(backup ? QStringLiteral("out") : QStringLiteral("from"),
                                        QStringLiteral("La copia di sicurezza."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption overwriteOption(QStringLiteral("overwrite"),
                                             QStringLiteral("Sostituisce il file."));
    parser.addOptions({help, settingsOption, dbOption, fileOption});
    if (backup)
        parser.addOption(overwriteOption);
    parser.addPositionalArgument(QStringLiteral("comando"), command);

    auto usageError = [&](const QString &text) {
        printErr(QStringLiteral("Errore: %1\n\n%2").arg(text, usage));
        return int(ExitUsage);
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        printOut(usage);
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("argomenti non previsti per \"%1\".").arg(command));
    if (!parser.isSet(fileOption) || parser.value(fileOption).trimmed().isEmpty())
        return usageError(QStringLiteral("manca --%1 FILE.").arg(fileOption.names().constFirst()));

    QString error;
    const QString database = checkedDatabaseName(
        parser.isSet(dbOption) ? parser.value(dbOption) : MainDatabaseName, &error);
    QString settingsFile = ProgramFolder() + MachineSettingsFileName;
    if (error.isEmpty() && parser.isSet(settingsOption))
        settingsFile = checkedSettingsFile(parser.value(settingsOption), &error);
    if (!error.isEmpty()) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return ExitUsage;
    }
    try {
        target->settings = connectionFor(settingsFile, database);
    } catch (const DbError &e) {
        return reportDbError(e);
    }
    target->file = QDir::cleanPath(QFileInfo(parser.value(fileOption)).absoluteFilePath());
    target->overwrite = backup && parser.isSet(overwriteOption);
    return -1;
}

// ---- backup --------------------------------------------------------------------------

QString backupUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli backup --out FILE [--overwrite] [--settings FILE] [--db NOME]\n"
        "\n"
        "Scrive una copia di sicurezza coerente del database, anche mentre il programma è\n"
        "in uso. SQLite: una copia del file del database; PostgreSQL: un archivio di pg_dump\n"
        "(formato custom). Un file già esistente non viene sostituito senza --overwrite.\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 errore del database o del file, 2 riga di comando\n"
        "errata.");
}

// Writes the copy of the database into temporary (an empty file); false and error.
bool writeBackup(const ConnectionSettings &settings, const QString &temporary, QString *error)
{
    if (settings.engine == Engine::SQLite) {
        Session session(QStringLiteral("QVCLI_BACKUP"));
        ConnectionSettings cs = settings;
        cs.createIfMissing = false;
        session.configure(cs);
        session.setKeepConnection(true);
        session.open();
        try {
            server::writeSqliteSnapshot(session, temporary);
        } catch (const DbError &e) {
            // A write that failed half-way (a full disk) leaves SQLite's journal of the
            // temporary copy; both names are this run's own.
            QFile::remove(temporary + QStringLiteral("-journal"));
            *error = QStringLiteral("impossibile scrivere la copia di sicurezza in %1: %2")
                         .arg(native(QFileInfo(temporary).absolutePath()), e.message().trimmed());
            return false;
        }
        session.close();
        return true;
    }
    const QString tool = findPgTool(QStringLiteral("pg_dump"));
    if (tool.isEmpty()) {
        *error = missingPgToolText(QStringLiteral("pg_dump"));
        return false;
    }
    const PgToolRun run = runPgTool(tool,
                                    {QStringLiteral("--format=custom"),
                                     QStringLiteral("--no-password"),
                                     QStringLiteral("--file=") + temporary},
                                    pgToolEnvironment(settings));
    if (!run.started || run.exitCode != 0) {
        *error = QStringLiteral("pg_dump non è riuscito a scrivere la copia di %1: %2")
                     .arg(settings.describe(), run.err);
        return false;
    }
    return true;
}

} // namespace

int runBackup(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    installParserTexts(app);
    Target target;
    const int parsed = parseCommandLine(QStringLiteral("backup"), backupUsage(), true, &target);
    if (parsed >= 0)
        return parsed;

    const QFileInfo out(target.file);
    if (out.isDir()) {
        printErr(QStringLiteral("Errore: %1 è una cartella.").arg(native(target.file)));
        return ExitFailure;
    }
    if (out.exists() && !target.overwrite) {
        printErr(QStringLiteral("Errore: il file %1 esiste già: usare --overwrite per "
                                "sostituirlo.")
                     .arg(native(target.file)));
        return ExitFailure;
    }
    if (target.settings.engine == Engine::SQLite && out.exists() &&
        out.canonicalFilePath() ==
            QFileInfo(target.settings.sqliteFilePath()).canonicalFilePath()) {
        // Renamed over the live file, the copy would cut off every program working on it.
        printErr(QStringLiteral("Errore: %1 è il database stesso: scegliere un altro file.")
                     .arg(native(target.file)));
        return ExitFailure;
    }
    if (!QFileInfo(out.absolutePath()).isDir()) {
        printErr(
            QStringLiteral("Errore: la cartella %1 non esiste.").arg(native(out.absolutePath())));
        return ExitFailure;
    }

    QString error;
    try {
        const std::unique_ptr<QTemporaryFile> temporary =
            temporaryBeside(target.file, QString(), &error);
        if (temporary && writeBackup(target.settings, temporary->fileName(), &error) &&
            syncToDisk(temporary->fileName(), &error) &&
            putInPlace(*temporary, target.file, target.overwrite, &error)) {
            printOut(QStringLiteral("Copia di sicurezza di %1 scritta in %2 (%3 KB).")
                         .arg(target.settings.describe(), native(target.file))
                         .arg((QFileInfo(target.file).size() + 1023) / 1024));
            return ExitOk;
        }
    } catch (const DbError &e) {
        return reportDbError(e);
    }
    printErr(QStringLiteral("Errore: %1").arg(error));
    return ExitFailure;
}

// ---- restore -------------------------------------------------------------------------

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
                     .arg(native(file)));
        return ExitFailure;
    }
    printErr(QStringLiteral("Errore: la copia %1 è stata creata da una versione più recente di "
                            "Quovanta (schema %2, questo programma gestisce fino a %3). Nulla è "
                            "stato modificato.")
                 .arg(native(file))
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
        printErr(QStringLiteral("Errore: impossibile creare la cartella %1.").arg(native(folder)));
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
                             .arg(native(backup), problem));
                return ExitFailure;
            }
            const int version = server::schemaVersion(check);
            if (!versionAcceptable(version))
                return refuseVersion(backup, version);
        } catch (const DbError &) {
            // The message would name the temporary copy; what is wrong is the backup.
            printErr(QStringLiteral("Errore: il file %1 non è una copia di sicurezza valida di un "
                                    "database SQLite. Nulla è stato modificato.")
                         .arg(native(backup)));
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
                     .arg(native(backup), error));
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
    Target target;
    const int parsed = parseCommandLine(QStringLiteral("restore"), restoreUsage(), false, &target);
    if (parsed >= 0)
        return parsed;
    const QFileInfo backup(target.file);
    if (!backup.isFile()) {
        printErr(QStringLiteral("Errore: la copia di sicurezza %1 non esiste o non è un file.")
                     .arg(native(target.file)));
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
