// The product description window on a product of 300 nodes with 40 pictures: opening it
// (loading and drawing the whole tree; budget 300 ms) and one structural operation with
// the tree redrawn from the database's answer (a text disabled and enabled again; budget
// 100 ms each). SQLite always, PostgreSQL with QV_TEST_PG set (scripts/pg-test-server.sh).
// Data made with a fixed seed; any message fails the run, since a message box would wait
// for a person.

#include "BenchDatabases.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <DescriptionWindow.h>
#include <GridPopup.h>
#include <Messages.h>
#include <Server.h>
#include <Settings.h>
#include <ShellState.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace qv;

namespace {

// Each database gets one seeded product from fill, whose returned first text is kept with the
// session in targets(). Under the offscreen platform, the benchmarks that addTarget registers
// drive a real TDETTAGLI_PRODOTTO against that data. BM_Open builds, starts and paints a new
// window in each iteration. BM_ToggleState opens one window and keeps triggering the text's
// enable/disable entry from its context menu. The responder in main counts messages in g_messages,
// and CollectingReporter keeps the times that main prints against the budgets.
constexpr int Nodes = 300;
constexpr int Pictures = 40;

// Raised by the responder set in main; each benchmark compares it before and after its loop, so a
// single message fails that run.
int g_messages = 0;

struct Target
{
    std::unique_ptr<Session> session;
    QString text; // the text the structural operation works on
};

std::map<std::string, Target> &targets()
{
    // Keyed by "sqlite" or "postgresql"; the key is also the prefix of the benchmark names that
    // main looks up in the reporter.
    static std::map<std::string, Target> t;
    return t;
}

const QString product = QStringLiteral("{B0000000-0000-0000-0000-000000000001}");

QString idOf(int n)
{
    // Pads n to the 12 digits of the last group, e.g. 115 gives
    // "{B1000000-0000-0000-0000-000000000115}"; fill hands out n from 1 upward, so every node gets
    // a distinct id.
    return QStringLiteral("{B1000000-0000-0000-0000-%1}").arg(n, 12, 10, QChar('0'));
}

void insert(Session &s, const QString &table, const QVariantMap &values)
{
    // One "?" per value; QVariantMap::keys() and values() both come in key order, so column and
    // value line up, e.g. "INSERT INTO Images (idImage, imgImage) VALUES (?, ?)".
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(", "), marks.join(", ")),
              values.values());
}

QByteArray picture(QRandomGenerator &random)
{
    QImage image(320, 240, QImage::Format_RGB32);
    // OR-ing 0xff000000 makes the colour opaque; colours and positions come from the caller's
    // generator, so the fixed seed in fill yields the same pictures each run.
    image.fill(QColor::fromRgb(random.generate() | 0xff000000));
    QPainter p(&image);
    for (int i = 0; i < 12; ++i) {
        p.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
        p.drawEllipse(random.bounded(300), random.bounded(220), 40, 30);
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The same PNG bytes are stored as both the full picture and its preview.
    image.save(&buffer, "PNG");
    return bytes;
}

// Two sheets of 20 items, 8 paragraphs of 3 sub-paragraphs, 40 pictures (at most two per
// sub-paragraph) and texts up to 300 nodes.
QString fill(Session &s)
{
    QRandomGenerator random(20261213);
    // All inserts share one transaction, committed only at the end.
    ScopedTransaction t(s);
    insert(s,
           "Prodotti",
           {{"idProdotto", product},
            {"txCodProdotto", "BEN-300"},
            {"txDescProdotto", "Pompa di prova"},
            {"flProdottoAttivo", 1}});
    // next hands out ids; count counts nodes toward Nodes, leaving out the product itself. order
    // is one sequence shared by sheets and paragraphs, so the sheets take positions 1 and 2 and
    // the paragraphs 3 to 10.
    int next = 1, count = 0, order = 0;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const QString id = idOf(next++);
        insert(s,
               "Prod_Schede",
               {{"idSchedaProdotto", id},
                {"idProdotto", product},
                {"nuOrdineNelProdotto", ++order},
                {"txDescSchedaProdotto", QStringLiteral("Scheda %1").arg(sheet + 1)}});
        // The two sheets with their 20 items each make 42 nodes. The paragraphs with their 3
        // sub-paragraphs add 8 x 4 = 32, giving 74 before the pictures.
        ++count;
        for (int item = 0; item < 20; ++item, ++count)
            insert(s,
                   "Prod_Schede_Voci",
                   {{"idVoceScheda", idOf(next++)},
                    {"idSchedaProdotto", id},
                    {"nuOrdineVoceScheda", item + 1},
                    {"txDescVoceScheda",
                     QStringLiteral("Valore %1: %2").arg(item).arg(random.bounded(1000))}});
    }
    QStringList parts;
    for (int paragraph = 0; paragraph < 8; ++paragraph) {
        const QString id = idOf(next++);
        insert(s,
               "Prod_Componenti",
               {{"idCompProdotto", id},
                {"idProdotto", product},
                {"nuOrdineNelProdotto", ++order},
                {"txDescCompProdotto", QStringLiteral("Paragrafo %1").arg(paragraph + 1)}});
        ++count;
        for (int part = 0; part < 3; ++part, ++count) {
            parts << idOf(next++);
            insert(s,
                   "Prod_Comp_Parti",
                   {{"idParteComp", parts.last()},
                    {"idCompProdotto", id},
                    {"nuOrdineParteComp", part + 1},
                    {"txDescParteComp", QStringLiteral("Sottoparagrafo %1").arg(part + 1)}});
        }
    }
    // Next position inside each sub-paragraph, shared by its pictures and then its texts, so texts
    // come after the pictures of the same sub-paragraph.
    QList<int> orders(parts.size(), 0);
    for (int i = 0; i < Pictures; ++i, ++count) {
        // Round robin over the 24 sub-paragraphs: pictures 0 to 23 give one to each, 24 to 39 a
        // second one to the first 16; count reaches 114.
        const int part = i % parts.size();
        const QString id = idOf(next++);
        const QByteArray bytes = picture(random);
        insert(s, "Images", {{"idImage", id}, {"imgImage", bytes}});
        insert(s, "Images_Preview", {{"idImage", id}, {"imgPreview", bytes}});
        insert(s,
               "Prod_Comp_Parte_Img",
               {{"idImgParte", id},
                {"idImage", id},
                {"idParteComp", parts.at(part)},
                {"nuOrdineParte", ++orders[part]},
                {"txDescImgParte", QStringLiteral("Figura %1").arg(i + 1)}});
    }
    QString firstText;
    // Texts fill up to Nodes: 300 - 114 = 186 texts, 7 per sub-paragraph plus an eighth for the
    // first 18.
    for (int i = 0; count < Nodes; ++i, ++count) {
        const int part = i % parts.size();
        const QString id = idOf(next++);
        // Only the first text is kept, in the first sub-paragraph. With 114 ids used before it,
        // this is idOf(115), which the toggle benchmark works on.
        if (firstText.isEmpty())
            firstText = id;
        const QString text =
            QStringLiteral("Testo descrittivo numero %1 del sottoparagrafo").arg(i);
        insert(s,
               "Prod_Comp_Parte_Txt",
               {{"idTxtParte", id},
                {"idParteComp", parts.at(part)},
                {"nuOrdineParte", ++orders[part]},
                {"txDescTxtParte", text},
                {"txDescTxtParteRtf", QStringLiteral("<p>") + text + QStringLiteral("</p>")}});
    }
    t.commit();
    return firstText;
}

void BM_Open(benchmark::State &state, const std::string &key, bool images)
{
    Target &t = targets().at(key);
    // Written before the loop, so every window in it is built with this picture setting.
    IniWriteFlag(Shell().userSettingsFile, QStringLiteral("FrmDettProd_PreviewShowImages"), images);
    const int before = g_messages;
    int nodes = 0;
    for (auto _ : state) {
        TDETTAGLI_PRODOTTO w(*t.session);
        // The window is on the stack; with WA_DeleteOnClose, close() would also schedule its
        // deletion and delete it a second time.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.resize(1200, 760);
        w.Start(product, QStringLiteral("BEN-300"), QStringLiteral("Pompa di prova"), true);
        w.show();
        // repaint() paints at once instead of queueing, so the drawing falls inside the timed
        // part.
        w.TV_Dettagli->viewport()->repaint();
        nodes = w.Tree().count();
        // Only close() is kept out of the timing; the window's destruction at the end of the body
        // is still timed.
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
    // Only the last iteration is checked; its tree must hold Nodes + 1 entries, one more than the
    // seeded nodes.
    if (g_messages != before || nodes != Nodes + 1)
        state.SkipWithError("the window did not draw the whole description");
    state.counters["nodes"] = nodes;
}

void BM_ToggleState(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    IniWriteFlag(Shell().userSettingsFile, QStringLiteral("FrmDettProd_PreviewShowImages"), false);
    // Opened once before the loop, so opening is not timed.
    TDETTAGLI_PRODOTTO w(*t.session);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.resize(1200, 760);
    w.Start(product, QStringLiteral("BEN-300"), QStringLiteral("Pompa di prova"), true);
    w.show();
    const int before = g_messages;
    for (auto _ : state) {
        // Looked up by id in each iteration, since every operation redraws the tree from the
        // database's answer.
        QTreeWidgetItem *item = w.ItemOf(t.text);
        emit w.TV_Dettagli->customContextMenuRequested(
            w.TV_Dettagli->visualItemRect(item).center());
        QAction *toggle = nullptr;
        // Both labels of the entry end in " il testo", so it is found whether the text is on or
        // off; if several match, the last one wins.
        for (QAction *a : w.TV_DettagliContextPopup->actions())
            if (a->text().endsWith(QStringLiteral(" il testo")))
                toggle = a;
        w.TV_DettagliContextPopup->close();
        if (!toggle) {
            state.SkipWithError("no enable/disable entry");
            break;
        }
        // Each trigger flips the text's state; with 40 iterations, an even count, the text ends as
        // it began.
        toggle->trigger();
        w.TV_Dettagli->viewport()->repaint();
    }
    if (g_messages != before || w.SelectedId() != t.text)
        state.SkipWithError("the operation failed or lost the selection");
    w.close();
}

class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> msPerIteration;
    // Stores each successful run's adjusted real time under its registered name, e.g.
    // "sqlite/Open"; with the millisecond unit this is ms per iteration. Failed runs are left out,
    // so main reads 0 for them.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.iterations > 0 && !run.error_occurred)
                msPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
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
    t.text = fill(*t.session);
    // Stored before registering, because the benchmarks find their session and text through
    // targets() by key.
    targets()[key] = std::move(t);
    benchmark::RegisterBenchmark((key + "/Open").c_str(), BM_Open, key, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark((key + "/OpenWithPictures").c_str(), BM_Open, key, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark((key + "/ToggleState").c_str(), BM_ToggleState, key)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, so the windows need no display.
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
    // Receives the picture flag that BM_Open and BM_ToggleState write.
    Shell().userSettingsFile = dir.filePath(QStringLiteral("QuovantaWin_BENCH.ini"));
    const ConnectionSettings sqlite = bench::sqliteSettings(dir.path());
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    try {
        addTarget("sqlite", sqlite);
        if (const auto server = bench::testServer()) {
            scratch.emplace(*server, QStringLiteral("bench_descriptionwindow"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_descriptionwindow: %s\n", qPrintable(e.message()));
        return 1;
    }

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto &[key, t] : targets()) {
        std::printf("%s: open %.1f ms, with pictures %.1f ms (budget 300 ms); structural "
                    "operation with refresh %.1f ms (budget 100 ms)\n",
                    key.c_str(),
                    reporter.msPerIteration[key + "/Open"],
                    reporter.msPerIteration[key + "/OpenWithPictures"],
                    reporter.msPerIteration[key + "/ToggleState"]);
        t.session.reset();
    }
    benchmark::Shutdown();
    return 0;
}
