/*
 * Shows a DataSet in a table view through a DataSetModel. Cells are painted by drawCell, reached
 * through GridDelegate, and a custom header adds sort triangles to titles and a current-row marker
 * to the indicator column. Columns come from SortedColumns and the data set's visible fields, are
 * sized in characters of the grid font, and can be shrunk to fit their content. The view's current
 * index and the data set's current row are kept in step both ways, through GotoRow and
 * currentChanged. A right click or the menu key stores the column under the point in ColumnIndex,
 * and the popup that SetPopUpMenu builds from standard entries and the GridMenu tree reads that
 * column for sorting, hiding and captions, while export and print go through replaceable static
 * hooks.
 */
#include "VekGrid.h"

#include "Gradient.h"
#include "GridExport.h"
#include "GridWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>

#include <Messages.h>
#include <Routines.h>
#include <Style.h>
#include <algorithm>
#include <stdexcept>

namespace qv {

// Alternating record colour: an odd recNo such as 3 is painted white, and an even one such as 4
// takes the given even colour.
QColor RecordRowColor(int recNo, const QColor &even)
{
    return recNo % 2 != 0 ? QColor(Qt::white) : even;
}

namespace {

// The standard entries: name, caption, tag.
struct StandardEntry
{
    // Object name given to the QAction, which RefreshStandardEntries looks up with findChild.
    const char *name;
    const char *caption;
    // Number stored as the action's data, continuing the numbering of the standard entries before
    // it.
    int tag;
};

// Width in characters for a field's column. An explicit displayWidth wins. Otherwise a string
// takes its size capped at 30 (size 50 gives 30, size 0 gives 20), and other types get a fixed
// width by type, 12 when the type is not listed.
int DefaultWidthChars(const FieldDef &f)
{
    if (f.displayWidth > 0)
        return f.displayWidth;
    switch (f.type) {
    case FieldType::String:
        return f.size > 0 ? std::min(f.size, 30) : 20;
    case FieldType::Guid:
        return 38;
    case FieldType::Date:
        return 10;
    case FieldType::DateTime:
        return 19;
    case FieldType::Time:
        return 8;
    case FieldType::Bool:
        return 5;
    default:
        return 12;
    }
}

// Cursor shown while a long action runs.
struct WaitCursor
{
    // Sets the wait cursor for the object's lifetime; the destructor restores it however the
    // enclosing scope is left, including by an exception.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- Cell drawing ---------------------------------------------------------------------------

class GridDelegate : public QStyledItemDelegate
{
public:
    // Parented to the grid, so Qt deletes it along with the grid. paint hands every cell to
    // TVEKGrid::drawCell, so the delegate's own item painting is never reached.
    explicit GridDelegate(TVEKGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {}
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        m_grid->drawCell(painter, option, index);
    }

private:
    TVEKGrid *m_grid;
};

// Title row with the sort triangle; the vertical header is the indicator column.
class GridHeader : public QHeaderView
{
public:
    GridHeader(Qt::Orientation orientation, TVEKGrid *grid)
        : QHeaderView(orientation, grid)
        , m_grid(grid)
    {}

protected:
    // The base class draws the section first, inside save/restore, so its painter changes do not
    // leak into the marks drawn on top.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        // In the vertical (indicator) header only the current row's section gets a small black
        // right-pointing triangle, 3 pixels from the left edge and 8 pixels tall.
        if (orientation() == Qt::Vertical) {
            if (logicalIndex != m_grid->currentIndex().row())
                return;
            const int cy = rect.center().y();
            const int x = rect.left() + 3;
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setBrush(Qt::black);
            painter->setPen(Qt::NoPen);
            painter->drawPolygon(
                QPolygon({QPoint(x, cy - 4), QPoint(x + 4, cy), QPoint(x, cy + 4)}));
            painter->restore();
            return;
        }
        // h is a quarter of the section height. With a 20-pixel section h is 5, and the down
        // triangle runs from (right-5, top+5) and (right-15, top+5) to its point at (right-10,
        // top+15); the up triangle is the same shape mirrored. sortTriangleFor decides which one
        // to draw, or both.
        bool down = false;
        bool up = false;
        if (!m_grid->sortTriangleFor(logicalIndex, &down, &up))
            return;
        const int h = rect.height() / 4;
        const int r = rect.right();
        const int t = rect.top();
        painter->save();
        const QColor color = palette().color(QPalette::ButtonText);
        painter->setBrush(color);
        painter->setPen(color);
        if (down)
            painter->drawPolygon(QPolygon(
                {QPoint(r - h, t + h), QPoint(r - 3 * h, t + h), QPoint(r - 2 * h, t + 3 * h)}));
        if (up)
            painter->drawPolygon(QPolygon({QPoint(r - h, t + 3 * h),
                                           QPoint(r - 3 * h, t + 3 * h),
                                           QPoint(r - 2 * h, t + h)}));
        painter->restore();
    }

private:
    TVEKGrid *m_grid;
};

// ---- Construction ---------------------------------------------------------------------------

TVEKGrid::TVEKGrid(QWidget *parent)
    : QTableView(parent)
    , SideBarColor(ColorFromBGR(0x800000))
    , SideBarColorTo(ColorFromBGR(0xFF0000))
    , SideBarFont(TahomaFont(10, true))
    , SideBarFontColor(Qt::white)
    , BackGroundColor(ColorFromBGR(0xC0C0C0))
    , BackGroundColorTo(ColorFromBGR(0xFFFFFF))
    , SelBackColor(ColorFromBGR(0xFFFFFF))
    , SelBackColorTo(ColorFromBGR(0xC0C0C0))
    , SelForeColor(ColorFromBGR(0x800000))
    , GridMenu(new TVEKGridMenu)
    , m_model(new DataSetModel(this))
{
    // The custom headers carry the sort triangles and the row marker. Edit triggers are off, so
    // values change only through toggleBool and code, not through the view's editors.
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setWordWrap(false);
    setCursor(Qt::PointingHandCursor);
    viewport()->setCursor(Qt::PointingHandCursor);
    // Fixed row heights: a 100,000-row result must not be measured row by row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font height plus 6 pixels. The 12-pixel indicator column stays hidden
    // until SetShowIndicator(true).
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(12);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSortIndicatorShown(false);
    // Title clicks go to TitleClick. Qt's own sorting and sort indicator stay off because the data
    // set does the sorting.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TVEKGrid::TitleClick);
}

// The find window is deleted only while m_findForm still refers to one. The popup and the GridMenu
// tree are deleted here too.
TVEKGrid::~TVEKGrid()
{
    if (m_findForm)
        delete m_findForm.data();
    delete m_popup;
    delete GridMenu;
}

// Switches between selecting whole rows and single cells, and records the choice in m_rowSelect.
void TVEKGrid::SetRowSelect(bool on)
{
    m_rowSelect = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// Shows or hides the indicator column. currentChanged repaints it only while m_indicator is set.
void TVEKGrid::SetShowIndicator(bool on)
{
    m_indicator = on;
    verticalHeader()->setVisible(on);
}

// ---- Data -----------------------------------------------------------------------------------

void TVEKGrid::SetDataSet(DataSet *dataSet)
{
    // A new data set clears the remembered title-sort field, so no sort triangle shows until a
    // title is clicked again. The columns are then rebuilt without copying field visibility.
    m_model->setDataSet(dataSet);
    m_lastTitleSortField.clear();
    buildColumns(false);
}

// Reloads the model. If the data set had a current row before and still has rows, the view moves
// back to the data set's current row, so the selection and scroll position follow it.
void TVEKGrid::Refresh()
{
    DataSet *ds = dataSet();
    const int current = ds ? ds->currentRow() : -1;
    m_model->refresh();
    if (ds && current >= 0 && ds->rowCount() > 0)
        GotoRow(ds->currentRow());
}

// Does nothing for a missing data set or a row out of range. Keeps the current column, stepping
// right past hidden columns, and falls back to column 0 if every column from there on is hidden.
// For example, with column 2 current and columns 2 and 3 hidden out of 4, column 0 is used.
void TVEKGrid::GotoRow(int row)
{
    DataSet *ds = dataSet();
    if (!ds || row < 0 || row >= ds->rowCount())
        return;
    // The model is brought in line with the data set before the index is built, so the row number
    // is valid for the model.
    m_model->syncWithDataSet();
    ds->setCurrentRow(row);
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    while (column < ColumnCount() && isColumnHidden(column))
        ++column;
    if (column >= ColumnCount())
        column = 0;
    const QModelIndex index = m_model->index(row, column);
    setCurrentIndex(index);
    scrollTo(index);
}

// Mirrors each valid current index into the data set's current row, the other half of the link
// that GotoRow keeps, and only for rows the data set has. The indicator header is repainted so its
// triangle follows the new row.
void TVEKGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid() && dataSet() && current.row() < dataSet()->rowCount())
        dataSet()->setCurrentRow(current.row());
    if (m_indicator)
        verticalHeader()->viewport()->update();
}

void TVEKGrid::paintEvent(QPaintEvent *event)
{
    // A data set changed behind the grid's back is read again once this paint is over.
    if (m_model->isStale() && !m_syncQueued) {
        // The flag keeps repeated paints from queueing more than one refresh. The zero-delay timer
        // runs after the paint returns and checks staleness again, because a refresh may already
        // have happened in between.
        m_syncQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_syncQueued = false;
            if (m_model->isStale())
                Refresh();
        });
    }
    QTableView::paintEvent(event);
}

// ---- Columns --------------------------------------------------------------------------------

void TVEKGrid::buildColumns(bool copyVisible)
{
    // Column order comes from SortedColumns first: each name is trimmed and looked up, and names
    // that match no field or are already used are skipped. If the last entry is *STOP*, only the
    // listed fields appear; otherwise every other visible field follows in data set order. With
    // copyVisible, a listed field that is not visible gets a hidden column instead of being left
    // out.
    DataSet *ds = dataSet();
    QList<int> fields;
    QList<bool> hidden;
    if (ds) {
        const QString last = SortedColumns.isEmpty() ? QString() : SortedColumns.last().trimmed();
        const bool stop = last == QLatin1String("*STOP*");
        for (const QString &name : SortedColumns) {
            const int f = ds->fieldIndex(name.trimmed());
            if (f < 0 || fields.contains(f))
                continue;
            fields << f;
            hidden << (copyVisible && !ds->field(f).visible);
        }
        if (!stop) {
            for (int f = 0; f < ds->fieldCount(); ++f) {
                if (fields.contains(f) || !ds->field(f).visible)
                    continue;
                fields << f;
                hidden << false;
            }
        }
    }
    // Repaints are off while the columns are swapped. The hidden flags are applied after
    // setColumns, one per model column in the same order as fields.
    setUpdatesEnabled(false);
    m_model->setColumns(fields);
    for (int c = 0; c < fields.size(); ++c)
        setColumnHidden(c, hidden.at(c));
    applyColumnLook();
    setUpdatesEnabled(true);
}

// Resets every column to its default width from DefaultWidthChars, replacing any widths set
// before.
void TVEKGrid::applyColumnLook()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    for (int c = 0; c < ColumnCount(); ++c)
        SetColumnWidthChars(c, DefaultWidthChars(ds->field(ColumnFieldIndex(c))));
}

// Both forms rebuild the columns only when a data set is open. The Ex form also hides the listed
// fields that are not visible.
void TVEKGrid::PaintSortedColumns()
{
    if (HasOpenDataSet())
        buildColumns(false);
}

void TVEKGrid::PaintSortedColumnsEx()
{
    if (HasOpenDataSet())
        buildColumns(true);
}

int TVEKGrid::ColumnCount() const
{
    return m_model->columnCount();
}

int TVEKGrid::ColumnFieldIndex(int column) const
{
    return m_model->fieldOf(column);
}

QString TVEKGrid::ColumnFieldName(int column) const
{
    const int f = ColumnFieldIndex(column);
    // Empty when the column has no field or there is no data set.
    return f >= 0 && dataSet() ? dataSet()->field(f).name : QString();
}

QString TVEKGrid::ColumnTitle(int column) const
{
    return m_model->columnTitle(column);
}

void TVEKGrid::SetColumnTitle(int column, const QString &title)
{
    m_model->setColumnTitle(column, title);
}

// For example, with 10 characters and a digit advance of 7 pixels, the column is 10 × 7 + 8 = 78
// pixels wide.
void TVEKGrid::SetColumnWidthChars(int column, int characters)
{
    // Characters of the grid font, plus the cell's margins.
    setColumnWidth(column, characters * fontMetrics().horizontalAdvance(u'0') + 8);
}

// Compares trimmed names without regard to case and returns the first matching column, or -1.
int TVEKGrid::ColumnByFieldName(const QString &fieldName) const
{
    const QString wanted = fieldName.trimmed();
    for (int c = 0; c < ColumnCount(); ++c) {
        if (ColumnFieldName(c).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

namespace {

// Shaping a text for its width costs far more than making it, so per column only the
// longest texts by characters are measured. A text shorter by a character or more is
// narrower in practice even in a proportional font, so the widest of these is the column's
// widest; the cost stays bounded whatever the number of rows.
constexpr qsizetype MeasuredTextsPerColumn = 16;

// Keeps text among the longest distinct texts seen (longest first).
void KeepLongest(QList<QString> &longest, QString text)
{
    // Once the list is full, a text no longer than the shortest kept text is dropped at once,
    // before the costlier duplicate check.
    if (longest.size() == MeasuredTextsPerColumn && text.size() <= longest.last().size())
        return;
    if (longest.contains(text))
        return;
    // upper_bound with this descending comparison finds the first strictly shorter text, so a new
    // text goes after kept texts of equal length. The list stays ordered longest first, and an
    // overflow drops the last, shortest one. For example, with lengths 9, 7 and 7, a new
    // 7-character text goes into fourth place.
    const auto at = std::upper_bound(
        longest.begin(), longest.end(), text.size(), [](qsizetype size, const QString &t) {
            return size > t.size();
        });
    longest.insert(at, std::move(text));
    if (longest.size() > MeasuredTextsPerColumn)
        longest.removeLast();
}

} // namespace

// Each column starts at its trimmed title's width plus 25 pixels and grows to the widest of its
// longest kept cell texts plus the same 25. Null and invalid values are skipped, and the list is
// cleared for each column and reused. Columns without a field are sized by their title alone.
void TVEKGrid::ShrinkColumnsWidth()
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    const QFontMetrics fm(font());
    const int rows = ds->rowCount();
    QList<QString> longest;
    longest.reserve(MeasuredTextsPerColumn + 1);
    for (int c = 0; c < ColumnCount(); ++c) {
        const int f = ColumnFieldIndex(c);
        int width = fm.horizontalAdvance(ColumnTitle(c).trimmed()) + 25;
        if (f >= 0) {
            const FieldDef &def = ds->field(f);
            longest.clear();
            for (int r = 0; r < rows; ++r) {
                const QVariant v = ds->value(r, f);
                if (v.isValid() && !v.isNull())
                    KeepLongest(longest, CellDisplayText(def, v).trimmed());
            }
            for (const QString &text : std::as_const(longest))
                width = std::max(width, fm.horizontalAdvance(text) + 25);
        }
        // Never widened.
        if (width > 0 && width < columnWidth(c))
            setColumnWidth(c, width);
    }
}

void TVEKGrid::HideColumn(int column)
{
    // Out-of-range columns are ignored, such as -1 when the popup was opened outside every column.
    if (column >= 0 && column < ColumnCount())
        setColumnHidden(column, true);
}

void TVEKGrid::ShowAllColumns()
{
    for (int c = 0; c < ColumnCount(); ++c)
        setColumnHidden(c, false);
}

int TVEKGrid::ColumnAtPos(const QPoint &viewportPos) const
{
    // Returns -1 when x lies beyond the last column.
    return columnAt(viewportPos.x());
}

// ---- Sorting --------------------------------------------------------------------------------

void TVEKGrid::TitleClick(int column)
{
    // The click is ignored when title sorting is off, the column has no field, or the field is in
    // NoArrowColums. The direction comes from the current sort text: descending only when the text
    // starts with this field and holds no " DESC". For example, with "Name ASC" a click on Name
    // sorts descending, while with "Name DESC" or "City ASC" it sorts ascending.
    DataSet *ds = dataSet();
    if (!ds || !AllowSortOnTitleColumn || column < 0 || column >= ColumnCount())
        return;
    const QString field = ColumnFieldName(column);
    if (field.isEmpty() || NoArrowColums.contains(field, Qt::CaseInsensitive))
        return;
    const QString sort = ds->sortText();
    const bool descending = sort.startsWith(field, Qt::CaseInsensitive) &&
                            !sort.contains(QLatin1String(" DESC"), Qt::CaseInsensitive);
    // Remembered so that sortTriangleFor draws triangles only on the title clicked last.
    m_lastTitleSortField = field;
    SortByField(field, descending);
}

// Sets "field ASC" or "field DESC", reloads the model with repaints off, moves to the first row
// and repaints the header so the triangles follow. It does not set m_lastTitleSortField, so a sort
// chosen from the popup shows triangles only if that field was also the last title clicked.
void TVEKGrid::SortByField(const QString &fieldName, bool descending)
{
    DataSet *ds = dataSet();
    if (!ds)
        return;
    WaitCursor wait;
    setUpdatesEnabled(false);
    ds->setSort(fieldName + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    m_model->refresh();
    setUpdatesEnabled(true);
    if (ds->rowCount() > 0)
        GotoRow(0);
    horizontalHeader()->viewport()->update();
}

// Applies any sort text and returns the data set's result; a blank text changes nothing and
// returns false. The current record's bookmark is taken before sorting, so the view returns to the
// same record at its new position. The model is reloaded even when setSort reports failure.
bool TVEKGrid::ApplySortText(const QString &sortText)
{
    DataSet *ds = dataSet();
    if (!ds || sortText.trimmed().isEmpty())
        return false;
    setUpdatesEnabled(false);
    const RowId current = ds->bookmark();
    const bool ok = ds->setSort(sortText);
    m_model->refresh();
    if (ds->rowCount() > 0) {
        ds->gotoBookmark(current);
        GotoRow(ds->currentRow());
    }
    setUpdatesEnabled(true);
    horizontalHeader()->viewport()->update();
    return ok;
}

// A triangle shows only when title sorting is allowed, SideBarCaption is not NO_TRIANGOLO, the
// column's field is the last title clicked, and the sort text starts with that field. down is set
// when the text has no " ASC" and up when it has no " DESC": "Name DESC" gives only down, "Name
// ASC" only up, and a bare "Name" gives both.
bool TVEKGrid::sortTriangleFor(int column, bool *down, bool *up) const
{
    const DataSet *ds = dataSet();
    if (!ds || !AllowSortOnTitleColumn || SideBarCaption == QLatin1String("NO_TRIANGOLO"))
        return false;
    const QString field = ColumnFieldName(column);
    if (field.isEmpty() || m_lastTitleSortField.compare(field, Qt::CaseInsensitive) != 0)
        return false;
    const QString sort = ds->sortText();
    if (!sort.startsWith(field, Qt::CaseInsensitive))
        return false;
    *down = !sort.contains(QLatin1String(" ASC"), Qt::CaseInsensitive);
    *up = !sort.contains(QLatin1String(" DESC"), Qt::CaseInsensitive);
    return *down || *up;
}

// ---- Drawing ----------------------------------------------------------------------------------

void TVEKGrid::DefaultDrawColumnCell(GridDrawCell &cell) const
{
    // Fills the rect with the brush colour and draws the text on a single line, inset 2 pixels on
    // each side, leaving the painter's state as it was.
    QPainter *p = cell.Canvas;
    p->save();
    p->fillRect(cell.Rect, cell.BrushColor);
    p->setFont(cell.Font);
    p->setPen(cell.FontColor);
    p->drawText(
        cell.Rect.adjusted(2, 0, -2, 0), int(cell.Alignment) | Qt::TextSingleLine, cell.Text);
    p->restore();
}

// Builds a GridDrawCell holding the field's value, display text and alignment. OnDrawColumnCell
// may adjust the cell or draw it itself and set Drawn; if it does not, the default drawing is
// used.
void TVEKGrid::drawCell(QPainter *painter,
                        const QStyleOptionViewItem &option,
                        const QModelIndex &index)
{
    DataSet *ds = dataSet();
    GridDrawCell cell;
    cell.Canvas = painter;
    cell.Rect = option.rect;
    cell.Row = index.row();
    cell.DataCol = index.column();
    cell.FieldIndex = ColumnFieldIndex(index.column());
    if (ds && cell.FieldIndex >= 0) {
        const FieldDef &def = ds->field(cell.FieldIndex);
        cell.FieldName = def.name;
        cell.Value = ds->value(cell.Row, cell.FieldIndex);
        cell.Text = CellDisplayText(def, cell.Value);
        cell.Alignment = def.alignment;
    }
    cell.Selected = option.state & QStyle::State_Selected;
    cell.Focused = index == currentIndex();
    cell.Font = option.font;
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, cell);
    if (!cell.Drawn)
        DefaultDrawColumnCell(cell);
    // For a selected cell, the focused cell's rect is stored in CurrentCellRect, and the cell is
    // drawn again over itself with brush and text colours swapped.
    if (cell.Selected) {
        // Selected cells show the inverse of the colours the window chose.
        if (cell.Focused)
            CurrentCellRect = cell.Rect;
        std::swap(cell.BrushColor, cell.FontColor);
        DefaultDrawColumnCell(cell);
    }
    // OnDrawImageCell runs after the colours are settled, so it draws on top and sees the swapped
    // colours of a selected cell.
    if (OnDrawImageCell)
        OnDrawImageCell(this, cell);
    // In bool-edit columns the text is covered and a check glyph is drawn 4 pixels in and 2 down.
    // Without a pixmap, a 12-pixel box is drawn instead, with a tick when the value is true.
    if (ds && !cell.FieldName.isEmpty() &&
        BoolEditColumns.contains(cell.FieldName, Qt::CaseInsensitive) && ds->rowCount() > 0) {
        painter->fillRect(cell.Rect, cell.BrushColor);
        const bool on = cell.Value.toBool();
        const QPixmap &glyph = on ? GlyphCheckedTrue : GlyphCheckedFalse;
        if (!glyph.isNull()) {
            painter->drawPixmap(cell.Rect.left() + 4, cell.Rect.top() + 2, glyph);
        } else {
            const QRect box(cell.Rect.left() + 4, cell.Rect.top() + 2, 12, 12);
            painter->save();
            painter->setPen(cell.FontColor);
            painter->drawRect(box);
            if (on) {
                painter->drawLine(
                    box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
                painter->drawLine(
                    box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
            }
            painter->restore();
        }
    }
}

// Flips the value of a Bool field in the data set; fields of other types and columns without a
// field are left alone. The model is then synced and the row made current, so the new value is
// drawn and the data set points at that row.
void TVEKGrid::toggleBool(const QModelIndex &index)
{
    DataSet *ds = dataSet();
    const int f = ColumnFieldIndex(index.column());
    if (!ds || f < 0 || ds->field(f).type != FieldType::Bool)
        return;
    ds->setValue(index.row(), f, !ds->value(index.row(), f).toBool());
    m_model->syncWithDataSet();
    GotoRow(index.row());
}

// ---- Mouse --------------------------------------------------------------------------------

void TVEKGrid::mousePressEvent(QMouseEvent *event)
{
    // OnBeforeStartDrag sees the press before the base class moves the current index. The toggle
    // runs after it, so a click in a bool-edit column first moves to that cell and then flips its
    // value.
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && OnBeforeStartDrag)
        OnBeforeStartDrag(this, pos);
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(pos);
        if (index.isValid() &&
            BoolEditColumns.contains(ColumnFieldName(index.column()), Qt::CaseInsensitive))
            toggleBool(index);
    }
    // Any right press opens the popup at the pressed point, even outside every column, where
    // ColumnIndex becomes -1.
    if (event->button() == Qt::RightButton)
        PopupAt(pos);
}

void TVEKGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // The mouse already opened the popup on the press; the keyboard's menu key does it here.
    if (event->reason() == QContextMenuEvent::Mouse) {
        event->accept();
        return;
    }
    // The keyboard menu opens at the current cell's centre, or at the viewport's top-left corner
    // when no cell is current.
    const QRect cell = visualRect(currentIndex());
    PopupAt(cell.isValid() ? cell.center() : QPoint(0, 0));
    event->accept();
}

// Stores the column under the point first, because the menu entries act on ColumnIndex. With
// OnBeforePopUpMenu set, the handler runs on every opening and the menu is not built here;
// otherwise SetPopUpMenu runs once, on the first opening. Returns null when there is no popup, as
// when neither menu is enabled or a duplicate caption stopped the build.
GridPopup *TVEKGrid::PopupAt(const QPoint &viewportPos)
{
    ColumnIndex = ColumnAtPos(viewportPos);
    if (OnBeforePopUpMenu) {
        OnBeforePopUpMenu(this);
    } else if (!m_popupBuilt) {
        SetPopUpMenu();
    }
    if (!m_popup)
        return nullptr;
    m_popup->popup(viewport()->mapToGlobal(viewportPos));
    return m_popup;
}

// ---- Popup ------------------------------------------------------------------------------------

GridPopupLook TVEKGrid::popupLook() const
{
    // Gathers the sidebar, background and selection colours, the caption, the sidebar font and the
    // enhanced flag into the look given to each GridPopup built.
    GridPopupLook look;
    look.sideBarCaption = SideBarCaption;
    look.sideBarColor = SideBarColor;
    look.sideBarColorTo = SideBarColorTo;
    look.sideBarFont = SideBarFont;
    look.sideBarFontColor = SideBarFontColor;
    look.backGroundColor = BackGroundColor;
    look.backGroundColorTo = BackGroundColorTo;
    look.selBackColor = SelBackColor;
    look.selBackColorTo = SelBackColorTo;
    look.selForeColor = SelForeColor;
    look.enhanced = EnhancedMenu;
    return look;
}

// Top-level entries need distinct captions after PlainCaption, compared without case; separators
// are exempt and sub-menu entries are never checked. On a clash the action is not added,
// m_duplicate and m_duplicateCaption are set, and false is returned so the builders stop.
bool TVEKGrid::addChecked(QMenu *menu, QAction *action, bool topLevel)
{
    if (topLevel && !action->isSeparator()) {
        const QString plain = TVEKGridMenu::PlainCaption(action->text());
        for (QAction *other : std::as_const(m_topLevel)) {
            if (!other->isSeparator() &&
                TVEKGridMenu::PlainCaption(other->text()).compare(plain, Qt::CaseInsensitive) ==
                    0) {
                m_duplicate = true;
                m_duplicateCaption = action->text();
                return false;
            }
        }
    }
    menu->addAction(action);
    if (topLevel)
        m_topLevel << action;
    return true;
}

// Walks the GridMenu tree depth first and gives every item, lines included, the next counter value
// as its Tag; for counter 3 the action is named MNUUser03 and carries data 10003. Lines become
// separators, items with children become sub-popups filled by recursion after they are added, and
// leaves set UserMenuSelectedIndex and call OnUserMenuSelect when chosen. The loop condition and
// the early return both stop the walk once a duplicate is found.
void TVEKGrid::addUserEntries(GridPopup *menu, TVEKGridMenu *node, int &counter, bool topLevel)
{
    for (int i = 0; i < node->Count() && !m_duplicate; ++i) {
        TVEKGridMenu *item = node->GetItem(i);
        item->Tag = counter;
        const QString name = QStringLiteral("MNUUser%1").arg(counter, 2, 10, QLatin1Char('0'));
        const int tag = 10000 + counter;
        ++counter;
        QAction *action = nullptr;
        if (item->IsLine()) {
            action = new QAction(menu);
            action->setSeparator(true);
            action->setText(item->Caption);
        } else if (item->Count() > 0) {
            auto *sub = new GridPopup(popupLook(), false, menu);
            sub->setTitle(item->Caption);
            sub->setObjectName(name);
            action = sub->menuAction();
        } else {
            action = new QAction(item->Caption, menu);
            connect(action, &QAction::triggered, this, [this, tag] {
                // While GridMenu has items, the index is tag - 10000, which is the item's own Tag
                // that GridMenuSelected looks up.
                UserMenuSelectedIndex = GridMenu->Count() > 0 ? tag - 10000 : tag;
                if (OnUserMenuSelect)
                    OnUserMenuSelect(this);
            });
        }
        action->setObjectName(name);
        action->setData(tag);
        QFont font = item->MenuFont;
        action->setFont(font);
        action->setProperty(GridPopup::FontColorProperty, item->MenuFontColor);
        action->setProperty(GridPopup::PictureRightProperty, item->BitmapAlignment);
        if (!item->Bitmap.isNull())
            action->setIcon(QIcon(item->Bitmap));
        if (!addChecked(menu, action, topLevel))
            return;
        if (item->Count() > 0)
            addUserEntries(static_cast<GridPopup *>(action->menu()), item, counter, false);
    }
}

// Always rebuilds from scratch: the old popup is deleted and the duplicate state is reset. When
// UserMenu holds lines, they replace the GridMenu tree as one flat item per line. With neither
// menu to show, it returns true and leaves no popup.
bool TVEKGrid::SetPopUpMenu()
{
    m_popupBuilt = true;
    delete m_popup;
    m_popup = nullptr;
    m_topLevel.clear();
    m_duplicate = false;
    if (!UserMenu.isEmpty()) {
        GridMenu->Clear();
        for (const QString &line : std::as_const(UserMenu))
            GridMenu->Append()->Caption = line;
    }
    const bool user = ShowUserMenu && GridMenu->Count() > 0;
    if (!ShowStandardMenu && !user)
        return true;

    // Parts are added in this order: user items at the top, the standard block, then user items at
    // the bottom, with a separator between user and standard parts. Every addition goes through
    // addChecked. Once a duplicate is found, the sort, layout and bottom user blocks are skipped.
    auto *popup = new GridPopup(popupLook(), true, this);
    popup->setObjectName(QStringLiteral("POPMOpzioni"));
    const QFont standardFont = MsSansSerifFont(8);
    int counter = 0;
    const auto separator = [&](QMenu *menu, const QString &name, bool top) {
        auto *action = new QAction(menu);
        action->setSeparator(true);
        action->setObjectName(name);
        addChecked(menu, action, top);
        return action;
    };
    if (user && UserMenuPosition == umpVEKTop) {
        addUserEntries(popup, GridMenu, counter, true);
        if (ShowStandardMenu && !m_duplicate)
            separator(popup, QStringLiteral("MNUSepUser"), true);
    }
    if (ShowStandardMenu && !m_duplicate) {
        const auto entry = [&](QMenu *menu,
                               const char *name,
                               const QString &caption,
                               int tag,
                               std::function<void()> act,
                               bool top) {
            auto *action = new QAction(caption, menu);
            action->setObjectName(QLatin1String(name));
            action->setData(tag);
            action->setFont(standardFont);
            if (act)
                connect(action, &QAction::triggered, this, std::move(act));
            addChecked(menu, action, top);
            return action;
        };
        // Each row entry calls its event as it stands when chosen and does nothing if the event is
        // empty. RefreshStandardEntries also hides the entry while its event is empty.
        const auto notify = [this](const GridNotifyEvent &event) {
            return [this, &event] {
                if (event)
                    event(this);
            };
        };
        entry(popup,
              "MNUAddRow",
              QStringLiteral("Aggiungi Una Nuova Riga"),
              0,
              notify(OnRowAddClick),
              true);
        entry(popup,
              "MNUModRow",
              QStringLiteral("Modifica La Riga Selezionata"),
              1,
              notify(OnRowModClick),
              true);
        entry(popup,
              "MNUDelRow",
              QStringLiteral("Elimina La Riga Selezionata"),
              2,
              notify(OnRowDelClick),
              true);
        // Separators also carry a number through setData, in sequence with the entries around
        // them.
        separator(popup, QStringLiteral("MNUSep4"), true)->setData(3);
        entry(
            popup, "MNUFind", QStringLiteral("Trova..."), 4, [this] { Find(); }, true);
        entry(
            popup,
            "MNUZoom",
            QStringLiteral("Zoom"),
            5,
            [this] {
                if (OnZoomClick)
                    OnZoomClick(this);
                else
                    ZoomGrid();
            },
            true);
        entry(
            popup,
            "MNUPrint",
            QStringLiteral("Stampa"),
            6,
            [this] {
                if (OnPrintClick)
                    OnPrintClick(this);
                else if (HasOpenDataSet())
                    Print();
            },
            true);
        entry(
            popup, "MNUExport", QStringLiteral("Esporta..."), 7, [this] { Export(); }, true);
        separator(popup, QStringLiteral("MNUSep1"), true)->setData(8);
        if (!m_duplicate) {
            GridPopup *sort =
                popup->addSubPopup(QStringLiteral("Ordinamento..."), QStringLiteral("MNUSort"));
            sort->menuAction()->setData(20);
            sort->menuAction()->setFont(standardFont);
            m_topLevel << sort->menuAction();
            // The sort entries use the column stored in ColumnIndex when the popup opened, and do
            // nothing when it is -1.
            entry(
                sort,
                "MNUSortAsc",
                QStringLiteral("[ A ... Z ]"),
                9,
                [this] {
                    if (ColumnIndex >= 0)
                        SortByField(ColumnFieldName(ColumnIndex), false);
                },
                false);
            entry(
                sort,
                "MNUSortDesc",
                QStringLiteral("[ Z ... A ]"),
                10,
                [this] {
                    if (ColumnIndex >= 0)
                        SortByField(ColumnFieldName(ColumnIndex), true);
                },
                false);
            entry(
                sort,
                "MNUSortMultiple",
                QStringLiteral("Su Più Colonne"),
                21,
                [this] { SortMultiple(); },
                false);
            separator(popup, QStringLiteral("MNUSep2"), true)->setData(11);
            GridPopup *layout = popup->addSubPopup(QStringLiteral("Configurazione Colonne..."),
                                                   QStringLiteral("MNULayout"));
            layout->menuAction()->setData(19);
            layout->menuAction()->setFont(standardFont);
            m_topLevel << layout->menuAction();
            entry(
                layout,
                "MNUHideCol",
                QStringLiteral("Nascondi Colonna"),
                12,
                [this] { HideColumn(ColumnIndex); },
                false);
            entry(
                layout,
                "MNUShowCols",
                QStringLiteral("Visualizza Tutte Le Colonne"),
                13,
                [this] { ShowAllColumns(); },
                false);
            separator(layout, QStringLiteral("MNUSep3"), false)->setData(14);
            // Per-user layout files are not used by any window: their entries never show.
            for (const StandardEntry &e :
                 {StandardEntry{"MNUSaveColumns", "Salva Aspetto", 15},
                  StandardEntry{"MNULoadColumns", "Carica Aspetto", 16},
                  StandardEntry{"MNULoadDefColumns", "Aspetto Predefinito", 17},
                  StandardEntry{"MNUDeleteColumns", "Elimina Aspetto", 18}})
                entry(layout, e.name, QString::fromUtf8(e.caption), e.tag, {}, false)
                    ->setVisible(false);
        }
    }
    if (user && UserMenuPosition == umpVEKBottom && !m_duplicate) {
        if (ShowStandardMenu)
            separator(popup, QStringLiteral("MNUSepUser"), true);
        addUserEntries(popup, GridMenu, counter, true);
    }
    // On a duplicate caption, the half-built popup is discarded, the caption is reported in upper
    // case, and m_popup stays null, so PopupAt shows nothing. Because m_popupBuilt is already set,
    // later openings do not try the build again.
    if (m_duplicate) {
        delete popup;
        m_topLevel.clear();
        ShowErrorMessage(QStringLiteral("Menu Opzioni Duplicato:") + NewLines(2) +
                         TVEKGridMenu::PlainCaption(m_duplicateCaption).toUpper());
        return false;
    }
    m_popup = popup;
    // Visibility and captions are refreshed on each opening, so they follow the column under the
    // mouse and the handlers set at that moment.
    connect(m_popup, &QMenu::aboutToShow, this, &TVEKGrid::RefreshStandardEntries);
    RefreshStandardEntries();
    return true;
}

// Titles longer than 20 characters are cut to 17 plus "...", so a 25-character title becomes 20
// characters; the result is trimmed and put in double quotes. An empty result stays empty, with no
// quotes.
QString TVEKGrid::QuotedTitle(const QString &title)
{
    QString text = title.size() > 20 ? title.left(17) + QStringLiteral("...") : title;
    text = text.trimmed();
    return text.isEmpty() ? text : u'"' + text + u'"';
}

// Does nothing without a popup or when the standard menu is off. dataColumn means the column under
// the popup maps to a field that is not calculated; sorting and hiding need that, while the layout
// submenu and show-all need only a valid column.
void TVEKGrid::RefreshStandardEntries()
{
    if (!m_popup || !ShowStandardMenu)
        return;
    const auto find = [this](const char *name) {
        return m_popup->findChild<QAction *>(QLatin1String(name));
    };
    const auto show = [&](const char *name, bool visible) {
        if (QAction *a = find(name))
            a->setVisible(visible);
    };
    const QString title = QuotedTitle(ColumnTitle(ColumnIndex));
    const bool valid = ColumnIndex >= 0 && ColumnIndex < ColumnCount();
    bool dataColumn = false;
    if (valid && dataSet()) {
        const int f = ColumnFieldIndex(ColumnIndex);
        dataColumn = f >= 0 && !dataSet()->field(f).calculated;
    }
    const bool anyRowEvent = OnRowAddClick || OnRowModClick || OnRowDelClick;
    show("MNUAddRow", bool(OnRowAddClick));
    show("MNUModRow", bool(OnRowModClick));
    show("MNUDelRow", bool(OnRowDelClick));
    show("MNUSep4", anyRowEvent);
    show("MNUFind", true);
    show("MNUZoom", AllowZoom);
    // Print shows when OnPrintClick is set or ReportName is not empty.
    show("MNUPrint", bool(OnPrintClick) || !ReportName.isEmpty());
    show("MNUExport", AllowExport);
    show("MNUSep1", true);
    const bool sortable = Sortable && dataColumn;
    show("MNUSort", sortable);
    show("MNUSortAsc", sortable);
    show("MNUSortDesc", sortable);
    // The multi-column sort entry shows whenever its submenu does.
    show("MNUSortMultiple", true);
    show("MNUSep2", sortable);
    if (QAction *a = find("MNUSortAsc"))
        a->setText(QStringLiteral("[A..Z]   ") + title);
    if (QAction *a = find("MNUSortDesc"))
        a->setText(QStringLiteral("[Z..A]   ") + title);
    // Per-user layouts are never in force, so the layout menu rests on AllowConfigColumns.
    show("MNULayout", AllowConfigColumns && valid);
    show("MNUHideCol", AllowConfigColumns && dataColumn);
    show("MNUShowCols", AllowConfigColumns && valid);
    show("MNUSep3", AllowConfigColumns && valid);
    if (QAction *a = find("MNUHideCol"))
        a->setText(QStringLiteral("Nascondi ") + title);
}

// Returns null while no user entry has been chosen. Otherwise it compares each item's Tag with
// UserMenuSelectedIndex and returns the first match.
TVEKGridMenu *TVEKGrid::GridMenuSelected() const
{
    if (UserMenuSelectedIndex < 0)
        return nullptr;
    // Tags were given depth first, parent before children.
    std::function<TVEKGridMenu *(TVEKGridMenu *)> walk = [&](TVEKGridMenu *node) -> TVEKGridMenu * {
        for (int i = 0; i < node->Count(); ++i) {
            TVEKGridMenu *item = node->GetItem(i);
            if (item->Tag == UserMenuSelectedIndex)
                return item;
            if (TVEKGridMenu *found = walk(item))
                return found;
        }
        return nullptr;
    };
    return walk(GridMenu);
}

namespace {
// Pre-order search: each item is tested before its children, and the first match in that order is
// returned, or null.
TVEKGridMenu *FindDepthFirst(TVEKGridMenu *node, const std::function<bool(TVEKGridMenu *)> &test)
{
    for (int i = 0; i < node->Count(); ++i) {
        TVEKGridMenu *item = node->GetItem(i);
        if (test(item))
            return item;
        if (TVEKGridMenu *found = FindDepthFirst(item, test))
            return found;
    }
    return nullptr;
}
} // namespace

// Compares captions reduced by PlainCaption and ignores case, so it finds the first item anywhere
// in the tree with that plain caption.
TVEKGridMenu *TVEKGrid::FindMenu(const QString &caption) const
{
    const QString wanted = TVEKGridMenu::PlainCaption(caption);
    return FindDepthFirst(GridMenu, [&](TVEKGridMenu *item) {
        return TVEKGridMenu::PlainCaption(item->Caption).compare(wanted, Qt::CaseInsensitive) == 0;
    });
}

// Returns the first item in depth-first order whose TagString matches, ignoring case.
TVEKGridMenu *TVEKGrid::FindMenuByTagString(const QString &tagString) const
{
    return FindDepthFirst(GridMenu, [&](TVEKGridMenu *item) {
        return item->TagString.compare(tagString, Qt::CaseInsensitive) == 0;
    });
}

// Uses GridMenu's own Find, and keeps an item that has children.
void TVEKGrid::RemoveIfHasNoChildren(const QString &caption)
{
    TVEKGridMenu *item = GridMenu->Find(caption);
    if (item && item->Count() == 0)
        delete item; // unlinks itself
}

// ---- Standard actions -----------------------------------------------------------------------

TVEKGRIDFINDFORM *TVEKGrid::Find()
{
    // Needs an open data set. The new window is application modal and is kept in m_findForm so the
    // destructor can delete it; focus goes to its text field.
    if (!HasOpenDataSet())
        return nullptr;
    // One find window at a time in the whole program.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *open = qobject_cast<TVEKGRIDFINDFORM *>(w))
            open->close();
    }
    auto *form = new TVEKGRIDFINDFORM(this);
    m_findForm = form;
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    form->EFText->setFocus();
    return form;
}

// Opens the multi-column sort window, application modal and parented to the grid. Returns null
// without an open data set.
QWidget *TVEKGrid::SortMultiple()
{
    if (!HasOpenDataSet())
        return nullptr;
    auto *form = new TVEKGRIDSORTFORM(this);
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    return form;
}

// Opens a record zoom window and stores it in ZoomWindow. The menu's Zoom entry calls this only
// when OnZoomClick is empty.
QWidget *TVEKGrid::ZoomGrid()
{
    if (!HasOpenDataSet())
        return nullptr;
    auto *form = new TVEKZOOMRECORD(this);
    ZoomWindow = form;
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    return form;
}

// Like ZoomGrid, but passes the caption and size arguments through to the zoom window.
QWidget *TVEKGrid::ZoomGridEx(const QString &sTitleForm, int iWidth, int iMaxWidth, int iHeight)
{
    if (!HasOpenDataSet())
        return nullptr;
    auto *form = new TVEKZOOMGRIDEX(this, sTitleForm, iWidth, iMaxWidth, iHeight);
    ZoomWindow = form;
    form->setWindowModality(Qt::ApplicationModal);
    form->show();
    return form;
}

// One static chooser shared by all grids, which callers can replace by assigning through the
// returned reference. The default asks for a .txt file to save, starting in the documents folder
// or at the root when there is none, and returns an empty string on cancel.
std::function<QString(QWidget *)> &TVEKGrid::ExportFileChooser()
{
    static std::function<QString(QWidget *)> chooser = [](QWidget *parent) {
        QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty())
            folder = QDir::rootPath();
        QFileDialog dialog(parent,
                           QStringLiteral("Esporta con nome"),
                           folder,
                           QStringLiteral("Text files (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().front();
    };
    return chooser;
}

// Shared static print hook. It starts empty, so Print does nothing until code assigns a handler.
std::function<void(TVEKGrid *)> &TVEKGrid::PrintHandler()
{
    static std::function<void(TVEKGrid *)> handler;
    return handler;
}

// An empty path from the chooser cancels without a message. Otherwise the path is kept in
// ExportFileName, and success or failure is reported in a message box.
void TVEKGrid::Export()
{
    if (!HasOpenDataSet())
        return;
    const QString path = ExportFileChooser()(this);
    if (path.isEmpty())
        return;
    ExportFileName = path;
    if (ExportGrid())
        ShowInfoMessage(QStringLiteral("Esportazione Completata."));
    else
        ShowErrorMessage(QStringLiteral("Esportazione Fallita !!! (Probabile File In Uso)"));
}

// Exports only columns that are not hidden and map to a non-calculated field, in view order, with
// their titles as the header and values separated by ExportDelimiter. After writing, the grid
// moves to the first row whether the write succeeded or not.
bool TVEKGrid::ExportGrid()
{
    DataSet *ds = dataSet();
    if (!ds || ExportFileName.isEmpty())
        return false;
    WaitCursor wait;
    QList<int> fields;
    QStringList titles;
    for (int c = 0; c < ColumnCount(); ++c) {
        const int f = ColumnFieldIndex(c);
        if (f < 0 || isColumnHidden(c) || ds->field(f).calculated)
            continue;
        fields << f;
        titles << ColumnTitle(c);
    }
    const QByteArray bytes = DelimitedText(*ds, fields, titles, ExportDelimiter);
    const bool ok = WriteFileAtomically(ExportFileName, bytes);
    if (ds->rowCount() > 0)
        GotoRow(0);
    return ok;
}

// Runs only with an open data set and an assigned PrintHandler.
void TVEKGrid::Print()
{
    if (HasOpenDataSet() && PrintHandler())
        PrintHandler()(this);
}

} // namespace qv
