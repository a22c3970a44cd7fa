#pragma once

// The calls of the quote lines window and of its price-list page, and the two writes of a
// line (its own fields; its price with the server's follow-up), each in one transaction.
// No widgets.

#include <QString>
#include <QVariantMap>

#include <ProcCall.h>

namespace qv {

class Session;
class TQVTDettPrev;

ProcCall quoteLinesCall(const QString &idPreventivo);
ProcCall moveQuoteLineCall(const QString &idPreventivo,
                           const QString &idPreventivoDet,
                           int oldPosition,
                           int newPosition,
                           const QString &operatorName);
ProcCall deleteQuoteLineCall(const QString &idPreventivo,
                             const QString &idPreventivoDet,
                             int position,
                             const QString &operatorName);
ProcCall quoteLineRowCall(const QString &idPreventivoDet);
ProcCall productPriceListsCall(const QString &idProdotto);
// The list id is an empty text, never null, when the line is left without one.
ProcCall changeOfPriceListCall(const QString &idPreventivoDet,
                               const QString &idProdListino,
                               const QString &operatorName);

// Writes the given columns of one line through its editable row (the audit columns come
// with the post), in one transaction. Throws DbError; nothing is written then.
void WriteQuoteLineFields(Session &session,
                          const QString &idPreventivoDet,
                          const QVariantMap &columns);

// The price of a line as the record holds it: the list's columns (all null without a
// list; code and description null when empty) and the amount, then, when the product has
// price lists, the server's own follow-up of a change of list; one transaction. Throws
// DbError after setting *failedStage to the step that failed; nothing is written then.
enum class PriceWriteStage { Post, ChangeOfList };
void WriteQuoteLinePrice(Session &session,
                         const TQVTDettPrev &line,
                         bool productHasPriceLists,
                         PriceWriteStage *failedStage);

} // namespace qv
