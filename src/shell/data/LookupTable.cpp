/*
 * Loads code tables from XML into a DataSet, accepting only data that has both a Codice and a
 * Descrizione column.
 */
#include "LookupTable.h"

#include <QDir>
#include <QFile>

namespace qv {

std::optional<DataSet>
ReadLookupTable(const QByteArray &xml, const QString &fileName, QString *errorText)
{
    // A parse failure returns nothing at once, with no message of its own.
    std::optional<DataSet> rows = DataSet::fromXml(xml, errorText, fileName);
    if (!rows)
        return std::nullopt;
    // The column check goes through fieldIndex; the message shows the path with the platform's
    // separators.
    if (rows->fieldIndex(QStringLiteral("Codice")) < 0 ||
        rows->fieldIndex(QStringLiteral("Descrizione")) < 0) {
        if (errorText) {
            *errorText = QStringLiteral("File \"%1\": colonne Codice e Descrizione mancanti")
                             .arg(QDir::toNativeSeparators(fileName));
        }
        return std::nullopt;
    }
    return rows;
}

std::optional<DataSet> LoadLookupTable(const QString &fileName, QString *errorText)
{
    QFile file(fileName);
    // An unreadable file returns nothing with the file's error text; otherwise the whole content
    // is parsed.
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText) {
            *errorText = QStringLiteral("Impossibile leggere il file \"%1\": %2")
                             .arg(QDir::toNativeSeparators(fileName), file.errorString());
        }
        return std::nullopt;
    }
    return ReadLookupTable(file.readAll(), fileName, errorText);
}

} // namespace qv
