#pragma once

// The company window's calls and rules without widgets: the procedure that reads the
// company rows, the checks of "Ok" and the column values a save writes.

#include <QList>
#include <QString>
#include <QVariant>

#include <ProcCall.h>
#include <optional>
#include <utility>

namespace qv {

// The company rows (all; the window shows the first), editable and posted back to Societa.
ProcCall companyReadCall();

// What the operator typed on the company page.
struct CompanyInput
{
    QString ragioneSociale;
    bool estero = false;
    QString indirizzo;
    QString localita;
    QString cap;
    QString codProvincia;  // Italian only; empty when none is chosen
    QString nazioneEstera; // foreign only
    QString codiceFiscale;
    QString partitaIva;
    QString cciaa;
    QString telefoni;
    QString fax;
    QString email;
    QString sitoWeb;
};

// The field a refusal points at (the window focuses it).
enum class CompanyField { RagioneSociale, NazioneEstera, CodiceFiscale, PartitaIva };

struct CompanyRefusal
{
    CompanyField field;
    QString message;
};

// The first rule "Ok" breaks, in the order the window checks them; nullopt when the record
// may be saved.
std::optional<CompanyRefusal> validateCompany(const CompanyInput &input);

// The columns of Societa a save writes and their values: texts null when blank after
// trimming (the web site only when empty), the province only for an Italian firm and the
// country only for a foreign one. Audit columns are the editable result's business.
QList<std::pair<QString, QVariant>> companyColumnValues(const CompanyInput &input);

} // namespace qv
