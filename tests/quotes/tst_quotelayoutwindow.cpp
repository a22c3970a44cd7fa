// The quote layout window offscreen over the real procedures, on both engines: the layout
// choice and the layout remembered, the composed document with its page bar, the PDF export,
// the refusal of an incomplete quote, a report that cannot be shown, the sample picture from
// the clipboard, the quote list starting the open window again, and the gallery pictures.

#include "QuoteFixture.h"
#include "UiFixture.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTemporaryDir>
#include <QToolButton>

#include <DebugLog.h>
#include <DesktopServices.h>
#include <GridMenu.h>
#include <GridPopup.h>
#include <QuoteFilterPanel.h>
#include <QuoteLayoutCalls.h>
#include <QuoteLayoutWindow.h>
#include <QuotesWindow.h>
#include <RegisterWindows.h>
#include <Server.h>
#include <StoredPicture.h>
#include <Style.h>
#include <TestDb.h>
#include <VEKViewReport.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString layoutTest = quoteIdOf(701);
const QString layoutAlt = quoteIdOf(702);
const QString layoutOff = quoteIdOf(703);

// Fills a picture of the given size with one colour and returns the bytes the layout table stores;
// layoutChoice reads the 40 × 20 size back from the window's box.
QByteArray samplePng(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return StoredPictureFromImage(image).bytes;
}

// Layouts TEST (with a sample) and ALT on the test report, and one retired layout.
void insertLayouts(Session &s, const QString &testReport = QStringLiteral("LayoutTest"))
{
    // Whatever the table held is removed first, so the window's list has exactly the two active
    // rows that layoutChoice counts.
    s.execute(QStringLiteral("DELETE FROM Rpt_Layout"));
    struct Layout
    {
        QString id;
        const char *code;
        const char *desc;
        QString report;
        int order;
        int active;
        QVariant picture;
    };
    // TEST comes first in the order, so it is chosen when nothing is remembered. OLD is inactive
    // and must never be listed. Only TEST takes the report from the parameter, so a test can give
    // the layout chosen by default a bad report name while ALT and OLD keep LayoutTest.
    const Layout layouts[] = {
        {layoutTest, "TEST", "Layout di prova", testReport, 1, 1, samplePng({40, 20}, Qt::blue)},
        {layoutAlt, "ALT", "Layout alternativo", "LayoutTest", 2, 1, QVariant()},
        {layoutOff, "OLD", "Layout dismesso", "LayoutTest", 0, 0, QVariant()},
    };
    // A null QVariant leaves imgLayout NULL, which is a layout without a sample.
    for (const Layout &l : layouts)
        insertRow(s,
                  QStringLiteral("Rpt_Layout"),
                  {{"idLayout", l.id},
                   {"txCodLayout", QString::fromLatin1(l.code)},
                   {"txDescLayout", QString::fromLatin1(l.desc)},
                   {"txNomeReport", l.report},
                   {"nuOrdineLayout", l.order},
                   {"flLayoutAttivo", l.active},
                   {"imgLayout", l.picture}});
}

// Quote 1 without customer: a priced main product and an accessory without amount.
void insertIncompleteQuote(Session &s)
{
    insertQuoteCatalogue(s);
    insertQuote(s, 1);
    insertLine(s, 1, 101, 1, 1, 11);
    // composeNavigateExport composes this same quote without any message, so the missing customer
    // and amount do not stop composing; only the folder button refuses it, as
    // incompleteQuoteRefused checks.
    insertLine(s, 1, 102, 2, 2);
}

// Reads the field on the list's current row as text, so it shows which layout the window has
// selected.
QString cell(TLAYOUT_PREVENTIVO &w, const char *field)
{
    return w.LayoutList().fieldValue(QString::fromLatin1(field)).toString();
}

// locate only moves the data's current row. GotoRow then moves the grid too, so the window reacts
// as to a user's choice and updates the sample box. A failed locate records the failure but
// returns only from this helper.
void chooseLayout(TLAYOUT_PREVENTIVO &w, const QString &id)
{
    QVERIFY2(w.LayoutList().locate(QStringLiteral("idLayout"), id), qPrintable(id));
    w.DG_Layouts->GotoRow(w.LayoutList().currentRow());
}

// The number is built as "n/2026"; layoutChoice checks the window title made from these three
// values.
void startOnQuote(TLAYOUT_PREVENTIVO &w, int n)
{
    w.Start(
        quoteIdOf(n), QStringLiteral("%1/2026").arg(n), QStringLiteral("Impianto di pompaggio"));
}

} // namespace

class TestQuoteLayoutWindow : public QObject
{
    Q_OBJECT
private:
    // Holds the program folder for the current test. Replacing it in prepare deletes the previous
    // folder, and cleanup clears the program folder the shell points to.
    std::unique_ptr<QTemporaryDir> m_program;

    // A program folder with the test report under Reports/, an administrator, no pauses.
    void prepare(bool administrator = true)
    {
        m_program = std::make_unique<QTemporaryDir>();
        const QDir dir(m_program->path());
        QVERIFY(dir.mkpath(QStringLiteral("Reports")));
        // The window looks for layout reports under Reports/ of the program folder, so LayoutTest
        // is copied there; the "outside Reports" case depends on this layout.
        QVERIFY(
            QFile::copy(qEnvironmentVariable("QV_TEST_DATA") + QStringLiteral("/LayoutTest.qvr"),
                        dir.filePath(QStringLiteral("Reports/LayoutTest.qvr"))));
        SetProgramFolder(m_program->path());
        // The shell state is reset to its defaults first, so nothing set by an earlier test
        // carries over.
        Shell() = ShellState();
        Shell().operatorName = QStringLiteral("ADMIN");
        Shell().administrator = administrator;
        Shell().pauseSeconds = 0;
        // The settings file lives in the temporary folder, so every test starts with no remembered
        // layout and no remembered PDF folder.
        Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_ADMIN.ini"));
    }

    // The key under which the window remembers the chosen layout's id, read from the same file the
    // window writes.
    QString savedLayout() const
    {
        return IniReadString(SettingsSection,
                             QStringLiteral("FrmLayOut_idLay"),
                             FailExists,
                             Shell().userSettingsFile);
    }

private slots:
    void initTestCase()
    {
        ApplyApplicationStyle(*qApp);
        // Needed before any window runs, because the window calls server procedures such as
        // EstraiDettagliPreventivoAll, whose EXEC statement composeNavigateExport finds in the
        // log.
        server::registerProcedures();
    }
    // Undoes every hook a test may install, so a later test does not export through a stub dialog,
    // open through recorded desktop handlers or open child windows through a leftover factory.
    void cleanup()
    {
        SetSaveFileDialog(nullptr);
        SetDesktopHandlers({});
        SetProgramFolder(QString());
        TGESTIONE_PREVENTIVI::unregisterChildFactory(QuoteChild::Layout);
    }
    // One row per database engine, read back with QFETCH(Engine, engine).
    void layoutChoice_data() { TestDb::addEngineColumn(); }
    void layoutChoice();
    void composeNavigateExport_data() { TestDb::addEngineColumn(); }
    void composeNavigateExport();
    void incompleteQuoteRefused();
    void reportFailureLeavesWindowUsable_data();
    void reportFailureLeavesWindowUsable();
    void gatherFailureLeavesWindowUsable();
    void folderRequestFromCover();
    void sampleFromClipboard_data() { TestDb::addEngineColumn(); }
    void sampleFromClipboard();
    void listStartsOpenWindowAgain();
    void gallery();
};

// The active layouts in their order with their sample; none remembered gives the first, a
// chosen one is remembered for the next window; a list that cannot be read stays empty.
void TestQuoteLayoutWindow::layoutChoice()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    insertLayouts(*s);
    // prepare comes before the window is built, because the later windows are built without Start
    // and still select the remembered layout from the settings file.
    prepare();
    // Captures the messages the windows would show, so the test can check that none appeared and
    // read the one error expected later.
    MessageRecorder messages;
    {
        TLAYOUT_PREVENTIVO w(*s);
        startOnQuote(w, 1);
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("LAYOUT_PREVENTIVO"));
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("Layout del preventivo n° 1/2026 : \"Impianto di pompaggio\""));
        // Only TEST and ALT: the inactive OLD is left out.
        QCOMPARE(w.LayoutList().rowCount(), 2);
        QStringList titles;
        // Only the columns that are not hidden are collected; the list must show the description
        // alone.
        for (int c = 0; c < w.DG_Layouts->ColumnCount(); ++c)
            if (!w.DG_Layouts->isColumnHidden(c))
                titles << w.DG_Layouts->ColumnTitle(c);
        QCOMPARE(titles, QStringList{"Descrizione"});
        QCOMPARE(cell(w, "idLayout"), layoutTest);
        QCOMPARE(w.IMG_Layout->Picture().size(), QSize(40, 20));
        // Before any layout is chosen, only the choice is offered: no preview and no folder
        // button.
        QVERIFY(w.PB_Select_Layout->isVisible());
        QVERIFY(!w.PAN_Preview->isVisible());
        QVERIFY(!w.PB_Gestione_FolderPrev->isVisible());
        // A layout without sample clears the box.
        chooseLayout(w, layoutAlt);
        QVERIFY(w.IMG_Layout->Picture().isNull());
        QVERIFY(w.IMG_Layout->pixmap().isNull());
        // Choosing stores the id of the layout on the current row, here ALT, in the user's
        // settings file.
        QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
        QCOMPARE(savedLayout(), layoutAlt);
    }
    {
        // A new window, not started on any quote, already selects the remembered ALT.
        TLAYOUT_PREVENTIVO w(*s);
        QCOMPARE(cell(w, "idLayout"), layoutAlt);
    }
    // A remembered layout that was retired meanwhile falls back to the first.
    QVERIFY(IniWriteString(
        SettingsSection, QStringLiteral("FrmLayOut_idLay"), layoutOff, Shell().userSettingsFile));
    {
        TLAYOUT_PREVENTIVO w(*s);
        QCOMPARE(cell(w, "idLayout"), layoutTest);
    }
    // None of the three windows above may have shown any message.
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));

    // Renaming the table makes reading the list fail. The window must then show a single message,
    // ERR.V01 followed by two line breaks and a detail in brackets, keep an empty list and disable
    // the select button.
    s->execute(QStringLiteral("ALTER TABLE Rpt_Layout RENAME TO Rpt_Layout_Altrove"));
    TLAYOUT_PREVENTIVO w(*s);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith(
                 QStringLiteral("Errore estrazione elenco layout (ERR.V01).") + NewLines(2) + u'('),
             qPrintable(messages.texts().first()));
    QCOMPARE(w.LayoutList().rowCount(), 0);
    QVERIFY(!w.PB_Select_Layout->isEnabled());
}

// Composing shows the first page of N with every step announced in order; the page bar keeps
// the counter within 1..N; the export writes name.pdf and nothing else, then shows it.
void TestQuoteLayoutWindow::composeNavigateExport()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    insertLayouts(*s);
    prepare();
    MessageRecorder messages;
    QStringList log;
    // Collects the debug lines. The scope guard removes the sink on every exit, including a failed
    // check that returns early, so later tests do not write into this list.
    SetDebugLogSink([&log](const QString &line) { log << line; });
    const auto noSink = qScopeGuard([] { SetDebugLogSink(nullptr); });
    TLAYOUT_PREVENTIVO w(*s);
    startOnQuote(w, 1);
    w.resize(1200, 800);
    w.show();
    QStringList captions;
    // Connected after show, so only the captions caused by the click are recorded. A caption that
    // is repeated one after another counts once: A, A, B gives A, B.
    connect(&w, &TLAYOUT_PREVENTIVO::waitCaptionShown, this, [&captions](const QString &c) {
        if (captions.isEmpty() || captions.last() != c)
            captions << c;
    });
    QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    // The five gathering steps in order, then the three steps of building the report.
    QCOMPARE(captions,
             (QStringList{quotes::GatherStepCaption(quotes::GatherStep::Products),
                          quotes::GatherStepCaption(quotes::GatherStep::Paragraphs),
                          quotes::GatherStepCaption(quotes::GatherStep::Cover),
                          quotes::GatherStepCaption(quotes::GatherStep::Summary),
                          quotes::GatherStepCaption(quotes::GatherStep::Pictures),
                          "Preparazione del modulo di stampa in anteprima...",
                          "Preparazione iniziale terminata, inizia la creazione della stampa "
                          "finale...",
                          "Layout del preventivo terminato !"}));
    QVERIFY(w.VR_Preview && w.VR_Preview->document());
    const int pages = w.VR_Preview->GetLastPageNumber();
    // At least two pages are needed, so that the first and last pages differ in the navigation
    // checks below.
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    QCOMPARE(w.iRptPageTo, pages);
    QCOMPARE(w.SF_NuPages->text(), QStringLiteral("1 / %1").arg(pages));
    QCOMPARE(w.VR_Preview->GetCurrentPageNumber(), 1);
    QVERIFY(!w.PAN_Wait->isVisible());
    QVERIFY(w.PAN_Layouts->isEnabled() && w.PAN_Preview->isEnabled());
    QVERIFY(w.PAN_Status_Report->isVisible() && w.PB_Gestione_FolderPrev->isVisible());
    QCOMPARE(w.CB_Zoom->currentText(), QStringLiteral("Pagina intera"));
    // "Pagina intera" corresponds to zoom level 2 here; index 0 of the combo gives level 1.
    QCOMPARE(w.VR_Preview->ZoomLevel(), 2);
    // The splitter shares the width between list and preview: the two sizes may differ by at most
    // the handle's width plus one pixel.
    const QList<int> halves = w.SPL_Layout->sizes();
    QVERIFY2(qAbs(halves.value(0) - halves.value(1)) <= w.SPL_Layout->handleWidth() + 1,
             qPrintable(QString("%1 %2").arg(halves.value(0)).arg(halves.value(1))));
    // Both timings reach an administrator's log, the statements before them.
    const QString logged = log.join('\n');
    // The log line carries the quote's id and the chosen layout's code, each in single quotes.
    QVERIFY2(logged.contains("TLAYOUT_PREVENTIVO.EstraiLayOut: sSql: EXEC "
                             "EstraiDettagliPreventivoAll '" +
                             quoteIdOf(1) + "', 'TEST'"),
             qPrintable(logged));
    QVERIFY(logged.contains("TLAYOUT_PREVENTIVO.EstraiLayOut: INIZIO: "));
    QVERIFY(logged.contains("TLAYOUT_PREVENTIVO.PreviewReportLayout: INIZIO: "));

    // The counter is clamped to 1..N. With N = 3: last gives 3 / 3, next stays 3 / 3, previous
    // gives 2 / 3, first gives 1 / 3, and previous stays 1 / 3.
    const QString counter = QStringLiteral("%1 / %2");
    QTest::mouseClick(w.PB_GoLast, Qt::LeftButton);
    QCOMPARE(w.SF_NuPages->text(), counter.arg(pages).arg(pages));
    QTest::mouseClick(w.PB_GoNext, Qt::LeftButton);
    QCOMPARE(w.SF_NuPages->text(), counter.arg(pages).arg(pages));
    QCOMPARE(w.VR_Preview->GetCurrentPageNumber(), pages);
    QTest::mouseClick(w.PB_GoPrev, Qt::LeftButton);
    QCOMPARE(w.SF_NuPages->text(), counter.arg(pages - 1).arg(pages));
    QTest::mouseClick(w.PB_GoFirst, Qt::LeftButton);
    QTest::mouseClick(w.PB_GoPrev, Qt::LeftButton);
    QCOMPARE(w.SF_NuPages->text(), counter.arg(1).arg(pages));
    w.CB_Zoom->setCurrentIndex(0);
    QCOMPARE(w.VR_Preview->ZoomLevel(), 1);

    // Export to a name typed without extension, in the folder the dialog was opened on.
    QTemporaryDir out;
    QString offeredFolder;
    // The stub records the folder offered and answers a name without extension only for the PDF
    // filter; any other filter gets an empty answer.
    SetSaveFileDialog(
        [&](QWidget *, const QString &, const QString &folder, const QString &filter) {
            offeredFolder = folder;
            return filter == QStringLiteral("Documento PDF (*.pdf)") ? out.filePath("Offerta 1")
                                                                     : QString();
        });
    QStringList desktop;
    // The first handler receives folders to show and the second receives files to open; the check
    // after export expects the folder first, then the file.
    SetDesktopHandlers({[&](const QString &p) { desktop << "folder " + p; },
                        [&](const QString &p) {
                            desktop << "open " + p;
                        }});
    captions.clear();
    QTest::mouseClick(w.PB_CreaPDF, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    // No export folder has been remembered yet, so the dialog offers the program folder.
    QCOMPARE(QDir::cleanPath(offeredFolder), QDir::cleanPath(ProgramFolder()));
    QCOMPARE(captions, QStringList{"Esportazione \"Offerta 1\" in corso..."});
    const QString pdf = out.filePath("Offerta 1.pdf");
    // Hidden files are listed too, so no temporary file may remain beside the PDF.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Offerta 1.pdf"});
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every PDF file begins with these five bytes.
    QVERIFY(file.read(5) == "%PDF-");
    QCOMPARE(desktop, (QStringList{"folder " + pdf, "open " + pdf}));
    // After export, the PDF's folder is remembered under the key the window keeps in sPathPdfFile.
    QCOMPARE(IniReadString(SettingsSection, w.sPathPdfFile, FailExists, Shell().userSettingsFile),
             QFileInfo(pdf).absolutePath());
    QVERIFY(!w.PAN_Wait->isVisible() && w.PAN_Preview->isEnabled());

    // Started again, for another quote, the window goes back to the choice.
    w.Start(quoteIdOf(2), "2/2026", "Altro");
    QVERIFY(!w.VR_Preview && !w.DocumentSets());
    QVERIFY(!w.PAN_Preview->isVisible() && !w.PB_Gestione_FolderPrev->isVisible());
}

// A quote without customer and with an amount missing names both gaps in one refusal.
void TestQuoteLayoutWindow::incompleteQuoteRefused()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    insertLayouts(*s);
    prepare();
    MessageRecorder messages;
    TLAYOUT_PREVENTIVO w(*s);
    startOnQuote(w, 1);
    w.show();
    // The quote is composed first; the refusal comes only from the folder button.
    QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QTest::mouseClick(w.PB_Gestione_FolderPrev, Qt::LeftButton);
    QCOMPARE(messages.requests.size(), 1);
    const MessageRequest &m = messages.requests.first();
    QCOMPARE(m.kind, MessageKind::Error);
    // Both gaps are listed, each on its own line starting with "--", between a heading and a
    // closing sentence.
    QCOMPARE(m.text,
             QStringLiteral("Il preventivo è incompleto:") + NewLines(2) +
                 QStringLiteral("-- Mancano i dati del cliente.\n-- Mancano uno o più importi "
                                "dei prodotti/accessori.\n\nNon è possibile procedere."));
    QCOMPARE(m.position, MessagePosition::LeftOfCentre);
    QCOMPARE(m.heightFactor, 1.01);
    QCOMPARE(m.widthFactor, 1.2);
}

void TestQuoteLayoutWindow::reportFailureLeavesWindowUsable_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("message");
    // A report file that does not exist. The next row uses a name that climbs out of Reports/.
    QTest::newRow("missing file") << "Mancante"
                                  << "Percorso Report Errato:";
    QTest::newRow("outside Reports") << "../LayoutTest"
                                     << "Nome del report del layout non valido: "
                                        "\"../LayoutTest\".";
}

// A report that cannot be shown is told once, and the window ends usable, without page bar.
void TestQuoteLayoutWindow::reportFailureLeavesWindowUsable()
{
    QFETCH(QString, report);
    QFETCH(QString, message);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    // The bad name goes to TEST, the layout selected when the window opens.
    insertLayouts(*s, report);
    prepare();
    // The escaping name would find a real report one folder up.
    QVERIFY(QFile::copy(qEnvironmentVariable("QV_TEST_DATA") + QStringLiteral("/LayoutTest.qvr"),
                        QDir(m_program->path()).filePath(QStringLiteral("LayoutTest.qvr"))));
    MessageRecorder messages;
    TLAYOUT_PREVENTIVO w(*s);
    startOnQuote(w, 1);
    w.show();
    QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
    // Exactly one message per failure, starting with the row's text.
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith(message), qPrintable(messages.texts().first()));
    QVERIFY(!w.PAN_Wait->isVisible());
    QVERIFY(w.PAN_Layouts->isEnabled() && w.PAN_Preview->isEnabled());
    QVERIFY(!w.PAN_Status_Report->isVisible());
    // Unlike a gathering failure, the preview widget is kept, but it holds no document.
    QVERIFY(w.VR_Preview && !w.VR_Preview->document());
}

// A layout removed after the list was read: the refusal is shown, nothing is composed and
// the window stays usable, without a folder to open.
void TestQuoteLayoutWindow::gatherFailureLeavesWindowUsable()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    insertLayouts(*s);
    prepare();
    MessageRecorder messages;
    TLAYOUT_PREVENTIVO w(*s);
    startOnQuote(w, 1);
    w.show();
    // The layout is deleted after the window has read its list, so TEST is still selected while
    // gathering no longer finds it.
    s->execute(QStringLiteral("DELETE FROM Rpt_Layout WHERE idLayout = ?"), {layoutTest});
    QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().contains(QStringLiteral("TEST")),
             qPrintable(messages.texts().first()));
    QVERIFY(!w.PAN_Wait->isVisible());
    QVERIFY(w.PAN_Layouts->isEnabled() && w.PAN_Preview->isEnabled());
    // Neither gathered sets nor a preview remain after the refusal.
    QVERIFY(!w.DocumentSets() && !w.VR_Preview);
    QVERIFY(!w.PB_Gestione_FolderPrev->isVisible());
}

// The folder window gets the quote as the composed cover has it, NULL texts empty.
void TestQuoteLayoutWindow::folderRequestFromCover()
{
    // A cover without rows gives an empty request.
    QCOMPARE(FolderRequestFromCover(DataSet()).idPreventivo, QString());
    DataSet cover({FieldDef{.name = "idPreventivo", .type = FieldType::Guid},
                   FieldDef{.name = "flBloccato", .type = FieldType::Integer},
                   FieldDef{.name = "nuRevisione", .type = FieldType::Integer},
                   FieldDef{.name = "txURLFilePDF"},
                   FieldDef{.name = "txNomeFilePDF"},
                   FieldDef{.name = "txNomeFolder"},
                   FieldDef{.name = "txDescOggetto"},
                   FieldDef{.name = "txDenominazione"},
                   FieldDef{.name = "nuAnnoPreventivo", .type = FieldType::Integer},
                   FieldDef{.name = "nuPreventivo", .type = FieldType::Integer},
                   FieldDef{.name = "txNuPreventivo"}});
    // txURLFilePDF is NULL here and must arrive as an empty string. flBloccato 1 must arrive as
    // true, and year 2026 and number 7 must arrive as text.
    cover.appendRow({quoteIdOf(1),
                     1,
                     2,
                     QVariant(),
                     "0007_2026 Rev. 2 (Alfa Srl) (Fornitura)",
                     "0007_2026 (Alfa Srl) (Fornitura)",
                     "Fornitura",
                     "Alfa Srl",
                     2026,
                     7,
                     "7/2026 Rev. 2"});
    const QuoteChildRequest r = FolderRequestFromCover(cover);
    QCOMPARE(r.idPreventivo, quoteIdOf(1));
    QVERIFY(r.flBloccato);
    QCOMPARE(r.nuRevisione, 2);
    QCOMPARE(r.txURLFilePDF, QString());
    QCOMPARE(r.txNomeFilePDF, QStringLiteral("0007_2026 Rev. 2 (Alfa Srl) (Fornitura)"));
    QCOMPARE(r.txNomeFolder, QStringLiteral("0007_2026 (Alfa Srl) (Fornitura)"));
    QCOMPARE(r.txDescOggetto, QStringLiteral("Fornitura"));
    QCOMPARE(r.txDenominazione, QStringLiteral("Alfa Srl"));
    QCOMPARE(r.nuAnnoPreventivo, QStringLiteral("2026"));
    QCOMPARE(r.nuPreventivo, QStringLiteral("7"));
    QCOMPARE(r.txNuPreventivo, QStringLiteral("7/2026 Rev. 2"));
}

// An administrator stores the clipboard's picture as the layout's sample; an empty clipboard
// or a refused write leaves the layout as it was; other operators do not see the button.
void TestQuoteLayoutWindow::sampleFromClipboard()
{
    QFETCH(Engine, engine);
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertLayouts(*s);
    // Without administrator rights the sample button is hidden. The window is destroyed at the end
    // of the block, before prepare(true) replaces the program folder.
    prepare(false);
    {
        TLAYOUT_PREVENTIVO w(*s);
        w.show();
        QVERIFY(!w.PB_SaveJPG->isVisible());
    }
    prepare(true);
    MessageRecorder messages;
    TLAYOUT_PREVENTIVO w(*s);
    w.show();
    QVERIFY(w.PB_SaveJPG->isVisible());
    QCOMPARE(w.PB_SaveJPG->text(), QStringLiteral("save jpg clipb"));
    chooseLayout(w, layoutAlt);
    // Reads the stored picture and the last modifying user fresh from the database on every call.
    const auto stored = [&s] {
        const DataSet row = s->query(
            QStringLiteral("SELECT imgLayout, txUtenteMod FROM Rpt_Layout WHERE idLayout = ?"),
            {layoutAlt});
        return std::pair{DecodeStoredPicture(row.value(0, 0).toByteArray()),
                         row.value(0, 1).toString()};
    };

    // With an empty clipboard a message is shown and ALT keeps no sample.
    QApplication::clipboard()->clear();
    QTest::mouseClick(w.PB_SaveJPG, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{"Negli appunti non c'è un'immagine."});
    QVERIFY(stored().first.isNull());
    messages.clear();

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QApplication::clipboard()->setImage(picture);
    QTest::mouseClick(w.PB_SaveJPG, Qt::LeftButton);
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
    QCOMPARE(stored().first.size(), QSize(64, 48));
    // The exact colour at one pixel shows the stored picture is the clipboard's, not just an image
    // of the same size.
    QCOMPARE(stored().first.pixelColor(10, 10), QColor(Qt::darkGreen));
    // The write records the session's operator as the last to change the row.
    QCOMPARE(stored().second, QStringLiteral("ADMIN"));
    QCOMPARE(w.IMG_Layout->Picture().size(), QSize(64, 48));
    // The list keeps the new sample when the row is left and chosen again.
    chooseLayout(w, layoutTest);
    chooseLayout(w, layoutAlt);
    QCOMPARE(w.IMG_Layout->Picture().size(), QSize(64, 48));

    // The layout removed meanwhile: the refusal is shown and the box goes back.
    s->execute(QStringLiteral("DELETE FROM Rpt_Layout WHERE idLayout = ?"), {layoutAlt});
    QImage other(10, 10, QImage::Format_RGB32);
    other.fill(Qt::red);
    QApplication::clipboard()->setImage(other);
    QTest::mouseClick(w.PB_SaveJPG, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY2(messages.texts().first().startsWith(QStringLiteral("Errore save img_layout.") +
                                                 NewLines(2) + u'('),
             qPrintable(messages.texts().first()));
    QCOMPARE(w.IMG_Layout->Picture().size(), QSize(64, 48));
}

// Asked again for another quote while open, the list brings the one window back, started on
// the quote now selected.
void TestQuoteLayoutWindow::listStartsOpenWindowAgain()
{
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    insertIncompleteQuote(*s);
    insertQuote(*s, 2);
    insertLine(*s, 2, 201, 1, 1, 11);
    insertLayouts(*s);
    prepare();
    MessageRecorder messages;
    // Registers the windows, so the grid menu item of the quote list can open the layout window.
    RegisterWindows(*s);
    TGESTIONE_PREVENTIVI list(*s);
    // The list is a local object, so it must not delete itself when closed.
    list.setAttribute(Qt::WA_DeleteOnClose, false);
    list.show();
    QTest::mouseClick(list.PAN_Filters->PB_EstraiElenco, Qt::LeftButton);
    QVERIFY(list.ListRows().rowCount() >= 2);
    // Selects quote n in the list and runs the grid menu item that opens the layout window on it.
    auto open = [&](int n) {
        QVERIFY(list.ListRows().locate("idPreventivo", quoteIdOf(n)));
        list.DG_Preventivi->GotoRow(list.ListRows().currentRow());
        QVERIFY(
            ChooseInGridMenu(list.DG_Preventivi, QStringLiteral("Imposta Layout al preventivo")));
    };
    open(1);
    // The open window is found by its object name, LAYOUT_PREVENTIVO.
    auto *w = qobject_cast<TLAYOUT_PREVENTIVO *>(FindOpenForm("LAYOUT_PREVENTIVO"));
    QVERIFY2(w, qPrintable(messages.texts().join('\n')));
    // The guarded pointer becomes null once the window is destroyed; QTRY_VERIFY below waits for
    // that deferred deletion.
    const QPointer<TLAYOUT_PREVENTIVO> first(w);
    QCOMPARE(w->sIdPreventivo, quoteIdOf(1));
    // Composes for quote 1, so the restart on quote 2 must also clear a composed document.
    QTest::mouseClick(w->PB_Select_Layout, Qt::LeftButton);
    open(2);
    QCOMPARE(qobject_cast<TLAYOUT_PREVENTIVO *>(FindOpenForm("LAYOUT_PREVENTIVO")), first.data());
    QCOMPARE(w->sIdPreventivo, quoteIdOf(2));
    QVERIFY(!w->DocumentSets() && !w->PAN_Preview->isVisible());
    // Closed, it has the list show the quote it was last started on.
    QVERIFY(list.ListRows().locate("idPreventivo", quoteIdOf(1)));
    list.DG_Preventivi->GotoRow(list.ListRows().currentRow());
    w->close();
    QTRY_VERIFY(!first);
    QCOMPARE(list.ListRows().fieldValue("idPreventivo").toString(), quoteIdOf(2));
}

void TestQuoteLayoutWindow::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    if (folder.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession(QStringLiteral("ADMIN"));
    server::migrate(*s);
    server::loadDemoData(*s);
    server::loadDemoQuotes(*s);
    prepare();
    // The program folder points at the sources, so the shipped reports under Reports/ are used
    // instead of LayoutTest.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    MessageRecorder messages;
    // The first quote, by year and number, that has a customer and at least one detail line, so it
    // can be composed.
    const DataSet quote = s->query(QStringLiteral(
        "SELECT p.idPreventivo, p.txNuPreventivo, p.txDescOggetto FROM Preventivi p WHERE "
        "p.idCliente IS NOT NULL AND EXISTS (SELECT 1 FROM Preventivo_Dettaglio d WHERE "
        "d.idPreventivo = p.idPreventivo) ORDER BY p.nuAnnoPreventivo, p.nuPreventivo"));
    QVERIFY(quote.rowCount() > 0);
    TLAYOUT_PREVENTIVO w(*s);
    w.Start(
        quote.value(0, 0).toString(), quote.value(0, 1).toString(), quote.value(0, 2).toString());
    w.resize(1400, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.LayoutList().rowCount() > 0);
    // Stops at the first layout with a sample, so the picture shows one; if none has a sample, the
    // last row stays selected.
    for (int r = 0; r < w.LayoutList().rowCount(); ++r) {
        w.DG_Layouts->GotoRow(r);
        if (!w.IMG_Layout->Picture().isNull())
            break;
    }
    // Lets the pending paint events run, so the grab shows the current state.
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_layout_choice.png"))));
    QTest::mouseClick(w.PB_Select_Layout, Qt::LeftButton);
    QVERIFY(w.VR_Preview && w.VR_Preview->document());
    QApplication::processEvents();
    QVERIFY(w.grab().save(QDir(folder).filePath(QStringLiteral("quote_layout_document.png"))));
    QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join('\n')));
}

QTEST_MAIN(TestQuoteLayoutWindow)
#include "tst_quotelayoutwindow.moc"
