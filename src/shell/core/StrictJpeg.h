#pragma once

// JPEG read and written through libjpeg itself. Qt's reader only prints the library's
// warnings and hands back a half-grey picture for a truncated file; here any warning counts
// as damage, so a stored picture and a printed one are refused alike.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace qv {

struct JpegHeader
{
    int width = 0;
    int height = 0;
    int components = 0;
    bool greyscale = false; // the stored colour space
    bool ycbcr = false;
    int precision = 8;
    bool arithmetic = false;
    bool adobe = false;
};

bool LooksLikeJpeg(const QByteArray &bytes);
// Reads the header only; false with the library's message when even that is damaged.
bool ReadJpegHeader(const QByteArray &bytes, JpegHeader *header, QString *errorText);
// Decodes at scale/8 of the full size into Grayscale8, RGB888 or RGB32 (CMYK converted).
// image null: the data are only checked, as fast as the library allows (every coefficient
// is still read, so damage anywhere shows).
bool DecodeJpeg(const QByteArray &bytes, int scale, QImage *image, QString *errorText);
// image: Grayscale8 or RGB888; empty when the library fails.
QByteArray EncodeJpeg(const QImage &image, int quality);

} // namespace qv
