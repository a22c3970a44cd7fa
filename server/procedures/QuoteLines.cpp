// Procedures of the lines of a quote: the lines with their product, the editable line,
// the product picker's search, adding a product with its own copy of the description,
// removing and moving lines (positions stay 1..n without gaps) and the change of a line's
// price list. Every change refuses a blocked quote.
//
// A line's copy of the description holds what the line may change: one value row per
// sheet item (the price list's value, or none), and the sub-paragraph descriptions and
// quantities its price list sets. Node states are written only when the operator changes
// one; the rest is read from the product.

#include "QuoteRules.h"

#include <DbError.h>
#include <Routines.h>
#include <algorithm>

namespace qv::server::procedures {

namespace {

using namespace quotes;

QVariant nullValue(QMetaType::Type type)
{
    return QVariant(QMetaType(type));
}

const QString productText =
    QStringLiteral("COALESCE(p.txCodProdotto || ' - ', '') || p.txDescProdotto");

// ---- The lines ------------------------------------------------------------------------

DataSet lines(const ProcContext &ctx, const QString &quote)
{
    return ctx.query(
        QStringLiteral("SELECT d.idPreventivoDet, d.nuOrdinamento, d.idProdotto, p.txCodProdotto, "
                       "p.txDescProdotto, i.imgPreview AS imgCopertina, d.idProdListino, "
                       "d.txCodListino, d.txDescListino, d.vlListino, d.nuMaxPercSconto, "
                       "d.vlMaxSconto, d.vlImporto, d.nuQuantita, d.flAccessorio, d.flServizio, "
                       "p.flDocumentazione, d.flDocInFondo, d.flProdottoAttivo, d.txUtenteMod, "
                       "d.dtMod FROM Preventivo_Dettaglio d JOIN Prodotti p ON p.idProdotto = "
                       "d.idProdotto LEFT JOIN Images_Preview i ON i.idImage = p.idProdotto "
                       "WHERE d.idPreventivo = ? ORDER BY d.nuOrdinamento, d.idPreventivoDet"),
        {quote});
}

QList<DataSet> estraiProdottiInPreventivo(ProcContext &ctx)
{
    return {lines(ctx, ctx.args.at(0).toText())};
}

// Only the columns a line is edited in; the product, the quote and the position change
// through procedures.
QList<DataSet> datiPreventivoDet(ProcContext &ctx)
{
    // Read inside a saving transaction, the row is about to be posted: its quote is locked
    // first, as every procedure on the quote's lines locks it first, so that a workstation
    // posting a line and another removing the quote or adding a line take the two rows in
    // the same order instead of each waiting for the other's (PostgreSQL ends one of them
    // as a deadlock). SQLite lets one writer in at a time.
    if (ctx.session.inTransaction() && !dialect(ctx).isSQLite())
        ctx.query(QStringLiteral("SELECT q.idPreventivo FROM Preventivi q JOIN "
                                 "Preventivo_Dettaglio d ON d.idPreventivo = q.idPreventivo WHERE "
                                 "d.idPreventivoDet = ? FOR UPDATE OF q"),
                  {ctx.args.at(0).toText()});
    return {ctx.query(QStringLiteral("SELECT idPreventivoDet, idProdListino, txCodListino, "
                                     "txDescListino, vlListino, nuMaxPercSconto, vlMaxSconto, "
                                     "vlImporto, nuQuantita, flAccessorio, flServizio, "
                                     "flDocInFondo, flProdottoAttivo, txUtenteMod, dtMod FROM "
                                     "Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                      {ctx.args.at(0).toText()})};
}

// Positions 1..n in their order, for lines whose position is off (after a removal or a
// move the single shift before leaves none).
void renumber(const ProcContext &ctx, const QString &quote, const QString &oper)
{
    const DataSet rows = ctx.query(QStringLiteral("SELECT idPreventivoDet, nuOrdinamento FROM "
                                                  "Preventivo_Dettaglio WHERE idPreventivo = ? "
                                                  "ORDER BY nuOrdinamento, idPreventivoDet"),
                                   {quote});
    for (int r = 0; r < rows.rowCount(); ++r)
        if (rows.value(r, 1).toInt() != r + 1)
            ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET nuOrdinamento = ?, "
                                       "txUtenteMod = ?, dtMod = %1 WHERE idPreventivoDet = ?")
                            .arg(dialect(ctx).now()),
                        {r + 1, oper, rows.value(r, 0)});
}

int positionOf(const ProcContext &ctx,
               const QString &quote,
               const QString &line,
               const QString &procedure)
{
    const DataSet row = ctx.query(QStringLiteral("SELECT nuOrdinamento FROM Preventivo_Dettaglio "
                                                 "WHERE idPreventivoDet = ? AND idPreventivo = ?"),
                                  {line, quote});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: il prodotto non è più nel preventivo").arg(procedure));
    return row.value(0, 0).toInt();
}

// DelPreventivoDettaglio quote, line, position, operator: the line goes with its copy of
// the description; the line is found by its id, the position only tells the grid's row.
QList<DataSet> delPreventivoDettaglio(ProcContext &ctx)
{
    const QString quote = ctx.args.at(0).toText();
    const QString line = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(3).toText();
    requireUnblocked(lockQuote(ctx, quote, QStringLiteral("DelPreventivoDettaglio")));
    const int position = positionOf(ctx, quote, line, QStringLiteral("DelPreventivoDettaglio"));
    ctx.execute(QStringLiteral("DELETE FROM Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                {line});
    ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET nuOrdinamento = nuOrdinamento - "
                               "1, txUtenteMod = ?, dtMod = %1 WHERE idPreventivo = ? AND "
                               "nuOrdinamento > ?")
                    .arg(dialect(ctx).now()),
                {oper, quote, position});
    renumber(ctx, quote, oper);
    return {lines(ctx, quote)};
}

// MovePreventivoDettaglio quote, line, old position, new position, operator. A new
// position beyond the ends puts the line first or last.
QList<DataSet> movePreventivoDettaglio(ProcContext &ctx)
{
    const QString quote = ctx.args.at(0).toText();
    const QString line = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(4).toText();
    requireUnblocked(lockQuote(ctx, quote, QStringLiteral("MovePreventivoDettaglio")));
    renumber(ctx, quote, oper);
    const int from = positionOf(ctx, quote, line, QStringLiteral("MovePreventivoDettaglio"));
    const int count = ctx.query(QStringLiteral("SELECT COUNT(*) FROM Preventivo_Dettaglio WHERE "
                                               "idPreventivo = ?"),
                                {quote})
                          .value(0, 0)
                          .toInt();
    const int to = int(std::clamp<qint64>(ctx.args.at(3).toInteger(), 1, std::max(count, 1)));
    if (from != to) {
        const Dialect d = dialect(ctx);
        ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET nuOrdinamento = nuOrdinamento "
                                   "%1 1, txUtenteMod = ?, dtMod = %2 WHERE idPreventivo = ? AND "
                                   "nuOrdinamento BETWEEN ? AND ?")
                        .arg(to < from ? QStringLiteral("+") : QStringLiteral("-"), d.now()),
                    {oper, quote, std::min(from, to), std::max(from, to)});
        ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET nuOrdinamento = ?, "
                                   "txUtenteMod = ?, dtMod = %1 WHERE idPreventivoDet = ?")
                        .arg(d.now()),
                    {to, oper, line});
    }
    return {lines(ctx, quote)};
}

// ---- The product picker ---------------------------------------------------------------

// EstraiProdottiForPreventivo 0: the three sets' columns. EstraiProdottiForPreventivo 1,
// code, words, mode, products, accessories, documentations: active products (code anywhere
// in the code, every word or any word in the product's or supplier's description, without
// case), the active products linked to them and their active price lists. A linked
// product is proposed with the link's price list while it is active, else with its own
// highest one (documentation: none).
QList<DataSet> estraiProdottiForPreventivo(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &a = ctx.args;
    QStringList where = {QStringLiteral("p.flProdottoAttivo = 1")};
    QVariantList params;
    if (a.at(0).toInteger() == 0) {
        if (a.size() != 1)
            refuse(QStringLiteral("EstraiProdottiForPreventivo: la forma 0 non vuole altri "
                                  "argomenti"));
        where << QStringLiteral("1 = 0");
    } else if (a.at(0).toInteger() != 1 || a.size() != 7) {
        refuse(QStringLiteral("EstraiProdottiForPreventivo: la ricerca vuole 7 argomenti"));
    } else {
        if (!a.at(1).isNull() && !a.at(1).toText().isEmpty()) {
            where << d.ciLike(QStringLiteral("p.txCodProdotto"));
            params << Dialect::containsPattern(a.at(1).toText());
        }
        if (!a.at(2).isNull()) {
            const qint64 mode = a.at(3).isNull() ? 0 : a.at(3).toInteger();
            if (mode != 0 && mode != 1)
                refuse(QStringLiteral("EstraiProdottiForPreventivo: modo di ricerca %1 non "
                                      "valido")
                           .arg(mode));
            QStringList matches;
            for (const QString &word : a.at(2).toText().split(u' ', Qt::SkipEmptyParts)) {
                matches << QStringLiteral("(%1 OR %2)")
                               .arg(d.ciLike(QStringLiteral("p.txDescProdotto")),
                                    d.ciLike(QStringLiteral("f.txDescFornitore")));
                params << Dialect::containsPattern(word) << Dialect::containsPattern(word);
            }
            if (!matches.isEmpty())
                where << u'(' +
                             matches.join(mode == 0 ? QStringLiteral(" AND ")
                                                    : QStringLiteral(" OR ")) +
                             u')';
        }
        QStringList kinds;
        if (a.at(4).toFlag())
            kinds << QStringLiteral("(p.flAccessorio = 0 AND p.flDocumentazione = 0)");
        if (a.at(5).toFlag())
            kinds << QStringLiteral("p.flAccessorio = 1");
        if (a.at(6).toFlag())
            kinds << QStringLiteral("p.flDocumentazione = 1");
        where << (kinds.isEmpty() ? QStringLiteral("1 = 0")
                                  : u'(' + kinds.join(QStringLiteral(" OR ")) + u')');
    }
    const QString listed =
        QStringLiteral("SELECT p.idProdotto FROM Prodotti p LEFT JOIN Fornitori f ON "
                       "f.idFornitore = p.idFornitore WHERE %1")
            .arg(where.join(QStringLiteral(" AND ")));
    const QString latest =
        d.isSQLite() ? QStringLiteral("NULLIF(MAX(COALESCE(p.dtIn, ''), COALESCE(p.dtMod, '')), "
                                      "'')")
                     : QStringLiteral("GREATEST(p.dtIn, p.dtMod)");
    DataSet products = ctx.query(
        QStringLiteral("SELECT p.idProdotto, %1 AS txProdotto, p.txDescProdotto, %2 AS "
                       "dtMaxOperation, p.flAccessorio, p.flDocumentazione FROM Prodotti p "
                       "WHERE p.idProdotto IN (%3) ORDER BY p.txDescProdotto, p.idProdotto")
            .arg(productText, latest, listed),
        params);
    const QString activeList =
        QStringLiteral("SELECT l.idProdListino FROM Prod_Listini l WHERE l.dtCanc IS NULL AND "
                       "l.idProdotto = %1");
    DataSet linked = ctx.query(
        QStringLiteral(
            "SELECT k.idProdotto, k.idProdCollegato, k.nuOrdineCollegamento, %1 AS txProdotto, "
            "p.flAccessorio, p.flDocumentazione, CASE WHEN p.flDocumentazione = 1 THEN NULL "
            "WHEN k.idProdListino IN (%2) THEN k.idProdListino ELSE (%2 ORDER BY l.vlListino "
            "DESC, l.idProdListino LIMIT 1) END AS idProdListino, CAST(COALESCE(k.nuQuantita, "
            "1) AS %3) AS nuQuantita, 0 AS flImportaInPrev FROM Prod_Collegati k JOIN Prodotti "
            "p ON p.idProdotto = k.idProdCollegato WHERE p.flProdottoAttivo = 1 AND "
            "k.idProdotto IN (%4) ORDER BY k.idProdotto, k.nuOrdineCollegamento")
            .arg(productText,
                 activeList.arg(QStringLiteral("k.idProdCollegato")),
                 d.columnType(ColumnKind::Real),
                 listed),
        params);
    DataSet lists = ctx.query(
        QStringLiteral("SELECT l.idProdotto, l.idProdListino, l.txCodListino, l.txDescListino, "
                       "l.vlListino, l.nuMaxPercSconto, l.vlMaxSconto FROM Prod_Listini l WHERE "
                       "l.dtCanc IS NULL AND l.idProdotto IN (%1) ORDER BY l.idProdotto, "
                       "l.vlListino DESC")
            .arg(listed),
        params);
    return {products, linked, lists};
}

// ---- Adding a product -----------------------------------------------------------------

struct ListValues
{
    QVariant id = nullValue(QMetaType::QString);
    QVariant code = nullValue(QMetaType::QString);
    QVariant description = nullValue(QMetaType::QString);
    QVariant amount = nullValue(QMetaType::Double);
    QVariant maxPercent = nullValue(QMetaType::Double);
    QVariant maxValue = nullValue(QMetaType::Double);
};

// The list of `product` as a line copies it; code and description only when the product
// has more than one list, as the lines show them.
ListValues readListForLine(const ProcContext &ctx,
                           const QString &list,
                           const QString &product,
                           const QString &procedure)
{
    const DataSet row = ctx.query(
        QStringLiteral("SELECT l.txCodListino, l.txDescListino, l.vlListino, l.nuMaxPercSconto, "
                       "l.vlMaxSconto, l.dtCanc, (SELECT COUNT(*) FROM Prod_Listini c WHERE "
                       "c.idProdotto = l.idProdotto) FROM Prod_Listini l WHERE l.idProdListino "
                       "= ? AND l.idProdotto = ?"),
        {list, product});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: il listino %2 non è del prodotto").arg(procedure, list));
    if (!row.value(0, 5).isNull())
        refuse(QStringLiteral("Il listino scelto non è più attivo."));
    ListValues v;
    v.id = list;
    if (row.value(0, 6).toLongLong() > 1) {
        v.code = row.value(0, 0);
        v.description = row.value(0, 1);
    }
    v.amount = cents(row.value(0, 2));
    v.maxPercent = cents(row.value(0, 3));
    v.maxValue = cents(row.value(0, 4));
    return v;
}

// The line's own sheet values (one row per item of the product, with the list's value)
// and the sub-paragraphs the list describes its own way: two statements whatever the size
// of the description.
void copyDescription(const ProcContext &ctx,
                     const QString &line,
                     const QString &product,
                     const QVariant &list,
                     const QString &oper)
{
    const Dialect d = dialect(ctx);
    ctx.execute(QStringLiteral("INSERT INTO PrevDet_Scheda_Valori (idPreventivoDet, "
                               "idSchedaProdotto, idVoceScheda, txValoreVoceScheda, txUtenteIn, "
                               "dtIn) SELECT ?, v.idSchedaProdotto, v.idVoceScheda, "
                               "k.txValoreVoceScheda, ?, %1 FROM Prod_Schede_Voci v JOIN "
                               "Prod_Schede s ON s.idSchedaProdotto = v.idSchedaProdotto LEFT JOIN "
                               "Prod_List_Scheda_Valori k ON k.idVoceScheda = v.idVoceScheda AND "
                               "k.idProdListino = ? WHERE s.idProdotto = ?")
                    .arg(d.now()),
                {line, oper, list, product});
    if (list.isNull())
        return;
    // The line's row overrides the product's on/off state too, so it starts from it: a
    // sub-paragraph the product switched off stays off though the list gives it a quantity.
    ctx.execute(QStringLiteral("INSERT INTO PrevDet_Comp_Parti (idPreventivoDet, idParteComp, "
                               "txDescParteComp, nuQuantitaParte, flAttivo, txUtenteIn, dtIn) "
                               "SELECT ?, k.idParteComp, k.txDescParteComp, k.nuQuantitaParte, "
                               "p.flParteCompAttiva, ?, %1 FROM Prod_List_Parte_Quantita k JOIN "
                               "Prod_Comp_Parti p ON p.idParteComp = k.idParteComp WHERE "
                               "k.idProdListino = ? AND NOT EXISTS (SELECT 1 FROM "
                               "PrevDet_Comp_Parti x WHERE x.idPreventivoDet = ? AND "
                               "x.idParteComp = k.idParteComp)")
                    .arg(d.now()),
                {line, oper, list, line});
}

// AddProdottoToPreventivo quote, new line, product, list or NULL, quantity, linked flag,
// operator: the line goes last, of the product's kind, with the list's amount as its
// amount (none without a list).
QList<DataSet> addProdottoToPreventivo(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &a = ctx.args;
    const QString procedure = QStringLiteral("AddProdottoToPreventivo");
    const QString quote = a.at(0).toText();
    const QString line = a.at(1).toText();
    const QString product = a.at(2).toText();
    const QString list = a.at(3).isNull() ? QString() : a.at(3).toText().trimmed();
    const double quantity = RoundDecimals(2, a.at(4).toNumber());
    const QString oper = a.at(6).toText();
    if (!(quantity > 0))
        refuse(QStringLiteral("La quantità deve essere maggiore di zero."));
    requireUnblocked(lockQuote(ctx, quote, procedure));
    if (line.trimmed().isEmpty() ||
        ctx.query(QStringLiteral("SELECT 1 FROM Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                  {line})
                .rowCount() > 0)
        refuse(QStringLiteral("%1: la riga %2 esiste già").arg(procedure, line));
    const DataSet p = ctx.query(QStringLiteral("SELECT flAccessorio, flProdottoAttivo, "
                                               "flDocumentazione FROM Prodotti WHERE "
                                               "idProdotto = ?"),
                                {product});
    if (p.rowCount() == 0)
        refuse(QStringLiteral("%1: prodotto %2 non trovato").arg(procedure, product));
    if (p.value(0, 1).toInt() == 0)
        refuse(QStringLiteral("Il prodotto non è attivo: non può essere aggiunto al "
                              "preventivo."));
    const ListValues v =
        list.isEmpty() ? ListValues() : readListForLine(ctx, list, product, procedure);
    const int position = ctx.query(QStringLiteral("SELECT COALESCE(MAX(nuOrdinamento), 0) + 1 "
                                                  "FROM Preventivo_Dettaglio WHERE "
                                                  "idPreventivo = ?"),
                                   {quote})
                             .value(0, 0)
                             .toInt();
    ctx.execute(QStringLiteral("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, "
                               "nuOrdinamento, idProdotto, idProdListino, txCodListino, "
                               "txDescListino, vlListino, nuMaxPercSconto, vlMaxSconto, "
                               "vlImporto, nuQuantita, flAccessorio, flServizio, flDocInFondo, "
                               "flProdottoAttivo, txUtenteIn, dtIn) VALUES (?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, 0, 0, 1, ?, %1)")
                    .arg(d.now()),
                {line,
                 quote,
                 position,
                 product,
                 v.id,
                 v.code,
                 v.description,
                 v.amount,
                 v.maxPercent,
                 v.maxValue,
                 v.amount,
                 quantity,
                 p.value(0, 0).toInt(),
                 oper});
    copyDescription(ctx, line, product, v.id, oper);
    return {};
}

// UpdateChangeOfListino line, list or '', operator: after the line's list columns were
// posted, in the same transaction. The line's sheet values and sub-paragraph descriptions
// and quantities start again from the new list (or from the product without one); which
// parts the line shows stays as the operator set it.
QList<DataSet> updateChangeOfListino(ProcContext &ctx)
{
    const QString line = ctx.args.at(0).toText();
    const QString list = ctx.args.at(1).toText().trimmed();
    const QString oper = ctx.args.at(2).toText();
    const QString procedure = QStringLiteral("UpdateChangeOfListino");
    const DataSet row = ctx.query(QStringLiteral("SELECT idPreventivo, idProdotto FROM "
                                                 "Preventivo_Dettaglio WHERE idPreventivoDet = ?"),
                                  {line});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: riga di preventivo %2 non trovata").arg(procedure, line));
    requireUnblocked(lockQuote(ctx, row.value(0, 0).toString(), procedure));
    const QString product = row.value(0, 1).toString();
    if (!list.isEmpty() &&
        ctx.query(QStringLiteral("SELECT 1 FROM Prod_Listini WHERE idProdListino = ? AND "
                                 "idProdotto = ?"),
                  {list, product})
                .rowCount() == 0)
        refuse(QStringLiteral("%1: il listino %2 non è del prodotto").arg(procedure, list));
    ctx.execute(QStringLiteral("DELETE FROM PrevDet_Scheda_Valori WHERE idPreventivoDet = ?"),
                {line});
    ctx.execute(QStringLiteral("UPDATE PrevDet_Comp_Parti SET txDescParteComp = NULL, "
                               "nuQuantitaParte = NULL, txUtenteMod = ?, dtMod = %1 WHERE "
                               "idPreventivoDet = ?")
                    .arg(dialect(ctx).now()),
                {oper, line});
    const QVariant listValue = list.isEmpty() ? nullValue(QMetaType::QString) : QVariant(list);
    if (!list.isEmpty())
        ctx.execute(QStringLiteral("UPDATE PrevDet_Comp_Parti SET txDescParteComp = (SELECT "
                                   "k.txDescParteComp FROM Prod_List_Parte_Quantita k WHERE "
                                   "k.idProdListino = ? AND k.idParteComp = "
                                   "PrevDet_Comp_Parti.idParteComp), nuQuantitaParte = (SELECT "
                                   "k.nuQuantitaParte FROM Prod_List_Parte_Quantita k WHERE "
                                   "k.idProdListino = ? AND k.idParteComp = "
                                   "PrevDet_Comp_Parti.idParteComp) WHERE idPreventivoDet = ?"),
                    {list, list, line});
    copyDescription(ctx, line, product, listValue, oper);
    return {};
}

} // namespace

void registerQuoteLines()
{
    registerColumnNames({QStringLiteral("imgCopertina"),
                         QStringLiteral("txProdotto"),
                         QStringLiteral("idProdCollegato"),
                         QStringLiteral("flImportaInPrev")});
    add({.name = QStringLiteral("EstraiProdottiInPreventivo"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &estraiProdottiInPreventivo,
         .readOnly = true});
    add({.name = QStringLiteral("DatiPreventivoDet"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiPreventivoDet,
         .editableTable = QStringLiteral("Preventivo_Dettaglio"),
         .editableKey = QStringLiteral("idPreventivoDet"),
         .readOnly = true});
    add({.name = QStringLiteral("EstraiProdottiForPreventivo"),
         .minArgs = 1,
         .maxArgs = 7,
         .body = &estraiProdottiForPreventivo,
         .readOnly = true});
    add({.name = QStringLiteral("AddProdottoToPreventivo"),
         .minArgs = 7,
         .maxArgs = 7,
         .body = &addProdottoToPreventivo});
    add({.name = QStringLiteral("DelPreventivoDettaglio"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &delPreventivoDettaglio});
    add({.name = QStringLiteral("MovePreventivoDettaglio"),
         .minArgs = 5,
         .maxArgs = 5,
         .body = &movePreventivoDettaglio});
    add({.name = QStringLiteral("UpdateChangeOfListino"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &updateChangeOfListino});
}

} // namespace qv::server::procedures
