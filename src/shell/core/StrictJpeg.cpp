/*
 * Drives libjpeg directly for decoding and encoding. The library's fatal errors become a longjmp
 * back to the calling function, and every warning is counted, so a truncated or damaged JPEG fails
 * with the library's own text instead of yielding a partly grey image. ReadJpegHeader and
 * DecodeJpeg both go through the one decodeJpeg routine, the first stopping after the header.
 * EncodeJpeg writes Grayscale8 or RGB888 rows into a memory buffer that the library allocates.
 */
#include "StrictJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace qv {

namespace {

// mgr must stay first, because the library's err pointer is cast back to the whole struct.
struct JpegErrors
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    // Holds the text of the fatal error or of the first warning; later warnings only raise the
    // count.
    char message[JMSG_LENGTH_MAX] = {};
    int warnings = 0;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    // The text is formatted before the jump, while the library state still holds the error.
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace output
    auto *errors = reinterpret_cast<JpegErrors *>(info->err);
    // Post-increment, so the text is captured only for the first warning.
    if (errors->warnings++ == 0)
        info->err->format_message(info, errors->message);
}

// All state lives on the heap behind one pointer that does not change after setjmp.
struct JpegDecode
{
    jpeg_decompress_struct info{};
    JpegErrors errors;
    QImage image;
    QByteArray row;
};

// Decodes at scale/8 of the full size. image null: the data are only checked, as fast as
// the library allows (every coefficient is still read, so damage is found).
bool decodeJpeg(const QByteArray &bytes,
                int scale,
                JpegHeader *header,
                bool headerOnly,
                QImage *image,
                QString *errorText)
{
    // The unique_ptr lives in the frame that setjmp returns to, so the state is freed even after a
    // longjmp.
    auto job = std::make_unique<JpegDecode>();
    JpegDecode *const j = job.get();
    j->info.err = jpeg_std_error(&j->errors.mgr);
    j->errors.mgr.error_exit = jpegFail;
    j->errors.mgr.emit_message = jpegMessage;
    // Reached only through jpegFail. errorText must not be null on any path that can fail.
    if (setjmp(j->errors.jump)) {
        jpeg_destroy_decompress(&j->info);
        *errorText = QString::fromLocal8Bit(j->errors.message);
        return false;
    }
    jpeg_create_decompress(&j->info);
    jpeg_mem_src(&j->info,
                 reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    // Errors in the header also arrive through jpegFail, so ReadJpegHeader reports damage in the
    // header itself.
    jpeg_read_header(&j->info, TRUE);
    if (header) {
        header->width = int(j->info.image_width);
        header->height = int(j->info.image_height);
        header->components = j->info.num_components;
        header->greyscale = j->info.jpeg_color_space == JCS_GRAYSCALE;
        header->ycbcr = j->info.jpeg_color_space == JCS_YCbCr;
        header->precision = j->info.data_precision;
        header->arithmetic = j->info.arith_code;
        header->adobe = j->info.saw_Adobe_marker;
    }
    // Stops before any decompression, so damage beyond the header goes unnoticed on this path.
    if (headerOnly) {
        jpeg_destroy_decompress(&j->info);
        return true;
    }
    const bool cmyk = j->info.jpeg_color_space == JCS_CMYK || j->info.jpeg_color_space == JCS_YCCK;
    const bool adobe = j->info.saw_Adobe_marker;
    j->info.out_color_space = cmyk                          ? JCS_CMYK
                              : j->info.num_components == 1 ? JCS_GRAYSCALE
                                                            : JCS_RGB;
    // scale counts eighths and is clamped to 1 to 8: 4 decodes at half size, 0 or less at one
    // eighth, 8 or more at full size.
    j->info.scale_num = unsigned(qBound(1, scale, 8));
    j->info.scale_denom = 8;
    // When only checking, the fastest settings are used, since the pixels are thrown away.
    if (!image) {
        j->info.dct_method = JDCT_IFAST;
        j->info.do_fancy_upsampling = FALSE;
        j->info.do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(&j->info);
    const int w = int(j->info.output_width);
    const int h = int(j->info.output_height);
    const int comps = j->info.output_components;
    j->row.resize(qsizetype(w) * comps);
    if (image) {
        j->image = QImage(w,
                          h,
                          comps == 1   ? QImage::Format_Grayscale8
                          : comps == 3 ? QImage::Format_RGB888
                                       : QImage::Format_RGB32);
        // Only a failed allocation leaves the QImage null here.
        if (j->image.isNull()) {
            jpeg_destroy_decompress(&j->info);
            *errorText = QStringLiteral("memoria insufficiente");
            return false;
        }
    }
    while (j->info.output_scanline < j->info.output_height) {
        const int y = int(j->info.output_scanline);
        // Grey and RGB rows go straight into the image; CMYK rows and check-only rows go through
        // the scratch row.
        JSAMPROW row =
            image && !cmyk ? j->image.scanLine(y) : reinterpret_cast<JSAMPROW>(j->row.data());
        jpeg_read_scanlines(&j->info, &row, 1);
        if (image && cmyk) {
            // Adobe writes CMYK inverted.
            QRgb *out = reinterpret_cast<QRgb *>(j->image.scanLine(y));
            const uchar *in = row;
            for (int x = 0; x < w; ++x, in += 4) {
                // Each channel is multiplied by the black level over 255. Values without the Adobe
                // marker are flipped first: c = 0 with k = 0 becomes red 255.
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
    jpeg_finish_decompress(&j->info);
    const int warnings = j->errors.warnings;
    jpeg_destroy_decompress(&j->info);
    // Any warning fails the decode, with the first warning's text.
    if (warnings > 0) {
        *errorText = QString::fromLocal8Bit(j->errors.message);
        return false;
    }
    if (image)
        *image = std::move(j->image);
    return true;
}

struct JpegEncode
{
    jpeg_compress_struct info{};
    JpegErrors errors;
    // Allocated and grown by the library through jpeg_mem_dest, and released with std::free on
    // both the success and the failure path.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

// image: Grayscale8 or RGB888.
} // namespace

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    auto job = std::make_unique<JpegEncode>();
    JpegEncode *const j = job.get();
    j->info.err = jpeg_std_error(&j->errors.mgr);
    j->errors.mgr.error_exit = jpegFail;
    j->errors.mgr.emit_message = jpegMessage;
    if (setjmp(j->errors.jump)) {
        jpeg_destroy_compress(&j->info);
        std::free(j->buffer);
        return {};
    }
    jpeg_create_compress(&j->info);
    jpeg_mem_dest(&j->info, &j->buffer, &j->size);
    // Every format other than Grayscale8 is handed over as 3-component RGB rows, so the caller
    // must convert to RGB888 first.
    const bool grey = image.format() == QImage::Format_Grayscale8;
    j->info.image_width = JDIMENSION(image.width());
    j->info.image_height = JDIMENSION(image.height());
    j->info.input_components = grey ? 1 : 3;
    j->info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&j->info);
    // TRUE keeps the quantisation tables within baseline limits.
    jpeg_set_quality(&j->info, quality, TRUE);
    jpeg_start_compress(&j->info, TRUE);
    while (j->info.next_scanline < j->info.image_height) {
        // Rows are passed straight from the image. The library only reads them, and the const_cast
        // satisfies its non-const row type.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(j->info.next_scanline)));
        jpeg_write_scanlines(&j->info, &row, 1);
    }
    jpeg_finish_compress(&j->info);
    // Copied out before the library's buffer is freed.
    QByteArray out(reinterpret_cast<const char *>(j->buffer), qsizetype(j->size));
    jpeg_destroy_compress(&j->info);
    std::free(j->buffer);
    return out;
}

bool LooksLikeJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 &&
           uchar(bytes[2]) == 0xFF;
}

bool ReadJpegHeader(const QByteArray &bytes, JpegHeader *header, QString *errorText)
{
    // scale is ignored, since only the header is read.
    return decodeJpeg(bytes, 8, header, true, nullptr, errorText);
}

bool DecodeJpeg(const QByteArray &bytes, int scale, QImage *image, QString *errorText)
{
    return decodeJpeg(bytes, scale, nullptr, false, image, errorText);
}

} // namespace qv
