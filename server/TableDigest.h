#pragma once

// A fingerprint of the rows of each table, computed the same way whatever the engine, so
// that a copy from one engine to the other (or a backup) can be compared with its source
// without trusting either driver's idea of a value. Used by the database copy and its
// tests.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <Session.h>

namespace qv::server {

enum class ColumnKind;
struct TableSchema;

struct TableDigest
{
    QString table;
    qint64 rows = 0;
    QByteArray sha256; // of the sorted row digests; independent of the reading order

    bool operator==(const TableDigest &other) const
    {
        return table == other.table && rows == other.rows && sha256 == other.sha256;
    }
};

// One value as both engines agree to see it: texts as UTF-8, whole numbers and flags as
// decimal text, amounts and quantities rounded to the two decimals the server keeps,
// date-times as "yyyy-MM-ddTHH:mm:ss.zzz" (wall clock, as stored), pictures as bytes. NULL
// stays apart from an empty value. Length-prefixed, so that values cannot run into each
// other.
QByteArray canonicalValue(ColumnKind kind, const QVariant &value);
// A decimal rounded half away from zero to two places ("12.50", "-0.01"); what a numeric(18,2)
// column makes of it. Empty for a value that is not a number.
QString canonicalDecimal(const QVariant &value);
// A date-time text in the stored form; the text unchanged when it is not a date-time.
QString canonicalDateTime(const QVariant &value);

// The SELECT reading every column of table in schema order, as canonicalValue expects it
// (PostgreSQL date-times are read as their text: the driver would move a time of the hour
// skipped by the change to summer time).
QString selectAllStatement(const TableSchema &table, Engine engine);

// Accumulates the rows of one table.
class TableDigestBuilder
{
public:
    explicit TableDigestBuilder(const TableSchema &table);
    // values in the order of selectAllStatement's columns.
    void addRow(const QList<QVariant> &values);
    TableDigest result() const;

private:
    const TableSchema &m_table;
    QList<QByteArray> m_rowDigests;
};

// Every table of the schema, the version table included, in copy order.
QList<TableDigest> databaseDigests(Session &session);
TableDigest tableDigest(Session &session, const TableSchema &table);
// The same for a table of the schema named by name; throws DbError(Refused) for another name.
TableDigest tableDigest(Session &session, const QString &table);

} // namespace qv::server
