#pragma once

// The formatted texts of the description: stored as rich-text HTML beside their plain text,
// limited to what the printed description uses (bold, italic, underline, strike-out, size,
// colour, lists, alignment and paragraphs). Whatever comes in, pasted or read back, is
// rebuilt from that subset, so no text can make the editor or the report load a file or a
// network address.

#include <QTextEdit>

class QTextDocument;

namespace qv {

// A text stored by the editor before the HTML form: an RTF document.
bool IsLegacyRtf(const QString &stored);
// The words of an RTF document without its control words and groups.
QString RtfPlainText(const QString &rtf);
// The HTML reduced to the supported subset; images, links and anything that names another
// resource are dropped.
QString ReducedRichText(const QString &html);
// The same for a document already built: copies its text with the supported formats only.
void CopySupportedFormats(const QTextDocument &from, QTextDocument &to);

// A stored text brought to the house style: left aligned, default size and the text colour,
// keeping bold, italic, underline, strike-out and lists; an older RTF text becomes its words.
QString NormalisedRichText(const QString &stored);
// The words of a stored HTML text.
QString PlainTextOfHtml(const QString &html);

// The rich text control of the text page.
class TRichTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TRichTextEdit(QWidget *parent = nullptr);

    // Loads a stored value; false when it was an older RTF text, shown as its plain text.
    bool SetStoredText(const QString &stored);
    // The HTML to store, reduced like any text that comes in.
    QString StoredHtml() const;

    // Every request for an outside resource the control refused.
    int RefusedResourceRequests() const { return m_refused; }

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    int m_refused = 0;
};

} // namespace qv
