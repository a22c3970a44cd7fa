// The customer register over 100,000 customers: "Estrai elenco" with a name filter until the
// grid is painted, against the same SELECT run bare through QSqlQuery on the same engine.
// Budget: at most 300 ms per extraction and at most twice the bare query, on SQLite and
// (with QV_TEST_PG set to a test server's connection text, scripts/pg-test-server.sh) on
// PostgreSQL. Prints the ratio per engine after the table. Data from a fixed seed; a
// message box would wait for a person, so any message fails the run instead.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <CustomerCalls.h>
#include <CustomerFilterPanel.h>
#include <CustomersWindow.h>
#include <Dialect.h>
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

// Each engine's database gets this many rows, and the progress message in addTarget prints the
// figure.
constexpr int Customers = 100'000;
const QString NameFilter = QStringLiteral("idraulica"); // about 2 % of the names

// Counts message requests answered by the responder in main; BM_EstraiElenco compares it before
// and after its loop.
int g_messages = 0;

// One engine's session together with the customers window opened on it; at the end of main the
// window is reset before the session.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TGESTIONE_CLIENTI> window;
};

// Keyed by "sqlite" or "postgresql"; the benchmarks fetch their target with at(), so a key must be
// stored before its benchmarks run.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

void fill(Session &s)
{
    // Each name joins two of these 50 words and the row index, so no two names are equal even when
    // the words repeat.
    static const char *words[] = {
        "MECCANICA",   "OFFICINE",     "IDRAULICA",     "CARPENTERIA", "TORNERIA",
        "FONDERIA",    "AUTOMAZIONI",  "PNEUMATICA",    "SALDATURE",   "ELETTROMECCANICA",
        "COSTRUZIONI", "OLEODINAMICA", "LAMIERE",       "TRATTAMENTI", "ZINCATURA",
        "MACCHINE",    "INGRANAGGI",   "VITERIA",       "CALDARERIA",  "ALLUMINIO",
        "PLASTICA",    "RULLI",        "MOTORIDUTTORI", "CUSCINETTI",  "FRESATURA",
        "GUARNIZIONI", "TUBI",         "TRAFILERIA",    "CARROPONTI",  "IMPIANTI",
        "SISTEMI",     "COMPONENTI",   "STAMPI",        "MODELLI",     "PROFILATI",
        "UTENSILI",    "TRASMISSIONI", "RIDUTTORI",     "POMPE",       "VALVOLE",
        "FILTRI",      "NASTRI",       "MOLLE",         "BULLONERIA",  "VERNICIATURA",
        "SABBIATURA",  "TEMPRA",       "RETTIFICA",     "LASER",       "ROBOTICA"};
    static const char *provinces[] = {"BG", "BS", "MI", "TO", "BO", "VI", "PD", "TV", "GE", "NA"};
    // A fixed seed gives the same codes, names and provinces on every run and on both engines.
    QRandomGenerator random(20261213);
    const QString sql = QStringLiteral(
        "INSERT INTO Clienti (idCliente, txCodCliente, txDenominazione, txPartitaIVA, "
        "flEstero, txNazione, txProvincia, txLocalita, txTelefono, txUtenteIn, dtIn, dtCanc) "
        "VALUES (?, ?, ?, ?, 0, 'Italia', ?, ?, ?, 'BENCH', ?, ?)");
    // Dates are taken back from the moment of filling, so unlike the other values they move with
    // the clock.
    const QDateTime now = QDateTime::currentDateTime();
    Session::Use use(s);
    ScopedTransaction tx(s);
    for (int i = 1; i <= Customers; ++i) {
        const int a = random.bounded(50);
        const int b = random.bounded(50);
        const QString name = QStringLiteral("%1 %2 %3 S.R.L.")
                                 .arg(QString::fromLatin1(words[a]), QString::fromLatin1(words[b]))
                                 .arg(i);
        // For i = 42 this writes idCliente {B0000000-0000-0000-0000-000000000042} and code
        // C000042; the VAT number is a value below 100,000,000 padded to 11 digits.
        s.execute(
            sql,
            {QStringLiteral("{B0000000-0000-0000-0000-%1}").arg(i, 12, 10, QChar('0')),
             QStringLiteral("C%1").arg(i, 6, 10, QChar('0')),
             name,
             QStringLiteral("%1").arg(random.bounded(100000000), 11, 10, QChar('0')),
             QString::fromLatin1(provinces[random.bounded(10)]),
             QStringLiteral("Località %1").arg(random.bounded(500)),
             QStringLiteral("0%1 %2").arg(random.bounded(10, 99)).arg(random.bounded(1000000)),
             server::Dialect::dateTimeValue(now.addSecs(-qint64(random.bounded(100000000)))),
             random.bounded(10) == 0
                 ? server::Dialect::dateTimeValue(now.addDays(-random.bounded(300)))
                 : QVariant(QMetaType(QMetaType::QString))});
    }
    tx.commit();
}

// Each iteration clicks the extraction button, repaints the grid's viewport at once so that
// painting is timed too, and reads how many rows the window holds. The run fails if any message
// appeared or the last extraction found no rows.
void BM_EstraiElenco(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    QPushButton *button = t.window->findChild<QPushButton *>(QStringLiteral("PB_EstraiElenco"));
    const int before = g_messages;
    qint64 rows = 0;
    for (auto _ : state) {
        button->click();
        t.window->DG_Clienti->viewport()->repaint();
        rows = t.window->ListRows().rowCount();
    }
    if (g_messages != before || rows == 0)
        state.SkipWithError("the extraction failed or found nothing");
    state.counters["rows"] = double(rows);
}

// The procedure alone, through the session, into a data set: where the window's time goes.
void BM_ProcedureCall(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // The call is built once from the panel's filter as addTarget left it, so only the session
    // call is timed.
    const ProcCall call = customers::customerSearchCall(t.window->PAN_Filters->Filter());
    for (auto _ : state) {
        const DataSet rows = t.session->callForRows(call);
        benchmark::DoNotOptimize(rows.rowCount());
    }
}

// The statement the procedure runs, with the same columns, computed values and filter.
QString bareSql(const server::Dialect &d)
{
    // A correlated subquery giving each customer's latest quote date; it is used both as a column
    // and inside the latest-operation value.
    const QString lastQuote = QStringLiteral(
        "(SELECT MAX(p.dtPreventivo) FROM Preventivi p WHERE p.idCliente = c.idCliente)");
    // SQLite's multi-argument MAX returns NULL when any argument is NULL, so each argument is
    // coalesced to '' and an all-empty result is turned back into NULL; PostgreSQL's GREATEST
    // skips NULLs by itself.
    const QString latest =
        d.isSQLite() ? QStringLiteral("NULLIF(MAX(COALESCE(c.dtIn, ''), COALESCE(c.dtMod, ''), "
                                      "COALESCE(c.dtCanc, ''), COALESCE(%1, '')), '')")
                           .arg(lastQuote)
                     : QStringLiteral("GREATEST(c.dtIn, c.dtMod, c.dtCanc, %1)").arg(lastQuote);
    // The name match from ciLike holds the statement's only placeholder, which BM_BareQuery binds
    // to the contains pattern.
    return QStringLiteral("SELECT c.idCliente, c.txCodCliente, c.txDenominazione, "
                          "c.txPartitaIVA, c.txCodFiscale, c.txLocalita, c.txProvincia, "
                          "c.txTelefono, c.txSmartphone, %1 AS dtUltPreventivo, c.dtMod, "
                          "c.txUtenteMod, c.dtIn, c.txUtenteIn, c.dtCanc, c.txUtenteCanc, "
                          "%2 AS dtMaxOperation, COALESCE(c.txCodCliente, '') || ' - ' || "
                          "COALESCE(c.txDenominazione, '') AS txDescCliente, c.flEstero, "
                          "c.txNazione FROM Clienti c WHERE %3 AND c.flEstero = 0 AND "
                          "c.dtCanc IS NULL ORDER BY c.txDenominazione")
        .arg(lastQuote, latest, d.ciLike(QStringLiteral("c.txDenominazione")));
}

void BM_BareQuery(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // Runs on the session's own connection, prepared the way the dialect prepares it, so both
    // sides compare on the same connection.
    const server::Dialect d = server::Dialect::of(*t.session);
    const QString sql = bareSql(d);
    Session::Use use(*t.session);
    QSqlDatabase db = t.session->database();
    d.prepareConnection(db);
    qint64 count = 0;
    for (auto _ : state) {
        // Each iteration prepares, binds and runs the statement afresh, then copies every column
        // of every row into lists, as a data set fill would.
        QSqlQuery q(db);
        // A forward-only query lets the driver drop rows it has already handed over instead of
        // keeping them for scrolling back.
        q.setForwardOnly(true);
        q.prepare(sql);
        q.addBindValue(server::Dialect::containsPattern(NameFilter));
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

// The steps run in order: connect, migrate the schema, fill the data, then open the window and set
// its filter. The target is stored in the map before its three benchmarks are registered, and each
// benchmark runs ten iterations in milliseconds.
void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    std::printf("%s: filling %d customers...\n", key.c_str(), Customers);
    std::fflush(stdout);
    fill(*t.session);
    t.window = std::make_unique<TGESTIONE_CLIENTI>(*t.session);
    t.window->resize(1200, 700);
    t.window->show();
    // Clearing the filters first leaves only the name filter and the unchecked recent-ordering box
    // in effect.
    t.window->PAN_Filters->PB_AzzeraFiltriClick();
    t.window->PAN_Filters->EF_Find_Denominazione->SetText(NameFilter);
    t.window->PAN_Filters->CK_Find_OrdinaRecenti->setChecked(false);
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/BareQuery").c_str(), BM_BareQuery, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/ProcedureCall").c_str(), BM_ProcedureCall, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark((key + "/EstraiElenco").c_str(), BM_EstraiElenco, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

} // namespace

int main(int argc, char **argv)
{
    // This must be set before QApplication is built, so that the windows draw without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Any message is printed and counted, then answered with false, so nothing waits for a person.
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++g_messages;
        return false;
    });
    // Takes the benchmark flags, such as --benchmark_repetitions, out of the arguments.
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    // Holds the SQLite database and the settings file, and is removed when main returns.
    QTemporaryDir dir;
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    // Declared after dir, so at main's return it goes first, after the loop below has reset every
    // session.
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_customers"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        // A database error while connecting, migrating or filling either engine ends the run with
        // status 1.
        std::fprintf(stderr, "bench_customers: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark that did not run, for example one excluded by a filter,
    // and the check below then skips that engine's line.
    for (auto &[key, t] : targets()) {
        const double bare = reporter.nsPerIteration[key + "/BareQuery"];
        const double window = reporter.nsPerIteration[key + "/EstraiElenco"];
        // With other work on the machine the wall-clock ratio swings from run to run. On
        // SQLite, whose engine runs in this process, the CPU times compare steadier; on
        // PostgreSQL the server's share is not in them.
        const double bareCpu = reporter.cpuNsPerIteration[key + "/BareQuery"];
        const double windowCpu = reporter.cpuNsPerIteration[key + "/EstraiElenco"];
        // For example, 150 ms for the window against 60 ms for the bare query gives a ratio of
        // 2.50, over the 2.00 budget.
        if (bare > 0 && window > 0)
            std::printf("%s: \"Estrai elenco\" %.1f ms (budget 300 ms), bare query %.1f ms, "
                        "ratio %.2f (budget 2.00); CPU of this process %.1f / %.1f ms\n",
                        key.c_str(),
                        window,
                        bare,
                        window / bare,
                        windowCpu,
                        bareCpu);
        // The window goes before its session, and both go before the scratch database is dropped.
        t.window.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
