// Procedures of the firm's own company record.

#include "Procedures.h"

namespace qv::server::procedures {

namespace {

// Every company row, for the company window to show the first and post its edit back.
// The key order makes "the first" the same row on both engines and on every read.
QList<DataSet> datiSocieta(ProcContext &ctx)
{
    return {ctx.query(QStringLiteral("SELECT * FROM Societa ORDER BY idSocieta"))};
}

} // namespace

void registerCompany()
{
    add({.name = QStringLiteral("DatiSocieta"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &datiSocieta,
         .editableTable = QStringLiteral("Societa"),
         .editableKey = QStringLiteral("idSocieta"),
         .readOnly = true});
}

} // namespace qv::server::procedures
