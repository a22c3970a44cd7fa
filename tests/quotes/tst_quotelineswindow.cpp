// The quote lines window over the real procedures, offscreen, on both engines: the lines as
// read, the changes of one line, moving and removing, the checks on closing, the price of a
// line within and beyond its list's limits, and a blocked quote only shown.

#include "QuoteFixture.h"
#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <PickerFilterPanel.h>
#include <ProductsWindow.h>
#include <QuoteLinePricePage.h>
#include <QuoteLinesGrid.h>
#include <QuoteLinesWindow.h>
#include <QuoteProductPicker.h>
#include <Server.h>
#include <Style.h>
#include <TestDb.h>
#include <VekEdit.h>
#include <VekGrid.h>

using namespace qv;
using namespace qv::test;

namespace {

// Reads one column of one line straight from the table, independent of what the window shows; it
// returns an invalid QVariant once the row is gone.
QVariant column(Session &s, int line, const char *name)
{
    const DataSet row =
        s.query(QStringLiteral("SELECT * FROM Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                {quoteIdOf(line)});
    return row.rowCount() ? row.value(0, QString::fromLatin1(name)) : QVariant();
}

QStringList order(Session &s, int quote)
{
    const DataSet rows = s.query(QStringLiteral("SELECT idPreventivoDet FROM Preventivo_Dettaglio "
                                                "WHERE idPreventivo = ? ORDER BY nuOrdinamento"),
                                 {quoteIdOf(quote)});
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString().right(3).left(2);
    return out;
}

// Applies the same extraction to the grid's lines, so shown(w) and order(s, n) can be compared
// with each other.
QStringList shown(TDETTAGLI_PREVENTIVO &w)
{
    QStringList out;
    for (int r = 0; r < w.SG_Dettagli->LineCount(); ++r)
        out << w.SG_Dettagli->Line(r)->sIdPreventivoDet.right(3).left(2);
    return out;
}

// Builds what Start receives for a quote. The number text and the description are the ones the
// window-title check expects, and blocked sets flBloccato.
QuoteChildRequest request(int quote, bool blocked = false)
{
    QuoteChildRequest r;
    r.idPreventivo = quoteIdOf(quote);
    r.txNuPreventivo = QStringLiteral("%1/2026").arg(quote);
    r.txDescOggetto = QStringLiteral("Impianto di pompaggio");
    r.flBloccato = blocked;
    return r;
}

void selectLine(TDETTAGLI_PREVENTIVO &w, int row)
{
    w.SG_Dettagli->SelectLine(row);
}

} // namespace

class TestQuoteLinesWindow : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Gives each test a migrated database with the quote catalogue. It resets the global Shell
    // state and points the user settings file into the temporary directory, so settings such as
    // grid column widths start fresh.
    std::unique_ptr<Session> prepare(TestDb &db)
    {
        auto s = db.newSession(QStringLiteral("ADMIN"));
        server::migrate(*s);
        insertQuoteCatalogue(*s);
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
        return s;
    }

private slots:
    // Applies the style and registers the server procedures once, since the window's reads and
    // writes go through these procedures.
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        server::registerProcedures();
    }
    // Each _data function adds the engine column, so each test runs once per database engine.
    void linesAndTheirProperties_data() { TestDb::addEngineColumn(); }
    void linesAndTheirProperties();
    void moveAndRemove_data() { TestDb::addEngineColumn(); }
    void moveAndRemove();
    void closingChecks_data() { TestDb::addEngineColumn(); }
    void closingChecks();
    void pricing_data() { TestDb::addEngineColumn(); }
    void pricing();
    void productOfTheLine_data() { TestDb::addEngineColumn(); }
    void productOfTheLine();
    void blockedQuoteOnlyShown_data() { TestDb::addEngineColumn(); }
    void blockedQuoteOnlyShown();
    void catalogueReadOnceShown_data() { TestDb::addEngineColumn(); }
    void catalogueReadOnceShown();
    // No _data function: gallery runs once, on SQLite only.
    void gallery();
};

// Lines 51 main with a list, 52 accessory, 53 documentation, 54 service (line ids end in
// the number, the picker's product decides the kind).
void TestQuoteLinesWindow::linesAndTheirProperties()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 51, 1, 1, 11);
    insertLine(*s, 70, 52, 2, 2);
    insertLine(*s, 70, 53, 3, 3);
    insertLine(*s, 70, 54, 4, 5, 0, 1);
    // Records every message text the window shows and supplies the answer to its questions through
    // answer.
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    // The window lives on the stack, so closing it must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(70));
    w.show();

    QCOMPARE(w.windowTitle(),
             QStringLiteral(
                 "Caricamento prodotti del preventivo n° 70/2026 : \"Impianto di pompaggio\""));
    // The grid follows the positions given to insertLine, with the ids' numbers in order.
    QCOMPARE(shown(w), (QStringList{"51", "52", "53", "54"}));
    auto *counter = FindChild<QLabel>(&w, "SF_NuProdottiListini");
    QCOMPARE(counter->text(), QStringLiteral("N° prodotti: 4\nN° Listini: 1"));
    QAbstractItemModel *model = w.SG_Dettagli->model();
    // Row 0 has a list, row 2 is documentation without an amount, and row 3, the service line, has
    // nothing.
    QCOMPARE(model->index(0, ColListino).data().toString(),
             QStringLiteral("Listino prodotto presente"));
    QCOMPARE(model->index(2, ColListino).data().toString(), QStringLiteral("(Documentazione)"));
    QCOMPARE(model->index(3, ColListino).data().toString(), QStringLiteral("..."));
    // The first line is selected on its description, its properties below.
    QCOMPARE(w.SG_Dettagli->currentIndex().row(), 0);
    QCOMPARE(w.SG_Dettagli->currentIndex().column(), int(ColDescrizione));
    // On the lines page the product column cannot be selected, so the cursor lands on the
    // description.
    QVERIFY(!(model->flags(model->index(0, ColProdotto)) & Qt::ItemIsSelectable));
    auto *bottom = FindChild<QGroupBox>(&w, "PAN_Bottom_Preventivo");
    auto *main = FindChild<QRadioButton>(&w, "RB_ProdottoPrincipale");
    auto *accessory = FindChild<QRadioButton>(&w, "RB_Accessorio");
    auto *service = FindChild<QRadioButton>(&w, "RB_Servizio");
    auto *atEnd = FindChild<QCheckBox>(&w, "CK_DocInFondo");
    auto *printed = FindChild<QCheckBox>(&w, "CK_ProdottoAttivo");
    auto *quantity = FindChild<TVEKLabelEdit>(&w, "EF_Qta_Prod");
    QVERIFY(bottom->isVisible() && main->isChecked() && printed->isChecked());
    QCOMPARE(quantity->Text(), QStringLiteral("1"));
    // Every picture row is at least 100 pixels high.
    for (int r = 0; r < 4; ++r)
        QVERIFY(w.SG_Dettagli->rowHeight(r) >= 100);

    // A documentation line stays of the accessory kind; nothing is written.
    selectLine(w, 2);
    QVERIFY(accessory->isChecked());
    // A documentation line has no quantity field.
    QVERIFY(!quantity->isVisible());
    // Each refused click leaves the accessory button checked and gives exactly one message; the
    // check after the loop shows the database flag unchanged.
    for (QRadioButton *refused : {main, service}) {
        messages.clear();
        refused->click();
        QVERIFY(accessory->isChecked());
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY(messages.texts().first().startsWith("Una documentazione non può diventare un "));
    }
    QCOMPARE(column(*s, 53, "flServizio").toInt(), 0);
    // Only documentation is printed at the end.
    atEnd->click();
    QCOMPARE(column(*s, 53, "flDocInFondo").toInt(), 1);
    selectLine(w, 1);
    messages.clear();
    atEnd->click();
    QVERIFY(!atEnd->isChecked());
    QCOMPARE(messages.texts(), QStringList{"Il prodotto deve essere del tipo documentazione."});
    QCOMPARE(column(*s, 52, "flDocInFondo").toInt(), 0);

    // The accessory becomes a service, then a main product.
    service->click();
    QCOMPARE(column(*s, 52, "flServizio").toInt(), 1);
    QCOMPARE(column(*s, 52, "flAccessorio").toInt(), 0);
    QVERIFY(w.CurrentLine()->bServizio);
    // The quantity field is hidden for a service and shown again once the line is a main product.
    QVERIFY(!quantity->isVisible());
    main->click();
    QCOMPARE(column(*s, 52, "flServizio").toInt(), 0);
    QVERIFY(w.CurrentLine()->bProdottoPrincipale);
    QVERIFY(quantity->isVisible());

    // Not printed.
    printed->click();
    QCOMPARE(column(*s, 52, "flProdottoAttivo").toInt(), 0);
    QVERIFY(!w.CurrentLine()->bAttivo);

    // Quantity: 0 is refused and the panel stays; 2.5 and 2 are written and shown.
    auto *panel = FindChild<QWidget>(&w, "PAN_Input_Quantita");
    auto *input = FindChild<TVEKLabelEdit>(&w, "EF_NuQuantita");
    // While the quantity panel is open the splitter is disabled; it is enabled again only after a
    // value is accepted.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Mod_Qta_Prod"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QVERIFY(!w.SPL_Preventivo->isEnabled());
    input->SetText("0");
    messages.clear();
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_InputQta_Ok"), Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"Quantità non può essere 0."});
    QVERIFY(panel->isVisible());
    // After 0 is refused the input falls back to 1, the line's current quantity.
    QCOMPARE(input->AsFloat(), 1.0);
    input->SetText("2,5");
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_InputQta_Ok"), Qt::LeftButton);
    QVERIFY(!panel->isVisible() && w.SPL_Preventivo->isEnabled());
    QCOMPARE(column(*s, 52, "nuQuantita").toDouble(), 2.5);
    QCOMPARE(quantity->Text(), QStringLiteral("2,50"));
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Mod_Qta_Prod"), Qt::LeftButton);
    input->SetText("2");
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_InputQta_Ok"), Qt::LeftButton);
    QCOMPARE(quantity->Text(), QStringLiteral("2"));
    QCOMPARE(column(*s, 52, "nuQuantita").toDouble(), 2.0);
    // Each write also records the operator from Shell() as the modifier.
    QCOMPARE(column(*s, 52, "txUtenteMod").toString(), QStringLiteral("ADMIN"));

    // A line removed meanwhile: the write fails with its message, the others stay.
    s->execute(QStringLiteral("DELETE FROM Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
               {quoteIdOf(52)});
    messages.clear();
    printed->click();
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().startsWith("Errore modifica stato prodotto (ERR.P04)."));
    // Answers yes to any question that closing asks.
    messages.answer = true;
    QVERIFY(w.close());
}

void TestQuoteLinesWindow::moveAndRemove()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 51, 1, 1);
    insertLine(*s, 70, 52, 2, 2);
    insertLine(*s, 70, 53, 3, 3);
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(70));
    w.show();

    // The picker's lines are read again with the new one selected; while it asks a
    // quantity the lines rest.
    insertLine(*s, 70, 55, 4, 5);
    // The picker's signal carries the new line's id. The window reads all lines again and selects
    // that one.
    emit w.PAN_Prodotti->LinesAdded(quoteIdOf(55));
    QCOMPARE(w.SG_Dettagli->LineCount(), 4);
    QCOMPARE(w.CurrentLine()->sIdPreventivoDet, quoteIdOf(55));
    // While the picker is busy the main panel is disabled, and it is enabled again when the picker
    // is done.
    emit w.PAN_Prodotti->BusyChanged(true);
    QVERIFY(!w.PAN_Main_Preventivo->isEnabled());
    emit w.PAN_Prodotti->BusyChanged(false);
    QVERIFY(w.PAN_Main_Preventivo->isEnabled());
    selectLine(w, 3);
    // Removing the new line brings the quote back to three lines before the move.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Remove_Prodotto"), Qt::LeftButton);

    // Dragging the third line to the top: the server's order, the moved line selected.
    w.SG_Dettagli->verticalHeader()->moveSection(2, 0);
    QCOMPARE(order(*s, 70), (QStringList{"53", "51", "52"}));
    QCOMPARE(shown(w), (QStringList{"53", "51", "52"}));
    QCOMPARE(w.CurrentLine()->sIdPreventivoDet, quoteIdOf(53));
    QCOMPARE(w.SG_Dettagli->verticalHeader()->logicalIndex(0), 0);

    // Removing the last of three leaves the cursor on the new last row.
    selectLine(w, 2);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Remove_Prodotto"), Qt::LeftButton);
    QCOMPARE(order(*s, 70), (QStringList{"53", "51"}));
    QCOMPARE(w.SG_Dettagli->CurrentLineRow(), 1);
    QVERIFY(FindChild<QPushButton>(&w, "PB_Remove_Prodotto")->isEnabled());
    // Blocked meanwhile from the quote list: every change is refused with its own message
    // and the grid stays as it was.
    blockQuote(*s, 70);
    messages.clear();
    w.SG_Dettagli->verticalHeader()->moveSection(1, 0);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Remove_Prodotto"), Qt::LeftButton);
    FindChild<QRadioButton>(&w, "RB_Servizio")->click();
    QCOMPARE(messages.texts().size(), 3);
    QVERIFY(
        messages.texts()[0].startsWith("Errore spostamento prodotto nel preventivo (ERR.P01)."));
    QVERIFY(messages.texts()[1].startsWith("Errore rimozione prodotto nel preventivo (ERR.P07)."));
    QVERIFY(messages.texts()[2].startsWith(
        "Errore impostazione come servizio il prodotto nel preventivo (ERR.P10)."));
    QCOMPARE(shown(w), (QStringList{"53", "51"}));
    QCOMPARE(order(*s, 70), (QStringList{"53", "51"}));
    QVERIFY(!w.CurrentLine()->bServizio);
    QVERIFY(FindChild<QRadioButton>(&w, "RB_Accessorio")->isChecked() ||
            FindChild<QRadioButton>(&w, "RB_ProdottoPrincipale")->isChecked());
    blockQuote(*s, 70, false);
    messages.clear();

    // Removing the first keeps the cursor on the first row.
    selectLine(w, 0);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Remove_Prodotto"), Qt::LeftButton);
    QCOMPARE(shown(w), QStringList{"51"});
    QCOMPARE(w.CurrentLine()->sIdPreventivoDet, quoteIdOf(51));
    QCOMPARE(FindChild<QLabel>(&w, "SF_NuProdottiListini")->text(),
             QStringLiteral("N° prodotti: 1\nN° Listini: 0"));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    // Removing the only line empties the grid and hides the properties panel.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Remove_Prodotto"), Qt::LeftButton);
    QCOMPARE(w.SG_Dettagli->LineCount(), 0);
    QVERIFY(!FindChild<QGroupBox>(&w, "PAN_Bottom_Preventivo")->isVisible());
    QVERIFY(w.close());
}

void TestQuoteLinesWindow::closingChecks()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 52, 1, 2);
    MessageRecorder messages;
    // Counts LinesWindowClosed emissions, which are expected only when a close goes through.
    int closed = 0;
    {
        // Only an accessory: the question about the missing main product; "No" keeps it.
        TDETTAGLI_PREVENTIVO w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        connect(&w, &TDETTAGLI_PREVENTIVO::LinesWindowClosed, [&closed] { ++closed; });
        w.Start(request(70));
        w.show();
        // "No" to the question: close returns false, the window stays visible and no closed signal
        // is sent.
        messages.answer = false;
        QVERIFY(!w.close());
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Non hai impostato nessun \"prodotto principale\".") +
                             NewLines(2) + "Vuoi comunque chiudere la funzione ?"});
        QCOMPARE(closed, 0);
        QVERIFY(w.isVisible());
    }
    // The main product is added at position 2, after the accessory.
    insertLine(*s, 70, 51, 2, 1);
    {
        // A main product, but not first: the other question; "Si" closes and tells the list.
        TDETTAGLI_PREVENTIVO w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        connect(&w, &TDETTAGLI_PREVENTIVO::LinesWindowClosed, [&closed] { ++closed; });
        w.Start(request(70));
        w.show();
        // Selecting the main line does not avoid the question; the check is on the kind of the
        // first line.
        selectLine(w, 1);
        messages.clear();
        messages.answer = true;
        QVERIFY(w.close());
        QCOMPARE(messages.texts(),
                 QStringList{"Il primo prodotto deve essere un \"prodotto principale\", non può "
                             "essere un accessorio / servizio / documentazione." +
                             NewLines(2) + "Vuoi comunque chiudere la funzione ?"});
        QCOMPARE(closed, 1);
    }
    {
        // In order: closes without a question.
        s->execute(
            QStringLiteral("UPDATE Preventivo_Dettaglio SET nuOrdinamento = 3 - nuOrdinamento"));
        TDETTAGLI_PREVENTIVO w(*s);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.Start(request(70));
        w.show();
        messages.clear();
        QVERIFY(w.close());
        QVERIFY(messages.texts().isEmpty());
    }
}

void TestQuoteLinesWindow::pricing()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 53, 1, 3);     // documentation first: the page skips it
    insertLine(*s, 70, 51, 2, 1, 11); // list 100, at most 10 %
    insertLine(*s, 70, 52, 3, 2, 21); // single list 1000, at most 50
    insertLine(*s, 70, 54, 4, 4, 41); // list of amount 0
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(70));
    w.show();
    TQuoteLinePricePage *page = w.PAN_Listini;
    auto *amount = FindChild<TVEKLabelEdit>(page, "EF_Listino_Importo");
    auto *value = FindChild<TVEKLabelEdit>(page, "EF_Listino_ScontoVal");
    auto *percent = FindChild<TVEKLabelEdit>(page, "EF_Listino_ScontoPerc");
    auto *list = FindChild<TVEKLabelEdit>(page, "EF_Listino_Listino");
    auto *confirm = FindChild<QPushButton>(page, "PB_Listino_Ok_Input");
    auto *counter = FindChild<QLabel>(&w, "SF_NuProdottiListini");

    // The price page hides the properties panel and puts the cursor in the list column. It lands
    // on row 1, because row 0, the documentation line, cannot be selected there.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowListini"), Qt::LeftButton);
    QVERIFY(w.ShowingPriceLists());
    QVERIFY(!FindChild<QGroupBox>(&w, "PAN_Bottom_Preventivo")->isVisible());
    QCOMPARE(w.SG_Dettagli->currentIndex().row(), 1);
    QCOMPARE(w.SG_Dettagli->currentIndex().column(), int(ColListino));
    QAbstractItemModel *model = w.SG_Dettagli->model();
    QVERIFY(!(model->flags(model->index(0, ColListino)) & Qt::ItemIsSelectable));
    // The line's limits first, the two lists of its product, the chosen one selected.
    QCOMPARE(percent->AsFloat(), 10.0);
    QCOMPARE(list->AsFloat(), 100.0);
    QCOMPARE(amount->AsFloat(), 100.0);
    QCOMPARE(page->ChosenPriceList(), quoteIdOf(11));
    QCOMPARE(page->PriceLists().rowCount(), 2);
    QCOMPARE(page->PriceLists().fieldValue("idProdListino").toString(), quoteIdOf(11));
    QVERIFY(FindChild<QPushButton>(page, "PB_Listino_Sel_Elenco")->isVisible());

    // The relations: amount 85 gives 15 and 15 %; 12.5 % gives 12.50 and 87.50.
    amount->SetText("85");
    QCOMPARE(value->AsFloat(), 15.0);
    QCOMPARE(percent->AsFloat(), 15.0);
    percent->SetText("12,5");
    QCOMPARE(value->AsFloat(), 12.5);
    QCOMPARE(amount->AsFloat(), 87.5);
    // Beyond the limit by a cent: refused, nothing stored.
    amount->SetText("89,99");
    // 100 - 89.99 = 10.01 % is one cent over the 10 % limit, so it is refused and the stored
    // amount stays 100.
    QCOMPARE(percent->AsFloat(), 10.01);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{
                 "Impossibile impostare importo, la % di sconto non deve essere superiore a 10%."});
    QCOMPARE(column(*s, 51, "vlImporto").toDouble(), 100.0);
    // At the limit: stored with the list.
    messages.clear();
    // A value of 10 gives an amount of 90, exactly at the limit. It is accepted and stored with
    // the list's code.
    value->SetText("10");
    QCOMPARE(amount->AsFloat(), 90.0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(column(*s, 51, "vlImporto").toDouble(), 90.0);
    QCOMPARE(column(*s, 51, "txCodListino").toString(), QStringLiteral("STD"));

    // Another list: 30, then 33.33 % gives 10 and 20. The lists are found by a part of their
    // description, and the width given to it stays for the next line.
    QTest::mouseClick(FindChild<QPushButton>(page, "PB_Listino_Sel_Elenco"), Qt::LeftButton);
    // The main panel stays disabled while the list selection is open, until it is confirmed.
    QVERIFY(!w.PAN_Main_Preventivo->isEnabled());
    QVERIFY(FindChild<QWidget>(page, "PAN_Listini_Selezione")->isVisible());
    // The filter matches part of the description: "PROMO" keeps one of the two lists, and clearing
    // it shows both again.
    FindChild<TVEKLabelEdit>(page, "EF_Filter_Listini")->SetText("PROMO");
    QCOMPARE(page->PriceLists().rowCount(), 1);
    FindChild<QPushButton>(page, "PB_Azzera_Filtro_Listini")->click();
    QCOMPARE(page->PriceLists().rowCount(), 2);
    const int descColumn = page->DG_ProdottoListini->ColumnByFieldName("txDescListino");
    // The width set here is checked again after another line is selected.
    page->DG_ProdottoListini->setColumnWidth(descColumn, 321);
    QVERIFY(page->PriceLists().locate("idProdListino", quoteIdOf(12)));
    // locate moves the DataSet's cursor, and GotoRow brings the grid to that row before the choice
    // is confirmed.
    page->DG_ProdottoListini->GotoRow(page->PriceLists().currentRow());
    QTest::mouseClick(FindChild<QPushButton>(page, "PB_Ok_SelListino"), Qt::LeftButton);
    QVERIFY(w.PAN_Main_Preventivo->isEnabled());
    QCOMPARE(page->ChosenPriceList(), quoteIdOf(12));
    QCOMPARE(list->AsFloat(), 30.0);
    QCOMPARE(amount->AsFloat(), 30.0);
    // The picker also remembers the list chosen last.
    QCOMPARE(w.PAN_Prodotti->LastPriceList(), quoteIdOf(12));
    // 30 * 33.33 / 100 = 9.999 rounds to 10, so the amount is 20; with no percent limit now in
    // force, it is accepted.
    percent->SetText("33,33");
    QCOMPARE(value->AsFloat(), 10.0);
    QCOMPARE(amount->AsFloat(), 20.0);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QCOMPARE(column(*s, 51, "idProdListino").toString(), quoteIdOf(12));
    QCOMPARE(column(*s, 51, "vlListino").toDouble(), 30.0);
    QCOMPARE(column(*s, 51, "vlImporto").toDouble(), 20.0);
    QVERIFY(column(*s, 51, "nuMaxPercSconto").toDouble() == 0);

    // The single-list accessory: at most 50 of discount, kept without code or description.
    selectLine(w, 2);
    QCOMPARE(page->DG_ProdottoListini->columnWidth(descColumn), 321);
    QCOMPARE(page->Line().sIdPreventivoDet, quoteIdOf(52));
    // 1000 - 949.99 = 50.01 is over 50 and refused; 950 gives exactly 50 and is stored.
    amount->SetText("949,99");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(messages.texts(),
             QStringList{"Impossibile impostare importo, il valore applicato di sconto non deve "
                         "essere superiore a 50,00."});
    messages.clear();
    amount->SetText("950");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(column(*s, 52, "vlImporto").toDouble(), 950.0);
    QCOMPARE(column(*s, 52, "idProdListino").toString(), quoteIdOf(21));
    QVERIFY(column(*s, 52, "txCodListino").isNull());

    // "Nessun listino": the typed amount stays, the list goes.
    FindChild<QPushButton>(page, "PB_Nessun_Listino")->click();
    QVERIFY(page->ChosenPriceList().isEmpty());
    amount->SetText("900");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QVERIFY(column(*s, 52, "idProdListino").isNull());
    QVERIFY(column(*s, 52, "vlListino").isNull());
    QCOMPARE(column(*s, 52, "vlImporto").toDouble(), 900.0);
    QCOMPARE(model->index(2, ColListino).data().toString(),
             QStringLiteral("Listino prodotto presente"));

    // A list of amount 0: no percent is ever shown and no discount granted.
    selectLine(w, 3);
    // With a list of 0, a value of 5 gives an amount of -5 and no percent; a percent of 50 gives a
    // value of 0 and never inf or nan.
    QCOMPARE(list->AsFloat(), 0.0);
    value->SetText("5");
    QVERIFY(percent->Text().isEmpty());
    QCOMPARE(amount->AsFloat(), -5.0);
    percent->SetText("50");
    QCOMPARE(value->AsFloat(), 0.0);
    QVERIFY(!percent->Edit()->text().contains("inf") && !percent->Edit()->text().contains("nan"));
    // A negative amount is refused with one message and the stored amount stays 0; an amount of 0
    // is then accepted without a message.
    amount->SetText("-5");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(column(*s, 54, "vlImporto").toDouble(), 0.0);
    messages.clear();
    amount->SetText("0");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QVERIFY(messages.texts().isEmpty());
    QCOMPARE(counter->text(), QStringLiteral("N° prodotti: 4\nN° Listini: 3"));

    // Back to the lines page: the description is selectable again.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowProdotti"), Qt::LeftButton);
    QVERIFY(!w.ShowingPriceLists());
    QCOMPARE(w.SG_Dettagli->currentIndex().column(), int(ColDescrizione));
    QVERIFY(w.close());
}

// "Modifica" opens the catalogue on the line's product alone; when it closes the lines are
// read again, with what was changed there.
void TestQuoteLinesWindow::productOfTheLine()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 51, 1, 1);
    insertLine(*s, 70, 52, 2, 2);
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(70));
    w.show();
    selectLine(w, 1);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_Modify_Prodotto"), Qt::LeftButton);
    TGESTIONE_PRODOTTI *products = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<TGESTIONE_PRODOTTI *>(top); found && found->isVisible())
            products = found;
    QVERIFY(products);
    QVERIFY(products->FromPreventivi());
    QCOMPARE(products->ListRows().rowCount(), 1);
    QCOMPARE(products->ListRows().value(0, "idProdotto").toString(), quoteIdOf(2));
    // The product is changed in the database while its window is open; closing that window must
    // make the lines window show the new description.
    s->execute(QStringLiteral("UPDATE Prodotti SET txDescProdotto = 'Valvola a sfera inox DN 25' "
                              "WHERE idProdotto = ?"),
               {quoteIdOf(2)});
    QVERIFY(products->close());
    QCOMPARE(w.SG_Dettagli->Line(1)->sDescProdotto, QStringLiteral("Valvola a sfera inox DN 25"));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    QVERIFY(w.close());
}

void TestQuoteLinesWindow::blockedQuoteOnlyShown()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 71);
    insertLine(*s, 71, 52, 1, 2, 21);
    insertLine(*s, 71, 51, 2, 1, 11);
    // The quote is blocked both in the database and in the request, so the window opens read only.
    blockQuote(*s, 71);
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(71, true));
    w.show();
    QVERIFY(w.ReadOnly());
    QCOMPARE(w.SG_Dettagli->LineCount(), 2);
    // Every editing control is disabled, as are the picker and header dragging.
    for (const char *name : {"RB_ProdottoPrincipale",
                             "RB_Servizio",
                             "CK_ProdottoAttivo",
                             "PB_Remove_Prodotto",
                             "PB_Mod_Qta_Prod"})
        QVERIFY2(!FindChild<QWidget>(&w, name)->isEnabled(), name);
    QVERIFY(!w.PAN_Prodotti->isEnabled());
    QVERIFY(!w.SG_Dettagli->verticalHeader()->sectionsMovable());
    // Even a drag that reaches the grid changes nothing.
    emit w.SG_Dettagli->LineDragged(2, 1);
    QCOMPARE(order(*s, 71), (QStringList{"52", "51"}));
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowListini"), Qt::LeftButton);
    // The confirm button is disabled, so the click that follows stores nothing and the amount
    // stays 1000.
    QVERIFY(!FindChild<QPushButton>(w.PAN_Listini, "PB_Listino_Ok_Input")->isEnabled());
    FindChild<TVEKLabelEdit>(w.PAN_Listini, "EF_Listino_Importo")->SetText("1");
    FindChild<QPushButton>(w.PAN_Listini, "PB_Listino_Ok_Input")->click();
    QCOMPARE(column(*s, 52, "vlImporto").toDouble(), 1000.0);
    // A blocked quote cannot be put right here: closing asks nothing.
    QVERIFY(w.close());
    QVERIFY(messages.texts().isEmpty());
}

// The window with each right-hand page over the demo catalogue, as a reviewer sees it.
void TestQuoteLinesWindow::gallery()
{
    // The screenshots are written only when this variable names a folder; otherwise the test is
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
    insertQuote(*s, 70);
    const DataSet products =
        s->query(QStringLiteral("SELECT p.idProdotto, p.flAccessorio, p.flDocumentazione, "
                                "(SELECT MIN(l.idProdListino) FROM Prod_Listini l WHERE "
                                "l.idProdotto = p.idProdotto) AS idList "
                                "FROM Prodotti p ORDER BY p.txCodProdotto"));
    int position = 0;
    for (int r = 0; r < products.rowCount() && position < 6; r += 5) {
        ++position;
        QVariantMap row{{"idPreventivoDet", quoteIdOf(500 + position)},
                        {"idPreventivo", quoteIdOf(70)},
                        {"nuOrdinamento", position},
                        {"idProdotto", products.value(r, 0)},
                        {"nuQuantita", position == 2 ? 2.5 : 1.0},
                        {"flAccessorio", products.value(r, 1)},
                        {"flServizio", 0},
                        {"flProdottoAttivo", position == 4 ? 0 : 1}};
        const QVariant list = products.value(r, 3);
        // Only products that are not documentation and have a list get one, with an amount of 90 %
        // of the list.
        if (list.isValid() && !list.isNull() && !products.value(r, 2).toBool()) {
            const DataSet l = s->query(
                QStringLiteral("SELECT * FROM Prod_Listini WHERE idProdListino = ?"), {list});
            row.insert("idProdListino", list);
            row.insert("txDescListino", l.value(0, "txDescListino"));
            row.insert("vlListino", l.value(0, "vlListino"));
            row.insert("vlImporto", l.value(0, "vlListino").toDouble() * 0.9);
        }
        insertRow(*s, QStringLiteral("Preventivo_Dettaglio"), row);
    }
    MessageRecorder messages;
    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1600, 900);
    w.Start(request(70));
    w.show();
    // Waits for the window to be exposed and handles pending events, so the grab contains the
    // painted window.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quotelines_products.png"))));
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowListini"), Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quotelines_pricelists.png"))));
    messages.answer = true;
    w.close();
}

// The lines come first: the picker's catalogue, all of it, is read once the window has been
// painted, once per showing of the page, and not at all by a window closed before that.
void TestQuoteLinesWindow::catalogueReadOnceShown()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = prepare(db);
    insertQuote(*s, 70);
    insertLine(*s, 70, 51, 1, 1, 11);
    insertLine(*s, 70, 52, 2, 2);
    QStringList searches;
    // Keeps every statement that calls the picker's catalogue procedure.
    s->setStatementLogger([&searches](const QString &text) {
        if (text.contains(QLatin1String("EstraiProdottiForPreventivo")))
            searches << text;
    });
    MessageRecorder messages;
    {
        // This window is shown and repainted but destroyed before the event loop runs; the empty
        // list afterwards shows that its catalogue read never happened.
        TDETTAGLI_PREVENTIVO closed(*s);
        closed.setAttribute(Qt::WA_DeleteOnClose, false);
        closed.Start(request(70));
        closed.show();
        closed.repaint();
        QCOMPARE(closed.SG_Dettagli->LineCount(), 2);
    }
    QApplication::processEvents();
    QVERIFY2(searches.isEmpty(), qPrintable(searches.join(" | ")));

    TDETTAGLI_PREVENTIVO w(*s);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.Start(request(70));
    w.show();
    w.repaint();
    // Showing and painting alone do not start the read, which waits for the event loop.
    QVERIFY2(searches.isEmpty(), qPrintable(searches.join(" | ")));
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // QTRY_COMPARE runs the event loop until exactly two searches have been logged: the first ends
    // in " 0", the second contains "1, ".
    QTRY_COMPARE(searches.size(), 2);
    QVERIFY2(searches[0].endsWith(QLatin1String(" 0")), qPrintable(searches[0]));
    QVERIFY2(searches[1].contains(QLatin1String("EstraiProdottiForPreventivo 1, ")),
             qPrintable(searches[1]));
    auto *picker = w.PAN_Prodotti;
    // Once read, the catalogue is no longer due, the picker holds products, and the filter box
    // shows its count.
    QVERIFY(!picker->CatalogueDue());
    QVERIFY(picker->Rows().products.rowCount() > 0);
    QVERIFY(picker->PAN_Filters_Prodotti->CK_Find_Prodotti->text().startsWith(
        QStringLiteral("Prodotti (")));
    // Further events trigger no more reads.
    QApplication::processEvents();
    QCOMPARE(searches.size(), 2);

    // The page switched on again searches again, at once.
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowListini"), Qt::LeftButton);
    QTest::mouseClick(FindChild<QPushButton>(&w, "PB_ShowProdotti"), Qt::LeftButton);
    QCOMPARE(searches.size(), 4);
    QApplication::processEvents();
    QCOMPARE(searches.size(), 4);
    // Clears the logger, whose lambda refers to the local searches list.
    s->setStatementLogger({});
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(" | ")));
    messages.answer = true;
    w.close();
}

QTEST_MAIN(TestQuoteLinesWindow)
#include "tst_quotelineswindow.moc"
