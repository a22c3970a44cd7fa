/*
 * Provides two pages of the price-list window. The first lists a list's sheets, shows the current
 * sheet's item values, and lets the user edit and store them. The second shows the product's part
 * tree and lets the user change one node's description and quantity. Each page is filled by Open
 * from Session calls and closed by its close button, which clears its data, hides it and emits
 * Closed with whether anything was saved. The sheets page keeps DST_Schede and DST_Valori, mirrors
 * the filtered values into SG_Scheda, and uses m_filling to stop reloads from refilling and
 * m_editing to switch between browsing and editing. The parts page keeps one TQVTDettProd per tree
 * item in m_nodes, reached through the index stored in NodeRole, and rebuilds the tree after each
 * save.
 */
#include "PriceListPages.h"

#include "DescriptionNode.h"
#include "PriceListCalls.h"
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

// Every DebugLogStatement and DebugLogTiming call in this file is tagged with this name.
const QString className = QStringLiteral("TPRODOTTO_LISTINO");
// Text colour of nodes other than product and component nodes, and background of a selected active
// product node.
const QColor accent(55, 110, 161);      // 0xA16E37
// Text colour of the product node.
const QColor productTint(92, 191, 217); // 0xD9BF5C

// Shared by both pages for their title: a named label in bold, 1.2 times its default size, white
// on a blue band.
QLabel *titlePanel(const QString &name, QWidget *parent)
{
    auto *title = NamedControl<QLabel>(name, parent);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));
    return title;
}

// For example, "Base" gives Listino: "Base", surrounded by quotes.
QString listTitle(const QString &descListino)
{
    return QStringLiteral("Listino: \"") + descListino + QStringLiteral("\"");
}

QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Rows of the tree: the kind and the active state the delegate draws with.
constexpr int KindRole = Qt::UserRole + 1;
// Holds the bool the delegate uses to draw an inactive node red and struck out.
constexpr int ActiveRole = Qt::UserRole + 2;
// Holds the index of the item's node in m_nodes, which NodeOf reads back.
constexpr int NodeRole = Qt::UserRole + 3;

// Bold sizes and colours by kind; the product node on the accent colour when selected,
// the others white on black; inactive nodes red and struck out.
class PartsTreeDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A fixed height of 30 leaves room for the 24-pixel icon drawn 3 pixels below the top of the
    // row.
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
        // The kind is stored as an int in KindRole and cast back here.
        const auto kind = TCurrentNodeTipologia(index.data(KindRole).toInt());
        const bool active = index.data(ActiveRole).toBool();
        const bool selected = opt.state & QStyle::State_Selected;
        // Product nodes get productTint, component nodes blue, and any other kind the accent
        // colour.
        QColor text = kind == TCurrentNodeTipologia::cnProdotto     ? productTint
                      : kind == TCurrentNodeTipologia::cnComponente ? QColor(Qt::blue)
                                                                    : accent;
        QColor back = Qt::white;
        // Inactivity overrides the kind colour before selection is considered.
        if (!active)
            text = Qt::red;
        // There are three selected cases: inactive gives white on dark red, an active product
        // keeps its tint on the accent background, and any other active node gives white on black.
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
        // The base paint is never called, so this fill replaces the style's own selection
        // highlight and focus frame.
        painter->fillRect(opt.rect, back);
        QRect area = opt.rect.adjusted(2, 0, -2, 0);
        const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
        if (!icon.isNull()) {
            // The icon sits 3 pixels down in the 30-pixel row, and the text starts 28 pixels
            // further right: 24 for the icon plus a 4-pixel gap.
            icon.paint(painter, QRect(area.left(), area.top() + 3, 24, 24));
            area.setLeft(area.left() + 28);
        }
        QFont font = opt.font;
        font.setBold(true);
        font.setItalic(kind == TCurrentNodeTipologia::cnProdotto);
        // Nodes of kind cnParte are drawn at 12 points and all others at 14.
        font.setPointSize(kind == TCurrentNodeTipologia::cnParte ? 12 : 14);
        font.setStrikeOut(!active);
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, opt.text);
        // Restoring the painter keeps this item's pen and font from carrying over to the next item
        // painted.
        painter->restore();
    }
};

} // namespace

// ---- Value grid ------------------------------------------------------------------------------

void TSheetValuesGrid::LeaveEditor(bool keepValue)
{
    // This does nothing unless a cell editor is open.
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    // With keepValue the editor's text is written into the item first; without it the typed text
    // is dropped.
    if (keepValue)
        commitData(editor);
    // The base closeEditor is called directly, so the override below does not move to the next
    // row.
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSheetValuesGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The row is read before the base class closes the editor, so it is the row that was edited.
    const int row = currentRow();
    // For example, confirming row 2 of 5 moves to row 3 in the value column; confirming the last
    // row stays there.
    QTableWidget::closeEditor(editor, hint);
    // Enter confirms the value and goes on to the next item, as in a form.
    if (hint == QAbstractItemDelegate::SubmitModelCache && currentColumn() == 1 &&
        row + 1 < rowCount())
        setCurrentCell(row + 1, 1);
}

// ---- Sheet values ----------------------------------------------------------------------------

PriceListSheetsPage::PriceListSheetsPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_DatiSchede"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    PAN_Titolo_Schede = titlePanel(QStringLiteral("PAN_Titolo_Schede"), this);
    PB_ChiudiSchede = NamedControl<QPushButton>(
        QStringLiteral("PB_ChiudiSchede"), QStringLiteral("Chiudi"), this);
    DG_Schede = NamedControl<TVEKGrid>(QStringLiteral("DG_Schede"), this);
    PB_ModificaScheda =
        NamedControl<QPushButton>(QStringLiteral("PB_ModificaScheda"),
                                  QStringLiteral("Modifica valori della scheda selezionata"),
                                  this);
    // Column 0 holds the item description, made read-only per item in FillValues; column 1 holds
    // the editable value.
    SG_Scheda = NamedControl<TSheetValuesGrid>(QStringLiteral("SG_Scheda"), 0, 2, this);
    SG_Scheda->setHorizontalHeaderLabels({QStringLiteral("Voce"), QStringLiteral("Valore")});
    SG_Scheda->verticalHeader()->hide();
    SG_Scheda->verticalHeader()->setDefaultSectionSize(30);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_Scheda->setSelectionMode(QAbstractItemView::SingleSelection);
    // While browsing, no edit is possible; StartEditing turns the triggers on and StopEditing
    // turns them off again.
    SG_Scheda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PAN_Operazione_Schede = NamedControl<QFrame>(QStringLiteral("PAN_Operazione_Schede"), this);
    PB_Ok_Input_Schede = NamedControl<QPushButton>(
        QStringLiteral("PB_Ok_Input_Schede"), QStringLiteral("Ok"), PAN_Operazione_Schede);
    PB_Annulla_Input_Schede = NamedControl<QPushButton>(QStringLiteral("PB_Annulla_Input_Schede"),
                                                        QStringLiteral("Annulla"),
                                                        PAN_Operazione_Schede);
    PB_PulisciRiga = NamedControl<QPushButton>(
        QStringLiteral("PB_PulisciRiga"), QStringLiteral("Pulisci Valore"), PAN_Operazione_Schede);
    auto *bar = new QHBoxLayout(PAN_Operazione_Schede);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(PB_PulisciRiga);
    bar->addStretch();
    bar->addWidget(PB_Ok_Input_Schede);
    bar->addWidget(PB_Annulla_Input_Schede);
    // The Ok/Annulla/Pulisci bar shows only while editing.
    PAN_Operazione_Schede->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(PAN_Titolo_Schede, 1);
    top->addWidget(PB_ChiudiSchede);
    auto *left = new QVBoxLayout;
    left->addWidget(DG_Schede, 1);
    left->addWidget(PB_ModificaScheda);
    auto *right = new QVBoxLayout;
    right->addWidget(SG_Scheda, 1);
    right->addWidget(PAN_Operazione_Schede);
    auto *body = new QHBoxLayout;
    // The sheet list takes two fifths of the width and the values grid three fifths.
    body->addLayout(left, 2);
    body->addLayout(right, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    DG_Schede->SetRowSelect(true);
    DG_Schede->Sortable = true;
    DG_Schede->ShowStandardMenu = false;
    DG_Schede->ShowUserMenu = true;
    // The menu is rebuilt at every popup. "Modifica" is offered only when sheets exist and no edit
    // is running, and OnUserMenuSelect matches this same caption text.
    DG_Schede->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_Schede->GridMenu->Clear();
        DG_Schede->UserMenu.clear();
        if (DST_Schede.rowCount() > 0 && !m_editing)
            AddGridMenuEntry(DG_Schede->GridMenu, QStringLiteral("Modifica"), Qt::black);
        DG_Schede->SetPopUpMenu();
    };
    DG_Schede->OnUserMenuSelect = [this](TVEKGrid *) {
        TVEKGridMenu *node = DG_Schede->GridMenuSelected();
        if (node && node->Caption == QLatin1String("Modifica"))
            StartEditing();
    };
    // A user change of sheet refills the values. Reloads set m_filling and call FillValues once
    // themselves, so it does not run for every intermediate row.
    connect(DG_Schede->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            FillValues();
    });
    connect(PB_ChiudiSchede, &QPushButton::clicked, this, [this] { PB_ChiudiSchedeClick(); });
    connect(PB_ModificaScheda, &QPushButton::clicked, this, [this] { StartEditing(); });
    connect(PB_Ok_Input_Schede, &QPushButton::clicked, this, [this] { PB_Ok_Input_SchedeClick(); });
    // Cancel drops the open editor and rebuilds the grid from DST_Valori, discarding all unsaved
    // typed values.
    connect(PB_Annulla_Input_Schede, &QPushButton::clicked, this, [this] {
        StopEditing();
        FillValues();
    });
    connect(PB_PulisciRiga, &QPushButton::clicked, this, [this] { PB_PulisciRigaClick(); });
}

PriceListSheetsPage::~PriceListSheetsPage()
{
    // DST_Schede is a member and is destroyed before the QWidget base deletes the child grid, so
    // the grid must stop pointing at it first.
    DG_Schede->SetDataSet(nullptr);
}

// This resets the change flag for the new session of the page. If reading fails, the error has
// been shown and false is returned; otherwise the first sheet is selected.
bool PriceListSheetsPage::Open(const QString &idProdotto,
                               const QString &idProdListino,
                               const QString &descListino)
{
    sIdProdotto = idProdotto;
    sIdProdListino = idProdListino;
    bChanges = false;
    PAN_Titolo_Schede->setText(listTitle(descListino));
    if (!ReadSheets())
        return false;
    SelectSheet(QString());
    return true;
}

// One call returns two result sets: first the sheets, then the values of all sheets, which
// FillValues filters per sheet. A missing set becomes an empty DataSet through value().
bool PriceListSheetsPage::ReadSheets()
{
    QList<DataSet> sets;
    try {
        const ProcCall call = sheetValuesCall(sIdProdotto, sIdProdListino);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EstraiSchede"), call.execText());
        sets = m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("EstraiSchede"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione schede"), QStringLiteral("H14"), e);
        // On failure the data already loaded stays as it was.
        return false;
    }
    // Detaching the grid and replacing its data set moves the current row. m_filling keeps that
    // from triggering FillValues, and SelectSheet runs it afterwards.
    const QScopedValueRollback filling(m_filling, true);
    DG_Schede->SetDataSet(nullptr);
    DST_Schede = sets.value(0);
    DST_Valori = sets.value(1);
    if (FieldDef *def = DST_Schede.fieldByName(QStringLiteral("txDescSchedaProdotto"))) {
        def->displayLabel = QStringLiteral("Descrizione Scheda");
        def->displayWidth = 70;
    }
    // Only the description column is shown, labelled and 70 wide.
    DST_Schede.ShowOnlyFields({QStringLiteral("txDescSchedaProdotto")});
    DG_Schede->SetDataSet(&DST_Schede);
    DG_Schede->SortedColumns = {QStringLiteral("txDescSchedaProdotto"), QStringLiteral("*STOP*")};
    DG_Schede->PaintSortedColumnsEx();
    return true;
}

// An empty id or one not found selects the first sheet. With no sheets nothing is moved, and
// FillValues shows values whose sheet id is null.
void PriceListSheetsPage::SelectSheet(const QString &idSchedaProdotto)
{
    {
        // The guard ends before FillValues, so m_filling is false again when the values are
        // filled.
        const QScopedValueRollback filling(m_filling, true);
        if (DST_Schede.rowCount() > 0)
            DG_Schede->GotoRow(
                !idSchedaProdotto.isEmpty() &&
                        DST_Schede.locate(QStringLiteral("idSchedaProdotto"), idSchedaProdotto)
                    ? DST_Schede.currentRow()
                    : 0);
    }
    FillValues();
}

// This reads the current row of DST_Schede, the row the grid is on, and returns empty when there
// are no sheets.
QString PriceListSheetsPage::CurrentSheet() const
{
    return DST_Schede.rowCount() > 0
               ? DST_Schede.fieldValue(QStringLiteral("idSchedaProdotto")).toString()
               : QString();
}

// DST_Valori is filtered to the current sheet and sorted by nuOrdineVoceScheda. m_items is rebuilt
// in step with the grid, so entry r holds the idVoceScheda of grid row r, which SaveValues relies
// on.
void PriceListSheetsPage::FillValues()
{
    const QString sheet = CurrentSheet();
    DST_Valori.setFilter(
        sheet.isEmpty()
            ? Filter::isNull(QStringLiteral("idSchedaProdotto"))
            : Filter::where(QStringLiteral("idSchedaProdotto"), Filter::Op::Equal, sheet));
    DST_Valori.setSort(QStringLiteral("nuOrdineVoceScheda"));
    m_items.clear();
    // Setting the count to zero first removes the old items before the new rows are added.
    SG_Scheda->setRowCount(0);
    SG_Scheda->setRowCount(DST_Valori.rowCount());
    for (int r = 0; r < DST_Valori.rowCount(); ++r) {
        auto *item = new QTableWidgetItem(
            DST_Valori.value(r, QStringLiteral("txDescVoceScheda")).toString());
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        SG_Scheda->setItem(r, 0, item);
        SG_Scheda->setItem(
            r,
            1,
            new QTableWidgetItem(
                DST_Valori.value(r, QStringLiteral("txValoreVoceScheda")).toString()));
        m_items << TQVTVoceScheda{DST_Valori.value(r, QStringLiteral("idVoceScheda")).toString()};
    }
    SizeColumns();
    if (SG_Scheda->rowCount() > 0)
        SG_Scheda->setCurrentCell(0, 1);
    // Focus is posted instead of set at once so it applies after the current event has been
    // handled, and only if the page is still visible.
    TSTDAsyncTimerInfo info;
    info.sCommand = QStringLiteral("SETFOCUSCELL");
    PostAsyncCommand(this, info, [this](const TSTDAsyncTimerInfo &) {
        if (isVisible())
            FocusControl(SG_Scheda);
    });
}

void PriceListSheetsPage::SizeColumns()
{
    SG_Scheda->setColumnWidth(0, 300);
    // The value column fills the rest of the viewport: a width of 800 gives 800 - 300 - 30 = 470,
    // and never less than 60.
    SG_Scheda->setColumnWidth(1, qMax(60, SG_Scheda->viewport()->width() - 300 - 30));
}

void PriceListSheetsPage::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    SizeColumns();
}

// This is a no-op while already editing or when there are no sheets. The sheet list is disabled so
// the current sheet, which SaveValues writes to, cannot change during the edit.
void PriceListSheetsPage::StartEditing()
{
    if (m_editing || DST_Schede.rowCount() == 0)
        return;
    m_editing = true;
    PB_ChiudiSchede->hide();
    PAN_Operazione_Schede->show();
    DG_Schede->setEnabled(false);
    PB_ModificaScheda->setEnabled(false);
    SG_Scheda->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Single cells are selected so that only the value cell is current and edited.
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectItems);
    // With no values the page stays in edit mode with only the buttons usable.
    if (SG_Scheda->rowCount() == 0)
        return;
    SG_Scheda->setCurrentCell(0, 1);
    FocusControl(SG_Scheda);
    // The editor opens at once only when the first value has text; an empty cell waits for a key
    // press or double click.
    if (!SG_Scheda->item(0, 1)->text().isEmpty())
        SG_Scheda->editItem(SG_Scheda->item(0, 1));
}

// The open editor is discarded without reloading anything; callers refill the values themselves.
void PriceListSheetsPage::StopEditing()
{
    m_editing = false;
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectRows);
    PAN_Operazione_Schede->hide();
    PB_ChiudiSchede->show();
    DG_Schede->setEnabled(true);
    PB_ModificaScheda->setEnabled(true);
}

// This only clears the grid cell. The empty value makes SaveValues delete the stored rows of that
// item when Ok is pressed.
void PriceListSheetsPage::PB_PulisciRigaClick()
{
    const int row = SG_Scheda->currentRow();
    if (!m_editing || row < 0)
        return;
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->item(row, 1)->setText(QString());
    if (row + 1 < SG_Scheda->rowCount())
        SG_Scheda->setCurrentCell(row + 1, 1);
}

void PriceListSheetsPage::PB_Ok_Input_SchedeClick()
{
    if (!m_editing)
        return;
    // The open editor is committed first so its text is included in the save.
    SG_Scheda->LeaveEditor(true);
    // The sheet is captured before the reload so the same sheet is selected again afterwards.
    const QString sheet = CurrentSheet();
    // On failure the page stays in edit mode with the typed values kept.
    if (!SaveValues())
        return;
    bChanges = true;
    StopEditing();
    // On success both result sets are read again from the database.
    if (ReadSheets())
        SelectSheet(sheet);
}

// One transaction for the whole sheet: each value written, changed or removed, then the
// open quotes brought up to date; the first failure undoes everything.
bool PriceListSheetsPage::SaveValues()
{
    // The wait indicator is hidden by the guard on every exit, including a thrown DbError.
    const QString sheet = CurrentSheet();
    Progress::ShowWait();
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    // The stage records which step was running so the catch can choose the message and code.
    enum { Reading, Editing, Inserting, Deleting, Refreshing } stage = Reading;
    try {
        ScopedTransaction transaction(m_session);
        // The stored rows of this list and sheet are read inside the transaction and edited
        // through EditableResult.
        const ProcCall call = sheetValueRowsCall(sIdProdListino, sheet);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("SalvaValoriScheda"), call.execText());
        EditableResult stored = EditableResult::fromProcedure(m_session, call);
        DataSet &rows = stored.rows();
        // The loop is bounded by both the grid rows and m_items, so it stops at the shorter of the
        // two.
        for (int r = 0; r < SG_Scheda->rowCount() && r < m_items.size(); ++r) {
            const QString item = m_items.at(r).sIdVoceScheda;
            const QString value = SG_Scheda->item(r, 1)->text().trimmed();
            // The matching rows are collected again for each item, so indices stay current after
            // an earlier deletion removed rows.
            QList<int> existing;
            for (int k = 0; k < rows.rowCount(); ++k)
                if (rows.value(k, QStringLiteral("idVoceScheda")).toString() == item)
                    existing << k;
            if (value.isEmpty()) {
                if (existing.isEmpty())
                    continue;
                stage = Deleting;
                // Rows are removed from the highest index down so earlier indices stay valid:
                // matches at {1, 3} remove 3, then 1.
                for (auto it = existing.crbegin(); it != existing.crend(); ++it)
                    rows.removeRow(*it);
                stored.post();
            } else if (!existing.isEmpty()) {
                const int k = existing.first();
                // An unchanged value keeps its row as it is, audit columns included.
                if (rows.value(k, QStringLiteral("txValoreVoceScheda")).toString() == value)
                    continue;
                stage = Editing;
                rows.setValue(k, QStringLiteral("txValoreVoceScheda"), value);
                stored.post();
            } else {
                stage = Inserting;
                const int k = rows.appendRow();
                rows.setValue(k, QStringLiteral("idListSchedaValore"), NewGuidText());
                rows.setValue(k, QStringLiteral("idProdListino"), sIdProdListino);
                rows.setValue(k, QStringLiteral("idSchedaProdotto"), sheet);
                rows.setValue(k, QStringLiteral("idVoceScheda"), item);
                rows.setValue(k, QStringLiteral("txValoreVoceScheda"), value);
                stored.post();
            }
        }
        DebugLogTiming(start, className, QStringLiteral("SalvaValoriScheda"));
        // The refresh runs after all rows are posted and inside the same transaction, so a refresh
        // failure also undoes the row changes.
        stage = Refreshing;
        Progress::Show(QStringLiteral("Aggiornamento voci scheda listino prodotto nei preventivi "
                                      "aperti in corso..."),
                       this);
        const ProcCall refresh =
            refreshSheetValuesCall(sIdProdListino, sheet, Shell().operatorName);
        const QDateTime begin = DebugLogStatement(
            className, QStringLiteral("RefreshProdListSchedaVoci"), refresh.execText());
        m_session.call(refresh);
        DebugLogTiming(begin, className, QStringLiteral("RefreshProdListSchedaVoci"));
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        // Reading covers any failure before the first change and shares its message and code with
        // Editing.
        switch (stage) {
        case Reading:
        case Editing:
            ShowDbError(QStringLiteral("Errore creazione voce scheda"), QStringLiteral("H07"), e);
            break;
        case Inserting:
            ShowDbError(QStringLiteral("Errore creazione voce scheda"), QStringLiteral("H06"), e);
            break;
        case Deleting:
            ShowDbError(
                QStringLiteral("Errore cancellazione voce scheda"), QStringLiteral("H04"), e);
            break;
        case Refreshing:
            ShowDbError(QStringLiteral("Errore aggiornamento voci scheda listino prodotto nei "
                                       "preventivi aperti"),
                        QStringLiteral("H09"),
                        e);
            break;
        }
    }
    // Reached only after a caught DbError; other exception types propagate.
    return false;
}

void PriceListSheetsPage::PB_ChiudiSchedeClick()
{
    // Closing is refused while an edit is open.
    if (m_editing)
        return;
    hide();
    // The data sets are cleared under m_filling so the row change does not call FillValues, and
    // the grid is detached before DST_Schede is replaced.
    const QScopedValueRollback filling(m_filling, true);
    DG_Schede->SetDataSet(nullptr);
    DST_Schede = DataSet();
    DST_Valori = DataSet();
    m_items.clear();
    SG_Scheda->setRowCount(0);
    // The flag is reset before emitting, so a handler that reopens the page starts from false.
    const bool changed = bChanges;
    bChanges = false;
    emit Closed(changed);
}

// ---- Sub-paragraph quantities ----------------------------------------------------------------

PriceListPartsPage::PriceListPartsPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_DatiParti"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    PAN_Titolo_Parti = titlePanel(QStringLiteral("PAN_Titolo_Parti"), this);
    PB_ChiudiParti =
        NamedControl<QPushButton>(QStringLiteral("PB_ChiudiParti"), QStringLiteral("Chiudi"), this);
    TV_Dettagli = NamedControl<QTreeWidget>(QStringLiteral("TV_Dettagli"), this);
    TV_Dettagli->setHeaderHidden(true);
    // The user cannot collapse or expand nodes; BuildTree expands the whole tree.
    TV_Dettagli->setItemsExpandable(false);
    TV_Dettagli->setExpandsOnDoubleClick(false);
    TV_Dettagli->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV_Dettagli->setUniformRowHeights(true);
    // The tree owns the delegate.
    TV_Dettagli->setItemDelegate(new PartsTreeDelegate(TV_Dettagli));
    // A right click calls TV_DettagliContextMenu with the position in viewport coordinates.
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
    EF_NuQtaParteNodo->SetTemplate(TVEKTemplate::tpVEKNumeric);
    // The quantity takes whole numbers and may be left empty; PB_InputQta_OkClick rejects an empty
    // quantity.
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
    // The panel is a child of the page's parent when there is one, so it stays usable while
    // ShowInput disables the page; it is hidden until ShowInput(true) centres it.
    PAN_Input_Parte->hide();

    connect(TV_Dettagli, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        TV_DettagliContextMenu(pos);
    });
    connect(MNU_ModificaSottoparagrafo, &QAction::triggered, this, [this] {
        ModificaSottoparagrafo();
    });
    connect(PB_ChiudiParti, &QPushButton::clicked, this, [this] { PB_ChiudiPartiClick(); });
    connect(PB_InputQta_Ok, &QPushButton::clicked, this, [this] { PB_InputQta_OkClick(); });
    // Cancelling drops the copied node and returns focus to the tree.
    connect(PB_InputQta_Annulla, &QPushButton::clicked, this, [this] { ShowInput(false); });
}

// Removes the tree items together with the node objects they index.
PriceListPartsPage::~PriceListPartsPage()
{
    ClearTree();
}

// Returns false, with the error already shown, when the part rows cannot be read.
bool PriceListPartsPage::Open(const QString &idProdotto,
                              const QString &descProdotto,
                              const QString &idProdListino,
                              const QString &descListino)
{
    sIdProdotto = idProdotto;
    sDescProdotto = descProdotto;
    sIdProdListino = idProdListino;
    bChanges = false;
    PAN_Titolo_Parti->setText(listTitle(descListino));
    return BuildTree();
}

// Items and nodes are always cleared together because NodeRole indexes are positions in m_nodes.
void PriceListPartsPage::ClearTree()
{
    TV_Dettagli->clear();
    m_nodes.clear();
}

// Rows are read before anything is cleared, so a failed read leaves the current tree in place.
// Each visible row is added under the item of its idParent, in nuOrderA then nuOrderB order. A row
// whose parent is not yet in the tree is skipped, and so are its own children.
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
    auto root = TQVTDettProd::CreateObject();
    // The root's id is the product id, so rows whose idParent is the product id attach directly
    // under it.
    root->sIdNodo = root->sIdParent = root->sIdSezione = sIdProdotto;
    root->xTipoNode = TCurrentNodeTipologia::cnProdotto;
    root->bAttivo = true;
    root->bCanAdd = true;
    root->sDescNodo = sDescProdotto;
    auto *rootItem = new QTreeWidgetItem(TV_Dettagli, {sDescProdotto});
    rootItem->setIcon(0, QIcon(pictures.at(PicNodoProdotto)));
    rootItem->setData(0, KindRole, int(TCurrentNodeTipologia::cnProdotto));
    rootItem->setData(0, ActiveRole, true);
    // The root is m_nodes[0], so its NodeRole is 0.
    rootItem->setData(0, NodeRole, 0);
    m_nodes.push_back(std::move(root));
    QHash<QString, QTreeWidgetItem *> byId{{sIdProdotto, rootItem}};

    auto text = [&rows = DST_Parti](int r, const char *field) {
        return rows.value(r, QString::fromLatin1(field)).toString();
    };
    auto number = [&rows = DST_Parti](int r, const char *field) {
        return rows.value(r, QString::fromLatin1(field)).toLongLong();
    };
    for (int r = 0; r < DST_Parti.rowCount(); ++r) {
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
        // When KindOfNuTipologia gives no kind, the node is treated as a component.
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
        // Rows with nuTipologia 40 get the PartNodeText caption with order B and both quantities,
        // plus the sottoparagrafo picture; all other rows get ParagraphNodeText with order A.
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
        // The node's index is the size before push_back, which is where it is stored next.
        item->setData(0, NodeRole, int(m_nodes.size()));
        // A later row with the same idNodo replaces the earlier item as the parent for following
        // rows.
        byId.insert(node->sIdNodo, item);
        m_nodes.push_back(std::move(node));
    }
    TV_Dettagli->expandAll();
    // After a save the edited node is selected again; an empty or vanished id selects the root.
    QTreeWidgetItem *selected = idNodo.isEmpty() ? nullptr : byId.value(idNodo);
    TV_Dettagli->setCurrentItem(selected ? selected : rootItem);
    CenterSelectedNode(TV_Dettagli);
    return true;
}

// Returns null for a null item, an item without a NodeRole, or an index out of range. The pointer
// is valid until the next ClearTree.
const TQVTDettProd *PriceListPartsPage::NodeOf(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    const QVariant index = item->data(0, NodeRole);
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= int(m_nodes.size()))
        return nullptr;
    return m_nodes.at(size_t(index.toInt())).get();
}

QTreeWidgetItem *PriceListPartsPage::ItemOf(const QString &idNodo) const
{
    for (QTreeWidgetItemIterator it(TV_Dettagli); *it; ++it)
        if (const TQVTDettProd *node = NodeOf(*it); node && node->sIdNodo == idNodo)
            return *it;
    return nullptr;
}

// A right click first makes the clicked item current, because ModificaSottoparagrafo works on the
// current item.
void PriceListPartsPage::TV_DettagliContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *item = TV_Dettagli->itemAt(pos);
    if (!item)
        return;
    TV_Dettagli->setCurrentItem(item);
    const TQVTDettProd *node = NodeOf(item);
    if (!node) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
    // Only nodes with nuTipologia 40 get the menu.
    if (node->iNuTipologia != 40)
        return;
    // popup does not block and needs global coordinates, so the viewport position is mapped.
    MNU_Parte->popup(TV_Dettagli->viewport()->mapToGlobal(pos));
}

// The node is read again for this list. Its copy in oCurrentDettProd marks an edit in progress for
// PB_InputQta_OkClick, and sStato is kept to send back on save.
void PriceListPartsPage::ModificaSottoparagrafo()
{
    const TQVTDettProd *node = NodeOf(TV_Dettagli->currentItem());
    if (!node) {
        ShowErrorMessage(QStringLiteral("Errore selezione nodo."));
        return;
    }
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
    // A successful call with no row is reported with the same message text and code as a failed
    // read.
    if (row.rowCount() == 0) {
        ShowErrorMessage(QStringLiteral("Errore lettura dati sottoparagrafo (ERR.H15)."));
        return;
    }
    oCurrentDettProd = TQVTDettProd::CreateObject();
    oCurrentDettProd->copyFromOther(*node);
    EF_DescParteNodo->SetText(row.value(0, QStringLiteral("txDescParteComp")).toString());
    EF_NuQtaParteNodo->SetText(
        QString::number(row.value(0, QStringLiteral("nuQuantitaParte")).toLongLong()));
    sStato = row.value(0, QStringLiteral("txStato")).toString();
    ShowInput(true);
}

// The panel is centred in its host, with a width of at most 520 or the host width minus 20. For a
// host of 800x600 and a panel height of 150, it sits at (140, 225) with size 520x150.
void PriceListPartsPage::ShowInput(bool on)
{
    if (on) {
        QWidget *host = PAN_Input_Parte->parentWidget();
        const QSize size(qMin(520, host->width() - 20), PAN_Input_Parte->sizeHint().height());
        PAN_Input_Parte->setGeometry(
            QRect(QPoint((host->width() - size.width()) / 2, (host->height() - size.height()) / 2),
                  size));
    }
    // The page is disabled while the panel shows.
    setEnabled(!on);
    PAN_Input_Parte->setVisible(on);
    if (on) {
        PAN_Input_Parte->raise();
        FocusControl(EF_NuQtaParteNodo->Edit());
    } else {
        // Dropping the copy makes a later Ok click do nothing.
        oCurrentDettProd.reset();
        FocusControl(TV_Dettagli);
    }
}

void PriceListPartsPage::PB_InputQta_OkClick()
{
    // Only acts while ModificaSottoparagrafo has set up an edit.
    if (!oCurrentDettProd)
        return;
    // An empty quantity would only come back as a refusal of the database.
    bool ok = false;
    // Empty text leaves ok false and gives the "obbligatoria" message, as does text AsInteger
    // cannot read; "-3" reads with ok true and gives the negative-quantity message.
    const qint64 quantity =
        EF_NuQtaParteNodo->Text().trimmed().isEmpty() ? 0 : EF_NuQtaParteNodo->AsInteger(&ok);
    if (!ok || quantity < 0) {
        ShowErrorMessage(ok ? QStringLiteral("La quantità non può essere negativa.")
                            : QStringLiteral("Quantità del sottoparagrafo obbligatoria."));
        FocusControl(EF_NuQtaParteNodo->Edit());
        return;
    }
    // The id is copied because ShowInput(false) resets oCurrentDettProd before BuildTree needs it.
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
        // On a database error the panel stays open with the typed values.
        return;
    }
    bChanges = true;
    ShowInput(false);
    // The tree is rebuilt from the database and the edited node reselected; a failed read leaves
    // the current tree and shows its own error.
    BuildTree(idNodo);
}

void PriceListPartsPage::PB_ChiudiPartiClick()
{
    // As with the sheets page, the flag is read and reset before Closed is emitted.
    ClearTree();
    DST_Parti = DataSet();
    hide();
    const bool changed = bChanges;
    bChanges = false;
    emit Closed(changed);
}

} // namespace qv
