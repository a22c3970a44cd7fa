// The program's wiring: after RegisterWindows the grid's print entry opens the
// print-preview window with the grid's rows and parameters, and a missing report file is
// reported without leaving a window behind.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <MessageRecorder.h>
#include <Messages.h>
#include <RegisterWindows.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <VekGrid.h>
#include <ViewReportWindow.h>
#include <optional>

using namespace qv;

namespace {

// One page per row, the title parameter above.
const char *const GridReport = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" name="griglia">
  <page size="A4" margins="15"/>
  <parameter name="Titolo" type="string">Senza titolo</parameter>
  <band kind="page-header" height="12">
    <formula x="0" y="0" w="150" h="8">?Titolo</formula>
  </band>
  <band kind="detail" height="40" page-break-after="1">
    <field x="0" y="0" w="120" h="10" field="txNome"/>
  </band>
</report>
)";

// Three rows in one string column named txNome, the field the report's detail band reads. Since
// that band breaks the page after each row, printing them gives the three pages the first test
// expects.
DataSet gridRows()
{
    FieldDef name;
    name.name = QStringLiteral("txNome");
    name.type = FieldType::String;
    DataSet rows({name});
    for (const char *text : {"Rossi", "Bianchi", "Verdi"})
        rows.appendRow({QString::fromLatin1(text)});
    return rows;
}

// Only visible top-level preview windows count, so a preview that was closed or never shown is not
// found.
QList<TVIEW_REPORT *> previewWindows()
{
    QList<TVIEW_REPORT *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *preview = qobject_cast<TVIEW_REPORT *>(w); preview && preview->isVisible())
            found << preview;
    return found;
}

} // namespace

class TestRegisterWindows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Kept in an optional so the recorder is created in initTestCase and destroyed in
    // cleanupTestCase, rather than living as long as the test object.
    std::optional<test::MessageRecorder> m_messages;
    std::unique_ptr<Session> m_session;

    // The base path without extension: initTestCase writes the file with ReportFileExtension
    // appended, and the grid is given only this base.
    QString reportBase() const { return m_dir.filePath(QStringLiteral("Reports/griglia")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The program folder, the settings file and the Reports folder all live under the
        // temporary folder, which is removed when the test object is destroyed.
        SetProgramFolder(m_dir.path());
        Shell().userSettingsFile = m_dir.filePath(QStringLiteral("QuovantaWin_TEST.ini"));
        Shell().pauseSeconds = 0;
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Reports")));
        QFile report(reportBase() + ReportFileExtension);
        QVERIFY(report.open(QIODevice::WriteOnly));
        report.write(GridReport);
        report.close();
        // Recording starts here, after the report file and settings are in place and before the
        // session is opened and RegisterWindows runs.
        m_messages.emplace();
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
        RegisterWindows(*m_session);
    }
    void cleanupTestCase()
    {
        // The grid-wide print handler is set back to null before the recorder, the program folder
        // and the session are dropped.
        TVEKGrid::PrintHandler() = nullptr;
        m_messages.reset();
        SetProgramFolder(QString());
        m_session.reset();
    }
    void init() { m_messages->clear(); }
    void cleanup()
    {
        for (TVIEW_REPORT *w : previewWindows())
            w->close();
        // Closed previews may only be scheduled for deletion; delivering the deferred deletes here
        // destroys them before the next test counts windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void gridPrintShowsTheGridsRows()
    {
        DataSet rows = gridRows();
        TVEKGrid grid;
        grid.SetDataSet(&rows);
        grid.ReportName = reportBase();
        grid.Parameters.insert(QStringLiteral("Titolo"), QStringLiteral("Clienti"));
        // Print goes through whatever RegisterWindows wired in, and exactly one visible preview
        // must result.
        grid.Print();

        const QList<TVIEW_REPORT *> shown = previewWindows();
        QCOMPARE(shown.size(), 1);
        TVEKViewReport *viewer = shown.first()->VR_Preview;
        // Showing the last page and waiting until the viewer is idle lets it report a known page
        // count: one page per row, so 3.
        viewer->ShowLastPage();
        viewer->WaitUntilNotBusy();
        bool known = false;
        QCOMPARE(viewer->GetLastPageNumber(&known), 3);
        QVERIFY(known);
        // The name is looked up in lower case although the grid set Titolo, so the test expects a
        // case-insensitive match.
        const TVEKParameter *title = viewer->Engine->Parameters.Find(QStringLiteral("titolo"));
        QVERIFY(title);
        QCOMPARE(title->Value.toString(), QStringLiteral("Clienti"));
        QVERIFY(m_messages->texts().isEmpty());
    }

    void gridPrintWithoutReportFileSaysSo()
    {
        DataSet rows = gridRows();
        TVEKGrid grid;
        grid.SetDataSet(&rows);
        grid.ReportName = m_dir.filePath(QStringLiteral("Reports/manca"));
        grid.Print();
        const QStringList shown = m_messages->texts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("Percorso Report Errato:")),
                 qPrintable(shown.first()));
        // Any window scheduled for deletion during the failed print is destroyed before checking
        // that no preview remains.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(previewWindows().isEmpty());
    }
};

QTEST_MAIN(TestRegisterWindows)
#include "tst_registerwindows.moc"
