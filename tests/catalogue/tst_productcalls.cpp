// The statements of the product list, filter by filter, and the texts it composes; the
// statements of the linked-products window.

#include <QTest>

#include <DataSet.h>
#include <LinkedProductCalls.h>
#include <ProductCalls.h>
#include <ProductFilterPanel.h>
#include <ProductList.h>
#include <VekGrid.h>

// Checks the statement texts the product catalogue sends to the server and the texts it builds for
// the operator. Each call builder returns a ProcCall whose execText() is compared with the exact
// EXEC line, so argument order, quoting and null handling are fixed here. ProductFilter is
// registered as a metatype so that data-driven rows can carry whole filters. The count caption,
// the count of kinds over a DataSet, the open-quotes caption of the filter panel and the cell
// colouring of the list grid are checked against small hand-made row sets.
Q_DECLARE_METATYPE(qv::catalogue::ProductFilter)

using namespace qv;
using namespace qv::catalogue;

class TestProductCalls : public QObject
{
    Q_OBJECT
private slots:
    void searchText_data();
    void searchText();
    void otherCalls();
    void linkCalls();
    void developerQueries();
    void countText();
    void rowColours();
};

// Each row builds one ProductFilter and the full EstraiProdotti line it must produce. From the
// cases, the arguments after the leading 1 and null are: code, words, word mode, inactive, closed
// quotes, open quotes, months, products, accessories, documentations.
void TestProductCalls::searchText_data()
{
    QTest::addColumn<ProductFilter>("filter");
    QTest::addColumn<QString>("expected");

    ProductFilter f;
    f.code = "AB12";
    f.words = "pompa acciaio";
    f.usedInOpenQuotes = true;
    f.months = 3;
    QTest::newRow("the documented example")
        << f << "EXEC EstraiProdotti 1, null, 'AB12', 'pompa acciaio', 0, 0, 0, 1, 3, 1, 1, 1";

    QTest::newRow("reset filters: no words sends two nulls")
        << ProductFilter() << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 0, 1, 1, 1, 1";

    // Assigning an empty brace list returns the filter to its defaults before the next row, so no
    // field leaks from the previous case.
    f = {};
    f.words = " l'olio  ";
    f.wordMatch = WordMatch::Any;
    QTest::newRow("any word, apostrophe doubled, blanks kept as given")
        << f << "EXEC EstraiProdotti 1, null, null, ' l''olio  ', 1, 0, 0, 0, 1, 1, 1, 1";

    // With AllMonths the months argument is sent as 0, while the open-quotes flag still goes out
    // as 1.
    f = {};
    f.months = AllMonths;
    f.usedInOpenQuotes = true;
    QTest::newRow("track bar at its end means no limit")
        << f << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 1, 0, 1, 1, 1";

    f.months = 6;
    QTest::newRow("six months") << f
                                << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 1, 6, 1, "
                                   "1, 1";

    // The value 42 also comes out as 0, the same as AllMonths, while the default months value is
    // sent as 1.
    f = {};
    f.months = 42; // not from the track bar
    QTest::newRow("out of range clamped")
        << f << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 0, 0, 1, 1, 1";

    f = {};
    f.includeInactive = true;
    f.usedInClosedQuotes = true;
    f.products = false;
    f.documentations = false;
    QTest::newRow("inactive, closed quotes, accessories only")
        << f << "EXEC EstraiProdotti 1, null, null, null, null, 1, 1, 0, 1, 0, 1, 0";
}

// Only the text is compared, so a change in spacing, quoting or the spelling of null breaks every
// row.
void TestProductCalls::searchText()
{
    QFETCH(ProductFilter, filter);
    QFETCH(QString, expected);
    QCOMPARE(productSearchCall(filter).execText(), expected);
}

// Each builder turns booleans into 0 or 1, wraps ids in single quotes, and doubles the apostrophe
// in the operator name, so O'BRIEN becomes 'O''BRIEN'. The shape call sends 0 where the other
// calls send 1.
void TestProductCalls::otherCalls()
{
    const QString id = "{0A1B2C3D-0000-0000-0000-000000000001}";
    const QString copy = "{0A1B2C3D-0000-0000-0000-000000000002}";
    const QString op = "O'BRIEN";
    const std::pair<ProcCall, QString> cases[] = {
        {productListShapeCall(), "EXEC EstraiProdotti 0"},
        {productByIdCall(id), "EXEC EstraiProdotti 1, '" + id + "'"},
        {productStateCall(id, false, op), "EXEC ChangeStatoProdotto '" + id + "', 0, 'O''BRIEN'"},
        {cloneProductCall(id, copy, true, op),
         "EXEC CloneProdotto '" + id + "', '" + copy + "', 1, 'O''BRIEN'"},
        {deleteProductCall(id, false, op), "EXEC DeleteProdotto '" + id + "', 0, 'O''BRIEN'"},
        {copyNodeCall(copy, 30, id, op),
         "EXEC CopiaNodoInAltroProdotto '" + copy + "', 30, '" + id + "', 'O''BRIEN'"},
        {productSheetCall(id), "EXEC EstraiAllDettagliProdotto '" + id + "', 0, 1, 1, 1, 1, 1"},
    };
    for (const auto &[call, text] : cases)
        QCOMPARE(call.execText(), text);
}

// From these cases, the arguments of the link-candidate search after the product id are: code,
// words, word mode, not used in quotes, products, accessories, documentations.
void TestProductCalls::linkCalls()
{
    const QString id = "{0A1B2C3D-0000-0000-0000-000000000001}";
    const QString other = "{0A1B2C3D-0000-0000-0000-000000000002}";
    const QString q = "'" + id + "'";
    const QString o = "'" + other + "'";
    LinkCandidateFilter words;
    words.code = "PC";
    words.words = " l'olio pompa";
    words.wordMatch = WordMatch::Any;
    words.notUsedInQuotes = true;
    words.accessories = false;
    LinkCandidateFilter documentation;
    documentation.products = false;
    documentation.accessories = false;
    const std::pair<ProcCall, QString> cases[] = {
        {linkCandidatesShapeCall(), "EXEC EstraiProdottiNotLinked 0"},
        {linkCandidatesCall(id, words),
         "EXEC EstraiProdottiNotLinked 1, " + q + ", 'PC', ' l''olio pompa', 1, 1, 1, 0, 1"},
        // Without words both the words and their mode are null.
        {linkCandidatesCall(id, documentation),
         "EXEC EstraiProdottiNotLinked 1, " + q + ", null, null, null, 0, 0, 0, 1"},
        {linkedProductsCall(id), "EXEC EstraiProdottiLinked " + q},
        {addLinkCall(id, other, "O'BRIEN"),
         "EXEC AddProdottoLinked " + q + ", " + o + ", 'O''BRIEN'"},
        {removeLinkCall(id, other, 3, "ADMIN"),
         "EXEC DelProdottoLinked " + q + ", " + o + ", 3, 'ADMIN'"},
        {moveLinkCall(id, other, 3, 1, "ADMIN"),
         "EXEC MoveProdottoLinked " + q + ", " + o + ", 3, 1, 'ADMIN'"},
        {linkAccessoryCall(id, other, false, "ADMIN"),
         "EXEC UpdateProdottoLinked " + q + ", " + o + ", 0, 'ADMIN'"},
        {linkPriceListCall(id, other, QString(), "ADMIN"),
         "EXEC UpdateListinoProdottoLinked " + q + ", " + o + ", null, 'ADMIN'"},
    };
    for (const auto &[call, text] : cases)
        QCOMPARE(call.execText(), text);
    // The failure message depends only on the accessory flag that the operator tried to set.
    QCOMPARE(linkAccessoryFailure(true),
             QString("Errore impostazione come accessorio del prodotto collegato"));
    QCOMPARE(linkAccessoryFailure(false),
             QString("Errore impostazione come non accessorio del prodotto collegato"));
}

// The developer text is three SELECTs on the same id, separated by blank lines. The apostrophe in
// the id is doubled in each one, so {X'1} appears as '{X''1}'.
void TestProductCalls::developerQueries()
{
    QCOMPARE(ProductIdQueries("{X'1}"),
             QString("SELECT a.*\n FROM Prodotti a\n WHERE a.idProdotto = '{X''1}'\n\n"
                     "SELECT a.*\n FROM Preventivo_Dettaglio a\n WHERE a.idProdotto = '{X''1}'\n\n"
                     "SELECT a.*\n FROM Ordini a\n INNER JOIN Preventivo_Dettaglio b ON "
                     "(b.idPreventivo = a.idPreventivo)\n WHERE b.idProdotto = '{X''1}'\n"));
}

// The caption leaves out kinds whose count is zero and groups thousands with a dot, so 1204 is
// written 1.204. When all three counts are zero, a fixed sentence naming the three kinds is shown
// instead.
void TestProductCalls::countText()
{
    const std::pair<ProductCounts, QString> cases[] = {
        {{0, 0, 0}, " Nessun prodotto, accessorio, documentazione. "},
        {{1204, 35, 0}, " N° prodotti: 1.204, accessori: 35 "},
        {{0, 0, 2}, " N° documentazioni: 2 "},
        {{3, 0, 1}, " N° prodotti: 3, documentazioni: 1 "},
    };
    for (const auto &[counts, text] : cases)
        QCOMPARE(ProductCountText(counts), text);

    // Of the four rows, two have neither flag and count as products, one is an accessory and one
    // is documentation. This gives 2, 1, 1.
    DataSet rows({FieldDef{"flAccessorio", FieldType::Integer},
                  FieldDef{"flDocumentazione", FieldType::Integer}});
    for (const auto &[acc, doc] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 0}})
        rows.appendRow({acc, doc});
    const ProductCounts counted = CountProducts(rows);
    QCOMPARE(counted.products, 2);
    QCOMPARE(counted.accessories, 1);
    QCOMPARE(counted.documentations, 1);

    // One month takes the singular wording, larger values name the count, and AllMonths drops the
    // time limit entirely.
    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(1),
             QString("Utilizzati in preventivi aperti nell'ultimo mese"));
    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(4),
             QString("Utilizzati in preventivi aperti negli ultimi 4 mesi"));
    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(AllMonths),
             QString("Utilizzati in tutti i preventivi aperti fino ad oggi"));
}

// Each case gives one row's flags and the font colour, bold and italic the description cell must
// get. Row r of the DataSet is case r, because the rows are appended in the same order.
void TestProductCalls::rowColours()
{
    DataSet rows({FieldDef{"flProdottoAttivo", FieldType::Integer},
                  FieldDef{"flAccessorio", FieldType::Integer},
                  FieldDef{"flDocumentazione", FieldType::Integer}});
    struct Case
    {
        int active, accessory, documentation;
        QColor font;
        bool bold, italic;
    };
    const QColor purple(128, 0, 128);
    const QColor grey(124, 124, 124);
    const Case cases[] = {
        {1, 0, 0, Qt::black, false, false},
        {1, 1, 0, Qt::blue, true, false},
        {1, 0, 1, purple, true, false},
        // Inactive overrides the kind colour, the kind's bold stays.
        {0, 1, 0, grey, true, true},
        {0, 0, 0, grey, false, true},
    };
    for (const Case &c : cases)
        rows.appendRow({c.active, c.accessory, c.documentation});
    // Only the description column is checked here. DrawProductCell reads the flags of cell.Row
    // from the DataSet.
    for (int r = 0; r < rows.rowCount(); ++r) {
        GridDrawCell cell;
        cell.Row = r;
        cell.FieldName = "txDescProdotto";
        DrawProductCell(rows, cell);
        QCOMPARE(cell.FontColor, cases[r].font);
        QCOMPARE(cell.Font.bold(), cases[r].bold);
        QCOMPARE(cell.Font.italic(), cases[r].italic);
        // Odd records white, even records F0F0F0.
        QCOMPARE(cell.BrushColor, r % 2 == 0 ? QColor(Qt::white) : QColor(0xF0, 0xF0, 0xF0));
    }
    // The picture columns hide their digit, also when selected.
    for (bool selected : {false, true}) {
        // Row 1 is used, but these checks only require that the font colour equals the brush
        // colour, whatever the flags are.
        GridDrawCell cell;
        cell.Row = 1;
        cell.FieldName = "flMancaCopertina";
        cell.Selected = selected;
        DrawProductCell(rows, cell);
        QCOMPARE(cell.FontColor, cell.BrushColor);
    }
}

QTEST_GUILESS_MAIN(TestProductCalls)
#include "tst_productcalls.moc"
