/*
 * Draws the small 24 by 24 pixmaps that the price-list grid, legend and menus pick by
 * PriceListPicture index. PriceListPictures builds the whole list on its first call by running
 * drawPicture for each index from PicUsatoInPreventivi to PicQuantitaInvariate, so a picture's
 * list position equals its enum value. drawCard and drawNumber are shared helpers for the card
 * pictures and the glyph pictures.
 */
#include "PriceListPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace qv {

namespace {

const QColor accent(55, 110, 161);
const QColor highlight(92, 191, 217);

// Draws a three-row, two-column card in the caller's pen. When filled, the two lower right-hand
// cells get the highlight colour without an outline, so that is the only difference between the
// filled and empty cards.
void drawCard(QPainter &p, bool filled)
{
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 4.5, 17, 15));
    p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
    p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 19.5));
    if (filled) {
        p.setBrush(highlight);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(11, 10, 9, 4));
        p.drawRect(QRectF(11, 15, 9, 4));
    }
}

// Centres the text across the whole 24-pixel square in a bold 13-pixel font, leaving that font and
// pen on the painter.
void drawNumber(QPainter &p, const QString &text, const QColor &colour)
{
    QFont font = p.font();
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, text);
}

// Every picture starts transparent, with an antialiased 1.5-pixel accent pen. An index without a
// case returns a blank pixmap.
QPixmap drawPicture(int index)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(accent, 1.5));
    switch (index) {
    case PicUsatoInPreventivi: // a document with a tick
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 13, 19));
        p.setPen(QPen(QColor(0, 140, 0), 2.5));
        p.drawLine(QPointF(8, 12), QPointF(11, 16));
        p.drawLine(QPointF(11, 16), QPointF(17, 7));
        break;
    case PicSchedeValorizzate:
        drawCard(p, true);
        break;
    case PicSchedeNonValorizzate:
        drawCard(p, false);
        break;
    case PicInformazioni:
        p.setBrush(accent);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(12, 10), QPointF(12, 17));
        p.drawPoint(QPointF(12, 6.5));
        break;
    case PicNodoProdotto: // a box
        p.setBrush(QColor(0x5C, 0xBF, 0xD9));
        p.drawRect(QRectF(4.5, 7.5, 15, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(8.5, 3.5));
        p.drawLine(QPointF(19.5, 7.5), QPointF(15.5, 3.5));
        p.drawLine(QPointF(8.5, 3.5), QPointF(15.5, 3.5));
        break;
    case PicNodoParagrafo:
        drawNumber(p, QStringLiteral("¶"), Qt::blue);
        break;
    case PicNodoSottoparagrafo:
        drawNumber(p, QStringLiteral("§"), accent);
        break;
    case PicQuantitaVariate:
    case PicQuantitaInvariate: {
        // Both quantity pictures share the rounded frame. The varied one is highlight-filled with
        // a white glyph, and the unvaried one is white with an accent glyph.
        p.setBrush(index == PicQuantitaVariate ? highlight : QColor(Qt::white));
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 3, 3);
        drawNumber(p, QStringLiteral("N°"), index == PicQuantitaVariate ? Qt::white : accent);
        break;
    }
    default:
        break;
    }
    return pixmap;
}

} // namespace

const QList<QPixmap> &PriceListPictures()
{
    // Built once, on the first call, and then returned by reference. The loop relies on the enum
    // values being consecutive.
    static const QList<QPixmap> pictures = [] {
        QList<QPixmap> list;
        for (int i = PicUsatoInPreventivi; i <= PicQuantitaInvariate; ++i)
            list << drawPicture(i);
        return list;
    }();
    return pictures;
}

} // namespace qv
