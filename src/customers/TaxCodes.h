#pragma once

// Check characters of the Italian tax identifiers, without widgets: the company and the
// customer windows both ask them when a code is typed. A wrong check character is a
// warning the operator may confirm (old registers hold codes that fail it), never a
// refusal, so these routines only report.

#include <QChar>
#include <QString>

namespace qv {

enum class TaxCodeStatus {
    Empty,          // nothing typed (blanks only)
    Valid,          // right shape and right check character
    WrongLength,    // not the length the code has
    WrongCharacter, // a character the code cannot hold at that place
    WrongCheck,     // right shape, but the last character is not the computed one
};

struct TaxCodeCheck
{
    TaxCodeStatus status = TaxCodeStatus::Empty;
    QChar expected; // the computed check character, when the shape allowed computing it
    bool acceptable() const
    {
        return status == TaxCodeStatus::Empty || status == TaxCodeStatus::Valid;
    }
};

// Partita IVA: 11 digits, the last computed from the first ten (the odd places as they are,
// the even places doubled with 9 taken off above 9; the check digit brings the sum to a
// multiple of 10). Leading and trailing blanks are ignored.
TaxCodeCheck CheckPartitaIva(const QString &code);

// Codice fiscale: 16 letters and digits of a person (the last a letter computed from the
// first 15; digits replaced by letters for homonyms are accepted as the office issues
// them), or the 11 digits of a firm, checked as a Partita IVA. Case and surrounding blanks
// are ignored.
TaxCodeCheck CheckCodiceFiscale(const QString &code);

// The warning a window shows for an Italian code that does not pass, ending with the
// question whether to keep it; empty when the code passes (or is empty).
QString PartitaIvaWarning(const QString &code);
QString CodiceFiscaleWarning(const QString &code);

} // namespace qv
