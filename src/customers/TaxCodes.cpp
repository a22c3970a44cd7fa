#include "TaxCodes.h"

namespace qv {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

// Digits of the date and place parts; for homonyms the office replaces them by letters.
bool isDigitOrHomonymLetter(QChar c)
{
    return isAsciiDigit(c) || QStringView(u"LMNPQRSTUV").contains(c);
}

int partitaIvaCheckDigit(QStringView digits10)
{
    int sum = 0;
    for (int i = 0; i < 10; ++i) {
        int d = digits10[i].unicode() - u'0';
        if (i % 2 == 1) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
    }
    return (10 - sum % 10) % 10;
}

QChar codiceFiscaleCheckLetter(QStringView first15)
{
    // Values of the characters in the odd places (1st, 3rd...), digits and letters
    // sharing the table by their position in 0-9 and A-Z.
    static const int oddValues[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                      20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    int sum = 0;
    for (int i = 0; i < 15; ++i) {
        const QChar c = first15[i];
        const int index = isAsciiDigit(c) ? c.unicode() - u'0' : c.unicode() - u'A';
        sum += i % 2 == 0 ? oddValues[index] : index;
    }
    return QChar(u'A' + sum % 26);
}

QString keepQuestion(const QString &what, const QString &code, const TaxCodeCheck &check)
{
    QString reason;
    switch (check.status) {
    case TaxCodeStatus::WrongLength:
        reason = QStringLiteral("non ha la lunghezza prevista");
        break;
    case TaxCodeStatus::WrongCharacter:
        reason = QStringLiteral("contiene caratteri non ammessi");
        break;
    case TaxCodeStatus::WrongCheck:
        reason = QStringLiteral("ha un carattere di controllo errato (atteso \"%1\")")
                     .arg(check.expected);
        break;
    case TaxCodeStatus::Empty:
    case TaxCodeStatus::Valid:
        return QString();
    }
    return QStringLiteral("%1 \"%2\" %3.\n\nConfermi il valore inserito ?")
        .arg(what, code.trimmed(), reason);
}

} // namespace

TaxCodeCheck CheckPartitaIva(const QString &code)
{
    const QString text = code.trimmed();
    if (text.isEmpty())
        return {TaxCodeStatus::Empty, {}};
    for (const QChar c : text)
        if (!isAsciiDigit(c))
            return {TaxCodeStatus::WrongCharacter, {}};
    if (text.size() != 11)
        return {TaxCodeStatus::WrongLength, {}};
    const QChar expected(u'0' + partitaIvaCheckDigit(QStringView(text).left(10)));
    return {text.at(10) == expected ? TaxCodeStatus::Valid : TaxCodeStatus::WrongCheck, expected};
}

TaxCodeCheck CheckCodiceFiscale(const QString &code)
{
    const QString text = code.trimmed().toUpper();
    if (text.isEmpty())
        return {TaxCodeStatus::Empty, {}};
    bool allDigits = true;
    for (const QChar c : text) {
        if (!isAsciiDigit(c) && !isAsciiUpper(c))
            return {TaxCodeStatus::WrongCharacter, {}};
        allDigits = allDigits && isAsciiDigit(c);
    }
    if (allDigits && text.size() == 11)
        return CheckPartitaIva(text);
    if (text.size() != 16)
        return {TaxCodeStatus::WrongLength, {}};
    // Surname and name letters, birth year, month letter, day, place letter and number.
    for (int i = 0; i < 16; ++i) {
        const QChar c = text.at(i);
        const bool letterPlace = i < 6 || i == 8 || i == 11 || i == 15;
        const bool ok = letterPlace ? isAsciiUpper(c) : isDigitOrHomonymLetter(c);
        if (!ok)
            return {TaxCodeStatus::WrongCharacter, {}};
    }
    if (!QStringView(u"ABCDEHLMPRST").contains(text.at(8)))
        return {TaxCodeStatus::WrongCharacter, {}};
    const QChar expected = codiceFiscaleCheckLetter(QStringView(text).left(15));
    return {text.at(15) == expected ? TaxCodeStatus::Valid : TaxCodeStatus::WrongCheck, expected};
}

QString PartitaIvaWarning(const QString &code)
{
    return keepQuestion(QStringLiteral("La partita IVA"), code, CheckPartitaIva(code));
}

QString CodiceFiscaleWarning(const QString &code)
{
    return keepQuestion(QStringLiteral("Il codice fiscale"), code, CheckCodiceFiscale(code));
}

} // namespace qv
