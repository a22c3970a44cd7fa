/*
 * Shapes the product grid. The columns table drives each field's label, width and alignment, and
 * which fields are shown. ShowProductList applies it, along with the sort order. DrawProductCell
 * colours each row by its kind and active flag and makes the digits of the two flag columns
 * invisible, and DrawProductImageCell then draws a picture over those cells. ShowProductInfo shows
 * the info fields in a zoom and restores the normal columns when the zoom closes. CountProducts
 * and ProductCountText summarise the kinds for a status line.
 */
#include "ProductList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <DataSet.h>
#include <Routines.h>
#include <VekGrid.h>

namespace qv {

namespace {

// width goes into FieldDef::displayWidth; visible decides whether ProductListVisibleFields
// includes the field.
struct Column
{
    const char *field;
    const char *title;
    int width;
    bool centred;
    bool visible;
};

// The table's order is the order of the columns in the grid. Hidden entries are still labelled and
// listed, so showing them later needs no new set-up.
const Column columns[] = {
    {"flMancaCopertina", "(S)", 3, true, true},
    {"flProdottiLinked", "(C)", 3, true, true},
    {"txCodProdotto", "Codice", 20, true, true},
    {"txDescProdotto", "Descrizione prodotto", 75, false, true},
    {"dtUltPreventivoAperto", "Ultimo prev.", 14, true, true},
    {"nuPreventiviAperti", "N° prev. in corso", 14, true, false},
    {"nuPreventiviChiusi", "N° prev. bloccati", 14, true, false},
    {"dtMod", "Modificato il", 20, true, true},
    {"txUtenteMod", "Da", 20, true, false},
    {"dtIn", "Inserito il", 20, true, true},
    {"txUtenteIn", "Da", 20, true, false},
    {"dtMaxOperazListini", "Ult. Operaz. Listini", 20, true, true},
};

// Fields shown in the zoom of ShowProductInfo, in place of the visible columns.
const QStringList infoFields = {QStringLiteral("txCodProdotto"),
                                QStringLiteral("txDescProdotto"),
                                QStringLiteral("dtUltPreventivoAperto"),
                                QStringLiteral("nuPreventiviAperti"),
                                QStringLiteral("nuPreventiviChiusi"),
                                QStringLiteral("txUtenteMod"),
                                QStringLiteral("dtMod"),
                                QStringLiteral("txUtenteIn"),
                                QStringLiteral("dtIn")};

const QColor accent(55, 110, 161);
const QColor inactiveGrey(124, 124, 124);
const QColor documentationPurple(128, 0, 128);

bool flagAt(const DataSet &rows, int row, const QString &field)
{
    // A null or non-numeric value gives 0, so the flag reads as false.
    return rows.value(row, field).toInt() != 0;
}

// The window's drawings, one small picture per meaning.
QPixmap drawPicture(int index)
{
    // Each picture is 24 by 24 pixels on a transparent background; an index with no case stays
    // blank.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(accent, 1.5));
    switch (index) {
    case PicDettagli: // a page with lines
    case PicInfo:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 2.5, 13, 19));
        for (int y = 7; y <= 17; y += 4)
            p.drawLine(QPointF(8, y), QPointF(16, y));
        if (index == PicInfo) {
            p.setBrush(accent);
            p.drawEllipse(QPointF(17, 17), 5, 5);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(17, 16), QPointF(17, 20));
            p.drawPoint(QPointF(17, 14));
        }
        break;
    case PicCollegati: // two links of a chain
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(accent, 2.5));
        p.drawRoundedRect(QRectF(2, 8, 12, 8), 4, 4);
        p.drawRoundedRect(QRectF(10, 8, 12, 8), 4, 4);
        break;
    case PicListini: // a price tag
    {
        QPainterPath tag;
        tag.moveTo(3, 12);
        tag.lineTo(10, 4);
        tag.lineTo(21, 4);
        tag.lineTo(21, 20);
        tag.lineTo(10, 20);
        tag.closeSubpath();
        p.setBrush(QColor(92, 191, 217));
        p.drawPath(tag);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(10, 12), 2, 2);
        break;
    }
    case PicMancaCopertina: // a picture frame crossed out
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 5.5, 17, 13));
        p.drawLine(QPointF(5, 16), QPointF(10, 10));
        p.drawLine(QPointF(10, 10), QPointF(13, 14));
        p.setPen(QPen(Qt::red, 2.5));
        p.drawLine(QPointF(3, 21), QPointF(21, 3));
        break;
    case PicParagrafo: // a pilcrow
    {
        QFont font = p.font();
        font.setPixelSize(20);
        font.setBold(true);
        p.setFont(font);
        p.setPen(accent);
        p.drawText(QRect(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("¶"));
        break;
    }
    case PicScheda: // a card with a grid
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 4.5, 17, 15));
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 19.5));
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

const QList<QPixmap> &ProductPictures()
{
    static const QList<QPixmap> pictures = [] {
        QList<QPixmap> list;
        // Pictures are drawn once, on first use, for every index from PicDettagli to PicScheda.
        for (int i = PicDettagli; i <= PicScheda; ++i)
            list << drawPicture(i);
        return list;
    }();
    return pictures;
}

const QStringList &ProductListVisibleFields()
{
    // Built once, from the visible entries in table order.
    static const QStringList fields = [] {
        QStringList list;
        for (const Column &c : columns)
            if (c.visible)
                list << QString::fromLatin1(c.field);
        return list;
    }();
    return fields;
}

void ShowProductList(TVEKGrid *grid, DataSet &rows, bool recentFirst)
{
    // Most recent operation first, or alphabetical by description.
    rows.setSort(recentFirst ? QStringLiteral("dtMaxOperation DESC")
                             : QStringLiteral("txDescProdotto"));
    QStringList sorted;
    for (const Column &c : columns) {
        FieldDef *def = rows.fieldByName(QString::fromLatin1(c.field));
        // Fields missing from the row set are skipped, so a narrower query still shows.
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->alignment = c.centred ? Qt::Alignment(Qt::AlignCenter)
                                   : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        sorted << def->name;
    }
    ShowOnlyFields(rows, ProductListVisibleFields());
    sorted << QStringLiteral("*STOP*");
    grid->SetDataSet(&rows);
    grid->SortedColumns = sorted;
    grid->PaintSortedColumnsEx();
}

void DrawProductCell(const DataSet &rows, GridDrawCell &cell)
{
    // Defaults are set first; rows out of range keep them.
    cell.FontColor = Qt::black;
    cell.BrushColor = RecordRowColor(cell.RecNo());
    if (cell.Row < 0 || cell.Row >= rows.rowCount())
        return;
    // A documentation is purple and an accessory blue; a row that is both is shown as a
    // documentation.
    if (flagAt(rows, cell.Row, QStringLiteral("flDocumentazione"))) {
        cell.FontColor = documentationPurple;
        cell.Font.setBold(true);
    } else if (flagAt(rows, cell.Row, QStringLiteral("flAccessorio"))) {
        cell.FontColor = Qt::blue;
        cell.Font.setBold(true);
    }
    // Inactive overrides the colour but not the bold: an inactive accessory is grey, bold and
    // italic.
    if (!flagAt(rows, cell.Row, QStringLiteral("flProdottoAttivo"))) {
        cell.FontColor = inactiveGrey;
        cell.Font.setItalic(true);
    }
    // The flag's digit would only compete with its picture.
    if (cell.FieldName.compare(QLatin1String("flMancaCopertina"), Qt::CaseInsensitive) == 0 ||
        cell.FieldName.compare(QLatin1String("flProdottiLinked"), Qt::CaseInsensitive) == 0) {
        if (cell.Selected)
            cell.BrushColor = cell.FontColor;
        cell.FontColor = cell.BrushColor;
    }
}

void DrawProductImageCell(const DataSet &rows, GridDrawCell &cell)
{
    if (cell.Row < 0 || cell.Row >= rows.rowCount())
        return;
    int picture = -1;
    if (cell.FieldName.compare(QLatin1String("flMancaCopertina"), Qt::CaseInsensitive) == 0) {
        if (cell.Value.toInt() != 0)
            picture = PicMancaCopertina;
    } else if (cell.FieldName.compare(QLatin1String("flProdottiLinked"), Qt::CaseInsensitive) ==
               0) {
        if (cell.Value.toInt() != 0)
            picture = PicCollegati;
    }
    // Zero flags, other fields or a missing canvas draw nothing over the cell.
    if (picture < 0 || !cell.Canvas)
        return;
    // Rows are shorter than the pictures: fit the picture to the cell's height.
    const int side = qMin(24, cell.Rect.height() - 2);
    cell.Canvas->save();
    cell.Canvas->setClipRect(cell.Rect);
    cell.Canvas->drawPixmap(QRect(cell.Rect.left() + 2, cell.Rect.top() + 1, side, side),
                            ProductPictures().at(picture));
    cell.Canvas->restore();
}

void SetProductMenuLook(TVEKGrid *grid)
{
    grid->ShowStandardMenu = false;
    grid->ShowUserMenu = true;
    grid->UserMenuPosition = umpVEKTop;
    grid->BackGroundColor = QColor(0xC0, 0xC0, 0xC0);
    grid->BackGroundColorTo = QColor(0xF5, 0xF5, 0xF5);
    grid->SideBarCaption = QStringLiteral(" ");
    grid->SideBarColor = accent;
    grid->SideBarColorTo = accent;
    grid->SelBackColor = Qt::white;
    grid->SelBackColorTo = Qt::white;
    grid->SelForeColor = Qt::black;
}

void ShowProductInfo(TVEKGrid *grid)
{
    DataSet *rows = grid->dataSet();
    // With no rows there is nothing to show, and the columns are left untouched.
    if (!rows || rows->rowCount() == 0)
        return;
    ShowOnlyFields(*rows, infoFields);
    grid->PaintSortedColumns();
    // The zoom is sized at 70% of the primary screen's available area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *zoom =
        grid->ZoomGridEx(QStringLiteral("Informazioni aggiuntive preventivo selezionato"),
                         400,
                         qRound(area.width() * 0.7),
                         qRound(area.height() * 0.7));
    // Fetches the grid's data set again when the zoom closes, and does nothing when none is set.
    auto restore = [grid] {
        if (DataSet *shown = grid->dataSet()) {
            ShowOnlyFields(*shown, ProductListVisibleFields());
            grid->PaintSortedColumnsEx();
        }
    };
    // With no zoom window the columns are restored at once; otherwise this happens when the zoom
    // is destroyed.
    if (zoom)
        QObject::connect(zoom, &QObject::destroyed, grid, restore);
    else
        restore();
}

ProductCounts CountProducts(const DataSet &rows)
{
    ProductCounts counts;
    // A missing field gives -1, and then no row counts as that kind.
    const int accessory = rows.fieldIndex(QStringLiteral("flAccessorio"));
    const int documentation = rows.fieldIndex(QStringLiteral("flDocumentazione"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const bool isAccessory = accessory >= 0 && rows.value(r, accessory).toInt() != 0;
        const bool isDocumentation =
            documentation >= 0 && rows.value(r, documentation).toInt() != 0;
        counts.accessories += isAccessory;
        counts.documentations += isDocumentation;
        // A row that is both an accessory and a documentation counts in both totals and not as a
        // product.
        counts.products += !isAccessory && !isDocumentation;
    }
    return counts;
}

QString ProductCountText(const ProductCounts &counts)
{
    QStringList parts;
    auto add = [&parts](const char *label, int count) {
        // Kinds with a count of zero are left out. Example: counts {12, 3, 0} give " N° prodotti:
        // 12, accessori: 3 ", with the numbers as FormatNumber renders them.
        if (count > 0)
            parts << QString::fromLatin1(label) + FormatNumber(0, count);
    };
    add(" prodotti: ", counts.products);
    add(" accessori: ", counts.accessories);
    add(" documentazioni: ", counts.documentations);
    if (parts.isEmpty())
        return QStringLiteral(" Nessun prodotto, accessorio, documentazione. ");
    return QStringLiteral(" N°") + parts.join(QLatin1Char(',')) + QStringLiteral(" ");
}

} // namespace qv
