/*
 * Draws the product description tree on screen: one small painted picture per node kind, an item
 * delegate that styles each node by its kind and state, and helpers that fill, search and collapse
 * a QTreeWidget built from a DescriptionTree. Each item stores its node's position in the tree
 * under DescriptionNodeRole. The delegate reads the tree and the moving node through callbacks on
 * every paint, so it always draws the tree the window holds now. FillDescriptionTree must run
 * after every rebuild of the tree, because item data are plain positions into it.
 */
#include "DescriptionTreeView.h"

#include "DescriptionRules.h"

#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>

namespace qv {

namespace {

using Kind = TCurrentNodeTipologia;

// One small picture per kind, a second greyed one for a disabled node: a coloured tile
// with the kind's mark, so that the kinds tell apart at a glance without any file.
QPixmap drawNodePicture(Kind kind, bool enabled)
{
    struct Look
    {
        QColor fill;
        const char *mark;
    };
    // Kinds the switch does not name keep this default look, cnProdotto among them.
    Look look{QColor(92, 191, 217), "P"};
    switch (kind) {
    case Kind::cnScheda:
        look = {QColor(40, 90, 180), "S"};
        break;
    case Kind::cnVoceScheda:
        look = {QColor(110, 150, 215), "v"};
        break;
    case Kind::cnComponente:
        look = {QColor(30, 120, 70), "\u00a7"};
        break;
    case Kind::cnParte:
        look = {QColor(55, 110, 161), "\u00b6"};
        break;
    case Kind::cnParteTesto:
        look = {QColor(90, 90, 90), "T"};
        break;
    case Kind::cnParteImmagine:
        look = {QColor(200, 120, 30), "I"};
        break;
    case Kind::cnParteLinkWeb:
        look = {QColor(120, 60, 170), "@"};
        break;
    case Kind::cnParteTabella:
        look = {QColor(160, 50, 60), "#"};
        break;
    case Kind::cnParteVoceTabella:
        look = {QColor(200, 110, 120), "t"};
        break;
    default:
        break;
    }
    const int side = DescriptionPictureSide;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // A disabled node swaps the kind's colour for grey, so every disabled picture looks alike
    // apart from its mark.
    const QColor fill = enabled ? look.fill : QColor(185, 185, 185);
    p.setPen(QPen(fill.darker(130), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, side - 3, side - 3), 4, 4);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(enabled ? Qt::white : QColor(120, 120, 120));
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, QString::fromUtf8(look.mark));
    // A red diagonal across the tile marks the disabled picture.
    if (!enabled) {
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(QPointF(4, side - 4), QPointF(side - 4, 4));
    }
    return picture;
}

} // namespace

QList<QIcon> DescriptionNodePictures()
{
    QList<QIcon> pictures;
    // Slot 2k holds the enabled picture of the k-th kind counted from cnProdotto, and slot 2k+1
    // holds its disabled picture.
    for (int value = int(Kind::cnProdotto); value <= int(Kind::cnParteVoceTabella); ++value) {
        pictures << QIcon(drawNodePicture(Kind(value), true))
                 << QIcon(drawNodePicture(Kind(value), false));
    }
    return pictures;
}

DescriptionNodeDelegate::DescriptionNodeDelegate(QObject *parent,
                                                 TreeSource tree,
                                                 MovingSource moving)
    : QStyledItemDelegate(parent)
    , m_tree(std::move(tree))
    , m_moving(std::move(moving))
{}

// Returns nullptr for an item with no role value, a value that is not a number, or a position
// outside the tree. Paint then draws nothing for that item.
const TQVTDettProd *DescriptionNodeDelegate::nodeAt(const QModelIndex &index) const
{
    bool ok = false;
    const int nodeIndex = index.data(DescriptionNodeRole).toInt(&ok);
    // The tree is fetched on every call, so a rebuilt tree is seen without touching the delegate.
    const DescriptionTree &tree = m_tree();
    if (!ok || nodeIndex < 0 || nodeIndex >= tree.count())
        return nullptr;
    return &tree.node(nodeIndex);
}

// Only size, weight and slant come from the kind. The family stays the one the view passes in.
QFont DescriptionNodeDelegate::fontOf(const QModelIndex &index, QFont font) const
{
    const TQVTDettProd *node = nodeAt(index);
    if (!node)
        return font;
    const NodeFontStyle style = NodeFont(node->xTipoNode);
    font.setPointSize(style.pointSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

QSize DescriptionNodeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const QFontMetrics metrics(fontOf(index, option.font));
    // Width is picture plus 12 pixels of gaps plus the caption in the kind's font. For example, a
    // caption 100 px wide gives 20 + 12 + 100 = 132. Height is fixed, which fits the view's
    // uniform row heights.
    return QSize(DescriptionPictureSide + 12 + metrics.horizontalAdvance(index.data().toString()),
                 DescriptionItemHeight);
}

void DescriptionNodeDelegate::paint(QPainter *painter,
                                    const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const TQVTDettProd *found = nodeAt(index);
    if (!found)
        return;
    const TQVTDettProd &node = *found;
    const NodeFontStyle style = NodeFont(node.xTipoNode);
    QFont font = fontOf(index, option.font);
    // Later steps override earlier ones. Red for disabled beats silver, selection turns the text
    // white, and the moving node's product colour beats the selection background.
    QColor text = QColor::fromRgba(style.color);
    QColor back = Qt::transparent;
    if (IsDrawnSilver(node))
        text = QColor(192, 192, 192);
    const bool disabled = IsDrawnDisabled(node);
    if (disabled) {
        text = Qt::red;
        font.setStrikeOut(true);
    }
    if (option.state & QStyle::State_Selected) {
        back = node.IsRoot() ? QColor::fromRgba(kDescriptionAccent) : QColor(Qt::black);
        if (disabled)
            back = QColor(128, 0, 0);
        text = Qt::white;
    }
    const TQVTDettProd *moving = m_moving ? m_moving() : nullptr;
    if (moving && moving->sIdNodo == node.sIdNodo) {
        back = QColor::fromRgba(kDescriptionProductColor);
        text = Qt::white;
    }
    const auto *view = qobject_cast<const QTreeView *>(option.widget);
    // Underlined means the node has children but is closed. The model's own expand state is read,
    // not the node's stored flag.
    if (view && index.model()->hasChildren(index) && !view->isExpanded(index))
        font.setUnderline(true);

    painter->save();
    const QRect r = option.rect;
    const int side = DescriptionPictureSide;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The icon is centred vertically in the row. With the 30 px item height and the 20 px side, it
    // sits 5 px from the top.
    icon.paint(painter, QRect(r.left() + 2, r.top() + (r.height() - side) / 2, side, side));
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QString caption = index.data().toString();
    // The background covers only the caption: it starts 26 px from the left (20 px picture plus 6)
    // and is the text width plus 8 px wide. The text itself is drawn 4 px inside it.
    const QRect textRect(
        r.left() + side + 6, r.top() + 2, metrics.horizontalAdvance(caption) + 8, r.height() - 4);
    if (back.alpha() > 0)
        painter->fillRect(textRect, back);
    painter->setPen(text);
    painter->drawText(textRect.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter->restore();
}

void SetupDescriptionTreeView(QTreeWidget *view, DescriptionNodeDelegate *delegate)
{
    view->setHeaderHidden(true);
    view->setColumnCount(1);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setStretchLastSection(false);
    // Nodes open and close only on a double click, which records the choice.
    view->setItemsExpandable(false);
    view->setExpandsOnDoubleClick(false);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformRowHeights(true);
    view->setIconSize(QSize(DescriptionPictureSide, DescriptionPictureSide));
    view->setItemDelegate(delegate);
    // The nodes draw their own selection; the row beside them stays plain.
    QPalette palette = view->palette();
    // Highlight is set to the base colour, so the style's full-row selection disappears and only
    // the delegate's caption background shows.
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
    view->setPalette(palette);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
}

GridPopupLook DescriptionMenuLook()
{
    GridPopupLook look;
    look.sideBarColor = look.sideBarColorTo = QColor::fromRgba(kDescriptionAccent);
    look.backGroundColor = QColor(192, 192, 192);
    look.backGroundColorTo = QColor(245, 245, 245);
    look.selBackColor = look.selBackColorTo = Qt::white;
    look.selForeColor = Qt::black;
    return look;
}

QList<QTreeWidgetItem *>
FillDescriptionTree(QTreeWidget *view, const DescriptionTree &tree, const QList<QIcon> &pictures)
{
    view->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(tree.count());
    for (int i = 0; i < tree.count(); ++i) {
        auto *item =
            i == 0 ? new QTreeWidgetItem(view) : new QTreeWidgetItem(items.at(tree.parentOf(i)));
        item->setText(0, NodeCaption(tree, i));
        // QList::value gives an empty icon when the picture index is out of range.
        item->setIcon(0, pictures.value(NodeImageIndex(tree.node(i))));
        item->setData(0, DescriptionNodeRole, i);
        items << item;
    }
    view->expandAll();
    return items;
}

QTreeWidgetItem *
DescriptionItemOf(QTreeWidget *view, const DescriptionTree &tree, const QString &idNodo)
{
    const std::optional<int> index = tree.find(idNodo);
    if (!index)
        return nullptr;
    // This is a linear walk over every item, matched by the node's position rather than its id.
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if ((*it)->data(0, DescriptionNodeRole).toInt() == *index)
            return *it;
    return nullptr;
}

void CollapseDescriptionKind(QTreeWidget *view,
                             const DescriptionTree &tree,
                             TCurrentNodeTipologia kind)
{
    for (QTreeWidgetItemIterator it(view); *it; ++it) {
        // An item without role data reads as 0, which is the root.
        const int index = (*it)->data(0, DescriptionNodeRole).toInt();
        if (index < tree.count() && tree.node(index).xTipoNode == kind)
            (*it)->setExpanded(false);
    }
}

} // namespace qv
