/*
 * Keeps the user-menu tree as raw pointers: each node lists its children in order and knows its
 * parent, and Insert, Remove and Clear change both sides of that link together. Find and
 * AddGridMenuEntry work only on a node's direct children.
 */
#include "VekGridMenu.h"

#include <QGuiApplication>
#include <QPalette>

#include <Style.h>
#include <algorithm>

namespace qv {

TVEKGridMenu::TVEKGridMenu()
    : MenuFont(MsSansSerifFont(8))
{
    // The application palette is read only when a GUI application object exists; in a console run
    // the fill falls back to a fixed light grey.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        MenuColor = QGuiApplication::palette().color(QPalette::Button);
    else
        MenuColor = QColor(240, 240, 240);
}

TVEKGridMenu::~TVEKGridMenu()
{
    // Children are freed first; unlinking from the parent afterwards keeps the parent from holding
    // a dangling pointer to this node.
    Clear();
    if (m_parent)
        m_parent->Remove(this);
}

TVEKGridMenu *TVEKGridMenu::Append()
{
    auto *item = new TVEKGridMenu;
    Add(item);
    return item;
}

TVEKGridMenu *TVEKGridMenu::AppendSeparator()
{
    TVEKGridMenu *item = Append();
    item->Caption = QStringLiteral("-");
    return item;
}

void TVEKGridMenu::Add(TVEKGridMenu *item)
{
    Insert(Count(), item);
}

void TVEKGridMenu::Insert(int index, TVEKGridMenu *item)
{
    // Null, self and nodes that already have a parent are ignored, so a node never gets two
    // owners; the index is clamped, so Insert(99, x) on three children appends at position 3.
    if (!item || item->m_parent || item == this)
        return;
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
}

void TVEKGridMenu::Remove(TVEKGridMenu *item)
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    item->m_parent = nullptr;
}

void TVEKGridMenu::Delete(int index)
{
    if (index >= 0 && index < Count())
        Remove(m_items[size_t(index)]);
}

void TVEKGridMenu::Clear()
{
    // Each child is unlinked before delete, so its destructor skips Remove on this node while the
    // vector is being emptied.
    while (!m_items.empty()) {
        TVEKGridMenu *item = m_items.back();
        m_items.pop_back();
        item->m_parent = nullptr;
        delete item;
    }
}

QString TVEKGridMenu::PlainCaption(const QString &caption)
{
    QString plain = caption;
    plain.remove(u'&');
    return plain;
}

TVEKGridMenu *TVEKGridMenu::Find(const QString &caption) const
{
    // Both sides lose their & marks and are compared without case: "&Open" finds a child captioned
    // "open".
    const QString wanted = PlainCaption(caption);
    for (TVEKGridMenu *item : m_items) {
        if (PlainCaption(item->Caption).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

int TVEKGridMenu::IndexOf(const TVEKGridMenu *item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

TVEKGridMenu *TVEKGridMenu::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_items[size_t(index)] : nullptr;
}

TVEKGridMenu *AddGridMenuEntry(TVEKGridMenu *parent,
                               const QString &caption,
                               const QColor &fontColor,
                               int imageIndex,
                               const QList<QPixmap> *images,
                               bool bold)
{
    if (!parent)
        return nullptr;
    TVEKGridMenu *item = parent->Append();
    item->Caption = caption;
    item->MenuFont = TrebuchetFont(12);
    item->MenuFont.setBold(bold);
    item->MenuFontColor = fontColor;
    // An image index outside images, or no list at all, leaves Bitmap empty.
    if (images && imageIndex >= 0 && imageIndex < images->size())
        item->Bitmap = images->at(imageIndex);
    return item;
}

} // namespace qv
