#pragma once

// Internal to the engine: the values of one total's argument over the rows of one report or
// sub-report, and Sum, Count, Avg, Min and Max over any range of them.

#include <QString>
#include <QVariant>

#include <vector>

namespace qv::report {

class TotalColumn
{
public:
    explicit TotalColumn(std::vector<QVariant> values);

    int size() const { return int(m_values.size()); }
    // function: "Sum", "Count", "Avg", "Min" or "Max"; rows [from, to). Nulls are left out:
    // over no values Count and Sum give 0, the others null.
    bool compute(const QString &function, int from, int to, QVariant *result, QString *error) const;

private:
    std::vector<QVariant> m_values;
    std::vector<int> m_counted; // non-null values before each position
    // Running sums as whole numbers of 10^-scale: exact as long as every value has at most
    // that many decimals at 15 significant digits, the precision the program shows numbers
    // with, so 0.1 + 0.2 is 0.3 and a sum of amounts is right to the cent.
    std::vector<qint64> m_units;
    int m_scale = 0;
    bool m_exact = true;
    std::vector<double> m_plain; // compensated floating-point sums, when m_exact is false
    QString m_nonNumber;         // type of the first value that is not a number

    double sum(int from, int to) const;
};

} // namespace qv::report
