// Opening the lines window of a quote of 200 lines: the lines read, their covers decoded,
// the grid filled and the window painted. Budget: at most 300 ms per opening, on SQLite and
// (with QV_TEST_PG set to a test server's connection text, scripts/pg-test-server.sh) on
// PostgreSQL. The lines cycle over 50 products with a 640 x 480 cover (JPEG) and its reduced
// copy; every other line has a price list. Data from a fixed seed; a message box would wait
// for a person, so any message fails the run instead.

#include "BenchDatabases.h"
#include "MedianReporter.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <Dialect.h>
#include <Messages.h>
#include <QuoteLinesGrid.h>
#include <QuoteLinesWindow.h>
#include <Server.h>
#include <ShellState.h>
#include <StoredPicture.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

// Benchmarks opening the quote lines window against each database engine that is set up. main
// starts an offscreen Qt application and installs a message responder that prints and counts every
// message. addTarget then builds one Session per engine key, migrates and fills it, stores it in
// the targets map and registers BM_OpenLines under that key. After the runs, the per-iteration
// figure for each key is printed. Each session is reset before the scratch database goes out of
// scope at the end of main.
constexpr int Lines = 200;
// Lines cycle over this many products, so with 200 lines each product appears on exactly 4 lines.
constexpr int Products = 50;
const QString Supplier = QStringLiteral("{F0000000-0000-0000-0000-000000000001}");
const QString Quote = QStringLiteral("{C0000000-0000-0000-0000-000000000001}");

// Incremented by the responder set in main; BM_OpenLines compares it before and after its loop to
// detect any message.
int g_messages = 0;

// One engine's session, kept in the map so the registered benchmark can find it by key alone.
struct Target
{
    std::unique_ptr<Session> session;
};

// Function-local static, created on first use; addTarget fills it and main resets each session
// after the runs.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// Products, price lists and quote lines use the kinds 'A', 'B' and 'D' with the same numbers, so
// the kind keeps their identifiers apart.
QString idOf(char kind, int n)
{
    return QStringLiteral("{%10000000-0000-0000-0000-%2}")
        .arg(QChar(kind))
        .arg(n, 12, 10, QChar('0'));
}

// Paints 20 ellipses of 120 x 80 at random positions over a random background and encodes the
// image in memory as JPEG at quality 85. ORing 0xff000000 forces the alpha byte to opaque, so
// every colour is solid.
QByteArray jpeg(const QSize &size, QRandomGenerator &random)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate() | 0xff000000));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 20; ++i) {
        p.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        p.drawEllipse(random.bounded(size.width()), random.bounded(size.height()), 120, 80);
    }
    // Painting is ended before the image is saved, so all ellipses are in the encoded bytes.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// Writes the supplier, the products with their pictures and price lists, the quote and its lines
// inside one transaction, committed only after the last insert.
void fill(Session &s)
{
    // A fixed seed gives the same covers on every run and on both engines.
    QRandomGenerator random(20261213);
    Session::Use use(s);
    ScopedTransaction tx(s);
    s.execute(QStringLiteral("INSERT INTO Fornitori (idFornitore, txDescFornitore, flAttivo, "
                             "flDefault) VALUES (?, 'FORNITORE BENCH', 1, 1)"),
              {Supplier});
    // Product i is an accessory when i % 3 == 0 and documentation when i % 10 == 0, so product 30
    // is both.
    for (int i = 1; i <= Products; ++i) {
        const QString id = idOf('A', i);
        s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, idImage, txCodProdotto, "
                                 "idFornitore, txDescProdotto, flProdottoAttivo, flAccessorio, "
                                 "flDocumentazione) VALUES (?, ?, ?, ?, ?, 1, ?, ?)"),
                  {id,
                   id,
                   QStringLiteral("P%1").arg(i, 4, 10, QChar('0')),
                   Supplier,
                   QStringLiteral("Prodotto di prova %1 con una descrizione abbastanza lunga da "
                                  "andare a capo nella cella")
                       .arg(i),
                   i % 3 == 0 ? 1 : 0,
                   i % 10 == 0 ? 1 : 0});
        // The full cover goes to Images and its reduced copy to Images_Preview, both under the
        // product's own id, which is also its idImage.
        StoredPicture cover;
        StoredPictureFromBytes(jpeg({640, 480}, random), &cover, nullptr);
        s.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                  {id, cover.bytes});
        s.execute(QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
                  {id, ReducedCopy(cover, 454).bytes});
        // One price list per product, with list value 100 + i, so product 7 lists at 107.
        s.execute(
            QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, txCodListino, "
                           "txDescListino, vlListino, nuMaxPercSconto) VALUES (?, ?, ?, ?, ?, 10)"),
            {idOf('B', i),
             id,
             QStringLiteral("STD"),
             QStringLiteral("Listino standard"),
             100.0 + i});
    }
    s.execute(
        QStringLiteral("INSERT INTO Preventivi (idPreventivo, nuAnnoPreventivo, nuPreventivo, "
                       "nuRevisione, txNuPreventivo, txDescOggetto, flBloccato, dtPreventivo) "
                       "VALUES (?, 2026, 1, 1, '1/2026', 'Preventivo di prova', 0, ?)"),
        {Quote, server::Dialect::dateTimeValue(QDateTime::currentDateTime())});
    for (int i = 1; i <= Lines; ++i) {
        const int product = (i - 1) % Products + 1;
        const bool priced = i % 2 == 0;
        s.execute(
            QStringLiteral("INSERT INTO Preventivo_Dettaglio (idPreventivoDet, idPreventivo, "
                           "nuOrdinamento, idProdotto, idProdListino, vlListino, "
                           "nuMaxPercSconto, vlImporto, nuQuantita, flAccessorio, flServizio, "
                           "flDocInFondo, flProdottoAttivo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                           "1, ?, 0, 0, 1)"),
            {idOf('D', i),
             Quote,
             i,
             idOf('A', product),
             priced ? QVariant(idOf('B', product)) : QVariant(),
             priced ? QVariant(100.0 + product) : QVariant(),
             priced ? QVariant(10.0) : QVariant(),
             priced ? QVariant(95.0 + product) : QVariant(),
             product % 3 == 0 ? 1 : 0});
    }
    tx.commit();
}

// Each iteration builds a fresh window, starts it on the quote, shows it and paints it
// synchronously. The window is destroyed at the end of the loop body, so its teardown falls inside
// the timing too.
void BM_OpenLines(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    QuoteChildRequest request;
    request.idPreventivo = Quote;
    request.txNuPreventivo = QStringLiteral("1/2026");
    request.txDescOggetto = QStringLiteral("Preventivo di prova");
    const int before = g_messages;
    int lines = 0;
    for (auto _ : state) {
        auto window = std::make_unique<TDETTAGLI_PREVENTIVO>(*t.session);
        // Keeps closing from deleting the window, so the unique_ptr stays its only owner.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1280, 760);
        window->Start(request);
        window->show();
        window->repaint();
        lines = window->SG_Dettagli->LineCount();
    }
    // Only the count from the last iteration is checked; any message during the loop also fails
    // the run.
    if (g_messages != before || lines != Lines)
        state.SkipWithError("the lines did not open");
}

// Order matters: the session is configured, migrated and filled, and then moved into the map
// before the benchmark is registered. Any DbError thrown here reaches main's catch.
void addTarget(const std::string &key, ConnectionSettings cs)
{
    Target t;
    t.session = std::make_unique<Session>(QStringLiteral("bench_") + QString::fromStdString(key));
    t.session->configure(cs);
    t.session->setKeepConnection(true);
    t.session->setOperatorName(QStringLiteral("BENCH"));
    server::migrate(*t.session);
    fill(*t.session);
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/OpenLines").c_str(), BM_OpenLines, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
}

} // namespace

// The platform variable is set before QApplication is constructed so no display is needed.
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
    Shell().operatorName = QStringLiteral("BENCH");
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", bench::sqliteSettings(dir.path()));
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_quotelines"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_quotelines: %s\n", qPrintable(e.message()));
        return 1;
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        const double open = reporter.nsPerIteration[key + "/OpenLines"];
        // A non-positive figure means the benchmark did not run for that key, so nothing is
        // printed.
        if (open > 0)
            std::printf(
                "%s: the lines window of a %d-line quote opens in %.1f ms (budget 300 ms)\n",
                key.c_str(),
                Lines,
                open);
        // The session closes here, while the scratch database is still alive.
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
