// The quote document: a generated quote-like report (rich text descriptions, 100 distinct
// photo-like 1200 x 900 JPEGs of about 220 KB, a linked sub-report per line) against the same
// content as HTML printed to PDF by headless Chromium (skipped when chromium is missing).
//
// Three figures, same content, one run:
// 1. End to end, as a user waits: `quovanta-cli render` of the 50-page document from files
//    (process start, data loading, layout, PDF) against `chromium --headless --print-to-pdf`
//    of the HTML with the pictures as files (process start included). Goal >= 20 x, peak
//    memory below Chromium's and <= 250 MB, PDF no larger than Chromium's.
// 2. Marginal, in a running program: the export path (saved with its data, reopened, laid
//    out, PDF) against Chromium's time minus its start-up on an empty page. Goal >= 20 x.
// 3. The 500-page document in the running program: <= 10 x the 50-page time, <= 400 MB peak;
//    PDF sizes of both sides.
// Peak memory of a process is the sum of the proportional set sizes (PSS) of it and its
// children, sampled every 20 ms, so that Chromium's processes are counted once each and
// shared pages are not counted twice.

#include "PhotoPictures.h"
#include "ProcessRun.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <DataSet.h>
#include <Report.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace qv;

namespace {

constexpr int DistinctPictures = 100;

const char *ReportXml = R"(<report version="1" name="bench">
  <page size="A4" margins="15 15 15 15"/>
  <font family="DejaVu Sans" size="9"/>
  <group name="g" fields="txGruppo" repeat-header="1" keep-together="1"/>
  <band kind="page-header" height="12">
    <text x="0" y="0" w="180" h="8" size="13" bold="1" color="#1f3b63">Offerta commerciale</text>
    <line x1="0" y1="10" x2="180" y2="10" width="0.4"/>
  </band>
  <band kind="group-header" group="g" height="9">
    <box x="0" y="1" w="180" h="7" fill="#e8eef7" width="0"/>
    <field field="txGruppo" x="2" y="2" w="176" h="6" size="10" bold="1"/>
  </band>
  <band kind="detail" height="40">
    <field field="txProdotto" x="0" y="1" w="130" h="5" bold="1"/>
    <formula x="130" y="1" w="50" h="5" align="right">"€ " &amp; FormatNumber(nuQuantita * vlPrezzo)</formula>
    <picture field="imgProdotto" x="0" y="7" w="40" h="30"/>
    <richtext field="txDescrizione" x="44" y="7" w="136" h="10"/>
  </band>
  <band kind="detail" height="0">
    <subreport report="Voci" x="44" w="136" link="idRiga=idRiga"/>
  </band>
  <band kind="page-footer" height="8">
    <pagenumber x="120" y="2" w="60" h="5" align="right"/>
  </band>
  <subreport name="Voci">
    <band kind="detail" height="4.5">
      <field field="txVoce" x="0" y="0" w="50" h="4.5" size="8"/>
      <field field="txValore" x="50" y="0" w="80" h="4.5" size="8"/>
    </band>
  </subreport>
</report>)";

QList<QByteArray> &pictures()
{
    static QList<QByteArray> list = [] {
        QList<QByteArray> out;
        for (int i = 0; i < DistinctPictures; ++i)
            out << bench::PhotoLikeJpeg(i);
        return out;
    }();
    return list;
}

QString description(int i)
{
    return QStringLiteral(
               "<p><b>Prodotto %1</b>: struttura in acciaio zincato a caldo, verniciata a polveri "
               "<i>RAL 7016</i>, pannelli coibentati di spessore 60 mm, guarnizioni in EPDM.</p>"
               "<ul><li>Posa in opera compresa</li><li>Garanzia dieci anni</li>"
               "<li>Certificazione <span style='color:#a16e37'>CE</span></li></ul>")
        .arg(i);
}

struct Content
{
    DataSet rows;
    DataSet features;
};

Content content(int lines)
{
    FieldDef f;
    QList<FieldDef> fields;
    for (auto [name, type] : {std::pair{"idRiga", FieldType::String},
                              {"txGruppo", FieldType::String},
                              {"txProdotto", FieldType::String},
                              {"nuQuantita", FieldType::Integer},
                              {"vlPrezzo", FieldType::Float},
                              {"txDescrizione", FieldType::String},
                              {"imgProdotto", FieldType::Blob}}) {
        f.name = QString::fromLatin1(name);
        f.type = type;
        fields << f;
    }
    Content c{DataSet(fields), DataSet()};
    QList<FieldDef> vf;
    for (const char *name : {"idRiga", "txVoce", "txValore"}) {
        f.name = QString::fromLatin1(name);
        f.type = FieldType::String;
        vf << f;
    }
    c.features = DataSet(vf);
    for (int i = 0; i < lines; ++i) {
        const QString id = QString::number(i);
        c.rows.appendRow({id,
                          QStringLiteral("Gruppo %1").arg(i / 12),
                          QStringLiteral("Prodotto %1").arg(i),
                          1 + i % 5,
                          100.0 + i * 3.25,
                          description(i),
                          pictures()[i % DistinctPictures]});
        for (int v = 0; v < 3; ++v)
            c.features.appendRow({id,
                                  QStringLiteral("Voce %1").arg(v),
                                  QStringLiteral("Valore %1 mm").arg(v * 100 + i)});
    }
    return c;
}

std::shared_ptr<report::RenderedDocument> run(const Content &c)
{
    static auto def = [] {
        QString error;
        auto d = report::parseReportData(ReportXml, {}, &error);
        if (!d)
            qFatal("%s", qPrintable(error));
        return d;
    }();
    report::ReportJob job(def);
    job.setMainData(c.rows);
    job.setSubReportData(QStringLiteral("Voci"), c.features);
    return job.run();
}

// Lines giving the wanted number of pages, measured once.
int linesFor(int pages)
{
    static double perPage = [] {
        auto doc = run(content(80));
        doc->layoutAll();
        return 80.0 / doc->pageCount();
    }();
    return int(std::lround(pages * perPage));
}

qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The export path of the program: the composed report saved with its data, reopened, laid
// out and written as PDF, as the shared export routine does it (range(1) = 1), or its
// in-memory equivalent (range(1) = 0: the same definition and data, without the file).
void exportPath(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const bool withFile = state.range(1) != 0;
    const Content c = content(linesFor(pages));
    QTemporaryDir dir;
    const QString rpt = dir.filePath(QStringLiteral("bench.rpt"));
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    static auto def = [] {
        QString error;
        return report::parseReportData(ReportXml, {}, &error);
    }();
    int laidOut = 0;
    // The peak from here on: the content is in memory already, as in the program, but what
    // earlier benchmarks and the making of the content took is not counted.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    for (auto _ : state) {
        QString error;
        auto job = std::make_unique<report::ReportJob>(def);
        job->setMainData(c.rows);
        job->setSubReportData(QStringLiteral("Voci"), c.features);
        if (withFile) {
            if (!job->saveWithData(rpt, &error))
                state.SkipWithError(qPrintable(error));
            job = report::ReportJob::loadWithData(rpt, &error);
            if (!job) {
                state.SkipWithError(qPrintable(error));
                break;
            }
        }
        auto doc = job->run();
        if (!report::exportPdf(*doc, pdf, {}, &error))
            state.SkipWithError(qPrintable(error));
        QFile::remove(rpt);
        laidOut = doc->pageCount();
    }
    state.counters["pages"] = laidOut;
    state.counters["pdf_kB"] = double(QFileInfo(pdf).size()) / 1024;
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024;
}

// The layout stage alone, to tell it from the PDF writing.
void layoutOnly(benchmark::State &state)
{
    const Content c = content(linesFor(int(state.range(0))));
    for (auto _ : state) {
        auto doc = run(c);
        doc->layoutAll();
        benchmark::DoNotOptimize(doc->pageCount());
    }
}

void firstPageOnScreen(benchmark::State &state)
{
    const Content c = content(linesFor(50));
    QImage screen(794, 1123, QImage::Format_ARGB32_Premultiplied); // A4 at 96 dpi
    for (auto _ : state) {
        auto doc = run(c); // lays out the first page only
        screen.fill(Qt::white);
        QPainter p(&screen);
        p.scale(96.0 / 72, 96.0 / 72);
        doc->paintPage(p, 0);
    }
}

// ---- Whole processes: ours and Chromium's ---------------------------------------------

using bench::ProcessRun;
using bench::runProcess;

// Report, data and HTML of the same content, written once per page count.
struct Fixture
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    QString path(const QString &name) const { return dir->filePath(name); }
};

const Fixture &fixture(int pages)
{
    static QHash<int, std::shared_ptr<Fixture>> made;
    if (auto it = made.constFind(pages); it != made.cend())
        return **it;
    auto f = std::make_shared<Fixture>();
    if (qEnvironmentVariableIsSet("QV_BENCH_KEEP"))
        f->dir->setAutoRemove(false);
    const int lines = linesFor(pages);
    const Content c = content(lines);
    QFile report(f->path(QStringLiteral("quote.xml")));
    report.open(QIODevice::WriteOnly);
    report.write(ReportXml);
    report.close();
    c.rows.saveToXml(f->path(QStringLiteral("rows.xml")));
    c.features.saveToXml(f->path(QStringLiteral("features.xml")));
    for (int i = 0; i < DistinctPictures; ++i) {
        QFile pic(f->path(QStringLiteral("p%1.jpg").arg(i)));
        pic.open(QIODevice::WriteOnly);
        pic.write(pictures()[i]);
    }
    QString html = QStringLiteral(
        "<!doctype html><html><head><meta charset='utf-8'><style>"
        "@page{size:A4;margin:15mm} body{font:9pt 'DejaVu Sans'} h1{font-size:13pt;color:#1f3b63}"
        ".g{background:#e8eef7;font-weight:bold;font-size:10pt;padding:1mm} "
        ".r{page-break-inside:avoid;"
        "display:flex;gap:4mm;margin:1mm 0} img{width:40mm;height:30mm;object-fit:contain}"
        " .v{font-size:8pt}</style></head><body><h1>Offerta commerciale</h1>");
    for (int i = 0; i < lines; ++i) {
        if (i % 12 == 0)
            html += QStringLiteral("<div class='g'>Gruppo %1</div>").arg(i / 12);
        html += QStringLiteral("<div class='r'><img src='p%1.jpg'><div><b>Prodotto %2</b> € %3%4")
                    .arg(i % DistinctPictures)
                    .arg(i)
                    .arg(100.0 + i * 3.25)
                    .arg(description(i));
        for (int v = 0; v < 3; ++v)
            html +=
                QStringLiteral("<div class='v'>Voce %1 Valore %2 mm</div>").arg(v).arg(v * 100 + i);
        html += QStringLiteral("</div></div>");
    }
    html += QStringLiteral("</body></html>");
    QFile page(f->path(QStringLiteral("quote.html")));
    page.open(QIODevice::WriteOnly);
    page.write(html.toUtf8());
    page.close();
    QFile empty(f->path(QStringLiteral("empty.html")));
    empty.open(QIODevice::WriteOnly);
    empty.write("<!doctype html><html><body></body></html>");
    empty.close();
    made.insert(pages, f);
    return *f;
}

void record(benchmark::State &state, const ProcessRun &r, const QString &pdf)
{
    state.SetIterationTime(r.seconds);
    state.counters["peak_pss_MB"] = r.peakMb;
    state.counters["pdf_kB"] = double(QFileInfo(pdf).size()) / 1024;
    state.counters["pages"] = bench::pdfPages(pdf);
}

void cliRender(benchmark::State &state)
{
    const Fixture &f = fixture(int(state.range(0)));
    const QString pdf = f.path(QStringLiteral("cli.pdf"));
    for (auto _ : state) {
        const ProcessRun r =
            runProcess(QStringLiteral(QV_CLI_PATH),
                       {QStringLiteral("render"),
                        f.path(QStringLiteral("quote.xml")),
                        QStringLiteral("--data"),
                        QStringLiteral("main=") + f.path(QStringLiteral("rows.xml")),
                        QStringLiteral("--data"),
                        QStringLiteral("Voci=") + f.path(QStringLiteral("features.xml")),
                        QStringLiteral("--out"),
                        pdf});
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.output));
            return;
        }
        record(state, r, pdf);
    }
}

// range(0) pages of the quote; 0: an empty page, Chromium's start-up and shut-down.
void chromiumPrint(benchmark::State &state)
{
    const QString chromium = bench::chromiumPath();
    if (chromium.isEmpty()) {
        state.SkipWithError("chromium not installed");
        return;
    }
    const int pages = int(state.range(0));
    const Fixture &f = fixture(pages == 0 ? 50 : pages);
    const QString page =
        f.path(pages == 0 ? QStringLiteral("empty.html") : QStringLiteral("quote.html"));
    const QString pdf = f.path(QStringLiteral("chromium%1.pdf").arg(pages));
    for (auto _ : state) {
        QTemporaryDir profile;
        QFile::remove(pdf);
        const ProcessRun r =
            runProcess(chromium, bench::chromiumPrintArgs(page, pdf, profile.path()));
        if (!QFileInfo::exists(pdf)) {
            state.SkipWithError(qPrintable(QStringLiteral("chromium failed: ") + r.output));
            return;
        }
        record(state, r, pdf);
    }
}

} // namespace

// Same content, one run. Whole processes first, then the program's own export path.
BENCHMARK(chromiumPrint)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(chromiumPrint)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(cliRender)->Arg(50)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(chromiumPrint)->Arg(500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(firstPageOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutOnly)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(exportPath)->Args({50, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(exportPath)->Args({50, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Last, so its peak memory is not hidden by an earlier run.
BENCHMARK(exportPath)->Args({500, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
