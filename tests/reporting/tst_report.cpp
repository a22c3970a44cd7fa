// The report engine end to end: report files, layout of small fixtures, the sample report
// against its reference pages, PDFs read back with poppler, reports saved with their data
// and the render command.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <HostileXml.h>
#include <Layout.h>
#include <Report.h>

using namespace qv;
using namespace qv::report;

namespace {

// Test data lives under the folder named by QV_TEST_DATA. When the variable is unset,
// qEnvironmentVariable yields an empty string, so the path becomes "/" followed by the name, and
// the fixtures that read files fail to open.
QString dataPath(const QString &name)
{
    return qEnvironmentVariable("QV_TEST_DATA") + u'/' + name;
}

// A small report: page 100 x 100 mm without margins unless the fixture says otherwise.
QByteArray reportXml(
    const QString &body,
    const QString &page = QStringLiteral("<page width=\"100\" height=\"100\" margins=\"0\"/>"))
{
    return QStringLiteral("<report version=\"1\">%1%2</report>").arg(page, body).toUtf8();
}

// Returns null when parsing fails and prints the parser's message as a warning, so a failing
// fixture shows its reason in the test log.
std::shared_ptr<const ReportDefinition> parse(const QByteArray &xml, const QString &base = {})
{
    QString error;
    auto def = parseReportData(xml, base, &error);
    if (!def)
        qWarning("%s", qPrintable(error));
    return def;
}

// Builds a data set from field specs written as "name" or "name:type". The suffix int, float or
// blob picks the type; any other suffix, or none, leaves FieldDef's default. For example,
// "vlImporto:float" gives a Float field named vlImporto. parts.value(1) yields an empty string
// when there is no colon, so no index goes out of range.
DataSet rows(const QStringList &names, const QList<QVariantList> &values)
{
    QList<FieldDef> fields;
    for (const QString &n : names) {
        FieldDef f;
        const QStringList parts = n.split(u':');
        f.name = parts[0];
        if (parts.value(1) == u"int")
            f.type = FieldType::Integer;
        else if (parts.value(1) == u"float")
            f.type = FieldType::Float;
        else if (parts.value(1) == u"blob")
            f.type = FieldType::Blob;
        fields << f;
    }
    DataSet set(fields);
    // Rows keep the order given, which is the order the layout prints them in and the order
    // running totals accumulate in.
    for (const QVariantList &r : values)
        set.appendRow(r);
    return set;
}

// Lays out the whole document first, so pageCount is final. It then flattens every page's text and
// puts a "--n" marker before page n, so comparisons see page breaks as well as text. Setting
// QV_DEBUG_TEXT prints the list.
QStringList allText(RenderedDocument &doc)
{
    doc.layoutAll();
    QStringList out;
    for (int p = 0; p < doc.pageCount(); ++p) {
        out << QStringLiteral("--%1").arg(p + 1);
        out << doc.pageText(p);
    }
    if (qEnvironmentVariableIsSet("QV_DEBUG_TEXT"))
        qDebug() << out;
    return out;
}

// The page rectangle is measured in points, 72 per inch, so the pixel size is points times dpi /
// 72. A 100 mm page is about 283.46 points: 283 pixels at 72 dpi, and 197 at 50 dpi after toSize
// rounds.
QImage renderPage(const RenderedDocument &doc, int page, qreal dpi)
{
    const QSizeF size = doc.pageLayout(page).fullRectPoints().size() * dpi / 72.0;
    QImage image(size.toSize(), QImage::Format_RGB32);
    // Dots per metre is dpi divided by 0.0254 metres per inch, so 72 dpi stores 2835.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The white fill makes every area paintPage leaves untouched compare as paper, both against
    // references and in the colour check of richTextLoadsNothing.
    image.fill(Qt::white);
    QPainter p(&image);
    // The painter is scaled by the same dpi / 72 factor, so paintPage draws in points whatever
    // resolution the image has.
    p.scale(dpi / 72.0, dpi / 72.0);
    doc.paintPage(p, page);
    return image;
}

// Share of pixels that differ by more than a small amount in any channel.
double differentShare(const QImage &a, const QImage &b)
{
    // Images of different sizes count as entirely different, so a page whose size changed always
    // fails the 1 % limit.
    if (a.size() != b.size())
        return 1;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        // A pixel counts when any one channel differs by more than 48 of 255, which lets
        // antialiasing noise pass. Scanlines are read as QRgb, so both images must be 32-bit; this
        // is why the reference is converted to RGB32 before comparing.
        for (int x = 0; x < a.width(); ++x)
            if (qAbs(qRed(pa[x]) - qRed(pb[x])) > 48 || qAbs(qGreen(pa[x]) - qGreen(pb[x])) > 48 ||
                qAbs(qBlue(pa[x]) - qBlue(pb[x])) > 48)
                ++different;
    }
    // The pixel count is taken in 64 bits. For a 283 x 283 page the total is 80,089 pixels, of
    // which 1 % is about 800.
    return double(different) / (qint64(a.width()) * a.height());
}

QByteArray pngBytes(int w, int h, QColor c)
{
    // A solid-colour picture encoded as PNG in memory. The picture-sharing tests build repeated
    // content from it with the same size and colour.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// Photo-like content, so that the JPEG has real detail.
QByteArray photoJpeg(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, ((x / 7) ^ (y / 5)) & 0xFF));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 85 on fixed content. pdfKeepsPicturesAndTextAsGiven compares the bytes pdfimages
    // extracts against this exact array.
    img.save(&buffer, "JPEG", 85);
    return bytes;
}

QByteArray imageBytes(const QImage &img, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// Runs a program and waits up to 60 seconds. It returns standard output followed by standard error
// in one string, so callers search both streams for expected text. The exit code is written only
// when a pointer is given.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// Builds a job over the sample quote report with its three data files and the nuSconto parameter.
// It returns null, with the loader's message in error, when the report file cannot be loaded.
std::unique_ptr<ReportJob> sampleJob(QString *error)
{
    auto def = loadReport(dataPath(QStringLiteral("sample/preventivo.xml")), error);
    if (!def)
        return nullptr;
    auto job = std::make_unique<ReportJob>(def);
    const auto load = [&](const QString &file) {
        return *DataSet::loadFromXml(dataPath(QStringLiteral("sample/") + file));
    };
    job->setMainData(load(QStringLiteral("righe.xml")));
    // The sub-report names are written in mixed case. subReportsLinked shows that setSubReportData
    // matches names regardless of case.
    job->setSubReportData(QStringLiteral("dett_voci"), load(QStringLiteral("voci.xml")));
    job->setSubReportData(QStringLiteral("DETT_IMMAGINI"), load(QStringLiteral("immagini.xml")));
    // The parameter is passed as the string "10". savedWithDataVersion1Opens writes the same value
    // as plain element text.
    job->setParameter(QStringLiteral("nuSconto"), QStringLiteral("10"));
    return job;
}

} // namespace

// Each private slot is one test. A slot whose name ends in _data supplies the rows that its
// namesake reads with QFETCH. The slots cover parsing of report files, layout of small fixtures,
// the sample report with its PDF and saved files, and the command-line renderer.
class TestReport : public QObject
{
    Q_OBJECT

private slots:
    // ---- Report files ----------------------------------------------------------------

    void missingFile()
    {
        QString error;
        QVERIFY(!loadReport(QStringLiteral("/nessuna/cartella/pdprw00.xml"), &error));
        // The message is a fixed prefix, a newline and the path exactly as given. renderCommand
        // and savedWithDataReopens look for the same prefix.
        QCOMPARE(error, QStringLiteral("Percorso Report Errato:\n/nessuna/cartella/pdprw00.xml"));
    }

    // Each row pairs a broken report with a fragment of its expected message. The test only
    // requires the fragment to appear, plus the leading line position.
    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QTest::newRow("not xml") << QByteArray("<report version=\"1\">\n<band")
                                 << "riga 2, colonna";
        QTest::newRow("unclosed") << QByteArray("<report version=\"1\">\n  <page/>\n") << "riga 3";
        QTest::newRow("not a report") << QByteArray("<dataset/>") << "manca <report>";
        QTest::newRow("newer version") << QByteArray("<report version=\"2\"/>") << "versione 2";
        QTest::newRow("unknown element")
            << reportXml("\n<band kind=\"detail\" height=\"5\">\n  <script/></band>")
            << "riga 3, colonna 11: elemento sconosciuto <script>";
        QTest::newRow("unknown attribute") << reportXml("<band kind=\"detail\" heigth=\"5\"/>")
                                           << "attributo sconosciuto \"heigth\"";
        QTest::newRow("bad formula names item")
            << reportXml("\n\n<band kind=\"detail\" height=\"5\"><formula name=\"tot\" x=\"0\" "
                         "y=\"0\" w=\"10\" h=\"5\">1 +* 2</formula></band>")
            << "riga 3, colonna 76: elemento \"tot\": posizione 4";
        // "a = " has four characters, so position 5 points just past its end, where the right
        // operand is missing.
        QTest::newRow("bad condition")
            << reportXml("<band kind=\"detail\" height=\"5\" condition=\"a = \"/>")
            << "posizione 5";
        QTest::newRow("unknown group")
            << reportXml("<band kind=\"group-header\" group=\"g\" height=\"5\"/>")
            << "gruppo sconosciuto";
        QTest::newRow("unknown sub-report")
            << reportXml("<band kind=\"detail\" height=\"5\"><subreport report=\"X\"/></band>")
            << "sotto-report sconosciuto";
        // A sub-report whose own band includes it by name is refused while parsing.
        QTest::newRow("sub-report in a circle")
            << reportXml("<band kind=\"detail\" height=\"5\"><subreport report=\"A\"/></band>"
                         "<subreport name=\"A\"><band kind=\"detail\" height=\"5\"><subreport "
                         "report=\"A\"/></band></subreport>")
            << "contiene se stesso";
        QTest::newRow("bad measure")
            << reportXml("<band kind=\"detail\" height=\"abc\"/>") << "misura non valida";
        // 30 mm margins on each side of a 50 mm page need 60 mm, so no printable area remains.
        QTest::newRow("margins fill the page")
            << reportXml("", "<page width=\"50\" height=\"50\" margins=\"30\"/>") << "margini";
    }
    void brokenFiles()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!parseReportData(xml, {}, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // Whatever the cause, every message must begin with "riga ", so the line position always
        // comes first.
        QVERIFY2(error.startsWith(u"riga "), qPrintable(error));
    }

    // ---- Layout ------------------------------------------------------------------------

    void bandOrderAndGroups()
    {
        // The bands are declared in a different order from the expected output, so the printed
        // order must follow each band's kind and not its place in the file.
        auto def = parse(reportXml(R"(
            <group name="g" fields="txGruppo"/>
            <band kind="page-header" height="5"><text x="0" y="0" w="90" h="5">PH</text></band>
            <band kind="report-header" height="5"><text x="0" y="0" w="90" h="5">RH</text></band>
            <band kind="group-header" group="g" height="5"><formula x="0" y="0" w="90" h="5">"GH " &amp; txGruppo</formula></band>
            <band kind="detail" height="5"><field field="txNome" x="0" y="0" w="90" h="5"/></band>
            <band kind="group-footer" group="g" height="5"><formula x="0" y="0" w="90" h="5">"GF " &amp; txGruppo</formula></band>
            <band kind="report-footer" height="5"><text x="0" y="0" w="90" h="5">RF</text></band>
            <band kind="page-footer" height="5"><text x="0" y="0" w="90" h="5">PF</text></band>)"));
        QVERIFY(def);
        ReportJob job(def);
        // Rows A, A, B form two groups. Each group is opened by its header and closed by its
        // footer, and both formulas show the group's value.
        job.setMainData(rows({"txGruppo", "txNome"}, {{"A", "a1"}, {"A", "a2"}, {"B", "b1"}}));
        auto doc = job.run();
        QCOMPARE(
            allText(*doc),
            QStringList(
                {"--1", "PH", "RH", "GH A", "a1", "a2", "GF A", "GH B", "b1", "GF B", "RF", "PF"}));
        // Once allText has laid out everything, the document reports itself final and without
        // warnings.
        QVERIFY(doc->isFinal());
        QVERIFY(doc->warnings().isEmpty());
    }

    void pageBreaksAndRepeatedHeaders()
    {
        // 100 mm page, header 10 mm + footer 10 mm: 80 mm for bands of 20 mm.
        auto def = parse(reportXml(R"(
            <group name="g" fields="txGruppo" repeat-header="1"/>
            <band kind="page-header" height="10"><text x="0" y="0" w="90" h="5">PH</text></band>
            <band kind="group-header" group="g" height="20"><field field="txGruppo" x="0" y="0" w="90" h="5"/></band>
            <band kind="detail" height="20" page-break-before="0"><field field="txNome" x="0" y="0" w="90" h="5"/></band>
            <band kind="detail" height="1" name="dopo"><text x="0" y="0" w="9" h="1" condition="txNome = 'x3'">.</text></band>
            <band kind="page-footer" height="10"><pagenumber x="0" y="0" w="90" h="5"/></band>)"));
        QVERIFY(def);
        ReportJob job(def);
        // Page 1 has 80 mm of body. The 20 mm group header, then x1 and x2 each followed by the 1
        // mm band, take 62 mm. x3 needs 20 mm while 18 remain, so it starts page 2, where
        // repeat-header prints group header A again. The dot is missing only after x3, which shows
        // that a condition hides its item when it is true.
        job.setMainData(
            rows({"txGruppo", "txNome"}, {{"A", "x1"}, {"A", "x2"}, {"A", "x3"}, {"A", "x4"}}));
        auto doc = job.run();
        const QStringList text = allText(*doc);
        // "Pagina 1 di 2" needs the total page count, which is known only after every page has
        // been laid out.
        QCOMPARE(doc->pageCount(), 2);
        QCOMPARE(text,
                 QStringList({"--1",
                              "PH",
                              "A",
                              "x1",
                              ".",
                              "x2",
                              ".",
                              "Pagina 1 di 2",
                              "--2",
                              "PH",
                              "A",
                              "x3",
                              "x4",
                              ".",
                              "Pagina 2 di 2"}));
    }

    void pageBreakAfterAndBefore()
    {
        auto def = parse(reportXml(R"(
            <band kind="report-header" height="5" page-break-after="1"><text x="0" y="0" w="90" h="5">Copertina</text></band>
            <band kind="detail" height="5" page-break-before="1"><field field="txNome" x="0" y="0" w="90" h="5"/></band>
            <band kind="page-footer" height="5"><pagenumber x="0" y="0" w="90" h="5" format="{page}/{pages}"/></band>)"));
        ReportJob job(def);
        // The report header forces a break after the cover, and each detail row forces one before
        // itself. Row a lands on the page already opened by the header's break, so no blank page
        // appears: three pages, numbered with the custom {page}/{pages} format.
        job.setMainData(rows({"txNome"}, {{"a"}, {"b"}}));
        auto doc = job.run();
        QCOMPARE(allText(*doc),
                 QStringList({"--1", "Copertina", "1/3", "--2", "a", "2/3", "--3", "b", "3/3"}));
    }

    void growingTextContinues()
    {
        QStringList words;
        // Numbered words let the test check that each of the 400 appears exactly once across the
        // page breaks.
        for (int i = 1; i <= 400; ++i)
            words << QStringLiteral("parola%1").arg(i);
        auto def = parse(reportXml(R"(
            <band kind="detail" height="10">
              <field field="txTesto" x="0" y="0" w="90" h="5" grow="1"/>
              <text x="0" y="6" w="90" h="4">sotto</text>
            </band>)"));
        ReportJob job(def);
        // A single row whose text far exceeds the 5 mm field. grow="1" lets the field extend and
        // continue on the following pages.
        job.setMainData(rows({"txTesto"}, {{words.join(u' ')}}));
        auto doc = job.run();
        QCOMPARE(doc->pageCount(), 1); // the first page exists before the rest is laid out
        const QStringList text = allText(*doc);
        // After allText forces full layout, the same document has grown to at least three pages.
        QVERIFY(doc->pageCount() >= 3);
        // Every word once, in order, and the item below the text comes after it.
        const QString joined = text.filter(QRegularExpression("^[^-]")).join(u' ');
        // The filter keeps only lines that do not start with '-', which drops the "--n" markers.
        // Splitting on spaces then counts the words across all lines, and the count must be 400.
        QCOMPARE(joined.split(u' ', Qt::SkipEmptyParts).filter(u"parola").size(), 400);
        QVERIFY(joined.indexOf(u"parola400") < joined.indexOf(u"sotto"));
        // The fixed item at y = 6 sits below the growing field, so it is pushed after the last
        // continued line and ends the document.
        QCOMPARE(text.last(), QStringLiteral("sotto"));
    }

    void richTextContinues()
    {
        // A heading, then 60 paragraphs, each with a bold number inside. The expected lines show
        // the bold run joined into its paragraph's plain text.
        QString html = QStringLiteral("<h3>Titolo</h3>");
        for (int i = 1; i <= 60; ++i)
            html += QStringLiteral("<p>Paragrafo <b>%1</b> della descrizione.</p>").arg(i);
        auto def = parse(reportXml(R"(
            <band kind="detail" height="10"><richtext field="txHtml" x="0" y="0" w="90" h="5"/></band>)"));
        ReportJob job(def);
        job.setMainData(rows({"txHtml"}, {{html}}));
        auto doc = job.run();
        const QStringList text = allText(*doc);
        QVERIFY(doc->pageCount() >= 2);
        // QStringList::count matches whole elements, so each paragraph must come out as one intact
        // line, neither lost nor repeated where the text is split across pages.
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(text.count(QStringLiteral("Paragrafo %1 della descrizione.").arg(i)), 1);
    }

    void noRoomBetweenHeaderAndFooterStillEnds()
    {
        auto def = parse(reportXml(R"(
            <band kind="page-header" height="95"><text x="0" y="0" w="90" h="5">PH</text></band>
            <band kind="detail" height="5"><field field="t" x="0" y="0" w="90" h="5" grow="1"/></band>
            <band kind="detail" height="3" keep-together="1"><text x="0" y="0" w="90" h="3">fisso</text></band>
            <band kind="page-footer" height="10"><text x="0" y="0" w="90" h="5">PF</text></band>)"));
        ReportJob job(def);
        // The 95 mm header plus the 10 mm footer exceed the 100 mm page, so no body space exists.
        // The 3000-character growing row and the kept-together fixed band must still finish laying
        // out, and the test accepts at most four pages.
        job.setMainData(rows({"t"}, {{QString(3000, u'x')}, {QStringLiteral("breve")}}));
        auto doc = job.run();
        doc->layoutAll();
        QVERIFY(doc->isFinal());
        QVERIFY(doc->pageCount() <= 4);
    }

    void keepTogetherDecision_data()
    {
        // The columns are the band height, the space left on the page, whether the page is still
        // empty, keep-together, and whether the band can split. The expected Fit is stored as an
        // int, and the result is cast the same way before comparing.
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("pageEmpty");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("canSplit");
        QTest::addColumn<int>("fit");
        QTest::newRow("fits") << 10.0 << 10.0 << false << true << true << int(Fit::Place);
        QTest::newRow("fixed band moves")
            << 20.0 << 10.0 << false << false << false << int(Fit::NextPage);
        // A band that may split is cut at the page end instead of moving.
        QTest::newRow("growing band splits")
            << 20.0 << 10.0 << false << false << true << int(Fit::Split);
        // Keep-together wins over splitting: the 20 mm band moves whole to a fresh page.
        QTest::newRow("kept together moves")
            << 20.0 << 10.0 << false << true << true << int(Fit::NextPage);
        // When even the full page given to decideFit is smaller than the band, keep-together is
        // dropped and the band splits.
        QTest::newRow("kept but taller than a page splits")
            << 200.0 << 10.0 << true << true << true << int(Fit::Split);
        // A band that cannot split and is taller than an empty page is placed where it is, rather
        // than being moved to another page that could not hold it either.
        QTest::newRow("too tall alone is placed")
            << 200.0 << 100.0 << true << false << false << int(Fit::Place);
    }
    void keepTogetherDecision()
    {
        QFETCH(double, height);
        QFETCH(double, available);
        QFETCH(bool, pageEmpty);
        QFETCH(bool, keep);
        QFETCH(bool, canSplit);
        QFETCH(int, fit);
        // The third argument, 100, is the full page the row names compare against ("taller than a
        // page").
        QCOMPARE(int(decideFit(height, available, 100, pageEmpty, keep, canSplit)), fit);
    }

    void keptGroupHeaderFollowsGrownBand()
    {
        // A4: 267 mm between the margins. The first family fills 158 mm; the second heading
        // (8 mm) would fit below it, its detail grown to about 150 mm would not.
        QStringList lines;
        // Each family gets 36 lines, which makes its detail grow to about 150 mm, as the comment
        // above states.
        for (int i = 1; i <= 36; ++i)
            lines << QStringLiteral("riga %1").arg(i);
        auto def = parse(reportXml(R"(
            <group name="famiglia" fields="txFamiglia" keep-together="1"/>
            <band kind="group-header" group="famiglia" height="8"><field field="txFamiglia" x="0" y="0" w="100" h="8"/></band>
            <band kind="detail" height="30" keep-together="1"><field field="txTesto" x="0" y="0" w="100" h="30" grow="1"/></band>)",
                                   QStringLiteral("<page size=\"A4\"/>")));
        QVERIFY(def);
        ReportJob job(def);
        job.setMainData(
            rows({"txFamiglia", "txTesto"},
                 {{"Famiglia A", lines.join(u'\n')}, {"Famiglia B", lines.join(u'\n')}}));
        auto doc = job.run();
        const QStringList text = allText(*doc);
        QCOMPARE(doc->pageCount(), 2);
        // Family B's header must come after the page 2 marker, not at the bottom of page 1, where
        // its 8 mm would still fit.
        QVERIFY2(text.indexOf(u"--2") < text.indexOf(u"Famiglia B"), qPrintable(text.join(u'|')));
        // lastIndexOf matches whole elements, so "riga 10" and similar lines do not count. Family
        // B's header must be followed directly by that family's first line.
        QCOMPARE(text.indexOf(u"Famiglia B") + 1, text.lastIndexOf(u"riga 1"));
    }

    void keepWithNext_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<QStringList>("expected");
        // 100 mm pages: an 80 mm row leaves 20 mm.
        const QString first = QStringLiteral(
            R"(<band kind="detail" height="80"><field field="t" x="0" y="0" w="90" h="5"/></band>)");
        // The sub-report title (10 mm) plus its first row (15 mm) need 25 mm, but only 20 remain.
        // keep-with-next therefore moves the title to page 2 together with v1.
        QTest::newRow("sub-report title goes with its first row")
            << first + R"(<band kind="detail" height="0"><subreport report="Valori"/></band>
                <subreport name="Valori">
                  <band kind="report-header" height="10" keep-with-next="1"><text x="0" y="0" w="90" h="5">Valori</text></band>
                  <band kind="detail" height="15"><field field="v" x="0" y="0" w="90" h="5"/></band>
                </subreport>)"
            << QStringList({"--1", "principale", "--2", "Valori", "v1", "v2"});
        // The 6 mm title, the 6 mm group header and the 10 mm row make 22 mm, 2 more than remain.
        // Each header keeps with the next band, so the whole chain moves. G prints once because
        // both rows share g.
        QTest::newRow("headers in a chain go together")
            << first + R"(<band kind="detail" height="0"><subreport report="Valori"/></band>
                <subreport name="Valori">
                  <group name="a" fields="g"/>
                  <band kind="report-header" height="6" keep-with-next="1"><text x="0" y="0" w="90" h="5">Valori</text></band>
                  <band kind="group-header" group="a" height="6" keep-with-next="1"><field field="g" x="0" y="0" w="90" h="5"/></band>
                  <band kind="detail" height="10"><field field="v" x="0" y="0" w="90" h="5"/></band>
                </subreport>)"
            << QStringList({"--1", "principale", "--2", "Valori", "G", "v1", "v2"});
        // Here the detail can grow and split, so the title stays: it leaves 10 mm, which hold l1
        // and l2. l3 onward continues on page 2, followed by all eight lines of the second row.
        QTest::newRow("a growing row that starts on the page keeps the title here")
            << first + R"(<band kind="detail" height="0"><subreport report="Valori"/></band>
                <subreport name="Valori">
                  <band kind="report-header" height="10" keep-with-next="1"><text x="0" y="0" w="90" h="5">Valori</text></band>
                  <band kind="detail" height="5"><field field="lungo" x="0" y="0" w="90" h="5" grow="1"/></band>
                </subreport>)"
            << QStringList({"--1", "principale", "Valori", "l1", "l2", "--2", "l3",
                            "l4",  "l5",         "l6",     "l7", "l8", "l1",  "l2",
                            "l3",  "l4",         "l5",     "l6", "l7", "l8"});
    }
    void keepWithNext()
    {
        QFETCH(QString, bands);
        QFETCH(QStringList, expected);
        auto def = parse(reportXml(bands));
        QVERIFY(def);
        ReportJob job(def);
        // The main report has one row, which prints the 80 mm band once and then the sub-report
        // band.
        job.setMainData(rows({"t"}, {{"principale"}}));
        QStringList longLines;
        for (int i = 1; i <= 8; ++i)
            longLines << QStringLiteral("l%1").arg(i);
        // Both sub-report rows share g = "G" and carry the same eight-line text. Only the third
        // case prints it.
        job.setSubReportData(
            QStringLiteral("Valori"),
            rows({"g", "v", "lungo"},
                 {{"G", "v1", longLines.join(u'\n')}, {"G", "v2", longLines.join(u'\n')}}));
        QCOMPARE(allText(*job.run()), expected);
    }

    void bandGrowsOnlyPastItsBottom_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rowsOnFirstPage");
        // 20 mm rows on a 101 mm page; each line of rich text is about 4.1 mm.
        QTest::newRow("grown text still inside the band") << 4 << 5;
        // Four lines take about 16.4 mm, inside the 20 mm band, so five 20 mm rows fill 100 of the
        // 101 mm. Six lines take about 24.6 mm, so the band grows to that and only four rows fit
        // (98.4 mm).
        QTest::newRow("grown text past the band's bottom") << 6 << 4;
    }
    void bandGrowsOnlyPastItsBottom()
    {
        QFETCH(int, lines);
        QFETCH(int, rowsOnFirstPage);
        auto def = parse(reportXml(
            R"(<band kind="detail" height="20"><richtext field="h" x="0" y="0" w="90" h="10"/></band>)",
            QStringLiteral("<page width=\"100\" height=\"101\" margins=\"0\"/>")));
        QVERIFY(def);
        QStringList html;
        for (int i = 1; i <= lines; ++i)
            html << QStringLiteral("riga %1").arg(i);
        QList<QVariantList> data;
        // Six identical rows, one more than the first page holds even when nothing grows.
        for (int r = 0; r < 6; ++r)
            data << QVariantList{html.join(QStringLiteral("<br>"))};
        ReportJob job(def);
        job.setMainData(rows({"h"}, data));
        auto doc = job.run();
        doc->layoutAll();
        // Every row begins with "riga 1", so its count on the first page is the number of rows
        // placed there.
        QCOMPARE(doc->pageText(0).count(u"riga 1"), rowsOnFirstPage);
    }

    void totals_data()
    {
        QTest::addColumn<QString>("bands");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("warning");
        const QString group = QStringLiteral(R"(<group name="g" fields="txGruppo"/>)");
        // Builds a band with a single formula. The expression is HTML-escaped so that its & and <
        // characters survive as XML, and extra carries attributes such as the group name.
        auto band = [](const char *kind, const QString &expr, const char *extra = "") {
            return QStringLiteral(
                       R"(<band kind="%1" %3 height="5"><formula x="0" y="0" w="90" h="5">%2</formula></band>)")
                .arg(QLatin1StringView(kind), expr.toHtmlEscaped(), QLatin1StringView(extra));
        };
        // Group A sums 0.1 + 0.2 = 0,30 over 2 values, average 0,15, minimum 0,10, maximum 0,20.
        // Group B's two null amounts are not counted: its sum is 0,00 and the average, minimum and
        // maximum print empty. C has the single 19,99. Numbers print with a decimal comma.
        QTest::newRow("group footer")
            << group + band("group-footer",
                            "txGruppo & '|' & ToText(Sum(vlImporto), 2) & '|' & Count(vlImporto) & "
                            "'|' & ToText(Avg(vlImporto), 2) & '|' & ToText(Min(vlImporto), 2) & "
                            "'|' & ToText(Max(vlImporto), 2)",
                            "group=\"g\"")
            << true
            << QStringList(
                   {"--1", "A|0,30|2|0,15|0,10|0,20", "B|0,00|0|||", "C|19,99|1|19,99|19,99|19,99"})
            << QString();
        // In binary floating point, 0.1 + 0.2 is not exactly 0.3, so " esatto" on group A shows
        // that the sums are kept as exact decimals.
        QTest::newRow("sums are exact decimals")
            << group + band("group-footer",
                            "txGruppo & IIf(Sum(vlImporto) = 0.3, ' esatto', '')",
                            "group=\"g\"")
            << true << QStringList({"--1", "A esatto", "B", "C"}) << QString();
        // Count(1) counts rows, null amounts included, and a group header already sees the whole
        // group that follows it: B shows 2 although both its amounts are null.
        QTest::newRow("group header sees its whole group")
            << group + band("group-header", "txGruppo & ' ' & Count(1)", "group=\"g\"") << true
            << QStringList({"--1", "A 2", "B 2", "C 1"}) << QString();
        // The running total carries across groups: 0,10, then 0,30, unchanged over B's nulls, then
        // 0,30 + 19,99 = 20,29.
        QTest::newRow("running total")
            << band("detail", "txNome & ' ' & ToText(Sum(vlImporto, 'running'), 2)") << true
            << QStringList({"--1", "mela 0,10", "kiwi 0,30", "uva 0,30", "fico 0,30", "pera 20,29"})
            << QString();
        // Min and Max on texts compare alphabetically, giving fico and uva among the five names.
        // In the report footer, Count(1, 'g') gives 1, the row count of the last group, C.
        QTest::newRow("report footer, texts")
            << group + band("report-footer",
                            "Count(txNome) & '|' & ToText(Sum(vlImporto), 2) & '|' & Min(txNome) & "
                            "'|' & Max(txNome) & '|' & Count(1, 'g')")
            << true << QStringList({"--1", "5|20,29|fico|uva|1"}) << QString();
        // With no rows, the count is 0, the sum 0,00, and the average, minimum and maximum are
        // empty.
        QTest::newRow("no rows at all")
            << band("report-footer",
                    "Count(1) & '|' & ToText(Sum(vlImporto), 2) & '|' & Avg(vlImporto) & '|' & "
                    "Min(vlImporto) & '|' & Max(vlImporto)")
            << false << QStringList({"--1", "0|0,00|||"}) << QString();
        // A failing formula prints "#ERR" in place of its value and adds a warning with the cause.
        QTest::newRow("unknown group")
            << band("report-footer", "Sum(vlImporto, 'nessuno')") << true
            << QStringList({"--1", "#ERR"}) << "gruppo sconosciuto \"nessuno\"";
        QTest::newRow("sum of texts") << band("report-footer", "Sum(txNome)") << true
                                      << QStringList({"--1", "#ERR"}) << "Sum vuole numeri";
        // The page scope is refused in a report footer. carriedTotalInPdf uses it in a page
        // footer.
        QTest::newRow("page scope outside page bands")
            << band("report-footer", "Sum(vlImporto, 'page')") << true
            << QStringList({"--1", "#ERR"}) << "\"page\"";
    }
    void totals()
    {
        QFETCH(QString, bands);
        QFETCH(bool, withRows);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        auto def = parse(reportXml(bands));
        QVERIFY(def);
        ReportJob job(def);
        QList<QVariantList> data;
        // Five rows: two in group A, two in B with null amounts, and one in C. With no rows, the
        // field list still declares vlImporto as Float.
        if (withRows)
            data = {{"A", 0.1, "mela"},
                    {"A", 0.2, "kiwi"},
                    {"B", QVariant(), "uva"},
                    {"B", QVariant(), "fico"},
                    {"C", 19.99, "pera"}};
        job.setMainData(rows({"txGruppo", "vlImporto:float", "txNome"}, data));
        auto doc = job.run();
        QCOMPARE(allText(*doc), expected);
        // A case without an expected warning must produce none, so stray warnings also fail.
        if (warning.isEmpty())
            QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join(u'\n')));
        else
            QVERIFY2(doc->warnings().join(u'\n').contains(warning),
                     qPrintable(doc->warnings().join(u'\n')));
    }

    void carriedTotalInPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils not installed");
        // 101 mm pages, 10 mm footer and a header from the second page on: nine 10 mm rows on
        // the first page, the other three on the second.
        auto def =
            parse(reportXml(R"(
            <band kind="page-header" height="10" condition="PageNumber() = 1"><formula x="0" y="0" w="90" h="5">"Riporto " &amp; FormatNumber(Sum(vlImporto, "running"))</formula></band>
            <band kind="detail" height="10"><field field="txNome" x="0" y="0" w="50" h="5"/><field field="vlImporto" format="2" x="50" y="0" w="40" h="5"/></band>
            <band kind="page-footer" height="10">
              <formula x="0" y="0" w="90" h="5">"Totale pagina " &amp; FormatNumber(Sum(vlImporto, "page"))</formula>
              <formula x="0" y="5" w="90" h="5">IIf(PageNumber() &lt; 2, "A riportare ", "Totale ") &amp; FormatNumber(Sum(vlImporto, "running"))</formula>
            </band>)",
                            QStringLiteral("<page width=\"100\" height=\"101\" margins=\"0\"/>")));
        // The page header's condition hides it on page 1. That leaves room for nine rows there: 9
        // x 10 mm plus the 10 mm footer is 100 of the 101 mm.
        QVERIFY(def);
        QList<QVariantList> data;
        for (int i = 1; i <= 12; ++i)
            data << QVariantList{QStringLiteral("voce %1").arg(i), i == 12 ? 0.3 : 0.1 * i};
        ReportJob job(def);
        job.setMainData(rows({"txNome", "vlImporto:float"}, data));
        auto doc = job.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("riporto.pdf"));
        QString error;
        QVERIFY2(exportPdf(*doc, pdf, {}, &error), qPrintable(error));
        QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join(u'\n')));
        // The page count is checked after the export. growingTextContinues shows it can be smaller
        // before the whole document is laid out.
        QCOMPARE(doc->pageCount(), 2);
        // -f n -l n limit pdftotext to page n, and "-" sends the text to standard output, where
        // run captures it.
        auto pageText = [&](int page) {
            const QString n = QString::number(page);
            return run(
                QStringLiteral("pdftotext"),
                {QStringLiteral("-f"), n, QStringLiteral("-l"), n, pdf, QStringLiteral("-")});
        };
        // Rows 1-9 sum to 4,50, rows 10-12 to 2,40.
        const QString first = pageText(1), second = pageText(2);
        QVERIFY2(!first.contains(u"Riporto"), qPrintable(first));
        QVERIFY2(first.contains(u"Totale pagina 4,50"), qPrintable(first));
        QVERIFY2(first.contains(u"A riportare 4,50"), qPrintable(first));
        // Page 2's header shows the running total of the rows before it, 4,50. The footer's IIf
        // switches from the carry-forward label to the grand total once PageNumber() reaches 2.
        QVERIFY2(second.contains(u"Riporto 4,50"), qPrintable(second));
        QVERIFY2(second.contains(u"Totale pagina 2,40"), qPrintable(second));
        QVERIFY2(second.contains(u"Totale 6,90"), qPrintable(second));
    }

    void subReportsLinked()
    {
        auto def = parse(reportXml(R"(
            <band kind="detail" height="5"><field field="txNome" x="0" y="0" w="90" h="5"/></band>
            <band kind="detail" height="0"><subreport report="Voci" x="10" w="80" link="idP=id; nuV=nuV"/></band>
            <subreport name="Voci">
              <band kind="report-header" height="5"><text x="0" y="0" w="50" h="5">voci:</text></band>
              <band kind="detail" height="5"><field field="txVoce" x="0" y="0" w="50" h="5"/></band>
            </subreport>)"));
        QVERIFY(def);
        ReportJob job(def);
        // link="idP=id; nuV=nuV" keeps only the sub-report rows whose idP equals the main row's id
        // and whose nuV matches too. "uno" (1, 1) gets u1 and u2 in data order but not "altro"
        // (nuV 2); "due" gets none; "tre" (3, 2) gets t1.
        job.setMainData(
            rows({"id", "nuV:int", "txNome"}, {{"1", 1, "uno"}, {"2", 1, "due"}, {"3", 2, "tre"}}));
        // The name matches regardless of case, so "VOCI" reaches the sub-report declared as Voci.
        // An undeclared name returns false.
        QVERIFY(job.setSubReportData(
            QStringLiteral("VOCI"),
            rows({"idP", "nuV:int", "txVoce"},
                 {{"3", 2, "t1"}, {"1", 1, "u1"}, {"1", 2, "altro"}, {"1", 1, "u2"}})));
        QVERIFY(!job.setSubReportData(QStringLiteral("Nessuno"), DataSet()));
        auto doc = job.run();
        // The "voci:" header prints only for main rows that have linked rows, so "due" stands
        // alone.
        QCOMPARE(allText(*doc),
                 QStringList({"--1", "uno", "voci:", "u1", "u2", "due", "tre", "voci:", "t1"}));
    }

    void suppressionConditions()
    {
        auto def = parse(reportXml(R"(
            <parameter name="flShowIcons" type="string">NO</parameter>
            <band kind="detail" height="5" condition="nuTipologia = 60 and ?flShowIcons = 'NO'">
              <field field="txNome" x="0" y="0" w="40" h="5"/>
              <text x="40" y="0" w="40" h="5" condition="IsNull(flImgSquare) or flImgSquare = 0">quadrata</text>
            </band>
            <band kind="detail" height="0" condition="nuTipologia &lt;&gt; 60"><subreport report="S"/></band>
            <subreport name="S"><band kind="detail" height="5"><field field="t" x="0" y="0" w="40" h="5"/></band></subreport>)"));
        QVERIFY(def);
        ReportJob job(def);
        // With flShowIcons at its default NO, both type 60 rows lose their first band and show
        // only the sub-report. The type 10 row keeps its band, but its sub-report band is hidden,
        // and so is "quadrata", because flImgSquare is 0.
        job.setMainData(rows({"nuTipologia:int", "txNome", "flImgSquare:int"},
                             {{10, "scheda", 0}, {60, "immagine", 1}, {60, "altra", QVariant()}}));
        job.setSubReportData(QStringLiteral("S"), rows({"t"}, {{"sub"}}));
        auto doc = job.run();
        QCOMPARE(allText(*doc), QStringList({"--1", "scheda", "sub", "sub"}));
        // Parameter names match regardless of case. With SI, the type 60 bands come back, and
        // "quadrata" shows where flImgSquare is 1 but not where it is null.
        QVERIFY(job.setParameter(QStringLiteral("FLSHOWICONS"), QStringLiteral("SI")));
        QCOMPARE(allText(*job.run()),
                 QStringList({"--1", "scheda", "immagine", "quadrata", "sub", "altra", "sub"}));
        // Setting an undeclared parameter returns false and changes nothing checked here.
        QVERIFY(!job.setParameter(QStringLiteral("nessuno"), 1));
    }

    void errorsNameTheItemAndRenderTheRest()
    {
        // A few bytes whose header claims 30000 x 30000 pixels: refused before decoding.
        const QByteArray huge = QByteArray("P6\n30000 30000\n255\n") + QByteArray(64, 'x');
        auto def = parse(reportXml(R"(
            <formula name="Rapporto" type="number">vlA / vlB</formula>
            <band kind="detail" height="5">
              <field name="nome" field="txNome" x="0" y="0" w="20" h="5"/>
              <field name="assente" field="txNessuno" x="20" y="0" w="20" h="5"/>
              <formula name="quota" formula="Rapporto" x="40" y="0" w="20" h="5" format="3"/>
              <formula name="somma" x="60" y="0" w="20" h="5">txNome - 1</formula>
              <picture name="foto" field="img" x="80" y="0" w="10" h="5"/>
            </band>)"));
        QVERIFY(def);
        ReportJob job(def);
        job.setMainData(
            rows({"txNome", "vlA:float", "vlB:float", "img:blob"},
                 {{"a", 1.0, 0.0, QByteArray("non è una immagine")}, {"b", 1.0, 2.0, huge}}));
        auto doc = job.run();
        // Pictures add no text, so each row lists its name and three values, with "#ERR" in place
        // of each failure.
        QCOMPARE(allText(*doc),
                 QStringList({"--1", "a", "#ERR", "#ERR", "#ERR", "b", "#ERR", "0,500", "#ERR"}));
        const QString w = doc->warnings().join(u'\n');
        QVERIFY2(w.contains(u"\"assente\"") && w.contains(u"campo sconosciuto \"txNessuno\""),
                 qPrintable(w));
        QVERIFY2(w.contains(u"\"quota\"") && w.contains(u"divisione per zero"), qPrintable(w));
        QVERIFY2(w.contains(u"\"somma\"") && w.contains(u"tipo errato"), qPrintable(w));
        QVERIFY2(w.contains(u"\"foto\"") && w.contains(u"immagine non leggibile"), qPrintable(w));
        QVERIFY2(w.contains(u"immagine troppo grande (30000 x 30000)"), qPrintable(w));
        QImage page = renderPage(*doc, 0, 72); // painting what is left must not fail
        QVERIFY(!page.isNull());
    }

    void unknownFontFamilyWarns()
    {
        auto def = parse(reportXml(R"(
            <band kind="detail" height="5">
              <text name="titolo" family="Carattere Inesistente" x="0" y="0" w="90" h="5">Titolo</text>
              <text x="0" y="0" w="90" h="5" family="DejaVu Serif">noto</text>
            </band>)"));
        QVERIFY(def);
        ReportJob job(def);
        // No main data is set, yet the expected text shows the detail band printed once.
        auto doc = job.run();
        QCOMPARE(allText(*doc), QStringList({"--1", "Titolo", "noto"}));
        // Only the unknown family warns, and the warning names both the family and the item. The
        // test needs DejaVu Serif to be available, since that item must not warn.
        QCOMPARE(doc->warnings().size(), 1);
        QVERIFY2(doc->warnings().first().contains(u"\"Carattere Inesistente\"") &&
                     doc->warnings().first().contains(u"\"titolo\""),
                 qPrintable(doc->warnings().first()));
    }

    void stringFormulaThatDoesNotCompileIsText()
    {
        auto def = parse(reportXml(R"(
            <formula name="Nota" type="string">"prima"</formula>
            <formula name="Cifra" type="number">1</formula>
            <band kind="detail" height="5">
              <formula formula="Nota" x="0" y="0" w="50" h="5"/>
              <formula formula="Cifra" x="50" y="0" w="40" h="5"/>
            </band>)"));
        ReportJob job(def);
        // Formula names match regardless of case. The text given for Nota is not a valid
        // expression, and because Nota is a string formula it prints literally, quotes included.
        QVERIFY(job.setFormula(QStringLiteral("nota"), QStringLiteral("Prezzo \"netto\" + IVA")));
        // Cifra is a number formula, so "2 *" fails: it prints "#ERR" and adds a warning that
        // names the formula.
        QVERIFY(job.setFormula(QStringLiteral("Cifra"), QStringLiteral("2 *")));
        QVERIFY(!job.setFormula(QStringLiteral("nessuna"), QStringLiteral("1")));
        auto doc = job.run();
        QCOMPARE(allText(*doc), QStringList({"--1", "Prezzo \"netto\" + IVA", "#ERR"}));
        QVERIFY(doc->warnings().join(u' ').contains(u"formula \"Cifra\""));
    }

    void picturesStayInTheReportFolder()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("report"));
        const QString reportDir = dir.filePath(QStringLiteral("report"));
        QFile(dataPath(QStringLiteral("sample/logo.png")))
            .copy(reportDir + QStringLiteral("/logo.png"));
        QFile(dataPath(QStringLiteral("sample/logo.png")))
            .copy(dir.filePath(QStringLiteral("fuori.png")));
        QFile::link(dir.filePath(QStringLiteral("fuori.png")),
                    reportDir + QStringLiteral("/link.png"));
        // Three of the targets resolve outside the report folder: a relative path that climbs out,
        // an absolute path, and a symbolic link inside the folder that points out. Only logo.png,
        // a plain file in the folder, loads without the warning.
        for (const QString &file : {QStringLiteral("../fuori.png"),
                                    dir.filePath(QStringLiteral("fuori.png")),
                                    QStringLiteral("link.png"),
                                    QStringLiteral("logo.png")}) {
            // The second argument of parse is the folder that relative picture paths resolve
            // against.
            auto def = parse(
                reportXml(
                    QStringLiteral(
                        R"(<band kind="detail" height="5"><picture name="p" file="%1" x="0" y="0" w="10" h="5"/></band>)")
                        .arg(file)),
                reportDir);
            ReportJob job(def);
            auto doc = job.run();
            doc->layoutAll();
            if (file == u"logo.png")
                QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join(u' ')));
            else
                QVERIFY2(
                    doc->warnings().join(u' ').contains(u"deve stare nella cartella del report"),
                    qPrintable(file));
        }
    }

    void richTextLoadsNothing()
    {
        // A coloured picture named by path and by URL: neither may be read.
        const QString logo = dataPath(QStringLiteral("sample/logo.png"));
        auto def = parse(reportXml(
            R"(<band kind="detail" height="40"><richtext field="h" x="0" y="0" w="90" h="40"/></band>)"));
        ReportJob job(def);
        // Both img tags refer to the same file, once as a path and once as a file URL, each sized
        // 100 x 40.
        job.setMainData(rows({"h"},
                             {{QStringLiteral("<p>a<img src=\"%1\" width=\"100\" height=\"40\">"
                                              "<img src=\"%2\" width=\"100\" height=\"40\"></p>")
                                   .arg(logo, QUrl::fromLocalFile(logo).toString())}}));
        auto doc = job.run();
        const QImage page = renderPage(*doc, 0, 72);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                // Black text and white paper have equal red and blue channels, so any pixel where
                // they differ by 40 or more means a picture was drawn.
                QVERIFY2(qAbs(qRed(c) - qBlue(c)) < 40, "a picture was loaded");
            }
    }

    void onlyWebAndMailLinksInPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QSKIP("poppler-utils not installed");
        auto def = parse(reportXml(
            R"(<band kind="detail" height="60"><richtext field="h" x="0" y="0" w="90" h="60"/></band>)"));
        ReportJob job(def);
        job.setMainData(
            rows({"h"},
                 {{QStringLiteral(
                     "<p><a href=\"https://esempio.it/listino?a=1\">web</a> "
                     "<a href=\"HTTP://Esempio.IT/x\">maiuscole</a> "
                     "<a href=\"mailto:ufficio@esempio.it\">posta</a> "
                     "<a href=\"file:///etc/passwd\">passwd</a> "
                     "<a href=\"javascript:app.alert(1)\">script</a> "
                     "<a href=\" JavaScript:app.alert(2)\">spazio</a> "
                     "<a href=\"listino.pdf\">relativo</a> "
                     "<a href=\"http://esempio.it/a)/S/Launch/F(calc)\">parentesi</a></p>")}}));
        auto doc = job.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("link.pdf"));
        QString error;
        QVERIFY2(exportPdf(*doc, pdf, {}, &error), qPrintable(error));
        const QString urls = run(QStringLiteral("pdfinfo"), {QStringLiteral("-url"), pdf});
        QStringList found;
        // pdfinfo -url prints a header line first, which mid(1) skips. The third space-separated
        // column of each remaining line is the link target.
        for (const QString &line : urls.split(u'\n').mid(1))
            if (!line.trimmed().isEmpty())
                found << line.simplified().section(u' ', 2);
        found.sort();
        // After sorting, only the http, https and mailto targets remain links. The upper-case
        // scheme and host come back in lower case with the path unchanged, and the parentheses in
        // the last target come back percent-encoded. The file, javascript, space-prefixed and
        // relative targets produce no link.
        QCOMPARE(found,
                 QStringList({"http://esempio.it/a%29/S/Launch/F%28calc%29",
                              "http://esempio.it/x",
                              "https://esempio.it/listino?a=1",
                              "mailto:ufficio@esempio.it"}));
        // The text of every link is still printed.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        // Targets that produce no link still print their visible text.
        for (const char *word : {"web", "passwd", "script", "spazio", "relativo", "parentesi"})
            QVERIFY2(text.contains(QLatin1StringView(word)), qPrintable(text));
    }

    // ---- The sample report: pages, PDF, saved with data --------------------------------

    void sampleMatchesReferencePages()
    {
        QString error;
        auto job = sampleJob(&error);
        QVERIFY2(job, qPrintable(error));
        auto doc = job->run();
        doc->layoutAll();
        QCOMPARE(doc->pageCount(), 3);
        QCOMPARE(doc->warnings().size(), 1); // the picture that is not one
        QVERIFY(doc->warnings().first().contains(u"immagine non leggibile"));
        // With QV_UPDATE_REFERENCES=1, the rendered pages overwrite the reference PNGs instead of
        // being compared. continue keeps the loop going, so every page is written.
        const bool update = qEnvironmentVariableIntValue("QV_UPDATE_REFERENCES") == 1;
        for (int page = 0; page < doc->pageCount(); ++page) {
            // References are rendered at 50 dpi, so updating and comparing must use the same
            // resolution for the sizes to match.
            const QImage image = renderPage(*doc, page, 50);
            const QString reference = dataPath(QStringLiteral("sample_page%1.png").arg(page + 1));
            if (update) {
                QVERIFY(image.save(reference));
                continue;
            }
            QImage expected(reference);
            QVERIFY2(!expected.isNull(),
                     qPrintable(reference + " missing: run with QV_UPDATE_REFERENCES=1"));
            // differentShare reads scanlines as 32-bit QRgb, so the loaded PNG, whose stored
            // format may differ, is converted first.
            expected = expected.convertToFormat(QImage::Format_RGB32);
            const double share = differentShare(image, expected);
            // A page that differs in more than 1 % of its pixels is saved to the temporary folder
            // as sample_pageN_actual.png before the check fails, so it can be compared by eye.
            if (share > 0.01)
                image.save(QDir::temp().filePath(
                    QStringLiteral("sample_page%1_actual.png").arg(page + 1)));
            QVERIFY2(share <= 0.01,
                     qPrintable(QStringLiteral("page %1 differs in %2 % of pixels")
                                    .arg(page + 1)
                                    .arg(share * 100)));
        }
    }

    void samplePdfReadBack()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("poppler-utils not installed");
        QString error;
        auto job = sampleJob(&error);
        QVERIFY(job);
        auto doc = job->run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("preventivo.pdf"));
        // The options are the archive flag, false here, and the document title, which pdfinfo must
        // report.
        QVERIFY2(exportPdf(*doc, pdf, {false, QStringLiteral("Preventivo")}, &error),
                 qPrintable(error));

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+3")), qPrintable(info));
        QVERIFY(info.contains(u"Preventivo"));
        const QString text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        // Each phrase must survive extraction as written, including the euro sign, the Italian
        // number format and the page numbering of both the first and the last page.
        for (const char *expected : {"Gentile cliente, le proponiamo quanto segue.",
                                     "€ 1.513,80",
                                     "Colore bianco",
                                     "Pagina 1 di 3",
                                     "Pagina 3 di 3",
                                     "1200 mm",
                                     "Dettaglio maniglia",
                                     "Pergola bioclimatica"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        // At least one DejaVu Sans font must be embedded.
        QVERIFY2(fonts.contains(QRegularExpression("DejaVuSans\\s.*yes")), qPrintable(fonts));
        // pdffonts prints two header lines. Each font line after them must show yes for embedded
        // and yes for a Unicode map, with the subset column between them.
        for (const QString &line : fonts.split(u'\n').mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(QRegularExpression("\\s+yes\\s+\\w+\\s+yes")),
                         qPrintable(line));

        // Archive copy.
        const QString archive = dir.filePath(QStringLiteral("archivio.pdf"));
        // With the archive flag set, the copy's metadata must carry the PDF/A identification.
        QVERIFY(exportPdf(*doc, archive, {true, QStringLiteral("Archivio")}, &error));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains("pdfaid:part"));
    }

    void badPicturesAreNamedAndTheRestRenders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("warning");
        const QByteArray jpeg = photoJpeg(200, 150);
        const QByteArray png = pngBytes(200, 150, Qt::darkCyan);
        // The JPEG library fills what is missing with grey and only warns.
        QTest::newRow("truncated JPEG")
            << jpeg.left(jpeg.size() * 6 / 10) << QStringLiteral("immagine non leggibile");
        // Far more pixels than the box needs: checked by the decoding that reduces it.
        const QByteArray large = photoJpeg(2400, 1800);
        QTest::newRow("truncated JPEG reduced for its box")
            << large.left(large.size() * 6 / 10) << QStringLiteral("immagine non leggibile");
        // Half of a PNG fails to decode.
        QTest::newRow("truncated PNG")
            << png.left(png.size() / 2) << QStringLiteral("immagine non leggibile");
        // Within the pixel bound, beyond what any picture writer takes on one side.
        QImage line(1'000'000, 1, QImage::Format_RGB32);
        // The warning quotes the dimensions as width x height.
        line.fill(Qt::red);
        QTest::newRow("one side a million pixels")
            << imageBytes(line, "PNG") << QStringLiteral("immagine troppo grande (1000000 x 1)");
    }

    void badPicturesAreNamedAndTheRestRenders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, warning);
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("poppler-utils not installed");
        auto def = parse(reportXml(R"(<band kind="detail" height="30">
              <field field="txNome" x="0" y="0" w="40" h="5"/>
              <picture name="foto" field="img" x="0" y="5" w="40" h="20"/>
              <picture name="buona" field="ok" x="50" y="5" w="40" h="20"/>
            </band>)"));
        ReportJob job(def);
        job.setMainData(
            rows({"txNome", "img:blob", "ok:blob"}, {{"Tettoia", bytes, pngBytes(8, 6, Qt::red)}}));
        auto doc = job.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("foto.pdf"));
        QString error;
        QVERIFY2(exportPdf(*doc, pdf, {}, &error), qPrintable(error));
        const QString w = doc->warnings().join(u'\n');
        // Exactly one warning, naming foto. The PDF must still open in pdfinfo with exit code 0
        // and carry the row's text.
        QCOMPARE(doc->warnings().size(), 1);
        QVERIFY2(w.contains(u"\"foto\"") && w.contains(warning), qPrintable(w));
        int code = -1;
        const QString info = run(QStringLiteral("pdfinfo"), {pdf}, &code);
        QVERIFY2(code == 0, qPrintable(info));
        QVERIFY(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains(u"Tettoia"));
        // pdfimages -list prints two header lines, then one line per drawn image. Only buona's
        // must remain.
        const QStringList images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                       .split(u'\n', Qt::SkipEmptyParts)
                                       .mid(2);
        QCOMPARE(images.size(), 1); // the good picture only
    }

    void pdfKeepsPicturesAndTextAsGiven()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("poppler-utils not installed");
        const QByteArray photo = photoJpeg(600, 450);   // 60 x 45 mm: about 250 dpi, kept
        const QByteArray large = photoJpeg(2400, 1800); // 20 x 15 mm: about 3000 dpi, reduced
        // The left 32 columns are opaque blue and the right half fully transparent, which makes
        // the PDF carry a soft mask.
        QImage clear(64, 48, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QPainter(&clear).fillRect(0, 0, 32, 48, Qt::blue);
        auto def = parse(reportXml(R"(<band kind="detail" height="100">
              <picture field="foto" x="0" y="0" w="60" h="45"/>
              <picture field="trasparente" x="62" y="0" w="32" h="24"/>
              <picture field="grande" x="62" y="30" w="20" h="15"/>
              <text x="0" y="50" w="90" h="5">Telai profilati, fissaggi affidabili</text>
              <richtext field="txDescrizione" x="0" y="60" w="90" h="10"/>
            </band>)"));
        ReportJob job(def);
        // The photo has 600 px over 60 mm, 600 / (60 / 25.4) ≈ 254 dpi, so it is kept. grande has
        // 2400 px over 20 mm ≈ 3048 dpi, so it is reduced.
        job.setMainData(rows({"foto:blob", "trasparente:blob", "grande:blob", "txDescrizione"},
                             {{photo,
                               imageBytes(clear, "PNG"),
                               large,
                               "<p>Serramenti <b>in profili</b> di alluminio</p>"}}));
        auto doc = job.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("fedele.pdf"));
        QString error;
        QVERIFY2(exportPdf(*doc, pdf, {}, &error), qPrintable(error));
        QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join(u'\n')));

        // page num type width height color comp bpc enc ...
        const QStringList list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                     .split(u'\n', Qt::SkipEmptyParts)
                                     .mid(2);
        QList<QStringList> images;
        for (const QString &line : list)
            images << line.split(u' ', Qt::SkipEmptyParts);
        // Four entries in drawing order: the photo, the transparent PNG, its soft mask and the
        // reduced JPEG. Columns 2, 3 and 8 are the type, the width and the encoding.
        QCOMPARE(images.size(), 4);
        QCOMPARE(images[0][2], QStringLiteral("image"));
        QCOMPARE(images[0][8], QStringLiteral("jpeg"));
        QCOMPARE(images[1][2], QStringLiteral("image"));
        QCOMPARE(images[1][8], QStringLiteral("image")); // Flate: lossless
        QCOMPARE(images[2][2], QStringLiteral("smask")); // transparency kept
        QCOMPARE(images[3][8], QStringLiteral("jpeg"));
        // 20 mm is 0.787 inch, which at 300 dpi is 236 pixels. The check accepts anything from 200
        // to 300.
        const int reducedWidth = images[3][3].toInt();
        QVERIFY2(reducedWidth >= 200 && reducedWidth <= 300, qPrintable(list[3])); // 236 at 300 dpi
        // The first JPEG is stored as its own bytes.
        QVERIFY(run(QStringLiteral("pdfimages"),
                    {QStringLiteral("-j"),
                     QStringLiteral("-f"),
                     QStringLiteral("1"),
                     pdf,
                     dir.filePath(QStringLiteral("img"))})
                    .isEmpty());
        // pdfimages -j writes DCT-encoded images as .jpg files named from the prefix, the first
        // being img-000.jpg. The run must print nothing, and that file must equal photo byte for
        // byte.
        QFile first(dir.filePath(QStringLiteral("img-000.jpg")));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QVERIFY(first.readAll() == photo);

        // Text reads back as written: no ligature characters.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY2(text.contains(u"Telai profilati, fissaggi affidabili"), qPrintable(text));
        QVERIFY2(text.contains(u"Serramenti in profili di alluminio"), qPrintable(text));
        // Every embedded font carries its subset tag.
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        // Two header lines come before the font lines.
        const QStringList fontLines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!fontLines.isEmpty());
        // Six capital letters and '+' before the name form the subset tag. The three yes columns
        // are embedded, subset and Unicode map.
        for (const QString &line : fontLines)
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+\\s.*\\syes\\s+yes\\s+yes"))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));

        // The archive copy (PDF/A-1b; no validator runs here, so its rules are checked one by
        // one): no transparency, the soft mask flattened on white; fonts embedded; the colour
        // profile of the output intent; the identification in the metadata.
        const QString archive = dir.filePath(QStringLiteral("archivio.pdf"));
        // The archive flag is set and the title left empty.
        QVERIFY2(exportPdf(*doc, archive, {true, {}}, &error), qPrintable(error));
        const QString archived =
            run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), archive});
        QVERIFY2(!archived.contains(u"smask"), qPrintable(archived));
        for (const QString &line :
             run(QStringLiteral("pdffonts"), {archive}).split(u'\n', Qt::SkipEmptyParts).mid(2))
            QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\\syes\\s+yes\\s+yes"))),
                     qPrintable(line));
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file must declare PDF 1.4, carry no encryption and have a document ID array.
        QVERIFY(bytes.startsWith("%PDF-1.4"));
        QVERIFY(!bytes.contains("/Encrypt"));
        QVERIFY(bytes.contains("/ID ["));
        // The output intent must name the PDF/A-1 subtype and carry its destination profile.
        QVERIFY(bytes.contains("/S /GTS_PDFA1") && bytes.contains("/DestOutputProfile"));
        QVERIFY(bytes.contains("pdfaid:part=\"1\"") && bytes.contains("pdfaid:conformance=\"B\""));
        QVERIFY(!bytes.contains("/Interpolate true"));
        // Every /SMask entry that remains must be /SMask /None, so the two counts match only when
        // no real soft mask is left.
        QCOMPARE(bytes.count("/SMask"), bytes.count("/SMask /None"));
    }

    void eachDistinctPictureStoredOnce()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("poppler-utils not installed");
        auto def = parse(reportXml(
            R"(<band kind="detail" height="12"><picture field="img" x="0" y="0" w="20" h="10"/></band>)"));
        ReportJob job(def);
        QList<QVariantList> values;
        // Thirty rows cycle red, green and blue: ten draws of each of three distinct PNGs.
        for (int i = 0; i < 30; ++i)
            values << QVariantList{pngBytes(40,
                                            30,
                                            i % 3 == 0   ? Qt::red
                                            : i % 3 == 1 ? Qt::green
                                                         : Qt::blue)};
        job.setMainData(rows({"img:blob"}, values));
        auto doc = job.run();
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("immagini.pdf"));
        QString error;
        QVERIFY(exportPdf(*doc, pdf, {}, &error));
        const QStringList lines =
            run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n').mid(2);
        QSet<QString> objects;
        int drawn = 0;
        // Column 10 of pdfimages -list is the object number. Only image entries have more than 11
        // columns, so the header and the empty lines left by the plain split are skipped.
        for (const QString &line : lines) {
            const QStringList cols = line.split(u' ', Qt::SkipEmptyParts);
            if (cols.size() > 11) {
                ++drawn;
                objects.insert(cols[10]);
            }
        }
        QCOMPARE(drawn, 30);
        // Thirty draws must share three image objects, one per distinct content.
        QCOMPARE(objects.size(), 3);
    }

    void pdfToUnwritablePathLeavesNothing()
    {
        auto doc = ReportJob(parse(reportXml(""))).run();
        QString error;
        // Writing into a folder that does not exist fails, and the message names the path.
        QVERIFY(!exportPdf(*doc, QStringLiteral("/nessuna/cartella/x.pdf"), {}, &error));
        QVERIFY2(error.contains(u"/nessuna/cartella/x.pdf"), qPrintable(error));
        // A folder where the file should be: the write fails and nothing is left beside it.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.pdf")));
        QVERIFY(!exportPdf(*doc, dir.filePath(QStringLiteral("x.pdf")), {}, &error));
        // The listing includes hidden entries, so a temporary file left beside the target would
        // show up. Only the folder itself may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                 QStringList{QStringLiteral("x.pdf")});
    }

    void savedWithDataReopens()
    {
        QString error;
        auto job = sampleJob(&error);
        QVERIFY(job);
        // The formula override is part of the saved state and must show again after reopening.
        job->setFormula(QStringLiteral("Titolo"), QStringLiteral("Offerta riservata"));
        const QStringList before = allText(*job->run());
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("preventivo.rpt"));
        QVERIFY2(job->saveWithData(saved, &error), qPrintable(error));
        // The first job is released before reopening, so whatever the reopened run prints must
        // come from the file.
        job.reset();
        auto reopened = ReportJob::loadWithData(saved, &error);
        QVERIFY2(reopened, qPrintable(error));
        auto doc = reopened->run();
        QCOMPARE(allText(*doc), before);
        QVERIFY(before.contains(u"Offerta riservata"));
        QCOMPARE(doc->warnings().size(), 1); // the logo travelled inside the file

        QFile broken(dir.filePath(QStringLiteral("rotto.rpt")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // A file cut short just after the opening definition element must be refused.
        broken.write("<reportWithData version=\"1\"><definition>");
        broken.close();
        QVERIFY(!ReportJob::loadWithData(broken.fileName(), &error));
        QVERIFY(!ReportJob::loadWithData(dir.filePath(QStringLiteral("assente.rpt")), &error));
        // A missing file gives the same error prefix that loadReport uses.
        QVERIFY(error.startsWith(u"Percorso Report Errato:"));
    }

    // Each distinct picture is stored once, whether rows repeat it or the report's own file
    // is the same picture; the report and the data sets are in the file as XML, not base64.
    void savedWithDataKeepsEachPictureOnce()
    {
        const QByteArray red = pngBytes(40, 30, Qt::red);
        const QByteArray photo = photoJpeg(60, 40);
        QTemporaryDir dir;
        QFile logo(dir.filePath(QStringLiteral("logo.png")));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        // The logo file has the same bytes as the red PNG in row two, so the two share one stored
        // picture.
        logo.write(red);
        logo.close();
        auto def =
            parse(reportXml("<band kind=\"report-header\" height=\"10\"><picture "
                            "file=\"logo.png\" x=\"0\" y=\"0\" w=\"20\" h=\"10\"/></band>"
                            "<band kind=\"detail\" height=\"12\"><field field=\"t\" x=\"0\" "
                            "y=\"0\" w=\"40\" h=\"5\"/><picture field=\"p\" x=\"50\" y=\"0\" "
                            "w=\"20\" h=\"10\"/></band>"),
                  dir.path());
        QVERIFY(def);
        // Equal bytes in separate arrays: equality is by content, not by sharing.
        const DataSet data =
            rows({QStringLiteral("t"), QStringLiteral("p:blob")},
                 {{QStringLiteral("uno"), QByteArray(photo.constData(), photo.size())},
                  {QStringLiteral("due"), QByteArray(red.constData(), red.size())},
                  {QStringLiteral("tre"), QByteArray(photo.constData(), photo.size())},
                  {QStringLiteral("quattro"), QVariant()}});
        ReportJob job(def);
        job.setMainData(data);
        const QStringList before = allText(*job.run());
        const QString saved = dir.filePath(QStringLiteral("con-dati.rpt"));
        QString error;
        QVERIFY2(job.saveWithData(saved, &error), qPrintable(error));

        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("<reportWithData version=\"2\">"));
        QCOMPARE(written.count("<picture id="), 2); // the photo, and the logo = row two
        // The photo's base64 appears once, although two rows carry it.
        QCOMPARE(written.count("<![CDATA[" + photo.toBase64() + "]]>"), 1);
        // Three blob cells are non-empty (photo, red, photo), and each becomes a reference. The
        // null cell in row four has none.
        QCOMPARE(written.count("<v ref="), 3);
        QVERIFY(written.contains("<dataset version=\"1\">"));
        // The report definition is stored as its XML text inside CDATA.
        QVERIFY(written.contains("<![CDATA[<report version=\"1\">"));

        auto reopened = ReportJob::loadWithData(saved, &error);
        QVERIFY2(reopened, qPrintable(error));
        auto doc = reopened->run();
        QCOMPARE(allText(*doc), before);
        QVERIFY2(doc->warnings().isEmpty(), qPrintable(doc->warnings().join(u'\n')));
    }

    // Files written before the format stored pictures once (version 1: the report, each
    // picture and each data set as base64) still open as they were.
    void savedWithDataVersion1Opens()
    {
        QString error;
        auto job = sampleJob(&error);
        QVERIFY2(job, qPrintable(error));
        job->setFormula(QStringLiteral("Titolo"), QStringLiteral("Offerta riservata"));
        const QStringList expected = allText(*job->run());
        const auto b64 = [](const QByteArray &bytes) {
            return bytes.toBase64();
        };
        // Each data set is loaded and written back as XML before the base64 step, which is how
        // version 1 stored it.
        const auto data = [&](const QString &file) {
            return DataSet::loadFromXml(dataPath(QStringLiteral("sample/") + file))->toXml();
        };
        QFile definition(dataPath(QStringLiteral("sample/preventivo.xml")));
        QFile logo(dataPath(QStringLiteral("sample/logo.png")));
        QVERIFY(definition.open(QIODevice::ReadOnly) && logo.open(QIODevice::ReadOnly));
        // The main data set is the one with an empty name. The sub-report names are in lower case,
        // and the parameter and the formula override are plain element text.
        const QByteArray v1 =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<reportWithData version=\"1\">\n<definition>" +
            b64(definition.readAll()) + "</definition>\n<file name=\"logo.png\">" +
            b64(logo.readAll()) + "</file>\n<data name=\"\">" +
            b64(data(QStringLiteral("righe.xml"))) + "</data>\n<data name=\"dett_voci\">" +
            b64(data(QStringLiteral("voci.xml"))) + "</data>\n<data name=\"dett_immagini\">" +
            b64(data(QStringLiteral("immagini.xml"))) +
            "</data>\n<parameter name=\"nuSconto\">10</parameter>\n"
            "<formula name=\"Titolo\">Offerta riservata</formula>\n"
            "</reportWithData>\n";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("vecchio.rpt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(v1);
        file.close();
        auto reopened = ReportJob::loadWithData(path, &error);
        QVERIFY2(reopened, qPrintable(error));
        auto doc = reopened->run();
        // The reopened file must print the same text as the job built directly, formula override
        // included.
        QCOMPARE(allText(*doc), expected);
        QCOMPARE(doc->warnings().size(), 1); // the sample's picture that is not one
    }

    // What only the current version can carry wrong: references to pictures, the report as
    // text. Each is refused with the file's name, and a DTD inside the embedded report too.
    void savedWithDataBrokenVersion2_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QByteArray definition =
            "<definition><![CDATA[" +
            reportXml("<band kind=\"detail\" height=\"5\"><field x=\"0\" y=\"0\" w=\"10\" "
                      "h=\"5\" field=\"a\"/></band>") +
            "]]></definition>";
        // The %1 slot receives the picture id referenced by the single blob cell.
        const QByteArray data = "<data name=\"\"><dataset version=\"1\"><fields><field "
                                "name=\"a\" type=\"blob\"/></fields><rows><r><v ref=\"%1\"/>"
                                "</r></rows></dataset></data>";
        // The only picture has id 1, while the row refers to 2. The message locates the failure in
        // data set "" at row 1.
        QTest::newRow("unknown picture")
            << definition + "<picture id=\"1\">QQ==</picture>" + QByteArray(data).replace("%1", "2")
            << "dati \"\" non validi: Riga 1";
        // A reference must name a picture defined earlier in the file.
        QTest::newRow("picture after its rows")
            << definition + QByteArray(data).replace("%1", "1") + "<picture id=\"1\">QQ==</picture>"
            << "riferimento non valido";
        QTest::newRow("picture twice") << definition + "<picture id=\"1\">QQ==</picture>"
                                                       "<picture id=\"1\">Qg==</picture>"
                                       << "ripetuta";
        // The space makes the content invalid base64.
        QTest::newRow("picture not base64") << definition + "<picture id=\"1\">Q Q==</picture>"
                                            << "immagine \"1\" non valida";
        // A file entry may point at a picture id, and id 9 does not exist.
        QTest::newRow("file naming no picture")
            << definition + "<file name=\"logo.png\" picture=\"9\"/>"
            << "riferimento non valido";
        // The DTD sits inside the embedded report text, not in the outer file.
        QTest::newRow("DOCTYPE in the report")
            << QByteArray("<definition><![CDATA[<!DOCTYPE r [<!ENTITY e \"x\">]>") + reportXml("") +
                   "]]></definition>"
            << "DOCTYPE non ammessa";
    }
    void savedWithDataBrokenVersion2()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rotto.rpt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each body is wrapped in a version 2 root. The error must name the file with native
        // separators.
        file.write("<reportWithData version=\"2\">" + body + "</reportWithData>");
        file.close();
        QString error;
        QVERIFY(!ReportJob::loadWithData(path, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // A DTD in a report file, or in a report saved with its data, is refused where it starts:
    // by the parser, and by the loaders with the file's name.
    void doctypeInReportFile_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        // The rows come from test::addHostileXmlRows, given a report whose %1 slot sits inside a
        // text item.
        test::addHostileXmlRows(
            "<report version=\"1\"><page width=\"100\" height=\"100\" margins=\"0\"/>"
            "<band kind=\"detail\" height=\"5\"><text x=\"0\" y=\"0\" w=\"10\" h=\"5\">%1"
            "</text></band></report>");
    }
    void doctypeInReportFile()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QString error;
        QVERIFY(!parseReportData(xml, {}, &error));
        // The message is matched case-insensitively.
        QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ostile.qvr"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        // The file loader prefixes the message with the quoted native path and the line number.
        QVERIFY(!loadReport(path, &error));
        QVERIFY2(error.startsWith(
                     QStringLiteral("File \"%1\", riga ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(error));
        QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
    }
    void doctypeInReportWithData_data()
    {
        const QByteArray definition =
            reportXml("<band kind=\"detail\" height=\"5\"><field x=\"0\" y=\"0\" w=\"10\" "
                      "h=\"5\" field=\"a\"/></band>")
                .toBase64();
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        // Here the slot sits in a parameter of a version 1 saved file, whose definition is base64.
        test::addHostileXmlRows(("<reportWithData version=\"1\"><definition>" + definition +
                                 "</definition><parameter name=\"p\">%1</parameter>"
                                 "</reportWithData>")
                                    .constData());
    }
    void doctypeInReportWithData()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ostile.rpt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        QString error;
        QVERIFY(!ReportJob::loadWithData(path, &error));
        QVERIFY2(error.startsWith(
                     QStringLiteral("File \"%1\", riga ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(error));
        QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
    }

    // ---- quovanta-cli render -------------------------------------------------------------

    void renderCommand()
    {
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        int code = -1;
        // QV_CLI_PATH is a compile-time macro holding the program's path. --data binds name=file,
        // with main for the main report and the sub-report name in mixed case. --param sets one
        // parameter.
        QString out =
            run(QStringLiteral(QV_CLI_PATH),
                {QStringLiteral("render"),
                 dataPath(QStringLiteral("sample/preventivo.xml")),
                 QStringLiteral("--data"),
                 QStringLiteral("main=") + dataPath(QStringLiteral("sample/righe.xml")),
                 QStringLiteral("--data"),
                 QStringLiteral("Dett_Voci=") + dataPath(QStringLiteral("sample/voci.xml")),
                 QStringLiteral("--param"),
                 QStringLiteral("txCliente=Bianchi"),
                 QStringLiteral("--out"),
                 pdf},
                &code);
        QVERIFY2(code == 0, qPrintable(out));
        // More than 1000 bytes shows that a real PDF was written.
        QVERIFY(QFileInfo(pdf).size() > 1000);

        out = run(QStringLiteral(QV_CLI_PATH),
                  {QStringLiteral("render"),
                   QStringLiteral("/nessuno.xml"),
                   QStringLiteral("--out"),
                   pdf},
                  &code);
        // A report that cannot be loaded gives exit code 1, with the loader's message in the
        // output.
        QCOMPARE(code, 1);
        QVERIFY2(out.contains(u"Percorso Report Errato:"), qPrintable(out));
        out = run(QStringLiteral(QV_CLI_PATH),
                  {QStringLiteral("render"),
                   dataPath(QStringLiteral("sample/preventivo.xml")),
                   QStringLiteral("--param"),
                   QStringLiteral("nessuno=1"),
                   QStringLiteral("--out"),
                   pdf},
                  &code);
        // An undeclared parameter also gives exit code 1, and the output names it.
        QCOMPARE(code, 1);
        QVERIFY(out.contains(u"nessuno"));
        out = run(QStringLiteral(QV_CLI_PATH),
                  {QStringLiteral("render"), dataPath(QStringLiteral("sample/preventivo.xml"))},
                  &code);
        // Without --out, the command exits with 2, distinct from the code 1 of a failed render.
        QCOMPARE(code, 2);
    }
};

// QTEST_MAIN supplies main, which runs each private slot as a test and feeds every _data slot's
// rows to its namesake.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
