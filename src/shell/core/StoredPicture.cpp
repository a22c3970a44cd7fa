/*
 * Turns a file or a byte array into a StoredPicture only after strict checks. A JPEG is decoded
 * once through libjpeg, with every warning counted as damage. A PNG has its chunk chain and
 * checksums walked up to IEND, and a BMP has its declared length compared with the bytes at hand.
 * Every size is held within the side and pixel limits, both before and after decoding. JPEG and
 * PNG bytes are kept as loaded, while any other format Qt can read is decoded and re-encoded as
 * PNG. The same strict JPEG decoder serves display: DecodeStoredPicture can ask the library for a
 * 1/2, 1/4 or 1/8 scale, and ReducedCopy builds the preview copy.
 */
#include "StoredPicture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace qv {

namespace {

// Passed to QImageReader::setAllocationLimit, in megabytes. Qt then refuses any image whose pixel
// buffer would exceed it, which is a second bound beside StoredPictureMaxPixels.
constexpr int DecodeLimitMegabytes = 256;
// Quality given to the JPEG writer for a reduced copy of a JPEG, on the 0 to 100 scale of
// QImageWriter::setQuality.
constexpr int ReducedJpegQuality = 90;

// The one sentence shown for every failure that is not a size problem: damaged, truncated or
// unrecognised data alike.
QString unreadableText()
{
    return QStringLiteral("Il file non è un'immagine leggibile oppure è danneggiato.");
}

// Both sides must be positive and at most StoredPictureMaxSide, and their product at most
// StoredPictureMaxPixels. An invalid or empty size therefore fails, and so does 8000 x 6000, whose
// 48,000,000 pixels pass each side limit but not the total.
bool withinBounds(const QSize &s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= StoredPictureMaxSide &&
           s.height() <= StoredPictureMaxSide &&
           qint64(s.width()) * s.height() <= StoredPictureMaxPixels;
}

// Reports the refused size and both limits, with the pixel limit given in millions: 40 for
// 40,000,000.
QString tooLargeText(const QSize &s)
{
    return QStringLiteral("L'immagine è troppo grande (%1 x %2 pixel): il massimo è %3 pixel per "
                          "lato e %4 milioni di pixel in tutto.")
        .arg(s.width())
        .arg(s.height())
        .arg(StoredPictureMaxSide)
        .arg(StoredPictureMaxPixels / 1'000'000);
}

// Only the first three bytes are tested, and at least four bytes are required. Anything that
// passes goes to libjpeg, which refuses the rest.
bool looksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 &&
           uchar(bytes[2]) == 0xFF;
}

// Eight bytes are compared; the length is given at the use, so the literal's terminating zero is
// left out.
constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";

bool looksLikePng(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArray::fromRawData(PngSignature, 8));
}

// ---- JPEG through the library itself -------------------------------------------------
// Qt's reader only prints the library's warnings and hands back a half-grey picture for a
// truncated file; here any warning counts as damage.

struct JpegErrors
{
    // Must stay the first member. The library holds a pointer to it, and jpegFail and jpegMessage
    // cast that pointer back to the whole JpegErrors.
    jpeg_error_mgr mgr;
    // Filled by the setjmp in decodeJpeg or StoredPictureSize; jpegFail jumps back there on any
    // fatal library error.
    std::jmp_buf jump;
    // Counted by jpegMessage; decodeJpeg fails when the count is above zero at the end.
    int warnings = 0;
};

// Takes the place of the library's default fatal-error handler, which ends the program. Here it
// jumps back to the caller's setjmp, where the decompressor is destroyed and false or an empty
// size is returned.
[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors *>(info->err)->jump, 1);
}

// Negative levels are warnings and are only counted; non-negative levels are trace messages and
// are dropped.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<JpegErrors *>(info->err)->warnings;
}

// All state on the heap behind one pointer that does not change after setjmp.
struct JpegDecode
{
    jpeg_decompress_struct info{};
    JpegErrors errors;
    QImage image;
    // Scratch row, one output scanline long, used for CMYK output and for check-only decoding.
    QByteArray row;
};

// Reads the whole file. image null: only checked, at the smallest scale the library
// offers, which still reads every coefficient, so damage anywhere shows.
bool decodeJpeg(const QByteArray &bytes, QSize *size, QImage *image, QSize atLeast = {})
{
    // The unique_ptr lives in the frame that setjmp returns to, so the state is still freed when
    // the function returns after a longjmp.
    auto job = std::make_unique<JpegDecode>();
    JpegDecode *const j = job.get();
    // The error manager is set before jpeg_create_decompress, which can already report errors
    // through it.
    j->info.err = jpeg_std_error(&j->errors.mgr);
    j->errors.mgr.error_exit = jpegFail;
    j->errors.mgr.emit_message = jpegMessage;
    // Non-zero only when jpegFail has jumped here. Every fatal error after this point, from the
    // header to the last scanline, lands here.
    if (setjmp(j->errors.jump)) {
        jpeg_destroy_decompress(&j->info);
        return false;
    }
    jpeg_create_decompress(&j->info);
    // Reads straight from the QByteArray, which must outlive the decompressor.
    jpeg_mem_src(&j->info,
                 reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // With TRUE, a stream holding only tables and no image is a fatal error rather than a quiet
    // return.
    jpeg_read_header(&j->info, TRUE);
    const QSize full(int(j->info.image_width), int(j->info.image_height));
    // The size is reported before the bounds check, so the caller can tell an oversized picture
    // from a damaged one.
    if (size)
        *size = full;
    // Refused before jpeg_start_decompress allocates anything for the pixels.
    if (!withinBounds(full)) {
        jpeg_destroy_decompress(&j->info);
        return false;
    }
    // YCCK is delivered as CMYK by the library. Both then take the CMYK path below, which produces
    // RGB32 itself.
    const bool cmyk = j->info.jpeg_color_space == JCS_CMYK || j->info.jpeg_color_space == JCS_YCCK;
    const bool adobe = j->info.saw_Adobe_marker;
    // Three output layouts: 4 components for CMYK, 1 for grey, 3 for everything else.
    j->info.out_color_space = cmyk                          ? JCS_CMYK
                              : j->info.num_components == 1 ? JCS_GRAYSCALE
                                                            : JCS_RGB;
    if (image && atLeast.isValid()) {
        // The library scales while decoding (still reading every coefficient): a photo
        // wanted at a fraction of its size costs a fraction of the work.
        for (const int denominator : {8, 4, 2}) {
            // The test uses the integer ceiling of each scaled side, trying 1/8 first. For
            // example, 4000 x 3000 wanted at 907 x 680 fails at /8 (500 x 375) and passes at /4
            // (1000 x 750), so it is decoded at a quarter. When no denominator passes, the scale
            // stays whole.
            if ((full.width() + denominator - 1) / denominator >= atLeast.width() &&
                (full.height() + denominator - 1) / denominator >= atLeast.height()) {
                j->info.scale_num = 1;
                j->info.scale_denom = unsigned(denominator);
                break;
            }
        }
    }
    // Check-only decoding uses the smallest scale and the fastest settings, since its pixels are
    // thrown away.
    if (!image) {
        j->info.scale_num = 1;
        j->info.scale_denom = 8;
        j->info.dct_method = JDCT_IFAST;
        j->info.do_fancy_upsampling = FALSE;
        j->info.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&j->info);
    const int w = int(j->info.output_width);
    const int h = int(j->info.output_height);
    const int comps = j->info.output_components;
    // Sized after the start call, when output_width reflects the chosen scale.
    j->row.resize(qsizetype(w) * comps);
    if (image) {
        j->image = QImage(w,
                          h,
                          comps == 1   ? QImage::Format_Grayscale8
                          : comps == 3 ? QImage::Format_RGB888
                                       : QImage::Format_RGB32);
        // A null QImage here means the allocation failed, which is reported like damage.
        if (j->image.isNull()) {
            jpeg_destroy_decompress(&j->info);
            return false;
        }
    }
    while (j->info.output_scanline < j->info.output_height) {
        const int y = int(j->info.output_scanline);
        // Grey and RGB rows land directly in the image, whose Grayscale8 and RGB888 formats match
        // the library's 1 and 3 components. CMYK rows and check-only rows go through the scratch
        // row.
        JSAMPROW row =
            image && !cmyk ? j->image.scanLine(y) : reinterpret_cast<JSAMPROW>(j->row.data());
        jpeg_read_scanlines(&j->info, &row, 1);
        if (image && cmyk) {
            // Adobe writes CMYK inverted.
            QRgb *out = reinterpret_cast<QRgb *>(j->image.scanLine(y));
            const uchar *in = row;
            for (int x = 0; x < w; ++x, in += 4) {
                // Ink is turned into light by multiplying each channel by the black level over
                // 255. Adobe-marked values are used as read, so c = 128 with k = 255 gives red
                // 128. Unmarked values are flipped first, so c = 0 with k = 0 becomes 255 and 255,
                // giving red 255.
                int c = in[0], m = in[1], yy = in[2], k = in[3];
                if (!adobe) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                out[x] = qRgb(c * k / 255, m * k / 255, yy * k / 255);
            }
        }
    }
    // Finishing reads through to the end marker, so a warning raised there still counts.
    jpeg_finish_decompress(&j->info);
    const int warnings = j->errors.warnings;
    jpeg_destroy_decompress(&j->info);
    // The decode fails on any warning, even though the library produced every row.
    if (warnings > 0)
        return false;
    if (image)
        *image = std::move(j->image);
    return true;
}

// ---- PNG chunk structure ---------------------------------------------------------------
// Qt's reader accepts a PNG cut short and fills the missing rows; walking the chunks with
// their checksums up to IEND finds truncation and damaged bytes before any decoding.

quint32 crc32(const char *data, qsizetype size, quint32 crc)
{
    // Table for the CRC that PNG chunk checksums use, built on the first call and kept.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Table-driven update. The caller supplies the starting value and applies the final inversion.
    for (qsizetype i = 0; i < size; ++i)
        crc = table[(crc ^ uchar(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

// PNG stores chunk lengths, sizes and checksums most significant byte first.
quint32 bigEndian32(const char *p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) |
           (quint32(uchar(p[2])) << 8) | quint32(uchar(p[3]));
}

bool pngChunksIntact(const QByteArray &bytes, QSize *size)
{
    // Starts after the eight-byte signature, which looksLikePng has already matched before this is
    // called.
    qsizetype at = 8;
    bool first = true;
    // Each chunk is 12 bytes of framing (length, type, checksum) plus its data. Fewer than 12
    // bytes left means the file was cut before IEND.
    while (at + 12 <= bytes.size()) {
        const quint32 length = bigEndian32(bytes.constData() + at);
        // Compared with the room actually left, so a huge declared length cannot step past the
        // end. With 100 bytes and a chunk at 33 the room is 55, so a length of 60 fails.
        if (length > quint32(bytes.size() - at - 12))
            return false;
        const char *type = bytes.constData() + at + 4;
        const quint32 stored = bigEndian32(type + 4 + length);
        // The checksum covers the type and the data but not the length.
        if ((crc32(type, 4 + qsizetype(length), 0xFFFFFFFFu) ^ 0xFFFFFFFFu) != stored)
            return false;
        if (first) {
            // The first chunk must be IHDR with at least 8 data bytes; its width and height become
            // the declared size.
            if (memcmp(type, "IHDR", 4) != 0 || length < 8)
                return false;
            *size = QSize(int(bigEndian32(type + 4)), int(bigEndian32(type + 8)));
            first = false;
        }
        if (memcmp(type, "IEND", 4) == 0)
            return true;
        at += 12 + qsizetype(length);
    }
    // Running out of bytes before IEND means the file was truncated.
    return false;
}

// BMP header fields are little-endian.
quint32 littleEndian32(const char *p)
{
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}

// Qt's reader fills the rows missing from a BMP cut short; the headers say how long the
// file must be.
bool bmpComplete(const QByteArray &bytes)
{
    // Not a BMP, so there is nothing to check and the data passes.
    if (!bytes.startsWith("BM"))
        return true;
    // Too short to hold the fields read below.
    if (bytes.size() < 26)
        return false;
    const char *d = bytes.constData();
    const quint32 fileSize = littleEndian32(d + 2);
    // A zero in the file-size field is allowed; any other value must not exceed the bytes at hand.
    if (fileSize != 0 && fileSize > quint32(bytes.size()))
        return false;
    const quint32 headerSize = littleEndian32(d + 14);
    // Shorter info headers, and files too short for a 40-byte one, are not checked further.
    if (headerSize < 40 || bytes.size() < 54)
        return true;
    const qint64 width = qint32(littleEndian32(d + 18));
    const qint64 height = qint32(littleEndian32(d + 22));
    const int bits = uchar(d[28]) | (uchar(d[29]) << 8);
    const quint32 compression = littleEndian32(d + 30);
    if (compression != 0 && compression != 3) // run-length coded: no fixed length
        return true;
    // Rows are padded to whole 4-byte words: width 101 at 24 bits gives (2424 + 31) / 32 * 4 = 304
    // bytes. The height's sign only sets the row order, hence qAbs.
    const qint64 stride = (qAbs(width) * bits + 31) / 32 * 4;
    // The pixel data offset plus every row must fit within the bytes.
    return qint64(littleEndian32(d + 10)) + stride * qAbs(height) <= bytes.size();
}

QImage readWithQt(const QByteArray &bytes, QSize *headerSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt refuses to allocate beyond this many megabytes, even when the header passes the bounds.
    reader.setAllocationLimit(DecodeLimitMegabytes);
    // Read from the header before decoding. It is invalid for a format that declares no size, in
    // which case only the decoded size is checked later.
    const QSize declared = reader.size();
    if (headerSize)
        *headerSize = declared;
    // An oversized header is refused without decoding; the caller learns the reason through
    // headerSize.
    if (declared.isValid() && !withinBounds(declared))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    return image;
}

// A quality of -1 leaves the writer's default. An empty array means the writer failed.
QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

// errorText must not be null, since every failure writes to it.
bool ReadStoredPicture(const QString &path, StoredPicture *out, QString *errorText)
{
    const QFileInfo info(path);
    // Checked before opening, so an oversized file is refused with its size in the message. A
    // missing file falls through to the open error.
    if (info.exists() && info.size() > StoredPictureMaxFileBytes) {
        *errorText = QStringLiteral("Il file è troppo grande (%1 MB): il massimo è %2 MB.")
                         .arg(info.size() / (1024 * 1024))
                         .arg(StoredPictureMaxFileBytes / (1024 * 1024));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText =
            QStringLiteral("Impossibile aprire il file \"%1\" (%2).").arg(path, file.errorString());
        return false;
    }
    // Read at most one byte past the limit, in case the file grew after the check.
    const QByteArray bytes = file.read(StoredPictureMaxFileBytes + 1);
    if (bytes.size() > StoredPictureMaxFileBytes) {
        *errorText = QStringLiteral("Il file è troppo grande: il massimo è %1 MB.")
                         .arg(StoredPictureMaxFileBytes / (1024 * 1024));
        return false;
    }
    return StoredPictureFromBytes(bytes, out, errorText);
}

bool StoredPictureFromBytes(const QByteArray &bytes, StoredPicture *out, QString *errorText)
{
    // Repeated here for callers that pass bytes directly.
    if (bytes.size() > StoredPictureMaxFileBytes) {
        *errorText = QStringLiteral("Il file è troppo grande: il massimo è %1 MB.")
                         .arg(StoredPictureMaxFileBytes / (1024 * 1024));
        return false;
    }
    if (looksLikeJpeg(bytes)) {
        QSize size;
        // Check-only: nothing is decoded into an image, and the bytes are stored exactly as they
        // came. An oversized header gets the size sentence. Anything else, including a header so
        // damaged that size stays invalid, gets the damage sentence.
        if (!decodeJpeg(bytes, &size, nullptr)) {
            *errorText =
                size.isValid() && !withinBounds(size) ? tooLargeText(size) : unreadableText();
            return false;
        }
        *out = {bytes, size};
        return true;
    }
    const bool png = looksLikePng(bytes);
    QSize declared;
    // The BMP test runs on every non-JPEG input and passes anything not starting with BM.
    if ((png && !pngChunksIntact(bytes, &declared)) || !bmpComplete(bytes)) {
        *errorText = unreadableText();
        return false;
    }
    // The PNG header size is checked before Qt decodes anything.
    if (declared.isValid() && !withinBounds(declared)) {
        *errorText = tooLargeText(declared);
        return false;
    }
    // declared is overwritten with Qt's own reading of the header, which also covers formats other
    // than PNG.
    const QImage image = readWithQt(bytes, &declared);
    if (declared.isValid() && !withinBounds(declared)) {
        *errorText = tooLargeText(declared);
        return false;
    }
    // A decoded size that differs from the declared one points to damage that Qt did not report.
    if (image.isNull() || (declared.isValid() && image.size() != declared)) {
        *errorText = unreadableText();
        return false;
    }
    // Covers formats whose header gave no size.
    if (!withinBounds(image.size())) {
        *errorText = tooLargeText(image.size());
        return false;
    }
    // A PNG keeps its own bytes, whose chunks were verified above.
    if (png) {
        *out = {bytes, image.size()};
        return true;
    }
    *out = StoredPictureFromImage(image);
    // Other formats are re-encoded as PNG. An encoding failure leaves empty bytes and is reported
    // as unreadable.
    if (out->isNull()) {
        *errorText = unreadableText();
        return false;
    }
    return true;
}

StoredPicture StoredPictureFromImage(const QImage &image)
{
    if (image.isNull())
        return {};
    return {encode(image, "png", -1), image.size()};
}

QSize StoredPictureSize(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Only the header is parsed and no size limit is applied, so an oversized picture still
    // reports its size.
    if (looksLikeJpeg(bytes)) {
        auto job = std::make_unique<JpegDecode>();
        JpegDecode *const j = job.get();
        j->info.err = jpeg_std_error(&j->errors.mgr);
        j->errors.mgr.error_exit = jpegFail;
        j->errors.mgr.emit_message = jpegMessage;
        // Same setjmp arrangement as decodeJpeg: a fatal header error returns an invalid size.
        if (setjmp(j->errors.jump)) {
            jpeg_destroy_decompress(&j->info);
            return {};
        }
        jpeg_create_decompress(&j->info);
        jpeg_mem_src(&j->info,
                     reinterpret_cast<const unsigned char *>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&j->info, TRUE);
        const QSize size(int(j->info.image_width), int(j->info.image_height));
        jpeg_destroy_decompress(&j->info);
        return size;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Qt reads only the header; the size is invalid when no format recognises the data.
    return QImageReader(&buffer).size();
}

QImage DecodeStoredPicture(const QByteArray &bytes, QSize atLeast)
{
    // Formats without scaled decoding are decoded whole; empty bytes give a null image there.
    if (!looksLikeJpeg(bytes))
        return DecodeStoredPicture(bytes);
    QImage image;
    if (!decodeJpeg(bytes, nullptr, &image, atLeast))
        return {};
    return image;
}

QImage DecodeStoredPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    QImage image;
    if (looksLikeJpeg(bytes)) {
        if (!decodeJpeg(bytes, nullptr, &image))
            return {};
        return image;
    }
    return readWithQt(bytes, nullptr);
}

StoredPicture ReducedCopy(const StoredPicture &cover, int longestSide)
{
    if (cover.isNull())
        return {};
    // A stored size is trusted. Without one, the picture is decoded just to measure it.
    const QSize size = cover.size.isValid() ? cover.size : DecodeStoredPicture(cover.bytes).size();
    const int longer = qMax(size.width(), size.height());
    if (longer <= longestSide)
        return cover;
    const QImage image = DecodeStoredPicture(cover.bytes);
    if (image.isNull())
        return {};
    // Scales the longer side to exactly longestSide: 4000 x 3000 at 907 gives a factor of 0.22675
    // and a size of 907 x 680.
    const double factor = double(longestSide) / qMax(image.width(), image.height());
    // qMax keeps a side of 1 pixel where rounding gives 0: 30000 x 10 at 907 becomes 907 x 1.
    const QSize target(qMax(1, qRound(image.width() * factor)),
                       qMax(1, qRound(image.height() * factor)));
    // The target already keeps the proportions, so ignoring the aspect ratio only avoids a second
    // rounding.
    const QImage reduced = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A photograph stays a JPEG: as PNG its copy would be several times larger.
    if (looksLikeJpeg(cover.bytes) && !reduced.hasAlphaChannel()) {
        // If the JPEG writer fails, the PNG path below still produces a copy.
        const QByteArray jpeg = encode(reduced, "jpg", ReducedJpegQuality);
        if (!jpeg.isEmpty())
            return {jpeg, reduced.size()};
    }
    return StoredPictureFromImage(reduced);
}

} // namespace qv
