/*
 * Builds the stored-procedure calls of a product's price-list window and holds that window's logic
 * that needs neither widgets nor a database. Each call is a procedure name plus positional
 * arguments, each wrapped as id, text, flag or typed. Nothing here runs a call: callers hand the
 * ProcCall to a session. The rest covers the row filter, the count text, the clipboard queries,
 * the amount checks with the matching stored values, and the texts of the quantity tree nodes.
 */
#include "PriceListCalls.h"

#include <Routines.h>

namespace qv::catalogue {

ProcCall priceListsCall(const QString &idProdotto)
{
    return ProcCall(QStringLiteral("EstraiListinoProdotto"), {ProcArg::id(idProdotto)});
}

ProcCall priceListRowCall(const QString &idProdListino)
{
    return ProcCall(QStringLiteral("DatiListino"), {ProcArg::id(idProdListino)});
}

ProcCall clonePriceListCall(const QString &id, const QString &newId, const QString &operatorName)
{
    return ProcCall(QStringLiteral("CloneListino"),
                    {ProcArg::id(id), ProcArg::id(newId), ProcArg::text(operatorName)});
}

ProcCall priceListStateCall(const QString &id, bool active, const QString &operatorName)
{
    return ProcCall(QStringLiteral("ChangeStatoListino"),
                    {ProcArg::id(id), ProcArg::flag(active), ProcArg::text(operatorName)});
}

ProcCall deletePriceListCall(const QString &id, bool administrator, const QString &operatorName)
{
    return ProcCall(QStringLiteral("DeleteListino"),
                    {ProcArg::id(id), ProcArg::flag(administrator), ProcArg::text(operatorName)});
}

ProcCall refreshPriceListCall(const QString &id, const QString &operatorName)
{
    return ProcCall(QStringLiteral("RefreshProdListino"),
                    {ProcArg::id(id), ProcArg::text(operatorName)});
}

ProcCall sheetValuesCall(const QString &idProdotto, const QString &idProdListino)
{
    return ProcCall(QStringLiteral("EstraiSchedeListinoValori"),
                    {ProcArg::id(idProdotto), ProcArg::id(idProdListino)});
}

ProcCall sheetValueRowsCall(const QString &idProdListino, const QString &idSchedaProdotto)
{
    return ProcCall(QStringLiteral("DatiListinoSchedeValori"),
                    {ProcArg::id(idProdListino), ProcArg::id(idSchedaProdotto)});
}

ProcCall refreshSheetValuesCall(const QString &idProdListino,
                                const QString &idSchedaProdotto,
                                const QString &operatorName)
{
    return ProcCall(
        QStringLiteral("RefreshProdListSchedaVoci"),
        {ProcArg::id(idProdListino), ProcArg::id(idSchedaProdotto), ProcArg::text(operatorName)});
}

ProcCall partQuantitiesCall(const QString &idProdotto, const QString &idProdListino)
{
    return ProcCall(QStringLiteral("EstraiCompPartiListinoQta"),
                    {ProcArg::id(idProdotto), ProcArg::id(idProdListino)});
}

ProcCall partRowCall(const QString &idProdListino, const QString &idNodo)
{
    return ProcCall(QStringLiteral("DatiListinoParteComp"),
                    {ProcArg::id(idProdListino), ProcArg::id(idNodo)});
}

ProcCall updatePartCall(const QString &idProdListino,
                        const QString &idNodo,
                        const QString &description,
                        qint64 quantity,
                        const QString &state,
                        const QString &operatorName)
{
    // The quantity goes as its decimal digits (12 becomes "12") through ProcArg::typed, while the
    // other strings go through ProcArg::text.
    return ProcCall(QStringLiteral("UpdateListinoParte"),
                    {ProcArg::id(idProdListino),
                     ProcArg::id(idNodo),
                     ProcArg::text(description),
                     ProcArg::typed(QString::number(quantity)),
                     ProcArg::text(state),
                     ProcArg::text(operatorName)});
}

Filter PriceListRowFilter(const PriceListFilter &filter)
{
    // Each condition the filter sets adds one part, and every part must hold.
    QList<Filter> parts;
    // The used-in-quotes filter asks for flUsedInPrev equal to 1.
    if (filter.usedInQuotes)
        parts << Filter::where(QStringLiteral("flUsedInPrev"), Filter::Op::Equal, 1);
    // A deactivated list has dtCanc set, so hiding inactive lists keeps only rows whose dtCanc is
    // null.
    if (!filter.includeInactive)
        parts << Filter::isNull(QStringLiteral("dtCanc"));
    // The code is always matched anywhere in txCodListino. Only the description can be switched to
    // a prefix match.
    if (!filter.code.isEmpty())
        parts << Filter::where(QStringLiteral("txCodListino"), Filter::Op::Contains, filter.code);
    if (!filter.description.isEmpty())
        parts << Filter::where(QStringLiteral("txDescListino"),
                               filter.descriptionStartsWith ? Filter::Op::StartsWith
                                                            : Filter::Op::Contains,
                               filter.description);
    // With no condition set, a default-constructed Filter is returned instead of Filter::all over
    // an empty list.
    return parts.isEmpty() ? Filter() : Filter::all(parts);
}

QString PriceListCountText(int count)
{
    // Zero and negative counts both give the "Nessun listino" text.
    if (count <= 0)
        return QStringLiteral(" Nessun listino. ");
    return QStringLiteral(" listini: ") + FormatNumber(0, count) + QStringLiteral(" ");
}

QString PriceListIdQueries(const QString &id)
{
    // The id is quoted once, and the same quoted text goes into all three queries.
    const QString quoted = QuoteSql(id, true);
    // Each child-table query joins Prod_Listini on idProdListino. Each query ends in a blank line,
    // so the pasted queries stay apart.
    auto ofList = [&quoted](const char *table) {
        return QStringLiteral("SELECT a.*\n FROM ") + QString::fromLatin1(table) +
               QStringLiteral(" a\n INNER JOIN Prod_Listini b ON (b.idProdListino = "
                              "a.idProdListino)\n WHERE b.idProdListino = ") +
               quoted + QStringLiteral("\n\n");
    };
    // The list's own row comes first, then its sheet values, then its part quantities.
    return QStringLiteral("SELECT a.*\n FROM Prod_Listini a\n WHERE a.idProdListino = ") + quoted +
           QStringLiteral("\n\n") + ofList("Prod_List_Scheda_Valori") +
           ofList("Prod_List_Parte_Quantita");
}

PriceListAmounts StoredPriceListAmounts(const PriceListAmounts &typed, bool documentation)
{
    // A documentation product stores amount 0 and empty limits, whatever was typed.
    if (documentation)
        return {0.0, std::nullopt, std::nullopt};
    // Rounds to two decimals and keeps an empty field empty.
    auto cents = [](const std::optional<double> &v) -> std::optional<double> {
        if (!v)
            return std::nullopt;
        return RoundDecimals(2, *v);
    };
    PriceListAmounts stored{cents(typed.amount), cents(typed.maxValue), cents(typed.maxPercent)};
    // A zero amount overrides any typed limit. For example, amount 0 with a typed value limit of
    // 50 and a percent of 10 stores value limit 0 and an empty percent.
    if (stored.amount && *stored.amount == 0) {
        stored.maxValue = 0.0;
        stored.maxPercent.reset();
    }
    return stored;
}

AmountCheck CheckPriceListAmounts(const PriceListAmounts &typed, bool documentation)
{
    // The default AmountCheck has field None, so ok() is true.
    if (documentation)
        return {};
    // A missing amount is refused before any limit is looked at. Since the caller maps unparsable
    // text to empty, typed garbage also lands here.
    if (!typed.amount)
        return {AmountField::Amount, QStringLiteral("Importo del listino obbligatorio.")};
    // Compared in cents, as stored: 100,004 is a limit of 100,00 and fits a list of 100.
    const double amount = RoundDecimals(2, *typed.amount);
    if (amount < 0)
        return {AmountField::Amount,
                QStringLiteral("L'importo del listino non può essere negativo.")};
    // The limits are checked only on a nonzero amount. On zero, any typed limit passes here and
    // StoredPriceListAmounts then replaces it.
    if (typed.maxValue && amount != 0) {
        const double value = RoundDecimals(2, *typed.maxValue);
        // The bounds are inclusive: with amount 100, a value limit of 100 passes and 100.01 is
        // refused. The message quotes the amount with two decimals.
        if (value < 0 || value > amount)
            return {AmountField::MaxValue,
                    QStringLiteral("Il valore massimo di sconto deve essere compreso tra 0 e "
                                   "l'importo del listino (") +
                        FormatNumber(2, amount) + QStringLiteral(").")};
    }
    if (typed.maxPercent && amount != 0) {
        const double percent = RoundDecimals(2, *typed.maxPercent);
        // The percent is bounded to 0..100 on its own, independent of the amount.
        if (percent < 0 || percent > 100)
            return {AmountField::MaxPercent,
                    QStringLiteral(
                        "La percentuale massima di sconto deve essere compresa tra 0 e 100.")};
    }
    // Only the first failure is reported, in the order amount, value limit, percent.
    return {};
}

QString ParagraphNodeText(int nuOrderA, const QString &description)
{
    // The description is trimmed, and a blank one gets a placeholder: (3, "  Intro ") gives "3.
    // Intro".
    const QString text = description.trimmed();
    return QString::number(nuOrderA) + QStringLiteral(". ") +
           (text.isEmpty() ? QStringLiteral("(paragrafo senza descrizione)") : text);
}

QString
PartNodeText(int nuOrderB, qint64 nuQuantita, qint64 nuQuantitaListino, const QString &description)
{
    const QString text = description.trimmed();
    // A list quantity of zero or less means the list sets none, so the product's quantity is shown
    // with "(NEL PRODOTTO)". Otherwise (2, 5, 8, "Vite") gives "2.  N° 8 (NEL PRODOTTO: 5) Vite".
    const QString quantity = nuQuantitaListino <= 0
                                 ? QStringLiteral(" N° ") + FormatNumber(0, double(nuQuantita)) +
                                       QStringLiteral(" (NEL PRODOTTO) ")
                                 : QStringLiteral(" N° ") +
                                       FormatNumber(0, double(nuQuantitaListino)) +
                                       QStringLiteral(" (NEL PRODOTTO: ") +
                                       FormatNumber(0, double(nuQuantita)) + QStringLiteral(") ");
    return QString::number(nuOrderB) + QStringLiteral(". ") + quantity +
           (text.isEmpty() ? QStringLiteral("(senza descrizione)") : text);
}

} // namespace qv::catalogue
