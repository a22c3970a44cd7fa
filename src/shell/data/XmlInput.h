#pragma once

// Reading XML that reaches the program from outside: data sets, lookup tables, report files
// and reports saved with their data. Anyone can hand the program such a file.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QXmlStreamReader;

namespace qv {

// 1-based line and column of a place in an XML input, for messages.
struct XmlPosition
{
    qint64 line = 0;
    qint64 column = 0;
};

// Moves the reader to the start tag of the root element and returns true.
//
// None of the program's formats carries a DTD, and a DTD is the only way entity declarations
// get in: one internal entity referenced a few hundred thousand times fills the memory, and an
// external one silently reads as empty text. So a DOCTYPE is refused as soon as the reader
// reports it, which is before anything it declares can be used; the reader then holds
// DoctypeRefusedText() as its error and *at is where the declaration begins. Without a DTD an
// entity reference other than the five predefined ones is an XML error of the reader's own.
//
// False also at the end of the input (no root element) or on an XML error; *at is then where
// the reader stopped. *encoding, when given, receives the encoding the declaration names
// (empty without one).
bool ReadRootElement(QXmlStreamReader &xml, XmlPosition *at, QString *encoding = nullptr);

QString DoctypeRefusedText();

// Base64 text handed over in pieces (as the reader reports long texts), decoded as it comes
// so that no copy of the text is made. As strict as QByteArray::fromBase64Encoding with
// AbortOnBase64DecodingErrors: the standard alphabet, no blanks, "=" only as the padding of
// a text whose length is a multiple of four.
class Base64Decoder
{
public:
    void reserveFor(qsizetype textLength);
    bool feed(QStringView text); // false once the text is known to be broken
    bool feed(QLatin1StringView text);
    // The bytes, or nothing when the text is broken; the decoder is then empty again.
    std::optional<QByteArray> finish();

private:
    template<typename Char> bool feedChars(const Char *text, qsizetype size);

    QByteArray m_out;
    qsizetype m_written = 0;
    quint32 m_bits = 0;
    int m_pending = 0; // characters of the current group of four
    int m_padding = 0;
    bool m_broken = false;
};

// The text of the current element (the reader on its start tag) read as base64: the reader
// is left on the end tag. Nothing when the text is not base64; an element inside it is an
// error of the reader's (as readElementText with ErrorOnUnexpectedElement). *head gets the
// first characters of the text, for a message.
std::optional<QByteArray> ReadBase64ElementText(QXmlStreamReader &xml, QString *head = nullptr);

// Pictures make a file tens of megabytes of base64 in CDATA sections, which the stream reader
// would turn into UTF-16 and scan character by character. This device stands between the
// file and the reader and takes such a section's text out: the reader sees a one-character
// stand-in, and ReadBase64ElementText() and ReadElementText() hand the text over from here.
// Only sections in element content are taken (not in comments, processing instructions or
// tags), only base64 texts of some length, and nothing once a DOCTYPE or an encoding other
// than UTF-8 shows, so the reader's view of the document is unchanged. Lines stay as they
// are; PositionOf() gives columns as they are in the file.
class XmlCdataLifter : public QIODevice
{
public:
    // Shorter texts are left in place: taking them out would not pay.
    static constexpr qsizetype MinimumLifted = 1024;

    explicit XmlCdataLifter(QIODevice *source);
    bool isSequential() const override { return true; }

    // The text of the CDATA section the reader has just reported, when it was taken out.
    std::optional<QByteArray> take(const QXmlStreamReader &xml);
    // The reader's position as it is in the file.
    XmlPosition position(const QXmlStreamReader &xml) const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    enum class State { Text, Tag, Quoted, Comment, Instruction, Cdata, AsIs };
    struct Lifted
    {
        qint64 end = 0; // character offset, in what the reader reads, after the stand-in
        QByteArray text;
    };
    struct Removed
    {
        qint64 end = 0;
        qint64 characters = 0;
    };

    bool readMore();
    void process();
    void emitBytes(qsizetype from, qsizetype to);
    void emitLiteral(const char *text);
    // Consumes up to and including the terminator, or all but a possible part of it.
    bool passUntil(const char *terminator);
    void checkDeclaration();

    QIODevice *m_source;
    QByteArray m_in;
    qsizetype m_at = 0;   // first unprocessed byte of m_in
    qsizetype m_scan = 0; // base64 already seen in a section being looked at
    QByteArray m_out;
    qsizetype m_outAt = 0;
    qint64 m_characters = 0; // UTF-16 units handed to the reader
    bool m_atStart = true;
    bool m_sourceEnded = false;
    State m_state = State::Text;
    char m_quote = 0;
    std::deque<Lifted> m_lifted;
    std::vector<Removed> m_removed;
};

// The reader's position for a message: as it is in the file, also when it reads through an
// XmlCdataLifter.
XmlPosition PositionOf(const QXmlStreamReader &xml);

// readElementText(ErrorOnUnexpectedElement), with texts an XmlCdataLifter took out put back.
QString ReadElementText(QXmlStreamReader &xml);

} // namespace qv
