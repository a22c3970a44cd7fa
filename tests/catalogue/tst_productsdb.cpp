// The product list over the real catalogue procedures, on both engines: extraction with
// filters, duplicate, state change and delete with the row selected again, and quote mode
// with the input page opened and left.

#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <Dialect.h>
#include <FormControls.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <ProductFilterPanel.h>
#include <ProductInputPage.h>
#include <ProductsWindow.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds a brace-wrapped GUID-shaped key whose last group is n in decimal, zero-padded to 12
// digits, so idOf(90) gives "{00000000-0000-0000-0000-000000000090}" and equal n always gives the
// same key.
QString idOf(int n)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

// Writes one row with positional parameters. QVariantMap::keys() and values() both follow key
// order, so each column name lines up with its bound value.
void insert(Session &s, const QString &table, const QVariantMap &values)
{
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

// Four items of the three kinds, one inactive, one used in a blocked quote.
void insertCatalogue(Session &s)
{
    // Supplier 90 is the single supplier that every product row below references.
    insert(s,
           "Fornitori",
           {{"idFornitore", idOf(90)},
            {"txDescFornitore", "Idraulica Rossi S.p.A."},
            {"flAttivo", 1},
            {"flDefault", 1}});
    // The three ints are 0/1 flags. Age is how many days before now dtIn is set.
    struct Row
    {
        int n;
        const char *code;
        const char *desc;
        int accessory, documentation, active, age;
    };
    // VS-2 is the inactive row and PC-100 is the one used in the blocked quote. DOC-1 is the only
    // documentation item, and VS-1 and VS-2 are accessories.
    const Row rows[] = {
        {1, "PC-100", "Pompa centrifuga inox", 0, 0, 1, 10},
        {2, "VS-1", "Valvola a sfera inox", 1, 0, 1, 20},
        {3, "VS-2", "Valvola a sfera ottone", 1, 0, 0, 30},
        {4, "DOC-1", "Manuale pompa centrifuga", 0, 1, 1, 40},
    };
    // Each product uses its own number for both idProdotto and idImage.
    for (const Row &r : rows)
        insert(s,
               "Prodotti",
               {{"idProdotto", idOf(r.n)},
                {"idImage", idOf(r.n)},
                {"txCodProdotto", QString::fromUtf8(r.code)},
                {"txDescProdotto", QString::fromUtf8(r.desc)},
                {"idFornitore", idOf(90)},
                {"flProdottoAttivo", r.active},
                {"flAccessorio", r.accessory},
                {"flDocumentazione", r.documentation},
                {"txUtenteIn", "TEST"},
                {"dtIn",
                 server::Dialect::dateTimeValue(QDateTime::currentDateTime().addDays(-r.age))}});
    // flBloccato = 1 makes quote 70 the blocked quote that the "closed quotes" filter looks for.
    insert(s,
           "Preventivi",
           {{"idPreventivo", idOf(70)},
            {"nuAnnoPreventivo", 2026},
            {"nuPreventivo", 1},
            {"nuRevisione", 0},
            {"dtPreventivo", server::Dialect::dateTimeValue(QDateTime::currentDateTime())},
            {"flBloccato", 1}});
    // This line ties PC-100 (idOf(1)) to quote 70. That link is why PC-100 is the only extraction
    // hit under that filter and why deleting it is refused.
    insert(s,
           "Preventivo_Dettaglio",
           {{"idPreventivoDet", idOf(60)},
            {"idPreventivo", idOf(70)},
            {"nuOrdinamento", 1},
            {"idProdotto", idOf(1)},
            {"flAccessorio", 0},
            {"flServizio", 0}});
}

QStringList captions(TGESTIONE_PRODOTTI &w)
{
    return GridMenuCaptions(w.DG_Prodotti);
}

bool choose(TGESTIONE_PRODOTTI &w, const QString &caption)
{
    return ChooseInGridMenu(w.DG_Prodotti, caption);
}

// Codes come out in list order, so the comparisons below also check the sort.
QStringList codes(TGESTIONE_PRODOTTI &w)
{
    QStringList out;
    for (int r = 0; r < w.ListRows().rowCount(); ++r)
        out << w.ListRows().value(r, "txCodProdotto").toString();
    return out;
}

QString currentCode(TGESTIONE_PRODOTTI &w)
{
    return w.ListRows().fieldValue("txCodProdotto").toString();
}

// locate() moves the list's current row. The grid is then sent to the same row so that menu
// commands act on that product.
void selectCode(TGESTIONE_PRODOTTI &w, const QString &code)
{
    QVERIFY(w.ListRows().locate("txCodProdotto", code));
    w.DG_Prodotti->GotoRow(w.ListRows().currentRow());
}

} // namespace

class TestProductsDb : public QObject
{
    Q_OBJECT
private:
    // Holds the per-run settings file. QTemporaryDir removes itself when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    // Resets the shell to defaults as ADMIN and deletes any settings file left by an earlier test,
    // so saved filter or grid settings never carry over between tests.
    void prepare()
    {
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        QFile::remove(Shell().userSettingsFile);
    }

private slots:
    // Runs once before all tests: applies the style and registers the server procedures that
    // migrate() and the window call.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    // Adds the engine column, so catalogueMode runs once per database engine.
    void catalogueMode_data() { TestDb::addEngineColumn(); }
    void catalogueMode();
    void quoteMode_data() { TestDb::addEngineColumn(); }
    void quoteMode();
    void gallery();
};

void TestProductsDb::catalogueMode()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    MessageRecorder messages;
    TGESTIONE_PRODOTTI w(*s);
    // The window lives on the stack, so closing it must not schedule a delete.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    ProductFilterPanel *f = w.PAN_Filters;

    // Words in product descriptions, partial and in any case, all of them or any.
    f->CK_Find_OrdinaRecenti->setChecked(false);
    // Mixed case and a double space. With "all words" and active items only, just VS-1 has both
    // "valv" and "inox", and VS-2 is excluded as inactive.
    f->EF_Find_DescProdotto->SetText(QStringLiteral("valv  INOX"));
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(codes(w), QStringList{"VS-1"});
    f->CK_Find_IncludiNonAttivi->setChecked(true);
    // Index 1 switches to matching any word. With inactive items included, PC-100, VS-1 and VS-2
    // each contain "valv" or "inox", but DOC-1 has neither.
    f->RG_Find_DescProdotto->SetItemIndex(1);
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(codes(w), (QStringList{"PC-100", "VS-1", "VS-2"}));
    // Of those three rows, PC-100 has accessory 0 and VS-1 and VS-2 have 1, which gives 1 product
    // and 2 accessories.
    QCOMPARE(w.SF_Status->text(), QStringLiteral(" N° prodotti: 1, accessori: 2 "));
    // Only what blocked quotes use.
    f->EF_Find_DescProdotto->SetText(QString());
    // With the description cleared, only products on detail lines of blocked quotes remain: PC-100
    // through quote 70.
    f->CK_Find_PreventiviChiusi->setChecked(true);
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QCOMPARE(codes(w), QStringList{"PC-100"});
    f->CK_Find_PreventiviChiusi->setChecked(false);
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    // The expected order is by code rather than by dtIn, since recent-first ordering was unchecked
    // above.
    QCOMPARE(codes(w), (QStringList{"DOC-1", "PC-100", "VS-1", "VS-2"}));

    // Duplicate with its price lists: the copy is listed and selected.
    selectCode(w, "VS-1");
    QVERIFY(choose(w, "Duplica prodotto"));
    // Four seeded rows plus the copy.
    QCOMPARE(w.ListRows().rowCount(), 5);
    // The selected row is the copy: a new id with VS-1's description.
    QVERIFY(w.ListRows().fieldValue("idProdotto").toString() != idOf(2));
    QCOMPARE(w.ListRows().fieldValue("txDescProdotto").toString(),
             QStringLiteral("Valvola a sfera inox"));
    const QString copy = w.ListRows().fieldValue("idProdotto").toString();

    // Deactivated and reactivated, staying on the row.
    QVERIFY(choose(w, "Disattiva prodotto"));
    // The state change keeps the same row current.
    QCOMPARE(w.ListRows().fieldValue("idProdotto").toString(), copy);
    QCOMPARE(w.ListRows().fieldValue("flProdottoAttivo").toInt(), 0);
    QVERIFY(choose(w, "Riattiva prodotto"));
    QCOMPARE(w.ListRows().fieldValue("flProdottoAttivo").toInt(), 1);

    // Deleting the copy; a product in a quote is refused with the server's sentence.
    QVERIFY(choose(w, "Elimina prodotto"));
    // The copy is gone, back to the four seeded rows.
    QCOMPARE(w.ListRows().rowCount(), 4);
    selectCode(w, "PC-100");
    messages.clear();
    QVERIFY(choose(w, "Elimina prodotto"));
    // The command still completes. Two messages are recorded, and the last one mentions quotes.
    // The row count and current row below show nothing was removed.
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(messages.texts().last().contains("preventiv"));
    QCOMPARE(w.ListRows().rowCount(), 4);
    QCOMPARE(currentCode(w), QStringLiteral("PC-100"));

    // The input page replaces the list and "Annulla" brings the list back.
    QVERIFY(choose(w, "Modifica"));
    QVERIFY(w.PAN_Input->isVisible());
    QVERIFY(!w.DG_Prodotti->isVisible() && !w.PAN_Filters->isVisible());
    QCOMPARE(w.PAN_Input->EF_DescProdotto->Text(), QStringLiteral("Pompa centrifuga inox"));
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
    QVERIFY(!w.PAN_Input->isVisible());
    QVERIFY(w.DG_Prodotti->isVisible() && w.PAN_Filters->isVisible());
    // After cancel, the window is back to having no operation in progress.
    QCOMPARE(w.CurrentOp(), TGESTIONE_PRODOTTI::TGENCurrentOp::coGENNone);

    // A double click only shows the product.
    const QModelIndex cell = w.DG_Prodotti->model()->index(w.ListRows().currentRow(), 3);
    emit w.DG_Prodotti->doubleClicked(cell);
    QVERIFY(w.PAN_Input->isVisible());
    // Ok is disabled, so this opening is view-only.
    QVERIFY(!w.PAN_Input->PB_Ok_Input->isEnabled());
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);

    // A new item is listed and selected; one the filters hide is announced.
    QVERIFY(choose(w, "Nuovo prodotto"));
    QCOMPARE(w.CurrentOp(), TGESTIONE_PRODOTTI::TGENCurrentOp::coGENInsert);
    w.PAN_Input->EF_DescProdotto->SetText(QStringLiteral("Filtro a Y ottone"));
    messages.clear();
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    // The new item passes the current filters, so saving shows no message and leaves it selected.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(w.CurrentOp(), TGESTIONE_PRODOTTI::TGENCurrentOp::coGENNone);
    QCOMPARE(w.ListRows().fieldValue("txDescProdotto").toString(),
             QStringLiteral("Filtro a Y ottone"));
    // With this box cleared, the next new item is not listed after saving.
    f->CK_Find_Prodotti->setChecked(false);
    QTest::mouseClick(f->PB_EstraiElenco, Qt::LeftButton);
    QVERIFY(choose(w, "Nuovo prodotto"));
    w.PAN_Input->EF_DescProdotto->SetText(QStringLiteral("Raccordo a T"));
    QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
    // The messages were cleared before the first save, which added none, so this notice is the
    // only one.
    QCOMPARE(messages.texts(),
             QStringList{"Il prodotto inserito non è visibile con i filtri applicati.\n\n"
                         "Cambiare le impostazioni."});
    QVERIFY(w.DG_Prodotti->isVisible());
    // With the saved row not in the list, the current row falls back to 0.
    QCOMPARE(w.ListRows().currentRow(), 0);
    QVERIFY(w.close());
}

void TestProductsDb::quoteMode()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertCatalogue(*s);
    prepare();
    MessageRecorder messages;
    // Both child factories are replaced by ones returning nullptr for the length of this test.
    // They are unregistered at the end so later tests keep the normal factories.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Dettagli, [](Session &, const ProductChildRequest &) { return nullptr; });
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Listini, [](Session &, const ProductChildRequest &) { return nullptr; });
    // Counts QuoteModeClosed across both windows, so the expected value grows from 0 to 1 to 2.
    int reloads = 0;
    {
        TGESTIONE_PRODOTTI w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        connect(&w, &TGESTIONE_PRODOTTI::QuoteModeClosed, [&reloads] { ++reloads; });
        // Quote mode on VS-2 lists it even though it is inactive, and the filters are never
        // applied.
        w.Start(idOf(3)); // inactive: listed all the same
        w.show();
        QCOMPARE(codes(w), QStringList{"VS-2"});
        QVERIFY(!w.PAN_Filters->isVisible() && !w.PAN_Separator->isVisible());
        // "-" entries are separators. Quote mode offers only these commands.
        QCOMPARE(
            captions(w),
            (QStringList{"Dettagli del prodotto", "-", "Modifica", "-", "Info supplementari"}));

        // While the page is open closing asks; "No" keeps everything.
        QVERIFY(choose(w, "Modifica"));
        QCOMPARE(w.CurrentOp(), TGESTIONE_PRODOTTI::TGENCurrentOp::coGENModify);
        // Answers the cancel confirmation with "No", so close() returns false and the edit stays
        // open.
        messages.answer = false;
        QVERIFY(!w.close());
        QCOMPARE(messages.texts().last(),
                 QStringLiteral("Confermi l'annullamento dell'operazione in corso ?"));
        QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
        QVERIFY(w.DG_Prodotti->isVisible() && !w.PAN_Filters->isVisible());
        // The signal has not fired while the window is still open.
        QCOMPARE(reloads, 0);
        QVERIFY(w.close());
        QCOMPARE(reloads, 1);
    }
    {
        // A save in quote mode closes the window and reloads the caller's lines.
        TGESTIONE_PRODOTTI w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        connect(&w, &TGESTIONE_PRODOTTI::QuoteModeClosed, [&reloads] { ++reloads; });
        w.Start(idOf(1));
        w.show();
        QVERIFY(choose(w, "Modifica"));
        w.PAN_Input->EF_DescProdotto->SetText(QStringLiteral("Pompa centrifuga inox AISI 316"));
        // Any confirmation during the save is answered "Yes".
        messages.answer = true;
        QTest::mouseClick(w.PAN_Input->PB_Ok_Input, Qt::LeftButton);
        // Saving in quote mode hides the window. The recorded messages are printed if it stays
        // visible.
        QVERIFY2(!w.isVisible(), qPrintable(messages.texts().join(" | ")));
        QCOMPARE(reloads, 2);
        // The closed window still holds the saved row with its new description.
        QCOMPARE(codes(w), QStringList{"PC-100"});
        QCOMPARE(w.ListRows().fieldValue("txDescProdotto").toString(),
                 QStringLiteral("Pompa centrifuga inox AISI 316"));
    }
    for (ProductChild kind : {ProductChild::Dettagli, ProductChild::Listini})
        TGESTIONE_PRODOTTI::unregisterChildFactory(kind);
}

// The list and the page of a demo product, as a reviewer looks at them.
void TestProductsDb::gallery()
{
    // Runs only when QV_GALLERY_DIR names a folder for the screenshots.
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    // Uses SQLite only, since only the images matter here.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoProducts(*s);
    prepare();
    MessageRecorder messages;
    TGESTIONE_PRODOTTI w(*s);
    w.resize(1100, 640);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.PAN_Filters->PB_EstraiElenco, Qt::LeftButton);
    // The demo catalogue is expected to give more than 40 rows.
    QVERIFY(w.ListRows().rowCount() > 40);
    w.DG_Prodotti->GotoRow(3);
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("products_list.png"))));
    QVERIFY(choose(w, "Modifica"));
    // Lets the input page lay out before it is grabbed.
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("products_input.png"))));
    QTest::mouseClick(w.PAN_Input->PB_Annulla_Input, Qt::LeftButton);
    // No message may appear while opening or cancelling the demo page.
    QVERIFY(messages.texts().isEmpty());
}

QTEST_MAIN(TestProductsDb)
#include "tst_productsdb.moc"
