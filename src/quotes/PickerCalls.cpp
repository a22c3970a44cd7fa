/*
 * Builds the procedure calls of a quote's product picker, putting each argument in the position
 * the procedure expects; the search and shape calls share one procedure, told apart by the first
 * argument.
 */
#include "PickerCalls.h"

#include <Routines.h>

namespace qv::quotes {

namespace {

const QString estrai = QStringLiteral("EstraiProdottiForPreventivo");

} // namespace

ProcCall pickerShapeCall()
{
    return ProcCall(estrai, {ProcArg::integer(0)});
}

ProcCall pickerSearchCall(const PickerFilter &filter)
{
    ProcCall call(estrai, {ProcArg::integer(1), ProcArg::textOrNull(filter.code)});
    // Without words both the words and the match mode go as null; with words the mode goes as the
    // enum's number, 0 for All and 1 for Any.
    if (filter.words.isEmpty())
        call << ProcArg::null() << ProcArg::null();
    else
        call << ProcArg::text(filter.words) << ProcArg::integer(int(filter.wordMatch));
    call << ProcArg::flag(filter.products) << ProcArg::flag(filter.accessories)
         << ProcArg::flag(filter.documentations);
    return call;
}

ProcCall addProductCall(const QString &idPreventivo,
                        const QString &idPreventivoDet,
                        const QString &idProdotto,
                        const QString &idProdListino,
                        double quantity,
                        bool linked,
                        const QString &operatorName)
{
    return ProcCall(QStringLiteral("AddProdottoToPreventivo"),
                    {ProcArg::id(idPreventivo),
                     ProcArg::id(idPreventivoDet),
                     ProcArg::id(idProdotto),
                     ProcArg::idOrNull(idProdListino),
                     ProcArg::number(quantity),
                     ProcArg::flag(linked),
                     ProcArg::text(operatorName)});
}

ProcCall quoteLinesCall(const QString &idPreventivo)
{
    return ProcCall(QStringLiteral("EstraiProdottiInPreventivo"), {ProcArg::id(idPreventivo)});
}

// The id is inserted through QuoteSql, and the query text ends with two line breaks.
QString LinkedProductIdQuery(const QString &idProdotto)
{
    return QStringLiteral("SELECT a.*\n FROM Prodotti a\n WHERE a.idProdotto = ") +
           QuoteSql(idProdotto, true) + QStringLiteral("\n\n");
}

} // namespace qv::quotes
