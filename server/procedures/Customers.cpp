// Procedures of the customer area.

#include "Procedures.h"
#include "Provinces.h"

namespace qv::server::procedures {

namespace {

// The lookup pair of the province combo boxes: active provinces by code.
QList<DataSet> estraiProvinceItaliane(ProcContext &ctx)
{
    const QString description = provinceDescriptionExpression(dialect(ctx));
    return {ctx.query(QStringLiteral("SELECT txCodProvincia AS Codice, %1 AS Descrizione "
                                     "FROM Tab_Province_Italiane WHERE dtCanc IS NULL "
                                     "ORDER BY txCodProvincia")
                          .arg(description))};
}

} // namespace

void registerCustomers()
{
    add({.name = QStringLiteral("EstraiProvinceItaliane"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &estraiProvinceItaliane,
         .readOnly = true});
}

} // namespace qv::server::procedures
