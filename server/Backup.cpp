/*
 * These functions run database-side checks and copies for backup and restore, each through the
 * caller's Session. One writes a SQLite snapshot, one counts user tables on either engine, and one
 * reports SQLite integrity problems.
 */
#include "Backup.h"

#include <QDir>

namespace qv::server {

void writeSqliteSnapshot(Session &session, const QString &file)
{
    // The path is bound: it comes from the command line.
    session.execute(QStringLiteral("VACUUM INTO ?"), {QDir::toNativeSeparators(file)});
}

int tableCount(Session &session)
{
    const DataSet rows =
        session.engine() == Engine::SQLite
            ? session.query(QStringLiteral(
                  "SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name NOT "
                  "LIKE 'sqlite\\_%' ESCAPE '\\'"))
            : session.query(QStringLiteral(
                  "SELECT count(*) AS n FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                  "s ON s.oid = c.relnamespace WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND "
                  "s.nspname NOT IN ('pg_catalog', 'information_schema') AND s.nspname NOT "
                  "LIKE 'pg\\_toast%' AND s.nspname NOT LIKE 'pg\\_temp%'"));
    // An empty result counts as zero tables.
    return rows.rowCount() > 0 ? rows.value(0, 0).toInt() : 0;
}

QString sqliteIntegrityProblem(Session &session)
{
    // The argument caps the number of reported problems at 20.
    const DataSet rows = session.query(QStringLiteral("PRAGMA integrity_check(20)"));
    QStringList problems;
    for (int r = 0; r < rows.rowCount(); ++r)
        problems << rows.value(r, 0).toString();
    // The check passes only when it returns a single "ok" row. No rows at all yields a fixed
    // message, and anything else is joined with semicolons.
    if (problems == QStringList{QStringLiteral("ok")})
        return {};
    return problems.isEmpty() ? QStringLiteral("nessuna risposta dal controllo")
                              : problems.join(QStringLiteral("; "));
}

} // namespace qv::server
