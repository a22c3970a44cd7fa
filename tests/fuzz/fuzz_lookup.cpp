// libFuzzer target for the lookup-table reader. A refusal names the file; an accepted table
// has the columns the lookup combo boxes read, and a text code filtered on, as a window
// filters the list, finds its own row.

#include <QStringList>

#include <DataSet.h>
#include <Filter.h>
#include <LookupTable.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString name = QStringLiteral("Tab_Prova.xml");
    QString error;
    std::optional<qv::DataSet> rows = qv::ReadLookupTable(bytes, name, &error);
    if (!rows) {
        if (!error.startsWith(QStringLiteral("File \"%1\"").arg(name)))
            abort();
        return 0;
    }
    const int code = rows->fieldIndex(QStringLiteral("Codice"));
    const int description = rows->fieldIndex(QStringLiteral("Descrizione"));
    if (code < 0 || description < 0)
        abort();
    // The list the combo box shows, then each code found again as a filter finds it.
    QStringList lines;
    for (int row = 0; row < rows->rowCount(); ++row)
        lines.append(rows->value(row, description).toString().trimmed());
    const bool textCodes = rows->field(code).type == qv::FieldType::String;
    for (int row = 0; row < rows->rowCount() && row < 20; ++row) {
        const QVariant wanted = rows->value(row, code);
        rows->setFilter(qv::Filter::where(QStringLiteral("Codice"), qv::Filter::Op::Equal, wanted));
        if (textCodes && !wanted.isNull() && rows->rowCount() == 0)
            abort();
        rows->clearFilter();
    }
    return 0;
}
