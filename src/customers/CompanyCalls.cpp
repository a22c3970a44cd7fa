/*
 * Turns the company page's typed values into checks and column writes: validateCompany returns the
 * first rule that is broken, and companyColumnValues maps each field to its column value.
 */
#include "CompanyCalls.h"

namespace qv {

namespace {

QVariant blankAsNull(const QString &text)
{
    // Only the test trims: a non-blank value is written with its own spaces.
    return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

ProcCall companyReadCall()
{
    return ProcCall(QStringLiteral("DatiSocieta"));
}

std::optional<CompanyRefusal> validateCompany(const CompanyInput &input)
{
    if (input.ragioneSociale.trimmed().isEmpty())
        return CompanyRefusal{CompanyField::RagioneSociale,
                              QStringLiteral("Ragione sociale obbligatoria")};
    if (input.estero && input.nazioneEstera.trimmed().isEmpty())
        return CompanyRefusal{CompanyField::NazioneEstera,
                              QStringLiteral("Nazione estera obbligatoria")};
    // Either code is enough; when both are blank, the refusal points at the tax code field.
    if (input.codiceFiscale.trimmed().isEmpty() && input.partitaIva.trimmed().isEmpty())
        return CompanyRefusal{CompanyField::CodiceFiscale,
                              QStringLiteral("Codice fiscale o partita IVA obbligatoria")};
    return std::nullopt;
}

QList<std::pair<QString, QVariant>> companyColumnValues(const CompanyInput &input)
{
    // flEstero is written as 1 or 0, and the company name goes as typed rather than through
    // blankAsNull. The province and the web site are tested for emptiness without trimming, so a
    // value of only spaces is written as it is.
    return {
        {QStringLiteral("txRagioneSociale"), input.ragioneSociale},
        {QStringLiteral("flEstero"), input.estero ? 1 : 0},
        {QStringLiteral("txCodProvincia"),
         input.estero || input.codProvincia.isEmpty() ? QVariant() : QVariant(input.codProvincia)},
        {QStringLiteral("txDescNazioneEstera"),
         input.estero ? QVariant(input.nazioneEstera) : QVariant()},
        {QStringLiteral("txIndirizzo"), blankAsNull(input.indirizzo)},
        {QStringLiteral("txLocalita"), blankAsNull(input.localita)},
        {QStringLiteral("txCap"), blankAsNull(input.cap)},
        {QStringLiteral("txCodiceFiscale"), blankAsNull(input.codiceFiscale)},
        {QStringLiteral("txPartitaIVA"), blankAsNull(input.partitaIva)},
        {QStringLiteral("txCCIAA"), blankAsNull(input.cciaa)},
        {QStringLiteral("txTelefoni"), blankAsNull(input.telefoni)},
        {QStringLiteral("txFax"), blankAsNull(input.fax)},
        {QStringLiteral("txEmail"), blankAsNull(input.email)},
        {QStringLiteral("txSitoWeb"),
         input.sitoWeb.isEmpty() ? QVariant() : QVariant(input.sitoWeb)},
    };
}

} // namespace qv
