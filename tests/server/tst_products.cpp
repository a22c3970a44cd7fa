// The catalogue procedures through the session, on both engines: the list with every
// filter (typed wildcards, apostrophes and accented letters matching themselves), the
// editable rows and the code check, state change, the full-depth copy of a product and of a
// node, deletion without orphans, the refresh of open quotes, and copies or deletions that
// fail half way leaving the database as it was.

#include <QSet>
#include <QTest>

#include <Dialect.h>
#include <EditableResult.h>
#include <ProcCall.h>
#include <ProcedureRegistry.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds a braced id shaped like a GUID from a group and a serial, each zero-padded. For example,
// idOf(1, 5) gives "{00000001-0000-0000-0000-000000000005}". The group keeps the fixtures apart: 1
// is list products, 6 is quote lines, 7 is quotes and 9 is suppliers, and each tree uses its own
// group. numbers() depends on the serial starting at character 25.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// A null QVariant that still carries the QString type. A product without a code is therefore bound
// as a typed NULL rather than as an invalid, typeless variant.
const QVariant noText = QVariant(QMetaType(QMetaType::QString));

// Builds one positional INSERT with a "?" for each map entry. QVariantMap keys() and values() both
// come back in the same key order, so column i is always paired with value i. Table and column
// names are pasted into the SQL text, so only the fixed literals of this file are passed in.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Dates are taken relative to the current time, so checks such as the three-month window and the
// "ten days ago" dates hold whenever the test runs. Dialect::dateTimeValue gives the value in the
// form the engine binds.
QVariant daysAgo(int days)
{
    return Dialect::dateTimeValue(QDateTime::currentDateTime().addDays(-days));
}

// ---- The list fixture -------------------------------------------------------------------

enum Kind { Normal, Accessory, Documentation };

// One row of the list fixture. Its position in listProducts decides the id it gets.
struct ProductRow
{
    // A null pointer is inserted as noText, so the product has a NULL code.
    const char *code; // nullptr: none
    const char *description;
    // The 1-based serial of a supplier in insertSuppliers, turned into idOf(9, supplier).
    int supplier;
    Kind kind;
    bool active;
};

// Entry i becomes product idOf(1, i + 1), so the expectations in listFilters refer to products 1
// to 5. Product 3 is inactive, and its code "VSX1" and description "1000" would match "S_" and
// "100%" if those were read as wildcards. Product 5 has no code and an accented description.
const QList<ProductRow> listProducts = {
    {"PC-100", "POMPA CENTRIFUGA INOX", 1, Normal, true},
    {"VS_1", "Valvola a sfera 100% inox", 2, Accessory, true},
    {"VSX1", "Valvola a sfera 1000 inox", 2, Accessory, false},
    {"DOC1", "Manuale d'uso pompe", 3, Documentation, true},
    {nullptr, "Raccordo àncora ottone", 1, Normal, true},
};

void insertSuppliers(Session &s)
{
    // The serial of each supplier is its position plus one. Supplier 2 has an apostrophe and is
    // the only default one. Supplier 3 is upper case with an accented letter. Supplier 4 is
    // inactive and used by no product, so EstraiFornitori must leave it out.
    const QList<std::tuple<const char *, bool, bool>> suppliers = {
        {"Idraulica Rossi S.p.A.", true, false},
        {"Fonderia L'Aquila", true, true},
        {"CITTÀ POMPE SRL", true, false},
        {"Arcaica Valvole", false, false},
    };
    // The pre-increment gives the first supplier serial 1, which matches the 1-based
    // ProductRow::supplier.
    int n = 0;
    for (const auto &[name, active, isDefault] : suppliers)
        insert(s,
               "Fornitori",
               {{"idFornitore", idOf(9, ++n)},
                {"txDescFornitore", QString::fromUtf8(name)},
                {"flAttivo", active ? 1 : 0},
                {"flDefault", isDefault ? 1 : 0}});
}

// The product's idImage is its own id, which is how a cover row is tied to it. Normal sets neither
// the accessory flag nor the documentation flag. Every list product is stamped as inserted by TEST
// 100 days ago.
void insertProduct(Session &s, const QString &id, const ProductRow &p)
{
    insert(s,
           "Prodotti",
           {{"idProdotto", id},
            {"idImage", id},
            {"txCodProdotto", p.code ? QVariant(QString::fromUtf8(p.code)) : noText},
            {"txDescProdotto", QString::fromUtf8(p.description)},
            {"idFornitore", idOf(9, p.supplier)},
            {"flProdottoAttivo", p.active ? 1 : 0},
            {"flAccessorio", p.kind == Accessory ? 1 : 0},
            {"flDocumentazione", p.kind == Documentation ? 1 : 0},
            {"txUtenteIn", "TEST"},
            {"dtIn", daysAgo(100)}});
}

// Adds a quote with id idOf(7, n), dated `days` ago, with the blocked flag as given. It returns
// the id so that insertLine can hang a line on it.
QString insertQuote(Session &s, int n, int days, bool blocked)
{
    const QString id = idOf(7, n);
    insert(s,
           "Preventivi",
           {{"idPreventivo", id},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", n},
            {"nuRevisione", 0},
            {"dtPreventivo", daysAgo(days)},
            {"flBloccato", blocked ? 1 : 0}});
    return id;
}

// Line n gets id idOf(6, n) and sort order n. The accessory flag is stored on the line itself, and
// refreshOpenQuotes later checks whether it follows the product's flag.
void insertLine(Session &s,
                int n,
                const QString &quote,
                const QString &product,
                bool accessory,
                bool service = false)
{
    insert(s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", idOf(6, n)},
            {"idPreventivo", quote},
            {"nuOrdinamento", n},
            {"idProdotto", product},
            {"flAccessorio", accessory ? 1 : 0},
            {"flServizio", service ? 1 : 0}});
}

// Suppliers go in first because each product refers to a supplier id.
void insertListFixture(Session &s)
{
    insertSuppliers(s);
    for (int i = 0; i < listProducts.size(); ++i)
        insertProduct(s, idOf(1, i + 1), listProducts.at(i));
    // Only product 1 gets a cover image, and product 1 is linked to product 2.
    insert(s, "Images", {{"idImage", idOf(1, 1)}, {"imgImage", QByteArray("png")}});
    insert(
        s,
        "Prod_Collegati",
        {{"idProdotto", idOf(1, 1)}, {"idProdCollegato", idOf(1, 2)}, {"nuOrdineCollegamento", 1}});
    // Quote 1 is open and 10 days old, with product 1. Quote 2 is blocked and 20 days old, with
    // product 2 as an accessory. Quote 3 is open and 200 days old, with product 5. The 3-month
    // filter therefore keeps product 1 and drops product 5.
    insertLine(s, 1, insertQuote(s, 1, 10, false), idOf(1, 1), false);
    insertLine(s, 2, insertQuote(s, 2, 20, true), idOf(1, 2), true);
    insertLine(s, 3, insertQuote(s, 3, 200, false), idOf(1, 5), false);
}

// The filters of an EstraiProdotti search. The defaults ask for everything: all three kinds,
// inactive products included, no quote filter and no text filter. A null code or null words means
// that text filter is not applied.
struct Search
{
    QVariant code;
    QVariant words;
    // In listFilters, 0 requires every word and 1 accepts any word.
    int mode = 0;
    bool inactive = true;
    bool closed = false;
    bool open = false;
    // 0 puts no time limit on the open-quote filter, as the "open quotes, no limit" case shows.
    int months = 0;
    bool products = true;
    bool accessories = true;
    bool documentations = true;
};

// Arguments are positional. Integer 1 followed by a NULL id runs a filtered search. Integer 1
// followed by an id returns that one product, and integer 0 alone returns only the columns. The
// mode is sent as NULL whenever there are no words.
ProcCall searchCall(const Search &f)
{
    // A null QVariant becomes a SQL NULL argument. Anything else is passed as text.
    auto text = [](const QVariant &v) {
        return v.isNull() ? ProcArg::null() : ProcArg::text(v.toString());
    };
    return ProcCall("EstraiProdotti",
                    {ProcArg::integer(1),
                     ProcArg::null(),
                     text(f.code),
                     text(f.words),
                     f.words.isNull() ? ProcArg::null() : ProcArg::integer(f.mode),
                     ProcArg::flag(f.inactive),
                     ProcArg::flag(f.closed),
                     ProcArg::flag(f.open),
                     ProcArg::integer(f.months),
                     ProcArg::flag(f.products),
                     ProcArg::flag(f.accessories),
                     ProcArg::flag(f.documentations)});
}

// The fixture's product numbers a result holds, in order.
QList<int> numbers(const DataSet &rows)
{
    // Takes the 12-digit serial from each id (characters 25 to 36). For idOf(1, 3) that gives 3.
    // The list is sorted, so the expectations are written in ascending order and do not depend on
    // the procedure's row order.
    QList<int> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "idProdotto").toString().mid(25, 12).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// ---- The full-depth fixture ------------------------------------------------------------

// One product with a node of every kind, pictures, a price list with values and
// quantities, and a link; every id derives from `group`.
void insertTree(Session &s, int group, const QString &linked)
{
    // The product has serial 0, and each node has a fixed serial: sheet 10, items 21 and 22,
    // component 30, part 40, text 50, picture 60, url 70, table 80, table row 90, price list 100
    // and sheet value 110. The other tests address nodes by these serials, as in idOf(3, 30).
    const QString product = idOf(group, 0);
    insert(s,
           "Prodotti",
           {{"idProdotto", product},
            {"idImage", product},
            {"txCodProdotto", QStringLiteral("T%1").arg(group)},
            {"txDescProdotto", QStringLiteral("Gruppo di pompaggio %1").arg(group)},
            {"txUtenteIn", "TEST"},
            {"dtIn", daysAgo(30)}});
    // Cover rows are keyed by the product id, matching the product's idImage.
    insert(s, "Images", {{"idImage", product}, {"imgImage", QByteArray("cover")}});
    insert(s, "Images_Preview", {{"idImage", product}, {"imgPreview", QByteArray("small")}});
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", idOf(group, 10)},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati tecnici"}});
    // Items 21 and 22. The sheet value row further down points at item 21.
    for (int i = 1; i <= 2; ++i)
        insert(s,
               "Prod_Schede_Voci",
               {{"idVoceScheda", idOf(group, 20 + i)},
                {"idSchedaProdotto", idOf(group, 10)},
                {"nuOrdineVoceScheda", i},
                {"txDescVoceScheda", i == 1 ? "Portata" : "Prevalenza"}});
    insert(s,
           "Prod_Componenti",
           {{"idCompProdotto", idOf(group, 30)},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 2},
            {"txDescCompProdotto", "Corpo pompa"}});
    insert(s,
           "Prod_Comp_Parti",
           {{"idParteComp", idOf(group, 40)},
            {"idCompProdotto", idOf(group, 30)},
            {"nuOrdineParteComp", 1},
            {"txDescParteComp", "Girante"},
            {"nuQuantitaParte", 2}});
    insert(s,
           "Prod_Comp_Parte_Txt",
           {{"idTxtParte", idOf(group, 50)},
            {"idParteComp", idOf(group, 40)},
            {"nuOrdineParte", 1},
            {"txDescTxtParte", "Girante in acciaio inox AISI 316"}});
    // The picture part's image id is its own id. The Images and Images_Preview rows that follow
    // are the ones treeTables labels "(descrizione)".
    insert(s,
           "Prod_Comp_Parte_Img",
           {{"idImgParte", idOf(group, 60)},
            {"idImage", idOf(group, 60)},
            {"idParteComp", idOf(group, 40)},
            {"nuOrdineParte", 2},
            {"txDescImgParte", "Sezione"}});
    insert(s, "Images", {{"idImage", idOf(group, 60)}, {"imgImage", QByteArray("section")}});
    insert(s, "Images_Preview", {{"idImage", idOf(group, 60)}, {"imgPreview", QByteArray("s")}});
    insert(s,
           "Prod_Comp_Parte_Url",
           {{"idUrlParte", idOf(group, 70)},
            {"idParteComp", idOf(group, 40)},
            {"nuOrdineParte", 3},
            {"txUrlParte", "https://example.com/scheda.pdf"}});
    insert(s,
           "Prod_Comp_Parte_Tab",
           {{"idTabParte", idOf(group, 80)},
            {"idParteComp", idOf(group, 40)},
            {"nuOrdineParte", 4},
            {"txDescTabParte", "Materiali"}});
    insert(s,
           "Prod_Comp_Parte_Tab_Voci",
           {{"idTabVoce", idOf(group, 90)},
            {"idTabParte", idOf(group, 80)},
            {"nuOrdineVoceTab", 1},
            {"txDescColVoce", "Corpo"},
            {"txDescColValore", "Ghisa"}});
    // Only this price list, and the two rows that follow it, are expected to be left out when
    // CloneProdotto is called with the flag set to false.
    insert(s,
           "Prod_Listini",
           {{"idProdListino", idOf(group, 100)},
            {"idProdotto", product},
            {"txCodListino", "L1"},
            {"vlListino", 1250.5}});
    // This row points at the price list, at the sheet and at item 21, three references into the
    // tree. A full copy has to point them at its own new rows, and cloneFullDepth checks this with
    // a join.
    insert(s,
           "Prod_List_Scheda_Valori",
           {{"idListSchedaValore", idOf(group, 110)},
            {"idProdListino", idOf(group, 100)},
            {"idSchedaProdotto", idOf(group, 10)},
            {"idVoceScheda", idOf(group, 21)},
            {"txValoreVoceScheda", "12 m³/h"}});
    // This table has no id column of its own. It is keyed by price list and part together, which
    // is why treeTables uses idProdListino as its key and cloneFullDepth leaves it out of the
    // check that copy ids differ.
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", idOf(group, 100)},
            {"idParteComp", idOf(group, 40)},
            {"nuQuantitaParte", 3}});
    // An empty `linked` adds no link row. copyNodeIntoProduct relies on this.
    if (!linked.isEmpty())
        insert(s,
               "Prod_Collegati",
               {{"idProdotto", product}, {"idProdCollegato", linked}, {"nuOrdineCollegamento", 1}});
}

// Describes how to reach one table's rows from a product id. `name` is a label and may differ from
// the table, as in "Images (copertina)". `key` is the selected column. `from` is a FROM clause
// with a WHERE that holds a single "?" for the product id.
struct TreeTable
{
    const char *name;
    const char *key;  // an expression naming one row
    const char *from; // the rows of one product (bound once or twice)
};

// Joins a child table of a part, which must be aliased x, up to its part and component, and keeps
// only the component's product. It is pasted after each FROM by string-literal concatenation.
#define PARTS_OF                                                                                   \
    "JOIN Prod_Comp_Parti pa ON pa.idParteComp = x.idParteComp JOIN Prod_Componenti c ON "         \
    "c.idCompProdotto = pa.idCompProdotto WHERE c.idProdotto = ?"

// There is one entry for each table that insertTree fills. Each entry climbs the parent keys up to
// the product. Images are reached twice: through the product id for the cover, and through
// part-picture rows for the description images.
const QList<TreeTable> treeTables = {
    {"Prodotti", "x.idProdotto", "Prodotti x WHERE x.idProdotto = ?"},
    {"Images (copertina)", "x.idImage", "Images x WHERE x.idImage = ?"},
    {"Images_Preview (copertina)", "x.idImage", "Images_Preview x WHERE x.idImage = ?"},
    {"Prod_Schede", "x.idSchedaProdotto", "Prod_Schede x WHERE x.idProdotto = ?"},
    {"Prod_Schede_Voci",
     "x.idVoceScheda",
     "Prod_Schede_Voci x JOIN Prod_Schede s ON s.idSchedaProdotto = x.idSchedaProdotto WHERE "
     "s.idProdotto = ?"},
    {"Prod_Componenti", "x.idCompProdotto", "Prod_Componenti x WHERE x.idProdotto = ?"},
    {"Prod_Comp_Parti",
     "x.idParteComp",
     "Prod_Comp_Parti x JOIN Prod_Componenti c ON "
     "c.idCompProdotto = x.idCompProdotto WHERE c.idProdotto = ?"},
    {"Prod_Comp_Parte_Txt", "x.idTxtParte", "Prod_Comp_Parte_Txt x " PARTS_OF},
    {"Prod_Comp_Parte_Img", "x.idImgParte", "Prod_Comp_Parte_Img x " PARTS_OF},
    {"Images (descrizione)",
     "i.idImage",
     "Images i JOIN Prod_Comp_Parte_Img x ON x.idImage = i.idImage " PARTS_OF},
    {"Images_Preview (descrizione)",
     "i.idImage",
     "Images_Preview i JOIN Prod_Comp_Parte_Img x ON x.idImage = i.idImage " PARTS_OF},
    {"Prod_Comp_Parte_Url", "x.idUrlParte", "Prod_Comp_Parte_Url x " PARTS_OF},
    {"Prod_Comp_Parte_Tab", "x.idTabParte", "Prod_Comp_Parte_Tab x " PARTS_OF},
    {"Prod_Comp_Parte_Tab_Voci",
     "v.idTabVoce",
     "Prod_Comp_Parte_Tab_Voci v JOIN Prod_Comp_Parte_Tab x ON x.idTabParte = "
     "v.idTabParte " PARTS_OF},
    {"Prod_Listini", "x.idProdListino", "Prod_Listini x WHERE x.idProdotto = ?"},
    {"Prod_List_Scheda_Valori",
     "x.idListSchedaValore",
     "Prod_List_Scheda_Valori x JOIN Prod_Listini l ON l.idProdListino = x.idProdListino WHERE "
     "l.idProdotto = ?"},
    {"Prod_List_Parte_Quantita",
     "x.idProdListino",
     "Prod_List_Parte_Quantita x JOIN Prod_Listini l ON l.idProdListino = x.idProdListino WHERE "
     "l.idProdotto = ?"},
};

// Row ids of each table of the product's tree.
QMap<QString, QSet<QString>> treeIds(Session &s, const QString &product)
{
    // Runs "SELECT key FROM from" with the product id bound and collects the ids by label. Every
    // label gets an entry even when it has no rows, because out[...] creates it before reading.
    // Comparing two snapshots as sets shows whether a tree changed, whatever the row order.
    QMap<QString, QSet<QString>> out;
    for (const TreeTable &t : treeTables) {
        const DataSet rows = s.query(
            QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(t.key), QLatin1String(t.from)),
            {product});
        QSet<QString> &ids = out[QLatin1String(t.name)];
        for (int r = 0; r < rows.rowCount(); ++r)
            ids.insert(rows.value(r, 0).toString());
    }
    return out;
}

// Row count of every table of the schema.
QMap<QString, qint64> tableCounts(Session &s)
{
    // Counts the rows of every table in baseSchema(). Two equal snapshots show that nothing was
    // added or removed anywhere. The deletion, failure and refusal checks all rely on this.
    QMap<QString, qint64> out;
    for (const TableSchema &t : baseSchema())
        out[t.name] =
            s.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).value(0, 0).toLongLong();
    return out;
}

// Returns the first column of the first row as an integer. It is used here for COUNT and MAX
// queries.
qint64 scalar(Session &s, const QString &sql, const QVariantList &params = {})
{
    return s.query(sql, params).value(0, 0).toLongLong();
}

// Makes every insert into table fail (or every delete, when `onDelete`) on this database.
void failOn(Session &s, const QString &table, bool onDelete)
{
    // On SQLite, a BEFORE trigger that raises ABORT is enough. PostgreSQL needs a plpgsql trigger
    // function to be created before the row trigger can use it. Both use the name qv_test_fail, so
    // each database can take only one such failure.
    const QString event = onDelete ? QStringLiteral("DELETE") : QStringLiteral("INSERT");
    if (s.engine() == Engine::SQLite) {
        s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE %1 ON %2 BEGIN "
                                 "SELECT RAISE(ABORT, 'guasto simulato'); END")
                      .arg(event, table));
        return;
    }
    s.execute(QStringLiteral("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$"));
    s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE %1 ON %2 FOR EACH ROW EXECUTE "
                             "FUNCTION qv_test_fail()")
                  .arg(event, table));
}

// The arguments are the product id, a flag set to true and the operator TEST. deleteWithoutOrphans
// reads the outcome from the returned rows (flOk, ErrMess).
ProcCall deleteCall(const QString &id)
{
    return ProcCall("DeleteProdotto",
                    {ProcArg::id(id), ProcArg::flag(true), ProcArg::text("TEST")});
}

} // namespace

// Each slot except initTestCase runs once for each engine, through the engine column added by its
// _data function. failureHalfWayChangesNothing_data also adds an operation column. Each test
// builds its own database, runs migrate and loads its fixture. initTestCase registers the
// procedures once, before any test runs.
class TestProducts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void listFilters_data() { test::TestDb::addEngineColumn(); }
    void listFilters();
    void rowsCodeCheckStateAndSuppliers_data() { test::TestDb::addEngineColumn(); }
    void rowsCodeCheckStateAndSuppliers();
    void cloneFullDepth_data() { test::TestDb::addEngineColumn(); }
    void cloneFullDepth();
    void deleteWithoutOrphans_data() { test::TestDb::addEngineColumn(); }
    void deleteWithoutOrphans();
    void failureHalfWayChangesNothing_data();
    void failureHalfWayChangesNothing();
    void copyNodeIntoProduct_data() { test::TestDb::addEngineColumn(); }
    void copyNodeIntoProduct();
    void refreshOpenQuotes_data() { test::TestDb::addEngineColumn(); }
    void refreshOpenQuotes();
};

void TestProducts::listFilters()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);

    // Integer 0 with no other argument must return zero rows but the full set of columns. The loop
    // checks each column by name.
    const DataSet shape = s->callForRows(ProcCall("EstraiProdotti", {ProcArg::integer(0)}));
    QCOMPARE(shape.rowCount(), 0);
    for (const char *column : {"idProdotto",
                               "txCodProdotto",
                               "txDescProdotto",
                               "flProdottoAttivo",
                               "flAccessorio",
                               "flDocumentazione",
                               "flMancaCopertina",
                               "flProdottiLinked",
                               "dtUltPreventivoAperto",
                               "nuPreventiviAperti",
                               "nuPreventiviChiusi",
                               "dtMod",
                               "txUtenteMod",
                               "dtIn",
                               "txUtenteIn",
                               "dtMaxOperazListini",
                               "dtMaxOperation"}) {
        // Comparing the field's name, not just finding its index, checks the spelling exactly as
        // the procedure returns it.
        const int f = shape.fieldIndex(QString::fromLatin1(column));
        QVERIFY2(f >= 0, column);
        QCOMPARE(shape.field(f).name, QString::fromLatin1(column));
    }

    // One product by id, whatever its state.
    const DataSet one =
        s->callForRows(ProcCall("EstraiProdotti", {ProcArg::integer(1), ProcArg::id(idOf(1, 3))}));
    QCOMPARE(numbers(one), QList<int>{3});

    struct Case
    {
        const char *name;
        Search search;
        QList<int> expected;
    };
    auto words = [](const char *w, int mode = 0) {
        Search f;
        f.words = QString::fromUtf8(w);
        f.mode = mode;
        return f;
    };
    auto code = [](const char *c) {
        Search f;
        f.code = QString::fromUtf8(c);
        return f;
    };
    // Each variable changes only the defaults its name points to, so every case tests one filter.
    Search activeOnly;
    activeOnly.inactive = false;
    Search productsOnly, accessoriesOnly, documentationsOnly, noKind;
    productsOnly.accessories = productsOnly.documentations = false;
    accessoriesOnly.products = accessoriesOnly.documentations = false;
    documentationsOnly.products = documentationsOnly.accessories = false;
    noKind.products = noKind.accessories = noKind.documentations = false;
    Search closed, openAnyTime, openRecent, openAndClosed;
    closed.closed = true;
    openAnyTime.open = true;
    openRecent.open = true;
    openRecent.months = 3;
    openAndClosed.open = openAndClosed.closed = true;
    // Traces: "l'aquila" matches supplier 2, whose products are 2 and 3. "città" matches supplier
    // 3, whose product is 4. "pompa  inox" with a double blank keeps only product 1. With any
    // word, products 2 and 3 match "inox" and "pompe" does not match "pompa". "open and closed" is
    // empty because no product is on both an open and a blocked quote.
    const QList<Case> cases = {
        {"everything", Search{}, {1, 2, 3, 4, 5}},
        {"active only", activeOnly, {1, 2, 4, 5}},
        {"code contains, no case", code("pc-"), {1}},
        {"underscore in code is literal", code("S_"), {2}},
        {"percent is literal", words("100%"), {2}},
        {"apostrophe", words("D'USO"), {4}},
        {"accented, other case", words("ÀNCORA"), {5}},
        {"supplier description", words("l'aquila"), {2, 3}},
        {"accented supplier", words("città"), {4}},
        {"all words", words("pompa  inox"), {1}},
        {"any word", words("pompa inox", 1), {1, 2, 3}},
        {"partial words", words("centrif valv", 1), {1, 2, 3}},
        {"products", productsOnly, {1, 5}},
        {"accessories", accessoriesOnly, {2, 3}},
        {"documentations", documentationsOnly, {4}},
        {"no kind", noKind, {}},
        {"closed quotes", closed, {2}},
        {"open quotes, no limit", openAnyTime, {1, 5}},
        {"open quotes, 3 months", openRecent, {1}},
        {"open and closed", openAndClosed, {}},
    };
    // The case name becomes the failure message, so a failure shows which filter broke.
    for (const Case &c : cases)
        QVERIFY2(numbers(s->callForRows(searchCall(c.search))) == c.expected, c.name);

    // The computed columns.
    DataSet all = s->callForRows(searchCall(Search{}));
    // locate moves the current row, so currentRow() must be read after each locate.
    QVERIFY(all.locate("idProdotto", idOf(1, 1)));
    int r = all.currentRow();
    // Product 1 has a cover, a link of its own and one open quote from 10 days ago. Here
    // dtMaxOperation equals that quote's date.
    QCOMPARE(all.value(r, "flMancaCopertina").toInt(), 0);
    QCOMPARE(all.value(r, "flProdottiLinked").toInt(), 1);
    QCOMPARE(all.value(r, "nuPreventiviAperti").toInt(), 1);
    QCOMPARE(all.value(r, "nuPreventiviChiusi").toInt(), 0);
    QCOMPARE(all.value(r, "dtUltPreventivoAperto").toDateTime().date(),
             QDate::currentDate().addDays(-10));
    QCOMPARE(all.value(r, "dtMaxOperation").toDateTime().date(), QDate::currentDate().addDays(-10));
    QVERIFY(all.locate("idProdotto", idOf(1, 2)));
    r = all.currentRow();
    // Product 2 has no cover. It is only the target of a link, and the flag still reads 0. Its one
    // quote is blocked, so it counts as closed and has no open-quote date.
    QCOMPARE(all.value(r, "flMancaCopertina").toInt(), 1);
    QCOMPARE(all.value(r, "flProdottiLinked").toInt(), 0);
    QCOMPARE(all.value(r, "nuPreventiviChiusi").toInt(), 1);
    QVERIFY(all.value(r, "dtUltPreventivoAperto").isNull());

    // A malformed search is refused, not answered with everything.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(
            ProcCall("EstraiProdotti", {ProcArg::integer(1), ProcArg::null(), ProcArg::null()})));
}

void TestProducts::rowsCodeCheckStateAndSuppliers()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);

    // A new product with its cover rows, posted as the input page does.
    const QString id = idOf(2, 1);
    {
        // The three posts are committed together by t.commit().
        ScopedTransaction t(*s);
        // For a new id, each of the three procedures gives an editable result with zero rows.
        // appendRow followed by post() writes the new row.
        EditableResult product =
            EditableResult::fromProcedure(*s, ProcCall("DatiProdotto", {ProcArg::id(id)}));
        EditableResult cover =
            EditableResult::fromProcedure(*s, ProcCall("DatiImagesProdotto", {ProcArg::id(id)}));
        EditableResult preview = EditableResult::fromProcedure(
            *s, ProcCall("DatiImagesProdottoPreview", {ProcArg::id(id)}));
        QCOMPARE(product.rows().rowCount(), 0);
        QCOMPARE(cover.rows().rowCount(), 0);
        QCOMPARE(preview.rows().rowCount(), 0);
        // txUtenteIn is never set here, yet the row read back below is expected to show TEST.
        int r = product.rows().appendRow();
        product.rows().setValue(r, "idProdotto", id);
        product.rows().setValue(r, "idImage", id);
        product.rows().setValue(r, "txCodProdotto", "PC-200");
        product.rows().setValue(r, "txDescProdotto", "Elettropompa sommersa");
        product.rows().setValue(r, "flProdottoAttivo", 1);
        product.rows().setValue(r, "flAccessorio", 0);
        product.rows().setValue(r, "flDocumentazione", 0);
        product.post();
        r = cover.rows().appendRow();
        cover.rows().setValue(r, "idImage", id);
        cover.rows().setValue(r, "imgImage", QByteArray("\x89PNG big"));
        cover.post();
        r = preview.rows().appendRow();
        preview.rows().setValue(r, "idImage", id);
        preview.rows().setValue(r, "imgPreview", QByteArray("\x89PNG small"));
        preview.post();
        t.commit();
    }
    const DataSet row = s->callForRows(ProcCall("DatiProdotto", {ProcArg::id(id)}));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, "txDescProdotto").toString(), QString("Elettropompa sommersa"));
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QString("TEST"));
    QCOMPARE(s->callForRows(ProcCall("DatiImagesProdotto", {ProcArg::id(id)})).value(0, "imgImage"),
             QVariant(QByteArray("\x89PNG big")));
    QCOMPARE(s->callForRows(ProcCall("DatiImagesProdottoPreview", {ProcArg::id(id)}))
                 .value(0, "imgPreview"),
             QVariant(QByteArray("\x89PNG small")));

    // The code check: blanks and case do not make a code different; the product's own
    // code is free for it.
    auto check = [&](const QString &code, const QString &product) {
        return s->callForRows(
            ProcCall("CheckCodProdotto",
                     {ProcArg::text(code), ProcArg::id(product), ProcArg::text("TEST")}));
    };
    // The new product asks for " pc-100 ". After trimming and ignoring case this is product 1's
    // code, so OkCodice is 0 and the description of the product holding the code comes back.
    // Product 1 may keep its own code. "PC-1" is free even though it is a prefix, so the codes are
    // compared whole.
    DataSet answer = check(" pc-100 ", id);
    QCOMPARE(answer.rowCount(), 1);
    QCOMPARE(answer.value(0, "OkCodice").toInt(), 0);
    QCOMPARE(answer.value(0, "txDescProdotto").toString(), QString("POMPA CENTRIFUGA INOX"));
    QCOMPARE(check("PC-100", idOf(1, 1)).value(0, "OkCodice").toInt(), 1);
    answer = check("PC-1", id);
    QCOMPARE(answer.value(0, "OkCodice").toInt(), 1);
    QVERIFY(answer.value(0, "txDescProdotto").isNull());

    // State change, stamped with the operator.
    s->call(ProcCall("ChangeStatoProdotto",
                     {ProcArg::id(id), ProcArg::flag(false), ProcArg::text("MARIO")}));
    const DataSet changed = s->callForRows(ProcCall("DatiProdotto", {ProcArg::id(id)}));
    QCOMPARE(changed.value(0, "flProdottoAttivo").toInt(), 0);
    QCOMPARE(changed.value(0, "txUtenteMod").toString(), QString("MARIO"));
    QVERIFY(!changed.value(0, "dtMod").isNull());
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("ChangeStatoProdotto",
                         {ProcArg::id(idOf(2, 99)), ProcArg::flag(true), ProcArg::text("MARIO")})));

    // Suppliers: active ones, the default first, then by description.
    const DataSet suppliers = s->callForRows(ProcCall("EstraiFornitori"));
    QStringList names;
    for (int r = 0; r < suppliers.rowCount(); ++r)
        names << suppliers.value(r, "txDescFornitore").toString();
    QCOMPARE(names,
             (QStringList{"Fonderia L'Aquila", "CITTÀ POMPE SRL", "Idraulica Rossi S.p.A."}));
    QVERIFY(suppliers.fieldIndex("idFornitore") >= 0);
}

void TestProducts::cloneFullDepth()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);
    // The source tree is group 3 and is linked to product 1. The snapshot taken before the clone
    // proves the source is left unchanged.
    insertTree(*s, 3, idOf(1, 1));
    const QString source = idOf(3, 0);
    const auto before = treeIds(*s, source);

    const QString copy = idOf(4, 0);
    // The arguments are the source, the new id, a flag that is true here and false in the
    // price-list-free clone below, and the operator.
    s->call(ProcCall(
        "CloneProdotto",
        {ProcArg::id(source), ProcArg::id(copy), ProcArg::flag(true), ProcArg::text("LUCIA")}));

    QCOMPARE(treeIds(*s, source), before);
    const auto copied = treeIds(*s, copy);
    // Every label must be filled in the source, which proves the fixture covers every table. The
    // copy must have as many rows, under ids that differ from the source's.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        QVERIFY2(copied.value(it.key()).size() == it.value().size(), qPrintable(it.key()));
        if (it.key() != "Prod_List_Parte_Quantita") // keyed by list and part together
            QVERIFY2(!copied.value(it.key()).intersects(it.value()), qPrintable(it.key()));
    }
    // The list's values and quantities point into the copy's own tree.
    QCOMPARE(scalar(*s,
                    "SELECT COUNT(*) FROM Prod_List_Scheda_Valori v JOIN Prod_Listini l ON "
                    "l.idProdListino = v.idProdListino JOIN Prod_Schede_Voci i ON i.idVoceScheda "
                    "= v.idVoceScheda JOIN Prod_Schede h ON h.idSchedaProdotto = "
                    "v.idSchedaProdotto AND h.idSchedaProdotto = i.idSchedaProdotto WHERE "
                    "l.idProdotto = ? AND h.idProdotto = ?",
                    {copy, copy}),
             1);
    QCOMPARE(scalar(*s,
                    "SELECT COUNT(*) FROM Prod_List_Parte_Quantita q JOIN Prod_Listini l ON "
                    "l.idProdListino = q.idProdListino JOIN Prod_Comp_Parti p ON p.idParteComp = "
                    "q.idParteComp JOIN Prod_Componenti c ON c.idCompProdotto = p.idCompProdotto "
                    "WHERE l.idProdotto = ? AND c.idProdotto = ?",
                    {copy, copy}),
             1);
    // Pictures, link and values travel; the copy belongs to the operator who made it.
    QCOMPARE(s->query("SELECT imgImage FROM Images WHERE idImage = ?", {copy}).value(0, 0),
             QVariant(QByteArray("cover")));
    QCOMPARE(scalar(*s,
                    "SELECT COUNT(*) FROM Prod_Collegati WHERE idProdotto = ? AND "
                    "idProdCollegato = ?",
                    {copy, idOf(1, 1)}),
             1);
    // The copy's cover key is its own id. It is stamped as inserted by LUCIA and has no
    // modification stamp.
    const DataSet row = s->callForRows(ProcCall("DatiProdotto", {ProcArg::id(copy)}));
    QCOMPARE(row.value(0, "idImage").toString(), copy);
    QCOMPARE(row.value(0, "txUtenteIn").toString(), QString("LUCIA"));
    QVERIFY(row.value(0, "dtMod").isNull());
    QCOMPARE(s->query("SELECT txValoreVoceScheda FROM Prod_List_Scheda_Valori v JOIN "
                      "Prod_Listini l ON l.idProdListino = v.idProdListino WHERE l.idProdotto = ?",
                      {copy})
                 .value(0, 0)
                 .toString(),
             QString("12 m³/h"));

    // Without price lists: the tree but no list.
    const QString bare = idOf(5, 0);
    // With the flag false, the whole node tree is copied but no price list is.
    s->call(ProcCall(
        "CloneProdotto",
        {ProcArg::id(source), ProcArg::id(bare), ProcArg::flag(false), ProcArg::text("LUCIA")}));
    const auto bareIds = treeIds(*s, bare);
    QCOMPARE(bareIds.value("Prod_Comp_Parte_Tab_Voci").size(), 1);
    QVERIFY(bareIds.value("Prod_Listini").isEmpty());

    // An unknown source or an id in use is refused.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("CloneProdotto",
                                              {ProcArg::id(idOf(3, 999)),
                                               ProcArg::id(idOf(6, 0)),
                                               ProcArg::flag(true),
                                               ProcArg::text("LUCIA")})));
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("CloneProdotto",
                                              {ProcArg::id(source),
                                               ProcArg::id(copy),
                                               ProcArg::flag(true),
                                               ProcArg::text("LUCIA")})));
}

void TestProducts::deleteWithoutOrphans()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);
    insertTree(*s, 3, idOf(1, 1));
    // The snapshot is taken after the first tree and before the second, so after the deletion
    // every count must return to it.
    const auto before = tableCounts(*s);
    // A second full product, linked both ways with the first and with a value row
    // pointing at it, then deleted: every table is back where it was.
    insertTree(*s, 4, idOf(3, 0));
    insert(*s,
           "Prod_Collegati",
           {{"idProdotto", idOf(3, 0)},
            {"idProdCollegato", idOf(4, 0)},
            {"nuOrdineCollegamento", 2},
            {"idProdListino", idOf(4, 100)}});
    const DataSet done = s->callForRows(deleteCall(idOf(4, 0)));
    QCOMPARE(done.value(0, "flOk").toInt(), 1);
    QCOMPARE(tableCounts(*s), before);
    // Product 3's tree, which product 4 was linked to, must survive.
    QVERIFY(!treeIds(*s, idOf(3, 0)).value("Prod_Comp_Parte_Tab_Voci").isEmpty());

    // Used in a quote (open or blocked): refused with a sentence, nothing removed.
    for (int product : {1, 2}) {
        const DataSet refused = s->callForRows(deleteCall(idOf(1, product)));
        QCOMPARE(refused.value(0, "flOk").toInt(), 0);
        QVERIFY2(refused.value(0, "ErrMess").toString().contains("1 preventivo"),
                 qPrintable(refused.value(0, "ErrMess").toString()));
    }
    QCOMPARE(tableCounts(*s), before);
    // A product that is already deleted gives flOk 0 rather than an error.
    QCOMPARE(s->callForRows(deleteCall(idOf(4, 0))).value(0, "flOk").toInt(), 0);
}

void TestProducts::failureHalfWayChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<bool>("deleting");
    for (const auto &[name, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}}) {
        // Each engine gets two rows, one with cloning failing and one with deletion failing.
        QTest::addRow("clone, %s", name) << engine << false;
        QTest::addRow("delete, %s", name) << engine << true;
    }
}

// The last table each procedure writes refuses: whatever was written before goes back.
void TestProducts::failureHalfWayChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(bool, deleting);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);
    insertTree(*s, 3, idOf(1, 1));
    // A deletion is made to fail on Prodotti, and a clone on Prod_Collegati. A clone writes
    // Prod_Collegati last, so every other table has already been written when the failure hits.
    failOn(*s, deleting ? QStringLiteral("Prodotti") : QStringLiteral("Prod_Collegati"), deleting);
    const auto before = tableCounts(*s);
    const ProcCall call = deleting ? deleteCall(idOf(3, 0))
                                   : ProcCall("CloneProdotto",
                                              {ProcArg::id(idOf(3, 0)),
                                               ProcArg::id(idOf(4, 0)),
                                               ProcArg::flag(true),
                                               ProcArg::text("LUCIA")});
    // Equal counts show that the earlier writes were undone. inTransaction() shows that the failed
    // call leaves no transaction open.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(call));
    QCOMPARE(tableCounts(*s), before);
    QVERIFY(!s->inTransaction());
}

void TestProducts::copyNodeIntoProduct()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);
    // This tree has no link. Product 5 of the list fixture has no nodes and serves as the target.
    insertTree(*s, 3, QString());
    const QString source = idOf(3, 0);
    const QString target = idOf(1, 5);
    // The arguments are the node id, the node kind, the target product and the operator. Kind 10
    // is used with the sheet, 30 with the component, and 40 with the part, which is refused.
    auto copyNode = [&](const QString &node, int kind, const QString &into) {
        s->call(ProcCall("CopiaNodoInAltroProdotto",
                         {ProcArg::id(node),
                          ProcArg::integer(kind),
                          ProcArg::id(into),
                          ProcArg::text("LUCIA")}));
    };

    // A sheet into a product without a description: first node, with its items.
    copyNode(idOf(3, 10), 10, target);
    auto ids = treeIds(*s, target);
    QCOMPARE(ids.value("Prod_Schede").size(), 1);
    QCOMPARE(ids.value("Prod_Schede_Voci").size(), 2);
    QVERIFY(
        !ids.value("Prod_Schede_Voci").intersects(treeIds(*s, source).value("Prod_Schede_Voci")));
    QCOMPARE(
        scalar(*s, "SELECT nuOrdineNelProdotto FROM Prod_Schede WHERE idProdotto = ?", {target}),
        1);
    QCOMPARE(s->callForRows(ProcCall("DatiProdotto", {ProcArg::id(target)}))
                 .value(0, "txUtenteMod")
                 .toString(),
             QString("LUCIA"));

    // A paragraph into its own product: after the sheet and the paragraph, with its
    // whole subtree and its own picture rows.
    const auto sourceBefore = treeIds(*s, source);
    copyNode(idOf(3, 30), 30, source);
    ids = treeIds(*s, source);
    QCOMPARE(ids.value("Prod_Componenti").size(), 2);
    for (const char *table : {"Prod_Comp_Parti",
                              "Prod_Comp_Parte_Txt",
                              "Prod_Comp_Parte_Img",
                              "Images (descrizione)",
                              "Images_Preview (descrizione)",
                              "Prod_Comp_Parte_Url",
                              "Prod_Comp_Parte_Tab",
                              "Prod_Comp_Parte_Tab_Voci"})
        QVERIFY2(ids.value(table).size() == 2 * sourceBefore.value(table).size(), table);
    QCOMPARE(scalar(*s,
                    "SELECT MAX(nuOrdineNelProdotto) FROM Prod_Componenti WHERE idProdotto = ?",
                    {source}),
             3);
    // Price lists and sheets are not part of a paragraph's copy.
    QCOMPARE(ids.value("Prod_Schede"), sourceBefore.value("Prod_Schede"));
    QCOMPARE(ids.value("Prod_List_Parte_Quantita"), sourceBefore.value("Prod_List_Parte_Quantita"));

    // Another kind, an unknown node or product: refused.
    const auto counts = tableCounts(*s);
    QVERIFY_THROWS_EXCEPTION(DbError, copyNode(idOf(3, 40), 40, target));
    QVERIFY_THROWS_EXCEPTION(DbError, copyNode(idOf(3, 99), 30, target));
    QVERIFY_THROWS_EXCEPTION(DbError, copyNode(idOf(3, 30), 30, idOf(1, 99)));
    QCOMPARE(tableCounts(*s), counts);
}

void TestProducts::refreshOpenQuotes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertListFixture(*s);
    // Product 2 (an accessory) also on an open quote, once as a service line.
    const QString open = idOf(7, 1);
    insertLine(*s, 4, open, idOf(1, 2), true);
    insertLine(*s, 5, open, idOf(1, 2), false, true);
    // Product 2 stops being an accessory. The refresh must then copy that onto lines of open
    // quotes.
    s->execute("UPDATE Prodotti SET flAccessorio = 0 WHERE idProdotto = ?", {idOf(1, 2)});
    s->call(ProcCall("RefreshProdottoInDettagliPrev",
                     {ProcArg::id(idOf(1, 2)), ProcArg::text("LUCIA")}));
    auto line = [&](int n) {
        return s->query("SELECT flAccessorio, txUtenteMod FROM Preventivo_Dettaglio WHERE "
                        "idPreventivoDet = ?",
                        {idOf(6, n)});
    };
    QCOMPARE(line(4).value(0, 0).toInt(), 0); // open quote follows the product
    QCOMPARE(line(4).value(0, 1).toString(), QString("LUCIA"));
    QCOMPARE(line(2).value(0, 0).toInt(), 1); // the blocked quote stays as it was printed
    QCOMPARE(line(5).value(0, 0).toInt(), 0); // the service line keeps its kind
    QVERIFY(line(5).value(0, 1).isNull());
    // Refreshing an unknown product raises DbError.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("RefreshProdottoInDettagliPrev",
                                              {ProcArg::id(idOf(1, 99)), ProcArg::text("LUCIA")})));
}

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProducts)
#include "tst_products.moc"
