// The quote document of a large quote through the shipped layout: 50 priced lines, each
// product with its photograph, a technical sheet of 8 values, a paragraph of rich text and a
// bulleted list, a paragraph with a photograph (every other product a row of three more) and
// a table; 100 distinct photo-like JPEGs of 1200 x 900 (about 220 KB each). On SQLite and,
// with a test server (QV_TEST_PG), PostgreSQL. The layout is the first active one, or the
// code in QV_BENCH_LAYOUT.
//
// Budgets, all with data fixed and seeded once:
// (a) from gathering the data (the layout window's work: the three procedures, splitting,
//     fitting every picture to its box) to the PDF on disk: <= 1.5 s;
// (b) from gathering the data to the first page laid out and painted at screen size, as the
//     viewer shows it: <= 300 ms;
// (c) the PDF: <= 5 MB;
// (d) the same content as an HTML page with the pictures as files, printed by headless
//     Chromium, against `quovanta-cli quote-pdf` of the quote, both timed as whole processes
//     from their start: Chromium >= 20 x slower. Chromium on an empty page gives its own
//     start-up, so the marginal cost of the content can be compared as well.
// Split figures (gathering alone, layout and PDF alone, first page from gathered data) say
// where the time goes when a budget is missed. Set QV_BENCH_KEEP to keep the files made.

#include "BenchDatabases.h"
#include "MedianReporter.h"
#include "PhotoPictures.h"
#include "ProcessRun.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <DbError.h>
#include <ProcCall.h>
#include <QuoteDocument.h>
#include <Report.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <StoredPicture.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

using namespace qv;

namespace {

// The number of products and quote lines. The pictures are split in two halves by this count:
// covers use 0..Lines-1 and paragraph pictures use Lines..2*Lines-1. So DistinctPictures has to
// stay 2 * Lines, or the seeding refers to Images rows that were never inserted.
constexpr int Lines = 50;
constexpr int DistinctPictures = 100;

// Builds GUID-shaped ids. The group is zero-padded to 5 digits and n to 12, so ids of different
// tables never collide. For example, idOf(4, 17) gives "{D0C00004-0000-4000-8000-000000000017}".
// Groups used below: 0 is the quote, 1 images, 2 products, 3 price lists, 4 every sheet and
// component node, 5 quote lines.
QString idOf(int group, int n)
{
    return QStringLiteral("{D0C%1-0000-4000-8000-%2}")
        .arg(group, 5, 10, QChar(u'0'))
        .arg(n, 12, 10, QChar(u'0'));
}

// The single quote that every benchmark gathers, composes or passes to the CLI with --id.
const QString quoteId = idOf(0, 1);

// The picture bytes are built once, on first use, and shared by the seeding, the HTML files and
// BM_FitPhotos, so every comparison uses the same JPEG data.
const QList<QByteArray> &pictures()
{
    // A function-local static initialised by a lambda, so the 100 encodings run once even though
    // pictures() is called for every row and file.
    static const QList<QByteArray> list = [] {
        QList<QByteArray> out;
        for (int i = 0; i < DistinctPictures; ++i)
            out << bench::PhotoLikeJpeg(i);
        return out;
    }();
    return list;
}

// ---- The quote, as the database and as a web page --------------------------------------

QString productCode(int i)
{
    // Zero-padded to three digits, so i = 0 gives "QB-001" and i = 49 gives "QB-050". The code is
    // also appended to rich text and bullets to make them differ per product.
    return QStringLiteral("QB-%1").arg(i + 1, 3, 10, QChar(u'0'));
}

QString productName(int i)
{
    // The power cycles through seven values: i = 3 gives "serie 103, 4.5 kW".
    return QStringLiteral("Elettropompa centrifuga serie %1, %2 kW").arg(100 + i).arg(1.5 + i % 7);
}

double listPrice(int i)
{
    // Rises by 37.5 per product, so i = 49 gives 1200 + 1837.5 = 3037.5.
    return 1200.0 + i * 37.5;
}

int quantity(int i)
{
    // Quantities cycle 1, 2, 3, 1, ...; the HTML summary multiplies them with listPrice for each
    // row's amount and the total.
    return 1 + i % 3;
}

QString sheetItem(int v)
{
    // The eight labels are the same for every product; only the values differ.
    return QStringLiteral("Caratteristica tecnica %1").arg(v + 1);
}

QString sheetValue(int i, int v)
{
    // For example, i = 2 and v = 1 give "3 bar, 15 m3/h", since 10 + 2 + 1 * 3 = 15.
    return QStringLiteral("%1 bar, %2 m3/h").arg(2 + v).arg(10 + i + v * 3);
}

QString richText(int i)
{
    // The markup is kept as it is in the rich-text column and inserted raw into the HTML page.
    // seedQuote also stores a tag-stripped copy. %1 is the only placeholder; the "100%," in the
    // text is not one and stays literal.
    return QStringLiteral(
               "<p>La pompa <b>%1</b> è costruita in <i>acciaio inossidabile AISI 316</i> con "
               "girante chiusa, tenuta meccanica in carburo di silicio e motore asincrono "
               "trifase a due poli, classe di isolamento F, protezione IP55. Adatta al "
               "sollevamento di acque pulite e leggermente cariche in impianti civili, "
               "industriali e agricoli.</p><p>Collaudo idraulico individuale al 100%, "
               "curve certificate secondo <span style='color:#1f3b63'>ISO 9906</span>.</p>")
        .arg(productCode(i));
}

QString bullet(int i, int b)
{
    // Exactly four texts, so b must be 0..3; both callers loop b < 4.
    static const char *texts[] = {"Quadro elettrico di comando e protezione",
                                  "Giunti antivibranti in gomma",
                                  "Valvola di ritegno a clapet",
                                  "Manuale d'uso e manutenzione in italiano"};
    // For example, bullet(0, 1) gives "Giunti antivibranti in gomma (QB-001)", so no two products
    // share a bullet.
    return QStringLiteral("%1 (%2)").arg(QLatin1String(texts[b])).arg(productCode(i));
}

QString tableItem(int t)
{
    // Labels of the four working points; the same for every product.
    return QStringLiteral("Punto di lavoro %1").arg(t + 1);
}

QString tableValue(int i, int t)
{
    // For example, i = 5 and t = 2 give Q = 5 + 10 + 1 = 16 and H = 40 - 12 = 28, that is "Q 16
    // m3/h, H 28 m".
    return QStringLiteral("Q %1 m3/h, H %2 m").arg(5 + t * 5 + i % 4).arg(40 - t * 6);
}

// Pictures of product i: its photograph, the one of its picture paragraph, and for every
// other product a row of three more taken from the others' (100 distinct in all).
int coverPicture(int i)
{
    // Each product's photograph comes from the first half of the pictures, 0..49.
    return i;
}
int paragraphPicture(int i)
{
    // The overview photo of the picture paragraph comes from the second half, 50..99.
    return Lines + i;
}
QList<int> galleryPictures(int i)
{
    // Odd products have no gallery, so only the 25 even products get a "Particolari" row.
    if (i % 2 != 0)
        return {};
    // The gallery reuses pictures from both halves, so the total stays at 100 distinct. For
    // example, i = 0 gives {1, 57, 13} and i = 48 gives {49, 55, 11}.
    return {(i + 1) % Lines, Lines + (i + 7) % Lines, (i + 13) % Lines};
}

void insertRow(Session &s, const QString &table, const QVariantMap &values)
{
    // Adds one placeholder per value. QVariantMap keys() and values() both come out in key order,
    // so the column list and the bound values line up.
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    // The table and column names are spliced into the SQL text; only the values are bound as
    // parameters.
    s.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, values.keys().join(QStringLiteral(", ")), marks.join(u',')),
              values.values());
}

// The demo register (customers, layouts) and the quote with its catalogue, in one go.
void seedQuote(Session &s)
{
    // Loads the demo register first: it supplies the customer read just below and the layouts that
    // main later picks from.
    server::loadDemoData(s);
    Session::Use use(s);
    // Every row of the catalogue and quote is inserted inside this transaction, which is committed
    // once at the end.
    ScopedTransaction t(s);
    // Takes the first customer by code (row 0, column 0), so the demo data must hold at least one
    // customer.
    const QString customer =
        s.query(QStringLiteral("SELECT idCliente FROM Clienti ORDER BY txCodCliente"))
            .value(0, 0)
            .toString();
    // Image ids follow the picture index (idOf(1, p)), so products and picture parts refer to a
    // picture by its index alone.
    for (int p = 0; p < DistinctPictures; ++p)
        insertRow(
            s, QStringLiteral("Images"), {{"idImage", idOf(1, p)}, {"imgImage", pictures()[p]}});
    // One counter numbers every id in group 4: sheets, items, values, components, parts, texts,
    // images, tables and table rows. It is pre-incremented, so ids are unique across all those
    // tables and start at 1.
    int node = 0;
    for (int i = 0; i < Lines; ++i) {
        const QString product = idOf(2, i);
        const QString list = idOf(3, i);
        insertRow(s,
                  QStringLiteral("Prodotti"),
                  {{"idProdotto", product},
                   {"idImage", idOf(1, coverPicture(i))},
                   {"txCodProdotto", productCode(i)},
                   {"txDescProdotto", productName(i)}});
        // One price list per product, "BASE". The sheet values and the quote line refer to it by
        // idOf(3, i).
        insertRow(s,
                  QStringLiteral("Prod_Listini"),
                  {{"idProdListino", list},
                   {"idProdotto", product},
                   {"txCodListino", "BASE"},
                   {"txDescListino", "Listino base"},
                   {"vlListino", listPrice(i)}});
        // Each product gets one technical sheet of eight items, each with its value tied to the
        // product's price list.
        const QString sheet = idOf(4, ++node);
        insertRow(s,
                  QStringLiteral("Prod_Schede"),
                  {{"idSchedaProdotto", sheet},
                   {"idProdotto", product},
                   {"nuOrdineNelProdotto", 1},
                   {"txDescSchedaProdotto", "Dati tecnici"}});
        for (int v = 0; v < 8; ++v) {
            const QString item = idOf(4, ++node);
            insertRow(s,
                      QStringLiteral("Prod_Schede_Voci"),
                      {{"idVoceScheda", item},
                       {"idSchedaProdotto", sheet},
                       {"nuOrdineVoceScheda", v + 1},
                       {"txDescVoceScheda", sheetItem(v)}});
            // Values hang on the price list as well as on the sheet and item, so the same item can
            // carry different values per list.
            insertRow(s,
                      QStringLiteral("Prod_List_Scheda_Valori"),
                      {{"idListSchedaValore", idOf(4, ++node)},
                       {"idProdListino", list},
                       {"idSchedaProdotto", sheet},
                       {"idVoceScheda", item},
                       {"txValoreVoceScheda", sheetValue(i, v)}});
        }
        // Adds a component (paragraph) of the product. Only order 2, the description, is flagged
        // for the summary.
        auto paragraph = [&](int order, const QString &title) {
            const QString id = idOf(4, ++node);
            insertRow(s,
                      QStringLiteral("Prod_Componenti"),
                      {{"idCompProdotto", id},
                       {"idProdotto", product},
                       {"nuOrdineNelProdotto", order},
                       {"txDescCompProdotto", title},
                       {"flCompProdottoRiepilogo", order == 2 ? 1 : 0}});
            return id;
        };
        // Adds a part under a component; each part holds either texts, pictures or a table.
        auto part = [&](const QString &comp, int order, const QString &title) {
            const QString id = idOf(4, ++node);
            insertRow(s,
                      QStringLiteral("Prod_Comp_Parti"),
                      {{"idParteComp", id},
                       {"idCompProdotto", comp},
                       {"nuOrdineParteComp", order},
                       {"txDescParteComp", title},
                       {"nuQuantitaParte", 1}});
            return id;
        };
        // Stores the rich text together with a plain copy. The flag marks bullet items, as in the
        // "Dotazione" list.
        auto text = [&](const QString &parent, int order, const QString &rich, bool bulleted) {
            QString plain = rich;
            // Strips anything between angle brackets, tag attributes included. For example,
            // "<b>QB-001</b>" becomes "QB-001".
            plain.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
            insertRow(s,
                      QStringLiteral("Prod_Comp_Parte_Txt"),
                      {{"idTxtParte", idOf(4, ++node)},
                       {"idParteComp", parent},
                       {"nuOrdineParte", order},
                       {"txDescTxtParteRtf", rich},
                       {"txDescTxtParte", plain},
                       {"flTestoInElenco", bulleted ? 1 : 0}});
        };
        // A picture part refers to an existing Images row by picture index and adds no image bytes
        // of its own.
        auto image = [&](const QString &parent, int order, int picture) {
            insertRow(s,
                      QStringLiteral("Prod_Comp_Parte_Img"),
                      {{"idImgParte", idOf(4, ++node)},
                       {"idImage", idOf(1, picture)},
                       {"idParteComp", parent},
                       {"nuOrdineParte", order},
                       {"txDescImgParte", "Fotografia"}});
        };
        // Per product: "Descrizione" (order 2) holds the rich-text part and a part of four
        // bullets. "Immagini e prestazioni" (order 3) holds the overview photo, the optional
        // gallery and the table. The sheet takes order 1.
        const QString description = paragraph(2, QStringLiteral("Descrizione"));
        text(part(description, 1, QStringLiteral("Caratteristiche")), 1, richText(i), false);
        const QString supply = part(description, 2, QStringLiteral("Dotazione"));
        for (int b = 0; b < 4; ++b)
            text(supply, b + 1, bullet(i, b), true);
        const QString photos = paragraph(3, QStringLiteral("Immagini e prestazioni"));
        image(part(photos, 1, QStringLiteral("Vista d'insieme")), 1, paragraphPicture(i));
        const QList<int> gallery = galleryPictures(i);
        // The table part keeps order 3 even on odd products, where there is no part 2.
        if (!gallery.isEmpty()) {
            const QString row = part(photos, 2, QStringLiteral("Particolari"));
            for (int g = 0; g < gallery.size(); ++g)
                image(row, g + 1, gallery.at(g));
        }
        // The table's id is taken before the part(...) call in the initializer also draws from the
        // counter, so both get distinct ids.
        const QString table = idOf(4, ++node);
        insertRow(s,
                  QStringLiteral("Prod_Comp_Parte_Tab"),
                  {{"idTabParte", table},
                   {"idParteComp", part(photos, 3, QStringLiteral("Prestazioni"))},
                   {"nuOrdineParte", 1},
                   {"txDescTabParte", "Curva di prestazione"},
                   {"txDescColVoce", "Punto"},
                   {"txDescColValore", "Valore"}});
        // Four rows per table, numbered 1..4 in their column order.
        for (int v = 0; v < 4; ++v)
            insertRow(s,
                      QStringLiteral("Prod_Comp_Parte_Tab_Voci"),
                      {{"idTabVoce", idOf(4, ++node)},
                       {"idTabParte", table},
                       {"nuOrdineVoceTab", v + 1},
                       {"txDescColVoce", tableItem(v)},
                       {"txDescColValore", tableValue(i, v)}});
    }
    // The quote is dated today and numbered 900 of the current year, for example "900/" followed
    // by the year.
    const int year = QDate::currentDate().year();
    insertRow(s,
              QStringLiteral("Preventivi"),
              {{"idPreventivo", quoteId},
               {"nuAnnoPreventivo", year},
               {"nuPreventivo", 900},
               {"nuRevisione", 1},
               {"txNuPreventivo", QStringLiteral("900/%1").arg(year)},
               {"dtPreventivo", QDate::currentDate().startOfDay()},
               {"idCliente", customer},
               {"txDescOggetto", "Fornitura stazioni di pompaggio per consorzio irriguo"},
               {"flBloccato", 0}});
    // The lines go through the AddProdottoToPreventivo procedure, not through direct inserts. Each
    // one names the quote, a line id idOf(5, i), the product, its price list and quantity(i).
    for (int i = 0; i < Lines; ++i)
        s.call(ProcCall(QStringLiteral("AddProdottoToPreventivo"),
                        {ProcArg::id(quoteId),
                         ProcArg::id(idOf(5, i)),
                         ProcArg::id(idOf(2, i)),
                         ProcArg::id(idOf(3, i)),
                         ProcArg::number(quantity(i)),
                         ProcArg::flag(false),
                         ProcArg::text(QStringLiteral("BENCH"))}));
    // Commits catalogue, quote and lines together.
    t.commit();
}

QString money(double value)
{
    // Italian formatting with two decimals and group separators, so 1200 gives "1.200,00".
    return QLocale(QLocale::Italian).toString(value, 'f', 2);
}

// The same quote as one web page, pictures as files beside it, as a browser-based export
// would print it: a page per product, the summary last.
void writeHtml(const QString &folder)
{
    // Each picture is written as p<index>.jpg, matching the src attributes built below.
    for (int p = 0; p < DistinctPictures; ++p) {
        QFile pic(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(p)));
        pic.open(QIODevice::WriteOnly);
        pic.write(pictures()[p]);
    }
    // Each product and the summary sits in a .p div with page-break-before. The cover and gallery
    // boxes are sized in millimetres, with object-fit contain keeping the pictures' proportions.
    QString html = QStringLiteral(
        "<!doctype html><html><head><meta charset='utf-8'><style>"
        "@page{size:A4;margin:15mm} body{font:9pt 'DejaVu Sans'}"
        " h1{font-size:14pt;color:#1f3b63} h2{font-size:11pt;background:#e8eef7;padding:1mm}"
        " h3{font-size:10pt;margin:2mm 0 1mm} .p{page-break-before:always}"
        " img.c{width:60mm;height:45mm;object-fit:contain} img.g{width:55mm;height:41mm;"
        "object-fit:contain} table{border-collapse:collapse;width:100%}"
        " td,th{border:0.2mm solid #999;padding:0.5mm 1mm;font-size:8pt}"
        " .r{text-align:right}</style></head><body>"
        "<h1>Preventivo n° 900 — Fornitura stazioni di pompaggio per consorzio irriguo</h1>");
    // Summed while the product pages are built, then printed in the summary's total row.
    double total = 0;
    for (int i = 0; i < Lines; ++i) {
        html += QStringLiteral("<div class='p'><h2>%1 %2</h2><img class='c' src='p%3.jpg'>")
                    .arg(productCode(i), productName(i))
                    .arg(coverPicture(i));
        html += QStringLiteral("<h3>Dati tecnici</h3><table>");
        for (int v = 0; v < 8; ++v)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                        .arg(sheetItem(v), sheetValue(i, v));
        // The headings repeat the component and part titles of seedQuote, so both documents carry
        // the same text.
        html += QStringLiteral("</table><h3>Descrizione</h3><h3>Caratteristiche</h3>") +
                richText(i) + QStringLiteral("<h3>Dotazione</h3><ul>");
        for (int b = 0; b < 4; ++b)
            html += QStringLiteral("<li>%1</li>").arg(bullet(i, b));
        html += QStringLiteral("</ul><h3>Immagini e prestazioni</h3><h3>Vista d'insieme</h3>"
                               "<img class='c' src='p%1.jpg'>")
                    .arg(paragraphPicture(i));
        // The same rule as in seedQuote: only even products get the three gallery pictures.
        const QList<int> gallery = galleryPictures(i);
        if (!gallery.isEmpty()) {
            html += QStringLiteral("<h3>Particolari</h3><div>");
            for (int g : gallery)
                html += QStringLiteral("<img class='g' src='p%1.jpg'> ").arg(g);
            html += QStringLiteral("</div>");
        }
        html += QStringLiteral("<h3>Prestazioni</h3><table><tr><th>Punto</th><th>Valore</th></tr>");
        for (int v = 0; v < 4; ++v)
            html += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                        .arg(tableItem(v), tableValue(i, v));
        html += QStringLiteral("</table></div>");
        // Each line's amount is list price times quantity; for example, i = 1 gives 1237.5 * 2 =
        // 2475.
        total += listPrice(i) * quantity(i);
    }
    // The last page: one row per line, with code, name, quantity, price and amount.
    html += QStringLiteral("<div class='p'><h2>Riepilogo</h2><table><tr><th>Codice</th>"
                           "<th>Descrizione</th><th>Q.tà</th><th>Prezzo</th><th>Importo</th></tr>");
    for (int i = 0; i < Lines; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td class='r'>%3</td><td class='r'>%4"
                               "</td><td class='r'>%5</td></tr>")
                    .arg(productCode(i), productName(i))
                    .arg(quantity(i))
                    .arg(money(listPrice(i)), money(listPrice(i) * quantity(i)));
    // The "Totale" label spans the first four columns, so the total falls under "Importo".
    html += QStringLiteral("<tr><th colspan='4'>Totale</th><th class='r'>%1</th></tr></table>"
                           "</div></body></html>")
                .arg(money(total));
    QFile page(QDir(folder).filePath(QStringLiteral("quote.html")));
    page.open(QIODevice::WriteOnly);
    page.write(html.toUtf8());
    // An empty page, so Chromium's own start-up and shut-down can be timed apart from the content.
    QFile empty(QDir(folder).filePath(QStringLiteral("empty.html")));
    empty.open(QIODevice::WriteOnly);
    empty.write("<!doctype html><html><body></body></html>");
}

// ---- The program's side ----------------------------------------------------------------

struct Target
{
    // The session stays open across all iterations of a target's benchmarks.
    std::unique_ptr<Session> session;
    // The layout chosen in main: the first read, or the one named by QV_BENCH_LAYOUT.
    quotes::QuoteLayout layout;
};

// Targets keyed "sqlite" and, when a test server is present, "postgresql". The benchmarks look
// theirs up with at(), so a key must be added before its benchmarks run.
std::map<std::string, Target> &targets()
{
    static std::map<std::string, Target> t;
    return t;
}

QTemporaryDir &workFolder()
{
    // A single folder for the whole run. It holds the SQLite database, the HTML page and pictures,
    // the PDFs and the CLI's INI. It is removed on exit unless QV_BENCH_KEEP is set.
    static QTemporaryDir dir;
    return dir;
}

QString work(const QString &name)
{
    return workFolder().filePath(name);
}

quotes::QuoteLayoutReport gather(Target &t)
{
    // Runs the gathering for the quote and the target's layout, then turns the sets into the main
    // rows and sub-report rows of the layout's report.
    const quotes::QuoteDocumentSets sets =
        quotes::GatherQuoteDocument(*t.session, quoteId, t.layout.txCodLayout);
    return quotes::LayoutReportFor(sets, t.layout.txCodLayout, t.layout.txNomeReport);
}

QString reportFile(const Target &t)
{
    // Appends ".qvr" only when the name lacks it in any case, so "X" becomes "X.qvr" and "X.QVR"
    // stays as it is. The folder is the one set in main.
    QString name = t.layout.txNomeReport;
    if (!name.endsWith(QStringLiteral(".qvr"), Qt::CaseInsensitive))
        name += QStringLiteral(".qvr");
    return ProgramFolder() + QStringLiteral("Reports/") + name;
}

// The report file read as the window reads it at each composition, with the data.
std::unique_ptr<report::ReportJob>
job(benchmark::State &state, const Target &t, const quotes::QuoteLayoutReport &composed)
{
    // The definition is loaded on each call, inside the timed loop, so its reading counts in every
    // iteration.
    QString error;
    auto definition = report::loadReport(reportFile(t), &error);
    // On a load failure the benchmark is marked skipped and nullptr is returned; every caller then
    // returns at once.
    if (!definition) {
        state.SkipWithError(qPrintable(error));
        return nullptr;
    }
    auto j = std::make_unique<report::ReportJob>(definition);
    j->setMainData(composed.mainRows);
    // Each sub-report receives its rows under the name the composition gave it.
    for (const auto &[name, rows] : composed.subReports)
        j->setSubReportData(name, rows);
    return j;
}

void paintFirstPage(report::RenderedDocument &doc)
{
    // A static image, so its allocation is not timed after the first call. 794 x 1123 is A4 (210 x
    // 297 mm) at 96 dpi, since 210 / 25.4 * 96 ≈ 794.
    static QImage screen(794, 1123, QImage::Format_ARGB32_Premultiplied); // A4 at 96 dpi
    screen.fill(Qt::white);
    QPainter p(&screen);
    // The 96/72 scale takes 72-per-inch page units to the 96-dpi screen pixels of the image.
    p.scale(96.0 / 72, 96.0 / 72);
    doc.paintPage(p, 0);
}

// (a) Gathering to the PDF on disk.
void BM_GatherToPdf(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // The same key.pdf is overwritten by every iteration. printBudgets later reads its size for
    // budget (c).
    const QString pdf = work(QString::fromStdString(key) + QStringLiteral(".pdf"));
    int pages = 0;
    for (auto _ : state) {
        auto j = job(state, t, gather(t));
        if (!j)
            return;
        auto doc = j->run();
        QString error;
        if (!report::exportPdf(*doc, pdf, {}, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        // Set on every iteration, so the counter shows the page count of the last run.
        pages = doc->pageCount();
    }
    state.counters["pages"] = pages;
    // Bytes over 1 048 576; for example, 4 718 592 bytes give 4.5.
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
}

// (b) Gathering to the first page on screen.
void BM_GatherToFirstPage(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    for (auto _ : state) {
        auto j = job(state, t, gather(t));
        if (!j)
            return;
        auto doc = j->run(); // lays out the first page only
        // Nothing is exported here: the budget (b) path ends once the first page is painted.
        paintFirstPage(*doc);
    }
}

// Where the time goes: the gathering alone ...
void BM_Gather(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // DoNotOptimize on the row count keeps the gathered result in use.
    for (auto _ : state)
        benchmark::DoNotOptimize(gather(t).mainRows.rowCount());
}

// ... and what follows it, from gathered data.
void BM_LayoutAndPdf(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // Gathered once, outside the loop, so only the report run and export are timed. The output
    // goes to split.pdf, leaving key.pdf for the size check.
    const quotes::QuoteLayoutReport composed = gather(t);
    const QString pdf = work(QStringLiteral("split.pdf"));
    for (auto _ : state) {
        auto j = job(state, t, composed);
        if (!j)
            return;
        auto doc = j->run();
        QString error;
        if (!report::exportPdf(*doc, pdf, {}, &error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
}

void BM_FirstPageFromData(benchmark::State &state, const std::string &key)
{
    Target &t = targets().at(key);
    // The same single gathering as BM_LayoutAndPdf; each iteration times only the report run and
    // the first page's painting.
    const quotes::QuoteLayoutReport composed = gather(t);
    for (auto _ : state) {
        auto j = job(state, t, composed);
        if (!j)
            return;
        auto doc = j->run();
        paintFirstPage(*doc);
    }
}

// What fitting the 100 photographs to a 60 x 60 mm box costs when each is decoded whole, as
// the gathering does it, against letting the JPEG decoder scale down while it decodes (DCT
// scaling: a quarter of the size costs about a sixteenth of the work and memory).
void BM_FitPhotos(benchmark::State &state, bool decoderScales)
{
    // The square fitting box, in the pixel size MmToPixels gives for 60 mm.
    const QSize box(quotes::MmToPixels(60), quotes::MmToPixels(60));
    for (auto _ : state)
        for (const QByteArray &jpeg : pictures()) {
            QImage picture;
            if (decoderScales) {
                QBuffer buffer;
                buffer.setData(jpeg);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "jpeg");
                const QSize size = reader.size();
                // The longer side sets the factor. For a 1200 x 900 picture and a box of 600 px,
                // the factor is 600 / 1200 = 0.5, giving 600 x 450.
                const double factor = size.width() > size.height()
                                          ? double(box.width()) / size.width()
                                          : double(box.height()) / size.height();
                // The target size is rounded per side before being asked of the reader.
                reader.setScaledSize(QSize(int(std::lround(size.width() * factor)),
                                           int(std::lround(size.height() * factor))));
                picture = reader.read();
            } else {
                // The whole picture is decoded. FitImageInBox then does all the shrinking, while
                // in the other branch it receives a picture that already fits.
                picture = DecodeStoredPicture(jpeg);
            }
            // Reading constBits of the fitted image keeps the decode and fit from being optimised
            // away.
            benchmark::DoNotOptimize(quotes::FitImageInBox(picture, box).constBits());
        }
}

// ---- Whole processes --------------------------------------------------------------------

// Median CPU seconds of each process benchmark's runs.
std::map<std::string, double> &processCpu()
{
    // Filled by the process benchmarks with the median CPU seconds of their runs and read in
    // printBudgets. operator[] there gives 0 for a benchmark that never ran.
    static std::map<std::string, double> cpu;
    return cpu;
}

double median(std::vector<double> values)
{
    // Sorts a copy and takes the upper middle: {1, 2, 3, 4} gives 3. An empty list gives 0.
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void record(benchmark::State &state, const bench::ProcessRun &r, const QString &pdf)
{
    // With manual time, the process's own wall time becomes the iteration's time. The counters are
    // overwritten each iteration, so they show the last run.
    state.SetIterationTime(r.seconds);
    state.counters["cpu_s"] = r.cpuSeconds;
    state.counters["peak_pss_MB"] = r.peakMb;
    state.counters["pdf_MB"] = double(QFileInfo(pdf).size()) / (1024 * 1024);
    // Pages are counted in the PDF the process wrote, for comparison with the in-process counters.
    state.counters["pages"] = bench::pdfPages(pdf);
}

// (d) `quovanta-cli quote-pdf` of the quote on the SQLite database, start to exit.
void BM_CliQuotePdf(benchmark::State &state)
{
    // The CLI composes with the SQLite target's layout. Its INI points at the work folder, the
    // same folder given to sqliteSettings for the seeded database.
    const Target &t = targets().at("sqlite");
    const QString ini = work(QStringLiteral("QuovantaWin.INI"));
    QFile settings(ini);
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral("[SETTINGS]\nDBEngine=SQLITE\nServerName=%1\n")
                       .arg(workFolder().path())
                       .toUtf8());
    // Closed here, so the settings are on disk before the first child process reads them.
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_PROGRAM_FOLDER"), ProgramFolder()); // the shipped reports
    const QString pdf = work(QStringLiteral("cli.pdf"));
    std::vector<double> cpu;
    for (auto _ : state) {
        // Timed by runProcess from the start of the child process to its exit. The quote and
        // output path are the same as those of the in-process benchmarks.
        const bench::ProcessRun r = bench::runProcess(QStringLiteral(QV_CLI_PATH),
                                                      {QStringLiteral("quote-pdf"),
                                                       QStringLiteral("--settings"),
                                                       ini,
                                                       QStringLiteral("--db"),
                                                       QStringLiteral("bench"),
                                                       QStringLiteral("--id"),
                                                       quoteId,
                                                       QStringLiteral("--layout"),
                                                       t.layout.txCodLayout,
                                                       QStringLiteral("--out"),
                                                       pdf},
                                                      env);
        // A failed run skips the benchmark with the child's output as the message.
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.output));
            return;
        }
        record(state, r, pdf);
        cpu.push_back(r.cpuSeconds);
    }
    // Stored under the name printBudgets reads for the CPU ratio.
    processCpu()["CliQuotePdf"] = median(cpu);
}

// The quote's page, or an empty page: Chromium's start-up and shut-down.
void BM_ChromiumPrint(benchmark::State &state, bool quote)
{
    const QString chromium = bench::chromiumPath();
    // Without Chromium the benchmark is skipped, and printBudgets leaves out the (d) lines when no
    // positive ChromiumQuote time is recorded.
    if (chromium.isEmpty()) {
        state.SkipWithError("chromium not installed");
        return;
    }
    const QString page = work(quote ? QStringLiteral("quote.html") : QStringLiteral("empty.html"));
    const QString pdf = work(quote ? QStringLiteral("chromium.pdf") : QStringLiteral("empty.pdf"));
    std::vector<double> cpu;
    for (auto _ : state) {
        // Each run gets an empty profile folder, deleted when the iteration ends, so no run starts
        // from a previous run's profile.
        QTemporaryDir profile;
        // Removing the old PDF first means the existence check below reflects this run only.
        QFile::remove(pdf);
        const bench::ProcessRun r =
            bench::runProcess(chromium, bench::chromiumPrintArgs(page, pdf, profile.path()));
        // Success is judged by the PDF appearing, not by the run's status.
        if (!QFileInfo::exists(pdf)) {
            state.SkipWithError(qPrintable(QStringLiteral("chromium failed: ") + r.output));
            return;
        }
        record(state, r, pdf);
        cpu.push_back(r.cpuSeconds);
    }
    // Median CPU seconds, stored under the quote or the empty-page key.
    processCpu()[quote ? "ChromiumQuote" : "ChromiumEmptyPage"] = median(cpu);
}

double megabytes(const QString &file)
{
    // A file that does not exist has size 0, so this gives 0.
    return double(QFileInfo(file).size()) / (1024 * 1024);
}

double htmlMegabytes()
{
    // Sums the pictures and both HTML pages; the PDFs and the INI in the same folder do not match
    // the filters.
    qint64 bytes = 0;
    for (const QFileInfo &f :
         QDir(workFolder().path())
             .entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.html")}))
        bytes += f.size();
    return double(bytes) / (1024 * 1024);
}

void printBudgets(MedianReporter &reporter)
{
    // Every benchmark here reports in milliseconds, and so does the reporter.
    auto ms = [&](const std::string &name) {
        // The reporter's per-benchmark medians, looked up by the registered names such as
        // "sqlite/GatherToPdf".
        return reporter.nsPerIteration[name];
    };
    auto cpuMs = [&](const std::string &name) {
        return reporter.cpuNsPerIteration[name];
    };
    std::printf("\nBudgets (median elapsed time, CPU time of the process in brackets):\n");
    // One pair of lines per target. Figure (c) is the size of key.pdf, written last by
    // BM_GatherToPdf.
    for (const auto &[key, target] : targets()) {
        std::printf("  %s: (a) gathering to PDF %.0f ms [%.0f] (budget 1500); (b) to the first "
                    "page %.0f ms [%.0f] (budget 300)\n",
                    key.c_str(),
                    ms(key + "/GatherToPdf"),
                    cpuMs(key + "/GatherToPdf"),
                    ms(key + "/GatherToFirstPage"),
                    cpuMs(key + "/GatherToFirstPage"));
        std::printf("      of which gathering %.0f ms [%.0f], layout and PDF %.0f ms [%.0f], "
                    "first page from gathered data %.0f ms [%.0f]; (c) PDF %.2f MB (budget 5)\n",
                    ms(key + "/Gather"),
                    cpuMs(key + "/Gather"),
                    ms(key + "/LayoutAndPdf"),
                    cpuMs(key + "/LayoutAndPdf"),
                    ms(key + "/FirstPageFromData"),
                    cpuMs(key + "/FirstPageFromData"),
                    megabytes(work(QString::fromStdString(key) + QStringLiteral(".pdf"))));
    }
    const double cli = ms("CliQuotePdf");
    const double chromium = ms("ChromiumQuote");
    const double chromiumEmpty = ms("ChromiumEmptyPage");
    // The (d) comparison is printed only when both the CLI run and the Chromium quote run have a
    // positive time.
    if (cli > 0 && chromium > 0) {
        const double cliCpu = processCpu()["CliQuotePdf"];
        const double chromiumCpu = processCpu()["ChromiumQuote"];
        // The CPU figures are seconds from processCpu, times 1000 to match the millisecond elapsed
        // times.
        std::printf(
            "  (d) whole processes: quovanta-cli quote-pdf %.0f ms [%.0f], Chromium %.0f ms "
            "[%.0f] (empty page %.0f ms [%.0f]): Chromium %.1f x slower elapsed, %.1f x "
            "in CPU (goal >= 20)\n",
            cli,
            cliCpu * 1000,
            chromium,
            chromiumCpu * 1000,
            chromiumEmpty,
            processCpu()["ChromiumEmptyPage"] * 1000,
            chromium / cli,
            chromiumCpu / cliCpu);
        // Chromium's cost beyond its empty page, against the in-process SQLite gathering to PDF.
        // For example, (3000 - 800) / 110 = 20.0 x.
        std::printf("      marginal: Chromium minus its empty page against gathering to PDF in "
                    "the running program (SQLite): %.1f x\n",
                    (chromium - chromiumEmpty) / ms("sqlite/GatherToPdf"));
        std::printf("      PDF sizes: quovanta-cli %.2f MB, Chromium %.2f MB (HTML page with its "
                    "pictures %.1f MB)\n",
                    megabytes(work(QStringLiteral("cli.pdf"))),
                    megabytes(work(QStringLiteral("chromium.pdf"))),
                    htmlMegabytes());
    }
    // The two BM_FitPhotos variants, each covering all 100 pictures per iteration.
    std::printf("  Fitting the 100 photographs: decoded whole %.0f ms [%.0f], scaled by the "
                "decoder %.0f ms [%.0f]\n",
                ms("FitPhotos/DecodedWhole"),
                cpuMs("FitPhotos/DecodedWhole"),
                ms("FitPhotos/DecoderScaled"),
                cpuMs("FitPhotos/DecoderScaled"));
}

} // namespace

int main(int argc, char **argv)
{
    // Defaults to the offscreen platform, so images, fonts and painting work without a display. A
    // platform the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The GUI application must exist before any QImage, QPainter or font work in the seeding and
    // benchmarks.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Keeps the work folder and everything written to it after the run.
    if (qEnvironmentVariableIsSet("QV_BENCH_KEEP"))
        workFolder().setAutoRemove(false);
    // The shipped reports beside the benchmark, as beside the program.
    SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
    // Registered once, before any target is configured, migrated and seeded.
    server::registerProcedures();
    // Emplaced only when a test server is available.
    std::optional<bench::ScratchDatabase> scratch; // dropped after the sessions close
    // Sets up one target: a named session on the given connection, the schema migrated, the quote
    // seeded and a layout chosen. It then registers the five in-process benchmarks under
    // "key/name".
    auto addTarget = [](const std::string &key, const ConnectionSettings &settings) {
        Target t;
        t.session = std::make_unique<Session>(QStringLiteral("bench_quotedoc_") +
                                              QString::fromStdString(key));
        t.session->configure(settings);
        t.session->setKeepConnection(true);
        t.session->setOperatorName(QStringLiteral("BENCH"));
        server::migrate(*t.session);
        seedQuote(*t.session);
        const QList<quotes::QuoteLayout> layouts = quotes::ReadQuoteLayouts(*t.session);
        const QString wanted = qEnvironmentVariable("QV_BENCH_LAYOUT");
        // With QV_BENCH_LAYOUT unset, the first layout read is taken; otherwise only an exact code
        // match is.
        for (const quotes::QuoteLayout &l : layouts)
            if (wanted.isEmpty() || l.txCodLayout == wanted) {
                t.layout = l;
                break;
            }
        // If no layout is found, or none matches, the code stays empty. The DbError thrown then
        // ends the program in main's catch with exit code 1.
        if (t.layout.txCodLayout.isEmpty())
            throw DbError(DbError::Kind::Refused,
                          QStringLiteral("no active layout to compose with"));
        std::printf("%s: quote of %d lines, %d distinct pictures, layout %s (%s)\n",
                    key.c_str(),
                    Lines,
                    DistinctPictures,
                    qPrintable(t.layout.txCodLayout),
                    qPrintable(t.layout.txNomeReport));
        std::fflush(stdout);
        // The Target is moved into the map before registration; the benchmarks receive only the
        // key and look the Target up when they run.
        targets()[key] = std::move(t);
        // Fixed iteration counts: 5 for each end-to-end and split benchmark, 10 for the first page
        // from gathered data.
        for (const auto &[name, fn, iterations] :
             {std::tuple{"GatherToPdf", &BM_GatherToPdf, 5},
              std::tuple{"GatherToFirstPage", &BM_GatherToFirstPage, 5},
              std::tuple{"Gather", &BM_Gather, 5},
              std::tuple{"LayoutAndPdf", &BM_LayoutAndPdf, 5},
              std::tuple{"FirstPageFromData", &BM_FirstPageFromData, 10}})
            benchmark::RegisterBenchmark((key + "/" + name).c_str(), fn, key)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime() // the pictures are fitted on every core
                ->Iterations(iterations);
    };
    // SQLite is always measured; PostgreSQL only when testServer returns a server.
    try {
        addTarget("sqlite", bench::sqliteSettings(workFolder().path()));
        if (const auto server = bench::testServer()) {
            // The PostgreSQL target uses a scratch database created on the test server.
            scratch.emplace(*server, QStringLiteral("bench_quotedocument"));
            addTarget("postgresql", scratch->settings());
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "bench_quotedocument: %s\n", qPrintable(e.message()));
        return 1;
    }
    // Written after the targets, before any benchmark runs, since the Chromium and size figures
    // read these files.
    writeHtml(workFolder().path());
    for (const auto &[name, decoderScales] :
         {std::pair{"FitPhotos/DecodedWhole", false}, std::pair{"FitPhotos/DecoderScaled", true}})
        benchmark::RegisterBenchmark(name, BM_FitPhotos, decoderScales)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MeasureProcessCPUTime()
            ->Iterations(3);
    // The process benchmarks use manual time, taken from each process run in record(), with few
    // iterations, since every run starts a whole process.
    benchmark::RegisterBenchmark("ChromiumEmptyPage", BM_ChromiumPrint, false)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::RegisterBenchmark("ChromiumQuote", BM_ChromiumPrint, true)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    benchmark::RegisterBenchmark("CliQuotePdf", BM_CliQuotePdf)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    // Collects the median per-iteration times that printBudgets reads by name.
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed after all benchmarks have run, so every name it looks up has had its chance to
    // report.
    printBudgets(reporter);
    benchmark::Shutdown();
    // Destroys the sessions while main's locals, scratch among them, are still alive.
    targets().clear();
    return 0;
}
