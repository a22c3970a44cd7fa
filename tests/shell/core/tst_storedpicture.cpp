/*
 * Checks how pictures are accepted into storage. StoredPictureFromBytes and ReadStoredPicture
 * validate encoded bytes or a file; PNG and JPEG are kept as given, while BMP is stored as PNG.
 * DecodeStoredPicture turns the stored bytes back into an image, and ReducedCopy scales large
 * pictures down. The anonymous helpers build repeatable images, encode them with QImageWriter, and
 * forge a PNG whose header claims a chosen size, so size limits are tested without allocating huge
 * images. Refusals are checked by the Italian words in the error text.
 */
#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <StoredPicture.h>

using namespace qv;

namespace {

// Each pixel value follows from its coordinates alone, so every run encodes identical bytes.
QImage sample(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, (x + y) & 255));
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Encoding failure aborts the whole test run, since every row built from these bytes would be
    // meaningless.
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// A PNG header declaring the given size, with a valid checksum, and nothing after it.
QByteArray pngHeaderOnly(int w, int h)
{
    // A 1x1 PNG supplies a valid layout; offset 12 skips the 8-byte PNG signature and the 4-byte
    // chunk length, landing on the IHDR chunk type.
    QByteArray png = encoded(QImage(1, 1, QImage::Format_RGB32), "png");
    QByteArray ihdr = png.mid(12, 17); // type + 13 data bytes
    // Writes a big-endian 32-bit value; width and height are the first two fields of the IHDR
    // data, at offsets 4 and 8 after the 4-byte type.
    auto put = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            ihdr[at + i] = char(v >> (24 - 8 * i));
    };
    put(4, quint32(w));
    put(8, quint32(h));
    // Recomputes the PNG chunk CRC-32 bit by bit over the type and data, so the picture is refused
    // for its size and not for a bad checksum.
    quint32 crc = 0xFFFFFFFFu;
    for (char c : ihdr) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    QByteArray chunk = ihdr;
    for (int i = 0; i < 4; ++i)
        chunk += char((crc ^ 0xFFFFFFFFu) >> (24 - 8 * i));
    // Replaces the 21 bytes of type, data and CRC in place with the patched chunk.
    png.replace(12, 21, chunk);
    return png;
}

} // namespace

class TestStoredPicture : public QObject
{
    Q_OBJECT

private slots:
    void fromBytes_data();
    void fromBytes();
    void fromFile();
    void reducedCopy_data();
    void reducedCopy();
};

void TestStoredPicture::fromBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored"); // "same", "png" or empty when refused
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("errorPart");

    const QImage image = sample(40, 30);
    const QByteArray png = encoded(image, "png");
    const QByteArray jpeg = encoded(image, "jpg");
    const QByteArray bmp = encoded(image, "bmp");
    QByteArray damagedPng = png;
    // XOR with 0x55 flips four bits of the middle byte, so the bytes still begin like a PNG but no
    // longer decode.
    damagedPng[png.size() / 2] = char(damagedPng[png.size() / 2] ^ 0x55);

    QTest::newRow("png kept") << png << true << "same" << QSize(40, 30) << QString();
    QTest::newRow("jpeg kept") << jpeg << true << "same" << QSize(40, 30) << QString();
    QTest::newRow("bmp as png") << bmp << true << "png" << QSize(40, 30) << QString();
    QTest::newRow("truncated jpeg")
        << jpeg.left(jpeg.size() * 2 / 3) << false << QString() << QSize() << "danneggiato";
    QTest::newRow("truncated png")
        << png.left(png.size() - 20) << false << QString() << QSize() << "danneggiato";
    QTest::newRow("truncated bmp")
        << bmp.left(bmp.size() - 100) << false << QString() << QSize() << "danneggiato";
    QTest::newRow("damaged png") << damagedPng << false << QString() << QSize() << "danneggiato";
    QTest::newRow("not a picture")
        << QByteArray("Preventivo n. 12\n") << false << QString() << QSize() << "danneggiato";
    QTest::newRow("empty") << QByteArray() << false << QString() << QSize() << "danneggiato";
    // For these forged headers, the 40000-pixel side and 8000 x 6000 = 48,000,000 pixels are
    // refused as too large rather than damaged, so the size is judged before the pixels are
    // decoded.
    QTest::newRow("40000 px side")
        << pngHeaderOnly(40000, 10) << false << QString() << QSize() << "troppo grande";
    QTest::newRow("over 40 MP") << pngHeaderOnly(8000, 6000) << false << QString() << QSize()
                                << "troppo grande";
}

void TestStoredPicture::fromBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    QFETCH(QSize, size);
    QFETCH(QString, errorPart);

    StoredPicture picture;
    QString error;
    // The call's result must match the row, and on refusal only the error text is checked.
    QCOMPARE(StoredPictureFromBytes(bytes, &picture, &error), accepted);
    if (!accepted) {
        QVERIFY2(error.contains(errorPart), qPrintable(error));
        return;
    }
    QVERIFY(error.isEmpty());
    QCOMPARE(picture.size, size);
    // Kept formats must be byte-identical, and converted ones must start with the PNG signature.
    if (stored == "same")
        QCOMPARE(picture.bytes, bytes);
    else
        QVERIFY(picture.bytes.startsWith("\x89PNG"));
    // Decoding the stored bytes must give back the recorded size, so the size matches the content.
    QCOMPARE(DecodeStoredPicture(picture.bytes).size(), size);
}

void TestStoredPicture::fromFile()
{
    QTemporaryDir dir;
    const QString bmpPath = dir.filePath("disegno.bmp");
    QVERIFY(sample(20, 10).save(bmpPath, "BMP"));
    StoredPicture picture;
    QString error;
    // A BMP read from disk is converted to PNG, just as BMP bytes are.
    QVERIFY(ReadStoredPicture(bmpPath, &picture, &error));
    QVERIFY(picture.bytes.startsWith("\x89PNG"));
    QCOMPARE(picture.size, QSize(20, 10));

    QVERIFY(!ReadStoredPicture(dir.filePath("manca.png"), &picture, &error));
    // The error for a missing file names the file.
    QVERIFY2(error.contains("manca.png"), qPrintable(error));

    QFile big(dir.filePath("grande.png"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // A file one byte over StoredPictureMaxFileBytes is refused as too large although its content
    // is not a picture, so its size is checked before it is decoded.
    QVERIFY(big.resize(StoredPictureMaxFileBytes + 1));
    big.close();
    QVERIFY(!ReadStoredPicture(big.fileName(), &picture, &error));
    QVERIFY2(error.contains("troppo grande"), qPrintable(error));
}

void TestStoredPicture::reducedCopy_data()
{
    QTest::addColumn<QSize>("cover");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("reduced");
    // The longer side is brought to 907 with the ratio kept. For 1200 x 600 the factor 907/1200
    // gives 453.5, rounded to 454; for 500 x 2000 it gives 226.75, rounded to 227; 800 x 900
    // already fits and is left alone.
    QTest::newRow("wide png") << QSize(1200, 600) << QByteArray("png") << QSize(907, 454);
    QTest::newRow("tall jpeg") << QSize(500, 2000) << QByteArray("jpg") << QSize(227, 907);
    QTest::newRow("within the side") << QSize(800, 900) << QByteArray("png") << QSize(800, 900);
}

void TestStoredPicture::reducedCopy()
{
    QFETCH(QSize, cover);
    QFETCH(QByteArray, format);
    QFETCH(QSize, reduced);

    StoredPicture original;
    QString error;
    QVERIFY(StoredPictureFromBytes(
        encoded(sample(cover.width(), cover.height()), format), &original, &error));
    const StoredPicture copy = ReducedCopy(original);
    QCOMPARE(copy.size, reduced);
    QCOMPARE(DecodeStoredPicture(copy.bytes).size(), reduced);
    // An unreduced copy reuses the original bytes, and a reduced copy keeps the JPEG signature
    // only when the source was JPEG.
    if (reduced == cover)
        QCOMPARE(copy.bytes, original.bytes);
    else
        QCOMPARE(copy.bytes.startsWith("\xFF\xD8"), format == "jpg");
}

QTEST_GUILESS_MAIN(TestStoredPicture)
#include "tst_storedpicture.moc"
