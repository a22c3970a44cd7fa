#pragma once

// Reading XML that reaches the program from outside: data sets, lookup tables, report files
// and reports saved with their data. Anyone can hand the program such a file.

#include <QString>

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
// the reader stopped.
bool ReadRootElement(QXmlStreamReader &xml, XmlPosition *at);

QString DoctypeRefusedText();

} // namespace qv
