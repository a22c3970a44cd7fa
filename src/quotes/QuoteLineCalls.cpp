/*
 * Builds the stored-procedure calls for a quote's lines (list, move, delete, row read, a product's
 * price lists, change of price list) and writes line columns through the editable row that
 * quoteLineRowCall returns. WriteQuoteLineFields and WriteQuoteLinePrice each open a transaction,
 * post through postLineColumns and commit only at the end. When the product has price lists, the
 * price write also calls UpdateChangeOfListino in the same transaction, and failedStage records
 * which step was running if one throws.
 */
#include "QuoteLineCalls.h"

#include "QuoteLineRecord.h"

#include <EditableResult.h>
#include <Session.h>

namespace qv {

ProcCall quoteLinesCall(const QString &idPreventivo)
{
    return ProcCall(QStringLiteral("EstraiProdottiInPreventivo"), {ProcArg::id(idPreventivo)});
}

ProcCall moveQuoteLineCall(const QString &idPreventivo,
                           const QString &idPreventivoDet,
                           int oldPosition,
                           int newPosition,
                           const QString &operatorName)
{
    return ProcCall(QStringLiteral("MovePreventivoDettaglio"),
                    {ProcArg::id(idPreventivo),
                     ProcArg::id(idPreventivoDet),
                     ProcArg::integer(oldPosition),
                     ProcArg::integer(newPosition),
                     ProcArg::text(operatorName)});
}

ProcCall deleteQuoteLineCall(const QString &idPreventivo,
                             const QString &idPreventivoDet,
                             int position,
                             const QString &operatorName)
{
    return ProcCall(QStringLiteral("DelPreventivoDettaglio"),
                    {ProcArg::id(idPreventivo),
                     ProcArg::id(idPreventivoDet),
                     ProcArg::integer(position),
                     ProcArg::text(operatorName)});
}

ProcCall quoteLineRowCall(const QString &idPreventivoDet)
{
    return ProcCall(QStringLiteral("DatiPreventivoDet"), {ProcArg::id(idPreventivoDet)});
}

ProcCall productPriceListsCall(const QString &idProdotto)
{
    return ProcCall(QStringLiteral("EstraiListinoProdotto"), {ProcArg::id(idProdotto)});
}

ProcCall changeOfPriceListCall(const QString &idPreventivoDet,
                               const QString &idProdListino,
                               const QString &operatorName)
{
    return ProcCall(
        QStringLiteral("UpdateChangeOfListino"),
        {ProcArg::id(idPreventivoDet), ProcArg::text(idProdListino), ProcArg::text(operatorName)});
}

namespace {

// The line's editable row with the columns set; throws when the line is gone.
void postLineColumns(Session &session, const QString &idPreventivoDet, const QVariantMap &columns)
{
    EditableResult row = EditableResult::fromProcedure(session, quoteLineRowCall(idPreventivoDet));
    DataSet &rows = row.rows();
    // Zero rows, or more than one, throw before anything is changed, so a line removed meanwhile
    // is never posted.
    if (rows.rowCount() != 1)
        throw DbError(DbError::Kind::ConcurrentEdit,
                      QStringLiteral("La riga del preventivo non esiste più."));
    // Only the columns named in the map are changed; the row's other values are posted as read.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        rows.setValue(0, it.key(), it.value());
    row.post();
}

} // namespace

void WriteQuoteLineFields(Session &session,
                          const QString &idPreventivoDet,
                          const QVariantMap &columns)
{
    ScopedTransaction transaction(session);
    postLineColumns(session, idPreventivoDet, columns);
    transaction.commit();
}

void WriteQuoteLinePrice(Session &session,
                         const TQVTDettPrev &line,
                         bool productHasPriceLists,
                         PriceWriteStage *failedStage)
{
    const QVariant null;
    // Empty texts are written as null rather than as empty strings.
    auto textOrNull = [&null](const QString &text) {
        return text.isEmpty() ? null : QVariant(text);
    };
    QVariantMap columns;
    // Without a price list every list-derived column is null; vlImporto is always written.
    const bool withList = line.HasPriceList();
    columns.insert(QStringLiteral("idProdListino"), textOrNull(line.sIdProdListino));
    // A single-list product keeps neither code nor description of its list.
    const bool named = withList && !line.sDescListino.isEmpty();
    columns.insert(QStringLiteral("txCodListino"), named ? textOrNull(line.sCodListino) : null);
    columns.insert(QStringLiteral("txDescListino"), named ? QVariant(line.sDescListino) : null);
    columns.insert(QStringLiteral("vlListino"), withList ? QVariant(line.rListino) : null);
    columns.insert(QStringLiteral("nuMaxPercSconto"),
                   withList ? QVariant(line.rMaxPercSconto) : null);
    columns.insert(QStringLiteral("vlMaxSconto"), withList ? QVariant(line.rMaxSconto) : null);
    columns.insert(QStringLiteral("vlImporto"), line.rImporto);

    ScopedTransaction transaction(session);
    // failedStage is set before each step, so an exception leaves it naming the step that threw;
    // after success it holds the last step reached.
    if (failedStage)
        *failedStage = PriceWriteStage::Post;
    postLineColumns(session, line.sIdPreventivoDet, columns);
    if (productHasPriceLists) {
        if (failedStage)
            *failedStage = PriceWriteStage::ChangeOfList;
        // The list change runs inside the same transaction, so a failure here also leaves the
        // posted columns uncommitted.
        session.call(changeOfPriceListCall(
            line.sIdPreventivoDet, line.sIdProdListino, session.operatorName()));
    }
    transaction.commit();
}

} // namespace qv
