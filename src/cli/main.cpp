// quovanta-cli: headless administration of a Quovanta database (create or upgrade it,
// load the demo data, export the lookup tables, add an operator), rendering of reports and
// the PDF of a quote.
//
// Exit codes: 0 done, 1 the database or a file failed, 2 wrong command line,
// 3 the database belongs to a newer program.

#include "BackupCommand.h"
#include "CliSupport.h"
#include "CopyCommand.h"
#include "GenerateCommand.h"
#include "QuoteCommand.h"
#include "RenderCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <DbError.h>
#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <SettingsKeys.h>
#include <cstdio>

namespace {

using qv::cli::ExitFailure;
using qv::cli::ExitOk;
using qv::cli::ExitUsage;
using qv::cli::printErr;
using qv::cli::printOut;
using qv::cli::reportDbError;

// Printed to stdout for help and to stderr after each usage error. The commands handed off before
// parsing (render, quote-pdf, copy-db, backup, restore, generate) print their own detailed texts.
QString usageText()
{
    return QStringLiteral(
        "Uso: quovanta-cli <comando> [opzioni]\n"
        "\n"
        "Comandi:\n"
        "  init-db        crea il database o lo aggiorna all'ultima versione dello schema\n"
        "                 [--demo] [--settings FILE] [--db NOME]\n"
        "  export-tables  esporta le tabelle di decodifica in file XML\n"
        "                 [--settings FILE] [--db NOME] [--out CARTELLA]\n"
        "  add-operator   crea o aggiorna un operatore; la password si legge dalla prima\n"
        "                 riga dell'input standard\n"
        "                 NOME [--admin] [--inactive] [--permissions 501,502,...]\n"
        "                 [--settings FILE] [--db NOME]\n"
        "  render         crea il PDF di un report con i suoi dati\n"
        "                 REPORT [--data NOME=FILE.xml]... [--param NOME=VALORE]...\n"
        "                 --out FILE.pdf (dettagli: quovanta-cli render --help)\n"
        "  quote-pdf      crea il PDF di un preventivo con un layout\n"
        "                 --id ID | --number N --year AAAA [--revision R]\n"
        "                 [--layout CODICE] --out FILE.pdf [--archive]\n"
        "                 [--settings FILE] [--db NOME] (dettagli: quovanta-cli quote-pdf\n"
        "                 --help)\n"
        "  copy-db        copia tutto il database in un database vuoto, anche su un altro\n"
        "                 motore (SQLite -> PostgreSQL e viceversa), e verifica la copia\n"
        "                 --from IMPOSTAZIONI --to IMPOSTAZIONI [--from-db NOME] [--to-db NOME]\n"
        "  backup         scrive una copia di sicurezza del database\n"
        "                 --out FILE [--overwrite] [--settings FILE] [--db NOME]\n"
        "  restore        ripristina una copia di sicurezza in un database vuoto\n"
        "                 --from FILE [--settings FILE] [--db NOME]\n"
        "  generate       riempie un database vuoto di dati verosimili, sempre gli stessi\n"
        "                 per lo stesso seme\n"
        "                 [--seed N] [--customers N] [--products N] [--quotes N]\n"
        "                 [--lines N] [--date AAAA-MM-GG] [--settings FILE] [--db NOME]\n"
        "                 (dettagli: quovanta-cli generate --help)\n"
        "  help           mostra questo testo\n"
        "\n"
        "Opzioni:\n"
        "  --settings FILE  file di impostazioni della macchina (predefinito:\n"
        "                   cartella del programma + QuovantaWin.INI); senza file o senza\n"
        "                   ServerName si usa SQLite nella cartella del programma + db/\n"
        "  --db NOME        nome del database (predefinito: QuovantaDB)\n"
        "  --out CARTELLA   cartella dei file XML (predefinita: cartella del programma +\n"
        "                   Tabelle)\n"
        "  --demo           carica anche i dati dimostrativi (operatori e tabelle)\n"
        "  --version        mostra la versione\n"
        "  --help           mostra questo testo\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 errore del database o dei file, 2 riga di comando\n"
        "errata, 3 database creato da una versione più recente.");
}

// Splits on commas, skips empty parts, and accepts only positive integers after trimming. Example:
// "501, 502,,503" gives [501, 502, 503], while "501,abc" or "0" sets *ok to false and returns an
// empty list. An empty or comma-only text gives an empty list with *ok true.
QList<int> parsePermissions(const QString &text, bool *ok)
{
    *ok = true;
    QList<int> codes;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool isInt = false;
        const int code = part.trimmed().toInt(&isInt);
        if (!isInt || code <= 0) {
            *ok = false;
            return {};
        }
        codes << code;
    }
    return codes;
}

} // namespace

// Commands that build their own application object and parser get the raw arguments before any
// application exists here. Only init-db, export-tables and add-operator are parsed below.
int main(int argc, char *argv[])
{
    qv::cli::quietDesktopSessionNotes();
    // Only argv[1] is compared, so "quovanta-cli --db X render" is not handed off; it reaches the
    // parser below and is refused as an unknown command.
    if (argc > 1 && qstrcmp(argv[1], "render") == 0)
        return runRender(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "quote-pdf") == 0)
        return runQuotePdf(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "copy-db") == 0)
        return runCopyDb(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "backup") == 0)
        return runBackup(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "restore") == 0)
        return runRestore(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "generate") == 0)
        return runGenerate(argc, argv);
    // A core application is enough here, because none of the remaining commands lays out pages.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    QCoreApplication::setApplicationVersion(qv::VersionText());
    qv::cli::installParserTexts(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Amministrazione del database di Quovanta"));
    // Lets options follow the command word and the operator name.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Mostra l'aiuto."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Mostra la versione."));
    const QCommandLineOption settingsOption(QStringLiteral("settings"),
                                            QStringLiteral("File di impostazioni."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("Nome del database."), QStringLiteral("NOME"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Cartella dei file XML."),
                                       QStringLiteral("CARTELLA"));
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Carica i dati dimostrativi."));
    const QCommandLineOption adminOption(QStringLiteral("admin"),
                                         QStringLiteral("Operatore amministratore."));
    const QCommandLineOption inactiveOption(QStringLiteral("inactive"),
                                            QStringLiteral("Operatore non attivo."));
    const QCommandLineOption permissionsOption(QStringLiteral("permissions"),
                                               QStringLiteral("Codici dei permessi."),
                                               QStringLiteral("CODICI"));
    parser.addOptions({helpOption,
                       versionOption,
                       settingsOption,
                       dbOption,
                       outOption,
                       demoOption,
                       adminOption,
                       inactiveOption,
                       permissionsOption});
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("Il comando."));

    // Parse failures, such as an unknown option or an option missing its value, exit with
    // ExitUsage.
    if (!parser.parse(QCoreApplication::arguments())) {
        printErr(QStringLiteral("Errore: %1\n\n%2").arg(parser.errorText(), usageText()));
        return ExitUsage;
    }
    // --version takes precedence over --help and over any command, even an unknown one.
    if (parser.isSet(versionOption)) {
        printOut(QStringLiteral("quovanta-cli %1").arg(qv::VersionText()));
        return ExitOk;
    }
    const QStringList args = parser.positionalArguments();
    // Either --help or a lone "help" positional prints the usage. "help" with further arguments
    // falls through to the unknown-command check.
    if (parser.isSet(helpOption) || (args.size() == 1 && args.first() == u"help")) {
        printOut(usageText());
        return ExitOk;
    }
    if (args.isEmpty()) {
        printErr(QStringLiteral("Errore: manca il comando.\n\n") + usageText());
        return ExitUsage;
    }

    const QString command = args.first();
    const QStringList known = {
        QStringLiteral("init-db"), QStringLiteral("export-tables"), QStringLiteral("add-operator")};
    if (!known.contains(command)) {
        printErr(
            QStringLiteral("Errore: comando sconosciuto \"%1\".\n\n%2").arg(command, usageText()));
        return ExitUsage;
    }
    // add-operator takes the operator name as its second positional; the other two commands take
    // none.
    const int expectedArgs = command == u"add-operator" ? 2 : 1;
    if (args.size() != expectedArgs) {
        printErr(QStringLiteral("Errore: argomenti non previsti per \"%1\".\n\n%2")
                     .arg(command, usageText()));
        return ExitUsage;
    }
    // Options that belong to another command are a mistake worth telling.
    const QList<QPair<QCommandLineOption, QString>> ownedBy = {
        {demoOption, QStringLiteral("init-db")},
        {outOption, QStringLiteral("export-tables")},
        {adminOption, QStringLiteral("add-operator")},
        {inactiveOption, QStringLiteral("add-operator")},
        {permissionsOption, QStringLiteral("add-operator")},
    };
    // Example: "export-tables --demo" exits with code 2 here, before any settings file is read or
    // any database is touched.
    for (const auto &[option, owner] : ownedBy) {
        if (parser.isSet(option) && owner != command) {
            printErr(QStringLiteral("Errore: l'opzione --%1 non vale per \"%2\".")
                         .arg(option.names().first(), command));
            return ExitUsage;
        }
    }

    // The --db value is trimmed, so a value of only spaces becomes empty and is refused. Without
    // --db the main database name is used.
    const QString database =
        parser.isSet(dbOption) ? parser.value(dbOption).trimmed() : qv::MainDatabaseName;
    if (database.isEmpty()) {
        printErr(QStringLiteral("Errore: il nome del database è vuoto."));
        return ExitUsage;
    }
    if (!qv::ConnectionSettings::isValidDatabaseName(database)) {
        printErr(QStringLiteral("Errore: nome del database non valido: \"%1\" (sono ammessi "
                                "lettere, cifre, \"_\", \".\" e \"-\").")
                     .arg(database));
        return ExitUsage;
    }
    if (command == u"add-operator" && args.at(1).trimmed().isEmpty()) {
        printErr(QStringLiteral("Errore: il nome dell'operatore è vuoto."));
        return ExitUsage;
    }
    QString settingsError;
    // Whether --settings was given is passed along with its value. A non-empty settingsError ends
    // the run as a usage error.
    const QString settingsFile = qv::cli::settingsFileFor(
        parser.isSet(settingsOption), parser.value(settingsOption), &settingsError);
    if (!settingsError.isEmpty()) {
        printErr(settingsError);
        return ExitUsage;
    }

    // Permission codes are checked before any connection is made, so malformed codes never reach
    // the database.
    QList<int> permissions;
    if (parser.isSet(permissionsOption)) {
        bool ok = false;
        permissions = parsePermissions(parser.value(permissionsOption), &ok);
        if (!ok) {
            printErr(QStringLiteral("Errore: codici dei permessi non validi: \"%1\".")
                         .arg(parser.value(permissionsOption)));
            return ExitUsage;
        }
    }

    qv::ConnectionSettings cs;
    // Building the connection settings can throw DbError, which is reported like any other
    // database failure.
    try {
        cs = qv::cli::connectionFor(settingsFile, database);
    } catch (const qv::DbError &e) {
        return reportDbError(e);
    }
    if (cs.engine == qv::Engine::SQLite) {
        if (command == u"init-db") {
            // For init-db, the folder of the SQLite file is created first, so the database file
            // can be made in it.
            const QString folder = QFileInfo(cs.sqliteFilePath()).absolutePath();
            if (!QDir().mkpath(folder)) {
                printErr(QStringLiteral("Errore: impossibile creare la cartella \"%1\".")
                             .arg(QDir::toNativeSeparators(folder)));
                return ExitFailure;
            }
        } else {
            // Only init-db creates a database; elsewhere a wrong name must not leave an
            // empty file behind.
            cs.createIfMissing = false;
        }
    }

    // The session keeps its connection open across all the calls below and runs under the operator
    // name SISTEMA.
    qv::Session session(QStringLiteral("QVCLI"));
    session.configure(cs);
    session.setKeepConnection(true);
    session.setOperatorName(QStringLiteral("SISTEMA"));
    // Procedures are registered before the session is opened.
    qv::server::registerProcedures();

    try {
        session.open();
        if (command == u"init-db") {
            // What this run did: another program may have upgraded the database meanwhile.
            const qv::server::MigrationResult done = qv::server::migrate(session);
            // When no migration step ran, done.to is the version the database already had.
            if (!done.applied()) {
                printOut(QStringLiteral("%1: schema già aggiornato (versione %2).")
                             .arg(cs.describe())
                             .arg(done.to));
            } else {
                printOut(QStringLiteral("%1: schema portato dalla versione %2 alla %3.")
                             .arg(cs.describe())
                             .arg(done.from)
                             .arg(done.to));
            }
            // Demo data is loaded only after migration, so it always goes into the current schema.
            if (parser.isSet(demoOption)) {
                qv::server::loadDemoData(session);
                printOut(QStringLiteral("Dati dimostrativi caricati."));
            }
        } else {
            // The other commands work on a database of the current schema only.
            const QString problem = qv::cli::schemaProblem(session, cs);
            if (!problem.isEmpty()) {
                printErr(problem);
                return ExitFailure;
            }
            if (command == u"export-tables") {
                // Without --out, the folder is ProgramFolder() followed by "Tabelle". cleanPath is
                // applied only to the path shown in the message.
                const QString out = parser.isSet(outOption)
                                        ? parser.value(outOption)
                                        : qv::ProgramFolder() + QStringLiteral("Tabelle");
                QString error;
                if (!qv::server::exportLookupTables(session, out, &error)) {
                    printErr(QStringLiteral("Errore: %1").arg(error));
                    return ExitFailure;
                }
                printOut(QStringLiteral("Tabelle esportate in \"%1\".")
                             .arg(QDir::toNativeSeparators(QDir::cleanPath(out))));
            } else {
                // Only the first line of standard input is read, so the password can be piped in.
                // An empty first line, or no input at all, exits with code 2, after the database
                // has already been opened.
                QTextStream in(stdin);
                const QString password = in.readLine();
                if (password.isEmpty()) {
                    printErr(QStringLiteral("Errore: password mancante (prima riga dell'input "
                                            "standard)."));
                    return ExitUsage;
                }
                // The operator is active unless --inactive is given. The name is passed exactly as
                // typed, while the message shows it trimmed and upper-cased.
                qv::server::upsertOperator(session,
                                           args.at(1),
                                           password,
                                           parser.isSet(adminOption),
                                           !parser.isSet(inactiveOption),
                                           permissions);
                printOut(
                    QStringLiteral("Operatore %1 registrato.").arg(args.at(1).trimmed().toUpper()));
            }
        }
    } catch (const qv::DbError &e) {
        // A DbError from any step exits through reportDbError, without reaching close.
        return reportDbError(e);
    }
    session.close();
    return ExitOk;
}
