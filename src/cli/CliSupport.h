#pragma once

// What the commands of quovanta-cli share about their output: the option parser's
// messages in Italian like the rest, and a standard error that carries only the tool's
// own messages; and where a command finds its database.

#include <QCommandLineParser>
#include <QString>

#include <DbError.h>
#include <Session.h>

class QCoreApplication;

namespace qv::cli {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitTooNew = 3 };

void printOut(const QString &text);
void printErr(const QString &text);

// Gives QCommandLineParser's error texts in Italian; app owns the translator.
void installParserTexts(QCoreApplication &app);
// Call first in main: keeps Qt's notes about a missing desktop session off the standard
// error (the tool is meant for scripts, cron and ssh sessions); other messages pass.
void quietDesktopSessionNotes();

// The machine settings file a command reads: the one given with --settings (which must
// exist and be a file; otherwise the "Errore: …" text for a usage error is returned), else
// the program folder's. Empty error text when it is usable.
QString settingsFileFor(bool given, const QString &value, QString *usageError);

// Where the command works: the machine settings file when there is one, otherwise the
// embedded engine beside the program. Throws DbError for a settings file that is there but
// cannot be read or names an unknown engine: guessing would create another database.
ConnectionSettings connectionFor(const QString &settingsFile, const QString &database);

// Prints the error and gives the exit code it calls for.
int reportDbError(const DbError &e);

// Empty when the open session's database has this program's schema; otherwise the
// message for a database to upgrade first. Throws DbError(SchemaTooNew) for a newer one.
QString schemaProblem(Session &session, const ConnectionSettings &cs);

// A settings file named on the command line: it must be there and be a file. Empty and the
// message (for exit code 2) otherwise.
QString checkedSettingsFile(const QString &given, QString *error);
// A database name from the command line; empty and the message (exit code 2) when invalid.
QString checkedDatabaseName(const QString &given, QString *error);

// The settings file (--settings, else the program folder's) and the database name (--db,
// else the main one) of a command line, checked; false once the error is printed (exit 2).
bool settingsAndDatabaseFrom(const QCommandLineParser &parser,
                             const QCommandLineOption &settingsOption,
                             const QCommandLineOption &dbOption,
                             QString *settingsFile,
                             QString *database);

// What backup and restore share on their command line.
struct FileCommandLine
{
    ConnectionSettings settings;
    QString file; // --out or --from, absolute
    bool overwrite = false;
};
// Parses "<command> --out|--from FILE [--settings FILE] [--db NAME]" (--out and
// --overwrite for a backup, --from for a restore). Returns -1 to go on, else the exit code
// once the help or the error is printed.
int parseFileCommandLine(const QString &command,
                         const QString &usage,
                         bool backup,
                         FileCommandLine *target);

} // namespace qv::cli
