// The statements of the product list, filter by filter, and the texts it composes.

#include <QTest>

#include <DataSet.h>
#include <ProductCalls.h>
#include <ProductFilterPanel.h>
#include <ProductList.h>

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
    void developerQueries();
    void countText();
};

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

    f = {};
    f.words = " l'olio  ";
    f.wordMatch = WordMatch::Any;
    QTest::newRow("any word, apostrophe doubled, blanks kept as given")
        << f << "EXEC EstraiProdotti 1, null, null, ' l''olio  ', 1, 0, 0, 0, 1, 1, 1, 1";

    f = {};
    f.months = AllMonths;
    f.usedInOpenQuotes = true;
    QTest::newRow("track bar at its end means no limit")
        << f << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 1, 0, 1, 1, 1";

    f.months = 6;
    QTest::newRow("six months") << f
                                << "EXEC EstraiProdotti 1, null, null, null, null, 0, 0, 1, 6, 1, "
                                   "1, 1";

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

void TestProductCalls::searchText()
{
    QFETCH(ProductFilter, filter);
    QFETCH(QString, expected);
    QCOMPARE(productSearchCall(filter).execText(), expected);
}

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

void TestProductCalls::developerQueries()
{
    QCOMPARE(ProductIdQueries("{X'1}"),
             QString("SELECT a.*\n FROM Prodotti a\n WHERE a.idProdotto = '{X''1}'\n\n"
                     "SELECT a.*\n FROM Preventivo_Dettaglio a\n WHERE a.idProdotto = '{X''1}'\n\n"
                     "SELECT a.*\n FROM Ordini a\n INNER JOIN Preventivo_Dettaglio b ON "
                     "(b.idPreventivo = a.idPreventivo)\n WHERE b.idProdotto = '{X''1}'\n"));
}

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

    DataSet rows({FieldDef{"flAccessorio", FieldType::Integer},
                  FieldDef{"flDocumentazione", FieldType::Integer}});
    for (const auto &[acc, doc] : {std::pair{0, 0}, {1, 0}, {0, 1}, {0, 0}})
        rows.appendRow({acc, doc});
    const ProductCounts counted = CountProducts(rows);
    QCOMPARE(counted.products, 2);
    QCOMPARE(counted.accessories, 1);
    QCOMPARE(counted.documentations, 1);

    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(1),
             QString("Utilizzati in preventivi aperti nell'ultimo mese"));
    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(4),
             QString("Utilizzati in preventivi aperti negli ultimi 4 mesi"));
    QCOMPARE(ProductFilterPanel::OpenQuotesCaption(AllMonths),
             QString("Utilizzati in tutti i preventivi aperti fino ad oggi"));
}

QTEST_GUILESS_MAIN(TestProductCalls)
#include "tst_productcalls.moc"
