// The two shipped layouts of the quote document, composed from a small quote with every
// kind of row through the same road the layout window takes (gathering, the layout's
// report and sub-reports, the engine): pages compared with their reference pictures, texts
// and amounts read on the pages and back from the PDF.
//
// Reference pages live in tests/quotes/data/; after a deliberate change of a layout,
// regenerate them with QV_UPDATE_REFERENCES=1 and look at them before committing.
// With QV_GALLERY_DIR set, `gallery` writes the first pages of both layouts on the demo
// quote there; with QV_LAYOUT_SAMPLES_DIR set it also writes the layouts' sample pictures
// (server/resources/layout_<code>.png, shown when a layout is chosen) into that folder.

#include "QuoteDocumentFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QuoteDocument.h>
#include <Report.h>
#include <Routines.h>
#include <Server.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::quotes;
using namespace qv::report;

namespace {

QString reportPath(const QString &name)
{
    return QStringLiteral(QV_SOURCE_DIR "/Reports/") + name + QStringLiteral(".qvr");
}

QString referencePath(const QString &name)
{
    return QStringLiteral(QV_SOURCE_DIR "/tests/quotes/data/") + name;
}

struct Layout
{
    QString code;
    QString report;
};

// The document of a quote in a layout, laid out whole; null and why when it can't be made.
std::shared_ptr<RenderedDocument>
compose(Session &s, const QString &quote, const Layout &layout, QString *error)
{
    const QuoteDocumentSets sets = GatherQuoteDocument(s, quote, layout.code);
    const QuoteLayoutReport report = LayoutReportFor(sets, layout.code, layout.report);
    auto definition = loadReport(reportPath(report.reportName), error);
    if (!definition)
        return nullptr;
    ReportJob job(definition);
    job.setMainData(report.mainRows);
    for (const auto &[name, rows] : report.subReports)
        // The compact layout prints no description pictures and has no place for them.
        if (!job.setSubReportData(name, rows) && !name.startsWith(u"DettPrev_Immagini_")) {
            *error = QStringLiteral("sotto-report %1 mancante").arg(name);
            return nullptr;
        }
    auto document = job.run();
    document->layoutAll();
    return document;
}

QImage renderPage(const RenderedDocument &doc, int page, qreal dpi)
{
    const QSizeF size = doc.pageLayout(page).fullRectPoints().size() * dpi / 72.0;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(dpi / 72.0, dpi / 72.0);
    doc.paintPage(p, page);
    return image;
}

// Share of pixels that differ by more than a small amount in any channel.
double differentShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            if (qAbs(qRed(pa) - qRed(pb)) > 48 || qAbs(qGreen(pa) - qGreen(pb)) > 48 ||
                qAbs(qBlue(pa) - qBlue(pb)) > 48)
                ++different;
        }
    return double(different) / (qint64(a.width()) * a.height());
}

QString allText(const RenderedDocument &doc)
{
    QStringList out;
    for (int p = 0; p < doc.pageCount(); ++p)
        out << QStringLiteral("--%1").arg(p + 1) << doc.pageText(p);
    return out.join(u'\n');
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// The page whose texts contain `text`; -1 when none.
int pageWith(const RenderedDocument &doc, const QString &text)
{
    for (int p = 0; p < doc.pageCount(); ++p)
        if (doc.pageText(p).join(u'\n').contains(text))
            return p;
    return -1;
}

} // namespace

class TestQuoteLayouts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { server::registerProcedures(); }
    void layouts_data();
    void layouts();
    void gallery();
};

void TestQuoteLayouts::layouts_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QStringList>("firstPage"); // texts the first page must show
    QTest::newRow("completo") << "COMPLETO"
                              << "prevcompleto"
                              << QStringList{"OFFERTA COMMERCIALE",
                                             "Idraulica Padana S.r.l.",
                                             "Acquedotti del Frignano S.p.A.",
                                             "41026 Pavullo nel Frignano (MO)",
                                             "Impianto di pompaggio",
                                             "Pagina 1 di "};
    QTest::newRow("compatto") << "COMPATTO"
                              << "prevcompatto"
                              << QStringList{"Acquedotti del Frignano S.p.A.",
                                             "Riepilogo economico",
                                             "1.130,00 €",
                                             "TOTALE OFFERTA"};
}

void TestQuoteLayouts::layouts()
{
    QFETCH(QString, code);
    QFETCH(QString, report);
    QFETCH(QStringList, firstPage);
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    server::migrate(*s);
    server::loadDemoLayouts(*s);
    const QString quote = test::insertDocumentQuote(*s);
    // The date and number come from the server's clock (and may not be changed); the
    // expiry follows the date. Their few glyphs stay well within the pages' tolerance.
    const QDate expiry =
        s->query("SELECT dtPreventivo FROM Preventivi WHERE idPreventivo = ?", {quote})
            .value(0, 0)
            .toDate()
            .addDays(30);
    s->execute("UPDATE Preventivi SET dtScadenza = ? WHERE idPreventivo = ?",
               {QDateTime(expiry, QTime(0, 0)), quote});
    QString error;
    const auto doc = compose(*s, quote, {code, report}, &error);
    QVERIFY2(doc, qPrintable(error));
    QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join('\n')));
    const QString first = doc->pageText(0).join('\n');
    for (const QString &text : firstPage)
        QVERIFY2(first.contains(text), qPrintable(text + " not on page 1:\n" + allText(*doc)));

    // Every amount the Italian way and exact: 2 × 90,00 after 10 % off 100,00, the
    // accessory at 950,00 (50,00 off 1.000,00), 1.130,00 in all, 70,00 off 1.200,00.
    const QString text = allText(*doc);
    for (const char *amount : {"100,00 €",
                               "90,00 €",
                               "180,00 €",
                               "10,00 %",
                               "1.000,00 €",
                               "950,00 €",
                               "5,00 %",
                               "1.200,00 €",
                               "− 70,00 €",
                               "1.130,00 €"})
        QVERIFY2(text.contains(QString::fromUtf8(amount)), amount);
    QVERIFY(text.contains("Offerta valida fino al " + DateText(expiry) + "."));
    // The description: sheet values, a bulleted text, a table, a link.
    for (const char *part : {"12 m³/h",
                             "Consumi ridotti del 20 %",
                             "Ingombri",
                             "Lunghezza",
                             "https://www.idraulicapadana.it/pc-100"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), part);
    const int pages = doc->pageCount();
    QVERIFY2(text.contains(QStringLiteral("Pagina %1 di %1").arg(pages)), qPrintable(text));
    // Notes, validity and signatures close the document.
    const QString last = doc->pageText(pages - 1).join('\n');
    for (const char *closing : {"Prezzi franco nostro stabilimento.", "Per accettazione"})
        QVERIFY2(last.contains(QString::fromUtf8(closing)), qPrintable(last));

    const bool update = qEnvironmentVariableIntValue("QV_UPDATE_REFERENCES") == 1;
    for (int page = 0; page < pages; ++page) {
        const QImage image = renderPage(*doc, page, 50);
        const QString reference =
            referencePath(QStringLiteral("layout_%1_p%2.png").arg(code.toLower()).arg(page + 1));
        if (update) {
            QDir().mkpath(QFileInfo(reference).path());
            QVERIFY(image.save(reference));
            continue;
        }
        QImage expected(reference);
        QVERIFY2(!expected.isNull(),
                 qPrintable(reference + " missing: run with QV_UPDATE_REFERENCES=1"));
        const double share = differentShare(image, expected.convertToFormat(QImage::Format_RGB32));
        if (share > 0.01)
            image.save(QDir::temp().filePath(QFileInfo(reference).fileName()));
        QVERIFY2(share <= 0.01,
                 qPrintable(QStringLiteral("page %1 differs in %2 % of pixels (now in %3)")
                                .arg(page + 1)
                                .arg(share * 100)
                                .arg(QDir::tempPath())));
    }
    if (!update)
        QVERIFY2(!QFile::exists(referencePath(
                     QStringLiteral("layout_%1_p%2.png").arg(code.toLower()).arg(pages + 1))),
                 "fewer pages than the references");

    // The PDF read back.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("preventivo.pdf"));
    QVERIFY2(exportPdf(*doc, pdf, {false, QStringLiteral("Preventivo 1/2026")}, &error),
             qPrintable(error));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))),
             qPrintable(info));
    const QString read = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    for (const char *expected : {"1.130,00 €", "180,00 €", "950,00 €", "Pagina 1 di"})
        QVERIFY2(read.contains(QString::fromUtf8(expected)), expected);
}

void TestQuoteLayouts::gallery()
{
    const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
    const QString samples = qEnvironmentVariable("QV_LAYOUT_SAMPLES_DIR");
    if (folder.isEmpty() && samples.isEmpty())
        QSKIP("QV_GALLERY_DIR not set");
    QV_TEST_DATABASE(db, Engine::SQLite);
    auto s = db.newSession();
    server::migrate(*s);
    server::loadDemoData(*s);
    // The first demo quote: a customer, two pumps with their accessories and documents.
    const DataSet quotes = s->query(
        "SELECT idPreventivo FROM Preventivi WHERE txDescOggetto = ? ORDER BY nuRevisione DESC",
        {QStringLiteral("Fornitura elettropompe per impianto di irrigazione")});
    QVERIFY(quotes.rowCount() > 0);
    const QString quote = quotes.value(0, 0).toString();
    for (const auto &[layout, name] : {std::pair{Layout{"COMPLETO", "prevcompleto"}, "full"},
                                       std::pair{Layout{"COMPATTO", "prevcompatto"}, "compact"}}) {
        QString error;
        const auto doc = compose(*s, quote, layout, &error);
        QVERIFY2(doc, qPrintable(error));
        QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join('\n')));
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            for (int page = 0; page < qMin(3, doc->pageCount()); ++page)
                QVERIFY(renderPage(*doc, page, 100)
                            .save(QDir(folder).filePath(QStringLiteral("quote_layout_%1_p%2.png")
                                                            .arg(QLatin1String(name))
                                                            .arg(page + 1))));
            const int summary = pageWith(*doc, QStringLiteral("TOTALE OFFERTA"));
            QVERIFY(summary >= 0);
            QVERIFY(
                renderPage(*doc, summary, 100)
                    .save(QDir(folder).filePath(
                        QStringLiteral("quote_layout_%1_summary.png").arg(QLatin1String(name)))));
        }
        if (!samples.isEmpty()) {
            // The first two pages side by side, small, on a light grey ground.
            const QImage p1 = renderPage(*doc, 0, 30);
            const QImage p2 = renderPage(*doc, qMin(1, doc->pageCount() - 1), 30);
            QImage sample(p1.width() * 2 + 30, p1.height() + 20, QImage::Format_RGB32);
            sample.fill(QColor(0xE4, 0xE8, 0xEE));
            QPainter painter(&sample);
            painter.drawImage(10, 10, p1);
            painter.drawImage(p1.width() + 20, 10, p2);
            painter.end();
            QDir().mkpath(samples);
            QVERIFY(sample.save(
                QDir(samples).filePath(QStringLiteral("layout_%1.png").arg(layout.code)), "PNG"));
        }
    }
}

QTEST_MAIN(TestQuoteLayouts)
#include "tst_quotelayouts.moc"
