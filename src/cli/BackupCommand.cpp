// quovanta-cli backup: a copy of the database in one file, also while the program is in
// use. SQLite: a consistent copy taken by VACUUM INTO (one read transaction, so only what
// was committed). PostgreSQL: the server's own pg_dump in custom format, the connection
// handed over through the environment. The file is written under a temporary name beside
// its place and renamed, so it appears only complete.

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
#include <Session.h>

using namespace qv;
using namespace qv::cli;

namespace {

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
            *error =
                QStringLiteral("impossibile scrivere la copia di sicurezza in %1: %2")
                    .arg(nativePath(QFileInfo(temporary).absolutePath()), e.message().trimmed());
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
    FileCommandLine target;
    const int parsed = parseFileCommandLine(QStringLiteral("backup"), backupUsage(), true, &target);
    if (parsed >= 0)
        return parsed;

    const QFileInfo out(target.file);
    if (out.isDir()) {
        printErr(QStringLiteral("Errore: %1 è una cartella.").arg(nativePath(target.file)));
        return ExitFailure;
    }
    if (out.exists() && !target.overwrite) {
        printErr(QStringLiteral("Errore: il file %1 esiste già: usare --overwrite per "
                                "sostituirlo.")
                     .arg(nativePath(target.file)));
        return ExitFailure;
    }
    if (target.settings.engine == Engine::SQLite && out.exists() &&
        out.canonicalFilePath() ==
            QFileInfo(target.settings.sqliteFilePath()).canonicalFilePath()) {
        // Renamed over the live file, the copy would cut off every program working on it.
        printErr(QStringLiteral("Errore: %1 è il database stesso: scegliere un altro file.")
                     .arg(nativePath(target.file)));
        return ExitFailure;
    }
    if (!QFileInfo(out.absolutePath()).isDir()) {
        printErr(QStringLiteral("Errore: la cartella %1 non esiste.")
                     .arg(nativePath(out.absolutePath())));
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
                         .arg(target.settings.describe(), nativePath(target.file))
                         .arg((QFileInfo(target.file).size() + 1023) / 1024));
            return ExitOk;
        }
    } catch (const DbError &e) {
        return reportDbError(e);
    }
    printErr(QStringLiteral("Errore: %1").arg(error));
    return ExitFailure;
}
