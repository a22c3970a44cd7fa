/*
 * Builds the procedure calls of the product list as ProcCall values, each with its arguments in
 * the order the procedure expects. The functions hold no state; the three EstraiProdotti calls
 * share one procedure name and differ only in their arguments. The one plain SQL text, for the
 * clipboard, is built here too.
 */
#include "ProductCalls.h"

#include <Routines.h>

namespace qv::catalogue {

namespace {

// Shared by productListShapeCall, productByIdCall and productSearchCall, so the three always
// target the same procedure.
const QString estrai = QStringLiteral("EstraiProdotti");

} // namespace

ProcCall productListShapeCall()
{
    return ProcCall(estrai, {ProcArg::integer(0)});
}

ProcCall productByIdCall(const QString &id)
{
    return ProcCall(estrai, {ProcArg::integer(1), ProcArg::id(id)});
}

ProcCall productSearchCall(const ProductFilter &filter)
{
    // Arguments are positional: the null in second place takes the place of the id that
    // productByIdCall sends, and the order of the pushes below must not change.
    ProcCall call(estrai, {ProcArg::integer(1), ProcArg::null()});
    call << ProcArg::textOrNull(filter.code);
    // With no words, both the words and their match mode go as null, so the server never gets a
    // mode without words.
    if (filter.words.isEmpty())
        call << ProcArg::null() << ProcArg::null();
    else
        call << ProcArg::text(filter.words) << ProcArg::integer(int(filter.wordMatch));
    // Out-of-range positions cannot come from the track bar; clamp rather than send them.
    const int months = qBound(1, filter.months, AllMonths);
    // The last position stands for no age limit and is sent as 0. For example, 7 is sent as 0, 3
    // as 3, and a stray 0 is first raised to 1.
    call << ProcArg::flag(filter.includeInactive) << ProcArg::flag(filter.usedInClosedQuotes)
         << ProcArg::flag(filter.usedInOpenQuotes)
         << ProcArg::integer(months == AllMonths ? 0 : months) << ProcArg::flag(filter.products)
         << ProcArg::flag(filter.accessories) << ProcArg::flag(filter.documentations);
    return call;
}

ProcCall productStateCall(const QString &id, bool active, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeStatoProdotto"),
                    {ProcArg::id(id), ProcArg::flag(active), ProcArg::text(operatorName)});
}

ProcCall cloneProductCall(const QString &id,
                          const QString &newId,
                          bool withPriceLists,
                          const QString &operatorName)
{
    return ProcCall(QStringLiteral("CloneProdotto"),
                    {ProcArg::id(id),
                     ProcArg::id(newId),
                     ProcArg::flag(withPriceLists),
                     ProcArg::text(operatorName)});
}

ProcCall deleteProductCall(const QString &id, bool administrator, const QString &operatorName)
{
    return ProcCall(QStringLiteral("DeleteProdotto"),
                    {ProcArg::id(id), ProcArg::flag(administrator), ProcArg::text(operatorName)});
}

ProcCall copyNodeCall(const QString &idNodo,
                      int nuTipologia,
                      const QString &targetProduct,
                      const QString &operatorName)
{
    return ProcCall(QStringLiteral("CopiaNodoInAltroProdotto"),
                    {ProcArg::id(idNodo),
                     ProcArg::integer(nuTipologia),
                     ProcArg::id(targetProduct),
                     ProcArg::text(operatorName)});
}

ProcCall productSheetCall(const QString &id)
{
    return ProcCall(QStringLiteral("EstraiAllDettagliProdotto"),
                    {ProcArg::id(id),
                     ProcArg::integer(0),
                     ProcArg::integer(1),
                     ProcArg::integer(1),
                     ProcArg::integer(1),
                     ProcArg::integer(1),
                     ProcArg::integer(1)});
}

QString ProductIdQueries(const QString &id)
{
    // Quoted once and pasted into all three statements, which are separated by blank lines.
    const QString quoted = QuoteSql(id, true);
    return QStringLiteral("SELECT a.*\n FROM Prodotti a\n WHERE a.idProdotto = ") + quoted +
           QStringLiteral("\n\nSELECT a.*\n FROM Preventivo_Dettaglio a\n WHERE a.idProdotto = ") +
           quoted +
           QStringLiteral("\n\nSELECT a.*\n FROM Ordini a\n INNER JOIN Preventivo_Dettaglio b ON "
                          "(b.idPreventivo = a.idPreventivo)\n WHERE b.idProdotto = ") +
           quoted + QStringLiteral("\n");
}

} // namespace qv::catalogue
