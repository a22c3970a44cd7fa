// The price-list procedures through the session, on both engines: the list with its
// flags, the editable row and what the database refuses in it, copy, state and deletion
// refusals, sheet values and sub-paragraph quantities, the refresh of open quote lines
// (blocked quotes never change) and saves that fail half way leaving everything as it was.

#include <QTest>

#include <EditableResult.h>
#include <ProcCall.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds a brace-wrapped identifier from two numbers, with the group padded to 8 decimal digits
// and n padded to 12. For example, idOf(2, 1) gives "{00000002-0000-0000-0000-000000000001}". The
// group keeps the fixture kinds apart: 1 products, 2 lists, 3 sheet and items, 4 paragraph and
// parts, 5 list sheet values, 6 fixture quote lines, 7 quotes, 8 line sheet values, 9 extra lines.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// Writes one row with a "?" placeholder per entry. Column names come from values.keys() and
// parameters from values.values(). A QMap yields both in the same key order, so each value lands
// in its own column. Table and column names are spliced into the text, so they must be fixed test
// names.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Snapshot of the row count of every table in the base schema. The tests take it before a refused
// or failing call and compare it afterwards. Two maps compare equal only if every table has the
// same count, so any row left behind anywhere shows up.
QMap<QString, qint64> tableCounts(Session &s)
{
    QMap<QString, qint64> out;
    for (const TableSchema &t : baseSchema())
        out[t.name] =
            s.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).value(0, 0).toLongLong();
    return out;
}

// Makes every insert into table fail on this database.
void failOnInsert(Session &s, const QString &table)
{
    // On SQLite the trigger aborts the statement through RAISE, so the insert that fires it
    // throws. The trigger is named qv_test_fail, so it is created once per database.
    if (s.engine() == Engine::SQLite) {
        s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 BEGIN "
                                 "SELECT RAISE(ABORT, 'guasto simulato'); END")
                      .arg(table));
        return;
    }
    // PostgreSQL triggers must call a function, so the function that raises is created first. The
    // per-row trigger then runs it before each insert.
    s.execute(QStringLiteral("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$"));
    s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 FOR EACH ROW "
                             "EXECUTE FUNCTION qv_test_fail()")
                  .arg(table));
}

// Product 1 (two lists), product 2 documentation (one list), product 3 (one list).
// Product 1 has a sheet (items 1, 2) and a paragraph with sub-paragraphs 1 (quantity 3)
// and 2 (none). List 1 of product 1 is on line 1 of open quote 1 and line 2 of blocked
// quote 2; each line holds its own value of item 1.
const QString product = idOf(1, 1);
const QString docProduct = idOf(1, 2);
// Lists take group 2. The tests use idOf(2, 8) and idOf(2, 9) for lists they create, and idOf(2,
// 99) as an id that never exists.
const QString list1 = idOf(2, 1);
const QString list2 = idOf(2, 2);
const QString docList = idOf(2, 3);
const QString single = idOf(2, 4);
const QString sheet = idOf(3, 1);
const QString item1 = idOf(3, 11);
const QString item2 = idOf(3, 12);
const QString paragraph = idOf(4, 1);
const QString part1 = idOf(4, 11);
const QString part2 = idOf(4, 12);
const QString openLine = idOf(6, 1);
const QString blockedLine = idOf(6, 2);

// Inserts one list with the description "Listino <code>" and "TEST" as the inserting user. Neither
// discount limit is given here.
void insertList(
    Session &s, const QString &id, const QString &owner, const char *code, double amount)
{
    insert(s,
           "Prod_Listini",
           {{"idProdListino", id},
            {"idProdotto", owner},
            {"txCodListino", code},
            {"txDescListino", QString("Listino %1").arg(code)},
            {"vlListino", amount},
            {"txUtenteIn", "TEST"}});
}

// Rows go in parent-first order (products, lists, sheet, items, paragraph, parts, then the rows
// that reference them), so every id a row points to is already present. Only product 2 is flagged
// as documentation, and its list has amount 0.
void insertFixture(Session &s)
{
    for (int n : {1, 2, 3})
        insert(s,
               "Prodotti",
               {{"idProdotto", idOf(1, n)},
                {"txCodProdotto", QString("P%1").arg(n)},
                {"txDescProdotto", QString("Prodotto %1").arg(n)},
                {"flProdottoAttivo", 1},
                {"flAccessorio", 0},
                {"flDocumentazione", n == 2 ? 1 : 0}});
    insertList(s, list1, product, "BASE", 100);
    insertList(s, list2, product, "EXPORT", 150);
    insertList(s, docList, docProduct, "DOC", 0);
    insertList(s, single, idOf(1, 3), "UNICO", 40);
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", sheet},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati tecnici"}});
    // The item order (1, 2) is what lineValues and the sheet procedures sort by.
    for (const auto &[item, order, text] :
         {std::tuple{item1, 1, "Portata"}, std::tuple{item2, 2, "Prevalenza"}})
        insert(s,
               "Prod_Schede_Voci",
               {{"idVoceScheda", item},
                {"idSchedaProdotto", sheet},
                {"nuOrdineVoceScheda", order},
                {"txDescVoceScheda", text}});
    insert(s,
           "Prod_Componenti",
           {{"idCompProdotto", paragraph},
            {"idProdotto", product},
            {"nuOrdineNelProdotto", 2},
            {"txDescCompProdotto", "Fornitura"}});
    // The product's own quantity for sub-paragraph 1 is 3. The list overrides it with 5 further
    // down, so the tree can show both.
    insert(s,
           "Prod_Comp_Parti",
           {{"idParteComp", part1},
            {"idCompProdotto", paragraph},
            {"nuOrdineParteComp", 1},
            {"txDescParteComp", "Girante"},
            {"nuQuantitaParte", 3}});
    // No quantity is given for sub-paragraph 2, and no list row exists for it.
    // sheetValuesAndQuantities starts from this state.
    insert(s,
           "Prod_Comp_Parti",
           {{"idParteComp", part2},
            {"idCompProdotto", paragraph},
            {"nuOrdineParteComp", 2},
            {"txDescParteComp", "Manuale"}});
    // List 1 has a value only for item 1. Item 2 has none, which is why the second item row read
    // back later is NULL.
    insert(s,
           "Prod_List_Scheda_Valori",
           {{"idListSchedaValore", idOf(5, 1)},
            {"idProdListino", list1},
            {"idSchedaProdotto", sheet},
            {"idVoceScheda", item1},
            {"txValoreVoceScheda", "10 m3/h"}});
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", list1}, {"idParteComp", part1}, {"nuQuantitaParte", 5}});
    // Quote 1 is open and quote 2 is blocked. Both lines copy list 1's snapshot: code BASE, list
    // amount 100, line amount 90. That is 10% off, and the refresh tests scale it onto new
    // amounts.
    for (const auto &[n, line, blocked] :
         {std::tuple{1, openLine, false}, std::tuple{2, blockedLine, true}}) {
        insert(s,
               "Preventivi",
               {{"idPreventivo", idOf(7, n)},
                {"nuAnnoPreventivo", 2026},
                {"nuPreventivo", n},
                {"nuRevisione", 1},
                {"flBloccato", blocked ? 1 : 0}});
        insert(s,
               "Preventivo_Dettaglio",
               {{"idPreventivoDet", line},
                {"idPreventivo", idOf(7, n)},
                {"nuOrdinamento", 1},
                {"idProdotto", product},
                {"idProdListino", list1},
                {"txCodListino", "BASE"},
                {"txDescListino", "Listino BASE"},
                {"vlListino", 100.0},
                {"vlImporto", 90.0},
                {"flAccessorio", 0},
                {"flServizio", 0}});
        // Each line's value differs from the list's "10 m3/h", so a test can tell whether a line
        // was overwritten from the list or kept its own.
        insert(s,
               "PrevDet_Scheda_Valori",
               {{"idPrevDetSchedaValore", idOf(8, n)},
                {"idPreventivoDet", line},
                {"idSchedaProdotto", sheet},
                {"idVoceScheda", item1},
                {"txValoreVoceScheda", "valore della riga"}});
    }
}

// Reads the list snapshot a quote line holds, plus its amount and last modifier. The result has
// one row per existing line, and tests compare its cells before and after a save.
DataSet lineOf(Session &s, const QString &line)
{
    return s.query(QStringLiteral("SELECT idProdListino, txCodListino, txDescListino, vlListino, "
                                  "nuMaxPercSconto, vlMaxSconto, vlImporto, txUtenteMod FROM "
                                  "Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                   {line});
}

// Returns a line's sheet values sorted by item order. A comparison against a QStringList therefore
// does not depend on storage order.
QStringList lineValues(Session &s, const QString &line)
{
    const DataSet rows = s.query(QStringLiteral("SELECT v.txValoreVoceScheda FROM "
                                                "PrevDet_Scheda_Valori v JOIN Prod_Schede_Voci i "
                                                "ON i.idVoceScheda = v.idVoceScheda WHERE "
                                                "v.idPreventivoDet = ? ORDER BY "
                                                "i.nuOrdineVoceScheda"),
                                 {line});
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

// The fields are QVariant so a limit can be passed as the typed null `none` to leave it empty,
// which is distinct from 0.0.
struct ListEdit
{
    QVariant amount;
    QVariant maxValue;
    QVariant maxPercent;
};

// Saves a list as the window does: the row posted, then the open quotes brought up to
// date, in one transaction.
void saveList(Session &s, const QString &id, const QString &owner, const ListEdit &e)
{
    ScopedTransaction t(s);
    EditableResult row =
        EditableResult::fromProcedure(s, ProcCall("DatiListino", {ProcArg::id(id)}));
    // When the list exists, r stays 0 and the single returned row is changed in place.
    int r = 0;
    if (row.rows().rowCount() == 0) {
        r = row.rows().appendRow();
        row.rows().setValue(r, "idProdListino", id);
        row.rows().setValue(r, "idProdotto", owner);
        row.rows().setValue(r, "txCodListino", "NUOVO");
    }
    row.rows().setValue(r, "vlListino", e.amount);
    row.rows().setValue(r, "vlMaxSconto", e.maxValue);
    row.rows().setValue(r, "nuMaxPercSconto", e.maxPercent);
    row.post();
    s.call(ProcCall("RefreshProdListino", {ProcArg::id(id), ProcArg::text("LUCIA")}));
    t.commit();
}

// A null variant that still carries the Double type, unlike a default-constructed QVariant. The
// tests use it wherever a limit or an amount must stay empty.
const QVariant none = QVariant(QMetaType(QMetaType::Double));

} // namespace

class TestPriceLists : public QObject
{
    Q_OBJECT
private slots:
    // The procedures must be registered before any test creates a session and calls them.
    void initTestCase() { registerProcedures(); }
    // Data functions that only call addEngineColumn give their test an engine column. The tests
    // with hand-written data functions build that column themselves.
    void listFlagsAndNewList_data() { test::TestDb::addEngineColumn(); }
    void listFlagsAndNewList();
    void amountsAndLimitsRefused_data();
    void amountsAndLimitsRefused();
    void refreshReachesOnlyOpenQuotes_data() { test::TestDb::addEngineColumn(); }
    void refreshReachesOnlyOpenQuotes();
    void refreshOfManyLines_data() { test::TestDb::addEngineColumn(); }
    void refreshOfManyLines();
    void failureHalfWayChangesNothing_data();
    void failureHalfWayChangesNothing();
    void cloneStateAndDelete_data() { test::TestDb::addEngineColumn(); }
    void cloneStateAndDelete();
    void sheetValuesAndQuantities_data() { test::TestDb::addEngineColumn(); }
    void sheetValuesAndQuantities();
    void demoListsAndLinks_data() { test::TestDb::addEngineColumn(); }
    void demoListsAndLinks();
};

// Each run gets a fresh database of the fetched engine, migrated and filled with the fixture, so
// tests do not see each other's writes.
void TestPriceLists::listFlagsAndNewList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // Product 1 has two lists, and the test relies on BASE coming back first. The flags below are
    // read per row in that order.
    DataSet lists = s->callForRows(ProcCall("EstraiListinoProdotto", {ProcArg::id(product)}));
    QCOMPARE(lists.rowCount(), 2);
    QCOMPARE(lists.value(0, "txCodListino").toString(), QString("BASE"));
    // List 1 is used by quotes and has its own sheet values and quantities, while list 2 has none.
    // The two product-level flags are 1 on both rows because product 1 itself has a sheet and
    // parts.
    const QList<std::pair<const char *, QList<int>>> flags = {
        {"flUsedInPrev", {1, 0}},
        {"flSchedeProdotto", {1, 1}},
        {"flSchedeListinoProdotto", {1, 0}},
        {"flQtaPartiProdotto", {1, 1}},
        {"flQtaPartiListinoProdotto", {1, 0}},
    };
    for (const auto &[name, expected] : flags)
        QVERIFY2((QList<int>{lists.value(0, name).toInt(), lists.value(1, name).toInt()}) ==
                     expected,
                 name);
    // The documentation product has no sheet, so its single list reports 0 for the product-level
    // sheet flag.
    QCOMPARE(s->callForRows(ProcCall("EstraiListinoProdotto", {ProcArg::id(docProduct)}))
                 .value(0, "flSchedeProdotto")
                 .toInt(),
             0);

    // A new list with both limits left empty keeps them NULL, not 0.
    saveList(*s, idOf(2, 9), product, {12.5, none, none});
    // The new list was created through the append branch of saveList, so it must also come back
    // active, with dtCanc NULL.
    const DataSet row = s->callForRows(ProcCall("DatiListino", {ProcArg::id(idOf(2, 9))}));
    QCOMPARE(row.value(0, "vlListino").toDouble(), 12.5);
    QVERIFY(row.value(0, "vlMaxSconto").isNull());
    QVERIFY(row.value(0, "nuMaxPercSconto").isNull());
    QVERIFY(row.value(0, "dtCanc").isNull());
}

// Every case is crossed with both engines, giving row names like "negative amount, sqlite".
void TestPriceLists::amountsAndLimitsRefused_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QVariant>("amount");
    QTest::addColumn<QVariant>("maxValue");
    QTest::addColumn<QVariant>("maxPercent");
    QTest::addColumn<bool>("accepted");
    struct Case
    {
        const char *name;
        QString owner;
        QVariant amount, maxValue, maxPercent;
        bool accepted;
    };
    // The bounds are inclusive: a value limit equal to the amount (80) and a percent of exactly
    // 100 are accepted, while 80.01 and 100.01 are refused. A documentation list is accepted only
    // at amount 0 with no limit.
    const QList<Case> cases = {
        {"limits at their bounds", product, 80.0, 80.0, 100.0, true},
        {"zero amount and limits", product, 0.0, 0.0, 0.0, true},
        {"negative amount", product, -1.0, none, none, false},
        {"negative value limit", product, 80.0, -0.01, none, false},
        {"value limit above amount", product, 80.0, 80.01, none, false},
        {"percent above 100", product, 80.0, none, 100.01, false},
        {"negative percent", product, 80.0, none, -5.0, false},
        {"documentation at 0", docProduct, 0.0, none, none, true},
        {"documentation with amount", docProduct, 10.0, none, none, false},
        {"documentation with limit", docProduct, 0.0, none, 10.0, false},
    };
    for (const auto &[engineName, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}})
        for (const Case &c : cases)
            QTest::addRow("%s, %s", c.name, engineName)
                << engine << c.owner << c.amount << c.maxValue << c.maxPercent << c.accepted;
}

// Checked by the database for a new list and for a change of one already used by quotes;
// a refused save changes neither the list nor any line.
void TestPriceLists::amountsAndLimitsRefused()
{
    QFETCH(Engine, engine);
    QFETCH(QString, owner);
    QFETCH(QVariant, amount);
    QFETCH(QVariant, maxValue);
    QFETCH(QVariant, maxPercent);
    QFETCH(bool, accepted);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // The second save targets an already stored list of the same owner: list 1 for product 1, the
    // documentation list otherwise.
    const QString existing = owner == product ? list1 : docList;
    // Each case is tried on a new id and then on the stored list. Counts and the open line are
    // sampled before each attempt, so a first accepted save does not skew the second check.
    for (const QString &id : {idOf(2, 9), existing}) {
        const auto before = tableCounts(*s);
        const DataSet line = lineOf(*s, openLine);
        try {
            saveList(*s, id, owner, {amount, maxValue, maxPercent});
            // Reaching this point means nothing threw, which is right only for an accepted case.
            // The id names the failing attempt.
            QVERIFY2(accepted, qPrintable(id));
        } catch (const DbError &e) {
            QVERIFY2(!accepted, qPrintable(e.message()));
            // A refusal must undo the posted row and any line refresh, and must leave no
            // transaction open.
            QCOMPARE(tableCounts(*s), before);
            QCOMPARE(lineOf(*s, openLine).value(0, "vlListino"), line.value(0, "vlListino"));
            QVERIFY(!s->inTransaction());
        }
    }
}

void TestPriceLists::refreshReachesOnlyOpenQuotes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // The blocked line is sampled before any save, so its cells can be compared unchanged at the
    // end.
    const DataSet blockedBefore = lineOf(*s, blockedLine);

    // The open line had 10% off: it keeps it on the new amount, within the new limits.
    saveList(*s, list1, product, {200.0, none, none});
    // The line's 10% off (90 of 100) is kept on the new amount: 200 × 0.9 = 180. With no limits,
    // the line's value limit stays NULL.
    DataSet open = lineOf(*s, openLine);
    QCOMPARE(open.value(0, "vlListino").toDouble(), 200.0);
    QCOMPARE(open.value(0, "vlImporto").toDouble(), 180.0);
    QVERIFY(open.value(0, "vlMaxSconto").isNull());
    QCOMPARE(open.value(0, "txCodListino").toString(), QString("BASE"));
    QCOMPARE(open.value(0, "txUtenteMod").toString(), QString("LUCIA"));
    // The line would keep 10% off, which is 20. The expectation of 190 matches the tighter limit:
    // 15 off would give 185, while 5% allows only 10 off.
    saveList(*s, list1, product, {200.0, 15.0, 5.0});
    open = lineOf(*s, openLine);
    QCOMPARE(open.value(0, "vlImporto").toDouble(), 190.0); // 5% of 200
    QCOMPARE(open.value(0, "nuMaxPercSconto").toDouble(), 5.0);
    QCOMPARE(open.value(0, "vlMaxSconto").toDouble(), 15.0);
    // The blocked line keeps its old amounts and gets no modifier, although it points to the same
    // list.
    QCOMPARE(lineOf(*s, blockedLine).value(0, "vlListino"), blockedBefore.value(0, "vlListino"));
    QCOMPARE(lineOf(*s, blockedLine).value(0, "vlImporto"), blockedBefore.value(0, "vlImporto"));
    QVERIFY(lineOf(*s, blockedLine).value(0, "txUtenteMod").isNull());

    // Once the product keeps a single list, open lines show no list code or description;
    // with a second list again, they show them.
    s->callForRows(ProcCall("DeleteListino",
                            {ProcArg::id(list2), ProcArg::flag(false), ProcArg::text("LUCIA")}));
    QVERIFY(lineOf(*s, openLine).value(0, "txCodListino").isNull());
    QVERIFY(lineOf(*s, openLine).value(0, "txDescListino").isNull());
    // Saving the only remaining list again must not bring the names back.
    saveList(*s, list1, product, {200.0, 15.0, 5.0});
    QVERIFY(lineOf(*s, openLine).value(0, "txCodListino").isNull());
    // Cloning list 1 under list 2's old id gives the product a second list again, so the open line
    // shows BASE again. The blocked line never lost its snapshot.
    s->call(
        ProcCall("CloneListino", {ProcArg::id(list1), ProcArg::id(list2), ProcArg::text("LUCIA")}));
    QCOMPARE(lineOf(*s, openLine).value(0, "txCodListino").toString(), QString("BASE"));
    QCOMPARE(lineOf(*s, openLine).value(0, "txDescListino").toString(), QString("Listino BASE"));
    QCOMPARE(lineOf(*s, blockedLine).value(0, "txCodListino").toString(), QString("BASE"));
    QVERIFY(lineOf(*s, blockedLine).value(0, "txUtenteMod").isNull());

    // Sheet values: the open line takes the list's values of the sheet, the blocked one
    // keeps its own; a cleared value is removed from the open line too.
    {
        ScopedTransaction t(*s);
        EditableResult values = EditableResult::fromProcedure(
            *s, ProcCall("DatiListinoSchedeValori", {ProcArg::id(list1), ProcArg::id(sheet)}));
        QCOMPARE(values.rows().rowCount(), 1);
        values.rows().removeRow(0);
        const int r = values.rows().appendRow();
        values.rows().setValue(r, "idListSchedaValore", idOf(5, 2));
        values.rows().setValue(r, "idProdListino", list1);
        values.rows().setValue(r, "idSchedaProdotto", sheet);
        values.rows().setValue(r, "idVoceScheda", item2);
        values.rows().setValue(r, "txValoreVoceScheda", "32 m");
        values.post();
        s->call(ProcCall("RefreshProdListSchedaVoci",
                         {ProcArg::id(list1), ProcArg::id(sheet), ProcArg::text("LUCIA")}));
        t.commit();
    }
    // The open line ends with only the item 2 value, so its item 1 value was removed along with
    // the list's. The blocked line keeps its own.
    QCOMPARE(lineValues(*s, openLine), QStringList{"32 m"});
    QCOMPARE(lineValues(*s, blockedLine), QStringList{"valore della riga"});

    // A blank value or a sheet of another product is refused and takes the save back.
    QVERIFY_THROWS_EXCEPTION(DbError, [&] {
        ScopedTransaction t(*s);
        s->execute("UPDATE Prod_List_Scheda_Valori SET txValoreVoceScheda = '  ' WHERE "
                   "idProdListino = ?",
                   {list1});
        s->call(ProcCall("RefreshProdListSchedaVoci",
                         {ProcArg::id(list1), ProcArg::id(sheet), ProcArg::text("LUCIA")}));
        t.commit();
    }());
    // The blanking UPDATE was undone along with the refused refresh, so the list still holds "32
    // m".
    QCOMPARE(s->query("SELECT txValoreVoceScheda FROM Prod_List_Scheda_Valori WHERE "
                      "idProdListino = ?",
                      {list1})
                 .value(0, 0),
             QVariant("32 m"));
    // List `single` belongs to product 3 while the sheet belongs to product 1, so the refresh is
    // refused outright.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("RefreshProdListSchedaVoci",
                         {ProcArg::id(single), ProcArg::id(sheet), ProcArg::text("LUCIA")})));
}

// Each engine gets two rows, one per save, naming the table that will refuse inserts.
void TestPriceLists::failureHalfWayChangesNothing_data()
{
    QTest::addColumn<Engine>("engine");
    QTest::addColumn<QString>("failing");
    for (const auto &[name, engine] :
         {std::pair{"sqlite", Engine::SQLite}, std::pair{"postgresql", Engine::PostgreSQL}}) {
        QTest::addRow("sheet refresh, %s", name) << engine << "PrevDet_Scheda_Valori";
        QTest::addRow("clone, %s", name) << engine << "Prod_List_Parte_Quantita";
    }
}

// The last table each save writes refuses: the posted rows and the lines written before
// go back with it.
void TestPriceLists::failureHalfWayChangesNothing()
{
    QFETCH(Engine, engine);
    QFETCH(QString, failing);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // The trigger is installed after the fixture, so only the writes made by the save under test
    // hit it.
    failOnInsert(*s, failing);
    const auto before = tableCounts(*s);
    const QStringList openValues = lineValues(*s, openLine);
    // The post changes the list's value to "12 m3/h". The refresh then fails when it writes the
    // line's value, and the whole transaction must go back.
    if (failing == "PrevDet_Scheda_Valori") {
        QVERIFY_THROWS_EXCEPTION(DbError, [&] {
            ScopedTransaction t(*s);
            EditableResult values = EditableResult::fromProcedure(
                *s, ProcCall("DatiListinoSchedeValori", {ProcArg::id(list1), ProcArg::id(sheet)}));
            values.rows().setValue(0, "txValoreVoceScheda", "12 m3/h");
            values.post();
            s->call(ProcCall("RefreshProdListSchedaVoci",
                             {ProcArg::id(list1), ProcArg::id(sheet), ProcArg::text("LUCIA")}));
            t.commit();
        }());
        // No WHERE clause is needed because the fixture puts a single row in this table. The
        // posted change must be gone.
        QCOMPARE(s->query("SELECT txValoreVoceScheda FROM Prod_List_Scheda_Valori").value(0, 0),
                 QVariant("10 m3/h"));
    } else {
        // The clone fails when copying list 1's quantity row. The count comparison below shows the
        // list row and sheet values written before it are gone too.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            s->call(
                ProcCall("CloneListino",
                         {ProcArg::id(list1), ProcArg::id(idOf(2, 9)), ProcArg::text("LUCIA")})));
    }
    QCOMPARE(tableCounts(*s), before);
    QCOMPARE(lineValues(*s, openLine), openValues);
    QVERIFY(!s->inTransaction());
}

// A list on more open lines than one statement takes: every line gets its own amount, the
// list's new code, and a product that gains a second list shows the names on the lines of
// the first one.
void TestPriceLists::refreshOfManyLines()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // 4001 lines put the list on more lines than one statement takes. The batch boundary itself is
    // not fixed here, so the last line stands for past the first batch.
    constexpr int lines = 4001;
    {
        ScopedTransaction t(*s);
        // Lines are numbered from order 2, so the fixture line keeps order 1. Odd lines get line
        // amount 80 + n % 20 on a list amount of 100, and even lines get none. For example, n = 1
        // gives 81, n = 3999 gives 99 and n = 4001 gives 81.
        for (int n = 1; n <= lines; ++n)
            insert(*s,
                   "Preventivo_Dettaglio",
                   {{"idPreventivoDet", idOf(9, n)},
                    {"idPreventivo", idOf(7, 1)},
                    {"nuOrdinamento", n + 1},
                    {"idProdotto", product},
                    {"idProdListino", list1},
                    {"vlListino", 100.0},
                    {"vlImporto", n % 2 ? QVariant(80.0 + (n % 20)) : none},
                    {"flAccessorio", 0},
                    {"flServizio", 0}});
        t.commit();
    }
    // The code is changed straight in the table before the save, so the refresh is what copies
    // "BASE-2" onto the lines.
    s->execute("UPDATE Prod_Listini SET txCodListino = 'BASE-2' WHERE idProdListino = ?", {list1});
    saveList(*s, list1, product, {200.0, none, none});
    const DataSet rows =
        s->query(QStringLiteral("SELECT idPreventivoDet, vlListino, vlImporto, txCodListino FROM "
                                "Preventivo_Dettaglio WHERE idPreventivoDet IN (?, ?, ?, ?)"),
                 {idOf(9, 1), idOf(9, 2), idOf(9, 3999), idOf(9, lines)});
    QCOMPARE(rows.rowCount(), 4);
    QMap<QString, QVariant> amounts;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QCOMPARE(rows.value(r, 1).toDouble(), 200.0);
        QCOMPARE(rows.value(r, 3).toString(), QString("BASE-2"));
        amounts[rows.value(r, 0).toString()] = rows.value(r, 2);
    }
    // The line amount 81 of 100 is 19% off, which gives 200 × 0.81 = 162.
    QCOMPARE(amounts[idOf(9, 1)].toDouble(), 162.0);     // 19% off
    QVERIFY(amounts[idOf(9, 2)].isNull());               // no amount yet: none still
    QCOMPARE(amounts[idOf(9, 3999)].toDouble(), 198.0);  // 1% off
    QCOMPARE(amounts[idOf(9, lines)].toDouble(), 162.0); // past the first batch
    QCOMPARE(lineOf(*s, blockedLine).value(0, "vlListino").toDouble(), 100.0);
    QCOMPARE(lineOf(*s, blockedLine).value(0, "txCodListino").toString(), QString("BASE"));

    // Product 3 has one list, so its line shows no names until a second list is saved.
    insert(*s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", idOf(9, 9999)},
            {"idPreventivo", idOf(7, 1)},
            {"nuOrdinamento", 9999},
            {"idProdotto", idOf(1, 3)},
            {"idProdListino", single},
            {"txCodListino", "UNICO"},
            {"vlListino", 40.0},
            {"vlImporto", 40.0},
            {"flAccessorio", 0},
            {"flServizio", 0}});
    // While `single` is product 3's only list, its save clears the line's code.
    saveList(*s, single, idOf(1, 3), {40.0, none, none});
    QVERIFY(lineOf(*s, idOf(9, 9999)).value(0, "txCodListino").isNull());
    // A new list for product 3 is saved through the append branch. The refresh then gives the line
    // of `single` its code back without touching its amount of 40.
    saveList(*s, idOf(2, 8), idOf(1, 3), {55.0, none, none});
    QCOMPARE(lineOf(*s, idOf(9, 9999)).value(0, "txCodListino").toString(), QString("UNICO"));
    QCOMPARE(lineOf(*s, idOf(9, 9999)).value(0, "vlListino").toDouble(), 40.0);
}

void TestPriceLists::cloneStateAndDelete()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // The copy carries the amounts, the sheet values and the quantities, as a new active
    // list of the operator that no quote uses.
    const QString copy = idOf(2, 9);
    // The clone gets a new id and the operator text as its inserting user.
    s->call(
        ProcCall("CloneListino", {ProcArg::id(list1), ProcArg::id(copy), ProcArg::text("LUCIA")}));
    DataSet lists = s->callForRows(ProcCall("EstraiListinoProdotto", {ProcArg::id(product)}));
    QCOMPARE(lists.rowCount(), 3);
    int c = -1;
    // The copy is found by id rather than by row position.
    for (int r = 0; r < lists.rowCount(); ++r)
        if (lists.value(r, "idProdListino").toString() == copy)
            c = r;
    QVERIFY(c >= 0);
    QCOMPARE(lists.value(c, "vlListino").toDouble(), 100.0);
    QCOMPARE(lists.value(c, "txUtenteIn").toString(), QString("LUCIA"));
    QCOMPARE(lists.value(c, "flUsedInPrev").toInt(), 0);
    QCOMPARE(lists.value(c, "flSchedeListinoProdotto").toInt(), 1);
    QCOMPARE(lists.value(c, "flQtaPartiListinoProdotto").toInt(), 1);
    // Cloning onto an id that already exists is refused with a throw.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("CloneListino",
                         {ProcArg::id(list1), ProcArg::id(copy), ProcArg::text("LUCIA")})));

    // State: deactivated with the operator, active again without.
    auto state = [&](const QString &id, bool active) {
        s->call(ProcCall("ChangeStatoListino",
                         {ProcArg::id(id), ProcArg::flag(active), ProcArg::text("MARIO")}));
        return s->callForRows(ProcCall("DatiListino", {ProcArg::id(id)}));
    };
    DataSet row = state(copy, false);
    QVERIFY(!row.value(0, "dtCanc").isNull());
    QCOMPARE(row.value(0, "txUtenteCanc").toString(), QString("MARIO"));
    row = state(copy, true);
    QVERIFY(row.value(0, "dtCanc").isNull());
    QVERIFY(row.value(0, "txUtenteCanc").isNull());
    // An unknown list id is refused with a throw, not ignored.
    QVERIFY_THROWS_EXCEPTION(DbError, state(idOf(2, 99), false));

    // Deletion: a list of a blocked quote stays for everyone; one of open quotes only
    // goes by an administrator, leaving those lines without a list but with their amount.
    auto remove = [&](const QString &id, bool administrator) {
        return s->callForRows(
            ProcCall("DeleteListino",
                     {ProcArg::id(id), ProcArg::flag(administrator), ProcArg::text("MARIO")}));
    };
    const auto before = tableCounts(*s);
    // List 1 is on the blocked line, so it stays even for an administrator. The ErrMess text is
    // checked for the blocked-quote count.
    for (bool administrator : {false, true}) {
        const DataSet refused = remove(list1, administrator);
        QCOMPARE(refused.value(0, "flOk").toInt(), 0);
        QVERIFY2(refused.value(0, "ErrMess").toString().contains("1 preventivo bloccato"),
                 qPrintable(refused.value(0, "ErrMess").toString()));
    }
    QCOMPARE(tableCounts(*s), before);
    // The open line is moved onto the copy, so the copy is used only by an open quote.
    s->execute("UPDATE Preventivo_Dettaglio SET idProdListino = ? WHERE idPreventivoDet = ?",
               {copy, openLine});
    QCOMPARE(remove(copy, false).value(0, "flOk").toInt(), 0);
    QCOMPARE(tableCounts(*s), before);
    // The administrator's deletion clears the line's list id and list amount, keeps its line
    // amount of 90 and stamps the modifier.
    DataSet done = remove(copy, true);
    QCOMPARE(done.value(0, "flOk").toInt(), 1);
    QVERIFY(done.value(0, "ErrMess").isNull());
    const DataSet line = lineOf(*s, openLine);
    QVERIFY(line.value(0, "idProdListino").isNull());
    QVERIFY(line.value(0, "vlListino").isNull());
    QCOMPARE(line.value(0, "vlImporto").toDouble(), 90.0);
    QCOMPARE(line.value(0, "txUtenteMod").toString(), QString("MARIO"));
    const auto after = tableCounts(*s);
    // The copy carried one sheet value and one quantity from list 1, so each of the three tables
    // loses exactly one row.
    QCOMPARE(after.value("Prod_Listini"), before.value("Prod_Listini") - 1);
    QCOMPARE(after.value("Prod_List_Scheda_Valori"), before.value("Prod_List_Scheda_Valori") - 1);
    QCOMPARE(after.value("Prod_List_Parte_Quantita"), before.value("Prod_List_Parte_Quantita") - 1);
    QCOMPARE(remove(copy, true).value(0, "flOk").toInt(), 0); // gone already
}

void TestPriceLists::sheetValuesAndQuantities()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // Two result sets come back: the product's sheets (one), then its items with this list's
    // values. The items are in item order, and item 2 has no value.
    const QList<DataSet> sheets =
        s->call(ProcCall("EstraiSchedeListinoValori", {ProcArg::id(product), ProcArg::id(list1)}));
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets.at(0).rowCount(), 1);
    QCOMPARE(sheets.at(0).value(0, "txDescSchedaProdotto").toString(), QString("Dati tecnici"));
    QCOMPARE(sheets.at(1).rowCount(), 2);
    QCOMPARE(sheets.at(1).value(0, "txValoreVoceScheda").toString(), QString("10 m3/h"));
    QVERIFY(sheets.at(1).value(1, "txValoreVoceScheda").isNull());
    QCOMPARE(sheets.at(1).value(1, "nuOrdineVoceScheda").toInt(), 2);
    // A list of another product is refused.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("EstraiSchedeListinoValori",
                                              {ProcArg::id(product), ProcArg::id(single)})));

    // The tree: the paragraph under the product, its sub-paragraphs under it, with the
    // product's and the list's quantities.
    const DataSet tree = s->callForRows(
        ProcCall("EstraiCompPartiListinoQta", {ProcArg::id(product), ProcArg::id(list1)}));
    QCOMPARE(tree.rowCount(), 3);
    QCOMPARE(tree.value(0, "nuTipologia").toInt(), 30);
    QCOMPARE(tree.value(0, "idParent").toString(), product);
    QCOMPARE(tree.value(1, "idParent").toString(), paragraph);
    QCOMPARE(tree.value(1, "nuQuantita").toInt(), 3);
    QCOMPARE(tree.value(1, "nuQuantitaListino").toInt(), 5);
    QCOMPARE(tree.value(2, "nuQuantitaListino").toInt(), 0);
    QCOMPARE(tree.value(2, "flVisible").toInt(), 1);

    // Reads one sub-paragraph as seen by list 1.
    auto part = [&](const QString &node) {
        return s->callForRows(
            ProcCall("DatiListinoParteComp", {ProcArg::id(list1), ProcArg::id(node)}));
    };
    // The quantity goes as text through ProcArg::typed. The current txStato is read back just
    // before each call and passed through unchanged.
    auto update = [&](const QString &node, const QString &text, const QString &quantity) {
        s->call(ProcCall("UpdateListinoParte",
                         {ProcArg::id(list1),
                          ProcArg::id(node),
                          ProcArg::text(text),
                          ProcArg::typed(quantity),
                          ProcArg::text(part(node).value(0, "txStato").toString()),
                          ProcArg::text("LUCIA")}));
    };
    // Without a row of the list, the product's own description and quantity.
    DataSet p = part(part2);
    QCOMPARE(p.rowCount(), 1);
    QCOMPARE(p.value(0, "txDescParteComp").toString(), QString("Manuale"));
    QCOMPARE(p.value(0, "nuQuantitaParte").toInt(), 0);
    update(part2, "Manuale in inglese", "2");
    p = part(part2);
    QCOMPARE(p.value(0, "txDescParteComp").toString(), QString("Manuale in inglese"));
    QCOMPARE(p.value(0, "nuQuantitaParte").toInt(), 2);
    // The second update changes the list row made by the first instead of adding one, so exactly
    // one row remains.
    update(part2, "Manuale", "4");
    QCOMPARE(part(part2).value(0, "nuQuantitaParte").toInt(), 4);
    QCOMPARE(
        s->query("SELECT COUNT(*) FROM Prod_List_Parte_Quantita WHERE idParteComp = ?", {part2})
            .value(0, 0)
            .toInt(),
        1);
    // An empty or negative quantity, or a sub-paragraph of another product, changes nothing.
    const auto before = tableCounts(*s);
    // An empty, negative or non-numeric quantity is refused.
    for (const QString &quantity : {QString(), QString("-1"), QString("2x")})
        QVERIFY_THROWS_EXCEPTION(DbError, update(part2, "Manuale", quantity));
    // Sub-paragraph 1 belongs to product 1, while list `single` belongs to product 3, so the call
    // is refused.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("UpdateListinoParte",
                                              {ProcArg::id(single),
                                               ProcArg::id(part1),
                                               ProcArg::text("x"),
                                               ProcArg::typed("1"),
                                               ProcArg::text(""),
                                               ProcArg::text("LUCIA")})));
    QCOMPARE(tableCounts(*s), before);
    QCOMPARE(part(part2).value(0, "nuQuantitaParte").toInt(), 4);
}

// The demo catalogue: lists for what is sold, none for documents, every one of them
// passing the checks a save makes; links numbered without gaps, never to the product.
void TestPriceLists::demoListsAndLinks()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    loadDemoData(*s);
    // The LEFT JOIN keeps products without lists, counted as 0. Documentation products must have
    // no list, and every other product one or two.
    const DataSet products =
        s->query("SELECT p.idProdotto, p.flDocumentazione, COUNT(l.idProdListino) FROM Prodotti p "
                 "LEFT JOIN Prod_Listini l ON l.idProdotto = p.idProdotto GROUP BY p.idProdotto, "
                 "p.flDocumentazione");
    QVERIFY(products.rowCount() > 50);
    for (int r = 0; r < products.rowCount(); ++r) {
        const qint64 lists = products.value(r, 2).toLongLong();
        QVERIFY2(products.value(r, 1).toInt() == 1 ? lists == 0 : (lists == 1 || lists == 2),
                 qPrintable(products.value(r, 0).toString()));
    }
    const DataSet lists = s->query("SELECT idProdListino, vlListino FROM Prod_Listini");
    for (int r = 0; r < lists.rowCount(); ++r) {
        // Every demo list has a positive amount. Its refresh, the same check a save runs, must not
        // throw.
        QVERIFY(lists.value(r, 1).toDouble() > 0);
        s->call(ProcCall("RefreshProdListino",
                         {ProcArg::id(lists.value(r, 0).toString()), ProcArg::text("TEST")}));
    }
    QCOMPARE(s->query("SELECT COUNT(*) FROM Prod_Collegati WHERE idProdotto = idProdCollegato")
                 .value(0, 0)
                 .toInt(),
             0);
    // For each product the link order must start at 1 and end at the number of its links.
    const DataSet gaps = s->query("SELECT idProdotto FROM Prod_Collegati GROUP BY idProdotto "
                                  "HAVING MIN(nuOrdineCollegamento) <> 1 OR "
                                  "MAX(nuOrdineCollegamento) <> COUNT(*)");
    QCOMPARE(gaps.rowCount(), 0);
    QVERIFY(s->query("SELECT COUNT(*) FROM Prod_Collegati").value(0, 0).toInt() >= 20);
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestPriceLists)
#include "tst_pricelists.moc"
