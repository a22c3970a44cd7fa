// Saving a price list from its window ("Modifica", a new amount, "Ok"): the row posted, the
// open quotes that use it brought up to date in the same transaction, and the list read
// again, for a product with 50 price lists whose first list is on 2,000 lines of open quotes
// (and 200 lines of blocked quotes, which never change).
// Budget: at most 300 ms per save, on SQLite and (with QV_TEST_PG set to a test server's
// connection text, scripts/pg-test-server.sh) on PostgreSQL. Fixed data; a message box would
// wait for a person, so any message fails the run instead.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <Dialect.h>
#include <GridPopup.h>
#include <Messages.h>
#include <PriceListInputPanel.h>
#include <PriceListWindow.h>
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

// Only the first of these lists, listId(1) with code L01 and amount 101, is referenced by the
// quote lines that fill() writes.
constexpr int Lists = 50;
// Quotes 1 to 200 are written open, and the next 20 are written with flBloccato set to 1.
constexpr int OpenQuotes = 200;
constexpr int BlockedQuotes = 20;
// With 10 lines per quote there are 200 * 10 = 2,000 open lines and 20 * 10 = 200 blocked lines,
// the counts that addTarget prints.
constexpr int LinesPerQuote = 10;
const QString Product = QStringLiteral("{B0000000-0000-0000-0000-000000000001}");

// Counted by the message responder set in main; BM_SaveList compares the value before and after
// its loop, so any message shown during a save fails the run.
int g_messages = 0;

// One engine under test: the session and the price-list window opened on it. The window is built
// on the session, so main destroys the window before the session.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<TPRODOTTO_LISTINO> window;
};

// A function-local static map keyed "sqlite" or "postgresql". addTarget fills it and the
// benchmarks look their entry up with at(), which throws for a key that was never added.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// Pads n with zeros to 12 digits, so n = 7 gives the id ending in -000000000007}. fill() and
// BM_SaveList get the same id for the same list from this.
QString listId(int n)
{
    return QStringLiteral("{B1000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

// Plain rows through the session: the quotes are only what the refresh reads and writes.
void fill(Session &s)
{
    // The session is held for the whole fill, and every insert below goes through one transaction
    // that is committed only at the end.
    Session::Use use(s);
    ScopedTransaction tx(s);
    s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, txCodProdotto, txDescProdotto, "
                             "flProdottoAttivo, flAccessorio, flDocumentazione, txUtenteIn) "
                             "VALUES (?, 'PB-1', 'Pompa di prova', 1, 0, 0, 'BENCH')"),
              {Product});
    // List n gets code L01 to L50 and amount 100 + n. List 1 therefore has 101, the same code,
    // description and amount that the quote lines copy.
    for (int n = 1; n <= Lists; ++n)
        s.execute(QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, "
                                 "txCodListino, txDescListino, vlListino, vlMaxSconto, "
                                 "nuMaxPercSconto, txUtenteIn) VALUES (?, ?, ?, ?, ?, ?, ?, "
                                 "'BENCH')"),
                  {listId(n),
                   Product,
                   QStringLiteral("L%1").arg(n, 2, 10, QChar('0')),
                   QStringLiteral("Listino %1").arg(n),
                   100.0 + n,
                   20.0,
                   15.0});
    const QDateTime now = QDateTime::currentDateTime();
    int line = 0;
    // q runs from 1 to 220. Quote numbers above OpenQuotes (201 to 220) get flBloccato 1.
    for (int q = 1; q <= OpenQuotes + BlockedQuotes; ++q) {
        const QString quote =
            QStringLiteral("{B2000000-0000-0000-0000-%1}").arg(q, 12, 10, QChar('0'));
        s.execute(QStringLiteral("INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, "
                                 "nuPreventivo, nuRevisione, dtPreventivo, flBloccato) VALUES "
                                 "(?, 2026, ?, 0, ?, ?)"),
                  {quote, q, server::Dialect::dateTimeValue(now), q > OpenQuotes ? 1 : 0});
        // line is counted across all quotes rather than per quote, so the 2,200 detail ids are
        // distinct. l restarts at 1 for each quote, which gives the line order and an amount of 91
        // + l (92 to 101).
        for (int l = 1; l <= LinesPerQuote; ++l) {
            ++line;
            s.execute(QStringLiteral("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, "
                                     "idPreventivo, nuOrdinamento, idProdotto, idProdListino, "
                                     "txCodListino, txDescListino, vlListino, nuMaxPercSconto, "
                                     "vlMaxSconto, vlImporto, flAccessorio, flServizio) VALUES "
                                     "(?, ?, ?, ?, ?, 'L01', 'Listino 1', 101, 15, 20, ?, 0, 0)"),
                      {QStringLiteral("{B3000000-0000-0000-0000-%1}").arg(line, 12, 10, QChar('0')),
                       quote,
                       l,
                       Product,
                       listId(1),
                       91.0 + l});
        }
    }
    tx.commit();
}

// Opens the grid's popup menu at (5, 5) and triggers the action whose text equals caption. If
// several actions match, the last one is triggered. It returns false when no popup appears or
// nothing matches; an opened popup is closed in both cases.
bool choose(TVEKGrid *grid, const QString &caption)
{
    GridPopup *popup = grid->PopupAt(QPoint(5, 5));
    if (!popup)
        return false;
    QAction *found = nullptr;
    for (QAction *a : popup->actions())
        if (a->text() == caption)
            found = a;
    if (found)
        found->trigger();
    popup->close();
    return found != nullptr;
}

// Only the Ok click is timed. Selecting the first row, choosing "Modifica" and typing the amount
// happen while timing is paused.
void BM_SaveList(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    TPRODOTTO_LISTINO &w = *t.window;
    const int before = g_messages;
    int round = 0;
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        w.DG_Listini->GotoRow(0);
        // choose() is the left operand, so it still runs on every round after an earlier failure;
        // saved only records that some round failed.
        saved = choose(w.DG_Listini, QStringLiteral("Modifica")) && saved;
        // The amount cycles through 101 + (round % 7): round 1 gives 102, round 6 gives 107 and
        // round 7 gives 101. Two rounds in a row never enter the same amount, so every save is a
        // change.
        w.PAN_Input->EF_Listino->SetText(QString::number(101 + (++round % 7)));
        state.ResumeTiming();
        w.PAN_Input->PB_Ok_Input->click();
        // Once Ok returns, the window must be back with no operation in progress; any other state
        // counts as a failed save.
        saved = saved && w.CurrentOp() == TPRODOTTO_LISTINO::TGENCurrentOp::coGENNone;
    }
    // A message box answered during the loop, or any unsaved round, marks the whole benchmark as
    // errored.
    if (g_messages != before || !saved)
        state.SkipWithError("the list was not saved");
}

void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    // The connection name is "bench_" plus the key, which keeps the two engines' sessions apart.
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    // The schema is created on the empty database before fill() writes into it.
    server::migrate(*t.session);
    std::printf("%s: %d lists, %d open and %d blocked quote lines...\n",
                key.c_str(),
                Lists,
                OpenQuotes * LinesPerQuote,
                BlockedQuotes * LinesPerQuote);
    std::fflush(stdout);
    fill(*t.session);
    t.window = std::make_unique<TPRODOTTO_LISTINO>(*t.session);
    // The window is owned by Target's unique_ptr, so it must not also delete itself when it is
    // closed.
    t.window->setAttribute(Qt::WA_DeleteOnClose, false);
    t.window->resize(980, 600);
    // The window is opened on the product that fill() wrote, with its description passed as a
    // caption.
    t.window->Start(Product, QStringLiteral("Pompa di prova"), false);
    t.window->show();
    // Moving Target moves only the pointers, so the Session that the window was built on stays at
    // the same address.
    targets()[key] = std::move(t);
    // The benchmark is named key + "/SaveList" and run 20 times; main reads its result under the
    // same name.
    benchmark::RegisterBenchmark((key + "/SaveList").c_str(), BM_SaveList, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is created so that the windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every message is logged and counted, then answered with false, so no dialog waits for a
    // person.
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++g_messages;
        return false;
    });
    // Consumes the benchmark's own command-line flags before the targets are added.
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    // Holds the SQLite file and the settings file; the folder is removed when main returns.
    QTemporaryDir dir;
    Shell().operatorName = QStringLiteral("BENCH");
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        // With no test server configured, only the SQLite target is registered.
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_pricelists"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_pricelists: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        // A benchmark that was filtered out or skipped has no entry, so operator[] reads 0 and the
        // line is not printed.
        const double save = reporter.nsPerIteration[key + "/SaveList"];
        if (save > 0)
            std::printf(
                "%s: a list saved with its %d open quote lines in %.1f ms (budget 300 ms)\n",
                key.c_str(),
                OpenQuotes * LinesPerQuote,
                save);
        // The window is reset before the session it was built on.
        t.window.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
