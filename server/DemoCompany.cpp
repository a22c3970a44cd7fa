/*
 * Adds the demo firm's company record to an empty company table, with fixed identity and contact
 * fields and the current time as its entry date.
 */
#include "DemoCompany.h"

#include "Dialect.h"

#include <QDateTime>

namespace qv::server {

// Fifteen values are bound to the placeholders in column order; flEstero is fixed at 0, the
// foreign nation at NULL, and the author is SISTEMA.
void loadDemoCompany(Session &session)
{
    // Any existing row means a company record is already there, and nothing is inserted.
    if (session.query(QStringLiteral("SELECT COUNT(*) AS n FROM Societa")).value(0, 0).toInt() > 0)
        return;
    // A mid-sized engineering firm of Brianza; its Partita IVA (also its Codice Fiscale,
    // as for every company) carries a correct check digit.
    session.execute(
        QStringLiteral("INSERT INTO Societa (idSocieta, txRagioneSociale, flEstero, "
                       "txIndirizzo, txLocalita, txCap, txCodProvincia, txDescNazioneEstera, "
                       "txCodiceFiscale, txPartitaIVA, txCCIAA, txTelefoni, txFax, txEmail, "
                       "txSitoWeb, txUtenteIn, dtIn) "
                       "VALUES (?, ?, 0, ?, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("{8E3A7C15-2D4B-4F60-B1A9-5C7E0D2F6A01}"),
         QStringLiteral("Officine Meccaniche Brianza S.p.A."),
         QStringLiteral("Via dell'Artigianato 14"),
         QStringLiteral("Monza"),
         QStringLiteral("20900"),
         QStringLiteral("MB"),
         QStringLiteral("04127331082"),
         QStringLiteral("04127331082"),
         QStringLiteral("REA MB-1487215"),
         QStringLiteral("039 2315411"),
         QStringLiteral("039 2315499"),
         QStringLiteral("info@ombrianza.it"),
         QStringLiteral("www.ombrianza.it"),
         QStringLiteral("SISTEMA"),
         Dialect::dateTimeValue(QDateTime::currentDateTime())});
}

} // namespace qv::server
