// A quote line's own description window over the real procedures, offscreen, on both
// engines: the line's tree with its captions and menus, switching a part off and on in the
// line only, the quantity of a sub-paragraph, the sheet values saved only when changed, a
// blocked quote only shown, and the preview with its page bar and its failure.

#include "QuoteFixture.h"
#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <DebugLog.h>
#include <DescriptionRules.h>
#include <GridPopup.h>
#include <PriceListPages.h>
#include <QuoteLineDetailCalls.h>
#include <QuoteLineDetailPanels.h>
#include <QuoteLineDetailWindow.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VEKViewReport.h>
#include <VekEdit.h>

using namespace qv;
using namespace qv::test;

namespace {

// Node ids are quote ids shifted by 100, so node(1) is quoteIdOf(101) and never shares an argument
// with the product (1), list (11), line (51) or quote (70) numbers used below.
QString node(int n)
{
    return quoteIdOf(100 + n);
}
// The line row that insertLine creates with number 51 in quote 70; every window here is started on
// it, and the tree's root node carries this id.
const QString line = quoteIdOf(51);

// Product 1 described as the office does: a sheet of two items, the first with a value in
// list 11, and a paragraph whose first sub-paragraph holds a text and a picture and whose
// second the line gives a quantity of 3.
void insertLineDescription(Session &s)
{
    insertRow(s,
              "Prod_Schede",
              {{"idSchedaProdotto", node(1)},
               {"idProdotto", quoteIdOf(1)},
               {"nuOrdineNelProdotto", 1},
               {"txDescSchedaProdotto", "Dati tecnici"}});
    insertRow(s,
              "Prod_Schede_Voci",
              {{"idVoceScheda", node(11)},
               {"idSchedaProdotto", node(1)},
               {"nuOrdineVoceScheda", 1},
               {"txDescVoceScheda", "Portata"}});
    insertRow(s,
              "Prod_Schede_Voci",
              {{"idVoceScheda", node(12)},
               {"idSchedaProdotto", node(1)},
               {"nuOrdineVoceScheda", 2},
               {"txDescVoceScheda", "Prevalenza"}});
    // Only item node(11) gets a list value, so the sheet page shows node(12) empty, and a typed
    // value for it is the line's first own value.
    insertRow(s,
              "Prod_List_Scheda_Valori",
              {{"idListSchedaValore", node(90)},
               {"idProdListino", quoteIdOf(11)},
               {"idSchedaProdotto", node(1)},
               {"idVoceScheda", node(11)},
               {"txValoreVoceScheda", "40 m3/h"}});
    // The paragraph comes second in the product (order 2), after the sheet, and its id node(30) is
    // what the tests switch off and on.
    insertRow(s,
              "Prod_Componenti",
              {{"idCompProdotto", node(30)},
               {"idProdotto", quoteIdOf(1)},
               {"nuOrdineNelProdotto", 2},
               {"txDescCompProdotto", "Corpo pompa"}});
    insertRow(s,
              "Prod_Comp_Parti",
              {{"idParteComp", node(40)},
               {"idCompProdotto", node(30)},
               {"nuOrdineParteComp", 1},
               {"txDescParteComp", "Girante"}});
    insertRow(s,
              "Prod_Comp_Parte_Txt",
              {{"idTxtParte", node(41)},
               {"idParteComp", node(40)},
               {"nuOrdineParte", 1},
               {"txDescTxtParte", "Girante in acciaio"},
               {"txDescTxtParteRtf", "<p>Girante in acciaio</p>"}});
    // The image row and the picture part share the id node(42); the picture part points at the
    // image through idImage.
    insertRow(s, "Images", {{"idImage", node(42)}, {"imgImage", QByteArray("img")}});
    insertRow(s,
              "Prod_Comp_Parte_Img",
              {{"idImgParte", node(42)},
               {"idParteComp", node(40)},
               {"nuOrdineParte", 2},
               {"txDescImgParte", "Sezione"},
               {"idImage", node(42)}});
    // This sub-paragraph has no text or picture of its own; it exists to carry the line's quantity
    // row inserted below.
    insertRow(s,
              "Prod_Comp_Parti",
              {{"idParteComp", node(50)},
               {"idCompProdotto", node(30)},
               {"nuOrdineParteComp", 2},
               {"txDescParteComp", "Tenuta"}});
    insertQuote(s, 70);
    insertLine(s, 70, 51, 1, 1, 11);
    // Only node(50) gets a line quantity, so its caption reads "2.  N° 3 Tenuta" while node(40),
    // with no row, reads "1. Girante".
    insertRow(s,
              "PrevDet_Comp_Parti",
              {{"idPreventivoDet", line}, {"idParteComp", node(50)}, {"nuQuantitaParte", 3}});
}

// Opens the node's menu as a right click does and returns its entries ("-" separators).
QStringList menuOf(TDETTAGLI_PREVDET &w, const QString &id)
{
    // A node that is not drawn gives a placeholder entry instead of a null dereference, so a
    // comparison fails with a readable value.
    QTreeWidgetItem *item = w.ItemOf(id);
    if (!item)
        return {QStringLiteral("(node not drawn)")};
    // Scrolling makes the item's rect fall inside the viewport, so the point passed to the menu
    // signal hits this node and not another.
    w.TV_Dettagli->scrollToItem(item);
    // The popup is cleared first, so the returned list holds only the entries the window adds for
    // this node.
    w.TV_DettagliContextPopup->clear();
    // Emitting the signal runs the window's connected handler directly, so no real popup has to be
    // shown before the actions are read.
    emit w.TV_Dettagli->customContextMenuRequested(w.TV_Dettagli->visualItemRect(item).center());
    QStringList out;
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Closing the popup keeps a menu opened by the handler from staying up and taking input in the
    // next step.
    w.TV_DettagliContextPopup->close();
    return out;
}

bool choose(TDETTAGLI_PREVDET &w, const QString &id, const QString &caption)
{
    // menuOf also fills the popup for this node, so the loop below searches that node's entries; a
    // missing node or caption gives false.
    if (!menuOf(w, id).contains(caption))
        return false;
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        if (a->text() == caption) {
            a->trigger();
            return true;
        }
    return false;
}

const TQVTDettProd &nodeOf(TDETTAGLI_PREVDET &w, const QString &id)
{
    // A static default node lets a reference be returned for an id the tree does not hold; callers
    // then read that node's default fields.
    static TQVTDettProd missing;
    const std::optional<int> index = w.Tree().find(id);
    return index ? w.Tree().node(*index) : missing;
}

QVariant lineValue(Session &s, const QString &sql, const QVariantList &params)
{
    const DataSet rows = s.query(sql, params);
    // No row gives an invalid QVariant, which subParagraphQuantity uses to check that no row was
    // written.
    return rows.rowCount() ? rows.value(0, 0) : QVariant();
}

// Pixels of the node's drawn text that are plainly red.
int redPixels(TDETTAGLI_PREVDET &w, const QString &id)
{
    // The rect covers the item's whole row in viewport coordinates, so the count includes
    // everything drawn in that row.
    const QRect rect = w.TV_Dettagli->visualItemRect(w.ItemOf(id));
    const QImage image = w.TV_Dettagli->viewport()->grab(rect).toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each pixel adds 1 only when red is above 200 and green and blue are both below 80,
            // so dark text and pale selection colours are not counted.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
        }
    return red;
}

} // namespace

class TestQuoteLineDetail : public QObject
{
    Q_OBJECT
private:
    // Holds the per-operator settings file that prepare rewrites for each test.
    QTemporaryDir m_dir;
    // Stays empty, so pointing the program folder at it makes the preview's report file missing.
    QTemporaryDir m_emptyProgram;

    std::unique_ptr<Session> prepare(TestDb &db, bool preview = false)
    {
        // Each test builds its schema and catalogue in a fresh session, so rows written by one
        // test never reach another.
        auto s = db.newSession(QStringLiteral("ADMIN"));
        server::migrate(*s);
        insertQuoteCatalogue(*s);
        insertLineDescription(*s);
        // The shell state is reset as a whole, so an administrator flag or settings path changed
        // by an earlier test does not carry over.
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().administrator = true;
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        // The settings file is removed before the preview flag is written, so only that one key
        // decides whether the window starts with a preview.
        QFile::remove(Shell().userSettingsFile);
        IniWriteFlag(Shell().userSettingsFile, "FrmDettPrevDet_PreviewProd", preview);
        return s;
    }

    void start(TDETTAGLI_PREVDET &w, bool readOnly = false)
    {
        // The windows live on the stack, so deletion on close must be off or closing would delete
        // a stack object.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1200, 760);
        // The root caption is built from the description and code given here, as "Pompa centrifuga
        // inox (PC-100)", and readOnly is passed through to the window.
        w.Start(line,
                quoteIdOf(11),
                QStringLiteral("PC-100"),
                QStringLiteral("Pompa centrifuga inox"),
                true,
                readOnly);
        w.show();
    }

private slots:
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        // The server procedures must be registered before any session calls them, so this runs
        // once, ahead of every test.
        server::registerProcedures();
        // Report files are looked up under the program folder; preview() switches it to an empty
        // folder and then sets it back.
        SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    }
    void cleanupTestCase() { SetProgramFolder(QString()); }
    // Each _data function adds the engine column, so the test below it runs once per engine;
    // preview and gallery have none and pick SQLite themselves.
    void treeAndSwitchingParts_data() { TestDb::addEngineColumn(); }
    void treeAndSwitchingParts();
    void subParagraphQuantity_data() { TestDb::addEngineColumn(); }
    void subParagraphQuantity();
    void sheetValues_data() { TestDb::addEngineColumn(); }
    void sheetValues();
    void blockedQuoteOnlyShown_data() { TestDb::addEngineColumn(); }
    void blockedQuoteOnlyShown();
    void preview();
    void gallery();
};

void TestQuoteLineDetail::treeAndSwitchingParts()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    QStringList log;
    // Log lines are captured only while the window starts, which is when it prepares its record
    // sets.
    SetDebugLogSink([&log](const QString &l) { log << l; });
    TDETTAGLI_PREVDET w(*s);
    start(w);
    // The sink is cleared before log goes out of scope, so later logging cannot reach a dead
    // lambda capture.
    SetDebugLogSink(nullptr);
    QCOMPARE(log.value(0),
             "TDETTAGLI_PREVDET.PrepareRecordsets: sSql: EXEC EstraiAllDettagliProdotto '" + line +
                 "', 1, 0, 0, 0, 0, 1");
    QVERIFY(log.value(1).startsWith("TDETTAGLI_PREVDET.PrepareRecordsets: INIZIO: "));

    QCOMPARE(w.windowTitle(), QStringLiteral("Dettagli del prodotto: \"Pompa centrifuga inox\""));
    QCOMPARE(w.SelectedId(), line);
    QCOMPARE(w.TV_Dettagli->topLevelItem(0)->text(0),
             QStringLiteral("Pompa centrifuga inox (PC-100)"));
    QCOMPARE(w.ItemOf(node(11))->text(0),
             QStringLiteral("1. Voce: \"Portata\"  -->  Valore: \"40 m3/h\""));
    // Quantity 0 shows no " N° " part; the line's own quantity does.
    QCOMPARE(w.ItemOf(node(40))->text(0), QStringLiteral("1. Girante"));
    QCOMPARE(w.ItemOf(node(50))->text(0), QStringLiteral("2.  N° 3 Tenuta"));
    // Each tree row is drawn 30 pixels high; checking the paragraph's row pins down the height set
    // on the tree.
    QCOMPARE(w.TV_Dettagli->visualItemRect(w.ItemOf(node(30))).height(), 30);

    // Menus by kind; the product has none, ids only for administrators.
    QCOMPARE(menuOf(w, line), QStringList());
    QCOMPARE(menuOf(w, node(30)),
             (QStringList{"Disabilita il paragrafo", "-", "Copia Id in Clipboard"}));
    QCOMPARE(
        menuOf(w, node(11)),
        (QStringList{"Disabilita la voce della scheda", "-", "Modifica i valori della scheda"}));
    // A text node offers only switching off, even to an administrator: no id entry and no
    // separator.
    QCOMPARE(menuOf(w, node(41)), QStringList{"Disabilita il testo"});
    QCOMPARE(w.SelectedId(), node(41)); // the menu selects its node
    // Without administrator rights the separator stays and only the id entry goes; the flag is set
    // back right after.
    Shell().administrator = false;
    QCOMPARE(menuOf(w, node(40)),
             (QStringList{"Disabilita il sottoparagrafo", "-", "Modifica la quantità"}));
    Shell().administrator = true;

    // The id of a picture as an administrator looks it up by hand.
    QVERIFY(choose(w, node(42), "Copia Id in Clipboard"));
    // The copied text is a query that finds the picture's row for this line by the line id and the
    // picture part id.
    QCOMPARE(QApplication::clipboard()->text(),
             "SELECT a.*\n FROM PrevDet_Comp_Parte_Img a\n WHERE a.idPreventivoDet = '" + line +
                 "'\n AND a.idImgParte = '" + node(42) + "'\n\n");
    QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
    messages.clear();

    // Closing by double click is kept in the rows only; the header buttons close kinds.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(node(1)), 0);
    QVERIFY(!w.ItemOf(node(1))->isExpanded());
    DataSet rows = w.TreeRows();
    QVERIFY(rows.locate("idNodo", node(1)));
    QCOMPARE(rows.fieldValue("flNodoEspanso").toInt(), 0);
    // The root is expanded again by its double click, so the later steps can reach the nodes below
    // it.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(line), 0);
    QVERIFY(w.ItemOf(line)->isExpanded());
    QTest::mouseClick(w.PB_Tree_ChiudiParti, Qt::LeftButton);
    QVERIFY(!w.ItemOf(node(40))->isExpanded());
    // Opening and closing nodes, by double click or by button, does not count as a change to the
    // line.
    QVERIFY(!w.Changes());

    // Disabling the paragraph: in the line only, drawn red and struck out with picture 7,
    // its menu then enables; every node opens again as the database's answer says.
    QCOMPARE(redPixels(w, node(30)), 0);
    QVERIFY(choose(w, node(30), "Disabilita il paragrafo"));
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(w.Changes());
    QCOMPARE(w.SelectedId(), node(30));
    QVERIFY(!nodeOf(w, node(30)).bAttivo);
    // Switching off the paragraph also switches off its sub-paragraph node(40) in the window's
    // tree.
    QVERIFY(!nodeOf(w, node(40)).bAttivo);
    QCOMPARE(NodeImageIndex(nodeOf(w, node(30))), 7);
    QVERIFY(w.ItemOf(node(1))->isExpanded() && w.ItemOf(node(40))->isExpanded());
    // The selection is moved to the root, so the selection highlight does not cover the
    // paragraph's red text in the grab.
    w.TV_Dettagli->setCurrentItem(w.ItemOf(line));
    QVERIFY(redPixels(w, node(30)) > 20);
    QCOMPARE(menuOf(w, node(30)).value(0), QStringLiteral("Abilita il paragrafo"));
    // The line's own paragraph row now holds flAttivo 0; the product's row is checked below.
    QCOMPARE(lineValue(*s,
                       "SELECT flAttivo FROM PrevDet_Componenti WHERE idPreventivoDet = ? AND "
                       "idCompProdotto = ?",
                       {line, node(30)})
                 .toInt(),
             0);
    // The line's preview leaves the switched-off paragraph out, as the document does.
    QList<DataSet> read = s->call(lineDetailLoadCall(line));
    // The load call answers with five result sets, and all five are passed on to the report.
    QCOMPARE(read.size(), 5);
    const catalogue::SheetReport report =
        LineDetailPreviewReport({read[0], read[1], read[2], read[3], read[4]}, true);
    auto ids = [](const DataSet &rows) {
        QStringList out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out << rows.value(r, "idNodo").toString();
        return out;
    };
    // With the paragraph off, only the sheet node(1) is left in the main rows.
    QCOMPARE(ids(report.mainRows), QStringList{node(1)});
    QCOMPARE(report.subReports.value(1).first, QStringLiteral("DettProd_Componente"));
    // The second sub-report holds only the sheet and its two items; no row of the switched-off
    // paragraph appears.
    QCOMPARE(ids(report.subReports.value(1).second), (QStringList{node(1), node(11), node(12)}));
    QVERIFY(report.parameters.contains({"flShowCover", "NO"}));
    QVERIFY(report.parameters.contains({"flShowIcons", "SI"}));
    // The product itself is unchanged.
    QCOMPARE(lineValue(*s,
                       "SELECT flCompProdottoAttivo FROM Prod_Componenti WHERE idCompProdotto = ?",
                       {node(30)})
                 .toInt(),
             1);

    // Enabling again after closing nodes: the answer opens them all.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(node(1)), 0);
    // The first node is closed by double click and the paragraphs by the header button, so the
    // reopening below comes from the enable step and not from before.
    QTest::mouseClick(w.PB_Tree_ChiudiComponenti, Qt::LeftButton);
    QVERIFY(!w.ItemOf(node(1))->isExpanded() && !w.ItemOf(node(30))->isExpanded());
    QVERIFY(choose(w, node(30), "Abilita il paragrafo"));
    QVERIFY(nodeOf(w, node(30)).bAttivo && nodeOf(w, node(40)).bAttivo);
    QVERIFY(w.ItemOf(node(1))->isExpanded() && w.ItemOf(node(30))->isExpanded());
    QVERIFY(messages.texts().isEmpty());
}

void TestQuoteLineDetail::subParagraphQuantity()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    TDETTAGLI_PREVDET w(*s);
    start(w);
    // The panel is a member of the window; the test only shows and hides it through the menu and
    // its buttons.
    LinePartPanel *panel = w.PAN_Input_Parte;
    QVERIFY(choose(w, node(40), "Modifica la quantità"));
    QVERIFY(panel->isVisible());
    // While the panel is open the tree is disabled, so no other node can be chosen until the panel
    // closes.
    QVERIFY(!w.TV_Dettagli->isEnabled());
    QCOMPARE(panel->EF_DescParteNodo->Text(), QStringLiteral("Girante"));
    // No line row exists yet for node(40), so the panel shows a quantity of 0.
    QCOMPARE(panel->EF_NuQtaParteNodo->Text(), QStringLiteral("0"));

    // A negative quantity is refused before anything is written.
    panel->EF_NuQtaParteNodo->SetText(QStringLiteral("-2"));
    QTest::mouseClick(FindChild<QPushButton>(panel, "PB_Ok_Input_Parte"), Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"La quantità non può essere negativa."});
    QVERIFY(panel->isVisible());
    // The refused value leaves no line row, so the query returns no row and lineValue an invalid
    // QVariant.
    QVERIFY(!lineValue(*s,
                       "SELECT nuQuantitaParte FROM PrevDet_Comp_Parti WHERE idPreventivoDet = ? "
                       "AND idParteComp = ?",
                       {line, node(40)})
                 .isValid());
    messages.clear();

    panel->EF_DescParteNodo->SetText(QStringLiteral("Girante chiusa"));
    panel->EF_NuQtaParteNodo->SetText(QStringLiteral("2"));
    QTest::mouseClick(FindChild<QPushButton>(panel, "PB_Ok_Input_Parte"), Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(!panel->isVisible());
    QVERIFY(w.TV_Dettagli->isEnabled());
    QVERIFY(w.Changes());
    // After a saved quantity the selection is back on the line's root, not on the edited
    // sub-paragraph.
    QCOMPARE(w.SelectedId(), line);
    // The caption takes the edited description together with the new quantity, while the product's
    // own description below stays "Girante".
    QCOMPARE(w.ItemOf(node(40))->text(0), QStringLiteral("1.  N° 2 Girante chiusa"));
    QCOMPARE(lineValue(*s,
                       "SELECT nuQuantitaParte FROM PrevDet_Comp_Parti WHERE idPreventivoDet = ? "
                       "AND idParteComp = ?",
                       {line, node(40)})
                 .toInt(),
             2);
    QCOMPARE(lineValue(*s,
                       "SELECT txDescParteComp FROM Prod_Comp_Parti WHERE idParteComp = ?",
                       {node(40)})
                 .toString(),
             QStringLiteral("Girante"));

    // "Annulla" only closes.
    QVERIFY(choose(w, node(50), "Modifica la quantità"));
    // The panel reads the line's existing quantity of 3 for node(50).
    QCOMPARE(panel->EF_NuQtaParteNodo->Text(), QStringLiteral("3"));
    QTest::mouseClick(FindChild<QPushButton>(panel, "PB_Annulla_Input_Parte"), Qt::LeftButton);
    QVERIFY(!panel->isVisible() && w.TV_Dettagli->isEnabled());
}

void TestQuoteLineDetail::sheetValues()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    MessageRecorder messages;
    TDETTAGLI_PREVDET w(*s);
    start(w);
    LineSheetValuesPage *page = w.PAN_DatiScheda;
    const QString countRows =
        QStringLiteral("SELECT COUNT(*) FROM PrevDet_Scheda_Valori WHERE idPreventivoDet = ?");

    // On an item: its sheet. The line has no values of its own yet.
    QVERIFY(choose(w, node(12), "Modifica i valori della scheda"));
    QVERIFY(page->isVisible());
    // The status panel is disabled together with the tree while the sheet page is open.
    QVERIFY(!w.TV_Dettagli->isEnabled() && !w.PAN_Status->isEnabled());
    QCOMPARE(page->PAN_DescScheda->text(), QStringLiteral("1. Dati tecnici"));
    QCOMPARE(page->SG_Scheda->rowCount(), 2);
    QCOMPARE(page->SG_Scheda->item(0, 0)->text(), QStringLiteral("Portata"));
    QCOMPARE(page->SG_Scheda->item(1, 0)->text(), QStringLiteral("Prevalenza"));
    QCOMPARE(page->SG_Scheda->columnWidth(0), 300);
    // The focus is polled for up to 3000 ms until it reaches the grid.
    QTRY_COMPARE_WITH_TIMEOUT(w.focusWidget(), page->SG_Scheda, 3000);

    // Nothing changed: nothing is written (not even the rows opening them makes, which
    // carry the list's value the grid showed empty), and the tree is not built again.
    QTreeWidgetItem *rootBefore = w.TV_Dettagli->topLevelItem(0);
    QTest::mouseClick(page->PB_Ok_Input_Schede, Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(!page->isVisible() && w.TV_Dettagli->isEnabled());
    QCOMPARE(lineValue(*s, countRows, {line}).toInt(), 0);
    // Comparing the root item pointer shows the tree was not built again: a rebuild would replace
    // the root item.
    QCOMPARE(w.TV_Dettagli->topLevelItem(0), rootBefore);
    QVERIFY(!w.Changes());

    // A typed value is written trimmed; the other item keeps its list's value.
    QVERIFY(choose(w, node(1), "Modifica i valori della scheda"));
    // Only node(12)'s value is typed; node(11) is left showing its list value.
    page->SG_Scheda->item(1, 1)->setText(QStringLiteral("  12 m "));
    QTest::mouseClick(page->PB_Ok_Input_Schede, Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(w.Changes());
    // After saving the sheet values the sheet node stays selected, unlike the quantity panel,
    // which selects the root.
    QCOMPARE(w.SelectedId(), node(1));
    const QString valueOf = QStringLiteral("SELECT txValoreVoceScheda FROM PrevDet_Scheda_Valori "
                                           "WHERE idPreventivoDet = ? AND idVoceScheda = ?");
    QCOMPARE(lineValue(*s, valueOf, {line, node(12)}).toString(), QStringLiteral("12 m"));
    // Once the line has values of its own, the untouched item is written too, with the list's
    // value "40 m3/h".
    QCOMPARE(lineValue(*s, valueOf, {line, node(11)}).toString(), QStringLiteral("40 m3/h"));
    QCOMPARE(w.ItemOf(node(12))->text(0),
             QStringLiteral("2. Voce: \"Prevalenza\"  -->  Valore: \"12 m\""));

    // "Pulisci Valore" empties the current value and moves on; "Annulla" discards.
    QVERIFY(choose(w, node(1), "Modifica i valori della scheda"));
    QCOMPARE(page->SG_Scheda->item(1, 1)->text(), QStringLiteral("12 m"));
    // Pulisci Valore works on the current cell, so the cell is selected first.
    page->SG_Scheda->setCurrentCell(1, 1);
    QTest::mouseClick(page->PB_PulisciRiga, Qt::LeftButton);
    QCOMPARE(page->SG_Scheda->item(1, 1)->text(), QString());
    QTest::mouseClick(page->PB_Annulla_Input_Schede, Qt::LeftButton);
    QVERIFY(!page->isVisible());
    // The cleared value was never saved, so the line still holds "12 m".
    QCOMPARE(lineValue(*s, valueOf, {line, node(12)}).toString(), QStringLiteral("12 m"));
}

// A line of a blocked quote is only shown: nothing that changes it is offered, and what a
// window opened earlier tries is refused.
void TestQuoteLineDetail::blockedQuoteOnlyShown()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    blockQuote(*s, 70);
    MessageRecorder messages;
    TDETTAGLI_PREVDET w(*s);
    // The window is started with readOnly set, and ReadOnly() reports it.
    start(w, true);
    QVERIFY(w.ReadOnly());
    QCOMPARE(menuOf(w, node(30)), QStringList{"Copia Id in Clipboard"});
    // A sheet node offers nothing at all here, not even its id, so its menu is empty.
    QCOMPARE(menuOf(w, node(1)), QStringList());
    QCOMPARE(menuOf(w, node(40)), QStringList{"Copia Id in Clipboard"});
    QVERIFY(messages.texts().isEmpty());

    // A window opened before the quote was blocked: the database refuses, the window says
    // so with its own code and keeps what the database holds.
    blockQuote(*s, 70, false);
    TDETTAGLI_PREVDET open(*s);
    // This window starts while the quote is open, so its menus still offer the entries that change
    // the line.
    start(open);
    blockQuote(*s, 70);
    // The menu entry runs, but the database refuses it because the quote is blocked again.
    QVERIFY(choose(open, node(30), "Disabilita il paragrafo"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith("Errore disattivazione (ERR.B01)."));
    // The paragraph stays active in the window, matching what the database still holds, and no
    // change is recorded.
    QVERIFY(nodeOf(open, node(30)).bAttivo);
    QVERIFY(!open.Changes());
    messages.clear();
    QVERIFY(choose(open, node(1), "Modifica i valori della scheda"));
    open.PAN_DatiScheda->SG_Scheda->item(0, 1)->setText(QStringLiteral("50 m3/h"));
    QTest::mouseClick(open.PAN_DatiScheda->PB_Ok_Input_Schede, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith("Errore aggiornamento voce scheda (ERR.B02)."));
    // On a refused save the sheet page stays open, so the typed value is not lost.
    QVERIFY(open.PAN_DatiScheda->isVisible());
    QCOMPARE(lineValue(
                 *s, "SELECT COUNT(*) FROM PrevDet_Scheda_Valori WHERE idPreventivoDet = ?", {line})
                 .toInt(),
             0);
}

void TestQuoteLineDetail::preview()
{
    // Preview runs only on SQLite, since it checks the window's drawing and not the engine.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = prepare(db, true);
    MessageRecorder messages;
    {
        TDETTAGLI_PREVDET w(*s);
        start(w);
        QVERIFY(w.CK_PreviewProd->isChecked() && w.CK_PreviewShowIcons->isVisible());
        // The preview view is built after the window is shown, so its creation is polled for up to
        // 5000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(w.VR_Preview != nullptr, 5000);
        QVERIFY(messages.texts().isEmpty());
        const int pages = w.PageCount();
        QVERIFY(pages >= 1);
        const QString all = QString::number(pages);
        QCOMPARE(w.SF_NuPages->text(), "1 / " + all);
        QTest::mouseClick(w.PB_GoLast, Qt::LeftButton);
        QCOMPARE(w.SF_NuPages->text(), all + " / " + all);
        // Next on the last page keeps the page at the last one, and Prev on the first page below
        // keeps it at 1.
        QTest::mouseClick(w.PB_GoNext, Qt::LeftButton);
        QCOMPARE(w.ShownPage(), pages);
        QTest::mouseClick(w.PB_GoFirst, Qt::LeftButton);
        QTest::mouseClick(w.PB_GoPrev, Qt::LeftButton);
        QCOMPARE(w.SF_NuPages->text(), "1 / " + all);
        w.CB_Zoom->setCurrentIndex(1);
        // The second zoom entry gives zoom level 2.
        QCOMPARE(w.VR_Preview->ZoomLevel(), 2);

        // The icons box is kept and builds the preview again.
        QTest::mouseClick(w.CK_PreviewShowIcons, Qt::LeftButton);
        QVERIFY(!IniReadFlag(Shell().userSettingsFile, "FrmDettPrevDet_PreviewShowIcons", true));
        // Switched off: the panel and the view go, and that is kept too.
        QTest::mouseClick(w.CK_PreviewProd, Qt::LeftButton);
        QVERIFY(!w.PAN_Preview->isVisible() && !w.CK_PreviewShowIcons->isVisible());
        // Turning the preview off destroys the view, so VR_Preview goes back to null.
        QVERIFY(w.VR_Preview == nullptr);
        QVERIFY(!IniReadFlag(Shell().userSettingsFile, "FrmDettPrevDet_PreviewProd", true));
    }

    // A preview that cannot be built switches itself off and stays off.
    IniWriteFlag(Shell().userSettingsFile, "FrmDettPrevDet_PreviewProd", true);
    SetProgramFolder(m_emptyProgram.path());
    TDETTAGLI_PREVDET w(*s);
    start(w);
    QTRY_VERIFY_WITH_TIMEOUT(!w.CK_PreviewProd->isChecked(), 5000);
    // The program folder is set back at once, so later tests find their report files.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    // The report component names the missing file itself first.
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(messages.texts().first().startsWith("Percorso Report Errato:"));
    QCOMPARE(messages.texts().last(),
             QStringLiteral("Preparazione anteprima non riuscita, sarà disabilitata. Riabilitare "
                            "per riprovare..."));
    QVERIFY(!w.CK_PreviewProd->isChecked());
    QVERIFY(!w.PAN_Preview->isVisible());
    QVERIFY(w.VR_Preview == nullptr);
    // After the failed preview the tree and status panel stay enabled, so the window can still be
    // used.
    QVERIFY(w.TV_Dettagli->isEnabled() && w.PAN_Status->isEnabled());
    QVERIFY(!IniReadFlag(Shell().userSettingsFile, "FrmDettPrevDet_PreviewProd", true));
}

// The window over a demo product as a reviewer sees it: the tree with the preview, the
// sheet page and the quantity panel.
void TestQuoteLineDetail::gallery()
{
    // The gallery writes screenshots only when this variable names a folder; otherwise the test is
    // skipped.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    Shell() = ShellState();
    Shell().operatorName = QStringLiteral("ADMIN");
    Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
    QFile::remove(Shell().userSettingsFile);
    insertQuote(*s, 70);
    // Picks a product that has both a sheet and a paragraph, ordering by the number of its
    // sub-paragraphs, most first, with the code breaking ties.
    const DataSet pump = s->query(QStringLiteral(
        "SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto FROM Prodotti p "
        "WHERE EXISTS (SELECT 1 FROM Prod_Schede c WHERE c.idProdotto = "
        "p.idProdotto) AND EXISTS (SELECT 1 FROM Prod_Componenti c WHERE "
        "c.idProdotto = p.idProdotto) ORDER BY (SELECT COUNT(*) FROM Prod_Comp_Parti "
        "t JOIN Prod_Componenti c ON c.idCompProdotto = t.idCompProdotto WHERE "
        "c.idProdotto = p.idProdotto) DESC, p.txCodProdotto"));
    QVERIFY(pump.rowCount() > 0);
    // The line row is inserted directly, so it points at the demo product picked above instead of
    // product 1.
    insertRow(*s,
              "Preventivo_Dettaglio",
              {{"idPreventivoDet", line},
               {"idPreventivo", quoteIdOf(70)},
               {"nuOrdinamento", 1},
               {"idProdotto", pump.value(0, 0)},
               {"nuQuantita", 1.0},
               {"flAccessorio", 0},
               {"flServizio", 0},
               {"flProdottoAttivo", 1}});
    MessageRecorder messages;
    TDETTAGLI_PREVDET w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1500, 860);
    // No list id is given here, and readOnly is left to its default.
    w.Start(line, QString(), pump.value(0, 1).toString(), pump.value(0, 2).toString(), true);
    w.show();
    // Waiting for exposure makes sure the window is painted before the preview is awaited and the
    // grabs are taken.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY_WITH_TIMEOUT(w.VR_Preview != nullptr, 8000);
    // A sub-paragraph switched off, to show how the tree draws it.
    const DescriptionTree &tree = w.Tree();
    QStringList parts;
    // The scan starts at index 1 and collects every node of part kind in tree order.
    for (int i = 1; i < tree.count(); ++i)
        if (tree.node(i).xTipoNode == TCurrentNodeTipologia::cnParte)
            parts << tree.node(i).sIdNodo;
    QVERIFY(!parts.isEmpty());
    const QString part = parts.first();
    // The second part is switched off when there is one; with a single part the same node is used
    // for both.
    const QString paragraph = parts.value(1, part);
    const QStringList entries = menuOf(w, paragraph);
    // The first menu entry of that node is triggered; the check below shows it switched the node
    // off.
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        if (a->text() == entries.value(0))
            a->trigger();
    // Pending events are processed, so the tree repaints the switched-off node before the grab.
    QApplication::processEvents();
    // Any messages are joined into the failure text, so a failed gallery run shows what the window
    // reported.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('|')));
    QVERIFY2(!nodeOf(w, paragraph).bAttivo, qPrintable(entries.join('|')));
    // The sheets are closed, so the paragraphs and the switched-off part fit in the first
    // screenshot.
    QTest::mouseClick(w.PB_Tree_ChiudiSchede, Qt::LeftButton);
    w.TV_Dettagli->setCurrentItem(w.ItemOf(part));
    w.TV_Dettagli->scrollToTop();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_line_detail.png"))));

    QString sheet;
    // The scan stops at the first sheet node found.
    for (int i = 1; i < tree.count() && sheet.isEmpty(); ++i)
        if (tree.node(i).xTipoNode == TCurrentNodeTipologia::cnScheda)
            sheet = tree.node(i).sIdNodo;
    QVERIFY(choose(w, sheet, "Modifica i valori della scheda"));
    // A value is typed only when the sheet has rows, so an empty sheet does not make item(0, 1)
    // return null.
    if (w.PAN_DatiScheda->SG_Scheda->rowCount() > 0)
        w.PAN_DatiScheda->SG_Scheda->item(0, 1)->setText(QStringLiteral("come da disegno"));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_line_detail_sheet.png"))));
    // Annulla closes the page without writing the typed value.
    QTest::mouseClick(w.PAN_DatiScheda->PB_Annulla_Input_Schede, Qt::LeftButton);

    QVERIFY(choose(w, part, "Modifica la quantità"));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_line_detail_quantity.png"))));
    QTest::mouseClick(w.PAN_Input_Parte->PB_Annulla_Input_Parte, Qt::LeftButton);
}

// The Q_OBJECT class is defined in this file, so its moc output is included here.
QTEST_MAIN(TestQuoteLineDetail)
#include "tst_quotelinedetail.moc"
