#pragma once

// Shows the product sheet of one product in the print-preview window.

#include "ProductSheet.h"

#include <QString>

class QWidget;

namespace qv {

class Session;
class TVIEW_REPORT;

// How the opener wants its sheet: the code of its read failure, and whether a product
// without sheets or paragraphs is refused or shown with its cover, links and price lists.
struct ProductSheetOptions
{
    QString errorCode = QStringLiteral("F10");
    bool refuseWithoutDetails = true;
    catalogue::SheetSubject subject = catalogue::SheetSubject::Product;
};

// The preview window showing the sheet, or nullptr when nothing is shown (the product has
// no sheets or paragraphs and the opener refuses that, the data could not be read or the
// report failed: the operator has been told). The window frees itself when closed.
TVIEW_REPORT *ShowProductSheet(Session &session,
                               const QString &idProdotto,
                               QWidget *parent = nullptr,
                               const ProductSheetOptions &options = {});

// The description preview shown beside a product's description tree: a page viewer over
// the preview report, or nullptr when the product has nothing to show yet or its data could
// not be read (the operator has been told, ERR.G27).
QWidget *DescriptionPreviewView(
    Session &session, const QString &idProdotto, bool images, bool icons, QWidget *parent);

} // namespace qv
