/*
 * Lists the quote layouts in a grid with the chosen layout's sample picture beneath, and on
 * selection gathers the quote's data sets and composes them into a report viewer beside the list,
 * with page navigation, zoom, PDF export and the quote folder. The constructor builds the three
 * areas and calls LoadLayouts; PB_Select_LayoutClick then remembers the choice, fills m_sets
 * through GatherDocument and builds a fresh VR_Preview through PreviewReportLayout. The later
 * handlers share m_sets, VR_Preview and iRptPageTo: navigation, zoom and export return at once
 * without a viewer, and the folder button does nothing without m_sets. Long steps show the waiting
 * panel and disable both panes through SetWorking, letting only non-input events through.
 */
#include "QuoteLayoutWindow.h"

#include "QuoteFolderWindow.h"
#include "QuoteLayoutCalls.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <DbError.h>
#include <DebugLog.h>
#include <DesktopServices.h>
#include <EditableResult.h>
#include <Messages.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <StoredPicture.h>
#include <Style.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// className tags the debug log entries and error details; keyLayout is the settings key under
// which the chosen idLayout is kept from one session to the next.
const QString className = QStringLiteral("TLAYOUT_PREVENTIVO");
const QString keyLayout = QStringLiteral("FrmLayOut_idLay");

// Builds one of the four page-bar buttons with a standard style icon and a flat auto-raise look;
// the name makes it findable by object name.
QToolButton *
pageButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *b = NamedControl<QToolButton>(QLatin1String(name), parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// The text of one field of a grid row; used for the idLayout, txCodLayout and txNomeReport of the
// current row.
QString text(const DataSet &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toString();
}

} // namespace

// ---- Sample picture ----------------------------------------------------------------------

TLayoutSampleBox::TLayoutSampleBox(QWidget *parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setMinimumSize(120, 120);
    // With the Ignored policy the label does not grow to its pixmap's size, so the layout alone
    // sets the box size and fit scales the picture into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setFrameShape(QFrame::StyledPanel);
}

void TLayoutSampleBox::SetPicture(const QImage &picture)
{
    m_picture = picture;
    fit();
}

void TLayoutSampleBox::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void TLayoutSampleBox::fit()
{
    // fit always rescales the kept original rather than the shown pixmap, so shrinking and then
    // enlarging the box loses no quality.
    if (m_picture.isNull()) {
        clear();
        return;
    }
    // For example, an 800x400 picture in a 200x200 contents rect is shown at 200x100, centred by
    // the alignment.
    const QSize room = contentsRect().size();
    // Before the box is laid out its rect can be empty; the old pixmap then stays until a resize
    // brings room and calls fit again.
    if (room.isEmpty())
        return;
    setPixmap(
        QPixmap::fromImage(m_picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// ---- The window ----------------------------------------------------------------------------

TLAYOUT_PREVENTIVO::TLAYOUT_PREVENTIVO(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("LAYOUT_PREVENTIVO"));
    setWindowTitle(QStringLiteral("Layout del preventivo"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Choice page on the left, preview on the right; since children cannot collapse, neither pane
    // can be dragged away to nothing.
    SPL_Layout = NamedControl<QSplitter>(QStringLiteral("SPL_Layout"), Qt::Horizontal, this);
    SPL_Layout->setChildrenCollapsible(false);
    layout->addWidget(SPL_Layout);
    buildChoicePage();
    buildPreview();
    buildWaitPanel();

    // LoadLayouts runs after all three build steps, since it uses DG_Layouts, IMG_Layout and
    // PB_Select_Layout.
    LoadLayouts();
}

TLAYOUT_PREVENTIVO::~TLAYOUT_PREVENTIVO()
{
    // The grid was given the address of DST_GRID_Layouts; detaching it here matters because that
    // member is destroyed before QWidget deletes the child grid.
    DG_Layouts->SetDataSet(nullptr);
}

void TLAYOUT_PREVENTIVO::buildChoicePage()
{
    PAN_Layouts = NamedControl<QFrame>(QStringLiteral("PAN_Layouts"), SPL_Layout);
    auto *l = new QVBoxLayout(PAN_Layouts);
    auto *title = new QLabel(QStringLiteral("Scegliere il layout del documento"), PAN_Layouts);
    title->setFont(TrebuchetFont(12, true));
    l->addWidget(title);

    // The list above its sample, so that both keep their width once the document takes
    // half of the window.
    auto *choice = new QVBoxLayout;
    DG_Layouts = NamedControl<TVEKGrid>(QStringLiteral("DG_Layouts"), PAN_Layouts);
    DG_Layouts->SetRowSelect(true);
    DG_Layouts->ShowStandardMenu = false;
    DG_Layouts->setMinimumHeight(110);
    // The grid takes one share of the height and the sample picture three.
    choice->addWidget(DG_Layouts, 1);
    IMG_Layout = NamedControl<TLayoutSampleBox>(QStringLiteral("IMG_Layout"), PAN_Layouts);
    choice->addWidget(IMG_Layout, 3);
    l->addLayout(choice, 1);

    auto *buttons = new QHBoxLayout;
    PB_Select_Layout = NamedControl<QPushButton>(
        QStringLiteral("PB_Select_Layout"), QStringLiteral("Seleziona Layout"), PAN_Layouts);
    PB_Gestione_FolderPrev = NamedControl<QPushButton>(QStringLiteral("PB_Gestione_FolderPrev"),
                                                       QStringLiteral("Cartella preventivo"),
                                                       PAN_Layouts);
    PB_SaveJPG = NamedControl<QPushButton>(
        QStringLiteral("PB_SaveJPG"), QStringLiteral("save jpg clipb"), PAN_Layouts);
    buttons->addWidget(PB_Select_Layout);
    buttons->addWidget(PB_Gestione_FolderPrev);
    buttons->addStretch(1);
    buttons->addWidget(PB_SaveJPG);
    l->addLayout(buttons);
    PB_Gestione_FolderPrev->hide();
    // The button that stores a clipboard picture as a layout's sample is shown only to
    // administrators.
    PB_SaveJPG->setVisible(Shell().administrator);

    // The view's current row is copied into DST_GRID_Layouts before the picture is refreshed,
    // since DG_LayoutsRowChanged reads the data set's current row, not the view's.
    connect(DG_Layouts->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    DST_GRID_Layouts.setCurrentRow(current.row());
                DG_LayoutsRowChanged();
            });
    connect(PB_Select_Layout, &QPushButton::clicked, this, [this] { PB_Select_LayoutClick(); });
    connect(PB_Gestione_FolderPrev, &QPushButton::clicked, this, [this] {
        PB_Gestione_FolderPrevClick();
    });
    connect(PB_SaveJPG, &QPushButton::clicked, this, [this] { PB_SaveJPGClick(); });
}

void TLAYOUT_PREVENTIVO::buildPreview()
{
    PAN_Preview = NamedControl<QFrame>(QStringLiteral("PAN_Preview"), SPL_Layout);
    auto *l = new QVBoxLayout(PAN_Preview);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    PAN_Status_Report = NamedControl<QFrame>(QStringLiteral("PAN_Status_Report"), PAN_Preview);
    PAN_Status_Report->setFrameShape(QFrame::StyledPanel);
    auto *bar = new QHBoxLayout(PAN_Status_Report);
    bar->setContentsMargins(6, 3, 6, 3);
    PB_GoFirst = pageButton(PAN_Status_Report,
                            "PB_GoFirst",
                            QStyle::SP_MediaSkipBackward,
                            QStringLiteral(" Vai alla prima pagina "));
    PB_GoPrev = pageButton(PAN_Status_Report,
                           "PB_GoPrev",
                           QStyle::SP_MediaSeekBackward,
                           QStringLiteral(" Vai alla pagina precedente "));
    SF_NuPages = NamedControl<QLabel>(QStringLiteral("SF_NuPages"), PAN_Status_Report);
    SF_NuPages->setAlignment(Qt::AlignCenter);
    SF_NuPages->setMinimumWidth(80);
    PB_GoNext = pageButton(PAN_Status_Report,
                           "PB_GoNext",
                           QStyle::SP_MediaSeekForward,
                           QStringLiteral(" Vai alla pagina successiva "));
    PB_GoLast = pageButton(PAN_Status_Report,
                           "PB_GoLast",
                           QStyle::SP_MediaSkipForward,
                           QStringLiteral(" Vai all'ultima pagina "));
    CB_Zoom = NamedControl<QComboBox>(QStringLiteral("CB_Zoom"), PAN_Status_Report);
    CB_Zoom->addItems({QStringLiteral("Larghezza pagina"), QStringLiteral("Pagina intera")});
    PB_CreaPDF = NamedControl<QPushButton>(
        QStringLiteral("PB_CreaPDF"), QStringLiteral(" Esporta in PDF "), PAN_Status_Report);
    bar->addWidget(PB_GoFirst);
    bar->addWidget(PB_GoPrev);
    bar->addWidget(SF_NuPages);
    bar->addWidget(PB_GoNext);
    bar->addWidget(PB_GoLast);
    bar->addSpacing(12);
    bar->addWidget(CB_Zoom);
    bar->addStretch(1);
    bar->addWidget(PB_CreaPDF);
    l->addWidget(PAN_Status_Report);

    PAN_Client = NamedControl<QFrame>(QStringLiteral("PAN_Client"), PAN_Preview);
    auto *client = new QVBoxLayout(PAN_Client);
    client->setContentsMargins(0, 0, 0, 0);
    l->addWidget(PAN_Client, 1);

    // The preview and its page bar stay hidden until the first composition; with iRptPageTo still
    // 0 the counter reads "0 / 0".
    PAN_Status_Report->hide();
    PAN_Preview->hide();
    SetCounter(0);

    connect(PB_GoFirst, &QToolButton::clicked, this, [this] { PB_GoFirstClick(); });
    connect(PB_GoPrev, &QToolButton::clicked, this, [this] { PB_GoPrevClick(); });
    connect(PB_GoNext, &QToolButton::clicked, this, [this] { PB_GoNextClick(); });
    connect(PB_GoLast, &QToolButton::clicked, this, [this] { PB_GoLastClick(); });
    // Index 0 is page width and index 1 whole page; CB_ZoomChange turns them into viewer zoom 1
    // and 2.
    connect(CB_Zoom, &QComboBox::currentIndexChanged, this, [this](int i) { CB_ZoomChange(i); });
    connect(PB_CreaPDF, &QPushButton::clicked, this, [this] { PB_CreaPDFClick(); });
}

void TLAYOUT_PREVENTIVO::buildWaitPanel()
{
    // A direct child of the window and not of any layout, so it floats over both panes; it is
    // centred on each ShowWait and each resize.
    PAN_Wait = NamedControl<QFrame>(QStringLiteral("PAN_Wait"), this);
    PAN_Wait->setFrameShape(QFrame::Box);
    PAN_Wait->setAutoFillBackground(true);
    PAN_Wait->resize(520, 130);
    auto *l = new QVBoxLayout(PAN_Wait);
    SF_Caption = NamedControl<QLabel>(QStringLiteral("SF_Caption"), PAN_Wait);
    SF_Caption->setAlignment(Qt::AlignCenter);
    SF_Caption->setWordWrap(true);
    SF_Caption->setFont(TrebuchetFont(14, true));
    l->addWidget(SF_Caption);
    PAN_Wait->hide();
}

// ---- Start and the layouts -----------------------------------------------------------------

void TLAYOUT_PREVENTIVO::Start(const QString &sIdPreventivoLista,
                               const QString &sNuPreventivoLista,
                               const QString &sDescOggettoLista)
{
    sIdPreventivo = sIdPreventivoLista;
    sDescPreventivo = sDescOggettoLista;
    setWindowTitle(QStringLiteral("Layout del preventivo n° ") + sNuPreventivoLista +
                   QStringLiteral(" : \"") + sDescOggettoLista + u'"');
    // Started again for another quote, the document of the previous one must not stay
    // where its export or its folder could be mistaken for this quote's.
    DiscardViewer();
    // With m_sets empty the folder button does nothing until the next composition; iRptPageTo is
    // zeroed before SetCounter so the counter reads "0 / 0".
    m_sets.reset();
    iRptPageTo = 0;
    SetCounter(0);
    PAN_Status_Report->hide();
    PAN_Preview->hide();
    PB_Gestione_FolderPrev->hide();
}

void TLAYOUT_PREVENTIVO::LoadLayouts()
{
    // The grid lets go of the old data set before DST_GRID_Layouts is replaced.
    DG_Layouts->SetDataSet(nullptr);
    QList<quotes::QuoteLayout> layouts;
    try {
        const QDateTime start =
            DebugLogStatement(className,
                              QStringLiteral("LoadLayouts"),
                              ProcCall(QStringLiteral("EstraiLayouts")).execText());
        layouts = quotes::ReadQuoteLayouts(m_session);
        DebugLogTiming(start, className, QStringLiteral("LoadLayouts"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco layout"), QStringLiteral("V01"), e);
        // After a database error the grid gets an empty list, so LayoutRowFor returns -1 and the
        // select button is disabled.
        layouts.clear();
    }
    DST_GRID_Layouts = LayoutRows(layouts);
    DG_Layouts->SetDataSet(&DST_GRID_Layouts);
    DG_Layouts->SortedColumns = {QStringLiteral("txDescLayout"), QStringLiteral("*STOP*")};
    DG_Layouts->PaintSortedColumnsEx();

    // Without a user settings file the saved id is empty and LayoutRowFor falls back to the first
    // row.
    const QString settings = Shell().userSettingsFile;
    const QString saved = settings.isEmpty()
                              ? QString()
                              : IniReadString(SettingsSection, keyLayout, QString(), settings);
    const int row = LayoutRowFor(DST_GRID_Layouts, saved);
    if (row >= 0)
        DG_Layouts->GotoRow(row);
    // Called directly so the picture matches whatever row is current, including the empty case
    // where the box is cleared.
    DG_LayoutsRowChanged();
    PB_Select_Layout->setEnabled(row >= 0);
}

void TLAYOUT_PREVENTIVO::DG_LayoutsRowChanged()
{
    const int row = DST_GRID_Layouts.currentRow();
    // A missing or empty imgLayout gives a null image, which clears the box; DecodeStoredPicture
    // only ever gets non-empty bytes.
    const QByteArray bytes =
        row < 0 ? QByteArray()
                : DST_GRID_Layouts.value(row, QStringLiteral("imgLayout")).toByteArray();
    IMG_Layout->SetPicture(bytes.isEmpty() ? QImage() : DecodeStoredPicture(bytes));
}

// ---- Composing ---------------------------------------------------------------------------

void TLAYOUT_PREVENTIVO::PB_Select_LayoutClick()
{
    const int row = DST_GRID_Layouts.currentRow();
    // Nothing happens without a current layout row or before Start has given a quote id.
    if (row < 0 || sIdPreventivo.isEmpty())
        return;
    const QString settings = Shell().userSettingsFile;
    // The choice is remembered before composing, so it is kept even when gathering fails.
    if (!settings.isEmpty())
        IniWriteString(
            SettingsSection, keyLayout, text(DST_GRID_Layouts, row, "idLayout"), settings);
    const QString layoutCode = text(DST_GRID_Layouts, row, "txCodLayout");
    const QString reportName = text(DST_GRID_Layouts, row, "txNomeReport");

    // The folder button is shown again only after both gathering and preview have run; a failed
    // gather returns with it hidden.
    PB_Gestione_FolderPrev->hide();
    if (!GatherDocument(layoutCode))
        return;
    PreviewReportLayout(layoutCode, reportName);
    PB_Gestione_FolderPrev->show();
    Progress::Hide();
}

bool TLAYOUT_PREVENTIVO::GatherDocument(const QString &layoutCode)
{
    // Old data and viewer are dropped first, so after a failed gather m_sets is empty and the
    // folder button does nothing.
    m_sets.reset();
    DiscardViewer();
    PAN_Status_Report->hide();
    SetWorking(true);
    // The three procedure texts are joined with "; " only for the debug log; GatherQuoteDocument
    // does the actual reads.
    const QString statements =
        QStringList{ProcCall(QStringLiteral("EstraiDettagliPreventivoAll"),
                             {ProcArg::id(sIdPreventivo), ProcArg::text(layoutCode)})
                        .execText(),
                    ProcCall(QStringLiteral("EstraiCoverPreventivo"), {ProcArg::id(sIdPreventivo)})
                        .execText(),
                    ProcCall(QStringLiteral("EstraiDettagliPreventivoRiepilogo"),
                             {ProcArg::id(sIdPreventivo)})
                        .execText()}
            .join(QStringLiteral("; "));
    const QDateTime start =
        DebugLogStatement(className, QStringLiteral("EstraiLayOut"), statements);
    try {
        m_sets = quotes::GatherQuoteDocument(
            m_session, sIdPreventivo, layoutCode, [this](quotes::GatherStep step) {
                // Each gather step shows its caption; after the cover, summary and picture steps
                // the window also waits pauseSeconds, for example 2 seconds give 2000 ms.
                ShowWait(quotes::GatherStepCaption(step));
                if (step == quotes::GatherStep::Cover || step == quotes::GatherStep::Summary ||
                    step == quotes::GatherStep::Pictures)
                    Pause(Shell().pauseSeconds * 1000);
            });
    } catch (const DbError &e) {
        // On failure the wait panel and the disabled panes are restored here, since
        // PreviewReportLayout will not run to do it.
        m_sets.reset();
        PAN_Wait->hide();
        SetWorking(false);
        ShowDbError(e);
        return false;
    }
    DebugLogTiming(start, className, QStringLiteral("EstraiLayOut"));
    return true;
}

void TLAYOUT_PREVENTIVO::PreviewReportLayout(const QString &layoutCode, const QString &reportName)
{
    const QDateTime start = QDateTime::currentDateTime();
    ShowWait(QStringLiteral("Preparazione del modulo di stampa in anteprima..."));
    DiscardViewer();
    PAN_Status_Report->hide();
    SetWorking(true);
    // The split is set only at the first composition, so later drags by the operator are kept; a
    // splitter 1001 pixels wide gets 500 and 501.
    if (!m_previewSized) {
        // The document takes half of the window from its first composition on.
        m_previewSized = true;
        PAN_Preview->show();
        const int total = SPL_Layout->width();
        SPL_Layout->setSizes({total / 2, total - total / 2});
    }
    PAN_Preview->show();

    // A new viewer is made for each composition inside PAN_Client; DiscardViewer above has already
    // disposed of the previous one.
    VR_Preview = new TVEKViewReport(PAN_Client);
    VR_Preview->setObjectName(QStringLiteral("VR_Preview"));
    PAN_Client->layout()->addWidget(VR_Preview);
    // Every built-in viewer control is switched off, because the window's own page bar and zoom
    // box take their place; ApplyDisplaySwitches puts the settings into effect.
    VR_Preview->DisplayToolbar = false;
    VR_Preview->EnableToolbar = false;
    VR_Preview->DisplayBorder = true;
    VR_Preview->DisplayGroupTree = true;
    VR_Preview->EnableGroupTree = true;
    VR_Preview->EnableZoomControl = false;
    VR_Preview->EnableProgressControl = false;
    VR_Preview->EnableAnimationCtrl = false;
    VR_Preview->EnableDrillDown = false;
    VR_Preview->EnableHelpButton = false;
    VR_Preview->EnablePopupMenu = false;
    VR_Preview->EnableSearchControl = false;
    VR_Preview->EnableSearchExpertButton = false;
    VR_Preview->EnableSelectExpertButton = false;
    VR_Preview->EnableCloseButton = false;
    VR_Preview->EnableRefreshButton = false;
    VR_Preview->EnableStopButton = false;
    VR_Preview->EnablePrintButton = false;
    VR_Preview->EnableExportButton = false;
    VR_Preview->EnableNavigationControls = false;
    VR_Preview->DisplayTabs = false;
    VR_Preview->DisplayBackgroundEdge = false;
    VR_Preview->ShowHints = false;
    VR_Preview->ApplyDisplaySwitches();
    VR_Preview->show();

    QString pathError;
    const QString reportPath = LayoutReportPath(reportName, &pathError);
    // A refused report name shows its reason and leaves the new viewer empty; the navigation
    // handlers still find a viewer but it has no pages.
    if (reportPath.isEmpty()) {
        PAN_Wait->hide();
        ShowErrorMessage(pathError);
    } else if (m_sets) {
        const quotes::QuoteLayoutReport report =
            quotes::LayoutReportFor(*m_sets, layoutCode, reportName);
        TVEKCrystalReport *engine = VR_Preview->Engine;
        engine->Clear();
        engine->ReportName = reportPath;
        engine->ReportWithData = false;
        engine->Recordset = report.mainRows;
        for (const auto &[name, rows] : report.subReports)
            engine->AddSubReport(name, rows);
        ShowWait(QStringLiteral(
            "Preparazione iniziale terminata, inizia la creazione della stampa finale..."));
        if (VR_Preview->Show()) {
            // The page count once, from the last page.
            VR_Preview->ShowLastPage();
            VR_Preview->WaitUntilNotBusy();
            iRptPageTo = std::max(VR_Preview->GetLastPageNumber(), 1);
            VR_Preview->ShowFirstPage();
            VR_Preview->WaitUntilNotBusy();
            SetCounter(1);
            PAN_Status_Report->show();
        } else if (!engine->ErrorShown()) {
            PAN_Wait->hide();
            ShowErrorMessage(engine->ErrorText());
        }
    }

    // Whatever happened above, the window is left usable.
    VR_Preview->Zoom(2);
    {
        const QSignalBlocker quiet(CB_Zoom);
        CB_Zoom->setCurrentIndex(1);
    }
    ShowWait(QStringLiteral("Layout del preventivo terminato !"));
    Pause(Shell().pauseSeconds * 1000);
    PAN_Wait->hide();
    SetWorking(false);
    DebugLogTiming(start, className, QStringLiteral("PreviewReportLayout"));
}

void TLAYOUT_PREVENTIVO::DiscardViewer()
{
    // The viewer is hidden at once and deleted later by the event loop; clearing VR_Preview makes
    // the page, zoom and export handlers return early until a new viewer exists.
    if (VR_Preview) {
        VR_Preview->hide();
        VR_Preview->deleteLater();
        VR_Preview = nullptr;
    }
}

// ---- Page bar ----------------------------------------------------------------------------

int TLAYOUT_PREVENTIVO::CurrentPage() const
{
    // The current page lives in the counter label's "Tag" property; SetCounter is its only writer.
    return SF_NuPages->property("Tag").toInt();
}

void TLAYOUT_PREVENTIVO::SetCounter(int page)
{
    SF_NuPages->setProperty("Tag", page);
    SF_NuPages->setText(QStringLiteral("%1 / %2").arg(page).arg(iRptPageTo));
}

void TLAYOUT_PREVENTIVO::PB_GoFirstClick()
{
    if (!VR_Preview)
        return;
    VR_Preview->ShowFirstPage();
    VR_Preview->WaitUntilNotBusy();
    SetCounter(1);
}

void TLAYOUT_PREVENTIVO::PB_GoLastClick()
{
    if (!VR_Preview)
        return;
    VR_Preview->ShowLastPage();
    VR_Preview->WaitUntilNotBusy();
    SetCounter(iRptPageTo);
}

void TLAYOUT_PREVENTIVO::PB_GoNextClick()
{
    // The counter is moved by the window, not read from the viewer, and kept within 1..iRptPageTo:
    // on page 3 of 3, Next leaves "3 / 3".
    if (!VR_Preview)
        return;
    VR_Preview->ShowNextPage();
    VR_Preview->WaitUntilNotBusy();
    if (CurrentPage() < iRptPageTo)
        SetCounter(CurrentPage() + 1);
}

void TLAYOUT_PREVENTIVO::PB_GoPrevClick()
{
    if (!VR_Preview)
        return;
    VR_Preview->ShowPreviousPage();
    VR_Preview->WaitUntilNotBusy();
    if (CurrentPage() > 1)
        SetCounter(CurrentPage() - 1);
}

void TLAYOUT_PREVENTIVO::CB_ZoomChange(int index)
{
    if (!VR_Preview)
        return;
    // Index 1 (whole page) gives zoom 2; any other index gives 1.
    VR_Preview->Zoom(index == 1 ? 2 : 1);
    VR_Preview->WaitUntilNotBusy();
}

// ---- Export and folder -------------------------------------------------------------------

void TLAYOUT_PREVENTIVO::PB_CreaPDFClick()
{
    // Export needs a viewer holding a composed document.
    if (!VR_Preview || !VR_Preview->document())
        return;
    const QString settings = Shell().userSettingsFile;
    // The dialog opens in the folder last exported to, or the program folder without a saved one
    // or a settings file.
    const QString folder =
        settings.isEmpty()
            ? ProgramFolder()
            : IniReadString(SettingsSection, sPathPdfFile, ProgramFolder(), settings);
    const QString chosen = AskSaveFileName(
        this, QStringLiteral("Esporta in PDF"), folder, QStringLiteral("Documento PDF (*.pdf)"));
    if (chosen.isEmpty())
        return;
    if (!settings.isEmpty())
        IniWriteString(SettingsSection, sPathPdfFile, QFileInfo(chosen).absolutePath(), settings);
    // For example, "offerta" becomes "offerta.pdf".
    const QString path = PdfPathFor(chosen);

    ShowWait(QStringLiteral("Esportazione \"") + FileTitle(path) +
             QStringLiteral("\" in corso..."));
    SetWorking(true);
    QString error;
    const bool ok = ExportReportToPdf(VR_Preview, path, &error);
    PAN_Wait->hide();
    SetWorking(false);
    if (!ok) {
        // A failure without error text returns silently.
        if (!error.isEmpty())
            ShowErrorMessage(error);
        return;
    }
    // After a successful export the file is shown in its folder and, half of pauseSeconds later,
    // opened.
    ShowFileInFolder(path);
    Pause(Shell().pauseSeconds * 500);
    OpenDocument(path);
}

void TLAYOUT_PREVENTIVO::PB_Gestione_FolderPrevClick()
{
    if (!m_sets)
        return;
    const QString gaps = quotes::QuoteDocumentGaps(*m_sets);
    // A quote with gaps is refused, and the folder window does not open.
    if (!gaps.isEmpty()) {
        ShowErrorMessage(IncompleteQuoteMessage(gaps), MessagePosition::LeftOfCentre, 1.01, 1.2);
        return;
    }
    QuoteFolderContext context;
    // The export captures the current viewer as a QPointer; if a later composition deletes it, the
    // folder's export reports that there is no document instead of using the new one.
    context.exportPdf = [viewer = VR_Preview](const QString &path, QString *errorText) {
        if (!viewer || !viewer->document()) {
            if (errorText)
                *errorText = QStringLiteral("Nessun documento composto da esportare.");
            return false;
        }
        return ExportReportToPdf(viewer, path, errorText);
    };
    context.quoteBlocked = [this] {
        bAggiornaPreventivo = true;
    };
    // The folder window gets the quote as read from the first row of the composed cover.
    ShowQuoteFolder(m_session, FolderRequestFromCover(m_sets->cover), context, this);
}

// ---- Sample picture ----------------------------------------------------------------------

void TLAYOUT_PREVENTIVO::PB_SaveJPGClick()
{
    const int row = DST_GRID_Layouts.currentRow();
    if (row < 0)
        return;
    QImage picture;
    // Without a picture on the clipboard nothing is shown or stored.
    if (!PasteImage(picture) || picture.isNull()) {
        ShowErrorMessage(QStringLiteral("Negli appunti non c'è un'immagine."));
        return;
    }
    // The new picture is shown at once and the previous one kept so a failed save can put it back.
    const QImage previous = IMG_Layout->Picture();
    IMG_Layout->SetPicture(picture);
    const StoredPicture stored = StoredPictureFromImage(picture);
    const ProcCall call = layoutRowCall(text(DST_GRID_Layouts, row, "idLayout"));
    try {
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("SaveImgLayout"), call.execText());
        // The layout row is read, its imgLayout set and posted, then the transaction committed; a
        // DbError skips the commit and restores the old picture.
        ScopedTransaction transaction(m_session);
        EditableResult layout = EditableResult::fromProcedure(m_session, call);
        layout.rows().setValue(0, QStringLiteral("imgLayout"), stored.bytes);
        layout.post();
        transaction.commit();
        DebugLogTiming(start, className, QStringLiteral("SaveImgLayout"));
    } catch (const DbError &e) {
        IMG_Layout->SetPicture(previous);
        ShowErrorMessage(QStringLiteral("Errore save img_layout.") + NewLines(2) + u'(' +
                         DbErrorDetail(e, className).trimmed() + u')');
        return;
    }
    // The grid's copy is updated only after the commit, so returning to this row shows the stored
    // picture without reloading the list.
    DST_GRID_Layouts.setValue(row, QStringLiteral("imgLayout"), stored.bytes);
}

// ---- Waiting and layout ------------------------------------------------------------------

void TLAYOUT_PREVENTIVO::ShowWait(const QString &caption)
{
    SF_Caption->setText(caption);
    PAN_Wait->show();
    PAN_Wait->raise();
    CenterPanel(PAN_Wait, this, 0);
    emit waitCaptionShown(caption);
    // The forced repaint and the event pass excluding user input make the caption appear during
    // blocking work without taking the operator's clicks.
    SF_Caption->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TLAYOUT_PREVENTIVO::SetWorking(bool working)
{
    PAN_Layouts->setEnabled(!working);
    PAN_Preview->setEnabled(!working);
}

// Waits with the display alive, without taking the operator's clicks.
void TLAYOUT_PREVENTIVO::Pause(int milliseconds)
{
    // A pauseSeconds of 0 therefore gives no wait at all.
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TLAYOUT_PREVENTIVO::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window is sized only on its first show; later shows keep the operator's size.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(
        this,
        {.width = 0.9, .height = 0.95, .minWidth = 0.7, .minHeight = 0.7, .withinScreen = true});
}

void TLAYOUT_PREVENTIVO::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the waiting panel centred whenever the window changes size.
    CenterPanel(PAN_Wait, this, 0);
}

} // namespace qv
