/*
 * Computes a quote line's discount from the price list amount and the line amount, and words the
 * refusal when a discount breaks a rule. The percent is derived from the value, so the value comes
 * first. DiscountRefusal checks its rules in a fixed order and reports only the first one broken.
 */
#include "QuoteLinePricing.h"

#include <Routines.h>

namespace qv {

double DiscountValue(double listAmount, double amount)
{
    return listAmount - amount;
}

std::optional<double> DiscountPercent(double listAmount, double value)
{
    if (listAmount == 0)
        return std::nullopt;
    // For example L = 200 and V = 30 give 30 x 100 / 200 = 15.00.
    return RoundDecimals(2, value * 100 / listAmount);
}

double DiscountValueFromPercent(double listAmount, double percent)
{
    return RoundDecimals(2, listAmount / 100 * percent);
}

namespace {

// The limit as a plain number: no thousands separator, no trailing zeros.
QString plainNumber(double x)
{
    // Ten fixed decimals, then trailing zeros and a bare point are cut: 12.5 gives
    // "12.5000000000", then "12.5"; 100 stops at "100." and becomes "100". The point is swapped
    // for DecimalSeparator last.
    QString text = QString::number(x, 'f', 10);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text.replace(QLatin1Char('.'), DecimalSeparator);
}

} // namespace

QString DiscountRefusal(const DiscountLimits &limits,
                        double listAmount,
                        double amount,
                        double value,
                        std::optional<double> percent)
{
    // A negative amount is refused before any list amount or limit is looked at, so it gets this
    // message even when a limit is also broken.
    if (amount < 0)
        return QStringLiteral("Impossibile impostare importo, l'importo del prodotto non può "
                              "essere negativo.");
    // Values as the two-decimal fields hold them: a discount that reads as the limit is the
    // limit, whatever the binary remainder of the subtraction.
    const double shownValue = RoundDecimals(2, value);
    if (listAmount == 0 && shownValue > 0)
        return QStringLiteral("Impossibile impostare importo, il listino ha importo 0 e non "
                              "ammette sconti.");
    if (limits.maxPercent && percent && RoundDecimals(2, *percent) > *limits.maxPercent)
        return QStringLiteral("Impossibile impostare importo, la % di sconto non deve essere "
                              "superiore a ") +
               plainNumber(*limits.maxPercent) + QStringLiteral("%.");
    if (limits.maxValue && shownValue > *limits.maxValue)
        return QStringLiteral("Impossibile impostare importo, il valore applicato di sconto non "
                              "deve essere superiore a ") +
               FormatNumber(2, *limits.maxValue) + QLatin1Char('.');
    return QString();
}

} // namespace qv
