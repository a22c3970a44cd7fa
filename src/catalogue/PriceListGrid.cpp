/*
 * Sets up the grid of a product's price lists. ShowPriceListGrid applies a fixed column table to
 * the data set's field definitions, chooses the sortable columns, limits the visible fields and
 * binds the rows to the grid. The two draw callbacks then colour each cell and paint the flag
 * pictures, taken from the same picture set the legend labels use. ShowPriceListInfo switches that
 * same data set to its audit fields while the zoom window is open, and restores the list fields
 * once the window is destroyed. The visible-field state therefore belongs to the data set shared
 * by grid and zoom.
 */
#include "PriceListGrid.h"

#include "PriceListPictures.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <DataSet.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// Used for both ends of the side bar's colour gradient.
const QColor accent(55, 110, 161);

// One entry of the column table: field name, title, display width, alignment and display format.
// An empty format sets none.
struct Column
{
    const char *field;
    const char *title;
    int width;
    Qt::Alignment alignment;
    const char *format;
};

// The table's order is also the order of the sortable columns. Entries whose field the data set
// lacks are skipped.
const Column columns[] = {
    {"flUsedInPrev", "(P)", 3, Qt::AlignCenter, ""},
    {"flSchedeProdotto", "(S)", 3, Qt::AlignCenter, ""},
    {"flQtaPartiProdotto", "(Q)", 3, Qt::AlignCenter, ""},
    {"txCodListino", "Codice", 20, Qt::AlignCenter, ""},
    {"txDescListino", "Descrizione", 50, Qt::AlignLeft | Qt::AlignVCenter, ""},
    {"vlListino", "Listino", 15, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
    {"nuMaxPercSconto", "Max s.c. (%)", 14, Qt::AlignCenter, "##0.00%"},
    {"vlMaxSconto", "Max s.c.", 15, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
    {"dtMod", "Modificato il", 20, Qt::AlignCenter, ""},
    {"txUtenteMod", "Da", 20, Qt::AlignCenter, ""},
    {"dtIn", "Inserito il", 20, Qt::AlignCenter, ""},
    {"txUtenteIn", "Da", 20, Qt::AlignCenter, ""},
    {"dtCanc", "Eliminato il", 20, Qt::AlignCenter, ""},
    {"txUtenteCanc", "Da", 20, Qt::AlignCenter, ""},
};

// The description plus the three who/when pairs for modification, insertion and deactivation.
const QStringList infoFields = {QStringLiteral("txDescListino"),
                                QStringLiteral("txUtenteMod"),
                                QStringLiteral("dtMod"),
                                QStringLiteral("txUtenteIn"),
                                QStringLiteral("dtIn"),
                                QStringLiteral("txUtenteCanc"),
                                QStringLiteral("dtCanc")};

// Matches the three flag field names, ignoring case.
bool isFlagColumn(const QString &field)
{
    return field.compare(QLatin1String("flUsedInPrev"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("flSchedeProdotto"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("flQtaPartiProdotto"), Qt::CaseInsensitive) == 0;
}

// The picture of a flag column, or -1 for none.
int flagPicture(const DataSet &rows, int row, const QString &field)
{
    // A flag counts as set when its value converts to a nonzero integer. A null value converts to
    // 0 and so counts as unset.
    auto flag = [&](const char *name) {
        return rows.value(row, QString::fromLatin1(name)).toInt() != 0;
    };
    if (field.compare(QLatin1String("flUsedInPrev"), Qt::CaseInsensitive) == 0)
        return flag("flUsedInPrev") ? PicUsatoInPreventivi : -1;
    // The list flag only chooses between two pictures once the product flag is set. With
    // flSchedeProdotto 1 and flSchedeListinoProdotto 0 this gives PicSchedeNonValorizzate. With
    // flSchedeProdotto 0 there is no picture at all.
    if (field.compare(QLatin1String("flSchedeProdotto"), Qt::CaseInsensitive) == 0)
        return !flag("flSchedeProdotto")         ? -1
               : flag("flSchedeListinoProdotto") ? PicSchedeValorizzate
                                                 : PicSchedeNonValorizzate;
    if (field.compare(QLatin1String("flQtaPartiProdotto"), Qt::CaseInsensitive) == 0)
        return !flag("flQtaPartiProdotto")         ? -1
               : flag("flQtaPartiListinoProdotto") ? PicQuantitaVariate
                                                   : PicQuantitaInvariate;
    return -1;
}

// Puts a 16x16 icon and the named text label side by side in a new box. It returns the label, so
// callers place label->parentWidget(), which is that box.
QLabel *legendLabel(const QString &name, const QString &text, int picture, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto *icon = new QLabel(box);
    icon->setPixmap(PriceListPictures().at(picture).scaled(
        16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *label = NamedControl<QLabel>(name, text, box);
    row->addWidget(icon);
    row->addWidget(label);
    return label;
}

} // namespace

QStringList PriceListVisibleFields(bool documentation)
{
    QStringList fields = {QStringLiteral("flUsedInPrev"),
                          QStringLiteral("flSchedeProdotto"),
                          QStringLiteral("flQtaPartiProdotto"),
                          QStringLiteral("txCodListino"),
                          QStringLiteral("txDescListino")};
    if (!documentation)
        fields << QStringLiteral("vlListino");
    return fields;
}

void ShowPriceListGrid(TVEKGrid *grid, DataSet &rows, bool documentation)
{
    QStringList sorted;
    // Each table entry present in the rows gets its title, width, alignment and format written
    // into the field definition.
    for (const Column &c : columns) {
        FieldDef *def = rows.fieldByName(QString::fromLatin1(c.field));
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->alignment = c.alignment;
        def->displayFormat = QString::fromLatin1(c.format);
        const bool amount = def->name.compare(QLatin1String("vlListino"), Qt::CaseInsensitive) == 0;
        const bool limit =
            def->name.compare(QLatin1String("nuMaxPercSconto"), Qt::CaseInsensitive) == 0 ||
            def->name.compare(QLatin1String("vlMaxSconto"), Qt::CaseInsensitive) == 0;
        // Every configured column is sortable except the two discount limits. For a documentation
        // product the amount is also left out. Names come from the data set's own field
        // definitions, with their case as stored there.
        if (!limit && !(amount && documentation))
            sorted << def->name;
    }
    ShowOnlyFields(rows, PriceListVisibleFields(documentation));
    sorted << QStringLiteral("*STOP*");
    grid->SetDataSet(&rows);
    grid->SortedColumns = sorted;
    grid->PaintSortedColumnsEx();
}

void DrawPriceListCell(const DataSet &rows, GridDrawCell &cell)
{
    // The base look is set on every call, before any row-dependent change: black text and the
    // colour of the record number. Cells outside the rows, such as a header at row -1, keep just
    // that.
    cell.FontColor = Qt::black;
    cell.BrushColor = RecordRowColor(cell.RecNo());
    if (cell.Row < 0 || cell.Row >= rows.rowCount())
        return;
    // A non-null dtCanc marks a deactivated list, drawn in red bold.
    if (!rows.value(cell.Row, QStringLiteral("dtCanc")).isNull()) {
        cell.FontColor = Qt::red;
        cell.Font.setBold(true);
    }
    // The flag's digit would only compete with its picture.
    if (isFlagColumn(cell.FieldName)) {
        // The text takes the background colour, so the digit disappears. On a selected cell the
        // background first takes the text colour, so a selected deactivated row shows a solid red
        // flag cell.
        if (cell.Selected)
            cell.BrushColor = cell.FontColor;
        cell.FontColor = cell.BrushColor;
    }
}

void DrawPriceListImageCell(const DataSet &rows, GridDrawCell &cell)
{
    // Nothing is drawn without a valid row or a canvas, or when flagPicture returns -1.
    if (cell.Row < 0 || cell.Row >= rows.rowCount() || !cell.Canvas)
        return;
    const int picture = flagPicture(rows, cell.Row, cell.FieldName);
    if (picture < 0)
        return;
    // Rows are shorter than the pictures: fit the picture to the cell's height.
    const int side = qMin(24, cell.Rect.height() - 2);
    // Saving and restoring around the clip keeps the clip from spilling into later cells.
    cell.Canvas->save();
    cell.Canvas->setClipRect(cell.Rect);
    // The picture sits 2 pixels from the cell's left edge and 1 from its top.
    cell.Canvas->drawPixmap(QRect(cell.Rect.left() + 2, cell.Rect.top() + 1, side, side),
                            PriceListPictures().at(picture));
    cell.Canvas->restore();
}

void SetPriceListMenuLook(TVEKGrid *grid)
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

QWidget *PriceListLegend(QWidget *parent)
{
    // The legend is laid out in columns: 0 holds (P), 1 holds the two (S) entries and 2 the two
    // (Q) entries. The stretch on column 3 pushes all of them left.
    auto *box = new QWidget(parent);
    auto *legend = new QGridLayout(box);
    legend->setContentsMargins(4, 0, 4, 0);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_UsatoInPreventivi"),
                                  QStringLiteral(" (P) Listino utilizzato in preventivi "),
                                  PicUsatoInPreventivi,
                                  box)
                          ->parentWidget(),
                      0,
                      0,
                      Qt::AlignLeft);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_SchedeValorizzate"),
                                  QStringLiteral(" (S) Listino con schede prodotto valorizzate "),
                                  PicSchedeValorizzate,
                                  box)
                          ->parentWidget(),
                      0,
                      1,
                      Qt::AlignLeft);
    legend->addWidget(
        legendLabel(QStringLiteral("SF_Legend_SchedeNonValorizzate"),
                    QStringLiteral(" (S) Listino con nessuna scheda prodotto valorizzata "),
                    PicSchedeNonValorizzate,
                    box)
            ->parentWidget(),
        1,
        1,
        Qt::AlignLeft);
    legend->addWidget(
        legendLabel(QStringLiteral("SF_Legend_QuantitaVariate"),
                    QStringLiteral(" (Q) Listino con quantità sottoparagrafi variate "),
                    PicQuantitaVariate,
                    box)
            ->parentWidget(),
        0,
        2,
        Qt::AlignLeft);
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_QuantitaInvariate"),
                                  QStringLiteral(" (Q) Listino con quantità paragrafi invariate "),
                                  PicQuantitaInvariate,
                                  box)
                          ->parentWidget(),
                      1,
                      2,
                      Qt::AlignLeft);
    legend->setColumnStretch(3, 1);
    return box;
}

void ShowPriceListInfo(TVEKGrid *grid, bool documentation)
{
    DataSet *rows = grid->dataSet();
    // Without rows nothing happens, and the visible fields stay as they are.
    if (!rows || rows->rowCount() == 0)
        return;
    // The audit fields are set on the shared data set before the zoom window opens, so that window
    // shows them.
    ShowOnlyFields(*rows, infoFields);
    grid->PaintSortedColumns();
    // The zoom window's size is 70% of the primary screen's available area: 1920x1040 gives
    // 1344x728.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *zoom = grid->ZoomGridEx(QStringLiteral("Informazioni aggiuntive listino selezionato"),
                                     400,
                                     qRound(area.width() * 0.7),
                                     qRound(area.height() * 0.7));
    // The grid's data set is read again when the restore runs, and the restore is skipped if it is
    // gone by then.
    auto restore = [grid, documentation] {
        if (DataSet *shown = grid->dataSet()) {
            ShowOnlyFields(*shown, PriceListVisibleFields(documentation));
            grid->PaintSortedColumnsEx();
        }
    };
    // With the grid as the connection's context, the restore is dropped if the grid is destroyed
    // first. If no zoom window came back, the list fields are restored at once.
    if (zoom)
        QObject::connect(zoom, &QObject::destroyed, grid, restore);
    else
        restore();
}

} // namespace qv
