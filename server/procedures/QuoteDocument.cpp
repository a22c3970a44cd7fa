// Procedures of a quote line's own description (the sub-paragraph texts and quantities and
// the sheet values the line sets for itself) and of the quote document.
//
// The line copies have no blocked-quote trigger: every procedure that writes them, or that
// opens them for editing, refuses a blocked quote itself, under the quote's row lock.

#include "Procedures.h"
#include "QuoteRules.h"

#include <DbError.h>
#include <Routines.h>

namespace qv::server::procedures {

namespace {

using quotes::lockQuote;
using quotes::readQuote;
using quotes::refuse;
using quotes::requireUnblocked;

struct QuoteLine
{
    QString id;
    QString quote;
    QString product;
    QVariant list;
};

QuoteLine readLine(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    const DataSet row = ctx.query(QStringLiteral("SELECT idPreventivo, idProdotto, idProdListino "
                                                 "FROM Preventivo_Dettaglio WHERE "
                                                 "idPreventivoDet = ?"),
                                  {id});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: riga di preventivo %2 non trovata").arg(procedure, id));
    return {id, row.value(0, 0).toString(), row.value(0, 1).toString(), row.value(0, 2)};
}

// The line, its quote locked until the transaction ends and known not to be blocked.
QuoteLine lineForChange(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    const QuoteLine line = readLine(ctx, id, procedure);
    requireUnblocked(lockQuote(ctx, line.quote, procedure));
    return line;
}

void requirePartOfProduct(const ProcContext &ctx,
                          const QString &procedure,
                          const QuoteLine &line,
                          const QString &part)
{
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Comp_Parti t JOIN Prod_Componenti c ON "
                                 "c.idCompProdotto = t.idCompProdotto WHERE t.idParteComp = ? "
                                 "AND c.idProdotto = ?"),
                  {part, line.product})
            .rowCount() == 0)
        refuse(QStringLiteral("%1: sottoparagrafo %2 non trovato nel prodotto della riga")
                   .arg(procedure, part));
}

void requireSheetOfProduct(const ProcContext &ctx,
                           const QString &procedure,
                           const QuoteLine &line,
                           const QString &sheet)
{
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Schede WHERE idSchedaProdotto = ? AND "
                                 "idProdotto = ?"),
                  {sheet, line.product})
            .rowCount() == 0)
        refuse(QStringLiteral("%1: scheda %2 non trovata nel prodotto della riga")
                   .arg(procedure, sheet));
}

// ---- Sub-paragraphs of a line -----------------------------------------------------------

// What the line shows: its own text and quantity, else its price list's, else the
// product's, the same order the line's description reads them in.
QList<DataSet> datiPrevDetParteComp(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("DatiPrevDetParteComp");
    const QuoteLine line = readLine(ctx, ctx.args.at(0).toText(), procedure);
    const QString part = ctx.args.at(1).toText();
    requirePartOfProduct(ctx, procedure, line, part);
    return {ctx.query(
        QStringLiteral("SELECT COALESCE(n.txDescParteComp, k.txDescParteComp, "
                       "t.txDescParteComp) AS txDescParteComp, COALESCE(n.nuQuantitaParte, "
                       "k.nuQuantitaParte, t.nuQuantitaParte, 0) AS nuQuantitaParte FROM "
                       "Prod_Comp_Parti t LEFT JOIN PrevDet_Comp_Parti n ON n.idParteComp = "
                       "t.idParteComp AND n.idPreventivoDet = ? LEFT JOIN "
                       "Prod_List_Parte_Quantita k ON k.idParteComp = t.idParteComp AND "
                       "k.idProdListino = ? WHERE t.idParteComp = ?"),
        {line.id, line.list, part})};
}

// UpdatePrevDetParte line, sub-paragraph, description, quantity as typed, '' (unused),
// operator. A row made here keeps the enabled state the line showed until now.
QList<DataSet> updatePrevDetParte(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString procedure = QStringLiteral("UpdatePrevDetParte");
    const QString description = ctx.args.at(2).toText().trimmed();
    const qint64 quantity = ctx.args.at(3).toInteger();
    const QString oper = ctx.args.at(5).toText();
    if (quantity < 0)
        refuse(QStringLiteral("La quantità non può essere negativa."));
    const QuoteLine line = lineForChange(ctx, ctx.args.at(0).toText(), procedure);
    const QString part = ctx.args.at(1).toText();
    requirePartOfProduct(ctx, procedure, line, part);
    const QVariant text =
        description.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(description);
    const int changed = ctx.execute(
        QStringLiteral("UPDATE PrevDet_Comp_Parti SET txDescParteComp = ?, nuQuantitaParte = ?, "
                       "txUtenteMod = ?, dtMod = %1 WHERE idPreventivoDet = ? AND idParteComp = ?")
            .arg(d.now()),
        {text, quantity, oper, line.id, part});
    if (changed == 0)
        ctx.execute(QStringLiteral("INSERT INTO PrevDet_Comp_Parti (idPreventivoDet, idParteComp, "
                                   "txDescParteComp, nuQuantitaParte, flAttivo, txUtenteIn, dtIn) "
                                   "SELECT ?, idParteComp, ?, ?, flParteCompAttiva, ?, %1 FROM "
                                   "Prod_Comp_Parti WHERE idParteComp = ?")
                        .arg(d.now()),
                    {line.id, text, quantity, oper, part});
    return {};
}

// ---- Sheet values of a line -------------------------------------------------------------

QList<DataSet> estraiPrevDetSchedaValori(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("EstraiPrevDetSchedaValori");
    const QuoteLine line = readLine(ctx, ctx.args.at(0).toText(), procedure);
    const QString sheet = ctx.args.at(1).toText();
    requireSheetOfProduct(ctx, procedure, line, sheet);
    return {ctx.query(QStringLiteral("SELECT v.idVoceScheda, v.txDescVoceScheda, "
                                     "n.txValoreVoceScheda, v.nuOrdineVoceScheda FROM "
                                     "Prod_Schede_Voci v LEFT JOIN PrevDet_Scheda_Valori n ON "
                                     "n.idVoceScheda = v.idVoceScheda AND n.idPreventivoDet = ? "
                                     "WHERE v.idSchedaProdotto = ? ORDER BY "
                                     "v.nuOrdineVoceScheda, v.idVoceScheda"),
                      {line.id, sheet})};
}

// The rows the window edits, one per item in the order of EstraiPrevDetSchedaValori so
// that grid rows and these rows correspond; items added to the product after the line was
// made get their row here, with the value of the line's price list (no operator is
// passed, so nobody is named as their author).
QList<DataSet> datiPrevDetSchedaValori(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString procedure = QStringLiteral("DatiPrevDetSchedaValori");
    const QuoteLine line = lineForChange(ctx, ctx.args.at(0).toText(), procedure);
    const QString sheet = ctx.args.at(1).toText();
    requireSheetOfProduct(ctx, procedure, line, sheet);
    ctx.execute(QStringLiteral("INSERT INTO PrevDet_Scheda_Valori (idPreventivoDet, "
                               "idSchedaProdotto, idVoceScheda, txValoreVoceScheda, txUtenteIn, "
                               "dtIn) SELECT ?, v.idSchedaProdotto, v.idVoceScheda, "
                               "k.txValoreVoceScheda, ?, %1 FROM Prod_Schede_Voci v LEFT JOIN "
                               "Prod_List_Scheda_Valori k ON k.idVoceScheda = v.idVoceScheda AND "
                               "k.idProdListino = ? WHERE v.idSchedaProdotto = ? AND NOT EXISTS "
                               "(SELECT 1 FROM PrevDet_Scheda_Valori x WHERE x.idPreventivoDet = "
                               "? AND x.idVoceScheda = v.idVoceScheda)")
                    .arg(d.now()),
                {line.id, QVariant(QMetaType(QMetaType::QString)), line.list, sheet, line.id});
    return {ctx.query(QStringLiteral("SELECT n.idPrevDetSchedaValore, n.idPreventivoDet, "
                                     "n.idSchedaProdotto, n.idVoceScheda, n.txValoreVoceScheda, "
                                     "n.txUtenteIn, n.dtIn, n.txUtenteMod, n.dtMod FROM "
                                     "PrevDet_Scheda_Valori n JOIN Prod_Schede_Voci v ON "
                                     "v.idVoceScheda = n.idVoceScheda WHERE n.idPreventivoDet = ? "
                                     "AND v.idSchedaProdotto = ? ORDER BY v.nuOrdineVoceScheda, "
                                     "v.idVoceScheda"),
                      {line.id, sheet})};
}

// ---- The document ----------------------------------------------------------------------

QList<DataSet> estraiLayouts(ProcContext &ctx)
{
    return {ctx.query(QStringLiteral("SELECT idLayout, txCodLayout, txDescLayout, txNomeReport, "
                                     "imgLayout FROM Rpt_Layout WHERE flLayoutAttivo = 1 ORDER "
                                     "BY nuOrdineLayout, txCodLayout"))};
}

// BloccaPreventivo quote, operator: after the quote's document was exported. StatoOp says
// what happened: OK_BLOCCO when blocked now, GIA_BLOCCATO when it already was (nothing
// changes, and the window then tells nothing); the row carries the expiry as it is after.
QList<DataSet> bloccaPreventivo(ProcContext &ctx)
{
    const QString procedure = QStringLiteral("BloccaPreventivo");
    const QString id = ctx.args.at(0).toText();
    const quotes::QuoteState q = lockQuote(ctx, id, procedure);
    if (!q.blocked)
        quotes::blockQuote(ctx, q, ctx.args.at(1).toText());
    return {
        ctx.query(QStringLiteral("SELECT CAST(? AS varchar(20)) AS StatoOp, flScadenzaFissa, "
                                 "nuGGScadDalBlocco, dtScadenza FROM Preventivi WHERE "
                                 "idPreventivo = ?"),
                  {q.blocked ? QStringLiteral("GIA_BLOCCATO") : QStringLiteral("OK_BLOCCO"), id})};
}

} // namespace

void registerQuoteDocument()
{
    add({.name = QStringLiteral("DatiPrevDetParteComp"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiPrevDetParteComp,
         .readOnly = true});
    add({.name = QStringLiteral("UpdatePrevDetParte"),
         .minArgs = 6,
         .maxArgs = 6,
         .body = &updatePrevDetParte});
    add({.name = QStringLiteral("EstraiPrevDetSchedaValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &estraiPrevDetSchedaValori,
         .readOnly = true});
    add({.name = QStringLiteral("DatiPrevDetSchedaValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiPrevDetSchedaValori,
         .editableTable = QStringLiteral("PrevDet_Scheda_Valori"),
         .editableKey = QStringLiteral("idPrevDetSchedaValore")});
    add({.name = QStringLiteral("EstraiLayouts"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &estraiLayouts,
         .readOnly = true});
    add({.name = QStringLiteral("BloccaPreventivo"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &bloccaPreventivo});
}

} // namespace qv::server::procedures
