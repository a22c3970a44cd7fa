/*
 * Paints a QMenu by hand when the look is enhanced: a flat fill, an optional vertical side bar
 * with a gradient and an upward-reading caption, then each visible entry with its own gradient,
 * picture, text and sub-menu arrow. The constructor reserves the bar's width as a left contents
 * margin, so the base class lays the entries out beside the bar. The caption is fitted to the menu
 * height on the first paint after each show, because showEvent clears m_fitted and the final
 * height is only known by then. Sub-popups share the look but never get a bar.
 */
#include "GridPopup.h"

#include "Gradient.h"

#include <QAction>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionMenuItem>

namespace qv {

GridPopup::GridPopup(const GridPopupLook &look, bool withSideBar, QWidget *parent)
    : QMenu(parent)
    , m_look(look)
    , m_withSideBar(withSideBar)
    , m_barFont(look.sideBarFont)
{
    if (m_withSideBar && m_look.enhanced) {
        const QString caption = m_look.sideBarCaption;
        // A caption of one character (or none) leaves a plain bar.
        m_barWidth = caption.size() <= 1 ? 20 : QFontMetrics(m_barFont).height() + 4;
        // Without this margin the base class would lay entries out under the bar; without a bar or
        // when not enhanced m_barWidth stays 0.
        setContentsMargins(m_barWidth, 0, 0, 0);
    }
}

GridPopup *GridPopup::addSubPopup(const QString &title, const QString &name)
{
    // Parented to this menu, so Qt deletes it along with this menu.
    auto *sub = new GridPopup(m_look, false, this);
    sub->setTitle(title);
    sub->setObjectName(name);
    // Both the menu and its action carry the name, so either can be looked up by objectName.
    sub->menuAction()->setObjectName(name);
    addMenu(sub);
    return sub;
}

void GridPopup::showEvent(QShowEvent *event)
{
    // Entries may have changed since the last show, so the caption is refitted at the next paint.
    m_fitted = false;
    QMenu::showEvent(event);
}

void GridPopup::fitSideBar()
{
    m_fitted = true;
    m_barFont = m_look.sideBarFont;
    QString caption = m_look.sideBarCaption;
    const int menuHeight = height();
    int size = m_barFont.pointSize() > 0 ? m_barFont.pointSize() : 10;
    // Shrinks one point at a time until caption plus 8 fits the height or 7 points is reached;
    // e.g. height 100 with a caption 110 wide at 10 points tries 9, 8, then stops at 7 whatever
    // the width. A font with no point size starts from 10.
    while (menuHeight < QFontMetrics(m_barFont).horizontalAdvance(caption) + 8 && size > 7) {
        --size;
        m_barFont.setPointSize(size);
    }
    QString base = caption;
    // Then drops characters from the end and appends "...", keeping at least one character of the
    // original.
    while (QFontMetrics(m_barFont).horizontalAdvance(caption) + 8 > menuHeight && base.size() > 1) {
        base.chop(1);
        caption = base + QStringLiteral("...");
    }
    // A caption cut down to one character, or one of one character or none from the start, is not
    // drawn at all.
    if (base.size() <= 1)
        caption.clear();
    m_fittedCaption = caption;
}

void GridPopup::paintSideBar(QPainter &painter)
{
    if (!m_fitted)
        fitSideBar();
    const QRect bar(0, 0, m_barWidth, height());
    PaintGradient(painter, bar, m_look.sideBarColor, m_look.sideBarColorTo, GradientKind::Vertical);
    if (m_fittedCaption.isEmpty())
        return;
    painter.save();
    painter.setFont(m_barFont);
    painter.setPen(m_look.sideBarFontColor);
    // Reads upwards, 2 pixels from the left and 6 above the bottom.
    painter.translate(2, height() - 6);
    painter.rotate(-90);
    // A y of one ascent puts the glyph tops on the translated origin's line, i.e. 2 pixels in from
    // the menu's left edge.
    painter.drawText(QPoint(0, QFontMetrics(m_barFont).ascent()), m_fittedCaption);
    painter.restore();
}

void GridPopup::paintEvent(QPaintEvent *event)
{
    // Not enhanced: the style draws everything and no side bar is painted.
    if (!m_look.enhanced) {
        QMenu::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // Fills the whole widget, margins and gaps between entries included, before bar and entries go
    // over it.
    painter.fillRect(rect(), m_look.backGroundColorTo);
    if (m_withSideBar)
        paintSideBar(painter);
    // Visible entries with their rectangles; a separator the style gives no height takes
    // the gap between its neighbours.
    QList<QPair<QAction *, QRect>> entries;
    // Invisible actions are left out so a separator's neighbours are the visible entries around
    // it.
    for (QAction *action : actions()) {
        if (action->isVisible())
            entries.append({action, actionGeometry(action)});
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QAction *action = entries[i].first;
        QRect r = entries[i].second;
        if (action->isSeparator()) {
            const int top = i > 0 ? entries[i - 1].second.bottom() + 1 : contentsRect().top();
            const int bottom =
                i + 1 < entries.size() ? entries[i + 1].second.top() - 1 : contentsRect().bottom();
            // Example: previous entry ends at 40, next starts at 47, so a flat separator becomes
            // rows 41 to 46 across the contents width, and its lines land at 43 and 44.
            if (r.height() < 3 && bottom > top)
                r = QRect(contentsRect().left(), top, contentsRect().width(), bottom - top + 1);
            // Etched line over the entry's own background.
            PaintGradient(painter,
                          r,
                          m_look.backGroundColor,
                          m_look.backGroundColorTo,
                          GradientKind::Horizontal);
            const int y = r.top() + std::max(1, r.height() / 2 - 1);
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(r.left() + 4, y, r.right() - 4, y);
            painter.setPen(Qt::white);
            painter.drawLine(r.left() + 4, y + 1, r.right() - 4, y + 1);
            continue;
        }
        // Entries outside the area being repainted are skipped.
        if (r.isEmpty() || !event->rect().intersects(r))
            continue;
        // A disabled entry under the mouse is painted as not highlighted.
        const bool selected = action == activeAction() && action->isEnabled();
        PaintGradient(painter,
                      r,
                      selected ? m_look.selBackColor : m_look.backGroundColor,
                      selected ? m_look.selBackColorTo : m_look.backGroundColorTo,
                      GradientKind::Horizontal);
        int textLeft = r.left() + 6;
        const QIcon icon = action->icon();
        if (!icon.isNull()) {
            const QList<QSize> sizes = icon.availableSizes();
            // An icon reporting no sizes is drawn at 16 by 16.
            const QSize size = sizes.isEmpty() ? QSize(16, 16) : sizes.front();
            const QPixmap picture = icon.pixmap(size);
            const bool right = action->property(PictureRightProperty).toBool();
            // A right-hand picture leaves the text at left + 6; a left one pushes it past the
            // picture, e.g. to left + 28 for 16 pixels.
            const int x = right ? r.right() - 6 - size.width() : r.left() + 6;
            painter.drawPixmap(x, r.top() + 2, picture);
            if (!right)
                textLeft = r.left() + size.width() + 12;
        }
        // Text colour: the action's property, else black; highlighting overrides it and being
        // disabled overrides both.
        QColor color = action->property(FontColorProperty).value<QColor>();
        if (!color.isValid())
            color = Qt::black;
        if (selected)
            color = m_look.selForeColor;
        if (!action->isEnabled())
            color = palette().color(QPalette::Disabled, QPalette::Text);
        painter.setFont(action->font());
        painter.setPen(color);
        // The right 14 pixels stay free for the sub-menu arrow.
        const QRect textRect(textLeft, r.top(), r.right() - textLeft - 14, r.height());
        painter.drawText(textRect,
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine |
                             Qt::TextShowMnemonic,
                         action->text());
        if (action->menu()) {
            // Sub-menu arrow.
            const int cy = r.center().y();
            const int x = r.right() - 8;
            // A right-pointing triangle 4 pixels wide and 8 high, its tip 7 pixels in from the
            // right edge.
            const QPolygon arrow({QPoint(x - 3, cy - 4), QPoint(x + 1, cy), QPoint(x - 3, cy + 4)});
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(arrow);
            painter.setBrush(Qt::NoBrush);
        }
    }
}

} // namespace qv
