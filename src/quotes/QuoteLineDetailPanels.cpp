/*
 * Two overlay panels for the line detail window: a grid of one sheet's items with editable values,
 * and an editor for a sub-paragraph's description and quantity. Beside the grid, the sheet page
 * keeps each row's item and the value it first showed, so the window can tell which values the
 * operator changed. Its own button only clears a value; the window wires Ok and Cancel on both
 * panels. The part panel checks the typed quantity before the window writes it.
 */
#include "QuoteLineDetailPanels.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <FormControls.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

// ---- Sheet values ----------------------------------------------------------------------------

LineSheetValuesPage::LineSheetValuesPage(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PAN_DatiScheda"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    PAN_DescScheda = PriceListTitlePanel(QStringLiteral("PAN_DescScheda"), this);
    // The grid starts with no rows and two columns; Fill sets the row count.
    SG_Scheda = NamedControl<TSheetValuesGrid>(QStringLiteral("SG_Scheda"), 0, 2, this);
    SG_Scheda->setHorizontalHeaderLabels({QStringLiteral("Voce"), QStringLiteral("Valore")});
    SG_Scheda->verticalHeader()->hide();
    SG_Scheda->verticalHeader()->setDefaultSectionSize(30);
    SG_Scheda->setSelectionBehavior(QAbstractItemView::SelectItems);
    SG_Scheda->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing over a selected value start the editor at once.
    SG_Scheda->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    PB_Ok_Input_Schede =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input_Schede"), QStringLiteral("Ok"), this);
    PB_Annulla_Input_Schede = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input_Schede"), QStringLiteral("Annulla"), this);
    PB_PulisciRiga = NamedControl<QPushButton>(
        QStringLiteral("PB_PulisciRiga"), QStringLiteral("Pulisci Valore"), this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(PB_PulisciRiga);
    bar->addStretch();
    bar->addWidget(PB_Ok_Input_Schede);
    bar->addWidget(PB_Annulla_Input_Schede);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PAN_DescScheda);
    layout->addWidget(SG_Scheda, 1);
    layout->addLayout(bar);
    connect(PB_PulisciRiga, &QPushButton::clicked, this, [this] { PB_PulisciRigaClick(); });
    // The value column takes the grid's width as laid out, which the page's own resize
    // does not know yet.
    SG_Scheda->viewport()->installEventFilter(this);
}

bool LineSheetValuesPage::eventFilter(QObject *watched, QEvent *event)
{
    // Sizing follows resizes of the grid's viewport rather than of the page, because the viewport
    // width is only final after layout.
    if (watched == SG_Scheda->viewport() && event->type() == QEvent::Resize)
        SizeColumns();
    return QFrame::eventFilter(watched, event);
}

void LineSheetValuesPage::Fill(const QString &title, const DataSet &values)
{
    PAN_DescScheda->setText(title);
    // Sorted on a clone so the caller's set keeps its own order; rows follow nuOrdineVoceScheda.
    DataSet sorted = values.clone();
    sorted.setSort(QStringLiteral("nuOrdineVoceScheda"));
    // Clear closes any editor and empties both lists, so m_items and m_shown line up with the grid
    // rows from row 0.
    Clear();
    SG_Scheda->setRowCount(sorted.rowCount());
    for (int r = 0; r < sorted.rowCount(); ++r) {
        auto *item =
            new QTableWidgetItem(sorted.value(r, QStringLiteral("txDescVoceScheda")).toString());
        // The item text is read-only; only column 1 takes input.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        SG_Scheda->setItem(r, 0, item);
        const QString value = sorted.value(r, QStringLiteral("txValoreVoceScheda")).toString();
        SG_Scheda->setItem(r, 1, new QTableWidgetItem(value));
        m_items << TQVTVoceScheda{sorted.value(r, QStringLiteral("idVoceScheda")).toString()};
        // Stored trimmed, as Value returns it, so a value that was only re-spaced does not count
        // as changed.
        m_shown << value.trimmed();
    }
    SizeColumns();
    // The cursor starts on the first value, so typing edits it straight away.
    if (SG_Scheda->rowCount() > 0)
        SG_Scheda->setCurrentCell(0, 1);
}

void LineSheetValuesPage::Clear()
{
    // Anything typed in an open editor is dropped before the rows go.
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->setRowCount(0);
    m_items.clear();
    m_shown.clear();
}

void LineSheetValuesPage::CommitEditor()
{
    SG_Scheda->LeaveEditor(true);
}

int LineSheetValuesPage::RowCount() const
{
    // The smaller of the two counts, so Item and ShownValue are never asked for a row past their
    // lists.
    return qMin(SG_Scheda->rowCount(), int(m_items.size()));
}

QString LineSheetValuesPage::Value(int row) const
{
    const QTableWidgetItem *cell = SG_Scheda->item(row, 1);
    // A row without a value cell reads as an empty text.
    return cell ? cell->text().trimmed() : QString();
}

void LineSheetValuesPage::PB_PulisciRigaClick()
{
    const int row = SG_Scheda->currentRow();
    if (row < 0 || !SG_Scheda->item(row, 1))
        return;
    // The editor's text is dropped first so it cannot be written back over the cleared cell; the
    // cursor then steps to the next row's value, so values can be cleared one after another.
    SG_Scheda->LeaveEditor(false);
    SG_Scheda->item(row, 1)->setText(QString());
    if (row + 1 < SG_Scheda->rowCount())
        SG_Scheda->setCurrentCell(row + 1, 1);
}

void LineSheetValuesPage::SizeColumns()
{
    SG_Scheda->setColumnWidth(0, 300);
    // The item column gets 300 pixels and the value column the rest less 30, at least 60: a
    // viewport 800 wide gives 470, one 350 wide gives 60.
    SG_Scheda->setColumnWidth(1, qMax(60, SG_Scheda->viewport()->width() - 300 - 30));
}

// ---- Sub-paragraph -------------------------------------------------------------------------

LinePartPanel::LinePartPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PAN_Input_Parte"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    EF_DescParteNodo = MakeLabelEdit(QStringLiteral("EF_DescParteNodo"),
                                     QStringLiteral("Descrizione sottoparagrafo"),
                                     200,
                                     this);
    EF_DescParteNodo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    EF_NuQtaParteNodo =
        MakeLabelEdit(QStringLiteral("EF_NuQtaParteNodo"), QStringLiteral("Quantità"), 0, this);
    EF_NuQtaParteNodo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    // Numeric with no decimals, and an empty field allowed, which Quantity reads as 0.
    EF_NuQtaParteNodo->SetTemplate(TVEKTemplate::tpVEKNumeric);
    EF_NuQtaParteNodo->Edit()->SetDecimals(0);
    EF_NuQtaParteNodo->Edit()->SetAllowNothing(true);
    PB_Ok_Input_Parte =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input_Parte"), QStringLiteral("Ok"), this);
    PB_Annulla_Input_Parte = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input_Parte"), QStringLiteral("Annulla"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(EF_DescParteNodo);
    layout->addWidget(EF_NuQtaParteNodo);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input_Parte);
    buttons->addWidget(PB_Annulla_Input_Parte);
    layout->addLayout(buttons);
}

void LinePartPanel::Fill(const QString &description, qint64 quantity)
{
    EF_DescParteNodo->SetText(description);
    EF_NuQtaParteNodo->SetText(QString::number(quantity));
}

QString LinePartPanel::Description() const
{
    return EF_DescParteNodo->Text().trimmed();
}

std::optional<qint64> LinePartPanel::Quantity(QString *problem)
{
    // Blank input counts as 0 and leaves problem untouched; problem must point to a string
    // whenever the field holds text, since both failures write through it.
    if (EF_NuQtaParteNodo->Text().trimmed().isEmpty())
        return 0;
    bool ok = false;
    // ok tells whether the text held a whole number; text that does not gives the first message,
    // and a number below 0 gives the second.
    const qint64 quantity = EF_NuQtaParteNodo->AsInteger(&ok);
    if (!ok) {
        *problem = QStringLiteral("La quantità deve essere un numero intero.");
        return std::nullopt;
    }
    if (quantity < 0) {
        *problem = QStringLiteral("La quantità non può essere negativa.");
        return std::nullopt;
    }
    return quantity;
}

} // namespace qv
