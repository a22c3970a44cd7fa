#include "XmlInput.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstring>

namespace qv {

namespace {

// These four characters are exactly XML's white space.
bool IsXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The reader reports where a token ends and gives the DTD's text with the blanks before it;
// the start of "<!DOCTYPE" is worked out from both.
XmlPosition DoctypeStart(const QXmlStreamReader &xml, const XmlPosition &before)
{
    // The reader's line and column lie at the end of the DTD token, and its text starts with the
    // blanks that came before "<!DOCTYPE".
    const QStringView text = xml.text();
    qsizetype lead = 0;
    while (lead < text.size() && IsXmlSpace(text.at(lead)))
        ++lead;
    const QStringView declaration = text.mid(lead);
    // Only the line breaks inside the declaration separate its start line from its end line;
    // breaks in the leading blanks come before it.
    const qsizetype breaks = declaration.count(u'\n');
    XmlPosition at;
    at.line = xml.lineNumber() - breaks;
    if (breaks == 0) {
        // Columns are counted back from the token's end. Example: "<!DOCTYPE x>" alone at the
        // start of a line ends at column 12, and its size is 12, so it starts at 12 - 12 + 1 = 1.
        at.column = xml.columnNumber() - declaration.size() + 1;
    } else {
        const qsizetype lastBreak = text.left(lead).lastIndexOf(u'\n');
        // With a break among the leading blanks, the declaration starts lead - lastBreak
        // characters after that break. Example: "\n  <!DOCTYPE" has lead 3 and lastBreak 0, so the
        // column is 3. With no break there, it starts lead characters after where the previous
        // token ended.
        at.column = lastBreak >= 0 ? lead - lastBreak : before.column + lead;
    }
    return at;
}

} // namespace

// ReadRootElement raises this text as the reader's error when it meets a DOCTYPE.
QString DoctypeRefusedText()
{
    return QStringLiteral("dichiarazione DOCTYPE non ammessa (i file del programma non ne "
                          "contengono)");
}

// Tokens before the root element (the declaration, comments, processing instructions, blanks) are
// read and passed over one by one.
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
            // Raising the error puts the reader into its error state, so later reads by the caller
            // stop there as well.
            xml.raiseError(DoctypeRefusedText());
            if (at)
                *at = start;
            return false;
        }
        // A reader error ends the loop, and *at gets the place where the reader stopped.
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
    // Only ASCII is covered. feedChars maps every code of 128 or more to 255 before it indexes the
    // table.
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
    // 64 sets the padding apart from 255 (not allowed), and it keeps any value of 64 or more out
    // of the bit arithmetic.
    v['='] = 64;
    return v;
}();

} // namespace

void Base64Decoder::reserveFor(qsizetype textLength)
{
    // Every four characters yield three bytes. The extra 3 covers a group of up to three
    // characters left pending from earlier pieces, and the bytes finish() adds. Example: m_written
    // 0 and 8 characters give 9.
    const qsizetype wanted = m_written + textLength / 4 * 3 + 3;
    if (m_out.size() < wanted) {
        m_out.reserve(wanted); // exactly: most texts come in one piece
        // The size is made the capacity, so feedChars can write through data(). m_written counts
        // the real bytes, and finish() truncates to it.
        m_out.resize(wanted);
    }
}

bool Base64Decoder::feed(QStringView text)
{
    return feedChars(text.utf16(), text.size());
}

bool Base64Decoder::feed(QLatin1StringView text)
{
    return feedChars(reinterpret_cast<const uchar *>(text.data()), text.size());
}

template<typename Char> bool Base64Decoder::feedChars(const Char *text, qsizetype size)
{
    // Once broken, the decoder refuses every further piece until finish() resets it.
    if (m_broken)
        return false;
    reserveFor(size);
    // Bits, count and write position are kept in locals and stored back only when the whole piece
    // is good. After a failure m_broken makes them irrelevant.
    char *out = m_out.data() + m_written;
    quint32 bits = m_bits;
    int pending = m_pending;
    for (const Char *end = text + size; text != end; ++text) {
        const auto c = *text;
        const quint8 v = c < 128 ? Base64Values[c] : 255;
        // A data character after any "=" breaks the text, because padding may only end it.
        if (v < 64 && m_padding == 0) {
            // Four 6-bit values fill 24 bits, which go out as three bytes, highest first.
            bits = bits << 6 | v;
            if (++pending == 4) {
                *out++ = char(bits >> 16);
                *out++ = char(bits >> 8);
                *out++ = char(bits);
                bits = 0;
                pending = 0;
            }
        } else if (v == 64 && m_padding < 2) {
            // A third "=", or any character outside the alphabet, reaches the else branch below.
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
        // Two pending characters carry 12 bits: the top 8 are one byte, hence the shift by 4.
        // Three characters carry 18 bits: two bytes, shifted by 10 and by 2.
        if (m_pending == 2) {
            m_out[m_written++] = char(m_bits >> 4);
        } else if (m_pending == 3) {
            m_out[m_written++] = char(m_bits >> 10);
            m_out[m_written++] = char(m_bits >> 2);
        }
        m_out.truncate(m_written);
        // A decoder that never reserved anything truncates to a null array.
        if (m_out.isNull())
            m_out = QByteArray("", 0); // an empty text is an empty value, not a missing one
        result = std::move(m_out);
    }
    *this = Base64Decoder();
    return result;
}

std::optional<QByteArray> ReadBase64ElementText(QXmlStreamReader &xml, QString *head)
{
    // There is no lifter when the reader reads some other device; then every text comes from the
    // reader itself.
    auto *lifter = dynamic_cast<XmlCdataLifter *>(xml.device());
    Base64Decoder decoder;
    bool good = true;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // A lifted text is the section's raw base64, whose bytes are all ASCII, so reading it
            // as Latin-1 is exact.
            if (std::optional<QByteArray> lifted = lifter ? lifter->take(xml) : std::nullopt) {
                // The head is capped at 40 characters, whether the text came from the lifter or
                // from the reader.
                if (head && head->size() < 40)
                    *head += QLatin1StringView(lifted->left(40 - head->size()));
                // Feeding goes on after a failure, because the loop must still reach the end tag.
                // good stays false from then on.
                good = decoder.feed(QLatin1StringView(*lifted)) && good;
                break;
            }
            if (head && head->size() < 40)
                *head += xml.text().left(40 - head->size());
            good = decoder.feed(xml.text()) && good;
            break;
        case QXmlStreamReader::EndElement: {
            std::optional<QByteArray> bytes = decoder.finish();
            // The element is consumed up to its end tag whether or not the text decoded.
            return good ? bytes : std::nullopt;
        }
        case QXmlStreamReader::StartElement:
            // A child element ends the read with a reader error, which also stops any later reads.
            xml.raiseError(QStringLiteral("elemento inatteso dentro un valore"));
            return std::nullopt;
        case QXmlStreamReader::Invalid:
            return std::nullopt;
        default: // comments and processing instructions
            break;
        }
    }
}

// ---- Base64 CDATA sections taken out of the reader's way ---------------------------------

namespace {

constexpr char StandIn[] = "<![CDATA[!]]>";
constexpr char CdataStart[] = "<![CDATA[";
// Reads from the source are at most 1 MiB each.
constexpr qsizetype SourceChunk = 1 << 20;

bool IsBase64Byte(uchar c)
{
    // "=" passes as well, since its value is 64, not 255.
    return c < 128 && Base64Values[c] != 255;
}

// UTF-16 units of UTF-8 text: one per sequence, two for those beyond the basic plane.
qint64 Utf16Units(const char *text, qsizetype size)
{
    qint64 units = 0;
    for (const char *end = text + size; text != end; ++text) {
        const uchar c = uchar(*text);
        // Every byte that is not a continuation byte (10xxxxxx) starts a sequence and counts once.
        // Example: two-byte "é" counts 1.
        units += (c & 0xC0) != 0x80;
        // Lead bytes of 0xF0 and above start four-byte sequences, which UTF-16 writes as a
        // surrogate pair, hence one more unit.
        units += c >= 0xF0;
    }
    return units;
}

} // namespace

XmlCdataLifter::XmlCdataLifter(QIODevice *source)
    : m_source(source)
{
    // The lifter opens itself so the reader can read from it. The source is used as it is given
    // and is not opened here.
    open(QIODevice::ReadOnly);
}

bool XmlCdataLifter::readMore()
{
    if (m_sourceEnded)
        return false;
    // Bytes already processed are dropped before each read. m_scan shifts with them, since it is
    // an index into m_in.
    if (m_at > 0) {
        m_in.remove(0, m_at);
        m_scan -= m_at;
        m_at = 0;
    }
    // For a random-access source, atEnd() is final. A sequential one is read until a read returns
    // nothing.
    if (!m_source->isSequential() && m_source->atEnd()) {
        m_sourceEnded = true;
        return false;
    }
    const qsizetype had = m_in.size();
    const qint64 left = m_source->bytesAvailable();
    // The bytes the source says it has, up to 1 MiB; when it says none, 64 KiB (1 << 20 divided by
    // 16) is tried.
    const qsizetype chunk =
        left > 0 ? qsizetype(qMin<qint64>(left, SourceChunk)) : SourceChunk / 16;
    m_in.resize(had + chunk);
    const qint64 got = m_source->read(m_in.data() + had, chunk);
    // A negative result from read() counts as zero bytes, and it also marks the source as ended.
    m_in.resize(had + qMax<qint64>(got, 0));
    if (got <= 0)
        m_sourceEnded = true;
    return got > 0;
}

void XmlCdataLifter::emitBytes(qsizetype from, qsizetype to)
{
    if (to <= from)
        return;
    m_out.append(m_in.constData() + from, to - from);
    // m_characters follows what the reader will count as its characterOffset. take() and
    // position() rely on it.
    m_characters += Utf16Units(m_in.constData() + from, to - from);
    // Processing moves on to the end of the bytes emitted, so emitting a range starting past m_at
    // also skips what lies between.
    m_at = to;
}

void XmlCdataLifter::emitLiteral(const char *text)
{
    const qsizetype size = qsizetype(std::strlen(text));
    m_out.append(text, size);
    // The literals here are ASCII, so each byte is one UTF-16 unit. m_at is left unchanged,
    // because these bytes do not come from m_in.
    m_characters += size;
}

bool XmlCdataLifter::passUntil(const char *terminator)
{
    const qsizetype length = qsizetype(std::strlen(terminator));
    const qsizetype found = m_in.indexOf(QByteArrayView(terminator, length), m_at);
    if (found >= 0) {
        // The terminator is emitted with the text before it, and the scanner goes back to element
        // content.
        emitBytes(m_at, found + length);
        m_state = State::Text;
        return true;
    }
    // A part of the terminator may end the buffer: kept for the next round.
    emitBytes(m_at, m_sourceEnded ? m_in.size() : qMax(m_at, m_in.size() - (length - 1)));
    // Bytes held back mean the terminator can only be found with more input. When everything was
    // emitted, readData() reads more itself.
    if (m_at < m_in.size())
        readMore();
    return false;
}

// The reader decodes the document in the encoding it declares; offsets are counted in
// UTF-8, so any other encoding is read as it is.
void XmlCdataLifter::checkDeclaration()
{
    QByteArrayView in(m_in);
    if (in.startsWith("\xEF\xBB\xBF")) {
        // The mark itself is still passed to the reader as it is.
        m_characters -= 1; // the reader does not count the byte order mark
        in = in.sliced(3);
    } else if (in.size() >= 2 &&
               (uchar(in[0]) == 0xFE || uchar(in[0]) == 0xFF || in[0] == 0 || in[1] == 0)) {
        m_state = State::AsIs;
        return;
    }
    // With no declaration, the document stays UTF-8 and lifting stays on.
    if (!in.startsWith("<?xml"))
        return;
    qsizetype end = in.indexOf("?>");
    const QByteArrayView declaration = in.first(end < 0 ? in.size() : end);
    const qsizetype at = declaration.indexOf("encoding");
    if (at < 0)
        return;
    // Skips the eight letters of "encoding" and looks for the opening quote of its value.
    qsizetype open = at + 8;
    while (open < declaration.size() && declaration[open] != '"' && declaration[open] != '\'')
        ++open;
    if (open >= declaration.size()) {
        m_state = State::AsIs; // broken: the reader says so
        return;
    }
    // The value ends at the same kind of quote that opened it, or at the end of the declaration.
    qsizetype close = declaration.indexOf(declaration[open], open + 1);
    if (close < 0)
        close = declaration.size();
    const QByteArray name = declaration.sliced(open + 1, close - open - 1).toByteArray().toLower();
    // Example: encoding="ISO-8859-1" switches to AsIs, while "UTF-8" in any case keeps lifting on.
    if (name != "utf-8" && name != "utf8")
        m_state = State::AsIs;
}

void XmlCdataLifter::process()
{
    if (m_atStart) {
        // The declaration and a byte order mark are at the very start.
        if (!m_sourceEnded && m_in.size() < 256 && readMore())
            return;
        checkDeclaration();
        m_atStart = false;
    }
    const qsizetype size = m_in.size();
    switch (m_state) {
    case State::AsIs:
        // From here on every byte passes through unchanged, and lifting is off for the rest of the
        // document.
        emitBytes(m_at, size);
        return;
    case State::Text: {
        const qsizetype open = m_in.indexOf('<', m_at);
        if (open < 0) {
            // A multi-byte character may be cut at the end: the count does not care.
            emitBytes(m_at, size);
            return;
        }
        emitBytes(m_at, open);
        // Enough to tell the markup apart: "<![CDATA[" is the longest.
        if (size - open < 9 && !m_sourceEnded) {
            readMore();
            return;
        }
        const QByteArrayView rest = QByteArrayView(m_in).sliced(open);
        if (rest.startsWith(CdataStart)) {
            const qsizetype textStart = open + 9;
            const uchar *in = reinterpret_cast<const uchar *>(m_in.constData());
            // A section already partly scanned resumes where the earlier scan stopped, so long
            // sections are not rescanned after each read.
            qsizetype i = qMax(m_scan, textStart);
            while (i < size && IsBase64Byte(in[i]))
                ++i;
            // The scan waits until at least three bytes follow the base64, so the "]]>" test below
            // sees all of them.
            if ((i == size || size - i < 3) && !m_sourceEnded) {
                m_scan = i; // looked at again with more of the file
                readMore();
                return;
            }
            m_scan = 0;
            const qsizetype length = i - textStart;
            // Lifted only when the text is at least MinimumLifted base64 characters and ends the
            // section. Any other CDATA passes through in the Cdata state.
            if (length >= MinimumLifted && QByteArrayView(m_in).sliced(i).startsWith("]]>")) {
                emitLiteral(StandIn);
                m_lifted.push_back({m_characters, m_in.mid(textStart, length)});
                // The reader sees one character where the file had length characters. Example: a
                // 2000-character section shifts later columns on its line by 1999.
                m_removed.push_back({m_characters, length - 1});
                m_at = i + 3;
                return;
            }
            emitBytes(open, textStart);
            m_state = State::Cdata;
        } else if (rest.startsWith("<!--")) {
            emitBytes(open, open + 4);
            m_state = State::Comment;
        } else if (rest.startsWith("<?")) {
            emitBytes(open, open + 2);
            m_state = State::Instruction;
        } else if (rest.startsWith("<!")) {
            // Nothing further is changed, so the reader handles the rest exactly as it is in the
            // file.
            m_state = State::AsIs; // a DOCTYPE, refused by the reader, or broken markup
        } else {
            emitBytes(open, open + 1);
            m_state = State::Tag;
        }
        return;
    }
    case State::Tag:
    case State::Quoted: {
        qsizetype i = m_at;
        // A ">" inside a quoted attribute value does not end the tag. Quote state is kept across
        // calls when the buffer ends inside the tag.
        for (const char *in = m_in.constData(); i < size; ++i) {
            const char c = in[i];
            if (m_state == State::Quoted) {
                if (c == m_quote)
                    m_state = State::Tag;
            } else if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '>') {
                m_state = State::Text;
                ++i;
                break;
            }
        }
        // Emits up to and including the closing ">", or up to the buffer end while the tag is
        // still open.
        emitBytes(m_at, i);
        return;
    }
    case State::Comment:
        passUntil("-->");
        return;
    case State::Instruction:
        passUntil("?>");
        return;
    case State::Cdata:
        passUntil("]]>");
        return;
    }
}

qint64 XmlCdataLifter::readData(char *data, qint64 maxSize)
{
    // Output already handed over is dropped once it has all been read.
    if (m_outAt == m_out.size()) {
        m_out.clear();
        m_outAt = 0;
    }
    // Small pieces would cost the reader a round each: what it asks for is made ready.
    while (m_out.size() - m_outAt < maxSize) {
        // Stops only when every byte has been processed and the source gives no more. process()
        // may wait for input, which it then reads itself.
        if (m_at == m_in.size() && !readMore())
            break;
        process();
    }
    const qint64 n = qMin<qint64>(maxSize, m_out.size() - m_outAt);
    if (n == 0)
        return m_sourceEnded ? -1 : 0;
    std::memcpy(data, m_out.constData() + m_outAt, size_t(n));
    m_outAt += n;
    return n;
}

std::optional<QByteArray> XmlCdataLifter::take(const QXmlStreamReader &xml)
{
    if (!xml.isCDATA() || xml.text() != u"!")
        return std::nullopt;
    // A "<![CDATA[!]]>" that was already in the file has no entry at its offset, and its text is
    // kept.
    const qint64 end = xml.characterOffset();
    // Sections skipped by the reader without their text are dropped on the way.
    while (!m_lifted.empty() && m_lifted.front().end < end)
        m_lifted.pop_front();
    if (m_lifted.empty() || m_lifted.front().end != end)
        return std::nullopt;
    std::optional<QByteArray> text = std::move(m_lifted.front().text);
    m_lifted.pop_front();
    return text;
}

XmlPosition XmlCdataLifter::position(const QXmlStreamReader &xml) const
{
    const qint64 offset = xml.characterOffset();
    // The reader's character offset where the current line starts.
    const qint64 lineStart = offset - xml.columnNumber();
    // Removals are appended in document order, so their end offsets are sorted. The search finds
    // the first one that ends after the line start.
    auto from = std::upper_bound(m_removed.cbegin(),
                                 m_removed.cend(),
                                 lineStart,
                                 [](qint64 at, const Removed &r) { return at < r.end; });
    qint64 column = xml.columnNumber();
    // Adds back the characters removed on this line before the current place. Example: reader
    // column 30 after a 2000-character section gives file column 2029.
    for (; from != m_removed.cend() && from->end <= offset; ++from)
        column += from->characters;
    return {xml.lineNumber(), column};
}

XmlPosition PositionOf(const QXmlStreamReader &xml)
{
    if (auto *lifter = dynamic_cast<XmlCdataLifter *>(xml.device()))
        return lifter->position(xml);
    return {xml.lineNumber(), xml.columnNumber()};
}

QString ReadElementText(QXmlStreamReader &xml)
{
    auto *lifter = dynamic_cast<XmlCdataLifter *>(xml.device());
    // Without a lifter, this is plain readElementText.
    if (!lifter)
        return xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    QString text;
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (std::optional<QByteArray> lifted = lifter->take(xml))
                text += QLatin1StringView(*lifted);
            else
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::StartElement:
            // A child element ends the read with a reader error, and the text gathered so far is
            // returned.
            xml.raiseError(QStringLiteral("Expected character data."));
            return text;
        case QXmlStreamReader::Invalid:
            return text;
        default: // comments and processing instructions
            break;
        }
    }
}

} // namespace qv
