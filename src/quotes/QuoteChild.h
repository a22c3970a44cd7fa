#pragma once

#include <QString>

namespace qv {

// The windows the quote list opens for the selected quote. The list knows them only through
// the factories the program registers, so that it builds and is tested without them; an entry
// without a factory is hidden.
enum class QuoteChild {
    Dettagli, // the lines of the quote
    Layout,   // the quote document in a chosen layout
    Folder,   // the quote's folder with its PDF
};

// What the list hands to the window it opens.
struct QuoteChildRequest
{
    QString idPreventivo;
    QString txNuPreventivo; // the quote number as the list shows it
    QString txDescOggetto;
    bool flBloccato = false;
    // What the folder window needs besides; texts empty where the list row holds NULL.
    QString txDenominazione;
    QString nuPreventivo;     // as text
    QString nuAnnoPreventivo; // as text
    QString txNomeFolder;
    QString txNomeFilePDF;
    QString txURLFilePDF;
    int nuRevisione = 0;
};

} // namespace qv
