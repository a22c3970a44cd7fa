#include "XmlInput.h"

#include <QXmlStreamReader>

#include <array>

namespace qv {

namespace {

bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The reader reports where a token ends and gives the DTD's text with the blanks before it;
// the start of "<!DOCTYPE" is worked out from both.
XmlPosition DoctypeStart(const QXmlStreamReader &xml, const XmlPosition &before)
{
    const QStringView text = xml.text();
    qsizetype lead = 0;
    while (lead < text.size() && IsXmlSpace(text.at(lead)))
        ++lead;
    const QStringView declaration = text.mid(lead);
    const qsizetype breaks = declaration.count(u'\n');
    XmlPosition at;
    at.line = xml.lineNumber() - breaks;
    if (breaks == 0) {
        at.column = xml.columnNumber() - declaration.size() + 1;
    } else {
        const qsizetype lastBreak = text.left(lead).lastIndexOf(u'\n');
        at.column = lastBreak >= 0 ? lead - lastBreak : before.column + lead;
    }
    return at;
}

} // namespace

QString DoctypeRefusedText()
{
    return QStringLiteral("dichiarazione DOCTYPE non ammessa (i file del programma non ne "
                          "contengono)");
}

bool ReadRootElement(QXmlStreamReader &xml, XmlPosition *at, QString *encoding)
{
    // Where the previous token ended, as a 1-based column of the next character.
    XmlPosition before{1, 1};
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::DTD) {
            const XmlPosition start = DoctypeStart(xml, before);
            xml.raiseError(DoctypeRefusedText());
            if (at)
                *at = start;
            return false;
        }
        if (token == QXmlStreamReader::Invalid)
            break;
        // Known only while the reader stands on the declaration.
        if (token == QXmlStreamReader::StartDocument && encoding)
            *encoding = xml.documentEncoding().toString();
        // Without an XML declaration the reader has already looked past the document start.
        if (token != QXmlStreamReader::StartDocument || !xml.documentVersion().isEmpty())
            before = {xml.lineNumber(), xml.columnNumber() + 1};
    }
    if (at)
        *at = {xml.lineNumber(), xml.columnNumber()};
    return false;
}

namespace {

// 0-63 for the base64 alphabet, 64 for "=", 255 for anything else.
constexpr auto Base64Values = [] {
    std::array<quint8, 128> v{};
    v.fill(255);
    for (int i = 0; i < 26; ++i) {
        v[size_t('A' + i)] = quint8(i);
        v[size_t('a' + i)] = quint8(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        v[size_t('0' + i)] = quint8(52 + i);
    v['+'] = 62;
    v['/'] = 63;
    v['='] = 64;
    return v;
}();

} // namespace

void Base64Decoder::reserveFor(qsizetype textLength)
{
    const qsizetype wanted = m_written + textLength / 4 * 3 + 3;
    if (m_out.size() < wanted) {
        m_out.reserve(wanted); // exactly: most texts come in one piece
        m_out.resize(wanted);
    }
}

bool Base64Decoder::feed(QStringView text)
{
    if (m_broken)
        return false;
    reserveFor(text.size());
    char *out = m_out.data() + m_written;
    quint32 bits = m_bits;
    int pending = m_pending;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        const quint8 v = c < 128 ? Base64Values[c] : 255;
        if (v < 64 && m_padding == 0) {
            bits = bits << 6 | v;
            if (++pending == 4) {
                *out++ = char(bits >> 16);
                *out++ = char(bits >> 8);
                *out++ = char(bits);
                bits = 0;
                pending = 0;
            }
        } else if (v == 64 && m_padding < 2) {
            ++m_padding;
        } else {
            m_broken = true;
            return false;
        }
    }
    m_bits = bits;
    m_pending = pending;
    m_written = out - m_out.data();
    return true;
}

std::optional<QByteArray> Base64Decoder::finish()
{
    std::optional<QByteArray> result;
    // Padding completes the last group of four, and only a group that has two or three
    // characters; a lone last character carries no whole byte and is dropped.
    const bool padded = m_padding == 0 || (m_pending + m_padding == 4 && m_pending >= 2);
    if (!m_broken && padded) {
        if (m_pending == 2) {
            m_out[m_written++] = char(m_bits >> 4);
        } else if (m_pending == 3) {
            m_out[m_written++] = char(m_bits >> 10);
            m_out[m_written++] = char(m_bits >> 2);
        }
        m_out.truncate(m_written);
        if (m_out.isNull())
            m_out = QByteArray("", 0); // an empty text is an empty value, not a missing one
        result = std::move(m_out);
    }
    *this = Base64Decoder();
    return result;
}

std::optional<QByteArray> ReadBase64ElementText(QXmlStreamReader &xml, QString *head)
{
    Base64Decoder decoder;
    bool good = true;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (head && head->size() < 40)
                *head += xml.text().left(40 - head->size());
            good = decoder.feed(xml.text()) && good;
            break;
        case QXmlStreamReader::EndElement: {
            std::optional<QByteArray> bytes = decoder.finish();
            return good ? bytes : std::nullopt;
        }
        case QXmlStreamReader::StartElement:
            xml.raiseError(QStringLiteral("elemento inatteso dentro un valore"));
            return std::nullopt;
        case QXmlStreamReader::Invalid:
            return std::nullopt;
        default: // comments and processing instructions
            break;
        }
    }
}

} // namespace qv
