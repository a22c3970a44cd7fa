// libFuzzer target for the data-set XML reader: the data files of the render command, the
// lookup tables and the data inside a report saved with its data. A refusal always says
// where; what is accepted saves and reads back to the same file. Long base64 sections taken
// out of the reader's way leave every token, text and position as the reader reports them
// from the file itself.

#include <QBuffer>
#include <QXmlStreamReader>

#include <DataSet.h>
#include <XmlInput.h>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList tokens(const QByteArray &xml, bool lifted)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    qv::XmlCdataLifter lifter(&buffer);
    QXmlStreamReader r(lifted ? static_cast<QIODevice *>(&lifter) : &buffer);
    QStringList out;
    while (!r.atEnd()) {
        r.readNext();
        QString text = r.text().toString();
        if (std::optional<QByteArray> taken = lifted ? lifter.take(r) : std::nullopt)
            text = QString::fromLatin1(*taken);
        const qv::XmlPosition at = qv::PositionOf(r);
        out << QStringLiteral("%1 %2:%3 ").arg(r.tokenString()).arg(at.line).arg(at.column) + text;
    }
    out << r.errorString();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (tokens(bytes, true) != tokens(bytes, false))
        abort();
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
