#include "PictureView.h"

#include <QPainter>

namespace qv {

TPictureView::TPictureView(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TPictureView::SetPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TPictureView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    const QRect area = contentsRect().adjusted(2, 2, -2, -2);
    if (area.isEmpty())
        return;
    QSize shown = m_picture.size();
    if (shown.width() > area.width() || shown.height() > area.height())
        shown.scale(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - shown.width()) / 2,
                       area.y() + (area.height() - shown.height()) / 2,
                       shown.width(),
                       shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

} // namespace qv
