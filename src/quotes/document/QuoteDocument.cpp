/*
 * Builds the data sets a quote's layout report prints, starting from one flat result of
 * description rows. GatherQuoteDocument runs three stored procedures in order.
 * SplitDescriptionRows sorts the detail rows by kind into the main, images, sheets, tables and
 * bulleted sets. PrepareQuoteImages then turns every stored picture of those sets and of the cover
 * sets into a job, fits each distinct picture once in parallel, and writes the encoded result and
 * its shape flags back into the rows. LayoutReportFor pairs the sets with their sub-report names,
 * and QuoteDocumentGaps checks the cover and main rows for a missing customer or missing amounts.
 */
#include "QuoteDocument.h"

#include <QBuffer>
#include <QHash>
#include <QImageWriter>
#include <QPainter>

#include <ProcCall.h>
#include <Routines.h>
#include <Session.h>
#include <StoredPicture.h>
#include <cmath>
#include <vector>

namespace qv::quotes {

namespace {

// Values of nuTipologia that decide which sets a description row goes to; a row of any other kind
// reaches only the main set.
constexpr int ProductHeadingKind = 5;
constexpr int SheetKind = 10;
constexpr int SheetItemKind = 20;
constexpr int BulletedPartKind = 42;
constexpr int TextKind = 50;
constexpr int ImageKind = 60;
constexpr int ImageRowKind = 61;
constexpr int TableKind = 80;
constexpr int TableItemKind = 90;

// Fitted pictures go into the document as JPEG: a PDF takes those bytes as they are, so a
// quote of a hundred photographs stays a few megabytes and exports without re-encoding.
constexpr int FittedPictureQuality = 90;

const QString KindField = QStringLiteral("nuTipologia");
const QString InListField = QStringLiteral("flTestoInElenco");

// False for a column the set lacks (index -1), so a missing flag reads as off.
bool flagOf(const DataSet &rows, int row, int field)
{
    return field >= 0 && rows.value(row, field).toInt() != 0;
}

// An empty copy with the same fields, ready for rows copied whole.
DataSet emptyCopy(const DataSet &source)
{
    // Keeps the field definitions but no rows, so the split sets accept rowValues() of the source
    // unchanged.
    return DataSet(source.fields());
}

// Copies every field of one row in column order, the form appendRow takes.
QVariantList rowValues(const DataSet &rows, int row)
{
    QVariantList values;
    values.reserve(rows.fieldCount());
    for (int f = 0; f < rows.fieldCount(); ++f)
        values << rows.value(row, f);
    return values;
}

// Encodes as JPEG at FittedPictureQuality and falls back to PNG in the same buffer when the JPEG
// write fails; the result is what fit() stores in job.fitted.
QByteArray encodedPicture(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A scaled picture may keep its transparency: the page under it is white.
    QImage opaque = image;
    // JPEG keeps no alpha channel, so a transparent picture is painted onto a white RGB32 copy
    // before it is written.
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(FittedPictureQuality);
    if (writer.write(opaque))
        return bytes;
    // Without the JPEG writer a lossless copy still prints the same.
    bytes.clear();
    // The failed write may have left some bytes behind, so the array is emptied and the buffer
    // rewound, and the PNG starts at offset zero.
    buffer.seek(0);
    opaque.save(&buffer, "PNG");
    return bytes;
}

// ---- One picture to fit -------------------------------------------------------------

struct BoxColumns
{
    // Column indexes of the box sizes in millimetres, in the order boxesOf() reads them: S square,
    // H horizontal, HP horizontal panorama, V vertical, VP vertical panorama; -1 when the set
    // lacks the column.
    int widthS = -1, heightS = -1, widthH = -1, heightH = -1, widthHP = -1, heightHP = -1,
        widthV = -1, heightV = -1, widthVP = -1, heightVP = -1;

    explicit BoxColumns(const DataSet &rows)
    {
        widthS = rows.fieldIndex(QStringLiteral("IMGWidthS"));
        heightS = rows.fieldIndex(QStringLiteral("IMGHeightS"));
        widthH = rows.fieldIndex(QStringLiteral("IMGWidthH"));
        heightH = rows.fieldIndex(QStringLiteral("IMGHeightH"));
        widthHP = rows.fieldIndex(QStringLiteral("IMGWidthHP"));
        heightHP = rows.fieldIndex(QStringLiteral("IMGHeightHP"));
        widthV = rows.fieldIndex(QStringLiteral("IMGWidthV"));
        heightV = rows.fieldIndex(QStringLiteral("IMGHeightV"));
        widthVP = rows.fieldIndex(QStringLiteral("IMGWidthVP"));
        heightVP = rows.fieldIndex(QStringLiteral("IMGHeightVP"));
    }
};

// The five boxes of a row in pixels, read before the work goes to other threads.
struct RowBoxes
{
    QSize square, horizontal, horizontalPanorama, vertical, verticalPanorama;
    // Compared in full by the duplicate check of PrepareQuoteImages: two jobs share one fit only
    // when all five boxes match.
    bool operator==(const RowBoxes &) const = default;
};

// A missing column counts as 0 mm, which gives a 0-pixel side and so an empty box; fit() treats
// that as no box reserved. Example: 30 mm by 20 mm gives 113 by 76 pixels.
QSize boxAt(const DataSet &rows, int row, int widthField, int heightField)
{
    auto mm = [&](int field) {
        return field < 0 ? 0.0 : rows.value(row, field).toDouble();
    };
    return {MmToPixels(mm(widthField)), MmToPixels(mm(heightField))};
}

RowBoxes boxesOf(const DataSet &rows, int row, const BoxColumns &c)
{
    return {boxAt(rows, row, c.widthS, c.heightS),
            boxAt(rows, row, c.widthH, c.heightH),
            boxAt(rows, row, c.widthHP, c.heightHP),
            boxAt(rows, row, c.widthV, c.heightV),
            boxAt(rows, row, c.widthVP, c.heightVP)};
}

// Picks the box by shape and, for the two long shapes, by panorama; a square picture has no
// panorama box, and Unknown gets an empty size.
QSize boxFor(const RowBoxes &boxes, ImageShape shape, bool panorama)
{
    switch (shape) {
    case ImageShape::Square:
        return boxes.square;
    case ImageShape::Horizontal:
        return panorama ? boxes.horizontalPanorama : boxes.horizontal;
    case ImageShape::Vertical:
        return panorama ? boxes.verticalPanorama : boxes.vertical;
    case ImageShape::Unknown:
        break;
    }
    return {};
}

// Fit pads the scaled picture with white to exactly the box; Scale keeps the picture at its scaled
// size.
enum class Placement { Fit, Scale };

// One stored picture to process. addJob() fills the fields down to boxes on the caller's thread,
// and fit() fills the last three. rows points into a set of QuoteDocumentSets, which must outlive
// the job.
struct PictureJob
{
    // Where the picture lives and how it is placed.
    DataSet *rows = nullptr;
    int row = 0;
    int field = 0;
    QString flagSuffix;
    Placement placement = Placement::Fit;
    QByteArray stored;
    RowBoxes boxes;
    // What the work found.
    ImageShape shape = ImageShape::Unknown;
    bool panorama = false;
    QByteArray fitted; // empty: the picture is kept as stored (no box) or dropped (unreadable)
};

// Skips a column the set lacks and a null or empty value, so only pictures actually stored become
// jobs. The row's boxes are copied into the job here, so fit() never reads the set.
void addJob(std::vector<PictureJob> &jobs,
            DataSet &rows,
            int row,
            const QString &field,
            const QString &suffix,
            Placement placement,
            const BoxColumns &columns)
{
    const int index = rows.fieldIndex(field);
    if (index < 0)
        return;
    const QVariant stored = rows.value(row, index);
    if (stored.isNull() || stored.toByteArray().isEmpty())
        return;
    PictureJob job;
    job.rows = &rows;
    job.row = row;
    job.field = index;
    job.flagSuffix = suffix;
    job.placement = placement;
    job.stored = stored.toByteArray();
    job.boxes = boxesOf(rows, row, columns);
    jobs.push_back(std::move(job));
}

// The size the longer side's scale gives (never below one pixel).
QSize scaledSizeFor(QSize picture, QSize box)
{
    const double w = picture.width();
    const double h = picture.height();
    // The scale is a percentage taken from the longer side (from the height when the sides are
    // equal). Example: 4000×3000 into 113×85 gives scale 2.825 and a size of 113×85; 3000×1000
    // into 200×50 gives 200×67, taller than the box.
    const double scale = w > h ? box.width() * 100.0 / w : box.height() * 100.0 / h;
    return {qMax(1, int(std::lround(w / 100.0 * scale))),
            qMax(1, int(std::lround(h / 100.0 * scale)))};
}

// Always returns an image of exactly the box size: opaque RGB32 when the background is fully
// opaque, premultiplied ARGB otherwise. A null picture yields just the filled background.
QImage placeInBox(const QImage &scaled, QSize box, int alignment, const QColor &background)
{
    QImage out(box,
               background.alpha() == 255 ? QImage::Format_RGB32
                                         : QImage::Format_ARGB32_Premultiplied);
    out.fill(background);
    if (scaled.isNull())
        return out;
    // Any alignment outside 0..8 falls back to 4, centred.
    if (alignment < 0 || alignment > 8)
        alignment = 4;
    // A side that overflows the box is cut evenly on both sides when centred (a positive
    // offset would show one edge of the picture and a band of background).
    auto offset = [](int boxSide, int side, int where) {
        // where is 0 for start, 1 for centre and 2 for end. Example: a 67-pixel height centred in
        // 50 gives lround(-8.5) = -9, which cuts 9 rows at the top and 8 at the bottom.
        switch (where) {
        case 1:
            return int(std::lround((boxSide - side) / 2.0));
        case 2:
            return boxSide - side;
        default:
            return 0;
        }
    };
    QPainter painter(&out);
    // The column comes from alignment % 3 and the row from alignment / 3: 4 gives (1,1), centred
    // both ways, and 8 gives (2,2), bottom-right.
    painter.drawImage(offset(box.width(), scaled.width(), alignment % 3),
                      offset(box.height(), scaled.height(), alignment / 3),
                      scaled);
    return out;
}

// Fills job.shape, job.panorama and job.fitted from job.stored and touches no data set, which lets
// the jobs run side by side. A job left at shape Unknown is later dropped by writeBack().
void fit(PictureJob &job)
{
    // The shape and the box come from the declared size; the photo is then decoded only as
    // large as its box needs, and scaled to the size its full resolution would give.
    const QSize full = StoredPictureSize(job.stored);
    const ImageShape shape = ImageOrientation(full);
    // A size ImageOrientation cannot classify, such as one with a zero side, leaves the job at
    // Unknown, and writeBack() then nulls the picture.
    if (shape == ImageShape::Unknown)
        return;
    const QSize box = boxFor(job.boxes, shape, IsPanorama(full));
    const QSize target = box.isEmpty() ? QSize() : scaledSizeFor(full, box);
    const QImage picture = DecodeStoredPicture(job.stored, target);
    if (picture.isNull())
        return; // damaged after its header: as unreadable
    job.shape = shape;
    job.panorama = IsPanorama(full);
    if (box.isEmpty())
        return; // the layout reserves no box for this shape: the report scales it itself
    // The decode may already deliver the target size, and only otherwise is the picture resampled.
    // The aspect ratio is ignored because target already carries the rounded proportions from
    // scaledSizeFor().
    const QImage scaled =
        picture.size() == target
            ? picture
            : picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Fit jobs are centred on white in the full box; Scale jobs are encoded at their scaled size.
    job.fitted = encodedPicture(
        job.placement == Placement::Fit ? placeInBox(scaled, box, 4, Qt::white) : scaled);
}

// Runs after all fits, one job at a time. It sets the four shape flags named with the job's suffix
// (flHorizontal1 for imgNodo1) and skips any the set lacks. It then nulls the picture when
// unreadable, replaces it with the fitted bytes when there are any, and otherwise leaves it as
// stored.
void writeBack(const PictureJob &job)
{
    DataSet &rows = *job.rows;
    const bool known = job.shape != ImageShape::Unknown;
    auto setFlag = [&](const char *name, bool on) {
        const int field = rows.fieldIndex(QString::fromLatin1(name) + job.flagSuffix);
        if (field >= 0)
            rows.setValue(job.row, field, on ? 1 : 0);
    };
    setFlag("flPanorama", known && job.panorama);
    setFlag("flHorizontal", job.shape == ImageShape::Horizontal);
    setFlag("flVertical", job.shape == ImageShape::Vertical);
    setFlag("flSquare", job.shape == ImageShape::Square);
    if (!known) // unreadable: printed as no picture rather than as a broken one
        rows.setValue(job.row, job.field, QVariant(QMetaType(QMetaType::QByteArray)));
    else if (!job.fitted.isEmpty())
        rows.setValue(job.row, job.field, job.fitted);
}

// A sheet prints its items as label and value: the item's own value when it has one,
// otherwise its text split at the first colon ("Portata massima: 38 m³/h"), as the product
// sheet prints them.
const QString ItemLabelField = QStringLiteral("txVoce");
const QString ItemValueField = QStringLiteral("txValore");

// Adds txVoce and txValore only when the source lacks them, so appendSheetRow() can always write
// both.
DataSet withSheetItemColumns(const DataSet &source)
{
    QList<FieldDef> fields = source.fields();
    for (const QString &name : {ItemLabelField, ItemValueField})
        if (source.fieldIndex(name) < 0)
            fields << FieldDef{.name = name};
    return DataSet(fields);
}

// Pads the values with nulls for the added columns, then derives the label and the value. Example:
// a SheetItemKind row with text "Portata massima: 38 m³/h" and an empty txDescNodoB gets label
// "Portata massima" and value "38 m³/h". A SheetKind heading, or an item with its own txDescNodoB,
// keeps its whole trimmed text as label and txDescNodoB as value.
void appendSheetRow(DataSet &sheets, QVariantList values)
{
    while (values.size() < sheets.fieldCount())
        values << QVariant();
    const int row = sheets.appendRow(values);
    const QString text = sheets.value(row, QStringLiteral("txDescNodo")).toString();
    const QString given = sheets.value(row, QStringLiteral("txDescNodoB")).toString().trimmed();
    const qsizetype colon = text.indexOf(u':');
    const bool split =
        sheets.value(row, KindField).toInt() == SheetItemKind && given.isEmpty() && colon >= 0;
    sheets.setValue(row, ItemLabelField, split ? text.left(colon).trimmed() : text.trimmed());
    sheets.setValue(row, ItemValueField, split ? text.mid(colon + 1).trimmed() : given);
}

// A sub-paragraph that holds nothing but pictures is marked (flSoloImmagini), so that a
// layout printing no pictures can leave out its heading too.
const QString PicturesOnlyField = QStringLiteral("flSoloImmagini");
constexpr int PartKind = 40;

// Adds the integer flSoloImmagini column when it is missing; markPicturesOnly() then fills it for
// every main row.
DataSet withPicturesOnlyColumn(const DataSet &source)
{
    QList<FieldDef> fields = source.fields();
    if (source.fieldIndex(PicturesOnlyField) < 0)
        fields << FieldDef{.name = PicturesOnlyField, .type = FieldType::Integer};
    return DataSet(fields);
}

// Works in two passes over the main rows, keyed by line and node id joined with '|', which keeps
// equal node ids of different quote lines apart. The first pass records, per parent key, whether
// any child is not a picture. The second marks a PartKind row whose own key has only picture
// children; a part without children is absent from the hash and gets 0. Only rows already in main
// count as children.
void markPicturesOnly(DataSet &main)
{
    const int kindField = main.fieldIndex(KindField);
    const int lineField = main.fieldIndex(QStringLiteral("idPreventivoDet"));
    const int nodeField = main.fieldIndex(QStringLiteral("idNodo"));
    const int parentField = main.fieldIndex(QStringLiteral("idParent"));
    const int flagField = main.fieldIndex(PicturesOnlyField);
    if (kindField < 0 || nodeField < 0 || parentField < 0)
        return;
    auto keyOf = [&](int row, int field) {
        return (lineField < 0 ? QString() : main.value(row, lineField).toString()) + u'|' +
               main.value(row, field).toString();
    };
    // Per sub-paragraph: whether it has children, and whether any of them is not a picture.
    QHash<QString, bool> hasOther;
    for (int r = 0; r < main.rowCount(); ++r) {
        const int kind = main.value(r, kindField).toInt();
        // operator[] inserts false the first time a parent appears, so every parent key ends up
        // present in the hash.
        bool &other = hasOther[keyOf(r, parentField)];
        other = other || (kind != ImageKind && kind != ImageRowKind);
    }
    for (int r = 0; r < main.rowCount(); ++r) {
        const int kind = main.value(r, kindField).toInt();
        const QString key = keyOf(r, nodeField);
        // A bulleted sub-paragraph always has its texts, printed apart.
        const bool picturesOnly =
            kind == PartKind && hasOther.contains(key) && !hasOther.value(key);
        main.setValue(r, flagField, picturesOnly ? 1 : 0);
    }
}

// The current row when one is set, otherwise 0, or -1 for an empty set.
int currentOrFirst(const DataSet &rows)
{
    return rows.currentRow() >= 0 ? rows.currentRow() : (rows.rowCount() > 0 ? 0 : -1);
}

} // namespace

// ---- Pictures ----------------------------------------------------------------------------

int MmToPixels(double mm)
{
    // 96 / 25.4 pixels per millimetre, rounded to the nearest pixel: 30 mm gives 113.39, so 113.
    return qRound(mm * 3.7795275591);
}

// The 64-bit operands keep shorter × 100 from overflowing for very large sides, and the division
// truncates. Example: 4000×3000 gives 75 and 4000×1800 gives 45.
int ImageAspectPercent(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return 0;
    const qint64 shorter = qMin(size.width(), size.height());
    const qint64 longer = qMax(size.width(), size.height());
    return int(shorter * 100 / longer);
}

// Example: 4000×3000 (75) is Square, 4000×2900 (72) is Horizontal and 1800×4000 (45) is Vertical.
ImageShape ImageOrientation(QSize size)
{
    const int aspect = ImageAspectPercent(size);
    if (aspect == 0)
        return ImageShape::Unknown;
    if (aspect >= 75)
        return ImageShape::Square;
    return size.width() > size.height() ? ImageShape::Horizontal : ImageShape::Vertical;
}

// Independent of orientation: 4000×1800 (45) is a horizontal panorama. A Square picture is never
// one, since Square needs 75 or more.
bool IsPanorama(QSize size)
{
    const int aspect = ImageAspectPercent(size);
    return aspect > 0 && aspect <= 50;
}

// A null picture or an empty box gives a null image. Otherwise the rounding is the same as for
// fitted pictures, so neither side drops below 1 pixel.
QImage ScaleImageToBox(const QImage &picture, QSize box)
{
    if (picture.isNull() || box.isEmpty())
        return {};
    return picture.scaled(
        scaledSizeFor(picture.size(), box), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// An empty box returns null, but a null picture in a valid box still returns the box filled with
// the background, through placeInBox().
QImage FitImageInBox(const QImage &picture, QSize box, int alignment, const QColor &background)
{
    if (box.isEmpty())
        return {};
    return placeInBox(ScaleImageToBox(picture, box), box, alignment, background);
}

// ---- The data sets -----------------------------------------------------------------------

QString GatherStepCaption(GatherStep step)
{
    // Pictures, and any value outside the enum, fall through to the picture caption after the
    // switch.
    switch (step) {
    case GatherStep::Products:
        return QStringLiteral("Estrazione elenco dei prodotti del preventivo in corso...");
    case GatherStep::Paragraphs:
        return QStringLiteral("Composizione di tutti i paragrafi dei prodotti...");
    case GatherStep::Cover:
        return QStringLiteral("Preparazione della cover con i dati principali...");
    case GatherStep::Summary:
        return QStringLiteral("Calcolo della pagina dei riepiloghi di tutti gli importi...");
    case GatherStep::Pictures:
        break;
    }
    return QStringLiteral("Elaborazione delle immagini del preventivo al layout selezionato...");
}

// Rebuilds every target set from the fields of allRows, discarding earlier contents, and leaves
// the cover and summary sets untouched. A row may land in several sets: an image row goes to
// images and main, and a sheet, table or bulleted heading goes to its own set and to main. Sheet
// items, table items and texts in a list stay out of main.
void SplitDescriptionRows(const DataSet &allRows, QuoteDocumentSets *sets)
{
    sets->main = withPicturesOnlyColumn(allRows);
    sets->images = emptyCopy(allRows);
    sets->sheets = withSheetItemColumns(allRows);
    sets->tables = emptyCopy(allRows);
    sets->bulleted = emptyCopy(allRows);
    const int kindField = allRows.fieldIndex(KindField);
    const int inListField = allRows.fieldIndex(InListField);
    const QList<int> pictureFields = {allRows.fieldIndex(QStringLiteral("imgNodo")),
                                      allRows.fieldIndex(QStringLiteral("imgNodo1")),
                                      allRows.fieldIndex(QStringLiteral("imgNodo2"))};
    for (int r = 0; r < allRows.rowCount(); ++r) {
        // A set without nuTipologia reads every row as kind 0, so all its rows go to main only.
        const int kind = kindField < 0 ? 0 : allRows.value(r, kindField).toInt();
        // The list flag counts only on TextKind rows; a row of another kind with flTestoInElenco
        // set is placed as if unflagged.
        const bool inList = kind == TextKind && flagOf(allRows, r, inListField);
        const QVariantList values = rowValues(allRows, r);
        if (kind == ImageKind || kind == ImageRowKind)
            sets->images.appendRow(values);
        if (kind == SheetKind || kind == SheetItemKind)
            appendSheetRow(sets->sheets, values);
        if (kind == TableKind || kind == TableItemKind)
            sets->tables.appendRow(values);
        if (kind == BulletedPartKind || inList)
            sets->bulleted.appendRow(values);
        if (kind == SheetItemKind || kind == TableItemKind || inList)
            continue;
        QVariantList mainValues = values;
        // Pads for the flSoloImmagini column added by withPicturesOnlyColumn().
        while (mainValues.size() < sets->main.fieldCount())
            mainValues << QVariant();
        const int row = sets->main.appendRow(mainValues);
        // The pictures print from the images set; the main copy need not carry them again.
        if (kind == ImageKind || kind == ImageRowKind)
            for (const int field : pictureFields)
                if (field >= 0)
                    sets->main.setValue(row, field, QVariant(QMetaType(QMetaType::QByteArray)));
    }
    // Runs only after all rows are in, since a part's children may come before or after it.
    markPicturesOnly(sets->main);
}

// Collects jobs from three sources: ProductHeadingKind rows of main with flCopertinaVisible, the
// imgCopertina of both cover sets, and the three pictures of each image row. imgNodo is fitted
// into its box; imgNodo1 and imgNodo2 are scaled and flag their shapes with suffixes 1 and 2.
void PrepareQuoteImages(QuoteDocumentSets *sets)
{
    std::vector<PictureJob> jobs;
    const QString picture = QStringLiteral("imgNodo");
    {
        // The box columns are looked up per set, since each set has its own field layout.
        const BoxColumns columns(sets->main);
        const int kindField = sets->main.fieldIndex(KindField);
        const int coverField = sets->main.fieldIndex(QStringLiteral("flCopertinaVisible"));
        for (int r = 0; r < sets->main.rowCount(); ++r)
            if (kindField >= 0 && sets->main.value(r, kindField).toInt() == ProductHeadingKind &&
                flagOf(sets->main, r, coverField))
                addJob(jobs, sets->main, r, picture, {}, Placement::Fit, columns);
    }
    // coverMulti is built from the cover rows, so its jobs match the cover's jobs in the duplicate
    // step below and reuse their fits.
    for (DataSet *cover : {&sets->cover, &sets->coverMulti}) {
        const BoxColumns columns(*cover);
        for (int r = 0; r < cover->rowCount(); ++r)
            addJob(jobs, *cover, r, QStringLiteral("imgCopertina"), {}, Placement::Fit, columns);
    }
    {
        const BoxColumns columns(sets->images);
        for (int r = 0; r < sets->images.rowCount(); ++r) {
            addJob(jobs, sets->images, r, picture, {}, Placement::Fit, columns);
            addJob(jobs,
                   sets->images,
                   r,
                   QStringLiteral("imgNodo1"),
                   QStringLiteral("1"),
                   Placement::Scale,
                   columns);
            addJob(jobs,
                   sets->images,
                   r,
                   QStringLiteral("imgNodo2"),
                   QStringLiteral("2"),
                   Placement::Scale,
                   columns);
        }
    }
    // A picture printed several times in the same box (a product on two lines, a drawing
    // shared by products) is fitted once.
    std::vector<size_t> doneBy(jobs.size());
    // doneBy[i] is the index of the job whose fit job i reuses, or i itself when the picture is
    // first seen; distinct lists those first jobs in order.
    std::vector<size_t> distinct;
    QMultiHash<size_t, size_t> seen;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const PictureJob &job = jobs[i];
        // The key mixes the hash of the bytes with the placement. Because hashes can collide, a
        // match also needs equal placement, boxes and bytes, and a collision only starts a new
        // distinct job.
        const size_t key = qHash(job.stored) ^ size_t(job.placement);
        doneBy[i] = i;
        for (auto it = seen.constFind(key); it != seen.cend() && it.key() == key; ++it) {
            const PictureJob &other = jobs[it.value()];
            if (other.placement == job.placement && other.boxes == job.boxes &&
                other.stored == job.stored) {
                doneBy[i] = it.value();
                break;
            }
        }
        if (doneBy[i] == i) {
            seen.insert(key, i);
            distinct.push_back(i);
        }
    }
    // Decoding, scaling and encoding are nearly all of a composition's time: side by side.
    ForEachInParallel(int(distinct.size()), [&](int k) { fit(jobs[distinct[size_t(k)]]); });
    // Copies the results to the duplicates and writes every job back in job order, only after all
    // fits are done.
    for (size_t i = 0; i < jobs.size(); ++i) {
        PictureJob &job = jobs[i];
        if (doneBy[i] != i) {
            const PictureJob &done = jobs[doneBy[i]];
            job.shape = done.shape;
            job.panorama = done.panorama;
            job.fitted = done.fitted;
        }
        writeBack(job);
    }
}

// Announces each step before its work, in the order Products, Paragraphs, Cover, Summary,
// Pictures; an exception from any procedure call ends the gathering before the later steps.
QuoteDocumentSets GatherQuoteDocument(Session &session,
                                      const QString &idPreventivo,
                                      const QString &layoutCode,
                                      const GatherProgress &progress)
{
    auto announce = [&](GatherStep step) {
        if (progress)
            progress(step);
    };
    QuoteDocumentSets sets;
    announce(GatherStep::Products);
    const DataSet all =
        session.callForRows(ProcCall(QStringLiteral("EstraiDettagliPreventivoAll"),
                                     {ProcArg::id(idPreventivo), ProcArg::text(layoutCode)}));
    announce(GatherStep::Paragraphs);
    SplitDescriptionRows(all, &sets);
    announce(GatherStep::Cover);
    // The layout is named so that the cover picture gets the box of the layout printed.
    sets.cover =
        session.callForRows(ProcCall(QStringLiteral("EstraiCoverPreventivo"),
                                     {ProcArg::id(idPreventivo), ProcArg::text(layoutCode)}));
    // coverMulti is built from the cover rows before the pictures are prepared, so
    // PrepareQuoteImages reads and writes both sets.
    sets.coverMulti = DataSet(sets.cover);
    announce(GatherStep::Summary);
    sets.summary = session.callForRows(
        ProcCall(QStringLiteral("EstraiDettagliPreventivoRiepilogo"), {ProcArg::id(idPreventivo)}));
    announce(GatherStep::Pictures);
    PrepareQuoteImages(&sets);
    // Calls first() on each set once all writing is done, so a reader that starts from the current
    // row begins at the top.
    for (DataSet *set : {&sets.main,
                         &sets.images,
                         &sets.sheets,
                         &sets.tables,
                         &sets.bulleted,
                         &sets.cover,
                         &sets.coverMulti,
                         &sets.summary})
        set->first();
    return sets;
}

// Only the current (or first) row of each set is read, and a missing column or an empty set counts
// as a gap. Example: a cover without idCliente together with OkImportiProdotti 0 gives both lines,
// the customer line first.
QString QuoteDocumentGaps(const QuoteDocumentSets &sets)
{
    QString gaps;
    const int customer = sets.cover.fieldIndex(QStringLiteral("idCliente"));
    const int coverRow = currentOrFirst(sets.cover);
    if (customer < 0 || coverRow < 0 ||
        sets.cover.value(coverRow, customer).toString().trimmed().isEmpty())
        gaps += QStringLiteral("-- Mancano i dati del cliente.\n");
    const int amounts = sets.main.fieldIndex(QStringLiteral("OkImportiProdotti"));
    const int mainRow = currentOrFirst(sets.main);
    if (amounts < 0 || mainRow < 0 || sets.main.value(mainRow, amounts).toInt() == 0)
        gaps += QStringLiteral("-- Mancano uno o più importi dei prodotti/accessori.\n");
    return gaps;
}

// ---- The layouts -------------------------------------------------------------------------

QList<QuoteLayout> ReadQuoteLayouts(Session &session)
{
    const DataSet rows = session.callForRows(ProcCall(QStringLiteral("EstraiLayouts"), {}));
    QList<QuoteLayout> out;
    out.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QuoteLayout{.idLayout = rows.value(r, QStringLiteral("idLayout")).toString(),
                           .txCodLayout = rows.value(r, QStringLiteral("txCodLayout")).toString(),
                           .txDescLayout = rows.value(r, QStringLiteral("txDescLayout")).toString(),
                           .txNomeReport = rows.value(r, QStringLiteral("txNomeReport")).toString(),
                           .imgLayout = rows.value(r, QStringLiteral("imgLayout")).toByteArray()};
    return out;
}

// Pairs each set with its sub-report name, with the layout code appended: for code "A" the sheets
// feed "DettPrev_Scheda_A". reportName is passed through unchanged.
QuoteLayoutReport
LayoutReportFor(const QuoteDocumentSets &sets, const QString &layoutCode, const QString &reportName)
{
    QuoteLayoutReport out;
    out.reportName = reportName;
    out.mainRows = sets.main;
    out.subReports = {{QStringLiteral("DettPrev_Scheda_") + layoutCode, sets.sheets},
                      {QStringLiteral("DettPrev_Immagini_") + layoutCode, sets.images},
                      {QStringLiteral("DettPrev_Tabella_") + layoutCode, sets.tables},
                      {QStringLiteral("DettPrev_Elenco_Puntato_") + layoutCode, sets.bulleted},
                      {QStringLiteral("DettPrev_Cover_") + layoutCode, sets.cover},
                      {QStringLiteral("DettPrev_Cover_Multi_") + layoutCode, sets.coverMulti},
                      {QStringLiteral("DettPrev_Riepilogo_") + layoutCode, sets.summary}};
    return out;
}

} // namespace qv::quotes
