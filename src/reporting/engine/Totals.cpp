/*
 * Builds, once for each column of values, prefix arrays so that Count and Sum over any row range
 * [from, to) come from two lookups. Sum normally uses whole numbers scaled by 10^m_scale, so
 * decimal amounts add up exactly. If a value can't be scaled or a running total overflows, every
 * sum instead uses the compensated floating-point prefix. Avg divides that sum by the count of
 * non-null values. Min and Max scan the range on each call and compare numbers, texts or dates.
 */
#include "Totals.h"

#include <QDateTime>
#include <QtNumeric>

#include <FieldValue.h>
#include <cmath>

namespace qv::report {

namespace {

constexpr int MaxScale = 9;

// Decimals of a number written with 15 significant digits.
int decimalsOf(double x)
{
    const QString t = QString::number(x, 'g', 15);
    const qsizetype e = t.indexOf(u'e');
    const QString mantissa = e < 0 ? t : t.left(e);
    const int exponent = e < 0 ? 0 : t.mid(e + 1).toInt();
    const qsizetype dot = mantissa.indexOf(u'.');
    const int fraction = dot < 0 ? 0 : int(mantissa.size() - dot - 1);
    return qMax(0, fraction - exponent);
}

} // namespace

TotalColumn::TotalColumn(std::vector<QVariant> values)
    : m_values(std::move(values))
{
    const size_t n = m_values.size();
    for (const QVariant &v : m_values) {
        // The scale is the most decimals of any number in the column, capped at MaxScale, so that
        // every value is a whole count of units.
        if (IsNumberValue(v))
            m_scale = qMax(m_scale, qMin(MaxScale, decimalsOf(v.toDouble())));
        else if (!IsNullValue(v) && m_nonNumber.isEmpty())
            m_nonNumber = v.typeId() == QMetaType::QString ? QStringLiteral("testo")
                                                           : QString::fromLatin1(v.typeName());
    }
    // Each array has one extra slot, and slot 0 stays 0, so a range total is array[to] minus
    // array[from].
    m_counted.assign(n + 1, 0);
    m_units.assign(n + 1, 0);
    m_plain.assign(n + 1, 0);
    double running = 0, compensation = 0; // Neumaier's summation
    for (size_t i = 0; i < n; ++i) {
        const QVariant &v = m_values[i];
        m_counted[i + 1] = m_counted[i] + (!IsNullValue(v) ? 1 : 0);
        qint64 units = 0;
        double x = 0;
        if (IsNumberValue(v)) {
            x = v.toDouble();
            bool ok = std::isfinite(x);
            if (ok)
                units = QString::number(x, 'f', m_scale).remove(u'.').toLongLong(&ok);
            m_exact = m_exact && ok;
        }
        // An overflowing prefix makes the unit sums unusable for the whole column, so m_plain is
        // used from then on.
        if (qAddOverflow(m_units[i], units, &m_units[i + 1]))
            m_exact = false;
        const double t = running + x;
        // Neumaier's step keeps the low-order part lost in running + x, taken from the smaller of
        // the two terms.
        compensation += std::abs(running) >= std::abs(x) ? (running - t) + x : (x - t) + running;
        running = t;
        m_plain[i + 1] = running + compensation;
    }
}

double TotalColumn::sum(int from, int to) const
{
    if (!m_exact)
        return m_plain[size_t(to)] - m_plain[size_t(from)];
    // With scale 2 and 5 units, "5" is padded to "005", and the dot makes "0.05".
    const qint64 units = m_units[size_t(to)] - m_units[size_t(from)];
    // Written out as a decimal and read back: the double nearest to the exact sum.
    QString digits = QString::number(units < 0 ? -units : units);
    if (m_scale > 0) {
        digits = digits.rightJustified(m_scale + 1, u'0');
        digits.insert(digits.size() - m_scale, u'.');
    }
    const double x = digits.toDouble();
    return units < 0 ? -x : x;
}

bool TotalColumn::compute(
    const QString &function, int from, int to, QVariant *result, QString *error) const
{
    // A range that is reversed or out of bounds is clamped to an empty or shorter one rather than
    // rejected.
    to = qBound(0, to, size());
    from = qBound(0, from, to);
    const int count = m_counted[size_t(to)] - m_counted[size_t(from)];
    if (function == u"Count") {
        *result = double(count);
        return true;
    }
    if (function == u"Sum" || function == u"Avg") {
        // One non-number anywhere in the column, even outside the range, makes Sum and Avg fail.
        if (!m_nonNumber.isEmpty()) {
            *error = QStringLiteral("%1 vuole numeri (%2)").arg(function, m_nonNumber);
            return false;
        }
        const double total = sum(from, to);
        if (function == u"Sum")
            *result = total;
        else
            *result = count > 0 ? QVariant(total / count) : QVariant();
        return true;
    }
    // Min and Max: numbers, texts or dates.
    const bool wantMax = function == u"Max";
    QVariant best;
    for (int i = from; i < to; ++i) {
        const QVariant &v = m_values[size_t(i)];
        if (!!IsNullValue(v))
            continue;
        if (!best.isValid()) {
            best = v;
            continue;
        }
        // Values of different kinds that are both non-null stop the scan with an error. Texts
        // compare case-sensitively by code unit.
        int order = 0;
        if (IsNumberValue(v) && IsNumberValue(best)) {
            const double a = v.toDouble(), b = best.toDouble();
            order = a < b ? -1 : a > b ? 1 : 0;
        } else if (v.typeId() == QMetaType::QString && best.typeId() == QMetaType::QString) {
            order = v.toString().compare(best.toString());
        } else if (IsDateValue(v) && IsDateValue(best)) {
            const QDateTime a = v.toDateTime(), b = best.toDateTime();
            order = a < b ? -1 : a > b ? 1 : 0;
        } else {
            *error = QStringLiteral("%1: valori di tipi diversi").arg(function);
            return false;
        }
        if (wantMax ? order > 0 : order < 0)
            best = v;
    }
    *result = best;
    return true;
}

} // namespace qv::report
