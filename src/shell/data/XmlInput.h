#pragma once

// Reading XML that reaches the program from outside: data sets, lookup tables, report files
// and reports saved with their data. Anyone can hand the program such a file.

#include <QByteArray>
#include <QString>

#include <optional>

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
    // The bytes, or nothing when the text is broken; the decoder is then empty again.
    std::optional<QByteArray> finish();

private:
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

} // namespace qv
