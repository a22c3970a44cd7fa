// The price lists of a product offscreen, on both engines: filters and menu, the checks of
// the amount and the discount limits, saves with the refresh of the open quotes (a blocked
// quote never changes, a failed refresh takes the save back), copy, state and deletion,
// the sheet values and sub-paragraph quantities a list sets, and the opening from the
// product list.

#include "UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <DebugLog.h>
#include <Dialect.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <PriceListCalls.h>
#include <PriceListInputPanel.h>
#include <PriceListPages.h>
#include <PriceListWindow.h>
#include <ProductsWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <Settings.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds a brace-wrapped id from two numbers, the group padded to 8 decimal digits and n to 12, so
// idOf(2, 3) gives "{00000002-0000-0000-0000-000000000003}". Rows of one kind share a group and
// differ only in n.
QString idOf(int group, int n)
{
    return QStringLiteral("{%1-0000-0000-0000-%2}")
        .arg(group, 8, 10, QChar('0'))
        .arg(n, 12, 10, QChar('0'));
}

// Writes one row with bound values: one "?" per entry. A QMap returns keys() and values() in the
// same sorted key order, so each mark lines up with its column. Only the table and column names go
// into the text itself.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// A pump with two lists (BASE 100 with limits 10 / 10 %, EXPORT 150) and a manual
// (documentation) with one. The pump has a sheet of two items and a paragraph with two
// sub-paragraphs (quantity 3 and none); BASE sets item 1 and a quantity 5 for
// sub-paragraph 1 and is used on a line of an open quote and one of a blocked quote.
const QString pump = idOf(1, 1);
const QString manual = idOf(1, 2);
const QString base = idOf(2, 1);
const QString exportList = idOf(2, 2);
const QString manualList = idOf(2, 3);
const QString sheet = idOf(3, 1);
const QString item1 = idOf(3, 11);
const QString item2 = idOf(3, 12);
const QString paragraph = idOf(4, 1);
const QString part1 = idOf(4, 11);
const QString part2 = idOf(4, 12);
// The two quote detail lines that use BASE. Their quotes differ only in the blocked flag, so any
// difference after a save comes from that flag.
const QString openLine = idOf(6, 1);
const QString blockedLine = idOf(6, 2);

// Inserts one price list. A limit that is not given is passed as a null of type double, so the
// column is stored as NULL, which the window reads as "no limit". The inserting user is always
// TEST.
void insertList(Session &s,
                const QString &id,
                const QString &product,
                const char *code,
                const char *description,
                double amount,
                const QVariant &maxValue = QVariant(),
                const QVariant &maxPercent = QVariant())
{
    insert(s,
           "Prod_Listini",
           {{"idProdListino", id},
            {"idProdotto", product},
            {"txCodListino", code},
            {"txDescListino", description},
            {"vlListino", amount},
            {"vlMaxSconto", maxValue.isValid() ? maxValue : QVariant(QMetaType(QMetaType::Double))},
            {"nuMaxPercSconto",
             maxPercent.isValid() ? maxPercent : QVariant(QMetaType(QMetaType::Double))},
            {"txUtenteIn", "TEST"}});
}

// Writes the whole data set described above, each parent row before the rows that point to it:
// products, lists, sheet and items, paragraph and parts, the BASE values, then the two quotes.
void insertFixture(Session &s)
{
    // n = 1 is the pump; n = 2 is the manual, the only row with the documentation flag set.
    for (int n : {1, 2})
        insert(s,
               "Prodotti",
               {{"idProdotto", idOf(1, n)},
                {"txCodProdotto", n == 1 ? "PC-100" : "DOC-1"},
                {"txDescProdotto", n == 1 ? "Pompa centrifuga" : "Manuale pompa"},
                {"flProdottoAttivo", 1},
                {"flAccessorio", 0},
                {"flDocumentazione", n == 2 ? 1 : 0}});
    // BASE costs 100 and allows a discount of at most 10 in value and 10 %. EXPORT and the
    // manual's list carry no limits.
    insertList(s, base, pump, "BASE", "Listino base", 100, 10.0, 10.0);
    insertList(s, exportList, pump, "EXPORT", "Esportazione estero", 150);
    insertList(s, manualList, manual, "DOC", "Manuale", 0);
    insert(s,
           "Prod_Schede",
           {{"idSchedaProdotto", sheet},
            {"idProdotto", pump},
            {"nuOrdineNelProdotto", 1},
            {"txDescSchedaProdotto", "Dati tecnici"}});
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
            {"idProdotto", pump},
            {"nuOrdineNelProdotto", 2},
            {"txDescCompProdotto", "Fornitura"},
            {"flCompProdottoAttivo", 1}});
    // part2 has an empty text and a typed null quantity. The parts page therefore shows it as "N°
    // 0 (NEL PRODOTTO) (senza descrizione)".
    for (const auto &[part, order, text, quantity] :
         {std::tuple{part1, 1, "Girante", QVariant(3)},
          std::tuple{part2, 2, "", QVariant(QMetaType(QMetaType::Int))}})
        insert(s,
               "Prod_Comp_Parti",
               {{"idParteComp", part},
                {"idCompProdotto", paragraph},
                {"nuOrdineParteComp", order},
                {"txDescParteComp", text},
                {"nuQuantitaParte", quantity},
                {"flParteCompAttiva", 1}});
    // The only stored sheet value: BASE sets item1. item2 has no value in any list.
    insert(s,
           "Prod_List_Scheda_Valori",
           {{"idListSchedaValore", idOf(5, 1)},
            {"idProdListino", base},
            {"idSchedaProdotto", sheet},
            {"idVoceScheda", item1},
            {"txValoreVoceScheda", "10 m3/h"},
            {"txUtenteIn", "TEST"}});
    // BASE overrides part1's product quantity of 3 with 5. EXPORT overrides nothing, so its parts
    // page shows the product quantities.
    insert(s,
           "Prod_List_Parte_Quantita",
           {{"idProdListino", base},
            {"idParteComp", part1},
            {"nuQuantitaParte", 5},
            {"txStato", "LISTINO"}});
    // Quote 1 is open and quote 2 is blocked. Each has one line for the pump under BASE and one
    // sheet value for item1 that differs from the list's, so a refresh shows up as a changed
    // value.
    for (const auto &[n, line, blocked] :
         {std::tuple{1, openLine, false}, std::tuple{2, blockedLine, true}}) {
        insert(s,
               "Preventivi",
               {{"idPreventivo", idOf(7, n)},
                {"nuAnnoPreventivo", 2026},
                {"nuPreventivo", n},
                {"nuRevisione", 1},
                {"flBloccato", blocked ? 1 : 0}});
        // The line holds its own copy of the list's code, description, amount and limits. Its
        // amount of 90 is 100 less the full discount of 10 the list allows.
        insert(s,
               "Preventivo_Dettaglio",
               {{"idPreventivoDet", line},
                {"idPreventivo", idOf(7, n)},
                {"nuOrdinamento", 1},
                {"idProdotto", pump},
                {"idProdListino", base},
                {"txCodListino", "BASE"},
                {"txDescListino", "Listino base"},
                {"vlListino", 100.0},
                {"nuMaxPercSconto", 10.0},
                {"vlMaxSconto", 10.0},
                {"vlImporto", 90.0},
                {"flAccessorio", 0},
                {"flServizio", 0}});
        insert(s,
               "PrevDet_Scheda_Valori",
               {{"idPrevDetSchedaValore", idOf(8, n)},
                {"idPreventivoDet", line},
                {"idSchedaProdotto", sheet},
                {"idVoceScheda", item1},
                {"txValoreVoceScheda", "valore della riga"}});
    }
}

// Makes every write of that kind ("UPDATE", "INSERT") into table fail on this database.
void failOn(Session &s, const QString &event, const QString &table)
{
    // On SQLite, a BEFORE trigger that raises ABORT makes the statement fail and undoes it.
    if (s.engine() == Engine::SQLite) {
        s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE %1 ON %2 BEGIN "
                                 "SELECT RAISE(ABORT, 'guasto simulato'); END")
                      .arg(event, table));
        return;
    }
    // The other engine needs a plpgsql trigger function first, then a row-level trigger that calls
    // it. Both objects are named qv_test_fail.
    s.execute(QStringLiteral("CREATE FUNCTION qv_test_fail() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$ BEGIN RAISE EXCEPTION 'guasto simulato'; END $$"));
    s.execute(QStringLiteral("CREATE TRIGGER qv_test_fail BEFORE %1 ON %2 FOR EACH ROW "
                             "EXECUTE FUNCTION qv_test_fail()")
                  .arg(event, table));
}

QStringList captions(TVEKGrid *grid)
{
    return GridMenuCaptions(grid);
}

// gallery treats a false result as an entry the product does not offer and skips that page.
bool choose(TVEKGrid *grid, const QString &caption)
{
    return ChooseInGridMenu(grid, caption);
}

// Reads the code of every row in the order the window holds them. Comparisons on it therefore
// check the filters and the sort together.
QStringList codes(TPRODOTTO_LISTINO &w)
{
    QStringList out;
    for (int r = 0; r < w.ListRows().rowCount(); ++r)
        out << w.ListRows().value(r, "txCodListino").toString();
    return out;
}

// On an empty list it returns an empty string, so fieldValue is never asked for a current row that
// does not exist.
QString currentCode(TPRODOTTO_LISTINO &w)
{
    return w.ListRows().rowCount() ? w.ListRows().fieldValue("txCodListino").toString() : QString();
}

// locate moves the data set's current row to the first row with that code. GotoRow then moves the
// grid there, so the menu entries act on that row.
void selectCode(TPRODOTTO_LISTINO &w, const QString &code)
{
    QVERIFY(w.ListRows().locate("txCodListino", code));
    w.DG_Listini->GotoRow(w.ListRows().currentRow());
}

// Reads back what a save stored for one list, including the operator of the last change.
DataSet listRow(Session &s, const QString &id)
{
    return s.query(QStringLiteral("SELECT txCodListino, txDescListino, vlListino, vlMaxSconto, "
                                  "nuMaxPercSconto, txUtenteMod FROM Prod_Listini WHERE "
                                  "idProdListino = ?"),
                   {id});
}

// Reads the values a quote line copied from its list, together with its amount.
DataSet lineOf(Session &s, const QString &line)
{
    return s.query(QStringLiteral("SELECT vlListino, nuMaxPercSconto, vlMaxSconto, vlImporto "
                                  "FROM Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                   {line});
}

// Reads the sheet value a quote line holds for one item.
QString lineValue(Session &s, const QString &line, const QString &item)
{
    return s
        .query(QStringLiteral("SELECT txValoreVoceScheda FROM PrevDet_Scheda_Valori WHERE "
                              "idPreventivoDet = ? AND idVoceScheda = ?"),
               {line, item})
        .value(0, 0)
        .toString();
}

} // namespace

class TestPriceListWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the operator's settings file for this run. The window's filter check boxes are read
    // from and written to that file, not to a real one.
    QTemporaryDir m_dir;

    // Resets the shared shell state and logs in as ADMIN. Removing the settings file makes every
    // test start from the window's default check boxes.
    void prepare()
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        QFile::remove(Shell().userSettingsFile);
    }

    // Opens a session as ADMIN. The schema is migrated before the data is inserted, because
    // insertFixture writes into the migrated tables. prepare comes last, so each test starts from
    // clean settings.
    std::unique_ptr<Session> fixture(TestDb &db)
    {
        auto s = db.newSession(QStringLiteral("ADMIN"));
        server::migrate(*s);
        insertFixture(*s);
        prepare();
        return s;
    }

private slots:
    // Runs once before all tests. It applies the style and registers the server procedures that
    // the windows run through EXEC texts.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    void calls();
    void listFiltersAndMenu();
    void amountChecks_data();
    void amountChecks();
    // Each of these tests runs once for each database engine in the engine column.
    void saveRefreshesOpenQuotes_data() { TestDb::addEngineColumn(); }
    void saveRefreshesOpenQuotes();
    void cloneStateAndDelete_data() { TestDb::addEngineColumn(); }
    void cloneStateAndDelete();
    void sheetValues_data() { TestDb::addEngineColumn(); }
    void sheetValues();
    void quantities_data() { TestDb::addEngineColumn(); }
    void quantities();
    void openedFromProductList();
    void gallery();
};

// The texts the window builds without a database.
void TestPriceListWindow::calls()
{
    using namespace catalogue;
    // The quote inside the description is doubled in the EXEC text, as SQL string literals need.
    QCOMPARE(updatePartCall("{A}", "{B}", "Girante d'acciaio", 12, "LISTINO", "ADMIN").execText(),
             QStringLiteral("EXEC UpdateListinoParte '{A}', '{B}', 'Girante d''acciaio', 12, "
                            "'LISTINO', 'ADMIN'"));
    // Three SELECTs, each followed by a blank line: the list itself, then its sheet values and its
    // part quantities, both joined back to the list by its id.
    QCOMPARE(PriceListIdQueries("{A}"),
             QStringLiteral("SELECT a.*\n FROM Prod_Listini a\n WHERE a.idProdListino = '{A}'\n\n"
                            "SELECT a.*\n FROM Prod_List_Scheda_Valori a\n INNER JOIN "
                            "Prod_Listini b ON (b.idProdListino = a.idProdListino)\n WHERE "
                            "b.idProdListino = '{A}'\n\n"
                            "SELECT a.*\n FROM Prod_List_Parte_Quantita a\n INNER JOIN "
                            "Prod_Listini b ON (b.idProdListino = a.idProdListino)\n WHERE "
                            "b.idProdListino = '{A}'\n\n"));
    QCOMPARE(PriceListCountText(0), QStringLiteral(" Nessun listino. "));
    // An empty count has its own words. 1204 is grouped with a dot as "1.204".
    QCOMPARE(PriceListCountText(1204), QStringLiteral(" listini: 1.204 "));
    // The list's quantity when it sets one, else the product's with its own words.
    QCOMPARE(PartNodeText(2, 1500, 0, "  Girante "),
             QStringLiteral("2.  N° 1.500 (NEL PRODOTTO) Girante"));
    // The list sets 5 and the product 3, so both are shown. An empty description becomes "(senza
    // descrizione)". In the case above, 0 means the list sets nothing, so only the product's 1.500
    // appears, and the description is trimmed.
    QCOMPARE(PartNodeText(2, 3, 5, QString()),
             QStringLiteral("2.  N° 5 (NEL PRODOTTO: 3) (senza descrizione)"));
    // A description of only spaces counts as no description.
    QCOMPARE(ParagraphNodeText(1, " "), QStringLiteral("1. (paragrafo senza descrizione)"));
}

void TestPriceListWindow::listFiltersAndMenu()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = fixture(db);
    // Two more lists for the pump. OLD is then marked as deleted, so the pump has four lists and
    // one of them is inactive.
    insertList(*s, idOf(2, 4), pump, "AB-1", "Rivenditori AB", 90);
    insertList(*s, idOf(2, 5), pump, "OLD", "Vecchio listino AB", 80);
    // dateTimeValue gives the timestamp in the form the session's dialect binds.
    s->execute("UPDATE Prod_Listini SET dtCanc = ?, txUtenteCanc = 'TEST' WHERE txCodListino = "
               "'OLD'",
               {server::Dialect::dateTimeValue(QDateTime::currentDateTime())});
    MessageRecorder messages;
    // The window lives on the stack, so closing it must not delete it.
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The arguments are the product id, the description shown in the title, and the documentation
    // flag.
    w.Start(pump, "Pompa centrifuga", false);
    w.show();
    QCOMPARE(w.windowTitle(), QStringLiteral("Listino del prodotto: \"Pompa centrifuga\""));
    // With no settings file, inactive lists are included at first, so OLD is listed, sorted by
    // code with the others. Clicking the box further down turns this off.
    QCOMPARE(codes(w), (QStringList{"AB-1", "BASE", "EXPORT", "OLD"}));
    QCOMPARE(w.SF_Status->text(), QStringLiteral(" listini: 4 "));
    QStringList titles;
    // Collects only the visible column titles, so the hidden audit columns are left out.
    for (int c = 0; c < w.DG_Listini->ColumnCount(); ++c)
        if (!w.DG_Listini->isColumnHidden(c))
            titles << w.DG_Listini->ColumnTitle(c);
    QCOMPARE(titles, (QStringList{"(P)", "(S)", "(Q)", "Codice", "Descrizione", "Listino"}));

    // "inizia con" keeps what starts with the text, "contiene" what holds it anywhere.
    w.EF_Find_DescListino->SetText("ab");
    QCOMPARE(codes(w), (QStringList{"AB-1", "OLD"}));
    w.RG_Find_DescListino->Button(1)->click();
    QCOMPARE(codes(w), QStringList{});
    QCOMPARE(w.SF_Status->text(), QStringLiteral(" Nessun listino. "));
    w.EF_Find_DescListino->SetText("Rivend");
    QCOMPARE(codes(w), QStringList{"AB-1"});
    w.EF_Find_DescListino->SetText(QString());
    // The code filter also matches inside the text: only EXPORT holds an "x".
    w.EF_Find_CodListino->SetText("x");
    QCOMPARE(codes(w), QStringList{"EXPORT"});
    w.EF_Find_CodListino->SetText(QString());

    // The check boxes filter at once and are kept for the operator.
    w.CK_Find_IncludiCancellati->click();
    // Unticking hides OLD.
    QCOMPARE(codes(w), (QStringList{"AB-1", "BASE", "EXPORT"}));
    w.CK_Find_UsedInPrev->click();
    // BASE is the only list used on a quote line.
    QCOMPARE(codes(w), QStringList{"BASE"});
    // The boxes are stored as "SI" or "NO" in the operator's file as soon as they change, not when
    // the window closes.
    QCOMPARE(
        IniReadString(
            SettingsSection, "FrmProdListino_UsedInPrev", FailExists, Shell().userSettingsFile),
        QStringLiteral("SI"));
    QCOMPARE(IniReadString(SettingsSection,
                           "FrmProdListino_IncludiCancellati",
                           FailExists,
                           Shell().userSettingsFile),
             QStringLiteral("NO"));
    {
        // A second window reads the boxes back when it is built, before Start is called.
        TPRODOTTO_LISTINO again(*s);
        QVERIFY(again.CK_Find_UsedInPrev->isChecked());
        QVERIFY(!again.CK_Find_IncludiCancellati->isChecked());
    }

    // The row's flags decide the two page entries; a developer also gets the ids.
    QCOMPARE(captions(w.DG_Listini),
             (QStringList{"Nuovo listino",
                          "Modifica",
                          "Duplica listino",
                          "-",
                          "Gestione valori delle schede del prodotto",
                          "-",
                          "Gestione quantità presenti nei sottoparagrafi del prodotto",
                          "-",
                          "Disattiva listino",
                          "-",
                          "Elimina listino",
                          "-",
                          "Info supplementari"}));
    // The audit columns in the zoom, the list's own columns again after it.
    QVERIFY(choose(w.DG_Listini, "Info supplementari"));
    // A QPointer is used because the zoom window is deleted after it closes; QTRY_VERIFY waits for
    // that deferred deletion.
    QPointer<QWidget> zoom = w.DG_Listini->ZoomWindow;
    QVERIFY(zoom);
    QCOMPARE(zoom->windowTitle(), QStringLiteral("Informazioni aggiuntive listino selezionato"));
    zoom->close();
    QTRY_VERIFY(zoom.isNull());
    QCOMPARE(w.DG_Listini->isColumnHidden(w.DG_Listini->ColumnByFieldName("vlListino")), false);
    QCOMPARE(w.DG_Listini->isColumnHidden(w.DG_Listini->ColumnByFieldName("dtIn")), true);
    // Developer mode adds an entry that copies PriceListIdQueries for the current row, here BASE,
    // and confirms with a message.
    Shell().developerMode = true;
    QVERIFY(choose(w.DG_Listini, "Copia Id in clipboard"));
    QVERIFY(PasteText().contains("WHERE a.idProdListino = '" + base + "'"));
    QCOMPARE(messages.texts().last(), QStringLiteral("Ok ! Query Copiata."));
    // Unticking UsedInPrev and typing a code that matches nothing empties the grid. With no row,
    // only "Nuovo listino" is left.
    w.CK_Find_UsedInPrev->click();
    w.EF_Find_CodListino->SetText("zz");
    QCOMPARE(captions(w.DG_Listini), QStringList{"Nuovo listino"});

    // A documentation product shows no amount anywhere.
    TPRODOTTO_LISTINO doc(*s);
    doc.Start(manual, "Manuale pompa", true);
    doc.show();
    QVERIFY(doc.ListRows().fieldByName("vlListino"));
    // The amount is still a field of the data set, but its column is either absent or hidden.
    QCOMPARE(doc.DG_Listini->ColumnByFieldName("vlListino") < 0 ||
                 doc.DG_Listini->isColumnHidden(doc.DG_Listini->ColumnByFieldName("vlListino")),
             true);
    QVERIFY(choose(doc.DG_Listini, "Modifica"));
    QVERIFY(doc.PAN_Input->isVisible());
    // The edit panel opens without the amount field or the discount group.
    QVERIFY(!doc.PAN_Input->EF_Listino->isVisible() && !doc.PAN_Input->GB_Sconto->isVisible());
}

// A new list of the pump, or of the manual, typed and saved: what is refused with which
// message, and what is stored.
void TestPriceListWindow::amountChecks_data()
{
    QTest::addColumn<bool>("documentation");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("maxValue");
    QTest::addColumn<QString>("maxPercent");
    QTest::addColumn<QString>("message");
    // An empty list means nothing was stored. An invalid QVariant in it means the column must be
    // NULL.
    QTest::addColumn<QVariantList>("stored"); // amount, value limit, percent limit

    const QVariant none;
    // The message quotes the list's amount in Italian form: 100 becomes "100,00".
    const QString valueRefused = QStringLiteral(
        "Il valore massimo di sconto deve essere compreso tra 0 e l'importo del listino (100,00).");
    // Limits equal to the amount and to 100 % are inside the range and are accepted.
    QTest::newRow("limits reached exactly")
        << false << "100"
        << "100"
        << "100" << QString() << QVariantList{100.0, 100.0, 100.0};
    // 100,01 is one cent more than the amount of 100, so it is refused. A negative value gets the
    // same message.
    QTest::newRow("value limit one cent over") << false << "100"
                                               << "100,01"
                                               << "" << valueRefused << QVariantList{};
    QTest::newRow("percent limit one cent over")
        << false << "100"
        << ""
        << "100,01"
        << "La percentuale massima di sconto deve essere compresa tra 0 e 100." << QVariantList{};
    QTest::newRow("negative value limit") << false << "100"
                                          << "-1"
                                          << "" << valueRefused << QVariantList{};
    // Numbers are typed in Italian form: "1.234,5" is 1234.5. Empty limits stay NULL and are not
    // turned into zero.
    QTest::newRow("no limits stay null") << false << "1.234,5"
                                         << ""
                                         << "" << QString() << QVariantList{1234.5, none, none};
    // Values are rounded to the cent before they are stored: 99,999 becomes 100.00 and 10,004
    // becomes 10.00.
    QTest::newRow("rounded to the cent") << false << "99,999"
                                         << "10,004"
                                         << "" << QString() << QVariantList{100.0, 10.0, none};
    // On an amount of 0 the value limit is stored as 0, while the percent limit stays NULL.
    QTest::newRow("zero amount grants no discount")
        << false << "0"
        << ""
        << "" << QString() << QVariantList{0.0, 0.0, none};
    QTest::newRow("amount required") << false << ""
                                     << ""
                                     << ""
                                     << "Importo del listino obbligatorio." << QVariantList{};
    QTest::newRow("negative amount")
        << false << "-5"
        << ""
        << ""
        << "L'importo del listino non può essere negativo." << QVariantList{};
    // A documentation list takes no amount: an empty field is stored as 0 with no limits, and no
    // message appears.
    QTest::newRow("documentation has no price") << true << ""
                                                << ""
                                                << "" << QString() << QVariantList{0.0, none, none};
}

void TestPriceListWindow::amountChecks()
{
    QFETCH(bool, documentation);
    QFETCH(QString, amount);
    QFETCH(QString, maxValue);
    QFETCH(QString, maxPercent);
    QFETCH(QString, message);
    QFETCH(QVariantList, stored);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = fixture(db);
    MessageRecorder messages;
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // The documentation rows start on the manual with the flag set; the others start on the pump.
    w.Start(documentation ? manual : pump, "Prodotto", documentation);
    w.show();
    QVERIFY(choose(w.DG_Listini, "Nuovo listino"));
    QCOMPARE(w.PAN_Input->PAN_Desc_TipoOperazione->text(), QStringLiteral("Nuovo Listino"));
    // A new list starts with an amount of 0,00.
    QCOMPARE(w.PAN_Input->EF_Listino->Text(), QStringLiteral("0,00"));
    // On a zero amount the limits are closed and empty: no percent of nothing is shown.
    QVERIFY(documentation || !w.PAN_Input->EF_MaxScontoPerc->isEnabled());
    QCOMPARE(w.PAN_Input->EF_MaxScontoPerc->Edit()->text(), QString());
    // The code is typed in lower case; it is stored in upper case, as checked below.
    w.PAN_Input->EF_CodListino->SetText("nuovo");
    w.PAN_Input->EF_DescListino->SetText("Listino nuovo");
    w.PAN_Input->EF_Listino->SetText(amount);
    w.PAN_Input->EF_MaxScontoVal->SetText(maxValue);
    w.PAN_Input->EF_MaxScontoPerc->SetText(maxPercent);
    // However the limits were typed against the amount, the percent field must never show a
    // non-number.
    QVERIFY(!w.PAN_Input->EF_MaxScontoPerc->Edit()->text().contains("inf"));
    QVERIFY(!w.PAN_Input->EF_MaxScontoPerc->Edit()->text().contains("nan"));
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    // The new list's id is generated by the save, so its row is found by description.
    const DataSet row = s->query(QStringLiteral("SELECT vlListino, vlMaxSconto, nuMaxPercSconto, "
                                                "txCodListino FROM Prod_Listini WHERE "
                                                "txDescListino = 'Listino nuovo'"));
    // A refused save shows exactly one message, stores nothing, and leaves the panel open in
    // insert mode so the operator can correct it.
    if (!message.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(row.rowCount(), 0);
        QVERIFY(w.PAN_Input->isVisible());
        QCOMPARE(w.CurrentOp(), TPRODOTTO_LISTINO::TGENCurrentOp::coGENInsert);
        return;
    }
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.value(0, 3).toString(), QStringLiteral("NUOVO"));
    // For the amount, the value limit and the percent limit: NULL where the expected value is
    // invalid, otherwise the same number.
    for (int f = 0; f < 3; ++f) {
        QCOMPARE(row.value(0, f).isNull(), !stored.at(f).isValid());
        if (stored.at(f).isValid())
            QCOMPARE(row.value(0, f).toDouble(), stored.at(f).toDouble());
    }
    // After a save the panel closes, the grid comes back and the new list is the current row.
    QVERIFY(!w.PAN_Input->isVisible() && w.DG_Listini->isVisible());
    QCOMPARE(currentCode(w), QStringLiteral("NUOVO"));
}

void TestPriceListWindow::saveRefreshesOpenQuotes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = fixture(db);
    MessageRecorder messages;
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(pump, "Pompa centrifuga", false);
    w.show();
    selectCode(w, "BASE");
    QVERIFY(choose(w.DG_Listini, "Modifica"));
    QCOMPARE(w.PAN_Input->PAN_Desc_TipoOperazione->text(), QStringLiteral("Modifica Listino"));
    // While the panel is open, the grid and the filters are hidden.
    QVERIFY(!w.DG_Listini->isVisible() && !w.PAN_Filters->isVisible());
    QCOMPARE(w.PAN_Input->EF_Listino->Text(), QStringLiteral("100,00"));
    QCOMPARE(w.PAN_Input->EF_MaxScontoVal->Text(), QStringLiteral("10,00"));
    // The amount goes to 120 and the percent limit is cleared. The value limit of 10 is kept.
    w.PAN_Input->EF_Listino->SetText("120");
    w.PAN_Input->EF_MaxScontoPerc->SetText(QString());
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(w.CurrentOp(), TPRODOTTO_LISTINO::TGENCurrentOp::coGENNone);
    QCOMPARE(currentCode(w), QStringLiteral("BASE"));
    DataSet list = listRow(*s, base);
    QCOMPARE(list.value(0, "vlListino").toDouble(), 120.0);
    QVERIFY(list.value(0, "nuMaxPercSconto").isNull());
    // The change is stamped with the session's operator.
    QCOMPARE(list.value(0, "txUtenteMod").toString(), QStringLiteral("ADMIN"));
    // The open line follows the list, keeping its share of discount within the limit; the
    // blocked one stays as it was sent.
    DataSet open = lineOf(*s, openLine);
    QCOMPARE(open.value(0, "vlListino").toDouble(), 120.0);
    QVERIFY(open.value(0, "nuMaxPercSconto").isNull());
    // The line's discount of 10 is still within the value limit of 10, so its amount becomes 120 −
    // 10 = 110.
    QCOMPARE(open.value(0, "vlImporto").toDouble(), 110.0);
    DataSet blocked = lineOf(*s, blockedLine);
    QCOMPARE(blocked.value(0, "vlListino").toDouble(), 100.0);
    QCOMPARE(blocked.value(0, "nuMaxPercSconto").toDouble(), 10.0);
    QCOMPARE(blocked.value(0, "vlImporto").toDouble(), 90.0);

    // A refresh that fails takes the save back and leaves the panel open to try again.
    failOn(*s, QStringLiteral("UPDATE"), QStringLiteral("Preventivo_Dettaglio"));
    QVERIFY(choose(w.DG_Listini, "Modifica"));
    w.PAN_Input->EF_Listino->SetText("130");
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    // The message starts with the window's text; the database's reason follows it.
    QVERIFY(messages.texts().first().startsWith(
        "Errore aggiornamento listino prodotto nei preventivi aperti (ERR.H08)."));
    QVERIFY(w.PAN_Input->isVisible());
    QCOMPARE(listRow(*s, base).value(0, "vlListino").toDouble(), 120.0);
    QCOMPARE(lineOf(*s, openLine).value(0, "vlListino").toDouble(), 120.0);
    // "Annulla" gives up the pending change, returns to the grid and ends the operation.
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
    QVERIFY(w.DG_Listini->isVisible() && !w.PAN_Input->isVisible());
    QCOMPARE(w.CurrentOp(), TPRODOTTO_LISTINO::TGENCurrentOp::coGENNone);

    // A new list the filters hide is announced and the first row selected.
    w.EF_Find_DescListino->SetText("Esport");
    QVERIFY(choose(w.DG_Listini, "Nuovo listino"));
    w.PAN_Input->EF_DescListino->SetText("Rivenditori");
    w.PAN_Input->EF_Listino->SetText("80");
    // Cleared so the failed save earlier does not count here.
    messages.clear();
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{"Il listino inserito non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    QCOMPARE(codes(w), QStringList{"EXPORT"});
    QCOMPARE(s->query("SELECT COUNT(*) FROM Prod_Listini WHERE idProdotto = ?", {pump})
                 .value(0, 0)
                 .toInt(),
             3);
}

void TestPriceListWindow::cloneStateAndDelete()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = fixture(db);
    MessageRecorder messages;
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(pump, "Pompa centrifuga", false);
    w.show();

    // The copy is listed and selected, with the values of its source.
    selectCode(w, "BASE");
    // Duplicating asks for confirmation first. The copy keeps the code BASE, so two BASE rows are
    // listed.
    QVERIFY(choose(w.DG_Listini, "Duplica listino"));
    QCOMPARE(messages.texts().first(),
             QStringLiteral("Confermi duplicazione del listino selezionato ?"));
    QCOMPARE(codes(w), (QStringList{"BASE", "BASE", "EXPORT"}));
    const QString copy = w.ListRows().fieldValue("idProdListino").toString();
    QVERIFY(copy != base);
    // The sheet flag shows the copy carries sheet values like its source. No quote line uses the
    // copy yet.
    QCOMPARE(w.ListRows().fieldValue("flSchedeListinoProdotto").toInt(), 1);
    QCOMPARE(w.ListRows().fieldValue("flUsedInPrev").toInt(), 0);

    // Deactivated while inactive lists are hidden: announced, the first row selected.
    w.CK_Find_IncludiCancellati->click();
    selectCode(w, "EXPORT");
    messages.clear();
    QVERIFY(choose(w.DG_Listini, "Disattiva listino"));
    QCOMPARE(messages.texts(),
             QStringList{"Il listino disattivato non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    // The deactivated EXPORT drops out of the grid, and the selection falls back to row 0.
    QCOMPARE(codes(w), (QStringList{"BASE", "BASE"}));
    QCOMPARE(w.ListRows().currentRow(), 0);
    w.CK_Find_IncludiCancellati->click();
    selectCode(w, "EXPORT");
    // For an inactive row, the entry at index 8 reads "Riattiva listino" instead of "Disattiva
    // listino".
    QCOMPARE(captions(w.DG_Listini).at(8), QStringLiteral("Riattiva listino"));
    messages.clear();
    QVERIFY(choose(w.DG_Listini, "Riattiva listino"));
    // Reactivating asks nothing and clears the deletion time.
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(w.ListRows().fieldValue("dtCanc").isNull());

    // A list a blocked quote was made with stays, with the database's reason.
    selectCode(w, "BASE");
    // Both BASE rows sort together, so row 0 is chosen and checked to be the original list rather
    // than the copy.
    w.DG_Listini->GotoRow(0);
    QCOMPARE(w.ListRows().fieldValue("idProdListino").toString(), base);
    messages.clear();
    QVERIFY(choose(w.DG_Listini, "Elimina listino"));
    // The first message is the confirmation. The second is the database's refusal, since BASE is
    // used on the blocked quote. No row is removed.
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.texts().first(),
             QStringLiteral("Confermi eliminazione definitiva del listino selezionato ?"));
    QVERIFY(messages.texts().last().contains("bloccato"));
    QCOMPARE(w.ListRows().rowCount(), 3);

    // "No" keeps it; deleting the last row of the sorted list selects the one before it.
    w.DG_Listini->SortByField("txCodListino", true); // EXPORT, BASE, BASE
    // In descending code order the copy is the last row, index 2.
    w.DG_Listini->GotoRow(2);
    QCOMPARE(w.ListRows().fieldValue("idProdListino").toString(), copy);
    messages.answer = false;
    QVERIFY(choose(w.DG_Listini, "Elimina listino"));
    QCOMPARE(w.ListRows().rowCount(), 3);
    messages.answer = true;
    QVERIFY(choose(w.DG_Listini, "Elimina listino"));
    // Deleting the last row selects the one before it, the original BASE, and keeps the descending
    // sort.
    QCOMPARE(w.ListRows().rowCount(), 2);
    QCOMPARE(w.ListRows().fieldValue("idProdListino").toString(), base);
    QCOMPARE(w.ListRows().sortText(), QStringLiteral("txCodListino DESC"));

    // The only list of a product: nothing is left to select.
    TPRODOTTO_LISTINO doc(*s);
    doc.Start(manual, "Manuale pompa", true);
    // The manual's only list is used by no quote, so it is deleted and the grid is left empty,
    // with only "Nuovo listino" in the menu.
    QVERIFY(choose(doc.DG_Listini, "Elimina listino"));
    QCOMPARE(doc.ListRows().rowCount(), 0);
    QCOMPARE(doc.SF_Status->text(), QStringLiteral(" Nessun listino. "));
    QCOMPARE(captions(doc.DG_Listini), QStringList{"Nuovo listino"});
}

void TestPriceListWindow::sheetValues()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = fixture(db);
    MessageRecorder messages;
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(pump, "Pompa centrifuga", false);
    w.show();
    selectCode(w, "BASE");
    // Sets the modification time of the stored value to a known stamp. If an unchanged value were
    // written again, the stamp would change.
    const QDateTime stamped = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    s->execute("UPDATE Prod_List_Scheda_Valori SET dtMod = ?", {stamped});
    QVERIFY(choose(w.DG_Listini, "Gestione valori delle schede del prodotto"));
    PriceListSheetsPage *page = w.PAN_DatiSchede;
    QVERIFY(page->isVisible() && !w.DG_Listini->isVisible() && !w.PAN_Filters->isVisible());
    QCOMPARE(page->PAN_Titolo_Schede->text(), QStringLiteral("Listino: \"Listino base\""));
    QCOMPARE(page->Sheets().rowCount(), 1);
    // One sheet with two items. The second item's value is empty because BASE sets only item1.
    QCOMPARE(page->SG_Scheda->rowCount(), 2);
    QCOMPARE(page->SG_Scheda->item(0, 0)->text(), QStringLiteral("Portata"));
    QCOMPARE(page->SG_Scheda->item(0, 1)->text(), QStringLiteral("10 m3/h"));
    QCOMPARE(page->SG_Scheda->item(1, 1)->text(), QString());
    QCOMPARE(page->Items().at(1).sIdVoceScheda, item2);
    QVERIFY(!page->PAN_Operazione_Schede->isVisible());

    // An unchanged value is not written again; a new one is inserted.
    QTest::mouseClick(page->PB_ModificaScheda, Qt::LeftButton);
    QVERIFY(page->Editing() && page->PAN_Operazione_Schede->isVisible());
    QVERIFY(!page->PB_ChiudiSchede->isVisible() && !page->DG_Schede->isEnabled());
    // The first value opens in place; Enter confirms it and goes on to the next item.
    QWidget *editor = page->SG_Scheda->indexWidget(page->SG_Scheda->currentIndex());
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(page->SG_Scheda->currentRow(), 1);
    QCOMPARE(page->SG_Scheda->item(0, 1)->text(), QStringLiteral("10 m3/h"));
    // Surrounding spaces are trimmed before the value is stored and shown again.
    page->SG_Scheda->item(1, 1)->setText("  32 m ");
    QTest::mouseClick(page->PB_Ok_Input_Schede, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QVERIFY(!page->Editing() && page->PB_ChiudiSchede->isVisible());
    // Ordered by item id, so item1 comes first: idOf(3, 11) sorts before idOf(3, 12).
    DataSet stored = s->query("SELECT idVoceScheda, txValoreVoceScheda, dtMod FROM "
                              "Prod_List_Scheda_Valori WHERE idProdListino = ? ORDER BY 1",
                              {base});
    QCOMPARE(stored.rowCount(), 2);
    // item1 keeps its old stamp, so it was not written again.
    QCOMPARE(stored.value(0, 2).toDateTime(), stamped);
    QCOMPARE(stored.value(1, 1).toString(), QStringLiteral("32 m"));
    QCOMPARE(page->SG_Scheda->item(1, 1)->text(), QStringLiteral("32 m"));
    // The open line takes the list's values, the blocked one keeps its own.
    QCOMPARE(lineValue(*s, openLine, item1), QStringLiteral("10 m3/h"));
    QCOMPARE(lineValue(*s, openLine, item2), QStringLiteral("32 m"));
    QCOMPARE(lineValue(*s, blockedLine, item1), QStringLiteral("valore della riga"));

    // "Pulisci Valore" removes the stored row and moves on; "Annulla" shows what was read.
    QTest::mouseClick(page->PB_ModificaScheda, Qt::LeftButton);
    // Clearing row 0 moves on to row 1. "Annulla" then shows the values as they were read, so
    // item1's value comes back.
    page->SG_Scheda->setCurrentCell(0, 1);
    QTest::mouseClick(page->PB_PulisciRiga, Qt::LeftButton);
    QCOMPARE(page->SG_Scheda->currentRow(), 1);
    page->SG_Scheda->item(1, 1)->setText("40 m");
    QTest::mouseClick(page->PB_Annulla_Input_Schede, Qt::LeftButton);
    QCOMPARE(page->SG_Scheda->item(0, 1)->text(), QStringLiteral("10 m3/h"));
    QTest::mouseClick(page->PB_ModificaScheda, Qt::LeftButton);
    page->SG_Scheda->setCurrentCell(0, 1);
    QTest::mouseClick(page->PB_PulisciRiga, Qt::LeftButton);
    // This time the cleared value is saved. The stored row is removed, and the open line's value
    // for item1 goes with it.
    QTest::mouseClick(page->PB_Ok_Input_Schede, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(
        s->query("SELECT COUNT(*) FROM Prod_List_Scheda_Valori WHERE idVoceScheda = ?", {item1})
            .value(0, 0)
            .toInt(),
        0);
    QCOMPARE(lineValue(*s, openLine, item1), QString());

    // A refresh that fails takes the values back and leaves the page editing.
    failOn(*s, QStringLiteral("INSERT"), QStringLiteral("PrevDet_Scheda_Valori"));
    QTest::mouseClick(page->PB_ModificaScheda, Qt::LeftButton);
    // Closes the editor that entering edit mode opens before the cell text is set directly.
    page->SG_Scheda->LeaveEditor(false);
    page->SG_Scheda->item(1, 1)->setText("50 m");
    QTest::mouseClick(page->PB_Ok_Input_Schede, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(
        "Errore aggiornamento voci scheda listino prodotto nei preventivi aperti (ERR.H09)."));
    QVERIFY(page->Editing());
    // Both the list's value and the open line's value are still "32 m", so nothing of the failed
    // save was kept, and the page stays in edit mode.
    QCOMPARE(s->query("SELECT txValoreVoceScheda FROM Prod_List_Scheda_Valori WHERE "
                      "idVoceScheda = ?",
                      {item2})
                 .value(0, 0)
                 .toString(),
             QStringLiteral("32 m"));
    QCOMPARE(lineValue(*s, openLine, item2), QStringLiteral("32 m"));
    // Leaves edit mode. The messages are cleared for the checks that follow.
    QTest::mouseClick(page->PB_Annulla_Input_Schede, Qt::LeftButton);
    messages.clear();

    // Closing after a save reads the list again, the same list selected.
    QTest::mouseClick(page->PB_ChiudiSchede, Qt::LeftButton);
    QVERIFY(!page->isVisible() && w.DG_Listini->isVisible() && w.PAN_Filters->isVisible());
    QCOMPARE(currentCode(w), QStringLiteral("BASE"));
    // After reading the list again, BASE still has a stored value (item2), so its sheet flag stays
    // 1.
    QCOMPARE(w.ListRows().fieldValue("flSchedeListinoProdotto").toInt(), 1);
}

void TestPriceListWindow::quantities()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = fixture(db);
    MessageRecorder messages;
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(pump, "Pompa centrifuga", false);
    w.show();
    selectCode(w, "EXPORT");
    QStringList log;
    // As administrator the window logs its queries. The sink collects them into the local list and
    // is reset right after, so later log lines do not reach the list once it goes out of scope.
    Shell().administrator = true;
    SetDebugLogSink([&log](const QString &line) { log << line; });
    QVERIFY(choose(w.DG_Listini, "Gestione quantità presenti nei sottoparagrafi del prodotto"));
    SetDebugLogSink(nullptr);
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0),
             "TPRODOTTO_LISTINO.PrepareRecordsets: sSql: EXEC EstraiCompPartiListinoQta '" + pump +
                 "', '" + exportList + "'");
    QVERIFY(log.at(1).startsWith("TPRODOTTO_LISTINO.PrepareRecordsets: INIZIO: "));
    PriceListPartsPage *page = w.PAN_DatiParti;
    QVERIFY(page->isVisible() && !w.DG_Listini->isVisible());
    // The root is the product, under it the paragraph with its order, under that the parts. EXPORT
    // sets no quantities, so each part shows the product's quantity, and part2's null becomes 0.
    QTreeWidgetItem *root = page->TV_Dettagli->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("Pompa centrifuga"));
    QCOMPARE(root->child(0)->text(0), QStringLiteral("2. Fornitura"));
    QCOMPARE(root->child(0)->child(0)->text(0), QStringLiteral("1.  N° 3 (NEL PRODOTTO) Girante"));
    QCOMPARE(root->child(0)->child(1)->text(0),
             QStringLiteral("2.  N° 0 (NEL PRODOTTO) (senza descrizione)"));
    QVERIFY(root->child(0)->isExpanded());

    // The list's own quantity: an empty field is refused before the database sees it.
    page->TV_Dettagli->setCurrentItem(page->ItemOf(part1));
    page->MNU_ModificaSottoparagrafo->trigger();
    QVERIFY(page->PAN_Input_Parte->isVisible() && !page->isEnabled());
    QCOMPARE(page->EF_DescParteNodo->Text(), QStringLiteral("Girante"));
    QCOMPARE(page->EF_NuQtaParteNodo->Text(), QStringLiteral("3"));
    page->EF_NuQtaParteNodo->SetText(QString());
    QTest::mouseClick(page->PB_InputQta_Ok, Qt::LeftButton);
    page->EF_NuQtaParteNodo->SetText("-2");
    QTest::mouseClick(page->PB_InputQta_Ok, Qt::LeftButton);
    // An empty quantity and a negative one are each refused with their own message, and the panel
    // stays open.
    QCOMPARE(messages.texts(),
             (QStringList{"Quantità del sottoparagrafo obbligatoria.",
                          "La quantità non può essere negativa."}));
    QVERIFY(page->PAN_Input_Parte->isVisible());
    page->EF_NuQtaParteNodo->SetText("1200");
    page->EF_DescParteNodo->SetText("Girante in bronzo");
    QTest::mouseClick(page->PB_InputQta_Ok, Qt::LeftButton);
    // The valid save adds no message. The panel closes and the page is enabled again.
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(!page->PAN_Input_Parte->isVisible() && page->isEnabled());
    // The list's 1200 is shown as "1.200", followed by the product's 3.
    QCOMPARE(page->ItemOf(part1)->text(0),
             QStringLiteral("1.  N° 1.200 (NEL PRODOTTO: 3) Girante"));
    QCOMPARE(page->TV_Dettagli->currentItem(), page->ItemOf(part1));
    const DataSet stored = s->query("SELECT txDescParteComp, nuQuantitaParte FROM "
                                    "Prod_List_Parte_Quantita WHERE idProdListino = ?",
                                    {exportList});
    QCOMPARE(stored.value(0, 0).toString(), QStringLiteral("Girante in bronzo"));
    QCOMPARE(stored.value(0, 1).toInt(), 1200);

    // A paragraph offers no entry; "Annulla" writes nothing.
    page->TV_Dettagli->setCurrentItem(page->ItemOf(paragraph));
    page->MNU_ModificaSottoparagrafo->trigger();
    QVERIFY(!page->PAN_Input_Parte->isVisible());
    page->TV_Dettagli->setCurrentItem(page->ItemOf(part2));
    page->MNU_ModificaSottoparagrafo->trigger();
    QTest::mouseClick(page->PB_InputQta_Annulla, Qt::LeftButton);
    QVERIFY(!page->PAN_Input_Parte->isVisible());

    // Closing empties the tree and reads the list again with EXPORT still selected. Its quantities
    // flag is now 1.
    QTest::mouseClick(page->PB_ChiudiParti, Qt::LeftButton);
    QVERIFY(!page->isVisible() && w.DG_Listini->isVisible());
    QCOMPARE(page->TV_Dettagli->topLevelItemCount(), 0);
    QCOMPARE(currentCode(w), QStringLiteral("EXPORT"));
    QCOMPARE(w.ListRows().fieldValue("flQtaPartiListinoProdotto").toInt(), 1);
}

// The product list's entry opens one window, started on its product, and brings it back.
void TestPriceListWindow::openedFromProductList()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = fixture(db);
    // A supplier row, active and marked as default, is added before the product window is opened.
    insert(*s,
           "Fornitori",
           {{"idFornitore", idOf(9, 1)},
            {"txDescFornitore", "Fornitore"},
            {"flAttivo", 1},
            {"flDefault", 1}});
    MessageRecorder messages;
    // Registers the windows the product list opens from its menu.
    RegisterWindows(*s);
    {
        TGESTIONE_PRODOTTI list(*s);
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        list.show();
        // The product list starts empty and is filled by its extract button.
        QTest::mouseClick(list.findChild<QPushButton *>("PB_EstraiElenco"), Qt::LeftButton);
        QVERIFY(list.ListRows().locate("idProdotto", pump));
        list.DG_Prodotti->GotoRow(list.ListRows().currentRow());
        QVERIFY(choose(list.DG_Prodotti, "Listini del prodotto"));
        auto *w = qobject_cast<TPRODOTTO_LISTINO *>(FindOpenForm("PRODOTTO_LISTINO"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Listino del prodotto: \"Pompa centrifuga\""));
        QCOMPARE(codes(*w), (QStringList{"BASE", "EXPORT"}));
        // Choosing the entry again returns the same open window, with its code filter still
        // applied, rather than a new one.
        w->EF_Find_CodListino->SetText("EXP");
        QVERIFY(choose(list.DG_Prodotti, "Listini del prodotto"));
        QCOMPARE(qobject_cast<TPRODOTTO_LISTINO *>(FindOpenForm("PRODOTTO_LISTINO")), w);
        QCOMPARE(codes(*w), QStringList{"EXPORT"});
        QPointer<TPRODOTTO_LISTINO> guard(w);
        // This window was created with the default delete-on-close, so the QPointer becomes null
        // once the deletion runs.
        QVERIFY(w->close());
        QTRY_VERIFY(guard.isNull());
    }
    // After the product list is gone at the end of the block, its child window factories are
    // unregistered again.
    for (ProductChild kind :
         {ProductChild::Dettagli, ProductChild::Listini, ProductChild::Anteprima})
        TGESTIONE_PRODOTTI::unregisterChildFactory(kind);
    QVERIFY(messages.texts().isEmpty());
}

// The lists of a demo product and the input panel, as a reviewer looks at them.
void TestPriceListWindow::gallery()
{
    // Runs only when a folder for the pictures is given in the environment.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    prepare();
    MessageRecorder messages;
    // Picks the first product, by code, that has more than one list among the demo data.
    const DataSet product = s->query(
        QStringLiteral("SELECT p.idProdotto, p.txDescProdotto FROM Prodotti p WHERE "
                       "(SELECT COUNT(*) FROM Prod_Listini l WHERE l.idProdotto = p.idProdotto) "
                       "> 1 ORDER BY p.txCodProdotto"));
    QVERIFY(product.rowCount() > 0);
    TPRODOTTO_LISTINO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(980, 600);
    w.Start(product.value(0, 0).toString(), product.value(0, 1).toString(), false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Saves the window as it is drawn: the grid first, then the edit panel.
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("pricelists_list.png"))));
    QVERIFY(choose(w.DG_Listini, "Modifica"));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("pricelists_input.png"))));
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
    // The sheet and parts pages are captured only when the menu entry can be chosen, and each is
    // closed again afterwards.
    if (choose(w.DG_Listini, "Gestione valori delle schede del prodotto")) {
        QApplication::processEvents();
        QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("pricelists_sheets.png"))));
        QTest::mouseClick(w.PAN_DatiSchede->PB_ChiudiSchede, Qt::LeftButton);
    }
    if (choose(w.DG_Listini, "Gestione quantità presenti nei sottoparagrafi del prodotto")) {
        QApplication::processEvents();
        QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("pricelists_parts.png"))));
        QTest::mouseClick(w.PAN_DatiParti->PB_ChiudiParti, Qt::LeftButton);
    }
    QVERIFY(messages.texts().isEmpty());
}

// QTEST_MAIN creates the application object and runs the private slots in order. The moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestPriceListWindow)
#include "tst_pricelistwindow.moc"
