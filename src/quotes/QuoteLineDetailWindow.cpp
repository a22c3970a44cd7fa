/*
 * Shows one quote line's product description as a tree, with an optional report preview beside it.
 * Start records the line; ReadAndDraw loads its sets through PrepareRecordsets, and DrawTree
 * builds m_tree and the tree widget from them. The context menu stores the chosen node's id in
 * oCurrentDettProd, and each action looks the node up again with Current. Enabling a node, or
 * editing a sub-paragraph or sheet values in the overlay panels, writes to the database, sets
 * bChanges, redraws from fresh sets and rebuilds the preview. The preview is built from the same
 * sets, either deferred through QueuePreview or at once through RefreshPreview.
 */
#include "QuoteLineDetailWindow.h"

#include "QuoteLineDetailPanels.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <AsyncCommand.h>
#include <DebugLog.h>
#include <DescriptionTreeView.h>
#include <EditableResult.h>
#include <GridPopup.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using Kind = TCurrentNodeTipologia;

namespace {

// The class name logged with each statement and timing.
const QString className = QStringLiteral("TDETTAGLI_PREVDET");
// Keys of the two preview check boxes in the user's settings file.
const QString keyPreviewProd = QStringLiteral("FrmDettPrevDet_PreviewProd");
const QString keyPreviewShowIcons = QStringLiteral("FrmDettPrevDet_PreviewShowIcons");

QPushButton *pageButton(const char *name, const char *text, const char *hint, QWidget *parent)
{
    auto *button =
        NamedControl<QPushButton>(QString::fromLatin1(name), QString::fromUtf8(text), parent);
    button->setToolTip(QString::fromUtf8(hint));
    // A narrow fixed width for the single-glyph page arrows.
    button->setFixedWidth(36);
    return button;
}

} // namespace

TDETTAGLI_PREVDET::TDETTAGLI_PREVDET(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("DETTAGLI_PREVDET"));
    setWindowTitle(QStringLiteral("Dettagli del prodotto"));
    // The window deletes itself when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pictures = DescriptionNodePictures();
    // Everything except the two overlay panels lives in m_content, so ShowOverlay can disable all
    // of it with one call while the panels stay usable.
    m_content = new QWidget(this);

    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), m_content);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    PB_Tree_MostraTutto = NamedControl<QPushButton>(
        QStringLiteral("PB_Tree_MostraTutto"), QStringLiteral("Mostra tutto"), PAN_Status);
    PB_Tree_ChiudiSchede = NamedControl<QPushButton>(
        QStringLiteral("PB_Tree_ChiudiSchede"), QStringLiteral("Chiudi"), PAN_Status);
    PB_Tree_ChiudiSchede->setToolTip(QStringLiteral("Chiudi tutte le schede"));
    PB_Tree_ChiudiComponenti = NamedControl<QPushButton>(
        QStringLiteral("PB_Tree_ChiudiComponenti"), QStringLiteral("Chiudi"), PAN_Status);
    PB_Tree_ChiudiComponenti->setToolTip(QStringLiteral("Chiudi tutti i paragrafi"));
    PB_Tree_ChiudiParti = NamedControl<QPushButton>(
        QStringLiteral("PB_Tree_ChiudiParti"), QStringLiteral("Chiudi"), PAN_Status);
    PB_Tree_ChiudiParti->setToolTip(QStringLiteral("Chiudi tutti i sottoparagrafi"));
    // Each "Chiudi" shows the picture of the kind it closes.
    PB_Tree_ChiudiSchede->setIcon(m_pictures.value(2 * (int(Kind::cnScheda) - 1)));
    PB_Tree_ChiudiComponenti->setIcon(m_pictures.value(2 * (int(Kind::cnComponente) - 1)));
    PB_Tree_ChiudiParti->setIcon(m_pictures.value(2 * (int(Kind::cnParte) - 1)));
    CK_PreviewProd = NamedControl<QCheckBox>(
        QStringLiteral("CK_PreviewProd"), QStringLiteral("Anteprima prodotto"), PAN_Status);
    CK_PreviewShowIcons = NamedControl<QCheckBox>(
        QStringLiteral("CK_PreviewShowIcons"), QStringLiteral("Mostra icone "), PAN_Status);
    status->addWidget(PB_Tree_MostraTutto);
    status->addWidget(PB_Tree_ChiudiSchede);
    status->addWidget(PB_Tree_ChiudiComponenti);
    status->addWidget(PB_Tree_ChiudiParti);
    status->addStretch();
    status->addWidget(CK_PreviewProd);
    status->addWidget(CK_PreviewShowIcons);

    SPL_Dettagli =
        NamedControl<QSplitter>(QStringLiteral("SPL_Dettagli"), Qt::Horizontal, m_content);
    TV_Dettagli = NamedControl<QTreeWidget>(QStringLiteral("TV_Dettagli"), SPL_Dettagli);
    // The delegate reads m_tree through the lambda each time it paints, so it always draws the
    // tree that DrawTree built last.
    SetupDescriptionTreeView(
        TV_Dettagli, new DescriptionNodeDelegate(TV_Dettagli, [this]() -> const DescriptionTree & {
            return m_tree;
        }));
    TV_DettagliContextPopup = new GridPopup(DescriptionMenuLook(), true, TV_Dettagli);
    TV_DettagliContextPopup->setObjectName(QStringLiteral("TV_DettagliContextPopup"));
    TV_DettagliContextPopup->setFont(QFont(QStringLiteral("Trebuchet MS"), 12));

    PAN_Preview = NamedControl<QFrame>(QStringLiteral("PAN_Preview"), SPL_Dettagli);
    PAN_Preview->setFrameShape(QFrame::StyledPanel);
    PAN_PreviewView = NamedControl<QFrame>(QStringLiteral("PAN_PreviewView"), PAN_Preview);
    auto *previewView = new QVBoxLayout(PAN_PreviewView);
    previewView->setContentsMargins(0, 0, 0, 0);
    PAN_PageBar = NamedControl<QFrame>(QStringLiteral("PAN_PageBar"), PAN_Preview);
    PB_GoFirst = pageButton("PB_GoFirst", "\u00ab", " Vai alla prima pagina ", PAN_PageBar);
    PB_GoPrev = pageButton("PB_GoPrev", "\u2039", " Vai alla pagina precedente ", PAN_PageBar);
    PB_GoNext = pageButton("PB_GoNext", "\u203a", " Vai alla pagina successiva ", PAN_PageBar);
    PB_GoLast = pageButton("PB_GoLast", "\u00bb", " Vai all'ultima pagina ", PAN_PageBar);
    SF_NuPages = NamedControl<QLabel>(QStringLiteral("SF_NuPages"), PAN_PageBar);
    SF_NuPages->setMinimumWidth(70);
    SF_NuPages->setAlignment(Qt::AlignCenter);
    CB_Zoom = NamedControl<QComboBox>(QStringLiteral("CB_Zoom"), PAN_PageBar);
    CB_Zoom->addItem(QStringLiteral("Larghezza pagina"), 1);
    CB_Zoom->addItem(QStringLiteral("Pagina intera"), 2);
    auto *pageBar = new QHBoxLayout(PAN_PageBar);
    pageBar->setContentsMargins(4, 2, 4, 2);
    pageBar->addWidget(PB_GoFirst);
    pageBar->addWidget(PB_GoPrev);
    pageBar->addWidget(SF_NuPages);
    pageBar->addWidget(PB_GoNext);
    pageBar->addWidget(PB_GoLast);
    pageBar->addStretch();
    pageBar->addWidget(CB_Zoom);
    // Hidden until BuildPreview has a page count.
    PAN_PageBar->hide();
    auto *preview = new QVBoxLayout(PAN_Preview);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->addWidget(PAN_PreviewView, 1);
    preview->addWidget(PAN_PageBar);
    // The tree side of the splitter cannot be collapsed.
    SPL_Dettagli->setCollapsible(0, false);

    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(4, 4, 4, 4);
    content->addWidget(PAN_Status);
    content->addWidget(SPL_Dettagli, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    // The two panels float over the window, which they disable while they show.
    PAN_DatiScheda = new LineSheetValuesPage(this);
    PAN_DatiScheda->hide();
    PAN_Input_Parte = new LinePartPanel(this);
    PAN_Input_Parte->hide();

    connect(TV_Dettagli,
            &QWidget::customContextMenuRequested,
            this,
            &TDETTAGLI_PREVDET::TV_DettagliContextPopupRequested);
    connect(TV_Dettagli,
            &QTreeWidget::itemDoubleClicked,
            this,
            &TDETTAGLI_PREVDET::TV_DettagliDblClick);
    // Each action carries its NodeMenuEntry as an int, set when the menu is built.
    connect(TV_DettagliContextPopup, &QMenu::triggered, this, [this](QAction *action) {
        MenuEntryChosen(NodeMenuEntry(action->data().toInt()));
    });
    connect(PB_Tree_MostraTutto, &QPushButton::clicked, this, [this] {
        TV_Dettagli->expandAll();
        CenterSelectedNode(TV_Dettagli);
    });
    connect(PB_Tree_ChiudiSchede, &QPushButton::clicked, this, [this] {
        CollapseDescriptionKind(TV_Dettagli, m_tree, Kind::cnScheda);
    });
    connect(PB_Tree_ChiudiComponenti, &QPushButton::clicked, this, [this] {
        CollapseDescriptionKind(TV_Dettagli, m_tree, Kind::cnComponente);
    });
    connect(PB_Tree_ChiudiParti, &QPushButton::clicked, this, [this] {
        CollapseDescriptionKind(TV_Dettagli, m_tree, Kind::cnParte);
    });
    connect(CK_PreviewProd, &QCheckBox::toggled, this, [this] { CK_PreviewProdChanged(); });
    // Connected to clicked rather than toggled, so the setChecked in Start saves no settings and
    // queues no preview.
    connect(
        CK_PreviewShowIcons, &QCheckBox::clicked, this, [this] { CK_PreviewShowIconsClicked(); });
    connect(PB_GoFirst, &QPushButton::clicked, this, [this] { GoToPage(1); });
    // GoToPage clamps the page, so Next on the last page and Prev on the first do nothing.
    connect(PB_GoLast, &QPushButton::clicked, this, [this] { GoToPage(iRptPageTo); });
    connect(PB_GoNext, &QPushButton::clicked, this, [this] { GoToPage(m_page + 1); });
    connect(PB_GoPrev, &QPushButton::clicked, this, [this] { GoToPage(m_page - 1); });
    connect(CB_Zoom, &QComboBox::currentIndexChanged, this, [this] {
        if (VR_Preview)
            VR_Preview->Zoom(CB_Zoom->currentData().toInt());
    });
    connect(
        PAN_DatiScheda->PB_Ok_Input_Schede, &QPushButton::clicked, this, [this] { SheetPageOk(); });
    connect(PAN_DatiScheda->PB_Annulla_Input_Schede, &QPushButton::clicked, this, [this] {
        ShowOverlay(PAN_DatiScheda, false);
        PAN_DatiScheda->Clear();
    });
    connect(
        PAN_Input_Parte->PB_Ok_Input_Parte, &QPushButton::clicked, this, [this] { PartPanelOk(); });
    connect(PAN_Input_Parte->PB_Annulla_Input_Parte, &QPushButton::clicked, this, [this] {
        ShowOverlay(PAN_Input_Parte, false);
    });
}

TDETTAGLI_PREVDET::~TDETTAGLI_PREVDET() = default;

void TDETTAGLI_PREVDET::Start(const QString &sIdDetLista,
                              const QString &sidProdListinoLista,
                              const QString &sCodProdottoLista,
                              const QString &sDescProdottoLista,
                              bool bAttivo,
                              bool readOnly)
{
    sIdPreventivoDet = sIdDetLista;
    sidProdListino = sidProdListinoLista;
    sCodProdotto = sCodProdottoLista;
    sDescProdotto = sDescProdottoLista;
    bProdottoAttivo = bAttivo;
    m_readOnly = readOnly;
    // bChanges starts false for each line; only successful writes set it.
    bChanges = false;
    setWindowTitle(QStringLiteral("Dettagli del prodotto: \"") + sDescProdotto + u'"');
    const QString settings = Shell().userSettingsFile;
    CK_PreviewShowIcons->setChecked(IniReadFlag(settings, keyPreviewShowIcons, true));
    {
        // The signal is blocked so loading the setting does not run CK_PreviewProdChanged before
        // the sets are read; that handler is called once, explicitly, after ReadAndDraw.
        const QSignalBlocker blocker(CK_PreviewProd);
        CK_PreviewProd->setChecked(IniReadFlag(settings, keyPreviewProd, true));
    }
    // A failed read still draws the root: the window tells which line it is about.
    ReadAndDraw(QString());
    CK_PreviewProdChanged();
}

// ---- Reading and drawing ---------------------------------------------------------------------

bool TDETTAGLI_PREVDET::PrepareRecordsets(const ProcCall &call,
                                          const QString &context,
                                          const QString &code)
{
    const QString operation = QStringLiteral("PrepareRecordsets");
    const QDateTime start = DebugLogStatement(className, operation, call.execText());
    QList<DataSet> sets;
    try {
        sets = m_session.call(call);
    } catch (const DbError &e) {
        ShowDbError(context, code, e);
        return false;
    }
    DebugLogTiming(start, className, operation);
    // A shorter answer is padded with empty sets, so the later parts are empty rather than out of
    // range; on DbError m_sets keeps what it held before.
    while (sets.size() < 5)
        sets << DataSet();
    m_sets.treeRows = std::move(sets[0]);
    m_sets.mainRows = std::move(sets[1]);
    m_sets.product = std::move(sets[2]);
    m_sets.linkedProducts = std::move(sets[3]);
    m_sets.priceLists = std::move(sets[4]);
    // Tree rows are kept in TreeRowSort order, the same order the preview's node filter sorts by.
    m_sets.treeRows.setSort(QString::fromLatin1(TreeRowSort));
    return true;
}

void TDETTAGLI_PREVDET::ReadAndDraw(const QString &select)
{
    // The result is not checked: after a failure, the earlier sets are drawn, or the empty ones of
    // a new window.
    PrepareRecordsets(lineDetailLoadCall(sIdPreventivoDet),
                      QStringLiteral("Errore lettura dati per anteprima prodotto"),
                      QStringLiteral("B04"));
    DrawTree(select);
}

void TDETTAGLI_PREVDET::DrawTree(const QString &select)
{
    DescriptionRoot root;
    root.mode = DescriptionMode::QuoteLine;
    root.sId = sIdPreventivoDet;
    root.sCod = sCodProdotto;
    root.sDesc = sDescProdotto;
    root.bAttivo = bProdottoAttivo;
    // FillDescriptionTree returns one item per node in node order; the loop below and the lookup
    // of the selected node index into that list.
    m_tree = DescriptionTree::Build(m_sets.treeRows, root);

    // Signals are blocked so that filling and selecting do not fire the tree's handlers.
    const QSignalBlocker blocker(TV_Dettagli);
    const QList<QTreeWidgetItem *> items = FillDescriptionTree(TV_Dettagli, m_tree, m_pictures);
    // Node 0 is the root and stays as it was filled; every other node closes when its stored
    // expanded flag is off.
    for (int i = 1; i < m_tree.count(); ++i)
        if (!m_tree.node(i).bNodoEspanso)
            items.at(i)->setExpanded(false);
    // With no id to select, or an id that is no longer in the tree, the root is selected.
    const std::optional<int> found = select.isEmpty() ? std::nullopt : m_tree.find(select);
    QTreeWidgetItem *current = items.value(found.value_or(0));
    // sLastId is cleared on every draw; ToggleState and OpenSheetPage set it before the calls that
    // lead to a redraw.
    sLastId.clear();
    if (!current)
        return;
    // A selected node inside a closed one would be hidden: show the way to it.
    for (QTreeWidgetItem *up = current->parent(); up; up = up->parent())
        up->setExpanded(true);
    TV_Dettagli->setCurrentItem(current);
    CenterSelectedNode(TV_Dettagli);
}

QTreeWidgetItem *TDETTAGLI_PREVDET::ItemOf(const QString &idNodo) const
{
    return DescriptionItemOf(TV_Dettagli, m_tree, idNodo);
}

QString TDETTAGLI_PREVDET::SelectedId() const
{
    const QTreeWidgetItem *item = TV_Dettagli->currentItem();
    if (!item)
        return QString();
    // Each item carries its node's index under DescriptionNodeRole; an index past the end of the
    // tree gives an empty id.
    const int index = item->data(0, DescriptionNodeRole).toInt();
    return index < m_tree.count() ? m_tree.node(index).sIdNodo : QString();
}

const TQVTDettProd *TDETTAGLI_PREVDET::Current() const
{
    // Looked up by id each time, because DrawTree rebuilds m_tree and may move or drop the node;
    // the result is null once the node is gone.
    const std::optional<int> index = m_tree.find(oCurrentDettProd);
    return index ? &m_tree.node(*index) : nullptr;
}

void TDETTAGLI_PREVDET::TV_DettagliDblClick(QTreeWidgetItem *item)
{
    // Leaves, and kinds that CanExpandCollapse refuses, do not toggle.
    if (!item || item->childCount() == 0)
        return;
    const int index = item->data(0, DescriptionNodeRole).toInt();
    if (index >= m_tree.count() || !CanExpandCollapse(m_tree.node(index).xTipoNode))
        return;
    const bool expanded = !item->isExpanded();
    item->setExpanded(expanded);
    // The new state is written into the tree rows so that the next DrawTree keeps it.
    SetNodeExpanded(m_sets.treeRows, m_tree.node(index).sIdNodo, expanded);
}

// ---- Menu ------------------------------------------------------------------------------------

void TDETTAGLI_PREVDET::TV_DettagliContextPopupRequested(const QPoint &pos)
{
    QTreeWidgetItem *item = TV_Dettagli->itemAt(pos);
    if (!item)
        return;
    // The clicked node becomes current before the menu opens, and its id is stored for whichever
    // action is chosen later.
    TV_Dettagli->setCurrentItem(item);
    bool ok = false;
    const int index = item->data(0, DescriptionNodeRole).toInt(&ok);
    if (!ok || index < 0 || index >= m_tree.count()) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
    oCurrentDettProd = m_tree.node(index).sIdNodo;

    TV_DettagliContextPopup->clear();
    NodeMenuContext context;
    context.bAdministrator = Shell().administrator;
    context.bReadOnly = m_readOnly;
    const QList<NodeMenuItem> entries = NodeMenuItems(m_tree, index, context);
    // A separator goes in wherever the group changes: groups 1, 1, 2 give one separator, before
    // the third entry.
    int group = entries.isEmpty() ? 0 : entries.first().group;
    QFont font = TV_DettagliContextPopup->font();
    font.setBold(true);
    for (const NodeMenuItem &entry : entries) {
        if (entry.group != group)
            TV_DettagliContextPopup->addSeparator();
        group = entry.group;
        QAction *action = TV_DettagliContextPopup->addAction(entry.caption);
        action->setData(int(entry.id));
        action->setFont(font);
        action->setProperty(GridPopup::FontColorProperty, QColor::fromRgba(kDescriptionAccent));
    }
    // Nothing pops up when the node offers no entries.
    if (!entries.isEmpty())
        TV_DettagliContextPopup->popup(TV_Dettagli->viewport()->mapToGlobal(pos));
}

void TDETTAGLI_PREVDET::MenuEntryChosen(NodeMenuEntry entry)
{
    // Every handler below dereferences Current, so none of them runs once the node has left the
    // tree.
    if (!Current())
        return;
    switch (entry) {
    case NodeMenuEntry::ToggleState:
        ToggleState();
        break;
    case NodeMenuEntry::EditSheetValues:
        OpenSheetPage();
        break;
    case NodeMenuEntry::EditQuantity:
        OpenPartPanel();
        break;
    case NodeMenuEntry::CopyIdToClipboard:
        CopyIdToClipboard();
        break;
    default:
        break;
    }
}

// ---- Enabling and disabling ------------------------------------------------------------------

void TDETTAGLI_PREVDET::ToggleState()
{
    if (m_readOnly)
        return;
    // Copied, because PrepareRecordsets replaces the sets and DrawTree rebuilds m_tree, which
    // Current points into.
    const TQVTDettProd node = *Current();
    sLastId = node.sIdNodo;
    Progress::ShowWait();
    // The state call answers with the same sets as the load, so on success they replace m_sets and
    // the tree is drawn with no further read.
    const bool done =
        PrepareRecordsets(lineNodeStateCall(sIdPreventivoDet, node, Shell().operatorName),
                          node.bAttivo ? QStringLiteral("Errore disattivazione")
                                       : QStringLiteral("Errore attivazione"),
                          QStringLiteral("B01"));
    if (done) {
        bChanges = true;
        DrawTree(node.sIdNodo);
    } else {
        // Nothing changed: draw what the database holds, the node still selected.
        ReadAndDraw(node.sIdNodo);
    }
    Progress::Hide();
    // The preview is rebuilt only after a success, and only once the wait indicator is gone.
    if (done)
        RefreshPreview();
}

// ---- Sub-paragraph quantity ------------------------------------------------------------------

void TDETTAGLI_PREVDET::OpenPartPanel()
{
    const TQVTDettProd node = *Current();
    // Only sub-paragraphs are edited here, and never in read-only mode.
    if (m_readOnly || node.xTipoNode != Kind::cnParte)
        return;
    DataSet row;
    try {
        const ProcCall call = linePartDataCall(sIdPreventivoDet, node.sIdNodo);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("DatiPrevDetParteComp"), call.execText());
        row = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("DatiPrevDetParteComp"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore lettura dati sottoparagrafo"), QStringLiteral("B03"), e);
        return;
    }
    // An empty answer is reported with the same B03 code as a failed read.
    if (row.rowCount() == 0) {
        ShowErrorMessage(QStringLiteral("Errore lettura dati sottoparagrafo (ERR.B03)."));
        return;
    }
    // Kept for PartPanelOk, which writes to the node the panel was opened for.
    m_idParte = node.sIdNodo;
    PAN_Input_Parte->Fill(row.value(0, QStringLiteral("txDescParteComp")).toString(),
                          row.value(0, QStringLiteral("nuQuantitaParte")).toLongLong());
    ShowOverlay(PAN_Input_Parte, true);
    FocusControl(PAN_Input_Parte->EF_NuQtaParteNodo->Edit());
}

void TDETTAGLI_PREVDET::PartPanelOk()
{
    QString problem;
    const std::optional<qint64> quantity = PAN_Input_Parte->Quantity(&problem);
    // An invalid quantity keeps the panel open, with focus back in the field.
    if (!quantity) {
        ShowErrorMessage(problem);
        FocusControl(PAN_Input_Parte->EF_NuQtaParteNodo->Edit());
        return;
    }
    try {
        ScopedTransaction transaction(m_session);
        // The quantity is sent as the digits of the checked number, so "  12 " goes as 12 and an
        // empty field as 0.
        const ProcCall call = linePartUpdateCall(sIdPreventivoDet,
                                                 m_idParte,
                                                 PAN_Input_Parte->Description(),
                                                 QString::number(*quantity),
                                                 Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("UpdatePrevDetParte"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("UpdatePrevDetParte"));
        // The commit is reached only if the call returned; on DbError the function returns with
        // the panel still open, so the operator can try again.
        transaction.commit();
    } catch (const DbError &e) {
        ShowDbError(
            QStringLiteral("Errore salvataggio dati sottoparagrafo"), QStringLiteral("B03"), e);
        return;
    }
    bChanges = true;
    ShowOverlay(PAN_Input_Parte, false);
    // Redrawn with the root selected.
    ReadAndDraw(QString());
    RefreshPreview();
}

// ---- Sheet values ----------------------------------------------------------------------------

void TDETTAGLI_PREVDET::OpenSheetPage()
{
    const TQVTDettProd node = *Current();
    if (m_readOnly)
        return;
    // A sheet node edits itself and a sheet item edits its parent sheet; other kinds give an empty
    // id, and the page opens only when m_tree.find locates the id.
    const QString sheet = node.xTipoNode == Kind::cnScheda       ? node.sIdNodo
                          : node.xTipoNode == Kind::cnVoceScheda ? node.sIdParent
                                                                 : QString();
    const std::optional<int> sheetIndex = m_tree.find(sheet);
    if (!sheetIndex)
        return;
    DataSet values;
    try {
        const ProcCall call = lineSheetValuesCall(sIdPreventivoDet, sheet);
        const QDateTime start = DebugLogStatement(
            className, QStringLiteral("EstraiPrevDetSchedaValori"), call.execText());
        values = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EstraiPrevDetSchedaValori"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore lettura valori della scheda"), QStringLiteral("B05"), e);
        return;
    }
    // Kept for SheetPageOk, which reads this sheet's rows and redraws with it selected.
    sIdCurrentScheda = sheet;
    sLastId = sheet;
    PAN_DatiScheda->Fill(NodeCaption(m_tree, *sheetIndex), values);
    ShowOverlay(PAN_DatiScheda, true);
    TSTDAsyncTimerInfo info;
    info.sCommand = QStringLiteral("SETFOCUSCELL");
    // The grid gets focus through a posted command, after the panel has shown; the panel may be
    // closed by the time it runs, hence the visibility check.
    PostAsyncCommand(this, info, [this](const TSTDAsyncTimerInfo &) {
        if (PAN_DatiScheda->isVisible())
            FocusControl(PAN_DatiScheda->SG_Scheda);
    });
}

// One transaction for the sheet. Only a value the operator changed is written: an item the
// line had no row for yet gets one with its list's value when the rows are opened, and the
// grid, which showed it empty, must not wipe that value out. Without any change in the
// window the transaction is rolled back, so those new rows are not kept either.
void TDETTAGLI_PREVDET::SheetPageOk()
{
    // Pending typing is committed first, so Value sees it.
    PAN_DatiScheda->CommitEditor();
    Progress::ShowWait();
    try {
        ScopedTransaction transaction(m_session);
        const ProcCall call = lineSheetRowsCall(sIdPreventivoDet, sIdCurrentScheda);
        const QDateTime start = DebugLogStatement(
            className, QStringLiteral("DatiPrevDetSchedaValori"), call.execText());
        EditableResult stored = EditableResult::fromProcedure(m_session, call);
        DataSet &rows = stored.rows();
        const int itemField = rows.fieldIndex(QStringLiteral("idVoceScheda"));
        const int valueField = rows.fieldIndex(QStringLiteral("txValoreVoceScheda"));
        for (int r = 0; r < PAN_DatiScheda->RowCount(); ++r) {
            const QString value = PAN_DatiScheda->Value(r);
            // Both sides are trimmed: a value shown as "10" and left as "10 " is skipped.
            if (value == PAN_DatiScheda->ShownValue(r))
                continue;
            const QString item = PAN_DatiScheda->Item(r).sIdVoceScheda;
            // Every stored row of the item whose value differs gets the new value and is posted at
            // once; rows that already hold it are left alone.
            for (int k = 0; k < rows.rowCount(); ++k) {
                if (rows.value(k, itemField).toString() != item ||
                    rows.value(k, valueField).toString() == value)
                    continue;
                bChanges = true;
                rows.setValue(k, valueField, value);
                stored.post(); // with txUtenteMod and dtMod
            }
        }
        DebugLogTiming(start, className, QStringLiteral("DatiPrevDetSchedaValori"));
        // bChanges is the window's flag and stays true once any write in this window has
        // succeeded.
        if (bChanges)
            transaction.commit();
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore aggiornamento voce scheda"), QStringLiteral("B02"), e);
        return;
    }
    Progress::Hide();
    ShowOverlay(PAN_DatiScheda, false);
    PAN_DatiScheda->Clear();
    if (bChanges) {
        // Redrawn with the edited sheet selected.
        ReadAndDraw(sIdCurrentScheda);
        RefreshPreview();
    }
}

// ---- Panels ----------------------------------------------------------------------------------

void TDETTAGLI_PREVDET::PlaceOverlay(QWidget *panel)
{
    QSize size;
    // The sheet page is at most 900 by 560 and keeps 20 pixels on each side; the part panel is at
    // most 520 wide at its own height; both are centred and at least 200 by 80. A 700 by 500
    // window gives the sheet page 660 by 460 at (20, 20).
    if (panel == PAN_DatiScheda)
        size = QSize(qMin(900, width() - 40), qMin(560, height() - 40));
    else
        size = QSize(qMin(520, width() - 20), panel->sizeHint().height());
    panel->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                             size.expandedTo({200, 80})));
}

void TDETTAGLI_PREVDET::ShowOverlay(QWidget *panel, bool on)
{
    if (on)
        PlaceOverlay(panel);
    // Disabling m_content locks the tree and the bars while a panel shows; the panels are children
    // of the window itself, so they stay enabled.
    m_content->setEnabled(!on);
    panel->setVisible(on);
    if (on) {
        panel->raise();
    } else {
        FocusControl(TV_Dettagli);
    }
}

// ---- Clipboard -------------------------------------------------------------------------------

void TDETTAGLI_PREVDET::CopyIdToClipboard()
{
    // Checked here as well as by the menu, so only an administrator can copy.
    if (!Shell().administrator)
        return;
    const QString text = LineNodeQueryText(sIdPreventivoDet, *Current());
    // Kinds without a row table give no text, and nothing is copied.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

// ---- Preview ---------------------------------------------------------------------------------

void TDETTAGLI_PREVDET::SaveSettings()
{
    const QString settings = Shell().userSettingsFile;
    IniWriteFlag(settings, keyPreviewProd, CK_PreviewProd->isChecked());
    IniWriteFlag(settings, keyPreviewShowIcons, CK_PreviewShowIcons->isChecked());
}

void TDETTAGLI_PREVDET::CK_PreviewProdChanged()
{
    if (CK_PreviewProd->isChecked()) {
        CK_PreviewShowIcons->show();
        // The half split is set only when the panel comes back from hidden; a width of 1001 gives
        // 501 to the tree and 500 to the preview.
        if (PAN_Preview->isHidden()) {
            PAN_Preview->show();
            const int total = SPL_Dettagli->width();
            SPL_Dettagli->setSizes({total - total / 2, total / 2});
        }
        QueuePreview();
    } else {
        CK_PreviewShowIcons->hide();
        PAN_Preview->hide();
        // Turning the preview off frees the report view.
        DiscardPreview();
    }
    // Both boxes are saved on every change.
    SaveSettings();
    FocusControl(TV_Dettagli);
}

void TDETTAGLI_PREVDET::CK_PreviewShowIconsClicked()
{
    SaveSettings();
    FocusControl(TV_Dettagli);
    if (CK_PreviewProd->isChecked())
        QueuePreview();
}

// A second asks in the same second build one preview.
void TDETTAGLI_PREVDET::QueuePreview()
{
    // Further requests made before the posted command runs are dropped, so several quick changes
    // build a single preview.
    if (m_previewQueued)
        return;
    m_previewQueued = true;
    TSTDAsyncTimerInfo info;
    info.sCommand = QStringLiteral("RUNPREVIEW");
    PostAsyncCommand(this, info, [this](const TSTDAsyncTimerInfo &) {
        // The flag is cleared first so that a later request queues again; the box is checked again
        // because it may have been cleared in the meantime.
        m_previewQueued = false;
        if (CK_PreviewProd->isChecked())
            BuildPreview();
    });
}

void TDETTAGLI_PREVDET::RefreshPreview()
{
    // Builds at once, without queuing, after a write.
    if (CK_PreviewProd->isChecked())
        BuildPreview();
}

void TDETTAGLI_PREVDET::DiscardPreview()
{
    // Deleting a null pointer does nothing, so this also runs when no preview exists.
    delete VR_Preview;
    VR_Preview = nullptr;
    iRptPageTo = 0;
    m_page = 0;
    PAN_PageBar->hide();
}

void TDETTAGLI_PREVDET::BuildPreview()
{
    // Any old view goes first; the tree and the status bar stay disabled while the report runs.
    DiscardPreview();
    const QDateTime start = QDateTime::currentDateTime();
    PAN_Status->setEnabled(false);
    TV_Dettagli->setEnabled(false);
    Progress::Show(QStringLiteral("Preparazione anteprima in corso..."), this);
    bool built = false;
    // If the main rows have no fields, as after a failed first read, no report is tried and the
    // build counts as failed.
    if (m_sets.mainRows.fieldCount() > 0) {
        const catalogue::SheetReport report =
            LineDetailPreviewReport(m_sets, CK_PreviewShowIcons->isChecked());
        VR_Preview = new TVEKViewReport(PAN_PreviewView);
        VR_Preview->setObjectName(QStringLiteral("VR_Preview"));
        VR_Preview->DisplayToolbar = false;
        VR_Preview->EnableToolbar = false;
        VR_Preview->ApplyDisplaySwitches();
        PAN_PreviewView->layout()->addWidget(VR_Preview);
        report.ApplyTo(*VR_Preview->Engine);
        if (VR_Preview->Show()) {
            // The last page first, so that the page bar knows the count from the start.
            VR_Preview->ShowLastPage();
            VR_Preview->WaitUntilNotBusy();
            iRptPageTo = VR_Preview->GetCurrentPageNumber();
            VR_Preview->ShowFirstPage();
            VR_Preview->WaitUntilNotBusy();
            VR_Preview->Zoom(CB_Zoom->currentData().toInt());
            // A report with no pages counts as failed.
            built = iRptPageTo > 0;
        }
    }
    PAN_Status->setEnabled(true);
    TV_Dettagli->setEnabled(true);
    Progress::Hide();
    if (built) {
        m_page = 1;
        ShowPageText();
        PAN_PageBar->show();
    } else {
        DiscardPreview();
        ShowWarningMessage(QStringLiteral("Preparazione anteprima non riuscita, sarà disabilitata. "
                                          "Riabilitare per riprovare..."));
        // Unchecking fires toggled, so CK_PreviewProdChanged hides the panel, discards the view
        // and saves the setting as off.
        CK_PreviewProd->setChecked(false);
    }
    FocusControl(TV_Dettagli);
    DebugLogTiming(start, className, QStringLiteral("RunPreview"));
}

void TDETTAGLI_PREVDET::ShowPageText()
{
    SF_NuPages->setText(QString::number(m_page) + QStringLiteral(" / ") +
                        QString::number(iRptPageTo));
}

void TDETTAGLI_PREVDET::GoToPage(int page)
{
    if (!VR_Preview || iRptPageTo <= 0)
        return;
    // With 5 pages, Next on page 5 asks for 6, which is clamped to 5; that equals m_page, so
    // nothing happens.
    page = qBound(1, page, iRptPageTo);
    if (page == m_page)
        return;
    // The first and last pages use their own calls; pages in between are shown by number.
    if (page == 1)
        VR_Preview->ShowFirstPage();
    else if (page == iRptPageTo)
        VR_Preview->ShowLastPage();
    else
        VR_Preview->ShowNthPage(page);
    m_page = page;
    ShowPageText();
}

// ---- Window ----------------------------------------------------------------------------------

void TDETTAGLI_PREVDET::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing happens only on the first show; later shows keep the size and splitter the user left.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(this, {.width = 0.9, .height = 0.95, .minWidth = 0.7, .minHeight = 0.7});
    // The splitter is halved only here, once the window has its size, because its width is not
    // known before.
    const int total = SPL_Dettagli->width();
    SPL_Dettagli->setSizes({total - total / 2, total / 2});
    FocusControl(TV_Dettagli);
}

void TDETTAGLI_PREVDET::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Visible overlays are re-centred and re-sized along with the window.
    for (QWidget *panel :
         {static_cast<QWidget *>(PAN_DatiScheda), static_cast<QWidget *>(PAN_Input_Parte)})
        if (panel->isVisible())
            PlaceOverlay(panel);
}

} // namespace qv
