#pragma once

// The list control of every window: a table over one in-memory data set, with title-click
// sorting, the right-click popup (standard entries plus the window's own user menu), find,
// sort and zoom windows, export and two drawing hooks.
//
// How a window uses it: create it, set the properties, SetDataSet(&DST_x) (the window keeps
// the data set alive), fill SortedColumns and call PaintSortedColumns after each reload,
// then Refresh() after changing rows through the data set. For a user menu assign
// OnBeforePopUpMenu (fill GridMenu, end with SetPopUpMenu) and OnUserMenuSelect (dispatch on
// GridMenuSelected()->Caption).

#include "DataSetModel.h"
#include "GridPopup.h"
#include "VekGridMenu.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace qv {

class TVEKGrid;
class TVEKGRIDFINDFORM;

enum class TVEKUserMenuPosition { umpVEKTop, umpVEKBottom };
inline constexpr TVEKUserMenuPosition umpVEKTop = TVEKUserMenuPosition::umpVEKTop;
inline constexpr TVEKUserMenuPosition umpVEKBottom = TVEKUserMenuPosition::umpVEKBottom;

// One data cell being drawn. The window's hook picks BrushColor, FontColor and Font (the grid
// starts them white, black and the grid font) and either leaves the drawing to the grid or
// paints itself and sets Drawn. Row is the position in the data set's current order, so
// RecNo() stays right after any sort.
struct GridDrawCell
{
    QPainter *Canvas = nullptr;
    QRect Rect;
    int Row = -1;
    int DataCol = -1;    // column of the grid
    int FieldIndex = -1; // field of the data set
    QString FieldName;
    QVariant Value;
    QString Text;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool Selected = false;
    bool Focused = false;
    QColor BrushColor = Qt::white;
    QColor FontColor = Qt::black;
    QFont Font;
    bool Drawn = false;

    int RecNo() const { return Row + 1; }
};
using GridDrawEvent = std::function<void(TVEKGrid *sender, GridDrawCell &cell)>;
using GridNotifyEvent = std::function<void(TVEKGrid *sender)>;

// Background of a row by record number as the list windows colour them: odd records white,
// even records `even` (0xF0F0F0 unless the window uses 0xF2F2F2).
QColor RecordRowColor(int recNo, const QColor &even = QColor(0xF0, 0xF0, 0xF0));

class TVEKGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TVEKGrid(QWidget *parent = nullptr);
    ~TVEKGrid() override;

    // ---- Data ------------------------------------------------------------------------
    // Not owned; nullptr detaches. Shows every visible field until PaintSortedColumns.
    void SetDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_model->dataSet(); }
    DataSetModel *dataModel() const { return m_model; }
    bool HasOpenDataSet() const { return m_model->dataSet() != nullptr; }
    // Re-reads the data set (after the window added, changed or removed rows, or sorted it);
    // the current record stays current when it is still there.
    void Refresh();
    // Makes a row of the data set's order current in the data set and in the grid.
    void GotoRow(int row);

    // ---- Properties (names as the windows know them) --------------------------------
    QStringList SortedColumns;
    QStringList UserMenu;
    QString ExportDelimiter = QStringLiteral(";");
    QString ExportFileName;
    bool Sortable = false;
    bool ShowStandardMenu = true;
    bool ShowUserMenu = false;
    TVEKUserMenuPosition UserMenuPosition = umpVEKTop;
    bool EnableUserLayOut = false; // per-user layout files: never used, not built
    QString PrintTitle = QStringLiteral("Dati Griglia");
    bool AllowConfigColumns = true;
    bool AllowZoom = true;
    bool AllowExport = true;
    int NumPrintCols = 0;
    QString UserId;
    QString ReportName;
    QString SideBarCaption = QStringLiteral("Funzioni Disponibili");
    QColor SideBarColor;      // navy
    QColor SideBarColorTo;    // blue
    QFont SideBarFont;        // "Tahoma" 10 pt bold
    QColor SideBarFontColor;  // white
    QColor BackGroundColor;   // silver
    QColor BackGroundColorTo; // white
    QColor SelBackColor;      // white
    QColor SelBackColorTo;    // silver
    QColor SelForeColor;      // navy
    bool EnhancedMenu = true;
    QStringList BoolEditColumns;
    QPixmap GlyphCheckedTrue;
    QPixmap GlyphCheckedFalse;
    bool AllowSortOnTitleColumn = true;
    QStringList NoArrowColums;

    GridNotifyEvent OnRowAddClick;
    GridNotifyEvent OnRowModClick;
    GridNotifyEvent OnRowDelClick;
    GridNotifyEvent OnPrintClick;
    GridNotifyEvent OnZoomClick;
    GridNotifyEvent OnUserMenuSelect;
    GridNotifyEvent OnBeforePopUpMenu;
    // The window's cell drawing, then the picture hook over every data cell.
    GridDrawEvent OnDrawColumnCell;
    GridDrawEvent OnDrawImageCell;
    // Left button pressed, before the grid handles it.
    std::function<void(TVEKGrid *sender, const QPoint &pos)> OnBeforeStartDrag;

    void SetRowSelect(bool on);
    bool RowSelect() const { return m_rowSelect; }
    // The indicator column in front of the data columns (marks the current row).
    void SetShowIndicator(bool on);
    bool ShowIndicator() const { return m_indicator; }

    // ---- Public members ----------------------------------------------------------------
    QRect CurrentCellRect;
    int UserMenuSelectedIndex = -1;
    int ColumnIndex = -1;
    QStringList ItemsToFind;
    TVEKGridMenu *const GridMenu;
    QVariantMap Parameters;
    QPointer<QWidget> ZoomWindow;

    // ---- Popup and user menu -----------------------------------------------------------
    // Rebuilds the popup from the properties and GridMenu. False (and the error shown) when
    // a top-level caption is duplicated; the grid then has no popup.
    bool SetPopUpMenu();
    GridPopup *PopupMenu() const { return m_popup; }
    TVEKGridMenu *GridMenuSelected() const;
    TVEKGridMenu *FindMenu(const QString &caption) const;
    TVEKGridMenu *FindMenuByTagString(const QString &tagString) const;
    void RemoveIfHasNoChildren(const QString &caption);
    // What a right press does: ColumnIndex, OnBeforePopUpMenu, then the popup at pos
    // (viewport coordinates). Returns the popup shown, or nullptr.
    GridPopup *PopupAt(const QPoint &viewportPos);
    // Updates the standard entries for the column under the mouse (done before showing).
    void RefreshStandardEntries();
    // A title cut to 20 characters and quoted, as the sort and hide entries show it.
    static QString QuotedTitle(const QString &title);

    // ---- Columns -----------------------------------------------------------------------
    void PaintSortedColumns();
    void PaintSortedColumnsEx();
    int ColumnByFieldName(const QString &fieldName) const; // -1 when absent
    QString ColumnFieldName(int column) const;
    int ColumnFieldIndex(int column) const;
    QString ColumnTitle(int column) const;
    void SetColumnTitle(int column, const QString &title);
    void SetColumnWidthChars(int column, int characters);
    int ColumnCount() const;
    void ShrinkColumnsWidth();
    void HideColumn(int column);
    void ShowAllColumns();
    // Column at a viewport x, -1 for none (beyond the last column).
    int ColumnAtPos(const QPoint &viewportPos) const;

    // ---- Sorting -----------------------------------------------------------------------
    void TitleClick(int column);
    // Sort by one field ascending or descending and move to the first row.
    void SortByField(const QString &fieldName, bool descending);
    // Sort text such as "a ASC, b DESC", keeping the current record.
    bool ApplySortText(const QString &sortText);
    QString LastTitleSortField() const { return m_lastTitleSortField; }
    // Which sort triangles the column's title shows; false when none.
    bool sortTriangleFor(int column, bool *down, bool *up) const;

    // ---- Standard actions ----------------------------------------------------------------
    TVEKGRIDFINDFORM *Find(); // the find window (one per program)
    QWidget *SortMultiple();  // the multi-column sort window
    QWidget *ZoomGrid();
    QWidget *ZoomGridEx(const QString &sTitleForm, int iWidth, int iMaxWidth, int iHeight);
    void Export(); // save dialog, ExportGrid, message
    bool ExportGrid();
    void Print();

    // The export's file choice; the default opens the save dialog. Tests replace it.
    static std::function<QString(QWidget *parent)> &ExportFileChooser();
    // The print path belongs to the report engine, which installs it.
    static std::function<void(TVEKGrid *grid)> &PrintHandler();

    // Grid drawing as the window would ask for it inside OnDrawColumnCell.
    void DefaultDrawColumnCell(GridDrawCell &cell) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    friend class GridDelegate;
    friend class GridHeader;
    void buildColumns(bool copyVisible);
    void applyColumnLook();
    void addUserEntries(GridPopup *menu, TVEKGridMenu *node, int &counter, bool topLevel);
    bool addChecked(QMenu *menu, QAction *action, bool topLevel);
    void drawCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);
    GridPopupLook popupLook() const;
    void toggleBool(const QModelIndex &index);

    DataSetModel *m_model;
    GridPopup *m_popup = nullptr;
    bool m_popupBuilt = false;
    bool m_duplicate = false;
    QString m_duplicateCaption;
    bool m_rowSelect = false;
    bool m_indicator = false;
    bool m_syncQueued = false;
    QString m_lastTitleSortField;
    QPointer<TVEKGRIDFINDFORM> m_findForm;
    QList<QAction *> m_topLevel;
};

} // namespace qv
