// The generated data go only into an empty database: mixed with the office's own rows
// they would be impossible to tell apart or to remove.

#include "GenerateCommand.h"

#include "CliSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <DbError.h>
#include <Generate.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <SettingsKeys.h>

using namespace qv;
using namespace qv::cli;

namespace {

// Printed for --help, and after the error text for every usage error.
QString generateUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli generate [--seed N] [--customers N] [--products N] [--quotes N]\n"
        "                           [--lines N] [--date AAAA-MM-GG] [--settings FILE]\n"
        "                           [--db NOME]\n"
        "\n"
        "Crea (o aggiorna) lo schema e lo riempie di dati verosimili: clienti, fornitori,\n"
        "prodotti con immagine, descrizione, listini e collegamenti, preventivi con le\n"
        "loro righe. Con lo stesso seme e la stessa data si ottengono gli stessi dati.\n"
        "Il database deve essere vuoto (senza clienti, prodotti o preventivi).\n"
        "\n"
        "  --seed N       seme dei dati (predefinito 1)\n"
        "  --customers N  clienti (predefinito 500)\n"
        "  --products N   prodotti (predefinito 2000)\n"
        "  --quotes N     preventivi, distribuiti sui tre anni che finiscono con --date\n"
        "                 (predefinito 1000)\n"
        "  --lines N      righe per preventivo (predefinito 4)\n"
        "  --date DATA    ultimo giorno dei dati (predefinito oggi)\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 errore del database o database non vuoto, 2 riga\n"
        "di comando errata, 3 database creato da una versione più recente.");
}

} // namespace

// Validates every option first, then resolves the connection, refuses a newer or non-empty
// database, creates or upgrades the schema and generates; a DbError on the way becomes
// reportDbError's exit code.
int runGenerate(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    installParserTexts(app);

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra l'aiuto."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("File di impostazioni."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("Nome del database."), QStringLiteral("NOME"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seme."), QStringLiteral("N"));
    const QCommandLineOption customersOption(
        QStringLiteral("customers"), QStringLiteral("Clienti."), QStringLiteral("N"));
    const QCommandLineOption productsOption(
        QStringLiteral("products"), QStringLiteral("Prodotti."), QStringLiteral("N"));
    const QCommandLineOption quotesOption(
        QStringLiteral("quotes"), QStringLiteral("Preventivi."), QStringLiteral("N"));
    const QCommandLineOption linesOption(
        QStringLiteral("lines"), QStringLiteral("Righe per preventivo."), QStringLiteral("N"));
    const QCommandLineOption dateOption(
        QStringLiteral("date"), QStringLiteral("Ultimo giorno."), QStringLiteral("DATA"));
    parser.addOptions({help,
                       settingsOption,
                       dbOption,
                       seedOption,
                       customersOption,
                       productsOption,
                       quotesOption,
                       linesOption,
                       dateOption});
    // The command word counts as the one positional argument checked below.
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("generate"));

    // The cast makes the lambda return int, the type of runGenerate's own result.
    auto usageError = [&](const QString &text) {
        printErr(QStringLiteral("Errore: %1\n\n%2").arg(text, generateUsage()));
        return int(ExitUsage);
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        printOut(generateUsage());
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("argomenti non previsti per \"generate\"."));

    server::GenerateOptions options;
    // Sizes are bounded so that ids and codes keep their widths.
    const std::pair<const QCommandLineOption *, int *> sizes[] = {
        {&customersOption, &options.customers},
        {&productsOption, &options.products},
        {&quotesOption, &options.quotes},
        {&linesOption, &options.linesEach},
    };
    for (const auto &[option, target] : sizes) {
        // An option not given keeps the default already in options.
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const int value = parser.value(*option).trimmed().toInt(&ok);
        const int most = option == &linesOption ? 999 : 9999999;
        if (!ok || value < 0 || value > most)
            return usageError(QStringLiteral("--%1 vuole un numero intero da 0 a %2, non "
                                             "\"%3\".")
                                  .arg(option->names().constFirst())
                                  .arg(most)
                                  .arg(parser.value(*option)));
        *target = value;
    }
    if (parser.isSet(seedOption)) {
        bool ok = false;
        // The seed is any unsigned 32-bit value, with spaces around it allowed; the same seed and
        // date give the same data.
        options.seed = parser.value(seedOption).trimmed().toUInt(&ok);
        if (!ok)
            return usageError(QStringLiteral("--seed vuole un numero intero da 0 a 4294967295, "
                                             "non \"%1\".")
                                  .arg(parser.value(seedOption)));
    }
    if (parser.isSet(dateOption)) {
        // Only the AAAA-MM-GG form parses; anything else gives an invalid date and so the usage
        // error.
        options.until = QDate::fromString(parser.value(dateOption).trimmed(), Qt::ISODate);
        if (!options.until.isValid() || options.until.year() < 1900 || options.until.year() > 9999)
            return usageError(QStringLiteral("--date vuole una data AAAA-MM-GG, non \"%1\".")
                                  .arg(parser.value(dateOption)));
    }
    // A check of the options taken together, made like the others before any database is opened.
    const QString optionsProblem = server::generateOptionsProblem(options);
    if (!optionsProblem.isEmpty())
        return usageError(optionsProblem);

    QString settingsFile;
    QString database;
    // settingsAndDatabaseFrom prints its own error, so only the exit code is returned here.
    if (!settingsAndDatabaseFrom(parser, settingsOption, dbOption, &settingsFile, &database))
        return ExitUsage;

    try {
        ConnectionSettings cs = connectionFor(settingsFile, database);
        // The embedded file's folder is made first so that the file can be created in it.
        if (cs.engine == Engine::SQLite) {
            const QString folder = QFileInfo(cs.sqliteFilePath()).absolutePath();
            if (!QDir().mkpath(folder)) {
                printErr(QStringLiteral("Errore: impossibile creare la cartella \"%1\".")
                             .arg(QDir::toNativeSeparators(folder)));
                return ExitFailure;
            }
        }
        Session session(QStringLiteral("QVCLI_GENERATE"));
        session.configure(cs);
        session.setKeepConnection(true);
        session.setOperatorName(QStringLiteral("SISTEMA"));
        server::registerProcedures();
        session.open();
        // A database with rows is refused before its schema is touched; one of a newer
        // program first of all (migrate reports it).
        const int version = server::schemaVersion(session);
        if (version > server::currentSchemaVersion())
            server::migrate(session);
        // Only a database with a schema version is asked whether it already holds rows, and a
        // refused one is left unchanged; one at 0 goes straight on to migrate.
        if (version > 0) {
            const QString held = server::generateTargetProblem(session);
            if (!held.isEmpty()) {
                printErr(QStringLiteral("Errore: %1: %2").arg(cs.describe(), held));
                return ExitFailure;
            }
        }
        // Creates the schema of a new database or brings an older one to the current version
        // before any row is written.
        server::migrate(session);
        QElapsedTimer timer;
        // Timing starts after the migration, so the seconds printed are those of generation alone.
        timer.start();
        server::GenerateSummary summary;
        QString problem;
        // A failure is reported with generateDatabase's own text and exit 1.
        if (!server::generateDatabase(session, options, &summary, &problem)) {
            printErr(QStringLiteral("Errore: %1: %2").arg(cs.describe(), problem));
            return ExitFailure;
        }
        // The elapsed milliseconds are shown as seconds with one decimal: 1234 ms prints as "1.2".
        QString text = QStringLiteral("%1: dati generati con il seme %2 in %3 s.\n")
                           .arg(cs.describe())
                           .arg(options.seed)
                           .arg(QString::number(timer.elapsed() / 1000.0, 'f', 1));
        // One line per table: the name left-aligned in 26 columns, the count right-aligned in 9.
        for (const auto &[table, rows] : summary.rows)
            text += QStringLiteral("  %1 %2\n").arg(table, -26).arg(rows, 9);
        // Drops the last newline; with no tables that is the one ending the first line.
        text.chop(1);
        printOut(text);
        return ExitOk;
    } catch (const DbError &e) {
        // For instance a newer database refused by migrate ends here, with reportDbError's exit
        // code.
        return reportDbError(e);
    }
}
