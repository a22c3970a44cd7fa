#pragma once

// Window placement, focus, open-window lookup, pages, clipboard, picture boxes and rich
// text: the widget half of the shared routines.

#include <QImage>
#include <QString>
#include <QValidator>

#include <utility>

class QLabel;
class QTabWidget;
class QTextEdit;
class QTreeView;
class QWidget;

namespace qv {

// Turns whatever is typed or pasted into one letter case.
class CaseValidator : public QValidator
{
public:
    CaseValidator(bool upper, QObject *parent)
        : QValidator(parent)
        , m_upper(upper)
    {}
    State validate(QString &input, int &) const override
    {
        input = m_upper ? input.toUpper() : input.toLower();
        return Acceptable;
    }

private:
    bool m_upper;
};

// ---- Windows and controls ----------------------------------------------------------
// Creates a control carrying its fixed name as objectName, the name code and tests find it
// by; the arguments go to the control's constructor (its parent among them).
template<typename Control, typename... Args>
Control *NamedControl(const QString &name, Args &&...args)
{
    auto *control = new Control(std::forward<Args>(args)...);
    control->setObjectName(name);
    return control;
}

// Gives the control the focus; a control that cannot take it (hidden, disabled, none)
// is ignored without a message. flag false does nothing, so callers can pass a condition.
void FocusControl(QWidget *control, bool flag = true);

// Open windows by form name (objectName), ignoring case: top-level windows and the
// windows inside the main window's multiple-document area.
bool IsFormOpen(const QString &name);
QWidget *FindOpenForm(const QString &name);

// Wait message on, restore the window (or its document frame) to normal, bring it to the
// front and activate it, wait message off.
void BringFormToFront(QWidget *window);

// Switches pages with the hourglass on; the shown page's tab is highlighted.
void ShowPage(QTabWidget *pages, QWidget *page);
void ShowPage(QTabWidget *pages, int index);

// left = (client width - panel width) div 2; top = top + (client height - panel height - top)
// div 2, the client being window's own area.
void CenterPanel(QWidget *panel, QWidget *window, int top);
void CenterPanelIn(QWidget *panel, QWidget *container);

// A child window works inside the main window's client area less the function panel
// (side reserve) and the debug panel (bottom reserve). The main client is the central
// widget for a QMainWindow, else the widget itself; a child inside a document area is
// sized and moved through its frame.
void LimitChildSize(QWidget *child, QWidget *mainWindow, int leftReserve, int bottomReserve);
void CentreChildWindow(QWidget *child, QWidget *mainWindow, int sideReserve, int bottomReserve);
void CenterOnWorkArea(QWidget *window);

// The size a document-area window takes when it first shows, as shares of the main window's
// free area (beside the function panel, above the debug panel).
struct FirstShowSize
{
    double width = 0.7;
    double height = 0.7;
    double minWidth = 0; // kept as the frame's minimum size when either is set
    double minHeight = 0;
    bool withinScreen = false; // never taller than the screen's available height
    bool atLeastHint = false;  // never smaller than the window's minimum size hint
};
// Sizes the window's frame and centres it in the free area; false (nothing done) for a window
// that is not inside a main window.
bool SizeInDocumentArea(QWidget *window, const FirstShowSize &size);

// Scrolls a tree so that its current node sits in the vertical middle of the view.
void CenterSelectedNode(QTreeView *tree);

// ---- Clipboard, pictures and rich text ---------------------------------------------
void CopyToClipboard(const QString &text);
QString PasteText();
// The picture box is a label showing a pixmap. False when there was no picture.
bool PasteImage(QLabel *imageBox);
bool PasteImage(QImage &image);
bool CopyImage(const QLabel *imageBox);
bool CopyImage(const QImage &image);

// Rich text is the editor's HTML.
void CopyRichSelection(QTextEdit *from, QTextEdit *to);
// line -1: the whole document as rich text; otherwise that paragraph (from 0), as plain
// text when plain is set; empty when there is no such line.
QString RichTextOfLine(QTextEdit *edit, int line, bool plain);
// Loads the text into the edit with every character at 13 points, nothing selected.
void LoadRichText(const QString &text, QTextEdit *edit);

} // namespace qv
