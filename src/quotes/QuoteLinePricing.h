#pragma once

// The discount of a priced quote line: the relations between the price list's amount L,
// the line amount A, the discount value V and its percent P, and the limits a price list
// sets on them. No widgets.

#include <QString>

#include <optional>

namespace qv {

// V = L - A.
double DiscountValue(double listAmount, double amount);
// P = V x 100 / L rounded to 2 decimals; none for a zero list amount, where a percent of
// nothing means nothing.
std::optional<double> DiscountPercent(double listAmount, double value);
// V = L / 100 x P rounded to 2 decimals.
double DiscountValueFromPercent(double listAmount, double percent);

// A list's limits; a missing one does not limit.
struct DiscountLimits
{
    std::optional<double> maxPercent;
    std::optional<double> maxValue;
};

// The refusal of a discount, or empty when it may be granted. A discount equal to a limit
// is granted; an amount above the list's (a negative discount) too. A list of amount 0
// grants no discount at all, and no line amount is negative.
QString DiscountRefusal(const DiscountLimits &limits,
                        double listAmount,
                        double amount,
                        double value,
                        std::optional<double> percent);

} // namespace qv
