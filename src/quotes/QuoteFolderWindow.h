#pragma once

// The quote's folder: the folder and PDF names, writing the PDF of the composed document
// into the folder, storing the names and the web link in the quote, blocking it, and the
// mail link on the clipboard.

#include "QuoteChild.h"

#include <functional>

class QWidget;

namespace qv {

class Session;

// What the window that composed the document lends the folder window. Opened from the quote
// list there is no document, and exportPdf is empty.
struct QuoteFolderContext
{
    // Writes the composed document as a PDF at path; false with the reason otherwise (an
    // empty reason when the failure was already shown).
    std::function<bool(const QString &path, QString *errorText)> exportPdf;
    // Called once the quote was blocked here, so the composer refreshes the quote list.
    std::function<void()> quoteBlocked;
};

// Shows the folder window modally over parent for the quote of request.
void ShowQuoteFolder(Session &session,
                     const QuoteChildRequest &request,
                     const QuoteFolderContext &context,
                     QWidget *parent);

} // namespace qv
