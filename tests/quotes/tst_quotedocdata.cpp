// The quote document's data without widgets: picture shapes and boxes, how the description
// rows are split among the report's sets, the pictures fitted into the layout's boxes, the
// gaps that stop filing, and the whole gathering on both engines.

#include "QuoteDocumentFixture.h"

#include <QBuffer>
#include <QTest>

#include <QuoteDocument.h>
#include <Server.h>
#include <StoredPicture.h>
#include <TestDb.h>
#include <migrations/Migrations.h>

using namespace qv;
using namespace qv::quotes;

namespace {

// Ten layout box columns, a width then its height for each of the five boxes; shapes() takes the
// height at the width's index plus one, and insertLayout pairs each name with Boxes by index, so
// the two lists must stay in step.
const QStringList BoxColumns = {"IMGWidthS",
                                "IMGHeightS",
                                "IMGWidthH",
                                "IMGHeightH",
                                "IMGWidthHP",
                                "IMGHeightHP",
                                "IMGWidthV",
                                "IMGHeightV",
                                "IMGWidthVP",
                                "IMGHeightVP"};
// Millimetres in the order above: square 50 × 50, horizontal 60 × 40, its panorama
// 80 × 40, vertical 40 × 60, its panorama 40 × 80.
const QVariantList Boxes = {50.0, 50.0, 60.0, 40.0, 80.0, 40.0, 40.0, 60.0, 40.0, 80.0};

// Uniform RGB32 picture of the given size, used where the test paints its own pixels on top.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Encoded picture bytes of the given size in one colour, as they would be stored in a blob column.
QByteArray png(QSize size)
{
    return test::drawnPicture(size, QColor(0x30, 0x60, 0x90));
}

// Description rows shaped as the server gives them, with the boxes above on every row.
DataSet descriptionRows()
{
    // Field order is fixed: seven leading fields, then the ten box columns, then twelve flags;
    // addRow appends values by position, so it must follow this order exactly (7 + 10 + 12 = 29
    // values).
    QList<FieldDef> fields = {{.name = "idNodo"},
                              {.name = "nuTipologia", .type = FieldType::Integer},
                              {.name = "flTestoInElenco", .type = FieldType::Integer},
                              {.name = "flCopertinaVisible", .type = FieldType::Integer},
                              {.name = "imgNodo", .type = FieldType::Blob},
                              {.name = "imgNodo1", .type = FieldType::Blob},
                              {.name = "imgNodo2", .type = FieldType::Blob}};
    for (const QString &c : BoxColumns)
        fields << FieldDef{.name = c, .type = FieldType::Float};
    // Flags come in one group of four per picture: no suffix for imgNodo, then "1" and "2".
    for (const char *suffix : {"", "1", "2"})
        for (const char *flag : {"flPanorama", "flHorizontal", "flVertical", "flSquare"})
            fields << FieldDef{.name = QString(flag) + suffix, .type = FieldType::Integer};
    return DataSet(fields);
}

// Every row gets the same boxes, and all flags start at 0, so any flag a test reads was set by the
// code under test.
void addRow(DataSet &rows,
            const QString &id,
            int kind,
            int inList = 0,
            const QVariant &picture = {},
            const QVariant &picture1 = {},
            const QVariant &picture2 = {},
            int coverVisible = 0)
{
    // Values follow the field order, not the parameter order: coverVisible goes fourth, before the
    // three pictures, to match flCopertinaVisible.
    QVariantList values = {id, kind, inList, coverVisible, picture, picture1, picture2};
    values << Boxes;
    // Twelve zeros: three pictures × four flags.
    for (int f = 0; f < 12; ++f)
        values << 0;
    rows.appendRow(values);
}

// Joins the letter after "fl" of each flag set on the row, in the fixed order panorama,
// horizontal, vertical, square, so a horizontal panorama always reads "PH", never "HP".
QString flagsOf(const DataSet &rows, int row, const QString &suffix = {})
{
    QString out;
    for (const char *flag : {"flPanorama", "flHorizontal", "flVertical", "flSquare"})
        if (rows.value(row, QString(flag) + suffix).toInt() != 0)
            out += QString(flag).mid(2, 1);
    return out; // e.g. "PH": panorama and horizontal
}

QSize pictureSize(const DataSet &rows, int row, const QString &field)
{
    return DecodeStoredPicture(rows.value(row, field).toByteArray()).size();
}

// Node ids in row order, so a comparison checks both which rows a set holds and their order.
QStringList idsOf(const DataSet &rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, "idNodo").toString();
    return out;
}

// Inserts one active layout under the given code and one Rpt_Layout_Img row per kind, all sharing
// the same layout id.
void insertLayout(Session &s, const QString &code, const QList<int> &kinds)
{
    const QString id = test::docIdOf(91, kinds.size());
    test::insertRow(s,
                    "Rpt_Layout",
                    {{"idLayout", id},
                     {"txCodLayout", code},
                     {"txDescLayout", "Prova"},
                     {"txNomeReport", "prova"},
                     {"imgLayout", png({40, 30})},
                     {"flLayoutAttivo", 1}});
    for (int kind : kinds) {
        QVariantMap row{{"idLayout", id}, {"nuTipologia", kind}};
        for (int c = 0; c < BoxColumns.size(); ++c)
            row.insert(BoxColumns.at(c), Boxes.at(c).toDouble() * (kind == 0 ? 2 : 1));
        test::insertRow(s, "Rpt_Layout_Img", row);
    }
}

} // namespace

// Data-only checks of the quote document: no widget is built by any case.
class TestQuoteDocData : public QObject
{
    Q_OBJECT
private slots:
    // Registers the server procedures once, before any case runs.
    void initTestCase() { server::registerProcedures(); }
    void shapes_data();
    void shapes();
    void millimetres();
    void fitAndScale_data();
    void fitAndScale();
    void splitRules();
    void sheetItems();
    void picturesOnlyParts();
    void preparePictures();
    void gaps_data();
    void gaps();
    // Adds one row per database engine, so gather() runs on each.
    void gather_data() { test::TestDb::addEngineColumn(); }
    void gather();
};

void TestQuoteDocData::shapes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("aspect");
    QTest::addColumn<ImageShape>("shape");
    QTest::addColumn<bool>("panorama");
    QTest::addColumn<QString>("box"); // the row's box it takes
    // Aspect is the shorter side as a percent of the longer: 200 of 500 gives 40, and 300 of 400
    // gives 75. The rows mark the edges the code must keep: 50 is still a panorama and 51 is not;
    // 60 is horizontal while 75 and 80 are square.
    QTest::newRow("aspect 40") << QSize(500, 200) << 40 << ImageShape::Horizontal << true << "HP";
    QTest::newRow("aspect 60") << QSize(500, 300) << 60 << ImageShape::Horizontal << false << "H";
    QTest::newRow("aspect 80") << QSize(500, 400) << 80 << ImageShape::Square << false << "S";
    QTest::newRow("3:4 square") << QSize(300, 400) << 75 << ImageShape::Square << false << "S";
    QTest::newRow("tall 50") << QSize(200, 400) << 50 << ImageShape::Vertical << true << "VP";
    QTest::newRow("tall 51") << QSize(204, 400) << 51 << ImageShape::Vertical << false << "V";
    // A zero side gives aspect 0 and no shape, so there is no box to check.
    QTest::newRow("empty") << QSize(0, 300) << 0 << ImageShape::Unknown << false << "";
}

void TestQuoteDocData::shapes()
{
    QFETCH(QSize, size);
    QFETCH(int, aspect);
    QFETCH(ImageShape, shape);
    QFETCH(bool, panorama);
    QFETCH(QString, box);
    QCOMPARE(ImageAspectPercent(size), aspect);
    QCOMPARE(ImageOrientation(size), shape);
    QCOMPARE(IsPanorama(size), panorama);
    // An empty box means the shape is unknown, so the image-row check is skipped.
    if (box.isEmpty())
        return;
    // The picture on an image row comes out exactly the size of that box.
    QuoteDocumentSets sets;
    sets.images = descriptionRows();
    // Kind 60 marks the row as an image row with its picture in imgNodo.
    addRow(sets.images, "n", 60, 0, png(size));
    PrepareQuoteImages(&sets);
    // For "HP", IMGWidthHP is at index 4 and its height at 5, so the expected picture is 80 × 40
    // mm converted to pixels.
    const int w = BoxColumns.indexOf("IMGWidth" + box);
    QCOMPARE(pictureSize(sets.images, 0, "imgNodo"),
             QSize(MmToPixels(Boxes.at(w).toDouble()), MmToPixels(Boxes.at(w + 1).toDouble())));
    QCOMPARE(sets.images.value(0, "flPanorama").toInt(), panorama ? 1 : 0);
}

void TestQuoteDocData::millimetres()
{
    // The expected values match 96 pixels per inch, rounded to the nearest pixel: 30 mm is 113.4
    // and becomes 113, while 10 mm is 37.8 and becomes 38.
    QCOMPARE(MmToPixels(30), 113);
    QCOMPARE(MmToPixels(10), 38);
    QCOMPARE(MmToPixels(0), 0);
    QCOMPARE(MmToPixels(210), 794);
}

// Red top half, blue bottom half, green right quarter: where each lands tells the offset
// and the cut.
void TestQuoteDocData::fitAndScale_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    // By the row names, alignment is a 3 × 3 grid index, row × 3 + column: 0 top-left, 1
    // top-centre, 4 centre, 5 middle-right, 7 bottom-centre, 8 bottom-right.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRect>("placed"); // where the scaled picture lands, may pass the box
    // 200 × 100 into 100 × 100 scales to 100 × 50, and centring leaves (100 − 50) / 2 = 25 above.
    QTest::newRow("wide, centred")
        << QSize(200, 100) << QSize(100, 100) << 4 << QRect(0, 25, 100, 50);
    QTest::newRow("wide, top-left")
        << QSize(200, 100) << QSize(100, 100) << 0 << QRect(0, 0, 100, 50);
    QTest::newRow("wide, bottom-right")
        << QSize(200, 100) << QSize(100, 100) << 8 << QRect(0, 50, 100, 50);
    QTest::newRow("tall, middle-right")
        << QSize(100, 200) << QSize(100, 100) << 5 << QRect(50, 0, 50, 100);
    // 100 × 200 into 80 × 100 scales to 50 × 100, and centring across leaves (80 − 50) / 2 = 15 at
    // the left.
    QTest::newRow("tall, top-centre")
        << QSize(100, 200) << QSize(80, 100) << 1 << QRect(15, 0, 50, 100);
    // The longer side decides: the height passes the box and is cut evenly when centred.
    QTest::newRow("overflow, centred")
        << QSize(150, 100) << QSize(200, 50) << 4 << QRect(0, -42, 200, 133);
    QTest::newRow("overflow, bottom")
        << QSize(150, 100) << QSize(200, 50) << 7 << QRect(0, -83, 200, 133);
}

void TestQuoteDocData::fitAndScale()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(int, alignment);
    QFETCH(QRect, placed);
    QImage source = solid(picture, Qt::red);
    // Paints the lower half blue, from half the height down, so the top half stays red.
    for (int y = picture.height() / 2; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            source.setPixelColor(x, y, Qt::blue);
    // The scaled picture alone, with no box around it, must have the placed size even when that
    // passes the box.
    const QImage scaled = ScaleImageToBox(source, box);
    QCOMPARE(scaled.size(), placed.size());
    // The fitted picture is always exactly the box, filled with the given background colour
    // outside the picture.
    const QImage fitted = FitImageInBox(source, box, alignment, Qt::white);
    QCOMPARE(fitted.size(), box);
    // "out" stands for points outside the box; near-white counts as background; otherwise the
    // stronger of red and blue names the half.
    auto colourAt = [&](QPoint p) {
        if (!QRect(QPoint(0, 0), box).contains(p))
            return QString("out");
        const QColor c = fitted.pixelColor(p);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
            return QString("white");
        return c.red() > c.blue() ? QString("red") : QString("blue");
    };
    // Background outside, the picture's own halves inside, wherever they fall in the box.
    const QPoint topOfPicture(placed.center().x(), qMax(0, placed.top()) + 2);
    const QPoint bottomOfPicture(placed.center().x(), qMin(box.height(), placed.bottom()) - 2);
    // When the picture's middle line lies at or above row 2, only blue shows at the top: for
    // "overflow, bottom" −83 + 66 = −17, so blue is expected; for "overflow, centred" −42 + 66 =
    // 24, so red.
    QCOMPARE(colourAt(topOfPicture),
             placed.top() + placed.height() / 2 > 2 ? QString("red") : QString("blue"));
    QCOMPARE(colourAt(bottomOfPicture), QString("blue"));
    // Background is checked only on the sides where the placed rect leaves a margin inside the
    // box.
    if (placed.left() > 0)
        QCOMPARE(colourAt(QPoint(placed.left() - 2, box.height() / 2)), QString("white"));
    if (placed.top() > 0)
        QCOMPARE(colourAt(QPoint(box.width() / 2, placed.top() - 2)), QString("white"));
    if (placed.bottom() < box.height() - 1)
        QCOMPARE(colourAt(QPoint(box.width() / 2, placed.bottom() + 2)), QString("white"));
    // A picture that cannot be read leaves the box as background.
    QCOMPARE(FitImageInBox(QImage(), box).pixelColor(box.width() / 2, box.height() / 2),
             QColor(Qt::white));
    QVERIFY(ScaleImageToBox(QImage(), box).isNull());
}

void TestQuoteDocData::splitRules()
{
    DataSet all = descriptionRows();
    const QByteArray pic = png({60, 40});
    // Each tuple is node id, kind, and whether the text row is listed.
    const QList<std::tuple<QString, int, int>> rows = {{"head", 5, 0},
                                                       {"sheet", 10, 0},
                                                       {"item", 20, 0},
                                                       {"par", 30, 0},
                                                       {"part", 40, 0},
                                                       {"bullets", 42, 0},
                                                       {"listed", 50, 1},
                                                       {"text", 50, 0},
                                                       {"pic", 60, 0},
                                                       {"row", 61, 0},
                                                       {"link", 70, 0},
                                                       {"table", 80, 0},
                                                       {"cell", 90, 0}};
    // Only kinds 60 and 61 carry pictures, and kind 61 carries all three, so both picture rows can
    // be checked after the split.
    for (const auto &[id, kind, inList] : rows)
        addRow(all,
               id,
               kind,
               inList,
               kind >= 60 && kind <= 61 ? QVariant(pic) : QVariant(),
               kind == 61 ? QVariant(pic) : QVariant(),
               kind == 61 ? QVariant(pic) : QVariant());
    QuoteDocumentSets sets;
    SplitDescriptionRows(all, &sets);
    // A row may land in several sets: "sheet", "table" and "bullets" are in main and in their own
    // set, while "item", "listed" and "cell" appear only in their own set.
    QCOMPARE(
        idsOf(sets.main),
        (QStringList{
            "head", "sheet", "par", "part", "bullets", "text", "pic", "row", "link", "table"}));
    QCOMPARE(idsOf(sets.images), (QStringList{"pic", "row"}));
    QCOMPARE(idsOf(sets.sheets), (QStringList{"sheet", "item"}));
    QCOMPARE(idsOf(sets.tables), (QStringList{"table", "cell"}));
    QCOMPARE(idsOf(sets.bulleted), (QStringList{"bullets", "listed"}));
    // The main copy of picture rows carries no picture; the images set keeps all three.
    for (int r : {6, 7})
        for (const char *f : {"imgNodo", "imgNodo1", "imgNodo2"})
            QVERIFY(sets.main.value(r, f).isNull());
    QCOMPARE(sets.images.value(1, "imgNodo2").toByteArray(), pic);
    // Row 8 of the input is "pic", which still holds its bytes after the split.
    QCOMPARE(all.value(8, "imgNodo").toByteArray(), pic); // the source is left alone
}

// A sheet item prints as label and value: its own value when given, else its text split at
// the first colon.
void TestQuoteDocData::sheetItems()
{
    // Only the kind and the two text fields are given; the split needs nothing else to build label
    // and value.
    DataSet all({{.name = "nuTipologia", .type = FieldType::Integer},
                 {.name = "txDescNodo"},
                 {.name = "txDescNodoB"}});
    all.appendRow({10, "Dati: tecnici", QVariant()});
    all.appendRow({20, "Portata massima: 38 m³/h", QVariant()});
    all.appendRow({20, "Girante: ottone", " CW617N "});
    all.appendRow({20, "Grado di protezione", QVariant()});
    all.appendRow({20, "Tensione: 230 V: 50 Hz", ""});
    QuoteDocumentSets sets;
    SplitDescriptionRows(all, &sets);
    QStringList got;
    for (int r = 0; r < sets.sheets.rowCount(); ++r)
        got << sets.sheets.value(r, "txVoce").toString() + "|" +
                   sets.sheets.value(r, "txValore").toString();
    // The expected rows show the rules: the kind-10 heading is not split; a value that is given is
    // trimmed and the whole text stays as label; an empty value counts as missing; the split takes
    // only the first colon and trims the rest; text with no colon gets an empty value.
    QCOMPARE(got,
             (QStringList{"Dati: tecnici|",
                          "Portata massima|38 m³/h",
                          "Girante: ottone|CW617N",
                          "Grado di protezione|",
                          "Tensione|230 V: 50 Hz"}));
}

// A sub-paragraph holding only pictures is marked, so that a layout without pictures can
// leave out its heading; the same node in another line counts apart.
void TestQuoteDocData::picturesOnlyParts()
{
    DataSet all({{.name = "idPreventivoDet"},
                 {.name = "idNodo"},
                 {.name = "idParent"},
                 {.name = "nuTipologia", .type = FieldType::Integer}});
    // Columns are quote line, node, parent node and kind; the children of each sub-paragraph
    // follow it.
    const QList<QStringList> rows = {{"L1", "pics", "par", "40"},
                                     {"L1", "i1", "pics", "60"},
                                     {"L1", "i2", "pics", "61"},
                                     {"L1", "mixed", "par", "40"},
                                     {"L1", "t1", "mixed", "50"},
                                     {"L1", "i3", "mixed", "60"},
                                     {"L1", "empty", "par", "40"},
                                     {"L1", "list", "par", "42"},
                                     {"L1", "i4", "list", "60"},
                                     {"L2", "pics", "par", "40"},
                                     {"L2", "t2", "pics", "50"}};
    for (const QStringList &r : rows)
        all.appendRow({r[0], r[1], r[2], r[3].toInt()});
    QuoteDocumentSets sets;
    SplitDescriptionRows(all, &sets);
    QStringList marked;
    for (int r = 0; r < sets.main.rowCount(); ++r)
        if (sets.main.value(r, "flSoloImmagini").toInt() == 1)
            marked << sets.main.value(r, "idPreventivoDet").toString() + ":" +
                          sets.main.value(r, "idNodo").toString();
    // Only L1:pics has nothing but picture children: "mixed" has a text child, "empty" has no
    // children, "list" has kind 42 rather than 40, and the L2 copy of "pics" holds text.
    QCOMPARE(marked, QStringList{"L1:pics"});
}

void TestQuoteDocData::preparePictures()
{
    QuoteDocumentSets sets;
    sets.main = descriptionRows();
    addRow(sets.main, "head", 5, 0, png({500, 200}), {}, {}, 1);   // panorama: HP 80 × 40
    // With the cover not shown, the heading picture must come back byte for byte, with no flags.
    addRow(sets.main, "hidden", 5, 0, png({500, 200}), {}, {}, 0); // cover not shown
    addRow(sets.main, "text", 50);
    sets.images = descriptionRows();
    addRow(
        sets.images, "row", 61, 0, png({500, 300}), png({500, 400}), QByteArray("not a picture"));
    addRow(sets.images, "empty", 60);
    // Photographs are decoded at a fraction of their size: the result is still exactly the
    // size the whole picture gives (1600 × 1000 by its width into 60 mm: 227 × 142).
    QImage photo(1600, 1000, QImage::Format_RGB32);
    photo.fill(QColor(0x50, 0x80, 0x30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(photo.save(&buffer, "JPEG", 85));
    addRow(sets.images, "photo", 61, 0, jpeg, jpeg);
    // The cover sets carry the description fields plus imgCopertina as the last field.
    QList<FieldDef> coverFields = descriptionRows().fields();
    coverFields << FieldDef{.name = "imgCopertina", .type = FieldType::Blob};
    sets.cover = DataSet(coverFields);
    QVariantList cover;
    for (int f = 0; f < coverFields.size(); ++f)
        cover << (f < 7 ? QVariant() : (f < 17 ? Boxes.at(f - 7) : QVariant(0)));
    cover.last() = png({200, 500}); // vertical panorama: VP 40 × 80
    sets.cover.appendRow(cover);
    // coverMulti is a separate copy, so the code must prepare both sets.
    sets.coverMulti = DataSet(sets.cover);
    // Keeps the hidden row's bytes and the images set as they were before preparing, to show later
    // that they were not touched.
    const QByteArray hidden = sets.main.value(1, "imgNodo").toByteArray();
    const DataSet untouched = DataSet(sets.images);

    PrepareQuoteImages(&sets);

    QCOMPARE(pictureSize(sets.main, 0, "imgNodo"), QSize(MmToPixels(80), MmToPixels(40)));
    QCOMPARE(flagsOf(sets.main, 0), QString("PH"));
    QCOMPARE(sets.main.value(1, "imgNodo").toByteArray(), hidden);
    QCOMPARE(flagsOf(sets.main, 1), QString());
    for (DataSet *c : {&sets.cover, &sets.coverMulti}) {
        QCOMPARE(pictureSize(*c, 0, "imgCopertina"), QSize(MmToPixels(40), MmToPixels(80)));
        QCOMPARE(flagsOf(*c, 0), QString("PV"));
    }
    // The first picture of a row fills its box; the others keep their own scaled size.
    QCOMPARE(pictureSize(sets.images, 0, "imgNodo"), QSize(MmToPixels(60), MmToPixels(40)));
    QCOMPARE(flagsOf(sets.images, 0), QString("H"));
    // The square second picture keeps its own scale: 50 mm is 189 pixels wide, and 400 / 500 of
    // 189 gives 151 pixels high.
    QCOMPARE(pictureSize(sets.images, 0, "imgNodo1"), QSize(MmToPixels(50), 151));
    QCOMPARE(flagsOf(sets.images, 0, "1"), QString("S"));
    // A picture that cannot be read is left out, with no shape.
    QVERIFY(sets.images.value(0, "imgNodo2").isNull());
    QCOMPARE(flagsOf(sets.images, 0, "2"), QString());
    QCOMPARE(pictureSize(sets.images, 2, "imgNodo"), QSize(MmToPixels(60), MmToPixels(40)));
    QCOMPARE(pictureSize(sets.images, 2, "imgNodo1"), QSize(227, 142));
    // Near the centre of the 227 × 151 box the photograph's green must survive, within 4 levels to
    // allow for JPEG loss.
    QVERIFY(qAbs(DecodeStoredPicture(sets.images.value(2, "imgNodo").toByteArray())
                     .pixelColor(113, 75)
                     .green() -
                 0x80) <= 4);
    // A row without pictures is not touched at all.
    for (int f = 0; f < untouched.fieldCount(); ++f)
        QCOMPARE(sets.images.value(1, f), untouched.value(1, f));
}

void TestQuoteDocData::gaps_data()
{
    QTest::addColumn<QVariant>("customer");
    QTest::addColumn<int>("amounts");
    QTest::addColumn<QString>("expected");
    // When both gaps exist, the customer line comes before the amount line, each ending with a
    // newline.
    const QString noCustomer = "-- Mancano i dati del cliente.\n";
    const QString noAmount = "-- Mancano uno o più importi dei prodotti/accessori.\n";
    // Any customer id that is not null counts as present; 0 in OkImportiProdotti means an amount
    // is missing.
    QTest::newRow("complete") << QVariant("{C}") << 1 << QString();
    QTest::newRow("no customer") << QVariant() << 1 << noCustomer;
    QTest::newRow("no amount") << QVariant("{C}") << 0 << noAmount;
    QTest::newRow("both") << QVariant() << 0 << noCustomer + noAmount;
}

void TestQuoteDocData::gaps()
{
    QFETCH(QVariant, customer);
    QFETCH(int, amounts);
    QFETCH(QString, expected);
    QuoteDocumentSets sets;
    // Each set holds only the one field the gap check reads.
    sets.cover = DataSet({{.name = "idCliente"}});
    sets.cover.appendRow({customer});
    sets.main = DataSet({{.name = "OkImportiProdotti", .type = FieldType::Integer}});
    sets.main.appendRow({amounts});
    QCOMPARE(QuoteDocumentGaps(sets), expected);
}

void TestQuoteDocData::gather()
{
    QFETCH(Engine, engine);
    // The macro gives a database for the current engine; migrating builds its schema before any
    // row is inserted.
    QV_TEST_DATABASE(db, engine);
    auto s = db.newSession();
    server::migrate(*s);
    const QString quote = test::insertDocumentQuote(*s);
    // Boxes for kinds 0, 5, 60 and 61: the cover, the headings and the two kinds of image rows.
    insertLayout(*s, "PROVA", {0, 5, 60, 61});

    // The callback records each step as it is reported, so the comparison checks order as well as
    // presence.
    QList<GatherStep> steps;
    const QuoteDocumentSets sets =
        GatherQuoteDocument(*s, quote, "PROVA", [&](GatherStep step) { steps << step; });
    QCOMPARE(steps,
             (QList<GatherStep>{GatherStep::Products,
                                GatherStep::Paragraphs,
                                GatherStep::Cover,
                                GatherStep::Summary,
                                GatherStep::Pictures}));
    QCOMPARE(GatherStepCaption(GatherStep::Cover),
             QString("Preparazione della cover con i dati principali..."));

    QStringList kinds;
    for (int r = 0; r < sets.main.rowCount(); ++r)
        kinds << sets.main.value(r, "nuTipologia").toString();
    // The main rows in the order the fixture quote gives them, picture rows and headings included.
    QCOMPARE(kinds.join(' '), QString("5 10 30 40 50 60 42 40 61 40 80 70 5"));
    QCOMPARE(sets.sheets.rowCount(), 3);
    QCOMPARE(sets.tables.rowCount(), 3);
    QCOMPARE(sets.bulleted.rowCount(), 3);
    QCOMPARE(sets.images.rowCount(), 2);
    // The pump 600 × 400 in the product heading box for a horizontal picture; the
    // accessory valve 300 × 500 in the vertical one; the cover in the layout's cover box.
    QCOMPARE(pictureSize(sets.main, 0, "imgNodo"), QSize(MmToPixels(60), MmToPixels(40)));
    QCOMPARE(flagsOf(sets.main, 0), QString("H"));
    // Row 12 is the last heading in main.
    QCOMPARE(pictureSize(sets.main, 12, "imgNodo"), QSize(MmToPixels(40), MmToPixels(60)));
    QCOMPARE(flagsOf(sets.main, 12), QString("V"));
    QCOMPARE(sets.cover.rowCount(), 1);
    // The cover takes the doubled horizontal box from the kind-0 layout row: 120 × 80 mm.
    QCOMPARE(pictureSize(sets.cover, 0, "imgCopertina"), QSize(MmToPixels(120), MmToPixels(80)));
    QCOMPARE(pictureSize(sets.coverMulti, 0, "imgCopertina"),
             QSize(MmToPixels(120), MmToPixels(80)));
    QCOMPARE(sets.cover.value(0, "txDenominazione").toString(),
             QString("Acquedotti del Frignano S.p.A."));
    QCOMPARE(flagsOf(sets.images, 0), QString("PH"));
    // Row 1 of images reads square, then vertical panorama, then square, joined as "S" + "PV" +
    // "S".
    QCOMPARE(flagsOf(sets.images, 1) + flagsOf(sets.images, 1, "1") + flagsOf(sets.images, 1, "2"),
             QString("SPVS"));
    // 2 × 90,00 + 950,00.
    QCOMPARE(sets.summary.rowCount(), 2);
    // The quote total is 2 × 90 + 950 = 1130.
    QCOMPARE(sets.summary.value(0, "vlTotPreventivo").toDouble(), 1130.0);
    QCOMPARE(QuoteDocumentGaps(sets), QString());

    const QuoteLayoutReport report = LayoutReportFor(sets, "PROVA", "prova");
    QCOMPARE(report.reportName, QString("prova"));
    QCOMPARE(report.mainRows.rowCount(), sets.main.rowCount());
    QStringList names;
    for (const auto &[name, rows] : report.subReports)
        names << QString("%1:%2").arg(name).arg(rows.rowCount());
    // Each sub-report is named from its set and the layout code, and its row count matches its
    // set: sheets 3, images 2, tables 3, bulleted 3, cover 1, cover multi 1, summary 2.
    QCOMPARE(names,
             (QStringList{"DettPrev_Scheda_PROVA:3",
                          "DettPrev_Immagini_PROVA:2",
                          "DettPrev_Tabella_PROVA:3",
                          "DettPrev_Elenco_Puntato_PROVA:3",
                          "DettPrev_Cover_PROVA:1",
                          "DettPrev_Cover_Multi_PROVA:1",
                          "DettPrev_Riepilogo_PROVA:2"}));

    // Only the layout inserted above exists, and its picture comes back at the 40 × 30 it was
    // stored with.
    const QList<QuoteLayout> layouts = ReadQuoteLayouts(*s);
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(layouts.first().txCodLayout, QString("PROVA"));
    QCOMPARE(layouts.first().txNomeReport, QString("prova"));
    QCOMPARE(DecodeStoredPicture(layouts.first().imgLayout).size(), QSize(40, 30));

    // A quote without customer and with a line lacking its amount names both gaps.
    s->execute("UPDATE Preventivi SET idCliente = NULL WHERE idPreventivo = ?", {quote});
    s->execute("UPDATE Preventivo_Dettaglio SET vlImporto = NULL WHERE idPreventivoDet = ?",
               {test::quoteIdOf(102)});
    QCOMPARE(QuoteDocumentGaps(GatherQuoteDocument(*s, quote, "PROVA")),
             QString("-- Mancano i dati del cliente.\n"
                     "-- Mancano uno o più importi dei prodotti/accessori.\n"));
    // An unknown layout reaches the caller.
    QVERIFY_THROWS_EXCEPTION(DbError, GatherQuoteDocument(*s, quote, "NESSUNO"));
}

QTEST_MAIN(TestQuoteDocData)
#include "tst_quotedocdata.moc"
