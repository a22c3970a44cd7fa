/*
 * Runs the product description window: loads a product's description rows from the database,
 * builds a DescriptionTree from them, and shows it beside a preview and an edit panel. Every
 * structural change (move, delete, state toggle, merge, bullet split) runs a database call that
 * returns the fresh rows. The window then rebuilds the tree from them instead of patching it. A
 * few fields carry state across a rebuild: sLastId is the node to select next, m_parkedCollapsed
 * the nodes to keep closed, and oMovingDettProd the node chosen for a move. While m_editing is
 * set, the edit panel replaces the preview and the tree is locked.
 */
#include "DescriptionWindow.h"

#include "DescriptionCalls.h"
#include "DescriptionTreeView.h"
#include "NodeEditPanel.h"
#include "PendingNodeCopy.h"
#include "ProductsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <EditableResult.h>
#include <GridPopup.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;
using Kind = TCurrentNodeTipologia;

namespace {

// Tags this window's debug log entries.
const QString className = QStringLiteral("TDETTAGLI_PRODOTTO");
constexpr int NodeRole = DescriptionNodeRole;
// Keys in the user settings file that remember the two preview check boxes.
const QString keyShowIcons = QStringLiteral("FrmDettProd_PreviewShowIcons");
const QString keyShowImages = QStringLiteral("FrmDettProd_PreviewShowImages");

TDETTAGLI_PRODOTTO::PreviewBuilder &previewBuilder()
{
    // A single builder shared by every window. It stays empty until SetPreviewBuilder is called,
    // and until then no preview is shown.
    static TDETTAGLI_PRODOTTO::PreviewBuilder builder;
    return builder;
}

QString withCode(const QString &failure, const QString &code)
{
    // Appends an error code to a message. For example, "Errore" with "G02" gives "Errore
    // (ERR.G02).".
    return failure + QStringLiteral(" (ERR.") + code + QStringLiteral(").");
}

// The kind of node an entry creates, for the entry's picture.
std::optional<Kind> createdKind(NodeMenuEntry entry)
{
    switch (entry) {
    case NodeMenuEntry::AddSheetItem:
        return Kind::cnVoceScheda;
    case NodeMenuEntry::AddTableItem:
        return Kind::cnParteVoceTabella;
    case NodeMenuEntry::AddText:
        return Kind::cnParteTesto;
    case NodeMenuEntry::AddImage:
        return Kind::cnParteImmagine;
    case NodeMenuEntry::AddWebLink:
        return Kind::cnParteLinkWeb;
    case NodeMenuEntry::AddTable:
        return Kind::cnParteTabella;
    case NodeMenuEntry::AddSubParagraph:
    case NodeMenuEntry::InsertSubParagraphHere:
        return Kind::cnParte;
    case NodeMenuEntry::AddSheet:
    case NodeMenuEntry::InsertSheetHere:
        return Kind::cnScheda;
    case NodeMenuEntry::AddParagraph:
    case NodeMenuEntry::InsertParagraphHere:
        return Kind::cnComponente;
    default:
        return std::nullopt;
    }
}

// These entries are drawn bold in the accent colour.
bool isAccentEntry(NodeMenuEntry entry)
{
    return entry == NodeMenuEntry::SelectForMove || entry == NodeMenuEntry::CopyToOtherProduct ||
           entry == NodeMenuEntry::CancelMove;
}

} // namespace

void TDETTAGLI_PRODOTTO::SetPreviewBuilder(PreviewBuilder builder)
{
    previewBuilder() = std::move(builder);
}

TDETTAGLI_PRODOTTO::TDETTAGLI_PRODOTTO(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("DETTAGLI_PRODOTTO"));
    setWindowTitle(QStringLiteral("Dettagli del prodotto"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_pictures = DescriptionNodePictures();

    SPL_Dettagli = NamedControl<QSplitter>(QStringLiteral("SPL_Dettagli"), Qt::Horizontal, this);
    PAN_Preview = NamedControl<QFrame>(QStringLiteral("PAN_Preview"), SPL_Dettagli);
    PAN_Preview->setFrameShape(QFrame::StyledPanel);
    PAN_PreviewView = NamedControl<QFrame>(QStringLiteral("PAN_PreviewView"), PAN_Preview);
    auto *previewView = new QVBoxLayout(PAN_PreviewView);
    previewView->setContentsMargins(0, 0, 0, 0);
    auto *preview = new QVBoxLayout(PAN_Preview);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(PAN_PreviewView);

    TV_Dettagli = NamedControl<QTreeWidget>(QStringLiteral("TV_Dettagli"), SPL_Dettagli);
    // The delegate is owned by the view, and its lambdas read this window's current tree and
    // moving node on each paint.
    SetupDescriptionTreeView(TV_Dettagli,
                             new DescriptionNodeDelegate(
                                 TV_Dettagli,
                                 [this]() -> const DescriptionTree & { return m_tree; },
                                 [this] { return oMovingDettProd.get(); }));
    // The filter catches Alt+Up and Alt+Down for moving nodes and swallows keys while such a move
    // runs.
    TV_Dettagli->installEventFilter(this);

    PAN_Edit = new NodeEditPanel(session, SPL_Dettagli);
    PAN_Edit->hide();
    // The splitter pane at position 1 cannot be dragged shut.
    SPL_Dettagli->setCollapsible(1, false);

    TV_DettagliContextPopup = new GridPopup(DescriptionMenuLook(), true, TV_Dettagli);
    TV_DettagliContextPopup->setObjectName(QStringLiteral("TV_DettagliContextPopup"));
    TV_DettagliContextPopup->setFont(QFont(QStringLiteral("Trebuchet MS"), 12));

    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), this);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    PB_MostraTutto = NamedControl<QPushButton>(
        QStringLiteral("PB_MostraTutto"), QStringLiteral("Mostra tutto"), PAN_Status);
    PB_ChiudiSchede = NamedControl<QPushButton>(
        QStringLiteral("PB_ChiudiSchede"), QStringLiteral("Chiudi schede"), PAN_Status);
    PB_ChiudiParagrafi = NamedControl<QPushButton>(
        QStringLiteral("PB_ChiudiParagrafi"), QStringLiteral("Chiudi paragrafi"), PAN_Status);
    PB_ChiudiSottoparagrafi = NamedControl<QPushButton>(QStringLiteral("PB_ChiudiSottoparagrafi"),
                                                        QStringLiteral("Chiudi sottoparagrafi"),
                                                        PAN_Status);
    CK_PreviewShowIcons = NamedControl<QCheckBox>(
        QStringLiteral("CK_PreviewShowIcons"), QStringLiteral("Mostra icone "), PAN_Status);
    CK_PreviewShowImages = NamedControl<QCheckBox>(
        QStringLiteral("CK_PreviewShowImages"), QStringLiteral("Mostra immagini "), PAN_Status);
    status->addWidget(PB_MostraTutto);
    status->addWidget(PB_ChiudiSchede);
    status->addWidget(PB_ChiudiParagrafi);
    status->addWidget(PB_ChiudiSottoparagrafi);
    status->addStretch();
    status->addWidget(CK_PreviewShowIcons);
    status->addWidget(CK_PreviewShowImages);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(SPL_Dettagli, 1);
    layout->addWidget(PAN_Status);

    connect(TV_Dettagli,
            &QWidget::customContextMenuRequested,
            this,
            &TDETTAGLI_PRODOTTO::TV_DettagliContextPopupRequested);
    connect(TV_Dettagli,
            &QTreeWidget::itemDoubleClicked,
            this,
            &TDETTAGLI_PRODOTTO::TV_DettagliDblClick);
    connect(TV_DettagliContextPopup, &QMenu::triggered, this, [this](QAction *action) {
        MenuEntryChosen(NodeMenuEntry(action->data().toInt()));
    });
    connect(PB_MostraTutto, &QPushButton::clicked, this, [this] {
        TV_Dettagli->expandAll();
        CenterSelectedNode(TV_Dettagli);
    });
    connect(PB_ChiudiSchede, &QPushButton::clicked, this, [this] { CollapseKind(Kind::cnScheda); });
    connect(PB_ChiudiParagrafi, &QPushButton::clicked, this, [this] {
        CollapseKind(Kind::cnComponente);
    });
    connect(PB_ChiudiSottoparagrafi, &QPushButton::clicked, this, [this] {
        CollapseKind(Kind::cnParte);
    });
    connect(
        CK_PreviewShowIcons, &QCheckBox::clicked, this, [this] { PreviewOptionClicked(false); });
    connect(
        CK_PreviewShowImages, &QCheckBox::clicked, this, [this] { PreviewOptionClicked(true); });
    connect(PAN_Edit, &NodeEditPanel::Saved, this, &TDETTAGLI_PRODOTTO::EditSaved);
    // Panels that open their item lists also lock the status bar.
    connect(PAN_Edit, &NodeEditPanel::ItemsOpened, this, [this] { OpenEditPanel(true); });
    connect(PAN_Edit, &NodeEditPanel::Cancelled, this, &TDETTAGLI_PRODOTTO::EditCancelled);
}

TDETTAGLI_PRODOTTO::~TDETTAGLI_PRODOTTO() = default;

void TDETTAGLI_PRODOTTO::Start(const QString &idProdotto,
                               const QString &codProdotto,
                               const QString &descProdotto,
                               bool attivo)
{
    // Every per-product field is reset here, so one window can be restarted for another product
    // without leftover move or selection state.
    bFromPreventivi = false;
    sIdProdotto = idProdotto;
    sCodProdotto = codProdotto;
    sDescProdotto = descProdotto;
    bProdottoAttivo = attivo;
    setWindowTitle(QStringLiteral("Dettagli del prodotto: \"") + descProdotto + QLatin1Char('"'));
    const QString settings = Shell().userSettingsFile;
    // Icons default to shown and images to hidden when the settings hold no value.
    CK_PreviewShowIcons->setChecked(IniReadFlag(settings, keyShowIcons, true));
    CK_PreviewShowImages->setChecked(IniReadFlag(settings, keyShowImages, false));
    PAN_Edit->SetProduct(idProdotto);
    oMovingDettProd.reset();
    sLastId.clear();
    PrepareRecordsets(descriptionLoadCall(sIdProdotto, ShowImages()));
    DrawTree();
    RefreshPreview();
}

// ---- Loading and drawing ---------------------------------------------------------------------

bool TDETTAGLI_PRODOTTO::ShowImages() const
{
    return CK_PreviewShowImages->isChecked();
}

// Returns false with errorShown set when the database raises an error, which has already been
// shown. It returns false with errorShown untouched when the answer lacks two sets.
bool TDETTAGLI_PRODOTTO::PrepareRecordsets(const ProcCall &call, bool *errorShown)
{
    // Both sets are emptied first, so a failure leaves no stale rows behind.
    DST_Tree = DataSet();
    DST_Preview = DataSet();
    const QString operation = QStringLiteral("PrepareRecordsets");
    const QDateTime start = DebugLogStatement(className, operation, call.execText());
    QList<DataSet> sets;
    try {
        sets = m_session.call(call);
    } catch (const DbError &e) {
        ShowDbError(
            QStringLiteral("Errore lettura dati per anteprima prodotto"), QStringLiteral("G27"), e);
        if (errorShown)
            *errorShown = true;
        return false;
    }
    DebugLogTiming(start, className, operation);
    // An answer without both sets is no description: the caller shows the database's.
    if (sets.size() < 2)
        return false;
    DST_Preview = std::move(sets[1]);
    DST_Tree = std::move(sets[0]);
    // Collapsed ids parked before a structural call are applied to the fresh rows once, then
    // dropped.
    if (!m_parkedCollapsed.isEmpty()) {
        ApplyCollapsed(DST_Tree, m_parkedCollapsed);
        m_parkedCollapsed.clear();
    }
    DST_Tree.setSort(QString::fromLatin1(TreeRowSort));
    return true;
}

void TDETTAGLI_PRODOTTO::Reload()
{
    PrepareRecordsets(descriptionLoadCall(sIdProdotto, ShowImages()));
    // Parked ids are consumed only by a successful load. They are cleared here so a failed call
    // cannot leave them for a later one.
    m_parkedCollapsed.clear();
    DrawTree();
    RefreshPreview();
}

void TDETTAGLI_PRODOTTO::DrawTree()
{
    DescriptionRoot root;
    root.mode = DescriptionMode::Product;
    root.sId = sIdProdotto;
    root.sCod = sCodProdotto;
    root.sDesc = sDescProdotto;
    root.bAttivo = bProdottoAttivo;
    // The moving node is passed in so the build can mark where it may go.
    m_tree = DescriptionTree::Build(DST_Tree, root, oMovingDettProd.get());

    // Signals are blocked while the items are rebuilt and reselected, so slots do not react to the
    // intermediate states.
    const QSignalBlocker blocker(TV_Dettagli);
    const QList<QTreeWidgetItem *> items = FillDescriptionTree(TV_Dettagli, m_tree, m_pictures);
    QString select = sLastId;
    // In move mode every node stays open, as filled, and the moving node is selected. Otherwise
    // the stored per-node open flags are applied, skipping the root at index 0.
    if (oMovingDettProd) {
        select = oMovingDettProd->sIdNodo;
    } else {
        for (int i = 1; i < m_tree.count(); ++i)
            if (!m_tree.node(i).bNodoEspanso)
                items.at(i)->setExpanded(false);
    }
    const std::optional<int> found = select.isEmpty() ? std::nullopt : m_tree.find(select);
    // An empty or unknown id falls back to item 0, the root.
    QTreeWidgetItem *current = items.value(found.value_or(0));
    // sLastId is used once per draw.
    sLastId.clear();
    if (current) {
        // A selected node inside a closed one would be hidden: show the way to it.
        for (QTreeWidgetItem *up = current->parent(); up; up = up->parent())
            up->setExpanded(true);
        TV_Dettagli->setCurrentItem(current);
        CenterSelectedNode(TV_Dettagli);
    }
}

QTreeWidgetItem *TDETTAGLI_PRODOTTO::ItemOf(const QString &idNodo) const
{
    return DescriptionItemOf(TV_Dettagli, m_tree, idNodo);
}

QString TDETTAGLI_PRODOTTO::SelectedId() const
{
    const QTreeWidgetItem *item = TV_Dettagli->currentItem();
    if (!item)
        return QString();
    // An item without role data reads as 0, the root.
    const int index = item->data(0, NodeRole).toInt();
    return index < m_tree.count() ? m_tree.node(index).sIdNodo : QString();
}

bool TDETTAGLI_PRODOTTO::SelectNode(const QString &idNodo)
{
    QTreeWidgetItem *item = ItemOf(idNodo);
    if (!item)
        return false;
    TV_Dettagli->setCurrentItem(item);
    // oCurrentDettProd is what Current and CurrentIndex read, so selecting here also changes which
    // node menu actions apply to.
    oCurrentDettProd = idNodo;
    return true;
}

int TDETTAGLI_PRODOTTO::CurrentIndex() const
{
    // Returns -1 when the current id is not in the rebuilt tree.
    const std::optional<int> index = m_tree.find(oCurrentDettProd);
    return index.value_or(-1);
}

const TQVTDettProd *TDETTAGLI_PRODOTTO::Current() const
{
    const int index = CurrentIndex();
    return index < 0 ? nullptr : &m_tree.node(index);
}

void TDETTAGLI_PRODOTTO::CollapseKind(Kind kind)
{
    CollapseDescriptionKind(TV_Dettagli, m_tree, kind);
}

void TDETTAGLI_PRODOTTO::TV_DettagliDblClick(QTreeWidgetItem *item)
{
    // Leaves and kinds that CanExpandCollapse refuses are ignored.
    if (!item || item->childCount() == 0)
        return;
    const int index = item->data(0, NodeRole).toInt();
    if (index >= m_tree.count() || !CanExpandCollapse(m_tree.node(index).xTipoNode))
        return;
    const bool expanded = !item->isExpanded();
    item->setExpanded(expanded);
    // The choice is written to the rows, so the next DrawTree keeps it.
    SetNodeExpanded(DST_Tree, m_tree.node(index).sIdNodo, expanded);
}

// ---- Menu ------------------------------------------------------------------------------------

void TDETTAGLI_PRODOTTO::TV_DettagliContextPopupRequested(const QPoint &pos)
{
    QTreeWidgetItem *item = TV_Dettagli->itemAt(pos);
    // No menu appears during a keyboard move or while the edit panel is open.
    if (!item || bTreeKeys || m_editing)
        return;
    bool ok = false;
    const int index = item->data(0, NodeRole).toInt(&ok);
    if (!ok || index < 0 || index >= m_tree.count()) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
    oCurrentDettProd = m_tree.node(index).sIdNodo;
    TV_Dettagli->setCurrentItem(item);

    TV_DettagliContextPopup->clear();
    NodeMenuContext context;
    context.moving = oMovingDettProd.get();
    context.bAdministrator = Shell().administrator;
    const QList<NodeMenuItem> entries = NodeMenuItems(m_tree, index, context);
    // The group starts from the first entry, so no separator comes before it. A separator is added
    // each time the group changes.
    int group = entries.isEmpty() ? 0 : entries.first().group;
    for (const NodeMenuItem &entry : entries) {
        if (entry.group != group)
            TV_DettagliContextPopup->addSeparator();
        group = entry.group;
        QAction *action = TV_DettagliContextPopup->addAction(entry.caption);
        action->setData(int(entry.id));
        const std::optional<Kind> created = createdKind(entry.id);
        QFont font = TV_DettagliContextPopup->font();
        font.setBold(created || isAccentEntry(entry.id));
        action->setFont(font);
        action->setProperty(GridPopup::FontColorProperty,
                            isAccentEntry(entry.id) ? QColor::fromRgba(kDescriptionAccent)
                                                    : QColor(Qt::black));
        if (created)
            action->setIcon(m_pictures.value(2 * (int(*created) - 1)));
    }
    if (!entries.isEmpty())
        TV_DettagliContextPopup->popup(TV_Dettagli->viewport()->mapToGlobal(pos));
}

void TDETTAGLI_PRODOTTO::MenuEntryChosen(NodeMenuEntry entry)
{
    // Every action needs a current node, set when the menu was opened.
    if (!Current())
        return;
    switch (entry) {
    case NodeMenuEntry::Edit:
        EditNode();
        break;
    case NodeMenuEntry::Delete:
        DeleteNode();
        break;
    case NodeMenuEntry::ToggleState:
        ToggleState();
        break;
    case NodeMenuEntry::MergeSubParagraph:
        MergeSubParagraph();
        break;
    case NodeMenuEntry::SelectForMove:
        StartMove();
        break;
    case NodeMenuEntry::CopyToOtherProduct:
        MarkForCopy();
        break;
    case NodeMenuEntry::InsertBefore:
    case NodeMenuEntry::InsertAfter:
    case NodeMenuEntry::AppendTo:
        EndMove(entry);
        break;
    case NodeMenuEntry::CancelMove:
        CancelMove();
        break;
    case NodeMenuEntry::EditSheetValues:
    // These three entries do nothing in this window.
    case NodeMenuEntry::EditQuantity:
    case NodeMenuEntry::CopyIdToClipboard:
        break;
    default:
        CreateNode(entry);
        break;
    }
}

// ---- Structural operations -------------------------------------------------------------------

bool TDETTAGLI_PRODOTTO::RunStructural(const ProcCall &call,
                                       const QString &failure,
                                       const QString &code)
{
    Progress::ShowWait();
    bool errorShown = false;
    // On failure the message is shown only if PrepareRecordsets has not already shown one. The
    // tree is then reloaded with the plain load call.
    if (!PrepareRecordsets(call, &errorShown)) {
        // Only the database knows what the tree now is: draw that, never the old rows.
        if (!errorShown)
            ShowErrorMessage(withCode(failure, code));
        Reload();
        Progress::Hide();
        return false;
    }
    // bChanges makes closing the window refresh the product list.
    bChanges = true;
    DrawTree();
    RefreshPreview();
    Progress::Hide();
    return true;
}

void TDETTAGLI_PRODOTTO::StartMove()
{
    Progress::ShowWait();
    // A copy of the node is kept, so it survives the tree being rebuilt while the move is pending.
    oMovingDettProd = TQVTDettProd::CreateObject();
    oMovingDettProd->copyFromOther(*Current());
    // The possible targets are marked in the rows, and DrawTree then paints the others silver.
    MarkMoveTargets(DST_Tree, *oMovingDettProd);
    DrawTree();
    Progress::Hide();
}

void TDETTAGLI_PRODOTTO::EndMove(NodeMenuEntry entry)
{
    if (!oMovingDettProd)
        return;
    // Both nodes are copied before the moving node is reset and the tree rebuilt.
    const TQVTDettProd target = *Current();
    const TQVTDettProd moving = *oMovingDettProd;
    const bool append = entry == NodeMenuEntry::AppendTo;
    const ProcCall call =
        append ? nodeAppendCall(sIdProdotto, moving, target, ShowImages(), Shell().operatorName)
               : nodeInsertBesideCall(entry == NodeMenuEntry::InsertAfter,
                                      sIdProdotto,
                                      moving,
                                      target,
                                      ShowImages(),
                                      Shell().operatorName);
    // The call returns fresh rows, so the ids of closed nodes are parked now and reapplied when
    // those rows arrive.
    m_parkedCollapsed = CollapsedNodeIds(DST_Tree);
    sLastId = moving.sIdNodo;
    // The move state is cleared before the call, so the redraw after it is no longer in move mode.
    oMovingDettProd.reset();
    RunStructural(call,
                  QStringLiteral("Errore operazione di spostamento"),
                  append ? QStringLiteral("G02") : QStringLiteral("G04"));
}

void TDETTAGLI_PRODOTTO::CancelMove()
{
    if (!oMovingDettProd)
        return;
    // The node that was being moved stays selected after the redraw.
    sLastId = oMovingDettProd->sIdNodo;
    oMovingDettProd.reset();
    ClearMoveTargets(DST_Tree);
    DrawTree();
}

bool TDETTAGLI_PRODOTTO::KeyboardMove(bool up)
{
    QTreeWidgetItem *item = TV_Dettagli->currentItem();
    if (!item || oMovingDettProd || m_editing)
        return false;
    const int index = item->data(0, NodeRole).toInt();
    // The root, index 0, cannot move, and neither can a node with no sibling in the chosen
    // direction.
    if (index <= 0 || index >= m_tree.count())
        return false;
    const std::optional<int> sibling =
        up ? m_tree.previousSibling(index) : m_tree.nextSibling(index);
    if (!sibling)
        return false;
    // While set, this flag makes the event filter swallow every key and blocks the context menu
    // until the call returns.
    bTreeKeys = true;
    const TQVTDettProd moving = m_tree.node(index);
    const TQVTDettProd target = m_tree.node(*sibling);
    oCurrentDettProd = target.sIdNodo;
    if (QTreeWidgetItem *targetItem = ItemOf(target.sIdNodo))
        TV_Dettagli->setCurrentItem(targetItem);
    m_parkedCollapsed = CollapsedNodeIds(DST_Tree);
    sLastId = moving.sIdNodo;
    const bool done = RunStructural(
        nodeInsertBesideCall(!up, sIdProdotto, moving, target, ShowImages(), Shell().operatorName),
        QStringLiteral("Errore operazione di spostamento"),
        QStringLiteral("G04"));
    bTreeKeys = false;
    return done;
}

void TDETTAGLI_PRODOTTO::ToggleState()
{
    const TQVTDettProd node = *Current();
    sLastId = node.sIdNodo;
    RunStructural(nodeStateCall(sIdProdotto, node, ShowImages(), Shell().operatorName),
                  node.bAttivo ? QStringLiteral("Errore disattivazione")
                               : QStringLiteral("Errore attivazione"),
                  QStringLiteral("G01"));
}

void TDETTAGLI_PRODOTTO::DeleteNode()
{
    const TQVTDettProd node = *Current();
    if (!AskYesNo(DeleteConfirmText(node.xTipoNode)))
        return;
    // After a delete, selection falls to the parent, since the node itself is gone.
    sLastId = node.sIdParent;
    RunStructural(nodeDeleteCall(sIdProdotto, node, ShowImages(), Shell().operatorName),
                  QStringLiteral("Errore operazione di cancellazione"),
                  QStringLiteral("G03"));
}

void TDETTAGLI_PRODOTTO::MergeSubParagraph()
{
    const int index = CurrentIndex();
    const TQVTDettProd node = m_tree.node(index);
    // The image limit is checked before asking, so the user is never asked to confirm a merge that
    // cannot happen.
    if (MergeExceedsImageLimit(m_tree, index, DST_Tree)) {
        ShowWarningMessage(QStringLiteral("Impossibile unire i sottoparagrafi: il precedente "
                                          "supererebbe il massimo numero di immagini per "
                                          "sottoparagrafo."));
        return;
    }
    if (!AskYesNo(QStringLiteral("Confermi l'unione del sottoparagrafo al precedente ?")))
        return;
    sLastId = node.sIdParent;
    RunStructural(subParagraphMergeCall(sIdProdotto, node, ShowImages(), Shell().operatorName),
                  QStringLiteral("Errore operazione di unione dei sottoparagrafi"),
                  QStringLiteral("G28"));
}

void TDETTAGLI_PRODOTTO::MarkForCopy()
{
    const TQVTDettProd node = *Current();
    const std::optional<PendingNode> pending = PendingNodeFrom(node, sIdProdotto);
    if (!pending)
        return;
    // Any earlier pending copy is dropped. The window closes before the message so the user can
    // pick the target product.
    PendingNodeCopy::Clear();
    PendingNodeCopy::Set(*pending);
    close();
    ShowInfoMessage(CopyMarkedMessage(node.xTipoNode));
}

bool TDETTAGLI_PRODOTTO::SplitBulletedText(const QString &idText,
                                           const QString &idSubParagraph,
                                           int order,
                                           const QStringList &lines)
{
    // Lines are trimmed and blanks dropped. For example, {" a ", "", "b"} gives {"a", "b"}, so two
    // lines are sent.
    QStringList kept;
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            kept << line.trimmed();
    if (kept.isEmpty())
        return false;
    Progress::ShowWait();
    QString firstId;
    try {
        // The temp table and the split call share one transaction, which commits only if both
        // succeed. The inner error is reported as G24 and the split's error as G25.
        ScopedTransaction transaction(m_session);
        try {
            EditableResult temp = EditableResult::fromProcedure(m_session, bulletLinesTableCall());
            for (int i = 0; i < kept.size(); ++i) {
                const QString id = NewGuidText();
                if (firstId.isEmpty())
                    firstId = id;
                // Each row is a new id, its order and the line's text twice.
                temp.rows().appendRow({id, i, kept.at(i), kept.at(i)});
            }
            temp.post();
        } catch (const DbError &e) {
            ShowDbError(QStringLiteral("Errore trasformazione testo in elenco puntato"),
                        QStringLiteral("G24"),
                        e);
            return false;
        }
        const ProcCall split = bulletSplitCall(sIdProdotto,
                                               idText,
                                               idSubParagraph,
                                               order,
                                               int(kept.size()),
                                               ShowImages(),
                                               Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("SplitElencoPuntato"), split.execText());
        m_session.call(split);
        DebugLogTiming(start, className, QStringLiteral("SplitElencoPuntato"));
        transaction.commit();
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore trasformazione testo in elenco puntato"),
                    QStringLiteral("G25"),
                    e);
        return false;
    }
    bChanges = true;
    // After the reload, the first new bullet line is selected.
    sLastId = firstId;
    Reload();
    Progress::Hide();
    return true;
}

// ---- Editing panel ---------------------------------------------------------------------------

void TDETTAGLI_PRODOTTO::CreateNode(NodeMenuEntry entry)
{
    const int index = CurrentIndex();
    if (entry == NodeMenuEntry::AddImage) {
        // Adding an image is refused once the enclosing sub-paragraph already holds the maximum
        // number of images.
        const std::optional<int> part = SubParagraphOf(m_tree, index);
        if (part && ImageLimitReached(DST_Tree, m_tree.node(*part).sIdNodo)) {
            ShowWarningMessage(ImageLimitMessage());
            return;
        }
    }
    const std::optional<NewNodePlacement> placement = PlacementFor(m_tree, index, entry);
    if (!placement)
        return;
    PAN_Edit->SetProduct(sIdProdotto);
    // Sheet items and table items lock the status bar while they are edited. Other kinds leave it
    // usable.
    const bool items = placement->xTipoNode == Kind::cnVoceScheda ||
                       placement->xTipoNode == Kind::cnParteVoceTabella;
    // If the panel refuses to start, the window stays as it was.
    if (PAN_Edit->StartNew(placement->xTipoNode, *placement))
        OpenEditPanel(items);
}

void TDETTAGLI_PRODOTTO::EditNode()
{
    const TQVTDettProd node = *Current();
    sLastId = node.sIdNodo;
    PAN_Edit->SetProduct(sIdProdotto);
    if (PAN_Edit->StartChange(node))
        OpenEditPanel(true);
}

void TDETTAGLI_PRODOTTO::OpenEditPanel(bool lockStatusBar)
{
    // m_editing blocks the context menu, keyboard moves, preview refreshes and closing the window.
    m_editing = true;
    PAN_Preview->hide();
    PAN_Edit->show();
    TV_Dettagli->setEnabled(false);
    PAN_Status->setEnabled(!lockStatusBar);
}

void TDETTAGLI_PRODOTTO::CloseEditPanel()
{
    m_editing = false;
    PAN_Edit->hide();
    PAN_Preview->show();
    TV_Dettagli->setEnabled(true);
    PAN_Status->setEnabled(true);
    FocusControl(TV_Dettagli);
}

void TDETTAGLI_PRODOTTO::EditSaved(const QString &idNodo)
{
    CloseEditPanel();
    bChanges = true;
    sLastId = idNodo;
    Reload();
}

void TDETTAGLI_PRODOTTO::EditCancelled()
{
    // The selection is read before the tree is enabled again, then restored without a reload.
    const QString keep = SelectedId();
    CloseEditPanel();
    sLastId.clear();
    SelectNode(keep);
}

// ---- Preview ---------------------------------------------------------------------------------

void TDETTAGLI_PRODOTTO::RefreshPreview()
{
    // While editing, the preview pane is hidden, so it is not rebuilt.
    if (m_editing)
        return;
    // The old widget is deleted first, so each refresh leaves one preview at most.
    delete m_previewWidget;
    m_previewWidget = nullptr;
    if (!previewBuilder() || sIdProdotto.isEmpty())
        return;
    m_previewWidget = previewBuilder()(
        m_session, sIdProdotto, ShowImages(), CK_PreviewShowIcons->isChecked(), PAN_PreviewView);
    if (m_previewWidget)
        PAN_PreviewView->layout()->addWidget(m_previewWidget);
}

void TDETTAGLI_PRODOTTO::PreviewOptionClicked(bool reload)
{
    const QString settings = Shell().userSettingsFile;
    // Both flags are saved whichever box was clicked.
    IniWriteFlag(settings, keyShowIcons, CK_PreviewShowIcons->isChecked());
    IniWriteFlag(settings, keyShowImages, CK_PreviewShowImages->isChecked());
    // The pictures come with the rows: switching them on needs the rows again.
    if (reload) {
        // The reload re-selects the node that was current.
        sLastId = SelectedId();
        Reload();
    } else {
        RefreshPreview();
    }
    FocusControl(TV_Dettagli);
}

// ---- Window ----------------------------------------------------------------------------------

bool TDETTAGLI_PRODOTTO::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TV_Dettagli && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keys pressed while a keyboard move's call is running are dropped.
        if (bTreeKeys)
            return true;
        // The modifiers must be exactly Alt: Alt with Shift or Ctrl passes through to the tree.
        if (key->modifiers() == Qt::AltModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            KeyboardMove(key->key() == Qt::Key_Up);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TDETTAGLI_PRODOTTO::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing happens on the first show only, so later shows keep the user's layout.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(this, {.width = 0.9, .height = 0.95, .minWidth = 0.7, .minHeight = 0.7});
    const int total = SPL_Dettagli->width();
    // The width is split over the three panes in creation order: preview 40%, tree the rest, edit
    // panel none. For example, 1000 px gives 400, 600 and 0.
    SPL_Dettagli->setSizes({qRound(0.4 * total), total - qRound(0.4 * total), 0});
    FocusControl(TV_Dettagli);
}

void TDETTAGLI_PRODOTTO::closeEvent(QCloseEvent *event)
{
    // Closing is refused while the edit panel is open.
    if (m_editing) {
        event->ignore();
        return;
    }
    if (bChanges) {
        // When the products list is open, it reselects this product so it shows the saved changes.
        // The flag is then cleared.
        if (auto *list = qobject_cast<TGESTIONE_PRODOTTI *>(
                FindOpenForm(QStringLiteral("GESTIONE_PRODOTTI"))))
            list->ReselectAndExtract(sIdProdotto);
        bChanges = false;
    }
    event->accept();
}

} // namespace qv
