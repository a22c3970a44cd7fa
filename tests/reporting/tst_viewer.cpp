// The print-preview window, the page viewer and the report component, offscreen: a small
// report of one page per row is shown, paged, printed into a PDF printer and exported.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <DesktopServices.h>
#include <MessageRecorder.h>
#include <Messages.h>
#include <Report.h>
#include <ReportPrinting.h>
#include <Routines.h>
#include <Settings.h>
#include <ShellState.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <ViewReportWindow.h>
#include <optional>

using namespace qv;

namespace {

constexpr int RowCount = 6;

// One page per row: the row's text in the body, the page number in the footer, and the
// title parameter above.
const char *const PagedReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="viewer">
  <page size="A4" margins="15"/>
  <parameter name="Titolo" type="string">Senza titolo</parameter>
  <band kind="page-header" height="12">
    <formula x="0" y="0" w="150" h="8">?Titolo</formula>
  </band>
  <band kind="detail" height="40" page-break-after="1">
    <field x="0" y="0" w="120" h="10" size="14" field="txRiga"/>
  </band>
  <band kind="page-footer" height="10">
    <pagenumber x="0" y="0" w="80" h="6"/>
  </band>
</report>
)";

// Builds the report's data: an integer column nuRiga and a string column txRiga holding rows 1 to
// RowCount, so row 3 carries 3 and "Riga 3". The printed and exported texts are matched against
// these strings.
DataSet pagedRows()
{
    // Local helper, so each FieldDef can be built in one expression inside the DataSet initializer
    // list.
    auto field = [](const char *name, FieldType type) {
        FieldDef f;
        f.name = QLatin1String(name);
        f.type = type;
        return f;
    };
    DataSet rows({field("nuRiga", FieldType::Integer), field("txRiga", FieldType::String)});
    for (int i = 1; i <= RowCount; ++i)
        rows.appendRow({i, QStringLiteral("Riga %1").arg(i)});
    return rows;
}

// Runs an external tool and returns its standard output decoded as UTF-8. A run that does not
// finish within sixty seconds, or that exits with a nonzero code, gives an empty string, which the
// two PDF readers below turn into -1 or an empty page list.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Page count of a PDF as a real reader sees it; -1 when it cannot be read.
int pdfPages(const QString &path)
{
    // pdfinfo prints "Pages: N" on a line of its own; MultilineOption lets ^ match at the start of
    // any line, so the count is found wherever it sits in the output.
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    // No match, including the empty string from a failed run, gives -1, so a comparison with an
    // expected count fails rather than matching a zero.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of each page of a PDF.
QStringList pdfPageTexts(const QString &path)
{
    // The "-" argument makes pdftotext write to standard output, with a form feed after each page.
    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Splitting on form feeds leaves a blank entry after the last feed: "A\fB\f" gives "A", "B"
    // and "", and the blank tail is dropped below so the list size equals the page count. An empty
    // output ends as an empty list.
    QStringList pages = text.split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Only regular files, sorted by name, so a test can compare a folder's content with an exact list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The printer factory, the desktop handlers and the save dialog are replaced in initTestCase, so
// each test reads back what was asked for instead of touching real devices or showing dialogs.
class TestViewer : public QObject
{
    Q_OBJECT

private:
    // Holds the program folder, the settings file, the report file and every output; all of it
    // goes away with the test object.
    QTemporaryDir m_dir;
    // Created in initTestCase once the hooks are set and reset first in cleanupTestCase; every
    // test clears it in init and then checks the messages it collected.
    std::optional<test::MessageRecorder> m_recorder;
    // Every factory-made printer writes to this path; init deletes it, so the existence and
    // page-count checks see only the current test's output.
    QString m_printFile;
    // One name is added each time the factory is called, so a test can check that a print made
    // exactly one printer and which name it asked for.
    QStringList m_printerNames;
    QStringList m_shownInFolder;
    QStringList m_opened;
    // The folder each save-dialog call started in. m_dialogAnswer is the path the fake dialog
    // returns, and an empty answer stands for a cancel.
    QStringList m_dialogFolders;
    QString m_dialogAnswer;

    // Report path without extension: initTestCase writes the file with ReportFileExtension
    // appended, and the engine is given this base.
    QString reportBase() const { return m_dir.filePath(QStringLiteral("Reports/viewer")); }

    // The calling window's order of calls, as the document windows make them.
    TVIEW_REPORT *openWindow(bool visitLastPage = true)
    {
        // The caller owns the returned window and closes it; tests hold it in a QPointer and wait
        // for it to become null after close.
        auto *w = new TVIEW_REPORT;
        w->ShowWaitPreview(true);
        w->SetWaitMessage(QStringLiteral("Caricamento dati in corso..."));
        // The engine is cleared before it is set up, so nothing from earlier use leaks into this
        // run, and all of this happens before Show.
        TVEKCrystalReport *engine = w->VR_Preview->Engine;
        engine->Clear();
        engine->ReportName = reportBase();
        engine->Recordset = pagedRows();
        // The name is in lower case while the report declares "Titolo". The printing test still
        // finds "Prova viewer" on every sheet, so the parameter is matched regardless of case.
        engine->AddParameter(QStringLiteral("titolo"), QStringLiteral("Prova viewer"));
        // When Show fails the window is closed and null is returned, so a caller's QVERIFY(w)
        // fails instead of working on a window with no document.
        if (!w->VR_Preview->Show()) {
            w->close();
            return nullptr;
        }
        // Visiting the last page and waiting forces the layout of the whole document, so
        // SetRangePages below sees the final count; without it the count is known only later, as
        // counterFollowsLayout checks.
        if (visitLastPage) {
            w->VR_Preview->ShowLastPage();
            w->VR_Preview->WaitUntilNotBusy();
            w->VR_Preview->ShowFirstPage();
            w->VR_Preview->WaitUntilNotBusy();
        }
        // The page range is set after the visit so it holds the full count; only then is the wait
        // panel hidden and the commands prepared.
        w->SetRangePages();
        w->ShowWaitPreview(false);
        w->PrepareViewerComands();
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        SetProgramFolder(m_dir.path());
        // Settings go to a file in the temporary folder, where the export test later reads back
        // the remembered folder.
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_TEST.ini"));
        Shell().pauseSeconds = 0;
        // The Reports folder must exist before the report file can be written into it.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reports")));
        QFile report(reportBase() + ReportFileExtension);
        QVERIFY(report.open(QIODevice::WriteOnly));
        report.write(PagedReport);
        report.close();
        m_printFile = m_dir.filePath(QStringLiteral("printed.pdf"));

        m_recorder.emplace();
        // Every print asks this factory: the requested name is recorded, and a high-resolution PDF
        // printer writing to m_printFile is returned, so the sheets can be counted with pdfinfo
        // and read with pdftotext.
        SetPrinterFactory([this](const QString &name) {
            m_printerNames << name;
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(m_printFile);
            return printer;
        });
        // The first handler records paths shown in their folder and the second records paths
        // opened; the export test expects each of them once for the written PDF.
        SetDesktopHandlers({[this](const QString &p) { m_shownInFolder << p; },
                            [this](const QString &p) {
                                m_opened << p;
                            }});
        // Stands in for the save dialog: it records the folder it would open in and returns
        // m_dialogAnswer without showing anything.
        SetSaveFileDialog(
            [this](QWidget *, const QString &, const QString &folder, const QString &) {
                m_dialogFolders << folder;
                return m_dialogAnswer;
            });
        // Without pdfinfo every page count would come back as -1, so the run stops here with a
        // clear reason.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QFAIL("pdfinfo (poppler-utils) is needed to read the PDFs back");
    }

    void cleanupTestCase()
    {
        // Every hook and the program folder are reset, so nothing set up here outlives the test
        // object.
        m_recorder.reset();
        SetPrinterFactory(nullptr);
        SetDesktopHandlers({});
        SetSaveFileDialog(nullptr);
        SetProgramFolder(QString());
    }

    void init()
    {
        // Clears the recorded messages and printer names and removes the previous PDF before each
        // test.
        m_recorder->clear();
        m_printerNames.clear();
        QFile::remove(m_printFile);
    }

    // The first page is on screen before the rest is laid out; asking for the last page
    // makes the viewer busy until the document is complete.
    void viewerLaysOutIncrementally()
    {
        // The viewer is used without the window; its size fixes the viewport that the zoom checks
        // compare against.
        TVEKViewReport viewer;
        viewer.resize(600, 800);
        viewer.Engine->ReportName = reportBase();
        viewer.Engine->Recordset = pagedRows();
        QVERIFY(viewer.Show());
        // Right after Show, page 1 is shown while the page count is still below RowCount and
        // flagged unknown, which shows the layout goes on after Show returns.
        QCOMPARE(viewer.GetCurrentPageNumber(), 1);
        bool known = true;
        QVERIFY(viewer.GetLastPageNumber(&known) < RowCount);
        QVERIFY(!known);
        QVERIFY(!viewer.renderedPage().isNull());

        // Asking for the last page starts the layout of the rest; IsBusy stays true until it
        // completes.
        viewer.ShowLastPage();
        QVERIFY(viewer.IsBusy());
        viewer.WaitUntilNotBusy();
        QCOMPARE(viewer.GetLastPageNumber(&known), RowCount);
        QVERIFY(known);
        QCOMPARE(viewer.GetCurrentPageNumber(), RowCount);
        viewer.ShowNextPage(); // past the end: stays on the last page
        viewer.WaitUntilNotBusy();
        QCOMPARE(viewer.GetCurrentPageNumber(), RowCount);

        // Page width fills the width and scrolls; the whole page fits in the view.
        viewer.Zoom(1);
        // Level 1 fits the page width and level 2 the whole page. The whole-page image, divided by
        // its device pixel ratio, fits the viewport height and is narrower than the page-width
        // image.
        const QImage wide = viewer.renderedPage();
        viewer.Zoom(2);
        const QImage whole = viewer.renderedPage();
        QCOMPARE(viewer.ZoomLevel(), 2);
        QVERIFY(whole.height() / whole.devicePixelRatio() <= viewer.viewport()->height());
        QVERIFY(wide.width() > whole.width());
        viewer.Zoom(7); // not a level: ignored
        QCOMPARE(viewer.ZoomLevel(), 2);
    }

    void pageBarAndZoom()
    {
        // openWindow visits the last page, so the count is known at once and the counter reads "1
        // / 6".
        QPointer<TVIEW_REPORT> w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->objectName(), QStringLiteral("VIEW_REPORT"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Anteprima di stampa"));
        QVERIFY(w->isVisible());
        QVERIFY(!w->PAN_Wait->isVisible());
        QVERIFY(w->bLastPageKnown);
        QCOMPARE(w->iRptPageTo, RowCount);
        const QString n = QString::number(RowCount);
        QCOMPARE(w->SF_NuPages->text(), QStringLiteral("1 / ") + n);

        // Each step is a click and the page expected after it. GoNext on the last page and GoPrev
        // on the first page check that the counter stays at the ends.
        struct Step
        {
            QToolButton *button;
            int page;
        };
        const QList<Step> steps = {
            {w->PB_GoNext, 2},
            {w->PB_GoNext, 3},
            {w->PB_GoLast, RowCount},
            {w->PB_GoNext, RowCount},
            {w->PB_GoPrev, RowCount - 1},
            {w->PB_GoFirst, 1},
            {w->PB_GoPrev, 1},
        };
        for (const Step &s : steps) {
            QTest::mouseClick(s.button, Qt::LeftButton);
            QCOMPARE(w->SF_NuPages->text(), QStringLiteral("%1 / %2").arg(s.page).arg(n));
            QCOMPARE(w->VR_Preview->GetCurrentPageNumber(), s.page);
        }

        // Only two zoom entries: index 0 selects level 1 and index 1 selects level 2.
        QCOMPARE(w->CB_Zoom->count(), 2);
        QCOMPARE(w->CB_Zoom->itemText(0), QStringLiteral("Larghezza pagina"));
        QCOMPARE(w->CB_Zoom->itemText(1), QStringLiteral("Pagina intera"));
        w->CB_Zoom->setCurrentIndex(1);
        QCOMPARE(w->VR_Preview->ZoomLevel(), 2);
        w->CB_Zoom->setCurrentIndex(0);
        QCOMPARE(w->VR_Preview->ZoomLevel(), 1);

        // The waiting state hides the page bar and the viewer.
        w->ShowWaitPreview(true);
        QVERIFY(w->PAN_Wait->isVisible());
        QVERIFY(!w->PAN_Status_Report->isVisible());
        w->SetWaitMessage(QStringLiteral("Attendere"));
        QCOMPARE(w->SF_Caption->text(), QStringLiteral("Attendere"));
        // Closing must destroy the window; QTRY_VERIFY waits for the deferred deletion to null the
        // QPointer.
        w->close();
        QTRY_VERIFY(!w);
    }

    // A caller that does not visit the last page still gets the right counter once the
    // layout has finished.
    void counterFollowsLayout()
    {
        // Without the last-page visit the count is unknown and below RowCount just after opening;
        // QTRY_COMPARE then waits for the background layout to update the counter by itself.
        QPointer<TVIEW_REPORT> w = openWindow(false);
        QVERIFY(w);
        QVERIFY(!w->bLastPageKnown);
        QVERIFY(w->iRptPageTo < RowCount);
        QTRY_COMPARE(w->SF_NuPages->text(), QStringLiteral("1 / %1").arg(RowCount));
        QVERIFY(w->bLastPageKnown);
        w->close();
        QTRY_VERIFY(!w);
    }

    // Each row gives the range radio ("all" keeps the default), the page shown before printing,
    // the from and to spins, the copies, and the row text expected on each PDF sheet in order. An
    // empty list means the print must be refused.
    void printing_data()
    {
        QTest::addColumn<QString>("range"); // all, current, interval
        QTest::addColumn<int>("onPage");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("printed"); // the row text of each printed sheet

        // The current page is 3 and the interval spins are ignored, so two copies give two sheets
        // of "Riga 3".
        QTest::newRow("current page in two copies")
            << "current" << 3 << 1 << RowCount << 2 << QStringList{"Riga 3", "Riga 3"};
        QTest::newRow("interval") << "interval" << 1 << 2 << 4 << 1
                                  << QStringList{"Riga 2", "Riga 3", "Riga 4"};
        // Copies are collated: pages 5 and 6 twice print as 5, 6, 5, 6 and not as 5, 5, 6, 6.
        QTest::newRow("interval in two collated copies")
            << "interval" << 1 << 5 << 6 << 2
            << QStringList{"Riga 5", "Riga 6", "Riga 5", "Riga 6"};
        // Zero copies with "all" prints every page once, and afterwards the copies spin reads 1.
        QTest::newRow("copies below one become one")
            << "all" << 2 << 1 << RowCount << 0
            << QStringList{"Riga 1", "Riga 2", "Riga 3", "Riga 4", "Riga 5", "Riga 6"};
        // From 5 to 2 is refused with a single message, and nothing is printed.
        QTest::newRow("reversed interval") << "interval" << 1 << 5 << 2 << 1 << QStringList();
    }

    void printing()
    {
        QFETCH(QString, range);
        QFETCH(int, onPage);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, copies);
        QFETCH(QStringList, printed);

        QPointer<TVIEW_REPORT> w = openWindow();
        QVERIFY(w);
        // onPage-1 clicks on Next bring page onPage on screen; for page 3 that is two clicks.
        for (int i = 1; i < onPage; ++i)
            QTest::mouseClick(w->PB_GoNext, Qt::LeftButton);

        // Opening the settings panel disables the page bar. The defaults are all pages, one copy,
        // and a range from the current page to the last, with the last page as the upper limit.
        QTest::mouseClick(w->PB_Print, Qt::LeftButton);
        QVERIFY(w->PAN_PrinterSettings->isVisible());
        QVERIFY(!w->PAN_Status_Report->isEnabled());
        QVERIFY(w->RB_PrintPageAll->isChecked());
        QCOMPARE(w->EF_Copies->value(), 1);
        QCOMPARE(w->EF_PrintPageFrom->value(), onPage);
        QCOMPARE(w->EF_PrintPageTo->value(), RowCount);
        QCOMPARE(w->EF_PrintPageTo->maximum(), RowCount);

        // For "all" neither branch runs, so the default radio stays checked.
        if (range == u"current")
            w->RB_PrintPageCurrent->setChecked(true);
        else if (range == u"interval")
            w->RB_PrintPageInterval->setChecked(true);
        w->EF_PrintPageFrom->setValue(from);
        w->EF_PrintPageTo->setValue(to);
        w->EF_Copies->setValue(copies);
        // Kept so the test can show that the viewer holds a new document after printing, because
        // the report is run again for the screen.
        const auto shownBefore = w->VR_Preview->document();
        QTest::mouseClick(w->PB_StartPrint, Qt::LeftButton);

        // A refused interval records one message and writes no file. The panel stays open until
        // Cancel, which closes it and enables the page bar again.
        if (printed.isEmpty()) {
            QCOMPARE(m_recorder->texts(), QStringList{QStringLiteral("Intervallo errato.")});
            QVERIFY(!QFile::exists(m_printFile));
            QVERIFY(w->PAN_PrinterSettings->isVisible());
            QTest::mouseClick(w->PB_CancelPrint, Qt::LeftButton);
            QVERIFY(!w->PAN_PrinterSettings->isVisible());
            QVERIFY(w->PAN_Status_Report->isEnabled());
        } else {
            // No message may be recorded; if one is, its texts become the failure message.
            QVERIFY2(m_recorder->requests.isEmpty(), qPrintable(m_recorder->texts().join(u'\n')));
            QCOMPARE(w->EF_Copies->value(), std::max(copies, 1));
            // One printer is made per print, however many copies. The page count and each sheet's
            // text, title included, are checked in order.
            QCOMPARE(m_printerNames.size(), 1);
            QCOMPARE(pdfPages(m_printFile), printed.size());
            const QStringList sheets = pdfPageTexts(m_printFile);
            QCOMPARE(sheets.size(), printed.size());
            for (int i = 0; i < sheets.size(); ++i) {
                QVERIFY2(sheets[i].contains(printed[i]), qPrintable(sheets[i]));
                QVERIFY(sheets[i].contains(QStringLiteral("Prova viewer")));
            }
            // The report was run again for the screen, on the same page.
            QVERIFY(!w->PAN_PrinterSettings->isVisible());
            QVERIFY(w->isEnabled() && w->PAN_Status_Report->isEnabled());
            QVERIFY(w->VR_Preview->document() != shownBefore);
            QCOMPARE(w->VR_Preview->GetCurrentPageNumber(), onPage);
            QCOMPARE(w->SF_NuPages->text(), QStringLiteral("%1 / %2").arg(onPage).arg(RowCount));
        }
        w->close();
        QTRY_VERIFY(!w);
    }

    void exportThroughWindow()
    {
        const QString out = m_dir.filePath(QStringLiteral("export"));
        QVERIFY(QDir().mkpath(out));
        QPointer<TVIEW_REPORT> w = openWindow();
        QVERIFY(w);
        m_dialogFolders.clear();
        m_shownInFolder.clear();
        m_opened.clear();

        // Cancelled: nothing happens.
        m_dialogAnswer.clear();
        // An empty answer acts as a cancel: the first dialog opens in ProgramFolder, and no file
        // is written.
        QTest::mouseClick(w->PB_CreaPDF, Qt::LeftButton);
        QCOMPARE(m_dialogFolders, QStringList{ProgramFolder()});
        QVERIFY(filesIn(out).isEmpty());

        // A name without extension gets ".pdf"; the folder is remembered.
        m_dialogAnswer = QDir(out).filePath(QStringLiteral("Offerta 12"));
        QTest::mouseClick(w->PB_CreaPDF, Qt::LeftButton);
        // The expected file is the answer with ".pdf" appended.
        const QString pdf = m_dialogAnswer + QStringLiteral(".pdf");
        QVERIFY2(m_recorder->requests.isEmpty(), qPrintable(m_recorder->texts().join(u'\n')));
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("Offerta 12.pdf")});
        QCOMPARE(pdfPages(pdf), RowCount);
        // After the export the caption still holds the export message, naming the file without its
        // extension.
        QCOMPARE(w->SF_Caption->text(), QStringLiteral("Esportazione \"Offerta 12\" in corso..."));
        // The chosen folder is saved under FrmViewReport_PathSavePdf in the user settings file;
        // the third click below checks that the dialog then starts there.
        QCOMPARE(IniReadString(SettingsSection,
                               QStringLiteral("FrmViewReport_PathSavePdf"),
                               FailExists,
                               Shell().userSettingsFile),
                 out);
        // Once written, the PDF is shown in its folder once and opened once.
        QCOMPARE(m_shownInFolder, QStringList{pdf});
        QCOMPARE(m_opened, QStringList{pdf});
        // Afterwards the wait panel is hidden, the page bar is enabled and no progress is visible.
        QVERIFY(!w->PAN_Wait->isVisible());
        QVERIFY(w->PAN_Status_Report->isEnabled());
        QVERIFY(!Progress::isVisible());

        QTest::mouseClick(w->PB_CreaPDF, Qt::LeftButton);
        QCOMPARE(m_dialogFolders.last(), out);
        w->close();
        QTRY_VERIFY(!w);
    }

    // The composed report, saved with its data and reopened, gives the same document; the
    // temporary file goes away, also when the PDF cannot be written.
    void exportReportToPdf()
    {
        const QString out = m_dir.filePath(QStringLiteral("routine"));
        QVERIFY(QDir().mkpath(out));
        TVEKViewReport viewer;
        TVEKCrystalReport *engine = viewer.Engine;
        engine->ReportName = reportBase() + QStringLiteral(".RPT"); // any extension is removed
        engine->Recordset = pagedRows();
        // Upper-case names still match the report's "Titolo" and the column "nuRiga".
        engine->AddParameter(QStringLiteral("TITOLO"), QStringLiteral("Ordinato"));
        // Descending on the row number, so the first exported page carries "Riga 6" and the last
        // carries "Riga 1".
        engine->AddOrderByField(QStringLiteral("NURIGA"), sdVEKDescending);
        // A field the data does not have; Show drops it and keeps a single order field.
        engine->AddOrderByField(QStringLiteral("nonEsiste"));
        QVERIFY(viewer.Show());
        QCOMPARE(engine->OrderByFields.Count(), 1); // the unknown field was dropped

        const QString pdf = QDir(out).filePath(QStringLiteral("doc.pdf"));
        QString error;
        // Returns true on success; on failure the error text becomes the test message.
        QVERIFY2(ExportReportToPdf(&viewer, pdf, &error), qPrintable(error));
        // Only doc.pdf is in the folder, so nothing else from the export was left there.
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("doc.pdf")});
        const QStringList pages = pdfPageTexts(pdf);
        QCOMPARE(pages.size(), RowCount);
        QVERIFY2(pages.first().contains(QStringLiteral("Riga 6")), qPrintable(pages.first()));
        QVERIFY(pages.first().contains(QStringLiteral("Ordinato")));
        QVERIFY(pages.last().contains(QStringLiteral("Riga 1")));
        // Dots of the name itself, as a customer's "S.r.l." gives them, are no extension.
        const QString dotted =
            QDir(out).filePath(QStringLiteral("0001_2026 (Rossi S.r.l.) (Fornitura).pdf"));
        // Written under the full dotted name, then removed, so the later listings still expect
        // only doc.pdf.
        QVERIFY2(ExportReportToPdf(&viewer, dotted, &error), qPrintable(error));
        QVERIFY(QFile::remove(dotted));
        // The viewer's engine keeps its own mode and export settings.
        QCOMPARE(engine->Mode, TVEKModes(mvVEKViewer));
        QVERIFY(engine->ExportOptions.FileName.isEmpty());

        // A folder in place of the PDF: the export fails, nothing is left behind.
        const QString blocked = QDir(out).filePath(QStringLiteral("blocked.pdf"));
        // mkpath makes a directory at the PDF's path, so writing the PDF there fails.
        QVERIFY(QDir().mkpath(blocked));
        QVERIFY(!ExportReportToPdf(&viewer, blocked, &error));
        QVERIFY(!error.isEmpty());
        // The folder still holds only doc.pdf: the failed export left nothing behind.
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("doc.pdf")});
        // A folder that does not exist.
        QVERIFY(
            !ExportReportToPdf(&viewer, QDir(out).filePath(QStringLiteral("no/x.pdf")), &error));
        // A missing parent folder also fails with error text.
        QVERIFY(!error.isEmpty());
    }

    void missingReportFile()
    {
        TVEKViewReport viewer;
        const QString missing = m_dir.filePath(QStringLiteral("Reports/assente"));
        // Given with ".qvr", while the expected message shows the path without it, so the
        // extension is stripped before the file is looked up.
        viewer.Engine->ReportName = missing + QStringLiteral(".qvr");
        QVERIFY(!viewer.Show());
        // One recorded message, made of a fixed prefix and the path with native separators.
        QCOMPARE(m_recorder->texts(),
                 QStringList{QStringLiteral("Percorso Report Errato:\n") +
                             QDir::toNativeSeparators(missing)});
        // A failed Show leaves no document and a page count of 0.
        QVERIFY(!viewer.document());
        QCOMPARE(viewer.GetLastPageNumber(), 0);

        // Exporting it says so once, and leaves no file.
        m_recorder->clear();
        // The error starts non-empty to show that the export clears it: this failure is reported
        // by a message, not by error text.
        QString error = QStringLiteral("x");
        QVERIFY(!ExportReportToPdf(&viewer, m_dir.filePath(QStringLiteral("assente.pdf")), &error));
        QVERIFY(error.isEmpty());
        // The export records exactly one message of its own.
        QCOMPARE(m_recorder->requests.size(), 1);
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("assente.pdf"))));
        // No .qvr file is left in the temporary folder after the failed export.
        QVERIFY(QDir(m_dir.path()).entryList({QStringLiteral("*.qvr")}, QDir::Files).isEmpty());
    }

    // A broken report file is not shown: the failure names line and column, for the
    // calling window to show.
    void malformedReportFile()
    {
        const QString base = m_dir.filePath(QStringLiteral("Reports/rotto"));
        QFile file(base + ReportFileExtension);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<report version=\"1\">\n  <band kind=\"detail\" height=\"x\"/>\n</report>\n");
        file.close();
        TVEKViewReport viewer;
        viewer.Engine->ReportName = base;
        QVERIFY(!viewer.Show());
        // The engine does not show the error and nothing is recorded; the text names "riga 2" so
        // the calling window can show it.
        QVERIFY(!viewer.Engine->ErrorShown());
        QVERIFY2(viewer.Engine->ErrorText().contains(QStringLiteral("riga 2")),
                 qPrintable(viewer.Engine->ErrorText()));
        QVERIFY(m_recorder->requests.isEmpty());
        QVERIFY(!viewer.document());
    }

    void componentCollectionsAndClear()
    {
        TVEKCrystalReport c;
        // Parameters are matched regardless of case: the second add replaces the value, leaving
        // one parameter holding "NO".
        c.AddParameter(QStringLiteral("flShowCover"), QStringLiteral("SI"));
        c.AddParameter(QStringLiteral("FLSHOWCOVER"), QStringLiteral("NO"));
        QCOMPARE(c.Parameters.Count(), 1);
        QCOMPARE(c.Parameters.Find(QStringLiteral("flshowcover"))->Value.toString(),
                 QStringLiteral("NO"));
        // Sub-reports are also found regardless of case.
        c.AddSubReport(QStringLiteral("DettProd_Scheda"), pagedRows());
        QVERIFY(c.SubReports.Find(QStringLiteral("dettprod_scheda")));
        c.AddFormula(QStringLiteral("Nota"), QStringLiteral("x"));
        // Each property is moved off its default before Clear, so each comparison after it proves
        // a reset.
        c.ReportName = QStringLiteral("r");
        c.Recordset = pagedRows();
        c.ReportWithData = true;
        c.Mode = mvVEKExport | mvVEKPrinter;
        c.CanExport = false;
        c.PrintOptions.Copies = 3;
        c.ExportOptions.FileName = QStringLiteral("x.pdf");
        c.Clear();
        QCOMPARE(c.Parameters.Count() + c.SubReports.Count() + c.Formulas.Count(), 0);
        QVERIFY(c.ReportName.isEmpty() && !c.Recordset && !c.ReportWithData);
        // After Clear: viewer mode only, export and email allowed, group tree hidden, one copy and
        // no export file name.
        QCOMPARE(c.Mode, TVEKModes(mvVEKViewer));
        QVERIFY(c.CanExport && c.CanSendEmail && !c.GroupTreeVisible);
        QCOMPARE(c.PrintOptions.Copies, 1);
        QVERIFY(c.ExportOptions.FileName.isEmpty());
        // The export format values are pinned to fixed integers, so changing the enum's values
        // breaks this test.
        QCOMPARE(int(exfVEKPDF), 31);
        QCOMPARE(int(exfVEKCrystal), 1);
    }

    // Printer mode prints every page in the given copies without asking.
    void printerMode()
    {
        TVEKCrystalReport c;
        c.ReportName = reportBase();
        c.Recordset = pagedRows();
        c.Mode = mvVEKPrinter;
        c.PrintOptions.Copies = 2;
        c.PrintOptions.PrinterName = QStringLiteral("Ufficio");
        // Start prints at once without a dialog; on failure ErrorText becomes the test message.
        QVERIFY2(c.Start(), qPrintable(c.ErrorText()));
        // The factory is called once with the configured name, and two copies of six pages give
        // twelve PDF pages.
        QCOMPARE(m_printerNames, QStringList{QStringLiteral("Ufficio")});
        QCOMPARE(pdfPages(m_printFile), 2 * RowCount);
    }
};

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
