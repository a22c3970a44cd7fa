#pragma once

// The page viewer: shows one laid-out report page at a time, scaled to the page width or
// to the whole page. Layout continues in small steps from the event loop, so the first
// page is on screen while the rest of the document is still being laid out.

#include <QImage>
#include <QScrollArea>

#include <memory>

class QTimer;

namespace qv::report {
class RenderedDocument;
}

namespace qv {

class TVEKCrystalReport;

class TVEKViewReport : public QScrollArea
{
    Q_OBJECT
public:
    explicit TVEKViewReport(QWidget *parent = nullptr);
    ~TVEKViewReport() override;

    // Created with the viewer; its Viewer is this viewer.
    TVEKCrystalReport *const Engine;

    // Runs Engine->Start(); false when it failed (see Engine->ErrorText()).
    bool Show();

    // The document shown (set by the engine); nullptr empties the viewer.
    void setDocument(std::shared_ptr<report::RenderedDocument> document);
    std::shared_ptr<report::RenderedDocument> document() const { return m_document; }

    // Navigation. A page not laid out yet makes the viewer busy until it is; the page
    // numbers are 1-based and follow the page actually shown.
    void ShowFirstPage();
    void ShowLastPage();
    void ShowNextPage();
    void ShowPreviousPage();
    void ShowNthPage(int page);
    int GetCurrentPageNumber() const; // 0 without a document
    // The last page laid out so far; *known is true once the whole document is laid out.
    int GetLastPageNumber(bool *known = nullptr) const;

    // 1: page width, 2: whole page. Other values are ignored.
    void Zoom(int level);
    int ZoomLevel() const { return m_zoom; }

    // True while a requested page is still being laid out.
    bool IsBusy() const;
    // Lets window messages through until the viewer is no longer busy.
    void WaitUntilNotBusy();

    // Display switches of the viewer. The program draws its own page bar, so apart from
    // the border these are kept for the windows that set them and change nothing else.
    bool DisplayGroupTree = false;
    bool DisplayToolbar = false;
    bool DisplayTabs = false;
    bool DisplayBorder = true;
    bool DisplayBackgroundEdge = false;
    bool EnableGroupTree = false;
    bool EnableNavigationControls = false;
    bool EnableStopButton = false;
    bool EnablePrintButton = false;
    bool EnableZoomControl = false;
    bool EnableCloseButton = false;
    bool EnableProgressControl = false;
    bool EnableSearchControl = false;
    bool EnableRefreshButton = false;
    bool EnableDrillDown = false;
    bool EnableAnimationCtrl = false;
    bool EnableSelectExpertButton = false;
    bool EnableToolbar = false;
    bool EnablePopupMenu = false;
    bool EnableExportButton = true;
    bool EnableSearchExpertButton = false;
    bool EnableHelpButton = false;
    bool ShowHints = false;
    // Applies DisplayBorder.
    void ApplyDisplaySwitches();

    // The page shown, as drawn on screen (for tests and thumbnails); null without one.
    QImage renderedPage() const;

signals:
    void pageChanged(int page);
    void layoutProgress(int pagesLaidOut, bool final);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class PageCanvas;
    friend class PageCanvas;

    void layoutStep();
    void requestPage(int index);
    void settleRequest();
    void setCurrent(int index);
    void updateCanvasSize();
    double scaleFor(const QSizeF &pagePoints) const;
    QSizeF pageSizePoints(int index) const;

    std::shared_ptr<report::RenderedDocument> m_document;
    PageCanvas *m_canvas;
    QTimer *m_layoutTimer;
    int m_current = -1; // 0-based page shown
    int m_pending = -1; // 0-based page asked for and not laid out yet; INT_MAX: the last
    int m_zoom = 1;
    mutable QImage m_cache;
    mutable int m_cachePage = -1;
};

} // namespace qv
