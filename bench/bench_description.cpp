// The description of one large product: 300 nodes (2 sheets of 15 items, 10 paragraphs of 4
// sub-paragraphs, each with a text, a picture, a table of 2 items, and some a link) and 40
// pictures of 640 x 400. Measures the tree read for the editing window (no pictures), the
// read of the product sheet (everything, pictures included), and a move and a state change
// each with the refreshed tree they answer with. Budget: at most 100 ms for the tree read
// and for a structural change with its refresh, on SQLite and (with QV_TEST_PG set to a test
// server's connection text, scripts/pg-test-server.sh) on PostgreSQL. Data are fixed;
// nothing here shows a message or waits for a person.

#include "BenchDatabases.h"
#include "LargeDescription.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <DemoPictures.h>
#include <ProcCall.h>
#include <Server.h>
#include <Session.h>
#include <StoredPicture.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;
using bench::nodeId;
using bench::product;

namespace {

struct Target
{
    std::unique_ptr<Session> session;
};

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

ProcCall readCall(bool everything)
{
    return ProcCall("EstraiAllDettagliProdotto",
                    {ProcArg::id(product),
                     ProcArg::flag(false),
                     ProcArg::flag(everything),
                     ProcArg::flag(everything),
                     ProcArg::flag(everything),
                     ProcArg::flag(everything),
                     ProcArg::flag(everything)});
}

void BM_Read(benchmark::State &state, const std::string &key, bool everything)
{
    Session &s = *targets().at(key).session;
    qint64 rows = 0;
    for (auto _ : state)
        rows = s.call(readCall(everything)).at(0).rowCount();
    if (rows < 300)
        state.SkipWithError("the tree is incomplete");
    state.counters["rows"] = double(rows);
}

// The last sub-paragraph of the first paragraph goes before the first and back, as the
// keyboard move does; each call answers with the refreshed tree.
void BM_Move(benchmark::State &state, const std::string &key)
{
    Session &s = *targets().at(key).session;
    const QString paragraph = nodeId(33);
    const QString first = nodeId(34);
    QString last;
    {
        const DataSet parts = s.query(QStringLiteral("SELECT idParteComp FROM Prod_Comp_Parti "
                                                     "WHERE idCompProdotto = ? ORDER BY "
                                                     "nuOrdineParteComp DESC"),
                                      {paragraph});
        last = parts.value(0, 0).toString();
    }
    bool before = true;
    qint64 rows = 0;
    for (auto _ : state) {
        const QString moving = before ? last : first;
        const QString target = before ? first : last;
        rows = s.call(ProcCall("InsertAfterBeforeNodoProdotto",
                               {ProcArg::flag(!before),
                                ProcArg::id(product),
                                ProcArg::id(moving),
                                ProcArg::id(paragraph),
                                ProcArg::integer(40),
                                ProcArg::id(target),
                                ProcArg::id(paragraph),
                                ProcArg::integer(40),
                                ProcArg::flag(false),
                                ProcArg::text(QStringLiteral("BENCH"))}))
                   .at(0)
                   .rowCount();
        before = !before;
    }
    state.counters["rows"] = double(rows);
}

// A paragraph with its 4 sub-paragraphs and their 24 nodes switched off and on.
void BM_State(benchmark::State &state, const std::string &key)
{
    Session &s = *targets().at(key).session;
    for (auto _ : state)
        s.call(ProcCall("ChangeStateNodo",
                        {ProcArg::id(product),
                         ProcArg::flag(false),
                         ProcArg::id(nodeId(33)),
                         ProcArg::integer(30),
                         ProcArg::flag(false),
                         ProcArg::text(QStringLiteral("BENCH"))}));
}

void addTarget(const std::string &key, const ConnectionSettings &cs)
{
    Target &t = targets()[key];
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    const int nodes = bench::seedLargeDescription(*t.session);
    std::printf("%s: one product with %d nodes and 40 pictures\n", key.c_str(), nodes);
    std::fflush(stdout);
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark((key + "/TreeRead").c_str(), BM_Read, key, false)
        ->Unit(unit)
        ->Iterations(20);
    benchmark::RegisterBenchmark((key + "/SheetReadWithPictures").c_str(), BM_Read, key, true)
        ->Unit(unit)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/MoveWithRefresh").c_str(), BM_Move, key)
        ->Unit(unit)
        ->Iterations(20);
    benchmark::RegisterBenchmark((key + "/StateChangeWithRefresh").c_str(), BM_State, key)
        ->Unit(unit)
        ->Iterations(20);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    QTemporaryDir dir;
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    bool failed = false;
    try {
        addTarget("sqlite", sqlite);
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_description"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_description: %s\n", qPrintable(e.message()));
        failed = true; // the databases made so far are dropped below all the same
    }

    if (!failed)
        benchmark::RunSpecifiedBenchmarks();
    for (auto &[key, t] : targets()) {
        t.session.reset();
    }
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
