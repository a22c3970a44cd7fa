// quovanta-cli copy-db: moves an office's database to another engine (the embedded file to
// the shared server, or back), into a target that holds no data yet, and proves the copy
// by comparing every table's digest on both sides.

#include "CopyCommand.h"

#include "CliSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <DatabaseCopy.h>
#include <DbError.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <TableDigest.h>

using namespace qv;
using namespace qv::cli;

namespace {

// The text shown for --help on standard output and, after "Errore: …", on standard error for every
// usage error of runCopyDb.
QString copyUsage()
{
    return QStringLiteral(
        "Uso: quovanta-cli copy-db --from IMPOSTAZIONI --to IMPOSTAZIONI\n"
        "                          [--db NOME] [--from-db NOME] [--to-db NOME]\n"
        "\n"
        "Copia tutto il database indicato dal file di impostazioni --from in quello indicato\n"
        "da --to (SQLite o PostgreSQL, in qualsiasi direzione). La destinazione deve essere\n"
        "vuota o appena creata; il suo schema viene creato o aggiornato se serve. La copia\n"
        "avviene in un'unica transazione e viene verificata tabella per tabella.\n"
        "\n"
        "  --db       nome del database su entrambi i lati (predefinito: QuovantaDB)\n"
        "  --from-db  nome del database di origine\n"
        "  --to-db    nome del database di destinazione\n"
        "\n"
        "Codici di uscita: 0 eseguito, 1 errore o destinazione non vuota o verifica fallita,\n"
        "2 riga di comando errata, 3 database creato da una versione più recente.");
}

// The same database named twice would be emptied into itself.
bool sameDatabase(const ConnectionSettings &a, const ConnectionSettings &b)
{
    // Two engines can never hold the same database, so only settings of one engine are compared
    // further.
    if (a.engine != b.engine)
        return false;
    if (a.engine == Engine::SQLite) {
        // Through links too, while the files are there.
        auto path = [](const ConnectionSettings &cs) {
            // canonicalFilePath resolves links but is empty for a file that does not exist, so a
            // missing file falls back to its absolute path; "data/q.db" and "./data/q.db" still
            // compare equal, while a link is followed only when its file exists.
            const QFileInfo file(cs.sqliteFilePath());
            return file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
        };
        return path(a) == path(b);
    }
    // Server databases are compared by server name, service and database name as written in the
    // settings, with no lookup of the host.
    return a.serverName == b.serverName && a.service == b.service &&
           a.databaseName == b.databaseName;
}

// A few names are enough to recognise the database; the count says the rest.
QString tableList(const QStringList &tables)
{
    // Example: seven tables give "a, b, c, d, e e altre 2"; five or fewer are listed whole.
    constexpr int shown = 5;
    if (tables.size() <= shown)
        return tables.join(QStringLiteral(", "));
    return QStringLiteral("%1 e altre %2")
        .arg(tables.mid(0, shown).join(QStringLiteral(", ")))
        .arg(tables.size() - shown);
}

QString shortDigest(const server::TableDigest &d)
{
    // The first 16 hex digits, that is the first 8 bytes of the SHA-256, are shown on a line; the
    // check itself compares whole TableDigest values.
    return QString::fromLatin1(d.sha256.toHex().left(16));
}

// A SQLite target the copy itself creates is removed again, with its journal, when the
// copy does not commit: a failed copy leaves the folder as it found it.
class NewSqliteTarget
{
public:
    // Records the file only for a SQLite target that does not exist when this object is built, so
    // it must be built before the target session opens, and so creates, it; an existing file or a
    // server target leaves the name empty and nothing is removed.
    explicit NewSqliteTarget(const ConnectionSettings &to)
        : m_file(to.engine == Engine::SQLite && !QFileInfo::exists(to.sqliteFilePath())
                     ? to.sqliteFilePath()
                     : QString())
    {}
    ~NewSqliteTarget()
    {
        if (m_file.isEmpty())
            return;
        // Removes the database file and the journal, WAL and shared-memory files SQLite may leave
        // beside it; a file that is not there simply fails to be removed, and the results are not
        // checked.
        for (const QString &suffix : {QString(),
                                      QStringLiteral("-journal"),
                                      QStringLiteral("-wal"),
                                      QStringLiteral("-shm")})
            QFile::remove(m_file + suffix);
    }
    // Not copyable, so a single object decides whether the new file is removed.
    NewSqliteTarget(const NewSqliteTarget &) = delete;
    NewSqliteTarget &operator=(const NewSqliteTarget &) = delete;

    // Called once the copy has committed; from then on the destructor leaves the files in place.
    void keep() { m_file.clear(); }

private:
    QString m_file;
};

int copy(const ConnectionSettings &from, const ConnectionSettings &to)
{
    // Declared before both sessions, so it is destroyed after them when the function returns or
    // throws.
    NewSqliteTarget created(to);
    Session source(QStringLiteral("QVCLI_FROM"));
    source.configure(from);
    source.setKeepConnection(true);
    source.setOperatorName(QStringLiteral("SISTEMA"));
    Session target(QStringLiteral("QVCLI_TO"));
    target.configure(to);
    target.setKeepConnection(true);
    target.setOperatorName(QStringLiteral("SISTEMA"));

    // With current schema version N: a source above N goes to migrate, which throws; a source
    // below N, say N-1, is refused with exit 1; only a source exactly at N is copied.
    const int current = server::currentSchemaVersion();
    source.open();
    const int sourceVersion = server::schemaVersion(source);
    if (sourceVersion > current)
        server::migrate(source); // refuses a newer database, changing nothing
    if (sourceVersion < current) {
        // Upgrading is init-db's job: a copy never changes its source.
        printErr(QStringLiteral("Errore: l'origine %1 non è aggiornata (schema %2, richiesto %3): "
                                "eseguire prima \"quovanta-cli init-db\" su di essa.")
                     .arg(from.describe())
                     .arg(sourceVersion)
                     .arg(current));
        return ExitFailure;
    }

    // Runs before the target is opened, so anything it throws reaches runCopyDb's handler with the
    // target still untouched.
    server::checkCopyable(source);

    target.open();
    const int targetVersion = server::schemaVersion(target);
    // A newer target is refused the same way as a newer source, before its rows are looked at.
    if (targetVersion > current)
        server::migrate(target);
    // Before any upgrade, so that a target with data is left exactly as it was.
    const QStringList filled = server::tablesWithData(target);
    // Exit 1 with the target unchanged; a SQLite file that target.open just created is removed
    // again by the guard on return.
    if (!filled.isEmpty()) {
        printErr(QStringLiteral("Errore: il database di destinazione %1 contiene già dati "
                                "(tabelle: %2). La copia va fatta in un database vuoto o appena "
                                "creato; nulla è stato modificato.")
                     .arg(to.describe(), tableList(filled)));
        return ExitFailure;
    }
    // A freshly created target gets its schema here, and the message reports the versions migrate
    // gives back.
    if (targetVersion < current) {
        const server::MigrationResult done = server::migrate(target);
        printOut(QStringLiteral("Destinazione: schema portato dalla versione %1 alla %2.")
                     .arg(done.from)
                     .arg(done.to));
    }

    printOut(QStringLiteral("Copia da %1 a %2.").arg(from.describe(), to.describe()));
    QList<server::TableDigest> copied;
    // copyDatabase reports each table through the callback as it goes and returns the digests of
    // what it wrote, which the verification below checks.
    try {
        copied = server::copyDatabase(source, target, [](const server::TableDigest &d) {
            printOut(QStringLiteral("  %1: %2 righe copiate").arg(d.table).arg(d.rows));
        });
    } catch (const DbError &e) {
        // A refusal is passed up so that runCopyDb's reportDbError prints it and chooses its exit
        // code; any other failure ends here with exit 1, and the guard removes a target file this
        // copy created.
        if (e.kind() == DbError::Kind::Refused)
            throw;
        printErr(QStringLiteral("Errore: la copia non è riuscita e nella destinazione non è stato "
                                "scritto nulla: %1")
                     .arg(e.message().trimmed()));
        return ExitFailure;
    }
    created.keep(); // committed: what follows only reads it and measures it
    // The source is not needed for the verification, which reads the target only.
    source.close();
    // The planner's figures for the tables just filled, which would otherwise be planned
    // as empty ones.
    target.execute(QStringLiteral("ANALYZE"));

    printOut(QStringLiteral("Verifica della destinazione:"));
    QStringList mismatched;
    qint64 rows = 0;
    // Each table's digest is recomputed from the target and compared with the one taken during the
    // copy; the printed total counts the rows found in the target.
    for (const server::TableDigest &expected : copied) {
        const server::TableDigest found = server::tableDigest(target, expected.table);
        const bool same = found == expected;
        if (!same)
            mismatched << expected.table;
        rows += found.rows;
        // A negative field width left-aligns the table name in 28 columns; the row count is
        // right-aligned in 8.
        printOut(QStringLiteral("  %1 %2 %3 %4")
                     .arg(expected.table, -28)
                     .arg(found.rows, 8)
                     .arg(shortDigest(found))
                     .arg(same ? QStringLiteral("ok")
                               : QStringLiteral("DIVERSA (origine: %1 righe, %2)")
                                     .arg(expected.rows)
                                     .arg(shortDigest(expected))));
    }
    target.close();
    // The copy is already committed and kept, so a mismatch leaves the target in place and only
    // reports it, with exit 1.
    if (!mismatched.isEmpty()) {
        printErr(QStringLiteral("Errore: la verifica non corrisponde per le tabelle: %1. La copia "
                                "è già stata salvata nella destinazione, che non va usata: "
                                "svuotarla (o ricrearla) prima di ripetere la copia.")
                     .arg(mismatched.join(QStringLiteral(", "))));
        return ExitFailure;
    }
    printOut(QStringLiteral("Copia completata e verificata: %1 tabelle, %2 righe.")
                 .arg(copied.size())
                 .arg(rows));
    return ExitOk;
}

} // namespace

// Parses and checks the command line, resolves both connections, refuses one database named on
// both sides, makes a SQLite target's folder and hands over to copy; a DbError thrown anywhere
// there becomes reportDbError's exit code.
int runCopyDb(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quovanta-cli"));
    installParserTexts(app);

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra l'aiuto."));
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QStringLiteral("Impostazioni dell'origine."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("Impostazioni della destinazione."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption dbOption(
        QStringLiteral("db"), QStringLiteral("Nome del database."), QStringLiteral("NOME"));
    const QCommandLineOption fromDbOption(QStringLiteral("from-db"),
                                          QStringLiteral("Nome del database di origine."),
                                          QStringLiteral("NOME"));
    const QCommandLineOption toDbOption(QStringLiteral("to-db"),
                                        QStringLiteral("Nome del database di destinazione."),
                                        QStringLiteral("NOME"));
    // The command word itself is the one expected positional argument, hence the check for exactly
    // one below.
    parser.addOptions({help, fromOption, toOption, dbOption, fromDbOption, toDbOption});
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("copy-db"));

    auto usageError = [](const QString &text) {
        printErr(QStringLiteral("Errore: %1\n\n%2").arg(text, copyUsage()));
        return ExitUsage;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        printOut(copyUsage());
        return ExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return usageError(QStringLiteral("argomenti non previsti per \"copy-db\"."));
    if (!parser.isSet(fromOption) || !parser.isSet(toOption))
        return usageError(QStringLiteral("servono --from e --to."));

    QString error;
    // --db names both sides and --from-db or --to-db override one side: "--db A --to-db B" copies
    // A into B; with none of them both sides use MainDatabaseName.
    const QString common = parser.isSet(dbOption) ? parser.value(dbOption) : MainDatabaseName;
    const QString fromDb = checkedDatabaseName(
        parser.isSet(fromDbOption) ? parser.value(fromDbOption) : common, &error);
    // Each check runs only while error is still empty, so only the first problem is reported.
    const QString toDb =
        error.isEmpty() ? checkedDatabaseName(
                              parser.isSet(toDbOption) ? parser.value(toDbOption) : common, &error)
                        : QString();
    const QString fromFile =
        error.isEmpty() ? checkedSettingsFile(parser.value(fromOption), &error) : QString();
    const QString toFile =
        error.isEmpty() ? checkedSettingsFile(parser.value(toOption), &error) : QString();
    if (!error.isEmpty()) {
        printErr(QStringLiteral("Errore: %1").arg(error));
        return ExitUsage;
    }

    try {
        ConnectionSettings from = connectionFor(fromFile, fromDb);
        ConnectionSettings to = connectionFor(toFile, toDb);
        // Compared after connectionFor has resolved both settings files, since two different files
        // can point at the same database.
        if (sameDatabase(from, to)) {
            printErr(QStringLiteral("Errore: origine e destinazione sono lo stesso database (%1).")
                         .arg(from.describe()));
            return ExitUsage;
        }
        // The source must already exist; only the target may be created by opening it.
        from.createIfMissing = false;
        if (to.engine == Engine::SQLite) {
            const QString folder = QFileInfo(to.sqliteFilePath()).absolutePath();
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(folder)) {
                printErr(QStringLiteral("Errore: impossibile creare la cartella \"%1\".")
                             .arg(QDir::toNativeSeparators(folder)));
                return ExitFailure;
            }
        }
        return copy(from, to);
    } catch (const DbError &e) {
        return reportDbError(e);
    }
}
