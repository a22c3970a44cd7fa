#pragma once

// One node of a grid's user-menu tree. The owning window fills the tree before each popup;
// the grid numbers the nodes while building the popup and hands back the chosen one.
// A node owns its children: destroying it frees them and unlinks it from its parent.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

#include <vector>

class QImage;

namespace qv {

class TVEKGridMenu
{
public:
    TVEKGridMenu();
    ~TVEKGridMenu();
    TVEKGridMenu(const TVEKGridMenu &) = delete;
    TVEKGridMenu &operator=(const TVEKGridMenu &) = delete;

    QString Caption; // "-" makes the entry a separator
    QFont MenuFont;
    QColor MenuFontColor = Qt::black;
    QColor MenuColor;
    QPixmap Bitmap;
    bool BitmapAlignment = false; // false: picture at the left
    QString TagString;
    bool Enabled = true; // carried only: the popup does not consult them
    bool Visible = true;
    QString Hint;
    int Tag = 0; // numbered by the grid while it builds the popup

    // A new child with the entry defaults, linked at the end and returned (owned by this).
    TVEKGridMenu *Append();
    TVEKGridMenu *AppendSeparator();
    // Link a node that has no parent yet (this takes ownership); a linked node is left alone.
    void Add(TVEKGridMenu *item);
    void Insert(int index, TVEKGridMenu *item);
    // Unlink without freeing: the caller owns the node afterwards.
    void Remove(TVEKGridMenu *item);
    void Delete(int index);
    void Clear(); // frees every child
    // Direct children only; accelerator marks stripped, case ignored.
    TVEKGridMenu *Find(const QString &caption) const;
    int IndexOf(const TVEKGridMenu *item) const;
    bool IsLine() const { return Caption == QLatin1String("-"); }
    TVEKGridMenu *GetItem(int index) const;
    TVEKGridMenu *Items(int index) const { return GetItem(index); }
    int Count() const { return int(m_items.size()); }
    TVEKGridMenu *Parent() const { return m_parent; }

    // Caption without "&" accelerator marks, for comparisons.
    static QString PlainCaption(const QString &caption);

private:
    TVEKGridMenu *m_parent = nullptr;
    std::vector<TVEKGridMenu *> m_items;
};

// Appends an entry in the look every list window uses: "Trebuchet MS" 12 pt in the given
// colour, bold on request, with picture imageIndex of images when both are given.
TVEKGridMenu *AddGridMenuEntry(TVEKGridMenu *parent,
                               const QString &caption,
                               const QColor &fontColor = Qt::black,
                               int imageIndex = -1,
                               const QList<QPixmap> *images = nullptr,
                               bool bold = false);

} // namespace qv
