#pragma once

// Entry points of the server contract: schema creation and upgrade, registration of the
// procedures, demo data and the lookup-table export. Everything runs through a Session.

#include <QString>

#include <Session.h>

namespace qv::server {

// Registers every procedure of the contract with ProcedureRegistry (idempotent).
void registerProcedures();

// The schema version this program writes; a database with a higher one is refused.
int currentSchemaVersion();
// Version recorded in the database; 0 for an empty database.
int schemaVersion(Session &session);
// Creates or upgrades the schema with the numbered migrations, each in its own
// transaction. Throws DbError(SchemaTooNew) for a database of a newer program.
void migrate(Session &session);

// Demo operators (with permissions) and the lookup rows; idempotent.
void loadDemoData(Session &session);

// Writes folder + "/<table>.xml" for each lookup table (in the fixed order; the program
// uses ProgramFolder() + "Tabelle"), creating the folder and each file atomically. Returns
// false and errorText (naming the folder or file) on the first file failure; database
// failures throw DbError.
bool exportLookupTables(Session &session, const QString &folder, QString *errorText = nullptr);

} // namespace qv::server
