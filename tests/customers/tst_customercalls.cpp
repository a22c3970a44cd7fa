// The statements of the customer register and search, filter by filter, and the check
// characters of Italian VAT numbers and tax codes.

#include <QTest>

#include <CustomerCalls.h>
#include <CustomerList.h>
#include <Dialect.h>
#include <Server.h>
#include <TaxCodes.h>
#include <TestDb.h>

// Lets CustomerFilter serve as a QTest data column; addColumn and QFETCH need the type registered.
Q_DECLARE_METATYPE(qv::customers::CustomerFilter)

using namespace qv;
using namespace qv::customers;

// Checks of text and code-check functions; only demoCodesPass opens a database.
class TestCustomerCalls : public QObject
{
    Q_OBJECT
private slots:
    void searchText_data();
    void searchText();
    void otherCalls();
    void developerQueries();
    void namePatternMatchesServerEscaping();
    void checkCharacters_data();
    void checkCharacters();
    void demoCodesPass();
};

// Each row is a filter and the exact EXEC text it must produce. Ten arguments follow the procedure
// name: after the leading 1 come code, name pattern, VAT, tax code, nationality, place, the two
// flags and months. Text filters that are not set go as null.
void TestCustomerCalls::searchText_data()
{
    QTest::addColumn<CustomerFilter>("filter");
    QTest::addColumn<QString>("expected");

    const CustomerFilter empty;
    // An empty filter sends nationality 0, both flags 0 and months 3.
    QTest::newRow("reset filters") << empty
                                   << "EXEC EstraiClienti 1, null, null, null, null, 0, null, "
                                      "0, 0, 3";

    CustomerFilter f;
    f.name = "O'NEILL";
    f.nameMatch = NameMatch::StartsWith;
    // The apostrophe is doubled inside the quotes, and starts-with puts % only at the end.
    QTest::newRow("starts with, apostrophe doubled")
        << f << "EXEC EstraiClienti 1, null, 'O''NEILL%', null, null, 0, null, 0, 0, 3";

    f = {};
    f.name = "meccanica";
    QTest::newRow("contains") << f
                              << "EXEC EstraiClienti 1, null, '%meccanica%', null, null, 0, "
                                 "null, 0, 0, 3";

    // Each typed %, _ and backslash gets a backslash in front, and contains wraps the result in %:
    // 100%_A\B becomes %100\%\_A\\B%.
    f = {};
    f.name = "100%_A\\B";
    QTest::newRow("typed wildcards escaped")
        << f << "EXEC EstraiClienti 1, null, '%100\\%\\_A\\\\B%', null, null, 0, null, 0, 0, 3";

    f = {};
    f.code = "C0'01";
    f.vat = "01234567890";
    f.taxCode = "RSSMRA80A01H501U";
    f.province = "BG";
    QTest::newRow("code, VAT, tax code, province")
        << f
        << "EXEC EstraiClienti 1, 'C0''01', null, '01234567890', 'RSSMRA80A01H501U', 0, 'BG', "
           "0, 0, 3";

    // Foreign sends nationality 1 with the country in the place slot; the province left over is
    // dropped.
    f = {};
    f.nationality = Nationality::Estero;
    f.country = "Germania";
    f.province = "BG"; // left over from Italia: not sent
    QTest::newRow("foreign with country")
        << f << "EXEC EstraiClienti 1, null, null, null, null, 1, 'Germania', 0, 0, 3";

    f.country.clear();
    QTest::newRow("foreign, any country")
        << f << "EXEC EstraiClienti 1, null, null, null, null, 1, null, 0, 0, 3";

    // Every nationality sends 2 and no place, although both province and country are set; the
    // flags go as 1 and months as 6.
    f = {};
    f.nationality = Nationality::Tutte;
    f.province = "BG";
    f.country = "Francia";
    f.includeInactive = true;
    f.withQuotesOnly = true;
    f.months = 6;
    QTest::newRow("every nationality ignores place")
        << f << "EXEC EstraiClienti 1, null, null, null, null, 2, null, 1, 1, 6";

    f = {};
    f.months = 1;
    QTest::newRow("months sent when off")
        << f << "EXEC EstraiClienti 1, null, null, null, null, 0, null, 0, 0, 1";
}

void TestCustomerCalls::searchText()
{
    QFETCH(CustomerFilter, filter);
    QFETCH(QString, expected);
    QCOMPARE(customerSearchCall(filter).execText(), expected);
}

// Text arguments are quoted with apostrophes doubled, the operator name too; the state goes as 0
// or 1.
void TestCustomerCalls::otherCalls()
{
    const QString id = QStringLiteral("{0A1B2C3D-0000-0000-0000-000000000001}");
    QCOMPARE(customerListShapeCall().execText(), QStringLiteral("EXEC EstraiClienti 0"));
    QCOMPARE(customerRowCall(id).execText(), "EXEC DatiCliente '" + id + "'");
    QCOMPARE(newCustomerCodeCall(id, "ROSSI").execText(),
             "EXEC SetNewCodCliente '" + id + "', 'ROSSI'");
    QCOMPARE(customerStateCall(id, false, "ROSSI").execText(),
             "EXEC ChangeStatoCliente '" + id + "', 0, 'ROSSI'");
    QCOMPARE(customerStateCall(id, true, "D'AMICO").execText(),
             "EXEC ChangeStatoCliente '" + id + "', 1, 'D''AMICO'");
}

// The id is quoted with its apostrophe doubled in each of the three queries; the count uses a dot
// between thousands, so 1234 becomes 1.234.
void TestCustomerCalls::developerQueries()
{
    QCOMPARE(CustomerIdQueries(QStringLiteral("{A'B}")),
             QStringLiteral("SELECT a.*\n FROM Clienti a\n WHERE a.idCliente = '{A''B}'\n\n"
                            "SELECT a.*\n FROM Preventivi a\n WHERE a.idCliente = '{A''B}'\n\n"
                            "SELECT a.*\n FROM Ordini a\n INNER JOIN Preventivi b ON "
                            "(b.idPreventivo = a.idPreventivo)\n WHERE b.idCliente = '{A''B}'\n"));
    QCOMPARE(CustomerCountText(1234), QStringLiteral(" N° Clienti: 1.234 "));
}

// The window escapes the name the way the server's LIKE expects.
void TestCustomerCalls::namePatternMatchesServerEscaping()
{
    // Each sample holds one character that needs care, and the window's pattern must equal the one
    // the server's dialect builds.
    for (const QString &typed : {QStringLiteral("100%"),
                                 QStringLiteral("A_B"),
                                 QStringLiteral("C:\\DATI"),
                                 QStringLiteral("L'ARTIGIANA"),
                                 QStringLiteral("città")}) {
        QCOMPARE(nameContainsPattern(typed), server::Dialect::containsPattern(typed));
        QCOMPARE(nameStartsWithPattern(typed), server::Dialect::startsWithPattern(typed));
    }
}

// vatOk and taxCodeOk are the expected results. The firm row passes the same eleven digits as both
// codes, and both must pass.
void TestCustomerCalls::checkCharacters_data()
{
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("taxCode");
    QTest::addColumn<bool>("vatOk");
    QTest::addColumn<bool>("taxCodeOk");

    QTest::newRow("firm") << "09067901505"
                          << "09067901505" << true << true;
    QTest::newRow("person") << "00078106309"
                            << "FRRGPP62C04D458Z" << true << true;
    QTest::newRow("wrong check digit") << "09067901506"
                                       << "09067901506" << false << false;
    // An empty VAT number is not Valid, yet checkCharacters expects no warning for it.
    QTest::newRow("wrong check letter") << ""
                                        << "FRRGPP62C04D458A" << false << false;
    QTest::newRow("short, letters") << "0906790150"
                                    << "ABC" << false << false;
    // Case is not a fault: the edits turn codes to upper case anyway.
    QTest::newRow("letters in VAT, tax code in lower case") << "0906790150X"
                                                            << "frrgpp62c04d458z" << false << true;
}

// A warning must appear exactly when a code is non-empty and fails its check, so an empty code
// fails quietly.
void TestCustomerCalls::checkCharacters()
{
    QFETCH(QString, vat);
    QFETCH(QString, taxCode);
    QFETCH(bool, vatOk);
    QFETCH(bool, taxCodeOk);
    QCOMPARE(CheckPartitaIva(vat).status == TaxCodeStatus::Valid, vatOk);
    QCOMPARE(CheckCodiceFiscale(taxCode).status == TaxCodeStatus::Valid, taxCodeOk);
    QCOMPARE(!PartitaIvaWarning(vat).isEmpty(), !vat.isEmpty() && !vatOk);
    QCOMPARE(!CodiceFiscaleWarning(taxCode).isEmpty(), !taxCode.isEmpty() && !taxCodeOk);
}

// The demo register is believable: every Italian code passes its check.
void TestCustomerCalls::demoCodesPass()
{
    // An SQLite test database is migrated first, so the tables exist before the demo data is
    // loaded.
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    server::migrate(*s);
    server::loadDemoData(*s);
    const DataSet rows = s->query(QStringLiteral(
        "SELECT txDenominazione, txPartitaIVA, txCodFiscale FROM Clienti WHERE flEstero = 0"));
    QVERIFY(rows.rowCount() >= 40);
    // On failure the customer's name is printed, so the row can be found.
    for (int r = 0; r < rows.rowCount(); ++r)
        QVERIFY2(PartitaIvaWarning(rows.value(r, 1).toString()).isEmpty() &&
                     CodiceFiscaleWarning(rows.value(r, 2).toString()).isEmpty(),
                 qPrintable(rows.value(r, 0).toString()));
}

// Uses QCoreApplication, because no widget is built here.
QTEST_GUILESS_MAIN(TestCustomerCalls)
#include "tst_customercalls.moc"
