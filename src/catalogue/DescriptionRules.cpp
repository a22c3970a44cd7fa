/*
 * Works out what the description windows show and offer for each tree node: its caption, font,
 * picture index, context-menu entries, where a new node is placed, the expanded state, the targets
 * of a move and the picture limit of a sub-paragraph. Most functions switch on the node kind and
 * read only the node or tree they are given. Every function that takes a DataSet works on a clone
 * with its filter cleared, so rows hidden from view are counted too. NodeMenuItems picks one of
 * three menu builders, and PlacementFor turns a chosen creating entry into a NewNodePlacement. A
 * move begins with MarkMoveTargets, which asks MoveTargetFor about each row, and a cancelled move
 * ends with ClearMoveTargets.
 */
#include "DescriptionRules.h"

#include <QSet>

#include <DataSet.h>
#include <Routines.h>

namespace qv {

namespace {

using Kind = TCurrentNodeTipologia;

// Trims before testing, so a text of only spaces also gets the fallback, e.g. "  " becomes
// whenEmpty, while " Abc " becomes "Abc".
QString orDefault(const QString &text, const char *whenEmpty)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString::fromUtf8(whenEmpty) : trimmed;
}

// The text is trimmed inside the quotes, so " x " comes out as "x" in quotes.
QString quoted(const QString &text)
{
    return u'"' + text.trimmed() + u'"';
}

// For order 4 with item "A" and value "B" this gives 4. Voce: "A"  -->  Valore: "B", shared by
// sheet items on a quote line and by table items in both trees.
QString itemCaption(qint32 order, const TQVTDettProd &node)
{
    return QString::number(order) + QStringLiteral(". Voce: ") + quoted(node.sDescNodo) +
           QStringLiteral("  -->  Valore: ") + quoted(node.sDescNodoB);
}

// Only the four kinds that sit directly inside a sub-paragraph; the sub-paragraph itself and table
// items are not counted.
bool isPartContent(Kind kind)
{
    return kind == Kind::cnParteTesto || kind == Kind::cnParteImmagine ||
           kind == Kind::cnParteLinkWeb || kind == Kind::cnParteTabella;
}

// The object of "Abilita ", "Disabilita " by kind.
const char *kindObject(Kind kind)
{
    switch (kind) {
    case Kind::cnScheda:
        return "la scheda";
    case Kind::cnVoceScheda:
        return "la voce della scheda";
    case Kind::cnComponente:
        return "il paragrafo";
    case Kind::cnParte:
        return "il sottoparagrafo";
    case Kind::cnParteTesto:
        return "il testo";
    case Kind::cnParteImmagine:
        return "l'immagine";
    case Kind::cnParteLinkWeb:
        return "il link web";
    case Kind::cnParteTabella:
        return "la tabella";
    case Kind::cnParteVoceTabella:
        return "la voce della tabella";
    case Kind::cnPreventivo:
    case Kind::cnProdotto:
        break;
    }
    // Quote and product nodes fall through to an empty object, so ToggleStateCaption then yields
    // just "Abilita " or "Disabilita ".
    return "";
}

// The three captions of the move menu for one kind: place before, place after and append as a
// child.
struct MoveCaptions
{
    Kind kind;
    const char *before;
    const char *after;
    const char *append; // nullptr: no node of this kind has children
};

// Looked up by a linear scan in moveCaptionsOf; kinds not listed here get the generic captions
// from that function.
constexpr MoveCaptions kMoveCaptions[] = {
    {Kind::cnScheda,
     "Inserisci prima della scheda",
     "Inserisci dopo la scheda",
     "Aggiungi alla scheda"},
    {Kind::cnVoceScheda,
     "Inserisci prima della voce della scheda",
     "Inserisci dopo la voce della scheda",
     nullptr},
    {Kind::cnComponente,
     "Inserisci prima del paragrafo",
     "Inserisci dopo il paragrafo",
     "Aggiungi al paragrafo"},
    {Kind::cnParte,
     "Inserisci prima del sottoparagrafo",
     "Inserisci dopo il sottoparagrafo",
     "Aggiungi al sottoparagrafo"},
    {Kind::cnParteTesto, "Inserisci prima del testo", "Inserisci dopo il testo", nullptr},
    {Kind::cnParteImmagine, "Inserisci prima dell'immagine", "Inserisci dopo l'immagine", nullptr},
    {Kind::cnParteLinkWeb, "Inserisci prima del link web", "Inserisci dopo il link web", nullptr},
    {Kind::cnParteTabella,
     "Inserisci prima della tabella",
     "Inserisci dopo la tabella",
     "Aggiungi alla tabella"},
    {Kind::cnParteVoceTabella,
     "Inserisci prima della voce della tabella",
     "Inserisci dopo la voce della tabella",
     nullptr},
};

MoveCaptions moveCaptionsOf(Kind kind)
{
    for (const MoveCaptions &c : kMoveCaptions) {
        if (c.kind == kind)
            return c;
    }
    // Fallback for kinds missing from the table, such as quote and product nodes.
    return {kind, "Inserisci prima di", "Inserisci dopo di", "Aggiungi a"};
}

// Collects menu items in the order they are added, which is the order the menu shows them.
class MenuBuilder
{
public:
    void add(NodeMenuEntry id, const QString &caption, int group)
    {
        m_items.append({id, caption, group});
    }
    void add(NodeMenuEntry id, const char *caption, int group)
    {
        add(id, QString::fromUtf8(caption), group);
    }
    // Moves the list out, so each builder is meant to be taken once, after its last add.
    QList<NodeMenuItem> take() { return std::move(m_items); }

private:
    QList<NodeMenuItem> m_items;
};

// The menu shown while a move runs; the node's move flags, written by MarkMoveTargets, decide
// which places are offered.
QList<NodeMenuItem> moveMenu(const TQVTDettProd &node)
{
    const MoveCaptions captions = moveCaptionsOf(node.xTipoNode);
    MenuBuilder menu;
    if (node.bCanInsertBeforeAfter) {
        menu.add(NodeMenuEntry::InsertBefore, captions.before, 8);
        menu.add(NodeMenuEntry::InsertAfter, captions.after, 8);
    }
    // A kind whose table row has no append caption still gets the generic "Aggiungi a" if its row
    // allows appending.
    if (node.bCanAdd)
        menu.add(NodeMenuEntry::AppendTo, captions.append ? captions.append : "Aggiungi a", 8);
    // Always present, so even a node that offers no place lets the operator stop the move.
    menu.add(NodeMenuEntry::CancelMove, "Annulla spostamento", 9);
    return menu.take();
}

// The product tree's menu, built group by group from 1 to 8; the group numbers put separators
// between blocks.
QList<NodeMenuItem> productMenu(const TQVTDettProd &node)
{
    const Kind kind = node.xTipoNode;
    const bool root = node.IsRoot();
    // Sheets and paragraphs are the direct children of the product, so only they offer inserting a
    // new sheet or paragraph at their place.
    const bool topLevel = kind == Kind::cnScheda || kind == Kind::cnComponente;
    // True on a sub-paragraph and on any text, picture, web link or table inside one.
    const bool inPart = kind == Kind::cnParte || isPartContent(kind);
    MenuBuilder menu;
    if (kind == Kind::cnScheda || kind == Kind::cnVoceScheda)
        menu.add(NodeMenuEntry::AddSheetItem, "Aggiungi una voce alla scheda", 1);
    if (kind == Kind::cnParteTabella || kind == Kind::cnParteVoceTabella)
        menu.add(NodeMenuEntry::AddTableItem, "Aggiungi una voce alla tabella", 1);
    if (inPart) {
        menu.add(NodeMenuEntry::AddText, "Aggiungi un testo", 2);
        menu.add(NodeMenuEntry::AddImage, "Aggiungi un'immagine", 2);
        menu.add(NodeMenuEntry::AddWebLink, "Aggiungi un link web", 2);
        menu.add(NodeMenuEntry::AddTable, "Aggiungi una tabella", 2);
    }
    if (inPart || kind == Kind::cnComponente)
        menu.add(NodeMenuEntry::AddSubParagraph, "Aggiungi un sottoparagrafo", 3);
    if (inPart)
        menu.add(NodeMenuEntry::InsertSubParagraphHere, "Inserisci un sottoparagrafo qui", 3);
    // A sub-paragraph with order 1 is the first of its paragraph and has nothing before it to
    // merge into.
    if (kind == Kind::cnParte && node.iNuOrderB > 1)
        menu.add(NodeMenuEntry::MergeSubParagraph, "Unisci il sottoparagrafo al precedente", 3);
    menu.add(NodeMenuEntry::AddSheet, "Aggiungi una scheda", 4);
    if (topLevel)
        menu.add(NodeMenuEntry::InsertSheetHere, "Inserisci una scheda qui", 4);
    menu.add(NodeMenuEntry::AddParagraph, "Aggiungi un paragrafo", 5);
    if (topLevel)
        menu.add(NodeMenuEntry::InsertParagraphHere, "Inserisci un paragrafo qui", 5);
    // The root, the product itself, cannot be edited, deleted, switched off or moved.
    if (!root) {
        menu.add(NodeMenuEntry::Edit, "Modifica", 6);
        menu.add(NodeMenuEntry::Delete, "Elimina", 6);
        menu.add(NodeMenuEntry::ToggleState, ToggleStateCaption(node), 7);
        menu.add(NodeMenuEntry::SelectForMove, "Seleziona per spostamento", 8);
    }
    if (topLevel)
        menu.add(NodeMenuEntry::CopyToOtherProduct, "Copia in altro prodotto", 8);
    return menu.take();
}

// The quote line's tree: the root gets an empty menu, and read-only mode leaves at most the
// administrator's copy entry.
QList<NodeMenuItem> quoteLineMenu(const TQVTDettProd &node, const NodeMenuContext &context)
{
    const Kind kind = node.xTipoNode;
    MenuBuilder menu;
    if (node.IsRoot())
        return menu.take();
    // Everything in this block would change the line's copy, so a blocked quote skips it.
    if (!context.bReadOnly) {
        menu.add(NodeMenuEntry::ToggleState, ToggleStateCaption(node), 1);
        if (kind == Kind::cnScheda || kind == Kind::cnVoceScheda)
            menu.add(NodeMenuEntry::EditSheetValues, "Modifica i valori della scheda", 2);
        if (kind == Kind::cnParte)
            menu.add(NodeMenuEntry::EditQuantity, "Modifica la quantità", 2);
    }
    // Offered to administrators even in read-only mode, and only on paragraphs, sub-paragraphs and
    // pictures.
    if (context.bAdministrator &&
        (kind == Kind::cnComponente || kind == Kind::cnParte || kind == Kind::cnParteImmagine))
        menu.add(NodeMenuEntry::CopyIdToClipboard, "Copia Id in Clipboard", 3);
    return menu.take();
}

} // namespace

// ---- Captions ------------------------------------------------------------------------

QString RootCaption(const DescriptionRoot &root)
{
    // With description "Desc" and code " C1 " the caption is "Desc (C1)"; with a blank code it is
    // just "Desc".
    const QString code = root.sCod.trimmed();
    if (code.isEmpty())
        return root.sDesc;
    return root.sDesc + QStringLiteral(" (") + code + u')';
}

QString NodeCaption(const TQVTDettProd &node, DescriptionMode mode)
{
    // The three numbered prefixes come from the node's order fields; each kind below uses the one
    // for its level.
    const bool line = mode == DescriptionMode::QuoteLine;
    const QString a = QString::number(node.iNuOrderA) + QStringLiteral(". ");
    const QString b = QString::number(node.iNuOrderB) + QStringLiteral(". ");
    const QString c = QString::number(node.iNuOrderC) + QStringLiteral(". ");
    switch (node.xTipoNode) {
    case Kind::cnScheda:
        return a + orDefault(node.sDescNodo, "(Scheda senza titolo)");
    case Kind::cnVoceScheda:
        // The line's copy shows the value the line gives the item.
        return line ? itemCaption(node.iNuOrderD, node) : b + node.sDescNodo.trimmed();
    case Kind::cnComponente:
        return a +
               orDefault(node.sDescNodo,
                         line ? "(paragrafo senza descrizione)" : "(Paragrafo senza descrizione)");
    case Kind::cnParte: {
        QString quantity;
        // Zero or negative quantity adds nothing; quantity 2 in the product tree turns "2. " into
        // "2.  N° 2 " before the description, while a quote line formats it with FormatNumber.
        if (node.iNuQuantita > 0) {
            quantity =
                QStringLiteral(" N° ") +
                (line ? FormatNumber(0, node.iNuQuantita) : QString::number(node.iNuQuantita)) +
                u' ';
        }
        return b + quantity + orDefault(node.sDescNodo, "(senza descrizione)");
    }
    case Kind::cnParteTesto:
        // Texts marked as list entries get a "-- " prefix after their number.
        return c + (node.bTestoInElenco ? QStringLiteral("-- ") : QString()) +
               orDefault(node.sDescNodo, "(testo mancante)");
    case Kind::cnParteImmagine:
        // The missing-picture warning shows only in the product tree.
        return c +
               (!line && !node.bExistsImgNodo ? QStringLiteral("(immagine non presente) - ")
                                              : QString()) +
               orDefault(node.sDescNodo, "(senza didascalia)");
    case Kind::cnParteLinkWeb:
        return c + orDefault(node.sDescNodo, "(link web mancante)");
    // Joins the table's title with its two column headings, each with its own fallback when blank.
    case Kind::cnParteTabella:
        return c + orDefault(node.sDescNodo, "(senza descrizione)") +
               QStringLiteral("  ---  Intestazioni:  ") +
               orDefault(node.sDescNodoB, "(nessun titolo voce)") + QStringLiteral("  -->  ") +
               orDefault(node.sDescNodoC, "(nessun titolo valore)");
    case Kind::cnParteVoceTabella:
        return itemCaption(node.iNuOrderD, node);
    case Kind::cnPreventivo:
    case Kind::cnProdotto:
        break;
    }
    // Quote and product nodes get their trimmed description with no number.
    return node.sDescNodo.trimmed();
}

QString NodeCaption(const DescriptionTree &tree, int index)
{
    // Index 0 is the tree's root, which takes its caption from the root record, not from a node.
    if (index == 0)
        return RootCaption(tree.root());
    return NodeCaption(tree.node(index), tree.mode());
}

// ---- Look ----------------------------------------------------------------------------

bool IsDrawnSilver(const TQVTDettProd &node)
{
    // Grey when the moving node may go neither beside nor under this row.
    return !node.bCanInsertBeforeAfter && !node.bCanAdd;
}

bool IsDrawnDisabled(const TQVTDettProd &node)
{
    return !node.bAttivo;
}

int NodeImageIndex(const TQVTDettProd &node)
{
    // Two entries per kind, starting from kind value 1: a kind with value 3 uses picture 4 when
    // active and 5 when disabled.
    return 2 * (int(node.xTipoNode) - 1) + (node.bAttivo ? 0 : 1);
}

bool CanExpandCollapse(TCurrentNodeTipologia kind)
{
    // Only these four kinds hold children that are worth folding.
    return kind == Kind::cnScheda || kind == Kind::cnComponente || kind == Kind::cnParte ||
           kind == Kind::cnParteTabella;
}

NodeFontStyle NodeFont(TCurrentNodeTipologia kind)
{
    // The fields are point size, bold, italic and an ARGB colour: the product is large, bold and
    // italic, sheets and paragraphs bold blue, table items small black.
    switch (kind) {
    case Kind::cnProdotto:
        return {14, true, true, kDescriptionProductColor};
    case Kind::cnScheda:
    case Kind::cnComponente:
        return {14, true, false, 0xff0000ff};
    case Kind::cnParte:
        return {12, true, false, kDescriptionAccent};
    case Kind::cnParteVoceTabella:
        return {10, false, false, 0xff000000};
    default:
        return {12, false, false, 0xff000000};
    }
}

// ---- Context menu --------------------------------------------------------------------

QList<NodeMenuItem>
NodeMenuItems(const DescriptionTree &tree, int index, const NodeMenuContext &context)
{
    // The quote line mode wins over a running move; the move menu is only reached in the other
    // mode.
    const TQVTDettProd &node = tree.node(index);
    if (tree.mode() == DescriptionMode::QuoteLine)
        return quoteLineMenu(node, context);
    // Only whether a moving node is set matters here; the menu is built from the clicked node's
    // own flags.
    if (context.moving)
        return moveMenu(node);
    return productMenu(node);
}

QString ToggleStateCaption(const TQVTDettProd &node)
{
    // The verb follows the current state: an active node offers to disable, an inactive one to
    // enable.
    return (node.bAttivo ? QStringLiteral("Disabilita ") : QStringLiteral("Abilita ")) +
           QString::fromUtf8(kindObject(node.xTipoNode));
}

QString DeleteConfirmText(TCurrentNodeTipologia kind)
{
    // Stays empty for quote and product nodes, so their question names no object.
    const char *object = "";
    switch (kind) {
    case Kind::cnScheda:
        object = "della scheda selezionata e di tutte le sue voci";
        break;
    case Kind::cnVoceScheda:
        object = "della voce scheda selezionata";
        break;
    case Kind::cnComponente:
        object = "del paragrafo selezionato e di tutti i suoi sottoparagrafi comprese testi, "
                 "immagini ecc.";
        break;
    case Kind::cnParte:
        object = "del sottoparagrafo selezionato e di tutti i suoi testi, immagini ecc.";
        break;
    case Kind::cnParteTesto:
        object = "del testo selezionata";
        break;
    case Kind::cnParteImmagine:
        object = "dell'immagine selezionata";
        break;
    case Kind::cnParteLinkWeb:
        object = "del link web selezionato";
        break;
    case Kind::cnParteTabella:
        object = "della tabella selezionata";
        break;
    case Kind::cnParteVoceTabella:
        object = "della voce tabella selezionata";
        break;
    case Kind::cnPreventivo:
    case Kind::cnProdotto:
        break;
    }
    // The warning points at disabling as the reversible choice instead of deleting.
    return QStringLiteral("Confermi la cancellazione ") + QString::fromUtf8(object) +
           QStringLiteral(" ?\n\n(attenzione, è irreversibile, eventualmente utilizzare in "
                          "alternativa la modifica dello stato da attivo a disattivo)");
}

// ---- Creating a node ---------------------------------------------------------------

std::optional<NewNodePlacement>
PlacementFor(const DescriptionTree &tree, int index, NodeMenuEntry entry)
{
    // The clicked node decides which entries make sense; each case returns nothing when they do
    // not.
    const TQVTDettProd &node = tree.node(index);
    const Kind kind = node.xTipoNode;
    // The node itself when it is of the wanted kind, else its nearest ancestor of that kind.
    const auto ancestor = [&](Kind wanted) -> std::optional<int> {
        // Walks from the node up through parentOf and stops once it yields a negative index.
        for (int at = index; at >= 0; at = tree.parentOf(at)) {
            if (tree.node(at).xTipoNode == wanted)
                return at;
        }
        return std::nullopt;
    };
    // Fills the kind, its tipologia number, the parent and the position column; the other fields
    // keep their defaults, which means append.
    const auto placed = [](Kind newKind, const QString &parent, const char *column) {
        NewNodePlacement p;
        p.xTipoNode = newKind;
        p.iNuTipologia = NuTipologiaOf(newKind);
        p.sIdParent = parent;
        p.sPositionColumn = QString::fromLatin1(column);
        return p;
    };
    const bool topLevel = kind == Kind::cnScheda || kind == Kind::cnComponente;
    const bool inPart = kind == Kind::cnParte || isPartContent(kind);

    switch (entry) {
    case NodeMenuEntry::AddSheet:
    case NodeMenuEntry::AddParagraph:
        // Sheets and paragraphs hang off the product root, which only the product tree has.
        if (tree.mode() != DescriptionMode::Product)
            return std::nullopt;
        return placed(entry == NodeMenuEntry::AddSheet ? Kind::cnScheda : Kind::cnComponente,
                      tree.root().sId,
                      "nuOrdineNelProdotto");
    case NodeMenuEntry::InsertSheetHere:
    case NodeMenuEntry::InsertParagraphHere: {
        if (!topLevel || tree.mode() != DescriptionMode::Product)
            return std::nullopt;
        NewNodePlacement p =
            placed(entry == NodeMenuEntry::InsertSheetHere ? Kind::cnScheda : Kind::cnComponente,
                   tree.root().sId,
                   "nuOrdineNelProdotto");
        // The new sheet or paragraph takes the clicked one's order, e.g. order 3 puts it at 3, and
        // is passed to SetOrdineNewNodo as an insert between.
        p.iPosition = node.iNuOrderA;
        p.bBetween = true;
        p.sIdReference = node.sIdParent;
        p.iOrder = p.iPosition;
        return p;
    }
    case NodeMenuEntry::AddSubParagraph:
    case NodeMenuEntry::InsertSubParagraphHere: {
        const std::optional<int> paragraph = ancestor(Kind::cnComponente);
        // Adding a sub-paragraph works from anywhere inside a paragraph, but inserting one here
        // needs a sub-paragraph or its content to anchor the place.
        if (!paragraph || (entry == NodeMenuEntry::InsertSubParagraphHere && !inPart))
            return std::nullopt;
        NewNodePlacement p =
            placed(Kind::cnParte, tree.node(*paragraph).sIdNodo, "nuOrdineParteComp");
        if (entry == NodeMenuEntry::InsertSubParagraphHere) {
            // On a text, picture, web link or table the new sub-paragraph follows the one
            // holding it; on a sub-paragraph it takes that one's place.
            const TQVTDettProd &part = tree.node(*ancestor(Kind::cnParte));
            // On a sub-paragraph with order 2 the new one takes position 2; on a text inside that
            // sub-paragraph it takes position 3.
            p.iPosition = kind == Kind::cnParte ? part.iNuOrderB : part.iNuOrderB + 1;
            p.bBetween = true;
            p.sIdReference = node.sIdParent;
            p.iOrder = p.iPosition;
            p.iSubOrder = node.iNuOrderC;
        }
        return p;
    }
    case NodeMenuEntry::AddText:
    case NodeMenuEntry::AddImage:
    case NodeMenuEntry::AddWebLink:
    case NodeMenuEntry::AddTable: {
        // Content goes into the clicked sub-paragraph or into the one holding the clicked content.
        const std::optional<int> part = SubParagraphOf(tree, index);
        if (!part)
            return std::nullopt;
        const Kind newKind = entry == NodeMenuEntry::AddText      ? Kind::cnParteTesto
                             : entry == NodeMenuEntry::AddImage   ? Kind::cnParteImmagine
                             : entry == NodeMenuEntry::AddWebLink ? Kind::cnParteLinkWeb
                                                                  : Kind::cnParteTabella;
        return placed(newKind, tree.node(*part).sIdNodo, "nuOrdineParte");
    }
    case NodeMenuEntry::AddSheetItem:
    case NodeMenuEntry::AddTableItem: {
        const bool sheet = entry == NodeMenuEntry::AddSheetItem;
        // An item joins the nearest sheet or table at or above the clicked node, so clicking an
        // item adds a sibling.
        const std::optional<int> owner = ancestor(sheet ? Kind::cnScheda : Kind::cnParteTabella);
        if (!owner)
            return std::nullopt;
        // The empty position column leaves the order to the item grid.
        return placed(
            sheet ? Kind::cnVoceScheda : Kind::cnParteVoceTabella, tree.node(*owner).sIdNodo, "");
    }
    default:
        break;
    }
    // Entries that create nothing, such as Edit or Delete, end here.
    return std::nullopt;
}

// ---- Expanded state ------------------------------------------------------------------

bool SetNodeExpanded(DataSet &rows, const QString &idNodo, bool expanded)
{
    // Both columns must exist; without them nothing is searched and false comes back.
    const int idField = rows.fieldIndex(TreeRowColumn::idNodo);
    const int expandedField = rows.fieldIndex(TreeRowColumn::flNodoEspanso);
    if (idField < 0 || expandedField < 0)
        return false;
    DataSet all = rows.clone();
    all.clearFilter();
    for (int row = 0; row < all.rowCount(); ++row) {
        // Stops at the first row with that id; false when no row, hidden or shown, has it.
        if (all.value(row, idField).toString() == idNodo) {
            all.setValue(row, expandedField, expanded);
            return true;
        }
    }
    return false;
}

QStringList CollapsedNodeIds(const DataSet &rows)
{
    // An empty list when either column is missing.
    const int idField = rows.fieldIndex(TreeRowColumn::idNodo);
    const int expandedField = rows.fieldIndex(TreeRowColumn::flNodoEspanso);
    QStringList ids;
    if (idField < 0 || expandedField < 0)
        return ids;
    DataSet all = rows.clone();
    all.clearFilter();
    for (int row = 0; row < all.rowCount(); ++row) {
        const QVariant expanded = all.value(row, expandedField);
        // A row with no value in the expanded column is not counted as closed; only an explicit
        // false is.
        if (expanded.isValid() && !expanded.toBool())
            ids << all.value(row, idField).toString();
    }
    return ids;
}

void ApplyCollapsed(DataSet &rows, const QStringList &ids)
{
    const int idField = rows.fieldIndex(TreeRowColumn::idNodo);
    const int expandedField = rows.fieldIndex(TreeRowColumn::flNodoEspanso);
    // An empty id list returns at once, before any cloning.
    if (idField < 0 || expandedField < 0 || ids.isEmpty())
        return;
    // A set makes each row's lookup constant time instead of a scan of the list.
    const QSet<QString> collapsed(ids.cbegin(), ids.cend());
    DataSet all = rows.clone();
    all.clearFilter();
    for (int row = 0; row < all.rowCount(); ++row) {
        // Only ever closes rows; rows not in the list keep whatever state they already have.
        if (collapsed.contains(all.value(row, idField).toString()))
            all.setValue(row, expandedField, false);
    }
}

// ---- Moves ---------------------------------------------------------------------------

MoveTargetFlags MoveTargetFor(TCurrentNodeTipologia rowKind,
                              TCurrentNodeTipologia movingKind,
                              bool isMovingParent,
                              bool leadsToTable,
                              bool parentVisible)
{
    // The four answers are hidden, shown only, shown with before and after, and shown with append;
    // append is withheld from the moving node's own parent.
    constexpr MoveTargetFlags hidden{false, false, false};
    constexpr MoveTargetFlags shown{true, false, false};
    constexpr MoveTargetFlags beside{true, true, false};
    const MoveTargetFlags under{true, false, !isMovingParent};
    const bool topMoving = movingKind == Kind::cnScheda || movingKind == Kind::cnComponente;
    const bool contentMoving = isPartContent(movingKind);

    // Example: a moving sheet item on its own sheet gets shown without append, and on another
    // sheet shown with append.
    switch (rowKind) {
    case Kind::cnScheda:
        if (topMoving)
            return beside;
        // A sheet takes sheet items as children; other kinds never land on it.
        return movingKind == Kind::cnVoceScheda ? under : hidden;
    case Kind::cnVoceScheda:
        return movingKind == Kind::cnVoceScheda ? beside : hidden;
    case Kind::cnComponente:
        if (topMoving)
            return beside;
        if (movingKind == Kind::cnParte)
            return under;
        if (contentMoving)
            return shown;
        // While a table item moves, a paragraph stays shown only when one of its sub-paragraphs
        // holds a table, so the path to a table stays open.
        if (movingKind == Kind::cnParteVoceTabella)
            return leadsToTable ? shown : hidden;
        return hidden;
    // A sub-paragraph takes content as children, sits beside other sub-paragraphs, and for a
    // moving table item shows only when it holds a table and its paragraph is shown.
    case Kind::cnParte:
        if (movingKind == Kind::cnParte)
            return beside;
        if (contentMoving)
            return under;
        if (movingKind == Kind::cnParteVoceTabella)
            return parentVisible && leadsToTable ? shown : hidden;
        return hidden;
    case Kind::cnParteTesto:
    case Kind::cnParteImmagine:
    case Kind::cnParteLinkWeb:
        return contentMoving ? beside : hidden;
    case Kind::cnParteTabella:
        // A moving paragraph or sub-paragraph keeps the table shown but cannot land on it.
        if (movingKind == Kind::cnComponente || movingKind == Kind::cnParte)
            return shown;
        if (contentMoving)
            return beside;
        return movingKind == Kind::cnParteVoceTabella ? under : hidden;
    case Kind::cnParteVoceTabella:
        return movingKind == Kind::cnParteVoceTabella ? beside : hidden;
    case Kind::cnPreventivo:
    case Kind::cnProdotto:
        break;
    }
    return hidden;
}

bool MarkMoveTargets(DataSet &rows, const TQVTDettProd &moving)
{
    // Works on a sorted clone with the filter cleared, so every row, hidden or not, is rewritten
    // in tree order.
    DataSet sorted = rows.clone();
    sorted.clearFilter();
    sorted.setSort(QString::fromLatin1(TreeRowSort));
    const int idNodo = sorted.fieldIndex(TreeRowColumn::idNodo);
    const int idParent = sorted.fieldIndex(TreeRowColumn::idParent);
    const int nuTipologia = sorted.fieldIndex(TreeRowColumn::nuTipologia);
    const int flVisible = sorted.fieldIndex(TreeRowColumn::flVisible);
    const int flBeside = sorted.fieldIndex(TreeRowColumn::flCanInsertBeforeAfter);
    const int flAdd = sorted.fieldIndex(TreeRowColumn::flCanAdd);
    // Checked before any write, so a missing column leaves every row as it was.
    if (idNodo < 0 || idParent < 0 || nuTipologia < 0 || flVisible < 0 || flBeside < 0 || flAdd < 0)
        return false;

    // What the rows hold, read before any flag changes: sub-paragraphs with a table,
    // paragraphs with such a sub-paragraph, and the pictures of each sub-paragraph.
    QSet<QString> withTable;
    QHash<QString, int> images;
    QHash<QString, QString> parentOf;
    // First pass reads the layout: each row's parent, which sub-paragraphs hold a table and how
    // many pictures each sub-paragraph holds.
    for (int row = 0; row < sorted.rowCount(); ++row) {
        const QString id = sorted.value(row, idNodo).toString();
        const QString parent = sorted.value(row, idParent).toString();
        parentOf.insert(id, parent);
        const int number = sorted.value(row, nuTipologia).toInt();
        if (number == NuTipologiaOf(Kind::cnParteTabella))
            withTable.insert(parent);
        else if (number == NuTipologiaOf(Kind::cnParteImmagine))
            ++images[parent];
    }
    // Iterates a copy because the loop inserts into the same set; each table-holding sub-paragraph
    // adds its paragraph, so withTable ends up with both levels.
    for (const QString &subParagraph : QList<QString>(withTable.cbegin(), withTable.cend()))
        withTable.insert(parentOf.value(subParagraph));

    // A picture from elsewhere must not fill a sub-paragraph past its limit.
    const auto full = [&](const QString &subParagraph) {
        // Moving a picture within its own sub-paragraph adds none, so only other sub-paragraphs
        // are checked; with a limit of 3, one already holding 3 is full.
        return moving.xTipoNode == Kind::cnParteImmagine && subParagraph != moving.sIdParent &&
               images.value(subParagraph) >= kMaxImagesPerSubParagraph;
    };

    QSet<QString> visible;
    // parentVisible only sees parents that were handled earlier in this loop, so it depends on the
    // sort placing each parent before its children.
    for (int row = 0; row < sorted.rowCount(); ++row) {
        const QString id = sorted.value(row, idNodo).toString();
        const QString parent = sorted.value(row, idParent).toString();
        MoveTargetFlags flags;
        // The moving node itself stays shown but offers no place, since all other flags stay
        // false.
        if (id == moving.sIdNodo) {
            flags.bVisible = true;
        } else if (const auto kind = KindOfNuTipologia(sorted.value(row, nuTipologia).toInt())) {
            // Rows whose tipologia number maps to no kind keep all-false flags and are hidden.
            flags = MoveTargetFor(*kind,
                                  moving.xTipoNode,
                                  id == moving.sIdParent,
                                  withTable.contains(id),
                                  visible.contains(parent));
            // A full sub-paragraph cannot take the moving picture as a child.
            if (*kind == Kind::cnParte && full(id))
                flags.bCanAdd = false;
            // Content inside a full sub-paragraph cannot take the picture beside it either, since
            // that would also add it there.
            if (isPartContent(*kind) && full(parent))
                flags.bCanInsertBeforeAfter = false;
        }
        if (flags.bVisible)
            visible.insert(id);
        // All three flags are written on every row, so no flag from an earlier move survives.
        sorted.setValue(row, flVisible, flags.bVisible);
        sorted.setValue(row, flBeside, flags.bCanInsertBeforeAfter);
        sorted.setValue(row, flAdd, flags.bCanAdd);
    }
    return true;
}

bool ClearMoveTargets(DataSet &rows)
{
    const int flVisible = rows.fieldIndex(TreeRowColumn::flVisible);
    const int flBeside = rows.fieldIndex(TreeRowColumn::flCanInsertBeforeAfter);
    const int flAdd = rows.fieldIndex(TreeRowColumn::flCanAdd);
    if (flVisible < 0 || flBeside < 0 || flAdd < 0)
        return false;
    DataSet all = rows.clone();
    all.clearFilter();
    // Every row goes back to shown, with before and after allowed and append withheld, whatever
    // the previous move set.
    for (int row = 0; row < all.rowCount(); ++row) {
        all.setValue(row, flVisible, true);
        all.setValue(row, flBeside, true);
        all.setValue(row, flAdd, false);
    }
    return true;
}

// ---- Pictures of a sub-paragraph -----------------------------------------------------

std::optional<int> SubParagraphOf(const DescriptionTree &tree, int index)
{
    // A sub-paragraph is its own target; content gives its parent's index.
    const Kind kind = tree.node(index).xTipoNode;
    if (kind == Kind::cnParte)
        return index;
    if (isPartContent(kind))
        return tree.parentOf(index);
    return std::nullopt;
}

int CountImagesOf(const DataSet &rows, const QString &idSubParagraph)
{
    const int idParent = rows.fieldIndex(TreeRowColumn::idParent);
    const int nuTipologia = rows.fieldIndex(TreeRowColumn::nuTipologia);
    if (idParent < 0 || nuTipologia < 0)
        return 0;
    // The filter is cleared so pictures hidden from view still count against the limit.
    DataSet all = rows.clone();
    all.clearFilter();
    int count = 0;
    for (int row = 0; row < all.rowCount(); ++row) {
        // Matches on the picture's tipologia number and its direct parent id, so only pictures
        // directly under this sub-paragraph count.
        if (all.value(row, nuTipologia).toInt() == NuTipologiaOf(Kind::cnParteImmagine) &&
            all.value(row, idParent).toString() == idSubParagraph)
            ++count;
    }
    return count;
}

bool ImageLimitReached(const DataSet &rows, const QString &idSubParagraph)
{
    // Reached at the limit, not only past it: with 3 allowed, a sub-paragraph holding 3 is already
    // full.
    return CountImagesOf(rows, idSubParagraph) >= kMaxImagesPerSubParagraph;
}

QString ImageLimitMessage()
{
    return QStringLiteral("Impossibile continuare, hai raggiunto il\nmassimo numero di immagini "
                          "per sottoparagrafo.\n\nInserire prima un nuovo sottoparagrafo.");
}

bool MergeExceedsImageLimit(const DescriptionTree &tree, int index, const DataSet &rows)
{
    // Only sub-paragraphs merge, and one with no previous sibling has nothing to merge into; both
    // cases answer false.
    if (tree.node(index).xTipoNode != Kind::cnParte)
        return false;
    const std::optional<int> previous = tree.previousSibling(index);
    if (!previous)
        return false;
    // Strictly greater: 1 + 2 = 3 is allowed, while 2 + 2 = 4 is over the limit of 3.
    return CountImagesOf(rows, tree.node(*previous).sIdNodo) +
               CountImagesOf(rows, tree.node(index).sIdNodo) >
           kMaxImagesPerSubParagraph;
}

// ---- Copy into another product -------------------------------------------------------

std::optional<PendingNode> PendingNodeFrom(const TQVTDettProd &node, const QString &idProdotto)
{
    // Any other kind gives nothing, so only sheets and paragraphs can be marked for copying.
    if (node.xTipoNode != Kind::cnScheda && node.xTipoNode != Kind::cnComponente)
        return std::nullopt;
    PendingNode pending;
    pending.sIdNodo = node.sIdNodo;
    pending.iNuTipologia = node.iNuTipologia;
    pending.sIdProdotto = idProdotto;
    // The description is stored trimmed; the id and tipologia are copied as they are.
    pending.sDescNodo = node.sDescNodo.trimmed();
    return pending;
}

QString CopyMarkedMessage(TCurrentNodeTipologia kind)
{
    // Every kind other than a paragraph gets the sheet wording.
    return QStringLiteral("Seleziona il prodotto dove duplicare ") +
           (kind == Kind::cnComponente ? QStringLiteral("il paragrafo selezionato.")
                                       : QStringLiteral("la scheda selezionata."));
}

} // namespace qv
