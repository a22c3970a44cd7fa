#pragma once

// Shows the product sheet of one product in the print-preview window.

#include "ProductSheet.h"

#include <QString>

class QWidget;

namespace qv {

class Session;
class TVIEW_REPORT;

// The preview window showing the sheet, or nullptr when nothing is shown (the product has
// no sheets or paragraphs, the data could not be read or the report failed: the operator
// has been told). The window frees itself when closed.
TVIEW_REPORT *
ShowProductSheet(Session &session, const QString &idProdotto, QWidget *parent = nullptr);
// The same for either subject, a read failure reported with errorCode ("P14" shows
// "(ERR.P14)"); refuseEmpty false shows a sheet without sheets or paragraphs as it is.
TVIEW_REPORT *ShowProductSheet(Session &session,
                               const QString &id,
                               catalogue::SheetSubject subject,
                               bool refuseEmpty,
                               const QString &errorCode,
                               QWidget *parent = nullptr);

// The description preview shown beside a product's description tree: a page viewer over
// the preview report, or nullptr when the product has nothing to show yet or its data could
// not be read (the operator has been told, ERR.G27).
QWidget *DescriptionPreviewView(
    Session &session, const QString &idProdotto, bool images, bool icons, QWidget *parent);

} // namespace qv
