// The product sheet of one large product: 300 nodes (2 sheets of 15 items, 10 paragraphs of 4
// sub-paragraphs, each with a text, a picture, a table of 2 items, and some a link) and 40
// pictures of 640 x 400, on SQLite and, with a test server, PostgreSQL. Measures what the operator
// waits for after choosing "Anteprima stampa prodotto" in the product list: reading, fitting the
// pictures, laying the sheet out and showing its first page in the preview window (budget 300 ms);
// and the PDF export of the sheet shown (budget 0.5 s). Data are fixed; every message is answered
// by a responder that stops the run, so nothing waits for a person.

#include "BenchDatabases.h"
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
#include <map>
#include <memory>
#include <optional>

using namespace qv;
using qv::bench::product;

namespace {

std::map<std::string, std::unique_ptr<Session>> &sessions()
{
    static std::map<std::string, std::unique_ptr<Session>> s;
    return s;
}
QString lastMessage;

TVIEW_REPORT *showSheet(benchmark::State &state, Session &session)
{
    TVIEW_REPORT *window = ShowProductSheet(session, product);
    if (!window)
        state.SkipWithError(qPrintable(QStringLiteral("no sheet: ") + lastMessage));
    return window;
}

// From the list's entry to the first page on screen, window closed between runs.
void BM_ListEntryToFirstPage(benchmark::State &state, Session *session)
{
    int pages = 0;
    for (auto _ : state) {
        TVIEW_REPORT *window = showSheet(state, *session);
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
void BM_ReadAndPrepare(benchmark::State &state, Session *session)
{
    for (auto _ : state) {
        const catalogue::BuiltSheet sheet = catalogue::BuildProductSheet(*session, product);
        if (sheet.outcome != catalogue::SheetOutcome::Ready) {
            state.SkipWithError("no sheet");
            break;
        }
    }
}

// "Crea PDF" of the sheet on screen: the saved report with its data reopened and exported.
void BM_PdfExport(benchmark::State &state, Session *session)
{
    TVIEW_REPORT *window = showSheet(state, *session);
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
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    auto addTarget = [](const std::string &key, const ConnectionSettings &settings) {
        auto session =
            std::make_unique<Session>(QStringLiteral("bench_sheet_") + QString::fromStdString(key));
        session->configure(settings);
        session->setKeepConnection(true);
        session->setOperatorName(QStringLiteral("BENCH"));
        server::migrate(*session);
        std::printf("%s: one product with %d nodes and 40 pictures\n",
                    key.c_str(),
                    qv::bench::seedLargeDescription(*session));
        std::fflush(stdout);
        Session *s = session.get();
        sessions()[key] = std::move(session);
        benchmark::RegisterBenchmark(
            (key + "/ListEntryToFirstPage").c_str(), BM_ListEntryToFirstPage, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark((key + "/ReadAndPrepare").c_str(), BM_ReadAndPrepare, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark((key + "/PdfExport").c_str(), BM_PdfExport, s)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    };
    try {
        addTarget("sqlite", bench::sqliteSettings(dir.path()));
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_productsheet"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_productsheet: %s\n", qPrintable(e.message()));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sessions().clear();
    SetMessageResponder(nullptr);
    return 0;
}
