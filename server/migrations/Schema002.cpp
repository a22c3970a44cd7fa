// Price-list amounts and limits, and links, checked by the database itself: the price-list
// row is posted by the window as an editable result, so no procedure sees it first.
// PostgreSQL gets table constraints; SQLite cannot add one to an existing table, so it
// gets triggers with the same conditions. Both apply to rows written from now on.

#include "Migrations.h"

namespace qv::server {

namespace {

const QString badAmounts =
    QStringLiteral("%1vlListino IS NULL OR %1vlListino < 0 OR (%1vlMaxSconto IS NOT NULL AND "
                   "(%1vlMaxSconto < 0 OR %1vlMaxSconto > %1vlListino)) OR (%1nuMaxPercSconto IS "
                   "NOT NULL AND (%1nuMaxPercSconto < 0 OR %1nuMaxPercSconto > 100))");

const QString amountsMessage = QStringLiteral(
    "Importo del listino negativo o limiti di sconto fuori intervallo (valore tra 0 e "
    "l''importo, percentuale tra 0 e 100)");

const QString selfLinkMessage = QStringLiteral("Un prodotto non può essere collegato a se stesso");

// Links of a product to itself had no meaning; they go, and the others close ranks.
void removeSelfLinks(Session &session)
{
    const DataSet owners = session.query(QStringLiteral(
        "SELECT DISTINCT idProdotto FROM Prod_Collegati WHERE idProdotto = idProdCollegato"));
    session.execute(
        QStringLiteral("DELETE FROM Prod_Collegati WHERE idProdotto = idProdCollegato"));
    for (int o = 0; o < owners.rowCount(); ++o) {
        const QVariant product = owners.value(o, 0);
        const DataSet links = session.query(
            QStringLiteral("SELECT idProdCollegato FROM Prod_Collegati WHERE idProdotto = ? "
                           "ORDER BY nuOrdineCollegamento, idProdCollegato"),
            {product});
        for (int r = 0; r < links.rowCount(); ++r)
            session.execute(QStringLiteral("UPDATE Prod_Collegati SET nuOrdineCollegamento = ? "
                                           "WHERE idProdotto = ? AND idProdCollegato = ?"),
                            {r + 1, product, links.value(r, 0)});
    }
}

} // namespace

void applySchema002(Session &session)
{
    removeSelfLinks(session);
    if (Dialect::of(session).isSQLite()) {
        for (const char *event : {"INSERT", "UPDATE"}) {
            const QString when = QString::fromLatin1(event);
            session.execute(QStringLiteral("CREATE TRIGGER TR_Prod_Listini_Importi_%1 BEFORE %1 "
                                           "ON Prod_Listini WHEN %2 BEGIN SELECT RAISE(ABORT, "
                                           "'%3'); END")
                                .arg(when, badAmounts.arg(QStringLiteral("NEW.")), amountsMessage));
            session.execute(QStringLiteral("CREATE TRIGGER TR_Prod_Collegati_SeStesso_%1 BEFORE "
                                           "%1 ON Prod_Collegati WHEN NEW.idProdotto = "
                                           "NEW.idProdCollegato BEGIN SELECT RAISE(ABORT, '%2'); "
                                           "END")
                                .arg(when, selfLinkMessage));
        }
        return;
    }
    session.execute(
        QStringLiteral("ALTER TABLE Prod_Listini ADD CONSTRAINT CK_Prod_Listini_Importi "
                       "CHECK (NOT (%1)) NOT VALID")
            .arg(badAmounts.arg(QString())));
    session.execute(QStringLiteral("ALTER TABLE Prod_Collegati ADD CONSTRAINT "
                                   "CK_Prod_Collegati_SeStesso CHECK (idProdotto <> "
                                   "idProdCollegato)"));
}

} // namespace qv::server
