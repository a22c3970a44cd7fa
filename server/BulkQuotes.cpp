// Many quotes with their lines for benchmarks, written with a few statements of many rows.

#include "DemoRows.h"
#include "Dialect.h"
#include "Server.h"

#include <QDateTime>

namespace qv::server {

namespace {

// Ids {C0000000-0000-4000-8000-<n>} for quotes; a line replaces the first nine characters
// with {D00000<kk> so that its id follows from its quote's and its position.
QString bulkQuoteId(int n)
{
    return QStringLiteral("{C0000000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
}

const QStringList quoteColumns = {
    QStringLiteral("idPreventivo"),
    QStringLiteral("nuAnnoPreventivo"),
    QStringLiteral("nuPreventivo"),
    QStringLiteral("nuRevisione"),
    QStringLiteral("dtPreventivo"),
    QStringLiteral("txNuPreventivo"),
    QStringLiteral("idCliente"),
    QStringLiteral("txDescOggetto"),
    QStringLiteral("flScadenzaFissa"),
    QStringLiteral("dtScadenza"),
    QStringLiteral("nuGGScadDalBlocco"),
    QStringLiteral("flBloccato"),
    QStringLiteral("dtBlocco"),
    QStringLiteral("txUtenteBlocco"),
    QStringLiteral("dtCanc"),
    QStringLiteral("txUtenteCanc"),
    QStringLiteral("txUtenteIn"),
    QStringLiteral("dtIn"),
    QStringLiteral("txUtenteMod"),
    QStringLiteral("dtMod"),
};

const char *const objects[] = {
    "Fornitura gruppo di pompaggio",
    "Impianto di sollevamento acque reflue",
    "Revisione stazione di spinta",
    "Sostituzione valvole di linea",
    "Ampliamento centrale idrica",
    "Quadro di comando e accessori",
};

} // namespace

void loadBulkQuotes(Session &session, int quotes, int linesEach)
{
    Session::Use use(session);
    if (session.query(QStringLiteral("SELECT idProdotto FROM Prodotti")).rowCount() < linesEach)
        loadBulkProducts(session, linesEach, QSize(40, 30));
    ScopedTransaction transaction(session);
    const DataSet customers = session.query(
        QStringLiteral("SELECT idCliente FROM Clienti WHERE dtCanc IS NULL ORDER BY idCliente"));
    const DataSet products =
        session.query(QStringLiteral("SELECT idProdotto FROM Prodotti ORDER BY idProdotto"));

    // The quotes spread over ten years ending with the current one, a number sequence per
    // year; one in nine is a second revision of a blocked first, one in eleven inactive.
    const QDate today = QDate::currentDate();
    const int years = 10;
    const int perYear = (quotes + years - 1) / years;
    constexpr int Batch = 250;
    QList<QVariantList> rows;
    for (int i = 0; i < quotes; ++i) {
        const int year = today.year() - years + 1 + i / perYear;
        const int inYear = i % perYear;
        const bool revision = inYear % 9 == 1;
        const int number = revision ? inYear : inYear + 1;
        const int maxDay = year == today.year() ? today.dayOfYear() : 360;
        const QDate date = QDate(year, 1, 1).addDays((inYear * 359 / perYear) % maxDay);
        const QDateTime entered = date.startOfDay().addSecs(8 * 3600 + (i % 600) * 60);
        const bool blocked = inYear % 9 == 0 || inYear % 5 == 0;
        const bool fixed = i % 3 == 0;
        const bool inactive = !blocked && i % 11 == 0;
        const QVariant customer = customers.rowCount() > 0
                                      ? customers.value(i % customers.rowCount(), 0)
                                      : QVariant(QMetaType(QMetaType::QString));
        const QVariant none(QMetaType(QMetaType::QString));
        rows << QVariantList{
            bulkQuoteId(i + 1),
            year,
            number,
            revision ? 2 : 1,
            Dialect::dateTimeValue(date.startOfDay()),
            QStringLiteral("%1/%2 Rev. %3").arg(number).arg(year).arg(revision ? 2 : 1),
            customer,
            QStringLiteral("%1 n. %2").arg(QString::fromUtf8(objects[i % 6])).arg(i + 1),
            fixed ? 1 : 0,
            fixed || blocked ? Dialect::dateTimeValue(date.addDays(60).startOfDay()) : none,
            fixed ? 0 : 30,
            blocked ? 1 : 0,
            blocked ? Dialect::dateTimeValue(entered.addDays(2)) : none,
            blocked ? QVariant(QStringLiteral("ADMIN")) : none,
            inactive ? Dialect::dateTimeValue(entered.addDays(5)) : none,
            inactive ? QVariant(QStringLiteral("ADMIN")) : none,
            QStringLiteral("ADMIN"),
            Dialect::dateTimeValue(entered),
            i % 4 == 0 ? QVariant(QStringLiteral("VENDITE")) : none,
            i % 4 == 0 ? Dialect::dateTimeValue(entered.addDays(1)) : none,
        };
        if (rows.size() == Batch) {
            insertDemoRows(session, QStringLiteral("Preventivi"), quoteColumns, rows);
            rows.clear();
        }
    }
    insertDemoRows(session, QStringLiteral("Preventivi"), quoteColumns, rows);

    // The lines of every bulk quote in one statement per position: the server builds the
    // rows from the quotes it already holds.
    for (int k = 1; k <= linesEach; ++k) {
        const QVariant product = products.value((k - 1) % products.rowCount(), 0);
        session.execute(
            QStringLiteral(
                "INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, "
                "nuOrdinamento, idProdotto, vlImporto, nuQuantita, flAccessorio, flServizio, "
                "flDocInFondo, flProdottoAttivo, txUtenteIn, dtIn) "
                "SELECT ? || substr(q.idPreventivo, 10), q.idPreventivo, ?, ?, ?, 1, ?, 0, 0, "
                "1, 'ADMIN', q.dtIn FROM Preventivi q WHERE q.idPreventivo LIKE ? AND NOT "
                "EXISTS (SELECT 1 FROM Preventivo_Dettaglio d WHERE d.idPreventivo = "
                "q.idPreventivo AND d.nuOrdinamento = ?)"),
            {QStringLiteral("{D00000%1").arg(k, 2, 10, QChar(u'0')),
             k,
             product,
             100.0 * k,
             k == 1       ? 0
             : k % 4 == 0 ? 1
                          : 0,
             QStringLiteral("{C0000000-0000-4000-8000-%"),
             k});
    }
    transaction.commit();
    // The planner's figures as the program keeps them after a load this size; a benchmark
    // run straight after it would otherwise measure plans made for empty tables.
    session.execute(QStringLiteral("ANALYZE"));
}

} // namespace qv::server
