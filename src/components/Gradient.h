#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace qv {

// Colours stored by the settings and forms as a Windows-style 0x00BBGGRR integer.
QColor ColorFromBGR(quint32 bbggrr);

enum class GradientKind {
    Horizontal, // left to right
    Vertical,   // top to bottom
    Diagonal,   // top-left corner to bottom-right corner
    Rectangle,  // outer edge to the centre, in nested rectangles
    Ellipse,    // outer edge to the centre, in nested ellipses
};

// Colour of line `index` out of `count` lines: exact `from` at 0 and exact `to` at count - 1.
QColor GradientColorAt(const QColor &from, const QColor &to, int index, int count);

// Fills `rect` line by line, interpolating red, green and blue separately. The fill is built
// off screen and copied in one step so a repaint never shows it half drawn.
void PaintGradient(
    QPainter &painter, const QRect &rect, const QColor &from, const QColor &to, GradientKind kind);

} // namespace qv
