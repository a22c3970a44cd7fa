/*
 * Reduces rich text to a small set of formats and keeps it from reading any resource. HTML, pasted
 * data and the editor's own document are parsed into documents whose loadResource returns nothing.
 * CopySupportedFormats then rebuilds them block by block with only the allowed character, block
 * and list formats. Older RTF values become plain text through a small scanner instead.
 * NormalisedRichText also drops alignment, size and colour, and TRichTextEdit applies the same
 * reduction when a value is loaded, stored or pasted.
 */
#include "RichTextEditor.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>

namespace qv {

namespace {

constexpr qreal DefaultPointSize = 13;

// A document that never fetches anything: HTML parsed here may name images or style
// sheets by address, and the default document would read local files for them.
class ClosedDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // Returning an empty variant for every type and address means an image or style sheet named by
    // the HTML is simply absent.
    QVariant loadResource(int, const QUrl &) override { return QVariant(); }
};

QTextCharFormat supportedCharFormat(const QTextCharFormat &from)
{
    // Starts from an empty format and copies only the listed properties, so font family,
    // background, anchors and links never carry over; a weight of DemiBold or more becomes plain
    // Bold, e.g. 600 turns into 700.
    QTextCharFormat out;
    if (from.hasProperty(QTextFormat::FontWeight) && from.fontWeight() >= QFont::DemiBold)
        out.setFontWeight(QFont::Bold);
    if (from.fontItalic())
        out.setFontItalic(true);
    if (from.fontUnderline())
        out.setFontUnderline(true);
    if (from.fontStrikeOut())
        out.setFontStrikeOut(true);
    // A size is kept only when set and positive, then clamped to 6..72 points: 3 becomes 6, 100
    // becomes 72.
    if (from.hasProperty(QTextFormat::FontPointSize) && from.fontPointSize() > 0)
        out.setFontPointSize(qBound<qreal>(6, from.fontPointSize(), 72));
    // Only a solid brush keeps its colour; gradient and texture brushes are dropped, leaving the
    // default text colour.
    if (from.hasProperty(QTextFormat::ForegroundBrush) &&
        from.foreground().style() == Qt::SolidPattern)
        out.setForeground(from.foreground().color());
    return out;
}

QTextBlockFormat supportedBlockFormat(const QTextBlockFormat &from)
{
    QTextBlockFormat out;
    // Only the horizontal alignment bits survive; margins, indents and vertical alignment fall
    // back to their defaults.
    out.setAlignment(from.alignment() & (Qt::AlignHorizontal_Mask));
    return out;
}

QTextListFormat::Style supportedListStyle(QTextListFormat::Style style)
{
    // Every numbered style collapses to decimal and every other style to a disc, so a list keeps
    // only whether it is numbered or bulleted.
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return QTextListFormat::ListDecimal;
    default:
        return QTextListFormat::ListDisc;
    }
}

} // namespace

bool IsLegacyRtf(const QString &stored)
{
    // Leading white space is ignored, so a value with spaces or a line break before {\rtf still
    // counts.
    return stored.trimmed().startsWith(QLatin1String("{\\rtf"));
}

QString RtfPlainText(const QString &rtf)
{
    // Groups that hold no text of the document (font and colour tables, pictures, the
    // "\*" destinations) are skipped whole.
    static const QStringList skippedGroups = {QStringLiteral("fonttbl"),
                                              QStringLiteral("colortbl"),
                                              QStringLiteral("stylesheet"),
                                              QStringLiteral("info"),
                                              QStringLiteral("pict"),
                                              QStringLiteral("object"),
                                              QStringLiteral("header"),
                                              QStringLiteral("footer")};
    // Walks the text once, keeping the brace depth and, while inside a skipped group, the depth
    // where skipping began (-1 when not skipping); e.g. {\rtf1{\fonttbl{\f0 Arial;}}Hello\par}
    // sets skipDepth to 2 at \fonttbl, drops Arial; at depth 3, clears it at the brace closing
    // depth 2 and yields Hello after trimming.
    QString out;
    int depth = 0;
    int skipDepth = -1;
    const int n = int(rtf.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = rtf.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char('}')) {
            // Skipping ends only at the closing brace of the group where it began; groups nested
            // inside it keep it on.
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n)
                break;
            const QChar next = rtf.at(i + 1);
            if (next == QLatin1Char('\\') || next == QLatin1Char('{') || next == QLatin1Char('}')) {
                if (skipDepth < 0)
                    out += next;
                ++i;
                continue;
            }
            // A \* marks the enclosing group as a destination to ignore, so the whole current
            // group is skipped.
            if (next == QLatin1Char('*')) {
                if (skipDepth < 0)
                    skipDepth = depth;
                ++i;
                continue;
            }
            if (next == QLatin1Char('\'')) {
                bool ok = false;
                // \'hh is one byte in hex, taken as a Latin-1 character; i moves past the
                // backslash, the quote and both digits.
                const int code = rtf.mid(i + 2, 2).toInt(&ok, 16);
                if (ok && skipDepth < 0)
                    out += QChar::fromLatin1(char(code));
                i += 3;
                continue;
            }
            // A control word is a run of letters, an optional parameter (a minus sign or digit
            // followed by digits) and one optional space that belongs to the word, not the text.
            int j = i + 1;
            while (j < n && rtf.at(j).isLetter())
                ++j;
            const QString word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < n && (rtf.at(k) == QLatin1Char('-') || rtf.at(k).isDigit())) {
                ++k;
                while (k < n && rtf.at(k).isDigit())
                    ++k;
            }
            const QString number = rtf.mid(j, k - j);
            if (k < n && rtf.at(k) == QLatin1Char(' '))
                ++k;
            // Leaves i on the last consumed character so the loop's increment lands on the next
            // one.
            i = k - 1;
            if (word.isEmpty()) {
                ++i; // a control symbol such as "\~"
                continue;
            }
            // Only the first skipped group starts skipping; a skipped word nested inside it leaves
            // the outer depth in charge.
            if (skippedGroups.contains(word) && skipDepth < 0) {
                skipDepth = depth;
                continue;
            }
            if (skipDepth >= 0)
                continue;
            if (word == QLatin1String("par") || word == QLatin1String("line"))
                out += QLatin1Char('\n');
            else if (word == QLatin1String("tab"))
                out += QLatin1Char('\t');
            else if (word == QLatin1String("u")) {
                out += QChar(ushort(number.toInt()));
                if (i + 1 < n && rtf.at(i + 1) == QLatin1Char('?'))
                    ++i;
            }
            continue;
        }
        // Raw line breaks in the RTF source are not text; only \par and \line produce one.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        if (skipDepth < 0 && depth > 0)
            out += c;
    }
    return out.trimmed();
}

void CopySupportedFormats(const QTextDocument &from, QTextDocument &to)
{
    // A cleared document still holds one empty block, which the first source block reuses, so no
    // blank paragraph appears at the top.
    to.clear();
    QTextCursor cursor(&to);
    // Maps each source list to the list built for it, so blocks of one source list stay items of a
    // single list even with other blocks between them.
    QHash<const QTextList *, QTextList *> lists;
    bool first = true;
    for (QTextBlock block = from.begin(); block.isValid(); block = block.next()) {
        if (first)
            cursor.setBlockFormat(supportedBlockFormat(block.blockFormat()));
        else
            cursor.insertBlock(supportedBlockFormat(block.blockFormat()));
        first = false;
        if (const QTextList *list = block.textList()) {
            QTextList *target = lists.value(list);
            if (target)
                target->add(cursor.block());
            else {
                QTextListFormat format;
                format.setStyle(supportedListStyle(list->format().style()));
                format.setIndent(qBound(1, list->format().indent(), 4));
                // createList makes the current block the first item; the indent is clamped to 1..4
                // levels, e.g. 6 becomes 4.
                lists.insert(list, cursor.createList(format));
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Image fragments are dropped and object replacement characters are removed from the
            // remaining text, so nothing refers to an embedded object.
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            cursor.insertText(text, supportedCharFormat(fragment.charFormat()));
        }
    }
}

QString ReducedRichText(const QString &html)
{
    ClosedDocument parsed;
    parsed.setHtml(html);
    ClosedDocument reduced;
    CopySupportedFormats(parsed, reduced);
    return reduced.toHtml();
}

QString NormalisedRichText(const QString &stored)
{
    ClosedDocument parsed;
    // Values are told apart by form: an RTF header, then HTML that Qt's heuristic accepts,
    // otherwise plain text kept as it is.
    if (IsLegacyRtf(stored))
        parsed.setPlainText(RtfPlainText(stored));
    else if (Qt::mightBeRichText(stored))
        parsed.setHtml(stored);
    else
        parsed.setPlainText(stored);
    ClosedDocument reduced;
    CopySupportedFormats(parsed, reduced);
    QTextCursor all(&reduced);
    all.select(QTextCursor::Document);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    // Merging changes only the alignment of each block and leaves the rest of the copied block
    // formats in place.
    all.mergeBlockFormat(left);
    for (QTextBlock block = reduced.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            // Clearing size and colour lets the document defaults apply, while bold, italic,
            // underline and strike-out stay on the fragment.
            format.clearProperty(QTextFormat::FontPointSize);
            format.clearForeground();
            QTextCursor piece(&reduced);
            piece.setPosition(fragment.position());
            // The cursor spans exactly the fragment, so setCharFormat replaces its format instead
            // of merging into it.
            piece.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            piece.setCharFormat(format);
        }
    return reduced.toHtml();
}

QString PlainTextOfHtml(const QString &html)
{
    ClosedDocument parsed;
    parsed.setHtml(html);
    return parsed.toPlainText();
}

TRichTextEdit::TRichTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
    QFont f = font();
    f.setPointSizeF(DefaultPointSize);
    // Text without a size of its own shows at 13 points; reduced text keeps a size only where one
    // was set.
    document()->setDefaultFont(f);
}

bool TRichTextEdit::SetStoredText(const QString &stored)
{
    if (IsLegacyRtf(stored)) {
        // The RTF is shown as its words, and false tells the caller the formatting was lost.
        setPlainText(RtfPlainText(stored));
        return false;
    }
    if (Qt::mightBeRichText(stored))
        setHtml(ReducedRichText(stored));
    else
        setPlainText(stored);
    return true;
}

QString TRichTextEdit::StoredHtml() const
{
    ClosedDocument reduced;
    // Copying the default font makes the stored HTML carry the editor's base font and size for
    // text without a size of its own.
    reduced.setDefaultFont(document()->defaultFont());
    CopySupportedFormats(*document(), reduced);
    return reduced.toHtml();
}

QVariant TRichTextEdit::loadResource(int, const QUrl &)
{
    // Each request is counted and answered empty, so the editor shows no outside resource.
    ++m_refused;
    return QVariant();
}

bool TRichTextEdit::canInsertFromMimeData(const QMimeData *source) const
{
    // Data with neither HTML nor text, such as an image alone, is not accepted for pasting or
    // dropping.
    return source->hasHtml() || source->hasText();
}

void TRichTextEdit::insertFromMimeData(const QMimeData *source)
{
    // HTML is preferred when both forms are offered, and it is reduced through two closed
    // documents before being inserted as a fragment.
    if (source->hasHtml()) {
        ClosedDocument parsed;
        parsed.setHtml(source->html());
        ClosedDocument reduced;
        CopySupportedFormats(parsed, reduced);
        textCursor().insertFragment(QTextDocumentFragment(&reduced));
    } else if (source->hasText()) {
        // Plain text takes the character format at the cursor.
        textCursor().insertText(source->text());
    }
    ensureCursorVisible();
}

} // namespace qv
