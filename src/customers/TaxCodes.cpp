/*
 * Checks the check character of Italian VAT numbers and tax codes and turns failures into one
 * warning text; 11-character tax codes are checked as VAT numbers.
 */
#include "TaxCodes.h"

#include <QStringList>

#include <array>

namespace qv::customers {

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    // An empty string passes the loop, so it is rejected here.
    return !text.isEmpty();
}

} // namespace

bool IsValidPartitaIVA(const QString &vat)
{
    if (vat.size() != 11 || !allDigits(vat))
        return false;
    // Digits in odd positions are doubled, minus 9 above 9. Example: "12345678903" sums
    // 1+4+3+8+5+3+7+7+9+0 = 47, and (10 − 7) % 10 = 3 matches the last digit.
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = vat.at(i).unicode() - u'0';
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    // The outer % 10 turns a sum ending in 0 into check digit 0, not 10.
    return (10 - sum % 10) % 10 == vat.at(10).unicode() - u'0';
}

bool IsValidCodiceFiscale(const QString &taxCode)
{
    if (taxCode.size() == 11)
        return IsValidPartitaIVA(taxCode);
    if (taxCode.size() != 16)
        return false;
    // Values of the characters in odd positions (1st, 3rd, …) for digits 0-9 and A-Z.
    static constexpr std::array<int, 26> oddValues = {1,  0,  5,  7,  9,  13, 15, 17, 19,
                                                      21, 2,  4,  18, 20, 11, 3,  6,  8,
                                                      12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    // Characters in odd positions (even i) take their value from the table, the others their own
    // index; lowercase letters or any other character fail at once.
    for (int i = 0; i < 15; ++i) {
        const QChar c = taxCode.at(i);
        int index;
        if (c >= u'0' && c <= u'9')
            index = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'Z')
            index = c.unicode() - u'A';
        else
            return false;
        sum += i % 2 == 0 ? oddValues[index] : index;
    }
    const QChar check = taxCode.at(15);
    // The 16th character must be the letter whose index equals the sum modulo 26.
    return check >= u'A' && check <= u'Z' && check.unicode() - u'A' == sum % 26;
}

QString TaxCodesWarning(const QString &vat, const QString &taxCode)
{
    QStringList wrong;
    // An empty code is not checked; two failures are joined with a newline.
    if (!vat.isEmpty() && !IsValidPartitaIVA(vat))
        wrong << QStringLiteral("La Partita IVA non è valida (11 cifre con il carattere di "
                                "controllo corretto).");
    if (!taxCode.isEmpty() && !IsValidCodiceFiscale(taxCode))
        wrong << QStringLiteral("Il Codice Fiscale non è valido (16 caratteri, o 11 cifre, "
                                "con il carattere di controllo corretto).");
    return wrong.join(u'\n');
}

} // namespace qv::customers
