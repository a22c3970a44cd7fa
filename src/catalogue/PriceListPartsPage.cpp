/*
 * Shows the paragraph tree of one product for one price list and lets the user change the
 * description and quantity of a sub-paragraph node. Open stores the ids and calls BuildTree, which
 * reads the rows, copies them into DST_Parti and adds one tree item for each visible row whose
 * parent is already in the tree. Each node record is kept in m_nodes, and its index is stored in
 * the item's NodeRole. The context menu or ModificaSottoparagrafo reads the node's current row,
 * fills the floating input panel and keeps a copy of the node; Ok saves it and rebuilds the tree
 * on the same node. Closing emits Closed with whether any save went through.
 */
#include "DescriptionNode.h"
#include "PriceListCalls.h"
#include "PriceListPages.h"
#include "PriceListPictures.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <AsyncCommand.h>
#include <DebugLog.h>
#include <EditableResult.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

// Passed as the class name to every DebugLogStatement and DebugLogTiming call of this page.
const QString className = QStringLiteral("TPRODOTTO_LISTINO");
const QColor accent(55, 110, 161);      // 0xA16E37
const QColor productTint(92, 191, 217); // 0xD9BF5C

// Rows of the tree: the kind and the active state the delegate draws with.
constexpr int KindRole = Qt::UserRole + 1;
// NodeRole holds the index of the item's record in m_nodes, so it is only meaningful until the
// next ClearTree.
constexpr int ActiveRole = Qt::UserRole + 2;
constexpr int NodeRole = Qt::UserRole + 3;

// Bold sizes and colours by kind; the product node on the accent colour when selected,
// the others white on black; inactive nodes red and struck out.
class PartsTreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A fixed 30 px row fits the 24 px icon drawn 3 px below the top; setUniformRowHeights lets
    // the view rely on this for every row.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(30);
        return size;
    }

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // The kind and active flag come from the item data written by BuildTree, not from m_nodes.
        const auto kind = TCurrentNodeTipologia(index.data(KindRole).toInt());
        const bool active = index.data(ActiveRole).toBool();
        const bool selected = opt.state & QStyle::State_Selected;
        // Product text is tinted, components are blue, and paragraphs and parts use the accent
        // colour; red for inactive overrides all of them. When selected, an inactive row is white
        // on dark red, the product keeps its tint on the accent background, and any other row is
        // white on black.
        QColor text = kind == TCurrentNodeTipologia::cnProdotto     ? productTint
                      : kind == TCurrentNodeTipologia::cnComponente ? QColor(Qt::blue)
                                                                    : accent;
        QColor back = Qt::white;
        if (!active)
            text = Qt::red;
        if (selected) {
            if (!active) {
                text = Qt::white;
                back = QColor(128, 0, 0);
            } else if (kind == TCurrentNodeTipologia::cnProdotto) {
                back = accent;
            } else {
                text = Qt::white;
                back = Qt::black;
            }
        }
        painter->save();
        painter->fillRect(opt.rect, back);
        // Two pixels of margin on each side. An icon takes 24 px plus a 4 px gap, so the text
        // starts 28 px further right.
        QRect area = opt.rect.adjusted(2, 0, -2, 0);
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        if (!icon.isNull()) {
            icon.paint(painter, QRect(area.left(), area.top() + 3, 24, 24));
            area.setLeft(area.left() + 28);
        }
        QFont font = opt.font;
        font.setBold(true);
        font.setItalic(kind == TCurrentNodeTipologia::cnProdotto);
        // Parts are drawn at 12 pt and everything else at 14 pt; only the product is italic, and
        // inactive rows are struck out.
        font.setPointSize(kind == TCurrentNodeTipologia::cnParte ? 12 : 14);
        font.setStrikeOut(!active);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, opt.text);
        // Restoring the painter keeps this row's font, pen and colours from leaking into the next
        // row painted.
        painter->restore();
    }
};

} // namespace

// ---- Sub-paragraph quantities ----------------------------------------------------------------

PriceListPartsPage::PriceListPartsPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_DatiParti"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    PAN_Titolo_Parti = PriceListTitlePanel(QStringLiteral("PAN_Titolo_Parti"), this);
    PB_ChiudiParti =
        NamedControl<QPushButton>(QStringLiteral("PB_ChiudiParti"), QStringLiteral("Chiudi"), this);
    TV_Dettagli = NamedControl<QTreeWidget>(QStringLiteral("TV_Dettagli"), this);
    TV_Dettagli->setHeaderHidden(true);
    // Nodes can't be collapsed or edited in place; BuildTree expands them all, and changes go only
    // through the input panel.
    TV_Dettagli->setItemsExpandable(false);
    TV_Dettagli->setExpandsOnDoubleClick(false);
    TV_Dettagli->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Dettagli->setUniformRowHeights(true);
    TV_Dettagli->setItemDelegate(new PartsTreeDelegate(TV_Dettagli));
    // Right-clicks reach TV_DettagliContextMenu, which decides whether the menu opens at all.
    TV_Dettagli->setContextMenuPolicy(Qt::CustomContextMenu);

    MNU_Parte = NamedControl<QMenu>(QStringLiteral("MNU_Parte"), this);
    MNU_Parte->setStyleSheet(QStringLiteral(
        "QMenu { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #C0C0C0, "
        "stop:1 #F5F5F5); border-left: 20px solid #376EA1; }"
        "QMenu::item { color: #376EA1; font-weight: bold; font-size: 12pt; padding: 6px 16px; }"
        "QMenu::item:selected { background: white; color: black; }"));
    MNU_ModificaSottoparagrafo =
        MNU_Parte->addAction(QStringLiteral("Modifica del sottoparagrafo"));
    MNU_ModificaSottoparagrafo->setObjectName(QStringLiteral("MNU_ModificaSottoparagrafo"));

    auto *top = new QHBoxLayout;
    top->addWidget(PAN_Titolo_Parti, 1);
    top->addWidget(PB_ChiudiParti);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(TV_Dettagli, 1);

    // The input panel floats over the page, which is disabled while it shows.
    PAN_Input_Parte =
        NamedControl<QFrame>(QStringLiteral("PAN_Input_Parte"), parent ? parent : this);
    // Hosting the panel on the parent widget keeps it enabled while ShowInput disables this page.
    PAN_Input_Parte->setFrameShape(QFrame::StyledPanel);
    PAN_Input_Parte->setAutoFillBackground(true);
    EF_DescParteNodo = MakeLabelEdit(QStringLiteral("EF_DescParteNodo"),
                                     QStringLiteral("Descrizione sottoparagrafo"),
                                     200,
                                     PAN_Input_Parte);
    EF_DescParteNodo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    EF_NuQtaParteNodo = MakeLabelEdit(
        QStringLiteral("EF_NuQtaParteNodo"), QStringLiteral("Quantità"), 0, PAN_Input_Parte);
    EF_NuQtaParteNodo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    // Whole numbers only; SetAllowNothing lets the field be left empty, and PB_InputQta_OkClick
    // turns that case into the "obbligatoria" message.
    EF_NuQtaParteNodo->SetTemplate(TVEKTemplate::tpVEKNumeric);
    EF_NuQtaParteNodo->Edit()->SetDecimals(0);
    EF_NuQtaParteNodo->Edit()->SetAllowNothing(true);
    PB_InputQta_Ok = NamedControl<QPushButton>(
        QStringLiteral("PB_InputQta_Ok"), QStringLiteral("Ok"), PAN_Input_Parte);
    PB_InputQta_Annulla = NamedControl<QPushButton>(
        QStringLiteral("PB_InputQta_Annulla"), QStringLiteral("Annulla"), PAN_Input_Parte);
    auto *input = new QVBoxLayout(PAN_Input_Parte);
    input->addWidget(EF_DescParteNodo);
    input->addWidget(EF_NuQtaParteNodo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_InputQta_Ok);
    buttons->addWidget(PB_InputQta_Annulla);
    input->addLayout(buttons);
    // Stays hidden until ModificaSottoparagrafo has read a row successfully.
    PAN_Input_Parte->hide();

    connect(TV_Dettagli, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        TV_DettagliContextMenu(pos);
    });
    connect(MNU_ModificaSottoparagrafo, &QAction::triggered, this, [this] {
        ModificaSottoparagrafo();
    });
    connect(PB_ChiudiParti, &QPushButton::clicked, this, [this] { PB_ChiudiPartiClick(); });
    connect(PB_InputQta_Ok, &QPushButton::clicked, this, [this] { PB_InputQta_OkClick(); });
    connect(PB_InputQta_Annulla, &QPushButton::clicked, this, [this] { ShowInput(false); });
}

PriceListPartsPage::~PriceListPartsPage()
{
    // Drops the tree items together with the node records their NodeRole indexes point into.
    ClearTree();
}

bool PriceListPartsPage::Open(const QString &idProdotto,
                              const QString &descProdotto,
                              const QString &idProdListino,
                              const QString &descListino)
{
    sIdProdotto = idProdotto;
    sDescProdotto = descProdotto;
    sIdProdListino = idProdListino;
    // Reset so that Closed reports only saves made during this opening.
    bChanges = false;
    PAN_Titolo_Parti->setText(PriceListTitle(descListino));
    return BuildTree();
}

void PriceListPartsPage::ClearTree()
{
    TV_Dettagli->clear();
    m_nodes.clear();
}

// Reads first and clears afterwards, so a failed read shows the error and leaves the previous tree
// and DST_Parti untouched.
bool PriceListPartsPage::BuildTree(const QString &idNodo)
{
    DataSet rows;
    try {
        const ProcCall call = partQuantitiesCall(sIdProdotto, sIdProdListino);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("PrepareRecordsets"), call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("PrepareRecordsets"));
    } catch (const DbError &e) {
        ShowDbError(
            QStringLiteral("Errore estrazione dettaglio prodotto"), QStringLiteral("H13"), e);
        return false;
    }
    ClearTree();
    DST_Parti = DataSet();
    CopyDataSetStructure(DST_Parti, rows);
    CopyDataSetRows(rows, DST_Parti, false);
    DST_Parti.setSort(QStringLiteral("nuOrderA, nuOrderB"));

    const QList<QPixmap> &pictures = PriceListPictures();
    // The root record is not read from the rows: its id, parent and section are all the product
    // id. Rows whose idParent is the product id therefore hang directly under it, and its NodeRole
    // is 0 because m_nodes was just cleared.
    auto root = TQVTDettProd::CreateObject();
    root->sIdNodo = root->sIdParent = root->sIdSezione = sIdProdotto;
    root->xTipoNode = TCurrentNodeTipologia::cnProdotto;
    root->bAttivo = true;
    root->bCanAdd = true;
    root->sDescNodo = sDescProdotto;
    auto *rootItem = new QTreeWidgetItem(TV_Dettagli, {sDescProdotto});
    rootItem->setIcon(0, QIcon(pictures.at(PicNodoProdotto)));
    rootItem->setData(0, KindRole, int(TCurrentNodeTipologia::cnProdotto));
    rootItem->setData(0, ActiveRole, true);
    rootItem->setData(0, NodeRole, 0);
    m_nodes.push_back(std::move(root));
    // Maps node ids to the items already added. A row can attach only to a parent met earlier in
    // the walk, so rows must list parents before their children.
    QHash<QString, QTreeWidgetItem *> byId{{sIdProdotto, rootItem}};

    // Both helpers read DST_Parti by row index and column name.
    auto text = [&rows = DST_Parti](int r, const char *field) {
        return rows.value(r, QString::fromLatin1(field)).toString();
    };
    auto number = [&rows = DST_Parti](int r, const char *field) {
        return rows.value(r, QString::fromLatin1(field)).toLongLong();
    };
    for (int r = 0; r < DST_Parti.rowCount(); ++r) {
        // A hidden row never enters byId, so its whole subtree is skipped as well.
        if (number(r, "flVisible") == 0)
            continue;
        QTreeWidgetItem *parent = byId.value(text(r, "idParent"));
        if (!parent)
            continue;
        auto node = TQVTDettProd::CreateObject();
        node->sIdNodo = text(r, "idNodo");
        node->sIdParent = text(r, "idParent");
        node->sIdSezione = text(r, "idSezione");
        node->iNuTipologia = qint32(number(r, "nuTipologia"));
        // Types that KindOfNuTipologia does not recognise are drawn as components.
        node->xTipoNode =
            KindOfNuTipologia(node->iNuTipologia).value_or(TCurrentNodeTipologia::cnComponente);
        node->bAttivo = number(r, "flAttivo") != 0;
        node->bCanInsertBeforeAfter = number(r, "flCanInsertBeforeAfter") != 0;
        node->bCanAdd = number(r, "flCanAdd") != 0;
        node->bNodoEspanso = number(r, "flNodoEspanso") != 0;
        node->iNuOrderA = qint32(number(r, "nuOrderA"));
        node->iNuOrderB = qint32(number(r, "nuOrderB"));
        node->sDescNodo = text(r, "txDescNodo");
        node->iNuQuantita = qint32(number(r, "nuQuantita"));
        // Type 40 rows are the sub-paragraphs. They get the part caption built from order B and
        // both quantities, plus the sub-paragraph icon, and they are the only rows the menu and
        // the input panel act on.
        const bool part = node->iNuTipologia == 40;
        const QString caption = part ? PartNodeText(node->iNuOrderB,
                                                    number(r, "nuQuantita"),
                                                    number(r, "nuQuantitaListino"),
                                                    node->sDescNodo)
                                     : ParagraphNodeText(node->iNuOrderA, node->sDescNodo);
        auto *item = new QTreeWidgetItem(parent, {caption});
        item->setIcon(0, QIcon(pictures.at(part ? PicNodoSottoparagrafo : PicNodoParagrafo)));
        item->setData(0, KindRole, int(node->xTipoNode));
        item->setData(0, ActiveRole, node->bAttivo);
        // The size before push_back is the index this record will get: the root is 0, the first
        // kept row is 1, and so on.
        item->setData(0, NodeRole, int(m_nodes.size()));
        // QHash::insert replaces an existing key, so with duplicate ids, later children attach to
        // the last item added under that id.
        byId.insert(node->sIdNodo, item);
        m_nodes.push_back(std::move(node));
    }
    // Expanding everything is the only way children become visible, since collapsing and expanding
    // by the user are switched off.
    TV_Dettagli->expandAll();
    // After a save the saved node is selected again. An empty id, or a node that is no longer in
    // the tree, falls back to the root.
    QTreeWidgetItem *selected = idNodo.isEmpty() ? nullptr : byId.value(idNodo);
    TV_Dettagli->setCurrentItem(selected ? selected : rootItem);
    CenterSelectedNode(TV_Dettagli);
    return true;
}

// Returns nullptr for items without a NodeRole or with an index outside m_nodes.
const TQVTDettProd *PriceListPartsPage::NodeOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const QVariant index = item->data(0, NodeRole);
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= int(m_nodes.size()))
        return nullptr;
    return m_nodes.at(size_t(index.toInt())).get();
}

// Linear walk over every item in the tree; the first match wins.
QTreeWidgetItem *PriceListPartsPage::ItemOf(const QString &idNodo) const
{
    for (QTreeWidgetItemIterator it(TV_Dettagli); *it; ++it)
        if (const TQVTDettProd *node = NodeOf(*it); node && node->sIdNodo == idNodo)
            return *it;
    return nullptr;
}

void PriceListPartsPage::TV_DettagliContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = TV_Dettagli->itemAt(pos);
    if (!item)
        return;
    // Selecting the clicked row first makes ModificaSottoparagrafo act on it rather than on the
    // previous selection.
    TV_Dettagli->setCurrentItem(item);
    const TQVTDettProd *node = NodeOf(item);
    if (!node) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
    if (node->iNuTipologia != 40)
        return;
    // For a tree view, the request position is in viewport coordinates, hence the mapping from the
    // viewport.
    MNU_Parte->popup(TV_Dettagli->viewport()->mapToGlobal(pos));
}

void PriceListPartsPage::ModificaSottoparagrafo()
{
    const TQVTDettProd *node = NodeOf(TV_Dettagli->currentItem());
    if (!node) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
    // The type is checked again because this method is public and is also reached from the menu
    // action.
    if (node->iNuTipologia != 40)
        return;
    DataSet row;
    try {
        const ProcCall call = partRowCall(sIdProdListino, node->sIdNodo);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("DatiSottoparagrafo"), call.execText());
        row = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("DatiSottoparagrafo"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore lettura dati sottoparagrafo"), QStringLiteral("H15"), e);
        return;
    }
    if (row.rowCount() == 0) {
        ShowErrorMessage(QStringLiteral("Errore lettura dati sottoparagrafo (ERR.H15)."));
        return;
    }
    // A copy is kept instead of a pointer into m_nodes, because BuildTree replaces those records.
    oCurrentDettProd = TQVTDettProd::CreateObject();
    oCurrentDettProd->copyFromOther(*node);
    EF_DescParteNodo->SetText(row.value(0, QStringLiteral("txDescParteComp")).toString());
    EF_NuQtaParteNodo->SetText(
        QString::number(row.value(0, QStringLiteral("nuQuantitaParte")).toLongLong()));
    // Passed back unchanged to updatePartCall when the sub-paragraph is saved.
    sStato = row.value(0, QStringLiteral("txStato")).toString();
    ShowInput(true);
}

void PriceListPartsPage::ShowInput(bool on)
{
    if (on) {
        QWidget *host = PAN_Input_Parte->parentWidget();
        // Centred in the host at most 520 px wide. For an 800×600 host that gives a width of 520
        // and a left edge of (800−520)/2 = 140.
        const QSize size(qMin(520, host->width() - 20), PAN_Input_Parte->sizeHint().height());
        PAN_Input_Parte->setGeometry(
            QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2),
                  size));
    }
    // Disabling the page blocks the tree and the close button until Ok or Annulla.
    setEnabled(!on);
    PAN_Input_Parte->setVisible(on);
    if (on) {
        PAN_Input_Parte->raise();
        FocusControl(EF_NuQtaParteNodo->Edit());
    } else {
        // Dropping the copy makes a later Ok a no-op through the check at the start of
        // PB_InputQta_OkClick.
        oCurrentDettProd.reset();
        FocusControl(TV_Dettagli);
    }
}

void PriceListPartsPage::PB_InputQta_OkClick()
{
    if (!oCurrentDettProd)
        return;
    // An empty quantity would only come back as a refusal of the database.
    bool ok = false;
    // An empty field leaves ok false and shows the "obbligatoria" message; an explicit 0 is
    // accepted.
    const qint64 quantity =
        EF_NuQtaParteNodo->Text().trimmed().isEmpty() ? 0 : EF_NuQtaParteNodo->AsInteger(&ok);
    if (!ok || quantity < 0) {
        ShowErrorMessage(ok ? QStringLiteral("La quantità non può essere negativa.")
                            : QStringLiteral("Quantità del sottoparagrafo obbligatoria."));
        FocusControl(EF_NuQtaParteNodo->Edit());
        return;
    }
    // Copied now because ShowInput(false) below resets oCurrentDettProd.
    const QString idNodo = oCurrentDettProd->sIdNodo;
    try {
        const ProcCall call = updatePartCall(sIdProdListino,
                                             idNodo,
                                             EF_DescParteNodo->Text().trimmed(),
                                             quantity,
                                             sStato,
                                             Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("SalvaSottoparagrafo"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("SalvaSottoparagrafo"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore salvataggio dati sottoparagrafo per listino "
                                   "selezionato"),
                    QStringLiteral("H11"),
                    e);
        // On failure the panel stays open with the entered values, so the user can retry or
        // cancel.
        return;
    }
    bChanges = true;
    ShowInput(false);
    // The tree is reread so the new caption shows up; if the reread fails, its error is shown and
    // the old tree stays.
    BuildTree(idNodo);
}

void PriceListPartsPage::PB_ChiudiPartiClick()
{
    ClearTree();
    DST_Parti = DataSet();
    hide();
    // The flag is captured before being reset, so the Closed handler gets this session's result
    // and the page starts clean.
    const bool changed = bChanges;
    bChanges = false;
    emit Closed(changed);
}

} // namespace qv
