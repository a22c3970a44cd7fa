// Procedures of the product description: the reading of the whole tree (of a product or of
// a quote line's copy) with its preview, product, links and price lists; the editable node
// and picture rows; and the structural changes (placing a new node, moving, deleting,
// enabling, merging sub-paragraphs, splitting a text into a bulleted list), each of which
// leaves every sibling sequence numbered 1..n and answers with the refreshed tree.

#include "Procedures.h"

#include <QSet>

#include <DbError.h>
#include <Routines.h>

namespace qv::server::procedures {

namespace {

// Every refusal goes through here as a Refused DbError. Being noreturn lets callers test a pointer
// or an optional, refuse, and then use it without an else branch, as kindOf and nodeOf do.
[[noreturn]] void refuse(const QString &text)
{
    throw DbError(DbError::Kind::Refused, text);
}

// The product itself, used as the parent kind of sheets (10) and paragraphs (30). No row of
// kindDefs has this kind, so findKind(0) returns null.
constexpr int RootKind = 0;
// Pictures of a sub-paragraph. deleteRows also removes their Images and Images_Preview rows, and
// the per-part cap below counts them.
constexpr int ImageKind = 60;
// Moves, appends, merges and new pictures check this cap: the procedures here refuse to give a
// sub-paragraph a fourth picture.
constexpr int MaxImagesPerPart = 3;

// One node kind and the table that holds it. Sheets and paragraphs share one order in the
// product; texts, images, web links and tables share one order in their sub-paragraph.
struct KindDef
{
    // The value the windows pass as the node kind and the tree rows report as nuTipologia.
    // findKind searches by it.
    int kind;
    QString table;
    QString key;
    // Column of `table` holding the parent row's id. For kinds 10 and 30 it is idProdotto.
    QString parentKey;
    QString order;
    QString active;
    // Kind of the parent row, 0 for the product. childKinds, orderGroup, idsUnder and findNode
    // walk the hierarchy only through this field.
    int parent;
    QString lineTable; // the quote line's copy of the node's state
    // Column of lineTable that names the node. PrevDet_Nodi serves several kinds through idNodo,
    // so changeStateNodo also writes nuTipologia there.
    QString lineKey;
};

// The rows are parsed once, on first use, into a function-local static that is returned by
// reference, so findKind can hand out pointers that stay valid. Row order is the order childKinds
// returns; for example, childKinds(40) gives 50, 60, 70, 80.
const QList<KindDef> &kindDefs()
{
    // kind, table, key, parent column, order column, active column, parent kind, and the
    // quote line's table of the node's state with its node column.
    static const char *const rows[] = {
        "10 Prod_Schede idSchedaProdotto idProdotto nuOrdineNelProdotto flSchedaProdottoAttiva 0 "
        "PrevDet_Nodi idNodo",
        "20 Prod_Schede_Voci idVoceScheda idSchedaProdotto nuOrdineVoceScheda flVoceSchedaAttiva "
        "10 PrevDet_Nodi idNodo",
        "30 Prod_Componenti idCompProdotto idProdotto nuOrdineNelProdotto flCompProdottoAttivo 0 "
        "PrevDet_Componenti idCompProdotto",
        "40 Prod_Comp_Parti idParteComp idCompProdotto nuOrdineParteComp flParteCompAttiva 30 "
        "PrevDet_Comp_Parti idParteComp",
        "50 Prod_Comp_Parte_Txt idTxtParte idParteComp nuOrdineParte flTxtParteAttiva 40 "
        "PrevDet_Nodi idNodo",
        "60 Prod_Comp_Parte_Img idImgParte idParteComp nuOrdineParte flImgParteAttiva 40 "
        "PrevDet_Comp_Parte_Img idImgParte",
        "70 Prod_Comp_Parte_Url idUrlParte idParteComp nuOrdineParte flUrlParteAttiva 40 "
        "PrevDet_Nodi idNodo",
        "80 Prod_Comp_Parte_Tab idTabParte idParteComp nuOrdineParte flTabParteAttiva 40 "
        "PrevDet_Nodi idNodo",
        "90 Prod_Comp_Parte_Tab_Voci idTabVoce idTabParte nuOrdineVoceTab flVoceTabAttiva 80 "
        "PrevDet_Nodi idNodo",
    };
    static const QList<KindDef> defs = [] {
        QList<KindDef> out;
        for (const char *row : rows) {
            // Fields are separated by single spaces, nine per row, in the order of KindDef's
            // members. The kind and the parent kind are converted to integers.
            const QStringList f = QString::fromLatin1(row).split(u' ');
            out << KindDef{f.at(0).toInt(),
                           f.at(1),
                           f.at(2),
                           f.at(3),
                           f.at(4),
                           f.at(5),
                           f.at(6).toInt(),
                           f.at(7),
                           f.at(8)};
        }
        return out;
    }();
    return defs;
}

// Linear search over the table. Gives null for a kind it does not know; callers holding a kind
// from a window go through kindOf instead.
const KindDef *findKind(qint64 kind)
{
    for (const KindDef &k : kindDefs())
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Turns an unknown kind coming from a window into a refusal that names the procedure.
const KindDef &kindOf(qint64 kind, const QString &procedure)
{
    const KindDef *k = findKind(kind);
    if (!k)
        refuse(QStringLiteral("%1: tipologia di nodo %2 sconosciuta").arg(procedure).arg(kind));
    return *k;
}

// Returns the direct children in kindDefs order: childKinds(0) is 10, 30 and childKinds(10) is 20.
// Leaf kinds such as 50 give an empty list.
QList<int> childKinds(int kind)
{
    QList<int> out;
    for (const KindDef &k : kindDefs())
        if (k.parent == kind)
            out << k.kind;
    return out;
}

// Every kind below `kind`, deepest first (the order rows can be deleted in).
QList<int> descendantKinds(int kind)
{
    QList<int> out;
    // Trace for 30. Under 40 the list grows to [50], [50,60] and [50,60,70]. Then 80 prepends its
    // 90, giving [90,50,60,70,80]. Back in 30, 40 is appended. Every kind therefore comes after
    // all of its own descendants.
    for (int child : childKinds(kind)) {
        out = descendantKinds(child) + out;
        out << child;
    }
    return out;
}

// The kinds that share one order with `kind` under the same parent.
QList<int> orderGroup(int kind)
{
    // For example, 50 gives 50, 60, 70, 80 and 10 gives 10, 30. An unknown kind gives an empty
    // group.
    const KindDef *k = findKind(kind);
    return k ? childKinds(k->parent) : QList<int>{};
}

// SQL selecting the ids of the rows of `kind` below one node of `ancestor` (bound once);
// ancestor 0 is the product.
QString idsUnder(int kind, int ancestor)
{
    // Joins upward one alias per level until it reaches the table whose parent column names an
    // `ancestor` row; `kind` must descend from `ancestor`. For kind 50 under 30 it gives "SELECT
    // x0.idTxtParte AS id FROM Prod_Comp_Parte_Txt x0 JOIN Prod_Comp_Parti x1 ON x1.idParteComp =
    // x0.idParteComp WHERE x1.idCompProdotto = ?".
    const KindDef *k = findKind(kind);
    QString sql = QStringLiteral("SELECT x0.%1 AS id FROM %2 x0").arg(k->key, k->table);
    int alias = 0;
    while (k->parent != ancestor) {
        const KindDef *up = findKind(k->parent);
        Q_ASSERT(up);
        sql += QStringLiteral(" JOIN %1 x%2 ON x%2.%3 = x%4.%5")
                   .arg(up->table)
                   .arg(alias + 1)
                   .arg(up->key)
                   .arg(alias)
                   .arg(k->parentKey);
        k = up;
        ++alias;
    }
    // The last alias's parent column is compared with the single bound parameter. deleteNodo and
    // changeStateNodo bind it to the id of the node whose subtree they process.
    return sql + QStringLiteral(" WHERE x%1.%2 = ?").arg(alias).arg(k->parentKey);
}

// A node as findNode reads it. `product` is the idProdotto reached by climbing to the top of the
// hierarchy, which lets nodeOf check that a node belongs to the window's product.
struct Node
{
    int kind = 0;
    QString id;
    QString parent;
    QString product;
    // A null stored position reads as 0, the same as in siblings.
    qint64 order = 0;
    bool active = true;
};

// The node of `kind` with its parent, position, state and product; nothing when absent.
std::optional<Node> findNode(const ProcContext &ctx, int kind, const QString &id)
{
    const KindDef *k = findKind(kind);
    // %1..%4 are filled at once and %5 stays in the text. After the joins are added, the remaining
    // %5 becomes the top table's idProdotto column, because only then is the top alias known. For
    // a text (50) that is x2.idProdotto, reached through the sub-paragraph x1 and the paragraph
    // x2.
    QString sql = QStringLiteral("SELECT x0.%1, COALESCE(x0.%2, 0), x0.%3, %5 FROM %4 x0")
                      .arg(k->parentKey, k->order, k->active, k->table);
    int alias = 0;
    const KindDef *at = k;
    // Unlike idsUnder, this always climbs to the product. A table item (90) needs three joins:
    // table, sub-paragraph, paragraph.
    while (at->parent != RootKind) {
        const KindDef *up = findKind(at->parent);
        sql += QStringLiteral(" JOIN %1 x%2 ON x%2.%3 = x%4.%5")
                   .arg(up->table)
                   .arg(alias + 1)
                   .arg(up->key)
                   .arg(alias)
                   .arg(at->parentKey);
        at = up;
        ++alias;
    }
    sql = sql.arg(QStringLiteral("x%1.idProdotto").arg(alias));
    sql += QStringLiteral(" WHERE x0.%1 = ?").arg(k->key);
    const DataSet rows = ctx.query(sql, {id});
    if (rows.rowCount() == 0)
        return std::nullopt;
    // The columns come back as parent, position, active flag and product. The node's own id is
    // taken from the argument.
    return Node{kind,
                id,
                rows.value(0, 0).toString(),
                rows.value(0, 3).toString(),
                rows.value(0, 1).toLongLong(),
                rows.value(0, 2).toInt() != 0};
}

// The node the window names, which must belong to the product it works on.
Node nodeOf(const ProcContext &ctx,
            qint64 kind,
            const QString &id,
            const QString &product,
            const QString &procedure)
{
    // A missing node and a node of another product get the same refusal, so an id read before a
    // deletion, or taken from another product, cannot be acted on here.
    const KindDef &k = kindOf(kind, procedure);
    const std::optional<Node> node = findNode(ctx, k.kind, id);
    if (!node || node->product != product)
        refuse(QStringLiteral("%1: il nodo %2 non esiste più nella descrizione del prodotto")
                   .arg(procedure, id));
    return *node;
}

// A window that read the tree before someone else changed it names a parent the node no
// longer has: acting on it would put the node where nobody asked.
void checkParent(const Node &node, const QString &given, const QString &procedure)
{
    // Ids are compared as texts. A mismatch means the tree changed after the window read it, and
    // the caller is asked to reload.
    if (node.parent != given)
        refuse(QStringLiteral("%1: la descrizione è stata modificata nel frattempo, ricaricarla")
                   .arg(procedure));
}

// One entry of a sibling sequence. Entries built with order -1 stand for nodes being placed;
// renumber always writes them, because no position i + 1 equals -1.
struct Sibling
{
    int kind;
    QString id;
    qint64 order;
};

// The children of one parent that share an order, in that order.
QList<Sibling> siblings(const ProcContext &ctx, const QList<int> &group, const QString &parent)
{
    // One SELECT per kind of the group, each binding the same parent id, joined with UNION ALL so
    // kinds that share one order come back as one sequence.
    QStringList parts;
    QVariantList params;
    for (int kind : group) {
        const KindDef *k = findKind(kind);
        parts << QStringLiteral("SELECT %1 AS nuTipo, %2 AS idNodo, COALESCE(%3, 0) AS nuOrd "
                                "FROM %4 WHERE %5 = ?")
                     .arg(kind)
                     .arg(k->key, k->order, k->table, k->parentKey);
        params << parent;
    }
    // Sorted by position, then kind, then id. Ties, for instance two rows left at 0, come out in a
    // fixed order, and renumber then gives them distinct positions: positions 0, 2, 2 become 1, 2,
    // 3.
    const DataSet rows = ctx.query(
        parts.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 3, 1, 2"), params);
    QList<Sibling> out;
    out.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        out << Sibling{
            rows.value(r, 0).toInt(), rows.value(r, 1).toString(), rows.value(r, 2).toLongLong()};
    return out;
}

// Writes positions 1..n where they differ.
void renumber(const ProcContext &ctx, const QList<Sibling> &list)
{
    // Only rows whose stored position differs are updated. For stored positions 1, 3, 4 the second
    // and third rows are written, to 2 and 3.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).order == i + 1)
            continue;
        const KindDef *k = findKind(list.at(i).kind);
        ctx.execute(
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(k->table, k->order, k->key),
            {qint64(i + 1), list.at(i).id});
    }
}

// Linear search by id. Returns -1 when the id is not in the list.
qsizetype indexOf(const QList<Sibling> &list, const QString &id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

// Works on its own copy of the list and returns it without the id. An absent id returns the list
// unchanged.
QList<Sibling> without(QList<Sibling> list, const QString &id)
{
    const qsizetype at = indexOf(list, id);
    if (at >= 0)
        list.removeAt(at);
    return list;
}

// Counts every picture row of the part, enabled or not.
qint64 imagesIn(const ProcContext &ctx, const QString &part)
{
    return ctx
        .query(QStringLiteral("SELECT COUNT(*) FROM Prod_Comp_Parte_Img WHERE idParteComp = ?"),
               {part})
        .value(0, 0)
        .toLongLong();
}

// The refusal text shared by moves, new pictures and merges that would exceed the per-part picture
// cap.
QString tooManyImages()
{
    return QStringLiteral("Impossibile continuare, hai raggiunto il") + NewLines(1) +
           QStringLiteral("massimo numero di immagini per sottoparagrafo.");
}

// Marks the product as changed by `oper` at the engine's current time. The procedures that change
// the product's own description call it after their changes.
void stampProduct(const ProcContext &ctx, const QString &product, const QString &oper)
{
    ctx.execute(
        QStringLiteral("UPDATE Prodotti SET txUtenteMod = ?, dtMod = %1 WHERE idProdotto = ?")
            .arg(dialect(ctx).now()),
        {oper, product});
}

// Only the node that moved gets this mark. Siblings whose positions renumber rewrote keep their
// own.
void stampNode(const ProcContext &ctx, const Node &node, const QString &oper)
{
    const KindDef *k = findKind(node.kind);
    ctx.execute(QStringLiteral("UPDATE %1 SET txUtenteMod = ?, dtMod = %2 WHERE %3 = ?")
                    .arg(k->table, dialect(ctx).now(), k->key),
                {oper, node.id});
}

bool productExists(const ProcContext &ctx, const QString &id)
{
    // Existence only: no column of the product is read.
    return ctx.query(QStringLiteral("SELECT 1 FROM Prodotti WHERE idProdotto = ?"), {id})
               .rowCount() > 0;
}

void requireProduct(const ProcContext &ctx, const QString &id, const QString &procedure)
{
    // Every structural procedure that receives a product id checks it first, so an unknown product
    // is refused before anything is locked or written.
    if (!productExists(ctx, id))
        refuse(QStringLiteral("%1: prodotto %2 non trovato").arg(procedure, id));
}

// Two workstations changing one description take turns: each reads the sibling sequences
// it renumbers only once the other has committed. (SQLite transactions already start with
// the write lock.)
void lockProduct(const ProcContext &ctx, const QString &product)
{
    // FOR UPDATE holds a row lock on the product until the transaction ends. A second workstation
    // calling lockProduct for the same product waits here, before it reads any siblings. Each
    // structural procedure in this file calls it before its first siblings read.
    if (!dialect(ctx).isSQLite())
        ctx.query(QStringLiteral("SELECT idProdotto FROM Prodotti WHERE idProdotto = ? FOR UPDATE"),
                  {product});
}

// ---- Reading the tree -----------------------------------------------------------------

struct ReadOptions
{
    QString product;
    QString line;    // empty: the product's own description
    QString listino; // the line's price list, for its values and quantities
    // Drops disabled nodes with their subtrees from the tree, disabled sheets and paragraphs from
    // the preview, and inactive products from the links.
    bool printMode = false;
    // When false the set still comes back, with its columns but no rows. The same holds for
    // withLinks and withLists.
    bool withProduct = false;
    bool withLinks = false;
    bool withLists = false;
    // Decides whether picture bytes are read. When false, imgNodo and imgCopertina are null, while
    // flExistsImgNodo still tells whether a picture exists.
    bool images = false;
};

// An empty id becomes a typed null rather than a text. CAST(? AS id) then yields NULL, and the
// joins to a line's copy match nothing when the product's own description is read.
QVariant nullableId(const QString &id)
{
    return id.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(id);
}

// One row per node. Order keys repeat the ancestors' positions so that sorting by
// nuOrderA..D puts every parent before its children; a quote line's copy overrides the
// state (and a sub-paragraph's description and quantity, and a sheet item's value).
QString treeSql(const Dialect &d)
{
    const QString id = d.columnType(ColumnKind::Id);
    // The CTE binds the five parameters once, in treeParams' order, and every branch reads them
    // through r instead of binding them again.
    const QString head = QStringLiteral(
        "WITH r AS (SELECT CAST(? AS %1) AS idRoot, CAST(? AS %1) AS idLine, CAST(? AS %1) AS "
        "idProd, CAST(? AS %1) AS idListino, CAST(? AS integer) AS images) ");
    // Columns after the node's own: the editing flags the window rewrites in its copy and
    // the picture flags the report preparation fills in.
    const QString flags =
        QStringLiteral("1 AS flVisible, 1 AS flCanInsertBeforeAfter, 0 AS flCanAdd, "
                       "1 AS flNodoEspanso");
    const QString pictureFlags =
        QStringLiteral("0 AS flPanorama, 0 AS flImgSquare, 0 AS flImgHoriz, 0 AS flImgVert");
    // Each LEFT JOIN to a quote line's copy matches only rows of r.idLine. With no line it finds
    // nothing, and the COALESCEs fall back to the product's own values.
    auto line = [](const char *alias, const char *table, const char *key, const QString &node) {
        return QStringLiteral(" LEFT JOIN %1 %2 ON %2.idPreventivoDet = r.idLine AND %2.%3 = %4")
            .arg(QLatin1String(table), QLatin1String(alias), QLatin1String(key), node);
    };
    // UNION ALL takes its column names from the first branch, the sheets, so every later branch
    // must list its values by position in exactly that order. A sheet's parent is r.idRoot: the
    // product, or the line when a line's copy is read.
    QStringList branches;
    // Sheets.
    branches << QStringLiteral(
                    "SELECT s.idSchedaProdotto AS idNodo, r.idRoot AS idParent, s.idSchedaProdotto "
                    "AS idSezione, 10 AS nuTipologia, COALESCE(n.flAttivo, "
                    "s.flSchedaProdottoAttiva) AS flAttivo, %1, COALESCE(s.nuOrdineNelProdotto, 0) "
                    "AS nuOrderA, 0 AS nuOrderB, 0 AS nuOrderC, 0 AS nuOrderD, "
                    "s.txDescSchedaProdotto AS txDescNodo, CAST(NULL AS %2) AS txDescNodoB, "
                    "CAST(NULL AS %2) AS txDescNodoC, CAST(NULL AS integer) AS nuQuantita, 0 AS "
                    "flTestoInElenco, 0 AS flExistsImgNodo, CAST(NULL AS %3) AS imgNodo, %4, "
                    "CAST(NULL AS %2) AS txDescNodoRtf, 0 AS flImportante FROM r JOIN Prod_Schede "
                    "s ON s.idProdotto = r.idProd")
                        .arg(flags,
                             d.columnType(ColumnKind::Text),
                             d.columnType(ColumnKind::Picture),
                             pictureFlags) +
                    line("n", "PrevDet_Nodi", "idNodo", QStringLiteral("s.idSchedaProdotto"));
    // Sheet items: their position also in nuOrderD, where the quote line shows it.
    branches
        << QStringLiteral(
               "SELECT v.idVoceScheda, v.idSchedaProdotto, s.idSchedaProdotto, 20, "
               "COALESCE(n.flAttivo, v.flVoceSchedaAttiva), %1, COALESCE(s.nuOrdineNelProdotto, "
               "0), COALESCE(v.nuOrdineVoceScheda, 0), 0, COALESCE(v.nuOrdineVoceScheda, 0), "
               "v.txDescVoceScheda, COALESCE(lv.txValoreVoceScheda, pv.txValoreVoceScheda), "
               "NULL, NULL, 0, 0, NULL, %2, NULL, 0 FROM r JOIN Prod_Schede s ON s.idProdotto = "
               "r.idProd JOIN Prod_Schede_Voci v ON v.idSchedaProdotto = s.idSchedaProdotto "
               "LEFT JOIN Prod_List_Scheda_Valori pv ON pv.idProdListino = r.idListino AND "
               "pv.idVoceScheda = v.idVoceScheda")
                   .arg(flags, pictureFlags) +
               line("n", "PrevDet_Nodi", "idNodo", QStringLiteral("v.idVoceScheda")) +
               line(
                   "lv", "PrevDet_Scheda_Valori", "idVoceScheda", QStringLiteral("v.idVoceScheda"));
    // Paragraphs.
    branches << QStringLiteral(
                    "SELECT c.idCompProdotto, r.idRoot, c.idCompProdotto, 30, COALESCE(n.flAttivo, "
                    "c.flCompProdottoAttivo), %1, COALESCE(c.nuOrdineNelProdotto, 0), 0, 0, 0, "
                    "c.txDescCompProdotto, NULL, NULL, NULL, 0, 0, NULL, %2, NULL, 0 FROM r JOIN "
                    "Prod_Componenti c ON c.idProdotto = "
                    "r.idProd")
                        .arg(flags, pictureFlags) +
                    line("n",
                         "PrevDet_Componenti",
                         "idCompProdotto",
                         QStringLiteral("c.idCompProdotto"));
    // Sub-paragraphs.
    const QString partsFrom = QStringLiteral(
        "FROM r JOIN Prod_Componenti c ON c.idProdotto = r.idProd JOIN Prod_Comp_Parti p ON "
        "p.idCompProdotto = c.idCompProdotto");
    // A sub-paragraph's description and quantity come first from the line's copy, then from the
    // price list's quantity row, then from the part itself.
    branches
        << QStringLiteral(
               "SELECT p.idParteComp, p.idCompProdotto, c.idCompProdotto, 40, "
               "COALESCE(n.flAttivo, p.flParteCompAttiva), %1, COALESCE(c.nuOrdineNelProdotto, "
               "0), COALESCE(p.nuOrdineParteComp, 0), 0, 0, COALESCE(n.txDescParteComp, "
               "q.txDescParteComp, p.txDescParteComp), NULL, NULL, COALESCE(n.nuQuantitaParte, "
               "q.nuQuantitaParte, p.nuQuantitaParte), 0, 0, NULL, %2, NULL, "
               "p.flParteCompImportante %3 LEFT JOIN Prod_List_Parte_Quantita q ON "
               "q.idProdListino = r.idListino AND q.idParteComp = p.idParteComp")
                   .arg(flags, pictureFlags, partsFrom) +
               line("n", "PrevDet_Comp_Parti", "idParteComp", QStringLiteral("p.idParteComp"));
    // What a sub-paragraph holds.
    auto partChild = [&](int kind,
                         const char *table,
                         const char *key,
                         const char *active,
                         const QString &texts,
                         const QString &extra,
                         const char *lineTable,
                         const char *lineKey) {
        // The columns up to the third order key are common to the four kinds below a
        // sub-paragraph. `texts` supplies the rest from txDescNodo on, and `extra` adds joins such
        // as the picture's.
        return QStringLiteral(
                   "SELECT x.%1, x.idParteComp, c.idCompProdotto, %2, "
                   "COALESCE(n.flAttivo, x.%3), %4, COALESCE(c.nuOrdineNelProdotto, 0), "
                   "COALESCE(p.nuOrdineParteComp, 0), COALESCE(x.nuOrdineParte, 0), 0, %5 "
                   "%6 JOIN %7 x ON x.idParteComp = p.idParteComp%8")
                   .arg(QLatin1String(key))
                   .arg(kind)
                   .arg(QLatin1String(active),
                        flags,
                        texts,
                        partsFrom,
                        QLatin1String(table),
                        extra) +
               line("n", lineTable, lineKey, QStringLiteral("x.") + QLatin1String(key));
    };
    // The picture columns for kinds that have no picture: no picture flag, no bytes, and the four
    // picture flags.
    const QString noPicture = QStringLiteral("0, NULL, %1").arg(pictureFlags);
    // Texts carry their rich text and whether they belong to a bulleted list.
    branches << partChild(50,
                          "Prod_Comp_Parte_Txt",
                          "idTxtParte",
                          "flTxtParteAttiva",
                          QStringLiteral("x.txDescTxtParte, NULL, NULL, NULL, x.flTestoInElenco, "
                                         "%1, x.txDescTxtParteRtf, 0")
                              .arg(noPicture),
                          QString(),
                          "PrevDet_Nodi",
                          "idNodo");
    // flExistsImgNodo is filled from the Images row whatever r.images says. Only the bytes depend
    // on r.images.
    branches << partChild(60,
                          "Prod_Comp_Parte_Img",
                          "idImgParte",
                          "flImgParteAttiva",
                          QStringLiteral("x.txDescImgParte, NULL, NULL, NULL, 0, CASE WHEN "
                                         "i.imgImage IS NULL THEN 0 ELSE 1 END, CASE WHEN "
                                         "r.images = 1 THEN i.imgImage END, %1, NULL, 0")
                              .arg(pictureFlags),
                          QStringLiteral(" LEFT JOIN Images i ON i.idImage = x.idImage"),
                          "PrevDet_Comp_Parte_Img",
                          "idImgParte");
    // A link's address travels in txDescNodoB.
    branches << partChild(
        70,
        "Prod_Comp_Parte_Url",
        "idUrlParte",
        "flUrlParteAttiva",
        QStringLiteral("x.txDescUrlParte, x.txUrlParte, NULL, NULL, 0, %1, NULL, 0").arg(noPicture),
        QString(),
        "PrevDet_Nodi",
        "idNodo");
    // A table's two column headings travel in txDescNodoB and txDescNodoC.
    branches << partChild(80,
                          "Prod_Comp_Parte_Tab",
                          "idTabParte",
                          "flTabParteAttiva",
                          QStringLiteral("x.txDescTabParte, x.txDescColVoce, x.txDescColValore, "
                                         "NULL, 0, %1, NULL, 0")
                              .arg(noPicture),
                          QString(),
                          "PrevDet_Nodi",
                          "idNodo");
    // Table items sit four levels down, so all four order keys are set: paragraph, sub-paragraph,
    // table, item. Item 2 of the table at position 3 in sub-paragraph 1 of paragraph 4 sorts as
    // (4, 1, 3, 2). Only their enabled state comes from the line's copy.
    branches << QStringLiteral(
                    "SELECT v.idTabVoce, v.idTabParte, c.idCompProdotto, 90, COALESCE(n.flAttivo, "
                    "v.flVoceTabAttiva), %1, COALESCE(c.nuOrdineNelProdotto, 0), "
                    "COALESCE(p.nuOrdineParteComp, 0), COALESCE(x.nuOrdineParte, 0), "
                    "COALESCE(v.nuOrdineVoceTab, 0), v.txDescColVoce, v.txDescColValore, NULL, "
                    "NULL, 0, %2, NULL, 0 %3 JOIN Prod_Comp_Parte_Tab x ON x.idParteComp = "
                    "p.idParteComp JOIN Prod_Comp_Parte_Tab_Voci v ON v.idTabParte = x.idTabParte")
                        .arg(flags, noPicture, partsFrom) +
                    line("n", "PrevDet_Nodi", "idNodo", QStringLiteral("v.idTabVoce"));
    // A node's order keys are its parent's keys with one more position filled, and renumber writes
    // positions from 1. Sorting on them therefore puts every parent before its children, while
    // nuTipologia and idNodo fix the order of any ties.
    return head.arg(id) + branches.join(QStringLiteral(" UNION ALL ")) +
           QStringLiteral(" ORDER BY nuOrderA, nuOrderB, nuOrderC, nuOrderD, nuTipologia, idNodo");
}

// The root is the line when there is one, otherwise the product. The product id is always bound as
// idProd, because the rows are the product's nodes in both cases.
QVariantList treeParams(const ReadOptions &o)
{
    return {o.line.isEmpty() ? o.product : o.line,
            nullableId(o.line),
            o.product,
            nullableId(o.listino),
            o.images ? 1 : 0};
}

// Keeps the rows whose node and ancestors are all enabled (rows come parents first).
void keepEnabled(DataSet &rows, const QString &root)
{
    // Seeded with the root, which is the parent id of sheets and paragraphs. A row is kept when it
    // is enabled and its parent was kept, so a disabled sub-paragraph also drops its texts, whose
    // parent never enters the set.
    QSet<QString> kept{root};
    const int idField = rows.fieldIndex(QStringLiteral("idNodo"));
    const int parentField = rows.fieldIndex(QStringLiteral("idParent"));
    const int activeField = rows.fieldIndex(QStringLiteral("flAttivo"));
    // r advances only when a row is kept. After a removal the same index is read again.
    for (int r = 0; r < rows.rowCount();) {
        if (rows.value(r, activeField).toInt() != 0 &&
            kept.contains(rows.value(r, parentField).toString())) {
            kept.insert(rows.value(r, idField).toString());
            ++r;
        } else {
            rows.removeRow(r);
        }
    }
}

// Always runs the tree and the preview; with sets = 2 it stops there. Otherwise it adds product,
// links and price lists, each filtered by its flag inside the SQL, so a set not asked for comes
// back empty rather than missing.
QList<DataSet> readDescription(const ProcContext &ctx, const ReadOptions &o, int sets)
{
    const Dialect d = dialect(ctx);
    const QString root = o.line.isEmpty() ? o.product : o.line;
    DataSet tree = ctx.query(treeSql(d), treeParams(o));
    // The sheet's main part: one row per sheet and paragraph, beside the product.
    DataSet preview =
        ctx.query(QStringLiteral(
                      "SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto, CAST(? AS %1) AS "
                      "idPreventivoDet, t.idNodo, t.nuTipologia, t.nuOrderA, t.txDescNodo, "
                      "t.flAttivo FROM Prodotti p JOIN (SELECT s.idProdotto, s.idSchedaProdotto AS "
                      "idNodo, 10 AS nuTipologia, COALESCE(s.nuOrdineNelProdotto, 0) AS nuOrderA, "
                      "s.txDescSchedaProdotto AS txDescNodo, COALESCE(n.flAttivo, "
                      "s.flSchedaProdottoAttiva) AS flAttivo FROM Prod_Schede s LEFT JOIN "
                      "PrevDet_Nodi n ON n.idPreventivoDet = ? AND n.idNodo = s.idSchedaProdotto "
                      "UNION ALL SELECT c.idProdotto, c.idCompProdotto, 30, "
                      "COALESCE(c.nuOrdineNelProdotto, 0), c.txDescCompProdotto, "
                      "COALESCE(n.flAttivo, c.flCompProdottoAttivo) FROM Prod_Componenti c LEFT "
                      "JOIN PrevDet_Componenti n ON n.idPreventivoDet = ? AND n.idCompProdotto = "
                      "c.idCompProdotto) t ON t.idProdotto = p.idProdotto WHERE p.idProdotto = ? "
                      "ORDER BY t.nuOrderA, t.nuTipologia, t.idNodo")
                      .arg(d.columnType(ColumnKind::Id)),
                  {nullableId(o.line), nullableId(o.line), nullableId(o.line), o.product});
    // The tree needs the ancestor walk of keepEnabled. The preview holds only top-level sheets and
    // paragraphs, so testing each row's own flag is enough.
    if (o.printMode) {
        keepEnabled(tree, root);
        for (int r = 0; r < preview.rowCount();)
            if (preview.value(r, QStringLiteral("flAttivo")).toInt() == 0)
                preview.removeRow(r);
            else
                ++r;
    }
    // Only the tree and the preview, which is the answer of the structural procedures.
    if (sets == 2)
        return {std::move(tree), std::move(preview)};

    // Seven constant zero flags, against the tree's four, returned for the report preparation to
    // fill in.
    const QString smallFlags =
        QStringLiteral("0 AS flPanorama, 0 AS flImgSquare, 0 AS flImgHoriz, 0 AS flImgVert, 0 AS "
                       "flImgSMALLSquare, 0 AS flImgSMALLHoriz, 0 AS flImgSMALLVert");
    // The product row joins the quote line when there is one. flProdottoAttivo then comes from the
    // line, along with its quantity and price-list texts; without a line those columns are null.
    // The final "? = 1" gives no row when withProduct is off.
    DataSet product = ctx.query(
        QStringLiteral("SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto, p.flAccessorio, "
                       "p.flDocumentazione, CASE WHEN l.idPreventivoDet IS NULL THEN "
                       "p.flProdottoAttivo ELSE l.flProdottoAttivo END AS flProdottoAttivo, "
                       "p.idFornitore, f.txDescFornitore, l.idPreventivoDet, l.nuQuantita, "
                       "l.txCodListino, l.txDescListino, CASE WHEN ? = 1 THEN i.imgImage END AS "
                       "imgCopertina, %1 FROM Prodotti p LEFT JOIN Fornitori f ON f.idFornitore = "
                       "p.idFornitore LEFT JOIN Images i ON i.idImage = p.idImage LEFT JOIN "
                       "Preventivo_Dettaglio l ON l.idPreventivoDet = ? WHERE p.idProdotto = ? AND "
                       "? = 1")
            .arg(smallFlags),
        {o.images ? 1 : 0, nullableId(o.line), o.product, o.withProduct ? 1 : 0});
    // Linked products come in their link order, then by id. In print mode, inactive linked
    // products are left out.
    DataSet links = ctx.query(
        QStringLiteral(
            "SELECT k.idProdotto, k.idProdCollegato, k.nuOrdineCollegamento, "
            "k.flAccessorio, k.nuQuantita, k.idProdListino, q.txCodProdotto, "
            "q.txDescProdotto, %1 AS txProdotto, q.flProdottoAttivo FROM Prod_Collegati k "
            "JOIN Prodotti q ON q.idProdotto = k.idProdCollegato WHERE k.idProdotto = ? "
            "AND ? = 1 AND (? = 0 OR q.flProdottoAttivo = 1) ORDER BY "
            "k.nuOrdineCollegamento, k.idProdCollegato")
            .arg(d.concat({QStringLiteral("COALESCE(q.txCodProdotto, '')"),
                           QStringLiteral("' - '"),
                           QStringLiteral("q.txDescProdotto")})),
        {o.product, o.withLinks ? 1 : 0, o.printMode ? 1 : 0});
    // A quote line prints its own price list only.
    DataSet lists = ctx.query(
        QStringLiteral("SELECT idProdListino, idProdotto, txCodListino, txDescListino, vlListino, "
                       "vlMaxSconto, nuMaxPercSconto FROM Prod_Listini WHERE idProdotto = ? AND "
                       "dtCanc IS NULL AND ? = 1 AND (? = 0 OR idProdListino = ?) ORDER BY "
                       "txCodListino, idProdListino"),
        {o.product, o.withLists ? 1 : 0, o.line.isEmpty() ? 0 : 1, nullableId(o.listino)});
    // Always five sets in this fixed order, which estraiAllDettagliProdotto and the line branch of
    // changeStateNodo return as they are.
    return {std::move(tree),
            std::move(preview),
            std::move(product),
            std::move(links),
            std::move(lists)};
}

// The line, its product and price list; refused when the line is unknown.
ReadOptions lineOptions(const ProcContext &ctx, const QString &line, const QString &procedure)
{
    // The product and the price list come from the line itself, so the description read always
    // matches the line's own product.
    const DataSet rows =
        ctx.query(QStringLiteral("SELECT idProdotto, idProdListino FROM Preventivo_Dettaglio WHERE "
                                 "idPreventivoDet = ?"),
                  {line});
    // An unknown line is refused before any other read.
    if (rows.rowCount() == 0)
        refuse(QStringLiteral("%1: riga di preventivo %2 non trovata").arg(procedure, line));
    ReadOptions o;
    o.line = line;
    o.product = rows.value(0, 0).toString();
    o.listino = rows.value(0, 1).toString();
    return o;
}

// EstraiAllDettagliProdotto id, isLine, printMode, withProduct, withLinks, withLists,
// images: the five sets, each empty when not asked for.
QList<DataSet> estraiAllDettagliProdotto(ProcContext &ctx)
{
    const auto &a = ctx.args;
    const QString id = a.at(0).toText();
    ReadOptions o;
    // With isLine the id is a quote line, and the product and price list are read from it.
    // Otherwise the id must be a product.
    if (a.at(1).toFlag()) {
        o = lineOptions(ctx, id, QStringLiteral("EstraiAllDettagliProdotto"));
    } else {
        requireProduct(ctx, id, QStringLiteral("EstraiAllDettagliProdotto"));
        o.product = id;
    }
    o.printMode = a.at(2).toFlag();
    o.withProduct = a.at(3).toFlag();
    o.withLinks = a.at(4).toFlag();
    o.withLists = a.at(5).toFlag();
    o.images = a.at(6).toFlag();
    // Arguments 2 to 6 become the options, in the order printMode, withProduct, withLinks,
    // withLists, images.
    return readDescription(ctx, o, 5);
}

// What the structural procedures answer: the product's tree and preview rows.
QList<DataSet> refreshed(const ProcContext &ctx, const QString &product, bool images)
{
    // The answer reads no line's copy, only the product's own description, and never in print
    // mode.
    ReadOptions o;
    o.product = product;
    o.images = images;
    return readDescription(ctx, o, 2);
}

// ---- Placing and moving ---------------------------------------------------------------

// Puts `node` into `parent` at index `at` of its siblings there (the node itself left out)
// and closes the gap it leaves behind.
void place(const ProcContext &ctx, const Node &node, const QString &parent, qsizetype at)
{
    // A node is renumbered only among the kinds that share its order: a text among texts,
    // pictures, links and tables of its part.
    const QList<int> group = orderGroup(node.kind);
    // Moving to another parent: the parent column is rewritten first, then what is left under the
    // old parent is renumbered 1..n to close the gap.
    if (parent != node.parent) {
        const KindDef *k = findKind(node.kind);
        ctx.execute(
            QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(k->table, k->parentKey, k->key),
            {parent, node.id});
        // Values of a sheet item name its sheet too: they follow it into the new one.
        if (node.kind == 20)
            for (const char *table : {"Prod_List_Scheda_Valori", "PrevDet_Scheda_Valori"})
                ctx.execute(
                    QStringLiteral("UPDATE %1 SET idSchedaProdotto = ? WHERE idVoceScheda = ?")
                        .arg(QLatin1String(table)),
                    {parent, node.id});
        // The old parent's sequence without the node, renumbered: A, N, B under the old parent
        // becomes A, B at 1, 2.
        renumber(ctx, without(siblings(ctx, group, node.parent), node.id));
    }
    // The node is taken out before it is inserted, so a move within one parent does not count it
    // twice; its -1 forces renumber to write it. qBound clamps `at`: the maximum value used by the
    // appends lands at the end and a negative value at the start. With A, N, B, C and at = 2 the
    // result is A, B, N, C at 1..4.
    QList<Sibling> list = without(siblings(ctx, group, parent), node.id);
    list.insert(qBound<qsizetype>(0, at, list.size()), Sibling{node.kind, node.id, -1});
    renumber(ctx, list);
}

void requireImageRoom(const ProcContext &ctx, const Node &node, const QString &part)
{
    // Only a picture entering another sub-paragraph counts. A picture staying in its own part
    // leaves the count unchanged. Three pictures already in the target refuse a fourth.
    if (node.kind == ImageKind && node.parent != part && imagesIn(ctx, part) >= MaxImagesPerPart)
        refuse(tooManyImages());
}

// AppendNodoProdotto product, node, parent, kind, target, images, operator: the node
// becomes the last child of the target. The root takes sheets and paragraphs (which moves
// them to the end); any other target must be of the kind that holds the node, and not
// the parent it already has.
QList<DataSet> appendNodoProdotto(ProcContext &ctx)
{
    const QString name = QStringLiteral("AppendNodoProdotto");
    const auto &a = ctx.args;
    const QString product = a.at(0).toText();
    requireProduct(ctx, product, name);
    // Locking before the node is read means its parent and position are read after any other
    // change to this product has committed.
    lockProduct(ctx, product);
    const Node node = nodeOf(ctx, a.at(3).toInteger(), a.at(1).toText(), product, name);
    checkParent(node, a.at(2).toText(), name);
    const QString target = a.at(4).toText();
    const KindDef *k = findKind(node.kind);
    // A target equal to the product id means the root of the description.
    if (target == product) {
        if (k->parent != RootKind)
            refuse(
                QStringLiteral("%1: al prodotto si aggiungono solo schede e paragrafi").arg(name));
    } else {
        // A sheet or paragraph aimed at anything but the product has no holder and is refused. Any
        // other node's target must be a row of its parent kind in this product: a text (50) only
        // goes into a sub-paragraph (40).
        const std::optional<Node> holder =
            k->parent == RootKind ? std::nullopt : findNode(ctx, k->parent, target);
        if (!holder || holder->product != product)
            refuse(QStringLiteral("%1: il nodo di destinazione non può contenere il nodo spostato")
                       .arg(name));
        if (target == node.parent)
            refuse(QStringLiteral("%1: il nodo è già in questa posizione").arg(name));
        requireImageRoom(ctx, node, target);
    }
    // The maximum index places the node after every current child of the target.
    place(ctx, node, target, std::numeric_limits<qsizetype>::max());
    stampNode(ctx, node, a.at(6).toText());
    stampProduct(ctx, product, a.at(6).toText());
    return refreshed(ctx, product, a.at(5).toFlag());
}

// InsertAfterBeforeNodoProdotto after, product, node, parent, kind, target, targetParent,
// targetKind, images, operator: the node goes right before or after the target, among the
// target's siblings, which must be of the node's order group.
QList<DataSet> insertAfterBeforeNodoProdotto(ProcContext &ctx)
{
    const QString name = QStringLiteral("InsertAfterBeforeNodoProdotto");
    const auto &a = ctx.args;
    const bool after = a.at(0).toFlag();
    const QString product = a.at(1).toText();
    requireProduct(ctx, product, name);
    lockProduct(ctx, product);
    const Node node = nodeOf(ctx, a.at(4).toInteger(), a.at(2).toText(), product, name);
    checkParent(node, a.at(3).toText(), name);
    const Node target = nodeOf(ctx, a.at(7).toInteger(), a.at(5).toText(), product, name);
    checkParent(target, a.at(6).toText(), name);
    // The target must share the node's order group. A picture may stand next to a text, but a
    // sub-paragraph may not stand next to a text.
    if (!orderGroup(node.kind).contains(target.kind))
        refuse(QStringLiteral("%1: un nodo di questo tipo non può stare accanto al nodo scelto")
                   .arg(name));
    if (target.id == node.id)
        refuse(QStringLiteral("%1: il nodo non può essere spostato accanto a se stesso").arg(name));
    // The node lands among the target's siblings, so the picture cap is checked on the target's
    // parent.
    requireImageRoom(ctx, node, target.parent);
    // The index is taken in the target's sibling list without the node, then moved one on for
    // "after". With siblings A, N, B, C and target C after: without N gives A, B, C, C is at 2,
    // `at` becomes 3, and place yields A, B, C, N.
    const QList<Sibling> list =
        without(siblings(ctx, orderGroup(node.kind), target.parent), node.id);
    place(ctx, node, target.parent, indexOf(list, target.id) + (after ? 1 : 0));
    stampNode(ctx, node, a.at(9).toText());
    stampProduct(ctx, product, a.at(9).toText());
    return refreshed(ctx, product, a.at(8).toFlag());
}

// SetOrdineNewNodo id, parent, kind, operator [, reference, order, subOrder]: gives a node
// just posted in the caller's transaction its place: last among its siblings, or at
// `order`. A sub-paragraph inserted at a text, picture, link or table (the reference is
// then that sub-paragraph) splits it: the new one follows it and takes over its children
// from position subOrder on. A new sheet or table gets its first, empty item, since the
// item grid that opens next needs a row to edit.
QList<DataSet> setOrdineNewNodo(ProcContext &ctx)
{
    const QString name = QStringLiteral("SetOrdineNewNodo");
    const auto &a = ctx.args;
    // The registration admits 4 to 7 arguments; 5 and 6 are refused here.
    if (a.size() != 4 && a.size() != 7)
        refuse(QStringLiteral("%1: attesi 4 o 7 argomenti").arg(name));
    const KindDef &k = kindOf(a.at(2).toInteger(), name);
    const QString oper = a.at(3).toText();
    const std::optional<Node> found = findNode(ctx, k.kind, a.at(0).toText());
    if (!found)
        refuse(QStringLiteral("%1: nodo %2 non trovato").arg(name, a.at(0).toText()));
    const Node node = *found;
    // The product is known only once the node has been found, so here the lock comes after
    // findNode but still before any siblings read.
    lockProduct(ctx, node.product);
    if (node.parent != a.at(1).toText())
        refuse(QStringLiteral("%1: il nodo non appartiene al genitore indicato").arg(name));
    // The new picture is already stored in its part, so the count includes it: a fourth picture
    // refuses, a third passes.
    if (k.kind == ImageKind && imagesIn(ctx, node.parent) > MaxImagesPerPart)
        refuse(tooManyImages());

    // Without the last three arguments the node goes last.
    qsizetype at = std::numeric_limits<qsizetype>::max();
    if (a.size() == 7) {
        const QString reference = a.at(4).toText();
        const qint64 order = a.at(5).toInteger();
        const qint64 subOrder = a.at(6).toInteger();
        // Only a new sub-paragraph can split, and only a sub-paragraph of the same paragraph. Any
        // other reference falls back to the plain position.
        const std::optional<Node> split =
            k.kind == 40 ? findNode(ctx, 40, reference) : std::optional<Node>();
        if (split && split->parent == node.parent) {
            // The new part goes right after the one it splits. Children at positions from subOrder
            // on move to it: with children 1..5 and subOrder 3, children 3, 4, 5 move and become
            // 1, 2, 3, and the split part keeps 1 and 2.
            at = indexOf(without(siblings(ctx, {40}, node.parent), node.id), split->id) + 1;
            const QList<Sibling> children = siblings(ctx, childKinds(40), split->id);
            QList<Sibling> moved;
            for (const Sibling &c : children)
                if (c.order >= subOrder)
                    moved << c;
            // Every child kind of a sub-paragraph uses idParteComp as its parent column, so one
            // UPDATE form serves all four.
            for (const Sibling &c : moved) {
                const KindDef *ck = findKind(c.kind);
                ctx.execute(QStringLiteral("UPDATE %1 SET idParteComp = ? WHERE %2 = ?")
                                .arg(ck->table, ck->key),
                            {node.id, c.id});
            }
            renumber(ctx, siblings(ctx, childKinds(40), split->id));
            renumber(ctx, siblings(ctx, childKinds(40), node.id));
        } else {
            // `order` counts from 1. place clamps the index, so an order of 0 or one past the end
            // lands first or last.
            at = order - 1;
        }
    }
    place(ctx, node, node.parent, at);

    // A new sheet (10) gets an item (20) and a new table (80) an item (90), only when it has none,
    // so a repeated call adds no second item.
    if (k.kind == 10 || k.kind == 80) {
        const KindDef *item = findKind(k.kind == 10 ? 20 : 90);
        // The item is inserted at position 1, enabled, with a new id.
        if (siblings(ctx, {item->kind}, node.id).isEmpty())
            ctx.execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, txUtenteIn, dtIn) VALUES "
                                       "(?, ?, 1, 1, ?, %6)")
                            .arg(item->table,
                                 item->key,
                                 item->parentKey,
                                 item->order,
                                 item->active,
                                 dialect(ctx).now()),
                        {NewGuidText(), node.id, oper});
    }
    // Nothing to answer: the window places the node in its own copy of the tree.
    return {};
}

// ---- Deleting, enabling, merging, splitting -------------------------------------------

// The rows of one kind in the quote lines' copies that name these nodes.
void deleteLineCopies(const ProcContext &ctx,
                      int kind,
                      const QString &ids,
                      const QVariantList &params)
{
    // Rows of a kind that PrevDet_Nodi shares are matched by id only. This works because every id
    // is unique across the kinds that table serves.
    const KindDef *k = findKind(kind);
    ctx.execute(
        QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(k->lineTable, k->lineKey, ids),
        params);
}

// Deletes the rows of one kind whose ids the SQL selects, with their pictures, price-list
// values and quantities and the quote lines' copies of them.
void deleteRows(const ProcContext &ctx, int kind, const QString &ids, const QVariantList &params)
{
    // Dependent rows go first and the node rows last.
    const KindDef *k = findKind(kind);
    // Picture rows are deleted before the Prod_Comp_Parte_Img rows because their ids are found
    // through those rows.
    if (kind == ImageKind) {
        for (const char *table : {"Images", "Images_Preview"})
            ctx.execute(QStringLiteral("DELETE FROM %1 WHERE idImage IN (SELECT idImage FROM "
                                       "Prod_Comp_Parte_Img WHERE idImgParte IN (%2))")
                            .arg(QLatin1String(table), ids),
                        params);
    } else if (kind == 20) {
        // A sheet item's values, both the price lists' and the quote lines', go with it.
        ctx.execute(QStringLiteral("DELETE FROM Prod_List_Scheda_Valori WHERE idVoceScheda IN (%1)")
                        .arg(ids),
                    params);
        ctx.execute(
            QStringLiteral("DELETE FROM PrevDet_Scheda_Valori WHERE idVoceScheda IN (%1)").arg(ids),
            params);
    } else if (kind == 10) {
        // Values also name their sheet, so a deleted sheet takes every value filed under it.
        ctx.execute(
            QStringLiteral("DELETE FROM Prod_List_Scheda_Valori WHERE idSchedaProdotto IN (%1)")
                .arg(ids),
            params);
        ctx.execute(
            QStringLiteral("DELETE FROM PrevDet_Scheda_Valori WHERE idSchedaProdotto IN (%1)")
                .arg(ids),
            params);
    } else if (kind == 40) {
        // A sub-paragraph's per-price-list quantities go with it.
        ctx.execute(QStringLiteral("DELETE FROM Prod_List_Parte_Quantita WHERE idParteComp IN (%1)")
                        .arg(ids),
                    params);
    }
    // Line copies are removed before the nodes they name.
    deleteLineCopies(ctx, kind, ids, params);
    ctx.execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(k->table, k->key, ids),
                params);
}

// DeleteNodo product, node, parent, kind, images, operator: the node with its subtree.
QList<DataSet> deleteNodo(ProcContext &ctx)
{
    const QString name = QStringLiteral("DeleteNodo");
    const auto &a = ctx.args;
    const QString product = a.at(0).toText();
    requireProduct(ctx, product, name);
    lockProduct(ctx, product);
    const Node node = nodeOf(ctx, a.at(3).toInteger(), a.at(1).toText(), product, name);
    checkParent(node, a.at(2).toText(), name);
    // Descendants go deepest first because idsUnder finds each level's rows by joining through
    // their parents; deleting a part before its texts would leave the texts unreachable. For a
    // paragraph the order is 90, 50, 60, 70, 80, 40, then the paragraph itself.
    for (int kind : descendantKinds(node.kind))
        deleteRows(ctx, kind, idsUnder(kind, node.kind), {node.id});
    deleteRows(ctx, node.kind, QStringLiteral("?"), {node.id});
    // The node is gone, so its former siblings are renumbered 1..n.
    renumber(ctx, siblings(ctx, orderGroup(node.kind), node.parent));
    stampProduct(ctx, product, a.at(5).toText());
    return refreshed(ctx, product, a.at(4).toFlag());
}

// ChangeStateNodo id, isLine, node, kind, images, operator: switches the node and its
// whole subtree to the opposite of the node's state. For a quote line (id = the line) only
// the line's copy changes, and a blocked quote refuses.
QList<DataSet> changeStateNodo(ProcContext &ctx)
{
    const QString name = QStringLiteral("ChangeStateNodo");
    const auto &a = ctx.args;
    const QString id = a.at(0).toText();
    const bool isLine = a.at(1).toFlag();
    const QString oper = a.at(5).toText();
    const Dialect d = dialect(ctx);
    ReadOptions o;
    if (isLine) {
        o = lineOptions(ctx, id, name);
        // A line of a blocked quote is refused here with a clear message, before any write.
        if (ctx.query(QStringLiteral("SELECT 1 FROM Preventivo_Dettaglio l JOIN Preventivi q ON "
                                     "q.idPreventivo = l.idPreventivo WHERE l.idPreventivoDet = ? "
                                     "AND q.flBloccato = 1"),
                      {id})
                .rowCount() > 0)
            refuse(QStringLiteral("Il preventivo è bloccato: la riga non può essere modificata."));
    } else {
        requireProduct(ctx, id, name);
        o.product = id;
    }
    // Line-mode changes lock the product too, although they only write the line's copy.
    lockProduct(ctx, o.product);
    const Node node = nodeOf(ctx, a.at(3).toInteger(), a.at(2).toText(), o.product, name);
    const KindDef *k = findKind(node.kind);

    // Product mode: the node takes the opposite state and every descendant gets that same state,
    // whatever its own was. Disabling and then enabling a sub-paragraph therefore also enables
    // texts that were disabled before.
    if (!isLine) {
        const int state = node.active ? 0 : 1;
        ctx.execute(QStringLiteral("UPDATE %1 SET %2 = ?, txUtenteMod = ?, dtMod = %3 WHERE %4 = ?")
                        .arg(k->table, k->active, d.now(), k->key),
                    {state, oper, node.id});
        for (int kind : descendantKinds(node.kind)) {
            const KindDef *dk = findKind(kind);
            // One UPDATE per descendant kind, each selecting its rows below the node through
            // idsUnder.
            ctx.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 IN (%4)")
                            .arg(dk->table, dk->active, dk->key, idsUnder(kind, node.kind)),
                        {state, node.id});
        }
        stampProduct(ctx, o.product, oper);
        return refreshed(ctx, o.product, a.at(4).toFlag());
    }

    // Line mode: the current state comes from the line's copy when there is one, otherwise from
    // the node's own flag, and the new state is its opposite.
    const DataSet current =
        ctx.query(QStringLiteral("SELECT flAttivo FROM %1 WHERE idPreventivoDet = ? AND %2 = ?")
                      .arg(k->lineTable, k->lineKey),
                  {id, node.id});
    const bool active = current.rowCount() > 0 ? current.value(0, 0).toInt() != 0 : node.active;
    const int state = active ? 0 : 1;
    const QString idType = d.columnType(ColumnKind::Id);
    // Updates the copies that exist, then inserts copies for nodes that have none, so every node
    // of the subtree ends up with a copy in the new state. The parameters follow the placeholders:
    // line id, state and operator, then the ids' own parameters, then the line id of NOT EXISTS.
    auto setLineState = [&](const KindDef *dk, const QString &ids, const QVariantList &params) {
        // PrevDet_Nodi holds copies of several kinds, so its rows also carry the kind.
        const bool generic = dk->lineTable == QLatin1String("PrevDet_Nodi");
        ctx.execute(QStringLiteral("UPDATE %1 SET flAttivo = ?, txUtenteMod = ?, dtMod = %2 WHERE "
                                   "idPreventivoDet = ? AND %3 IN (%4)")
                        .arg(dk->lineTable, d.now(), dk->lineKey, ids),
                    QVariantList{state, oper, id} + params);
        // The casts give the bound values a definite type inside the select list. NOT EXISTS skips
        // the nodes the UPDATE just reached.
        ctx.execute(QStringLiteral("INSERT INTO %1 (idPreventivoDet, %2, %3flAttivo, txUtenteIn, "
                                   "dtIn) SELECT CAST(? AS %7), t.id, %4CAST(? AS integer), "
                                   "CAST(? AS varchar(50)), %5 FROM (%6) t WHERE NOT EXISTS "
                                   "(SELECT 1 FROM %1 e WHERE e.idPreventivoDet = ? AND e.%2 = "
                                   "t.id)")
                        .arg(dk->lineTable,
                             dk->lineKey,
                             generic ? QStringLiteral("nuTipologia, ") : QString(),
                             generic ? QString::number(dk->kind) + QStringLiteral(", ") : QString(),
                             d.now(),
                             ids,
                             idType),
                    QVariantList{id, state, oper} + params + QVariantList{id});
    };
    // The node itself goes through a one-row SELECT, so it takes the same ids form as its
    // descendants.
    setLineState(k, QStringLiteral("SELECT CAST(? AS %1) AS id").arg(idType), {node.id});
    for (int kind : descendantKinds(node.kind))
        setLineState(findKind(kind), idsUnder(kind, node.kind), {node.id});
    ReadOptions answer = o;
    answer.images = a.at(4).toFlag();
    // The answer is the line's five sets, so the window sees the line's copy and not the product's
    // own states.
    return readDescription(ctx, answer, 5);
}

// MergeParte product, paragraph, part, position, images, operator: the part's texts,
// pictures, links and tables follow those of the part before it, and the part goes.
QList<DataSet> mergeParte(ProcContext &ctx)
{
    const QString name = QStringLiteral("MergeParte");
    const auto &a = ctx.args;
    const QString product = a.at(0).toText();
    requireProduct(ctx, product, name);
    lockProduct(ctx, product);
    const Node node = nodeOf(ctx, 40, a.at(2).toText(), product, name);
    checkParent(node, a.at(1).toText(), name);
    // The parts of the paragraph in their order. The node is found in this list.
    const QList<Sibling> parts = siblings(ctx, {40}, node.parent);
    const qsizetype at = indexOf(parts, node.id);
    // The position counts from 1 and must match the part's current place. A mismatch means the
    // parts were reordered since the window read them.
    if (at + 1 != a.at(3).toInteger())
        refuse(QStringLiteral("%1: la descrizione è stata modificata nel frattempo, ricaricarla")
                   .arg(name));
    if (at == 0)
        refuse(QStringLiteral("%1: il primo sottoparagrafo non ha un precedente").arg(name));
    const QString previous = parts.at(at - 1).id;
    // The merged part would hold both counts: 2 + 2 refuses, 2 + 1 passes.
    if (imagesIn(ctx, previous) + imagesIn(ctx, node.id) > MaxImagesPerPart)
        refuse(tooManyImages() + NewLines(2) +
               QStringLiteral("Unione non effettuata: spostare prima alcune immagini."));
    // The previous part's children keep their order, and the moved ones follow with -1 so renumber
    // writes them after: with 2 and 3 children, the moved ones become 3, 4, 5.
    QList<Sibling> merged = siblings(ctx, childKinds(40), previous);
    for (const Sibling &c : siblings(ctx, childKinds(40), node.id)) {
        const KindDef *ck = findKind(c.kind);
        ctx.execute(
            QStringLiteral("UPDATE %1 SET idParteComp = ? WHERE %2 = ?").arg(ck->table, ck->key),
            {previous, c.id});
        merged << Sibling{c.kind, c.id, -1};
    }
    renumber(ctx, merged);
    // Deleting through deleteRows also removes the part's price-list quantities and line copies.
    // Its children have already moved, so none of them goes with it.
    deleteRows(ctx, 40, QStringLiteral("?"), {node.id});
    // The paragraph's parts close the gap the merged part left.
    renumber(ctx, without(parts, node.id));
    stampProduct(ctx, product, a.at(5).toText());
    return refreshed(ctx, product, a.at(4).toFlag());
}

QString tempTextsTable(const Dialect &d)
{
    // Qualified with each engine's temporary schema, for both the drop and the reads.
    return d.isSQLite() ? QStringLiteral("temp.TempTabTesto")
                        : QStringLiteral("pg_temp.TempTabTesto");
}

bool tempTextsExist(const ProcContext &ctx)
{
    // PostgreSQL folds the unquoted name to lower case, hence the lower-case name given to
    // to_regclass. A null there means this session has no such table.
    return ctx.query(dialect(ctx).isSQLite()
                         ? QStringLiteral("SELECT 1 FROM sqlite_temp_master WHERE type = 'table' "
                                          "AND name = 'TempTabTesto'")
                         : QStringLiteral("SELECT 1 WHERE to_regclass('pg_temp.temptabtesto') IS "
                                          "NOT NULL"))
               .rowCount() > 0;
}

// CreaTempTabTesto: the session's empty table of the lines of a bulleted list, made anew
// (the connection may still hold one from an earlier conversion).
QList<DataSet> creaTempTabTesto(ProcContext &ctx)
{
    const Dialect d = dialect(ctx);
    const QString table = tempTextsTable(d);
    // A table left from an earlier conversion on this connection is dropped, so the new one starts
    // empty.
    if (tempTextsExist(ctx))
        ctx.execute(QStringLiteral("DROP TABLE %1").arg(table));
    ctx.execute(QStringLiteral("CREATE TEMP TABLE TempTabTesto (idTesto %1 PRIMARY KEY, nuRiga "
                               "integer, txTesto %2, txTestoRtf %2)")
                    .arg(d.columnType(ColumnKind::Id), d.columnType(ColumnKind::Text)));
    // The empty set gives the window the columns to post its rows into, through the editable table
    // registered for this procedure.
    return {ctx.query(
        QStringLiteral("SELECT idTesto, nuRiga, txTesto, txTestoRtf FROM %1").arg(table))};
}

// Plain text as the formatted text of a description (which holds rich-text markup).
QString plainAsRichText(const QString &plain)
{
    // Escaping keeps characters such as < and & in the plain text from being read as markup.
    return QStringLiteral("<p>") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

// SplitElencoPuntato product, text, part, order, count, images, operator: the text (when
// saved) gives way to one bulleted text per row of the session's table, in its place (a
// text not saved yet: at the end of the part). The new texts keep the rows' ids.
QList<DataSet> splitElencoPuntato(ProcContext &ctx)
{
    const QString name = QStringLiteral("SplitElencoPuntato");
    const auto &a = ctx.args;
    const Dialect d = dialect(ctx);
    const QString product = a.at(0).toText();
    const QString text = a.at(1).toText();
    const QString oper = a.at(6).toText();
    requireProduct(ctx, product, name);
    lockProduct(ctx, product);
    const Node part = nodeOf(ctx, 40, a.at(2).toText(), product, name);
    // CreaTempTabTesto must have run on this session before.
    if (!tempTextsExist(ctx))
        refuse(QStringLiteral("%1: elenco delle righe non preparato").arg(name));
    const DataSet rows =
        ctx.query(QStringLiteral("SELECT idTesto, txTesto, txTestoRtf FROM %1 ORDER BY nuRiga")
                      .arg(tempTextsTable(d)));
    // An empty table, or a row count other than the one the window expects, is refused before any
    // change.
    if (rows.rowCount() == 0 || rows.rowCount() != a.at(4).toInteger())
        refuse(QStringLiteral("%1: %2 righe preparate, %3 attese")
                   .arg(name)
                   .arg(rows.rowCount())
                   .arg(a.at(4).toInteger()));
    QList<Sibling> children = siblings(ctx, childKinds(40), part.id);
    // Default place: after every current child of the part.
    qsizetype at = children.size();
    // A saved text must belong to the part. It is deleted, and its index becomes the place of the
    // new texts.
    if (const std::optional<Node> old = findNode(ctx, 50, text)) {
        if (old->parent != part.id)
            refuse(
                QStringLiteral("%1: il testo non appartiene al sottoparagrafo indicato").arg(name));
        at = indexOf(children, text);
        children.removeAt(at);
        deleteRows(ctx, 50, QStringLiteral("?"), {text});
    }
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString id = rows.value(r, 0).toString();
        const QString plain = rows.value(r, 1).toString().trimmed();
        QString rich = rows.value(r, 2).toString();
        // An empty rich text, or one equal to the plain text, is rebuilt from the plain text.
        if (rich.trimmed().isEmpty() || rich.trimmed() == plain)
            rich = plainAsRichText(plain);
        // Each text is inserted at position 0; the renumber below gives the final positions.
        ctx.execute(QStringLiteral("INSERT INTO Prod_Comp_Parte_Txt (idTxtParte, idParteComp, "
                                   "nuOrdineParte, txDescTxtParteRtf, txDescTxtParte, "
                                   "flTestoInElenco, flTxtParteAttiva, txUtenteIn, dtIn) VALUES "
                                   "(?, ?, 0, ?, ?, 1, 1, ?, %1)")
                        .arg(d.now()),
                    {id, part.id, rich, plain, oper});
        // Row r goes to at + r. With the text at index 1 of four children and three rows, the new
        // texts take indexes 1, 2, 3, and the old followers move to 4 and 5.
        children.insert(at + r, Sibling{50, id, -1});
    }
    renumber(ctx, children);
    // The table is emptied, so a second call without filling it again is refused.
    ctx.execute(QStringLiteral("DELETE FROM %1").arg(tempTextsTable(d)));
    stampProduct(ctx, product, oper);
    return refreshed(ctx, product, a.at(5).toFlag());
}

// ---- Editable rows --------------------------------------------------------------------

QStringList nodeColumns(int kind)
{
    // An unknown kind keeps the empty string and gives no columns.
    const char *columns = "";
    switch (kind) {
    case 10:
        columns = "idSchedaProdotto idProdotto nuOrdineNelProdotto txDescSchedaProdotto "
                  "flSchedaProdottoAttiva";
        break;
    case 20:
        columns =
            "idVoceScheda idSchedaProdotto nuOrdineVoceScheda txDescVoceScheda flVoceSchedaAttiva";
        break;
    case 30:
        columns = "idCompProdotto idProdotto nuOrdineNelProdotto txDescCompProdotto "
                  "flCompProdottoRiepilogo flCompProdottoAttivo";
        break;
    case 40:
        columns = "idParteComp idCompProdotto nuOrdineParteComp txDescParteComp nuQuantitaParte "
                  "flParteCompImportante flParteCompAttiva";
        break;
    case 50:
        columns = "idTxtParte idParteComp nuOrdineParte txDescTxtParteRtf txDescTxtParte "
                  "flTestoInElenco flTxtParteAttiva";
        break;
    case 60:
        columns = "idImgParte idImage idParteComp nuOrdineParte txDescImgParte flImgParteAttiva";
        break;
    case 70:
        columns = "idUrlParte idParteComp nuOrdineParte txDescUrlParte txUrlParte flUrlParteAttiva";
        break;
    case 80:
        columns = "idTabParte idParteComp nuOrdineParte txDescTabParte txDescColVoce "
                  "txDescColValore flTabParteAttiva";
        break;
    case 90:
        columns =
            "idTabVoce idTabParte nuOrdineVoceTab txDescColVoce txDescColValore flVoceTabAttiva";
        break;
    }
    return QString::fromLatin1(columns).split(u' ', Qt::SkipEmptyParts);
}

// DatiNodo id, kind: the node's row, or for sheet and table items (id = the sheet or
// table) all its items in their order.
QList<DataSet> datiNodo(ProcContext &ctx)
{
    const KindDef &k = kindOf(ctx.args.at(1).toInteger(), QStringLiteral("DatiNodo"));
    // For items (20, 90) the id names the sheet or table; rows are selected by the parent column,
    // ordered by position and then id.
    const bool items = k.kind == 20 || k.kind == 90;
    // The audit columns are added after the node's own.
    const QString columns =
        (nodeColumns(k.kind) << QStringLiteral("txUtenteIn") << QStringLiteral("dtIn")
                             << QStringLiteral("txUtenteMod") << QStringLiteral("dtMod"))
            .join(QStringLiteral(", "));
    return {ctx.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?%4")
            .arg(columns,
                 k.table,
                 items ? k.parentKey : k.key,
                 items ? QStringLiteral(" ORDER BY %1, %2").arg(k.order, k.key) : QString()),
        {ctx.args.at(0).toText()})};
}

std::pair<QString, QString> datiNodoTable(const QList<ProcArg> &args)
{
    // Used by the registration's editableFor: the table and key follow the kind argument. An
    // unknown kind or a missing argument gives an empty pair.
    const KindDef *k = args.size() > 1 ? findKind(args.at(1).toInteger()) : nullptr;
    return k ? std::pair{k->table, k->key} : std::pair<QString, QString>{};
}

// UpdateChangesProdotto product, operator: the product shows the change among its latest
// operations.
QList<DataSet> updateChangesProdotto(ProcContext &ctx)
{
    // Nothing but the audit columns of the product changes.
    requireProduct(ctx, ctx.args.at(0).toText(), QStringLiteral("UpdateChangesProdotto"));
    stampProduct(ctx, ctx.args.at(0).toText(), ctx.args.at(1).toText());
    return {};
}

QList<DataSet> datiImagesDettaglio(ProcContext &ctx)
{
    // The picture row of one image id, as an editable row.
    return {ctx.query(QStringLiteral("SELECT idImage, imgImage FROM Images WHERE idImage = ?"),
                      {ctx.args.at(0).toText()})};
}

// Every formatted text of every product, as editable rows: the administrators' normalisation
// rewrites them all in one transaction.
QList<DataSet> datiTestiFormattati(ProcContext &ctx)
{
    // Every row and column of the table, with no filter or order.
    return {ctx.query(QStringLiteral("SELECT * FROM Prod_Comp_Parte_Txt"))};
}

QList<DataSet> datiImagesDettaglioPreview(ProcContext &ctx)
{
    // The preview counterpart of datiImagesDettaglio, keyed by the same image id.
    return {ctx.query(
        QStringLiteral("SELECT idImage, imgPreview FROM Images_Preview WHERE idImage = ?"),
        {ctx.args.at(0).toText()})};
}

} // namespace

// The tree of a quote line for printing: the line's states, price-list values and quantities, with
// disabled nodes and their subtrees removed. Picture bytes are not read, since images is left off.
DataSet printedLineTree(const ProcContext &ctx,
                        const QString &line,
                        const QString &product,
                        const QString &listino)
{
    ReadOptions o;
    o.line = line;
    o.product = product;
    o.listino = listino;
    const Dialect d = dialect(ctx);
    DataSet tree = ctx.query(treeSql(d), treeParams(o));
    normalizeResult(tree, d.engine()); // read by its columns' names before it is returned
    // The root is the line because, when a line is read, sheets and paragraphs carry the line id
    // as their parent.
    keepEnabled(tree, line);
    return tree;
}

void registerDescription()
{
    // The names of the computed columns that this file's queries produce beyond table columns,
    // including the temporary table's.
    registerColumnNames({QStringLiteral("idNodo"),
                         QStringLiteral("idParent"),
                         QStringLiteral("idSezione"),
                         QStringLiteral("nuTipologia"),
                         QStringLiteral("flAttivo"),
                         QStringLiteral("flVisible"),
                         QStringLiteral("flCanInsertBeforeAfter"),
                         QStringLiteral("flCanAdd"),
                         QStringLiteral("flNodoEspanso"),
                         QStringLiteral("nuOrderA"),
                         QStringLiteral("nuOrderB"),
                         QStringLiteral("nuOrderC"),
                         QStringLiteral("nuOrderD"),
                         QStringLiteral("txDescNodo"),
                         QStringLiteral("txDescNodoB"),
                         QStringLiteral("txDescNodoC"),
                         QStringLiteral("txDescNodoRtf"),
                         QStringLiteral("nuQuantita"),
                         QStringLiteral("flTestoInElenco"),
                         QStringLiteral("flExistsImgNodo"),
                         QStringLiteral("flImportante"),
                         QStringLiteral("imgNodo"),
                         QStringLiteral("imgCopertina"),
                         QStringLiteral("txProdotto"),
                         QStringLiteral("flPanorama"),
                         QStringLiteral("flImgSquare"),
                         QStringLiteral("flImgHoriz"),
                         QStringLiteral("flImgVert"),
                         QStringLiteral("flImgSMALLSquare"),
                         QStringLiteral("flImgSMALLHoriz"),
                         QStringLiteral("flImgSMALLVert"),
                         QStringLiteral("idTesto"),
                         QStringLiteral("nuRiga"),
                         QStringLiteral("txTesto"),
                         QStringLiteral("txTestoRtf")});
    // Reads only, whichever sets are asked for.
    add({.name = QStringLiteral("EstraiAllDettagliProdotto"),
         .minArgs = 7,
         .maxArgs = 7,
         .body = &estraiAllDettagliProdotto,
         .readOnly = true});
    add({.name = QStringLiteral("AppendNodoProdotto"),
         .minArgs = 7,
         .maxArgs = 7,
         .body = &appendNodoProdotto});
    add({.name = QStringLiteral("InsertAfterBeforeNodoProdotto"),
         .minArgs = 10,
         .maxArgs = 10,
         .body = &insertAfterBeforeNodoProdotto});
    // The body itself refuses 5 and 6 arguments.
    add({.name = QStringLiteral("SetOrdineNewNodo"),
         .minArgs = 4,
         .maxArgs = 7,
         .body = &setOrdineNewNodo});
    add({.name = QStringLiteral("DeleteNodo"), .minArgs = 6, .maxArgs = 6, .body = &deleteNodo});
    // Not marked read-only: both modes write.
    add({.name = QStringLiteral("ChangeStateNodo"),
         .minArgs = 6,
         .maxArgs = 6,
         .body = &changeStateNodo});
    add({.name = QStringLiteral("MergeParte"), .minArgs = 6, .maxArgs = 6, .body = &mergeParte});
    // Its editable table is the session's temporary table, where the window posts the rows
    // SplitElencoPuntato reads.
    add({.name = QStringLiteral("CreaTempTabTesto"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &creaTempTabTesto,
         .editableTable = QStringLiteral("TempTabTesto"),
         .editableKey = QStringLiteral("idTesto")});
    add({.name = QStringLiteral("SplitElencoPuntato"),
         .minArgs = 7,
         .maxArgs = 7,
         .body = &splitElencoPuntato});
    // The editable table is chosen per call from the kind argument through datiNodoTable.
    add({.name = QStringLiteral("DatiNodo"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &datiNodo,
         .editableFor = &datiNodoTable,
         .readOnly = true});
    add({.name = QStringLiteral("UpdateChangesProdotto"),
         .minArgs = 2,
         .maxArgs = 2,
         .body = &updateChangesProdotto});
    // Editable by idTxtParte, so the rewritten texts are posted back row by row.
    add({.name = QStringLiteral("DatiTestiFormattati"),
         .minArgs = 0,
         .maxArgs = 0,
         .body = &datiTestiFormattati,
         .editableTable = QStringLiteral("Prod_Comp_Parte_Txt"),
         .editableKey = QStringLiteral("idTxtParte"),
         .readOnly = true});
    add({.name = QStringLiteral("DatiImagesDettaglio"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiImagesDettaglio,
         .editableTable = QStringLiteral("Images"),
         .editableKey = QStringLiteral("idImage"),
         .readOnly = true});
    add({.name = QStringLiteral("DatiImagesDettaglioPreview"),
         .minArgs = 1,
         .maxArgs = 1,
         .body = &datiImagesDettaglioPreview,
         .editableTable = QStringLiteral("Images_Preview"),
         .editableKey = QStringLiteral("idImage"),
         .readOnly = true});
}

} // namespace qv::server::procedures
