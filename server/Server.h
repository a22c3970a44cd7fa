#pragma once

// Entry points of the server contract: schema creation and upgrade, registration of the
// procedures, demo data and the lookup-table export. Everything runs through a Session.

#include <QSize>
#include <QString>

#include <Session.h>

namespace qv::server {

// Registers every procedure of the contract with ProcedureRegistry (idempotent).
void registerProcedures();

// The schema version this program writes; a database with a higher one is refused.
int currentSchemaVersion();
// Version recorded in the database; 0 for an empty database.
int schemaVersion(Session &session);
// What one migrate() call did: the version it found under the write lock before the
// first migration it applied, and the version it left. Equal when another program had
// already done the work (or there was none).
struct MigrationResult
{
    int from = 0;
    int to = 0;
    bool applied() const { return from != to; }
};
// Creates or upgrades the schema with the numbered migrations, each in its own
// transaction that holds the database's write lock, so programs upgrading one database at
// the same moment take turns on both engines. Throws DbError(SchemaTooNew) for a database
// of a newer program.
MigrationResult migrate(Session &session);
// The embedded database's query planner has only the figures ANALYZE leaves it, and
// without them plans a search over 100,000 products as if the tables were empty: measures
// again when a large table has no figures or has since doubled or halved. Cheap when the
// figures are current; nothing on PostgreSQL, whose server keeps them itself.
void keepStatisticsCurrent(Session &session);

// Demo operators (with permissions) and the lookup rows; idempotent.
void loadDemoData(Session &session);
// The demo customer register (part of loadDemoData; idempotent).
void loadDemoCustomers(Session &session);
// The demo suppliers and catalogue with drawn covers (part of loadDemoData; idempotent).
void loadDemoProducts(Session &session);
// Fifteen demo quotes over this year and the last, in every state, made through the quote
// procedures from the demo customers, price lists and links (part of loadDemoData;
// idempotent; nothing without the demo catalogue).
void loadDemoQuotes(Session &session);
// The two demo layouts of the quote document with their picture boxes and samples (part of
// loadDemoData; idempotent).
void loadDemoLayouts(Session &session);
// For benchmarks: `count` more products (ids {B0000000-…}, codes "<demo code>-<n>") over
// the demo suppliers and kinds, each with a cover of coverSize and its reduced copy, drawn
// once per kind of artwork and stored for every product, in one transaction. With the
// default size 100,000 products take about 1 GB (the pictures, about 5 KB each, twice).
void loadBulkProducts(Session &session, int count, const QSize &coverSize = QSize(160, 120));
// For benchmarks: `quotes` more quotes (ids {C0000000-…}) over ten years ending with the
// current one, each with `linesEach` lines over the first products of the catalogue (bulk
// products are added when the catalogue has fewer), customers taken from the register.
void loadBulkQuotes(Session &session, int quotes, int linesEach);

// Writes folder + "/<table>.xml" for each lookup table (in the fixed order; the program
// uses ProgramFolder() + "Tabelle"), creating the folder and each file atomically. Returns
// false and errorText (naming the folder or file) on the first file failure; database
// failures throw DbError.
bool exportLookupTables(Session &session, const QString &folder, QString *errorText = nullptr);

} // namespace qv::server
