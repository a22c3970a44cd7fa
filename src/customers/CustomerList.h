#pragma once

// The customer list as the register and the search show it: columns, order, row colours,
// the menu's look and its two shared entries.

#include <QString>

namespace qv {

class DataSet;
class TVEKGrid;
struct GridDrawCell;

// The nine columns shown in the list, in order.
const QStringList &CustomerListVisibleFields();

// Sorts (most recent activity first, or by name), sets titles, widths and alignment, shows
// the nine list columns and paints them.
void ShowCustomerList(TVEKGrid *grid, DataSet &rows, bool recentFirst);
// Black text, inactive customers red and bold; white and F0F0F0 rows by record number.
void DrawCustomerCell(const DataSet &rows, GridDrawCell &cell);
// The look of the user menu the two windows share.
void SetCustomerMenuLook(TVEKGrid *grid);
// "Info supplementari": the audit columns of the current customer in the zoom window.
void ShowCustomerInfo(TVEKGrid *grid);
// "Copia Id in clipboard": the developer's queries for the customer.
QString CustomerIdQueries(const QString &id);
void CopyCustomerId(TVEKGrid *grid);
// " N° Clienti: n ".
QString CustomerCountText(int count);

} // namespace qv
