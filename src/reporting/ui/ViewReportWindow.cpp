/*
 * Runs the print-preview window around a TVEKViewReport. A page bar above the viewer has a page
 * counter, zoom choice, PDF export and print buttons. Two floating panels, the wait message and
 * the print settings, are children of the window but sit outside its layout; centerPanels keeps
 * them centred. The calling window uses ShowWaitPreview and SetWaitMessage while it prepares the
 * report, and SetRangePages to start the counter. The counter is the window's own state
 * (iRptPageTo, bLastPageKnown and the label's "Tag" property): it is updated after each navigation
 * and from the viewer's layoutProgress signal. While printing or exporting, setWorking disables
 * the bar and the viewer.
 */
#include "ViewReportWindow.h"

#include "DesktopServices.h"
#include "ReportPrinting.h"
#include "VEKCrystalReport.h"
#include "VEKViewReport.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <Messages.h>
#include <Report.h>
#include <Routines.h>
#include <Settings.h>
#include <ShellState.h>
#include <Style.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// Waits, letting the wait window repaint, without taking the operator's clicks.
void pause(int seconds)
{
    // Zero or a negative number of seconds returns at once.
    if (seconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    // Timers and repaints keep running; keyboard and mouse input is not processed by this loop.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

QToolButton *
pageButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon, const QString &hint)
{
    auto *b = NamedControl<QToolButton>(QLatin1String(name), parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QSpinBox *numberEdit(QWidget *parent, const char *name)
{
    auto *e = NamedControl<QSpinBox>(QLatin1String(name), parent);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(64);
    return e;
}

QString userSettingsFile()
{
    return Shell().userSettingsFile;
}

} // namespace

// Qt::Window makes this a top-level window even with a parent. WA_DeleteOnClose deletes it when
// closed, so no pointer to it may be used after that.
TVIEW_REPORT::TVIEW_REPORT(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VIEW_REPORT"));
    setWindowTitle(QStringLiteral("Anteprima di stampa"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // buildPageBar creates PAN_Status_Report, so it must run before the panel is added to the
    // layout.
    buildPageBar();
    layout->addWidget(PAN_Status_Report);

    PAN_Client = new QFrame(this);
    PAN_Client->setObjectName(QStringLiteral("PAN_Client"));
    auto *clientLayout = new QVBoxLayout(PAN_Client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    // VR_Preview creates its own Engine, which the print and export code below drive.
    VR_Preview = new TVEKViewReport(PAN_Client);
    VR_Preview->setObjectName(QStringLiteral("VR_Preview"));
    clientLayout->addWidget(VR_Preview);
    layout->addWidget(PAN_Client, 1);

    // Both panels are created as direct children of the window and are never put in a layout. They
    // are placed by hand and raised when shown.
    buildWaitPanel();
    buildPrinterPanel();
    // The counter shows page 0 until SetRangePages or a page button sets it.
    setCounter(0);
    // Keeps the page total following the background layout; see layoutProgressed.
    connect(VR_Preview, &TVEKViewReport::layoutProgress, this, &TVIEW_REPORT::layoutProgressed);
}

TVIEW_REPORT::~TVIEW_REPORT() = default;

void TVIEW_REPORT::buildPageBar()
{
    PAN_Status_Report = new QFrame(this);
    PAN_Status_Report->setObjectName(QStringLiteral("PAN_Status_Report"));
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
    SF_NuPages = new QLabel(PAN_Status_Report);
    SF_NuPages->setObjectName(QStringLiteral("SF_NuPages"));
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
    CB_Zoom = new QComboBox(PAN_Status_Report);
    CB_Zoom->setObjectName(QStringLiteral("CB_Zoom"));
    // Item 0 maps to viewer zoom 1 (page width) and item 1 to zoom 2 (whole page); see zoomChosen.
    CB_Zoom->addItems({QStringLiteral("Larghezza pagina"), QStringLiteral("Pagina intera")});
    PB_CreaPDF = new QPushButton(QStringLiteral(" Esporta in PDF "), PAN_Status_Report);
    PB_CreaPDF->setObjectName(QStringLiteral("PB_CreaPDF"));
    PB_Print = new QPushButton(QStringLiteral(" Stampa "), PAN_Status_Report);
    PB_Print->setObjectName(QStringLiteral("PB_Print"));

    bar->addWidget(PB_GoFirst);
    bar->addWidget(PB_GoPrev);
    bar->addWidget(SF_NuPages);
    bar->addWidget(PB_GoNext);
    bar->addWidget(PB_GoLast);
    bar->addSpacing(12);
    bar->addWidget(CB_Zoom);
    bar->addStretch(1);
    bar->addWidget(PB_CreaPDF);
    bar->addWidget(PB_Print);

    connect(PB_GoFirst, &QToolButton::clicked, this, &TVIEW_REPORT::goFirst);
    connect(PB_GoPrev, &QToolButton::clicked, this, &TVIEW_REPORT::goPrev);
    connect(PB_GoNext, &QToolButton::clicked, this, &TVIEW_REPORT::goNext);
    connect(PB_GoLast, &QToolButton::clicked, this, &TVIEW_REPORT::goLast);
    connect(CB_Zoom, &QComboBox::currentIndexChanged, this, &TVIEW_REPORT::zoomChosen);
    connect(PB_CreaPDF, &QPushButton::clicked, this, &TVIEW_REPORT::exportPdf);
    connect(PB_Print, &QPushButton::clicked, this, &TVIEW_REPORT::openPrinterPanel);
}

void TVIEW_REPORT::buildWaitPanel()
{
    PAN_Wait = new QFrame(this);
    PAN_Wait->setObjectName(QStringLiteral("PAN_Wait"));
    PAN_Wait->setFrameShape(QFrame::Box);
    PAN_Wait->setAutoFillBackground(true);
    // A fixed size, because no layout sizes this panel; ShowWaitPreview shrinks the whole window
    // to it.
    PAN_Wait->resize(460, 130);
    auto *l = new QVBoxLayout(PAN_Wait);
    SF_Caption = new QLabel(PAN_Wait);
    SF_Caption->setObjectName(QStringLiteral("SF_Caption"));
    SF_Caption->setAlignment(Qt::AlignCenter);
    SF_Caption->setWordWrap(true);
    SF_Caption->setFont(TrebuchetFont(14, true));
    l->addWidget(SF_Caption);
    PAN_Wait->hide();
}

void TVIEW_REPORT::buildPrinterPanel()
{
    PAN_PrinterSettings = new QFrame(this);
    PAN_PrinterSettings->setObjectName(QStringLiteral("PAN_PrinterSettings"));
    PAN_PrinterSettings->setFrameShape(QFrame::Box);
    PAN_PrinterSettings->setAutoFillBackground(true);
    auto *l = new QVBoxLayout(PAN_PrinterSettings);

    auto *title = new QLabel(QStringLiteral("Stampa"), PAN_PrinterSettings);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    l->addWidget(title);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Stampante"), PAN_PrinterSettings), 0, 0);
    CB_Printers = new QComboBox(PAN_PrinterSettings);
    CB_Printers->setObjectName(QStringLiteral("CB_Printers"));
    CB_Printers->setMinimumWidth(260);
    grid->addWidget(CB_Printers, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Numero Di Copie "), PAN_PrinterSettings), 1, 0);
    EF_Copies = numberEdit(PAN_PrinterSettings, "EF_Copies");
    // Zero is let through the edit so that the rule "below 1 becomes 1" applies visibly.
    EF_Copies->setRange(0, 999);
    EF_Copies->setValue(1);
    grid->addWidget(EF_Copies, 1, 1, Qt::AlignLeft);
    l->addLayout(grid);

    auto *pages = new QGroupBox(QStringLiteral(" Pagine da stampare "), PAN_PrinterSettings);
    auto *pl = new QGridLayout(pages);
    RB_PrintPageAll = new QRadioButton(QStringLiteral("&Tutte"), pages);
    RB_PrintPageAll->setObjectName(QStringLiteral("RB_PrintPageAll"));
    RB_PrintPageCurrent = new QRadioButton(QStringLiteral("Pagina &Corrente"), pages);
    RB_PrintPageCurrent->setObjectName(QStringLiteral("RB_PrintPageCurrent"));
    RB_PrintPageInterval = new QRadioButton(QStringLiteral("&Pagine"), pages);
    RB_PrintPageInterval->setObjectName(QStringLiteral("RB_PrintPageInterval"));
    EF_PrintPageFrom = numberEdit(pages, "EF_PrintPageFrom");
    EF_PrintPageTo = numberEdit(pages, "EF_PrintPageTo");
    pl->addWidget(RB_PrintPageAll, 0, 0, 1, 5);
    pl->addWidget(RB_PrintPageCurrent, 1, 0, 1, 5);
    pl->addWidget(RB_PrintPageInterval, 2, 0);
    pl->addWidget(new QLabel(QStringLiteral(":  Da"), pages), 2, 1);
    pl->addWidget(EF_PrintPageFrom, 2, 2);
    pl->addWidget(new QLabel(QStringLiteral("A "), pages), 2, 3);
    pl->addWidget(EF_PrintPageTo, 2, 4);
    pl->setColumnStretch(5, 1);
    l->addWidget(pages);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    PB_StartPrint = new QPushButton(QStringLiteral("Stampa"), PAN_PrinterSettings);
    PB_StartPrint->setObjectName(QStringLiteral("PB_StartPrint"));
    PB_CancelPrint = new QPushButton(QStringLiteral("Annulla"), PAN_PrinterSettings);
    PB_CancelPrint->setObjectName(QStringLiteral("PB_CancelPrint"));
    buttons->addWidget(PB_StartPrint);
    buttons->addWidget(PB_CancelPrint);
    l->addLayout(buttons);

    // With no parent layout, adjustSize gives the panel its natural size before centerPanels
    // places it.
    PAN_PrinterSettings->adjustSize();
    PAN_PrinterSettings->hide();

    // editingFinished needs the focus to leave or Enter to be pressed, so startPrint runs
    // checkCopies again.
    connect(EF_Copies, &QSpinBox::editingFinished, this, &TVIEW_REPORT::checkCopies);
    connect(PB_StartPrint, &QPushButton::clicked, this, &TVIEW_REPORT::startPrint);
    connect(PB_CancelPrint, &QPushButton::clicked, this, &TVIEW_REPORT::cancelPrint);
}

// ---- Calls of the calling window ------------------------------------------------------

void TVIEW_REPORT::ShowWaitPreview(bool show)
{
    // Changing window flags on a visible widget hides it, so the window is hidden first and shown
    // again after the switch.
    hide();
    if (show) {
        setWindowFlag(Qt::FramelessWindowHint, true);
        PAN_Status_Report->hide();
        PAN_Client->hide();
        // Clears the limits set by the full preview so the window can shrink to the panel size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The window shrinks to the waiting panel alone.
        resize(PAN_Wait->size());
        PAN_Wait->move(0, 0);
        PAN_Wait->show();
        PAN_Wait->raise();
        this->show();
        CenterOnWorkArea(this);
    } else {
        setWindowFlag(Qt::FramelessWindowHint, false);
        PAN_Status_Report->show();
        PAN_Client->show();
        PAN_Wait->hide();
        // Uses the window's screen, then the primary screen, then a fixed 1280×800 area when there
        // is no screen at all.
        QScreen *scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect work = scr ? scr->availableGeometry() : QRect(0, 0, 1280, 800);
        // Never narrower than the page bar needs, so its buttons keep their texts.
        const QSize size(
            std::min(std::max(work.width() / 2, PAN_Status_Report->minimumSizeHint().width()),
                     work.width()),
            work.height() * 95 / 100);
        setMinimumSize(size);
        setMaximumSize(work.size());
        resize(size);
        this->show();
        CenterOnWorkArea(this);
    }
    centerPanels();
    // Handles pending paint and layout, but no user input, so the window appears before the
    // caller's next synchronous step.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVIEW_REPORT::SetWaitMessage(const QString &message)
{
    SF_Caption->setText(message);
    // repaint draws at once rather than queuing an update, so the message shows during the
    // caller's work.
    SF_Caption->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVIEW_REPORT::SetRangePages()
{
    // Waits for the first page the viewer is settling before reading the total. That total may
    // still grow while layout runs; layoutProgressed tracks it until it is known.
    VR_Preview->WaitUntilNotBusy();
    iRptPageTo = VR_Preview->GetLastPageNumber(&bLastPageKnown);
    iRptPageFrom = 1;
    VR_Preview->ShowFirstPage();
    VR_Preview->WaitUntilNotBusy();
    // 1 when a page is shown; 0 for a document without pages.
    setCounter(VR_Preview->GetCurrentPageNumber() > 0 ? 1 : 0);
}

void TVIEW_REPORT::PrepareViewerComands()
{
    TVEKViewReport *v = VR_Preview;
    v->DisplayGroupTree = false;
    v->DisplayTabs = false;
    v->DisplayToolbar = false;
    // Of these switches, only DisplayBorder changes the viewer, through the ApplyDisplaySwitches
    // call below.
    v->DisplayBorder = false;
    v->DisplayBackgroundEdge = false;
    v->EnableProgressControl = false;
    v->EnableAnimationCtrl = false;
    v->EnableDrillDown = false;
    v->EnableGroupTree = false;
    v->EnableHelpButton = false;
    v->EnablePopupMenu = false;
    v->EnableSearchControl = false;
    v->EnableSearchExpertButton = false;
    v->EnableSelectExpertButton = false;
    v->EnableCloseButton = false;
    v->EnableRefreshButton = false;
    v->EnableStopButton = false;
    v->EnablePrintButton = false;
    v->EnableExportButton = false;
    v->EnableZoomControl = false;
    v->EnableToolbar = false;
    v->EnableNavigationControls = false;
    v->ShowHints = false;
    v->ApplyDisplaySwitches();
}

// ---- Page bar -------------------------------------------------------------------------

int TVIEW_REPORT::currentPage() const
{
    // The counter's page number lives in the label's "Tag" property. The go handlers set it; it is
    // not read back from the viewer.
    return SF_NuPages->property("Tag").toInt();
}

void TVIEW_REPORT::setCounter(int page)
{
    SF_NuPages->setProperty("Tag", page);
    // For example "3 / 12": the counter page and the total laid out so far.
    SF_NuPages->setText(QStringLiteral("%1 / %2").arg(page).arg(iRptPageTo));
}

// While the rest of the document is laid out the counter follows the page count, so it
// is right even when the caller did not visit the last page.
void TVIEW_REPORT::layoutProgressed(int pages, bool final)
{
    // Once the total is known, further signals are ignored (openPrinterPanel and
    // afterPageOperation can set it first).
    if (bLastPageKnown)
        return;
    iRptPageTo = pages;
    bLastPageKnown = final;
    setCounter(currentPage());
}

void TVIEW_REPORT::afterPageOperation()
{
    VR_Preview->WaitUntilNotBusy();
    bool known = false;
    const int last = VR_Preview->GetLastPageNumber(&known);
    // Until the total is known it only grows, so a smaller intermediate count never lowers it.
    if (known || last > iRptPageTo) {
        iRptPageTo = last;
        bLastPageKnown = known;
    }
}

void TVIEW_REPORT::goFirst()
{
    VR_Preview->ShowFirstPage();
    afterPageOperation();
    setCounter(1);
}

void TVIEW_REPORT::goLast()
{
    VR_Preview->ShowLastPage();
    afterPageOperation();
    // ShowLastPage stays busy until the document is final, so after afterPageOperation the total,
    // and therefore this page, is the real last one.
    setCounter(iRptPageTo);
}

void TVIEW_REPORT::goNext()
{
    VR_Preview->ShowNextPage();
    afterPageOperation();
    // The counter advances only below the total. This matches the viewer, which stays on the last
    // page of a finished document.
    if (currentPage() < iRptPageTo)
        setCounter(currentPage() + 1);
}

void TVIEW_REPORT::goPrev()
{
    VR_Preview->ShowPreviousPage();
    afterPageOperation();
    if (currentPage() > 1)
        setCounter(currentPage() - 1);
}

void TVIEW_REPORT::zoomChosen(int index)
{
    VR_Preview->Zoom(index == 1 ? 2 : 1);
    // Zoom sets no page request, so this returns at once unless a request is still pending.
    VR_Preview->WaitUntilNotBusy();
}

// ---- Export ---------------------------------------------------------------------------

void TVIEW_REPORT::exportPdf()
{
    const QString settings = userSettingsFile();
    // Takes the folder from the user settings under sPathPdfFile. It falls back to the program
    // folder when there is no settings file or no stored value.
    QString folder = settings.isEmpty()
                         ? ProgramFolder()
                         : IniReadString(SettingsSection, sPathPdfFile, ProgramFolder(), settings);
    QString path = AskSaveFileName(
        this, QStringLiteral("Esporta in PDF"), folder, QStringLiteral("Documento PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const QFileInfo chosen(path);
    folder = chosen.absolutePath();
    // The chosen folder is remembered for the next export, but only when there is a settings file.
    if (!settings.isEmpty())
        IniWriteString(SettingsSection, sPathPdfFile, folder, settings);
    // Adds .pdf only when the name has no extension: "Report" becomes "Report.pdf", while
    // "Report.txt" stays as it is.
    if (chosen.suffix().isEmpty())
        path += QStringLiteral(".pdf");

    SF_Caption->setText(QStringLiteral("Esportazione \"") + FileTitle(path) +
                        QStringLiteral("\" in corso..."));
    PAN_Wait->show();
    PAN_Wait->raise();
    centerPanels();
    setWorking(true);
    // Lets the wait panel paint before the synchronous export starts; clicks are not taken
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QString error;
    const bool ok = ExportReportToPdf(VR_Preview, path, &error);
    if (!ok) {
        PAN_Wait->hide();
        setWorking(false);
        // An empty text means the failure was already shown to the operator (a missing report
        // file).
        if (!error.isEmpty())
            ShowErrorMessage(error);
        return;
    }

    Progress::Show(QStringLiteral("Apertura cartella destinazione in corso..."), nullptr, 100);
    PAN_Wait->hide();
    setWorking(false);
    ShowFileInFolder(path);
    // Gives the operator time to read each progress message before the next step;
    // Shell().pauseSeconds of 0 or less means no wait.
    pause(Shell().pauseSeconds);
    Progress::Show(QStringLiteral("Visualizzazione PDF in corso..."), nullptr, 100);
    OpenDocument(path);
    pause(Shell().pauseSeconds);
    Progress::Hide();
}

// ---- Printing -------------------------------------------------------------------------

void TVIEW_REPORT::openPrinterPanel()
{
    CB_Printers->clear();
    CB_Printers->addItems(PrinterNames());
    const int current = CB_Printers->findText(DefaultPrinterName());
    // If the default printer is not listed, the first one is selected. An empty list leaves no
    // selection and empty text, which startPrint passes on as the default printer.
    CB_Printers->setCurrentIndex(current >= 0 ? current : 0);

    VR_Preview->WaitUntilNotBusy();
    bool known = false;
    int last = VR_Preview->GetLastPageNumber(&known);
    if (!known && VR_Preview->document()) {
        // The range fields need the real last page.
        VR_Preview->document()->layoutAll();
        last = VR_Preview->GetLastPageNumber(&known);
    }
    iRptPageTo = last;
    bLastPageKnown = known;
    setCounter(currentPage());

    // At least 1, so the spin box ranges stay valid for a document without pages.
    const int maximum = std::max(last, 1);
    EF_PrintPageFrom->setRange(1, maximum);
    EF_PrintPageTo->setRange(1, maximum);
    // "From" starts at the counter's page and is never below 1.
    EF_PrintPageFrom->setValue(std::max(currentPage(), 1));
    EF_PrintPageTo->setValue(maximum);
    RB_PrintPageAll->setChecked(true);
    EF_Copies->setValue(1);

    // The bar and the viewer are disabled while the panel is open. The panel is a direct child of
    // the window, so it stays usable.
    setWorking(true);
    PAN_PrinterSettings->show();
    PAN_PrinterSettings->raise();
    centerPanels();
    FocusControl(CB_Printers);
}

void TVIEW_REPORT::cancelPrint()
{
    PAN_PrinterSettings->hide();
    setWorking(false);
}

void TVIEW_REPORT::checkCopies()
{
    // A copy count below 1 is raised to 1.
    if (EF_Copies->value() < 1)
        EF_Copies->setValue(1);
}

void TVIEW_REPORT::startPrint()
{
    checkCopies();
    // The range is checked only when "Pagine" is chosen; the other choices ignore the two fields.
    if (RB_PrintPageInterval->isChecked() && EF_PrintPageFrom->value() > EF_PrintPageTo->value()) {
        ShowErrorMessage(QStringLiteral("Intervallo errato."));
        FocusControl(EF_PrintPageFrom);
        return;
    }

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Disables the whole window, panels included, until printing and the redisplay below are done.
    setEnabled(false);
    PAN_PrinterSettings->hide();

    int from = 1;
    int to = 0; // to the last page
    if (RB_PrintPageCurrent->isChecked()) {
        // The page on the counter, at least 1.
        from = to = std::max(currentPage(), 1);
    } else if (RB_PrintPageInterval->isChecked()) {
        from = EF_PrintPageFrom->value();
        to = EF_PrintPageTo->value();
    }
    const int copies = EF_Copies->value();
    // Empty when no printer is listed; CreatePrinter then looks for the default printer and
    // returns nullptr when there is none.
    const QString printerName = CB_Printers->currentText();

    QString error;
    bool ok = false;
    std::unique_ptr<QPrinter> printer = CreatePrinter(printerName);
    if (!printer)
        error = printerName.isEmpty()
                    ? QStringLiteral("Nessuna stampante disponibile.")
                    : QStringLiteral("Stampante non trovata: %1").arg(printerName);
    else if (!VR_Preview->document())
        error = QStringLiteral("Nessun report da stampare.");
    else
        ok = PrintReportPages(*VR_Preview->document(), *printer, from, to, copies, &error);
    printer.reset();

    QApplication::restoreOverrideCursor();
    // The report is run once more for the screen, on the page the operator was reading.
    const int page = currentPage();
    // Start runs with the viewer mode only, so the report is not printed or exported again. The
    // saved mode is restored afterwards.
    TVEKCrystalReport *engine = VR_Preview->Engine;
    const TVEKModes mode = engine->Mode;
    engine->Mode = mvVEKViewer;
    if (VR_Preview->Show() && page > 0) {
        // The new document starts the viewer at page 0, so it is moved back to the counter's page.
        VR_Preview->ShowNthPage(page);
        VR_Preview->WaitUntilNotBusy();
    }
    engine->Mode = mode;
    setEnabled(true);
    setWorking(false);
    if (!ok)
        ShowErrorMessage(error);
}

// ---- Layout ---------------------------------------------------------------------------

void TVIEW_REPORT::setWorking(bool working)
{
    // The two floating panels are not inside these widgets, so they stay enabled.
    PAN_Status_Report->setEnabled(!working);
    PAN_Client->setEnabled(!working);
}

void TVIEW_REPORT::centerPanels()
{
    // Both panels are centred whether visible or not, so either one is already in place when it is
    // shown.
    CenterPanel(PAN_Wait, this, 0);
    CenterPanel(PAN_PrinterSettings, this, 0);
}

void TVIEW_REPORT::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the floating panels centred as the window changes size.
    centerPanels();
}

} // namespace qv
