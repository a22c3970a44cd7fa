#pragma once

// The print-preview window (form VIEW_REPORT): a viewer with the program's own page bar,
// zoom list, PDF export and printing with printer, copies and page range. The calling
// window owns the content: it fills VR_Preview->Engine and shows the report, this window
// only navigates, prints and exports.
//
// Order of calls for a caller:
//   auto *w = new TVIEW_REPORT;              // no owner; frees itself when closed
//   w->ShowWaitPreview(true);
//   w->SetWaitMessage("...");                // as often as wanted
//   w->VR_Preview->Engine->Clear(); ...      // report name, data, sub-reports, parameters
//   w->VR_Preview->Show();                   // false: nothing to show (close the window)
//   w->SetRangePages();
//   w->ShowWaitPreview(false);
//   w->PrepareViewerComands();

#include <QWidget>

#include <SettingsKeys.h>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace qv {

class TVEKViewReport;

class TVIEW_REPORT : public QWidget
{
    Q_OBJECT
public:
    explicit TVIEW_REPORT(QWidget *parent = nullptr);
    ~TVIEW_REPORT() override;

    void ShowWaitPreview(bool show);
    void SetWaitMessage(const QString &message);
    // Takes the page count from the viewer and puts the counter on "1 / N".
    void SetRangePages();
    void PrepareViewerComands();

    int currentPage() const; // the page of the counter (its tag)

    // Page bar.
    QFrame *PAN_Status_Report;
    QToolButton *PB_GoFirst;
    QToolButton *PB_GoPrev;
    QLabel *SF_NuPages;
    QToolButton *PB_GoNext;
    QToolButton *PB_GoLast;
    QComboBox *CB_Zoom;
    QPushButton *PB_CreaPDF;
    QPushButton *PB_Print;
    // Viewer.
    QFrame *PAN_Client;
    TVEKViewReport *VR_Preview;
    // Waiting panel.
    QFrame *PAN_Wait;
    QLabel *SF_Caption;
    // Printer panel.
    QFrame *PAN_PrinterSettings;
    QComboBox *CB_Printers;
    QSpinBox *EF_Copies;
    QRadioButton *RB_PrintPageAll;
    QRadioButton *RB_PrintPageCurrent;
    QRadioButton *RB_PrintPageInterval;
    QSpinBox *EF_PrintPageFrom;
    QSpinBox *EF_PrintPageTo;
    QPushButton *PB_StartPrint;
    QPushButton *PB_CancelPrint;

    int iRptPageTo = 0;
    bool bLastPageKnown = false;
    int iRptPageFrom = 1;
    QString sPathPdfFile = SettingsKey::FrmViewReport_PathSavePdf;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPageBar();
    void buildWaitPanel();
    void buildPrinterPanel();
    void setCounter(int page);
    void afterPageOperation();
    void layoutProgressed(int pages, bool final);
    void setWorking(bool working); // page bar and viewer disabled while a panel is up
    void centerPanels();

    void goFirst();
    void goPrev();
    void goNext();
    void goLast();
    void zoomChosen(int index);
    void exportPdf();
    void openPrinterPanel();
    void cancelPrint();
    void startPrint();
    void checkCopies();
};

} // namespace qv
