#include "CliSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QTranslator>

#include <DbError.h>
#include <Routines.h>

namespace qv::cli {

namespace {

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
    QTextStream(stdout) << text << Qt::endl;
}

void printErr(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
}

ConnectionSettings connectionFor(const QString &settingsFile, const QString &database)
{
    ConnectionSettings cs;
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
        cs.serverName = ProgramFolder() + QStringLiteral("db");
    }
    return cs;
}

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

void installParserTexts(QCoreApplication &app)
{
    app.installTranslator(new ParserTexts(&app));
}

void quietDesktopSessionNotes()
{
    previousHandler = qInstallMessageHandler(filterMessages);
}

} // namespace qv::cli
