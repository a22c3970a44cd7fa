// Procedures of the products linked to a product: every change answers with the whole
// list of links, numbered 1..n without gaps, since the window places its rows by number.

#include "Procedures.h"

#include <DbError.h>

namespace qv::server::procedures {

namespace {

// Throws a DbError of kind Refused, so each check ends the procedure at that point; being
// [[noreturn]], callers need nothing after the call.
[[noreturn]] void refuse(const QString &text)
{
    throw DbError(DbError::Kind::Refused, text);
}

// SQL text for a product's label: the code, " - ", then the description. With a NULL code the
// concatenation is NULL and COALESCE makes it empty, so "A1" and "Cavo" give "A1 - Cavo" and no
// code gives "Cavo". Both link lists use it, so they label products alike.
const QString productText =
    QStringLiteral("COALESCE(p.txCodProdotto || ' - ', '') || p.txDescProdotto");

// The answer of every procedure here. It orders by position, then by id, so equal positions still
// come back in a fixed order. The LEFT JOIN keeps links that have no price list, with the list
// columns NULL. The inner JOIN drops a link whose product row is missing.
DataSet links(const ProcContext &ctx, const QString &product)
{
    return ctx.query(QStringLiteral("SELECT k.idProdCollegato AS idProdotto, %1 AS txProdotto, "
                                    "k.flAccessorio, k.nuOrdineCollegamento, k.idProdListino, "
                                    "l.txCodListino, l.txDescListino FROM Prod_Collegati k JOIN "
                                    "Prodotti p ON p.idProdotto = k.idProdCollegato LEFT JOIN "
                                    "Prod_Listini l ON l.idProdListino = k.idProdListino WHERE "
                                    "k.idProdotto = ? ORDER BY k.nuOrdineCollegamento, "
                                    "k.idProdCollegato")
                         .arg(productText),
                     {product});
}

// Same order as links(), so index i of the result is the link that should sit at position i + 1.
// That makes it the input renumber() and the moves work on.
QStringList linkedIds(const ProcContext &ctx, const QString &product)
{
    const DataSet rows = ctx.query(QStringLiteral("SELECT idProdCollegato FROM Prod_Collegati "
                                                  "WHERE idProdotto = ? ORDER BY "
                                                  "nuOrdineCollegamento, idProdCollegato"),
                                   {product});
    QStringList ids;
    for (int r = 0; r < rows.rowCount(); ++r)
        ids << rows.value(r, 0).toString();
    return ids;
}

// Writes positions 1..n in the given order, touching only the links that move.
void renumber(const ProcContext &ctx,
              const QString &product,
              const QStringList &order,
              const QString &oper)
{
    const Dialect d = dialect(ctx);
    // The "<> ?" condition skips links already in place, so their modification stamp stays.
    // Example: order [B, A, C] with stored positions 1, 1, 3 writes only A = 2, because B already
    // holds 1 and C already holds 3.
    for (qsizetype i = 0; i < order.size(); ++i)
        ctx.execute(QStringLiteral("UPDATE Prod_Collegati SET nuOrdineCollegamento = ?, "
                                   "txUtenteMod = ?, dtMod = %1 WHERE idProdotto = ? AND "
                                   "idProdCollegato = ? AND nuOrdineCollegamento <> ?")
                        .arg(d.now()),
                    {i + 1, oper, product, order.at(i), i + 1});
}

// Changes to one product's links take turns, so two workstations adding at once cannot
// both take position n+1. SQLite writers already take turns (BEGIN IMMEDIATE).
void lockLinksOf(const ProcContext &ctx, const QString &product)
{
    // The lock is taken on the parent product row rather than on its links, so it also holds when
    // the product has no links yet. The result is thrown away; only the row lock, held until the
    // transaction ends, matters.
    if (!dialect(ctx).isSQLite())
        ctx.query(QStringLiteral("SELECT 1 FROM Prodotti WHERE idProdotto = ? FOR UPDATE"),
                  {product});
}

// Used for both ends of a new link; the procedure name goes into the refusal text.
void checkProduct(const ProcContext &ctx, const QString &procedure, const QString &id)
{
    if (ctx.query(QStringLiteral("SELECT 1 FROM Prodotti WHERE idProdotto = ?"), {id}).rowCount() ==
        0)
        refuse(QStringLiteral("%1: prodotto %2 non trovato").arg(procedure, id));
}

QList<DataSet> estraiProdottiLinked(ProcContext &ctx)
{
    // Argument 0 is the product; the answer is a single data set.
    return {links(ctx, ctx.args.at(0).toText())};
}

// AddProdottoLinked product, candidate, operator: the candidate joins at the end, an
// accessory link when the candidate is an accessory.
QList<DataSet> addProdottoLinked(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString product = ctx.args.at(0).toText();
    const QString candidate = ctx.args.at(1).toText();
    // The product is checked and locked before its links are read, so the count read below cannot
    // change before the insert.
    checkProduct(ctx, QStringLiteral("AddProdottoLinked"), product);
    lockLinksOf(ctx, product);
    checkProduct(ctx, QStringLiteral("AddProdottoLinked"), candidate);
    // Compared without case, the same way the duplicate check below compares ids.
    if (product.compare(candidate, Qt::CaseInsensitive) == 0)
        refuse(QStringLiteral("Un prodotto non può essere collegato a se stesso."));
    // ids.size() + 1 is the next free position only while positions run 1..n without gaps.
    // Example: three links give position 4.
    const QStringList ids = linkedIds(ctx, product);
    if (ids.contains(candidate, Qt::CaseInsensitive))
        refuse(QStringLiteral("Il prodotto è già collegato."));
    // INSERT ... SELECT takes the link's starting flAccessorio from the candidate's own product
    // row. The candidate was checked above, so the SELECT finds it.
    ctx.execute(QStringLiteral("INSERT INTO Prod_Collegati (idProdotto, idProdCollegato, "
                               "nuOrdineCollegamento, flAccessorio, txUtenteIn, dtIn) SELECT ?, "
                               "idProdotto, ?, flAccessorio, ?, %1 FROM Prodotti WHERE "
                               "idProdotto = ?")
                    .arg(d.now()),
                {product, ids.size() + 1, ctx.args.at(2).toText(), candidate});
    return {links(ctx, product)};
}

// DelProdottoLinked product, linked, position, operator. The id decides which link goes;
// the position is the window's row and only says where it believed the link to be.
QList<DataSet> delProdottoLinked(ProcContext &ctx)
{
    const QString product = ctx.args.at(0).toText();
    const QString linked = ctx.args.at(1).toText();
    // Locks before the delete, so the renumbering below works on a list no other writer changes
    // meanwhile.
    lockLinksOf(ctx, product);
    // No row deleted means the link is already gone, for example taken away from another
    // workstation. The window is told so instead of getting a list it does not expect.
    if (ctx.execute(QStringLiteral("DELETE FROM Prod_Collegati WHERE idProdotto = ? AND "
                                   "idProdCollegato = ?"),
                    {product, linked}) == 0)
        refuse(QStringLiteral("Il prodotto non è più collegato."));
    // Closes the gap left by the deletion. Example: links A, B, C, D at 1..4; deleting B gives the
    // order [A, C, D], and only C and D are rewritten, to 2 and 3.
    renumber(ctx, product, linkedIds(ctx, product), ctx.args.at(3).toText());
    return {links(ctx, product)};
}

// MoveProdottoLinked product, linked, old position, new position, operator.
QList<DataSet> moveProdottoLinked(ProcContext &ctx)
{
    const QString product = ctx.args.at(0).toText();
    const QString linked = ctx.args.at(1).toText();
    const qint64 to = ctx.args.at(3).toInteger();
    lockLinksOf(ctx, product);
    QStringList ids = linkedIds(ctx, product);
    // from is 0-based and comes from the database order, not from a position the window sent.
    const qsizetype from = ids.indexOf(linked);
    if (from < 0)
        refuse(QStringLiteral("Il prodotto non è più collegato."));
    // to is 1-based and must lie within 1..n of the current links. Example: with 4 links, 5 is
    // refused.
    if (to < 1 || to > ids.size())
        refuse(QStringLiteral("Posizione %1 non valida: i prodotti collegati sono %2.")
                   .arg(to)
                   .arg(ids.size()));
    // QList::move takes the item out and inserts it at the target index. Example: [A, B, C, D]
    // moving C to 1 is move(2, 0), giving [C, A, B, D]; renumber then writes C, A and B, and
    // leaves D.
    ids.move(from, to - 1);
    renumber(ctx, product, ids, ctx.args.at(4).toText());
    return {links(ctx, product)};
}

// UpdateProdottoLinked product, linked, accessory, operator. The flag belongs to the link:
// a product is an accessory of one product and offered beside another.
QList<DataSet> updateProdottoLinked(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString product = ctx.args.at(0).toText();
    // Only the link row changes, never the product's own flag. toFlag is stored as 1 or 0, and
    // zero rows changed means the link no longer exists.
    if (ctx.execute(QStringLiteral("UPDATE Prod_Collegati SET flAccessorio = ?, txUtenteMod = ?, "
                                   "dtMod = %1 WHERE idProdotto = ? AND idProdCollegato = ?")
                        .arg(d.now()),
                    {ctx.args.at(2).toFlag() ? 1 : 0,
                     ctx.args.at(3).toText(),
                     product,
                     ctx.args.at(1).toText()}) == 0)
        refuse(QStringLiteral("Il prodotto non è più collegato."));
    return {links(ctx, product)};
}

// UpdateListinoProdottoLinked product, linked, price list or null, operator: the price list
// a quote is offered when the link joins it. Only an active list of the linked product
// itself makes sense there.
QList<DataSet> updateListinoProdottoLinked(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString product = ctx.args.at(0).toText();
    const QString linked = ctx.args.at(1).toText();
    // A NULL argument clears the link's price list; any other value has to pass the two checks
    // below.
    const bool none = ctx.args.at(2).isNull();
    const QString list = none ? QString() : ctx.args.at(2).toText();
    if (!none) {
        const DataSet found = ctx.query(QStringLiteral("SELECT idProdotto, dtCanc FROM "
                                                       "Prod_Listini WHERE idProdListino = ?"),
                                        {list});
        // The list must belong to the linked product, not to the product the links hang from. Ids
        // are compared without case.
        if (found.rowCount() == 0 ||
            found.value(0, 0).toString().compare(linked, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("Il listino non è del prodotto collegato."));
        // A non-NULL dtCanc marks a deactivated list, the column ChangeStatoListino sets.
        if (!found.value(0, 1).isNull())
            refuse(QStringLiteral("Il listino non è attivo."));
    }
    // A QVariant typed as QString with no value binds as a NULL text, which clears idProdListino.
    if (ctx.execute(QStringLiteral("UPDATE Prod_Collegati SET idProdListino = ?, txUtenteMod = ?, "
                                   "dtMod = %1 WHERE idProdotto = ? AND idProdCollegato = ?")
                        .arg(d.now()),
                    {none ? QVariant(QMetaType(QMetaType::QString)) : QVariant(list),
                     ctx.args.at(3).toText(),
                     product,
                     linked}) == 0)
        refuse(QStringLiteral("Il prodotto non è più collegato."));
    return {links(ctx, product)};
}

// EstraiProdottiNotLinked 0: the columns only. EstraiProdottiNotLinked 1, product, code,
// words, mode, notUsedInQuotes, products, accessories, documentations: the products that
// could be linked to it, inactive ones too.
QList<DataSet> estraiProdottiNotLinked(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const auto &args = ctx.args;
    QString sql = QStringLiteral("SELECT p.idProdotto, %1 AS txProdotto, p.txDescProdotto, "
                                 "p.flAccessorio, p.flDocumentazione, p.flProdottoAttivo, "
                                 "p.dtMod, p.dtIn FROM Prodotti p LEFT JOIN Fornitori f ON "
                                 "f.idFornitore = p.idFornitore")
                      .arg(productText);
    QStringList where;
    QVariantList params;
    // Form 0 returns the columns with no rows, through the condition "1 = 0".
    const qint64 form = args.at(0).toInteger();
    if (form == 0) {
        if (args.size() != 1)
            refuse(QStringLiteral("EstraiProdottiNotLinked: la forma 0 non vuole altri "
                                  "argomenti"));
        where << QStringLiteral("1 = 0");
    } else if (form != 1 || args.size() != 9) {
        refuse(QStringLiteral("EstraiProdottiNotLinked: la ricerca vuole 9 argomenti"));
    } else {
        const QString product = args.at(1).toText();
        where << QStringLiteral("p.idProdotto <> ?")
              << QStringLiteral("NOT EXISTS (SELECT 1 FROM Prod_Collegati k WHERE "
                                "k.idProdotto = ? AND k.idProdCollegato = p.idProdotto)");
        // The product is bound twice, once for each placeholder: it cannot link to itself or to a
        // product it already links.
        params << product << product;
        // The code filter applies only when the text is non-empty. The text is bound as
        // Dialect::containsPattern and matched with the dialect's case-insensitive LIKE.
        if (!args.at(2).isNull() && !args.at(2).toText().isEmpty()) {
            where << d.ciLike(QStringLiteral("p.txCodProdotto"));
            params << Dialect::containsPattern(args.at(2).toText());
        }
        if (!args.at(3).isNull()) {
            // The words are split on spaces, skipping empty parts, and each word must appear in
            // the product description or in the supplier's description.
            const QStringList words = args.at(3).toText().split(u' ', Qt::SkipEmptyParts);
            // A NULL mode counts as 0. Mode 0 joins the words with AND, so every word must match;
            // mode 1 joins them with OR, so any word will do. Example: "cavo rosso" in mode 0
            // needs both words.
            const qint64 mode = args.at(4).isNull() ? 0 : args.at(4).toInteger();
            if (mode != 0 && mode != 1)
                refuse(QStringLiteral("EstraiProdottiNotLinked: modo di ricerca %1 non valido")
                           .arg(mode));
            QStringList matches;
            for (const QString &word : words) {
                matches << QStringLiteral("(%1 OR %2)")
                               .arg(d.ciLike(QStringLiteral("p.txDescProdotto")),
                                    d.ciLike(QStringLiteral("f.txDescFornitore")));
                // Two values per word, in the order of the two LIKE placeholders just built.
                params << Dialect::containsPattern(word) << Dialect::containsPattern(word);
            }
            // Text made only of spaces gives no words and adds no condition.
            if (!matches.isEmpty())
                where << u'(' +
                             matches.join(mode == 0 ? QStringLiteral(" AND ")
                                                    : QStringLiteral(" OR ")) +
                             u')';
        }
        // Argument 5 keeps only products that appear on no quote line, whatever the quote.
        if (args.at(5).toFlag())
            where << QStringLiteral("NOT EXISTS (SELECT 1 FROM Preventivo_Dettaglio d WHERE "
                                    "d.idProdotto = p.idProdotto)");
        // The chosen kinds are joined with OR. Choosing none gives "1 = 0" and so no rows.
        // Example: products plus accessories lets through plain products and accessories, but not
        // documentation.
        QStringList kinds;
        if (args.at(6).toFlag())
            kinds << QStringLiteral("(p.flAccessorio = 0 AND p.flDocumentazione = 0)");
        if (args.at(7).toFlag())
            kinds << QStringLiteral("p.flAccessorio = 1");
        if (args.at(8).toFlag())
            kinds << QStringLiteral("p.flDocumentazione = 1");
        where << (kinds.isEmpty() ? QStringLiteral("1 = 0")
                                  : u'(' + kinds.join(QStringLiteral(" OR ")) + u')');
    }
    // where is never empty: form 0 adds "1 = 0" and form 1 adds at least two conditions, so "
    // WHERE " always has something after it.
    sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) +
           QStringLiteral(" ORDER BY p.txDescProdotto, p.idProdotto");
    return {ctx.query(sql, params)};
}

} // namespace

// EstraiProdottiNotLinked accepts 1 to 9 arguments so that both forms get through. Its body then
// demands exactly 1 or exactly 9.
void registerLinks()
{
    add({.name = QStringLiteral("EstraiProdottiLinked"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &estraiProdottiLinked,
         .readOnly = true});
    add({.name = QStringLiteral("AddProdottoLinked"),
         .minArgs = 3,
         .maxArgs = 3,
         .body = &addProdottoLinked});
    add({.name = QStringLiteral("DelProdottoLinked"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &delProdottoLinked});
    add({.name = QStringLiteral("MoveProdottoLinked"),
         .minArgs = 5,
         .maxArgs = 5,
         .body = &moveProdottoLinked});
    add({.name = QStringLiteral("UpdateProdottoLinked"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &updateProdottoLinked});
    add({.name = QStringLiteral("UpdateListinoProdottoLinked"),
         .minArgs = 4,
         .maxArgs = 4,
         .body = &updateListinoProdottoLinked});
    add({.name = QStringLiteral("EstraiProdottiNotLinked"),
         .minArgs = 1,
         .maxArgs = 9,
         .body = &estraiProdottiNotLinked,
         .readOnly = true});
}

} // namespace qv::server::procedures
