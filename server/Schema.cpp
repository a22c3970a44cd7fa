// Creation and upgrade of the schema by numbered migrations.

#include "Dialect.h"
#include "Server.h"
#include "migrations/Migrations.h"

#include <QDateTime>

#include <DbError.h>

namespace qv::server {

namespace {

const QString versionTable = QStringLiteral("qv_schema_version");

// Any fixed number: it only has to be the same for every workstation, so that two
// programs upgrading one PostgreSQL database at the same moment take turns.
constexpr qint64 migrationLockKey = 0x51564D4947; // "QVMIG"

int readVersion(Session &session)
{
    if (!Dialect::of(session).tableExists(session, versionTable))
        return 0;
    const DataSet rows = session.query(
        QStringLiteral("SELECT max(nuVersione) AS nuVersione FROM qv_schema_version"));
    if (rows.rowCount() == 0)
        return 0;
    return rows.value(0, 0).toInt();
}

[[noreturn]] void refuseNewer(int found)
{
    throw DbError(DbError::Kind::SchemaTooNew,
                  QStringLiteral("Il database è stato creato da una versione più recente di "
                                 "Quovanta (schema %1, questo programma gestisce fino a %2).")
                      .arg(found)
                      .arg(currentSchemaVersion()));
}

} // namespace

int currentSchemaVersion()
{
    return migrations().isEmpty() ? 0 : migrations().last().version;
}

int schemaVersion(Session &session)
{
    Session::Use use(session);
    return readVersion(session);
}

MigrationResult migrate(Session &session)
{
    Session::Use use(session);
    // Read once without the lock to refuse a newer database early and to find whether
    // there is anything to do; the decision itself is taken again under the lock.
    const int found = readVersion(session);
    if (found > currentSchemaVersion())
        refuseNewer(found);

    MigrationResult result{found, found};
    bool applied = false;
    for (const Migration &m : migrations()) {
        if (m.version <= found)
            continue;
        // The transaction holds the write lock (SQLite: BEGIN IMMEDIATE; PostgreSQL: the
        // advisory lock), so two programs upgrading one database take turns.
        ScopedTransaction transaction(session);
        if (session.engine() == Engine::PostgreSQL) {
            session.query(QStringLiteral("SELECT pg_advisory_xact_lock(?)"),
                          {QVariant(migrationLockKey)});
        }
        // Another program may have applied it while this one waited.
        const int now = readVersion(session);
        if (now > currentSchemaVersion())
            refuseNewer(now);
        if (now >= m.version) {
            transaction.commit();
            result.to = now;
            if (!applied)
                result.from = now;
            continue;
        }
        if (!applied)
            result.from = now;
        applied = true;
        m.apply(session);
        session.execute(
            QStringLiteral("INSERT INTO qv_schema_version (nuVersione, "
                           "txDescrizione, dtApplicata) VALUES (?, ?, ?)"),
            {m.version, m.description, Dialect::dateTimeValue(QDateTime::currentDateTime())});
        transaction.commit();
        result.to = m.version;
    }
    return result;
}

void keepStatisticsCurrent(Session &session)
{
    if (session.engine() != Engine::SQLite)
        return; // the server's autovacuum keeps its own figures
    Session::Use use(session);
    // The tables the lists and the quote document search: their plans go wrong first.
    static const QStringList watched = {QStringLiteral("Clienti"),
                                        QStringLiteral("Prodotti"),
                                        QStringLiteral("Prod_Listini"),
                                        QStringLiteral("Prod_Collegati"),
                                        QStringLiteral("Preventivi"),
                                        QStringLiteral("Preventivo_Dettaglio"),
                                        QStringLiteral("PrevDet_Nodi")};
    constexpr qint64 smallTable = 1000; // any plan reads this few rows quickly
    bool stale = !Dialect::of(session).tableExists(session, QStringLiteral("sqlite_stat1"));
    for (qsizetype i = 0; !stale && i < watched.size(); ++i) {
        const QString &table = watched.at(i);
        const qint64 rows = session.query(QStringLiteral("SELECT count(*) FROM %1").arg(table))
                                .value(0, 0)
                                .toLongLong();
        // The first figure of an index's statistics is the row count it was made with.
        const DataSet analysed = session.query(
            QStringLiteral("SELECT stat FROM sqlite_stat1 WHERE tbl = ? LIMIT 1"), {table});
        const qint64 then =
            analysed.rowCount() == 0
                ? 0
                : analysed.value(0, 0).toString().section(QLatin1Char(' '), 0, 0).toLongLong();
        stale = qMax(rows, then) >= smallTable && (rows > 2 * then || 2 * rows < then);
    }
    if (!stale)
        return;
    // A sample per index is enough for the planner and keeps this well under a second on a
    // database of 100,000 products.
    session.execute(QStringLiteral("PRAGMA analysis_limit = 1000"));
    session.execute(QStringLiteral("ANALYZE"));
}

} // namespace qv::server
