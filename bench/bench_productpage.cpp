// Opening a product's input page for a change ("Modifica"), with its cover picture decoded
// and the page painted, over a catalogue of 20,000 products that all have a cover.
// Budget: at most 100 ms per opening, on SQLite and (with QV_TEST_PG set to a test server's
// connection text, scripts/pg-test-server.sh) on PostgreSQL. The opened product's cover is
// a 2000 x 1500 photograph (JPEG) with its reduced copy; the others carry a small one. Data from a
// fixed seed; a message box would wait for a person, so any message fails the run instead.

#include "BenchDatabases.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <Dialect.h>
#include <Messages.h>
#include <ProductInputPage.h>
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

// Product number Products / 2 (10,000) is the one opened; the others only give the tables their
// size.
constexpr int Products = 20'000;
const QString Supplier = QStringLiteral("{F0000000-0000-0000-0000-000000000001}");

// Compared before and after the benchmark loop; any message during an opening fails the run.
int g_messages = 0;

// The session and the input page built on it, for one engine; main resets the page first.
struct Target
{
    std::unique_ptr<Session> session;
    std::unique_ptr<ProductInputPage> page;
};

// A static map keyed by engine name. addTarget fills it, and at() in the benchmark throws for an
// unknown key.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

// The same zero-padded id is used as the product id and as the key of its rows in Images and
// Images_Preview.
QString productId(int n)
{
    return QStringLiteral("{A0000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

// Encodes the image in the given format into memory through a QBuffer; a quality of -1 leaves the
// choice to Qt.
QByteArray encoded(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// Shapes over a gradient with a little grain: about the weight of a product photograph.
QImage photograph(const QSize &size, QRandomGenerator &random)
{
    // Each pixel's red goes from 0 to about 200 across the width and green down the height, blue
    // is 140, and all three get the same noise n from 0 to 11. For example, x = 1000 in a width of
    // 2000 gives red 100 + n.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(12));
            line[x] = qRgb(x * 200 / size.width() + n, y * 200 / size.height() + n, 140 + n);
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        // OR-ing in 0xff000000 makes every random colour fully opaque.
        p.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        // Widths fall between a tenth and a third of the image width, for example 200 to 665
        // pixels at 2000 wide. Heights are two thirds of the width.
        const int w = random.bounded(size.width() / 10, size.width() / 3);
        p.drawEllipse(random.bounded(size.width()), random.bounded(size.height()), w, w * 2 / 3);
    }
    return image;
}

void fill(Session &s)
{
    // The fixed seed, and drawing the small picture before the large one, give the same bytes on
    // every run and on both engines.
    QRandomGenerator random(20261213);
    StoredPicture small;
    StoredPictureFromBytes(encoded(photograph({200, 150}, random), "JPG", 85), &small, nullptr);
    StoredPicture large;
    StoredPictureFromBytes(encoded(photograph({2000, 1500}, random), "JPG", 85), &large, nullptr);
    // The reduced copy is made only for the large cover; the small pictures are stored unchanged
    // as their own preview.
    const StoredPicture largePreview = ReducedCopy(large);
    std::printf("cover %lld bytes, its reduced copy %lld bytes\n",
                qint64(large.bytes.size()),
                qint64(largePreview.bytes.size()));
    Session::Use use(s);
    ScopedTransaction tx(s);
    s.execute(QStringLiteral("INSERT INTO Fornitori (idFornitore, txDescFornitore, flAttivo, "
                             "flDefault) VALUES (?, 'FORNITORE BENCH', 1, 1)"),
              {Supplier});
    const QDateTime now = QDateTime::currentDateTime();
    // dtIn is now minus i seconds, so a lower product number means a more recent insertion. Every
    // fifth product is marked as an accessory.
    for (int i = 1; i <= Products; ++i) {
        const QString id = productId(i);
        s.execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, idImage, txCodProdotto, "
                                 "idFornitore, txDescProdotto, flProdottoAttivo, flAccessorio, "
                                 "flDocumentazione, txUtenteIn, dtIn) "
                                 "VALUES (?, ?, ?, ?, ?, 1, ?, 0, 'BENCH', ?)"),
                  {id,
                   id,
                   QStringLiteral("P%1").arg(i, 6, 10, QChar('0')),
                   Supplier,
                   QStringLiteral("Prodotto di prova %1").arg(i),
                   i % 5 == 0 ? 1 : 0,
                   server::Dialect::dateTimeValue(now.addSecs(-i))});
        // Only the opened product gets the large cover and its reduced copy; every other product
        // stores the small picture in both tables.
        const bool opened = i == Products / 2;
        s.execute(QStringLiteral("INSERT INTO Images (idImage, imgImage) VALUES (?, ?)"),
                  {id, opened ? large.bytes : small.bytes});
        s.execute(QStringLiteral("INSERT INTO Images_Preview (idImage, imgPreview) VALUES (?, ?)"),
                  {id, opened ? largePreview.bytes : small.bytes});
    }
    tx.commit();
}

void BM_OpenForChange(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    const QString id = productId(Products / 2);
    const int before = g_messages;
    bool opened = true;
    for (auto _ : state) {
        // StartExisting is the left operand, so it runs on every iteration even after an earlier
        // failure.
        opened = t.page->StartExisting(id, false) && opened;
        // repaint() paints at once instead of scheduling, so the painting falls inside the timed
        // loop.
        t.page->repaint();
    }
    if (g_messages != before || !opened)
        state.SkipWithError("the page did not open");
}

// Keeps the adjusted real time of each run that completed iterations without error, keyed by its
// name (such as "sqlite/OpenForChange"), then prints as the console reporter does. The time is in
// the run's unit, milliseconds here.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> nsPerIteration;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                nsPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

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
    fill(*t.session);
    t.page = std::make_unique<ProductInputPage>(*t.session);
    // Shown at its designed size, so that each timed repaint paints the whole page.
    t.page->resize(ProductInputPage::DesignedSize);
    t.page->show();
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/OpenForChange").c_str(), BM_OpenForChange, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Logs, counts and answers false, so no message box waits during the run.
    SetMessageResponder([](const MessageRequest &request) {
        std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
        ++g_messages;
        return false;
    });
    benchmark::Initialize(&argc, argv);
    server::registerProcedures();
    QTemporaryDir dir;
    // Keeps the settings file inside the temporary folder, which is removed when main returns.
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        // The PostgreSQL target is added only when a test server is configured; its scratch
        // database outlives the sessions.
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_productpage"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_productpage: %s\n", qPrintable(e.message()));
        return 1;
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        // Reads 0 for a benchmark that was filtered out or skipped, in which case nothing is
        // printed.
        const double open = reporter.nsPerIteration[key + "/OpenForChange"];
        if (open > 0)
            std::printf(
                "%s: \"Modifica\" opens the page in %.1f ms (budget 100 ms)\n", key.c_str(), open);
        // The page goes before its session, because the page was built on it.
        t.page.reset();
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
