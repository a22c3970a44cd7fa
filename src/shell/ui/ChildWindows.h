#pragma once

// The windows a list opens on its selected row. The list knows them only through the
// factories the program registers, so that it builds and is tested without them; a kind
// without a factory has no menu entry.

#include <QString>

#include <functional>
#include <map>

class QWidget;

namespace qv {

class Session;

// Shows a window inside the main window's document area, deleted on close, when it came
// without a parent (a window with a parent is only shown). An unnamed window is named
// formName, so that it is found again as an open form.
void ShowChildWindow(QWidget *window, const QString &formName = {});
// A top-level window that was shown and closed again, as a modal dialog is once it returns.
bool IsClosedWindow(const QWidget *window);

template<typename Kind, typename Request> class ChildWindowRegistry
{
public:
    // Returns the new window, or nullptr when it showed nothing (a refusal, a modal dialog
    // already closed).
    using Factory = std::function<QWidget *(Session &, const Request &)>;

    void set(Kind kind, Factory factory) { m_factories[kind] = std::move(factory); }
    void remove(Kind kind) { m_factories.erase(kind); }
    bool has(Kind kind) const
    {
        const auto it = m_factories.find(kind);
        return it != m_factories.end() && it->second;
    }
    // Makes the window and shows it with ShowChildWindow, unless it came back closed;
    // nullptr when none was made.
    QWidget *
    open(Kind kind, Session &session, const Request &request, const QString &formName = {}) const
    {
        if (!has(kind))
            return nullptr;
        QWidget *window = m_factories.at(kind)(session, request);
        if (window && !IsClosedWindow(window))
            ShowChildWindow(window, formName);
        return window;
    }

private:
    std::map<Kind, Factory> m_factories;
};

} // namespace qv
