// The quote document: a generated quote-like report (rich text descriptions, 100 distinct
// pictures, a linked sub-report per line) laid out and exported to PDF at 50 and 500 pages,
// the first page on screen, and, side by side, the same content as HTML printed to PDF by
// headless Chromium (skipped when chromium is not installed).
//
// Goals: 50 pages layout + PDF <= 1.5 s; first page <= 200 ms; 500 pages <= 10 x the 50-page
// time and <= 400 MB peak; >= 20 x faster than Chromium.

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
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>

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
        for (int i = 0; i < DistinctPictures; ++i) {
            // Photo-like content so that compression has real work: gradients and noise.
            QImage img(454, 340, QImage::Format_RGB32);
            quint32 seed = 2166136261u ^ quint32(i * 7919);
            for (int y = 0; y < img.height(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
                for (int x = 0; x < img.width(); ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const int n = int(seed >> 28);
                    line[x] = qRgb((x + i * 13) % 256, (y * 2 + i * 29) % 256 ^ n, (x ^ y) % 256);
                }
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            img.save(&buffer, "JPEG", 85);
            out << bytes;
        }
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

void layoutAndPdf(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const Content c = content(linesFor(pages));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    int laidOut = 0;
    for (auto _ : state) {
        auto doc = run(c);
        QString error;
        if (!report::exportPdf(*doc, pdf, {}, &error))
            state.SkipWithError(qPrintable(error));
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

QString chromiumPath()
{
    for (const char *name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The same content as one HTML page (pictures as files beside it) printed by Chromium.
void chromiumHtmlToPdf(benchmark::State &state)
{
    const QString chromium = chromiumPath();
    if (chromium.isEmpty()) {
        state.SkipWithError("chromium not installed");
        return;
    }
    const int lines = linesFor(int(state.range(0)));
    QTemporaryDir dir;
    for (int i = 0; i < DistinctPictures; ++i) {
        QFile f(dir.filePath(QStringLiteral("p%1.jpg").arg(i)));
        f.open(QIODevice::WriteOnly);
        f.write(pictures()[i]);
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
    const QString page = dir.filePath(QStringLiteral("quote.html"));
    QFile f(page);
    f.open(QIODevice::WriteOnly);
    f.write(html.toUtf8());
    f.close();
    const QString pdf = dir.filePath(QStringLiteral("chromium.pdf"));
    for (auto _ : state) {
        QTemporaryDir profile;
        QProcess p;
        p.start(chromium,
                {QStringLiteral("--headless"),
                 QStringLiteral("--no-sandbox"),
                 QStringLiteral("--disable-gpu"),
                 QStringLiteral("--disable-background-networking"),
                 QStringLiteral("--disable-component-update"),
                 QStringLiteral("--disable-sync"),
                 QStringLiteral("--no-first-run"),
                 QStringLiteral("--user-data-dir=") + profile.path(),
                 QStringLiteral("--no-pdf-header-footer"),
                 QStringLiteral("--print-to-pdf=") + pdf,
                 QUrl::fromLocalFile(page).toString()});
        if (!p.waitForFinished(300000) || !QFileInfo::exists(pdf)) {
            state.SkipWithError("chromium failed");
            return;
        }
    }
    state.counters["pdf_kB"] = double(QFileInfo(pdf).size()) / 1024;
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (info.waitForFinished(30000)) {
        for (const QByteArray &line : info.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:"))
                state.counters["pages"] = line.mid(6).trimmed().toInt();
    }
}

} // namespace

BENCHMARK(firstPageOnScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(layoutOnly)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(layoutAndPdf)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(chromiumHtmlToPdf)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Last, so its peak memory is not hidden by an earlier run.
BENCHMARK(layoutAndPdf)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
