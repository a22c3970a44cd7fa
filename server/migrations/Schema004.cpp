// Indexes the lists read their figures through. The product list counts each product's
// quotes from its lines and the customer list asks each customer's latest quote; with the
// second column in the index both read the index alone, without visiting the table rows.

#include "Migrations.h"

namespace qv::server {

void applySchema004(Session &session)
{
    // Same spelling on both engines, and the names the first schema would have given them.
    session.execute(QStringLiteral("CREATE INDEX IX_Preventivo_Dettaglio_idProdotto_idPreventivo "
                                   "ON Preventivo_Dettaglio (idProdotto, idPreventivo)"));
    session.execute(QStringLiteral("CREATE INDEX IX_Preventivi_idCliente_dtPreventivo ON "
                                   "Preventivi (idCliente, dtPreventivo)"));
}

} // namespace qv::server
