#pragma once

// Every difference between the two engines lives here: column types, case-insensitive
// matching, the clock, upserts, GUID defaults, table lookup and the spelling of result
// column names. Procedures write one SQL text and ask the dialect for the pieces that
// differ; every value a user typed is bound, never pasted.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <DataSet.h>
#include <Session.h>

namespace qv::server {

// The column kinds of the schema, named after the column prefixes.
enum class ColumnKind {
    Id,      // GUID text, 38 characters with braces
    Text,    // bounded text (size > 0) or unbounded (size 0)
    Integer, // orders, counts, years, codes
    Real,    // quantities and percentages with decimals
    Flag,    // 0/1, never null
    DateTime,
    Amount,
    Picture
};

class Dialect
{
public:
    explicit Dialect(Engine engine)
        : m_engine(engine)
    {}
    static Dialect of(const Session &session) { return Dialect(session.engine()); }

    Engine engine() const { return m_engine; }
    bool isSQLite() const { return m_engine == Engine::SQLite; }

    // Column type as written in CREATE TABLE (flags carry their NOT NULL DEFAULT).
    QString columnType(ColumnKind kind, int size = 0) const;

    // The server's current local time as an expression, in the form the dt columns store.
    QString now() const;
    // A new GUID text ("{XXXXXXXX-…}", upper case) as an expression, for column defaults
    // and INSERT … SELECT.
    QString newGuid() const;
    // parts joined with the engine's text concatenation.
    QString concat(const QStringList &parts) const;

    // Case-insensitive LIKE of column against one bound pattern: "<expr> LIKE <expr> ESCAPE …".
    // The pattern comes from containsPattern/startsWithPattern so user wildcards are inert.
    QString ciLike(const QString &column) const;
    // Case-insensitive equality of column with one bound value.
    QString ciEquals(const QString &column) const;
    // Escapes the LIKE wildcards and the escape character of typed text.
    static QString escapeLike(const QString &text);
    static QString containsPattern(const QString &text);   // "%text%"
    static QString startsWithPattern(const QString &text); // "text%"

    // INSERT with one bound value per column that leaves an existing row (same key) alone.
    QString insertOrIgnore(const QString &table, const QStringList &columns) const;
    // INSERT that replaces the non-key columns of an existing row with the same key.
    QString
    upsert(const QString &table, const QStringList &columns, const QStringList &keyColumns) const;

    // A date-time as bound into dt columns (ISO text with milliseconds, local time).
    static QVariant dateTimeValue(const QDateTime &value);

    // True when the table exists in the database of the session (fixed catalogue query).
    bool tableExists(Session &session, const QString &table) const;

    // Per-connection set-up the SQL above relies on (the SQLite folding function); cheap,
    // called before each procedure body because the session reopens connections.
    void prepareConnection(QSqlDatabase db) const;

private:
    Engine m_engine;
};

// The spelling of a column name as the schema and the contract write it. PostgreSQL folds
// unquoted names to lower case; results are read by name, shown and saved, so their
// names are put back into this spelling. Unknown names come back unchanged. Where a
// result spells a table column in another case (txSmartPhone), the table's spelling wins;
// a procedure that needs the other one quotes its alias (AS "txSmartPhone"), which both
// engines keep as written.
QString canonicalColumnName(const QString &name);
// Adds result-only names (aliases computed by procedures) to the spelling table; names
// already known keep their spelling.
void registerColumnNames(const QStringList &names);

// Canonical column names and, for SQLite (which stores dt columns as text), date-time
// values in the dt columns. Applied to every procedure result and exported table.
void normalizeResult(DataSet &rows, Engine engine);

} // namespace qv::server
