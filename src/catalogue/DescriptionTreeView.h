#pragma once

// How a description tree is drawn on screen, shared by the product's description window
// and a quote line's copy of it: the node pictures, the item look by kind and state, the
// filling of the tree view from a built DescriptionTree and the whole-tree collapsing of
// the status bar buttons. The windows keep their own data and menus.

#include "DescriptionNode.h"

#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>

#include <GridPopup.h>
#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

// Each item carries the position of its node in the built tree under this role.
inline constexpr int DescriptionNodeRole = Qt::UserRole;
inline constexpr int DescriptionItemHeight = 30;
inline constexpr int DescriptionPictureSide = 20;

// Two pictures per kind, enabled then disabled, indexed by NodeImageIndex.
QList<QIcon> DescriptionNodePictures();

// Draws a node as its kind and state want it: font and colour by kind, silver where a
// moving node cannot go, red and struck out when disabled, underlined when closed.
class DescriptionNodeDelegate : public QStyledItemDelegate
{
public:
    using TreeSource = std::function<const DescriptionTree &()>;
    // The node being moved, drawn on the product colour; nullptr when none.
    using MovingSource = std::function<const TQVTDettProd *()>;

    DescriptionNodeDelegate(QObject *parent, TreeSource tree, MovingSource moving = {});

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const TQVTDettProd *nodeAt(const QModelIndex &index) const;
    QFont fontOf(const QModelIndex &index, QFont font) const;

    TreeSource m_tree;
    MovingSource m_moving;
};

// The view settings both windows share: no header, one column, opening and closing left
// to the window, nodes drawing their own selection, the custom menu request.
void SetupDescriptionTreeView(QTreeWidget *view, DescriptionNodeDelegate *delegate);

// The menu look of the description windows: gradient from silver, accent bar at the left,
// black on white when highlighted.
GridPopupLook DescriptionMenuLook();

// Clears the view and adds an item per node of the tree, in tree order (item i is node
// i), fully expanded. Nothing is selected.
QList<QTreeWidgetItem *>
FillDescriptionTree(QTreeWidget *view, const DescriptionTree &tree, const QList<QIcon> &pictures);

// The item of a node, or nullptr.
QTreeWidgetItem *
DescriptionItemOf(QTreeWidget *view, const DescriptionTree &tree, const QString &idNodo);

// Closes every node of a kind without recording it anywhere.
void CollapseDescriptionKind(QTreeWidget *view,
                             const DescriptionTree &tree,
                             TCurrentNodeTipologia kind);

} // namespace qv
