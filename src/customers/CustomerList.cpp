/*
 * Shared helpers that shape a customer DataSet for a TVEKGrid and serve two of its menu entries.
 * ShowCustomerList sorts the rows, gives each known column its title, width and alignment from the
 * columns table, limits the shown fields to the nine of CustomerListVisibleFields and hands the
 * grid the column order. ShowCustomerInfo swaps the shown fields to the audit set while a zoom
 * window is open and swaps them back when it goes away. DrawCustomerCell colours each row,
 * CustomerIdQueries and CopyCustomerId build and copy SQL for the current customer, and
 * CustomerCountText formats the count.
 */
#include "CustomerList.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <DataSet.h>
#include <Messages.h>
#include <Routines.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// width goes to the field's displayWidth; centred sets centre alignment, otherwise the alignment
// is left as it was.
struct Column
{
    const char *field;
    const char *title;
    int width;
    bool centred;
};

// Every column of the list in the order of the data model.
const Column columns[] = {
    {"txCodCliente", "Codice", 11, true},
    {"txDenominazione", "Ragione Sociale", 50, false},
    {"txPartitaIVA", "Partita IVA", 13, true},
    {"txCodFiscale", "Codice Fiscale", 20, true},
    {"txLocalita", "Località", 50, false},
    {"txProvincia", "Provincia", 10, true},
    {"txTelefono", "Tel. Fisso", 20, true},
    {"txSmartPhone", "Smartphone", 20, true},
    {"dtUltPreventivo", "Ultimo preventivo", 20, true},
    {"dtMod", "Modificato il", 20, true},
    {"txUtenteMod", "Da", 20, true},
    {"dtIn", "Inserito il", 20, true},
    {"txUtenteIn", "Da", 20, true},
    {"dtCanc", "Eliminato il", 20, true},
    {"txUtenteCanc", "Da", 20, true},
    {"dtMaxOperation", "Ultima attività", 20, true},
};

// The fields of the info zoom: code and name, the last quote date, and user and time of change,
// insertion and deletion.
const QStringList infoFields = {QStringLiteral("txCodCliente"),
                                QStringLiteral("txDenominazione"),
                                QStringLiteral("dtUltPreventivo"),
                                QStringLiteral("txUtenteMod"),
                                QStringLiteral("dtMod"),
                                QStringLiteral("txUtenteIn"),
                                QStringLiteral("dtIn"),
                                QStringLiteral("txUtenteCanc"),
                                QStringLiteral("dtCanc")};

} // namespace

const QStringList &CustomerListVisibleFields()
{
    // A function-local static, built once on first call and shared by reference with every caller.
    static const QStringList fields = {QStringLiteral("txCodCliente"),
                                       QStringLiteral("txDenominazione"),
                                       QStringLiteral("txPartitaIVA"),
                                       QStringLiteral("txCodFiscale"),
                                       QStringLiteral("txLocalita"),
                                       QStringLiteral("txProvincia"),
                                       QStringLiteral("txTelefono"),
                                       QStringLiteral("txSmartPhone"),
                                       QStringLiteral("dtMaxOperation")};
    return fields;
}

void ShowCustomerList(TVEKGrid *grid, DataSet &rows, bool recentFirst)
{
    // recentFirst sorts by dtMaxOperation descending, otherwise by txDenominazione ascending.
    rows.setSort(recentFirst ? QStringLiteral("dtMaxOperation DESC")
                             : QStringLiteral("txDenominazione"));
    QStringList sorted;
    for (const Column &c : columns) {
        FieldDef *def = rows.fieldByName(QString::fromLatin1(c.field));
        // Columns the rows lack are skipped, so the same table serves any result shape; sorted
        // collects the present names in table order.
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        if (c.centred)
            def->alignment = Qt::AlignCenter;
        sorted << def->name;
    }
    ShowOnlyFields(rows, CustomerListVisibleFields());
    sorted << QStringLiteral("*STOP*");
    grid->SetDataSet(&rows);
    grid->SortedColumns = sorted;
    grid->PaintSortedColumnsEx();
}

void DrawCustomerCell(const DataSet &rows, GridDrawCell &cell)
{
    cell.FontColor = Qt::black;
    cell.BrushColor = RecordRowColor(cell.RecNo());
    // The bounds check keeps cells whose Row lies outside the rows, such as -1, black on the
    // record colour; a row with a non-null dtCanc is drawn red and bold.
    if (cell.Row >= 0 && cell.Row < rows.rowCount() &&
        !rows.value(cell.Row, QStringLiteral("dtCanc")).isNull()) {
        cell.FontColor = Qt::red;
        cell.Font.setBold(true);
    }
}

void SetCustomerMenuLook(TVEKGrid *grid)
{
    grid->ShowStandardMenu = false;
    grid->ShowUserMenu = true;
    grid->UserMenuPosition = umpVEKTop;
    grid->BackGroundColor = QColor(0xC0, 0xC0, 0xC0);
    grid->BackGroundColorTo = QColor(0xF5, 0xF5, 0xF5);
    grid->SideBarCaption = QString();
    grid->SideBarColor = Qt::black;
    grid->SideBarColorTo = Qt::black;
    grid->SelBackColor = Qt::white;
    grid->SelBackColorTo = Qt::white;
    grid->SelForeColor = Qt::black;
}

void ShowCustomerInfo(TVEKGrid *grid)
{
    DataSet *rows = grid->dataSet();
    if (!rows || rows->rowCount() == 0)
        return;
    ShowOnlyFields(*rows, infoFields);
    grid->PaintSortedColumns();
    // The zoom window gets 70 % of the primary screen's available area; 1920 × 1040 gives 1344 ×
    // 728.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *zoom = grid->ZoomGridEx(QStringLiteral("Informazioni aggiuntive cliente selezionato"),
                                     400,
                                     qRound(area.width() * 0.7),
                                     qRound(area.height() * 0.7));
    // Puts the nine list fields back once the zoom window is destroyed, or at once when ZoomGridEx
    // returns no window; the grid's DataSet is fetched again because it may have changed or gone
    // meanwhile.
    auto restore = [grid] {
        if (DataSet *shown = grid->dataSet()) {
            ShowOnlyFields(*shown, CustomerListVisibleFields());
            grid->PaintSortedColumnsEx();
        }
    };
    if (zoom)
        QObject::connect(zoom, &QObject::destroyed, grid, restore);
    else
        restore();
}

QString CustomerIdQueries(const QString &id)
{
    // The id is quoted once and reused in three statements separated by blank lines: the customer,
    // its quotes, and the orders reached through those quotes by idPreventivo.
    const QString quoted = QuoteSql(id, true);
    return QStringLiteral("SELECT a.*\n FROM Clienti a\n WHERE a.idCliente = ") + quoted +
           QStringLiteral("\n\nSELECT a.*\n FROM Preventivi a\n WHERE a.idCliente = ") + quoted +
           QStringLiteral("\n\nSELECT a.*\n FROM Ordini a\n INNER JOIN Preventivi b ON "
                          "(b.idPreventivo = a.idPreventivo)\n WHERE b.idCliente = ") +
           quoted + QStringLiteral("\n");
}

void CopyCustomerId(TVEKGrid *grid)
{
    DataSet *rows = grid->dataSet();
    if (!rows || rows->rowCount() == 0)
        return;
    // fieldValue reads idCliente from the grid's current row.
    CopyToClipboard(CustomerIdQueries(rows->fieldValue(QStringLiteral("idCliente")).toString()));
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

QString CustomerCountText(int count)
{
    return QStringLiteral(" N° Clienti: ") + FormatNumber(0, count) + QStringLiteral(" ");
}

} // namespace qv
