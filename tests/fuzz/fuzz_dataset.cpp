// libFuzzer target for the data-set XML reader: the data files of the render command, the
// lookup tables and the data inside a report saved with its data. A refusal always says
// where; what is accepted saves and reads back to the same file.

#include <DataSet.h>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<qv::DataSet> rows = qv::DataSet::fromXml(bytes, &error);
    if (!rows) {
        if (!error.startsWith(u"Riga ") || !error.contains(u", colonna "))
            abort();
        return 0;
    }
    const QByteArray saved = rows->toXml();
    const std::optional<qv::DataSet> again = qv::DataSet::fromXml(saved, &error);
    if (!again || again->toXml() != saved)
        abort(); // what the program saves it must read back unchanged
    return 0;
}
