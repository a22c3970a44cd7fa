#pragma once

// Check characters of Italian VAT numbers (11 digits) and tax codes (16 characters, or
// 11 digits for a firm). Old registers hold wrong codes, so a failed check is a warning
// the operator may confirm, never a refusal.

#include <QString>

namespace qv::customers {

bool IsValidPartitaIVA(const QString &vat);
bool IsValidCodiceFiscale(const QString &taxCode);

// The warning for an Italian customer's codes, empty when both pass or are empty.
QString TaxCodesWarning(const QString &vat, const QString &taxCode);

} // namespace qv::customers
