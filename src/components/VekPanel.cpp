/*
 * Paints a framed area: paintEvent fills a two-colour gradient (or, when transparent, nothing or a
 * chosen control's window colour), draws the border inwards and then draws the caption that
 * PaintedCaption returns. Every setter stores its value and calls update(), so a change shows on
 * the next paint. With auto-size on, FitCaption first shrinks the font and then cuts the text to
 * the width, or to the height for a vertical caption.
 */
#include "VekPanel.h"

#include <QFontMetrics>
#include <QPainter>

#include <Style.h>

namespace qv {

TVEKPanel::TVEKPanel(QWidget *parent)
    : QFrame(parent)
    , m_color(palette().color(QPalette::Window))
    , m_colorTo(palette().color(QPalette::Window))
{
    setFrameShape(QFrame::NoFrame);
    setFont(MsSansSerifFont(8));
}

void TVEKPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TVEKPanel::SetColorTo(const QColor &color)
{
    m_colorTo = color;
    update();
}

void TVEKPanel::SetGradientFX(GradientKind kind)
{
    m_gradient = kind;
    update();
}

void TVEKPanel::SetBorderWidth(int width)
{
    // A negative width becomes 0, which draws no border.
    m_borderWidth = qMax(0, width);
    update();
}

void TVEKPanel::SetBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void TVEKPanel::SetCaptionAlignment(Qt::Alignment alignment)
{
    // Only the horizontal bits are kept; the caption's vertical place comes from the layout.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TVEKPanel::SetCaptionLayOut(Layout layout)
{
    m_layout = layout;
    update();
}

void TVEKPanel::SetCaptionVertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

void TVEKPanel::SetCaptionAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    update();
}

void TVEKPanel::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

void TVEKPanel::SetTransparentFromControl(QWidget *control)
{
    m_transparentFrom = control;
    update();
}

void TVEKPanel::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

TVEKPanel::FittedCaption TVEKPanel::FitCaption(const QString &text, QFont font, int available)
{
    auto tooLong = [&](const QString &t) {
        // A caption fits when its advance plus 8 pixels of margin stays within available: with 50
        // pixels, text up to 42 pixels wide passes.
        return available < QFontMetrics(font).horizontalAdvance(t) + 8;
    };
    // The font shrinks one point at a time and stops at 7; a pixel-sized font reports -1 and is
    // never shrunk.
    while (tooLong(text) && font.pointSize() > 7)
        font.setPointSize(font.pointSize() - 1);
    QString shown = text;
    QString body = text;
    // After that, characters are dropped from the end one at a time and "..." is appended,
    // measured with the shrunk font.
    while (tooLong(shown) && body.size() > 1) {
        body.chop(1);
        shown = body + QStringLiteral("...");
    }
    // A caption worn down to one character says nothing: leave the panel plain.
    if (body.size() <= 1 && shown != text)
        shown.clear();
    return {shown, font};
}

TVEKPanel::FittedCaption TVEKPanel::PaintedCaption() const
{
    if (!m_autoSize)
        return {m_caption, font()};
    return FitCaption(m_caption, font(), m_vertical ? height() : width());
}

void TVEKPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_transparent) {
        // Children are drawn over their parent already; a chosen control lends its colour.
        if (m_transparentFrom)
            painter.fillRect(rect(), m_transparentFrom->palette().color(QPalette::Window));
    } else {
        PaintGradient(painter, rect(), m_color, m_colorTo, m_gradient);
        painter.setPen(m_borderColor);
        // Each pass draws a one-pixel rectangle one step further in, and the extra -1 keeps the
        // outline inside the widget. A width of 3 draws insets 0, 1 and 2.
        for (int i = 0; i < m_borderWidth; ++i)
            painter.drawRect(rect().adjusted(i, i, -i - 1, -i - 1));
    }

    const FittedCaption caption = PaintedCaption();
    if (caption.text.isEmpty())
        return;
    painter.setFont(caption.font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(caption.font);
    // Gap between the border and the text: 1 pixel when transparent, 2 otherwise.
    const int m = m_transparent ? 1 : 2;
    const int b = m_borderWidth;
    // A vertical caption is laid out in a turned coordinate system: along it runs the
    // panel's height from the bottom edge upwards, across it the width from the left.
    const int along = m_vertical ? height() : width();
    const int across = m_vertical ? width() : height();
    if (m_vertical) {
        painter.translate(0, height());
        // After this turn, x runs up the panel from its bottom edge, so the text reads from bottom
        // to top.
        painter.rotate(-90);
    }
    const int textWidth = metrics.horizontalAdvance(caption.text);
    const int textHeight = metrics.height();
    // Centred by default: along 200 and text 60 give x = 70. Right alignment leaves twice the
    // margin at the far edge.
    int x = (along - textWidth) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = b + m;
    else if (m_alignment & Qt::AlignRight)
        x = along - b - 2 * m - textWidth;
    int y = (across - textHeight) / 2;
    if (m_layout == Layout::Top)
        y = b + m;
    else if (m_layout == Layout::Bottom)
        y = across - b - m - textHeight;
    // drawText takes a baseline, so the ascent is added to the top y.
    painter.drawText(QPoint(x, y + metrics.ascent()), caption.text);
}

} // namespace qv
