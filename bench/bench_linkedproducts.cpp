// The candidates of the linked-products window over 100,000 products: "Estrai elenco" with a
// word filter and "Non utilizzati in preventivi" until the grid is painted (budget: at most
// 1 s, as the product list), and the procedure call alone, so that the window's own share
// shows. SQLite always, PostgreSQL with QV_TEST_PG set (scripts/pg-test-server.sh). Data
// from the demo catalogue, no quotes; any message fails the run, since a message box would wait for
// a person.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <LinkedProductsWindow.h>
#include <Messages.h>
#include <Server.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

constexpr int Products = 100'000;
const QString WordFilter = QStringLiteral("valvola"); // about 4 % of the descriptions

int g_messages = 0;

struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TPRODOTTI_LINKED> window;
};

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

void BM_EstraiElenco(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const int before = g_messages;
    qint64 rows = 0;
    for (auto _ : state) {
        t.window->PB_EstraiElenco->click();
        t.window->DG_Prodotti->viewport()->repaint();
        rows = t.window->DG_Prodotti->dataSet() ? t.window->DG_Prodotti->dataSet()->rowCount() : 0;
    }
    if (g_messages != before || rows == 0)
        state.SkipWithError("the extraction failed or found nothing");
    state.counters["rows"] = double(rows);
}

void BM_ProcedureCall(benchmark::State &state, const std::string &key, const QString &owner)
{
    Target &t = targets().at(key);
    catalogue::LinkCandidateFilter filter;
    filter.words = WordFilter;
    filter.notUsedInQuotes = true;
    const ProcCall call = catalogue::linkCandidatesCall(owner, filter);
    qint64 rows = 0;
    for (auto _ : state) {
        const DataSet found = t.session->callForRows(call);
        rows = found.rowCount();
    }
    state.counters["rows"] = double(rows);
}

void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    std::printf("%s: filling %d products...\n", key.c_str(), Products);
    std::fflush(stdout);
    // Covers play no part in the search: small ones keep the filling short.
    server::loadBulkProducts(*t.session, Products, QSize(8, 6));
    // The first product with a few links, as the operator opens it.
    const auto bulkId = [](int n) {
        return QStringLiteral("{B0000000-0000-4000-8000-%1}").arg(n, 12, 10, QChar(u'0'));
    };
    const QString owner = bulkId(1);
    for (int n = 2; n <= 6; ++n)
        t.session->call(ProcCall(QStringLiteral("AddProdottoLinked"),
                                 {ProcArg::id(owner),
                                  ProcArg::id(bulkId(n * 97)),
                                  ProcArg::text(QStringLiteral("BENCH"))}));
    t.window = std::make_unique<TPRODOTTI_LINKED>(*t.session);
    t.window->setAttribute(Qt::WA_DeleteOnClose, false);
    t.window->resize(1200, 700);
    t.window->show();
    t.window->Start(owner, QStringLiteral("Pompa"), false);
    t.window->PB_AzzeraFiltriClick();
    t.window->CK_Find_OrdinaRecenti->setChecked(false);
    t.window->CK_Find_NotUsedInPrev->setChecked(true);
    t.window->EF_Find_DescProdotto->SetText(WordFilter);
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/ProcedureCall").c_str(), BM_ProcedureCall, key, owner)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/EstraiElenco").c_str(), BM_EstraiElenco, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++g_messages;
        return false;
    });
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    QTemporaryDir dir;
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", bench::sqliteSettings(dir.path()));
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_linked"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_linkedproducts: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        const double call = reporter.nsPerIteration[key + "/ProcedureCall"];
        const double window = reporter.nsPerIteration[key + "/EstraiElenco"];
        if (call > 0 && window > 0)
            std::printf("%s: \"Estrai elenco\" %.1f ms (budget 1000 ms), procedure call %.1f ms\n",
                        key.c_str(),
                        window,
                        call);
        t.window.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
