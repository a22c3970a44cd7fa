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

} // namespace qv::server
