#pragma once

// The procedure calls of the product picker of a quote: the one place where their
// arguments are put together. No widgets and no database here.

#include <ProcCall.h>

namespace qv::quotes {

enum class PickerWordMatch { All = 0, Any = 1 };

// What the picker's filter panel holds, as typed (the words with their blanks collapsed).
struct PickerFilter
{
    QString code;
    QString words;
    PickerWordMatch wordMatch = PickerWordMatch::All;
    bool products = true;
    bool accessories = true;
    bool documentations = false;
};

// EstraiProdottiForPreventivo 0: the three sets' columns without rows.
ProcCall pickerShapeCall();
// EstraiProdottiForPreventivo 1, code, words, mode, products, accessories, documentations.
ProcCall pickerSearchCall(const PickerFilter &filter);
// AddProdottoToPreventivo quote, new line, product, price list or null, quantity,
// 0 chosen product / 1 linked product, operator.
ProcCall addProductCall(const QString &idPreventivo,
                        const QString &idPreventivoDet,
                        const QString &idProdotto,
                        const QString &idProdListino,
                        double quantity,
                        bool linked,
                        const QString &operatorName);
// EstraiProdottiInPreventivo quote: the lines already in the quote.
ProcCall quoteLinesCall(const QString &idPreventivo);

// "Copia Id in clipboard" on a linked product: the developer's query about it.
QString LinkedProductIdQuery(const QString &idProdotto);

} // namespace qv::quotes
