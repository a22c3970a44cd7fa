/*
 * Builds the stored-procedure calls of the linked-products window, each as a procedure name plus
 * its arguments in the order the procedure takes them. The window only picks a call and supplies
 * the values; running it and reading the answer stay with the caller. Product, candidate, linked
 * product and price-list ids go as id arguments, and the operator's name goes as text.
 */
#include "LinkedProductCalls.h"

namespace qv::catalogue {

namespace {

// Shared by the shape call and the filtered call; their first integer argument tells the procedure
// which of the two answers to give.
const QString notLinked = QStringLiteral("EstraiProdottiNotLinked");

} // namespace

ProcCall linkCandidatesShapeCall()
{
    return ProcCall(notLinked, {ProcArg::integer(0)});
}

ProcCall linkCandidatesCall(const QString &idProdotto, const LinkCandidateFilter &filter)
{
    // Mode 1 and the product come first; the eight filter arguments that follow must keep this
    // order, because the procedure reads them by position.
    ProcCall call(notLinked, {ProcArg::integer(1), ProcArg::id(idProdotto)});
    call << ProcArg::textOrNull(filter.code);
    // The words and their match mode travel together. With no words both are null, so no mode
    // reaches the server. With "viti" and WordMatch::Any, the call gets the text and
    // int(WordMatch::Any).
    if (filter.words.isEmpty())
        call << ProcArg::null() << ProcArg::null();
    else
        call << ProcArg::text(filter.words) << ProcArg::integer(int(filter.wordMatch));
    // The quote-use filter and the three kinds close the list, as flags.
    call << ProcArg::flag(filter.notUsedInQuotes) << ProcArg::flag(filter.products)
         << ProcArg::flag(filter.accessories) << ProcArg::flag(filter.documentations);
    return call;
}

ProcCall linkedProductsCall(const QString &idProdotto)
{
    return ProcCall(QStringLiteral("EstraiProdottiLinked"), {ProcArg::id(idProdotto)});
}

ProcCall
addLinkCall(const QString &idProdotto, const QString &idCandidate, const QString &operatorName)
{
    return ProcCall(
        QStringLiteral("AddProdottoLinked"),
        {ProcArg::id(idProdotto), ProcArg::id(idCandidate), ProcArg::text(operatorName)});
}

ProcCall removeLinkCall(const QString &idProdotto,
                        const QString &idLinked,
                        int position,
                        const QString &operatorName)
{
    // The position goes as the caller gives it; the window passes its 0-based row plus one.
    return ProcCall(QStringLiteral("DelProdottoLinked"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(idLinked),
                     ProcArg::integer(position),
                     ProcArg::text(operatorName)});
}

ProcCall moveLinkCall(const QString &idProdotto,
                      const QString &idLinked,
                      int from,
                      int to,
                      const QString &operatorName)
{
    return ProcCall(QStringLiteral("MoveProdottoLinked"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(idLinked),
                     ProcArg::integer(from),
                     ProcArg::integer(to),
                     ProcArg::text(operatorName)});
}

ProcCall linkAccessoryCall(const QString &idProdotto,
                           const QString &idLinked,
                           bool accessory,
                           const QString &operatorName)
{
    return ProcCall(QStringLiteral("UpdateProdottoLinked"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(idLinked),
                     ProcArg::flag(accessory),
                     ProcArg::text(operatorName)});
}

ProcCall linkPriceListCall(const QString &idProdotto,
                           const QString &idLinked,
                           const QString &idProdListino,
                           const QString &operatorName)
{
    // An empty id, as the "(nessuno)" choice of the window carries, is sent as null so that the
    // link's proposed price list is cleared rather than set to an empty id.
    return ProcCall(QStringLiteral("UpdateListinoProdottoLinked"),
                    {ProcArg::id(idProdotto),
                     ProcArg::id(idLinked),
                     idProdListino.isEmpty() ? ProcArg::null() : ProcArg::id(idProdListino),
                     ProcArg::text(operatorName)});
}

ProcCall priceListsOfCall(const QString &idProdotto)
{
    return ProcCall(QStringLiteral("EstraiListinoProdotto"), {ProcArg::id(idProdotto)});
}

QString linkAccessoryFailure(bool accessory)
{
    // With accessory true this reads "Errore impostazione come accessorio del prodotto collegato";
    // with false, "come non accessorio".
    return QStringLiteral("Errore ") +
           (accessory ? QStringLiteral("impostazione come accessorio del")
                      : QStringLiteral("impostazione come non accessorio del")) +
           QStringLiteral(" prodotto collegato");
}

} // namespace qv::catalogue
