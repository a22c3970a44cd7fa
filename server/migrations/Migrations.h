#pragma once

// The numbered migrations and the table language of the first schema. Schema.cpp applies
// the missing migrations in order, each in its own transaction.

#include "Dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <Session.h>
#include <functional>

namespace qv::server {

struct ColumnSchema
{
    QString name;
    ColumnKind kind = ColumnKind::Text;
    int size = 0;
    bool primaryKey = false;
    bool notNull = false;
    bool unique = false;
    QString defaultValue; // "0", "1", "GUID", "NOW" or empty
    QString refTable;     // foreign key target, empty when none
    QString refColumn;
    QString onDelete; // "CASCADE", "SET NULL" or empty (refuse)
};

struct TableSchema
{
    QString name;
    QList<ColumnSchema> columns;
    QStringList primaryKey; // composite key; a single PK column is marked on the column
    QList<QStringList> uniques;
    QList<QStringList> indexes;

    const ColumnSchema *column(const QString &name) const;
};

// The tables of the first schema, parsed once from its text (a malformed text is a
// programming error and aborts with the offending line).
const QList<TableSchema> &baseSchema();
const char *schema001Text();

// CREATE TABLE and CREATE INDEX statements of one table for one engine.
QStringList createStatements(const TableSchema &table, const Dialect &dialect);

struct Migration
{
    int version;
    QString description;
    std::function<void(Session &)> apply; // runs inside the migration's transaction
};
const QList<Migration> &migrations();

// Checks on price-list amounts and on links that the first schema lacked.
void applySchema002(Session &session);
// Blocked quotes and quote numbers guarded by the database.
void applySchema003(Session &session);
// Covering indexes for the figures of the product and customer lists.
void applySchema004(Session &session);

// Rows every database holds from its first migration on (the Italian provinces).
void seedProvinces(Session &session);

} // namespace qv::server
