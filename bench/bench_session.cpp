// What a registered procedure call costs over running its one bound SELECT directly
// through QSqlQuery, with the connection kept open. The call adds the registry lookup,
// the EXEC text for the log, its own transaction and the copy into a DataSet.
//
// SQLite always; PostgreSQL too when QV_TEST_PG holds a test server's connection text
// (scripts/pg-test-server.sh). Prints the overhead per engine after the table.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <ProcedureRegistry.h>
#include <Session.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

// Each benchmark walks the ids in turn with i % RowCount, so every lookup finds exactly one of the
// rows that fill inserted: ids 0 to 999 and then round again.
constexpr int RowCount = 1000;

// A single statement is shared by the direct, session and on-demand queries and by the procedure
// body, so all of them read the same columns of the same row through one bound id.
const QString SelectSql = QStringLiteral("SELECT idItem, txNome, nuQta FROM %1 WHERE idItem = ?");

// One entry per engine. The session owns the connection that every benchmark of that engine uses,
// and table is the name that its statements and procedure names are built from.
struct Target
{
    std::string label;
    std::unique_ptr<Session> session;
    QString table;
};

// Keyed by the engine label. The summary in main walks this map in key order, so "postgresql" is
// printed before "sqlite".
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// Pads the number to eight digits in braces, so 42 gives "{00000042}", ten characters that fit the
// varchar(38) key.
QString itemId(int i)
{
    return QStringLiteral("{%1}").arg(i, 8, 10, QLatin1Char('0'));
}

// Dropping first lets a table left by an earlier run be recreated without key clashes. The
// thousand inserts share one transaction and commit once at the end.
void fill(Target &t)
{
    Session &s = *t.session;
    s.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.table));
    s.execute(QStringLiteral(
                  "CREATE TABLE %1 (idItem varchar(38) PRIMARY KEY, txNome text, nuQta integer)")
                  .arg(t.table));
    ScopedTransaction tx(s);
    for (int i = 0; i < RowCount; ++i)
        s.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(t.table),
                  {itemId(i), QStringLiteral("Articolo %1").arg(i), i});
    tx.commit();
}

// The procedure name carries the table suffix, so the registrations made for each engine stay
// apart in the shared registry.
void BM_ProcedureCall(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString proc = QStringLiteral("BenchDatiItem_") + t.table;
    int i = 0;
    for (auto _ : state) {
        const DataSet ds =
            t.session->callForRows(ProcCall(proc, {ProcArg::id(itemId(i++ % RowCount))}));
        benchmark::DoNotOptimize(ds.rowCount());
    }
}

// This calls the same body as BM_ProcedureCall, registered with readOnly set, so the difference
// between the two timings is what that flag changes in the call.
void BM_ReadOnlyProcedureCall(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString proc = QStringLiteral("BenchLeggiItem_") + t.table;
    int i = 0;
    for (auto _ : state) {
        const DataSet ds =
            t.session->callForRows(ProcCall(proc, {ProcArg::id(itemId(i++ % RowCount))}));
        benchmark::DoNotOptimize(ds.rowCount());
    }
}

void BM_SessionQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString sql = SelectSql.arg(t.table);
    int i = 0;
    for (auto _ : state) {
        const DataSet ds = t.session->query(sql, {itemId(i++ % RowCount)});
        benchmark::DoNotOptimize(ds.rowCount());
    }
}

// The same query with the connection opened and closed around it, as a statement outside
// any Session::Use does when keep-connection is off.
void BM_OnDemandQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString sql = SelectSql.arg(t.table);
    t.session->setKeepConnection(false);
    int i = 0;
    for (auto _ : state) {
        const DataSet ds = t.session->query(sql, {itemId(i++ % RowCount)});
        benchmark::DoNotOptimize(ds.rowCount());
    }
    t.session->setKeepConnection(true);
}

// The baseline. Each iteration builds a fresh forward-only query on the session's connection,
// binds the id and copies every value into lists, which matches the copy the other paths make into
// a DataSet. A failed exec skips the benchmark and leaves the loop.
void BM_DirectQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString sql = SelectSql.arg(t.table);
    QSqlDatabase db = t.session->database();
    int i = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(itemId(i++ % RowCount));
        if (!q.exec()) {
            state.SkipWithError("direct query failed");
            break;
        }
        QList<QVariantList> rows;
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < n; ++c)
                row << q.value(c);
            rows << row;
        }
        benchmark::DoNotOptimize(rows.size());
    }
}

// The session must be configured and the table filled before the procedures are registered. The
// target is moved into the map before RegisterBenchmark, and the benchmarks find it there later by
// key.
void addTarget(const std::string &key, const ConnectionSettings &cs, const QString &table)
{
    Target t;
    t.label = key;
    t.table = table;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    fill(t);
    const QString sql = SelectSql.arg(table);
    // The body captures the statement by value and binds the procedure's first argument as the id.
    const auto body = [sql](ProcContext &ctx) {
        return QList<DataSet>{ctx.query(sql, {ctx.args.at(0).value()})};
    };
    ProcedureRegistry::add({QStringLiteral("BenchDatiItem_") + table, 1, 1, body});
    ProcedureInfo readOnly{QStringLiteral("BenchLeggiItem_") + table, 1, 1, body};
    readOnly.readOnly = true;
    ProcedureRegistry::add(readOnly);
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/DirectQSqlQuery").c_str(), BM_DirectQuery, key);
    benchmark::RegisterBenchmark((key + "/SessionQuery").c_str(), BM_SessionQuery, key);
    benchmark::RegisterBenchmark((key + "/ProcedureCall").c_str(), BM_ProcedureCall, key);
    benchmark::RegisterBenchmark(
        (key + "/ReadOnlyProcedureCall").c_str(), BM_ReadOnlyProcedureCall, key);
    benchmark::RegisterBenchmark((key + "/OnDemandQuery").c_str(), BM_OnDemandQuery, key);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir dir;
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    // Suffixing the PostgreSQL table with the process id keeps runs that share one test server
    // from touching each other's table.
    const QString pgTable =
        QStringLiteral("bench_items_%1").arg(QCoreApplication::applicationPid());
    // Any DbError raised while connecting, filling or registering ends the program with status 1
    // before a benchmark runs.
    try {
        addTarget("sqlite", sqlite, QStringLiteral("bench_items"));
        if (const auto server = bench::testServer())
            addTarget("postgresql", *server, pgTable);
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_session: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // pct is relative to the direct figure: 20000 ns direct against 26000 ns for a call prints
    // +30.0 %. A benchmark filtered out of the run reads as 0 through operator[], and the direct >
    // 0 check keeps that case from dividing by zero.
    for (auto &[key, t] : targets()) {
        const double direct = reporter.nsPerIteration[key + "/DirectQSqlQuery"];
        const double query = reporter.nsPerIteration[key + "/SessionQuery"];
        const double call = reporter.nsPerIteration[key + "/ProcedureCall"];
        const double readOnly = reporter.nsPerIteration[key + "/ReadOnlyProcedureCall"];
        auto pct = [direct](double v) {
            return 100.0 * (v - direct) / direct;
        };
        if (direct > 0)
            std::printf(
                "%s over direct QSqlQuery: session query %+.1f %%, procedure call %+.1f %%, "
                "read-only procedure call %+.1f %%\n",
                key.c_str(),
                pct(query),
                pct(call),
                pct(readOnly));
        const double onDemand = reporter.nsPerIteration[key + "/OnDemandQuery"];
        if (onDemand > 0)
            std::printf("%s: a query that opens and closes the connection: %.0f us\n",
                        key.c_str(),
                        onDemand / 1000.0);
        // Only the PostgreSQL table is dropped here, because the SQLite database lives in the
        // temporary directory that is removed when main returns.
        if (key == "postgresql")
            t.session->execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.table));
        // The session is destroyed here, before the temporary directory and the application object
        // go out of scope.
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
