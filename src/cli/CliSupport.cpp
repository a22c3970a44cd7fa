/*
 * Provides the pieces shared by the command-line tool's commands. These are Italian texts for
 * QCommandLineParser's errors, a filter for one Qt start-up note, output helpers and checks of the
 * settings file and database name. parseFileCommandLine turns the backup and restore command lines
 * into a FileCommandLine with its ConnectionSettings. It returns -1 when the command should go on
 * and an exit code otherwise, with database errors mapped through reportDbError.
 * installParserTexts must run before parsing for the Italian texts to appear.
 */
#include "CliSupport.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QTranslator>

#include <DbError.h>
#include <Routines.h>
#include <Server.h>
#include <SettingsKeys.h>

namespace qv::cli {

namespace {

// A translator whose few texts are held in code rather than loaded from a file.
class ParserTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context,
                      const char *sourceText,
                      const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QCommandLineParser") != 0 || !sourceText)
            return {};
        // The parser's own texts, as Qt writes them; what is not listed stays as it is.
        static const QHash<QByteArray, QString> texts = {
            {"Unknown option '%1'.", QStringLiteral("opzione sconosciuta \"%1\".")},
            {"Unknown options: %1.", QStringLiteral("opzioni sconosciute: %1.")},
            {"Missing value after '%1'.", QStringLiteral("manca il valore dopo \"%1\".")},
            {"Unexpected value after '%1'.", QStringLiteral("valore non previsto dopo \"%1\".")},
        };
        // An unlisted text or another context gives a null string, which leaves Qt's own text in
        // use.
        return texts.value(QByteArray(sourceText));
    }
};

QtMessageHandler previousHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt notes it on every start outside a desktop session, though nothing here needs one.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    previousHandler(type, context, message);
}

} // namespace

void printOut(const QString &text)
{
    // Qt::endl ends the line and flushes, so each line is out before the next step runs.
    QTextStream(stdout) << text << Qt::endl;
}

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

// Returns the path unchanged when it names an existing file, otherwise an empty string and the
// message.
QString checkedSettingsFile(const QString &given, QString *error)
{
    const QFileInfo info(given);
    if (info.isDir()) {
        *error = QStringLiteral("\"%1\" è una cartella, non un file di impostazioni.")
                     .arg(QDir::toNativeSeparators(given));
        return {};
    }
    if (!info.exists()) {
        *error = QStringLiteral("il file di impostazioni \"%1\" non esiste.")
                     .arg(QDir::toNativeSeparators(given));
        return {};
    }
    return given;
}

QString checkedDatabaseName(const QString &given, QString *error)
{
    // The name is checked and returned trimmed, e.g. " main " gives "main".
    const QString name = given.trimmed();
    if (name.isEmpty()) {
        *error = QStringLiteral("il nome del database è vuoto.");
        return {};
    }
    if (!ConnectionSettings::isValidDatabaseName(name)) {
        *error = QStringLiteral("nome del database non valido: \"%1\" (sono ammessi lettere, "
                                "cifre, \"_\", \".\" e \"-\").")
                     .arg(name);
        return {};
    }
    return name;
}

bool settingsAndDatabaseFrom(const QCommandLineParser &parser,
                             const QCommandLineOption &settingsOption,
                             const QCommandLineOption &dbOption,
                             QString *settingsFile,
                             QString *database)
{
    QString error;
    *database = checkedDatabaseName(
        parser.isSet(dbOption) ? parser.value(dbOption) : MainDatabaseName, &error);
    *settingsFile = ProgramFolder() + MachineSettingsFileName;
    // The settings file is checked only when given and only if the name was valid, so at most one
    // error is printed; the default settings file may be absent, which connectionFor handles.
    if (error.isEmpty() && parser.isSet(settingsOption))
        *settingsFile = checkedSettingsFile(parser.value(settingsOption), &error);
    if (error.isEmpty())
        return true;
    printErr(QStringLiteral("Errore: %1").arg(error));
    return false;
}

int parseFileCommandLine(const QString &command,
                         const QString &usage,
                         bool backup,
                         FileCommandLine *target)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra l'aiuto."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("File di impostazioni."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("Nome del database."), QStringLiteral("NOME"));
    // Backup names its file with --out and restore with --from; --overwrite is added only for
    // backup, so restore rejects it as unknown.
    const QCommandLineOption fileOption(backup ? QStringLiteral("out") : QStringLiteral("from"),
                                        QStringLiteral("La copia di sicurezza."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption overwriteOption(QStringLiteral("overwrite"),
                                             QStringLiteral("Sostituisce il file."));
    parser.addOptions({help, settingsOption, dbOption, fileOption});
    if (backup)
        parser.addOption(overwriteOption);
    // The command's own name is the single expected positional argument, so anything after it is
    // rejected below.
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

    QString settingsFile;
    QString database;
    if (!settingsAndDatabaseFrom(parser, settingsOption, dbOption, &settingsFile, &database))
        return ExitUsage;
    try {
        // Problems in the settings surface as database errors and map to exit codes like any
        // other.
        target->settings = connectionFor(settingsFile, database);
    } catch (const DbError &e) {
        return reportDbError(e);
    }
    // The path is made absolute against the working folder and cleaned, e.g. ./x/../copy.db run in
    // /home becomes /home/copy.db.
    target->file = QDir::cleanPath(QFileInfo(parser.value(fileOption)).absoluteFilePath());
    target->overwrite = backup && parser.isSet(overwriteOption);
    return -1;
}

void installParserTexts(QCoreApplication &app)
{
    // The application is the translator's parent, so the translator is deleted with it.
    app.installTranslator(new ParserTexts(&app));
}

void quietDesktopSessionNotes()
{
    previousHandler = qInstallMessageHandler(filterMessages);
}

QString settingsFileFor(bool given, const QString &value, QString *usageError)
{
    usageError->clear();
    if (!given)
        return ProgramFolder() + MachineSettingsFileName;
    QString error;
    // The value is returned even when it fails the check, so the caller must test usageError,
    // which is cleared first so that no earlier message lingers.
    if (checkedSettingsFile(value, &error).isEmpty())
        *usageError = QStringLiteral("Errore: ") + error;
    return value;
}

ConnectionSettings connectionFor(const QString &settingsFile, const QString &database)
{
    ConnectionSettings cs;
    // Without a settings file the database is an embedded SQLite one with the given name.
    if (QFileInfo::exists(settingsFile)) {
        cs = ConnectionSettings::fromSettings(settingsFile, database);
    } else {
        cs.engine = Engine::SQLite;
        cs.databaseName = database;
    }
    if (cs.engine == Engine::PostgreSQL) {
        // A file that asks for the shared server but says not where must not quietly give
        // an embedded database in its place.
        if (cs.serverName.isEmpty() && cs.service.isEmpty())
            throw DbError(DbError::Kind::Connection,
                          QStringLiteral("Il file %1 indica DBEngine=POSTGRESQL ma né "
                                         "ServerName né DBService: manca il server.")
                              .arg(QDir::toNativeSeparators(settingsFile)));
    } else if (cs.serverName.isEmpty()) {
        // A non-PostgreSQL setup without ServerName uses the db folder beside the program.
        cs.serverName = ProgramFolder() + QStringLiteral("db");
    }
    return cs;
}

int reportDbError(const DbError &e)
{
    printErr(QStringLiteral("Errore: %1").arg(e.message().trimmed()));
    // Only a schema newer than the program gives ExitTooNew; every other database error gives
    // ExitFailure.
    return e.kind() == DbError::Kind::SchemaTooNew ? ExitTooNew : ExitFailure;
}

QString schemaProblem(Session &session, const ConnectionSettings &cs)
{
    const int version = server::schemaVersion(session);
    // A newer schema goes through migrate only to raise its error; an older one yields the message
    // asking for init-db, and a current one an empty string.
    if (version > server::currentSchemaVersion())
        server::migrate(session); // throws the "too new" error
    if (version < server::currentSchemaVersion())
        return QStringLiteral("Errore: %1 non è aggiornato (schema %2, richiesto %3): "
                              "eseguire prima \"quovanta-cli init-db\".")
            .arg(cs.describe())
            .arg(version)
            .arg(server::currentSchemaVersion());
    return {};
}

} // namespace qv::cli
