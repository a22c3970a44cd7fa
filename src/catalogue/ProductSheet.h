#pragma once

// The printable product sheet and the description preview: reading the product's five
// description sets, fitting their pictures into the boxes the report files are drawn
// for, and handing the report its data. No widgets here: the viewer window, the
// description window and the tests all start from these functions.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <DataSet.h>
#include <DbError.h>
#include <optional>
#include <utility>

namespace qv {
class Session;
class TVEKCrystalReport;
} // namespace qv

namespace qv::catalogue {

// ---- Pictures --------------------------------------------------------------------------
// Boxes are designed in millimetres and fitted in screen pixels (MmToPixels: 100 mm = 378).

enum class PictureShape { Square, Horizontal, Vertical };

struct PictureClass
{
    PictureShape shape = PictureShape::Square;
    bool panorama = false;
};

// Square from 3:4 up, panorama from 1:2 down, otherwise by the longer side.
PictureClass ClassifyPicture(QSize size);
// The boxes of a description picture and of a cover picture (large or small).
QSize NodePictureBox(PictureClass kind);
QSize CoverPictureBox(PictureClass kind, bool small);
// A cover that would fill less than 80 % of its large box is printed in the small one.
bool CoverNeedsSmallBox(QSize picture, QSize largeBox);
// The picture scaled to fit the box whole, centred on white: exactly box-sized.
QImage FitPicture(const QImage &picture, QSize box);

// Fits the cover pictures of `product` (or drops them when processCover is false) and the
// description pictures of `allDetails`, and sets their shape flags (as true flags). Rows
// whose picture cannot be read lose it and keep every flag off. Nothing is written back.
void PrepareSheetPictures(DataSet *product, DataSet &allDetails, bool processCover);

// ---- Report data -----------------------------------------------------------------------

// The report to print and everything it is fed with.
struct SheetReport
{
    QString reportName; // path without extension, in the program's "Reports" folder
    DataSet mainRows;
    QList<std::pair<QString, DataSet>> subReports;
    QList<std::pair<QString, QString>> parameters;

    // Clears the component and gives it the report, the data and the parameters.
    void ApplyTo(TVEKCrystalReport &engine) const;
};

// The five sets of a product's sheet as read, sorted as the report prints them.
struct ProductSheetSets
{
    DataSet allDetails; // every node of the description
    DataSet details;    // one row per sheet and paragraph: the report's main rows
    DataSet product;
    DataSet linkedProducts;
    DataSet priceLists;
};

// EstraiAllDettagliProdotto id, 0, 1, 1, 1, 1, 1. Throws DbError.
ProductSheetSets ReadProductSheet(Session &session, const QString &idProdotto);

// Whose description a sheet prints: a catalogue product, or the copy a quote line keeps of
// its product's (the id is then the line's).
enum class SheetSubject { Product, QuoteLine };
// A line's sheet is read as lineId, 1, 1, 1, 0, 0, 1. Throws DbError.
ProductSheetSets ReadProductSheet(Session &session, const QString &id, SheetSubject subject);

// Adds the label and value columns the sheet items print in (txVoce, txValore): the
// value of the item when it has one, otherwise its text split at the first colon.
DataSet WithSheetItemColumns(const DataSet &allDetails);

// The product sheet "pdprw00" over sets already read: pictures prepared (cover kept),
// flShowCover "SI", flShowIcons "NO".
SheetReport ProductSheetReport(ProductSheetSets sets);

// The description preview "pdprwdet00" over the tree and preview rows a description
// window holds; images fits the description pictures (the rows must carry them),
// icons sets flShowIcons.
SheetReport DescriptionPreviewReport(const DataSet &treeRows,
                                     const DataSet &previewRows,
                                     bool images,
                                     bool icons);
// The same read from the database (EstraiAllDettagliProdotto id, 0, 0, 0, 0, 0, images).
// Throws DbError.
SheetReport
BuildDescriptionPreview(Session &session, const QString &idProdotto, bool images, bool icons);

enum class SheetOutcome { Ready, NoDetails, ReadFailed };

struct BuiltSheet
{
    SheetOutcome outcome = SheetOutcome::ReadFailed;
    SheetReport report;           // when Ready
    std::optional<DbError> error; // when ReadFailed
};

// Reads and prepares the sheet of a product or of a quote line's copy; refuses one without
// sheets or paragraphs unless told not to.
BuiltSheet BuildProductSheet(Session &session,
                             const QString &id,
                             bool refuseWithoutDetails = true,
                             SheetSubject subject = SheetSubject::Product);

// The refusal of a product without sheets or paragraphs, as the operator reads it.
QString ProductSheetNoDetails();

} // namespace qv::catalogue
