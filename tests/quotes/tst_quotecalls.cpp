// The statements of the quote list, filter by filter, and the texts it builds from what
// the server answers.

#include <QTest>

#include <QuoteCalls.h>

// Registering QuoteFilter lets QTest::addColumn and QFETCH carry it through the data rows.
Q_DECLARE_METATYPE(qv::quotes::QuoteFilter)

using namespace qv;
using namespace qv::quotes;

class TestQuoteCalls : public QObject
{
    Q_OBJECT
private slots:
    void searchText_data();
    void searchText();
    void otherCalls();
    void blockingMessages();
    void developerQueries();
};

// Each row pairs a filter with the whole statement. In order, the arguments are 1, year, number,
// revision, description, from, to, then inactive and blocked as 0/1. Code, name, VAT number, tax
// code, nationality (0, 1 or 2) and place are appended only when byCustomer is set.
void TestQuoteCalls::searchText_data()
{
    QTest::addColumn<QuoteFilter>("filter");
    QTest::addColumn<QString>("expected");

    // A default filter sends every field as null, excludes inactive quotes (0) and includes
    // blocked ones (1).
    const QuoteFilter empty;
    QTest::newRow("reset filters")
        << empty << "EXEC EstraiPreventivi 1, null, null, null, null, null, null, 0, 1";

    QuoteFilter f;
    f.year = "2026";
    f.number = "12";
    f.revision = "0";
    f.from = QDate(2026, 1, 5);
    f.to = QDate(2026, 12, 31);
    f.includeInactive = true;
    f.includeBlocked = false;
    QTest::newRow("numbers as quoted digits, dates as yyyymmdd")
        << f << "EXEC EstraiPreventivi 1, '2026', '12', '0', null, '20260105', '20261231', 1, 0";

    // The filter is reset so that a row does not inherit fields from the group before it.
    f = {};
    // The apostrophe is doubled and % becomes \%. Contains wraps the text in %, while StartsWith
    // keeps only the trailing %.
    f.description = "l'impianto 100%";
    QTest::newRow("contains, apostrophe doubled, wildcard escaped")
        << f
        << "EXEC EstraiPreventivi 1, null, null, null, '%l''impianto 100\\%%', null, null, 0, 1";
    f.descriptionMatch = NameMatch::StartsWith;
    QTest::newRow("starts with")
        << f
        << "EXEC EstraiPreventivi 1, null, null, null, 'l''impianto 100\\%%', null, null, 0, 1";

    // The customer fields count only while the customer search is on.
    f = {};
    f.customer.code = "C00001";
    f.customer.name = "rossi";
    QTest::newRow("customer search off sends nothing of the customer")
        << f << "EXEC EstraiPreventivi 1, null, null, null, null, null, null, 0, 1";
    // Turning the search on sends the code and the name as a contains match, and Italia sends
    // nationality 0 with the province as the place.
    f.byCustomer = true;
    f.customer.province = "MI";
    QTest::newRow("Italia with province")
        << f
        << "EXEC EstraiPreventivi 1, null, null, null, null, null, null, 0, 1, 'C00001', "
           "'%rossi%', null, null, 0, 'MI'";
    f.customer = {};
    f.customer.name = "O'Neil";
    f.customer.nameMatch = NameMatch::StartsWith;
    f.customer.vat = "01234567890";
    f.customer.taxCode = "RSSMRA80A01F205X";
    // Estero sends 1 and the country as the place, so the province left in the filter is ignored.
    f.customer.nationality = Nationality::Estero;
    f.customer.country = "Francia";
    f.customer.province = "MI"; // left behind in the hidden combo
    QTest::newRow("Estero with nation")
        << f
        << "EXEC EstraiPreventivi 1, null, null, null, null, null, null, 0, 1, null, "
           "'O''Neil%', '01234567890', 'RSSMRA80A01F205X', 1, 'Francia'";
    f.customer = {};
    // Tutte sends 2 with a null place even when a country is set.
    f.customer.nationality = Nationality::Tutte;
    f.customer.country = "Francia";
    QTest::newRow("Tutte sends no place")
        << f
        << "EXEC EstraiPreventivi 1, null, null, null, null, null, null, 0, 1, null, null, "
           "null, null, 2, null";
}

void TestQuoteCalls::searchText()
{
    QFETCH(QuoteFilter, filter);
    QFETCH(QString, expected);
    // The comparison is exact, so spacing, quoting and the null spellings all count.
    QCOMPARE(quoteSearchCall(filter).execText(), expected);
}

void TestQuoteCalls::otherCalls()
{
    const QString id = "{11111111-2222-3333-4444-555555555555}";
    const QString copy = "{AAAAAAAA-2222-3333-4444-555555555555}";
    const QString op = "D'ANGELO";
    // Each builder is checked against its full text: ids are quoted, flags are written as 0/1, and
    // the apostrophe in the operator's name is doubled.
    const std::pair<ProcCall, QString> cases[] = {
        {quoteListShapeCall(), "EXEC EstraiPreventivi 0"},
        {quoteRowCall(id), "EXEC DatiPreventivo '" + id + "'"},
        {newQuoteNumberCall(id, op), "EXEC SetNewPreventivo '" + id + "', 'D''ANGELO'"},
        {cloneQuoteCall(id, copy, op),
         "EXEC ClonePreventivo '" + id + "', '" + copy + "', 'D''ANGELO'"},
        {quoteStateCall(id, false, op), "EXEC ChangeStatoPreventivo '" + id + "', 0, 'D''ANGELO'"},
        {quoteStateCall(id, true, op), "EXEC ChangeStatoPreventivo '" + id + "', 1, 'D''ANGELO'"},
        {quoteBlockCall(id, true, op), "EXEC ChangeBloccoPreventivo '" + id + "', 1, 'D''ANGELO'"},
        {quoteBlockCall(id, false, op), "EXEC ChangeBloccoPreventivo '" + id + "', 0, 'D''ANGELO'"},
        {deleteQuoteCall(id, true, op), "EXEC DeletePreventivo '" + id + "', 1, 'D''ANGELO'"},
        {quoteRevisionCall(id, copy, op),
         "EXEC RevisionePreventivo '" + id + "', '" + copy + "', 'D''ANGELO'"},
        {undoQuoteRevisionCall(id, op), "EXEC UndoRevisionePreventivo '" + id + "', 'D''ANGELO'"},
    };
    for (const auto &[call, text] : cases)
        QCOMPARE(call.execText(), text);
}

void TestQuoteCalls::blockingMessages()
{
    // With a floating expiry of 30 days, the message shows the returned date as dd/MM/yyyy.
    QCOMPARE(blockedMessage(false, 30, QDate(2027, 1, 12)),
             QStringLiteral("Blocco preventivo completato.\n\nLa data di scadenza del preventivo "
                            "è stata impostata a 30 giorni a partire da oggi.\n\nNuova data "
                            "scadenza 12/01/2027."));
    QCOMPARE(unblockedMessage(false, 30),
             QStringLiteral("Sblocco preventivo completato.\n\nLa data di scadenza è stata "
                            "rimossa, sarà impostata a 30 giorni a partire dal prossimo blocco."));
    // A fixed date is not touched by blocking: nothing to tell.
    QVERIFY(blockedMessage(true, 0, QDate(2027, 1, 12)).isEmpty());
    QVERIFY(unblockedMessage(true, 0).isEmpty());
    // No date came back: no date is shown rather than an empty one.
    QVERIFY(!blockedMessage(false, 30, QDate()).contains("Nuova data scadenza"));
}

void TestQuoteCalls::developerQueries()
{
    // The id is quoted with its apostrophe doubled in each of the three queries, and each query
    // ends with a blank line.
    QCOMPARE(quoteIdQueries("{A'B}"),
             QStringLiteral("SELECT a.*\n FROM Preventivi a\n WHERE a.idPreventivo = '{A''B}'\n\n"
                            "SELECT a.*\n FROM Preventivo_Dettaglio a\n WHERE a.idPreventivo = "
                            "'{A''B}'\n\n"
                            "SELECT a.*\n FROM Ordini a\n INNER JOIN Preventivi b ON "
                            "(b.idPreventivo = a.idPreventivo)\n WHERE b.idPreventivo = "
                            "'{A''B}'\n\n"));
}

// Runs the test class without creating an application object.
QTEST_APPLESS_MAIN(TestQuoteCalls)
#include "tst_quotecalls.moc"
