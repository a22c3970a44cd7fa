// The data set's own file format, version 1:
//
//   <dataset version="1">
//     <fields>
//       <field name="txNome" type="string" label="Nome" width="20" visible="1" align="129"
//              format="" true="" false="" required="0" readonly="0" calculated="0"
//              size="50" precision="0"/>
//     </fields>
//     <rows>
//       <r><v>Rossi</v><v null="1"/>...</r>
//     </rows>
//   </dataset>
//
// One <v> per field, in field order. Types: string, integer, float, currency, bool, date,
// datetime, time, blob, guid. Values: numbers in C notation (doubles with 17 significant
// digits so they read back identical), flags 1/0, dates yyyy-MM-dd, date-times ISO 8601 with
// milliseconds (and offset when not local), times HH:mm:ss.zzz, blobs base64 (written in a
// CDATA section; plain text reads the same). A text holding
// characters that XML cannot carry is written base64 with enc="base64". A null is
// <v null="1"/>; an empty <v/> is an empty text. Newer versions are refused, not guessed, and
// so is a DOCTYPE (see XmlInput.h).

#include "DataSet.h"
#include "DataSetStore.h"
#include "FieldValue.h"
#include "XmlInput.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <Routines.h>

namespace qv {

namespace {

// Written as the version attribute and compared as text on reading. A missing version, "2" or
// "1.0" is refused.
constexpr int FormatVersion = 1;

struct TypeName
{
    FieldType type;
    const char *name;
};
// Both NameOf and TypeOf scan this table. A FieldType with no entry here is written as "string",
// and its name could never be read back.
constexpr TypeName TypeNames[] = {
    {FieldType::String, "string"},
    {FieldType::Integer, "integer"},
    {FieldType::Float, "float"},
    {FieldType::Currency, "currency"},
    {FieldType::Bool, "bool"},
    {FieldType::Date, "date"},
    {FieldType::DateTime, "datetime"},
    {FieldType::Time, "time"},
    {FieldType::Blob, "blob"},
    {FieldType::Guid, "guid"},
};

// Linear search; falls back to "string" for a type the table lacks.
QString NameOf(FieldType type)
{
    for (const TypeName &t : TypeNames)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return QStringLiteral("string");
}

// The comparison is exact and case-sensitive: "String" yields nullopt, and readElement then
// rejects the field.
std::optional<FieldType> TypeOf(QStringView name)
{
    for (const TypeName &t : TypeNames)
        if (name == QLatin1StringView(t.name))
            return t.type;
    return std::nullopt;
}

// False for a control character below 0x20 other than tab and newline, for U+FFFE and U+FFFF, and
// for any surrogate unit. So a text with a carriage return, or with any character outside the BMP
// (a surrogate pair), goes out as base64.
bool XmlCanCarry(const QString &text)
{
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n') || u == 0xfffe || u == 0xffff || c.isSurrogate())
            return false;
    }
    return true;
}

QString Flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Writes one <v> element for a cell. A null becomes <v null="1"/>. Any other value is first
// converted to the field's type. If that conversion fails, the value is written as text with
// raw="1" so the reader takes it back as text. For example, "abc" in an integer field is written
// as <v raw="1">abc</v>.
void WriteValue(QXmlStreamWriter &xml, const QVariant &value, FieldType type)
{
    xml.writeStartElement(QStringLiteral("v"));
    if (IsNullValue(value)) {
        xml.writeAttribute(QStringLiteral("null"), QStringLiteral("1"));
        xml.writeEndElement();
        return;
    }
    bool ok = false;
    const QVariant v = detail::ToFieldType(value, type, &ok);
    // A value its field could never hold is kept as text rather than lost.
    const FieldType as = ok ? type : FieldType::String;
    // Refers to the converted value when the conversion worked, otherwise to the value as given,
    // which is then printed as text.
    const QVariant &typed = ok ? v : value;
    QString text;
    switch (as) {
    case FieldType::String:
    case FieldType::Guid:
        text = typed.toString();
        // The base64 holds the UTF-8 bytes of the text. ReadValue and readElement decode them back
        // with fromUtf8.
        if (!XmlCanCarry(text)) {
            xml.writeAttribute(QStringLiteral("enc"), QStringLiteral("base64"));
            text = QString::fromLatin1(text.toUtf8().toBase64());
        }
        // Attributes must be written before writeCharacters below, which closes the start tag.
        if (!ok)
            xml.writeAttribute(QStringLiteral("raw"), QStringLiteral("1"));
        break;
    case FieldType::Integer:
        text = QString::number(typed.toLongLong());
        break;
    case FieldType::Float:
    case FieldType::Currency:
        // With 17 significant digits every double survives the round trip: 0.1 is written as
        // 0.10000000000000001 and reads back as the same double.
        text = QString::number(typed.toDouble(), 'g', 17);
        break;
    case FieldType::Bool:
        text = Flag(typed.toBool());
        break;
    case FieldType::Date:
        text = typed.toDate().toString(Qt::ISODate);
        break;
    case FieldType::DateTime:
        // ISODateWithMs keeps the milliseconds, which Qt::ISODate would drop.
        text = typed.toDateTime().toString(Qt::ISODateWithMs);
        break;
    case FieldType::Time:
        text = typed.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
        break;
    case FieldType::Blob:
        // In a CDATA section, which XML readers take in about half the time of plain text:
        // pictures make a data set tens of megabytes. Base64 never holds "]]>".
        xml.writeCDATA(QString::fromLatin1(typed.toByteArray().toBase64()));
        // The CDATA is already the element's content, so the function ends here instead of
        // reaching writeCharacters.
        xml.writeEndElement();
        return;
    }
    xml.writeCharacters(text);
    xml.writeEndElement();
}

// Parses one value's text by type and returns nullopt when the text is malformed, so the caller
// can report it. Integers accept only whole numbers ("12.5" fails). Flags accept only "1" or "0"
// ("true" fails). Blobs abort on any base64 error instead of skipping bad characters.
std::optional<QVariant> ReadValue(const QString &text, FieldType type, bool base64)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Guid:
        if (base64)
            return QVariant(QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())));
        return QVariant(text);
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong i = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(i) : std::nullopt;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        bool ok = false;
        const double d = text.toDouble(&ok);
        return ok ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::Bool:
        if (text == u"1" || text == u"0")
            return QVariant(text == u"1");
        return std::nullopt;
    case FieldType::Date: {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::DateTime: {
        const QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
        return d.isValid() ? std::optional<QVariant>(d) : std::nullopt;
    }
    case FieldType::Time: {
        const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss.zzz"));
        return t.isValid() ? std::optional<QVariant>(t) : std::nullopt;
    }
    case FieldType::Blob: {
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional<QVariant>(*decoded) : std::nullopt;
    }
    }
    // Reached only for a FieldType value outside the enumerators handled above.
    return std::nullopt;
}

// Returns the fallback when the attribute is absent or empty. A malformed value only clears *ok
// and never sets it back. The caller can therefore read every attribute and check once:
// width="abc" clears ok and the field is rejected.
int IntAttribute(const QXmlStreamAttributes &attributes, const char *name, int fallback, bool *ok)
{
    const QStringView text = attributes.value(QLatin1StringView(name));
    if (text.isEmpty())
        return fallback;
    bool good = false;
    const int value = text.toInt(&good);
    if (!good)
        *ok = false;
    return value;
}

// Same accumulation as IntAttribute: "yes" or "true" clears *ok, while an absent attribute keeps
// the fallback.
bool FlagAttribute(const QXmlStreamAttributes &attributes,
                   const char *name,
                   bool fallback,
                   bool *ok)
{
    const QStringView text = attributes.value(QLatin1StringView(name));
    if (text.isEmpty())
        return fallback;
    if (text != u"1" && text != u"0")
        *ok = false;
    return text == u"1";
}

} // namespace

// First looks the bytes up by their data pointer, so an implicitly shared copy met again is found
// without hashing its content. A pointer match whose size differs falls through to the content
// lookup. Ids are 1-based positions as text: the first distinct blob is "1", the second "2".
QString XmlBlobPool::add(const QByteArray &bytes)
{
    if (auto it = m_byData.constFind(bytes.constData()); it != m_byData.cend())
        if (m_entries.at(*it).second.size() == bytes.size())
            return m_entries.at(*it).first;
    qsizetype index = m_byBytes.value(bytes, -1);
    if (index < 0) {
        index = m_entries.size();
        const QString id = QString::number(index + 1);
        m_entries.append({id, bytes});
        m_byBytes.insert(bytes, index);
        m_byId.insert(id, index);
    }
    // Records this buffer's address even when the content was already known, so later copies of
    // the same buffer take the pointer path.
    m_byData.insert(bytes.constData(), index);
    return m_entries.at(index).first;
}

// Fills only the id index, not the content or pointer indexes. A repeated id is refused and the
// first entry kept.
bool XmlBlobPool::insert(const QString &id, const QByteArray &bytes)
{
    if (m_byId.contains(id))
        return false;
    m_byId.insert(id, m_entries.size());
    m_entries.append({id, bytes});
    return true;
}

const QByteArray *XmlBlobPool::find(QStringView id) const
{
    // The hash is keyed by QString, so the view is copied into one for the lookup.
    const auto it = m_byId.constFind(id.toString());
    return it == m_byId.cend() ? nullptr : &m_entries.at(*it).second;
}

// Walks every slot in store order, so rows hidden by this view's filter are included. cellsOf
// skips only removed rows. The value test matches the one in writeXml, so the pool holds every
// blob writeXml will reference. Ids are assigned field by field, then row by row.
void DataSet::addBlobsTo(XmlBlobPool &pool) const
{
    const int nf = fieldCount();
    for (int f = 0; f < nf; ++f) {
        if (m_store->fields.at(f).type != FieldType::Blob)
            continue;
        for (size_t slot = 0; slot < m_store->states.size(); ++slot) {
            const QVariant *cells = cellsOf(m_store->firstId + RowId(slot));
            if (cells && !IsNullValue(cells[f]) &&
                cells[f].metaType() == QMetaType::fromType<QByteArray>())
                pool.add(cells[f].toByteArray());
        }
    }
}

// Writes the structure, then every live row of the store. This view's sort, filter and current row
// are not saved. Every field attribute is written, even at its default.
void DataSet::writeXml(QXmlStreamWriter &xml, XmlBlobPool *pool) const
{
    xml.writeStartElement(QStringLiteral("dataset"));
    xml.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));
    xml.writeStartElement(QStringLiteral("fields"));
    for (const FieldDef &f : m_store->fields) {
        xml.writeEmptyElement(QStringLiteral("field"));
        xml.writeAttribute(QStringLiteral("name"), f.name);
        xml.writeAttribute(QStringLiteral("type"), NameOf(f.type));
        xml.writeAttribute(QStringLiteral("label"), f.displayLabel);
        xml.writeAttribute(QStringLiteral("width"), QString::number(f.displayWidth));
        xml.writeAttribute(QStringLiteral("visible"), Flag(f.visible));
        // Alignment flags as one integer. The default AlignLeft | AlignVCenter is 0x1 | 0x80 =
        // 129, as in the format example above.
        xml.writeAttribute(QStringLiteral("align"), QString::number(int(f.alignment)));
        xml.writeAttribute(QStringLiteral("format"), f.displayFormat);
        xml.writeAttribute(QStringLiteral("true"), f.trueText);
        xml.writeAttribute(QStringLiteral("false"), f.falseText);
        xml.writeAttribute(QStringLiteral("required"), Flag(f.required));
        xml.writeAttribute(QStringLiteral("readonly"), Flag(f.readOnly));
        xml.writeAttribute(QStringLiteral("calculated"), Flag(f.calculated));
        xml.writeAttribute(QStringLiteral("size"), QString::number(f.size));
        xml.writeAttribute(QStringLiteral("precision"), QString::number(f.precision));
    }
    xml.writeEndElement(); // fields
    xml.writeStartElement(QStringLiteral("rows"));
    const int nf = fieldCount();
    // Rows in the order they were added: the file keeps the data, not one view of it.
    for (size_t slot = 0; slot < m_store->states.size(); ++slot) {
        const RowId id = m_store->firstId + RowId(slot);
        const QVariant *cells = cellsOf(id);
        if (!cells)
            continue;
        xml.writeStartElement(QStringLiteral("r"));
        for (int f = 0; f < nf; ++f) {
            const FieldType type = m_store->fields.at(f).type;
            // With a pool, a blob held as bytes becomes an empty <v ref="id"/>. pool->add returns
            // the id already given to equal bytes.
            if (pool && type == FieldType::Blob && !IsNullValue(cells[f]) &&
                cells[f].metaType() == QMetaType::fromType<QByteArray>()) {
                xml.writeEmptyElement(QStringLiteral("v"));
                xml.writeAttribute(QStringLiteral("ref"), pool->add(cells[f].toByteArray()));
                continue;
            }
            // Covers every other cell, including blobs when there is no pool and blob values not
            // held as a QByteArray.
            WriteValue(xml, cells[f], type);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // rows
    xml.writeEndElement(); // dataset
}

// Written without a pool, so every blob is inline base64. The indent is one space per level.
QByteArray DataSet::toXml() const
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    writeXml(xml);
    xml.writeEndDocument();
    return out;
}

// Builds the whole document in memory first, then hands it to WriteFileAtomically.
bool DataSet::saveToXml(const QString &path, QString *errorText) const
{
    return WriteFileAtomically(path, toXml(), errorText);
}

// Expects the reader on the <dataset> start tag. <fields> must come once and before <rows>, and
// <rows> at most once. Anything else, a repeated section or rows before fields, is an unexpected
// element. A set with fields and no <rows> is valid. On failure, message and at get the text and
// the reader's position at that moment.
std::optional<DataSet> DataSet::readElement(QXmlStreamReader &xml,
                                            const XmlBlobPool *pool,
                                            QString *message,
                                            XmlPosition *at)
{
    const auto fail = [&](const QString &text) -> std::optional<DataSet> {
        *message = text;
        *at = PositionOf(xml);
        return std::nullopt;
    };
    const auto xmlError = [&]() {
        return fail(xml.errorString());
    };
    if (xml.name() != u"dataset")
        return fail(QStringLiteral("elemento radice <%1> inatteso").arg(xml.name()));
    const QStringView version = xml.attributes().value(QLatin1String("version"));
    // A missing attribute gives an empty view, which never equals "1".
    if (version != QString::number(FormatVersion))
        return fail(QStringLiteral("versione del formato non supportata: \"%1\"").arg(version));

    QList<FieldDef> fields;
    DataSet result;
    bool haveFields = false;
    bool haveRows = false;
    // Equal pictures on many rows are kept once.
    QSet<QByteArray> blobs;
    // Blob values of at least this size are deduplicated through the set; smaller ones are stored
    // as read.
    constexpr qsizetype SharedBlobBytes = 1024;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"fields" && !haveFields) {
            haveFields = true;
            while (xml.readNextStartElement()) {
                if (xml.name() != u"field")
                    return fail(QStringLiteral("elemento <%1> inatteso").arg(xml.name()));
                const QXmlStreamAttributes a = xml.attributes();
                FieldDef f;
                f.name = a.value(QLatin1String("name")).toString();
                // An empty or missing name fails; repeated names are not checked here.
                if (f.name.isEmpty())
                    return fail(QStringLiteral("campo senza nome"));
                const std::optional<FieldType> type = TypeOf(a.value(QLatin1String("type")));
                if (!type)
                    return fail(QStringLiteral("tipo di campo sconosciuto: \"%1\"")
                                    .arg(a.value(QLatin1String("type"))));
                f.type = *type;
                // Shared by every attribute read below and checked once after the last one.
                bool ok = true;
                f.displayLabel = a.value(QLatin1String("label")).toString();
                f.displayWidth = IntAttribute(a, "width", 0, &ok);
                f.visible = FlagAttribute(a, "visible", true, &ok);
                // The fallback is the member's default, AlignLeft | AlignVCenter.
                f.alignment = Qt::Alignment(IntAttribute(a, "align", int(f.alignment), &ok));
                f.displayFormat = a.value(QLatin1String("format")).toString();
                f.trueText = a.value(QLatin1String("true")).toString();
                f.falseText = a.value(QLatin1String("false")).toString();
                f.required = FlagAttribute(a, "required", false, &ok);
                f.readOnly = FlagAttribute(a, "readonly", false, &ok);
                f.calculated = FlagAttribute(a, "calculated", false, &ok);
                f.size = IntAttribute(a, "size", 0, &ok);
                f.precision = IntAttribute(a, "precision", 0, &ok);
                if (!ok)
                    return fail(QStringLiteral("attributo non valido nel campo %1").arg(f.name));
                fields << f;
                // Moves to the </field> end tag, ignoring any children.
                xml.skipCurrentElement();
            }
            if (xml.hasError())
                return xmlError();
            // The data set is created only once all fields are known; rows are then appended to
            // it.
            result = DataSet(fields);
        } else if (xml.name() == u"rows" && haveFields && !haveRows) {
            haveRows = true;
            const int nf = int(fields.size());
            std::vector<QVariant> cells;
            // One buffer is reused for every row and cleared at each <r>.
            cells.reserve(size_t(nf));
            while (xml.readNextStartElement()) {
                if (xml.name() != u"r")
                    return fail(QStringLiteral("elemento <%1> inatteso").arg(xml.name()));
                cells.clear();
                while (xml.readNextStartElement()) {
                    if (xml.name() != u"v")
                        return fail(QStringLiteral("elemento <%1> inatteso").arg(xml.name()));
                    // Checked before indexing fields, so an extra <v> fails instead of reading
                    // past the list.
                    if (int(cells.size()) >= nf)
                        return fail(QStringLiteral("più valori che campi"));
                    // The field is given by position: the n-th <v> belongs to the n-th field.
                    const FieldType type = fields.at(int(cells.size())).type;
                    const QXmlStreamAttributes a = xml.attributes();
                    const bool isNull = a.value(QLatin1String("null")) == u"1";
                    const bool base64 = a.value(QLatin1String("enc")) == u"base64";
                    const bool raw = a.value(QLatin1String("raw")) == u"1";
                    const QStringView ref = a.value(QLatin1String("ref"));
                    // raw marks a value WriteValue could not convert, so it is parsed as text
                    // whatever the field type.
                    const FieldType as = raw ? FieldType::String : type;
                    // null wins over ref. A reference is valid only in a blob field and only with
                    // a pool holding the id. fromXml and loadFromXml pass no pool, so any ref
                    // fails there.
                    if (!ref.isEmpty() && !isNull) {
                        const QByteArray *bytes = pool ? pool->find(ref) : nullptr;
                        if (as != FieldType::Blob || !bytes)
                            return fail(QStringLiteral("riferimento non valido: \"%1\"").arg(ref));
                        xml.skipCurrentElement();
                        cells.emplace_back(*bytes);
                        continue;
                    }
                    // Blobs and base64 texts, the large values, are decoded as the reader
                    // hands them over, without a copy of their text.
                    if (!isNull && (as == FieldType::Blob || (as == FieldType::String && base64) ||
                                    (as == FieldType::Guid && base64))) {
                        QString head;
                        std::optional<QByteArray> bytes = ReadBase64ElementText(xml, &head);
                        if (xml.hasError())
                            return xmlError();
                        if (!bytes)
                            return fail(QStringLiteral("valore non valido per il tipo %1: \"%2\"")
                                            .arg(NameOf(type), head));
                        // A base64 string or guid holds UTF-8 bytes.
                        if (as != FieldType::Blob) {
                            cells.emplace_back(QString::fromUtf8(*bytes));
                        } else if (bytes->size() >= SharedBlobBytes) {
                            const auto seen = blobs.constFind(*bytes);
                            // insert returns an iterator to the stored copy, and the cell takes an
                            // implicitly shared copy of it. So equal pictures on many rows share
                            // one buffer.
                            cells.emplace_back(seen != blobs.cend() ? *seen
                                                                    : *blobs.insert(*bytes));
                        } else {
                            cells.emplace_back(*bytes);
                        }
                        continue;
                    }
                    // Also read for a null, to move the reader to the end tag; the text of a null
                    // is ignored.
                    const QString text = ReadElementText(xml);
                    if (xml.hasError())
                        return xmlError();
                    if (isNull) {
                        cells.emplace_back();
                        continue;
                    }
                    const std::optional<QVariant> value = ReadValue(text, as, base64);
                    if (!value)
                        return fail(QStringLiteral("valore non valido per il tipo %1: \"%2\"")
                                        .arg(NameOf(type), text.left(40)));
                    cells.push_back(*value);
                }
                if (xml.hasError())
                    return xmlError();
                // Too few values fail too: a row with 11 <v> for 12 fields gives "la riga ha 11
                // valori invece di 12".
                if (int(cells.size()) != nf)
                    return fail(QStringLiteral("la riga ha %1 valori invece di %2")
                                    .arg(cells.size())
                                    .arg(nf));
                // No source map: the cells are already in field order.
                result.appendCells(cells.data(), qsizetype(cells.size()));
            }
            if (xml.hasError())
                return xmlError();
        } else {
            return fail(QStringLiteral("elemento <%1> inatteso").arg(xml.name()));
        }
    }
    if (xml.hasError())
        return xmlError();
    if (!haveFields)
        return fail(QStringLiteral("manca l'elenco dei campi"));
    // Places the current row on the first row, as a freshly read set is expected to start there.
    result.first();
    return result;
}

// For a data set embedded in another file. Only the position prefix is added here; a file name is
// added only by ReadDataSetFile.
std::optional<DataSet>
DataSet::readXml(QXmlStreamReader &xml, const XmlBlobPool *pool, QString *errorText)
{
    QString message;
    XmlPosition at;
    std::optional<DataSet> result = readElement(xml, pool, &message, &at);
    if (!result && errorText)
        *errorText = QStringLiteral("Riga %1, colonna %2: %3")
                         .arg(QString::number(at.line), QString::number(at.column), message);
    return result;
}

namespace {

// Shared by fromXml and loadFromXml. The reader reads through an XmlCdataLifter over the device.
// The caller's readElement does the dataset itself, while this function checks the root, the
// declared encoding and what follows the root. Errors name the file when fileName is given.
std::optional<DataSet>
ReadDataSetFile(QIODevice *device,
                QString *errorText,
                const QString &fileName,
                std::optional<DataSet> (*readElement)(QXmlStreamReader &, QString *, XmlPosition *))
{
    XmlCdataLifter lifted(device);
    QXmlStreamReader xml(&lifted);
    const auto failAt = [&](const XmlPosition &at,
                            const QString &message) -> std::optional<DataSet> {
        if (errorText) {
            const QString line = QString::number(at.line);
            const QString column = QString::number(at.column);
            *errorText = fileName.isEmpty()
                             ? QStringLiteral("Riga %1, colonna %2: %3").arg(line, column, message)
                             : QStringLiteral("File \"%1\", riga %2, colonna %3: %4")
                                   .arg(QDir::toNativeSeparators(fileName), line, column, message);
        }
        return std::nullopt;
    };
    const auto fail = [&](const QString &message) {
        return failAt(PositionOf(xml), message);
    };

    XmlPosition at;
    QString encoding;
    // Fails with the reader's error, or with "documento vuoto" when the input ends before any root
    // element.
    if (!ReadRootElement(xml, &at, &encoding))
        return failAt(at, xml.hasError() ? xml.errorString() : QStringLiteral("documento vuoto"));
    // The program writes its data in UTF-8 only. Another declared encoding (UTF-7 turns a
    // "+" into the start of an encoded run) can yield texts that no file can hold again.
    if (!encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0 &&
        encoding.compare(u"UTF8", Qt::CaseInsensitive) != 0)
        return failAt(
            {1, 1},
            QStringLiteral("codifica \"%1\" non ammessa: i dati sono in UTF-8").arg(encoding));
    QString message;
    std::optional<DataSet> result = readElement(xml, &message, &at);
    if (!result)
        return failAt(at, message);
    // Anything after the root element (a second root, stray text) is a broken file.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() || (xml.isCharacters() && !xml.isWhitespace()))
            return fail(QStringLiteral("contenuto dopo la fine del documento"));
    }
    if (xml.hasError())
        return fail(xml.errorString());
    return result;
}

} // namespace

// No pool is given, so a <v ref> in the input is refused.
std::optional<DataSet>
DataSet::fromXml(const QByteArray &bytes, QString *errorText, const QString &fileName)
{
    // Read through a device: the reader then decodes the text piece by piece instead of
    // making a UTF-16 copy of the whole input first.
    QBuffer buffer;
    buffer.setData(bytes);
    // Opening for reading is required before the reader can pull from the buffer.
    buffer.open(QIODevice::ReadOnly);
    return ReadDataSetFile(
        &buffer, errorText, fileName, [](QXmlStreamReader &xml, QString *message, XmlPosition *at) {
            return readElement(xml, nullptr, message, at);
        });
}

// The path is also the file name shown in every error message from the reader.
std::optional<DataSet> DataSet::loadFromXml(const QString &path, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorText) {
            *errorText = QStringLiteral("Impossibile leggere il file \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), file.errorString());
        }
        return std::nullopt;
    }
    // Streamed from the file: a data set with pictures is tens of megabytes.
    return ReadDataSetFile(
        &file, errorText, path, [](QXmlStreamReader &xml, QString *message, XmlPosition *at) {
            return readElement(xml, nullptr, message, at);
        });
}

} // namespace qv
