// The quote-line procedures through the session, on both engines: adding a product with
// its price list and its own copy of the description, what adding refuses, the product
// picker's three sets, moving and removing lines (positions 1..n), the editable line and
// the change of its price list, an add failing half way, and amounts kept to the cent.

#include <QTest>

#include <EditableResult.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

QMap<QString, qint64> tableCounts(Session &s)
{
    QMap<QString, qint64> out;
    for (const TableSchema &t : baseSchema())
        out[t.name] =
            s.query(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).value(0, 0).toLongLong();
    return out;
}

void failOnInsert(Session &s, const QString &table)
{
    if (s.engine() == Engine::SQLite) {
        s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 BEGIN "
                                 "SELECT RAISE(ABORT, 'guasto simulato'); END")
                      .arg(table));
        return;
    }
    s.execute(QStringLiteral("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$"));
    s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE INSERT ON %1 FOR EACH ROW "
                             "EXECUTE FUNCTION qv_test_fail()")
                  .arg(table));
}

// Pump (lists BASE 100 and EXPORT 150.5, a sheet of two items, a paragraph with two
// sub-paragraphs), valve (one list), documentation, inactive product; the pump links the
// valve (with no list of its own) and the documentation. BASE sets item 1 and the
// quantity of sub-paragraph 1; EXPORT sets item 2 and describes sub-paragraph 2.
const QString pump = idOf(1, 1);
const QString valve = idOf(1, 2);
const QString manual = idOf(1, 3);
const QString retired = idOf(1, 4);
const QString base = idOf(2, 1);
const QString exportList = idOf(2, 2);
const QString valveList = idOf(2, 3);
const QString oldList = idOf(2, 4);
const QString sheet = idOf(3, 1);
const QString item1 = idOf(3, 11);
const QString item2 = idOf(3, 12);
const QString part1 = idOf(4, 11);
const QString part2 = idOf(4, 12);
const QString quote = idOf(5, 1);
const QString blockedQuote = idOf(5, 2);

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
            {"nuMaxPercSconto", 10.0}});
}

void insertFixture(Session &s)
{
    const QList<std::tuple<QString, const char *, const char *, int, int, int>> products = {
        {pump, "PCM-032", "Pompa centrifuga", 0, 0, 1},
        {valve, "VSO-015", "Valvola a sfera", 1, 0, 1},
        {manual, "DOC-001", "Manuale pompe", 0, 1, 1},
        {retired, "OLD-001", "Pompa fuori produzione", 0, 0, 0}};
    for (const auto &[id, code, text, accessory, documentation, active] : products)
        insert(s,
               "Prodotti",
               {{"idProdotto", id},
                {"txCodProdotto", code},
                {"txDescProdotto", text},
                {"flAccessorio", accessory},
                {"flDocumentazione", documentation},
                {"flProdottoAttivo", active}});
    insertList(s, base, pump, "BASE", 100);
    insertList(s, exportList, pump, "EXPORT", 150.5);
    insertList(s, valveList, valve, "UNICO", 40);
    insertList(s, oldList, pump, "VECCHIO", 90);
    s.execute("UPDATE Prod_Listini SET dtCanc = '2026-01-01T00:00:00.000' WHERE idProdListino = ?",
              {oldList});
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", sheet},
            {"idProdotto", pump},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati"}});
    for (const auto &[item, order] : {std::pair{item1, 1}, std::pair{item2, 2}})
        insert(s,
               "Prod_Schede_Voci",
               {{"idVoceScheda", item},
                {"idSchedaProdotto", sheet},
                {"nuOrdineVoceScheda", order},
                {"txDescVoceScheda", QString("Voce %1").arg(order)}});
    insert(s,
           "Prod_Componenti",
           {{"idCompProdotto", idOf(4, 1)},
            {"idProdotto", pump},
            {"nuOrdineNelProdotto", 2},
            {"txDescCompProdotto", "Fornitura"}});
    for (const auto &[part, order] : {std::pair{part1, 1}, std::pair{part2, 2}})
        insert(s,
               "Prod_Comp_Parti",
               {{"idParteComp", part},
                {"idCompProdotto", idOf(4, 1)},
                {"nuOrdineParteComp", order},
                {"txDescParteComp", QString("Parte %1").arg(order)},
                {"nuQuantitaParte", 1}});
    for (const auto &[list, item, value] :
         {std::tuple{base, item1, "10 m3/h"}, std::tuple{exportList, item2, "40 m"}})
        insert(s,
               "Prod_List_Scheda_Valori",
               {{"idListSchedaValore", NewGuidText()},
                {"idProdListino", list},
                {"idSchedaProdotto", sheet},
                {"idVoceScheda", item},
                {"txValoreVoceScheda", value}});
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", base}, {"idParteComp", part1}, {"nuQuantitaParte", 4}});
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", exportList},
            {"idParteComp", part2},
            {"txDescParteComp", "Parte per l'estero"}});
    for (const auto &[linked, order] : {std::pair{valve, 1}, std::pair{manual, 2}})
        insert(s,
               "Prod_Collegati",
               {{"idProdotto", pump},
                {"idProdCollegato", linked},
                {"nuOrdineCollegamento", order},
                {"nuQuantita", 2.5}});
    for (const auto &[id, n, blocked] : {std::tuple{quote, 1, 0}, std::tuple{blockedQuote, 2, 1}})
        insert(s,
               "Preventivi",
               {{"idPreventivo", id},
                {"nuAnnoPreventivo", 2026},
                {"nuPreventivo", n},
                {"nuRevisione", 1},
                {"txDescOggetto", "Impianto"},
                {"flBloccato", blocked}});
}

ProcCall add(const QString &q,
             const QString &line,
             const QString &product,
             const QString &list,
             double quantity = 1,
             bool linked = false)
{
    return ProcCall("AddProdottoToPreventivo",
                    {ProcArg::id(q),
                     ProcArg::id(line),
                     ProcArg::id(product),
                     list.isEmpty() ? ProcArg::null() : ProcArg::id(list),
                     ProcArg::number(quantity),
                     ProcArg::flag(linked),
                     ProcArg::text("LUCIA")});
}

QStringList column(const DataSet &rows, const char *name)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, name).toString();
    return out;
}

DataSet linesOf(Session &s, const QString &q)
{
    return s.callForRows(ProcCall("EstraiProdottiInPreventivo", {ProcArg::id(q)}));
}

// The line's sheet values by item order, and its sub-paragraph rows as "part|text|qty".
QStringList copyOf(Session &s, const QString &line)
{
    QStringList out;
    const DataSet values = s.query("SELECT v.txValoreVoceScheda FROM PrevDet_Scheda_Valori v "
                                   "JOIN Prod_Schede_Voci i ON i.idVoceScheda = v.idVoceScheda "
                                   "WHERE v.idPreventivoDet = ? ORDER BY i.nuOrdineVoceScheda",
                                   {line});
    for (int r = 0; r < values.rowCount(); ++r)
        out << values.value(r, 0).toString();
    const DataSet parts = s.query("SELECT idParteComp, txDescParteComp, nuQuantitaParte FROM "
                                  "PrevDet_Comp_Parti WHERE idPreventivoDet = ? ORDER BY "
                                  "idParteComp",
                                  {line});
    for (int r = 0; r < parts.rowCount(); ++r)
        out << QString("%1|%2|%3")
                   .arg(parts.value(r, 0).toString(),
                        parts.value(r, 1).toString(),
                        parts.value(r, 2).toString());
    return out;
}

} // namespace

class TestQuoteLines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerProcedures(); }
    void addCopiesListAndDescription_data() { test::TestDb::addEngineColumn(); }
    void addCopiesListAndDescription();
    void addRefusals_data() { test::TestDb::addEngineColumn(); }
    void addRefusals();
    void pickerSets_data() { test::TestDb::addEngineColumn(); }
    void pickerSets();
    void moveAndRemoveKeepPositions_data() { test::TestDb::addEngineColumn(); }
    void moveAndRemoveKeepPositions();
    void editedLineAndChangeOfList_data() { test::TestDb::addEngineColumn(); }
    void editedLineAndChangeOfList();
    void addFailingHalfWayChangesNothing_data() { test::TestDb::addEngineColumn(); }
    void addFailingHalfWayChangesNothing();
    void amountsToTheCent_data() { test::TestDb::addEngineColumn(); }
    void amountsToTheCent();
    void lineReadForSavingLocksItsQuoteFirst();
};

void TestQuoteLines::addCopiesListAndDescription()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    s->call(add(quote, idOf(6, 1), pump, base));
    s->call(add(quote, idOf(6, 2), valve, valveList, 2.5, true));
    s->call(add(quote, idOf(6, 3), manual, QString()));
    const DataSet lines = linesOf(*s, quote);
    QCOMPARE(column(lines, "idPreventivoDet"), (QStringList{idOf(6, 1), idOf(6, 2), idOf(6, 3)}));
    QCOMPARE(column(lines, "nuOrdinamento"), (QStringList{"1", "2", "3"}));
    QCOMPARE(column(lines, "txCodProdotto"), (QStringList{"PCM-032", "VSO-015", "DOC-001"}));
    // Code and description of the list only for a product with several lists.
    QCOMPARE(column(lines, "txCodListino"), (QStringList{"BASE", "", ""}));
    QCOMPARE(column(lines, "vlListino"), (QStringList{"100", "40", ""}));
    QCOMPARE(column(lines, "vlImporto"), (QStringList{"100", "40", ""}));
    QCOMPARE(column(lines, "nuMaxPercSconto"), (QStringList{"10", "10", ""}));
    QCOMPARE(column(lines, "nuQuantita"), (QStringList{"1", "2.5", "1"}));
    QCOMPARE(column(lines, "flAccessorio"), (QStringList{"0", "1", "0"}));
    QCOMPARE(column(lines, "flDocumentazione"), (QStringList{"0", "0", "1"}));
    QCOMPARE(column(lines, "flProdottoAttivo"), (QStringList{"1", "1", "1"}));
    QVERIFY(lines.fieldIndex("imgCopertina") >= 0);

    // One value row per sheet item with the list's value; the list's own quantities.
    QCOMPARE(copyOf(*s, idOf(6, 1)), (QStringList{"10 m3/h", "", part1 + "||4"}));
    QCOMPARE(copyOf(*s, idOf(6, 3)), QStringList());
    s->call(add(quote, idOf(6, 4), pump, QString()));
    QCOMPARE(copyOf(*s, idOf(6, 4)), (QStringList{"", ""}));

    // The line's description reads its own copy.
    DataSet tree = s->callForRows(ProcCall("EstraiAllDettagliProdotto",
                                           {ProcArg::id(idOf(6, 1)),
                                            ProcArg::flag(true),
                                            ProcArg::flag(false),
                                            ProcArg::flag(false),
                                            ProcArg::flag(false),
                                            ProcArg::flag(false),
                                            ProcArg::flag(false)}));
    QVERIFY(tree.locate("idNodo", part1));
    QCOMPARE(tree.fieldValue("nuQuantita").toInt(), 4);
    QCOMPARE(tree.fieldValue("flAttivo").toInt(), 1);

    // A sub-paragraph the product switched off stays off in a line that takes the list's
    // quantity for it.
    s->execute("UPDATE Prod_Comp_Parti SET flParteCompAttiva = 0 WHERE idParteComp = ?", {part1});
    s->call(add(quote, idOf(6, 5), pump, base));
    tree = s->callForRows(ProcCall("EstraiAllDettagliProdotto",
                                   {ProcArg::id(idOf(6, 5)),
                                    ProcArg::flag(true),
                                    ProcArg::flag(false),
                                    ProcArg::flag(false),
                                    ProcArg::flag(false),
                                    ProcArg::flag(false),
                                    ProcArg::flag(false)}));
    QVERIFY(tree.locate("idNodo", part1));
    QCOMPARE(tree.fieldValue("nuQuantita").toInt(), 4);
    QCOMPARE(tree.fieldValue("flAttivo").toInt(), 0);
}

void TestQuoteLines::addRefusals()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    s->call(add(quote, idOf(6, 1), pump, base));
    const QList<std::pair<const char *, ProcCall>> refused = {
        {"blocked quote", add(blockedQuote, idOf(6, 2), pump, base)},
        {"unknown quote", add(idOf(5, 9), idOf(6, 2), pump, base)},
        {"line id taken", add(quote, idOf(6, 1), pump, base)},
        {"inactive product", add(quote, idOf(6, 2), retired, QString())},
        {"unknown product", add(quote, idOf(6, 2), idOf(1, 9), QString())},
        {"inactive list", add(quote, idOf(6, 2), pump, oldList)},
        {"list of another product", add(quote, idOf(6, 2), pump, valveList)},
        {"no quantity", add(quote, idOf(6, 2), pump, base, 0)},
        {"negative quantity", add(quote, idOf(6, 2), pump, base, -1)},
    };
    const auto before = tableCounts(*s);
    for (const auto &[name, call] : refused) {
        bool thrown = false;
        try {
            s->call(call);
        } catch (const DbError &) {
            thrown = true;
        }
        QVERIFY2(thrown, name);
    }
    QCOMPARE(tableCounts(*s), before);
}

void TestQuoteLines::pickerSets()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    const QList<DataSet> empty =
        s->call(ProcCall("EstraiProdottiForPreventivo", {ProcArg::integer(0)}));
    QCOMPARE(empty.size(), 3);
    const QList<QStringList> expectedColumns = {{"idProdotto",
                                                 "txProdotto",
                                                 "txDescProdotto",
                                                 "dtMaxOperation",
                                                 "flAccessorio",
                                                 "flDocumentazione"},
                                                {"idProdotto",
                                                 "idProdCollegato",
                                                 "nuOrdineCollegamento",
                                                 "txProdotto",
                                                 "flAccessorio",
                                                 "flDocumentazione",
                                                 "idProdListino",
                                                 "nuQuantita",
                                                 "flImportaInPrev"},
                                                {"idProdotto",
                                                 "idProdListino",
                                                 "txCodListino",
                                                 "txDescListino",
                                                 "vlListino",
                                                 "nuMaxPercSconto",
                                                 "vlMaxSconto"}};
    for (int set = 0; set < 3; ++set) {
        QCOMPARE(empty.at(set).rowCount(), 0);
        for (const QString &name : expectedColumns.at(set))
            QVERIFY2(empty.at(set).fieldIndex(name) >= 0, qPrintable(name));
    }

    auto search = [&](const ProcArg &code,
                      const ProcArg &words,
                      const ProcArg &mode,
                      bool products,
                      bool accessories,
                      bool documentations) {
        return s->call(ProcCall("EstraiProdottiForPreventivo",
                                {ProcArg::integer(1),
                                 code,
                                 words,
                                 mode,
                                 ProcArg::flag(products),
                                 ProcArg::flag(accessories),
                                 ProcArg::flag(documentations)}));
    };
    const QList<std::tuple<const char *, QList<DataSet>, QStringList>> cases = {
        {"all kinds, inactive left out",
         search(ProcArg::null(), ProcArg::null(), ProcArg::null(), true, true, true),
         {manual, pump, valve}},
        {"main products",
         search(ProcArg::null(), ProcArg::null(), ProcArg::null(), true, false, false),
         {pump}},
        {"accessories",
         search(ProcArg::null(), ProcArg::null(), ProcArg::null(), false, true, false),
         {valve}},
        {"code",
         search(ProcArg::text("vso"), ProcArg::null(), ProcArg::null(), true, true, true),
         {valve}},
        {"every word",
         search(ProcArg::null(), ProcArg::text("pomp manu"), ProcArg::integer(0), true, true, true),
         {manual}},
        {"any word",
         search(ProcArg::null(),
                ProcArg::text("valvola manuale"),
                ProcArg::integer(1),
                true,
                true,
                true),
         {manual, valve}},
        {"no kind",
         search(ProcArg::null(), ProcArg::null(), ProcArg::null(), false, false, false),
         {}},
    };
    for (const auto &[name, sets, expected] : cases)
        QVERIFY2(column(sets.at(0), "idProdotto") == expected, name);

    const QList<DataSet> pumps =
        search(ProcArg::text("PCM"), ProcArg::null(), ProcArg::null(), true, true, true);
    const DataSet linked = pumps.at(1);
    QCOMPARE(column(linked, "idProdCollegato"), (QStringList{valve, manual}));
    // The valve's only list is proposed; documentation gets none.
    QCOMPARE(column(linked, "idProdListino"), (QStringList{valveList, ""}));
    QCOMPARE(column(linked, "nuQuantita"), (QStringList{"2.5", "2.5"}));
    QCOMPARE(column(linked, "flImportaInPrev"), (QStringList{"0", "0"}));
    QCOMPARE(column(linked, "txProdotto").first(), QString("VSO-015 - Valvola a sfera"));
    // Active lists of the listed product only.
    QCOMPARE(column(pumps.at(2), "idProdListino"), (QStringList{exportList, base}));
}

void TestQuoteLines::moveAndRemoveKeepPositions()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    for (int n = 1; n <= 4; ++n)
        s->call(add(quote, idOf(6, n), pump, QString()));
    auto move = [&](int line, int from, int to) {
        return column(s->callForRows(ProcCall("MovePreventivoDettaglio",
                                              {ProcArg::id(quote),
                                               ProcArg::id(idOf(6, line)),
                                               ProcArg::integer(from),
                                               ProcArg::integer(to),
                                               ProcArg::text("LUCIA")})),
                      "idPreventivoDet");
    };
    const QString a = idOf(6, 1), b = idOf(6, 2), c = idOf(6, 3), d = idOf(6, 4);
    QCOMPARE(move(1, 1, 3), (QStringList{b, c, a, d}));
    QCOMPARE(move(4, 4, 1), (QStringList{d, b, c, a}));
    QCOMPARE(move(2, 2, 99), (QStringList{d, c, a, b}));
    QCOMPARE(move(2, 4, 0), (QStringList{b, d, c, a}));
    const DataSet after = s->callForRows(ProcCall(
        "DelPreventivoDettaglio",
        {ProcArg::id(quote), ProcArg::id(d), ProcArg::integer(2), ProcArg::text("LUCIA")}));
    QCOMPARE(column(after, "idPreventivoDet"), (QStringList{b, c, a}));
    QCOMPARE(column(after, "nuOrdinamento"), (QStringList{"1", "2", "3"}));
    QCOMPARE(s->query("SELECT COUNT(*) FROM PrevDet_Scheda_Valori WHERE idPreventivoDet = ?", {d})
                 .value(0, 0)
                 .toInt(),
             0);
    // Gone already, and a blocked quote: refused, nothing moves.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall(
            "DelPreventivoDettaglio",
            {ProcArg::id(quote), ProcArg::id(d), ProcArg::integer(2), ProcArg::text("LUCIA")})));
    s->execute("UPDATE Preventivi SET flBloccato = 1 WHERE idPreventivo = ?", {quote});
    QVERIFY_THROWS_EXCEPTION(DbError, move(1, 3, 1));
    QCOMPARE(column(linesOf(*s, quote), "idPreventivoDet"), (QStringList{b, c, a}));
}

void TestQuoteLines::editedLineAndChangeOfList()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    const QString line = idOf(6, 1);
    s->call(add(quote, line, pump, base));
    s->execute("UPDATE PrevDet_Comp_Parti SET flAttivo = 0 WHERE idPreventivoDet = ?", {line});

    EditableResult row =
        EditableResult::fromProcedure(*s, ProcCall("DatiPreventivoDet", {ProcArg::id(line)}));
    QStringList names;
    for (const FieldDef &f : row.rows().fields())
        names << f.name;
    QCOMPARE(names,
             (QStringList{"idPreventivoDet",
                          "idProdListino",
                          "txCodListino",
                          "txDescListino",
                          "vlListino",
                          "nuMaxPercSconto",
                          "vlMaxSconto",
                          "vlImporto",
                          "nuQuantita",
                          "flAccessorio",
                          "flServizio",
                          "flDocInFondo",
                          "flProdottoAttivo",
                          "txUtenteMod",
                          "dtMod"}));

    // The window posts the new list's values, then the line's copy follows the list.
    {
        ScopedTransaction t(*s);
        row.rows().setValue(0, "idProdListino", exportList);
        row.rows().setValue(0, "txCodListino", "EXPORT");
        row.rows().setValue(0, "vlListino", 150.5);
        row.rows().setValue(0, "vlImporto", 140.0);
        row.post();
        s->call(ProcCall("UpdateChangeOfListino",
                         {ProcArg::id(line), ProcArg::text(exportList), ProcArg::text("LUCIA")}));
        t.commit();
    }
    QCOMPARE(copyOf(*s, line),
             (QStringList{"", "40 m", part1 + "||", part2 + "|Parte per l'estero|"}));
    QCOMPARE(s->query("SELECT flAttivo FROM PrevDet_Comp_Parti WHERE idParteComp = ?", {part1})
                 .value(0, 0)
                 .toInt(),
             0);
    s->call(ProcCall("UpdateChangeOfListino",
                     {ProcArg::id(line), ProcArg::text(""), ProcArg::text("LUCIA")}));
    QCOMPARE(copyOf(*s, line), (QStringList{"", "", part1 + "||", part2 + "||"}));
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("UpdateChangeOfListino",
                         {ProcArg::id(line), ProcArg::text(valveList), ProcArg::text("LUCIA")})));

    // Blocked: neither the editable line nor the procedure change anything.
    s->call(ProcCall("ChangeBloccoPreventivo",
                     {ProcArg::id(quote), ProcArg::flag(true), ProcArg::text("LUCIA")}));
    EditableResult again =
        EditableResult::fromProcedure(*s, ProcCall("DatiPreventivoDet", {ProcArg::id(line)}));
    again.rows().setValue(0, "nuQuantita", 3.0);
    QVERIFY_THROWS_EXCEPTION(DbError, again.post());
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("UpdateChangeOfListino",
                         {ProcArg::id(line), ProcArg::text(base), ProcArg::text("LUCIA")})));
    QCOMPARE(linesOf(*s, quote).value(0, "nuQuantita").toDouble(), 1.0);
}

void TestQuoteLines::addFailingHalfWayChangesNothing()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    failOnInsert(*s, "PrevDet_Comp_Parti");
    const auto before = tableCounts(*s);
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(add(quote, idOf(6, 1), pump, base)));
    QCOMPARE(tableCounts(*s), before);
    QVERIFY(!s->inTransaction());
}

// Lists priced with a third decimal, as a real column may hold them: every line is
// written to the cent, so the quote's total is the sum of the rounded amounts.
void TestQuoteLines::amountsToTheCent()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    qint64 expectedCents = 0;
    {
        ScopedTransaction t(*s);
        for (int n = 1; n <= 500; ++n) {
            // A third decimal, never a 5: a half cent rounds by the decimal text on one
            // engine and by the binary product on the other.
            int thousandths = n * 1013 + (n % 7) * 4;
            thousandths += thousandths % 10 == 5 ? 1 : 0;
            const double amount = thousandths / 1000.0;
            s->execute("UPDATE Prod_Listini SET vlListino = ? WHERE idProdListino = ?",
                       {amount, valveList});
            s->call(add(quote, idOf(7, n), valve, valveList));
            expectedCents += qRound64(RoundDecimals(2, amount) * 100);
        }
        t.commit();
    }
    const DataSet total =
        s->query("SELECT SUM(vlImporto), COUNT(*), SUM(CASE WHEN vlImporto * 100 <> "
                 "ROUND(vlImporto * 100) THEN 1 ELSE 0 END) FROM Preventivo_Dettaglio WHERE "
                 "idPreventivo = ?",
                 {quote});
    QCOMPARE(total.value(0, 1).toInt(), 500);
    QCOMPARE(qRound64(total.value(0, 0).toDouble() * 100), expectedCents);
    if (engine == Engine::PostgreSQL)
        QCOMPARE(total.value(0, 2).toInt(), 0);
}

// A line's row read inside a saving transaction locks its quote before the line itself is
// locked by the post, the order every procedure on the lines keeps: posting a line while
// another workstation removes the quote or adds a line must make one wait, not deadlock.
void TestQuoteLines::lineReadForSavingLocksItsQuoteFirst()
{
    QV_TEST_DATABASE(db, Engine::PostgreSQL);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    const QString line = idOf(6, 1);
    s->call(add(quote, line, pump, base));
    auto other = db.newSession();
    const QString tryLock = QStringLiteral(
        "SELECT idPreventivo FROM Preventivi WHERE idPreventivo = ? FOR UPDATE NOWAIT");

    // A read outside a transaction holds nothing.
    EditableResult::fromProcedure(*s, ProcCall("DatiPreventivoDet", {ProcArg::id(line)}));
    QCOMPARE(other->query(tryLock, {quote}).rowCount(), 1);

    ScopedTransaction t(*s);
    EditableResult row =
        EditableResult::fromProcedure(*s, ProcCall("DatiPreventivoDet", {ProcArg::id(line)}));
    bool locked = false;
    try {
        other->query(tryLock, {quote});
    } catch (const DbError &e) {
        locked = e.nativeCode() == QLatin1String("55P03"); // lock not available
    }
    QVERIFY(locked);
    row.rows().setValue(0, "vlImporto", 99.0);
    row.post();
    t.commit();
    QCOMPARE(other->query(tryLock, {quote}).rowCount(), 1);
}

QTEST_GUILESS_MAIN(TestQuoteLines)
#include "tst_quotelines.moc"
