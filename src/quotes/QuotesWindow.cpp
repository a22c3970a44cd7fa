/*
 * Manages the list of quotes and the operations on the selected one. The filter panels build a
 * search call, and its rows fill the grid. The grid's popup menu is rebuilt from the current row
 * each time it opens, and a chosen entry is dispatched by its caption to an operation that runs a
 * procedure. Each operation then stores the id to select in sLastId and reads the list again. The
 * header page takes the place of the filters and grid while xTipoOp says an insert or modify is
 * under way and DST_Preventivo holds the row being edited. Windows opened on a quote come from
 * factories in one registry shared by every instance, and the list is read again whenever one of
 * them goes away.
 */
#include "QuotesWindow.h"

#include "QuoteCalls.h"
#include "QuoteCustomerFilterPanel.h"
#include "QuoteFilterPanel.h"
#include "QuoteInputPage.h"
#include "QuoteList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <ChildWindows.h>
#include <DebugLog.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>
#include <map>

namespace qv {

using namespace quotes;

namespace {

// Prefix of every debug log line written by this window, set before the operation name.
const QString className = QStringLiteral("TGESTIONE_PREVENTIVI");
// Colour of the menu entries that open windows or change a quote's block or revision, as against
// the black of the plain entries.
const QColor accent(55, 110, 161);
// Key of the user settings entry that keeps whether a new quote starts with a fixed expiry; it is
// read in the constructor and written after each insert.
const QString keyFixedExpiry = QStringLiteral("FrmGesPrev_ScadenzaFissaPreventivo");
// Key of the user settings entry that keeps the expiry days a new quote starts with; it is only
// written when an insert had more than zero days.
const QString keyDays = QStringLiteral("FrmGesPrev_NumGiorniScadenza");

// A function-local static, so the registry is built on first use and shared by all windows of this
// class; factories registered once serve every instance.
ChildWindowRegistry<QuoteChild, QuoteChildRequest> &childWindows()
{
    static ChildWindowRegistry<QuoteChild, QuoteChildRequest> registry;
    return registry;
}

// Whether a window of this kind can be opened: it decides both the menu entries offered and
// whether OpenChild does anything.
bool hasFactory(QuoteChild kind)
{
    return childWindows().has(kind);
}

// Runs one call with its lines in the debug log.
QList<DataSet> runLogged(Session &session, const QString &operation, const ProcCall &call)
{
    const QDateTime start = DebugLogStatement(className, operation, call.execText());
    QList<DataSet> sets = session.call(call);
    DebugLogTiming(start, className, operation);
    return sets;
}

// An empty DataSet stands in when the call returns no sets, so callers can test rowCount() without
// checking the list first.
DataSet firstSet(const QList<DataSet> &sets)
{
    return sets.isEmpty() ? DataSet() : sets.first();
}

} // namespace

// Registering again for a kind already present goes through the registry's set; later menus and
// OpenChild use whatever factory is stored at that time.
void TGESTIONE_PREVENTIVI::registerChildFactory(QuoteChild kind, ChildFactory factory)
{
    childWindows().set(kind, std::move(factory));
}

// After removal the kind's menu entry is no longer built, and OpenChild returns without doing
// anything for it.
void TGESTIONE_PREVENTIVI::unregisterChildFactory(QuoteChild kind)
{
    childWindows().remove(kind);
}

// These names are how FindOpenForm finds a window already open for the same kind, and they are
// passed to the factory as the form name; an unhandled kind yields an empty name.
QString TGESTIONE_PREVENTIVI::ChildFormName(QuoteChild kind)
{
    switch (kind) {
    case QuoteChild::Dettagli:
        return QStringLiteral("DETTAGLI_PREVENTIVO");
    case QuoteChild::Layout:
        return QStringLiteral("LAYOUT_PREVENTIVO");
    case QuoteChild::Folder:
        return QStringLiteral("FOLDER_PREVENTIVO");
    }
    return QString();
}

// Builds the panels, wires the grid and buttons, reads the list once, loads the new-quote defaults
// and ends in list mode. The order matters: the list is read before the settings, so the first
// read uses Extract(false) rather than the stored filters.
TGESTIONE_PREVENTIVI::TGESTIONE_PREVENTIVI(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GESTIONE_PREVENTIVI"));
    setWindowTitle(QStringLiteral("Gestione preventivi"));
    // The window deletes itself when closed, and closeEvent is where an edit in progress can stop
    // that.
    setAttribute(Qt::WA_DeleteOnClose);

    PAN_Filters_Cliente = new QuoteCustomerFilterPanel(session, this);
    // The filter panel takes the customer panel, so the two work on one filter; the customer panel
    // is shown only while the panel's search-by-customer switch is on (see SetInputMode).
    PAN_Filters = new QuoteFilterPanel(PAN_Filters_Cliente, this);
    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), this);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Status);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    status->addWidget(SF_Status);
    status->addStretch();
    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Preventivi = NamedControl<TVEKGrid>(QStringLiteral("DG_Preventivi"), PAN_Grid);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(DG_Preventivi);
    PAN_Input = new QuoteInputPage(session, this);
    PAN_Input->hide();
    // The window can never be smaller than the header page, so the page always fits when it is
    // centred over the window.
    setMinimumSize(PAN_Input->minimumSize());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Filters_Cliente);
    layout->addWidget(PAN_Status);
    layout->addWidget(PAN_Grid, 1);

    DG_Preventivi->SetRowSelect(true);
    DG_Preventivi->Sortable = true;
    SetQuoteMenuLook(DG_Preventivi);
    // Each grid callback captures this; the cells are drawn from DST_GRID_Preventivi, the rows the
    // grid shows.
    DG_Preventivi->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawQuoteCell(DST_GRID_Preventivi, cell);
    };
    DG_Preventivi->OnDrawImageCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawQuoteImageCell(DST_GRID_Preventivi, cell);
    };
    DG_Preventivi->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_PreventiviBeforePopUpMenu();
    };
    DG_Preventivi->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_PreventiviUserMenuSelect();
    };
    PAN_Filters->OnExtract = [this] {
        PB_EstraiElencoClick();
    };
    connect(PAN_Input->PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PAN_Input->PB_Annulla_Input, &QPushButton::clicked, this, [this] {
        PB_Annulla_InputClick();
    });

    // A failure to load the provinces is only logged: the window still opens, with the customer
    // filter lacking them.
    QString error;
    if (!PAN_Filters_Cliente->LoadProvinces(&error))
        DebugLog(className + QStringLiteral(".Create: province: ") + error);
    // Not a full read, so the grid gets the call built without filters; no id is pending yet, so
    // the first row, if any, is selected.
    Extract(false);
    const QString settings = Shell().userSettingsFile;
    // The new-quote defaults are read only when the filter settings load, so the two come from the
    // same file; otherwise the members keep their initial values.
    if (PAN_Filters->LoadSettings(settings)) {
        xNuovoPrevDefaultScadFissa =
            IniReadString(SettingsSection, keyFixedExpiry, FlagNo, settings) == FlagYes;
        // Negative stored days are raised to 0, the same value that means no days is remembered.
        iNuovoPrevDefaultNuGGScad = qMax(0, IniReadInt(settings, keyDays, 0));
    }
    // Sets the first visibility of every panel, including the status bar and the customer filter,
    // after the list has been read.
    SetInputMode(false);
}

// Detaches the grid from DST_GRID_Preventivi first: members are destroyed before the QWidget base
// deletes the child grid, so otherwise the grid would outlive the rows it points to.
TGESTIONE_PREVENTIVI::~TGESTIONE_PREVENTIVI()
{
    DG_Preventivi->SetDataSet(nullptr);
}

// Only the first show sizes the window to 70% of the document area, no smaller than its size hint,
// and focuses the description filter; later shows keep the operator's size.
void TGESTIONE_PREVENTIVI::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(this, {.width = 0.7, .height = 0.7, .atLeastHint = true});
    FocusControl(PAN_Filters->EF_Find_DescPreventivo->Edit());
}

// The header page is a floating panel, not part of the layout, so it is centred again by hand on
// every resize while it is shown.
void TGESTIONE_PREVENTIVI::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (PAN_Input->isVisible())
        CenterPanel(PAN_Input, this, 0);
}

// With no operation under way the window closes at once. During an insert or modify the operator
// must confirm, and the edited row is then dropped and the state reset before the close is
// accepted.
void TGESTIONE_PREVENTIVI::closeEvent(QCloseEvent *event)
{
    if (xTipoOp != TGENCurrentOp::coGENNone) {
        if (!AskYesNo(QStringLiteral("Confermi l'annullamento dell'operazione in corso ?"))) {
            event->ignore();
            return;
        }
        DST_Preventivo.reset();
        xTipoOp = TGENCurrentOp::coGENNone;
    }
    event->accept();
}

// ---- List ------------------------------------------------------------------------------------

// A failed read leaves the list as it was: the new rows replace the old only once they are
// all in.
TGESTIONE_PREVENTIVI::ExtractResult TGESTIONE_PREVENTIVI::Extract(bool full)
{
    // A full read searches with the filters on screen; otherwise the call built without them is
    // used, as in the constructor.
    const ProcCall call = full ? quoteSearchCall(PAN_Filters->Filter()) : quoteListShapeCall();
    Progress::ShowWait();
    // The guard hides the wait indicator on every return, the failure path included.
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    DataSet rows;
    try {
        rows = firstSet(runLogged(m_session, QStringLiteral("EstraiElencoGrid"), call));
    } catch (const DbError &e) {
        // A failed read forgets the pending id, so a later read does not select a row chosen for
        // this one; Failed never causes the not-visible warning in ReselectOrWarn.
        sLastId.clear();
        ShowDbError(
            QStringLiteral("Errore estrazione elenco preventivi"), QStringLiteral("M11"), e);
        return ExtractResult::Failed;
    }
    // The grid is detached before the new rows are moved into the member it views, so it never
    // draws from rows in the middle of being replaced.
    DG_Preventivi->SetDataSet(nullptr);
    DST_GRID_Preventivi = std::move(rows);
    ShowQuoteList(
        DG_Preventivi, DST_GRID_Preventivi, PAN_Filters->CK_Find_OrdinaRecenti->isChecked());
    SF_Status->setText(QuoteCountText(DST_GRID_Preventivi.rowCount()));
    // The row count shows only when there are rows and the header page is not covering the list.
    PAN_Status->setVisible(HasRows() && !PAN_Input->isVisible());
    DG_Preventivi->ShrinkColumnsWidth();

    // With no pending id the result is Found and the first row is selected; with one it is
    // NotFound until a row with that idPreventivo matches, ignoring case. A list without the
    // idPreventivo field gives NotFound.
    ExtractResult result = ExtractResult::Found;
    int row = HasRows() ? 0 : -1;
    if (!sLastId.isEmpty()) {
        result = ExtractResult::NotFound;
        const int field = DST_GRID_Preventivi.fieldIndex(QStringLiteral("idPreventivo"));
        for (int r = 0; field >= 0 && r < DST_GRID_Preventivi.rowCount(); ++r) {
            if (DST_GRID_Preventivi.value(r, field).toString().compare(sLastId,
                                                                       Qt::CaseInsensitive) == 0) {
                row = r;
                result = ExtractResult::Found;
                break;
            }
        }
    }
    // An id that is not found still leaves the first row selected; with no rows nothing is
    // selected.
    if (row >= 0)
        DG_Preventivi->GotoRow(row);
    // The pending id is used once: every read that gets here clears it, whether it was found or
    // not.
    sLastId.clear();
    // Only full reads save the filters, so the constructor's first read never writes the settings
    // file.
    if (full)
        PAN_Filters->SaveSettings(Shell().userSettingsFile);
    return result;
}

void TGESTIONE_PREVENTIVI::PB_EstraiElencoClick()
{
    Extract(true);
    FocusControl(DG_Preventivi);
}

// Warns only when a pending id is not among the new rows; a failed read has already shown its own
// error and gets no second message.
void TGESTIONE_PREVENTIVI::ReselectOrWarn(const QString &what)
{
    if (Extract(true) == ExtractResult::NotFound)
        ShowWarningMessage(what + QStringLiteral(" non è visibile con i filtri applicati.") +
                           QStringLiteral("\n\nCambiare le impostazioni."));
    FocusControl(DG_Preventivi);
}

QString TGESTIONE_PREVENTIVI::CurrentId() const
{
    return CurrentText("idPreventivo");
}

// Reads the field from the data set's current row; with no rows it gives an empty string, which
// the operations take as no quote selected.
QString TGESTIONE_PREVENTIVI::CurrentText(const char *field) const
{
    return HasRows() ? DST_GRID_Preventivi.fieldValue(QString::fromLatin1(field)).toString()
                     : QString();
}

// A flag is true when the current row's value converts to a nonzero int; a null value or no rows
// gives false.
bool TGESTIONE_PREVENTIVI::CurrentFlag(const char *field) const
{
    return HasRows() && DST_GRID_Preventivi.fieldValue(QString::fromLatin1(field)).toInt() != 0;
}

// ---- Menu ------------------------------------------------------------------------------------

void TGESTIONE_PREVENTIVI::DG_PreventiviBeforePopUpMenu()
{
    SetQuoteMenuLook(DG_Preventivi);
    TVEKGridMenu *menu = DG_Preventivi->GridMenu;
    menu->Clear();
    DG_Preventivi->UserMenu.clear();
    const QList<QPixmap> &pictures = QuotePictures();
    auto accentEntry = [&](const QString &caption, int picture) {
        AddGridMenuEntry(menu, caption, accent, picture, &pictures, true);
    };
    auto entry = [&](const QString &caption, int picture = -1) {
        AddGridMenuEntry(menu, caption, Qt::black, picture, &pictures);
    };
    const bool rows = HasRows();
    if (rows) {
        // The separator after the window entries is added only when at least one of them was, by
        // comparing the entry count before and after.
        const int before = menu->Count();
        if (hasFactory(QuoteChild::Dettagli))
            accentEntry(QStringLiteral("Dettaglio prodotti del preventivo"), PicDettagli);
        if (hasFactory(QuoteChild::Layout))
            accentEntry(QStringLiteral("Imposta Layout al preventivo"), PicLayout);
        // The folder entry needs both a registered factory and a non-null txNomeFolder on the
        // current row.
        if (hasFactory(QuoteChild::Folder) &&
            !DST_GRID_Preventivi.fieldValue(QStringLiteral("txNomeFolder")).isNull())
            accentEntry(QStringLiteral("Gestione cartella del preventivo"), PicCartella);
        if (menu->Count() > before)
            menu->AppendSeparator();
    }
    entry(QStringLiteral("Nuovo preventivo"));
    if (rows) {
        entry(QStringLiteral("Modifica"));
        entry(QStringLiteral("Duplica preventivo"));
        menu->AppendSeparator();
        entry(QStringLiteral("Elimina preventivo"));
        menu->AppendSeparator();
        // A row with a cancellation date is inactive, so the menu offers to reactivate it;
        // otherwise it offers to deactivate it. CambiaStato gets the matching bool from the
        // caption.
        const bool inactive = !DST_GRID_Preventivi.fieldValue(QStringLiteral("dtCanc")).isNull();
        entry(inactive ? QStringLiteral("Riattiva preventivo")
                       : QStringLiteral("Disattiva preventivo"));
        menu->AppendSeparator();
        if (CurrentFlag("flBloccato"))
            accentEntry(QStringLiteral("Sblocca preventivo"), PicSblocca);
        else
            accentEntry(QStringLiteral("Blocca preventivo"), PicBlocca);
        accentEntry(QStringLiteral("Crea nuova revisione"), PicNuovaRevisione);
        // Undoing a revision is offered only from revision 2 up; EliminaPreventivo refuses the
        // same rows for the reverse reason.
        if (DST_GRID_Preventivi.fieldValue(QStringLiteral("nuRevisione")).toInt() > 1)
            accentEntry(QStringLiteral("Annulla revisione"), PicAnnullaRevisione);
        menu->AppendSeparator();
        entry(QStringLiteral("Info supplementari"), PicInfo);
        menu->AppendSeparator();
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Preventivi->SetPopUpMenu();
}

// Maps the chosen caption back to its action. A caption that matches none of these, or no selected
// node, does nothing.
void TGESTIONE_PREVENTIVI::DG_PreventiviUserMenuSelect()
{
    TVEKGridMenu *node = DG_Preventivi->GridMenuSelected();
    if (!node)
        return;
    const QString caption = node->Caption;
    auto is = [&caption](const char *text) {
        return caption == QString::fromUtf8(text);
    };
    if (is("Dettaglio prodotti del preventivo"))
        OpenChild(QuoteChild::Dettagli);
    else if (is("Imposta Layout al preventivo"))
        OpenChild(QuoteChild::Layout);
    else if (is("Gestione cartella del preventivo"))
        OpenChild(QuoteChild::Folder);
    else if (is("Nuovo preventivo"))
        NuovoPreventivo();
    else if (is("Modifica"))
        ModificaPreventivo();
    else if (is("Duplica preventivo"))
        DuplicaPreventivo();
    else if (is("Elimina preventivo"))
        EliminaPreventivo();
    else if (is("Disattiva preventivo"))
        CambiaStato(false);
    else if (is("Riattiva preventivo"))
        CambiaStato(true);
    else if (is("Blocca preventivo"))
        CambiaBlocco(true);
    else if (is("Sblocca preventivo"))
        CambiaBlocco(false);
    else if (is("Crea nuova revisione"))
        NuovaRevisione();
    else if (is("Annulla revisione"))
        AnnullaRevisione();
    else if (is("Info supplementari"))
        ShowQuoteInfo(DG_Preventivi);
    else if (is("Copia Id in clipboard"))
        CopiaIdInClipboard();
}

// ---- Windows on the selected quote -----------------------------------------------------------

void TGESTIONE_PREVENTIVI::OpenChild(QuoteChild kind)
{
    // Does nothing when no factory is registered or the list is empty, since the menu may be out
    // of step with the registry.
    if (!hasFactory(kind) || !HasRows())
        return;
    if (kind == QuoteChild::Dettagli && CurrentFlag("flBloccato")) {
        ShowErrorMessage(
            QStringLiteral("Il preventivo è bloccato, non è possibile modificarne la struttura."));
        return;
    }
    // The layout window needs at least one main product, and a main product in first place; both
    // flags come from the list row, so they reflect the lines as of the last read.
    if (kind == QuoteChild::Layout) {
        const QString tail = QStringLiteral("\n\nModificare il dettaglio per poter continuare.");
        if (!CurrentFlag("flOkProdottiPrincipali")) {
            ShowErrorMessage(
                QStringLiteral("Nessun prodotto del preventivo è impostato come principale") +
                tail);
            return;
        }
        if (!CurrentFlag("flOkPrimoProdottoPrincipale")) {
            ShowErrorMessage(QStringLiteral("Il primo prodotto deve essere un \"prodotto "
                                            "principale\", non può essere un accessorio / "
                                            "servizio / documentazione.") +
                             tail);
            return;
        }
    }
    // Every value comes from the current row, so the window opens on what the list showed at the
    // last read, not on a fresh read of the quote.
    QuoteChildRequest request;
    request.idPreventivo = CurrentId();
    request.txNuPreventivo = CurrentText("txNuPreventivo");
    request.txDescOggetto = CurrentText("txDescOggetto");
    request.flBloccato = CurrentFlag("flBloccato");
    request.txDenominazione = CurrentText("txDenominazione");
    request.nuPreventivo = CurrentText("nuPreventivo");
    request.nuAnnoPreventivo = CurrentText("nuAnnoPreventivo");
    request.txNomeFolder = CurrentText("txNomeFolder");
    request.txNomeFilePDF = CurrentText("txNomeFilePDF");
    request.txURLFilePDF = CurrentText("txURLFilePDF");
    request.nuRevisione = CurrentText("nuRevisione").toInt();
    const QString formName = ChildFormName(kind);
    // Only one window per form name. An open layout window is handed the new request by calling
    // its factory again, and its destroyed link is replaced so that closing it reads the list
    // again for the quote it now shows, not the first one.
    if (QWidget *open = FindOpenForm(formName)) {
        // The document window follows the selected quote: its factory starts the open one
        // again. The others are brought back as they are.
        if (kind == QuoteChild::Layout) {
            childWindows().open(kind, m_session, request, formName);
            disconnect(open, &QObject::destroyed, this, nullptr);
            connect(open, &QObject::destroyed, this, [this, id = request.idPreventivo] {
                ChildClosed(id);
            });
        }
        BringFormToFront(open);
        return;
    }
    // A factory may return nullptr, for example when it refuses the quote; nothing is connected
    // then.
    QWidget *child = childWindows().open(kind, m_session, request, formName);
    if (!child)
        return;
    // The lines decide which quotes have main products, the folder files the quote: the row
    // is read again once the window is gone.
    const QString id = request.idPreventivo;
    connect(child, &QObject::destroyed, this, [this, id] { ChildClosed(id); });
    // A modal window is already closed when its factory hands it back: letting it go is
    // what reads the row again.
    if (IsClosedWindow(child))
        child->deleteLater();
}

// The id of the quote the window was opened on becomes the pending id, so the list comes back on
// that row; a not-found id selects the first row with no warning.
void TGESTIONE_PREVENTIVI::ChildClosed(const QString &idPreventivo)
{
    // A header being edited keeps the list as it is; the next read brings the change.
    if (xTipoOp != TGENCurrentOp::coGENNone || DG_Preventivi->dataSet() == nullptr)
        return;
    // Reached only in list mode with the grid still attached, so not during header editing nor
    // once the destructor has detached the grid.
    sLastId = idPreventivo;
    Extract(true);
}

// ---- Operations on the selected quote --------------------------------------------------------

void TGESTIONE_PREVENTIVI::DuplicaPreventivo()
{
    // An empty id means no rows, so nothing is asked.
    const QString id = CurrentId();
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi duplicazione del Preventivo selezionato ?")))
        return;
    // The new quote's id is made here and passed to the copy call, which is how the list can
    // select the copy afterwards.
    const QString newId = NewGuidText();
    Progress::Show(QStringLiteral("Duplicazione preventivo in corso..."), this);
    try {
        runLogged(m_session,
                  QStringLiteral("DuplicaPreventivo"),
                  cloneQuoteCall(id, newId, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore duplicazione preventivo"), QStringLiteral("M06"), e);
        return;
    }
    Progress::Hide();
    sLastId = newId;
    ReselectOrWarn(QStringLiteral("Il Preventivo duplicato"));
}

// Refuses blocked quotes and revisions above 1, then asks for confirmation, and only then works
// out the row to land on.
void TGESTIONE_PREVENTIVI::EliminaPreventivo()
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    if (CurrentFlag("flBloccato")) {
        ShowErrorMessage(QStringLiteral("Impossibile eliminare un preventivo bloccato."));
        return;
    }
    if (CurrentText("nuRevisione").toInt() > 1) {
        ShowErrorMessage(
            QStringLiteral("Impossibile eliminare una revisione, effettuare un annullamento."));
        return;
    }
    if (!AskYesNo(QStringLiteral("Confermi eliminazione definitiva del preventivo selezionato ?")))
        return;
    // The row that takes the deleted one's place: the next, or the one before at the end.
    const int row = DST_GRID_Preventivi.currentRow();
    const int next = row + 1 < DST_GRID_Preventivi.rowCount() ? row + 1 : row - 1;
    const QString nextId =
        next >= 0 && next != row
            ? DST_GRID_Preventivi.value(next, QStringLiteral("idPreventivo")).toString()
            : QString();
    Progress::Show(QStringLiteral("Rimozione preventivo in corso..."), this);
    DataSet answer;
    try {
        answer =
            firstSet(runLogged(m_session,
                               QStringLiteral("EliminaPreventivo"),
                               deleteQuoteCall(id, Shell().administrator, Shell().operatorName)));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore rimozione preventivo"), QStringLiteral("M09"), e);
        return;
    }
    Progress::Hide();
    // A missing answer row is no permission to go on as if the quote were gone.
    if (answer.rowCount() == 0 || answer.value(0, QStringLiteral("flOk")).toInt() == 0) {
        const QString message = answer.rowCount() > 0
                                    ? answer.value(0, QStringLiteral("ErrMess")).toString()
                                    : QStringLiteral("Errore rimozione preventivo (ERR.M09).");
        ShowErrorMessage(message);
        return;
    }
    // The neighbour is selected by id after the read; if it is not visible the first row is
    // selected with no warning, since Extract is called directly rather than through
    // ReselectOrWarn.
    sLastId = nextId;
    Extract(true);
    FocusControl(DG_Preventivi);
}

// Only deactivation is refused for a blocked quote; reactivation is allowed whatever the block.
void TGESTIONE_PREVENTIVI::CambiaStato(bool active)
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    if (!active && CurrentFlag("flBloccato")) {
        ShowErrorMessage(QStringLiteral("Il preventivo è bloccato, non è possibile disattivarlo."));
        return;
    }
    Progress::Show(QStringLiteral("Cambio stato preventivo in corso..."), this);
    try {
        runLogged(m_session,
                  QStringLiteral("CambiaStato"),
                  quoteStateCall(id, active, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore cambio stato preventivo"), QStringLiteral("M01"), e);
        return;
    }
    Progress::Hide();
    sLastId = id;
    ReselectOrWarn(active ? QStringLiteral("Il preventivo riattivato")
                          : QStringLiteral("Il preventivo disattivato"));
}

// Blocks or unblocks the quote, then tells the operator how its expiry is affected, using the
// answer's expiry date when the procedure returns one.
void TGESTIONE_PREVENTIVI::CambiaBlocco(bool block)
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    // The message speaks of the rule the quote had when the operator chose the entry.
    const bool fixedExpiry = CurrentFlag("flScadenzaFissa");
    const int days = CurrentText("nuGGScadDalBlocco").toInt();
    Progress::Show(block ? QStringLiteral("Blocco preventivo in corso...")
                         : QStringLiteral("Sblocco preventivo in corso..."),
                   this);
    DataSet answer;
    try {
        answer = firstSet(runLogged(m_session,
                                    QStringLiteral("CambiaBlocco"),
                                    quoteBlockCall(id, block, Shell().operatorName)));
    } catch (const DbError &e) {
        ShowDbError(block ? QStringLiteral("Errore blocco preventivo")
                          : QStringLiteral("Errore sblocco preventivo"),
                    block ? QStringLiteral("M02") : QStringLiteral("M10"),
                    e);
        return;
    }
    Progress::Hide();
    QDate expiry;
    // The expiry date is taken only when the answer has a row and a dtScadenza column; otherwise
    // an invalid QDate reaches blockedMessage.
    if (answer.rowCount() > 0 && answer.fieldIndex(QStringLiteral("dtScadenza")) >= 0)
        expiry = answer.value(0, QStringLiteral("dtScadenza")).toDateTime().date();
    const QString message =
        block ? blockedMessage(fixedExpiry, days, expiry) : unblockedMessage(fixedExpiry, days);
    // An empty message shows nothing, so both message builders can stay silent for some rules.
    if (!message.isEmpty())
        ShowInfoMessage(message);
    sLastId = id;
    ReselectOrWarn(block ? QStringLiteral("Il preventivo bloccato")
                         : QStringLiteral("Il preventivo sbloccato"));
}

// A revision can only be made from a blocked quote; the new revision's id is made here so the list
// can select it.
void TGESTIONE_PREVENTIVI::NuovaRevisione()
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    if (!CurrentFlag("flBloccato")) {
        ShowErrorMessage(
            QStringLiteral("Per creare una revisione, il preventivo deve essere bloccato."));
        return;
    }
    if (!AskYesNo(
            QStringLiteral("Confermi creazione nuova revisione del preventivo selezionato ?")))
        return;
    const QString newId = NewGuidText();
    Progress::Show(QStringLiteral("Creazione revisione in corso..."), this);
    try {
        runLogged(m_session,
                  QStringLiteral("NuovaRevisione"),
                  quoteRevisionCall(id, newId, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore revisione preventivo"), QStringLiteral("M07"), e);
        return;
    }
    Progress::Hide();
    ShowInfoMessage(QStringLiteral("Revisione effettuata."));
    sLastId = newId;
    ReselectOrWarn(QStringLiteral("La revisione del preventivo"));
}

// The procedure's LastId names the revision left after the undo. With no answer row the pending id
// is empty, the read selects the first row and no warning is shown.
void TGESTIONE_PREVENTIVI::AnnullaRevisione()
{
    const QString id = CurrentId();
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi l'annullamento ? Non sarà più possibile recuperare "
                                 "l'attuale revisione.")))
        return;
    Progress::Show(QStringLiteral("Annullamento revisione in corso..."), this);
    DataSet answer;
    try {
        answer = firstSet(runLogged(m_session,
                                    QStringLiteral("AnnullaRevisione"),
                                    undoQuoteRevisionCall(id, Shell().operatorName)));
    } catch (const DbError &e) {
        ShowDbError(
            QStringLiteral("Errore annullamento revisione preventivo"), QStringLiteral("M08"), e);
        return;
    }
    Progress::Hide();
    ShowInfoMessage(QStringLiteral("Annullamento revisione effettuato."));
    sLastId =
        answer.rowCount() > 0 ? answer.value(0, QStringLiteral("LastId")).toString() : QString();
    ReselectOrWarn(QStringLiteral("La precedente revisione del preventivo"));
}

// The clipboard gets the text quoteIdQueries builds for the current id, not the bare id.
void TGESTIONE_PREVENTIVI::CopiaIdInClipboard()
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    CopyToClipboard(quoteIdQueries(id));
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

// ---- Header page -----------------------------------------------------------------------------

bool TGESTIONE_PREVENTIVI::OpenHeaderRow(const QString &id)
{
    try {
        DST_Preventivo.emplace(EditableResult::fromProcedure(m_session, quoteRowCall(id)));
        return true;
    } catch (const DbError &e) {
        DST_Preventivo.reset();
        ShowDbError(e);
        return false;
    }
}

// The fresh id is used both to read the header row and, in SaveHeader, as the stored idPreventivo;
// the page starts from the remembered fixed-expiry and days defaults.
void TGESTIONE_PREVENTIVI::NuovoPreventivo()
{
    // m_inputId is the id used by SaveHeader, the reread after a failure and the row selected
    // after saving.
    m_inputId = NewGuidText();
    if (!OpenHeaderRow(m_inputId))
        return;
    xTipoOp = TGENCurrentOp::coGENInsert;
    PAN_Input->SetTitle(QStringLiteral("Nuovo Preventivo"));
    PAN_Input->ClearForNew(xNuovoPrevDefaultScadFissa, iNuovoPrevDefaultNuGGScad);
    SetInputMode(true);
    FocusControl(PAN_Input->EF_DescOggetto->Edit());
}

// Blocked quotes are refused before anything is read; the header is then read from the database,
// not taken from the list row.
void TGESTIONE_PREVENTIVI::ModificaPreventivo()
{
    if (!HasRows())
        return;
    if (CurrentFlag("flBloccato")) {
        ShowErrorMessage(QStringLiteral("Il preventivo è bloccato, non è possibile modificarlo."));
        return;
    }
    m_inputId = CurrentId();
    if (!OpenHeaderRow(m_inputId))
        return;
    // A read that succeeds with zero rows means the quote is gone; the list is read again instead
    // of opening an empty page.
    if (DST_Preventivo->rows().rowCount() == 0) {
        // Removed by another workstation since the list was read.
        DST_Preventivo.reset();
        Extract(true);
        return;
    }
    xTipoOp = TGENCurrentOp::coGENModify;
    PAN_Input->SetTitle(QStringLiteral("Modifica Preventivo "));
    // The customer description comes from the list row, since the page shows it alongside the
    // header row's fields.
    PAN_Input->Fill(CurrentText("txDescCliente"), DST_Preventivo->rows());
    SetInputMode(true);
    FocusControl(PAN_Input->EF_DescOggetto->Edit());
}

// Input mode hides the filters, grid and status and floats the header page over them; list mode
// hides the page and brings the customer filter back only when search by customer is on.
void TGESTIONE_PREVENTIVI::SetInputMode(bool input)
{
    PAN_Filters->setVisible(!input);
    PAN_Filters_Cliente->setVisible(!input && PAN_Filters->TS_Find_RicercaPerCliente->isChecked());
    PAN_Grid->setVisible(!input);
    PAN_Status->setVisible(!input && HasRows());
    if (input) {
        // The page takes the window's size within its maximum but never goes below its minimum:
        // with a 1000×800 window, a 600×400 minimum and an 800×600 maximum, it becomes 800×600.
        PAN_Input->resize(PAN_Input->minimumSize().expandedTo(QSize(
            qMin(width(), PAN_Input->maximumWidth()), qMin(height(), PAN_Input->maximumHeight()))));
        CenterPanel(PAN_Input, this, 0);
        PAN_Input->show();
        PAN_Input->raise();
    } else {
        PAN_Input->hide();
    }
}

// The header and its number are one transaction: a quote is never stored without its
// number. After a failure the transaction is undone and the row is read afresh, so that the
// next attempt starts from what the database holds; the page keeps what was typed.
bool TGESTIONE_PREVENTIVI::SaveHeader()
{
    // Decided before the write, because the stage and the messages depend on it.
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    {
        ScopedTransaction transaction(m_session);
        DataSet &row = DST_Preventivo->rows();
        // Records how far the save got, so the error names the step that failed: writing the
        // header, numbering it, or committing.
        enum { Posting, Numbering, Committing } stage = Posting;
        try {
            if (inserting) {
                // An insert whose read found no row gets one appended; the id is set and the
                // number, revision and date are cleared so the numbering call assigns them.
                if (row.rowCount() == 0)
                    row.appendRow();
                row.setValue(0, QStringLiteral("idPreventivo"), m_inputId);
                for (const char *field :
                     {"nuAnnoPreventivo", "nuPreventivo", "nuRevisione", "dtPreventivo"})
                    row.setValue(0, QString::fromLatin1(field), QVariant());
            }
            PAN_Input->Store(row);
            DST_Preventivo->post();
            stage = Numbering;
            if (inserting)
                runLogged(m_session,
                          QStringLiteral("SetNewPreventivo"),
                          newQuoteNumberCall(m_inputId, Shell().operatorName));
            stage = Committing;
            // The commit is the last step in the try, so a throw anywhere before it leaves the
            // transaction uncommitted when it goes out of scope.
            transaction.commit();
            return true;
        } catch (const DbError &e) {
            if (stage == Posting)
                ShowDbError(inserting ? QStringLiteral("Errore creazione nuovo preventivo")
                                      : QStringLiteral("Errore modifica preventivo"),
                            inserting ? QStringLiteral("M03") : QStringLiteral("M04"),
                            e);
            else if (stage == Numbering)
                ShowDbError(QStringLiteral("Errore attribuzione numero e data preventivo"),
                            QStringLiteral("M05"),
                            e);
            else
                ShowDbError(e);
        }
    }
    // Reached only after a failure, once the transaction scope has closed: the row is read again
    // while the page keeps what was typed. If this read fails too, DST_Preventivo is empty and OK
    // does nothing until the page is left.
    OpenHeaderRow(m_inputId);
    return false;
}

// An empty object is refused before anything is written. Only a successful save leaves input mode,
// and a failed one keeps the page open for another attempt.
void TGESTIONE_PREVENTIVI::PB_Ok_InputClick()
{
    if (!DST_Preventivo)
        return;
    if (PAN_Input->ObjectEmpty()) {
        ShowErrorMessage(QStringLiteral("L'oggetto del preventivo è obbligatorio."));
        FocusControl(PAN_Input->EF_DescOggetto->Edit());
        return;
    }
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    if (!SaveHeader())
        return;
    // Only inserts update the defaults. Fixed expiry is always remembered, days only when above 0,
    // and nothing is written when there is no settings file.
    if (inserting) {
        // The rule of this quote is where the next one starts; no days is not worth keeping.
        const QString file = Shell().userSettingsFile;
        xNuovoPrevDefaultScadFissa = PAN_Input->FixedExpiry();
        if (!file.isEmpty())
            IniWriteString(SettingsSection,
                           keyFixedExpiry,
                           xNuovoPrevDefaultScadFissa ? FlagYes : FlagNo,
                           file);
        if (PAN_Input->Days() > 0) {
            iNuovoPrevDefaultNuGGScad = PAN_Input->Days();
            if (!file.isEmpty())
                IniWriteString(
                    SettingsSection, keyDays, QString::number(iNuovoPrevDefaultNuGGScad), file);
        }
    }
    // The page is closed before the list is read again, so the status bar and the warning appear
    // in list mode.
    DST_Preventivo.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    SetInputMode(false);
    sLastId = m_inputId;
    ReselectOrWarn(inserting ? QStringLiteral("Il preventivo inserito")
                             : QStringLiteral("Il preventivo modificato"));
}

// Cancel drops the edited row without writing anything and without reading the list again, since
// nothing changed.
void TGESTIONE_PREVENTIVI::PB_Annulla_InputClick()
{
    SetInputMode(false);
    DST_Preventivo.reset();
    xTipoOp = TGENCurrentOp::coGENNone;
    FocusControl(DG_Preventivi);
}

} // namespace qv
