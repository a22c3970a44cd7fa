#pragma once

// A lookup table file (Tabelle/<table>.xml): the rows of one code table saved as a data set,
// which the lookup combo boxes read. Besides the table's own columns it has Codice (the code)
// and Descrizione (the text shown in the list).

#include "DataSet.h"

namespace qv {

// The table, or nullopt and errorText naming the file (and the line and column of an XML
// fault). The XML is read as any data set: a DOCTYPE is refused.
std::optional<DataSet>
ReadLookupTable(const QByteArray &xml, const QString &fileName, QString *errorText);
std::optional<DataSet> LoadLookupTable(const QString &fileName, QString *errorText);

} // namespace qv
