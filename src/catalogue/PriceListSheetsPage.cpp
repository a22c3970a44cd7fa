/*
 * Shows and edits the values of a product's sheets for one price list, as a page laid over the
 * price-list window. Open stores the ids and calls ReadSheets, which puts the sheets into
 * DST_Schede (bound to DG_Schede) and all their values into DST_Valori. FillValues filters the
 * values by the current sheet and copies them into the SG_Scheda table, keeping m_items parallel
 * to its rows. StartEditing and StopEditing switch the table between read-only and editable. Ok
 * commits the open editor, SaveValues writes the table, and the sheets are read again. Closing
 * clears all data and emits Closed, telling whether anything was saved.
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

// Tag passed to the debug log with each statement and its timing.
const QString className = QStringLiteral("TPRODOTTO_LISTINO");

} // namespace

// Builds the bold, enlarged white-on-blue title strip used by the price-list pages. The font grows
// to 1.2 times the inherited point size.
QLabel *PriceListTitlePanel(const QString &name, QWidget *parent)
{
    auto *title = NamedControl<QLabel>(name, parent);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));
    return title;
}

QString PriceListTitle(const QString &descListino)
{
    return QStringLiteral("Listino: \"") + descListino + QStringLiteral("\"");
}

// ---- Value grid ------------------------------------------------------------------------------

void TSheetValuesGrid::LeaveEditor(bool keepValue)
{
    // Acts only while a cell editor is actually open. With keepValue its text is written to the
    // item first; otherwise the text is dropped. The qualified base call bypasses the closeEditor
    // override below, so closing here never moves to another row.
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = indexWidget(currentIndex());
    if (!editor)
        return;
    if (keepValue)
        commitData(editor);
    QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TSheetValuesGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The row is read before the base closes the editor. The move applies only in the value column
    // and never past the last row: with 5 rows, Enter on row 2 goes to row 3, and on row 4 it
    // stays.
    const int row = currentRow();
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
    PAN_Titolo_Schede = PriceListTitlePanel(QStringLiteral("PAN_Titolo_Schede"), this);
    PB_ChiudiSchede = NamedControl<QPushButton>(
        QStringLiteral("PB_ChiudiSchede"), QStringLiteral("Chiudi"), this);
    DG_Schede = NamedControl<TVEKGrid>(QStringLiteral("DG_Schede"), this);
    PB_ModificaScheda =
        NamedControl<QPushButton>(QStringLiteral("PB_ModificaScheda"),
                                  QStringLiteral("Modifica valori della scheda selezionata"),
                                  this);
    // The table starts with two columns and no rows. Its items come only from FillValues.
    SG_Scheda = NamedControl<TSheetValuesGrid>(QStringLiteral("SG_Scheda"), 0, 2, this);
    SG_Scheda->setHorizontalHeaderLabels({QStringLiteral("Voce"), QStringLiteral("Valore")});
    SG_Scheda->verticalHeader()->hide();
    SG_Scheda->verticalHeader()->setDefaultSectionSize(30);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_Scheda->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table stays read-only with whole-row selection until StartEditing turns on edit triggers
    // and single-cell selection.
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
    // The clear, Ok and cancel buttons are shown only while editing.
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
    // The sheet list and the value table share the width two to three.
    body->addLayout(left, 2);
    body->addLayout(right, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(body, 1);

    DG_Schede->SetRowSelect(true);
    DG_Schede->Sortable = true;
    DG_Schede->ShowStandardMenu = false;
    DG_Schede->ShowUserMenu = true;
    // The menu is rebuilt on every right click, so "Modifica" appears only when a sheet exists and
    // no edit is under way.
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
    // Moves made while m_filling is set do not refill the table; the code that makes them calls
    // FillValues once itself.
    connect(DG_Schede->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            FillValues();
    });
    connect(PB_ChiudiSchede, &QPushButton::clicked, this, [this] { PB_ChiudiSchedeClick(); });
    connect(PB_ModificaScheda, &QPushButton::clicked, this, [this] { StartEditing(); });
    connect(PB_Ok_Input_Schede, &QPushButton::clicked, this, [this] { PB_Ok_Input_SchedeClick(); });
    // Cancelling reloads the table from DST_Valori, throwing away anything typed since
    // StartEditing.
    connect(PB_Annulla_Input_Schede, &QPushButton::clicked, this, [this] {
        StopEditing();
        FillValues();
    });
    connect(PB_PulisciRiga, &QPushButton::clicked, this, [this] { PB_PulisciRigaClick(); });
}

PriceListSheetsPage::~PriceListSheetsPage()
{
    // The grid is given no data set before DST_Schede, which it is bound to, goes away with the
    // page.
    DG_Schede->SetDataSet(nullptr);
}

bool PriceListSheetsPage::Open(const QString &idProdotto,
                               const QString &idProdListino,
                               const QString &descListino)
{
    sIdProdotto = idProdotto;
    sIdProdListino = idProdListino;
    // bChanges turns true only after a successful save, and Closed reports it.
    bChanges = false;
    PAN_Titolo_Schede->setText(PriceListTitle(descListino));
    // On a read failure the error has already been shown, and false tells the caller not to show
    // the page.
    if (!ReadSheets())
        return false;
    // An empty id selects the first sheet.
    SelectSheet(QString());
    return true;
}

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
        return false;
    }
    // m_filling stays true until the method returns, so rebinding the grid does not refill the
    // table midway. Its earlier value comes back afterwards.
    const QScopedValueRollback filling(m_filling, true);
    DG_Schede->SetDataSet(nullptr);
    // The call returns the sheets first and their values second. A missing set becomes an empty
    // DataSet.
    DST_Schede = sets.value(0);
    DST_Valori = sets.value(1);
    if (FieldDef *def = DST_Schede.fieldByName(QStringLiteral("txDescSchedaProdotto"))) {
        def->displayLabel = QStringLiteral("Descrizione Scheda");
        def->displayWidth = 70;
    }
    // Only the description column is shown, while the id is still read through fieldValue.
    DST_Schede.ShowOnlyFields({QStringLiteral("txDescSchedaProdotto")});
    DG_Schede->SetDataSet(&DST_Schede);
    DG_Schede->SortedColumns = {QStringLiteral("txDescSchedaProdotto"), QStringLiteral("*STOP*")};
    DG_Schede->PaintSortedColumnsEx();
    return true;
}

void PriceListSheetsPage::SelectSheet(const QString &idSchedaProdotto)
{
    {
        const QScopedValueRollback filling(m_filling, true);
        // A sheet id that is empty or not found falls back to the first row, and with no sheets
        // nothing moves. The block closes before FillValues, so the flag is already restored while
        // the table is filled.
        if (DST_Schede.rowCount() > 0)
            DG_Schede->GotoRow(
                !idSchedaProdotto.isEmpty() &&
                        DST_Schede.locate(QStringLiteral("idSchedaProdotto"), idSchedaProdotto)
                    ? DST_Schede.currentRow()
                    : 0);
    }
    FillValues();
}

QString PriceListSheetsPage::CurrentSheet() const
{
    // Empty when there are no sheets. FillValues turns that into a filter matching only values
    // whose sheet id is null.
    return DST_Schede.rowCount() > 0
               ? DST_Schede.fieldValue(QStringLiteral("idSchedaProdotto")).toString()
               : QString();
}

void PriceListSheetsPage::FillValues()
{
    const QString sheet = CurrentSheet();
    DST_Valori.setFilter(
        sheet.isEmpty()
            ? Filter::isNull(QStringLiteral("idSchedaProdotto"))
            : Filter::where(QStringLiteral("idSchedaProdotto"), Filter::Op::Equal, sheet));
    // m_items is built in the same sort order, so table row r and m_items[r] describe the same
    // item. SaveValues depends on this.
    DST_Valori.setSort(QStringLiteral("nuOrdineVoceScheda"));
    m_items.clear();
    // Dropping to zero rows first discards the old items, before the new count is set.
    SG_Scheda->setRowCount(0);
    SG_Scheda->setRowCount(DST_Valori.rowCount());
    for (int r = 0; r < DST_Valori.rowCount(); ++r) {
        auto *item = new QTableWidgetItem(
            DST_Valori.value(r, QStringLiteral("txDescVoceScheda")).toString());
        // Only column 1 can be edited, and only once StartEditing has set edit triggers.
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
    // The value cell of the first row becomes current, so editing starts there.
    if (SG_Scheda->rowCount() > 0)
        SG_Scheda->setCurrentCell(0, 1);
    TSTDAsyncTimerInfo info;
    info.sCommand = QStringLiteral("SETFOCUSCELL");
    // Focus is set later from the event loop. The page may have been hidden by then, hence the
    // visibility check.
    PostAsyncCommand(this, info, [this](const TSTDAsyncTimerInfo &) {
        if (isVisible())
            FocusControl(SG_Scheda);
    });
}

void PriceListSheetsPage::SizeColumns()
{
    SG_Scheda->setColumnWidth(0, 300);
    // The value column takes the viewport width left after the 300-wide description column and 30
    // more pixels, but never less than 60. A 600-pixel viewport gives 270; a 350-pixel one gives
    // 60.
    SG_Scheda->setColumnWidth(1, qMax(60, SG_Scheda->viewport()->width() - 300 - 30));
}

void PriceListSheetsPage::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    SizeColumns();
}

void PriceListSheetsPage::StartEditing()
{
    // Does nothing while already editing or when no sheet exists.
    if (m_editing || DST_Schede.rowCount() == 0)
        return;
    m_editing = true;
    PB_ChiudiSchede->hide();
    PAN_Operazione_Schede->show();
    // The sheet list is disabled so that the current sheet, and with it the table's rows, cannot
    // change while values are typed.
    DG_Schede->setEnabled(false);
    PB_ModificaScheda->setEnabled(false);
    SG_Scheda->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A sheet with no items still enters editing mode, which only Ok or cancel then leave.
    if (SG_Scheda->rowCount() == 0)
        return;
    SG_Scheda->setCurrentCell(0, 1);
    FocusControl(SG_Scheda);
    // An editor opens straight away only on a non-empty first value. An empty cell starts editing
    // on the first key typed, through AnyKeyPressed.
    if (!SG_Scheda->item(0, 1)->text().isEmpty())
        SG_Scheda->editItem(SG_Scheda->item(0, 1));
}

void PriceListSheetsPage::StopEditing()
{
    m_editing = false;
    // Whatever is in an open editor is discarded, not written to the item.
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectRows);
    PAN_Operazione_Schede->hide();
    PB_ChiudiSchede->show();
    DG_Schede->setEnabled(true);
    PB_ModificaScheda->setEnabled(true);
}

void PriceListSheetsPage::PB_PulisciRigaClick()
{
    const int row = SG_Scheda->currentRow();
    // Ignored outside editing or when no row is current.
    if (!m_editing || row < 0)
        return;
    // The open editor is closed without committing, so its text is not kept over the cleared cell.
    // The cursor then moves on as Enter does.
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->item(row, 1)->setText(QString());
    if (row + 1 < SG_Scheda->rowCount())
        SG_Scheda->setCurrentCell(row + 1, 1);
}

void PriceListSheetsPage::PB_Ok_Input_SchedeClick()
{
    if (!m_editing)
        return;
    // The open editor's text is committed first, so SaveValues reads what is on screen.
    SG_Scheda->LeaveEditor(true);
    // The sheet id is taken before saving because ReadSheets rebuilds DST_Schede, and the
    // selection is then restored by id.
    const QString sheet = CurrentSheet();
    // On failure the error is already shown, and the page stays in editing mode with the typed
    // values.
    if (!SaveValues())
        return;
    bChanges = true;
    StopEditing();
    if (ReadSheets())
        SelectSheet(sheet);
}

// One transaction for the whole sheet: each value written, changed or removed, then the
// open quotes brought up to date; the first failure undoes everything.
bool PriceListSheetsPage::SaveValues()
{
    const QString sheet = CurrentSheet();
    Progress::ShowWait();
    // The wait indicator is hidden on every way out, including after an exception.
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    // stage records which step was under way, so the catch can show the matching message and code.
    enum { Reading, Editing, Inserting, Deleting, Refreshing } stage = Reading;
    try {
        ScopedTransaction transaction(m_session);
        const ProcCall call = sheetValueRowsCall(sIdProdListino, sheet);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("SalvaValoriScheda"), call.execText());
        EditableResult stored = EditableResult::fromProcedure(m_session, call);
        DataSet &rows = stored.rows();
        // Rows are matched to items by position. The loop stops at the shorter of the table and
        // m_items.
        for (int r = 0; r < SG_Scheda->rowCount() && r < m_items.size(); ++r) {
            const QString item = m_items.at(r).sIdVoceScheda;
            // Values are trimmed, so a cell holding only spaces counts as empty and removes any
            // stored value.
            const QString value = SG_Scheda->item(r, 1)->text().trimmed();
            QList<int> existing;
            // Every stored row for the item is collected, in case there is more than one.
            for (int k = 0; k < rows.rowCount(); ++k)
                if (rows.value(k, QStringLiteral("idVoceScheda")).toString() == item)
                    existing << k;
            if (value.isEmpty()) {
                if (existing.isEmpty())
                    continue;
                stage = Deleting;
                // Removing from the highest index down keeps the lower indexes valid. With matches
                // at 1 and 3, row 3 goes first, and index 1 still names the same record.
                for (auto it = existing.crbegin(); it != existing.crend(); ++it)
                    rows.removeRow(*it);
                stored.post();
            } else if (!existing.isEmpty()) {
                // When several stored rows exist, only the first is updated.
                const int k = existing.first();
                // An unchanged value keeps its row as it is, audit columns included.
                if (rows.value(k, QStringLiteral("txValoreVoceScheda")).toString() == value)
                    continue;
                stage = Editing;
                rows.setValue(k, QStringLiteral("txValoreVoceScheda"), value);
                stored.post();
            } else {
                stage = Inserting;
                // A new row gets an id from NewGuidText plus the list, sheet and item ids, and is
                // posted at once like every other change.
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
        switch (stage) {
        case Reading:
        // Reading and Editing share one message and code.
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
    return false;
}

void PriceListSheetsPage::PB_ChiudiSchedeClick()
{
    // Closing is ignored while editing, so values must be confirmed or cancelled first.
    if (m_editing)
        return;
    hide();
    // The data is cleared under m_filling, so unbinding the grid does not refill the table.
    const QScopedValueRollback filling(m_filling, true);
    DG_Schede->SetDataSet(nullptr);
    DST_Schede = DataSet();
    DST_Valori = DataSet();
    m_items.clear();
    SG_Scheda->setRowCount(0);
    // bChanges is reset before the signal, so the next Open starts clean and the change is
    // reported only once.
    const bool changed = bChanges;
    bChanges = false;
    emit Closed(changed);
}

} // namespace qv
