/*
 * Turns the tree rows read from the database into TQVTDettProd records and arranges them into a
 * DescriptionTree addressed by position. One table pairs each node kind with its stored number and
 * serves lookups in both directions. RowColumns looks up field positions once per row set, and the
 * text, integer and flag helpers give a default whenever a position is negative. Build adds a root
 * made from DescriptionRoot at position 0, then makes one pass over a sorted copy of the rows,
 * attaching each row only when its parent is already in the tree; this is why the sort must put
 * parents ahead of their children.
 */
#include "DescriptionNode.h"

#include <DataSet.h>

namespace qv {

namespace {

using Kind = TCurrentNodeTipologia;

// cnPreventivo and cnProdotto have no entry, so they map to 0 and no stored number maps back to
// them.
struct KindNumber
{
    Kind kind;
    int nuTipologia;
};

// Each kind and each number appears once, so both lookups are unambiguous: cnParte gives 40 and 40
// gives cnParte, while 45 gives nothing and nodeFromRow drops that row.
constexpr KindNumber kKindNumbers[] = {
    {Kind::cnScheda, 10},
    {Kind::cnVoceScheda, 20},
    {Kind::cnComponente, 30},
    {Kind::cnParte, 40},
    {Kind::cnParteTesto, 50},
    {Kind::cnParteImmagine, 60},
    {Kind::cnParteLinkWeb, 70},
    {Kind::cnParteTabella, 80},
    {Kind::cnParteVoceTabella, 90},
};

// Field positions looked up once per build rather than once per cell.
struct RowColumns
{
    // A negative position is what the helpers below treat as a missing column, so a set read
    // without pictures or flags still converts.
    explicit RowColumns(const DataSet &rows)
        : idNodo(rows.fieldIndex(TreeRowColumn::idNodo))
        , idParent(rows.fieldIndex(TreeRowColumn::idParent))
        , idSezione(rows.fieldIndex(TreeRowColumn::idSezione))
        , nuTipologia(rows.fieldIndex(TreeRowColumn::nuTipologia))
        , flAttivo(rows.fieldIndex(TreeRowColumn::flAttivo))
        , flVisible(rows.fieldIndex(TreeRowColumn::flVisible))
        , flCanInsertBeforeAfter(rows.fieldIndex(TreeRowColumn::flCanInsertBeforeAfter))
        , flCanAdd(rows.fieldIndex(TreeRowColumn::flCanAdd))
        , flNodoEspanso(rows.fieldIndex(TreeRowColumn::flNodoEspanso))
        , nuOrderA(rows.fieldIndex(TreeRowColumn::nuOrderA))
        , nuOrderB(rows.fieldIndex(TreeRowColumn::nuOrderB))
        , nuOrderC(rows.fieldIndex(TreeRowColumn::nuOrderC))
        , nuOrderD(rows.fieldIndex(TreeRowColumn::nuOrderD))
        , txDescNodo(rows.fieldIndex(TreeRowColumn::txDescNodo))
        , txDescNodoB(rows.fieldIndex(TreeRowColumn::txDescNodoB))
        , txDescNodoC(rows.fieldIndex(TreeRowColumn::txDescNodoC))
        , nuQuantita(rows.fieldIndex(TreeRowColumn::nuQuantita))
        , flTestoInElenco(rows.fieldIndex(TreeRowColumn::flTestoInElenco))
        , flExistsImgNodo(rows.fieldIndex(TreeRowColumn::flExistsImgNodo))
        , imgNodo(rows.fieldIndex(TreeRowColumn::imgNodo))
        , flPanorama(rows.fieldIndex(TreeRowColumn::flPanorama))
        , flImgSquare(rows.fieldIndex(TreeRowColumn::flImgSquare))
        , flImgHoriz(rows.fieldIndex(TreeRowColumn::flImgHoriz))
        , flImgVert(rows.fieldIndex(TreeRowColumn::flImgVert))
    {}
    // Positions hold only for the set they were taken from, which is why Build takes them from its
    // sorted copy and not from the caller's rows.
    int idNodo, idParent, idSezione, nuTipologia, flAttivo, flVisible, flCanInsertBeforeAfter,
        flCanAdd, flNodoEspanso, nuOrderA, nuOrderB, nuOrderC, nuOrderD, txDescNodo, txDescNodoB,
        txDescNodoC, nuQuantita, flTestoInElenco, flExistsImgNodo, imgNodo, flPanorama, flImgSquare,
        flImgHoriz, flImgVert;
};

// A missing column reads as an empty string.
QString textAt(const DataSet &rows, int row, int field)
{
    return field < 0 ? QString() : rows.value(row, field).toString();
}

// A missing column reads as 0, and so does a value QVariant::toInt cannot convert.
qint32 intAt(const DataSet &rows, int row, int field)
{
    return field < 0 ? 0 : rows.value(row, field).toInt();
}

// absent applies only when the column is missing; a column that is present but holds an invalid
// value always reads false. For example, with no flAttivo column the node is active, but an
// invalid flAttivo value makes it inactive.
bool flagAt(const DataSet &rows, int row, int field, bool absent)
{
    if (field < 0)
        return absent;
    const QVariant v = rows.value(row, field);
    return v.isValid() ? v.toBool() : false;
}

// The kind is checked first, so a row with an unknown number returns nothing before any other
// field is read. A missing column leaves bAttivo and bNodoEspanso true and every other flag false.
std::optional<TQVTDettProd> nodeFromRow(const DataSet &rows, int row, const RowColumns &c)
{
    const int nuTipologia = intAt(rows, row, c.nuTipologia);
    const std::optional<Kind> kind = KindOfNuTipologia(nuTipologia);
    if (!kind)
        return std::nullopt;
    TQVTDettProd n;
    n.sIdNodo = textAt(rows, row, c.idNodo);
    n.sIdParent = textAt(rows, row, c.idParent);
    n.sIdSezione = textAt(rows, row, c.idSezione);
    n.iNuTipologia = nuTipologia;
    n.xTipoNode = *kind;
    n.bAttivo = flagAt(rows, row, c.flAttivo, true);
    n.bCanInsertBeforeAfter = flagAt(rows, row, c.flCanInsertBeforeAfter, false);
    n.bCanAdd = flagAt(rows, row, c.flCanAdd, false);
    n.bNodoEspanso = flagAt(rows, row, c.flNodoEspanso, true);
    n.iNuQuantita = intAt(rows, row, c.nuQuantita);
    n.iNuOrderA = intAt(rows, row, c.nuOrderA);
    n.iNuOrderB = intAt(rows, row, c.nuOrderB);
    n.iNuOrderC = intAt(rows, row, c.nuOrderC);
    n.iNuOrderD = intAt(rows, row, c.nuOrderD);
    n.sDescNodo = textAt(rows, row, c.txDescNodo);
    n.sDescNodoB = textAt(rows, row, c.txDescNodoB);
    n.sDescNodoC = textAt(rows, row, c.txDescNodoC);
    n.bTestoInElenco = flagAt(rows, row, c.flTestoInElenco, false);
    n.bExistsImgNodo = flagAt(rows, row, c.flExistsImgNodo, false);
    // Without a picture column imgNodo stays empty.
    if (c.imgNodo >= 0)
        n.imgNodo = rows.value(row, c.imgNodo).toByteArray();
    n.bPanorama = flagAt(rows, row, c.flPanorama, false);
    n.bImgSquare = flagAt(rows, row, c.flImgSquare, false);
    n.bImgHoriz = flagAt(rows, row, c.flImgHoriz, false);
    n.bImgVert = flagAt(rows, row, c.flImgVert, false);
    return n;
}

} // namespace

// Linear search through the table; a kind that is not in it gives 0.
int NuTipologiaOf(TCurrentNodeTipologia kind)
{
    for (const KindNumber &k : kKindNumbers) {
        if (k.kind == kind)
            return k.nuTipologia;
    }
    return 0;
}

std::optional<TCurrentNodeTipologia> KindOfNuTipologia(int nuTipologia)
{
    for (const KindNumber &k : kKindNumbers) {
        if (k.nuTipologia == nuTipologia)
            return k.kind;
    }
    return std::nullopt;
}

// Resets to a default record, so xTipoNode goes back to cnProdotto and IsRoot() becomes true.
void TQVTDettProd::clear()
{
    *this = TQVTDettProd();
}

void TQVTDettProd::copyFromOther(const TQVTDettProd &other)
{
    *this = other;
}

std::unique_ptr<TQVTDettProd> TQVTDettProd::CreateObject()
{
    return std::make_unique<TQVTDettProd>();
}

// Looks up every column position again on each call; Build does this lookup once for all its rows.
std::optional<TQVTDettProd> NodeFromRow(const DataSet &rows, int row)
{
    return nodeFromRow(rows, row, RowColumns(rows));
}

DescriptionTree
DescriptionTree::Build(const DataSet &rows, const DescriptionRoot &root, const TQVTDettProd *moving)
{
    DescriptionTree tree;
    tree.m_mode = root.mode;
    tree.m_root = root;

    // The root has no row of its own: its id, parent and section are all the root id, its
    // nuTipologia stays 0 and its kind stays cnProdotto, so IsRoot() is true for it.
    Entry top;
    top.record.sIdNodo = root.sId;
    top.record.sIdParent = root.sId;
    top.record.sIdSezione = root.sId;
    top.record.bAttivo = root.bAttivo;
    // Only sheets and paragraphs may hang from the product: offering any other moving node
    // to the root would let the move build a tree no window can draw back.
    top.record.bCanAdd =
        !moving || moving->xTipoNode == Kind::cnScheda || moving->xTipoNode == Kind::cnComponente;
    // The root is registered under its id, so sheets and paragraphs whose parent is the root id
    // attach to position 0.
    tree.m_nodes.append(top);
    tree.m_byId.insert(root.sId, 0);

    // Working on a copy leaves the caller's filter and sort untouched; clearing the copy's filter
    // lets every row take part.
    DataSet sorted = rows.clone();
    sorted.clearFilter();
    // A single pass can only find parents that come earlier in the sort; a child that sorts before
    // its parent is dropped.
    sorted.setSort(QString::fromLatin1(TreeRowSort));
    const RowColumns columns(sorted);
    for (int row = 0; row < sorted.rowCount(); ++row) {
        // With no flVisible column every row counts as visible.
        if (!flagAt(sorted, row, columns.flVisible, true))
            continue;
        std::optional<TQVTDettProd> record = nodeFromRow(sorted, row, columns);
        // When an id appears twice, the first row in sorted order is kept and the second is
        // dropped.
        if (!record || tree.m_byId.contains(record->sIdNodo))
            continue;
        const auto parent = tree.m_byId.constFind(record->sIdParent);
        // The dropped row's id never enters m_byId, so its children, and their children in turn,
        // are also dropped.
        if (parent == tree.m_byId.cend())
            continue;
        // The position is taken before the append, so it is the new entry's position: with only
        // the root present, the first sheet becomes 1 and is added to the root's children.
        const int index = int(tree.m_nodes.size());
        Entry entry;
        entry.record = std::move(*record);
        entry.parent = parent.value();
        tree.m_nodes[entry.parent].children.append(index);
        tree.m_byId.insert(entry.record.sIdNodo, index);
        tree.m_nodes.append(std::move(entry));
    }
    return tree;
}

std::optional<int> DescriptionTree::find(const QString &idNodo) const
{
    const auto it = m_byId.constFind(idNodo);
    if (it == m_byId.cend())
        return std::nullopt;
    return it.value();
}

// The root has parent -1 and so has no siblings; a first child (found at position 0 among its
// parent's children) has no previous sibling either.
std::optional<int> DescriptionTree::previousSibling(int index) const
{
    const int parent = parentOf(index);
    if (parent < 0)
        return std::nullopt;
    const QList<int> &siblings = childrenOf(parent);
    const qsizetype at = siblings.indexOf(index);
    if (at <= 0)
        return std::nullopt;
    return siblings.at(at - 1);
}

// The last child among its parent's children has no next sibling.
std::optional<int> DescriptionTree::nextSibling(int index) const
{
    const int parent = parentOf(index);
    if (parent < 0)
        return std::nullopt;
    const QList<int> &siblings = childrenOf(parent);
    const qsizetype at = siblings.indexOf(index);
    if (at < 0 || at + 1 >= siblings.size())
        return std::nullopt;
    return siblings.at(at + 1);
}

} // namespace qv
