#pragma once

// The list of a product's price lists as its window shows it: columns, flag pictures, row
// colours, the legend, the menu's look and the record zoom.

#include <QStringList>

class QWidget;

namespace qv {

class DataSet;
class TVEKGrid;
struct GridDrawCell;

// The columns shown: the three flags, code, description and, unless the product is a
// documentation, the amount.
QStringList PriceListVisibleFields(bool documentation);
// Titles, widths, alignment and formats, the columns offered for sorting, and the grid
// bound to the rows.
void ShowPriceListGrid(TVEKGrid *grid, DataSet &rows, bool documentation);
// Black text, deactivated lists red and bold, white and F0F0F0 rows by record number; the
// flag columns hide their digit.
void DrawPriceListCell(const DataSet &rows, GridDrawCell &cell);
// The flag pictures in their columns.
void DrawPriceListImageCell(const DataSet &rows, GridDrawCell &cell);
void SetPriceListMenuLook(TVEKGrid *grid);
// The pictures of the flag columns with their meanings.
QWidget *PriceListLegend(QWidget *parent);
// "Info supplementari": the audit columns of the current list in the zoom window, the
// list's own columns again when it closes.
void ShowPriceListInfo(TVEKGrid *grid, bool documentation);

} // namespace qv
