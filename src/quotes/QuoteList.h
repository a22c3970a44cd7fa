#pragma once

// The quote list as the quote window shows it: columns, order, row colours and the blocked
// picture, the menu's look, the count line and the record zoom.

#include <QList>
#include <QPixmap>
#include <QString>

namespace qv {

class DataSet;
class TVEKGrid;
struct GridDrawCell;

// Indexes into QuotePictures(); 3 is not used by the list.
enum QuotePicture {
    PicBlocca = 0,
    PicSblocca = 1,
    PicInfo = 2,
    PicNuovaRevisione = 4,
    PicAnnullaRevisione = 5,
    PicDettagli = 6,
    PicLayout = 7,
    PicCartella = 8,
};
// The window's picture list, 24 by 24 pixels.
const QList<QPixmap> &QuotePictures();

// The columns shown in the list, in order.
const QStringList &QuoteListVisibleFields();
// The sort of the list: most recent operation first, or by number only.
QString QuoteListSort(bool recentFirst);

// Sorts, sets titles, widths, alignment and the list columns, and paints them.
void ShowQuoteList(TVEKGrid *grid, DataSet &rows, bool recentFirst);
// Black text, inactive quotes red and bold, white and F0F0F0 rows by record number; the
// blocked column hides its digit.
void DrawQuoteCell(const DataSet &rows, GridDrawCell &cell);
// The lock in the blocked column of a blocked quote.
void DrawQuoteImageCell(const DataSet &rows, GridDrawCell &cell);
// The look of the user menu.
void SetQuoteMenuLook(TVEKGrid *grid);
// "Info supplementari": the audit columns of the current quote in the zoom window.
void ShowQuoteInfo(TVEKGrid *grid);
// " N° preventivi: 1.204 ".
QString QuoteCountText(int count);

} // namespace qv
