#pragma once

// The grid's export: delimited text with a header line, quoted by the usual CSV rules so
// that any value (delimiter, quotes, line breaks inside) reads back as the same table, in
// UTF-8 with a byte-order mark so that a spreadsheet keeps accented letters.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <DataSet.h>

namespace qv {

// One value for the file: in double quotes (inner quotes doubled) when `quote` is set or when
// it holds the delimiter, a quote or a line break.
QString DelimitedField(const QString &text, const QString &delimiter, bool quote);

// The value of a field as written to the file (empty for nulls and pictures) and whether
// its type is written in quotes.
QString ExportValueText(const FieldDef &field, const QVariant &value, bool *quote);

// Header with the trimmed titles, then one line per row of the data set in its current
// order; CR LF line ends, UTF-8 with BOM. A data set without rows gives an empty file.
QByteArray DelimitedText(const DataSet &dataSet,
                         const QList<int> &fieldIndexes,
                         const QStringList &titles,
                         const QString &delimiter);

} // namespace qv
