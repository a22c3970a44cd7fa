// Procedures of the customer area.

#include "Procedures.h"

namespace qv::server::procedures {

namespace {

// The lookup pair of the province combo boxes: active provinces by code.
QList<DataSet> estraiProvinceItaliane(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString description = d.concat({QStringLiteral("txDescProvincia"),
                                          QStringLiteral("' ('"),
                                          QStringLiteral("txDescRegione"),
                                          QStringLiteral("')'")});
    return {ctx.query(QStringLiteral("SELECT txCodProvincia AS Codice, %1 AS Descrizione "
                                     "FROM Tab_Province_Italiane WHERE dtCanc IS NULL "
                                     "ORDER BY txCodProvincia")
                          .arg(description))};
}

} // namespace

void registerCustomers()
{
    add(QStringLiteral("EstraiProvinceItaliane"), 0, 0, &estraiProvinceItaliane);
}

} // namespace qv::server::procedures
