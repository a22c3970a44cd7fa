#pragma once

// What the description windows show of a node and offer on it: captions, the drawn look,
// the context-menu entries, where a moving node may go and the picture limit of a
// sub-paragraph. Pure functions over the tree and its rows, so the windows only draw and
// run what these decide.

#include "DescriptionNode.h"
#include "PendingNodeCopy.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

namespace qv {

class DataSet;

// ---- Captions ------------------------------------------------------------------------

// The root's caption: description + " (" + code + ")", or the description alone when the
// code is blank.
QString RootCaption(const DescriptionRoot &root);
// A node's caption, which differs between the product and the quote line tree.
QString NodeCaption(const TQVTDettProd &node, DescriptionMode mode);
// Either of the two for a node of a built tree.
QString NodeCaption(const DescriptionTree &tree, int index);

// ---- Look ----------------------------------------------------------------------------

// Neither place beside it nor under it is open to the moving node.
bool IsDrawnSilver(const TQVTDettProd &node);
// Written red and struck out.
bool IsDrawnDisabled(const TQVTDettProd &node);
// Two pictures per kind in the tree's picture list, the second for a disabled node.
int NodeImageIndex(const TQVTDettProd &node);
// Only these kinds open and close on a double click; the rest stay as built.
bool CanExpandCollapse(TCurrentNodeTipologia kind);

struct NodeFontStyle
{
    int pointSize = 12;
    bool bold = false;
    bool italic = false;
    QRgb color = 0xff000000;
};
NodeFontStyle NodeFont(TCurrentNodeTipologia kind);
// The colour of the sub-paragraphs and of the selected root's background.
inline constexpr QRgb kDescriptionAccent = 0xff376ea1;
// The root's text and the moving node's background.
inline constexpr QRgb kDescriptionProductColor = 0xff5cbfd9;

// ---- Context menu --------------------------------------------------------------------

enum class NodeMenuEntry {
    AddSheetItem,
    AddTableItem,
    AddText,
    AddImage,
    AddWebLink,
    AddTable,
    AddSubParagraph,
    InsertSubParagraphHere,
    MergeSubParagraph,
    AddSheet,
    InsertSheetHere,
    AddParagraph,
    InsertParagraphHere,
    Edit,
    Delete,
    ToggleState,
    SelectForMove,
    CopyToOtherProduct,
    InsertBefore,
    InsertAfter,
    AppendTo,
    CancelMove,
    // The quote line's tree only.
    EditSheetValues,
    EditQuantity,
    CopyIdToClipboard,
};

struct NodeMenuItem
{
    NodeMenuEntry id;
    QString caption;
    int group = 0; // a separator goes between entries of different groups
};

struct NodeMenuContext
{
    const TQVTDettProd *moving = nullptr; // the node being moved, when a move runs
    bool bAdministrator = false;
    // A quote line of a blocked quote is only shown: nothing that would change its copy.
    bool bReadOnly = false;
};

// The entries of the menu opened on a node of the tree, in menu order.
QList<NodeMenuItem>
NodeMenuItems(const DescriptionTree &tree, int index, const NodeMenuContext &context);

// "Disabilita il paragrafo" / "Abilita il paragrafo" and so on by kind.
QString ToggleStateCaption(const TQVTDettProd &node);
// The question before deleting a node of this kind.
QString DeleteConfirmText(TCurrentNodeTipologia kind);

// ---- Creating a node ---------------------------------------------------------------

// Where a node created from a menu entry goes: its parent, the position column written on
// its new row and, for the entries that insert here, the place handed to SetOrdineNewNodo.
struct NewNodePlacement
{
    TCurrentNodeTipologia xTipoNode = TCurrentNodeTipologia::cnScheda;
    int iNuTipologia = 0;
    QString sIdParent;
    // nuOrdineNelProdotto, nuOrdineParteComp or nuOrdineParte; empty for sheet and table
    // items, whose grid writes their order.
    QString sPositionColumn;
    qint32 iPosition = 0;
    // Inserted here (coGENInsertBetween) rather than appended (coGENInsert): the reference
    // parent, order and sub-order that place it.
    bool bBetween = false;
    QString sIdReference;
    qint32 iOrder = 0;
    qint32 iSubOrder = 0;
};

// Nothing for an entry that creates nothing, or that this node does not offer.
std::optional<NewNodePlacement>
PlacementFor(const DescriptionTree &tree, int index, NodeMenuEntry entry);

// ---- Expanded state ------------------------------------------------------------------

// A double click records the new state in the node's row, never in the database.
bool SetNodeExpanded(DataSet &rows, const QString &idNodo, bool expanded);
// The nodes the operator closed, parked before a move so the refreshed rows keep them
// closed, and put back on the refreshed rows.
QStringList CollapsedNodeIds(const DataSet &rows);
void ApplyCollapsed(DataSet &rows, const QStringList &ids);

// ---- Moves ---------------------------------------------------------------------------

struct MoveTargetFlags
{
    bool bVisible = false;
    bool bCanInsertBeforeAfter = false;
    bool bCanAdd = false;
    bool operator==(const MoveTargetFlags &) const = default;
};

// What a row of rowKind shows and offers while a node of movingKind moves. The row's
// place in the tree matters for three cases: a parent never takes its own child again
// (isMovingParent); while a table item moves, a paragraph or sub-paragraph shows only
// when it leads to a table (leadsToTable), and a sub-paragraph only under a shown
// paragraph (parentVisible).
MoveTargetFlags MoveTargetFor(TCurrentNodeTipologia rowKind,
                              TCurrentNodeTipologia movingKind,
                              bool isMovingParent,
                              bool leadsToTable = false,
                              bool parentVisible = true);

// Rewrites flVisible, flCanInsertBeforeAfter and flCanAdd of every tree row for the start
// of a move. A picture never moves into a sub-paragraph that already holds the most
// pictures allowed. False, with nothing changed, when the rows lack one of the columns.
bool MarkMoveTargets(DataSet &rows, const TQVTDettProd &moving);
// Back to the normal state after a cancelled move: all rows shown, none offering "append".
bool ClearMoveTargets(DataSet &rows);

// ---- Pictures of a sub-paragraph -----------------------------------------------------

inline constexpr int kMaxImagesPerSubParagraph = 3;

// The sub-paragraph a new text, image, web link or table would go into from this node:
// the node itself or its parent; nothing for other kinds.
std::optional<int> SubParagraphOf(const DescriptionTree &tree, int index);
// Image rows under this sub-paragraph, shown or not.
int CountImagesOf(const DataSet &rows, const QString &idSubParagraph);
bool ImageLimitReached(const DataSet &rows, const QString &idSubParagraph);
// Shown instead of opening the editor for one picture too many.
QString ImageLimitMessage();
// Merging this sub-paragraph into the one before it would leave that one with more
// pictures than allowed.
bool MergeExceedsImageLimit(const DescriptionTree &tree, int index, const DataSet &rows);

// ---- Copy into another product -------------------------------------------------------

// The mark the product list completes; only sheets and paragraphs can be marked.
std::optional<PendingNode> PendingNodeFrom(const TQVTDettProd &node, const QString &idProdotto);
// "Seleziona il prodotto dove duplicare la scheda selezionata." and the paragraph's form.
QString CopyMarkedMessage(TCurrentNodeTipologia kind);

} // namespace qv
