/*
 * Writes a data set as delimited text. ExportValueText gives each field type its file form and
 * says whether it needs quotes, DelimitedField applies the quoting, and DelimitedText joins header
 * and rows with CR LF.
 */
#include "GridExport.h"

#include "DataSetModel.h"

#include <QDateTime>

#include <Routines.h>

namespace qv {

QString DelimitedField(const QString &text, const QString &delimiter, bool quote)
{
    // The empty-delimiter check matters because QString::contains of an empty string is true,
    // which would quote every field.
    const bool needs = quote || (!delimiter.isEmpty() && text.contains(delimiter)) ||
                       text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r');
    if (!needs)
        return text;
    QString quoted = text;
    // Inner quotes are doubled, so He said "hi" becomes "He said ""hi""".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ExportValueText(const FieldDef &field, const QVariant &value, bool *quote)
{
    *quote = false;
    if (!value.isValid() || value.isNull())
        return QString();
    switch (field.type) {
    case FieldType::String:
    case FieldType::Guid:
        *quote = true;
        // Text values are always quoted, so leading zeros or digit-only codes are not read back as
        // numbers.
        return value.toString().trimmed();
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        // Plain number with the program's decimal comma, no thousands: what a spreadsheet
        // set up for Italian reads back as a number.
        return QString::number(value.toDouble(), 'g', 15).replace(u'.', DecimalSeparator);
    case FieldType::Bool:
    case FieldType::Date:
    case FieldType::Time:
        // These types reuse the grid's text, including custom true or false captions.
        return CellDisplayText(field, value).trimmed();
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // Unlike the grid, a DateTime ignores its display format here: only a midnight time drops
        // the clock.
        if (dt.time() == QTime(0, 0))
            return DateText(dt.date());
        return DateText(dt.date()) + u' ' + TimeText(dt.time());
    }
    case FieldType::Blob:
        return QString();
    }
    return QString();
}

QByteArray DelimitedText(const DataSet &dataSet,
                         const QList<int> &fieldIndexes,
                         const QStringList &titles,
                         const QString &delimiter)
{
    const int rows = dataSet.rowCount();
    if (rows == 0)
        return QByteArray();
    static const QString lineEnd = QStringLiteral("\r\n");
    QString text;
    // The reservation is a rough guess of 12 characters per cell, plus room for the header.
    text.reserve(qsizetype(rows) * qsizetype(fieldIndexes.size()) * 12 + 256);
    for (qsizetype c = 0; c < titles.size(); ++c) {
        if (c > 0)
            text += delimiter;
        text += DelimitedField(titles.at(c).trimmed(), delimiter, false);
    }
    text += lineEnd;
    for (int r = 0; r < rows; ++r) {
        for (qsizetype c = 0; c < fieldIndexes.size(); ++c) {
            if (c > 0)
                text += delimiter;
            const int f = fieldIndexes.at(c);
            bool quote = false;
            const QVariant v = dataSet.value(r, f);
            // A null value leaves an empty, unquoted field between delimiters.
            if (!v.isValid() || v.isNull())
                continue;
            const QString value = ExportValueText(dataSet.field(f), v, &quote);
            text += DelimitedField(value, delimiter, quote);
        }
        text += lineEnd;
    }
    // UTF-8 byte-order mark placed before the text.
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}

} // namespace qv
