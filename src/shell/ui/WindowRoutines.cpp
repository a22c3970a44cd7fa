/*
 * Helpers the windows call to find, raise, place and size top-level and document-area windows,
 * switch tab pages, and move text and pictures through the clipboard or between rich-text editors.
 * Placement goes through frameOf, so a widget inside a QMdiSubWindow is moved and sized by its
 * frame, and sizes come from the main window's central widget when there is one. The clipboard
 * routines return empty text or false when the application has no GUI.
 */
#include "WindowRoutines.h"

#include "Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTreeView>

#include <ShellState.h>

namespace qv {

namespace {

// The widget that is moved and sized for a child window: its document frame when it
// lives in a multiple-document area.
QWidget *frameOf(QWidget *child)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget()))
        return sub;
    return child;
}

QSize mainClientSize(QWidget *mainWindow)
{
    if (auto *main = qobject_cast<QMainWindow *>(mainWindow)) {
        if (QWidget *central = main->centralWidget())
            return central->size();
    }
    return mainWindow->contentsRect().size();
}

bool sameName(const QString &a, const QString &b)
{
    // An empty name never matches, and case is ignored: 'abc' finds a window named 'ABC'.
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QClipboard *clipboard()
{
    // Without a QGuiApplication there is no clipboard; nullptr makes the callers return empty text
    // or false.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

} // namespace

void FocusControl(QWidget *control, bool flag)
{
    if (!flag || !control)
        return;
    if (!control->isEnabled() || !control->isVisible() || control->focusPolicy() == Qt::NoFocus)
        return;
    control->setFocus(Qt::OtherFocusReason);
}

QWidget *FindOpenForm(const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    // Top-level windows are searched first, then the subwindows of every QMdiArea inside them, the
    // hosted widget's name before its frame's; the first match is returned.
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops) {
        if (sameName(w->objectName(), name))
            return w;
    }
    for (QWidget *w : tops) {
        const auto areas = w->findChildren<QMdiArea *>();
        for (QMdiArea *area : areas) {
            const auto subs = area->subWindowList();
            for (QMdiSubWindow *sub : subs) {
                if (sub->widget() && sameName(sub->widget()->objectName(), name))
                    return sub->widget();
                if (sameName(sub->objectName(), name))
                    return sub;
            }
        }
    }
    return nullptr;
}

bool IsFormOpen(const QString &name)
{
    return FindOpenForm(name) != nullptr;
}

void BringFormToFront(QWidget *window)
{
    if (!window)
        return;
    Progress::ShowWait();
    QWidget *frame = frameOf(window);
    // showNormal both shows and restores a minimised or maximised frame; otherwise a plain show
    // keeps its state.
    if (frame->isMinimized() || frame->isMaximized())
        frame->showNormal();
    else
        frame->show();
    frame->raise();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(frame)) {
        if (QMdiArea *area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        frame->activateWindow();
    }
    Progress::Hide();
}

void ShowPage(QTabWidget *pages, int index)
{
    if (!pages || index < 0 || index >= pages->count())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTabBar *bar = pages->tabBar();
    const int current = pages->currentIndex();
    // The previous tab goes back to the default colour and the new one takes the accent,
    // 55,110,161, so only the current tab is coloured.
    if (current >= 0)
        bar->setTabTextColor(current, QColor());
    pages->setCurrentIndex(index);
    // Lets the new page paint before the cursor is restored, without handling user input
    // meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    bar->setTabTextColor(index, QColor(55, 110, 161));
    QApplication::restoreOverrideCursor();
}

void ShowPage(QTabWidget *pages, QWidget *page)
{
    if (pages && page)
        ShowPage(pages, pages->indexOf(page));
}

void CenterPanel(QWidget *panel, QWidget *window, int top)
{
    if (!panel || !window)
        return;
    const QSize client = window->contentsRect().size();
    // C++ integer division truncates toward zero, as the placement rule wants.
    const int left = (client.width() - panel->width()) / 2;
    // Vertical centring uses the space below top: a client 600 high, a panel 200 high and top 40
    // give y = 40 + (600 - 200 - 40) / 2 = 220.
    const int y = top + (client.height() - panel->height() - top) / 2;
    panel->move(left, y);
}

void CenterPanelIn(QWidget *panel, QWidget *container)
{
    if (!panel || !container)
        return;
    panel->move((container->width() - panel->width()) / 2,
                (container->height() - panel->height()) / 2);
}

void LimitChildSize(QWidget *child, QWidget *mainWindow, int leftReserve, int bottomReserve)
{
    if (!child || !mainWindow)
        return;
    QWidget *frame = frameOf(child);
    const QSize client = mainClientSize(mainWindow);
    // The current size becomes the minimum; the maximum is the document area less the reserves but
    // never below the current size, so frame 400x300, client 1000x700 and reserves 200 and 50 give
    // a maximum of 800x650.
    frame->setMinimumSize(frame->size());
    frame->setMaximumSize(qMax(frame->width(), client.width() - leftReserve),
                          qMax(frame->height(), client.height() - bottomReserve));
}

void CentreChildWindow(QWidget *child, QWidget *mainWindow, int sideReserve, int bottomReserve)
{
    if (!child || !mainWindow)
        return;
    QWidget *frame = frameOf(child);
    const QSize client = mainClientSize(mainWindow);
    // The reserves are taken off before halving: a client 1000 wide, a frame 400 wide and a side
    // reserve of 200 give x = (1000 - 400 - 200) / 2 = 200.
    frame->move((client.width() - frame->width() - sideReserve) / 2,
                (client.height() - frame->height() - bottomReserve) / 2);
}

bool SizeInDocumentArea(QWidget *window, const FirstShowSize &size)
{
    auto *main = qobject_cast<QMainWindow *>(window->window());
    // False, with nothing changed, when the window is not inside a QMainWindow or is the main
    // window itself.
    if (!main || static_cast<QWidget *>(main) == window)
        return false;
    const QWidget *functions = main->findChild<QWidget *>(QStringLiteral("PAN_Funzioni"));
    const int side = functions ? functions->width() : 0;
    const int bottom = Shell().debugPanelHeight;
    const QSize client = mainClientSize(main);
    const QSize free(client.width() - side, client.height() - bottom);
    // The fractions in size apply to the free area, the client less the PAN_Funzioni width and the
    // debug panel height: a height of 0.5 over a free height of 700 gives 350, then capped to the
    // screen's available height when withinScreen is set.
    int height = qRound(size.height * free.height());
    if (const QScreen *screen = main->screen(); size.withinScreen && screen)
        height = qMin(height, screen->availableGeometry().height());
    QWidget *frame = frameOf(window);
    // The minimum is set only when a minimum fraction is given, and its height never exceeds the
    // height chosen above.
    if (size.minWidth > 0 || size.minHeight > 0)
        frame->setMinimumSize(qRound(size.minWidth * free.width()),
                              qMin(height, qRound(size.minHeight * free.height())));
    QSize wanted(qRound(size.width * free.width()), height);
    if (size.atLeastHint)
        wanted = wanted.expandedTo(window->minimumSizeHint());
    frame->resize(wanted);
    CentreChildWindow(window, main, side, bottom);
    return true;
}

void CenterOnWorkArea(QWidget *window)
{
    if (!window)
        return;
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // The frame geometry includes the title bar and borders, so the whole window is centred in the
    // screen's available area.
    const QSize size = window->frameGeometry().size();
    window->move(work.left() + (work.width() - size.width()) / 2,
                 work.top() + (work.height() - size.height()) / 2);
}

void CenterSelectedNode(QTreeView *tree)
{
    if (!tree || !tree->currentIndex().isValid())
        return;
    tree->scrollTo(tree->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void CopyToClipboard(const QString &text)
{
    if (QClipboard *board = clipboard())
        board->setText(text);
}

QString PasteText()
{
    QClipboard *board = clipboard();
    return board ? board->text() : QString();
}

bool PasteImage(QImage &image)
{
    QClipboard *board = clipboard();
    if (!board)
        return false;
    // A clipboard holding no image gives a null one: the answer is false and the target stays
    // unchanged.
    const QImage pasted = board->image();
    if (pasted.isNull())
        return false;
    image = pasted;
    return true;
}

bool PasteImage(QLabel *imageBox)
{
    QImage image;
    if (!imageBox || !PasteImage(image))
        return false;
    imageBox->setPixmap(QPixmap::fromImage(image));
    return true;
}

bool CopyImage(const QImage &image)
{
    QClipboard *board = clipboard();
    if (!board || image.isNull())
        return false;
    board->setImage(image);
    return true;
}

bool CopyImage(const QLabel *imageBox)
{
    if (!imageBox)
        return false;
    const QPixmap pixmap = imageBox->pixmap();
    return !pixmap.isNull() && CopyImage(pixmap.toImage());
}

void CopyRichSelection(QTextEdit *from, QTextEdit *to)
{
    if (!to)
        return;
    // Cleared first, so a missing source or an empty selection leaves the target empty.
    to->clear();
    if (!from || !from->textCursor().hasSelection())
        return;
    to->setHtml(from->textCursor().selection().toHtml());
}

QString RichTextOfLine(QTextEdit *edit, int line, bool plain)
{
    if (!edit)
        return {};
    if (line == -1)
        return plain ? edit->toPlainText() : edit->toHtml();
    const QTextBlock block = edit->document()->findBlockByNumber(line);
    if (!block.isValid())
        return {};
    // The block up to its end is passed through a temporary editor to come back as plain text or
    // as an HTML document of its own; a line past the end gives an empty string.
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextEdit copy;
    copy.setHtml(cursor.selection().toHtml());
    return plain ? copy.toPlainText() : copy.toHtml();
}

void LoadRichText(const QString &text, QTextEdit *edit)
{
    if (!edit)
        return;
    edit->setHtml(text);
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    // Every character gets 13 points, merged so the rest of its formatting stays; the cursor then
    // returns to the start with nothing selected.
    format.setFontPointSize(13);
    cursor.mergeCharFormat(format);
    cursor.clearSelection();
    cursor.movePosition(QTextCursor::Start);
    edit->setTextCursor(cursor);
}

} // namespace qv
