#pragma once

// Photo-like pictures for the document benchmarks: soft shapes and gradients with
// sensor-like noise, 1200 x 900, so that a JPEG of one is about as large as a catalogue
// photograph (about 220 KB). Each index gives its own picture, the same on every run.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cmath>

namespace qv::bench {

inline QByteArray PhotoLikeJpeg(int i)
{
    QImage img(1200, 900, QImage::Format_RGB32);
    quint32 seed = 2166136261u ^ quint32(i * 7919);
    for (int y = 0; y < img.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 28) - 8;
            const double wave = std::sin((x + i * 17) / 37.0) * std::cos((y - i * 11) / 23.0);
            const int base = int(110 + 70 * wave);
            line[x] = qRgb(qBound(0, base + (x + i * 13) % 90 + n, 255),
                           qBound(0, base + (y * 2 + i * 29) % 70 + n, 255),
                           qBound(0, base / 2 + ((x / 9) ^ (y / 7)) % 100 + n, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace qv::bench
