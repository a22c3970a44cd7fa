#pragma once

// The procedure calls of the product list: the one place where their arguments are put
// together. No widgets and no database here.

#include <ProcCall.h>

namespace qv::catalogue {

enum class WordMatch { All = 0, Any = 1 };

// The track bar's last position: no limit on the age of the open quotes.
inline constexpr int AllMonths = 7;

// What the filter panel holds, as typed (the words already with their blanks collapsed).
struct ProductFilter
{
    QString code;
    QString words;
    WordMatch wordMatch = WordMatch::All;
    bool includeInactive = false;
    bool usedInClosedQuotes = false;
    bool usedInOpenQuotes = false;
    int months = 1; // 1..AllMonths
    bool products = true;
    bool accessories = true;
    bool documentations = true;
};

// EstraiProdotti 0: the list's columns without rows.
ProcCall productListShapeCall();
// EstraiProdotti 1, id: the one product, whatever its state.
ProcCall productByIdCall(const QString &id);
// EstraiProdotti 1, null, …: the search of the filter panel.
ProcCall productSearchCall(const ProductFilter &filter);
// ChangeStatoProdotto id, 0/1, operator.
ProcCall productStateCall(const QString &id, bool active, const QString &operatorName);
// CloneProdotto id, newId, withPriceLists, operator.
ProcCall cloneProductCall(const QString &id,
                          const QString &newId,
                          bool withPriceLists,
                          const QString &operatorName);
// DeleteProdotto id, administrator, operator: one row flOk, ErrMess.
ProcCall deleteProductCall(const QString &id, bool administrator, const QString &operatorName);
// CopiaNodoInAltroProdotto idNodo, nuTipologia, target product, operator.
ProcCall copyNodeCall(const QString &idNodo,
                      int nuTipologia,
                      const QString &targetProduct,
                      const QString &operatorName);
// EstraiAllDettagliProdotto id, 0, 1, 1, 1, 1, 1: the data of the product sheet.
ProcCall productSheetCall(const QString &id);

// "Copia Id in clipboard": the developer's queries about one product.
QString ProductIdQueries(const QString &id);

} // namespace qv::catalogue
