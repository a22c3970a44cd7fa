// Demo quotes: fifteen quotes of the demo customers over this year and the last (by the
// server's date), in every state the register knows: open, blocked with an expiry counted
// from the blocking or a fixed one, expired, revised (twice), inactive, without a
// customer. Lines are added through the quote procedures with the demo price lists and
// the products' linked accessories and documents, so every line has its own copy of the
// description as a window would have made it. Quotes of last year are numbered in that
// year and dated there; their blocking is written with its date.

#include "Dialect.h"
#include "Server.h"

#include <QDateTime>

#include <DbError.h>
#include <Routines.h>
#include <optional>

namespace qv::server {

namespace {

QString demoQuoteId(int n)
{
    return QStringLiteral("{5D0A7E20-6B3C-4F19-9A2E-%1}").arg(n, 12, 10, QChar(u'0'));
}

QString demoLineId(int quote, int line)
{
    return QStringLiteral("{5D0A7E20-6B3C-4F19-9A2F-%1%2}")
        .arg(quote, 6, 10, QChar(u'0'))
        .arg(line, 6, 10, QChar(u'0'));
}

const QString demoOperator = QStringLiteral("VENDITE");

struct DemoQuote
{
    int customer; // index into the active demo customers; -1 none
    const char *object;
    QList<int> products; // indexes into the main demo products with a price list
    bool lastYear = false;
    int daysAgo = 0; // last year's: days after the first of January
    int validityDays = 30;
    int fixedExpiryIn = 0; // days from the quote date; 0 = counted from the blocking
    bool blocked = false;
    int revisions = 1; // blocked and revised up to this revision (the last one open)
    bool inactive = false;
    double discountPercent = 0;
};

// The register: the "// n" number is the demo quote's id suffix.
const QList<DemoQuote> &demoQuotes()
{
    static const QList<DemoQuote> list = {
        {0,
         "Fornitura elettropompe per impianto di irrigazione",
         {0, 1},
         false,
         0,
         30,
         0,
         false,
         1,
         false,
         5},
        {1, "Pompe sommerse per pozzo aziendale", {3}, false, 0, 30, 60},
        {2, "Gruppo di pressurizzazione condominio", {5}, false, 0, 30, 0, true},
        {3, "Valvole di intercettazione rete antincendio", {7, 8}, false, 0, 0, 90, true},
        {4, "Ammodernamento centrale idrica", {2, 4}, false, 0, 30, 0, true, 2},
        {5, "Stazione di sollevamento acque meteoriche", {1, 6}, false, 0, 45, 0, true, 3},
        {6, "Ricambi per pompe di circolazione", {0}, false, 0, 30, 0, false, 1, true},
        {-1, "Offerta indicativa per fiera di settore", {6, 9}},
        {7, "Impianto di lavaggio automezzi", {2}, false, 0, 15, 0, true, 1, false, 8},
        {8, "Pompe dosatrici per trattamento acque", {4, 10}, true, 40, 0, 30, true},
        {9, "Riqualificazione sala pompe stabilimento", {1, 5}, true, 200, 0, 60, true, 2},
        {10, "Sostituzione valvole di ritegno", {8}, true, 150, 30, 0, false, 1, true},
        {11, "Fornitura raccorderia per cantiere", {10, 11}, true, 90},
        {12, "Pompe per impianto di climatizzazione", {0, 3}, true, 300, 0, 45, true, 1, false, 5},
        {13, "Gruppo antincendio UNI EN 12845", {5, 7}, true, 120, 60, 0, true},
    };
    return list;
}

QStringList ids(const DataSet &rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, 0).toString();
    return out;
}

QVariant at(const QDate &day, int hour)
{
    return Dialect::dateTimeValue(QDateTime(day, QTime(hour, 0)));
}

// The list a linked product is offered with in the picker: the link's while active,
// else its own highest; documentation none.
QString proposedList(Session &session, const QString &owner, const QString &linked)
{
    const DataSet row = session.query(
        QStringLiteral("SELECT CASE WHEN p.flDocumentazione = 1 THEN NULL WHEN k.idProdListino IN "
                       "(SELECT l.idProdListino FROM Prod_Listini l WHERE l.dtCanc IS NULL AND "
                       "l.idProdotto = k.idProdCollegato) THEN k.idProdListino ELSE (SELECT "
                       "l.idProdListino FROM Prod_Listini l WHERE l.dtCanc IS NULL AND "
                       "l.idProdotto = k.idProdCollegato ORDER BY l.vlListino DESC, "
                       "l.idProdListino LIMIT 1) END FROM Prod_Collegati k JOIN Prodotti p ON "
                       "p.idProdotto = k.idProdCollegato WHERE k.idProdotto = ? AND "
                       "k.idProdCollegato = ?"),
        {owner, linked});
    return row.value(0, 0).toString();
}

// Each product with its first list, then its active linked products (up to three).
void addLines(Session &session, int n, const QString &quote, const QStringList &products)
{
    int line = 0;
    auto addOne = [&](const QString &product, const QString &list, double quantity, bool linked) {
        session.call(ProcCall(QStringLiteral("AddProdottoToPreventivo"),
                              {ProcArg::id(quote),
                               ProcArg::id(demoLineId(n, ++line)),
                               ProcArg::id(product),
                               list.isEmpty() ? ProcArg::null() : ProcArg::id(list),
                               ProcArg::number(quantity),
                               ProcArg::flag(linked),
                               ProcArg::text(demoOperator)}));
    };
    for (const QString &product : products) {
        const DataSet lists =
            session.query(QStringLiteral("SELECT idProdListino FROM Prod_Listini WHERE "
                                         "idProdotto = ? AND dtCanc IS NULL ORDER BY "
                                         "txCodListino, idProdListino"),
                          {product});
        addOne(product, lists.value(0, 0).toString(), 1 + (n + line) % 3, false);
        const QStringList linked = ids(session.query(
            QStringLiteral("SELECT k.idProdCollegato FROM Prod_Collegati k JOIN Prodotti p ON "
                           "p.idProdotto = k.idProdCollegato WHERE k.idProdotto = ? AND "
                           "p.flProdottoAttivo = 1 ORDER BY k.nuOrdineCollegamento"),
            {product}));
        for (const QString &accessory : linked.mid(0, 3))
            addOne(
                accessory, proposedList(session, product, accessory), line % 2 ? 2.0 : 1.0, true);
    }
}

// A discount within the list's limits on the lines with a list.
void discount(Session &session, const QString &quote, double percent)
{
    const DataSet lines = session.query(QStringLiteral("SELECT idPreventivoDet, vlListino, "
                                                       "nuMaxPercSconto FROM Preventivo_Dettaglio "
                                                       "WHERE idPreventivo = ? AND vlListino > 0"),
                                        {quote});
    for (int r = 0; r < lines.rowCount(); ++r) {
        const double limit = lines.value(r, 2).isNull() ? percent : lines.value(r, 2).toDouble();
        const double list = lines.value(r, 1).toDouble();
        session.execute(
            QStringLiteral("UPDATE Preventivo_Dettaglio SET vlImporto = ? WHERE "
                           "idPreventivoDet = ?"),
            {RoundDecimals(2, list - list * std::min(percent, limit) / 100.0), lines.value(r, 0)});
    }
}

// The terms an office writes at the foot of its offers, one of a few by quote.
QString demoNote(int n)
{
    static const char *const notes[] = {
        "Prezzi franco nostro stabilimento di Monza, imballo standard compreso. Pagamento: "
        "bonifico bancario a 60 giorni data fattura fine mese. Consegna: 4-5 settimane dalla "
        "conferma d'ordine.",
        "Prezzi franco destino per ordini superiori a 2.500,00 €. Pagamento: ricevuta bancaria "
        "a 30/60 giorni. Consegna: 3 settimane dalla conferma d'ordine, salvo il venduto.",
        "Installazione e collaudo esclusi, quotabili a parte su richiesta. Pagamento: 30 % "
        "all'ordine, saldo a 60 giorni data fattura."};
    return QString::fromUtf8(notes[n % 3]);
}

void block(Session &session, const QString &quote)
{
    session.call(ProcCall(QStringLiteral("ChangeBloccoPreventivo"),
                          {ProcArg::id(quote), ProcArg::flag(true), ProcArg::text(demoOperator)}));
}

// A quote of this year: saved and numbered as the window does, then lines, blocking and
// revisions through their procedures.
void loadCurrent(Session &session,
                 int n,
                 const DemoQuote &q,
                 const QVariant &customer,
                 const QStringList &products,
                 const QDate &today)
{
    const QString id = demoQuoteId(n);
    session.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, idCliente, "
                                   "txDescOggetto, txNotePreventivo, flScadenzaFissa, dtScadenza, "
                                   "nuGGScadDalBlocco, txUtenteIn, dtIn) VALUES (?, ?, ?, ?, ?, "
                                   "?, ?, ?, %1)")
                        .arg(Dialect::of(session).now()),
                    {id,
                     customer,
                     QString::fromUtf8(q.object),
                     demoNote(n),
                     q.fixedExpiryIn ? 1 : 0,
                     q.fixedExpiryIn ? at(today.addDays(q.fixedExpiryIn), 0)
                                     : QVariant(QMetaType(QMetaType::QString)),
                     q.fixedExpiryIn ? 0 : q.validityDays,
                     demoOperator});
    session.call(ProcCall(QStringLiteral("SetNewPreventivo"),
                          {ProcArg::id(id), ProcArg::text(demoOperator)}));
    addLines(session, n, id, products);
    if (q.discountPercent > 0)
        discount(session, id, q.discountPercent);
    QString current = id;
    for (int revision = 2; revision <= q.revisions; ++revision) {
        block(session, current);
        const QString next = demoQuoteId(100 * revision + n);
        session.call(
            ProcCall(QStringLiteral("RevisionePreventivo"),
                     {ProcArg::id(current), ProcArg::id(next), ProcArg::text(demoOperator)}));
        current = next;
    }
    if (q.revisions > 1)
        discount(session, current, 5);
    if (q.blocked && q.revisions == 1)
        block(session, current);
    if (q.inactive)
        session.call(
            ProcCall(QStringLiteral("ChangeStatoPreventivo"),
                     {ProcArg::id(current), ProcArg::flag(false), ProcArg::text(demoOperator)}));
}

// A quote of last year: numbered in that year and dated there; its blocking is written
// with its own date, as the procedure would have done then.
void loadLastYear(Session &session,
                  int n,
                  const DemoQuote &q,
                  const QVariant &customer,
                  const QStringList &products,
                  const QDate &today)
{
    const QDate day = QDate(today.year() - 1, 1, 1).addDays(q.daysAgo);
    const int year = day.year();
    const int number = session
                           .query(QStringLiteral("SELECT COALESCE(MAX(nuPreventivo), 0) + 1 FROM "
                                                 "Preventivi WHERE nuAnnoPreventivo = ?"),
                                  {year})
                           .value(0, 0)
                           .toInt();
    for (int revision = 1; revision <= q.revisions; ++revision) {
        const QString id = revision == 1 ? demoQuoteId(n) : demoQuoteId(100 * revision + n);
        const QDate dated = day.addDays(7 * (revision - 1));
        session.execute(
            QStringLiteral("INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, "
                           "nuPreventivo, nuRevisione, dtPreventivo, txNuPreventivo, idCliente, "
                           "txDescOggetto, flScadenzaFissa, dtScadenza, nuGGScadDalBlocco, "
                           "txUtenteIn, dtIn) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id,
             year,
             number,
             revision,
             at(dated, 0),
             revision > 1 ? QStringLiteral("%1/%2 Rev. %3").arg(number).arg(year).arg(revision)
                          : QStringLiteral("%1/%2").arg(number).arg(year),
             customer,
             QString::fromUtf8(q.object),
             q.fixedExpiryIn ? 1 : 0,
             q.fixedExpiryIn ? at(dated.addDays(q.fixedExpiryIn), 0)
                             : QVariant(QMetaType(QMetaType::QString)),
             q.fixedExpiryIn ? 0 : q.validityDays,
             demoOperator,
             at(dated, 9)});
        addLines(session, revision * 100 + n, id, products);
        if (q.discountPercent > 0)
            discount(session, id, q.discountPercent);
        session.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET dtIn = ? WHERE "
                                       "idPreventivo = ?"),
                        {at(dated, 10), id});
        const bool blocked = q.blocked || revision < q.revisions;
        if (blocked) {
            const QDate blockedOn = dated.addDays(2);
            session.execute(
                QStringLiteral("UPDATE Preventivi SET flBloccato = 1, dtBlocco = ?, "
                               "txUtenteBlocco = ?, dtScadenza = CASE WHEN "
                               "flScadenzaFissa = 0 THEN ? ELSE dtScadenza END "
                               "WHERE idPreventivo = ?"),
                {at(blockedOn, 11), demoOperator, at(blockedOn.addDays(q.validityDays), 0), id});
        }
        if (q.inactive && revision == q.revisions)
            session.execute(QStringLiteral("UPDATE Preventivi SET dtCanc = ?, txUtenteCanc = ? "
                                           "WHERE idPreventivo = ?"),
                            {at(dated.addDays(30), 12), demoOperator, id});
    }
}

} // namespace

void loadDemoQuotes(Session &session)
{
    registerProcedures();
    Session::Use use(session);
    if (session
            .query(QStringLiteral("SELECT 1 FROM Preventivi WHERE idPreventivo = ?"),
                   {demoQuoteId(1)})
            .rowCount() > 0)
        return;
    const QStringList customers = ids(session.query(
        QStringLiteral("SELECT idCliente FROM Clienti WHERE dtCanc IS NULL AND txCodCliente LIKE "
                       "'C%' ORDER BY txCodCliente")));
    // Main products with a list, those with linked products first.
    const QStringList products = ids(session.query(QStringLiteral(
        "SELECT p.idProdotto FROM Prodotti p WHERE p.flProdottoAttivo = 1 AND p.flAccessorio = 0 "
        "AND p.flDocumentazione = 0 AND EXISTS (SELECT 1 FROM Prod_Listini l WHERE l.idProdotto "
        "= p.idProdotto AND l.dtCanc IS NULL) ORDER BY CASE WHEN EXISTS (SELECT 1 FROM "
        "Prod_Collegati k WHERE k.idProdotto = p.idProdotto) THEN 0 ELSE 1 END, "
        "p.txCodProdotto")));
    if (customers.size() < 14 || products.size() < 12)
        return; // not the demo catalogue: nothing to quote
    const QDate today = session.ReadServerTime().date();
    // Inside the demo loader's transaction, or in one of its own.
    std::optional<ScopedTransaction> transaction;
    if (!session.inTransaction())
        transaction.emplace(session);
    // Last year's first, so that their numbers come first in their year.
    for (bool lastYear : {true, false}) {
        for (int i = 0; i < demoQuotes().size(); ++i) {
            const DemoQuote &q = demoQuotes().at(i);
            if (q.lastYear != lastYear)
                continue;
            const QVariant customer = q.customer < 0 ? QVariant(QMetaType(QMetaType::QString))
                                                     : QVariant(customers.at(q.customer));
            QStringList chosen;
            for (int p : q.products)
                chosen << products.at(p);
            if (lastYear)
                loadLastYear(session, i + 1, q, customer, chosen, today);
            else
                loadCurrent(session, i + 1, q, customer, chosen, today);
        }
    }
    if (transaction)
        transaction->commit();
}

} // namespace qv::server
