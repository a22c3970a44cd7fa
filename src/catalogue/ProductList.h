#pragma once

// The product list as the catalogue window shows it: columns, order, row colours and kind
// pictures, the menu's look, the count line and the record zoom.

#include <QList>
#include <QPixmap>
#include <QString>

namespace qv {

class DataSet;
class TVEKGrid;
struct GridDrawCell;

// Indexes into ProductPictures().
enum ProductPicture {
    PicDettagli = 0,
    PicCollegati = 1,
    PicListini = 2,
    PicInfo = 3,
    PicMancaCopertina = 4,
    PicParagrafo = 5,
    PicScheda = 6,
};
// The window's picture list, 24 by 24 pixels.
const QList<QPixmap> &ProductPictures();

// The columns shown in the list, in order.
const QStringList &ProductListVisibleFields();

// Sorts (most recent operation first, or by description), sets titles, widths, alignment
// and the twelve list columns, and paints them.
void ShowProductList(TVEKGrid *grid, DataSet &rows, bool recentFirst);
// Kind colours, inactive rows grey and italic, white and F0F0F0 rows by record number; the
// two picture columns hide their text.
void DrawProductCell(const DataSet &rows, GridDrawCell &cell);
// The missing-cover and linked-products pictures in their columns.
void DrawProductImageCell(const DataSet &rows, GridDrawCell &cell);
// The look of the user menu.
void SetProductMenuLook(TVEKGrid *grid);
// "Info supplementari": the audit columns of the current product in the zoom window.
void ShowProductInfo(TVEKGrid *grid);

struct ProductCounts
{
    int products = 0;
    int accessories = 0;
    int documentations = 0;
};
ProductCounts CountProducts(const DataSet &rows);
// " N° prodotti: 1.204, accessori: 35 ", or the sentence for no rows.
QString ProductCountText(const ProductCounts &counts);

} // namespace qv
