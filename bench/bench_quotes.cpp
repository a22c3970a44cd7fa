// The quote list over 10,000 quotes of ten years with 20 lines each: "Estrai elenco" for
// the current year until the grid is painted (budget: at most 300 ms), against the
// procedure call alone and the procedure's SELECT run bare through QSqlQuery on the same
// engine. SQLite always, PostgreSQL with QV_TEST_PG set (scripts/pg-test-server.sh). Data
// from the bulk loaders with a fixed pattern; any message fails the run, since a message box
// would wait for a person.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <Dialect.h>
#include <Messages.h>
#include <QuoteCalls.h>
#include <QuoteFilterPanel.h>
#include <QuotesWindow.h>
#include <Server.h>
#include <ShellState.h>
#include <VekGrid.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

// Benchmarks the quote list over bulk data on each engine at three levels: the bare SQL through
// QSqlQuery, the search procedure through the session, and the window's "Estrai elenco" button
// with a repaint. addTarget migrates, loads demo customers and bulk quotes, and builds one
// TGESTIONE_PREVENTIVI that is kept across iterations. It then resets that window's filters and
// registers the three benchmarks. main prints the three per-iteration figures and the
// window-to-bare ratio for each engine, then resets windows before sessions.
constexpr int Quotes = 10'000;
constexpr int LinesEach = 20;

// Incremented by the responder in main; BM_EstraiElenco fails if it changes during its loop.
int g_messages = 0;

// The window works on the session, so main resets window before session.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TGESTIONE_PREVENTIVI> window;
};

std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// The same window is reused, so every click re-runs the extraction with unchanged filters. The
// viewport repaint is synchronous, so painting is inside the timing. Only the last iteration's row
// count is checked and reported.
void BM_EstraiElenco(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    QPushButton *button = t.window->PAN_Filters->PB_EstraiElenco;
    const int before = g_messages;
    qint64 rows = 0;
    for (auto _ : state) {
        button->click();
        t.window->DG_Preventivi->viewport()->repaint();
        rows = t.window->ListRows().rowCount();
    }
    if (g_messages != before || rows == 0)
        state.SkipWithError("the extraction failed or found nothing");
    state.counters["rows"] = double(rows);
}

// The call is built once from the filter panel's current state, so only the procedure run and its
// rows are timed.
void BM_ProcedureCall(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const ProcCall call = quotes::quoteSearchCall(t.window->PAN_Filters->Filter());
    for (auto _ : state) {
        const DataSet rows = t.session->callForRows(call);
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

// Off SQLite, GREATEST is used as is. SQLite's multi-argument MAX returns NULL if any argument is
// NULL, so each value becomes '' when NULL and NULLIF turns an all-empty result back into NULL.
// For y.dtCanc and y.dtMod this gives NULLIF(MAX(COALESCE(y.dtCanc, ''), COALESCE(y.dtMod, '')),
// '').
QString latestOf(const server::Dialect &d, const QStringList &values)
{
    if (!d.isSQLite())
        return QStringLiteral("GREATEST(%1)").arg(values.join(QStringLiteral(", ")));
    QStringList guarded;
    for (const QString &v : values)
        guarded << QStringLiteral("COALESCE(%1, '')").arg(v);
    return QStringLiteral("NULLIF(MAX(%1), '')").arg(guarded.join(QStringLiteral(", ")));
}

// The statement the procedure runs for one year, active quotes, blocked ones included,
// latest revisions only.
QString bareSql(const server::Dialect &d)
{
    const QString header = QStringLiteral(
        "z.idPreventivo, z.nuAnnoPreventivo, z.nuPreventivo, z.nuRevisione, z.dtPreventivo, "
        "z.txNuPreventivo, z.idCliente, z.txDescOggetto, z.flScadenzaFissa, z.dtScadenza, "
        "z.nuGGScadDalBlocco, z.txNotePreventivo, z.flBloccato, z.dtBlocco, z.txUtenteBlocco, "
        "z.dtSblocco, z.txUtenteSblocco, z.dtCanc, z.txUtenteCanc, z.txUtenteIn, z.dtIn, "
        "z.txUtenteMod, z.dtMod, z.txNomeFolder, z.txNomeFilePDF, z.txURLFilePDF");
    const QString mainLine =
        QStringLiteral("d.flServizio = 0 AND d.flAccessorio = 0 AND p.flDocumentazione = 0");
    // The order sets the CASE order, and the first match wins. When dtMod and dtIn are equal and
    // both latest, the label is 'dtMod'.
    const QStringList operations = {"dtCanc", "dtSblocco", "dtBlocco", "dtRighe", "dtMod", "dtIn"};
    QStringList cases;
    QStringList latest;
    for (const QString &op : operations) {
        cases << QStringLiteral("WHEN z.%1 = z.dtMaxOperation THEN '%1'").arg(op);
        latest << QStringLiteral("y.") + op;
    }
    // The innermost query gives each quote its latest line change (dtRighe), customer text and two
    // main-product flags. y adds dtMaxOperation over the six dates, and z labels which one it came
    // from. NOT EXISTS keeps only the highest revision of each year and number. The %6 marker
    // appears twice and both are filled. %7 adds OFFSET 0 to the inner query; SQLite needs a LIMIT
    // before OFFSET, and -1 there means no limit.
    return QStringLiteral(
               "SELECT %1, z.txScadenza, z.txCodCliente, z.txDenominazione, z.txDescCliente, "
               "CASE %2 END AS txDescMaxOperation, z.dtMaxOperation, z.flOkProdottiPrincipali, "
               "z.flOkPrimoProdottoPrincipale FROM (SELECT y.*, %3 AS dtMaxOperation FROM "
               "(SELECT q.*, (SELECT MAX(COALESCE(d.dtMod, d.dtIn)) FROM Preventivo_Dettaglio "
               "d WHERE d.idPreventivo = q.idPreventivo) AS dtRighe, "
               "CAST(NULL AS %4) AS txScadenza, c.txCodCliente, c.txDenominazione, %5 AS "
               "txDescCliente, "
               "CASE WHEN EXISTS (SELECT 1 FROM Preventivo_Dettaglio d JOIN Prodotti p ON "
               "p.idProdotto = d.idProdotto WHERE d.idPreventivo = q.idPreventivo AND %6) THEN 1 "
               "ELSE 0 END AS flOkProdottiPrincipali, "
               "(SELECT COALESCE(MAX(CASE WHEN %6 THEN 1 ELSE 0 END), 0) FROM "
               "Preventivo_Dettaglio d JOIN Prodotti p ON p.idProdotto = d.idProdotto WHERE "
               "d.idPreventivo = q.idPreventivo AND d.nuOrdinamento = 1) AS "
               "flOkPrimoProdottoPrincipale "
               "FROM Preventivi q LEFT JOIN Clienti c ON c.idCliente = q.idCliente WHERE "
               "q.nuAnnoPreventivo = ? AND NOT EXISTS (SELECT 1 FROM Preventivi r WHERE "
               "r.nuAnnoPreventivo = q.nuAnnoPreventivo AND r.nuPreventivo = q.nuPreventivo AND "
               "r.nuRevisione > q.nuRevisione) AND q.dtCanc IS NULL%7) y) z ORDER BY "
               "z.nuAnnoPreventivo DESC, z.nuPreventivo DESC, z.nuRevisione DESC")
        .arg(header,
             cases.join(u' '),
             latestOf(d, latest),
             d.columnType(server::ColumnKind::Text, 100),
             d.concat({QStringLiteral("COALESCE(c.txCodCliente, '')"),
                       QStringLiteral("' - '"),
                       QStringLiteral("COALESCE(c.txDenominazione, '')")}),
             mainLine,
             d.isSQLite() ? QStringLiteral(" LIMIT -1 OFFSET 0") : QStringLiteral(" OFFSET 0"));
}

// The statement is prepared inside the loop, so preparing counts toward each iteration. Every
// column of every row is copied into a list, so reading the results is measured along with the
// query. The session's Use and the connection setup are held outside the loop.
void BM_BareQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const server::Dialect d = server::Dialect::of(*t.session);
    const QString sql = bareSql(d);
    const int year = QuoteFilterPanel::CurrentYearInRange();
    Session::Use use(*t.session);
    QSqlDatabase db = t.session->database();
    d.prepareConnection(db);
    qint64 count = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(year);
        // A failed statement stops the loop; the counter then holds the last successful count, or
        // 0.
        if (!q.exec()) {
            state.SkipWithError("bare query failed");
            break;
        }
        QList<QVariantList> rows;
        const int n = q.record().count();
        while (q.next()) {
            QVariantList row;
            row.reserve(n);
            for (int c = 0; c < n; ++c)
                row << q.value(c);
            rows << row;
        }
        count = rows.size();
        benchmark::DoNotOptimize(rows.size());
    }
    state.counters["rows"] = double(count);
}

// Fill time is printed separately because it is outside any benchmark. The window is shown before
// its filters are reset. The target is moved into the map before the three benchmarks are
// registered, so their callbacks can find it.
void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    std::printf("%s: filling %d quotes of %d lines...\n", key.c_str(), Quotes, LinesEach);
    std::fflush(stdout);
    QElapsedTimer fill;
    fill.start();
    server::loadDemoCustomers(*t.session);
    server::loadBulkQuotes(*t.session, Quotes, LinesEach);
    std::printf("%s: filled in %.1f s\n", key.c_str(), fill.elapsed() / 1000.0);
    t.window = std::make_unique<TGESTIONE_PREVENTIVI>(*t.session);
    t.window->setAttribute(Qt::WA_DeleteOnClose, false);
    t.window->resize(1200, 700);
    t.window->show();
    // The filters as a new operator finds them: the current year, most recent first.
    t.window->PAN_Filters->PB_AzzeraFiltriClick();
    targets()[key] = std::move(t);
    // Registration order puts the bare query first, the procedure call second and the window
    // third, each with 10 iterations.
    for (const auto &[name, fn] : {std::pair{"/BareQuery", &BM_BareQuery},
                                   std::pair{"/ProcedureCall", &BM_ProcedureCall},
                                   std::pair{"/EstraiElenco", &BM_EstraiElenco}})
        benchmark::RegisterBenchmark((key + name).c_str(), fn, key)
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
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_quotes"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_quotes: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratio is printed only when both the bare query and the window ran, which also avoids
    // dividing by zero.
    for (auto &[key, t] : targets()) {
        const double bare = reporter.nsPerIteration[key + "/BareQuery"];
        const double call = reporter.nsPerIteration[key + "/ProcedureCall"];
        const double window = reporter.nsPerIteration[key + "/EstraiElenco"];
        if (bare > 0 && window > 0)
            std::printf("%s: \"Estrai elenco\" %.1f ms (budget 300 ms), procedure call %.1f ms, "
                        "bare query %.1f ms, window / bare %.2f\n",
                        key.c_str(),
                        window,
                        call,
                        bare,
                        window / bare);
        // Window and session close here, while the scratch database is still alive.
        t.window.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
