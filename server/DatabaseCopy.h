#pragma once

// Moving a whole database from one engine to another (an office outgrowing its embedded
// database, or the way back): every row of every table, pictures included, in one
// transaction on the target.

#include <QList>
#include <QStringList>

#include <Session.h>
#include <functional>

namespace qv::server {

struct TableSchema;
struct TableDigest;

// The tables of the schema, each after the tables its foreign keys name.
QList<const TableSchema *> tablesInCopyOrder();

// The tables holding rows a new database does not have: the version table never counts,
// nor the provinces while they are exactly the rows every database is created with.
// Tables missing from the database are skipped (an older or empty database).
QStringList tablesWithData(Session &session);

// Throws DbError(Refused) when source holds a table or a column the schema does not know:
// the copy would leave it behind.
void checkCopyable(Session &source);

// Copies every table but the version table (the target keeps the record of its own
// migrations) from source into target, both at the current schema version. The source is
// read inside one transaction, so the copy is one moment of it; the target is written in
// one transaction, all or nothing, after its tables were found empty again under its
// write lock. tableCopied is called after each table with the digest of the source rows
// copied. Throws DbError: Refused when the target holds data or either side a table or
// column the schema does not know (nothing written), Statement/Connection for a failure
// (rolled back). Returns the source digests in copy order.
QList<TableDigest> copyDatabase(Session &source,
                                Session &target,
                                const std::function<void(const TableDigest &)> &tableCopied = {});

} // namespace qv::server
