/*
 * Manages the price lists of one product. The window holds a filter bar, a grid of lists with a
 * count and a legend, and three overlays laid over it: an input panel, the sheet-values page and
 * the parts page. Start stores the product and calls EstraiElencoGrid, which reads the lists,
 * keeps the sort and description width, applies the filters and reselects the id left in sLastId.
 * Each operation stores in sLastId the list to select next, sets bChanges when data changed, and
 * reloads. A false return from EstraiElencoGrid means that list is hidden by the filters and leads
 * to WarnHidden. On close, bChanges makes the open product list reselect the product.
 */
#include "PriceListWindow.h"

#include "PriceListCalls.h"
#include "PriceListGrid.h"
#include "PriceListInputPanel.h"
#include "PriceListPages.h"
#include "PriceListPictures.h"
#include "ProductsWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

const QString className = QStringLiteral("TPRODOTTO_LISTINO");
const QColor accent(55, 110, 161);
// Keys in the user settings file under which the two filter checkboxes are remembered, as "SI" or
// "NO".
const QString keyUsedInPrev = QStringLiteral("FrmProdListino_UsedInPrev");
const QString keyIncludiCancellati = QStringLiteral("FrmProdListino_IncludiCancellati");
// WarnHidden appends this to "Il listino " and the word for the operation.
const QString notVisibleTail = QStringLiteral(" non è visibile con i filtri applicati.\n\n"
                                              "Cambiare le impostazioni.");

} // namespace

TPRODOTTO_LISTINO::TPRODOTTO_LISTINO(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PRODOTTO_LISTINO"));
    setWindowTitle(QStringLiteral("Listino del prodotto"));
    // The window is destroyed when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 480);

    // ---- Filters
    PAN_Filters = NamedControl<QFrame>(QStringLiteral("PAN_Filters"), this);
    EF_Find_DescListino = MakeLabelEdit(QStringLiteral("EF_Find_DescListino"),
                                        QStringLiteral("Cerca descrizione"),
                                        200,
                                        PAN_Filters);
    RG_Find_DescListino =
        new TRadioGroup(QStringLiteral("RG_Find_DescListino"),
                        QString(),
                        {QStringLiteral("contiene"), QStringLiteral("inizia con")},
                        PAN_Filters);
    // Index 0 is "contiene". ApplyFilter treats index 1 as starts-with.
    RG_Find_DescListino->SetItemIndex(0);
    EF_Find_CodListino = MakeLabelEdit(
        QStringLiteral("EF_Find_CodListino"), QStringLiteral("Cerca codice"), 200, PAN_Filters);
    CK_Find_UsedInPrev = NamedControl<QCheckBox>(QStringLiteral("CK_Find_UsedInPrev"),
                                                 QStringLiteral("Utilizzati in preventivi"),
                                                 PAN_Filters);
    CK_Find_IncludiCancellati = NamedControl<QCheckBox>(QStringLiteral("CK_Find_IncludiCancellati"),
                                                        QStringLiteral("Includi non attivi"),
                                                        PAN_Filters);
    FitCaption(EF_Find_DescListino, 220);
    FitCaption(EF_Find_CodListino, 140);
    auto *filters = new QHBoxLayout(PAN_Filters);
    filters->setContentsMargins(4, 2, 4, 2);
    filters->addWidget(EF_Find_DescListino);
    filters->addWidget(RG_Find_DescListino);
    filters->addWidget(EF_Find_CodListino);
    auto *checks = new QVBoxLayout;
    checks->addWidget(CK_Find_UsedInPrev);
    checks->addWidget(CK_Find_IncludiCancellati);
    filters->addLayout(checks);
    filters->addStretch();

    PAN_Separator = NamedControl<QFrame>(QStringLiteral("PAN_Separator"), this);
    PAN_Separator->setFrameShape(QFrame::HLine);

    // ---- Grid with its legend and count
    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Listini = NamedControl<TVEKGrid>(QStringLiteral("DG_Listini"), PAN_Grid);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Grid);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(SF_Status);
    gridLayout->addWidget(DG_Listini, 1);
    gridLayout->addWidget(PriceListLegend(PAN_Grid));

    // The input panel and the two pages are children outside the layout. resizeEvent places them,
    // and they stay hidden until an operation shows one.
    PAN_Input = new PriceListInputPanel(session, this);
    PAN_Input->hide();

    PAN_DatiSchede = new PriceListSheetsPage(session, this);
    PAN_DatiSchede->hide();
    PAN_DatiParti = new PriceListPartsPage(session, this);
    PAN_DatiParti->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Separator);
    layout->addWidget(PAN_Grid, 1);

    DG_Listini->SetRowSelect(true);
    DG_Listini->Sortable = true;
    SetPriceListMenuLook(DG_Listini);
    // Cell and picture drawing both read the current values of DST_Listini.
    DG_Listini->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawPriceListCell(DST_Listini, cell);
    };
    DG_Listini->OnDrawImageCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawPriceListImageCell(DST_Listini, cell);
    };
    DG_Listini->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ListiniBeforePopUpMenu();
    };
    DG_Listini->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ListiniUserMenuSelect();
    };

    // Filters are reapplied on each keystroke and radio click. ApplyFilter ignores them until the
    // grid has data.
    connect(EF_Find_DescListino->Edit(), &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(EF_Find_CodListino->Edit(), &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    RG_Find_DescListino->OnClick = [this] {
        ApplyFilter();
    };
    // Checkbox clicks also save the filter settings.
    connect(CK_Find_UsedInPrev, &QCheckBox::clicked, this, [this] { CK_FindClick(); });
    connect(CK_Find_IncludiCancellati, &QCheckBox::clicked, this, [this] { CK_FindClick(); });
    connect(PAN_Input, &PriceListInputPanel::Saved, this, &TPRODOTTO_LISTINO::InputSaved);
    connect(PAN_Input, &PriceListInputPanel::Cancelled, this, &TPRODOTTO_LISTINO::InputCancelled);
    connect(PAN_DatiSchede, &PriceListSheetsPage::Closed, this, &TPRODOTTO_LISTINO::PageClosed);
    connect(PAN_DatiParti, &PriceListPartsPage::Closed, this, &TPRODOTTO_LISTINO::PageClosed);

    // The checkbox states are restored once the boxes exist and before any data is loaded.
    LoadFilterSettings();
}

TPRODOTTO_LISTINO::~TPRODOTTO_LISTINO()
{
    DG_Listini->SetDataSet(nullptr);
}

void TPRODOTTO_LISTINO::Start(const QString &sIdProdottoLista,
                              const QString &sDescProdottoLista,
                              bool bProdDocumentazione)
{
    sIdProdotto = sIdProdottoLista;
    sDescProdotto = sDescProdottoLista;
    bDocumentazione = bProdDocumentazione;
    m_started = true;
    setWindowTitle(QStringLiteral("Listino del prodotto: \"") + sDescProdotto +
                   QStringLiteral("\""));
    // The input panel gets the product before any list is created or modified.
    PAN_Input->SetProduct(sIdProdotto, bDocumentazione);
    EstraiElencoGrid();
}

void TPRODOTTO_LISTINO::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing and first focus happen only on the first show.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The window takes 60% of the document area's width and 80% of its height.
    SizeInDocumentArea(this, {.width = 0.6, .height = 0.8});
    FocusControl(EF_Find_DescListino->Edit());
}

void TPRODOTTO_LISTINO::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize area = size();
    // The input panel is centred at 85% of the window with 7.5% on each side: a 1000 by 600 window
    // gives a panel at (75, 45) sized 850 by 510. The pages cover all but a 4-pixel border.
    PAN_Input->setGeometry(
        QRect(QPoint(qRound(area.width() * 0.075), qRound(area.height() * 0.075)),
              QSize(qRound(area.width() * 0.85), qRound(area.height() * 0.85))));
    PAN_DatiSchede->setGeometry(rect().adjusted(4, 4, -4, -4));
    PAN_DatiParti->setGeometry(rect().adjusted(4, 4, -4, -4));
}

void TPRODOTTO_LISTINO::closeEvent(QCloseEvent *event)
{
    // The product list shows when a product's lists were last touched.
    if (bChanges) {
        // This runs only when a product list form is open. bChanges is reset so that a second
        // close event does not repeat the refresh.
        if (auto *list = qobject_cast<TGESTIONE_PRODOTTI *>(
                FindOpenForm(QStringLiteral("GESTIONE_PRODOTTI"))))
            list->ReselectAndExtract(sIdProdotto);
        bChanges = false;
    }
    event->accept();
}

// ---- Filters ---------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::LoadFilterSettings()
{
    const QString file = Shell().userSettingsFile;
    // Without a settings file the fallback decides. Otherwise the text read is trimmed and
    // upper-cased, and only "SI" checks the box, so any other value unchecks it.
    auto read = [&file](const QString &key, const QString &fallback) {
        if (file.isEmpty())
            return fallback == QLatin1String("SI");
        return IniReadString(SettingsSection, key, fallback, file).trimmed().toUpper() ==
               QLatin1String("SI");
    };
    // Defaults: "Utilizzati in preventivi" off and "Includi non attivi" on.
    CK_Find_UsedInPrev->setChecked(read(keyUsedInPrev, QStringLiteral("NO")));
    CK_Find_IncludiCancellati->setChecked(read(keyIncludiCancellati, QStringLiteral("SI")));
}

void TPRODOTTO_LISTINO::SaveFilterSettings() const
{
    const QString file = Shell().userSettingsFile;
    // Nothing is written when the user has no settings file.
    if (file.isEmpty())
        return;
    auto yesNo = [](bool on) {
        return on ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    IniWriteString(SettingsSection, keyUsedInPrev, yesNo(CK_Find_UsedInPrev->isChecked()), file);
    IniWriteString(
        SettingsSection, keyIncludiCancellati, yesNo(CK_Find_IncludiCancellati->isChecked()), file);
}

void TPRODOTTO_LISTINO::CK_FindClick()
{
    // The setting is saved even before any data is loaded, when filtering is skipped.
    SaveFilterSettings();
    if (!DG_Listini->HasOpenDataSet())
        return;
    ApplyFilter();
    // Focus returns to the description search after a checkbox click.
    FocusControl(EF_Find_DescListino->Edit());
}

void TPRODOTTO_LISTINO::ApplyFilter()
{
    if (!DG_Listini->HasOpenDataSet())
        return;
    PriceListFilter filter;
    filter.description = EF_Find_DescListino->Text();
    filter.descriptionStartsWith = RG_Find_DescListino->ItemIndex() == 1;
    filter.code = EF_Find_CodListino->Text();
    filter.usedInQuotes = CK_Find_UsedInPrev->isChecked();
    filter.includeInactive = CK_Find_IncludiCancellati->isChecked();
    // The current list's id is read before filtering. It is restored if the list still passes;
    // otherwise the first row is selected.
    const QString id = CurrentId();
    DST_Listini.setFilter(PriceListRowFilter(filter));
    DG_Listini->Refresh();
    if (HasRows())
        DG_Listini->GotoRow(!id.isEmpty() && DST_Listini.locate(QStringLiteral("idProdListino"), id)
                                ? DST_Listini.currentRow()
                                : 0);
    // The count shown is of the rows left after filtering.
    SF_Status->setText(PriceListCountText(DST_Listini.rowCount()));
}

// ---- List ------------------------------------------------------------------------------------

bool TPRODOTTO_LISTINO::EstraiElencoGrid()
{
    // visible turns false only when a list was asked for in sLastId and is not among the filtered
    // rows. Callers then call WarnHidden.
    bool visible = true;
    Progress::ShowWait();
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    // The sort text and description column width are taken from the old grid so the reload looks
    // the same; -1 means there are none.
    const bool wasOpen = DG_Listini->HasOpenDataSet();
    const QString sort = wasOpen ? DST_Listini.sortText() : QString();
    const int descColumn =
        wasOpen ? DG_Listini->ColumnByFieldName(QStringLiteral("txDescListino")) : -1;
    const int descWidth = descColumn >= 0 ? DG_Listini->columnWidth(descColumn) : -1;
    // sLastId is used once: it is taken here and cleared, so later reloads do not reselect it.
    const QString pending = sLastId;
    sLastId.clear();
    DataSet rows;
    try {
        const ProcCall call = priceListsCall(sIdProdotto);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EstraiElencoGrid"), call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EstraiElencoGrid"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco listini"), QStringLiteral("H12"), e);
        // A read failure shows the error and returns true, so callers add no hidden-list warning.
        // The old rows stay, while the pending id is already cleared.
        return visible;
    }
    // The grid is unbound before DST_Listini is replaced. The new rows are then copied into a
    // fresh data set with the same fields.
    DG_Listini->SetDataSet(nullptr);
    DST_Listini = DataSet();
    CopyDataSetStructure(DST_Listini, rows);
    CopyDataSetRows(rows, DST_Listini, false);
    if (!sort.isEmpty())
        DST_Listini.setSort(sort);
    ShowPriceListGrid(DG_Listini, DST_Listini, bDocumentazione);
    // ApplyFilter already keeps the previous selection or goes to row 0. A pending id then
    // overrides that choice.
    ApplyFilter();
    if (HasRows()) {
        if (!pending.isEmpty()) {
            if (DST_Listini.locate(QStringLiteral("idProdListino"), pending)) {
                DG_Listini->GotoRow(DST_Listini.currentRow());
            } else {
                visible = false;
                DG_Listini->GotoRow(0);
            }
        }
        // The saved width is reapplied only when there are rows and the column still exists.
        if (descWidth > 0) {
            const int column = DG_Listini->ColumnByFieldName(QStringLiteral("txDescListino"));
            if (column >= 0)
                DG_Listini->setColumnWidth(column, descWidth);
        }
    } else if (!pending.isEmpty()) {
        // An id was pending but no row passes the filters, so it counts as hidden too.
        visible = false;
    }
    return visible;
}

QString TPRODOTTO_LISTINO::CurrentId() const
{
    // Empty when the filtered grid has no rows.
    return HasRows() ? DST_Listini.fieldValue(QStringLiteral("idProdListino")).toString()
                     : QString();
}

void TPRODOTTO_LISTINO::WarnHidden(const QString &what)
{
    ShowWarningMessage(QStringLiteral("Il listino ") + what + notVisibleTail);
}

// ---- Menu ------------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::DG_ListiniBeforePopUpMenu()
{
    // The menu is rebuilt on each right click from the current row's flags.
    TVEKGridMenu *menu = DG_Listini->GridMenu;
    menu->Clear();
    DG_Listini->UserMenu.clear();
    const QList<QPixmap> &pictures = PriceListPictures();
    auto entry = [&](const QString &caption, int picture = -1) {
        AddGridMenuEntry(menu, caption, Qt::black, picture, &pictures);
    };
    entry(QStringLiteral("Nuovo listino"));
    if (HasRows()) {
        entry(QStringLiteral("Modifica"));
        entry(QStringLiteral("Duplica listino"));
        menu->AppendSeparator();
        // The sheet and quantity entries appear only when the row's flSchedeProdotto or
        // flQtaPartiProdotto is non-zero. They are drawn in the accent colour with their pictures.
        if (DST_Listini.fieldValue(QStringLiteral("flSchedeProdotto")).toInt() != 0) {
            AddGridMenuEntry(menu,
                             QStringLiteral("Gestione valori delle schede del prodotto"),
                             accent,
                             PicSchedeValorizzate,
                             &pictures,
                             true);
            menu->AppendSeparator();
        }
        if (DST_Listini.fieldValue(QStringLiteral("flQtaPartiProdotto")).toInt() != 0) {
            AddGridMenuEntry(menu,
                             QStringLiteral("Gestione quantità presenti nei sottoparagrafi del "
                                            "prodotto"),
                             accent,
                             PicQuantitaVariate,
                             &pictures,
                             true);
            menu->AppendSeparator();
        }
        // A row with a null dtCanc offers deactivation; one with a date offers reactivation.
        entry(DST_Listini.fieldValue(QStringLiteral("dtCanc")).isNull()
                  ? QStringLiteral("Disattiva listino")
                  : QStringLiteral("Riattiva listino"));
        menu->AppendSeparator();
        entry(QStringLiteral("Elimina listino"));
        menu->AppendSeparator();
        entry(QStringLiteral("Info supplementari"), PicInformazioni);
        // Developer mode adds a red entry that copies the queries built for the list's id.
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Listini->SetPopUpMenu();
}

void TPRODOTTO_LISTINO::DG_ListiniUserMenuSelect()
{
    TVEKGridMenu *node = DG_Listini->GridMenuSelected();
    if (!node)
        return;
    const QString caption = node->Caption;
    // Captions are compared exactly with the texts added in DG_ListiniBeforePopUpMenu, so changing
    // one text means changing both.
    auto is = [&caption](const char *text) {
        return caption == QString::fromUtf8(text);
    };
    // Only "Nuovo listino" works without a row. Every other choice returns when the grid is empty.
    if (is("Nuovo listino"))
        NuovoListino();
    else if (!HasRows())
        return;
    else if (is("Modifica"))
        ModificaListino();
    else if (is("Duplica listino"))
        DuplicaListino();
    else if (is("Gestione valori delle schede del prodotto"))
        GestioneSchede();
    else if (is("Gestione quantità presenti nei sottoparagrafi del prodotto"))
        GestioneQuantita();
    else if (is("Disattiva listino"))
        CambiaStato(false);
    else if (is("Riattiva listino"))
        CambiaStato(true);
    else if (is("Elimina listino"))
        EliminaListino();
    else if (is("Info supplementari"))
        ShowPriceListInfo(DG_Listini, bDocumentazione);
    else if (is("Copia Id in clipboard"))
        CopiaIdInClipboard();
}

// ---- Operations on the selected list ---------------------------------------------------------

void TPRODOTTO_LISTINO::DuplicaListino()
{
    const QString id = CurrentId();
    // Needs a selected list and the user's confirmation.
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi duplicazione del listino selezionato ?")))
        return;
    // The duplicate's id is made here, so the reload can select it through sLastId.
    const QString newId = NewGuidText();
    Progress::Show(QStringLiteral("Duplicazione listino in corso..."), this);
    try {
        const ProcCall call = clonePriceListCall(id, newId, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("DuplicaListino"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("DuplicaListino"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore duplicazione listino"), QStringLiteral("H05"), e);
        return;
    }
    Progress::Hide();
    bChanges = true;
    sLastId = newId;
    // false means the filters hide the duplicate.
    if (!EstraiElencoGrid())
        WarnHidden(QStringLiteral("duplicato"));
}

void TPRODOTTO_LISTINO::CambiaStato(bool active)
{
    const QString id = CurrentId();
    Progress::Show(QStringLiteral("Cambio stato listino in corso..."), this);
    try {
        // active true reactivates the list and false deactivates it. The same list is asked for
        // again after the reload.
        const ProcCall call = priceListStateCall(id, active, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("CambiaStato"), call.execText());
        m_session.call(call);
        DebugLogTiming(start, className, QStringLiteral("CambiaStato"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore cambio stato listino"), QStringLiteral("H01"), e);
        return;
    }
    Progress::Hide();
    bChanges = true;
    sLastId = id;
    if (!EstraiElencoGrid())
        WarnHidden(active ? QStringLiteral("riattivato") : QStringLiteral("disattivato"));
}

void TPRODOTTO_LISTINO::EliminaListino()
{
    const QString id = CurrentId();
    if (!AskYesNo(QStringLiteral("Confermi eliminazione definitiva del listino selezionato ?")))
        return;
    // The row that takes the deleted one's place, in the order shown: the next, or the one
    // before at the end, or none when it was the only one.
    const int row = DST_Listini.currentRow();
    // With 5 rows, deleting row 2 selects row 3 and deleting row 4 selects row 3. With a single
    // row, next is -1 and no id is kept.
    const int next = row + 1 < DST_Listini.rowCount() ? row + 1 : row - 1;
    const QString nextId = next >= 0 && next != row
                               ? DST_Listini.value(next, QStringLiteral("idProdListino")).toString()
                               : QString();
    Progress::Show(QStringLiteral("Rimozione listino in corso..."), this);
    DataSet answer;
    try {
        const ProcCall call = deletePriceListCall(id, Shell().administrator, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EliminaListino"), call.execText());
        answer = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EliminaListino"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore rimozione listino"), QStringLiteral("H10"), e);
        return;
    }
    Progress::Hide();
    // A missing answer row is no permission to go on as if the list were gone.
    if (answer.rowCount() == 0 || answer.value(0, QStringLiteral("flOk")).toInt() == 0) {
        // The server's ErrMess is shown when there is an answer row; a fixed message is shown
        // otherwise.
        ShowErrorMessage(answer.rowCount() > 0
                             ? answer.value(0, QStringLiteral("ErrMess")).toString()
                             : QStringLiteral("Errore rimozione listino (ERR.H10)."));
        return;
    }
    bChanges = true;
    // The neighbour chosen above is selected after the reload. With none, the reload keeps
    // ApplyFilter's own choice, and no hidden warning is given for a deletion.
    sLastId = nextId;
    EstraiElencoGrid();
}

void TPRODOTTO_LISTINO::CopiaIdInClipboard()
{
    // Copies the text PriceListIdQueries builds for the current list.
    CopyToClipboard(PriceListIdQueries(CurrentId()));
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

void TPRODOTTO_LISTINO::GestioneSchede()
{
    const QString id = CurrentId();
    // The list is remembered so PageClosed can reselect it after a save. If Open fails, the list
    // page stays as it is.
    sLastId = id;
    if (!PAN_DatiSchede->Open(
            sIdProdotto, id, DST_Listini.fieldValue(QStringLiteral("txDescListino")).toString()))
        return;
    // The list part is hidden, not merely covered, and the page is then shown on top.
    HideListPage();
    PAN_DatiSchede->show();
    PAN_DatiSchede->raise();
}

void TPRODOTTO_LISTINO::GestioneQuantita()
{
    const QString id = CurrentId();
    // Same flow as GestioneSchede, with the product description also passed to the parts page.
    sLastId = id;
    if (!PAN_DatiParti->Open(sIdProdotto,
                             sDescProdotto,
                             id,
                             DST_Listini.fieldValue(QStringLiteral("txDescListino")).toString()))
        return;
    HideListPage();
    PAN_DatiParti->show();
    PAN_DatiParti->raise();
}

void TPRODOTTO_LISTINO::PageClosed(bool changed)
{
    ShowListPage();
    // After a save the lists are read again and the list stored when the page opened is
    // reselected. Otherwise that id is dropped so no later reload picks it up.
    if (changed) {
        bChanges = true;
        EstraiElencoGrid();
    } else {
        sLastId.clear();
    }
    FocusControl(DG_Listini);
}

// ---- Input panel -----------------------------------------------------------------------------

void TPRODOTTO_LISTINO::NuovoListino()
{
    // Nothing changes when the panel does not start.
    if (!PAN_Input->StartNew())
        return;
    xTipoOp = TGENCurrentOp::coGENInsert;
    // The id the panel holds for the new list is remembered. InputSaved replaces it with the id
    // actually saved.
    sLastId = PAN_Input->ListId();
    ShowInputPanel();
}

void TPRODOTTO_LISTINO::ModificaListino()
{
    const QString id = CurrentId();
    if (!PAN_Input->StartExisting(id)) {
        // Gone meanwhile: the list shows what is left.
        EstraiElencoGrid();
        return;
    }
    // xTipoOp records the operation under way until the panel reports Saved or Cancelled.
    xTipoOp = TGENCurrentOp::coGENModify;
    sLastId = id;
    ShowInputPanel();
}

void TPRODOTTO_LISTINO::ShowInputPanel()
{
    HideListPage();
    PAN_Input->show();
    PAN_Input->raise();
    // Focus goes straight to the code field.
    FocusControl(PAN_Input->EF_CodListino->Edit());
}

void TPRODOTTO_LISTINO::InputSaved(const QString &idProdListino, bool wasNew)
{
    xTipoOp = TGENCurrentOp::coGENNone;
    bChanges = true;
    ShowListPage();
    sLastId = idProdListino;
    // The saved list is asked for in the reload. wasNew picks the word used if the filters hide
    // it.
    if (!EstraiElencoGrid())
        WarnHidden(wasNew ? QStringLiteral("inserito") : QStringLiteral("modificato"));
    FocusControl(DG_Listini);
}

void TPRODOTTO_LISTINO::InputCancelled()
{
    xTipoOp = TGENCurrentOp::coGENNone;
    // Cancelling drops the pending id, so the grid keeps its selection.
    sLastId.clear();
    ShowListPage();
    FocusControl(DG_Listini);
}

// ---- Pages -----------------------------------------------------------------------------------

void TPRODOTTO_LISTINO::HideListPage()
{
    // Only the list part is hidden here; callers show the overlay they need.
    PAN_Filters->hide();
    PAN_Separator->hide();
    PAN_Grid->hide();
}

void TPRODOTTO_LISTINO::ShowListPage()
{
    // Every overlay is hidden before the list part comes back, and any progress indicator is
    // hidden too.
    PAN_Input->hide();
    PAN_DatiSchede->hide();
    PAN_DatiParti->hide();
    PAN_Filters->show();
    PAN_Separator->show();
    PAN_Grid->show();
    Progress::Hide();
}

} // namespace qv
