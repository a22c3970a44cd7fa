/*
 * Shows a RenderedDocument one page at a time inside a scroll area. setDocument resets the view
 * and asks for page 0. requestPage stores the wanted page in m_pending, and settleRequest either
 * shows it or keeps the zero-interval timer calling layoutStep until that page exists or the
 * document is final. The PageCanvas child paints whatever renderedPage returns; that image is
 * drawn once per page index and pixel size, then cached. Zoom and resizing change only the scale
 * and the canvas size, and the image follows on the next paint.
 */
#include "VEKViewReport.h"

#include "VEKCrystalReport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <Report.h>
#include <climits>

namespace qv {

namespace {
// Grey edge around the page, in pixels.
constexpr int PageEdge = 8;
} // namespace

// The scroll area's widget. updateCanvasSize sets its size, and that size decides whether the page
// scrolls. It reads the viewer's private m_zoom and renderedPage, which needs the friend
// declaration.
class TVEKViewReport::PageCanvas : public QWidget
{
public:
    explicit PageCanvas(TVEKViewReport *viewer)
        : QWidget(viewer)
        , m_viewer(viewer)
    {
        // Every pixel is painted (the dark fill, then the page), so Qt need not clear the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        const QImage page = m_viewer->renderedPage();
        if (page.isNull())
            return;
        // Dividing by the device pixel ratio gives logical pixels: a 1190×1684 image at ratio 2 is
        // placed as 595×842.
        const QSizeF logical = QSizeF(page.size()) / page.devicePixelRatio();
        // The page is centred across but kept at least PageEdge from the left. Whole-page zoom
        // also centres it vertically; page-width zoom starts at the top, and the scroll bar
        // reaches the rest.
        const int left = std::max(PageEdge, int((width() - logical.width()) / 2));
        const int top = m_viewer->m_zoom == 2
                            ? std::max(PageEdge, int((height() - logical.height()) / 2))
                            : PageEdge;
        painter.drawImage(QPoint(left, top), page);
    }

private:
    TVEKViewReport *m_viewer;
};

TVEKViewReport::TVEKViewReport(QWidget *parent)
    : QScrollArea(parent)
    , Engine(new TVEKCrystalReport(this))
    , m_canvas(new PageCanvas(this))
    , m_layoutTimer(new QTimer(this))
{
    // Start hands its finished document to this viewer through Viewer.
    Engine->Viewer = this;
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Page-width zoom never needs horizontal scrolling; Zoom turns the vertical bar off for
    // whole-page zoom.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A zero interval runs one layout step each time the event loop is idle, so the
    // window stays responsive while a long document is laid out.
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &TVEKViewReport::layoutStep);
    ApplyDisplaySwitches();
}

TVEKViewReport::~TVEKViewReport() = default;

bool TVEKViewReport::Show()
{
    return Engine->Start();
}

void TVEKViewReport::setDocument(std::shared_ptr<report::RenderedDocument> document)
{
    // The cache is keyed by page index and pixel size, not by document, so it must be emptied
    // here. Otherwise page 0 of a new document would reuse the old picture.
    m_layoutTimer->stop();
    m_document = std::move(document);
    m_current = -1;
    m_pending = -1;
    m_cache = QImage();
    m_cachePage = -1;
    if (m_document) {
        if (!m_document->isFinal())
            m_layoutTimer->start();
        requestPage(0);
    }
    updateCanvasSize();
    m_canvas->update();
}

void TVEKViewReport::layoutStep()
{
    if (!m_document || m_document->isFinal()) {
        m_layoutTimer->stop();
    } else {
        m_document->layoutMore(1);
        if (m_document->isFinal())
            m_layoutTimer->stop();
    }
    // Emitted on every tick, including the one that only stops the timer; TVIEW_REPORT uses it to
    // keep its page total current.
    if (m_document)
        emit layoutProgress(m_document->pageCount(), m_document->isFinal());
    settleRequest();
}

void TVEKViewReport::requestPage(int index)
{
    if (!m_document)
        return;
    m_pending = index;
    settleRequest();
}

// Shows the page asked for as soon as it exists; a page past the end of a finished
// document becomes the last one.
void TVEKViewReport::settleRequest()
{
    if (!m_document || m_pending < 0)
        return;
    const int count = m_document->pageCount();
    const bool final = m_document->isFinal();
    // INT_MAX (ShowLastPage) never counts as laid out, so the last page is chosen only once the
    // document is final. A request for index 5 in a final 3-page document shows index 2.
    if (m_pending < count && m_pending != INT_MAX) {
        const int page = m_pending;
        m_pending = -1;
        setCurrent(page);
    } else if (final) {
        m_pending = -1;
        setCurrent(count - 1);
    } else if (!m_layoutTimer->isActive()) {
        m_layoutTimer->start();
    }
}

void TVEKViewReport::setCurrent(int index)
{
    // Asking again for the page already shown keeps the scroll position and emits no pageChanged.
    if (index == m_current)
        return;
    m_current = index;
    updateCanvasSize();
    verticalScrollBar()->setValue(0);
    m_canvas->update();
    emit pageChanged(GetCurrentPageNumber());
}

void TVEKViewReport::ShowFirstPage()
{
    requestPage(0);
}

void TVEKViewReport::ShowLastPage()
{
    requestPage(INT_MAX);
}

void TVEKViewReport::ShowNextPage()
{
    // Without a shown page there is nothing to step from. Past the end of a final document,
    // settleRequest falls back to the last page.
    if (m_current >= 0)
        requestPage(m_current + 1);
}

void TVEKViewReport::ShowPreviousPage()
{
    if (m_current > 0)
        requestPage(m_current - 1);
}

void TVEKViewReport::ShowNthPage(int page)
{
    // Page numbers are 1-based; 0 or a negative number means the first page.
    requestPage(std::max(page, 1) - 1);
}

int TVEKViewReport::GetCurrentPageNumber() const
{
    return m_document ? m_current + 1 : 0;
}

int TVEKViewReport::GetLastPageNumber(bool *known) const
{
    if (known)
        *known = m_document && m_document->isFinal();
    return m_document ? m_document->pageCount() : 0;
}

void TVEKViewReport::Zoom(int level)
{
    if (level != 1 && level != 2)
        return;
    m_zoom = level;
    setVerticalScrollBarPolicy(level == 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    updateCanvasSize();
    m_canvas->update();
}

bool TVEKViewReport::IsBusy() const
{
    // Only a pending request makes the viewer busy; background layout of later pages does not.
    return m_document && m_pending >= 0;
}

void TVEKViewReport::WaitUntilNotBusy()
{
    // Window messages may close the window holding this viewer meanwhile.
    const QPointer<TVEKViewReport> self(this);
    // Each round handles events for at most 50 ms. If the timer is not running, a layout step is
    // taken here so the loop cannot spin without progress.
    while (self && IsBusy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (self && IsBusy() && !m_layoutTimer->isActive())
            layoutStep();
    }
}

void TVEKViewReport::ApplyDisplaySwitches()
{
    setFrameShape(DisplayBorder ? QFrame::StyledPanel : QFrame::NoFrame);
}

QSizeF TVEKViewReport::pageSizePoints(int index) const
{
    if (!m_document || index < 0 || index >= m_document->pageCount())
        return {};
    return m_document->pageLayout(index).fullRect(QPageLayout::Point).size();
}

double TVEKViewReport::scaleFor(const QSizeF &page) const
{
    if (page.isEmpty())
        return 0;
    const QSize view = viewport()->size();
    // Example: a viewport 616 wide and an A4 page 595 pt wide give (616−16)/595 ≈ 1.01 pixels per
    // point. The 0.05 floor keeps a tiny viewport from giving a zero or negative scale.
    const double byWidth = (view.width() - 2 * PageEdge) / page.width();
    if (m_zoom == 1)
        return std::max(byWidth, 0.05);
    const double byHeight = (view.height() - 2 * PageEdge) / page.height();
    return std::max(std::min(byWidth, byHeight), 0.05);
}

void TVEKViewReport::updateCanvasSize()
{
    const QSize view = viewport()->size();
    const QSizeF page = pageSizePoints(m_current);
    // At whole-page zoom the page fits the viewport, so the canvas matches it and nothing scrolls.
    if (page.isEmpty() || m_zoom == 2) {
        m_canvas->resize(view);
        return;
    }
    const double scale = scaleFor(page);
    // Continuing the example, an 842 pt page gives a canvas about 842×1.01+16 ≈ 866 pixels tall.
    m_canvas->resize(view.width(), int(page.height() * scale) + 2 * PageEdge);
}

QImage TVEKViewReport::renderedPage() const
{
    const QSizeF page = pageSizePoints(m_current);
    if (page.isEmpty())
        return {};
    const double scale = scaleFor(page);
    const qreal ratio = devicePixelRatioF();
    // The image is sized in device pixels so it stays sharp on high-density screens: 595×842 pt at
    // scale 1 and ratio 2 gives 1190×1684. Each side is at least 1 pixel.
    const QSize pixels(std::max(1, int(page.width() * scale * ratio)),
                       std::max(1, int(page.height() * scale * ratio)));
    // A change of zoom, window size or screen ratio changes the pixel size, so the page is
    // redrawn.
    if (m_cachePage == m_current && m_cache.size() == pixels)
        return m_cache;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // With the ratio set on the image, painter units are logical pixels; this scale maps the
    // document's points onto them.
    painter.scale(scale, scale);
    m_document->paintPage(painter, m_current);
    painter.end();
    m_cache = image;
    m_cachePage = m_current;
    return m_cache;
}

void TVEKViewReport::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The new viewport gives a new scale, so the next paint misses the cache and redraws the page.
    updateCanvasSize();
}

} // namespace qv
