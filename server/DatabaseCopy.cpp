/*
 * Copies every table of the schema from one session to another in foreign-key order. It first
 * checks that both sides are at the current schema version, that the target is empty, and that
 * neither side holds a table or column the schema lacks. The source is read in one transaction,
 * read-only and repeatable read on PostgreSQL, and the target is written in another. On PostgreSQL
 * the target is locked first, so the emptiness check and every insert run under the same lock.
 * Each table is read forward-only and passed row by row to a TableDigestBuilder, which records the
 * source values, and to a TableInserter, which converts them for the target engine and sends them
 * in multi-row INSERTs. tablesInCopyOrder is computed once and drives the checks, the lock and the
 * copy alike.
 */
#include "DatabaseCopy.h"

#include "Dialect.h"
#include "Provinces.h"
#include "Server.h"
#include "TableDigest.h"
#include "migrations/Migrations.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <DbError.h>

namespace qv::server {

namespace {

// The version table is passed over by the emptiness check and by the copy, so each database keeps
// the record of its own migrations.
const QString versionTable = QStringLiteral("qv_schema_version");
// The provinces table is the one table a new database already fills, so tablesWithData and
// copyDatabase treat it apart.
const QString provincesTable = QStringLiteral("Tab_Province_Italiane");

// Values bound per INSERT: well under the limits of both engines, and few enough round
// trips that the demo database copies in seconds.
constexpr int valuesPerInsert = 2000;
// Pictures run to hundreds of kilobytes each; a few at a time keep the statement small.
constexpr int rowsPerPictureInsert = 16;

// True as soon as one column holds pictures; such tables get the small picture batch in
// TableInserter.
bool hasPictures(const TableSchema &table)
{
    for (const ColumnSchema &c : table.columns)
        if (c.kind == ColumnKind::Picture)
            return true;
    return false;
}

// The provinces exactly as a new database gets them, never changed since.
bool provincesAreTheSeed(Session &session)
{
    // The columns come in the order the checks below index them: 0 code, 1 name, 2 region, and 3
    // to 5 the audit columns that the seed leaves null.
    const DataSet rows = session.query(
        QStringLiteral("SELECT txCodProvincia, txDescProvincia, txDescRegione, dtCanc, "
                       "txUtenteMod, dtMod FROM Tab_Province_Italiane"));
    // An empty table counts as the seed, since it holds nothing a copy would lose.
    if (rows.rowCount() == 0)
        return true;
    // A different row count rules out the seed before any row is compared.
    if (rows.rowCount() != italianProvinces().size())
        return false;
    // The seed is indexed by code, so each row is matched by its code whatever order the query
    // returns.
    QHash<QString, const Province *> seed;
    for (const Province &p : italianProvinces())
        seed.insert(p.code, &p);
    for (int r = 0; r < rows.rowCount(); ++r) {
        const Province *p = seed.value(rows.value(r, 0).toString());
        // A code not in the seed, a changed name or region, or any audit column set marks the
        // table as changed.
        if (!p || rows.value(r, 1).toString() != p->name ||
            rows.value(r, 2).toString() != p->region || !rows.value(r, 3).isNull() ||
            !rows.value(r, 4).isNull() || !rows.value(r, 5).isNull())
            return false;
    }
    return true;
}

// A column the schema does not know would be left behind without a word.
void checkColumnsKnown(Session &session, const TableSchema &table)
{
    // PostgreSQL folds unquoted identifiers to lower case, so its catalogue is asked for the
    // lower-cased name; SQLite is asked for the name as the schema writes it.
    const QString name = session.engine() == Engine::PostgreSQL ? table.name.toLower() : table.name;
    const QSqlRecord record = session.database().record(name);
    for (int i = 0; i < record.count(); ++i) {
        // Every column the database reports must be in the schema. The first unknown one throws
        // Refused, naming the table, the database and the column.
        if (!table.column(record.fieldName(i)))
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("La tabella %1 di %2 ha la colonna %3, che questo "
                                         "programma non conosce: la copia non è possibile.")
                              .arg(table.name, session.settings().describe(), record.fieldName(i)));
    }
}

// A table the schema does not know (a later migration's, or one added by hand) would be
// left behind without a word.
void checkTablesKnown(Session &session)
{
    // SQLite lists its tables in sqlite_master, leaving out its own sqlite_ tables; the underscore
    // is escaped so LIKE takes it literally. PostgreSQL lists only the base tables of the current
    // schema, so views are not counted.
    const DataSet tables =
        session.engine() == Engine::SQLite
            ? session.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))
            : session.query(QStringLiteral(
                  "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                  "current_schema() AND table_type = 'BASE TABLE'"));
    // Names are compared lower-cased, because PostgreSQL reports them folded.
    QSet<QString> known;
    for (const TableSchema *t : tablesInCopyOrder())
        known.insert(t->name.toLower());
    for (int r = 0; r < tables.rowCount(); ++r) {
        const QString name = tables.value(r, 0).toString();
        if (!known.contains(name.toLower()))
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("La tabella %1 di %2 non fa parte dello schema di questo "
                                         "programma: la copia non la porterebbe con sé.")
                              .arg(name, session.settings().describe()));
    }
}

// The value as the target engine stores it without loss of what the other one kept.
QVariant valueForTarget(const ColumnSchema &column, const QVariant &value, Engine target)
{
    // A null stays null for every kind, so the target stores NULL rather than a zero or an empty
    // string.
    if (value.isNull())
        return value;
    switch (column.kind) {
    case ColumnKind::Real:
    case ColumnKind::Amount: {
        // SQLite gets a double when the value converts to one; a value that does not convert is
        // passed on as read.
        if (target == Engine::SQLite) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            return ok ? QVariant(d) : value;
        }
        // The decimal text, so the server rounds nothing a second time.
        const QString decimal = canonicalDecimal(value);
        // An empty result from canonicalDecimal sends the value on as read.
        return decimal.isEmpty() ? value : QVariant(decimal);
    }
    case ColumnKind::DateTime:
        // Only PostgreSQL gets the date-time in canonical form; SQLite receives it as read.
        return target == Engine::PostgreSQL ? QVariant(canonicalDateTime(value)) : value;
    case ColumnKind::Picture:
        // Pictures are bound as bytes whatever type the source driver returned.
        return value.toByteArray();
    default:
        return value;
    }
}

// Collects converted rows of one table and sends them to the target as multi-row INSERTs: one
// statement per full batch, plus a last shorter one when flush is called.
class TableInserter
{
public:
    TableInserter(Session &target, const TableSchema &table)
        : m_target(target)
        , m_table(table)
    {
        const int columns = int(table.columns.size());
        // Example: 6 columns give 2000 / 6 = 333 rows, or 1998 bound values, per INSERT. A table
        // wider than 2000 columns still gets one row per statement.
        m_batchRows =
            hasPictures(table) ? rowsPerPictureInsert : qMax(1, valuesPerInsert / qMax(1, columns));
    }

    // values must hold one entry per schema column, in schema order, as copyTable reads them.
    void add(const QList<QVariant> &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_pending << valueForTarget(m_table.columns.at(i), values.at(i), m_target.engine());
        // Each call adds one whole row, so the pending list reaches exactly one full batch here
        // and flush sends it through the reused statement.
        if (m_pending.size() >= m_batchRows * m_table.columns.size())
            flush();
    }

    void flush()
    {
        const int columns = int(m_table.columns.size());
        const int rows = int(m_pending.size()) / columns;
        // With nothing pending, as for an empty table or a batch just sent, nothing is sent.
        if (rows == 0)
            return;
        // The full batch's statement is prepared once and run again; the last, shorter one
        // gets its own.
        QSqlQuery *query = nullptr;
        QSqlQuery tail(m_target.database());
        // Example: 700 rows at 333 per batch go as two full batches through m_full and a 34-row
        // tail through its own statement.
        if (rows == m_batchRows) {
            if (!m_full) {
                m_full = std::make_unique<QSqlQuery>(m_target.database());
                prepare(*m_full, rows);
            }
            query = m_full.get();
        } else {
            prepare(tail, rows);
            query = &tail;
        }
        for (const QVariant &v : std::as_const(m_pending))
            query->addBindValue(v);
        // A failed statement raises through the target session; the pending values are cleared
        // only after a successful exec.
        if (!query->exec())
            m_target.raise(query->lastError());
        m_pending.clear();
    }

private:
    // Builds "INSERT INTO t (a, b) VALUES (?,?),(?,?)…" with one placeholder group per row. Table
    // and column names come from the schema; values arrive only by binding.
    void prepare(QSqlQuery &query, int rows)
    {
        QStringList names;
        for (const ColumnSchema &c : m_table.columns)
            names << c.name;
        const QString row = u'(' + QStringList(names.size(), QStringLiteral("?")).join(u',') + u')';
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                .arg(m_table.name,
                                     names.join(QStringLiteral(", ")),
                                     QStringList(rows, row).join(u','));
        if (!query.prepare(sql))
            m_target.raise(query.lastError());
    }

    Session &m_target;
    const TableSchema &m_table;
    int m_batchRows = 1;
    // Converted values not yet sent, row after row in column order.
    QList<QVariant> m_pending;
    // The full-batch statement, prepared at the first full batch and reused for every later one of
    // the table.
    std::unique_ptr<QSqlQuery> m_full;
};

// Streams one source table into the target. Returns the digest of the rows as the source gave
// them, before any conversion for the target.
TableDigest copyTable(Session &source, Session &target, const TableSchema &table)
{
    QSqlQuery read(source.database());
    // Forward-only lets the driver drop each row once it is read, so big tables and pictures are
    // not all held in memory.
    read.setForwardOnly(true);
    // With high precision the PostgreSQL driver returns numerics as text, so amounts reach
    // valueForTarget without passing through a double.
    if (source.engine() == Engine::PostgreSQL)
        read.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!read.exec(selectAllStatement(table, source.engine())))
        source.raise(read.lastError());
    TableInserter inserter(target, table);
    TableDigestBuilder digest(table);
    // Values are read by index, so the select must return the schema's columns in schema order.
    QList<QVariant> values(table.columns.size());
    while (read.next()) {
        for (int i = 0; i < values.size(); ++i)
            values[i] = read.value(i);
        digest.addRow(values);
        inserter.add(values);
    }
    // next() returns false both at the end and on a fetch error; this check keeps a broken read
    // from passing for the end of the table.
    if (read.lastError().isValid())
        source.raise(read.lastError());
    // Sends the last partial batch, which add never flushes.
    inserter.flush();
    return digest.result();
}

// Keeps other writers out of every schema table of the target for the rest of the write
// transaction.
void lockTargetTables(Session &target)
{
    if (target.engine() != Engine::PostgreSQL)
        return; // BEGIN IMMEDIATE already holds the database's write lock
    QStringList names;
    for (const TableSchema *t : tablesInCopyOrder())
        names << t->name;
    // Fixed names of the schema. Readers may go on; no other writer gets in before the end.
    target.execute(
        QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))));
}

} // namespace

// Places the schema's tables in repeated passes. A table goes out once every table its foreign
// keys name is placed; a key naming its own table is ignored. The order is computed on the first
// call and reused afterwards.
QList<const TableSchema *> tablesInCopyOrder()
{
    static const QList<const TableSchema *> ordered = [] {
        QList<const TableSchema *> out;
        QSet<QString> placed;
        QList<const TableSchema *> waiting;
        for (const TableSchema &t : baseSchema())
            waiting << &t;
        while (!waiting.isEmpty()) {
            // A pass that places nothing means the remaining tables wait on each other.
            const qsizetype before = waiting.size();
            for (auto it = waiting.begin(); it != waiting.end();) {
                bool ready = true;
                for (const ColumnSchema &c : (*it)->columns)
                    if (!c.refTable.isEmpty() && c.refTable != (*it)->name &&
                        !placed.contains(c.refTable))
                        ready = false;
                if (ready) {
                    placed.insert((*it)->name);
                    out << *it;
                    it = waiting.erase(it);
                } else {
                    ++it;
                }
            }
            if (waiting.size() == before) {
                // Foreign keys in a circle: no order fits. The tables still go, last, so
                // that the copy fails aloud on the key instead of leaving them out.
                Q_ASSERT_X(false, "tablesInCopyOrder", "foreign keys in a cycle");
                // Where assertions are compiled out, the waiting tables are appended in their
                // schema order and the loop ends.
                out += waiting;
                break;
            }
        }
        return out;
    }();
    return ordered;
}

void checkCopyable(Session &source)
{
    // Tables come first, then the columns of each schema table; the first unknown name throws.
    Session::Use use(source);
    checkTablesKnown(source);
    for (const TableSchema *table : tablesInCopyOrder())
        checkColumnsKnown(source, *table);
}

QStringList tablesWithData(Session &session)
{
    Session::Use use(session);
    const Dialect dialect = Dialect::of(session);
    QStringList out;
    for (const TableSchema *table : tablesInCopyOrder()) {
        // A missing table is skipped, so an older or partly created database is not queried for a
        // table it lacks.
        if (table->name == versionTable || !dialect.tableExists(session, table->name))
            continue;
        if (table->name == provincesTable) {
            if (!provincesAreTheSeed(session))
                out << table->name;
            continue;
        }
        // One row is enough to count the table as filled, so LIMIT 1 spares reading the rest.
        const DataSet any =
            session.query(QStringLiteral("SELECT 1 AS uno FROM %1 LIMIT 1").arg(table->name));
        if (any.rowCount() > 0)
            out << table->name;
    }
    return out;
}

QList<TableDigest> copyDatabase(Session &source,
                                Session &target,
                                const std::function<void(const TableDigest &)> &tableCopied)
{
    Session::Use sourceUse(source);
    Session::Use targetUse(target);
    // Both sides must be exactly at this program's version. The first mismatch throws Refused
    // before any transaction opens.
    const int version = currentSchemaVersion();
    for (Session *s : {&source, &target}) {
        const int found = schemaVersion(*s);
        if (found != version)
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("%1 è allo schema %2, la copia richiede lo schema %3.")
                              .arg(s->settings().describe())
                              .arg(found)
                              .arg(version));
    }

    // SET TRANSACTION must be the transaction's first statement, so it follows the opening
    // directly. Repeatable read gives every table the same snapshot.
    ScopedTransaction reading(source);
    if (source.engine() == Engine::PostgreSQL)
        source.execute(
            QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    // The lock comes before the emptiness check, so no row can arrive between the check and the
    // copy.
    ScopedTransaction writing(target);
    lockTargetTables(target);
    const QStringList filled = tablesWithData(target);
    if (!filled.isEmpty())
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("Il database di destinazione %1 contiene già dati (tabelle: "
                                     "%2): la copia va fatta in un database vuoto. Nulla è "
                                     "stato modificato.")
                          .arg(target.settings().describe(), filled.join(QStringLiteral(", "))));
    // The source's tables and columns, then the target's columns, are checked before the first
    // write, so every Refused leaves the target untouched.
    checkCopyable(source);
    for (const TableSchema *table : tablesInCopyOrder())
        checkColumnsKnown(target, *table);
    // The seeded provinces give way to the source's own, which may have been changed.
    target.execute(QStringLiteral("DELETE FROM Tab_Province_Italiane"));

    QList<TableDigest> digests;
    // Each table follows those its foreign keys name; the version table is left out.
    for (const TableSchema *table : tablesInCopyOrder()) {
        if (table->name == versionTable)
            continue;
        digests << copyTable(source, target, *table);
        // The callback is optional; an empty function is never called.
        if (tableCopied)
            tableCopied(digests.last());
    }
    // Reached only after every table is copied; a throw before it leaves the write uncommitted.
    writing.commit();
    return digests;
}

} // namespace qv::server
