#pragma once

// The lines grid of a quote: one row per line with its position in the row header (dragged
// to move the line), the product's picture, its description drawn by kind and the price
// block. Which column may be selected follows the page shown beside the grid.

#include "QuoteLineRecord.h"

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>

namespace qv {

// Grid columns: the position (shown in the row header), picture, description, price.
enum QuoteLineColumn { ColPosizione = 0, ColProdotto = 1, ColDescrizione = 2, ColListino = 3 };

class QuoteLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetLines(QList<TQVTDettPrev> lines);
    QList<TQVTDettPrev> &Lines() { return m_lines; }
    const QList<TQVTDettPrev> &Lines() const { return m_lines; }
    // The line's picture, decoded the first time a line of its product is drawn.
    const QImage &Picture(int row);
    // Repaints one line after its record changed.
    void LineChanged(int row);
    // Only this column may be selected; with priceColumn, not on documentation lines.
    void SetSelectableColumn(int column) { m_selectable = column; }
    int SelectableColumn() const { return m_selectable; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<TQVTDettPrev> m_lines;
    int m_selectable = ColDescrizione;
};

class TQuoteLinesGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TQuoteLinesGrid(QWidget *parent = nullptr);

    QuoteLinesModel *Model() const { return m_model; }
    void SetLines(QList<TQVTDettPrev> lines);
    int LineCount() const { return m_model->rowCount(); }
    // The line of a data row (0 for the first line), nullptr outside.
    TQVTDettPrev *Line(int row);
    int CurrentLineRow() const;
    // Puts the cursor on a line's cell of the selectable column.
    void SelectLine(int row);
    // Row heights for the wrapped texts and pictures; column widths for the grid's width.
    void FitRows();
    void FitColumns();
    static QFont CellFont();

signals:
    // The operator dragged a line from one position to another (1 for the first).
    void LineDragged(int oldPosition, int newPosition);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void headerMoved(int logical, int oldVisual, int newVisual);
    int rowHeightFor(const TQVTDettPrev &line) const;

    QuoteLinesModel *m_model;
    bool m_restoringOrder = false;
};

} // namespace qv
