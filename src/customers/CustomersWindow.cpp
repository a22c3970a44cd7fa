/*
 * Builds the customer register window: filters, a status line and the customer grid stacked in one
 * layout, plus an input page kept hidden until a customer is created or changed, when SetInputMode
 * hides the list parts and centres the page over the window. Extract reloads DST_GRID_Clienti from
 * a procedure call and moves the grid to the customer whose id is in sLastId, which the new,
 * modify, state-change and save steps set first. The pop-up menu is rebuilt from the current row
 * each time it opens and dispatched by caption. xTipoOp and DST_Cliente hold the customer being
 * edited until OK, cancel or close.
 */
#include "CustomersWindow.h"

#include "CustomerCalls.h"
#include "CustomerFilterPanel.h"
#include "CustomerInputPage.h"
#include "CustomerList.h"
#include "TaxCodes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace customers;

namespace {

// Prefix of every debug-log line written by this window.
const QString className = QStringLiteral("TGESTIONE_CLIENTI");

} // namespace

TGESTIONE_CLIENTI::TGESTIONE_CLIENTI(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GESTIONE_CLIENTI"));
    setWindowTitle(QStringLiteral("Gestione anagrafiche clienti"));
    // The window is destroyed once a close is accepted, so closeEvent is the last point where an
    // operation in progress can stop it.
    setAttribute(Qt::WA_DeleteOnClose);

    PAN_Filters = new CustomerFilterPanel(session, QStringLiteral("FrmGesCli_"), false, this);
    PAN_Separator = NamedControl<QFrame>(QStringLiteral("PAN_Separator"), this);
    PAN_Separator->setFrameShape(QFrame::HLine);
    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), this);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Status);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    status->addWidget(SF_Status);
    status->addStretch();
    PAN_Divide = NamedControl<QFrame>(QStringLiteral("PAN_Divide"), this);
    PAN_Divide->setFrameShape(QFrame::HLine);
    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Clienti = NamedControl<TVEKGrid>(QStringLiteral("DG_Clienti"), PAN_Grid);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(DG_Clienti);
    PAN_Input = new CustomerInputPage(session, this);
    PAN_Input->hide();
    // The window is never smaller than the input page's minimum, so the page always fits when it
    // takes the list's place.
    setMinimumSize(PAN_Input->minimumSize());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Separator);
    layout->addWidget(PAN_Status);
    layout->addWidget(PAN_Divide);
    layout->addWidget(PAN_Grid, 1);

    DG_Clienti->SetRowSelect(true);
    DG_Clienti->Sortable = true;
    SetCustomerMenuLook(DG_Clienti);
    // The drawing callback reads DST_GRID_Clienti through this, so the dataset must outlive the
    // grid's use of it (see the destructor).
    DG_Clienti->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawCustomerCell(DST_GRID_Clienti, cell);
    };
    DG_Clienti->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ClientiBeforePopUpMenu();
    };
    DG_Clienti->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ClientiUserMenuSelect();
    };

    PAN_Filters->OnExtract = [this] {
        PB_EstraiElencoClick();
    };
    connect(PAN_Input->PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PAN_Input->PB_Annulla_Input, &QPushButton::clicked, this, [this] {
        PB_Annulla_InputClick();
    });

    // The `||` short-circuits: if the filter panel's provinces fail, the input page's are not
    // loaded at all; either way the failure is only logged and the window still opens.
    QString error;
    if (!PAN_Filters->LoadProvinces(&error) || !PAN_Input->LoadProvinces(&error))
        DebugLog(className + QStringLiteral(".Create: province: ") + error);
    // Runs the list-shape call, not the filter's search; the saved filters are loaded only after
    // it, so this first extraction does not use them.
    Extract(false);
    PAN_Filters->LoadSettings(Shell().userSettingsFile);
    SetInputMode(false);
}

TGESTIONE_CLIENTI::~TGESTIONE_CLIENTI()
{
    // Members are destroyed before QWidget deletes the child grid, so the grid is detached here to
    // keep it from holding a destroyed DST_GRID_Clienti.
    DG_Clienti->SetDataSet(nullptr);
}

void TGESTIONE_CLIENTI::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing to 70% of the document area and the first focus happen on the first show only; later
    // shows keep the size the user gave.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(this, {.width = 0.7, .height = 0.7});
    FocusControl(PAN_Filters->EF_Find_Denominazione->Edit());
}

void TGESTIONE_CLIENTI::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (PAN_Input->isVisible())
        CenterPanel(PAN_Input, this, 0);
}

void TGESTIONE_CLIENTI::closeEvent(QCloseEvent *event)
{
    // With a create or change in progress the operator must confirm; answering no ignores the
    // event and keeps the window and the edited row.
    if (xTipoOp != TGENCurrentOp::coGENNone) {
        if (!AskYesNo(QStringLiteral("Confermi l'annullamento dell'operazione in corso ?"))) {
            event->ignore();
            return;
        }
        DST_Cliente.reset();
        xTipoOp = TGENCurrentOp::coGENNone;
    }
    event->accept();
}

// ---- List ------------------------------------------------------------------------------------

TGESTIONE_CLIENTI::ExtractResult TGESTIONE_CLIENTI::Extract(bool full)
{
    // full selects the filtered search; false selects the shape call used at construction.
    const ProcCall call =
        full ? customerSearchCall(PAN_Filters->Filter()) : customerListShapeCall();
    Progress::ShowWait();
    // The guard hides the wait indicator on every return, including the Failed one.
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    PAN_Status->hide();
    // The grid is detached and the list emptied before the call, so after a database error the
    // grid shows no stale rows and the status stays hidden.
    DG_Clienti->SetDataSet(nullptr);
    DST_GRID_Clienti = DataSet();
    DataSet rows;
    try {
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("Estrai"), call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("Estrai"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco clienti"), QStringLiteral("C05"), e);
        return ExtractResult::Failed;
    }
    DST_GRID_Clienti = std::move(rows);
    ShowCustomerList(DG_Clienti, DST_GRID_Clienti, PAN_Filters->CK_Find_OrdinaRecenti->isChecked());
    SF_Status->setText(CustomerCountText(DST_GRID_Clienti.rowCount()));
    // The status line shows only with rows and while the input page is not covering the list.
    PAN_Status->setVisible(DST_GRID_Clienti.rowCount() > 0 && !PAN_Input->isVisible());

    ExtractResult result = ExtractResult::Found;
    // sLastId asks the extraction to return to one customer. Example: after saving a customer that
    // the current filters exclude, locate fails, the result is NotFound and the grid moves to the
    // first row, if any.
    if (!sLastId.isEmpty()) {
        if (DST_GRID_Clienti.locate(QStringLiteral("idCliente"), sLastId)) {
            DG_Clienti->GotoRow(DST_GRID_Clienti.currentRow());
        } else {
            result = ExtractResult::NotFound;
            if (DST_GRID_Clienti.rowCount() > 0)
                DG_Clienti->GotoRow(0);
        }
    } else if (DST_GRID_Clienti.rowCount() > 0) {
        DG_Clienti->GotoRow(0);
    }
    DG_Clienti->ShrinkColumnsWidth();
    // Cleared so the next extraction does not search for the same customer again.
    sLastId.clear();
    return result;
}

void TGESTIONE_CLIENTI::PB_EstraiElencoClick()
{
    Extract(true);
    // Filters are saved after every search, including one that failed.
    PAN_Filters->SaveSettings(Shell().userSettingsFile);
    FocusControl(DG_Clienti);
}

void TGESTIONE_CLIENTI::WarnHidden(const QString &what)
{
    // what is a participle such as "inserito" or "disattivato", giving "Il cliente inserito non è
    // visibile…".
    ShowWarningMessage(QStringLiteral("Il cliente ") + what +
                       QStringLiteral(" non è visibile con i filtri applicati.\n\n"
                                      "Cambiare le impostazioni."));
}

// ---- Menu ------------------------------------------------------------------------------------

void TGESTIONE_CLIENTI::DG_ClientiBeforePopUpMenu()
{
    SetCustomerMenuLook(DG_Clienti);
    // Both the visual menu and the user menu are emptied first, so entries never pile up across
    // openings.
    DG_Clienti->GridMenu->Clear();
    DG_Clienti->UserMenu.clear();
    AddGridMenuEntry(DG_Clienti->GridMenu, QStringLiteral("Nuovo cliente"));
    const bool hasRows = DST_GRID_Clienti.rowCount() > 0;
    if (hasRows) {
        AddGridMenuEntry(DG_Clienti->GridMenu, QStringLiteral("Modifica"));
        // A non-null dtCanc marks a deactivated customer, so the entry offers Riattiva; otherwise
        // Disattiva.
        const bool inactive = !DST_GRID_Clienti.fieldValue(QStringLiteral("dtCanc")).isNull();
        AddGridMenuEntry(DG_Clienti->GridMenu,
                         inactive ? QStringLiteral("Riattiva") : QStringLiteral("Disattiva"));
        DG_Clienti->GridMenu->AppendSeparator();
        AddGridMenuEntry(DG_Clienti->GridMenu, QStringLiteral("Info supplementari"), Qt::black, 0);
        // The copy-id entry appears only in developer mode and only when there are rows.
        if (Shell().developerMode) {
            DG_Clienti->GridMenu->AppendSeparator();
            AddGridMenuEntry(
                DG_Clienti->GridMenu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Clienti->SetPopUpMenu();
}

void TGESTIONE_CLIENTI::DG_ClientiUserMenuSelect()
{
    TVEKGridMenu *node = DG_Clienti->GridMenuSelected();
    if (!node)
        return;
    // Dispatch compares captions, so each text here must match the one added in
    // DG_ClientiBeforePopUpMenu exactly.
    const QString caption = node->Caption;
    if (caption == QLatin1String("Nuovo cliente"))
        NuovoCliente();
    else if (caption == QLatin1String("Modifica"))
        ModificaCliente();
    else if (caption == QLatin1String("Disattiva"))
        CambiaStato(false);
    else if (caption == QLatin1String("Riattiva"))
        CambiaStato(true);
    else if (caption == QLatin1String("Info supplementari"))
        ShowCustomerInfo(DG_Clienti);
    else if (caption == QLatin1String("Copia Id in clipboard"))
        CopyCustomerId(DG_Clienti);
}

void TGESTIONE_CLIENTI::CambiaStato(bool active)
{
    if (DST_GRID_Clienti.rowCount() == 0)
        return;
    // The id is kept so the refreshed list returns to this customer; on failure it is cleared so
    // no later extraction looks for it.
    sLastId = DST_GRID_Clienti.fieldValue(QStringLiteral("idCliente")).toString();
    try {
        m_session.call(customerStateCall(sLastId, active, Shell().operatorName));
    } catch (const DbError &e) {
        sLastId.clear();
        ShowDbError(QStringLiteral("Errore cambio stato cliente"), QStringLiteral("C01"), e);
        return;
    }
    // A deactivated customer can vanish from a list filtered on active customers; NotFound then
    // explains why the row is gone.
    if (Extract(true) == ExtractResult::NotFound)
        WarnHidden(active ? QStringLiteral("riattivato") : QStringLiteral("disattivato"));
}

// ---- Input page ------------------------------------------------------------------------------

bool TGESTIONE_CLIENTI::OpenCustomerRow(const QString &id)
{
    try {
        // emplace replaces any row already open; on failure DST_Cliente is emptied, which makes
        // PB_Ok_InputClick return at once.
        DST_Cliente.emplace(EditableResult::fromProcedure(m_session, customerRowCall(id)));
        return true;
    } catch (const DbError &e) {
        DST_Cliente.reset();
        ShowDbError(e);
        return false;
    }
}

void TGESTIONE_CLIENTI::NuovoCliente()
{
    // The new customer's id is made here, before its row is opened, and stays in sLastId until
    // save or cancel.
    sLastId = NewGuidText();
    if (!OpenCustomerRow(sLastId))
        return;
    xTipoOp = TGENCurrentOp::coGENInsert;
    PAN_Input->SetTitle(QStringLiteral("Nuovo Cliente"));
    PAN_Input->Clear();
    SetInputMode(true);
    FocusControl(PAN_Input->EF_PartitaIVA->Edit());
}

void TGESTIONE_CLIENTI::ModificaCliente()
{
    if (DST_GRID_Clienti.rowCount() == 0)
        return;
    sLastId = DST_GRID_Clienti.fieldValue(QStringLiteral("idCliente")).toString();
    if (!OpenCustomerRow(sLastId))
        return;
    // No rows means another station removed the customer after the list was read; the list is
    // reloaded, and since sLastId still holds the id it moves to the first row.
    if (DST_Cliente->rows().rowCount() == 0) {
        DST_Cliente.reset();
        ShowWarningMessage(QStringLiteral("Il cliente non esiste più."));
        Extract(true);
        return;
    }
    xTipoOp = TGENCurrentOp::coGENModify;
    PAN_Input->SetTitle(QStringLiteral("Modifica Cliente: ") +
                        DST_Cliente->rows().value(0, QStringLiteral("txCodCliente")).toString());
    PAN_Input->Fill(DST_Cliente->rows());
    SetInputMode(true);
    FocusControl(PAN_Input->EF_PartitaIVA->Edit());
}

void TGESTIONE_CLIENTI::SetInputMode(bool input)
{
    PAN_Filters->setVisible(!input);
    PAN_Separator->setVisible(!input);
    PAN_Divide->setVisible(!input);
    PAN_Grid->setVisible(!input);
    PAN_Status->setVisible(!input && DST_GRID_Clienti.rowCount() > 0);
    if (input) {
        // The page fills the window within its maximum but never below its minimum. Example:
        // window 800×600, page minimum 600×400, maximum 1000×500: qMin gives 800×500, expandedTo
        // keeps 800×500.
        PAN_Input->resize(PAN_Input->minimumSize().expandedTo(QSize(
            qMin(width(), PAN_Input->maximumWidth()), qMin(height(), PAN_Input->maximumHeight()))));
        CenterPanel(PAN_Input, this, 0);
        PAN_Input->show();
        PAN_Input->raise();
    } else {
        PAN_Input->hide();
    }
}

// The whole save is one transaction: a customer is never left without its code. After a
// failure the transaction is undone, so a new customer's row is read afresh for the next
// attempt; a changed customer keeps the row as it was read, so that the lock still holds.
bool TGESTIONE_CLIENTI::SaveCustomer()
{
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    bool concurrent = false;
    {
        // The transaction lives only inside this block, so it has ended before the operator is
        // asked anything below.
        ScopedTransaction transaction(m_session);
        DataSet &row = DST_Cliente->rows();
        // stage records the last step reached, so a failure shows the message and code of the step
        // that failed.
        enum { Posting, Coding, Committing } stage = Posting;
        try {
            if (inserting) {
                // A new customer's row may come back empty; one row is appended so the id and the
                // page's fields have somewhere to go.
                if (row.rowCount() == 0)
                    row.appendRow();
                row.setValue(0, QStringLiteral("idCliente"), sLastId);
            }
            PAN_Input->Store(row);
            DST_Cliente->post();
            stage = Coding;
            if (inserting)
                m_session.call(newCustomerCodeCall(sLastId, Shell().operatorName));
            stage = Committing;
            transaction.commit();
            return true;
        } catch (const DbError &e) {
            // A concurrent edit shows no error here; it is handled after the block with a question
            // to the operator.
            if (e.kind() == DbError::Kind::ConcurrentEdit)
                concurrent = true;
            else if (stage == Posting)
                ShowDbError(inserting ? QStringLiteral("Errore creazione nuovo cliente")
                                      : QStringLiteral("Errore modifica cliente"),
                            inserting ? QStringLiteral("C02") : QStringLiteral("C04"),
                            e);
            else if (stage == Coding)
                ShowDbError(QStringLiteral("Errore recupero nuovo codice cliente"),
                            QStringLiteral("C03"),
                            e);
            else
                ShowDbError(e);
        }
    }
    if (concurrent) {
        // The current data is reloaded only if the operator agrees and the customer still exists;
        // otherwise the page keeps the operator's typing.
        if (AskYesNo(QStringLiteral("Il cliente è stato modificato da un'altra postazione dopo "
                                    "la lettura: le modifiche non sono state salvate.\n\n"
                                    "Ricaricare i dati attuali del cliente ?")) &&
            OpenCustomerRow(sLastId) && DST_Cliente->rows().rowCount() > 0)
            PAN_Input->Fill(DST_Cliente->rows());
    } else if (inserting) {
        OpenCustomerRow(sLastId);
    }
    return false;
}

void TGESTIONE_CLIENTI::PB_Ok_InputClick()
{
    // Without an open row (the open failed) there is nothing to save.
    if (!DST_Cliente)
        return;
    if (PAN_Input->EF_Denominazione->Text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Indicare la Ragione Sociale del cliente."));
        FocusControl(PAN_Input->EF_Denominazione->Edit());
        return;
    }
    // The code checks run only for Italian customers; each warning can be confirmed to go on, and
    // refusing returns focus to the field it concerns.
    if (!PAN_Input->IsForeign()) {
        const std::pair<TVEKLabelEdit *, QString> checks[] = {
            {PAN_Input->EF_PartitaIVA, PartitaIvaWarning(PAN_Input->EF_PartitaIVA->Text())},
            {PAN_Input->EF_CodFiscale, CodiceFiscaleWarning(PAN_Input->EF_CodFiscale->Text())},
        };
        for (const auto &[edit, warning] : checks) {
            if (!warning.isEmpty() && !AskYesNo(warning)) {
                FocusControl(edit->Edit());
                return;
            }
        }
    }
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    // The operation and id are taken before saving and the id is put back before Extract, so the
    // refreshed list moves to the saved customer.
    const QString id = sLastId;
    if (!SaveCustomer())
        return;
    // The editing state is cleared before the extraction, so the status line can show again once
    // the list is visible.
    DST_Cliente.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    SetInputMode(false);
    sLastId = id;
    if (Extract(true) == ExtractResult::NotFound)
        WarnHidden(inserting ? QStringLiteral("inserito") : QStringLiteral("modificato"));
    FocusControl(DG_Clienti);
}

void TGESTIONE_CLIENTI::PB_Annulla_InputClick()
{
    SetInputMode(false);
    DST_Cliente.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    // Cleared so no later extraction searches for a customer that was never saved.
    sLastId.clear();
    FocusControl(DG_Clienti);
}

} // namespace qv
