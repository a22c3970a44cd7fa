// Demo data: operators for every logon case, a default supplier and a few rows in each
// lookup table. Rows already present are left alone, so running it twice changes
// nothing (and never resets a password an operator has changed).

#include "DemoCompany.h"
#include "Dialect.h"
#include "Lookups.h"
#include "Operators.h"
#include "Provinces.h"
#include "Server.h"

#include <QDateTime>

namespace qv::server {

namespace {

// One operator to create: its name, its password, its administrator and active flags, and the
// permission numbers handed to upsertOperator.
struct DemoOperator
{
    const char *name;
    const char *password;
    bool administrator;
    bool active;
    QList<int> permissions;
};

struct LookupRow
{
    const char *code;
    const char *description;
};

// A lookup table's name with its rows as code and description pairs.
struct LookupRows
{
    const char *table;
    QList<LookupRow> rows;
};

// Built once on first use; codes are ASCII, and descriptions are read as UTF-8 when inserted.
const QList<LookupRows> &demoLookups()
{
    static const QList<LookupRows> list = {
        {"Tab_Tipo_Articoli",
         {{"ACC", "Accessorio"},
          {"ASS", "Assieme"},
          {"COM", "Componente"},
          {"RIC", "Ricambio"},
          {"SRV", "Servizio"}}},
        {"Tab_Tipo_Gruppi",
         {{"ELE", "Gruppo elettrico"},
          {"IDR", "Gruppo idraulico"},
          {"MEC", "Gruppo meccanico"},
          {"PNE", "Gruppo pneumatico"}}},
        {"Tab_Tipo_Macchine",
         {{"CNC", "Centro di lavoro CNC"},
          {"FRE", "Fresatrice"},
          {"PRE", "Pressa"},
          {"SAL", "Saldatrice"},
          {"TOR", "Tornio"}}},
        {"Tab_Macchine",
         {{"CL01", "Centro di lavoro verticale 1"},
          {"CL02", "Centro di lavoro orizzontale"},
          {"PR01", "Pressa piegatrice"},
          {"SL01", "Saldatrice laser"},
          {"TR01", "Tornio CNC 1"}}},
        {"Tab_UM",
         {{"CF", "Confezioni"},
          {"H", "Ore"},
          {"KG", "Chilogrammi"},
          {"LT", "Litri"},
          {"MQ", "Metri quadrati"},
          {"MT", "Metri"},
          {"PZ", "Pezzi"}}},
        {"Tab_Formati_Disegno",
         {{"A0", "Formato A0 (841 x 1189 mm)"},
          {"A1", "Formato A1 (594 x 841 mm)"},
          {"A2", "Formato A2 (420 x 594 mm)"},
          {"A3", "Formato A3 (297 x 420 mm)"},
          {"A4", "Formato A4 (210 x 297 mm)"}}},
        {"Tab_Finiture_Superficiali",
         {{"ANO", "Anodizzazione"},
          {"GRZ", "Grezzo"},
          {"NIC", "Nichelatura"},
          {"SAB", "Sabbiatura"},
          {"VRN", "Verniciatura a polvere"},
          {"ZNC", "Zincatura"}}},
        {"Tab_Trattamenti_Termici",
         {{"BON", "Bonifica"},
          {"CEM", "Cementazione"},
          {"NES", "Nessun trattamento"},
          {"NIT", "Nitrurazione"},
          {"RIC", "Ricottura"},
          {"TEM", "Tempra"}}},
        {"Tab_Causali_Lavorazione",
         {{"CAM", "Campionatura"},
          {"COL", "Collaudo"},
          {"CTL", "Conto lavoro"},
          {"LAV", "Lavorazione interna"},
          {"RIP", "Riparazione"}}},
        {"Tab_Mod_Trasporto",
         {{"COR", "Corriere espresso"},
          {"DES", "A cura del destinatario"},
          {"MIT", "A cura del mittente"},
          {"VET", "Vettore"}}},
        {"Tab_Condiz_Pagamento",
         {{"ANT", "Pagamento anticipato"},
          {"BB30", "Bonifico bancario 30 gg d.f.f.m."},
          {"BB60", "Bonifico bancario 60 gg d.f.f.m."},
          {"RB6090", "Ricevuta bancaria 60/90 gg d.f.f.m."},
          {"RD", "Rimessa diretta"}}},
        {"Tab_Imballi",
         {{"CAR", "Cartone"},
          {"CAS", "Cassa in legno"},
          {"FIL", "Film estensibile"},
          {"NES", "Nessun imballo"},
          {"PAL", "Pallet"}}},
        {"Tab_Rese",
         {{"CPT", "Trasporto pagato fino a"},
          {"DAP", "Reso al luogo di destinazione"},
          {"DDP", "Reso sdoganato"},
          {"EXW", "Franco fabbrica"},
          {"FCA", "Franco vettore"}}},
    };
    return list;
}

// Finds the table's code column in lookupTables(); a table not listed there gives an empty string.
QString codeColumnOf(const QString &table)
{
    for (const LookupTable &t : lookupTables())
        if (t.table == table)
            return t.codeColumn;
    return QString();
}

} // namespace

// Loads provinces, lookup rows, operators, then the company, customers, products, quotes and
// layouts, all in one transaction on the session. The commit is reached only after every loader
// has run.
void loadDemoData(Session &session)
{
    // Demo-only credentials: documented in docs/database.md, never for a real database.
    const QList<DemoOperator> operators = {
        {"ADMIN", "admin", true, true, {501, 502, 901, 902}},
        {"VENDITE", "vendite", false, true, {502}},
        {"SOLOPREV", "prev", false, true, {}},
        {"EXOPER", "exoper", false, false, {}},
        {"DEVOPR", "plok73", true, true, {501, 502, 901, 902}},
    };

    const Dialect dialect = Dialect::of(session);
    // Taken once, so every lookup row gets the same entry time.
    const QVariant now = Dialect::dateTimeValue(QDateTime::currentDateTime());
    const QString who = QStringLiteral("SISTEMA");

    Session::Use use(session);
    ScopedTransaction transaction(session);

    // Provinces load first, ahead of every other demo row.
    loadProvinces(session);

    for (const LookupRows &lookup : demoLookups()) {
        const QString table = QString::fromLatin1(lookup.table);
        // One insert-or-ignore statement per table is reused for each row, so a code already
        // present keeps its own description.
        const QString sql = dialect.insertOrIgnore(table,
                                                   {codeColumnOf(table),
                                                    QStringLiteral("txDescrizione"),
                                                    QStringLiteral("txUtenteIn"),
                                                    QStringLiteral("dtIn")});
        for (const LookupRow &row : lookup.rows) {
            session.execute(
                sql, {QString::fromUtf8(row.code), QString::fromUtf8(row.description), who, now});
        }
    }

    // Operators are looked up by name and only missing ones are created; upsertOperator never runs
    // for an existing name.
    for (const DemoOperator &op : operators) {
        const QString name = QString::fromLatin1(op.name);
        const DataSet existing = session.query(
            QStringLiteral("SELECT idOperatore FROM Tab_Operatori WHERE txOperatore = ?"), {name});
        if (existing.rowCount() > 0)
            continue;
        upsertOperator(session,
                       name,
                       QString::fromLatin1(op.password),
                       op.administrator,
                       op.active,
                       op.permissions);
    }

    // These loaders run in this order inside the same transaction.
    loadDemoCompany(session);
    loadDemoCustomers(session);
    loadDemoProducts(session);
    loadDemoQuotes(session);
    loadDemoLayouts(session);

    transaction.commit();
}

} // namespace qv::server
