#pragma once

// The procedure calls of the linked-products window: the one place where their arguments
// are put together. No widgets and no database here.

#include "ProductCalls.h"

#include <ProcCall.h>

namespace qv::catalogue {

// The candidate filters as typed (the words already with their blanks collapsed).
struct LinkCandidateFilter
{
    QString code;
    QString words;
    WordMatch wordMatch = WordMatch::All;
    bool notUsedInQuotes = false;
    bool products = true;
    bool accessories = true;
    bool documentations = true;
};

// EstraiProdottiNotLinked 0: the candidates' columns without rows.
ProcCall linkCandidatesShapeCall();
// EstraiProdottiNotLinked 1, product, code, words, mode, unused, products, accessories,
// documentations: the products that may still be linked to `idProdotto`.
ProcCall linkCandidatesCall(const QString &idProdotto, const LinkCandidateFilter &filter);
// EstraiProdottiLinked product.
ProcCall linkedProductsCall(const QString &idProdotto);
// AddProdottoLinked product, candidate, operator.
ProcCall
addLinkCall(const QString &idProdotto, const QString &idCandidate, const QString &operatorName);
// DelProdottoLinked product, linked, position, operator.
ProcCall removeLinkCall(const QString &idProdotto,
                        const QString &idLinked,
                        int position,
                        const QString &operatorName);
// MoveProdottoLinked product, linked, old position, new position, operator.
ProcCall moveLinkCall(const QString &idProdotto,
                      const QString &idLinked,
                      int from,
                      int to,
                      const QString &operatorName);
// UpdateProdottoLinked product, linked, accessory, operator.
ProcCall linkAccessoryCall(const QString &idProdotto,
                           const QString &idLinked,
                           bool accessory,
                           const QString &operatorName);
// UpdateListinoProdottoLinked product, linked, price list or null, operator.
ProcCall linkPriceListCall(const QString &idProdotto,
                           const QString &idLinked,
                           const QString &idProdListino,
                           const QString &operatorName);
// EstraiListinoProdotto product: the price lists a link may propose.
ProcCall priceListsOfCall(const QString &idProdotto);

// The failure sentence of the accessory flag, which names what was being set.
QString linkAccessoryFailure(bool accessory);

} // namespace qv::catalogue
