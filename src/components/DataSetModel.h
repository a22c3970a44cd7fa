#pragma once

// The one table model of the grids: a window's in-memory data set shown as rows in the data
// set's own order (its sort and filter), one column per chosen field. The model owns
// nothing: the window keeps its data set alive for as long as the model points at it.

#include <QAbstractTableModel>
#include <QList>

#include <DataSet.h>

namespace qv {

// Text of a cell as the grids show it: numbers with "," decimals (and "." thousands when the
// field's display format asks for them), dates "dd/mm/yyyy", times "hh:nn:ss".
QString CellDisplayText(const FieldDef &field, const QVariant &value);

// Decimals and grouping asked for by a display format such as "#,##0.00" or "##0.00%";
// false when the format is not a number format.
bool ParseNumberFormat(const QString &format, int *decimals, bool *grouping, bool *percent);

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Holds the data set's RowId of a row (quint32).
    static constexpr int RowIdRole = Qt::UserRole + 1;
    // Index of the column's field in the data set.
    static constexpr int FieldIndexRole = Qt::UserRole + 2;

    explicit DataSetModel(QObject *parent = nullptr);

    // nullptr detaches. Columns become every field of the set, in field order.
    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }

    // The fields shown, by index, in column order; titles start as the fields' labels.
    void setColumns(const QList<int> &fieldIndexes);
    const QList<int> &columns() const { return m_columns; }
    int fieldOf(int column) const;
    void setColumnTitle(int column, const QString &title);
    QString columnTitle(int column) const;

    // Re-reads everything (rows, order, values).
    void refresh();
    // Re-reads only when the data set changed since the last read (rows or values through any
    // view of its store, or this view's sort or filter); true when it did.
    bool syncWithDataSet();
    // The data set changed since the model last read it.
    bool isStale() const { return !(snapshot() == m_seen); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Snapshot
    {
        quint64 version = 0;
        QString sortText;
        QString filterText;
        int rows = -1;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot snapshot() const;

    DataSet *m_dataSet = nullptr;
    QList<int> m_columns;
    QStringList m_titles;
    Snapshot m_seen;
    int m_rows = 0;
};

} // namespace qv
