// The product sheet of one large product: 300 nodes (2 sheets of 15 items, 10 paragraphs of 4
// sub-paragraphs, each with a text, a picture, a table of 2 items, and some a link) and 40
// pictures of 640 x 400, on SQLite. Measures what the operator waits for after choosing
// "Anteprima stampa prodotto" in the product list: reading, fitting the pictures, laying the
// sheet out and showing its first page in the preview window (budget 300 ms); and the PDF
// export of the sheet shown (budget 0.5 s). Data are fixed; every message is answered by a
// responder that stops the run, so nothing waits for a person.

#include "LargeDescription.h"

#include <QApplication>
#include <QTemporaryDir>

#include <DemoPictures.h>
#include <Messages.h>
#include <ProcCall.h>
#include <ProductSheet.h>
#include <ProductSheetWindow.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <StoredPicture.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <ViewReportWindow.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qv;
using qv::bench::product;

namespace {

Session *g_session = nullptr;
QString lastMessage;

TVIEW_REPORT *showSheet(benchmark::State &state)
{
    TVIEW_REPORT *window = ShowProductSheet(*g_session, product);
    if (!window)
        state.SkipWithError(qPrintable(QStringLiteral("no sheet: ") + lastMessage));
    return window;
}

// From the list's entry to the first page on screen, window closed between runs.
void BM_ListEntryToFirstPage(benchmark::State &state)
{
    int pages = 0;
    for (auto _ : state) {
        TVIEW_REPORT *window = showSheet(state);
        if (!window)
            return;
        QApplication::processEvents();
        pages = window->iRptPageTo;
        state.PauseTiming();
        window->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
}

// The part of the above without the window: reading the five sets and fitting the pictures.
void BM_ReadAndPrepare(benchmark::State &state)
{
    for (auto _ : state) {
        const catalogue::BuiltSheet sheet = catalogue::BuildProductSheet(*g_session, product);
        if (sheet.outcome != catalogue::SheetOutcome::Ready) {
            state.SkipWithError("no sheet");
            break;
        }
    }
}

// "Crea PDF" of the sheet on screen: the saved report with its data reopened and exported.
void BM_PdfExport(benchmark::State &state)
{
    TVIEW_REPORT *window = showSheet(state);
    if (!window)
        return;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scheda.pdf"));
    for (auto _ : state) {
        QString error;
        if (!ExportReportToPdf(window->VR_Preview, pdf, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    state.counters["kB"] = double(QFileInfo(pdf).size()) / 1024;
    window->close();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    SetMessageResponder([](const MessageRequest &request) {
        lastMessage = request.text;
        return false;
    });
    // The shipped reports beside the benchmark, as beside the program.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    server::registerProcedures();
    QTemporaryDir dir;
    ConnectionSettings sqlite;
    sqlite.engine = Engine::SQLite;
    sqlite.serverName = dir.path();
    sqlite.databaseName = QStringLiteral("bench");
    Session session(QStringLiteral("bench_sheet"));
    session.configure(sqlite);
    session.setKeepConnection(true);
    session.setOperatorName(QStringLiteral("BENCH"));
    try {
        server::migrate(session);
        std::printf("sqlite: one product with %d nodes and 40 pictures\n",
                    qv::bench::seedLargeDescription(session));
        std::fflush(stdout);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_productsheet: %s\n", qPrintable(e.message()));
        return 1;
    }
    g_session = &session;
    benchmark::RegisterBenchmark("sqlite/ListEntryToFirstPage", BM_ListEntryToFirstPage)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("sqlite/ReadAndPrepare", BM_ReadAndPrepare)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("sqlite/PdfExport", BM_PdfExport)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetMessageResponder(nullptr);
    return 0;
}
