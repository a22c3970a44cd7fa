#pragma once

// The grid's own menu as a right click opens it: what it offers, and choosing an entry,
// which runs the window's action as the operator's click on it does. The test must link
// the grid's library (qv_components).

#include <QAction>
#include <QStringList>

#include <GridPopup.h>
#include <VekGrid.h>

namespace qv::test {

// The centre of the current row's first cell, where the operator right-clicks a row; the
// grid's corner when no row shows.
inline QPoint CurrentRowPoint(TVEKGrid *grid)
{
    const int row = qMax(0, grid->currentIndex().row());
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    return cell.isValid() ? cell.center() : QPoint(5, 5);
}

// The menu's entries, "-" for a separator; empty when the grid offers no menu there.
inline QStringList GridMenuCaptions(TVEKGrid *grid, QPoint at = QPoint(5, 5))
{
    QStringList out;
    GridPopup *popup = grid->PopupAt(at);
    if (!popup)
        return out;
    for (QAction *a : popup->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    popup->close();
    return out;
}

// Triggers the entry with that caption; false when the menu has none.
inline bool ChooseInGridMenu(TVEKGrid *grid, const QString &caption, QPoint at = QPoint(5, 5))
{
    GridPopup *popup = grid->PopupAt(at);
    if (!popup)
        return false;
    QAction *found = nullptr;
    for (QAction *a : popup->actions())
        if (a->text() == caption)
            found = a;
    if (found)
        found->trigger();
    popup->close();
    return found != nullptr;
}

} // namespace qv::test
