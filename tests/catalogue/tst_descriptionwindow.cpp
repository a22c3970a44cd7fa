// The product description window over the real description procedures, on both engines:
// loading and drawing, the menu per node, every structural operation redrawn from the
// database with the right node selected, a refused operation showing the database's tree,
// the mark for copying, and the window opened from the product list.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <DebugLog.h>
#include <DescriptionRules.h>
#include <DescriptionWindow.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <NodeEditPanel.h>
#include <PendingNodeCopy.h>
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

// Builds a GUID-shaped id from a small integer. The number is written in decimal and zero-padded
// to twelve digits in the last group, so n(45) ends in "000000000045". Every product, node, parent
// and image id in these tests comes from here, so ids can be compared as plain strings.
QString n(int i)
{
    return QStringLiteral("{00000001-0000-0000-0000-%1}").arg(i, 12, 10, QChar('0'));
}
// This is the one product every fixture hangs from. addNode passes a parent of 0 through n(), so
// those nodes become direct children of this id.
const QString product = n(0);

// Inserts one row with one "?" placeholder per value. keys() and values() of the same QVariantMap
// follow the same key order, so each column name lines up with its bound value by position.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Adds one description node of the given kind to that kind's table, filling its id, parent id,
// order within the parent and description. For example, addNode(s, 20, 11, 1, 1, "Portata") writes
// row n(11) into Prod_Schede_Voci under sheet n(1), with order 1.
void addNode(Session &s, int kind, int id, int parent, int order, const QString &desc)
{
    // Column names for one node table: the table itself, its key, the column holding the parent's
    // id, the order column and the description column.
    struct Table
    {
        const char *table, *key, *parent, *order, *desc;
    };
    // The map is static, so it is built on the first call and shared by every test afterwards.
    static const QMap<int, Table> tables = {
        {10,
         {"Prod_Schede",
          "idSchedaProdotto",
          "idProdotto",
          "nuOrdineNelProdotto",
          "txDescSchedaProdotto"}},
        {20,
         {"Prod_Schede_Voci",
          "idVoceScheda",
          "idSchedaProdotto",
          "nuOrdineVoceScheda",
          "txDescVoceScheda"}},
        {30,
         {"Prod_Componenti",
          "idCompProdotto",
          "idProdotto",
          "nuOrdineNelProdotto",
          "txDescCompProdotto"}},
        {40,
         {"Prod_Comp_Parti",
          "idParteComp",
          "idCompProdotto",
          "nuOrdineParteComp",
          "txDescParteComp"}},
        {50,
         {"Prod_Comp_Parte_Txt", "idTxtParte", "idParteComp", "nuOrdineParte", "txDescTxtParte"}},
        {60,
         {"Prod_Comp_Parte_Img", "idImgParte", "idParteComp", "nuOrdineParte", "txDescImgParte"}},
        {70,
         {"Prod_Comp_Parte_Url", "idUrlParte", "idParteComp", "nuOrdineParte", "txDescUrlParte"}},
        {80,
         {"Prod_Comp_Parte_Tab", "idTabParte", "idParteComp", "nuOrdineParte", "txDescTabParte"}},
        {90,
         {"Prod_Comp_Parte_Tab_Voci",
          "idTabVoce",
          "idTabParte",
          "nuOrdineVoceTab",
          "txDescColVoce"}},
    };
    const Table &t = tables.value(kind);
    QVariantMap values{{t.key, n(id)}, {t.parent, n(parent)}, {t.order, order}, {t.desc, desc}};
    // Text rows (Prod_Comp_Parte_Txt) also carry a rich-text copy of the description, wrapped as a
    // paragraph.
    if (kind == 50)
        values["txDescTxtParteRtf"] = "<p>" + desc + "</p>";
    // Picture rows point at an Images row with the same id. That row is inserted first with a
    // small byte payload, so each picture has its own image record.
    if (kind == 60) {
        values["idImage"] = n(id);
        insert(s, "Images", {{"idImage", n(id)}, {"imgImage", QByteArray("img")}});
    }
    // Link rows get a URL built from their description.
    if (kind == 70)
        values["txUrlParte"] = "https://example.com/" + desc;
    insert(s, t.table, values);
}

// A pump described as the office does: a sheet of values, a paragraph whose first
// sub-paragraph holds one of each content kind and whose second holds two pictures, a
// second sheet and a paragraph of two texts.
void insertPump(Session &s)
{
    // The product row is active, and it has the code and description that start() passes to the
    // window and that the title and root-item checks expect.
    insert(s,
           "Prodotti",
           {{"idProdotto", product},
            {"txCodProdotto", "PCM-032"},
            {"txDescProdotto", "Elettropompa"},
            {"flProdottoAttivo", 1}});
    // The root orders 1 to 4 give sheet n(1), paragraph n(30), sheet n(3) and paragraph n(70),
    // which is the order childIds(w, product) is checked against. The 19 nodes plus the product
    // root make the 20 entries the tree is expected to hold.
    addNode(s, 10, 1, 0, 1, "Dati tecnici");
    addNode(s, 20, 11, 1, 1, "Portata");
    addNode(s, 20, 12, 1, 2, "Prevalenza");
    addNode(s, 30, 30, 0, 2, "Corpo pompa");
    // Sub-paragraph n(40) gets one child of each content kind: text 41, picture 42, link 43 and
    // table 44, and the table gets column 45.
    addNode(s, 40, 40, 30, 1, "Girante");
    addNode(s, 50, 41, 40, 1, "Girante in acciaio");
    addNode(s, 60, 42, 40, 2, "Sezione");
    addNode(s, 70, 43, 40, 3, "scheda.pdf");
    addNode(s, 80, 44, 40, 4, "Materiali");
    addNode(s, 90, 45, 44, 1, "Corpo");
    // Sub-paragraph n(50) holds only two pictures, which are what the merge test moves into n(40).
    addNode(s, 40, 50, 30, 2, "Tenuta");
    addNode(s, 60, 51, 50, 1, "Vista");
    addNode(s, 60, 52, 50, 2, "Pianta");
    addNode(s, 10, 3, 0, 3, "Motore");
    addNode(s, 20, 61, 3, 1, "Potenza");
    // Paragraph n(70) has one sub-paragraph, n(80), with two texts, n(81) and n(82), used by the
    // move, delete and split tests.
    addNode(s, 30, 70, 0, 4, "Installazione");
    addNode(s, 40, 80, 70, 1, "Avvertenze");
    addNode(s, 50, 81, 80, 1, "Primo");
    addNode(s, 50, 82, 80, 2, "Secondo");
}

// Opens the node's menu as a right click does and returns its entries ("-" separators).
QStringList menuOf(TDETTAGLI_PRODOTTO &w, const QString &id)
{
    // When the node has no drawn item, this returns a one-entry marker list instead of failing, so
    // the caller's comparison fails and shows the marker.
    QTreeWidgetItem *item = w.ItemOf(id);
    if (!item)
        return {QStringLiteral("(node not drawn)")};
    // Scrolling first makes sure the item's visual rectangle lies inside the viewport, so its
    // centre is a point on that item.
    w.TV_Dettagli->scrollToItem(item);
    // Emitting the signal runs the same handler a right click would: it fills
    // TV_DettagliContextPopup for the node at that point and selects the node.
    emit w.TV_Dettagli->customContextMenuRequested(w.TV_Dettagli->visualItemRect(item).center());
    QStringList out;
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The popup is closed, but its actions stay readable afterwards. choose relies on this to find
    // and trigger the entry.
    w.TV_DettagliContextPopup->close();
    return out;
}

// Opens the node's menu through menuOf, then triggers the entry whose text matches the caption. It
// returns false when the entry is not offered, so a test that expects a refusal or a missing entry
// can still tell the two apart.
bool choose(TDETTAGLI_PRODOTTO &w, const QString &id, const QString &caption)
{
    if (!menuOf(w, id).contains(caption))
        return false;
    for (QAction *a : w.TV_DettagliContextPopup->actions())
        if (a->text() == caption) {
            a->trigger();
            return true;
        }
    return false;
}

// Returns the tree's record for the id, or a shared default-constructed record when the id is
// absent. A vanished node therefore reads as default fields rather than an invalid index.
const TQVTDettProd &nodeOf(TDETTAGLI_PRODOTTO &w, const QString &id)
{
    static TQVTDettProd missing;
    const std::optional<int> index = w.Tree().find(id);
    return index ? w.Tree().node(*index) : missing;
}

// Lists the ids of a node's children in tree order. The list is empty when the node is not in the
// tree, so a vanished node compares as an empty list.
QStringList childIds(TDETTAGLI_PRODOTTO &w, const QString &id)
{
    QStringList out;
    if (const std::optional<int> index = w.Tree().find(id))
        for (int child : w.Tree().childrenOf(*index))
            out << w.Tree().node(child).sIdNodo;
    return out;
}

} // namespace

class TestDescriptionWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the user settings file. It lives as long as the test object, and prepare deletes the
    // file before each test, so preview flags written by one test do not reach the next.
    QTemporaryDir m_dir;

    // Resets the shared shell state, the operator, the settings path and any pending node copy, so
    // every test starts from the same global state. Each test calls it after inserting its data
    // and before building the window.
    void prepare()
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        // With the file removed, settings reads return the defaults their callers pass.
        QFile::remove(Shell().userSettingsFile);
        PendingNodeCopy::Clear();
    }

    // Delete-on-close is turned off because these windows live on the stack. The fixed size keeps
    // item rectangles and the editing panel's width predictable, and Start loads the pump by id,
    // code and description.
    void start(TDETTAGLI_PRODOTTO &w)
    {
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1000, 700);
        w.Start(product, QStringLiteral("PCM-032"), QStringLiteral("Elettropompa"), true);
        w.show();
    }

private slots:
    // Styles the application and registers the server procedures once for all tests, since the
    // window reaches the description procedures through its session.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    // Each _data function adds the engine column, so its test runs once per database engine.
    // openedFromProductList and gallery use SQLite only.
    void loadDrawAndMenus_data() { TestDb::addEngineColumn(); }
    void loadDrawAndMenus();
    void structuralOperations_data() { TestDb::addEngineColumn(); }
    void structuralOperations();
    void movesKeepClosedNodes_data() { TestDb::addEngineColumn(); }
    void movesKeepClosedNodes();
    void refusedOperationShowsDatabaseTree_data() { TestDb::addEngineColumn(); }
    void refusedOperationShowsDatabaseTree();
    void editingPanelAndCopyMark_data() { TestDb::addEngineColumn(); }
    void editingPanelAndCopyMark();
    void bulletedSplit_data() { TestDb::addEngineColumn(); }
    void bulletedSplit();
    void openedFromProductList();
    void gallery();
};

void TestDescriptionWindow::loadDrawAndMenus()
{
    QFETCH(Engine, engine);
    // Each engine row gets a fresh database, migrated and filled with the pump before the window
    // opens.
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    QStringList log;
    Shell().administrator = true;
    // The sink collects debug lines only while the window starts. It is removed straight after,
    // before the captured local list can outlive its use.
    SetDebugLogSink([&log](const QString &line) { log << line; });
    TDETTAGLI_PRODOTTO w(*s);
    start(w);
    SetDebugLogSink(nullptr);
    // Exactly two lines are expected, the query that was sent and its timing, so starting the
    // window runs a single extraction.
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0),
             "TDETTAGLI_PRODOTTO.PrepareRecordsets: sSql: EXEC EstraiAllDettagliProdotto '" +
                 product + "', 0, 0, 0, 0, 0, 0");
    QVERIFY(log.at(1).startsWith("TDETTAGLI_PRODOTTO.PrepareRecordsets: INIZIO: "));
    QVERIFY(log.at(1).contains(", DURATA: "));

    QCOMPARE(w.windowTitle(), QStringLiteral("Dettagli del prodotto: \"Elettropompa\""));
    // 20 is the product root plus the 19 nodes inserted by insertPump.
    QCOMPARE(w.Tree().count(), 20);
    QCOMPARE(w.SelectedId(), product);
    QCOMPARE(w.TV_Dettagli->topLevelItem(0)->text(0), QStringLiteral("Elettropompa (PCM-032)"));
    // Items are drawn as order, a dot and the description; Tenuta has order 2 under n(30).
    QCOMPARE(w.ItemOf(n(50))->text(0), QStringLiteral("2. Tenuta"));
    QCOMPARE(childIds(w, product), (QStringList{n(1), n(30), n(3), n(70)}));
    // Table column n(45) has no children, so either expanded state is accepted, while its parent
    // table n(44) must be open.
    QVERIFY(w.ItemOf(n(45))->isExpanded() || w.ItemOf(n(45))->childCount() == 0);
    QVERIFY(w.ItemOf(n(44))->isExpanded());
    QVERIFY(messages.texts().isEmpty());

    // Spot checks of the entries per kind (the rules themselves are tested apart).
    QCOMPARE(menuOf(w, product),
             (QStringList{"Aggiungi una scheda", "-", "Aggiungi un paragrafo"}));
    const QStringList sheet = menuOf(w, n(1));
    QVERIFY(sheet.contains("Disabilita la scheda"));
    QVERIFY(sheet.contains("Copia in altro prodotto"));
    QVERIFY(sheet.contains("Inserisci una scheda qui"));
    QVERIFY(!menuOf(w, n(40)).contains("Unisci il sottoparagrafo al precedente"));
    QVERIFY(menuOf(w, n(50)).contains("Unisci il sottoparagrafo al precedente"));
    QVERIFY(!menuOf(w, n(41)).contains("Copia in altro prodotto"));
    // After the last menuOf call, n(41) is still the selected node.
    QCOMPARE(w.SelectedId(), n(41)); // the menu selects its node

    // A double click closes a paragraph and records it in the rows only; the expand
    // button's way (the keyboard) leaves it as it is; items never close.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(n(30)), 0);
    QVERIFY(!w.ItemOf(n(30))->isExpanded());
    // TreeRows is the row set behind the tree. Closing n(30) shows in it as flNodoEspanso 0.
    DataSet rows = w.TreeRows();
    QVERIFY(rows.locate("idNodo", n(30)));
    QCOMPARE(rows.fieldValue("flNodoEspanso").toInt(), 0);
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(n(30)), 0);
    QVERIFY(w.ItemOf(n(30))->isExpanded());
    // Double-clicking the root leaves it open.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(product), 0);
    QVERIFY(w.ItemOf(product)->isExpanded());
    // The status bar buttons close kinds without recording and open everything again.
    QTest::mouseClick(w.PB_ChiudiSottoparagrafi, Qt::LeftButton);
    // PB_ChiudiSottoparagrafi closes sub-paragraphs such as n(40) but leaves paragraphs such as
    // n(30) open.
    QVERIFY(!w.ItemOf(n(40))->isExpanded() && w.ItemOf(n(30))->isExpanded());
    QTest::mouseClick(w.PB_MostraTutto, Qt::LeftButton);
    QVERIFY(w.ItemOf(n(40))->isExpanded());
    // Neither the double clicks nor the status-bar buttons count as a change.
    QVERIFY(!w.Changes());

    // The preview is built again with the boxes' states, which are kept for next time;
    // pictures need the rows read again with them.
    QList<std::pair<bool, bool>> previews;
    // The builder is replaced by one that records each rebuild's two flags and returns a widget
    // only for the product. It is reset right after, so other tests get the normal builder.
    TDETTAGLI_PRODOTTO::SetPreviewBuilder(
        [&previews](Session &, const QString &id, bool images, bool icons, QWidget *parent) {
            previews.append({images, icons});
            return id == product ? new QWidget(parent) : nullptr;
        });
    QTest::mouseClick(w.CK_PreviewShowImages, Qt::LeftButton);
    QTest::mouseClick(w.CK_PreviewShowIcons, Qt::LeftButton);
    TDETTAGLI_PRODOTTO::SetPreviewBuilder(nullptr);
    // Trace: with no settings file, images start off and icons on. Clicking images rebuilds with
    // (true, true), and clicking icons then rebuilds with (true, false).
    QCOMPARE(previews, (QList<std::pair<bool, bool>>{{true, true}, {true, false}}));
    // Each default argument is the opposite of the expected value, so each check passes only if
    // the flag was really written to the file.
    QVERIFY(IniReadFlag(Shell().userSettingsFile, "FrmDettProd_PreviewShowImages", false));
    QVERIFY(!IniReadFlag(Shell().userSettingsFile, "FrmDettProd_PreviewShowIcons", true));
    // Turning pictures on reread the rows with the image column, and the node count is unchanged.
    QVERIFY(w.TreeRows().fieldIndex("imgNodo") >= 0);
    QCOMPARE(w.Tree().count(), 20);
}

void TestDescriptionWindow::structuralOperations()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    TDETTAGLI_PRODOTTO w(*s);
    start(w);

    // Disable: the database's answer is drawn, the node stays selected.
    QVERIFY(choose(w, n(41), "Disabilita il testo"));
    QVERIFY(!nodeOf(w, n(41)).bAttivo);
    QCOMPARE(w.SelectedId(), n(41));
    QVERIFY(w.Changes());
    QVERIFY(choose(w, n(41), "Abilita il testo"));
    QVERIFY(nodeOf(w, n(41)).bAttivo);

    // Merge, asked first: the pictures of the second sub-paragraph join the first.
    QVERIFY(choose(w, n(50), "Unisci il sottoparagrafo al precedente"));
    // The merge went through, so the recorded question was answered yes.
    QVERIFY(messages.texts().contains("Confermi l'unione del sottoparagrafo al precedente ?"));
    QVERIFY(!w.Tree().find(n(50)));
    // Pictures n(51) and n(52) now follow n(40)'s four children, n(50) is gone and the selection
    // moves to paragraph n(30).
    QCOMPARE(childIds(w, n(40)), (QStringList{n(41), n(42), n(43), n(44), n(51), n(52)}));
    QCOMPARE(w.SelectedId(), n(30));

    // A fourth picture is refused before any editing starts.
    messages.clear();
    // n(40) now holds three pictures (n(42), n(51), n(52)), so adding another is refused with
    // ImageLimitMessage and PAN_Edit stays hidden.
    QVERIFY(choose(w, n(43), "Aggiungi un'immagine"));
    QCOMPARE(messages.texts(), QStringList{ImageLimitMessage()});
    QVERIFY(w.PAN_Edit->isHidden());

    // Move through the menu: only the places the moving node may go are offered.
    QVERIFY(choose(w, n(81), "Seleziona per spostamento"));
    // While a move runs, the sheet items are left out of the tree and the root offers only
    // cancelling.
    QVERIFY(w.Moving());
    QCOMPARE(w.SelectedId(), n(81));
    QVERIFY(!w.Tree().find(n(11))); // sheet items are out of reach
    QCOMPARE(menuOf(w, product), (QStringList{"Annulla spostamento"}));
    QCOMPARE(menuOf(w, n(43)),
             (QStringList{"Inserisci prima del link web",
                          "Inserisci dopo il link web",
                          "-",
                          "Annulla spostamento"}));
    QVERIFY(choose(w, n(43), "Inserisci dopo il link web"));
    QVERIFY(!w.Moving());
    QCOMPARE(w.SelectedId(), n(81));
    // n(81) lands right after link n(43), n(80) keeps only n(82), and the sheet items return once
    // the move ends.
    QCOMPARE(childIds(w, n(40)), (QStringList{n(41), n(42), n(43), n(81), n(44), n(51), n(52)}));
    QCOMPARE(childIds(w, n(80)), QStringList{n(82)});
    QVERIFY(w.Tree().find(n(11)));

    // Appending to a sub-paragraph; a cancelled move changes nothing.
    QVERIFY(choose(w, n(81), "Seleziona per spostamento"));
    // "Aggiungi al sottoparagrafo" appends the moving node as the last child, after n(82).
    QVERIFY(choose(w, n(80), "Aggiungi al sottoparagrafo"));
    QCOMPARE(childIds(w, n(80)), (QStringList{n(82), n(81)}));
    // Cancelling from a different node leaves the moving node n(12) selected. The count is 19
    // because the merge removed n(50).
    QVERIFY(choose(w, n(12), "Seleziona per spostamento"));
    QVERIFY(choose(w, n(11), "Annulla spostamento"));
    QVERIFY(!w.Moving());
    QCOMPARE(w.SelectedId(), n(12));
    QCOMPARE(w.Tree().count(), 19);
    QVERIFY(!IsDrawnSilver(nodeOf(w, n(30))));

    // Alt+Up and Alt+Down move at once among siblings; without one they do nothing.
    w.SelectNode(n(12));
    // n(12) is the second sheet item, so Alt+Up swaps it with n(11). The second Alt+Up finds it
    // already first and changes nothing.
    QTest::keyClick(w.TV_Dettagli, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(childIds(w, n(1)), (QStringList{n(12), n(11)}));
    QCOMPARE(w.SelectedId(), n(12));
    QTest::keyClick(w.TV_Dettagli, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(childIds(w, n(1)), (QStringList{n(12), n(11)}));
    w.SelectNode(n(1));
    // Alt+Down on sheet n(1) swaps it with the next root child, paragraph n(30).
    QTest::keyClick(w.TV_Dettagli, Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(childIds(w, product), (QStringList{n(30), n(1), n(3), n(70)}));
    QCOMPARE(w.SelectedId(), n(1));

    // The root takes a sheet or paragraph as its last child.
    QVERIFY(choose(w, n(30), "Seleziona per spostamento"));
    QCOMPARE(menuOf(w, product), (QStringList{"Aggiungi a", "-", "Annulla spostamento"}));
    // "Aggiungi a" on the root puts paragraph n(30) after n(70), as the last root child.
    QVERIFY(choose(w, product, "Aggiungi a"));
    QCOMPARE(childIds(w, product), (QStringList{n(1), n(3), n(70), n(30)}));
    QCOMPARE(w.SelectedId(), n(30));

    // Delete after the question; the parent is selected.
    messages.clear();
    QVERIFY(choose(w, n(82), "Elimina"));
    // The question text depends on the node's kind, here a text.
    QCOMPARE(messages.texts(), QStringList{DeleteConfirmText(TCurrentNodeTipologia::cnParteTesto)});
    QCOMPARE(childIds(w, n(80)), QStringList{n(81)});
    QCOMPARE(w.SelectedId(), n(80));
    // Refused question: nothing happens.
    messages.answer = false;
    QVERIFY(choose(w, n(80), "Elimina"));
    QVERIFY(w.Tree().find(n(80)));
    QCOMPARE(messages.texts().size(), 2);
}

void TestDescriptionWindow::movesKeepClosedNodes()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    TDETTAGLI_PRODOTTO w(*s);
    start(w);

    // Closes paragraph n(70) by double click, which records the state in the rows only.
    emit w.TV_Dettagli->itemDoubleClicked(w.ItemOf(n(70)), 0);
    QVERIFY(!w.ItemOf(n(70))->isExpanded());
    // The move shows everything while it runs, and the closed paragraph comes back closed.
    QVERIFY(choose(w, n(61), "Seleziona per spostamento"));
    // The move opened sheet n(1), which was already open, and every other node, so all targets can
    // be reached.
    QVERIFY(w.ItemOf(n(1))->isExpanded());
    QVERIFY(choose(w, n(1), "Aggiungi alla scheda"));
    QCOMPARE(childIds(w, n(1)), (QStringList{n(11), n(12), n(61)}));
    // After the move, n(70) is drawn closed again, as it was before the move began.
    QVERIFY(!w.ItemOf(n(70))->isExpanded());
    // Any other operation shows the state the database returns.
    QVERIFY(choose(w, n(61), "Elimina"));
    // The delete redraws with the expanded state the database returns, so n(70) is open again.
    QVERIFY(w.ItemOf(n(70))->isExpanded());
    // Only the delete question is expected; on failure, the recorded texts are joined into the
    // message.
    QVERIFY2(messages.texts().size() == 1, qPrintable(messages.texts().join(" | ")));
}

void TestDescriptionWindow::refusedOperationShowsDatabaseTree()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    TDETTAGLI_PRODOTTO w(*s);
    start(w);

    // Another workstation removed a text this window still shows.
    s->execute(QStringLiteral("DELETE FROM Prod_Comp_Parte_Txt WHERE idTxtParte = ?"), {n(82)});
    addNode(*s, 50, 83, 80, 3, "Terzo");
    QVERIFY(w.Tree().find(n(82)));
    // The procedure fails on the missing text. The window reports ERR.G27 once and redraws from
    // the database, so n(82) disappears, n(83) appears and nothing counts as a change.
    QVERIFY(choose(w, n(82), "Disabilita il testo"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith(
        "Errore lettura dati per anteprima prodotto (ERR.G27)."));
    QVERIFY(!w.Tree().find(n(82)));
    QVERIFY(w.Tree().find(n(83)));
    QVERIFY(!w.Changes());

    // A move the database refuses (the moving node is gone) leaves the move state.
    messages.clear();
    // Column n(45) is selected for moving and then deleted behind the window, while a new column
    // n(46) is added.
    QVERIFY(choose(w, n(45), "Seleziona per spostamento"));
    s->execute(QStringLiteral("DELETE FROM Prod_Comp_Parte_Tab_Voci WHERE idTabVoce = ?"), {n(45)});
    addNode(*s, 90, 46, 44, 2, "Albero");
    QVERIFY(!w.Tree().find(n(11)));
    // Cancelling still works on a node the database no longer holds.
    QVERIFY(choose(w, n(45), "Annulla spostamento"));
    QVERIFY(choose(w, n(43), "Seleziona per spostamento"));
    // Link n(43) is removed while it is moving, so placing it after text n(81) is refused. The
    // window leaves the move state and redraws, showing n(46) and the sheet items again.
    s->execute(QStringLiteral("DELETE FROM Prod_Comp_Parte_Url WHERE idUrlParte = ?"), {n(43)});
    QVERIFY(choose(w, n(81), "Inserisci dopo il testo"));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(!w.Moving());
    QVERIFY(!w.Tree().find(n(43)));
    QVERIFY(w.Tree().find(n(46)));
    QVERIFY(w.Tree().find(n(11)));
}

void TestDescriptionWindow::editingPanelAndCopyMark()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    TDETTAGLI_PRODOTTO w(*s);
    start(w);

    // Creating opens the panel, shuts the tree and the preview, and keeps the window open.
    QVERIFY(choose(w, n(40), "Aggiungi un testo"));
    QVERIFY(w.PAN_Edit->isVisible());
    // QTRY_VERIFY waits for the layout to settle before checking that the panel takes at least a
    // third of the window's width.
    QTRY_VERIFY(w.PAN_Edit->width() >= w.width() / 3);
    QVERIFY(!w.TV_Dettagli->isEnabled());
    QVERIFY(!w.PAN_Preview->isVisible());
    // While the panel is open, the window refuses to close.
    QVERIFY(!w.close());
    emit w.PAN_Edit->Cancelled();
    QVERIFY(w.PAN_Edit->isHidden() && w.TV_Dettagli->isEnabled() && w.PAN_Preview->isVisible());
    QVERIFY(!w.Changes());
    // A save reloads and selects what was saved.
    QVERIFY(choose(w, n(3), "Modifica"));
    // The description is changed directly in the database, so the new text after Saved proves the
    // window reloaded.
    s->execute(QStringLiteral("UPDATE Prod_Schede SET txDescSchedaProdotto = ? WHERE "
                              "idSchedaProdotto = ?"),
               {QStringLiteral("Motore elettrico"), n(3)});
    emit w.PAN_Edit->Saved(n(3));
    QVERIFY(w.PAN_Edit->isHidden() && w.TV_Dettagli->isEnabled());
    QCOMPARE(w.SelectedId(), n(3));
    // The prefix is "3." because sheet n(3) has order 3 at the root.
    QCOMPARE(w.ItemOf(n(3))->text(0), QStringLiteral("3. Motore elettrico"));
    QVERIFY(w.Changes());

    // A new sheet is saved and the panel goes straight on to its items, the tree still shut.
    // (The signals above were sent by hand, so the panel itself is closed first.)
    w.PAN_Edit->PB_Annulla_Input->click();
    QVERIFY(choose(w, product, "Aggiungi una scheda"));
    w.PAN_Edit->EF_DescSchedaNodo->SetText(QStringLiteral("Dimensioni"));
    // Saving a new sheet keeps the panel open on the TSH_SchedaVoci page, with the tree still
    // disabled and the preview hidden.
    w.PAN_Edit->PB_Ok_Input->click();
    QVERIFY(w.PAN_Edit->IsOpen() && w.PAN_Edit->isVisible());
    QCOMPARE(w.PAN_Edit->PC_Nodo->currentWidget(), w.PAN_Edit->TSH_SchedaVoci);
    QVERIFY(!w.TV_Dettagli->isEnabled() && !w.PAN_Preview->isVisible());
    w.PAN_Edit->PB_Annulla_Input->click();
    QVERIFY(w.TV_Dettagli->isEnabled() && w.PAN_Edit->isHidden());

    // Marking a paragraph replaces the earlier mark and closes the window.
    PendingNodeCopy::Set(PendingNode{n(1), 10, product, QStringLiteral("Dati tecnici")});
    QVERIFY(choose(w, n(70), "Copia in altro prodotto"));
    // The window is only hidden, because delete-on-close was turned off in start.
    QVERIFY(!w.isVisible());
    QVERIFY(PendingNodeCopy::IsFilled());
    QCOMPARE(PendingNodeCopy::Get()->sIdNodo, n(70));
    // 30 is the kind addNode uses for Prod_Componenti, which matches paragraph n(70).
    QCOMPARE(PendingNodeCopy::Get()->iNuTipologia, 30);
    QCOMPARE(messages.texts().last(),
             QStringLiteral("Seleziona il prodotto dove duplicare il paragrafo selezionato."));
    // The mark is shared state, so it is cleared before the next test.
    PendingNodeCopy::Clear();
}

void TestDescriptionWindow::bulletedSplit()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    TDETTAGLI_PRODOTTO w(*s);
    start(w);

    // Five lines, two blank: three texts in the first one's place, the first selected.
    QVERIFY(w.SplitBulletedText(n(81), n(80), 1, {"Uno", "", " Due ", "  ", "Tre"}));
    const QStringList texts = childIds(w, n(80));
    QCOMPARE(texts.size(), 4);
    QCOMPARE(texts.last(), n(82));
    QCOMPARE(w.SelectedId(), texts.first());
    // Lines are trimmed, so " Due " is drawn as the second text.
    QCOMPARE(w.ItemOf(texts.at(1))->text(0), QStringLiteral("2. -- Due"));
    QVERIFY(w.Changes());
    // A refused split (the sub-paragraph is not the text's) changes nothing.
    QVERIFY(!w.SplitBulletedText(n(82), n(40), 4, {"A", "B"}));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().contains("(ERR.G25)"));
    QCOMPARE(childIds(w, n(80)), texts);
    // Lines that are all blank produce no split and return false.
    QVERIFY(!w.SplitBulletedText(n(82), n(80), 4, {" ", ""}));
}

void TestDescriptionWindow::openedFromProductList()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertPump(*s);
    prepare();
    MessageRecorder messages;
    // Registers the list's child windows. The description window's factory is unregistered at the
    // end, after the scoped list has been destroyed.
    RegisterWindows(*s);
    {
        TGESTIONE_PRODOTTI list(*s);
        list.setAttribute(Qt::WA_DeleteOnClose, false);
        list.show();
        // Extracting fills the list with the one product inserted.
        QTest::mouseClick(list.findChild<QPushButton *>("PB_EstraiElenco"), Qt::LeftButton);
        QCOMPARE(list.ListRows().rowCount(), 1);
        // Opens the description window through the grid's menu entry.
        auto open = [&] {
            QVERIFY(ChooseInGridMenu(list.DG_Prodotti, QStringLiteral("Dettagli del prodotto")));
        };
        open();
        auto *w = qobject_cast<TDETTAGLI_PRODOTTO *>(FindOpenForm("DETTAGLI_PRODOTTO"));
        QVERIFY(w);
        QCOMPARE(w->Tree().count(), 20);
        open();
        // Opening again reuses the open window rather than creating a second one.
        QCOMPARE(w, qobject_cast<TDETTAGLI_PRODOTTO *>(FindOpenForm("DETTAGLI_PRODOTTO")));
        // After a change the list is extracted again on closing, the product selected.
        QVERIFY(choose(*w, n(41), "Disabilita il testo"));
        // The QPointer becomes null once the closed window is deleted, and QTRY_VERIFY waits for
        // that deletion.
        QPointer<TDETTAGLI_PRODOTTO> guard(w);
        QVERIFY(w->close());
        QTRY_VERIFY(guard.isNull());
        // Because a change was made, closing extracted the list again with the product current.
        QCOMPARE(list.ListRows().fieldValue("idProdotto").toString(), product);
    }
    TGESTIONE_PRODOTTI::unregisterChildFactory(ProductChild::Dettagli);
}

void TestDescriptionWindow::gallery()
{
    // The test runs only when QV_GALLERY_DIR names a folder, and it saves its screenshots there.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    prepare();
    MessageRecorder messages;
    // Picks, ordered by code, the products whose description matches the pattern and that have at
    // least one Prod_Componenti row; the first one is opened.
    const DataSet pump = s->query(
        QStringLiteral("SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto FROM Prodotti p "
                       "WHERE p.txDescProdotto LIKE ? AND EXISTS (SELECT 1 FROM Prod_Componenti c "
                       "WHERE c.idProdotto = p.idProdotto) ORDER BY p.txCodProdotto"),
        {QStringLiteral("%ompa%")});
    QVERIFY(pump.rowCount() > 0);
    TDETTAGLI_PRODOTTO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1200, 760);
    w.Start(pump.value(0, 0).toString(),
            pump.value(0, 1).toString(),
            pump.value(0, 2).toString(),
            true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SPL_Dettagli->setSizes({360, 840, 0});
    QTest::mouseClick(w.PB_ChiudiSottoparagrafi, Qt::LeftButton);
    // Selects the fourth tree entry when there are more than three.
    if (w.Tree().count() > 3)
        w.SelectNode(w.Tree().node(3).sIdNodo);
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("description_tree.png"))));
    // childrenOf(0).last() is the root's last child, and its menu is grabbed.
    const QString paragraph = w.Tree().node(w.Tree().childrenOf(0).last()).sIdNodo;
    QVERIFY(!menuOf(w, paragraph).isEmpty());
    // menuOf closed the popup, so it is opened again here to be grabbed.
    emit w.TV_Dettagli->customContextMenuRequested(
        w.TV_Dettagli->visualItemRect(w.ItemOf(paragraph)).center());
    QVERIFY(w.TV_DettagliContextPopup->grab().save(
        QDir(folder).filePath(QStringLiteral("description_tree_menu.png"))));
    w.TV_DettagliContextPopup->close();

    // The window with its editing panel open on each kind of node.
    const std::pair<TCurrentNodeTipologia, const char *> pages[] = {
        {TCurrentNodeTipologia::cnScheda, "sheet"},
        {TCurrentNodeTipologia::cnVoceScheda, "sheet_items"},
        {TCurrentNodeTipologia::cnComponente, "paragraph"},
        {TCurrentNodeTipologia::cnParte, "subparagraph"},
        {TCurrentNodeTipologia::cnParteTesto, "text"},
        {TCurrentNodeTipologia::cnParteImmagine, "image"},
        {TCurrentNodeTipologia::cnParteTabella, "table"},
        {TCurrentNodeTipologia::cnParteVoceTabella, "table_items"},
    };
    // Expanding everything gives every node a drawn item, which menuOf needs.
    w.TV_Dettagli->expandAll();
    for (const auto &[kind, name] : pages) {
        int found = -1;
        // Finds the first tree entry of that kind.
        for (int i = 0; i < w.Tree().count() && found < 0; ++i)
            if (w.Tree().node(i).xTipoNode == kind)
                found = i;
        if (found < 0)
            continue;
        QVERIFY2(choose(w, w.Tree().node(found).sIdNodo, "Modifica"), name);
        QVERIFY(w.PAN_Edit->isVisible());
        w.SPL_Dettagli->setSizes({0, 540, 660});
        // A short wait lets the new splitter sizes lay out before the grab.
        QTest::qWait(20);
        QVERIFY(w.grab().save(
            QDir(folder).filePath(QStringLiteral("description_edit_%1.png").arg(name))));
        // Cancelling closes the panel so the next "Modifica" can open it.
        w.PAN_Edit->PB_Annulla_Input->click();
    }
}

// Generates main with an application object; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(TestDescriptionWindow)
#include "tst_descriptionwindow.moc"
