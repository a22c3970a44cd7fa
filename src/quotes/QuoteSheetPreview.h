#pragma once

// The product sheet previews the quote windows open: a catalogue product or the product of a
// quote line as the line keeps it. Each shows the print preview window, or tells the
// operator why it cannot ("(ERR.P14)"); a product without sheets or paragraphs is shown as
// it is rather than refused, so the cover and prices can still be looked at.

#include <QString>

class QWidget;

namespace qv {

class Session;
class TVIEW_REPORT;

// The sheet of a catalogue product. nullptr when nothing is shown.
TVIEW_REPORT *
ShowPickerProductSheet(Session &session, const QString &idProdotto, QWidget *parent = nullptr);
// The sheet of a quote line's product, with the parts and values the line keeps.
TVIEW_REPORT *
ShowQuoteLineSheet(Session &session, const QString &idPreventivoDet, QWidget *parent = nullptr);

} // namespace qv
