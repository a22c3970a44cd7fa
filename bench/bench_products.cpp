// The product list over 100,000 products, each with a cover and a reduced copy: "Estrai
// elenco" with a word filter until the grid is painted, against the same SELECT run bare
// through QSqlQuery on the same engine (budget: at most 1 s and at most twice the bare
// query), and one repaint of the grid after scrolling a page (budget: under 16 ms). SQLite
// always, PostgreSQL with QV_TEST_PG set (scripts/pg-test-server.sh). Data from the demo
// catalogue; any message fails the run, since a message box would wait for a person.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <Dialect.h>
#include <Messages.h>
#include <ProductCalls.h>
#include <ProductFilterPanel.h>
#include <ProductsWindow.h>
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
// Typed into the description filter by addTarget, and bound twice into the bare query, so both
// paths search for the same word.
const QString WordFilter = QStringLiteral("valvola"); // about 4 % of the descriptions

// Checked by BM_EstraiElenco only; a message during an extraction fails that benchmark.
int g_messages = 0;

// The session and the product list window for one engine; main resets the window before the
// session.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TGESTIONE_PRODOTTI> window;
};

// A static map keyed by engine name. It is filled by addTarget and read with at(), which throws
// for a missing key.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// The demo catalogue repeated, each product with its own copy of its artwork's cover.
void fill(Session &s)
{
    server::loadBulkProducts(s, Products);
}

// Times the click, the synchronous repaint of the grid's viewport and the row count. The run fails
// if a message appears or the last extraction found no rows.
void BM_EstraiElenco(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    QPushButton *button = t.window->PAN_Filters->PB_EstraiElenco;
    const int before = g_messages;
    qint64 rows = 0;
    for (auto _ : state) {
        button->click();
        t.window->DG_Prodotti->viewport()->repaint();
        rows = t.window->ListRows().rowCount();
    }
    if (g_messages != before || rows == 0)
        state.SkipWithError("the extraction failed or found nothing");
    state.counters["rows"] = double(rows);
}

void BM_ProcedureCall(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // The call is built once from the filter panel as addTarget left it, so only the database
    // round trip and the filling of the DataSet are timed.
    const ProcCall call = catalogue::productSearchCall(t.window->PAN_Filters->Filter());
    for (auto _ : state) {
        const DataSet rows = t.session->callForRows(call);
        // Keeps the row count observable so that the call's result is not treated as unused.
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

// PostgreSQL's GREATEST already ignores NULLs. SQLite's multi-argument MAX returns NULL if any
// argument is NULL, so each value becomes '' first and NULLIF turns an all-empty result back into
// NULL. For example, dtIn set and dtMod NULL gives dtIn; all three NULL gives NULL.
QString latestOf(const server::Dialect &d, const QStringList &values)
{
    if (!d.isSQLite())
        return QStringLiteral("GREATEST(%1)").arg(values.join(QStringLiteral(", ")));
    QStringList guarded;
    for (const QString &v : values)
        guarded << QStringLiteral("COALESCE(%1, '')").arg(v);
    return QStringLiteral("NULLIF(MAX(%1), '')").arg(guarded.join(QStringLiteral(", ")));
}

// The statement the procedure runs for one word, all kinds, active items only.
QString bareSql(const server::Dialect &d)
{
    // Per product: the latest date of an open, not cancelled quote, the number of distinct open
    // quotes and the number of distinct blocked quotes.
    const QString usage = QStringLiteral(
        "(SELECT d.idProdotto, "
        "MAX(CASE WHEN q.flBloccato = 0 AND q.dtCanc IS NULL THEN q.dtPreventivo END) AS "
        "dtUltPreventivoAperto, COUNT(DISTINCT CASE WHEN q.flBloccato = 0 AND q.dtCanc IS NULL "
        "THEN q.idPreventivo END) AS nuPreventiviAperti, COUNT(DISTINCT CASE WHEN q.flBloccato "
        "= 1 THEN q.idPreventivo END) AS nuPreventiviChiusi FROM Preventivo_Dettaglio d JOIN "
        "Preventivi q ON q.idPreventivo = d.idPreventivo GROUP BY d.idProdotto)");
    // Per product, the latest date of any insertion, change or cancellation among its price lists.
    const QString lists =
        QStringLiteral("(SELECT idProdotto, MAX(%1) AS dtMaxOperazListini FROM Prod_Listini "
                       "GROUP BY idProdotto)")
            .arg(latestOf(d, {"dtIn", "dtMod", "dtCanc"}));
    // %1 is the product's latest activity, %2 and %3 the two derived tables, and %4 and %5 the
    // word conditions on description and supplier, one bound value each. The kind condition admits
    // every combination of the two flags.
    return QStringLiteral(
               "SELECT p.idProdotto, p.txCodProdotto, p.txDescProdotto, p.flProdottoAttivo, "
               "p.flAccessorio, p.flDocumentazione, CASE WHEN EXISTS (SELECT 1 FROM Images i "
               "WHERE i.idImage = p.idProdotto AND i.imgImage IS NOT NULL) THEN 0 ELSE 1 END AS "
               "flMancaCopertina, CASE WHEN EXISTS (SELECT 1 FROM Prod_Collegati k WHERE "
               "k.idProdotto = p.idProdotto) THEN 1 ELSE 0 END AS flProdottiLinked, "
               "u.dtUltPreventivoAperto, COALESCE(u.nuPreventiviAperti, 0) AS "
               "nuPreventiviAperti, COALESCE(u.nuPreventiviChiusi, 0) AS nuPreventiviChiusi, "
               "p.dtMod, p.txUtenteMod, p.dtIn, p.txUtenteIn, l.dtMaxOperazListini, %1 AS "
               "dtMaxOperation, p.idFornitore, f.txDescFornitore FROM Prodotti p LEFT JOIN "
               "Fornitori f ON f.idFornitore = p.idFornitore LEFT JOIN %2 u ON u.idProdotto = "
               "p.idProdotto LEFT JOIN %3 l ON l.idProdotto = p.idProdotto WHERE ((%4 OR %5)) "
               "AND p.flProdottoAttivo = 1 AND ((p.flAccessorio = 0 AND p.flDocumentazione = 0) "
               "OR p.flAccessorio = 1 OR p.flDocumentazione = 1) ORDER BY p.txDescProdotto, "
               "p.idProdotto")
        .arg(latestOf(d, {"p.dtIn", "p.dtMod", "u.dtUltPreventivoAperto", "l.dtMaxOperazListini"}),
             usage,
             lists,
             d.ciLike(QStringLiteral("p.txDescProdotto")),
             d.ciLike(QStringLiteral("f.txDescFornitore")));
}

// Runs the same statement on the session's own connection, prepared the way the dialect prepares
// it, so only the procedure layer differs from ProcedureCall.
void BM_BareQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const server::Dialect d = server::Dialect::of(*t.session);
    const QString sql = bareSql(d);
    Session::Use use(*t.session);
    QSqlDatabase db = t.session->database();
    d.prepareConnection(db);
    qint64 count = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        // Forward-only lets the driver skip keeping rows for backward navigation.
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(server::Dialect::containsPattern(WordFilter));
        q.addBindValue(server::Dialect::containsPattern(WordFilter));
        // A failed execution marks the run as errored and leaves the loop, so no later iteration
        // is timed.
        if (!q.exec()) {
            state.SkipWithError("bare query failed");
            break;
        }
        // Every value of every row is copied out, so the bare query pays for materialising its
        // rows as the procedure path does.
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

// One page down and the repaint it causes, on the whole catalogue (no word filter).
void BM_ScrollRepaint(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    TVEKGrid *grid = t.window->DG_Prodotti;
    QScrollBar *bar = grid->verticalScrollBar();
    // A page is stepped on every iteration; it is timed together with the repaint it causes.
    for (auto _ : state) {
        state.PauseTiming();
        // Wrapping back to the top happens while timing is paused, so every timed step really
        // scrolls.
        if (bar->value() >= bar->maximum())
            bar->setValue(0);
        state.ResumeTiming();
        bar->setValue(bar->value() + bar->pageStep());
        grid->viewport()->repaint();
    }
    // Records how many rows the grid holds, to show the size the repaint was measured against.
    state.counters["rows"] = double(t.window->ListRows().rowCount());
}

void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    std::printf("%s: filling %d products with covers...\n", key.c_str(), Products);
    std::fflush(stdout);
    fill(*t.session);
    t.window = std::make_unique<TGESTIONE_PRODOTTI>(*t.session);
    t.window->setAttribute(Qt::WA_DeleteOnClose, false);
    t.window->resize(1200, 700);
    t.window->show();
    // Filters are reset first, then ordering by recent items is turned off and the word is typed;
    // the first three benchmarks read this state.
    t.window->PAN_Filters->PB_AzzeraFiltriClick();
    t.window->PAN_Filters->CK_Find_OrdinaRecenti->setChecked(false);
    t.window->PAN_Filters->EF_Find_DescProdotto->SetText(WordFilter);
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/BareQuery").c_str(), BM_BareQuery, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/ProcedureCall").c_str(), BM_ProcedureCall, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    // The window path is registered after the two bare paths, so all three are timed on the same
    // filter.
    benchmark::RegisterBenchmark((key + "/EstraiElenco").c_str(), BM_EstraiElenco, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    // Registered last, because its first call clears the word filter and extracts the whole
    // catalogue, which would change what the earlier benchmarks measure.
    benchmark::RegisterBenchmark((key + "/ScrollRepaint").c_str(),
                                 [key](benchmark::State &state) {
                                     // The whole catalogue in the grid first: the worst case for a
                                     // repaint.
                                     static std::map<std::string, bool> loaded;
                                     // The key is captured by value, so each engine's lambda looks
                                     // up its own window.
                                     Target &target = targets().at(key);
                                     if (!loaded[key]) {
                                         target.window->PAN_Filters->EF_Find_DescProdotto->SetText(
                                             QString());
                                         target.window->PAN_Filters->PB_EstraiElenco->click();
                                         loaded[key] = true;
                                     }
                                     BM_ScrollRepaint(state, key);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(200);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Logs, counts and answers false, so a message cannot block the run.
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
    // Declared before the sessions are reset in the loop below, so it is dropped after them.
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_products"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_products: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        // A missing result reads 0. The line is printed only when both extraction timings exist,
        // and the ratio is window time over bare query time.
        const double bare = reporter.nsPerIteration[key + "/BareQuery"];
        const double window = reporter.nsPerIteration[key + "/EstraiElenco"];
        const double scroll = reporter.nsPerIteration[key + "/ScrollRepaint"];
        if (bare > 0 && window > 0)
            std::printf("%s: \"Estrai elenco\" %.1f ms (budget 1000 ms), bare query %.1f ms, "
                        "ratio %.2f (budget 2.00); scroll repaint %.2f ms (budget 16 ms)\n",
                        key.c_str(),
                        window,
                        bare,
                        window / bare,
                        scroll);
        // The window is reset before the session it was built on.
        t.window.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
