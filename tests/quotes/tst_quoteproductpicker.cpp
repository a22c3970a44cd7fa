// The quote's product picker: its calls and row rules without a database, then the page over
// the real procedures on both engines: search with filters and counts, what the selected
// product shows, the linked products with their quantities, adding lines, the saved filters
// and the sheet previews.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>

#include <DebugLog.h>
#include <Dialect.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <PickerCalls.h>
#include <PickerFilterPanel.h>
#include <PickerRows.h>
#include <QuoteProductPicker.h>
#include <QuoteSheetPreview.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <ViewReportWindow.h>

// Checks the quote product picker in two layers: first the literal procedure text and the
// PickerRows and PickerFilterPanel rules with no database, then whole windows over a migrated
// database seeded by insertCatalogue, once per engine row added by addEngineColumn. The
// anonymous-namespace helpers read state back either from the picker's Rows() data sets or from
// the database through quoteLinesCall, and they move selection only through the grids' GotoRow, so
// each step passes through the window's own handlers. Shell() is process-wide state; prepareShell
// resets it before every window test and deletes the per-user settings file, so each test starts
// with no saved filters. Registering ProcCall as a metatype lets it be a QTest data column in
// calls_data.
Q_DECLARE_METATYPE(qv::ProcCall)

using namespace qv;
using namespace qv::quotes;
using namespace qv::test;

namespace {

// Builds a GUID-shaped string whose last group is n padded with zeros to twelve digits; idOf(70)
// gives "{00000000-0000-0000-0000-000000000070}". Different n always give different ids, so seeded
// rows and expected values agree without reading ids back.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// Fixed ids: the quote, products 1 to 5 and price lists 11 to 14. Later tests also use idOf(90)
// for the supplier and idOf(60) and idOf(61) for detail lines.
const QString quoteId = idOf(70);
const QString pumpId = idOf(1);
const QString valveId = idOf(2);
const QString jointId = idOf(3);
const QString manualId = idOf(4);
const QString multiId = idOf(5);
const QString baseList = idOf(11);
const QString highList = idOf(12);
const QString multiList = idOf(13);
const QString valveList = idOf(14);

// Writes one row with one bound "?" per value. Columns and values come from keys() and values() of
// the same QVariantMap, which both run in key order, so each column lines up with its value.
// Because values are bound rather than spliced, apostrophes in descriptions need no doubling.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// A pump with two price lists and three linked products (two accessories, one manual), a
// second pump with one list, and an empty quote.
void insertCatalogue(Session &s)
{
    // The supplier is inserted before the products, which all point at idOf(90).
    insert(s,
           "Fornitori",
           {{"idFornitore", idOf(90)},
            {"txDescFornitore", "Idraulica Rossi S.p.A."},
            {"flAttivo", 1},
            {"flDefault", 1}});
    // accessory and documentation become the 0/1 flags flAccessorio and flDocumentazione: the
    // valve and the joint are accessories, the manual is documentation, and the two pumps are
    // neither.
    struct Product
    {
        QString id;
        const char *code;
        const char *desc;
        int accessory, documentation;
    };
    const Product products[] = {
        {pumpId, "PC-100", "Pompa centrifuga inox", 0, 0},
        {valveId, "VS-1", "Valvola a sfera inox", 1, 0},
        {jointId, "GN-1", "Giunto antivibrante", 1, 0},
        {manualId, "MAN-1", "Manuale pompa centrifuga", 0, 1},
        {multiId, "PM-200", "Pompa multistadio", 0, 0},
    };
    // Each product uses its own id as idImage. The entry time goes through server::Dialect so the
    // value has the form that engine expects.
    for (const Product &p : products)
        insert(s,
               "Prodotti",
               {{"idProdotto", p.id},
                {"idImage", p.id},
                {"txCodProdotto", QString::fromUtf8(p.code)},
                {"txDescProdotto", QString::fromUtf8(p.desc)},
                {"idFornitore", idOf(90)},
                {"flProdottoAttivo", 1},
                {"flAccessorio", p.accessory},
                {"flDocumentazione", p.documentation},
                {"txUtenteIn", "TEST"},
                {"dtIn", server::Dialect::dateTimeValue(QDateTime::currentDateTime())}});
    // amount is the list price. Every list allows 10 percent at most, and vlMaxSconto is a tenth
    // of the amount, so 1500 gives 150.
    struct List
    {
        QString id, product;
        const char *code, *desc;
        double amount;
    };
    // The pump has two lists, 1000 and 1500, so the tests can see that the higher one is proposed.
    // The joint and the manual have no list at all, and the valve has exactly one.
    const List lists[] = {
        {baseList, pumpId, "BASE", "Listino base", 1000},
        {highList, pumpId, "MAGG", "Listino maggiorato", 1500},
        {multiList, multiId, "BASE", "Listino base", 800},
        {valveList, valveId, "BASE", "Listino base", 50},
    };
    for (const List &l : lists)
        insert(s,
               "Prod_Listini",
               {{"idProdListino", l.id},
                {"idProdotto", l.product},
                {"txCodListino", QString::fromUtf8(l.code)},
                {"txDescListino", QString::fromUtf8(l.desc)},
                {"vlListino", l.amount},
                {"nuMaxPercSconto", 10.0},
                {"vlMaxSconto", l.amount / 10}});
    // Pre-increment gives the link orders 1, 2 and 3 to the valve, joint and manual. Only the
    // manual's link has flAccessorio 0. Only the valve's link carries a list (valveList); the
    // other two get a null QVariant, which is why the joint's quote line later has no list.
    int order = 0;
    for (const QString &linked : {valveId, jointId, manualId})
        insert(s,
               "Prod_Collegati",
               {{"idProdotto", pumpId},
                {"idProdCollegato", linked},
                {"nuOrdineCollegamento", ++order},
                {"flAccessorio", linked == manualId ? 0 : 1},
                {"idProdListino", linked == valveId ? QVariant(valveList) : QVariant()}});
    // The quote that lines are added to; it starts with no lines and flBloccato 0.
    insert(s,
           "Preventivi",
           {{"idPreventivo", quoteId},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 0},
            {"dtPreventivo", server::Dialect::dateTimeValue(QDateTime::currentDateTime())},
            {"flBloccato", 0}});
}

// One quote detail row reduced to product, list and quantity. A null list reads back as an empty
// string through toString.
struct Line
{
    QString product;
    QString list;
    double quantity;
};

// Keeps rows in the order quoteLinesCall returns them; tests index lines by position, so they
// depend on that order.
QList<Line> quoteLines(Session &s)
{
    const DataSet rows = s.callForRows(quoteLinesCall(quoteId));
    QList<Line> out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << Line{rows.value(r, "idProdotto").toString(),
                    rows.value(r, "idProdListino").toString(),
                    rows.value(r, "nuQuantita").toDouble()};
    return out;
}

// Gives the detail id of the first line for product, or an empty string when the quote has no line
// for it.
QString lineIdOf(Session &s, const QString &product)
{
    const DataSet rows = s.callForRows(quoteLinesCall(quoteId));
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, "idProdotto").toString() == product)
            return rows.value(r, "idPreventivoDet").toString();
    return QString();
}

// The ids of the picker's product rows in shown order, which is the order the search compares
// against.
QStringList productIds(TQuoteProductPicker &p)
{
    QStringList out;
    const DataSet &rows = p.Rows().products;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "idProdotto").toString();
    return out;
}

// Moves the product grid, which makes the picker show that product's lists and linked rows. If two
// rows match, the last one wins. A failed QVERIFY2 returns from this helper only: the failure is
// recorded, but the calling test carries on.
void selectProduct(TQuoteProductPicker &p, const QString &id)
{
    DataSet &rows = const_cast<DataSet &>(p.Rows().products);
    int found = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, "idProdotto").toString() == id)
            found = r;
    QVERIFY2(found >= 0, qPrintable(id));
    p.DG_Prodotti->GotoRow(found);
}

// Same as selectProduct but over the linked rows, matched on idProdCollegato.
void selectLinked(TQuoteProductPicker &p, const QString &id)
{
    const DataSet &rows = p.Rows().linked;
    int found = -1;
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, "idProdCollegato").toString() == id)
            found = r;
    QVERIFY2(found >= 0, qPrintable(id));
    p.DG_ProdLinked->GotoRow(found);
}

// The id of the price-list row the data set is positioned on, which is the list an add would use.
QString currentList(TQuoteProductPicker &p)
{
    return p.Rows().priceLists.fieldValue("idProdListino").toString();
}

// The window's own entries of the menu a right click opens.
QStringList menuCaptions(TVEKGrid *grid)
{
    // Opening the popup at a point inside the grid fills GridMenu for the current row. The popup
    // is closed at once, and the captions are then read from the menu, skipping separators. If no
    // popup opens, the list is empty.
    GridPopup *popup = grid->PopupAt(QPoint(5, 5));
    QStringList out;
    if (!popup)
        return out;
    popup->close();
    for (int i = 0; i < grid->GridMenu->Count(); ++i)
        if (!grid->GridMenu->Items(i)->IsLine())
            out << grid->GridMenu->Items(i)->Caption;
    return out;
}

// Returns what ChooseInGridMenu reports; callers wrap it in QVERIFY, so a caption that is not
// found fails the test.
bool chooseInMenu(TVEKGrid *grid, const QString &caption)
{
    return ChooseInGridMenu(grid, caption);
}

} // namespace

class TestQuoteProductPicker : public QObject
{
    Q_OBJECT
private:
    // Holds the per-user settings file so tests never write to a real one. QTemporaryDir deletes
    // it when the test object goes.
    QTemporaryDir m_dir;

    // Replaces the whole ShellState, so flags set by an earlier test, such as administrator or
    // developerMode, do not carry over. Removing the file makes LoadSettings find nothing saved.
    void prepareShell()
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        QFile::remove(Shell().userSettingsFile);
    }

private slots:
    // Procedures are registered once, before any session calls them.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
        // The shipped report files, straight from the source tree.
        SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    }

    void calls_data();
    void calls();
    void linkedChoices();
    void savedFilters();
    // Adds the engine column, so the test runs once per engine row, each with its own database.
    void searchAndSelection_data() { TestDb::addEngineColumn(); }
    void searchAndSelection();
    void addingLines_data() { TestDb::addEngineColumn(); }
    void addingLines();
    // previews runs on SQLite only. gallery writes screenshots only when QV_GALLERY_DIR is set.
    void previews();
    void gallery();
};

// The expected text pins the parameter layout. With the defaults plus documentation, the words and
// match mode go out as null, then the three kind flags 1, 1, 1. With words, Any becomes 1,
// accessories 0 and documentation 0 (its default), and the apostrophe is doubled to 'l''acqua
// inox'. For addProductCall, an empty list becomes null, 2.5 keeps its decimals, the bool becomes
// 1 or 0, and O'HARA is quoted as 'O''HARA'.
void TestQuoteProductPicker::calls_data()
{
    QTest::addColumn<ProcCall>("call");
    QTest::addColumn<QString>("exec");
    PickerFilter all;
    all.documentations = true;
    PickerFilter words;
    words.code = QStringLiteral("PC-1");
    words.words = QStringLiteral("l'acqua inox");
    words.wordMatch = PickerWordMatch::Any;
    words.accessories = false;
    QTest::newRow("short form") << pickerShapeCall() << "EXEC EstraiProdottiForPreventivo 0";
    QTest::newRow("no words: null, null")
        << pickerSearchCall(all) << "EXEC EstraiProdottiForPreventivo 1, null, null, null, 1, 1, 1";
    QTest::newRow("code, words and mode")
        << pickerSearchCall(words)
        << "EXEC EstraiProdottiForPreventivo 1, 'PC-1', 'l''acqua inox', 1, 1, 0, 0";
    QTest::newRow("chosen product with its list")
        << addProductCall(quoteId, idOf(60), pumpId, baseList, 1, false, "O'HARA")
        << "EXEC AddProdottoToPreventivo '" + quoteId + "', '" + idOf(60) + "', '" + pumpId +
               "', '" + baseList + "', 1, 0, 'O''HARA'";
    QTest::newRow("linked product without list, decimal quantity")
        << addProductCall(quoteId, idOf(61), valveId, QString(), 2.5, true, "ADMIN")
        << "EXEC AddProdottoToPreventivo '" + quoteId + "', '" + idOf(61) + "', '" + valveId +
               "', null, 2.5, 1, 'ADMIN'";
}

// An exact string compare, so any change in separators, spacing or quoting fails a row.
void TestQuoteProductPicker::calls()
{
    QFETCH(ProcCall, call);
    QFETCH(QString, exec);
    QCOMPARE(call.execText(), exec);
}

// Choices and quantities of linked products over a search answer whose quantity column
// came back as whole numbers, and the price list proposed after a search.
void TestQuoteProductPicker::linkedChoices()
{
    // The quantity column is typed Integer on purpose, so the 2.5 checks below show that decimals
    // survive it.
    DataSet linked({{.name = "idProdotto"},
                    {.name = "idProdCollegato"},
                    {.name = "nuOrdineCollegamento", .type = FieldType::Integer},
                    {.name = "nuQuantita", .type = FieldType::Integer},
                    {.name = "flImportaInPrev", .type = FieldType::Integer}});
    // The joint, with order 2, is appended before the valve, with order 1, so the valve coming
    // first proves ShowLinkedOf sorts by nuOrdineCollegamento.
    linked.appendRow({pumpId, jointId, 2, 1, 0});
    linked.appendRow({pumpId, valveId, 1, 1, 0});
    // A link owned by the other pump, so ShowLinkedOf must filter by owner; for the pump only two
    // rows remain.
    linked.appendRow({multiId, valveId, 1, 1, 0});
    DataSet lists({{.name = "idProdotto"},
                   {.name = "idProdListino"},
                   {.name = "txDescListino"},
                   {.name = "vlListino", .type = FieldType::Float}});
    lists.appendRow({pumpId, baseList, "Listino base", 1000.0});
    lists.appendRow({pumpId, highList, "Listino maggiorato", 1500.0});
    lists.appendRow({multiId, multiList, "Listino base", 800.0});
    PickerRows rows;
    rows.Load({DataSet(), linked, lists}, true);

    rows.ShowLinkedOf(pumpId);
    QCOMPARE(rows.linked.rowCount(), 2);
    QCOMPARE(rows.linked.value(0, "idProdCollegato").toString(), valveId); // by link order
    // Row 0 is the valve and row 1 is the joint. Each gets its own choice and quantity.
    rows.SetChosen(0, true);
    rows.SetQuantity(0, 2.5);
    rows.SetChosen(1, true);
    rows.SetQuantity(1, 3);
    QCOMPARE(rows.Quantity(0), 2.5);
    QCOMPARE(rows.ChosenCount(), 2);
    // Leaving one out puts its quantity back to 1; leaving all out keeps the others'.
    rows.SetChosen(0, false);
    QCOMPARE(rows.Quantity(0), 1.0);
    rows.SetAllChosen(false);
    QCOMPARE(rows.ChosenCount(), 0);
    QCOMPARE(rows.Quantity(1), 3.0);
    // Choices belong to the owner's rows only.
    rows.ShowLinkedOf(multiId);
    // Row 0 is now the multistage pump's valve link, with no choice and the default quantity 1.
    QCOMPARE(rows.ChosenCount(), 0);
    QCOMPARE(rows.Quantity(0), 1.0);

    // The list used last when the product has it (case ignored), else the highest amount.
    rows.ShowPriceListsOf(pumpId);
    // Lists are ordered by amount, highest first: 1500 (highList) at row 0 and 1000 (baseList) at
    // row 1. So the lowercased baseList resolves to row 1.
    QCOMPARE(rows.priceLists.value(0, "idProdListino").toString(), highList);
    QCOMPARE(rows.PriceListToSelect(baseList.toLower()), 1);
    rows.ShowPriceListsOf(multiId);
    // The multistage pump has no baseList, so its highest-amount list, at row 0, is proposed.
    QCOMPARE(rows.PriceListToSelect(baseList), 0);
    // The second argument filters the lists: "MAGG" keeps one row, and "base'" matches none, since
    // the apostrophe is taken literally. With no rows, PriceListToSelect gives -1.
    rows.ShowPriceListsOf(pumpId, QStringLiteral("MAGG"));
    QCOMPARE(rows.priceLists.rowCount(), 1);
    rows.ShowPriceListsOf(pumpId, QStringLiteral("base'"));
    QCOMPARE(rows.priceLists.rowCount(), 0);
    QCOMPARE(rows.PriceListToSelect(baseList), -1);

    // The count uses a dot for thousands (1204 becomes 1.204), and a zero count leaves the bare
    // caption.
    QCOMPARE(PickerRows::KindCaption("Prodotti", 1204), QStringLiteral("Prodotti (1.204)"));
    QCOMPARE(PickerRows::KindCaption("Accessori", 0), QStringLiteral("Accessori"));
}

void TestQuoteProductPicker::savedFilters()
{
    prepareShell();
    const QString file = Shell().userSettingsFile;
    // A fresh panel reading the same file that the test then writes to.
    PickerFilterPanel panel;
    // Nothing saved yet: the filters start reset, documentation left out.
    panel.CK_Find_Documentazioni->setChecked(true);
    panel.LoadSettings(file);
    QVERIFY(panel.CK_Find_OrdinaRecenti->isChecked() && panel.CK_Find_Prodotti->isChecked() &&
            panel.CK_Find_Accessori->isChecked() && !panel.CK_Find_Documentazioni->isChecked());

    panel.EF_Find_CodProdotto->SetText("PC");
    panel.EF_Find_DescProdotto->SetText("pompa");
    panel.RG_Find_DescProdotto->SetItemIndex(1);
    panel.CK_Find_OrdinaRecenti->setChecked(false);
    panel.CK_Find_Documentazioni->setChecked(true);
    // The mode is stored as its index ("1"), and an unchecked box is stored as "NO".
    panel.SaveSettings(file);
    QCOMPARE(IniReadString(SettingsSection, "FrmDettPrev_FindDescProdotto", "", file), "1");
    QCOMPARE(IniReadString(SettingsSection, "FrmDettPrev_OrdinaRecenti", "", file), "NO");
    // A second panel proves that the values come back from the file, not from the widgets of the
    // first panel.
    PickerFilterPanel again;
    again.LoadSettings(file);
    QCOMPARE(again.EF_Find_CodProdotto->Text(), QStringLiteral("PC"));
    QCOMPARE(again.EF_Find_DescProdotto->Text(), QStringLiteral("pompa"));
    QCOMPARE(again.RG_Find_DescProdotto->ItemIndex(), 1);
    QVERIFY(!again.CK_Find_OrdinaRecenti->isChecked() && again.CK_Find_Documentazioni->isChecked());

    // A mode that is not a whole number is the first one.
    IniWriteString(SettingsSection, "FrmDettPrev_FindDescProdotto", "1.5x", file);
    again.LoadSettings(file);
    QCOMPARE(again.RG_Find_DescProdotto->ItemIndex(), 0);

    // "Azzera" resets and saves.
    QTest::mouseClick(again.PB_AzzeraFiltri, Qt::LeftButton);
    QVERIFY(again.EF_Find_DescProdotto->Text().isEmpty());
    QCOMPARE(IniReadString(SettingsSection, "FrmDettPrev_DescProdotto", "x", file), QString());
    QCOMPARE(IniReadString(SettingsSection, "FrmDettPrev_EstraiDocumentazioni", "", file), "NO");
}

void TestQuoteProductPicker::searchAndSelection()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    // The schema is built first, and the catalogue is then inserted with the same session the
    // picker uses.
    server::migrate(*s);
    insertCatalogue(*s);
    prepareShell();
    Shell().administrator = true;
    QStringList log;
    // The sink is set only around Start, so the log holds just the lines Start writes.
    SetDebugLogSink([&log](const QString &line) { log << line; });
    MessageRecorder messages;
    TQuoteProductPicker p(*s);
    p.resize(1100, 700);
    p.show();
    PickerFilterPanel *f = p.PAN_Filters_Prodotti;
    // With recent-first ordering off, products sort by description: Giunto, Pompa centrifuga,
    // Pompa multistadio, Valvola. The manual is missing because documentation is left out by
    // default.
    f->CK_Find_OrdinaRecenti->setChecked(false);
    p.Start(quoteId);
    SetDebugLogSink(nullptr);

    // Short form, then the search with the reset filters: documentation left out, sorted by
    // description, counts in the captions.
    QCOMPARE(productIds(p), (QStringList{jointId, pumpId, multiId, valveId}));
    // Two products (both pumps) and two accessories (valve and joint). Documentation has no count,
    // so its caption stays bare.
    QCOMPARE(f->CK_Find_Prodotti->text(), QStringLiteral("Prodotti (2)"));
    QCOMPARE(f->CK_Find_Accessori->text(), QStringLiteral("Accessori (2)"));
    QCOMPARE(f->CK_Find_Documentazioni->text(), QStringLiteral("Documentazioni"));
    QVERIFY(!p.PB_Print_ProdSelezionato->isHidden());
    QVERIFY(log.filter("TDETTAGLI_PREVENTIVO.EstraiElencoProdotti: sSql: EXEC "
                       "EstraiProdottiForPreventivo 1, null, null, null, 1, 1, 0")
                .size() == 1);
    // Start runs two extractions, but only one logged statement is the full search with the reset
    // filters.
    QVERIFY(log.filter("TDETTAGLI_PREVENTIVO.EstraiElencoProdotti: INIZIO: ").size() == 2);
    // The key must exist after Start, which shows the filters were written to the settings file.
    QVERIFY(IniReadString(
                SettingsSection, "FrmDettPrev_CodProdotto", FailExists, Shell().userSettingsFile) !=
            FailExists);

    // Words with runs of blanks are collapsed; documentation included on request.
    f->CK_Find_Documentazioni->setChecked(true);
    f->EF_Find_DescProdotto->SetText(QStringLiteral("pompa   centrifuga"));
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    // "pompa centrifuga" matches the pump and the manual ("Manuale pompa centrifuga") but not the
    // multistage pump. The manual sorts first by description.
    QCOMPARE(f->EF_Find_DescProdotto->Text(), QStringLiteral("pompa centrifuga"));
    QCOMPARE(productIds(p), (QStringList{manualId, pumpId}));
    QCOMPARE(f->CK_Find_Prodotti->text(), QStringLiteral("Prodotti (1)"));
    QCOMPARE(f->CK_Find_Accessori->text(), QStringLiteral("Accessori"));
    QCOMPARE(f->CK_Find_Documentazioni->text(), QStringLiteral("Documentazioni (1)"));
    // Nothing found: no preview button and nothing to add.
    f->EF_Find_CodProdotto->SetText(QStringLiteral("NESSUNO"));
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QVERIFY(productIds(p).isEmpty());
    QVERIFY(p.PB_Print_ProdSelezionato->isHidden());
    QVERIFY(p.PAN_Listini_Prodotti->isHidden() && p.PAN_Linked_Prodotti->isHidden());
    f->EF_Find_CodProdotto->SetText(QString());
    f->EF_Find_DescProdotto->SetText(QString());
    // With both fields cleared and documentation still checked, all five products return.
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(productIds(p).size(), 5);

    // The pump: its lists, highest first, with "Anche il listino selezionato" checked, and
    // its three linked products.
    selectProduct(p, pumpId);
    QCOMPARE(p.PB_Add_Prodotto->text(), QStringLiteral("Aggiungi al prev. il prodotto principale"));
    QVERIFY(!p.PAN_Listini_Prodotti->isHidden());
    QCOMPARE(p.Rows().priceLists.rowCount(), 2);
    // The highest-amount list is current because no list has been used yet.
    QCOMPARE(currentList(p), highList);
    QVERIFY(!p.CK_Aggiungi_Anche_Listino->isHidden());
    QVERIFY(p.CK_Aggiungi_Anche_Listino->isChecked());
    QVERIFY(!p.PAN_Linked_Prodotti->isHidden());
    // Three linked rows, the manual among them, and none chosen yet.
    QCOMPARE(p.PAN_NuLinked->text(), QStringLiteral("0/3 prodotti collegati."));
    QCOMPARE(p.Rows().linked.value(2, "idProdCollegato").toString(), manualId);
    // The list filter: part of the description, an apostrophe is only a character.
    p.EF_Filter_Listino->SetText(QStringLiteral("magg"));
    QCOMPARE(p.Rows().priceLists.rowCount(), 1);
    p.EF_Filter_Listino->SetText(QStringLiteral("l'"));
    QCOMPARE(p.Rows().priceLists.rowCount(), 0);
    QTest::mouseClick(p.PB_Azzera_Filtro_Listino, Qt::LeftButton);
    QVERIFY(p.EF_Filter_Listino->Text().isEmpty());
    QCOMPARE(p.Rows().priceLists.rowCount(), 2);
    // An unchecked box is checked again when another product is selected.
    p.CK_Aggiungi_Anche_Listino->setChecked(false);

    // An accessory with one list and no linked products.
    selectProduct(p, valveId);
    // The valve is an accessory with one list and no links of its own. Its only list is current,
    // and the list box is checked again after the test unchecked it above.
    QCOMPARE(p.PB_Add_Prodotto->text(), QStringLiteral("Aggiungi al prev. l'accessorio"));
    QVERIFY(p.PAN_Linked_Prodotti->isHidden());
    QCOMPARE(currentList(p), valveList);
    QVERIFY(p.CK_Aggiungi_Anche_Listino->isChecked());

    // Documentation: no price lists, no "Anche il listino selezionato".
    selectProduct(p, manualId);
    QCOMPARE(p.PB_Add_Prodotto->text(), QStringLiteral("Aggiungi al prev. la documentazione"));
    QVERIFY(p.PAN_Listini_Prodotti->isHidden());
    QVERIFY(p.CK_Aggiungi_Anche_Listino->isHidden());

    // "Azzera" leaves documentation out again.
    QTest::mouseClick(f->PB_AzzeraFiltri, Qt::LeftButton);
    QVERIFY(!f->CK_Find_Documentazioni->isChecked());
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));

    // A search that fails is reported and leaves the rows shown as they were.
    s->execute(QStringLiteral("ALTER TABLE Prod_Listini RENAME TO Prod_Listini_Altrove"));
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith("Errore estrazione prodotti (ERR.P12)."),
             qPrintable(messages.texts().first()));
    // The five earlier rows stay, still positioned on the manual, which was selected last.
    QCOMPARE(productIds(p).size(), 5);
    QCOMPARE(p.Rows().products.fieldValue("idProdotto").toString(), manualId);
}

void TestQuoteProductPicker::addingLines()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepareShell();
    // Developer mode is on for this window; the menu checks below expect "Copia Id in clipboard".
    Shell().developerMode = true;
    MessageRecorder messages;
    TQuoteProductPicker p(*s);
    p.resize(1100, 700);
    p.show();
    // LinesAdded carries the detail id to select, and BusyChanged carries whether the quantity
    // panel blocks the window.
    QSignalSpy added(&p, &TQuoteProductPicker::LinesAdded);
    QSignalSpy busy(&p, &TQuoteProductPicker::BusyChanged);
    // Documentation is included so the manual can be selected and added later.
    p.PAN_Filters_Prodotti->CK_Find_Documentazioni->setChecked(true);
    p.Start(quoteId);
    selectProduct(p, pumpId);
    // Row 1 is baseList, because the lists are ordered 1500 then 1000.
    p.DG_ProdListini->GotoRow(1); // the base list

    // The valve chosen with a double click, the joint through the menu with 2.5 pieces.
    selectLinked(p, valveId);
    QCOMPARE(menuCaptions(p.DG_ProdLinked),
             (QStringList{"Seleziona prodotto", "Modifica quantità", "Copia Id in clipboard"}));
    // A double click toggles the valve's choice, so the first menu entry becomes "Deseleziona
    // prodotto".
    emit p.DG_ProdLinked->doubleClicked(p.DG_ProdLinked->currentIndex());
    QCOMPARE(menuCaptions(p.DG_ProdLinked).first(), QStringLiteral("Deseleziona prodotto"));
    QVERIFY(chooseInMenu(p.DG_ProdLinked, "Copia Id in clipboard"));
    // The copied text is a SELECT on the valve's id, confirmed by a message that is then cleared.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             "SELECT a.*\n FROM Prodotti a\n WHERE a.idProdotto = '" + valveId + "'\n\n");
    QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
    messages.clear();
    selectLinked(p, jointId);
    // Editing the quantity opens the panel, disables the splitter and the filters, and emits
    // BusyChanged(true) once. The field starts at the row's quantity, 1.
    QVERIFY(chooseInMenu(p.DG_ProdLinked, "Modifica quantità"));
    QVERIFY(!p.PAN_Input_QtaLinked->isHidden());
    QVERIFY(!p.SPL_Prodotti->isEnabled() && !p.PAN_Filters_Prodotti->isEnabled());
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.last().first().toBool(), true);
    QCOMPARE(p.EF_NuQtaLinked->AsFloat(), 1.0);
    // Zero is refused and the field set to 1; the panel stays.
    p.EF_NuQtaLinked->SetText(QStringLiteral("0"));
    QTest::mouseClick(p.PB_QtaLinked_Ok, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"Quantità non può essere 0."});
    QCOMPARE(p.EF_NuQtaLinked->AsFloat(), 1.0);
    QVERIFY(!p.PAN_Input_QtaLinked->isHidden());
    p.EF_NuQtaLinked->SetAsFloat(2.5);
    // A valid quantity closes the panel, enables the window again, emits BusyChanged(false) and
    // stores 2.5 in the joint's row.
    QTest::mouseClick(p.PB_QtaLinked_Ok, Qt::LeftButton);
    QVERIFY(p.PAN_Input_QtaLinked->isHidden());
    QVERIFY(p.SPL_Prodotti->isEnabled());
    QCOMPARE(busy.last().first().toBool(), false);
    QCOMPARE(p.Rows().linked.fieldValue("nuQuantita").toDouble(), 2.5);
    // Choosing the joint as well makes two chosen rows, valve and joint, out of three.
    QVERIFY(chooseInMenu(p.DG_ProdLinked, "Seleziona prodotto"));
    QCOMPARE(p.PAN_NuLinked->text(), QStringLiteral("2/3 prodotti collegati."));
    // "Annulla" leaves the quantity as it was.
    QTest::mouseClick(p.PB_Mod_Quantity, Qt::LeftButton);
    p.EF_NuQtaLinked->SetAsFloat(9);
    QTest::mouseClick(p.PB_QtaLinked_Annulla, Qt::LeftButton);
    QCOMPARE(p.Rows().linked.fieldValue("nuQuantita").toDouble(), 2.5);

    // Added: the pump with the base list, the valve with its proposed list, the joint with
    // 2.5 and no list; the window is asked to select the pump's line.
    messages.clear();
    // Lines come back in the order pump, valve, joint. The valve takes the list stored on its link
    // row, and the joint, whose link has none, gets an empty list. After the add, every choice is
    // cleared (0/3), and the picker records the pump and base list as last used.
    QTest::mouseClick(p.PB_Add_Prodotto, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QList<Line> lines = quoteLines(*s);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].product, pumpId);
    QCOMPARE(lines[0].list, baseList);
    QCOMPARE(lines[0].quantity, 1.0);
    QCOMPARE(lines[1].product, valveId);
    QCOMPARE(lines[1].list, valveList);
    QCOMPARE(lines[2].product, jointId);
    QVERIFY(lines[2].list.isEmpty());
    QCOMPARE(lines[2].quantity, 2.5);
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.last().first().toString(), lineIdOf(*s, pumpId));
    QCOMPARE(p.PAN_NuLinked->text(), QStringLiteral("0/3 prodotti collegati."));
    QCOMPARE(p.LastPriceList(), baseList);
    QCOMPARE(p.LastProduct(), pumpId);

    // Again, without linked products: both questions; "No" to the first adds nothing.
    messages.answer = false;
    QTest::mouseClick(p.PB_Add_Prodotto, Qt::LeftButton);
    QCOMPARE(
        messages.texts(),
        QStringList{"Ci sono prodotti collegati, vuoi continuare senza aggiungerne nessuno ?"});
    messages.clear();
    messages.answer = true;
    // With answer true, both questions are asked and only the pump is added, because no linked row
    // is chosen: four lines.
    QTest::mouseClick(p.PB_Add_Prodotto, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             (QStringList{"Ci sono prodotti collegati, vuoi continuare senza aggiungerne nessuno ?",
                          "Hai già aggiunto questo prodotto al preventivo, vuoi continuare lo "
                          "stesso ?"}));
    QCOMPARE(quoteLines(*s).size(), 4);

    // A new search selects the pump again with the list used last; the other pump, which
    // lacks that list, gets its own.
    p.SetLastPriceList(baseList.toLower());
    QTest::mouseClick(p.PAN_Filters_Prodotti->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(p.Rows().products.fieldValue("idProdotto").toString(), pumpId);
    QCOMPARE(currentList(p), baseList);
    // The multistage pump has no baseList, so its only list, multiList, is selected.
    selectProduct(p, multiId);
    QCOMPARE(currentList(p), multiList);

    // Documentation goes in without a price list; unchecking the list box forgets the list.
    selectProduct(p, manualId);
    messages.clear();
    // The manual is added with no list, and the last-used list is cleared.
    QTest::mouseClick(p.PB_Add_Prodotto, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    lines = quoteLines(*s);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.last().product, manualId);
    QVERIFY(lines.last().list.isEmpty());
    QVERIFY(p.LastPriceList().isEmpty());

    // One linked product on its own: its quantity, its list, its choice mark ignored.
    selectProduct(p, pumpId);
    selectLinked(p, jointId);
    // PB_Add_ProdLinked adds only the current linked row, the joint. The joint is already in the
    // quote, so the duplicate question is asked and answered yes: six lines.
    QTest::mouseClick(p.PB_Add_ProdLinked, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1); // already in the quote: asked, answered yes
    lines = quoteLines(*s);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.last().product, jointId);

    // A linked product gone from the catalogue meanwhile: the lines written before it stay,
    // the failure is reported, the window still re-reads the lines.
    selectLinked(p, valveId);
    emit p.DG_ProdLinked->doubleClicked(p.DG_ProdLinked->currentIndex());
    selectLinked(p, manualId);
    emit p.DG_ProdLinked->doubleClicked(p.DG_ProdLinked->currentIndex());
    s->execute(QStringLiteral("DELETE FROM Prod_Collegati WHERE idProdCollegato = ?"), {manualId});
    s->execute(QStringLiteral("DELETE FROM Preventivo_Dettaglio WHERE idProdotto = ?"), {manualId});
    s->execute(QStringLiteral("DELETE FROM Prodotti WHERE idProdotto = ?"), {manualId});
    messages.clear();
    added.clear();
    // Pump and valve are written (5 + 2 = 7). The manual fails with ERR.P02 after the duplicate
    // question, and LinesAdded is still emitted once.
    QTest::mouseClick(p.PB_Add_Prodotto, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 2); // the duplicate question, then the failure
    QVERIFY2(messages.texts().last().startsWith("Errore aggiunta prodotto a preventivo (ERR.P02)."),
             qPrintable(messages.texts().last()));
    lines = quoteLines(*s);
    QCOMPARE(lines.size(), 7); // five left after the manual's line went, two more
    QCOMPARE(lines[lines.size() - 2].product, pumpId);
    QCOMPARE(lines.last().product, valveId);
    QCOMPARE(added.size(), 1);
    // The valve's choice is cleared, the missing product's stays for the operator to see.
    QCOMPARE(p.PAN_NuLinked->text(), QStringLiteral("1/3 prodotti collegati."));
    // On its own it fails with the linked product's code.
    messages.clear();
    added.clear();
    selectLinked(p, manualId);
    // The manual on its own fails with ERR.P03: no signal and no new line, so seven lines remain.
    QTest::mouseClick(p.PB_Add_ProdLinked, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(
        messages.texts().first().startsWith("Errore aggiunta prodotto a preventivo (ERR.P03)."),
        qPrintable(messages.texts().first()));
    QCOMPARE(added.size(), 0);
    QCOMPARE(quoteLines(*s).size(), 7);
}

void TestQuoteProductPicker::previews()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    // The demo products provide PCM-032, which is looked up by code below. This quote is inserted
    // without a date.
    server::loadDemoProducts(*s);
    insert(*s,
           "Preventivi",
           {{"idPreventivo", quoteId},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 0},
            {"flBloccato", 0}});
    prepareShell();
    MessageRecorder messages;
    const QString pump = s->query("SELECT idProdotto FROM Prodotti WHERE txCodProdotto = ?",
                                  {QStringLiteral("PCM-032")})
                             .value(0, 0)
                             .toString();
    // A product without sheets or paragraphs is shown, not refused.
    insert(*s,
           "Prodotti",
           {{"idProdotto", idOf(1)}, {"txCodProdotto", "VUOTO"}, {"txDescProdotto", "Vuoto"}});
    // A product row with only id, code and description still opens a window. The window is closed
    // right away.
    TVIEW_REPORT *window = ShowPickerProductSheet(*s, idOf(1));
    QVERIFY2(window, qPrintable(messages.texts().join(" | ")));
    window->close();
    // A quote line's sheet.
    s->call(addProductCall(quoteId, idOf(60), pump, QString(), 1, false, "ADMIN"));
    window = ShowQuoteLineSheet(*s, idOf(60));
    QVERIFY2(window, qPrintable(messages.texts().join(" | ")));
    QVERIFY(window->iRptPageTo >= 1);
    window->close();
    // A failed reading carries the picker's code.
    QVERIFY(!ShowPickerProductSheet(*s, "not an id"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith(
                 "Errore lettura dati per anteprima prodotto (ERR.P14)."),
             qPrintable(messages.texts().first()));
    // Pending events run before the database, the recorder and the closed windows go out of scope.
    QApplication::processEvents();
}

void TestQuoteProductPicker::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    insert(*s,
           "Preventivi",
           {{"idPreventivo", quoteId},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 0},
            {"flBloccato", 0}});
    prepareShell();
    MessageRecorder messages;
    // A host widget of fixed size, with the picker filling it, so screenshots always have the same
    // frame. The grab waits until the host is exposed.
    QWidget host;
    host.resize(1000, 720);
    auto *p = new TQuoteProductPicker(*s, &host);
    p->setGeometry(host.rect());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The description filter is set before Start, so the first search already lists pumps only.
    p->PAN_Filters_Prodotti->EF_Find_DescProdotto->SetText(QStringLiteral("pompa"));
    p->Start(quoteId);
    const QString pump = s->query("SELECT idProdotto FROM Prodotti WHERE txCodProdotto = ?",
                                  {QStringLiteral("PCM-032")})
                             .value(0, 0)
                             .toString();
    selectProduct(*p, pump);
    QVERIFY(!p->PAN_Linked_Prodotti->isHidden());
    // Linked rows 0 and 2 are chosen by double click, so the screenshot shows chosen and unchosen
    // rows together.
    p->DG_ProdLinked->GotoRow(0);
    emit p->DG_ProdLinked->doubleClicked(p->DG_ProdLinked->currentIndex());
    p->DG_ProdLinked->GotoRow(2);
    emit p->DG_ProdLinked->doubleClicked(p->DG_ProdLinked->currentIndex());
    QApplication::processEvents();
    QVERIFY(host.grab().save(QDir(folder).filePath(QStringLiteral("quote_product_picker.png"))));
    // The second screenshot shows the open quantity panel with 2.5 typed in. OK then closes it,
    // and no message may have appeared.
    QTest::mouseClick(p->PB_Mod_Quantity, Qt::LeftButton);
    p->EF_NuQtaLinked->SetAsFloat(2.5);
    QApplication::processEvents();
    QVERIFY(host.grab().save(
        QDir(folder).filePath(QStringLiteral("quote_product_picker_quantity.png"))));
    QTest::mouseClick(p->PB_QtaLinked_Ok, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
}

// Builds the application object the widget tests need and runs the private slots in declaration
// order.
QTEST_MAIN(TestQuoteProductPicker)
#include "tst_quoteproductpicker.moc"
