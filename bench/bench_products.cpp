// The product list over 100,000 products with covers: the catalogue search by words
// (product and supplier descriptions, without case) and the whole list with its computed
// columns, through the session into a data set. Budget: at most 300 ms for the word search
// and 2 s for the whole list, on SQLite and (with QV_TEST_PG set to a test server's
// connection text, scripts/pg-test-server.sh) on PostgreSQL. Also prints how long
// loadBulkProducts takes to seed. Data are fixed (the demo catalogue repeated); nothing
// here shows a message or waits for a person.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <ProcCall.h>
#include <Server.h>
#include <Session.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

constexpr int Products = 100'000;

struct Target
{
    std::unique_ptr<Session> session;
    ConnectionSettings maintenance; // PostgreSQL: where the bench database is dropped
    QString database;
};

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

ProcCall searchCall(const QString &words)
{
    return ProcCall("EstraiProdotti",
                    {ProcArg::integer(1),
                     ProcArg::null(),
                     ProcArg::null(),
                     words.isEmpty() ? ProcArg::null() : ProcArg::text(words),
                     words.isEmpty() ? ProcArg::null() : ProcArg::integer(0),
                     ProcArg::flag(true),
                     ProcArg::flag(false),
                     ProcArg::flag(false),
                     ProcArg::integer(0),
                     ProcArg::flag(true),
                     ProcArg::flag(true),
                     ProcArg::flag(true)});
}

void BM_List(benchmark::State &state, const std::string &key, const QString &words)
{
    Target &t = targets().at(key);
    qint64 rows = 0;
    for (auto _ : state)
        rows = t.session->callForRows(searchCall(words)).rowCount();
    if (rows == 0)
        state.SkipWithError("the list is empty");
    state.counters["rows"] = double(rows);
}

void addTarget(const std::string &key,
               const ConnectionSettings &cs,
               const ConnectionSettings &maintenance = {},
               const QString &database = {})
{
    Target &t = targets()[key];
    t.maintenance = maintenance;
    t.database = database;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    QElapsedTimer timer;
    timer.start();
    server::loadBulkProducts(*t.session, Products);
    std::printf("%s: %d products with covers seeded in %.1f s\n",
                key.c_str(),
                Products,
                timer.elapsed() / 1000.0);
    std::fflush(stdout);
    benchmark::RegisterBenchmark(
        (key + "/WordSearch").c_str(), BM_List, key, QStringLiteral("valvola OTTONE"))
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/WholeList").c_str(), BM_List, key, QString())
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

QHash<QString, QString> parseConnInfo(const QString &text)
{
    QHash<QString, QString> values;
    static const QRegularExpression re(QStringLiteral(R"((\w+)\s*=\s*(?:'([^']*)'|(\S+)))"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        values.insert(m.captured(1).toLower(),
                      m.captured(2).isNull() ? m.captured(3) : m.captured(2));
    }
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    QTemporaryDir dir;
    ConnectionSettings sqlite;
    sqlite.engine = Engine::SQLite;
    sqlite.serverName = dir.path();
    sqlite.databaseName = QStringLiteral("bench");
    bool failed = false;
    try {
        addTarget("sqlite", sqlite);
        if (!qEnvironmentVariableIsEmpty("QV_TEST_PG")) {
            const auto info = parseConnInfo(qEnvironmentVariable("QV_TEST_PG"));
            ConnectionSettings pg;
            pg.engine = Engine::PostgreSQL;
            pg.serverName = info.value(QStringLiteral("host"));
            if (info.contains(QStringLiteral("port")))
                pg.serverName += QLatin1Char(':') + info.value(QStringLiteral("port"));
            pg.databaseName = info.value(QStringLiteral("dbname"), QStringLiteral("postgres"));
            pg.user = info.value(QStringLiteral("user"));
            pg.password = info.value(QStringLiteral("password"));
            const QString name =
                QStringLiteral("bench_products_%1").arg(QCoreApplication::applicationPid());
            {
                Session admin(QStringLiteral("bench_admin"));
                admin.configure(pg);
                admin.execute(QStringLiteral("CREATE DATABASE %1").arg(name));
            }
            ConnectionSettings bench = pg;
            bench.databaseName = name;
            addTarget("postgresql", bench, pg, name);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_products: %s\n", qPrintable(e.message()));
        failed = true; // the databases made so far are dropped below all the same
    }

    if (!failed)
        benchmark::RunSpecifiedBenchmarks();
    for (auto &[key, t] : targets()) {
        t.session.reset();
        if (!t.database.isEmpty()) {
            Session admin(QStringLiteral("bench_admin_drop"));
            admin.configure(t.maintenance);
            try {
                admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(t.database));
            } catch (const DbError &e) {
                std::fprintf(stderr, "bench_products: %s\n", qPrintable(e.message()));
            }
        }
    }
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
