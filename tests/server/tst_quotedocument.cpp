// A quote line's own description through the session, on both engines: the texts and
// quantities of its sub-paragraphs, its sheet values (rows made on demand, edited and
// posted back), and the refusal of every change once the quote is blocked.

#include <QImage>
#include <QTest>

#include <DbError.h>
#include <EditableResult.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::server;

namespace {

// Builds brace-wrapped GUID-shaped text from a group and a serial, both zero-padded in decimal.
// For example, idOf(3, 11) gives "{00000003-0000-0000-0000-000000000011}". The group keeps kinds
// of rows apart, so ids never collide across tables within a test.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// Writes one row with a `?` placeholder per value. Columns and values line up because
// `QVariantMap::keys()` and `values()` both follow the map's sorted key order.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// A pump with list BASE (value of item 1, quantity 4 of sub-paragraph 1), a sheet of two
// items, a paragraph with two sub-paragraphs (the second disabled); a valve with a
// sub-paragraph of its own. One open quote and one blocked quote, each with a pump line.
const QString pump = idOf(1, 1);
// Every fixture id is fixed text from idOf, so assertions can compare returned ids directly with
// these constants.
const QString valve = idOf(1, 2);
const QString base = idOf(2, 1);
const QString sheet = idOf(3, 1);
const QString item1 = idOf(3, 11);
const QString item2 = idOf(3, 12);
const QString part1 = idOf(4, 11);
const QString part2 = idOf(4, 12);
const QString valvePart = idOf(4, 21);
const QString quote = idOf(5, 1);
const QString blockedQuote = idOf(5, 2);
const QString line = idOf(6, 1);
const QString blockedLine = idOf(6, 2);

// Builds the shared fixture: two products, the pump's list with one sheet value and one quantity
// override, sheet items, components with their parts, and two quotes that each have a pump line.
// Tests must call `migrate` on the session first so the tables exist.
void insertFixture(Session &s)
{
    // Code and description get the same text, so "PCM-032" later turns up in document rows as the
    // pump's node description.
    for (const auto &[id, code] : {std::pair{pump, "PCM-032"}, std::pair{valve, "VSO-015"}})
        insert(
            s, "Prodotti", {{"idProdotto", id}, {"txCodProdotto", code}, {"txDescProdotto", code}});
    insert(s,
           "Prod_Listini",
           {{"idProdListino", base},
            {"idProdotto", pump},
            {"txCodListino", "BASE"},
            {"vlListino", 100.0}});
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", sheet},
            {"idProdotto", pump},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati"}});
    // Item 2 comes first in the sheet although it was made second.
    for (const auto &[item, order] : {std::pair{item1, 2}, std::pair{item2, 1}})
        insert(s,
               "Prod_Schede_Voci",
               {{"idVoceScheda", item},
                {"idSchedaProdotto", sheet},
                {"nuOrdineVoceScheda", order},
                {"txDescVoceScheda", QString("Voce %1").arg(order)}});
    // One component per product, both given order 2 and the description "Fornitura", which the
    // summary shows for the pump.
    for (const auto &[comp, owner] : {std::pair{idOf(4, 1), pump}, std::pair{idOf(4, 2), valve}})
        insert(s,
               "Prod_Componenti",
               {{"idCompProdotto", comp},
                {"idProdotto", owner},
                {"nuOrdineNelProdotto", 2},
                {"txDescCompProdotto", "Fornitura"}});
    // Each tuple gives part id, component, order, and active flag. Every part gets product
    // quantity 1; only `part2` is inactive, and `valvePart` hangs off the valve's component, so it
    // is foreign to a pump line.
    for (const auto &[part, comp, order, active] : {std::tuple{part1, idOf(4, 1), 1, 1},
                                                    std::tuple{part2, idOf(4, 1), 2, 0},
                                                    std::tuple{valvePart, idOf(4, 2), 1, 1}})
        insert(s,
               "Prod_Comp_Parti",
               {{"idParteComp", part},
                {"idCompProdotto", comp},
                {"nuOrdineParteComp", order},
                {"txDescParteComp", QString("Parte %1").arg(order)},
                {"nuQuantitaParte", 1},
                {"flParteCompAttiva", active}});
    // The list's only sheet value goes to `item1` (shown as "Voce 2"), so `item2` starts with an
    // empty value on every line.
    insert(s,
           "Prod_List_Scheda_Valori",
           {{"idListSchedaValore", NewGuidText()},
            {"idProdListino", base},
            {"idSchedaProdotto", sheet},
            {"idVoceScheda", item1},
            {"txValoreVoceScheda", "10 m3/h"}});
    // Overrides `part1`'s quantity to 4 for list BASE. `part2` has no override, so it falls back
    // to the product quantity of 1.
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", base}, {"idParteComp", part1}, {"nuQuantitaParte", 4}});
    // Both quotes are inserted unblocked and get their pump line from the procedure; the second
    // quote is blocked only after the loop, so its line exists when it is blocked.
    for (const auto &[id, n, l] :
         {std::tuple{quote, 1, line}, std::tuple{blockedQuote, 2, blockedLine}}) {
        insert(s,
               "Preventivi",
               {{"idPreventivo", id},
                {"nuAnnoPreventivo", 2026},
                {"nuPreventivo", n},
                {"nuRevisione", 1},
                {"flBloccato", 0}});
        s.call(ProcCall("AddProdottoToPreventivo",
                        {ProcArg::id(id),
                         ProcArg::id(l),
                         ProcArg::id(pump),
                         ProcArg::id(base),
                         ProcArg::number(1),
                         ProcArg::flag(false),
                         ProcArg::text("LUCIA")}));
    }
    s.execute("UPDATE Preventivi SET flBloccato = 1 WHERE idPreventivo = ?", {blockedQuote});
}

// Builds the part-update call for line `l` and part `part`. The quantity goes as text through
// `ProcArg::typed`, which lets the tests pass "" and "-2" as well as numbers. The last argument is
// the user recorded on the row.
ProcCall updatePart(const QString &l, const QString &part, const QString &text, const QString &qty)
{
    return ProcCall("UpdatePrevDetParte",
                    {ProcArg::id(l),
                     ProcArg::id(part),
                     ProcArg::text(text),
                     ProcArg::typed(qty),
                     ProcArg::text(""),
                     ProcArg::text("LUCIA")});
}

// Returns "description|quantity" from the first row of the line's part data. For example, the
// fixture's `part1` on `line` gives "Parte 1|4".
QString partOf(Session &s, const QString &l, const QString &part)
{
    const DataSet row =
        s.callForRows(ProcCall("DatiPrevDetParteComp", {ProcArg::id(l), ProcArg::id(part)}));
    return QString("%1|%2").arg(row.value(0, "txDescParteComp").toString(),
                                row.value(0, "nuQuantitaParte").toString());
}

// The line's sheet as "item=value" in grid order.
QStringList sheetOf(Session &s, const QString &l)
{
    // Always reads the fixture's pump sheet. With the fixture alone, this yields "Voce 1=" then
    // "Voce 2=10 m3/h", because only `item1` has a value.
    const DataSet rows =
        s.callForRows(ProcCall("EstraiPrevDetSchedaValori", {ProcArg::id(l), ProcArg::id(sheet)}));
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QString("%1=%2").arg(rows.value(r, "txDescVoceScheda").toString(),
                                    rows.value(r, "txValoreVoceScheda").toString());
    return out;
}

} // namespace

// Runs each quote-document test against the fixture built above; every test that has a `_data`
// slot gets a fresh database per engine row, so no test sees rows written by another.
class TestQuoteDocument : public QObject
{
    Q_OBJECT
private slots:
    // Procedures are registered once before any test, and every `s->call` and `callForRows` below
    // relies on that.
    void initTestCase() { registerProcedures(); }
    // Each `_data` slot adds the engine column, so `QFETCH(Engine, engine)` runs the paired test
    // once per engine.
    void partsOfALine_data() { test::TestDb::addEngineColumn(); }
    void partsOfALine();
    void sheetValuesOfALine_data() { test::TestDb::addEngineColumn(); }
    void sheetValuesOfALine();
    void blockedQuoteRefusesChanges_data() { test::TestDb::addEngineColumn(); }
    void blockedQuoteRefusesChanges();
    void blockAfterExport_data() { test::TestDb::addEngineColumn(); }
    void blockAfterExport();
    void activeLayoutsInOrder_data() { test::TestDb::addEngineColumn(); }
    void activeLayoutsInOrder();
    void coverAndSummary_data() { test::TestDb::addEngineColumn(); }
    void coverAndSummary();
    void documentRows_data() { test::TestDb::addEngineColumn(); }
    void documentRows();
    void demoLayouts_data() { test::TestDb::addEngineColumn(); }
    void demoLayouts();
};

// Checks reading and editing a line's part: the list quantity beats the product's, text is
// trimmed, and zero is a valid quantity. A row of the line's own holds the change. Bad input must
// raise DbError and leave the stored values unchanged.
void TestQuoteDocument::partsOfALine()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // The list's quantity, else the product's.
    QCOMPARE(partOf(*s, line, part1), QString("Parte 1|4"));
    // `part2` has no list override, so it shows the product quantity 1 even though the part is
    // disabled.
    QCOMPARE(partOf(*s, line, part2), QString("Parte 2|1"));

    // The surrounding spaces are sent on purpose; the next assertion expects the stored text
    // trimmed to "Parte su misura".
    s->call(updatePart(line, part2, "  Parte su misura ", "7"));
    QCOMPARE(partOf(*s, line, part2), QString("Parte su misura|7"));
    // Zero is accepted; only the negative and empty quantities below are refused.
    s->call(updatePart(line, part2, "Parte d'angolo", "0"));
    QCOMPARE(partOf(*s, line, part2), QString("Parte d'angolo|0"));
    // The row made for the line keeps the sub-paragraph disabled, as the line showed it.
    const DataSet own = s->query("SELECT flAttivo, txUtenteIn, txUtenteMod FROM "
                                 "PrevDet_Comp_Parti WHERE idPreventivoDet = ? AND idParteComp = ?",
                                 {line, part2});
    QCOMPARE(own.rowCount(), 1);
    QCOMPARE(own.value(0, 0).toInt(), 0);
    QCOMPARE(own.value(0, 2).toString(), QString("LUCIA"));

    // Refused: a sub-paragraph of another product, a negative or missing quantity, an
    // unknown line. None of them changes the line.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(updatePart(line, valvePart, "x", "1")));
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(updatePart(line, part2, "x", "-2")));
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(updatePart(line, part2, "x", "")));
    // idOf(6, 9) was never inserted, so this line id is unknown.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(updatePart(idOf(6, 9), part2, "x", "1")));
    // Reading a part of another product fails too, not just writing it.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        s->call(ProcCall("DatiPrevDetParteComp", {ProcArg::id(line), ProcArg::id(valvePart)})));
    // After five refused calls, the last accepted edit is still what the line shows.
    QCOMPARE(partOf(*s, line, part2), QString("Parte d'angolo|0"));
}

// Checks the line's sheet values: the read call lists existing values, and the editing call adds
// rows for new items without duplicates. Posted edits come back through the read call, and a sheet
// from another product is refused.
void TestQuoteDocument::sheetValuesOfALine()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);

    // At this point the sheet has only the fixture items, before the third item is added.
    QCOMPARE(sheetOf(*s, line), (QStringList{"Voce 1=", "Voce 2=10 m3/h"}));

    // An item added to the product after the line was made gets its row when the sheet is
    // opened for editing, and the rows come in the grid's order.
    insert(*s,
           "Prod_Schede_Voci",
           {{"idVoceScheda", idOf(3, 13)},
            {"idSchedaProdotto", sheet},
            {"nuOrdineVoceScheda", 3},
            {"txDescVoceScheda", "Voce 3"}});
    // Opening the sheet through the editing procedure is what makes the missing row for the new
    // item, so reading beforehand would show only the fixture items.
    EditableResult rows = EditableResult::fromProcedure(
        *s, ProcCall("DatiPrevDetSchedaValori", {ProcArg::id(line), ProcArg::id(sheet)}));
    QCOMPARE(rows.rows().rowCount(), 3);
    // Rows follow the item order, not creation order: `item2` (order 1), then `item1` (order 2),
    // then the new item (order 3).
    QCOMPARE(rows.rows().value(0, "idVoceScheda").toString(), item2);
    QCOMPARE(rows.rows().value(1, "idVoceScheda").toString(), item1);
    QCOMPARE(rows.rows().value(2, "idVoceScheda").toString(), idOf(3, 13));

    // Row 0 is `item2`, the item described as "Voce 1", so after `post()` the read call shows
    // "Voce 1=40 m".
    rows.rows().setValue(0, "txValoreVoceScheda", "40 m");
    rows.rows().setValue(0, "txUtenteMod", "LUCIA");
    rows.post();
    QCOMPARE(sheetOf(*s, line), (QStringList{"Voce 1=40 m", "Voce 2=10 m3/h", "Voce 3="}));
    // Opening again makes no second row.
    EditableResult again = EditableResult::fromProcedure(
        *s, ProcCall("DatiPrevDetSchedaValori", {ProcArg::id(line), ProcArg::id(sheet)}));
    // Still three rows, so re-opening added nothing for items that already have a row.
    QCOMPARE(again.rows().rowCount(), 3);

    // A sheet of another product is refused on both calls.
    insert(*s,
           "Prod_Schede",
           {{"idSchedaProdotto", idOf(3, 2)},
            {"idProdotto", valve},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Altro"}});
    for (const char *name : {"EstraiPrevDetSchedaValori", "DatiPrevDetSchedaValori"})
        QVERIFY_THROWS_EXCEPTION(
            DbError, s->call(ProcCall(name, {ProcArg::id(line), ProcArg::id(idOf(3, 2))})));
}

// Checks that a blocked quote refuses changes: the part update fails with a message mentioning the
// block, and opening the sheet for editing fails as well. Row counts taken before and after prove
// neither attempt wrote anything.
void TestQuoteDocument::blockedQuoteRefusesChanges()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // Counts are taken after the fixture, so the comparison below catches any row created by the
    // refused calls, including rows made on demand.
    const qint64 partRows =
        s->query("SELECT COUNT(*) FROM PrevDet_Comp_Parti").value(0, 0).toLongLong();
    const qint64 valueRows =
        s->query("SELECT COUNT(*) FROM PrevDet_Scheda_Valori").value(0, 0).toLongLong();

    try {
        s->call(updatePart(blockedLine, part2, "x", "3"));
        QFAIL("a blocked quote took a change");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains("bloccato"), qPrintable(e.message()));
    }
    // Opening for editing is refused here, while the plain read call below still works on the same
    // blocked line.
    QVERIFY_THROWS_EXCEPTION(
        DbError,
        EditableResult::fromProcedure(
            *s,
            ProcCall("DatiPrevDetSchedaValori", {ProcArg::id(blockedLine), ProcArg::id(sheet)})));
    QCOMPARE(s->query("SELECT COUNT(*) FROM PrevDet_Comp_Parti").value(0, 0).toLongLong(),
             partRows);
    QCOMPARE(s->query("SELECT COUNT(*) FROM PrevDet_Scheda_Valori").value(0, 0).toLongLong(),
             valueRows);
    // Reading is still allowed.
    QCOMPARE(partOf(*s, blockedLine, part2), QString("Parte 2|1"));
    QCOMPARE(sheetOf(*s, blockedLine), (QStringList{"Voce 1=", "Voce 2=10 m3/h"}));
}

// Checks blocking a quote: the procedure returns the new state and the expiry, and blocking twice
// keeps the first blocker. A quote without a number, or an unknown id, is refused without being
// blocked.
void TestQuoteDocument::blockAfterExport()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // The expected expiry is derived from the server's date, not the test machine's, so the
    // comparison holds even if the two clocks disagree.
    const QDate today = s->ReadServerTime().date();
    // This quote has a fixed expiry and also a day count of 60. The assertions below expect the
    // day count ignored and the stored date kept.
    const QString fixedQuote = idOf(5, 3);
    const QString unnumbered = idOf(5, 4);
    insert(*s,
           "Preventivi",
           {{"idPreventivo", fixedQuote},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 3},
            {"nuRevisione", 1},
            {"flScadenzaFissa", 1},
            {"dtScadenza", "2030-01-31T00:00:00.000"},
            {"nuGGScadDalBlocco", 60}});
    // Only id and revision are set, so this quote has no year or number.
    insert(*s, "Preventivi", {{"idPreventivo", unnumbered}, {"nuRevisione", 1}});
    // Gives the open fixture quote a 30-day expiry. For example, if the server date is D, the
    // expected expiry after blocking is D plus 30 days.
    s->execute("UPDATE Preventivi SET nuGGScadDalBlocco = 30 WHERE idPreventivo = ?", {quote});
    // Sets the blocked quote's blocker directly, so that a second block attempt can be shown to
    // leave it unchanged.
    s->execute("UPDATE Preventivi SET dtBlocco = '2026-01-02T00:00:00.000', txUtenteBlocco = "
               "'PIERO' WHERE idPreventivo = ?",
               {blockedQuote});

    // Blocks quote `q` for the test user and returns the result rows, whose first row carries the
    // state and expiry columns read below.
    auto block = [&](const QString &q) {
        return s->callForRows(
            ProcCall("BloccaPreventivo", {ProcArg::id(q), ProcArg::text("LUCIA")}));
    };
    // Days-based expiry: counted from today; a fixed one stays.
    const DataSet open = block(quote);
    QCOMPARE(open.value(0, "StatoOp").toString(), QString("OK_BLOCCO"));
    QCOMPARE(open.value(0, "nuGGScadDalBlocco").toInt(), 30);
    QCOMPARE(open.value(0, "flScadenzaFissa").toInt(), 0);
    QCOMPARE(open.value(0, "dtScadenza").toDateTime().date(), today.addDays(30));
    const DataSet fixed = block(fixedQuote);
    QCOMPARE(fixed.value(0, "StatoOp").toString(), QString("OK_BLOCCO"));
    QCOMPARE(fixed.value(0, "flScadenzaFissa").toInt(), 1);
    QCOMPARE(fixed.value(0, "dtScadenza").toDateTime().date(), QDate(2030, 1, 31));
    // Ordered by number: `quote` is number 1 and `fixedQuote` number 3, so row 0 is the open quote
    // and row 1 the fixed one.
    const DataSet state = s->query("SELECT flBloccato, txUtenteBlocco FROM Preventivi WHERE "
                                   "idPreventivo IN (?, ?) ORDER BY nuPreventivo",
                                   {quote, fixedQuote});
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(state.value(r, 0).toInt(), 1);
        QCOMPARE(state.value(r, 1).toString(), QString("LUCIA"));
    }
    // The line of a quote blocked now takes no further change.
    QVERIFY_THROWS_EXCEPTION(DbError, s->call(updatePart(line, part2, "x", "3")));

    // Already blocked: another state, and who blocked it first stays.
    QCOMPARE(block(blockedQuote).value(0, "StatoOp").toString(), QString("GIA_BLOCCATO"));
    // The blocker set before the test survives the repeated block.
    QCOMPARE(
        s->query("SELECT txUtenteBlocco FROM Preventivi WHERE idPreventivo = ?", {blockedQuote})
            .value(0, 0)
            .toString(),
        QString("PIERO"));
    // Without a number, or unknown: refused, nothing blocked.
    QVERIFY_THROWS_EXCEPTION(DbError, block(unnumbered));
    // idOf(5, 9) was never inserted.
    QVERIFY_THROWS_EXCEPTION(DbError, block(idOf(5, 9)));
    QCOMPARE(s->query("SELECT flBloccato FROM Preventivi WHERE idPreventivo = ?", {unnumbered})
                 .value(0, 0)
                 .toInt(),
             0);
}

// Checks that the layout list includes only active layouts, ordered by their order field, and
// exposes the columns the layout picker reads.
void TestQuoteDocument::activeLayoutsInOrder()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // Clears the table so only the three layouts inserted here can appear in the list.
    s->execute("DELETE FROM Rpt_Layout");
    for (const auto &[n, code, order, active] :
         {std::tuple{1, "STD", 2, 1}, std::tuple{2, "OLD", 1, 0}, std::tuple{3, "BREVE", 1, 1}})
        insert(*s,
               "Rpt_Layout",
               {{"idLayout", idOf(7, n)},
                {"txCodLayout", code},
                {"txDescLayout", QString("Layout %1").arg(code)},
                {"txNomeReport", QString("%1.rpt").arg(code)},
                {"nuOrdineLayout", order},
                {"flLayoutAttivo", active}});
    const DataSet rows = s->callForRows(ProcCall("EstraiLayouts", {}));
    QStringList codes;
    for (int r = 0; r < rows.rowCount(); ++r)
        codes << rows.value(r, "txCodLayout").toString();
    // "OLD" shares order 1 with "BREVE" but is inactive, so it is left out. "STD" comes last with
    // order 2.
    QCOMPARE(codes, (QStringList{"BREVE", "STD"}));
    // "imgLayout" must exist as a column even though no layout here stores an image.
    for (const char *name : {"idLayout", "txDescLayout", "txNomeReport", "imgLayout"})
        QVERIFY2(rows.fieldIndex(name) >= 0, name);
}

// Checks the cover data and the price summary for a quote with five lines and two company rows.
// The cover must carry the company, customer, and picture fields. The summary must carry the
// rounded totals, and it must flag a missing amount.
void TestQuoteDocument::coverAndSummary()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    const QString doc = idOf(5, 5);
    const QString manual = idOf(1, 3);
    insert(*s,
           "Prodotti",
           {{"idProdotto", manual},
            {"txCodProdotto", "DOC-001"},
            {"txDescProdotto", "Manuale"},
            {"flDocumentazione", 1}});
    // The picture bytes are plain text, not a real PNG; the cover only has to return the same
    // bytes.
    insert(*s, "Images", {{"idImage", idOf(8, 1)}, {"imgImage", QByteArray("PNG-POMPA")}});
    s->execute("UPDATE Prodotti SET idImage = ? WHERE idProdotto = ?", {idOf(8, 1), pump});
    s->execute("UPDATE Prod_Componenti SET flCompProdottoRiepilogo = 1, flCompProdottoAttivo = 1 "
               "WHERE idCompProdotto = ?",
               {idOf(4, 1)});
    insert(
        *s,
        "Clienti",
        {{"idCliente", idOf(9, 1)}, {"txDenominazione", "L'Artigiana"}, {"txLocalita", "Modena"}});
    insert(*s,
           "Preventivi",
           {{"idPreventivo", doc},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 5},
            {"nuRevisione", 2},
            {"txNuPreventivo", "5/2026 Rev. 2"},
            {"idCliente", idOf(9, 1)},
            {"txNotePreventivo", "Prezzi franco fabbrica"},
            {"flBloccato", 0}});
    // position, product, list, amount, quantity, accessory, printed, documentation last.
    const QList<std::tuple<int, QString, QVariant, QVariant, double, int, int, int>> lines = {
        {1, manual, QVariant(), QVariant(), 1, 0, 1, 1},
        {2, valve, 0.10, 0.10, 3, 1, 1, 0},
        {3, pump, 10.05, 9.05, 1.5, 0, 1, 0},
        {4, pump, 1000.0, 1000.0, 1, 0, 0, 0},
        {5, valve, 40.0, 33.33, 3, 0, 1, 0}};
    for (const auto &[n, product, list, amount, qty, accessory, printed, last] : lines)
        insert(*s,
               "Preventivo_Dettaglio",
               {{"idPreventivoDet", idOf(10, n)},
                {"idPreventivo", doc},
                {"nuOrdinamento", n},
                {"idProdotto", product},
                {"vlListino", list},
                {"vlImporto", amount},
                {"nuQuantita", qty},
                {"flAccessorio", accessory},
                {"flProdottoAttivo", printed},
                {"flDocInFondo", last}});
    // The cover box of the layout.
    insert(*s,
           "Rpt_Layout",
           {{"idLayout", idOf(7, 1)}, {"txCodLayout", "STD"}, {"flLayoutAttivo", 1}});
    // Only the S-sized box is given, so the cover's H-sized width is expected to be null.
    insert(
        *s,
        "Rpt_Layout_Img",
        {{"idLayout", idOf(7, 1)}, {"nuTipologia", 0}, {"IMGWidthS", 80.0}, {"IMGHeightS", 60.5}});

    // Two company rows: the document is headed by the first, as the company window shows.
    for (const auto &[n, name] : {std::pair{2, "Seconda S.r.l."}, std::pair{1, "Prima S.p.A."}})
        insert(*s,
               "Societa",
               {{"idSocieta", idOf(11, n)},
                {"txRagioneSociale", name},
                {"txIndirizzo", "Via Roma 1"},
                {"txCap", "20900"},
                {"txLocalita", "Monza"},
                {"txCodProvincia", "MB"},
                {"txPartitaIVA", "04127331082"},
                {"txTelefoni", "039 2315411"},
                {"txEmail", "info@prima.it"},
                {"txSitoWeb", "www.prima.it"}});
    s->execute("UPDATE Clienti SET txIndirizzo = ?, txCap = ?, txProvincia = ?, txPartitaIVA = ? "
               "WHERE idCliente = ?",
               {"Via Emilia 5", "41121", "MO", "01234567897", idOf(9, 1)});

    // The cover comes back as one row that merges company, customer, quote, picture, and box
    // columns.
    const DataSet cover = s->callForRows(ProcCall("EstraiCoverPreventivo", {ProcArg::id(doc)}));
    QCOMPARE(cover.rowCount(), 1);
    QStringList header;
    for (const char *column : {"txSocRagioneSociale",
                               "txSocIndirizzo",
                               "txSocCap",
                               "txSocLocalita",
                               "txSocProvincia",
                               "txSocPartitaIVA",
                               "txSocTelefoni",
                               "txSocEmail",
                               "txSocSitoWeb",
                               "txIndirizzo",
                               "txCap",
                               "txLocalita",
                               "txProvincia",
                               "txCliPartitaIVA",
                               "txNotePreventivo"})
        header << cover.value(0, column).toString();
    QCOMPARE(header,
             (QStringList{"Prima S.p.A.",
                          "Via Roma 1",
                          "20900",
                          "Monza",
                          "MB",
                          "04127331082",
                          "039 2315411",
                          "info@prima.it",
                          "www.prima.it",
                          "Via Emilia 5",
                          "41121",
                          "Modena",
                          "MO",
                          "01234567897",
                          "Prezzi franco fabbrica"}));
    // These columns only have to exist; the test gives them no values to compare.
    for (const char *column :
         {"dtPreventivo", "dtScadenza", "nuGGScadDalBlocco", "txSocCodiceFiscale", "txSocFax"})
        QVERIFY2(cover.fieldIndex(column) >= 0, column);
    QCOMPARE(cover.value(0, "txDenominazione").toString(), QString("L'Artigiana"));
    QCOMPARE(cover.value(0, "txNuPreventivo").toString(), QString("5/2026 Rev. 2"));
    QCOMPARE(cover.value(0, "nuRevisione").toInt(), 2);
    // The first printed main product's picture: the accessory valve before it does not count.
    QCOMPARE(cover.value(0, "imgCopertina").toByteArray(), QByteArray("PNG-POMPA"));
    QCOMPARE(cover.value(0, "IMGWidthS").toDouble(), 80.0);
    QCOMPARE(cover.value(0, "IMGHeightS").toDouble(), 60.5);
    QVERIFY(cover.value(0, "IMGWidthH").isNull());
    for (const char *flag : {"flPanorama", "flHorizontal", "flVertical", "flSquare", "flBloccato"})
        QCOMPARE(cover.value(0, flag).toInt(), 0);
    // A quote without a customer still has its cover; the window names the gap.
    QVERIFY(s->callForRows(ProcCall("EstraiCoverPreventivo", {ProcArg::id(quote)}))
                .value(0, "idCliente")
                .isNull());

    // Expects one summary row per printed line, each carrying the quote totals.
    const DataSet sum =
        s->callForRows(ProcCall("EstraiDettagliPreventivoRiepilogo", {ProcArg::id(doc)}));
    QStringList got;
    for (int r = 0; r < sum.rowCount(); ++r)
        got << QString("%1|%2|%3|%4|%5|%6")
                   .arg(sum.value(r, "nuOrdinamento").toInt())
                   .arg(sum.value(r, "vlTotListino").toString(),
                        sum.value(r, "vlSconto").toString(),
                        sum.value(r, "nuPercSconto").toString(),
                        sum.value(r, "vlTotRiga").toString(),
                        sum.value(r, "txCompRiepilogo").toString());
    // Not printed lines are left out, documentation at the end goes last; half cents round
    // up (1.5 x 9.05 = 13.575).
    QCOMPARE(got,
             (QStringList{"2|0.3|0|0|0.3|",
                          "3|15.08|1|9.95|13.58|Fornitura",
                          "5|120|6.67|16.68|99.99|",
                          "1|||||"}));
    // The totals come from the printed lines: 0.3 + 13.58 + 99.99 = 113.87 for amounts, and 0.3 +
    // 15.08 + 120 = 135.38 for list prices. Every row repeats them.
    for (int r = 0; r < sum.rowCount(); ++r) {
        QCOMPARE(sum.value(r, "vlTotPreventivo").toDouble(), 113.87);
        QCOMPARE(sum.value(r, "vlTotListinoPreventivo").toDouble(), 135.38);
        QCOMPARE(sum.value(r, "txNotePreventivo").toString(), QString("Prezzi franco fabbrica"));
        QCOMPARE(sum.value(r, "OkImportiProdotti").toInt(), 1);
    }
    // A main line without an amount is reported, a documentation line without one is not.
    s->execute("UPDATE Preventivo_Dettaglio SET vlImporto = NULL WHERE idPreventivoDet = ?",
               {idOf(10, 5)});
    const DataSet missing =
        s->callForRows(ProcCall("EstraiDettagliPreventivoRiepilogo", {ProcArg::id(doc)}));
    QCOMPARE(missing.value(0, "OkImportiProdotti").toInt(), 0);
    QCOMPARE(missing.value(0, "vlTotPreventivo").toDouble(), 13.88);
    // An unknown quote id makes the summary call fail instead of returning no rows.
    QVERIFY_THROWS_EXCEPTION(
        DbError, s->call(ProcCall("EstraiDettagliPreventivoRiepilogo", {ProcArg::id(idOf(5, 9))})));
}

// Checks the flat document rows for one quote and layout. Each printed line yields a product row
// followed by its sheet, item, component, and part rows. The rows carry images, box sizes, and
// heading fields. An unknown layout code is refused.
void TestQuoteDocument::documentRows()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    insertFixture(*s);
    // A documentation line kept for the end (placed first), the pump line, and a valve
    // line that is not printed. The pump line disables sheet item 1 in its own copy.
    const QString manual = idOf(1, 3);
    insert(*s,
           "Prodotti",
           {{"idProdotto", manual},
            {"txCodProdotto", "DOC-001"},
            {"txDescProdotto", "Manuale"},
            {"flDocumentazione", 1}});
    // The valve line gets order 2 but is not printed. The manual line gets order 0 but is kept for
    // the end, so it must still come after the pump line.
    for (const auto &[n, product, printed, last] :
         {std::tuple{2, valve, 0, 0}, std::tuple{3, manual, 1, 1}})
        insert(*s,
               "Preventivo_Dettaglio",
               {{"idPreventivoDet", idOf(6, n + 10)},
                {"idPreventivo", quote},
                {"nuOrdinamento", n == 3 ? 0 : n},
                {"idProdotto", product},
                {"flProdottoAttivo", printed},
                {"flDocInFondo", last}});
    // Switches `item1` off for the pump line only. Since `item1` is described "Voce 2", only "Voce
    // 1" appears among the pump's rows below.
    insert(*s,
           "PrevDet_Nodi",
           {{"idPreventivoDet", line}, {"idNodo", item1}, {"nuTipologia", 20}, {"flAttivo", 0}});
    insert(*s, "Images", {{"idImage", idOf(8, 1)}, {"imgImage", QByteArray("PNG-POMPA")}});
    s->execute("UPDATE Prodotti SET idImage = ? WHERE idProdotto = ?", {idOf(8, 1), pump});
    insert(*s,
           "Rpt_Layout",
           {{"idLayout", idOf(7, 1)}, {"txCodLayout", "STD"}, {"flLayoutAttivo", 1}});
    // Box widths are stored only for kinds 5 and 40, so only rows of those kinds carry a width;
    // the others come back empty.
    for (const auto &[kind, width] : {std::pair{5, 120.0}, std::pair{40, 50.0}})
        insert(*s,
               "Rpt_Layout_Img",
               {{"idLayout", idOf(7, 1)}, {"nuTipologia", kind}, {"IMGWidthS", width}});

    const DataSet rows = s->callForRows(
        ProcCall("EstraiDettagliPreventivoAll", {ProcArg::id(quote), ProcArg::text("STD")}));
    QStringList got;
    for (int r = 0; r < rows.rowCount(); ++r)
        got << QString("%1:%2:%3:%4")
                   .arg(rows.value(r, "nuRiga").toInt())
                   .arg(rows.value(r, "nuTipologia").toInt())
                   .arg(rows.value(r, "txDescNodo").toString(),
                        rows.value(r, "IMGWidthS").toString());
    // The pump is row 1 and the manual row 2; the unprinted valve gets no row. "Parte 2" is
    // missing because the part is inactive.
    QCOMPARE(got,
             (QStringList{"1:5:PCM-032:120",
                          "1:10:Dati:",
                          "1:20:Voce 1:",
                          "1:30:Fornitura:",
                          "1:40:Parte 1:50",
                          "2:5:Manuale:120"}));
    // Only the pump's first row is checked for the picture; the manual product has none.
    QCOMPARE(rows.value(0, "imgNodo").toByteArray(), QByteArray("PNG-POMPA"));
    QCOMPARE(rows.value(0, "flCopertinaVisible").toInt(), 1);
    // Row 5 is the manual's row; the cover flag is expected only on the first row.
    QCOMPARE(rows.value(5, "flCopertinaVisible").toInt(), 0);
    // The pump line has its amount and the documentation line needs none.
    QCOMPARE(rows.value(0, "OkImportiProdotti").toInt(), 1);
    // Every row carries what the running heading of a page prints.
    for (const char *name :
         {"txNuPreventivo", "txDescOggetto", "txDenominazione", "txSocRagioneSociale"})
        QVERIFY2(rows.fieldIndex(name) >= 0, name);
    // These columns must exist on every result, whether or not a value is present.
    for (const char *name :
         {"imgNodo1", "flPanorama", "flSquare2", "IMGHeightVP", "flTestoInElenco"})
        QVERIFY2(rows.fieldIndex(name) >= 0, name);

    // "NO" matches no layout code, so the call must fail.
    QVERIFY_THROWS_EXCEPTION(DbError,
                             s->call(ProcCall("EstraiDettagliPreventivoAll",
                                              {ProcArg::id(quote), ProcArg::text("NO")})));
}

// Checks that loading the demo layouts twice keeps the office's edits. Every demo layout must
// carry an image that `QImage` can decode, and the expected box sizes must be present.
void TestQuoteDocument::demoLayouts()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    migrate(*s);
    // Called once before the edit and once after, so the second load meets an existing layout
    // carrying a changed description.
    loadDemoLayouts(*s);
    // A layout the office edited keeps its changes when the demo is loaded again.
    s->execute("UPDATE Rpt_Layout SET txDescLayout = 'Nostro' WHERE txCodLayout = 'COMPATTO'");
    loadDemoLayouts(*s);
    const DataSet rows = s->callForRows(ProcCall("EstraiLayouts", {}));
    QStringList got;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Only the first eight characters of the description are compared, so longer demo texts
        // still match "Completo".
        got << QString("%1:%2:%3")
                   .arg(rows.value(r, "txCodLayout").toString(),
                        rows.value(r, "txNomeReport").toString(),
                        rows.value(r, "txDescLayout").toString().left(8));
        // The image bytes must decode as a real image, not just be non-empty.
        QVERIFY(!QImage::fromData(rows.value(r, "imgLayout").toByteArray()).isNull());
    }
    QCOMPARE(got, (QStringList{"COMPLETO:prevcompleto:Completo", "COMPATTO:prevcompatto:Nostro"}));
    // The boxes the report files are drawn for: cover, heading, picture, row of pictures for
    // the full layout, the heading only for the compact one.
    const DataSet boxes = s->query("SELECT l.txCodLayout, b.nuTipologia, b.IMGWidthH, "
                                   "b.IMGHeightH FROM Rpt_Layout_Img b JOIN Rpt_Layout l ON "
                                   "l.idLayout = b.idLayout ORDER BY l.nuOrdineLayout, "
                                   "b.nuTipologia");
    QStringList sizes;
    for (int r = 0; r < boxes.rowCount(); ++r)
        sizes << QString("%1:%2:%3x%4")
                     .arg(boxes.value(r, 0).toString())
                     .arg(boxes.value(r, 1).toInt())
                     .arg(boxes.value(r, 2).toDouble())
                     .arg(boxes.value(r, 3).toDouble());
    QCOMPARE(sizes,
             (QStringList{"COMPLETO:0:150x100",
                          "COMPLETO:5:96x64",
                          "COMPLETO:60:90x60",
                          "COMPLETO:61:55x37",
                          "COMPATTO:5:40x27"}));
}

// Runs the tests without a GUI application; `QImage::fromData` above still decodes images in this
// mode.
QTEST_GUILESS_MAIN(TestQuoteDocument)
#include "tst_quotedocument.moc"
