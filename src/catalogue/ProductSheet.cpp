/*
 * Turns a product's description, read through one stored procedure, into the data of a printable
 * report. ReadProductSheet splits the procedure's result sets into ProductSheetSets.
 * ProductSheetReport or DescriptionPreviewReport then reshape the sets so picture flags are
 * booleans, decode each cover and description picture and fit it into a fixed box stored back as
 * BMP bytes with its shape flags set, add the label and value columns of sheet items, and pack
 * everything into a SheetReport that ApplyTo hands to the report component. BuildProductSheet
 * wraps the read and turns a database error or an empty detail set into an outcome instead of a
 * report.
 */
#include "ProductSheet.h"

#include "ProductCalls.h"

#include <QBuffer>
#include <QPainter>

#include <ProcCall.h>
#include <Routines.h>
#include <Session.h>
#include <StoredPicture.h>
#include <VEKCrystalReport.h>
#include <cmath>
#include <functional>
#include <vector>

namespace qv::catalogue {

namespace {

// The nuTipologia value of rows that carry a picture in imgNodo; only those rows are decoded.
constexpr int ImageNodeKind = 60;
// The nuTipologia value of sheet item rows, whose text WithSheetItemColumns splits into a label
// and a value.
constexpr int SheetItemKind = 20;

const QString NodeOrder = QStringLiteral("nuOrderA, nuOrderB, nuOrderC, nuOrderD");

const QStringList NodeFlags = {QStringLiteral("flPanorama"),
                               QStringLiteral("flImgSquare"),
                               QStringLiteral("flImgHoriz"),
                               QStringLiteral("flImgVert")};
// Covers also get the three small-box flags, which node pictures never use.
const QStringList CoverFlags = NodeFlags + QStringList{QStringLiteral("flImgSMALLSquare"),
                                                       QStringLiteral("flImgSMALLHoriz"),
                                                       QStringLiteral("flImgSMALLVert")};

// The set with `flags` as true flags (the database hands them over as numbers) and the
// extra text columns, rows copied as they are.
DataSet reshaped(const DataSet &source, const QStringList &flags, const QStringList &extraTexts)
{
    // The output keeps the source columns in their own order, with flag columns retyped, and
    // appends missing flags and texts after them. The copy loop below depends on this, because any
    // index past the source's field count has no source value.
    QList<FieldDef> fields = source.fields();
    for (FieldDef &f : fields)
        if (flags.contains(f.name, Qt::CaseInsensitive))
            f.type = FieldType::Bool;
    for (const QString &flag : flags)
        if (source.fieldIndex(flag) < 0)
            fields << FieldDef{.name = flag, .type = FieldType::Bool};
    for (const QString &text : extraTexts)
        if (source.fieldIndex(text) < 0)
            fields << FieldDef{.name = text};
    DataSet out(fields);
    out.reserve(source.rowCount());
    const int sourceFields = source.fieldCount();
    for (int r = 0; r < source.rowCount(); ++r) {
        QVariantList values;
        values.reserve(fields.size());
        for (int f = 0; f < fields.size(); ++f) {
            // Appended columns read nothing: a flag becomes false and a text becomes null.
            const int from = f < sourceFields ? f : -1;
            if (fields.at(f).type == FieldType::Bool)
                values << QVariant(from >= 0 && source.value(r, from).toInt() != 0);
            else
                values << (from >= 0 ? source.value(r, from) : QVariant());
        }
        out.appendRow(values);
    }
    return out;
}

QByteArray bmpBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The report receives each fitted picture as BMP bytes written to a memory buffer.
    image.save(&buffer, "BMP");
    return bytes;
}

void clearFlags(DataSet &rows, int row, const QStringList &flags)
{
    for (const QString &flag : flags)
        rows.setValue(row, flag, false);
}

// Builds the flag column name from the box size and the shape; for example, a small vertical cover
// sets flImgSMALLVert.
QString shapeFlag(PictureShape shape, bool small)
{
    const QString prefix = small ? QStringLiteral("flImgSMALL") : QStringLiteral("flImg");
    switch (shape) {
    case PictureShape::Square:
        return prefix + QStringLiteral("Square");
    case PictureShape::Horizontal:
        return prefix + QStringLiteral("Horiz");
    case PictureShape::Vertical:
        break;
    }
    return prefix + QStringLiteral("Vert");
}

// Boxes in millimetres by shape: square side, the long side with and without panorama,
// and the short side.
QSize boxOf(
    PictureClass kind, double square, double longPanorama, double longSide, double shortSide)
{
    switch (kind.shape) {
    case PictureShape::Square:
        return {MmToPixels(square), MmToPixels(square)};
    case PictureShape::Horizontal:
        return {MmToPixels(kind.panorama ? longPanorama : longSide), MmToPixels(shortSide)};
    case PictureShape::Vertical:
        break;
    }
    // Vertical boxes swap the sides of horizontal ones, so the long side becomes the height.
    return {MmToPixels(shortSide), MmToPixels(kind.panorama ? longPanorama : longSide)};
}

void prepareCovers(DataSet &product, bool processCover)
{
    const int field = product.fieldIndex(QStringLiteral("imgCopertina"));
    // A product set without the cover column is left as it is.
    if (field < 0)
        return;
    for (int r = 0; r < product.rowCount(); ++r) {
        const QVariant stored = product.value(r, field);
        // A row with no stored cover keeps its flags as reshaped gave them; only rows with a cover
        // are cleared and set again.
        if (stored.isNull())
            continue;
        clearFlags(product, r, CoverFlags);
        // With processCover false nothing is decoded, so the null image below empties the column
        // of every row that had a cover.
        const QImage picture = processCover ? DecodeStoredPicture(stored.toByteArray()) : QImage();
        if (picture.isNull()) {
            // A typed null byte array, so the column keeps its binary type but holds no value.
            product.setValue(r, field, QVariant(QMetaType(QMetaType::QByteArray)));
            continue;
        }
        const PictureClass kind = ClassifyPicture(picture.size());
        // The small box is chosen against the large box of the same shape. Example: a 300 by 300
        // cover in the 378 by 378 large square box fills 79.4 % on each side, so it goes in the
        // small 50 mm box, while 310 by 310 fills 82 % and stays large.
        const bool small = CoverNeedsSmallBox(picture.size(), CoverPictureBox(kind, false));
        product.setValue(r, QStringLiteral("flPanorama"), kind.panorama);
        product.setValue(r, shapeFlag(kind.shape, small), true);
        product.setValue(r, field, bmpBytes(FitPicture(picture, CoverPictureBox(kind, small))));
    }
}

struct FittedPicture
{
    PictureClass kind;
    QByteArray bytes; // empty when the stored picture can't be read
};

void prepareNodePictures(DataSet &rows)
{
    const int field = rows.fieldIndex(QStringLiteral("imgNodo"));
    const int kindField = rows.fieldIndex(QStringLiteral("nuTipologia"));
    if (field < 0 || kindField < 0)
        return;
    QList<int> pictureRows;
    QList<QByteArray> stored;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QVariant value = rows.value(r, field);
        // Only picture rows (ImageNodeKind) with a stored picture are decoded; every other row is
        // left untouched, flags included.
        if (rows.value(r, kindField).toInt() != ImageNodeKind || value.isNull())
            continue;
        pictureRows << r;
        stored << value.toByteArray();
    }
    // Decoding and scaling the photos is most of a sheet's preparation: done side by side.
    std::vector<FittedPicture> fitted(pictureRows.size());
    // The set is only read before this step and only written after it. Each task writes only its
    // own slot of fitted, which is indexed like pictureRows.
    ForEachInParallel(int(pictureRows.size()), [&](int i) {
        const QImage picture = DecodeStoredPicture(stored.at(i));
        if (picture.isNull())
            return;
        fitted[i].kind = ClassifyPicture(picture.size());
        fitted[i].bytes = bmpBytes(FitPicture(picture, NodePictureBox(fitted[i].kind)));
    });
    for (int i = 0; i < pictureRows.size(); ++i) {
        const int r = pictureRows.at(i);
        clearFlags(rows, r, NodeFlags);
        // Empty bytes mean the decode failed, so the row loses its picture and keeps all shape
        // flags cleared.
        if (fitted[i].bytes.isEmpty()) {
            rows.setValue(r, field, QVariant(QMetaType(QMetaType::QByteArray)));
            continue;
        }
        rows.setValue(r, QStringLiteral("flPanorama"), fitted[i].kind.panorama);
        rows.setValue(r, shapeFlag(fitted[i].kind.shape, false), true);
        rows.setValue(r, field, fitted[i].bytes);
    }
}

QString reportPath(const QString &name)
{
    // The name is taken relative to the Reports folder under ProgramFolder, and no extension is
    // added.
    return ProgramFolder() + QStringLiteral("Reports/") + name;
}

DataSet sortedNodes(const DataSet &rows)
{
    // The source is const and is not re-sorted; the four order columns give the tree order the
    // report prints in.
    DataSet out = rows.clone();
    out.setSort(NodeOrder);
    return out;
}

} // namespace

// ---- Pictures ------------------------------------------------------------------------------

PictureClass ClassifyPicture(QSize size)
{
    // Zero sides are raised to 1 so the ratio never divides by zero.
    const int w = qMax(1, size.width());
    const int h = qMax(1, size.height());
    // The ratio is the short side as a percentage of the long one, so orientation doesn't change
    // it. For example, 800 by 600 gives 75, a square; 1000 by 400 gives 40, a horizontal panorama;
    // 600 by 1000 gives 60, vertical without panorama. A square is never a panorama, since 75 lies
    // above 50.
    const double ratio = double(qMin(w, h)) * 100.0 / double(qMax(w, h));
    PictureClass out;
    out.panorama = ratio <= 50;
    if (ratio >= 75)
        out.shape = PictureShape::Square;
    else
        out.shape = w > h ? PictureShape::Horizontal : PictureShape::Vertical;
    return out;
}

QSize NodePictureBox(PictureClass kind)
{
    // Node pictures use the same millimetre boxes as small covers.
    return boxOf(kind, 50, 80, 60, 40);
}

QSize CoverPictureBox(PictureClass kind, bool small)
{
    return small ? boxOf(kind, 50, 80, 60, 40) : boxOf(kind, 100, 160, 120, 80);
}

bool CoverNeedsSmallBox(QSize picture, QSize largeBox)
{
    // The average of the width filling and the height filling, each a percentage of its box side.
    const double filling = (double(picture.width()) * 100.0 / largeBox.width() +
                            double(picture.height()) * 100.0 / largeBox.height()) /
                           2.0;
    return filling < 80;
}

QImage FitPicture(const QImage &picture, QSize box)
{
    QImage out(box, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (picture.isNull() || box.isEmpty())
        return out;
    const double w = picture.width();
    const double h = picture.height();
    // Scaled by its longer side, as the boxes are drawn for; a picture whose proportions
    // sit between its box's and the square limit would still overflow the other side, so
    // it is scaled by that side instead: a sheet never prints a cut drawing.
    double factor = w > h ? box.width() / w : box.height() / h;
    // Example: a 400 by 300 picture (square class) in a 378 by 378 box scales by 378 / 400 = 0.945
    // to 378 by 284 and is drawn 47 px from the top. A 1000 by 700 picture is horizontal, but its
    // 60 by 40 mm box is flatter, so the width factor would make it too tall and the height factor
    // wins.
    factor = qMin(factor, qMin(box.width() / w, box.height() / h));
    const QSize scaled(int(std::lround(w * factor)), int(std::lround(h * factor)));
    // The offsets centre the scaled picture, and the border around it stays the white fill.
    const int x = std::abs(int(std::lround((box.width() - scaled.width()) / 2.0)));
    const int y = std::abs(int(std::lround((box.height() - scaled.height()) / 2.0)));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(x, y), scaled), picture);
    return out;
}

void PrepareSheetPictures(DataSet *product, DataSet &allDetails, bool processCover)
{
    // Both sets are replaced by reshaped copies before any flag is written, so the flag columns
    // exist and hold booleans even when the procedure did not return them.
    if (product) {
        *product = reshaped(*product, CoverFlags, {});
        prepareCovers(*product, processCover);
    }
    allDetails = reshaped(allDetails, NodeFlags, {});
    prepareNodePictures(allDetails);
    allDetails.first();
}

// ---- Report data ---------------------------------------------------------------------------

void SheetReport::ApplyTo(TVEKCrystalReport &engine) const
{
    // The component is cleared first so sub-reports and parameters of an earlier report don't
    // carry over into this one.
    engine.Clear();
    engine.ReportName = reportName;
    engine.ReportWithData = false;
    engine.Recordset = mainRows;
    for (const auto &[name, rows] : subReports)
        engine.AddSubReport(name, rows);
    for (const auto &[name, value] : parameters)
        engine.AddParameter(name, value);
}

ProductSheetSets ReadProductSheet(Session &session, const QString &idProdotto)
{
    // Reads the product's own sheet through productSheetCall.
    return ReadProductSheet(session, idProdotto, SheetSubject::Product);
}

ProductSheetSets ReadProductSheet(Session &session, const QString &id, SheetSubject subject)
{
    // A line's copy keeps no linked products or price lists of its own to print.
    const bool line = subject == SheetSubject::QuoteLine;
    // The quote-line call passes 1, 1, 1, 0, 0, 1 after the id, while the product call comes from
    // productSheetCall.
    const ProcCall call = line ? ProcCall(QStringLiteral("EstraiAllDettagliProdotto"),
                                          {ProcArg::id(id),
                                           ProcArg::integer(1),
                                           ProcArg::integer(1),
                                           ProcArg::integer(1),
                                           ProcArg::integer(0),
                                           ProcArg::integer(0),
                                           ProcArg::integer(1)})
                               : productSheetCall(id);
    QList<DataSet> sets = session.call(call);
    // Missing result sets are padded with empty ones, so the five indexes below stay in range and
    // a short answer yields empty sets.
    while (sets.size() < 5)
        sets << DataSet();
    ProductSheetSets out;
    // Only the node set is sorted; the others keep the order the procedure returns them in.
    out.allDetails = sortedNodes(sets[0]);
    out.details = std::move(sets[1]);
    out.product = std::move(sets[2]);
    out.linkedProducts = std::move(sets[3]);
    out.priceLists = std::move(sets[4]);
    return out;
}

DataSet WithSheetItemColumns(const DataSet &allDetails)
{
    const QString label = QStringLiteral("txVoce");
    const QString value = QStringLiteral("txValore");
    DataSet out = reshaped(allDetails, {}, {label, value});
    for (int r = 0; r < out.rowCount(); ++r) {
        // Only sheet item rows get the new columns filled; all other rows keep them null.
        if (out.value(r, QStringLiteral("nuTipologia")).toInt() != SheetItemKind)
            continue;
        const QString text = out.value(r, QStringLiteral("txDescNodo")).toString();
        const QString given = out.value(r, QStringLiteral("txDescNodoB")).toString();
        const qsizetype colon = text.indexOf(u':');
        // Example: "Peso: 12 kg" with no given value gives txVoce "Peso" and txValore "12 kg".
        // With a given value, or with no colon, the whole text becomes the label and the given
        // value, possibly empty, becomes the value. Only the first colon splits, so "Ora: 10:30"
        // gives "Ora" and "10:30".
        if (!given.trimmed().isEmpty() || colon < 0) {
            out.setValue(r, label, text.trimmed());
            out.setValue(r, value, given.trimmed());
        } else {
            out.setValue(r, label, text.left(colon).trimmed());
            out.setValue(r, value, text.mid(colon + 1).trimmed());
        }
    }
    return out;
}

SheetReport ProductSheetReport(ProductSheetSets sets)
{
    PrepareSheetPictures(&sets.product, sets.allDetails, true);
    // One prepared node set feeds both the sheet and the component sub-reports.
    const DataSet nodes = WithSheetItemColumns(sets.allDetails);
    SheetReport out;
    out.reportName = reportPath(QStringLiteral("pdprw00"));
    // The sheet and paragraph rows drive the main report. details is moved out of sets here, so it
    // is not read from sets afterwards.
    out.mainRows = std::move(sets.details);
    out.subReports = {{QStringLiteral("DettProd_Scheda"), nodes},
                      {QStringLiteral("DettProd_Componente"), nodes},
                      {QStringLiteral("DettProd_Cover"), sets.product},
                      {QStringLiteral("DettProd_Linked"), sets.linkedProducts},
                      {QStringLiteral("DettProd_Listini"), sets.priceLists}};
    out.parameters = {{QStringLiteral("flShowCover"), QStringLiteral("SI")},
                      {QStringLiteral("flShowIcons"), QStringLiteral("NO")}};
    return out;
}

SheetReport DescriptionPreviewReport(const DataSet &treeRows,
                                     const DataSet &previewRows,
                                     bool images,
                                     bool icons)
{
    DataSet nodes = sortedNodes(treeRows);
    if (images) {
        // No product set is passed and covers are not processed, so a preview shows only
        // description pictures.
        PrepareSheetPictures(nullptr, nodes, false);
    } else {
        // Pictures the rows may still carry from an earlier reading are not shown.
        nodes = reshaped(nodes, NodeFlags, {});
        const int field = nodes.fieldIndex(QStringLiteral("imgNodo"));
        for (int r = 0; field >= 0 && r < nodes.rowCount(); ++r)
            nodes.setValue(r, field, QVariant(QMetaType(QMetaType::QByteArray)));
    }
    nodes = WithSheetItemColumns(nodes);
    SheetReport out;
    out.reportName = reportPath(QStringLiteral("pdprwdet00"));
    out.mainRows = previewRows.clone();
    out.subReports = {{QStringLiteral("DettProd_Scheda"), nodes},
                      {QStringLiteral("DettProd_Componente"), nodes}};
    out.parameters = {
        {QStringLiteral("flShowIcons"), icons ? QStringLiteral("SI") : QStringLiteral("NO")}};
    return out;
}

SheetReport
BuildDescriptionPreview(Session &session, const QString &idProdotto, bool images, bool icons)
{
    // The preview read turns off every option after the id except the last, which asks for
    // pictures only when they will be shown.
    const QList<DataSet> sets = session.call(ProcCall(QStringLiteral("EstraiAllDettagliProdotto"),
                                                      {ProcArg::id(idProdotto),
                                                       ProcArg::integer(0),
                                                       ProcArg::integer(0),
                                                       ProcArg::integer(0),
                                                       ProcArg::integer(0),
                                                       ProcArg::integer(0),
                                                       ProcArg::integer(images ? 1 : 0)}));
    // value() yields an empty set for any result set the procedure did not return.
    return DescriptionPreviewReport(sets.value(0), sets.value(1), images, icons);
}

BuiltSheet BuildProductSheet(Session &session,
                             const QString &id,
                             bool refuseWithoutDetails,
                             SheetSubject subject)
{
    BuiltSheet out;
    ProductSheetSets sets;
    // Only DbError is turned into an outcome; any other exception passes on to the caller.
    try {
        sets = ReadProductSheet(session, id, subject);
    } catch (const DbError &e) {
        out.outcome = SheetOutcome::ReadFailed;
        out.error = e;
        return out;
    }
    // The refusal rests on the details set alone, so a product with nodes but no sheet or
    // paragraph rows is still refused.
    if (refuseWithoutDetails && sets.details.rowCount() == 0) {
        out.outcome = SheetOutcome::NoDetails;
        return out;
    }
    out.report = ProductSheetReport(std::move(sets));
    out.outcome = SheetOutcome::Ready;
    return out;
}

QString ProductSheetNoDetails()
{
    return QStringLiteral("Il prodotto deve avere almeno un dettaglio (scheda o paragrafo).") +
           NewLines(2) + QStringLiteral("Anteprima non disponibile.");
}

} // namespace qv::catalogue
