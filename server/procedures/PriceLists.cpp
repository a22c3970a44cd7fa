// Procedures of the price lists of a product: the list with its flags, the editable row,
// copy, state change and deletion, the sheet values and sub-paragraph quantities a list
// sets, and the refresh of the quote lines that are still open after a list is saved.

#include "Procedures.h"

#include <DbError.h>
#include <Routines.h>
#include <cmath>

namespace qv::server::procedures {

namespace {

// Throws a DbError of kind Refused, which ends the procedure. RefreshProdListino's comment relies
// on this refusal to take the caller's save back.
[[noreturn]] void refuse(const QString &text)
{
    throw DbError(DbError::Kind::Refused, text);
}

// A QVariant typed as QString with no value, so a binding gets a NULL of text type rather than an
// untyped one.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Same as nullText, typed as double, for amount and limit columns.
QVariant nullNumber()
{
    return QVariant(QMetaType(QMetaType::Double));
}

// Rounds to cents with std::round, halves away from zero. Example: 10.456 becomes 1045.6, then
// 1046, then 10.46.
double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// Quote lines that may still change: a blocked quote has been sent as it stands, so no
// change of a price list ever reaches it. A deactivated quote can be reactivated and
// edited, so it follows like any other open one.
const QString linesOfOpenQuotes =
    QStringLiteral("SELECT d.idPreventivoDet FROM Preventivo_Dettaglio d JOIN Preventivi q ON "
                   "q.idPreventivo = d.idPreventivo WHERE d.idProdListino = ? AND "
                   "q.flBloccato = 0");

// A product with a single list shows no list code or description on its lines, one with
// several shows them.
bool hasSeveralLists(const ProcContext &ctx, const QString &product)
{
    return ctx.query(QStringLiteral("SELECT COUNT(*) FROM Prod_Listini WHERE idProdotto = ?"),
                     {product})
               .value(0, 0)
               .toLongLong() > 1;
}

// Returns NULL when the product has a single list, or when the name is NULL or blank; otherwise
// the name unchanged. Example: several lists and "  " give NULL.
QVariant shownName(const QVariant &name, bool several)
{
    return !several || name.isNull() || name.toString().trimmed().isEmpty()
               ? QVariant(QMetaType(QMetaType::QString))
               : name;
}

// When the count of a product's lists crosses that line, the open lines of all its lists
// follow; a list whose lines were just written (except) is left out.
void refreshListNames(const ProcContext &ctx,
                      const QString &product,
                      const QString &oper,
                      const QString &except = QString())
{
    const Dialect d = dialect(ctx);
    const bool several = hasSeveralLists(ctx, product);
    const DataSet lines = ctx.query(
        QStringLiteral("SELECT d.idPreventivoDet, d.txCodListino, d.txDescListino, "
                       "l.txCodListino, l.txDescListino FROM Preventivo_Dettaglio d JOIN "
                       "Preventivi q ON q.idPreventivo = d.idPreventivo JOIN Prod_Listini l ON "
                       "l.idProdListino = d.idProdListino WHERE l.idProdotto = ? AND "
                       "q.flBloccato = 0%1")
            .arg(except.isEmpty() ? QString() : QStringLiteral(" AND l.idProdListino <> ?")),
        except.isEmpty() ? QVariantList{product} : QVariantList{product, except});
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QVariant code = shownName(lines.value(r, 3), several);
        const QVariant description = shownName(lines.value(r, 4), several);
        // A line is rewritten only when its code or description differs, so lines already right
        // keep their modification stamp.
        if (code == lines.value(r, 1) && description == lines.value(r, 2))
            continue;
        ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET txCodListino = ?, "
                                   "txDescListino = ?, txUtenteMod = ?, dtMod = %1 WHERE "
                                   "idPreventivoDet = ?")
                        .arg(d.now()),
                    {code, description, oper, lines.value(r, 0)});
    }
}

// One element of a PostgreSQL array literal, quoted: a GUID holds braces.
QString arrayElement(const QString &text)
{
    // Backslashes are doubled first; otherwise the backslash added before each quote would be
    // doubled too. Example: a"b becomes "a\"b".
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// One Prod_Listini row plus its product's documentation flag. QVariant members keep NULL apart
// from 0 for the amount and the limits.
struct ListRow
{
    QString product;
    QVariant code;
    QVariant description;
    QVariant amount;
    QVariant maxValue;
    QVariant maxPercent;
    bool documentation = false;
};

// Refuses when the id is missing, so callers also use it as an existence check on a list.
ListRow readList(const ProcContext &ctx, const QString &procedure, const QString &id)
{
    const DataSet row = ctx.query(
        QStringLiteral("SELECT l.idProdotto, l.txCodListino, l.txDescListino, l.vlListino, "
                       "l.vlMaxSconto, l.nuMaxPercSconto, p.flDocumentazione FROM Prod_Listini l "
                       "JOIN Prodotti p ON p.idProdotto = l.idProdotto WHERE l.idProdListino = ?"),
        {id});
    if (row.rowCount() == 0)
        refuse(QStringLiteral("%1: listino %2 non trovato").arg(procedure, id));
    // Positional initialisation: the column order of the SELECT must stay the member order of
    // ListRow.
    return {row.value(0, 0).toString(),
            row.value(0, 1),
            row.value(0, 2),
            row.value(0, 3),
            row.value(0, 4),
            row.value(0, 5),
            row.value(0, 6).toInt() != 0};
}

// The table refuses negative amounts and limits out of range by itself; what needs the
// product is checked here, before any quote takes the values.
void checkList(const ListRow &list)
{
    // NULL limits mean no limit and pass. Example: amount 100 with a maximum discount value of 120
    // is refused, and so is a percentage of 101.
    if (list.amount.isNull())
        refuse(QStringLiteral("Il listino deve avere un importo."));
    if (list.amount.toDouble() < 0)
        refuse(QStringLiteral("L'importo del listino non può essere negativo."));
    if (!list.maxValue.isNull() &&
        (list.maxValue.toDouble() < 0 || list.maxValue.toDouble() > list.amount.toDouble()))
        refuse(QStringLiteral("Il valore massimo di sconto deve essere compreso tra 0 e "
                              "l'importo del listino."));
    if (!list.maxPercent.isNull() &&
        (list.maxPercent.toDouble() < 0 || list.maxPercent.toDouble() > 100))
        refuse(
            QStringLiteral("La percentuale massima di sconto deve essere compresa tra 0 e 100."));
    // A documentation product's list must have a zero amount and zero or NULL limits.
    if (list.documentation && (list.amount.toDouble() != 0 ||
                               (!list.maxValue.isNull() && list.maxValue.toDouble() != 0) ||
                               (!list.maxPercent.isNull() && list.maxPercent.toDouble() != 0)))
        refuse(QStringLiteral("Un listino di una documentazione non ha importo né limiti di "
                              "sconto."));
}

// ---- The list -------------------------------------------------------------------------

QList<DataSet> estraiListinoProdotto(ProcContext &ctx)
{
    // The product is bound twice: once in subquery u, the product's lists used on any quote line,
    // blocked ones too, with DISTINCT so the join adds no rows; once in the outer WHERE. A NULL
    // code or description sorts as empty text.
    return {ctx.query(
        QStringLiteral(
            "SELECT l.idProdListino, l.idProdotto, l.txCodListino, l.txDescListino, l.vlListino, "
            "l.vlMaxSconto, l.nuMaxPercSconto, l.txUtenteIn, l.dtIn, l.txUtenteMod, l.dtMod, "
            "l.dtCanc, l.txUtenteCanc, "
            "CASE WHEN u.idProdListino IS NULL THEN 0 ELSE 1 END AS flUsedInPrev, "
            "CASE WHEN EXISTS (SELECT 1 FROM Prod_Schede s WHERE s.idProdotto = l.idProdotto) "
            "THEN 1 ELSE 0 END AS flSchedeProdotto, "
            "CASE WHEN EXISTS (SELECT 1 FROM Prod_List_Scheda_Valori v WHERE v.idProdListino = "
            "l.idProdListino) THEN 1 ELSE 0 END AS flSchedeListinoProdotto, "
            "CASE WHEN EXISTS (SELECT 1 FROM Prod_Comp_Parti t JOIN Prod_Componenti c ON "
            "c.idCompProdotto = t.idCompProdotto WHERE c.idProdotto = l.idProdotto AND "
            "t.nuQuantitaParte > 0) THEN 1 ELSE 0 END AS flQtaPartiProdotto, "
            "CASE WHEN EXISTS (SELECT 1 FROM Prod_List_Parte_Quantita k WHERE k.idProdListino = "
            "l.idProdListino AND k.nuQuantitaParte > 0) THEN 1 ELSE 0 END AS "
            "flQtaPartiListinoProdotto "
            "FROM Prod_Listini l LEFT JOIN (SELECT DISTINCT d.idProdListino FROM "
            "Preventivo_Dettaglio d JOIN Prod_Listini p ON p.idProdListino = d.idProdListino "
            "WHERE p.idProdotto = ?) u ON u.idProdListino = l.idProdListino WHERE l.idProdotto = "
            "? ORDER BY COALESCE(l.txCodListino, ''), COALESCE(l.txDescListino, ''), "
            "l.idProdListino"),
        {ctx.args.at(0).toText(), ctx.args.at(0).toText()})};
}

QList<DataSet> datiListino(ProcContext &ctx)
{
    // The single editable row; registration names Prod_Listini and its key for it.
    return {ctx.query(QStringLiteral("SELECT idProdListino, idProdotto, txCodListino, "
                                     "txDescListino, vlListino, vlMaxSconto, nuMaxPercSconto, "
                                     "txUtenteIn, dtIn, txUtenteMod, dtMod, dtCanc, txUtenteCanc "
                                     "FROM Prod_Listini WHERE idProdListino = ?"),
                      {ctx.args.at(0).toText()})};
}

// CloneListino source, new id, operator: the list with the sheet values and quantities it
// sets, as a new active list of the operator.
QList<DataSet> cloneListino(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString source = ctx.args.at(0).toText();
    const QString target = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(2).toText();
    // Refuses a missing source before anything is written.
    readList(ctx, QStringLiteral("CloneListino"), source);
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Listini WHERE idProdListino = ?"), {target})
            .rowCount() > 0)
        refuse(QStringLiteral("CloneListino: il listino %1 esiste già").arg(target));
    // Copies the values of the source; dtCanc is not among the columns written, and the operator
    // and now() become the insertion stamp.
    ctx.execute(QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, "
                               "txCodListino, txDescListino, vlListino, vlMaxSconto, "
                               "nuMaxPercSconto, txUtenteIn, dtIn) SELECT ?, idProdotto, "
                               "txCodListino, txDescListino, vlListino, vlMaxSconto, "
                               "nuMaxPercSconto, ?, %1 FROM Prod_Listini WHERE idProdListino = ?")
                    .arg(d.now()),
                {target, oper, source});
    // Sheet values are copied one row per statement, because each copy needs a fresh id from
    // NewGuidText.
    const DataSet values =
        ctx.query(QStringLiteral("SELECT idListSchedaValore FROM Prod_List_Scheda_Valori WHERE "
                                 "idProdListino = ?"),
                  {source});
    for (int r = 0; r < values.rowCount(); ++r)
        ctx.execute(QStringLiteral("INSERT INTO Prod_List_Scheda_Valori (idListSchedaValore, "
                                   "idProdListino, idSchedaProdotto, idVoceScheda, "
                                   "txValoreVoceScheda, txUtenteIn, dtIn) SELECT ?, ?, "
                                   "idSchedaProdotto, idVoceScheda, txValoreVoceScheda, ?, %1 "
                                   "FROM Prod_List_Scheda_Valori WHERE idListSchedaValore = ?")
                        .arg(d.now()),
                    {NewGuidText(), target, oper, values.value(r, 0)});
    // Quantities go in one INSERT ... SELECT: the target list id is all that changes, and no new
    // id is generated for them.
    ctx.execute(QStringLiteral("INSERT INTO Prod_List_Parte_Quantita (idProdListino, "
                               "idParteComp, txDescParteComp, nuQuantitaParte, txStato, "
                               "txUtenteIn, dtIn) SELECT ?, idParteComp, txDescParteComp, "
                               "nuQuantitaParte, txStato, ?, %1 FROM Prod_List_Parte_Quantita "
                               "WHERE idProdListino = ?")
                    .arg(d.now()),
                {target, oper, source});
    // The product's lists grew by one. Example: from 1 to 2, the open lines of the older list
    // start showing its code and description.
    refreshListNames(ctx, readList(ctx, QStringLiteral("CloneListino"), target).product, oper);
    return {};
}

// ChangeStatoListino id, 1 reactivate / 0 deactivate, operator. Deactivating an inactive
// list keeps the date and operator of its first deactivation.
QList<DataSet> changeStatoListino(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    readList(ctx, QStringLiteral("ChangeStatoListino"), id);
    // Reactivation clears both columns. Deactivation touches only rows whose dtCanc is NULL, which
    // keeps the first date. Neither branch changes quote lines.
    if (ctx.args.at(1).toFlag())
        ctx.execute(QStringLiteral("UPDATE Prod_Listini SET dtCanc = NULL, txUtenteCanc = NULL "
                                   "WHERE idProdListino = ?"),
                    {id});
    else
        ctx.execute(QStringLiteral("UPDATE Prod_Listini SET dtCanc = %1, txUtenteCanc = ? WHERE "
                                   "idProdListino = ? AND dtCanc IS NULL")
                        .arg(d.now()),
                    {ctx.args.at(2).toText(), id});
    return {};
}

DataSet answer(ProcContext &ctx, bool ok, const QString &message)
{
    // A one-row data set built from bound values: flOk is 1 or 0, and ErrMess is NULL on success.
    // Deletion answers this way instead of refusing.
    return ctx.query(
        QStringLiteral("SELECT CAST(? AS integer) AS flOk, CAST(? AS varchar(2000)) AS ErrMess"),
        {ok ? 1 : 0, ok ? nullText() : QVariant(message)});
}

// condition is pasted into the SQL as text. The count is of quotes, not lines: one quote with
// three lines of the list counts 1.
qint64 quotesUsing(const ProcContext &ctx, const QString &list, const QString &condition)
{
    return ctx
        .query(QStringLiteral("SELECT COUNT(DISTINCT q.idPreventivo) FROM Preventivo_Dettaglio d "
                              "JOIN Preventivi q ON q.idPreventivo = d.idPreventivo WHERE "
                              "d.idProdListino = ? AND %1")
                   .arg(condition),
               {list})
        .value(0, 0)
        .toLongLong();
}

QString quotesText(qint64 n)
{
    // Singular or plural for the messages below.
    return n == 1 ? QStringLiteral("1 preventivo") : QStringLiteral("%1 preventivi").arg(n);
}

// DeleteListino id, administrator, operator. A list a blocked quote was made with stays for
// everyone: the document sent must keep its source. One only open quotes use goes only
// by an administrator's hand, and those lines are left without a price list, as when the
// operator chooses none, keeping their amount.
QList<DataSet> deleteListino(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    const bool administrator = ctx.args.at(1).toFlag();
    const QString oper = ctx.args.at(2).toText();
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Listini WHERE idProdListino = ?"), {id})
            .rowCount() == 0)
        return {answer(ctx, false, QStringLiteral("Il listino non esiste più."))};
    const qint64 blocked = quotesUsing(ctx, id, QStringLiteral("q.flBloccato = 1"));
    // The suffix matches the noun: "bloccato" for one quote, "bloccati" for several.
    if (blocked > 0)
        return {answer(ctx,
                       false,
                       QStringLiteral("Il listino non può essere eliminato perché è utilizzato "
                                      "in %1 bloccat%2.")
                               .arg(quotesText(blocked),
                                    blocked == 1 ? QStringLiteral("o") : QStringLiteral("i")) +
                           NewLines(2) + QStringLiteral("È possibile disattivarlo."))};
    const qint64 open = quotesUsing(ctx, id, QStringLiteral("q.flBloccato = 0"));
    if (open > 0 && !administrator)
        return {answer(
            ctx,
            false,
            QStringLiteral("Il listino è utilizzato in %1 apert%2: solo un "
                           "amministratore può eliminarlo.")
                    .arg(quotesText(open), open == 1 ? QStringLiteral("o") : QStringLiteral("i")) +
                NewLines(2) + QStringLiteral("È possibile disattivarlo."))};
    // Quote lines lose the list and its copied values but keep vlImporto. Links to the list are
    // cleared next, then its sheet values and quantities are deleted, and only then the list
    // itself.
    ctx.execute(QStringLiteral("UPDATE Preventivo_Dettaglio SET idProdListino = NULL, "
                               "txCodListino = NULL, txDescListino = NULL, vlListino = NULL, "
                               "nuMaxPercSconto = NULL, vlMaxSconto = NULL, txUtenteMod = ?, "
                               "dtMod = %1 WHERE idProdListino = ?")
                    .arg(d.now()),
                {oper, id});
    ctx.execute(QStringLiteral("UPDATE Prod_Collegati SET idProdListino = NULL WHERE "
                               "idProdListino = ?"),
                {id});
    ctx.execute(QStringLiteral("DELETE FROM Prod_List_Scheda_Valori WHERE idProdListino = ?"),
                {id});
    ctx.execute(QStringLiteral("DELETE FROM Prod_List_Parte_Quantita WHERE idProdListino = ?"),
                {id});
    // The product is read before the DELETE; afterwards readList would refuse.
    const QString product = readList(ctx, QStringLiteral("DeleteListino"), id).product;
    ctx.execute(QStringLiteral("DELETE FROM Prod_Listini WHERE idProdListino = ?"), {id});
    // The product has one list fewer. Example: from 2 to 1, the remaining list's open lines lose
    // their code and description.
    refreshListNames(ctx, product, oper);
    return {answer(ctx, true, QString())};
}

// ---- Open quotes ----------------------------------------------------------------------

// The line amount after the list changed: the line keeps the share of discount it was
// given, within the list's limits; a price above the list stays a surcharge of the same
// share. Without an amount yet, the line has none still.
QVariant refreshedAmount(const QVariant &oldList,
                         const QVariant &oldAmount,
                         double list,
                         const QVariant &maxValue,
                         const QVariant &maxPercent)
{
    if (oldAmount.isNull())
        return nullNumber();
    const double before = oldList.isNull() ? 0 : oldList.toDouble();
    // With no earlier list amount there is no share to keep, and the line takes the new list
    // amount.
    if (before == 0)
        return list;
    double discount = round2(list * (before - oldAmount.toDouble()) / before);
    if (discount > 0) {
        if (!maxPercent.isNull())
            discount = std::min(discount, round2(list * maxPercent.toDouble() / 100.0));
        if (!maxValue.isNull())
            discount = std::min(discount, maxValue.toDouble());
    }
    return round2(list - discount);
}

// RefreshProdListino id, operator: runs after the list row was posted, in the caller's
// transaction, so a refusal here takes the save back too.
QList<DataSet> refreshProdListino(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString id = ctx.args.at(0).toText();
    const QString oper = ctx.args.at(1).toText();
    const ListRow list = readList(ctx, QStringLiteral("RefreshProdListino"), id);
    // The list is checked before any quote line is written.
    checkList(list);
    const DataSet lines =
        ctx.query(QStringLiteral("SELECT d.idPreventivoDet, d.vlListino, d.vlImporto FROM "
                                 "Preventivo_Dettaglio d JOIN Preventivi q ON q.idPreventivo = "
                                 "d.idPreventivo WHERE d.idProdListino = ? AND q.flBloccato = 0"),
                  {id});
    // A list can sit on thousands of open lines: each is written once, its new amount
    // joined to it, never one statement per line. PostgreSQL takes the amounts as two
    // arrays (one short statement whatever the number of lines: a list of thousands of
    // values costs more to plan than to run); SQLite a list of values, in batches within its
    // limit on bound values (32,766).
    const bool several = hasSeveralLists(ctx, list.product);
    // These fill, in order, the six placeholders of the SET clause, from vlListino to txUtenteMod.
    // dtMod is SQL text, not a placeholder, and the source's own placeholders come after.
    const QVariantList common{list.amount,
                              list.maxPercent.isNull() ? nullNumber() : list.maxPercent,
                              list.maxValue.isNull() ? nullNumber() : list.maxValue,
                              shownName(list.code, several),
                              shownName(list.description, several),
                              oper};
    // %1 is the dialect's current time and %2 the derived table v of (line, amount), joined to
    // each line by its id.
    const QString update =
        QStringLiteral("UPDATE Preventivo_Dettaglio SET vlListino = ?, nuMaxPercSconto = ?, "
                       "vlMaxSconto = ?, txCodListino = ?, txDescListino = ?, vlImporto = "
                       "v.amount, txUtenteMod = ?, dtMod = %1 FROM %2 WHERE "
                       "Preventivo_Dettaglio.idPreventivoDet = v.line");
    // Each line's own stored vlListino and vlImporto go into refreshedAmount.
    auto newAmount = [&](int r) {
        return refreshedAmount(lines.value(r, 1),
                               lines.value(r, 2),
                               list.amount.toDouble(),
                               list.maxValue,
                               list.maxPercent);
    };
    // Both arrays are built as PostgreSQL literal text. An unquoted NULL is an array null, and
    // amounts have two decimals. Example: {"x","y"} with {290.00,NULL}.
    if (!d.isSQLite()) {
        QStringList ids;
        QStringList amounts;
        for (int r = 0; r < lines.rowCount(); ++r) {
            ids << arrayElement(lines.value(r, 0).toString());
            const QVariant amount = newAmount(r);
            amounts << (amount.isNull() ? QStringLiteral("NULL")
                                        : QString::number(amount.toDouble(), 'f', 2));
        }
        // With no open lines no statement runs.
        if (!ids.isEmpty())
            ctx.execute(
                update.arg(d.now(),
                           QStringLiteral("unnest(CAST(? AS varchar[]), CAST(? AS "
                                          "numeric[])) AS v(line, amount)")),
                common + QVariantList{
                             QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'),
                             QLatin1Char('{') + amounts.join(QLatin1Char(',')) + QLatin1Char('}')});
    } else {
        // Each row binds 2 values and the six common ones come once: 4000 × 2 + 6 = 8006, well
        // under the SQLite limit.
        constexpr int batch = 4000;
        for (int from = 0; from < lines.rowCount(); from += batch) {
            const int to = std::min(from + batch, lines.rowCount());
            QVariantList params = common;
            QStringList rows;
            for (int r = from; r < to; ++r) {
                params << lines.value(r, 0) << newAmount(r);
                // column1 and column2 are SQLite's names for the columns of a VALUES list. The
                // cast gives the amount a numeric type.
                rows << QStringLiteral("(?, CAST(? AS REAL))");
            }
            ctx.execute(update.arg(d.now(),
                                   QStringLiteral("(SELECT column1 AS line, column2 AS amount "
                                                  "FROM (VALUES %1)) AS v")
                                       .arg(rows.join(QStringLiteral(", ")))),
                        params);
        }
    }
    // The list's own lines already got their code and description in the update above, so only the
    // product's other lists may still need them.
    refreshListNames(ctx, list.product, oper, id);
    return {};
}

// ---- Sheet values ---------------------------------------------------------------------

void checkListOfProduct(const ProcContext &ctx,
                        const QString &procedure,
                        const QString &list,
                        const QString &product)
{
    // Compares the product ids exactly, with case.
    if (readList(ctx, procedure, list).product != product)
        refuse(QStringLiteral("%1: il listino %2 non è del prodotto %3")
                   .arg(procedure, list, product));
}

// Two data sets: the product's sheets, then their items. The LEFT JOIN leaves an item's value NULL
// where the list sets none.
QList<DataSet> estraiSchedeListinoValori(ProcContext &ctx)
{
    const QString product = ctx.args.at(0).toText();
    const QString list = ctx.args.at(1).toText();
    checkListOfProduct(ctx, QStringLiteral("EstraiSchedeListinoValori"), list, product);
    return {ctx.query(QStringLiteral("SELECT idSchedaProdotto, txDescSchedaProdotto FROM "
                                     "Prod_Schede WHERE idProdotto = ? ORDER BY "
                                     "nuOrdineNelProdotto, idSchedaProdotto"),
                      {product}),
            ctx.query(QStringLiteral(
                          "SELECT v.idSchedaProdotto, v.idVoceScheda, v.txDescVoceScheda, "
                          "k.txValoreVoceScheda, v.nuOrdineVoceScheda FROM Prod_Schede_Voci v "
                          "JOIN Prod_Schede s ON s.idSchedaProdotto = v.idSchedaProdotto "
                          "LEFT JOIN Prod_List_Scheda_Valori k ON k.idVoceScheda = "
                          "v.idVoceScheda AND k.idProdListino = ? WHERE s.idProdotto = ? "
                          "ORDER BY s.nuOrdineNelProdotto, v.nuOrdineVoceScheda, v.idVoceScheda"),
                      {list, product})};
}

QList<DataSet> datiListinoSchedeValori(ProcContext &ctx)
{
    // The editable rows of one sheet of one list.
    return {ctx.query(QStringLiteral("SELECT idListSchedaValore, idProdListino, "
                                     "idSchedaProdotto, idVoceScheda, txValoreVoceScheda, "
                                     "txUtenteIn, dtIn, txUtenteMod, dtMod FROM "
                                     "Prod_List_Scheda_Valori WHERE idProdListino = ? AND "
                                     "idSchedaProdotto = ?"),
                      {ctx.args.at(0).toText(), ctx.args.at(1).toText()})};
}

// RefreshProdListSchedaVoci list, sheet, operator: after the values were posted, in the
// caller's transaction. The open lines of the list take the list's values of that sheet
// again, in place of their own.
QList<DataSet> refreshProdListSchedaVoci(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString list = ctx.args.at(0).toText();
    const QString sheet = ctx.args.at(1).toText();
    const QString oper = ctx.args.at(2).toText();
    const ListRow row = readList(ctx, QStringLiteral("RefreshProdListSchedaVoci"), list);
    // The sheet must belong to the list's product.
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Schede WHERE idSchedaProdotto = ? AND "
                                 "idProdotto = ?"),
                  {sheet, row.product})
            .rowCount() == 0)
        refuse(QStringLiteral("RefreshProdListSchedaVoci: la scheda %1 non è del prodotto del "
                              "listino")
                   .arg(sheet));
    // An empty value is written by removing its row; an item of another sheet would show
    // under the wrong heading on every line.
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_List_Scheda_Valori k LEFT JOIN "
                                 "Prod_Schede_Voci v ON v.idVoceScheda = k.idVoceScheda AND "
                                 "v.idSchedaProdotto = k.idSchedaProdotto WHERE "
                                 "k.idProdListino = ? AND k.idSchedaProdotto = ? AND "
                                 "(v.idVoceScheda IS NULL OR k.txValoreVoceScheda IS NULL OR "
                                 "TRIM(k.txValoreVoceScheda) = '')"),
                  {list, sheet})
            .rowCount() > 0)
        refuse(QStringLiteral("Valori della scheda non validi: voce vuota o di un'altra "
                              "scheda."));
    // Two statements whatever the number of open lines: their values of the sheet go, and
    // the list's values are copied to each of them.
    ctx.execute(QStringLiteral("DELETE FROM PrevDet_Scheda_Valori WHERE idSchedaProdotto = ? AND "
                               "idPreventivoDet IN (%1)")
                    .arg(linesOfOpenQuotes),
                {sheet, list});
    // d.newGuid() is SQL, so each inserted row gets its own id. The cross join pairs every open
    // line with every value: 3 lines and 4 values give 12 rows. Binding order: operator, list for
    // the subquery, then list and sheet.
    ctx.execute(
        QStringLiteral("INSERT INTO PrevDet_Scheda_Valori (idPrevDetSchedaValore, "
                       "idPreventivoDet, idSchedaProdotto, idVoceScheda, "
                       "txValoreVoceScheda, txUtenteIn, dtIn) SELECT %1, o.idPreventivoDet, "
                       "k.idSchedaProdotto, k.idVoceScheda, k.txValoreVoceScheda, ?, %2 "
                       "FROM (%3) o CROSS JOIN Prod_List_Scheda_Valori k WHERE "
                       "k.idProdListino = ? AND k.idSchedaProdotto = ?")
            .arg(d.newGuid(), d.now(), linesOfOpenQuotes),
        {oper, list, list, sheet});
    return {};
}

// ---- Sub-paragraph quantities ---------------------------------------------------------

QList<DataSet> estraiCompPartiListinoQta(ProcContext &ctx)
{
    const QString product = ctx.args.at(0).toText();
    const QString list = ctx.args.at(1).toText();
    checkListOfProduct(ctx, QStringLiteral("EstraiCompPartiListinoQta"), list, product);
    // Component nodes of type 30 and sub-paragraph nodes of type 40. Ordering by columns 10, 11
    // and 1 puts each component, whose column 11 is 0, before its parts. The binding order is
    // product, list, product.
    return {ctx.query(
        QStringLiteral(
            "SELECT c.idCompProdotto AS idNodo, c.idProdotto AS idParent, c.idCompProdotto AS "
            "idSezione, 30 AS nuTipologia, 1 AS flVisible, c.flCompProdottoAttivo AS flAttivo, "
            "1 AS flCanInsertBeforeAfter, 0 AS flCanAdd, 1 AS flNodoEspanso, "
            "c.nuOrdineNelProdotto AS nuOrderA, 0 AS nuOrderB, c.txDescCompProdotto AS "
            "txDescNodo, 0 AS nuQuantita, 0 AS nuQuantitaListino FROM Prod_Componenti c WHERE "
            "c.idProdotto = ? "
            "UNION ALL "
            "SELECT t.idParteComp, t.idCompProdotto, t.idCompProdotto, 40, 1, "
            "t.flParteCompAttiva, 1, 0, 1, c.nuOrdineNelProdotto, t.nuOrdineParteComp, "
            "t.txDescParteComp, COALESCE(t.nuQuantitaParte, 0), COALESCE(k.nuQuantitaParte, 0) "
            "FROM Prod_Comp_Parti t JOIN Prod_Componenti c ON c.idCompProdotto = "
            "t.idCompProdotto LEFT JOIN Prod_List_Parte_Quantita k ON k.idParteComp = "
            "t.idParteComp AND k.idProdListino = ? WHERE c.idProdotto = ? "
            "ORDER BY 10, 11, 1"),
        {product, list, product})};
}

// The sub-paragraph of a list's product, or a refusal naming the procedure.
void checkPartOfList(const ProcContext &ctx,
                     const QString &procedure,
                     const QString &list,
                     const QString &part)
{
    // The part must hang from a component of the list's product, found through Prod_Componenti.
    const QString product = readList(ctx, procedure, list).product;
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prod_Comp_Parti t JOIN Prod_Componenti c ON "
                                 "c.idCompProdotto = t.idCompProdotto WHERE t.idParteComp = ? "
                                 "AND c.idProdotto = ?"),
                  {part, product})
            .rowCount() == 0)
        refuse(QStringLiteral("%1: sottoparagrafo %2 non trovato nel prodotto del listino")
                   .arg(procedure, part));
}

// The list's own description and quantity, else the product's; txStato says which of the
// two the window is looking at.
QList<DataSet> datiListinoParteComp(ProcContext &ctx)
{
    const QString list = ctx.args.at(0).toText();
    const QString part = ctx.args.at(1).toText();
    checkPartOfList(ctx, QStringLiteral("DatiListinoParteComp"), list, part);
    // The list's own values win, otherwise the product's; the quantity is 0 when both are NULL.
    return {ctx.query(
        QStringLiteral("SELECT COALESCE(k.txDescParteComp, t.txDescParteComp) AS "
                       "txDescParteComp, COALESCE(k.nuQuantitaParte, t.nuQuantitaParte, 0) AS "
                       "nuQuantitaParte, CASE WHEN k.idParteComp IS NULL THEN 'PRODOTTO' ELSE "
                       "'LISTINO' END AS txStato FROM Prod_Comp_Parti t LEFT JOIN "
                       "Prod_List_Parte_Quantita k ON k.idParteComp = t.idParteComp AND "
                       "k.idProdListino = ? WHERE t.idParteComp = ?"),
        {list, part})};
}

// UpdateListinoParte list, sub-paragraph, description, quantity as typed, state, operator.
QList<DataSet> updateListinoParte(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString list = ctx.args.at(0).toText();
    const QString part = ctx.args.at(1).toText();
    // Trimmed, and an empty result is stored as NULL.
    const QString description = ctx.args.at(2).toText().trimmed();
    const qint64 quantity = ctx.args.at(3).toInteger();
    const QString oper = ctx.args.at(5).toText();
    // A negative quantity is refused before the list and part are looked up.
    if (quantity < 0)
        refuse(QStringLiteral("La quantità non può essere negativa."));
    checkPartOfList(ctx, QStringLiteral("UpdateListinoParte"), list, part);
    const QVariant text = description.isEmpty() ? nullText() : QVariant(description);
    // Update, then insert when no row changed: the list gets one quantity row for the part, marked
    // 'LISTINO' either way.
    const int changed = ctx.execute(
        QStringLiteral("UPDATE Prod_List_Parte_Quantita SET txDescParteComp = ?, "
                       "nuQuantitaParte = ?, txStato = 'LISTINO', txUtenteMod = ?, dtMod = %1 "
                       "WHERE idProdListino = ? AND idParteComp = ?")
            .arg(d.now()),
        {text, quantity, oper, list, part});
    if (changed == 0)
        ctx.execute(QStringLiteral("INSERT INTO Prod_List_Parte_Quantita (idProdListino, "
                                   "idParteComp, txDescParteComp, nuQuantitaParte, txStato, "
                                   "txUtenteIn, dtIn) VALUES (?, ?, ?, ?, 'LISTINO', ?, %1)")
                        .arg(d.now()),
                    {list, part, text, quantity, oper});
    return {};
}

} // namespace

void registerPriceLists()
{
    // DatiListino and DatiListinoSchedeValori name an editable table and its key. The Refresh
    // procedures follow, after those rows are posted.
    add({.name = QStringLiteral("EstraiListinoProdotto"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &estraiListinoProdotto,
         .readOnly = true});
    add({.name = QStringLiteral("DatiListino"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiListino,
         .editableTable = QStringLiteral("Prod_Listini"),
         .editableKey = QStringLiteral("idProdListino"),
         .readOnly = true});
    add({.name = QStringLiteral("CloneListino"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &cloneListino});
    add({.name = QStringLiteral("ChangeStatoListino"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &changeStatoListino});
    add({.name = QStringLiteral("DeleteListino"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &deleteListino});
    add({.name = QStringLiteral("RefreshProdListino"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &refreshProdListino});
    add({.name = QStringLiteral("EstraiSchedeListinoValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &estraiSchedeListinoValori,
         .readOnly = true});
    add({.name = QStringLiteral("DatiListinoSchedeValori"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiListinoSchedeValori,
         .editableTable = QStringLiteral("Prod_List_Scheda_Valori"),
         .editableKey = QStringLiteral("idListSchedaValore"),
         .readOnly = true});
    add({.name = QStringLiteral("RefreshProdListSchedaVoci"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &refreshProdListSchedaVoci});
    add({.name = QStringLiteral("EstraiCompPartiListinoQta"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &estraiCompPartiListinoQta,
         .readOnly = true});
    add({.name = QStringLiteral("DatiListinoParteComp"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiListinoParteComp,
         .readOnly = true});
    add({.name = QStringLiteral("UpdateListinoParte"),
         .minArgs = 6,
         .maxArgs = 6,
         .body = &updateListinoParte});
}

} // namespace qv::server::procedures
