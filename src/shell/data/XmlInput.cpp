#include "XmlInput.h"

#include <QXmlStreamReader>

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

bool ReadRootElement(QXmlStreamReader &xml, XmlPosition *at)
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
        // Without an XML declaration the reader has already looked past the document start.
        if (token != QXmlStreamReader::StartDocument || !xml.documentVersion().isEmpty())
            before = {xml.lineNumber(), xml.columnNumber() + 1};
    }
    if (at)
        *at = {xml.lineNumber(), xml.columnNumber()};
    return false;
}

} // namespace qv
