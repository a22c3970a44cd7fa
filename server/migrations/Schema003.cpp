// Quotes guarded by the database itself. The header and the lines are posted by the windows
// as editable rows that no procedure sees first, so the rules that keep a sent quote as it
// was sent live here: a blocked quote's business columns and its lines don't change, and
// a quote's number, once given, is never rewritten. The folder, PDF name and web link stay
// writable on a blocked quote (they are filed after blocking). PostgreSQL gets trigger
// functions and checks, SQLite triggers with the same conditions.

#include "Migrations.h"

namespace qv::server {

namespace {

// Columns a blocked quote keeps as they are.
const QStringList frozenHeaderColumns = {QStringLiteral("idCliente"),
                                         QStringLiteral("txDescOggetto"),
                                         QStringLiteral("flScadenzaFissa"),
                                         QStringLiteral("nuGGScadDalBlocco"),
                                         QStringLiteral("txNotePreventivo")};
// Columns SetNewPreventivo, ClonePreventivo and RevisionePreventivo give once.
const QStringList numberColumns = {QStringLiteral("nuAnnoPreventivo"),
                                   QStringLiteral("nuPreventivo"),
                                   QStringLiteral("nuRevisione"),
                                   QStringLiteral("dtPreventivo"),
                                   QStringLiteral("txNuPreventivo")};

const QString blockedMessage =
    QStringLiteral("Il preventivo è bloccato, non è possibile modificarlo.");
const QString blockedLinesMessage =
    QStringLiteral("Il preventivo è bloccato, non è possibile modificarne i prodotti.");
const QString numberMessage = QStringLiteral("Il numero di un preventivo non può essere cambiato.");

// "OLD.a IS DISTINCT FROM NEW.a OR …" in the engine's spelling.
QString anyChanged(const QStringList &columns, bool sqlite)
{
    QStringList parts;
    for (const QString &c : columns)
        parts << (sqlite ? QStringLiteral("OLD.%1 IS NOT NEW.%1")
                         : QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1"))
                     .arg(c);
    return parts.join(QStringLiteral(" OR "));
}

QString sqlText(const QString &text)
{
    return QStringLiteral("'") + QString(text).replace(u'\'', QStringLiteral("''")) +
           QStringLiteral("'");
}

void applySQLite(Session &session)
{
    // The expiry date is part of a blocked quote only while it stays blocked; blocking and
    // unblocking set and clear it themselves.
    const QString headerFrozen =
        QStringLiteral("OLD.flBloccato = 1 AND NEW.flBloccato = 1 AND (%1 OR OLD.dtScadenza IS "
                       "NOT NEW.dtScadenza)")
            .arg(anyChanged(frozenHeaderColumns, true));
    session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivi_Bloccato BEFORE UPDATE ON "
                                   "Preventivi WHEN %1 BEGIN SELECT RAISE(ABORT, %2); END")
                        .arg(headerFrozen, sqlText(blockedMessage)));
    session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivi_Numero BEFORE UPDATE ON "
                                   "Preventivi WHEN OLD.nuPreventivo IS NOT NULL AND (%1) BEGIN "
                                   "SELECT RAISE(ABORT, %2); END")
                        .arg(anyChanged(numberColumns, true), sqlText(numberMessage)));
    const QString quoteBlocked = QStringLiteral(
        "EXISTS (SELECT 1 FROM Preventivi q WHERE q.idPreventivo = %1.idPreventivo AND "
        "q.flBloccato = 1)");
    session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivo_Dettaglio_Bloccato_UPDATE "
                                   "BEFORE UPDATE ON Preventivo_Dettaglio WHEN %1 OR %2 BEGIN "
                                   "SELECT RAISE(ABORT, %3); END")
                        .arg(quoteBlocked.arg(QStringLiteral("OLD")),
                             quoteBlocked.arg(QStringLiteral("NEW")),
                             sqlText(blockedLinesMessage)));
    session.execute(
        QStringLiteral("CREATE TRIGGER TR_Preventivo_Dettaglio_Bloccato_DELETE "
                       "BEFORE DELETE ON Preventivo_Dettaglio WHEN %1 BEGIN SELECT "
                       "RAISE(ABORT, %2); END")
            .arg(quoteBlocked.arg(QStringLiteral("OLD")), sqlText(blockedLinesMessage)));
    for (const char *event : {"INSERT", "UPDATE"}) {
        session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivo_Dettaglio_Quantita_%1 "
                                       "BEFORE %1 ON Preventivo_Dettaglio WHEN NEW.nuQuantita IS "
                                       "NULL OR NEW.nuQuantita <= 0 BEGIN SELECT RAISE(ABORT, "
                                       "'La quantità deve essere maggiore di zero.'); END")
                            .arg(QLatin1String(event)));
        session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivi_Giorni_%1 BEFORE %1 ON "
                                       "Preventivi WHEN NEW.nuGGScadDalBlocco < 0 BEGIN SELECT "
                                       "RAISE(ABORT, 'I giorni di validità non possono essere "
                                       "negativi.'); END")
                            .arg(QLatin1String(event)));
    }
}

void applyPostgreSQL(Session &session)
{
    session.execute(
        QStringLiteral("CREATE FUNCTION qv_preventivi_guard() RETURNS trigger LANGUAGE plpgsql "
                       "AS $$ BEGIN "
                       "IF OLD.nuPreventivo IS NOT NULL AND (%1) THEN RAISE EXCEPTION %2; END IF; "
                       "IF OLD.flBloccato = 1 AND NEW.flBloccato = 1 AND (%3 OR OLD.dtScadenza "
                       "IS DISTINCT FROM NEW.dtScadenza) THEN RAISE EXCEPTION %4; END IF; "
                       "RETURN NEW; END $$")
            .arg(anyChanged(numberColumns, false),
                 sqlText(numberMessage),
                 anyChanged(frozenHeaderColumns, false),
                 sqlText(blockedMessage)));
    session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivi_Guard BEFORE UPDATE ON "
                                   "Preventivi FOR EACH ROW EXECUTE FUNCTION "
                                   "qv_preventivi_guard()"));
    session.execute(
        QStringLiteral("CREATE FUNCTION qv_preventivo_dettaglio_guard() RETURNS trigger "
                       "LANGUAGE plpgsql AS $$ BEGIN "
                       "IF EXISTS (SELECT 1 FROM Preventivi q WHERE q.flBloccato = 1 AND "
                       "q.idPreventivo IN (OLD.idPreventivo, CASE WHEN TG_OP = 'UPDATE' THEN "
                       "NEW.idPreventivo END)) THEN RAISE EXCEPTION %1; END IF; "
                       "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
            .arg(sqlText(blockedLinesMessage)));
    session.execute(QStringLiteral("CREATE TRIGGER TR_Preventivo_Dettaglio_Guard BEFORE UPDATE "
                                   "OR DELETE ON Preventivo_Dettaglio FOR EACH ROW EXECUTE "
                                   "FUNCTION qv_preventivo_dettaglio_guard()"));
    session.execute(QStringLiteral("ALTER TABLE Preventivo_Dettaglio ADD CONSTRAINT "
                                   "CK_Preventivo_Dettaglio_Quantita CHECK (nuQuantita IS NOT "
                                   "NULL AND nuQuantita > 0) NOT VALID"));
    session.execute(QStringLiteral("ALTER TABLE Preventivi ADD CONSTRAINT CK_Preventivi_Giorni "
                                   "CHECK (nuGGScadDalBlocco >= 0) NOT VALID"));
}

} // namespace

void applySchema003(Session &session)
{
    if (Dialect::of(session).isSQLite())
        applySQLite(session);
    else
        applyPostgreSQL(session);
}

} // namespace qv::server
