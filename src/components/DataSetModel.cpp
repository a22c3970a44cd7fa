/*
 * Turns a data set's field values into the text the grids show and exposes the data set to Qt
 * views as a flat table. ParseNumberFormat and FormattedNumber read a display format such as
 * "#,##0.0#". CellDisplayText chooses formatting by field type, and DataSetModel::data calls it
 * for the display role. The model keeps its own list of field indexes and titles per column, plus
 * a Snapshot of the data set's store version, sort, filter and row count. Every reset stores a
 * fresh snapshot and row count. syncWithDataSet compares the snapshot to decide whether a reset is
 * needed.
 */
#include "DataSetModel.h"

#include <QBrush>
#include <QDateTime>

#include <Routines.h>
#include <cmath>

namespace qv {

bool ParseNumberFormat(const QString &format, int *decimals, bool *grouping, bool *percent)
{
    // The format counts as numeric only if it has a '0' or '#'. Every '0' or '#' right after the
    // '.' is one decimal, so "##0.0#" gives 2.
    const QString f = format.trimmed();
    if (f.isEmpty() || !(f.contains(u'0') || f.contains(u'#')))
        return false;
    const qsizetype dot = f.indexOf(u'.');
    int d = 0;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < f.size() && (f[i] == u'0' || f[i] == u'#'); ++i)
            ++d;
    }
    if (decimals)
        *decimals = d;
    if (grouping)
        *grouping = f.contains(u',');
    if (percent)
        *percent = f.contains(u'%');
    return true;
}

namespace {

// "#,##0.##" style: '#' decimals are dropped when zero.
QString FormattedNumber(double value, const QString &format)
{
    int decimals = 0;
    bool grouping = false;
    bool percent = false;
    if (!ParseNumberFormat(format, &decimals, &grouping, &percent))
        return QString();
    // Only the leading '0's after the '.' are required decimals, for example 1 in "#,##0.0#". They
    // are counted on the format as passed in, while the parser works on the trimmed copy.
    const qsizetype dot = format.indexOf(u'.');
    int required = 0;
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < format.size() && format[i] == u'0'; ++i)
            ++required;
    }
    // With grouping the number goes through FormatNumber. Without it, the value is rounded to the
    // decimals and printed, and its '.' becomes DecimalSeparator.
    QString text = grouping ? FormatNumber(decimals, value)
                            : QString::number(RoundDecimals(decimals, value), 'f', decimals)
                                  .replace(u'.', DecimalSeparator);
    if (decimals > required) {
        // Optional decimals: trailing zeros beyond the required ones go.
        const qsizetype comma = text.lastIndexOf(DecimalSeparator);
        if (comma >= 0) {
            qsizetype keep = text.size();
            // For "#,##0.0#" and 3.10, the text is "3,10". keep starts at 4, and text[3] is '0'
            // beyond the one required decimal, so keep becomes 3 and the result is "3,1".
            while (keep > comma + 1 + required && text[keep - 1] == u'0')
                --keep;
            // When every decimal was optional and zero, the separator goes too. For "#,##0.##" and
            // 3.0, "3,00" becomes "3".
            if (keep == comma + 1)
                keep = comma;
            text.truncate(keep);
        }
    }
    // The value is not scaled by 100: a '%' in the format only appends the sign.
    if (percent)
        text += u'%';
    return text;
}

QString PlainNumber(double value)
{
    // Fifteen significant digits in 'g' form drop the binary noise of a double, so 0.1 prints as
    // "0,1" rather than a long tail.
    QString text = QString::number(value, 'g', 15);
    return text.replace(u'.', DecimalSeparator);
}

} // namespace

QString CellDisplayText(const FieldDef &field, const QVariant &value)
{
    // An invalid or null variant shows as an empty cell for every field type.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (field.type) {
    case FieldType::String:
    case FieldType::Guid:
        return value.toString();
    case FieldType::Integer:
        // An integer field with a display format is formatted as a double. If the format is not
        // numeric, FormattedNumber returns empty and the plain integer is shown.
        if (!field.displayFormat.isEmpty()) {
            const QString text = FormattedNumber(value.toDouble(), field.displayFormat);
            if (!text.isEmpty())
                return text;
        }
        return QString::number(value.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        if (!field.displayFormat.isEmpty()) {
            const QString text = FormattedNumber(value.toDouble(), field.displayFormat);
            if (!text.isEmpty())
                return text;
        }
        // Without a usable format, currency always shows 2 decimals, a float with a precision
        // shows that many, and any other float falls back to PlainNumber.
        if (field.type == FieldType::Currency)
            return FormatNumber(2, value.toDouble());
        if (field.precision > 0)
            return FormatNumber(field.precision, value.toDouble());
        return PlainNumber(value.toDouble());
    case FieldType::Bool: {
        const bool on = value.toBool();
        // Custom true or false captions are used only when set. An empty caption falls back to
        // "True" or "False".
        if (on && !field.trueText.isEmpty())
            return field.trueText;
        if (!on && !field.falseText.isEmpty())
            return field.falseText;
        return on ? QStringLiteral("True") : QStringLiteral("False");
    }
    case FieldType::Date:
        return DateText(value.toDate());
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // A display format of "dd/mm/yyyy", in any letter case, or a time of exactly midnight
        // shows the date alone.
        const bool dateOnly = field.displayFormat.compare(u"dd/mm/yyyy", Qt::CaseInsensitive) == 0;
        if (dateOnly || dt.time() == QTime(0, 0))
            return DateText(dt.date());
        return DateText(dt.date()) + u' ' + TimeText(dt.time());
    }
    case FieldType::Time:
        return TimeText(value.toTime());
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    }
    // Reached only for a type value outside the listed cases.
    return value.toString();
}

DataSetModel::DataSetModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

void DataSetModel::setDataSet(DataSet *dataSet)
{
    // The whole model is reset because the number and meaning of both rows and columns change.
    beginResetModel();
    m_dataSet = dataSet;
    m_columns.clear();
    m_titles.clear();
    if (m_dataSet) {
        for (int f = 0; f < m_dataSet->fieldCount(); ++f) {
            m_columns << f;
            m_titles << m_dataSet->field(f).label();
        }
    }
    // Taking the snapshot after attaching means a syncWithDataSet right after this sees no change.
    m_seen = snapshot();
    // The row count is cached, so rowCount keeps telling views the number they were given until
    // the next reset, even if the data set grows or shrinks meanwhile.
    m_rows = m_dataSet ? m_dataSet->rowCount() : 0;
    endResetModel();
}

void DataSetModel::setColumns(const QList<int> &fieldIndexes)
{
    beginResetModel();
    m_columns.clear();
    m_titles.clear();
    for (int f : fieldIndexes) {
        // Out-of-range indexes, and every index when no data set is attached, are dropped
        // silently. Later columns therefore shift left.
        if (!m_dataSet || f < 0 || f >= m_dataSet->fieldCount())
            continue;
        m_columns << f;
        m_titles << m_dataSet->field(f).label();
    }
    m_seen = snapshot();
    m_rows = m_dataSet ? m_dataSet->rowCount() : 0;
    endResetModel();
}

int DataSetModel::fieldOf(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column) : -1;
}

void DataSetModel::setColumnTitle(int column, const QString &title)
{
    if (column < 0 || column >= m_titles.size())
        return;
    m_titles[column] = title;
    // Only the header changes, so no reset is needed.
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString DataSetModel::columnTitle(int column) const
{
    return column >= 0 && column < m_titles.size() ? m_titles.at(column) : QString();
}

DataSetModel::Snapshot DataSetModel::snapshot() const
{
    Snapshot s;
    if (!m_dataSet)
        return s;
    s.version = m_dataSet->storeVersion();
    s.sortText = m_dataSet->sortText();
    // The filter is compared through its description text, so two filters that describe alike
    // count as the same.
    s.filterText = m_dataSet->filter().describe();
    s.rows = m_dataSet->rowCount();
    return s;
}

void DataSetModel::refresh()
{
    beginResetModel();
    m_seen = snapshot();
    m_rows = m_dataSet ? m_dataSet->rowCount() : 0;
    endResetModel();
}

bool DataSetModel::syncWithDataSet()
{
    // Snapshot uses the defaulted operator==. A detached model's default snapshot (rows -1) equals
    // another detached one, so it never refreshes needlessly.
    if (snapshot() == m_seen)
        return false;
    refresh();
    return true;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against the cached m_rows, so a view asking for a row from before a
    // shrink gets an empty variant.
    if (!m_dataSet || !index.isValid() || index.row() >= m_rows ||
        index.column() >= m_columns.size())
        return QVariant();
    const int field = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The display role is the formatted text, while the edit role is the raw stored value that
        // sorting or editors can compare.
        return CellDisplayText(m_dataSet->field(field), m_dataSet->value(index.row(), field));
    case Qt::EditRole:
        return m_dataSet->value(index.row(), field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_dataSet->field(field).alignment);
    case RowIdRole:
        return QVariant::fromValue(m_dataSet->rowId(index.row()));
    case FieldIndexRole:
        return field;
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columns.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return m_titles.at(section);
        if (role == FieldIndexRole)
            return m_columns.at(section);
        return QVariant();
    }
    // Vertical headers show an empty string for each existing row, so row header cells stay blank
    // instead of showing numbers.
    if (role == Qt::DisplayRole && section >= 0 && section < m_rows)
        return QString();
    return QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace qv
