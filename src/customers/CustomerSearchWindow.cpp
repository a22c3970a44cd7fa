/*
 * A modal dialog for picking a customer: the shared filter panel with the "FrmFindCli_" key
 * prefix, a status bar with the count and a select button, and the customer grid. The constructor
 * loads the provinces, runs Extract(false), which uses customerListShapeCall instead of the
 * filtered search, and then loads the saved filters; "Estrai elenco" runs the filtered search and
 * saves the filters. m_rows holds the rows the grid shows, and the draw, menu and select handlers
 * all read it. Choosing a customer sets bSelected and accepts; done turns every other way out into
 * Rejected.
 */
#include "CustomerSearchWindow.h"

#include "CustomerCalls.h"
#include "CustomerFilterPanel.h"
#include "CustomerList.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <Messages.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace customers;

namespace {

// Prefix of this window's debug log entries.
const QString className = QStringLiteral("TRICERCA_CLIENTE");

} // namespace

TRICERCA_CLIENTE::TRICERCA_CLIENTE(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("RICERCA_CLIENTE"));
    setWindowTitle(QStringLiteral("Ricerca cliente"));

    // true: "Azzera filtri" turns the months check box on in this window.
    PAN_Filters = new CustomerFilterPanel(session, QStringLiteral("FrmFindCli_"), true, this);
    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), this);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Status);
    PB_Select = NamedControl<QPushButton>(
        QStringLiteral("PB_Select"), QStringLiteral("Seleziona il cliente"), PAN_Status);
    // Push buttons in a QDialog default to auto-default; turning it off keeps Enter in a filter
    // field from selecting a customer.
    PB_Select->setAutoDefault(false);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    status->addWidget(SF_Status);
    status->addStretch();
    status->addWidget(PB_Select);
    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Clienti = NamedControl<TVEKGrid>(QStringLiteral("DG_Clienti"), PAN_Grid);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(DG_Clienti);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Status);
    layout->addWidget(PAN_Grid, 1);

    DG_Clienti->SetRowSelect(true);
    DG_Clienti->Sortable = true;
    SetCustomerMenuLook(DG_Clienti);
    // Draws from m_rows, the same DataSet the grid shows.
    DG_Clienti->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawCustomerCell(m_rows, cell);
    };
    DG_Clienti->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ClientiBeforePopUpMenu();
    };
    DG_Clienti->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ClientiUserMenuSelect();
    };
    connect(DG_Clienti, &QAbstractItemView::doubleClicked, this, [this] { PB_SelectClick(); });
    connect(PB_Select, &QPushButton::clicked, this, [this] { PB_SelectClick(); });
    PAN_Filters->OnExtract = [this] {
        PB_EstraiElencoClick();
    };

    QString error;
    // A province failure is only logged; the dialog still opens with the combo empty.
    if (!PAN_Filters->LoadProvinces(&error))
        DebugLog(className + QStringLiteral(".Create: province: ") + error);
    Extract(false);
    PAN_Filters->LoadSettings(Shell().userSettingsFile);
}

TRICERCA_CLIENTE::~TRICERCA_CLIENTE()
{
    // Members are destroyed before the child widgets, so the grid is detached here to keep it from
    // pointing at a destroyed m_rows.
    DG_Clienti->SetDataSet(nullptr);
}

void TRICERCA_CLIENTE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Sizing happens only on the first show, so later shows keep the operator's size; the name
    // filter gets focus on every show.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // On a 1920 × 1040 work area the dialog starts at 1344 × 832, grown to minimumSizeHint if
        // that is larger and capped at the work area, and cannot shrink below it.
        const QRect work = screen->availableGeometry();
        // At least what the filter panel needs, so a small screen gets a usable dialog.
        const QSize size = QSize(qRound(work.width() * 0.7), qRound(work.height() * 0.8))
                               .expandedTo(minimumSizeHint())
                               .boundedTo(work.size());
        setMinimumSize(size);
        setMaximumSize(work.size());
        resize(size);
        CenterOnWorkArea(this);
    }
    FocusControl(PAN_Filters->EF_Find_Denominazione->Edit());
}

bool TRICERCA_CLIENTE::Extract(bool full)
{
    const ProcCall call =
        full ? customerSearchCall(PAN_Filters->Filter()) : customerListShapeCall();
    Progress::ShowWait();
    // The guard hides the wait display on every return, the error return included.
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    PAN_Status->hide();
    // The grid is detached and m_rows emptied before the call, so after a failure the grid shows
    // nothing, the status bar stays hidden and the selection handlers see no rows.
    DG_Clienti->SetDataSet(nullptr);
    m_rows = DataSet();
    try {
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("Estrai"), call.execText());
        m_rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("Estrai"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco clienti"), QStringLiteral("N01"), e);
        return false;
    }
    ShowCustomerList(DG_Clienti, m_rows, PAN_Filters->CK_Find_OrdinaRecenti->isChecked());
    SF_Status->setText(CustomerCountText(m_rows.rowCount()));
    // The count bar is shown and the first row selected only when the extract returned rows.
    PAN_Status->setVisible(m_rows.rowCount() > 0);
    if (m_rows.rowCount() > 0)
        DG_Clienti->GotoRow(0);
    DG_Clienti->ShrinkColumnsWidth();
    return true;
}

void TRICERCA_CLIENTE::PB_EstraiElencoClick()
{
    Extract(true);
    // The filters are saved whether or not the extract succeeded.
    PAN_Filters->SaveSettings(Shell().userSettingsFile);
    FocusControl(DG_Clienti);
}

void TRICERCA_CLIENTE::PB_SelectClick()
{
    // With no rows, selecting does nothing and the dialog stays open.
    if (m_rows.rowCount() == 0)
        return;
    bSelected = true;
    accept();
}

void TRICERCA_CLIENTE::done(int result)
{
    // Only a choice gives Accepted; every other way out is Cancel.
    QDialog::done(bSelected && result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void TRICERCA_CLIENTE::DG_ClientiBeforePopUpMenu()
{
    // The menu is rebuilt on each pop-up: no entries without rows, and "Copia Id in clipboard"
    // only in developer mode.
    SetCustomerMenuLook(DG_Clienti);
    DG_Clienti->GridMenu->Clear();
    DG_Clienti->UserMenu.clear();
    if (m_rows.rowCount() > 0) {
        AddGridMenuEntry(DG_Clienti->GridMenu, QStringLiteral("Seleziona cliente"));
        DG_Clienti->GridMenu->AppendSeparator();
        AddGridMenuEntry(DG_Clienti->GridMenu, QStringLiteral("Info supplementari"), Qt::black, 0);
        if (Shell().developerMode) {
            DG_Clienti->GridMenu->AppendSeparator();
            AddGridMenuEntry(
                DG_Clienti->GridMenu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Clienti->SetPopUpMenu();
}

void TRICERCA_CLIENTE::DG_ClientiUserMenuSelect()
{
    TVEKGridMenu *node = DG_Clienti->GridMenuSelected();
    if (!node)
        return;
    // Entries are matched by caption, so these texts must stay equal to those added in
    // DG_ClientiBeforePopUpMenu.
    if (node->Caption == QLatin1String("Seleziona cliente"))
        PB_SelectClick();
    else if (node->Caption == QLatin1String("Info supplementari"))
        ShowCustomerInfo(DG_Clienti);
    else if (node->Caption == QLatin1String("Copia Id in clipboard"))
        CopyCustomerId(DG_Clienti);
}

} // namespace qv
