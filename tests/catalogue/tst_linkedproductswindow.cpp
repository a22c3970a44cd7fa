// The linked-products window offscreen over the real link procedures, on both engines:
// linking, removing, moving by dragging and by the arrows, the accessory flag and the
// proposed price list, the candidate filters and their saved settings, the refusals of a
// duplicate and of a flag on a link gone meanwhile, the sheet of a linked product, the
// opening from the product list, and the gallery picture.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <Dialect.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <LinkedProductsWindow.h>
#include <ProductsWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <ViewReportWindow.h>
#include <WindowRoutines.h>

using namespace qv;
using namespace qv::test;

namespace {

QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

int numberOf(const QString &id)
{
    return id.right(13).left(12).toInt();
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

// A pump (1) and what may go with it: products, accessories, a manual, an inactive valve;
// the seal (5) is on a quote and has two price lists, one of them closed.
void insertCatalogue(Session &s)
{
    insert(s,
           "Fornitori",
           {{"idFornitore", idOf(90)},
            {"txDescFornitore", "Idraulica Rossi S.p.A."},
            {"flAttivo", 1},
            {"flDefault", 1}});
    struct Row
    {
        int n;
        const char *code;
        const char *desc;
        int accessory, documentation, active, age;
    };
    const Row rows[] = {
        {1, "PC-100", "Pompa centrifuga inox", 0, 0, 1, 10},
        {2, "MOT-1", "Motore elettrico 1,5 kW", 0, 0, 1, 20},
        {3, "VS-1", "Valvola a sfera inox", 1, 0, 1, 5},
        {4, "VS-2", "Valvola a sfera ottone", 1, 0, 0, 30},
        {5, "GU-1", "Guarnizione pompa inox", 1, 0, 1, 40},
        {6, "DOC-1", "Manuale pompa centrifuga", 0, 1, 1, 50},
    };
    for (const Row &r : rows)
        insert(s,
               "Prodotti",
               {{"idProdotto", idOf(r.n)},
                {"txCodProdotto", QString::fromUtf8(r.code)},
                {"txDescProdotto", QString::fromUtf8(r.desc)},
                {"idFornitore", idOf(90)},
                {"flProdottoAttivo", r.active},
                {"flAccessorio", r.accessory},
                {"flDocumentazione", r.documentation},
                {"txUtenteIn", "TEST"},
                {"dtIn",
                 server::Dialect::dateTimeValue(QDateTime::currentDateTime().addDays(-r.age))}});
    for (int n : {80, 81})
        insert(s,
               "Prod_Listini",
               {{"idProdListino", idOf(n)},
                {"idProdotto", idOf(5)},
                {"txCodListino", n == 80 ? "BASE" : "VECCHIO"},
                {"txDescListino", n == 80 ? "Listino base" : "Listino 2020"},
                {"vlListino", 12.5},
                {"dtCanc",
                 n == 80 ? QVariant(QMetaType(QMetaType::QString))
                         : server::Dialect::dateTimeValue(QDateTime::currentDateTime())}});
    insert(s,
           "Preventivi",
           {{"idPreventivo", idOf(70)},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 0},
            {"flBloccato", 0}});
    insert(s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", idOf(60)},
            {"idPreventivo", idOf(70)},
            {"nuOrdinamento", 1},
            {"idProdotto", idOf(5)}});
}

// The links of the pump as stored: product numbers in position order.
QList<int> storedOrder(Session &s)
{
    const DataSet links = s.callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(idOf(1))}));
    QList<int> out;
    for (int r = 0; r < links.rowCount(); ++r)
        out << numberOf(links.value(r, "idProdotto").toString());
    return out;
}

QVariant storedField(Session &s, int linked, const char *field)
{
    const DataSet links = s.callForRows(ProcCall("EstraiProdottiLinked", {ProcArg::id(idOf(1))}));
    for (int r = 0; r < links.rowCount(); ++r)
        if (numberOf(links.value(r, "idProdotto").toString()) == linked)
            return links.value(r, QString::fromLatin1(field));
    return QVariant();
}

QList<int> shownOrder(const TPRODOTTI_LINKED &w)
{
    QList<int> out;
    for (int r = 0; r < w.LinkedCount(); ++r)
        out << numberOf(w.LinkedIdAt(r));
    return out;
}

QList<int> candidates(TPRODOTTI_LINKED &w)
{
    QList<int> out;
    const DataSet *rows = w.DG_Prodotti->dataSet();
    for (int r = 0; rows && r < rows->rowCount(); ++r)
        out << numberOf(rows->value(r, "idProdotto").toString());
    return out;
}

void selectCandidate(TPRODOTTI_LINKED &w, int n)
{
    DataSet *rows = w.DG_Prodotti->dataSet();
    QVERIFY(rows && rows->locate("idProdotto", idOf(n)));
    w.DG_Prodotti->GotoRow(rows->currentRow());
}

bool chooseCandidateEntry(TPRODOTTI_LINKED &w, const QString &caption, QStringList *all = nullptr)
{
    GridPopup *popup = w.DG_Prodotti->PopupAt(QPoint(5, 5));
    if (!popup)
        return false;
    QAction *found = nullptr;
    for (QAction *a : popup->actions()) {
        if (all)
            *all << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->text() == caption)
            found = a;
    }
    if (found)
        found->trigger();
    popup->close();
    return found != nullptr;
}

// Carries a linked row to another with the mouse.
void drag(TPRODOTTI_LINKED &w, int from, int to)
{
    QWidget *viewport = w.SG_Linked->viewport();
    const auto centre = [&](int row) {
        return QPoint(w.SG_Linked->columnViewportPosition(1) + 20,
                      w.SG_Linked->rowViewportPosition(row) + w.SG_Linked->rowHeight(row) / 2);
    };
    QTest::mousePress(viewport, Qt::LeftButton, {}, centre(from));
    QMouseEvent move(QEvent::MouseMove,
                     centre(to),
                     viewport->mapToGlobal(centre(to)),
                     Qt::NoButton,
                     Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(to));
}

} // namespace

class TestLinkedProductsWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    void prepare()
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        QFile::remove(Shell().userSettingsFile);
    }

private slots:
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
        // The shipped product sheet, straight from the source tree.
        SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    }
    void cleanupTestCase() { SetProgramFolder(QString()); }
    void linking_data() { TestDb::addEngineColumn(); }
    void linking();
    void filtersAndSettings_data() { TestDb::addEngineColumn(); }
    void filtersAndSettings();
    void refusals_data() { TestDb::addEngineColumn(); }
    void refusals();
    void openedFromTheListOnceAndSheet();
    void gallery();
};

void TestLinkedProductsWindow::linking()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    MessageRecorder messages;
    TPRODOTTI_LINKED w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1100, 600);
    w.show();
    w.Start(idOf(1), QStringLiteral("Pompa \"PC\" inox"), false);
    QCOMPARE(w.windowTitle(), QStringLiteral("Prodotti collegati a: \"Pompa \"PC\" inox\""));

    // Nothing linked yet: no rows, no flag, and removing does nothing.
    QCOMPARE(w.LinkedCount(), 0);
    QCOMPARE(w.SG_Linked->model()->rowCount(), 0);
    QVERIFY(w.CK_Accessorio->isHidden());
    QCOMPARE(w.PAN_NuLinked->text(), QStringLiteral("N° prodotti collegati: 0"));
    QTest::mouseClick(w.PB_Linked_Elimina, Qt::LeftButton);
    QVERIFY(!w.Changed());

    // Every other product is a candidate, the inactive one too; never the pump itself.
    w.CK_Find_OrdinaRecenti->setChecked(false);
    QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(candidates(w), (QList<int>{5, 6, 2, 3, 4}));

    // The menu links and previews; the developer also copies the queries about the product.
    QStringList entries;
    Shell().developerMode = true;
    QVERIFY(chooseCandidateEntry(w, "Copia Id in clipboard", &entries));
    Shell().developerMode = false;
    const QStringList expected = {"Collega prodotto selezionato",
                                  "-",
                                  "Anteprima stampa prodotto",
                                  "-",
                                  "Copia Id in clipboard"};
    QCOMPARE(entries.mid(0, expected.size()), expected);
    QCOMPARE(messages.texts(), QStringList{"Ok ! Query Copiata."});
    messages.clear();

    // Linking by the button and by the menu: each joins at the end and leaves the candidates.
    selectCandidate(w, 3);
    QTest::mouseClick(w.PB_Linked_Aggiungi, Qt::LeftButton);
    selectCandidate(w, 2);
    QVERIFY(chooseCandidateEntry(w, "Collega prodotto selezionato"));
    selectCandidate(w, 5);
    QTest::mouseClick(w.PB_Linked_Aggiungi, Qt::LeftButton);
    QCOMPARE(shownOrder(w), (QList<int>{3, 2, 5}));
    QCOMPARE(storedOrder(*s), (QList<int>{3, 2, 5}));
    QCOMPARE(candidates(w), (QList<int>{6, 4}));
    QCOMPARE(numberOf(w.LinkedIdAt(w.SG_Linked->currentIndex().row())), 5);
    QVERIFY(w.Changed());
    QVERIFY(w.CK_Accessorio->isVisible());
    QVERIFY(w.CK_Accessorio->isChecked()); // the seal is an accessory
    QCOMPARE(w.PAN_NuLinked->text(), QStringLiteral("N° prodotti collegati: 3"));
    QCOMPARE(w.SG_Linked->model()->index(2, 0).data().toString(), QStringLiteral("3"));

    // Dragging the third to the first row: renumbered, the moved one first and selected.
    drag(w, 2, 0);
    QCOMPARE(storedOrder(*s), (QList<int>{5, 3, 2}));
    QCOMPARE(shownOrder(w), (QList<int>{5, 3, 2}));
    QCOMPARE(w.SG_Linked->currentIndex().row(), 0);
    // The arrows move the selected one a step; there is no step above the first.
    QVERIFY(!w.UD_Linked_Su->isEnabled());
    QTest::mouseClick(w.UD_Linked_Giu, Qt::LeftButton);
    QCOMPARE(storedOrder(*s), (QList<int>{3, 5, 2}));
    QCOMPARE(w.SG_Linked->currentIndex().row(), 1);

    // The accessory flag of the selected link, stored on the link and shown again.
    w.SG_Linked->GotoRow(2);
    QVERIFY(!w.CK_Accessorio->isChecked());
    QTest::mouseClick(w.CK_Accessorio, Qt::LeftButton);
    QCOMPARE(storedField(*s, 2, "flAccessorio").toInt(), 1);
    QCOMPARE(numberOf(w.LinkedIdAt(w.SG_Linked->currentIndex().row())), 2);
    QVERIFY(w.CK_Accessorio->isChecked());
    w.SG_Linked->GotoRow(0);
    QVERIFY(w.CK_Accessorio->isChecked());

    // The proposed price list offers the linked product's active lists.
    w.SG_Linked->GotoRow(1);
    QComboBox *lists = w.CB_ListinoProposto;
    QCOMPARE(lists->count(), 2);
    QCOMPARE(lists->itemText(1), QStringLiteral("BASE - Listino base"));
    lists->setCurrentIndex(1);
    emit lists->activated(1);
    QCOMPARE(storedField(*s, 5, "idProdListino").toString(), idOf(80));
    QCOMPARE(numberOf(w.LinkedIdAt(w.SG_Linked->currentIndex().row())), 5);
    QCOMPARE(lists->currentIndex(), 1);
    lists->setCurrentIndex(0);
    emit lists->activated(0);
    QVERIFY(storedField(*s, 5, "idProdListino").isNull());
    w.SG_Linked->GotoRow(0);
    QCOMPARE(lists->count(), 1); // the valve has no price lists
    QVERIFY(!lists->isEnabled());

    // Removing the middle one: the rest close ranks, the cursor stays on row 2, and the
    // product is a candidate again.
    w.SG_Linked->GotoRow(1);
    QTest::mouseClick(w.PB_Linked_Elimina, Qt::LeftButton);
    QCOMPARE(storedOrder(*s), (QList<int>{3, 2}));
    QCOMPARE(w.SG_Linked->currentIndex().row(), 1);
    QCOMPARE(w.SG_Linked->model()->index(1, 0).data().toString(), QStringLiteral("2"));
    QVERIFY(candidates(w).contains(5));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

void TestLinkedProductsWindow::filtersAndSettings()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    MessageRecorder messages;
    {
        TPRODOTTI_LINKED w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        // No saved filters yet: reset, most recent first, every kind.
        QVERIFY(w.CK_Find_OrdinaRecenti->isChecked());
        QVERIFY(!w.CK_Find_NotUsedInPrev->isChecked());
        w.Start(idOf(1), QStringLiteral("Pompa"), false);
        QVERIFY(w.CK_Find_Prodotti->isEnabled());
        QCOMPARE(w.SF_Status->text(),
                 QStringLiteral(" Nessun prodotto, accessorio, documentazione. "));
        QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
        QCOMPARE(candidates(w), (QList<int>{3, 2, 4, 5, 6}));
        QCOMPARE(w.SF_Status->text(),
                 QStringLiteral(" N° prodotti: 1, accessori: 3, documentazioni: 1 "));

        struct Case
        {
            const char *name;
            const char *code;
            const char *words;
            int mode;
            bool unused, products, accessories, documentations;
            QList<int> expected;
        };
        const Case cases[] = {
            {"all the words", "", "valv  INOX", 0, false, true, true, true, {3}},
            {"any word", "", "motore  guarnizione", 1, false, true, true, true, {2, 5}},
            {"code", "vs", "", 0, false, true, true, true, {3, 4}},
            {"not on quotes", "", "inox", 0, true, true, true, true, {3}},
            {"documentation only", "", "", 0, false, false, false, true, {6}},
            {"no kind", "", "", 0, false, false, false, false, {}},
        };
        w.CK_Find_OrdinaRecenti->setChecked(false);
        for (const Case &c : cases) {
            w.EF_Find_CodProdotto->SetText(QString::fromUtf8(c.code));
            w.EF_Find_DescProdotto->SetText(QString::fromUtf8(c.words));
            w.RG_Find_DescProdotto->SetItemIndex(c.mode);
            w.CK_Find_NotUsedInPrev->setChecked(c.unused);
            w.CK_Find_Prodotti->setChecked(c.products);
            w.CK_Find_Accessori->setChecked(c.accessories);
            w.CK_Find_Documentazioni->setChecked(c.documentations);
            QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
            QList<int> got = candidates(w);
            std::sort(got.begin(), got.end());
            QVERIFY2(got == c.expected, c.name);
        }
        // Runs of blanks become one, in the field too; an outer blank stays.
        w.CK_Find_Prodotti->setChecked(true);
        w.CK_Find_Accessori->setChecked(true);
        w.CK_Find_NotUsedInPrev->setChecked(false);
        w.EF_Find_CodProdotto->SetText(QString());
        w.EF_Find_DescProdotto->SetText(QStringLiteral(" valvola   sfera"));
        w.RG_Find_DescProdotto->SetItemIndex(0);
        QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
        QCOMPARE(w.EF_Find_DescProdotto->Text(), QStringLiteral(" valvola sfera"));
        QCOMPARE(candidates(w), (QList<int>{3, 4}));
        // The inactive valve in red bold, the accessory in blue bold.
        w.RG_Find_DescProdotto->SetItemIndex(1);
        QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
    }
    // The next window finds the filters as they were last used.
    {
        TPRODOTTI_LINKED w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(w.EF_Find_DescProdotto->Text(), QStringLiteral(" valvola sfera"));
        QCOMPARE(w.RG_Find_DescProdotto->ItemIndex(), 1);
        QVERIFY(!w.CK_Find_OrdinaRecenti->isChecked());
        QVERIFY(!w.CK_Find_Documentazioni->isChecked());
        QTest::mouseClick(w.PB_AzzeraFiltri, Qt::LeftButton);
        QVERIFY(w.CK_Find_Documentazioni->isChecked());
        QCOMPARE(w.EF_Find_DescProdotto->Text(), QString());
        QCOMPARE(w.RG_Find_DescProdotto->ItemIndex(), 0);
        QVERIFY(w.CK_Find_OrdinaRecenti->isChecked());
        // A documentation product looks for documentation only, and cannot change that.
        w.Start(idOf(6), QStringLiteral("Manuale"), true);
        QVERIFY(!w.CK_Find_Prodotti->isChecked() && !w.CK_Find_Prodotti->isEnabled());
        QVERIFY(!w.CK_Find_Accessori->isChecked() && !w.CK_Find_Accessori->isEnabled());
        QVERIFY(w.CK_Find_Documentazioni->isChecked() && !w.CK_Find_Documentazioni->isEnabled());
        QTest::mouseClick(w.PB_AzzeraFiltri, Qt::LeftButton);
        QVERIFY(!w.CK_Find_Prodotti->isChecked());
        QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
        QCOMPARE(candidates(w), QList<int>{});
    }
    // A hand-edited mode that is no whole number means "Tutti".
    QVERIFY(IniWriteString(SettingsSection,
                           QStringLiteral("FrmProdLinked_FindDescProdotto"),
                           QStringLiteral("uno"),
                           Shell().userSettingsFile));
    TPRODOTTI_LINKED w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(w.RG_Find_DescProdotto->ItemIndex(), 0);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

void TestLinkedProductsWindow::refusals()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    auto other = db.newSession(QStringLiteral("VENDITE"));
    MessageRecorder messages;
    TPRODOTTI_LINKED w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.Start(idOf(1), QStringLiteral("Pompa"), false);
    QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);

    // Another workstation links the motor while this one still lists it.
    other->callForRows(
        ProcCall("AddProdottoLinked",
                 {ProcArg::id(idOf(1)), ProcArg::id(idOf(2)), ProcArg::text("VENDITE")}));
    selectCandidate(w, 2);
    QTest::mouseClick(w.PB_Linked_Aggiungi, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("Errore aggiunta prodotto collegato (ERR.K04).") +
                         NewLines(2) + QStringLiteral("(Il prodotto è già collegato.)")});
    QCOMPARE(storedOrder(*s), QList<int>{2});
    QCOMPARE(w.LinkedCount(), 0); // the grid stays as it was
    QVERIFY(!w.Changed());

    // A link removed elsewhere: its flag cannot be set, and the box shows what is stored.
    w.Start(idOf(1), QStringLiteral("Pompa"), false);
    QCOMPARE(w.LinkedCount(), 1);
    other->callForRows(ProcCall("DelProdottoLinked",
                                {ProcArg::id(idOf(1)),
                                 ProcArg::id(idOf(2)),
                                 ProcArg::integer(1),
                                 ProcArg::text("VENDITE")}));
    messages.clear();
    QTest::mouseClick(w.CK_Accessorio, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("Errore impostazione come accessorio del prodotto "
                                        "collegato (ERR.K01).") +
                         NewLines(2) + QStringLiteral("(Il prodotto non è più collegato.)")});
    QVERIFY(!w.CK_Accessorio->isChecked());
    w.SG_Linked->GotoRow(0);
    QVERIFY(!w.CK_Accessorio->isChecked());
    QVERIFY(!w.Changed());
}

// From the product list's menu: one window, started on the selected product; a second
// choice brings it back; closing after a change reads the list again on that product.
// The sheet of a linked product shows even without a description.
void TestLinkedProductsWindow::openedFromTheListOnceAndSheet()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    MessageRecorder messages;
    RegisterWindows(*s);
    auto *list = new TGESTIONE_PRODOTTI(*s);
    list->show();
    QTest::mouseClick(FindChild<QPushButton>(list, "PB_EstraiElenco"), Qt::LeftButton);
    QVERIFY(list->ListRows().locate("idProdotto", idOf(1)));
    list->DG_Prodotti->GotoRow(list->ListRows().currentRow());
    auto open = [&] {
        QVERIFY(ChooseInGridMenu(list->DG_Prodotti, QStringLiteral("Prodotti collegati")));
    };
    open();
    auto *w = qobject_cast<TPRODOTTI_LINKED *>(FindOpenForm(QStringLiteral("PRODOTTI_LINKED")));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("Prodotti collegati a: \"Pompa centrifuga inox\""));
    open();
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        windows += top->objectName() == QLatin1String("PRODOTTI_LINKED") && top->isVisible();
    QCOMPARE(windows, 1);

    QTest::mouseClick(w->PB_EstraiElenco, Qt::LeftButton);
    selectCandidate(*w, 3);
    QTest::mouseClick(w->PB_Linked_Aggiungi, Qt::LeftButton);
    QTest::mouseClick(w->PB_Print_Collegato, Qt::LeftButton);
    TVIEW_REPORT *sheet = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("VIEW_REPORT") && top->isVisible())
            sheet = qobject_cast<TVIEW_REPORT *>(top);
    QVERIFY2(sheet, qPrintable(messages.texts().join('\n')));
    sheet->close();

    // Closing hands the change to the list: it is read again on the pump.
    list->DG_Prodotti->GotoRow(0);
    QVERIFY(list->ListRows().fieldValue("idProdotto").toString() != idOf(1) ||
            list->ListRows().rowCount() == 1);
    w->close();
    QCOMPARE(list->ListRows().fieldValue("idProdotto").toString(), idOf(1));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ProductChild kind : {ProductChild::Dettagli,
                              ProductChild::Collegati,
                              ProductChild::Listini,
                              ProductChild::Anteprima})
        TGESTIONE_PRODOTTI::unregisterChildFactory(kind);
}

// A pump of the demo catalogue with its accessories, as a reviewer looks at it.
void TestLinkedProductsWindow::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    prepare();
    MessageRecorder messages;
    const DataSet pump = s->query(
        QStringLiteral("SELECT idProdotto, txDescProdotto FROM Prodotti WHERE txCodProdotto = ?"),
        {QStringLiteral("PCM-032")});
    QCOMPARE(pump.rowCount(), 1);
    TPRODOTTI_LINKED w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1200, 640);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Start(pump.value(0, 0).toString(), pump.value(0, 1).toString(), false);
    w.EF_Find_DescProdotto->SetText(QStringLiteral("pompa"));
    QTest::mouseClick(w.PB_EstraiElenco, Qt::LeftButton);
    QVERIFY(w.LinkedCount() >= 3);
    w.SG_Linked->GotoRow(1);
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("linked_products.png"))));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(TestLinkedProductsWindow)
#include "tst_linkedproductswindow.moc"
