#pragma once

// What backups and restores ask of the database itself; the files and the PostgreSQL
// tools are the command's business.

#include <QString>

#include <Session.h>

namespace qv::server {

// SQLite: writes a consistent copy of the database into file (missing or empty) while
// other programs may go on working on it: one read transaction sees only what was
// committed. Throws DbError with SQLite's reason (a full disk, a folder not writable).
void writeSqliteSnapshot(Session &session, const QString &file);

// The number of tables in the database (PostgreSQL: outside the system schemas). A
// restore goes only into a database without any.
int tableCount(Session &session);

// SQLite: empty when the file passes its integrity check, else the first problems found.
QString sqliteIntegrityProblem(Session &session);

} // namespace qv::server
