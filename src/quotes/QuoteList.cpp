/*
 * Gives the quote grid its look. A static table sets each field's title, width in characters and
 * alignment. ShowQuoteList applies that table after sorting, shows only the shownOrder fields and
 * hands the grid a column order closed by "*STOP*". The draw callbacks colour the rows and paint
 * the lock in the blocked column, taking it from a picture list that is drawn once on first use
 * and indexed by the QuotePicture values. ShowQuoteInfo switches the same grid to the audit
 * columns and puts the list columns back when its zoom window is destroyed.
 */
#include "QuoteList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <DataSet.h>
#include <Routines.h>
#include <VekGrid.h>

namespace qv {

namespace {

struct Column
{
    // Field name as the data set knows it; ShowQuoteList skips any name the rows lack.
    const char *field;
    const char *title;
    // Width in characters, written to the field's displayWidth.
    int width;
    // True centres the text; false aligns it left and centres it vertically.
    bool centred;
    bool visible;
};

// Every column of the list, in the order the sort window offers them and the grid shows them.
const Column columns[] = {
    {"flBloccato", "(B)", 3, true, true},
    {"txNuPreventivo", "N° preventivo", 20, true, true},
    {"dtPreventivo", "Data prev.", 14, true, true},
    {"txDescOggetto", "Descrizione Preventivo", 75, false, true},
    {"txScadenza", "Scadenza", 20, true, true},
    {"txDenominazione", "Ragione sociale cliente", 50, false, true},
    {"txCodCliente", "Codice", 11, true, true},
    {"txDescMaxOperation", "Ultima operazione", 30, false, true},
    {"dtMod", "Modificato il", 20, true, false},
    {"txUtenteMod", "Da", 20, true, false},
    {"dtIn", "Inserito il", 20, true, true},
    {"txUtenteIn", "Da", 20, true, false},
    {"dtCanc", "Eliminato il", 20, true, false},
    {"txUtenteCanc", "Da", 20, true, false},
    {"dtBlocco", "Bloccato il", 20, true, false},
    {"txUtenteBlocco", "Da", 20, true, false},
    {"dtSblocco", "Sbloccato il", 20, true, false},
    {"txUtenteSblocco", "Da", 20, true, false},
};

// The columns shown; on screen they keep the order of the sort window above.
const char *const shownOrder[] = {"flBloccato",
                                  "txNuPreventivo",
                                  "dtPreventivo",
                                  "txDescOggetto",
                                  "txScadenza",
                                  "txCodCliente",
                                  "txDenominazione",
                                  "txDescMaxOperation",
                                  "dtIn"};

// The columns ShowQuoteInfo leaves visible in the zoom: the description, then each audit user with
// its date.
const QStringList infoFields = {QStringLiteral("txDescOggetto"),
                                QStringLiteral("txUtenteMod"),
                                QStringLiteral("dtMod"),
                                QStringLiteral("txUtenteIn"),
                                QStringLiteral("dtIn"),
                                QStringLiteral("txUtenteCanc"),
                                QStringLiteral("dtCanc"),
                                QStringLiteral("txUtenteBlocco"),
                                QStringLiteral("dtBlocco"),
                                QStringLiteral("txUtenteSblocco"),
                                QStringLiteral("dtSblocco")};

// Shared by the info disc, the page outline, the layout frame and the grid's side bar.
const QColor accent(55, 110, 161);

// Paints the padlock inside the 24 by 24 picture: a shackle of two legs joined by a half arc over
// x 8 to 16, then a gold body from (5, 11) to (19, 21) with a keyhole at (12, 16).
void drawLock(QPainter &p, bool open)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(90, 90, 90), 2.2));
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 7);
    // Starting at 180 degrees with a negative sweep runs clockwise over the top, from the left leg
    // to the right one.
    shackle.arcTo(QRectF(8, 2, 8, 9), 180, -180);
    // When the lock is open, the right leg stops at y 6 and the whole shackle moves 5 right and 1
    // up, so it stands clear of the body.
    shackle.lineTo(16, open ? 6 : 11);
    p.drawPath(shackle.translated(open ? 5 : 0, open ? -1 : 0));
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    p.setBrush(QColor(90, 60, 10));
    p.drawEllipse(QPointF(12, 16), 1.5, 1.5);
}

// A white page with three ruled lines at y 7, 11 and 15; the loop stops there because 19 exceeds
// 17.
void drawPage(QPainter &p)
{
    p.setPen(QPen(accent, 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 13, 19));
    for (int y = 7; y <= 17; y += 4)
        p.drawLine(QPointF(8, y), QPointF(16, y));
}

// A filled disc of radius 6 centred at (17, 17), in the lower right corner over a page, with the
// sign centred on it in white bold 11-pixel text.
void drawBadge(QPainter &p, const QColor &colour, const QString &sign)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(17, 17), 6, 6);
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(11, 11, 12, 12), Qt::AlignCenter, sign);
}

// The window's drawings, one small picture per meaning.
QPixmap drawPicture(int index)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Index 3 and any value outside the enum fall to default and give a fully transparent picture,
    // so each picture keeps its place at its enum value.
    switch (index) {
    case PicBlocca:
    case PicSblocca:
        drawLock(p, index == PicSblocca);
        break;
    case PicInfo:
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setPen(QPen(Qt::white, 2.5));
        p.drawLine(QPointF(12, 10), QPointF(12, 18));
        p.drawPoint(QPointF(12, 6));
        break;
    case PicNuovaRevisione:
        drawPage(p);
        drawBadge(p, QColor(40, 150, 60), QStringLiteral("+"));
        break;
    case PicAnnullaRevisione:
        drawPage(p);
        drawBadge(p, QColor(200, 40, 40), QStringLiteral("−"));
        break;
    case PicDettagli:
        drawPage(p);
        break;
    case PicLayout:
        p.setPen(QPen(accent, 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 2.5, 17, 19));
        p.setBrush(QColor(92, 191, 217));
        p.drawRect(QRectF(6.5, 5.5, 11, 6));
        p.drawLine(QPointF(6.5, 15), QPointF(17.5, 15));
        p.drawLine(QPointF(6.5, 18), QPointF(13.5, 18));
        break;
    case PicCartella: {
        QPainterPath folder;
        folder.moveTo(2, 6);
        folder.lineTo(9, 6);
        folder.lineTo(11, 8);
        folder.lineTo(22, 8);
        folder.lineTo(22, 20);
        folder.lineTo(2, 20);
        folder.closeSubpath();
        p.setPen(QPen(QColor(170, 120, 20), 1));
        p.setBrush(QColor(240, 200, 90));
        p.drawPath(folder);
        break;
    }
    default:
        break;
    }
    return pixmap;
}

// The name is compared without regard to case, so flBloccato in any casing picks the column.
bool isBlockedColumn(const QString &field)
{
    return field.compare(QLatin1String("flBloccato"), Qt::CaseInsensitive) == 0;
}

} // namespace

const QList<QPixmap> &QuotePictures()
{
    // Drawn once, by the first caller: 9 pictures at indexes 0 to 8, with index 3 empty.
    static const QList<QPixmap> pictures = [] {
        QList<QPixmap> list;
        for (int i = PicBlocca; i <= PicCartella; ++i)
            list << drawPicture(i);
        return list;
    }();
    return pictures;
}

const QStringList &QuoteListVisibleFields()
{
    static const QStringList fields = [] {
        QStringList list;
        for (const char *name : shownOrder)
            list << QString::fromLatin1(name);
        return list;
    }();
    return fields;
}

// With recentFirst the result is "dtMaxOperation DESC, nuAnnoPreventivo DESC, nuPreventivo DESC,
// nuRevisione DESC". Without it only the three number keys remain, putting the newest year, number
// and revision first.
QString QuoteListSort(bool recentFirst)
{
    const QString byNumber =
        QStringLiteral("nuAnnoPreventivo DESC, nuPreventivo DESC, nuRevisione DESC");
    return recentFirst ? QStringLiteral("dtMaxOperation DESC, ") + byNumber : byNumber;
}

void ShowQuoteList(TVEKGrid *grid, DataSet &rows, bool recentFirst)
{
    rows.setSort(QuoteListSort(recentFirst));
    QStringList sorted;
    // Walks the table in its own order, so the grid's sorted column list follows the table, not
    // shownOrder.
    for (const Column &c : columns) {
        FieldDef *def = rows.fieldByName(QString::fromLatin1(c.field));
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->alignment = c.centred ? Qt::Alignment(Qt::AlignCenter)
                                   : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
        sorted << def->name;
    }
    ShowOnlyFields(rows, QuoteListVisibleFields());
    sorted << QStringLiteral("*STOP*");
    grid->SetDataSet(&rows);
    grid->SortedColumns = sorted;
    grid->PaintSortedColumnsEx();
}

// Every cell starts black on its record's row colour; rows outside the data set keep only that.
void DrawQuoteCell(const DataSet &rows, GridDrawCell &cell)
{
    cell.FontColor = Qt::black;
    cell.BrushColor = RecordRowColor(cell.RecNo());
    if (cell.Row < 0 || cell.Row >= rows.rowCount())
        return;
    // A quote with a deletion date is shown red and bold in every column.
    if (!rows.value(cell.Row, QStringLiteral("dtCanc")).isNull()) {
        cell.FontColor = Qt::red;
        cell.Font.setBold(true);
    }
    // The flag's digit would only compete with its picture.
    if (isBlockedColumn(cell.FieldName)) {
        // On a selected row the background first takes the text colour, black or red, and then the
        // text takes the background, so the digit always matches what lies behind it.
        if (cell.Selected)
            cell.BrushColor = cell.FontColor;
        cell.FontColor = cell.BrushColor;
    }
}

// Paints only in the blocked column, on a row within the data, with a canvas and a non-zero flag;
// the grid handles every other cell.
void DrawQuoteImageCell(const DataSet &rows, GridDrawCell &cell)
{
    if (cell.Row < 0 || cell.Row >= rows.rowCount() || !cell.Canvas ||
        !isBlockedColumn(cell.FieldName) || cell.Value.toInt() == 0)
        return;
    // Rows are shorter than the pictures: fit the picture to the cell's height.
    const int side = qMin(24, cell.Rect.height() - 2);
    // Saved and restored around the clip, so the clip does not reach the cells painted after this
    // one.
    cell.Canvas->save();
    cell.Canvas->setClipRect(cell.Rect);
    // A row 18 pixels high gives a 16-pixel lock, placed 1 pixel from the top and 2 from the left;
    // taller rows still cap it at 24.
    cell.Canvas->drawPixmap(QRect(cell.Rect.left() + 2, cell.Rect.top() + 1, side, side),
                            QuotePictures().at(PicBlocca));
    cell.Canvas->restore();
}

// Shows only the user menu, at the top. Zoom, column setup and export are switched off, the
// background runs from grey to near white, and selected rows stay white with black text.
void SetQuoteMenuLook(TVEKGrid *grid)
{
    grid->ShowStandardMenu = false;
    grid->ShowUserMenu = true;
    grid->UserMenuPosition = umpVEKTop;
    grid->AllowZoom = false;
    grid->AllowConfigColumns = false;
    grid->AllowExport = false;
    grid->BackGroundColor = QColor(0xC0, 0xC0, 0xC0);
    grid->BackGroundColorTo = QColor(0xF5, 0xF5, 0xF5);
    grid->SideBarCaption = QStringLiteral(" ");
    grid->SideBarColor = accent;
    grid->SideBarColorTo = accent;
    grid->SelBackColor = Qt::white;
    grid->SelBackColorTo = Qt::white;
    grid->SelForeColor = Qt::black;
}

void ShowQuoteInfo(TVEKGrid *grid)
{
    DataSet *rows = grid->dataSet();
    // Does nothing without a data set or without rows.
    if (!rows || rows->rowCount() == 0)
        return;
    ShowOnlyFields(*rows, infoFields);
    grid->PaintSortedColumns();
    // The zoom takes 70% of the primary screen's free area: 1920 by 1040 gives 1344 by 728.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *zoom =
        grid->ZoomGridEx(QStringLiteral("Informazioni aggiuntive preventivo selezionato"),
                         500,
                         qRound(area.width() * 0.7),
                         qRound(area.height() * 0.7));
    // Reads the grid's data set when it runs, not the one seen above, and shows the list columns
    // on it again.
    auto restore = [grid] {
        if (DataSet *shown = grid->dataSet()) {
            ShowOnlyFields(*shown, QuoteListVisibleFields());
            grid->PaintSortedColumnsEx();
        }
    };
    // The grid is the connection's context, so the restore is dropped if the grid goes first. When
    // no zoom window comes back, the list columns return at once.
    if (zoom)
        QObject::connect(zoom, &QObject::destroyed, grid, restore);
    else
        restore();
}

QString QuoteCountText(int count)
{
    return QStringLiteral(" N° preventivi: ") + FormatNumber(0, count) + QStringLiteral(" ");
}

} // namespace qv
