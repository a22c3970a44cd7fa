// The product sheet: how pictures are sized into the report's boxes, the label and value
// of sheet items, and the shipped report over a demo pump read back from its PDF and
// against a reference page; the refusals of a product without description and of a
// failed reading, as the operator sees them.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <MessageRecorder.h>
#include <ProductSheet.h>
#include <ProductSheetWindow.h>
#include <Report.h>
#include <Routines.h>
#include <Server.h>
#include <TestDb.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <ViewReportWindow.h>

using namespace qv;
using namespace qv::catalogue;
using qv::test::MessageRecorder;
using qv::test::TestDb;

namespace {

QByteArray pictureBytes(QSize size, QColor colour)
{
    // Each call encodes a freshly filled image as PNG into memory, so tests can put real picture
    // bytes into blob fields and read them back with QImage::fromData.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage renderPage(const report::RenderedDocument &doc, int page, qreal dpi)
{
    // Page layouts are measured in points, 72 per inch, so at dpi 72 one pixel is one point, and
    // at dpi 40 an A-by-B point page becomes A*40/72 by B*40/72 pixels.
    const QSizeF size = doc.pageLayout(page).fullRectPoints().size() * dpi / 72.0;
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Scaling the painter lets paintPage draw in points while the image holds the resolution asked
    // for.
    p.scale(dpi / 72.0, dpi / 72.0);
    doc.paintPage(p, page);
    return image;
}

// Share of pixels that differ by more than a small amount in any channel.
double differentShare(const QImage &a, const QImage &b)
{
    // A size mismatch counts as every pixel differing, so a page of another size always fails the
    // 1% limit of the reference test.
    if (a.size() != b.size())
        return 1;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            // A channel difference above 48 out of 255 counts, which lets antialiasing and font
            // smoothing drift without marking the pixel.
            if (qAbs(qRed(pa) - qRed(pb)) > 48 || qAbs(qGreen(pa) - qGreen(pb)) > 48 ||
                qAbs(qBlue(pa) - qBlue(pb)) > 48)
                ++different;
        }
    // The product is widened to 64 bits before dividing, so large pages cannot overflow the pixel
    // count.
    return double(different) / (qint64(a.width()) * a.height());
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    // The "-" argument makes pdftotext write the text to standard output rather than to a file.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // If the tool fails or exceeds 60 seconds, the returned text is empty or partial and the
    // contains checks that follow fail with the text shown.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString referencePath(const QString &name)
{
    // QV_SOURCE_DIR is pasted in as a string literal at compile time, so reference pictures are
    // read from and written into the source tree, not the build folder.
    return QStringLiteral(QV_SOURCE_DIR "/tests/catalogue/reference/") + name;
}

// Lays out the whole report as the viewer would and returns the document.
std::shared_ptr<report::RenderedDocument> render(const SheetReport &sheet, QStringList *warnings)
{
    // Viewer mode lays out in memory, unlike the export mode used for the PDF; Start must succeed
    // before Document() is read.
    TVEKCrystalReport engine;
    sheet.ApplyTo(engine);
    engine.Mode = mvVEKViewer;
    if (!engine.Start()) {
        *warnings << engine.ErrorText() << engine.ReportFilePath();
        // On failure, the engine's error and the report file path go into warnings, and the null
        // document makes each caller's QVERIFY2 print them.
        return nullptr;
    }
    auto doc = engine.Document();
    doc->layoutAll();
    *warnings << engine.Warnings() << doc->warnings();
    // Warnings are appended, never cleared, so a list reused across calls must already be empty
    // for a later isEmpty check to speak only of the new render.
    return doc;
}

} // namespace

// Every slot shares one SQLite database loaded with demo products, and QTest runs the slots in
// declaration order, so rows inserted by one test are still there for those after it.
class TestProductSheet : public QObject
{
    Q_OBJECT

    // No message may wait for a person: a report that cannot open shows one.
    MessageRecorder anyMessage;
    // Released after the session in cleanupTestCase, since the session was opened on it.
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Session> session;
    // The id of the demo pump that the PDF, cover, reference and window tests all build their
    // sheet from.
    QString pumpId;

    QString idOfCode(const QString &code)
    {
        // Callers check the result for emptiness, which is how a demo code missing after
        // loadDemoProducts shows up.
        return session
            ->query(QStringLiteral("SELECT idProdotto FROM Prodotti WHERE txCodProdotto = ?"),
                    {code})
            .value(0, 0)
            .toString();
    }

private slots:
    void initTestCase()
    {
        // The shipped report files, straight from the source tree.
        SetProgramFolder(QStringLiteral(QV_SOURCE_DIR));
        // The order matters: tables exist after migrate, demo products need them, and pumpId can
        // only be looked up once the products are loaded.
        db = std::make_unique<TestDb>(Engine::SQLite);
        QVERIFY2(db->isValid(), qPrintable(db->errorString()));
        session = db->newSession(QStringLiteral("ADMIN"));
        server::migrate(*session);
        server::loadDemoProducts(*session);
        server::registerProcedures();
        pumpId = idOfCode(QStringLiteral("PCM-032"));
        QVERIFY(!pumpId.isEmpty());
    }

    void cleanupTestCase()
    {
        // The session goes first because it was opened on db.
        session.reset();
        db.reset();
    }

    // ---- Pictures ------------------------------------------------------------------------

    void pictureShapesAndBoxes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("panorama");
        QTest::addColumn<QSize>("nodeBox");
        QTest::addColumn<QRect>("drawn"); // where the picture lands in its node box
        // Shapes are compared as ints, because the table stores them in QVariant columns.
        const auto S = int(PictureShape::Square), H = int(PictureShape::Horizontal),
                   V = int(PictureShape::Vertical);
        // 300 x 400 fits 189 x 189 by its height: scale 189/400, width 141.75 rounds to 142, and
        // (189 - 142) / 2 = 23.5 gives the left of 24.
        QTest::newRow("3:4 is square")
            << QSize(300, 400) << S << false << QSize(189, 189) << QRect(24, 0, 142, 189);
        QTest::newRow("equal sides")
            << QSize(50, 50) << S << false << QSize(189, 189) << QRect(0, 0, 189, 189);
        // 1000 x 600 fits 227 x 151 by its width: the height 600 * 227/1000 = 136.2 rounds to 136,
        // leaving (151 - 136) / 2 = 7.5, so the top is 8.
        QTest::newRow("horizontal")
            << QSize(1000, 600) << H << false << QSize(227, 151) << QRect(0, 8, 227, 136);
        QTest::newRow("1:2 is panorama")
            << QSize(200, 100) << H << true << QSize(302, 151) << QRect(0, 0, 302, 151);
        // 100 x 300 fills the 302 high panorama box: the width 100 * 302/300 = 100.7 rounds to
        // 101, and (151 - 101) / 2 = 25.
        QTest::newRow("vertical panorama")
            << QSize(100, 300) << V << true << QSize(151, 302) << QRect(25, 0, 101, 302);
        // Proportions between the box's and the square limit: the whole picture shows,
        // scaled by the short side, rather than cut at the top and bottom.
        QTest::newRow("horizontal 10:7 not cut")
            << QSize(1000, 700) << H << false << QSize(227, 151) << QRect(6, 0, 216, 151);
        QTest::newRow("vertical 7:10 not cut")
            << QSize(700, 1000) << V << false << QSize(151, 227) << QRect(0, 6, 151, 216);
    }

    void pictureShapesAndBoxes()
    {
        QFETCH(QSize, picture);
        QFETCH(int, shape);
        QFETCH(bool, panorama);
        QFETCH(QSize, nodeBox);
        QFETCH(QRect, drawn);
        const PictureClass kind = ClassifyPicture(picture);
        QCOMPARE(int(kind.shape), shape);
        QCOMPARE(kind.panorama, panorama);
        // The node box depends only on the classification, so a wrong shape or panorama flag shows
        // up here before any pixel is checked.
        QCOMPARE(NodePictureBox(kind), nodeBox);
        QImage source(picture, QImage::Format_RGB32);
        source.fill(Qt::red);
        const QImage fitted = FitPicture(source, nodeBox);
        // The fitted image is always the full box, with the picture's margins filled around it.
        QCOMPARE(fitted.size(), nodeBox);
        // Red exactly inside the expected rectangle (allowing one pixel of smoothing).
        const QRect inner = drawn.adjusted(1, 1, -1, -1);
        QCOMPARE(fitted.pixel(inner.topLeft()), qRgb(255, 0, 0));
        QCOMPARE(fitted.pixel(inner.bottomRight()), qRgb(255, 0, 0));
        // The margin probes sit two pixels outside the picture and are skipped when the picture
        // touches that edge, as with the 0 offsets above.
        if (drawn.left() > 1)
            QCOMPARE(fitted.pixel(drawn.left() - 2, drawn.center().y()), qRgb(255, 255, 255));
        if (drawn.top() > 1)
            QCOMPARE(fitted.pixel(drawn.center().x(), drawn.top() - 2), qRgb(255, 255, 255));
    }

    void coverBoxes()
    {
        // Both agree with millimetres / 25.4 * 96 rounded: 100 gives 377.95 and 160 gives 604.72.
        QCOMPARE(MmToPixels(100), 378);
        QCOMPARE(MmToPixels(160), 605);
        // 1600 x 1200 fills its large square box: 378 x 284, 47 pixels from the top.
        PictureClass kind = ClassifyPicture({1600, 1200});
        QCOMPARE(kind.shape, PictureShape::Square);
        // A 1600 pixel wide picture is large enough for the large box, so the small cover box is
        // not needed.
        QVERIFY(!CoverNeedsSmallBox({1600, 1200}, CoverPictureBox(kind, false)));
        QImage source(1600, 1200, QImage::Format_RGB32);
        source.fill(Qt::blue);
        const QImage fitted = FitPicture(source, CoverPictureBox(kind, false));
        QCOMPARE(fitted.size(), QSize(378, 378));
        // 1600 x 1200 scaled to 378 wide is 283.5, rounded 284 high, and (378 - 284) / 2 = 47;
        // rows 45 and 332 lie in the white margins, row 48 in the picture.
        QCOMPARE(fitted.pixel(189, 45), qRgb(255, 255, 255));
        QCOMPARE(fitted.pixel(189, 48), qRgb(0, 0, 255));
        QCOMPARE(fitted.pixel(189, 47 + 284 + 1), qRgb(255, 255, 255));
        // 200 x 100 would fill a third of 605 x 302: the small panorama box.
        kind = ClassifyPicture({200, 100});
        QVERIFY(kind.panorama);
        QCOMPARE(CoverPictureBox(kind, false), QSize(605, 302));
        // The same 200 x 100 picture would be blown up to fill the large panorama box, so it is
        // sent to the 302 x 151 one.
        QVERIFY(CoverNeedsSmallBox({200, 100}, CoverPictureBox(kind, false)));
        QCOMPARE(CoverPictureBox(kind, true), QSize(302, 151));
    }

    // Flags and fitted pictures in the copies; damaged pictures dropped, other rows alone.
    void preparePictures()
    {
        // Field types left out of a column take the DataSet default; only the blob and flag
        // columns need an explicit type.
        DataSet product({{.name = "idProdotto"},
                         {.name = "imgCopertina", .type = FieldType::Blob},
                         {.name = "flPanorama", .type = FieldType::Integer},
                         {.name = "flImgSMALLHoriz", .type = FieldType::Integer}});
        product.appendRow({"P1", pictureBytes({200, 100}, Qt::green), 0, 0});
        // Damaged bytes with both flags set at 1, to show that a dropped picture also clears its
        // flags.
        product.appendRow({"P2", QByteArray("not a picture"), 1, 1});
        // A typed null QByteArray, meaning a product with no cover at all, as opposed to the
        // damaged bytes above.
        product.appendRow({"P3", QVariant(QMetaType(QMetaType::QByteArray)), 0, 0});
        DataSet nodes({{.name = "idNodo"},
                       {.name = "nuTipologia", .type = FieldType::Integer},
                       {.name = "imgNodo", .type = FieldType::Blob}});
        const QByteArray logo = pictureBytes({300, 400}, Qt::red);
        nodes.appendRow({"N1", 60, logo});
        nodes.appendRow({"N2", 50, logo}); // not an image node: left as it is
        nodes.appendRow({"N3", 60, pictureBytes({1000, 600}, Qt::red)});

        // Each run works on a clone, so product keeps its original bytes and flags for the second
        // run.
        DataSet copy = product.clone();
        PrepareSheetPictures(&copy, nodes, true);
        // flImgSMALLHoriz, flPanorama and flImgHoriz did not come from the input for flImgHoriz:
        // the preparation adds missing flag columns as well as setting existing ones.
        QCOMPARE(copy.value(0, "flImgSMALLHoriz"), QVariant(true));
        QCOMPARE(copy.value(0, "flPanorama"), QVariant(true));
        QCOMPARE(copy.value(0, "flImgHoriz"), QVariant(false));
        QCOMPARE(QImage::fromData(copy.value(0, "imgCopertina").toByteArray()).size(),
                 QSize(302, 151));
        QVERIFY(copy.value(1, "imgCopertina").isNull());
        QCOMPARE(copy.value(1, "flImgSMALLHoriz"), QVariant(false));
        QCOMPARE(copy.value(1, "flPanorama"), QVariant(false));
        QVERIFY(copy.value(2, "imgCopertina").isNull());

        // The node assertions read nodes itself: the picture nodes are fitted and flagged where
        // they are, so only type 60 rows change.
        QCOMPARE(nodes.value(0, "flImgSquare"), QVariant(true));
        QCOMPARE(QImage::fromData(nodes.value(0, "imgNodo").toByteArray()).size(), QSize(189, 189));
        // The node of type 50 keeps its bytes unchanged and gets a false flag.
        QCOMPARE(nodes.value(1, "imgNodo").toByteArray(), logo);
        QCOMPARE(nodes.value(1, "flImgSquare"), QVariant(false));
        QCOMPARE(nodes.value(2, "flImgHoriz"), QVariant(true));

        // Without cover processing the cover is dropped.
        copy = product.clone();
        // The nodes are already fitted by the first run; only the product copy matters in this
        // second run.
        PrepareSheetPictures(&copy, nodes, false);
        QVERIFY(copy.value(0, "imgCopertina").isNull());
        QCOMPARE(copy.value(0, "flImgSMALLHoriz"), QVariant(false));
    }

    void sheetItemLabelAndValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        // A typed null QString, so the item has no value of its own and the text must be split.
        const QVariant none(QMetaType(QMetaType::QString));
        // Only the first colon splits, so "10:30" stays whole, and the trailing space is trimmed
        // from the value.
        QTest::newRow("split at the first colon") << "Ora: 10:30 " << none << "Ora"
                                                  << "10:30";
        QTest::newRow("no colon") << "Motore chiuso" << none << "Motore chiuso"
                                  << "";
        // With a value of its own, the whole text becomes the label, colon included, and nothing
        // is split.
        QTest::newRow("value of the item")
            << "Portata: nominale" << QVariant("12 m³/h") << "Portata: nominale"
            << "12 m³/h";
    }

    void sheetItemLabelAndValue()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, given);
        QFETCH(QString, label);
        QFETCH(QString, value);
        DataSet nodes({{.name = "nuTipologia", .type = FieldType::Integer},
                       {.name = "txDescNodo"},
                       {.name = "txDescNodoB"}});
        // The two rows share the same text and value and differ only in node type, so 20 is split
        // while 50 is not.
        nodes.appendRow({20, text, given});
        nodes.appendRow({50, text, given}); // only sheet items are split
        const DataSet out = WithSheetItemColumns(nodes);
        QCOMPARE(out.value(0, "txVoce").toString(), label);
        QCOMPARE(out.value(0, "txValore").toString(), value);
        // A node that is not a sheet item gets null label and value columns rather than empty
        // strings.
        QVERIFY(out.value(1, "txVoce").isNull());
    }

    // ---- Reading on both engines ---------------------------------------------------------

    void sheetDataOnBothEngines_data() { TestDb::addEngineColumn(); }

    // The five sets of a demo pump, its pictures fitted and flagged as the report expects;
    // an unknown product is a failed reading, not an empty sheet.
    void sheetDataOnBothEngines()
    {
        QFETCH(Engine, engine);
        // A fresh database per engine, so the shared SQLite one is untouched and both engines are
        // read from the same demo load.
        QV_TEST_DATABASE(fresh, engine);
        auto s = fresh.newSession(QStringLiteral("ADMIN"));
        server::migrate(*s);
        server::loadDemoProducts(*s);
        const QString pump =
            s->query(QStringLiteral("SELECT idProdotto FROM Prodotti WHERE txCodProdotto = ?"),
                     {QStringLiteral("PCM-032")})
                .value(0, 0)
                .toString();
        const BuiltSheet sheet = BuildProductSheet(*s, pump);
        QCOMPARE(int(sheet.outcome), int(SheetOutcome::Ready));
        // The main report has one row per sheet or paragraph of the pump: four for the demo pump.
        QCOMPARE(sheet.report.mainRows.rowCount(), 4); // two sheets, two paragraphs
        QMap<QString, DataSet> subs;
        // Sub-reports are name and row pairs; a map lets each be fetched by the name the report
        // uses.
        for (const auto &[name, rows] : sheet.report.subReports)
            subs.insert(name, rows);
        const DataSet &cover = subs.value(QStringLiteral("DettProd_Cover"));
        QCOMPARE(cover.rowCount(), 1);
        QCOMPARE(cover.value(0, "flImgSquare"), QVariant(true)); // 720 x 540 is square
        // A square cover is fitted into the large 378 x 378 box, as in coverBoxes.
        QCOMPARE(QImage::fromData(cover.value(0, "imgCopertina").toByteArray()).size(),
                 QSize(378, 378));
        const DataSet &nodes = subs.value(QStringLiteral("DettProd_Componente"));
        int pictures = 0;
        for (int r = 0; r < nodes.rowCount(); ++r) {
            // Type 60 marks picture nodes, the only rows whose imgNodo was fitted.
            if (nodes.value(r, "nuTipologia").toInt() != 60)
                continue;
            ++pictures;
            const QImage fitted = QImage::fromData(nodes.value(r, "imgNodo").toByteArray());
            const bool horizontal = nodes.value(r, "flImgHoriz").toBool();
            QVERIFY(horizontal || nodes.value(r, "flImgSquare").toBool() ||
                    nodes.value(r, "flImgVert").toBool());
            // Only horizontal pictures have a single box size to compare against; square and
            // vertical ones are just checked to decode.
            QCOMPARE(fitted.size(), horizontal ? QSize(227, 151) : fitted.size());
            QVERIFY(!fitted.isNull());
        }
        QCOMPARE(pictures, 2);
        // Row 1 is a sheet item whose label was split off from its text.
        QCOMPARE(nodes.value(1, "txVoce").toString(), QStringLiteral("Portata massima"));

        const BuiltSheet unknown =
            BuildProductSheet(*s, QStringLiteral("{00000000-0000-0000-0000-0000000000e3}"));
        QCOMPARE(int(unknown.outcome), int(SheetOutcome::ReadFailed));
        QVERIFY(unknown.error.has_value());
    }

    // ---- The shipped report over a demo pump -------------------------------------------

    void pumpSheetPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext not installed");
        const BuiltSheet sheet = BuildProductSheet(*session, pumpId);
        QCOMPARE(int(sheet.outcome), int(SheetOutcome::Ready));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("scheda.pdf"));
        TVEKCrystalReport engine;
        sheet.report.ApplyTo(engine);
        // Export mode writes the PDF named in ExportOptions during Start instead of keeping a
        // document only for display.
        engine.Mode = mvVEKExport;
        engine.ExportOptions.FileName = pdf;
        QVERIFY2(engine.Start(), qPrintable(engine.ErrorText()));
        // Any layout warning fails the test, with the warnings printed.
        QVERIFY2(engine.Warnings().isEmpty(), qPrintable(engine.Warnings().join('\n')));
        const QString text = pdfText(pdf);
        // The page count comes from the engine's document, so the page footers can be checked
        // against the real total.
        const int pages = engine.Document()->pageCount();
        QVERIFY(pages >= 2);
        for (const QString &expected : {
                 // cover
                 QStringLiteral("SCHEDA PRODOTTO"),
                 QStringLiteral("Elettropompa centrifuga monoblocco CM 32-160"),
                 QStringLiteral("Codice PCM-032"),
                 QStringLiteral("Fornitore: "),
                 // sheet titles, items split into label and value
                 QStringLiteral("Dati tecnici"),
                 QStringLiteral("Materiali"),
                 QStringLiteral("Portata massima"),
                 QStringLiteral("acciaio inox AISI 420"),
                 // paragraph, sub-paragraphs, formatted text, bullets, captions, link
                 QStringLiteral("Installazione e manutenzione"),
                 QStringLiteral("Caratteristiche"),
                 QStringLiteral("servizio continuo"),
                 QStringLiteral("Irrigazione e circolazione in impianti industriali"),
                 QStringLiteral("Curva caratteristica portata / prevalenza"),
                 QStringLiteral("https://www.ombrianza.it/schede/pcm-032.pdf"),
                 // table with its column titles
                 QStringLiteral("Dimensioni d'ingombro"),
                 QStringLiteral("Quota"),
                 QStringLiteral("A - lunghezza totale"),
                 // page numbers
                 QStringLiteral("Pagina 1 di %1").arg(pages),
                 QStringLiteral("Pagina %1 di %1").arg(pages),
             })
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n---\n" + text));
        // #ERR in the text would mean a field expression that failed to evaluate.
        QVERIFY2(!text.contains(QStringLiteral("#ERR")), qPrintable(text));
        // Every picture arrived: none printed as its caption alone.
        QVERIFY(!text.contains(QStringLiteral("Immagine: ")));
        // The sheet value sits beside its label, not inside it.
        QVERIFY(!text.contains(QStringLiteral("Portata massima:")));
    }

    // Price lists and linked products of a product that has them (a second demo pump, so
    // that the reference page stays as it is), and the empty sub-reports of one without.
    void linksAndPriceLists()
    {
        const QString pump = idOfCode(QStringLiteral("PCM-040"));
        const QString linked = idOfCode(QStringLiteral("PCM-050"));
        QVERIFY(!pump.isEmpty() && !linked.isEmpty());
        // These rows stay in the shared database for the rest of the run, which gallery relies on
        // when it renders the same pump's last page.
        session->execute(QStringLiteral("INSERT INTO Prod_Listini (idProdListino, idProdotto, "
                                        "txCodListino, txDescListino, vlListino) VALUES (?, ?, "
                                        "?, ?, ?)"),
                         {QStringLiteral("{00000000-0000-0000-0000-0000000000f1}"),
                          pump,
                          QStringLiteral("L2027"),
                          QStringLiteral("Listino Italia 2027"),
                          1234.5});
        session->execute(QStringLiteral("INSERT INTO Prod_Collegati (idProdotto, "
                                        "idProdCollegato, nuOrdineCollegamento, flAccessorio, "
                                        "nuQuantita) VALUES (?, ?, 1, 1, 2)"),
                         {pump, linked});
        // Text is read from the laid out pages directly, so this test runs without pdftotext.
        const auto pagesText = [](const report::RenderedDocument &doc) {
            QStringList text;
            for (int p = 0; p < doc.pageCount(); ++p)
                text << doc.pageText(p);
            return text.join(u'\n');
        };
        BuiltSheet sheet = BuildProductSheet(*session, pump);
        QCOMPARE(int(sheet.outcome), int(SheetOutcome::Ready));
        QStringList warnings;
        auto doc = render(sheet.report, &warnings);
        QVERIFY2(doc && warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QString text = pagesText(*doc);
        for (const char *expected : {"Prodotti collegati",
                                     "PCM-050",
                                     "Accessorio",
                                     "Listini",
                                     "Listino Italia 2027",
                                     "€ 1.234,50"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));

        // The demo gives every pump a price list and most of them accessories: take them
        // away from one to see the sheet without those parts.
        const QString bare = idOfCode(QStringLiteral("PCM-065"));
        QVERIFY(!bare.isEmpty());
        // Removing the rows of a demo pump makes its linked product and price list sub-reports
        // empty.
        session->execute(QStringLiteral("DELETE FROM Prod_Collegati WHERE idProdotto = ?"), {bare});
        session->execute(QStringLiteral("DELETE FROM Prod_Listini WHERE idProdotto = ?"), {bare});
        sheet = BuildProductSheet(*session, bare);
        // warnings is still empty from the check above, so a new warning fails the next check.
        doc = render(sheet.report, &warnings);
        QVERIFY2(doc && warnings.isEmpty(), qPrintable(warnings.join('\n')));
        text = pagesText(*doc);
        QVERIFY(!text.contains(QStringLiteral("Prodotti collegati")));
        // Checking absent headings shows that the empty parts are hidden; Dati tecnici being
        // present shows that the rest still printed.
        QVERIFY(!text.contains(QStringLiteral("Prezzo di listino")));
        QVERIFY(text.contains(QStringLiteral("Dati tecnici")));
    }

    void coverPrintsInItsBox_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("printedMm");
        // Each row's printed size is its box in millimetres with the aspect ratio kept: 1600 x
        // 1200 in 100 mm gives 100 x 75, and 300 x 900 at 160 mm high gives 160/3 = 53.3 wide.
        QTest::newRow("large square") << QSize(1600, 1200) << QSizeF(100, 75);
        QTest::newRow("large horizontal") << QSize(1200, 800) << QSizeF(120, 80);
        QTest::newRow("large vertical panorama") << QSize(300, 900) << QSizeF(53.3, 160);
        QTest::newRow("small horizontal panorama") << QSize(200, 100) << QSizeF(80, 40);
        QTest::newRow("small vertical") << QSize(100, 150) << QSizeF(40, 60);
    }

    // The band each flag selects prints the fitted cover at its designed size on page 1.
    void coverPrintsInItsBox()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, printedMm);
        // The real sets of the demo pump with only the cover bytes replaced, so the flags are
        // worked out from the new picture by ProductSheetReport.
        ProductSheetSets sets = ReadProductSheet(*session, pumpId);
        const int field = sets.product.fieldIndex(QStringLiteral("imgCopertina"));
        sets.product.setValue(0, field, pictureBytes(picture, Qt::red));
        QStringList warnings;
        auto doc = render(ProductSheetReport(std::move(sets)), &warnings);
        QVERIFY2(doc && warnings.isEmpty(), qPrintable(warnings.join('\n')));
        // At 72 dpi, one pixel is one point, so millimetres are pixels divided by 72 / 25.4, about
        // 2.835.
        const QImage page = renderPage(*doc, 0, 72);
        QRect red;
        // OR-ing one-pixel rectangles into red yields the bounding box of every strongly red pixel
        // on page 1.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QRgb c = page.pixel(x, y);
                // Loose thresholds let smoothed edge pixels count as red without picking up other
                // colours of the page.
                if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
                    red |= QRect(x, y, 1, 1);
            }
        const double mm = 72 / 25.4;
        // Both sides must be within 1.5 mm of the expected size; the message gives the measured
        // size.
        QVERIFY2(
            qAbs(red.width() / mm - printedMm.width()) < 1.5 &&
                qAbs(red.height() / mm - printedMm.height()) < 1.5,
            qPrintable(QStringLiteral("%1 x %2 mm").arg(red.width() / mm).arg(red.height() / mm)));
        // Centred on the page's text width.
        QVERIFY(qAbs((red.left() + red.right()) / 2.0 / mm - 105) < 1.5);
    }

    void pumpSheetMatchesReferencePage()
    {
        const BuiltSheet sheet = BuildProductSheet(*session, pumpId);
        QStringList warnings;
        auto doc = render(sheet.report, &warnings);
        QVERIFY2(doc, qPrintable(warnings.join('\n')));
        // The page is rendered at 40 dpi to keep the reference picture small; the reference must
        // have been saved at the same dpi, or the size check fails.
        const QImage page = renderPage(*doc, 0, 40);
        const QString reference = referencePath(QStringLiteral("product_sheet_p1.png"));
        // Setting QV_UPDATE_REFERENCES=1 rewrites the reference from the current render and
        // returns without comparing.
        if (qEnvironmentVariableIntValue("QV_UPDATE_REFERENCES") == 1) {
            QDir().mkpath(QFileInfo(reference).path());
            QVERIFY(page.save(reference));
            return;
        }
        // Converting makes the reference's format match the rendered RGB32 page, so pixel values
        // compare channel by channel.
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!expected.isNull(),
                 qPrintable(reference + " missing: run with QV_UPDATE_REFERENCES=1"));
        const double share = differentShare(page, expected);
        // A failing page is saved to the temporary folder for inspection next to the reference.
        if (share > 0.01)
            page.save(QDir::temp().filePath(QStringLiteral("product_sheet_p1_actual.png")));
        QVERIFY2(share <= 0.01,
                 qPrintable(QStringLiteral("%1 % of pixels differ").arg(share * 100)));
    }

    // The description window's preview: no cover, icons on request, captions in place of
    // the pictures when they are not loaded.
    void descriptionPreview()
    {
        // With the third argument false, captions stand in for the pictures; with the fourth true,
        // the sheet titles carry the ▤ icon, as the checks below show.
        const SheetReport preview = BuildDescriptionPreview(*session, pumpId, false, true);
        QStringList warnings;
        auto doc = render(preview, &warnings);
        QVERIFY2(doc && warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QStringList text;
        for (int p = 0; p < doc->pageCount(); ++p)
            text << doc->pageText(p);
        const QString all = text.join('\n');
        QVERIFY2(all.contains(QStringLiteral("▤  Dati tecnici")), qPrintable(all));
        QVERIFY(all.contains(QStringLiteral("Immagine: Disegno d'ingombro")));
        // No cover: the preview is built without the cover page's heading.
        QVERIFY(!all.contains(QStringLiteral("SCHEDA PRODOTTO")));

        // Arguments swapped: pictures loaded and no icons, so both captions and icon must be gone.
        const SheetReport withImages = BuildDescriptionPreview(*session, pumpId, true, false);
        doc = render(withImages, &warnings);
        QVERIFY2(doc && warnings.isEmpty(), qPrintable(warnings.join('\n')));
        text.clear();
        for (int p = 0; p < doc->pageCount(); ++p)
            text << doc->pageText(p);
        QVERIFY(!text.join('\n').contains(QStringLiteral("Immagine: ")));
        QVERIFY(!text.join('\n').contains(QStringLiteral("▤")));
    }

    // ---- The window ------------------------------------------------------------------------

    void windowShowsSheetOrRefuses()
    {
        // A local recorder, so this test reads only its own messages.
        MessageRecorder messages;
        TVIEW_REPORT *window = ShowProductSheet(*session, pumpId);
        QVERIFY2(window, qPrintable(messages.texts().join(" | ")));
        QCOMPARE(window->objectName(), QStringLiteral("VIEW_REPORT"));
        QVERIFY(window->isVisible());
        QCOMPARE(window->VR_Preview->GetCurrentPageNumber(), 1);
        // The counter knows every page from the start.
        QVERIFY(window->bLastPageKnown);
        // The last page is known at once, so the counter's upper bound equals the page count of
        // the whole document.
        QCOMPARE(window->iRptPageTo, window->VR_Preview->document()->pageCount());
        QVERIFY(window->iRptPageTo >= 2);
        QCOMPARE(window->VR_Preview->ZoomLevel(), 1);
        window->close();

        // A product without sheets or paragraphs.
        session->execute(QStringLiteral("INSERT INTO Prodotti (idProdotto, txCodProdotto, "
                                        "txDescProdotto) VALUES (?, ?, ?)"),
                         {QStringLiteral("{00000000-0000-0000-0000-0000000000e1}"),
                          QStringLiteral("VUOTO"),
                          QStringLiteral("Prodotto senza descrizione")});
        // A product with no sheets or paragraphs is refused as NoDetails before any window opens.
        QCOMPARE(int(BuildProductSheet(*session, "{00000000-0000-0000-0000-0000000000e1}").outcome),
                 int(SheetOutcome::NoDetails));
        QVERIFY(!ShowProductSheet(*session, "{00000000-0000-0000-0000-0000000000e1}"));
        // The refusal is a single message: the reason, two line breaks, then the preview being
        // unavailable.
        QCOMPARE(messages.texts(),
                 QStringList{"Il prodotto deve avere almeno un dettaglio (scheda o paragrafo)." +
                             NewLines(2) + "Anteprima non disponibile."});
        // A reading that fails: the sheet's own error code, and no window left open.
        messages.clear();
        // This id matches no product, which ShowProductSheet reports as the reading error ERR.F10.
        QVERIFY(!ShowProductSheet(*session, "{00000000-0000-0000-0000-0000000000e2}"));
        QCOMPARE(messages.texts().size(), 1);
        QVERIFY2(messages.texts().first().startsWith(
                     "Errore lettura dati per anteprima prodotto (ERR.F10)."),
                 qPrintable(messages.texts().first()));
        // Pending events are processed first, so windows closed or deleted along the way are
        // settled before the visibility scan.
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!(w->objectName() == QLatin1String("VIEW_REPORT") && w->isVisible()));
    }

    // Pages of a demo pump's sheet, as a reviewer looks at them.
    void gallery()
    {
        // Runs only when QV_GALLERY_DIR names a folder; the saved pages are for looking at and are
        // never compared.
        const QString folder = qEnvironmentVariable("QV_GALLERY_DIR");
        if (folder.isEmpty())
            QSKIP("QV_GALLERY_DIR not set");
        const BuiltSheet sheet = BuildProductSheet(*session, pumpId);
        QStringList warnings;
        // Warnings are not checked here; only a document that fails to render fails the test.
        auto doc = render(sheet.report, &warnings);
        QVERIFY(doc);
        // At most the first three pages, at 110 dpi.
        for (int p = 0; p < qMin(3, doc->pageCount()); ++p)
            QVERIFY(renderPage(*doc, p, 110)
                        .save(QDir(folder).filePath(
                            QStringLiteral("product_sheet_p%1.png").arg(p + 1))));
        // The description window's preview, pictures and icons on.
        doc = render(BuildDescriptionPreview(*session, pumpId, true, true), &warnings);
        QVERIFY(doc);
        QVERIFY(renderPage(*doc, 0, 110)
                    .save(QDir(folder).filePath(QStringLiteral("description_preview_p1.png"))));
        // The last page of a sheet with linked products and price lists.
        const BuiltSheet linked = BuildProductSheet(*session, idOfCode(QStringLiteral("PCM-040")));
        doc = render(linked.report, &warnings);
        QVERIFY(doc);
        QVERIFY(renderPage(*doc, doc->pageCount() - 1, 110)
                    .save(QDir(folder).filePath(QStringLiteral("product_sheet_links.png"))));
    }
};

// QTEST_MAIN creates a QApplication, which the widget window test needs.
QTEST_MAIN(TestProductSheet)
#include "tst_productsheet.moc"
