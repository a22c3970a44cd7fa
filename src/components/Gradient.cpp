/*
 * Converts stored colour integers to QColor and paints colour gradients. GradientColorAt gives the
 * interpolated colour for step index of count. PaintGradient maps each pixel of a rectangle to
 * such a step according to the kind, then draws the image.
 */
#include "Gradient.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

QColor ColorFromBGR(quint32 bbggrr)
{
    // The low byte is red and the third byte blue, so 0x0000FF gives pure red.
    return QColor(int(bbggrr & 0xFF), int((bbggrr >> 8) & 0xFF), int((bbggrr >> 16) & 0xFF));
}

static int Mix(int a, int b, int index, int last)
{
    // Rounds to nearest. From 0 to 255 at index 1 of last 2, 127.5 becomes 128.
    return a + int(std::lround(double(b - a) * index / last));
}

QColor GradientColorAt(const QColor &from, const QColor &to, int index, int count)
{
    // Palette and named colours may carry alpha or another colour model: plain RGB only.
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // Both ends return exact colours with no interpolation, and a count of 0 or 1 always gives
    // `from`.
    if (count <= 1 || index <= 0)
        return QColor(a.red(), a.green(), a.blue());
    const int last = count - 1;
    if (index >= last)
        return QColor(b.red(), b.green(), b.blue());
    return QColor(Mix(a.red(), b.red(), index, last),
                  Mix(a.green(), b.green(), index, last),
                  Mix(a.blue(), b.blue(), index, last));
}

void PaintGradient(
    QPainter &painter, const QRect &rect, const QColor &from, const QColor &to, GradientKind kind)
{
    if (rect.isEmpty())
        return;
    const int w = rect.width();
    const int h = rect.height();
    // RGB32 has 32 bits per pixel, so each scan line can be filled as QRgb values directly.
    QImage image(w, h, QImage::Format_RGB32);
    switch (kind) {
    case GradientKind::Horizontal:
        for (int x = 0; x < w; ++x) {
            const QRgb c = GradientColorAt(from, to, x, w).rgb();
            for (int y = 0; y < h; ++y)
                image.setPixel(x, y, c);
        }
        break;
    case GradientKind::Vertical:
        for (int y = 0; y < h; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(image.scanLine(y)),
                        w,
                        GradientColorAt(from, to, y, h).rgb());
        break;
    case GradientKind::Diagonal: {
        // x + y runs from 0 to w + h - 2, so the bottom-right pixel gets exactly `to`.
        const int count = w + h - 1;
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = GradientColorAt(from, to, x + y, count).rgb();
        }
        break;
    }
    case GradientKind::Rectangle: {
        const int count = (std::min(w, h) + 1) / 2;
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The ring is the distance to the nearest edge. For a 5 by 3 rectangle, count is 2
                // and the middle row's inner pixels reach ring 1, the `to` colour.
                const int ring = std::min({x, y, w - 1 - x, h - 1 - y});
                line[x] = GradientColorAt(from, to, ring, count).rgb();
            }
        }
        break;
    }
    case GradientKind::Ellipse: {
        // Distance from the centre normalised so the inscribed ellipse is 1: outside it the
        // start colour, at the centre the end colour.
        const double cx = (w - 1) / 2.0;
        const double cy = (h - 1) / 2.0;
        const double rx = std::max(w / 2.0, 0.5);
        const double ry = std::max(h / 2.0, 0.5);
        const int count = std::max(1, std::max(w, h) / 2);
        for (int y = 0; y < h; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const double dx = (x - cx) / rx;
                const double dy = (y - cy) / ry;
                const double d = std::min(1.0, std::sqrt(dx * dx + dy * dy));
                // d is clamped to 1, so corners outside the ellipse get step 0. A pixel halfway to
                // the edge, d 0.5 with count 5, gets step 2.
                const int step = int((1.0 - d) * (count - 1) + 0.5);
                line[x] = GradientColorAt(from, to, step, count).rgb();
            }
        }
        break;
    }
    }
    painter.drawImage(rect.topLeft(), image);
}

} // namespace qv
