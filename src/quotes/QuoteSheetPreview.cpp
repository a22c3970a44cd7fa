#include "QuoteSheetPreview.h"

#include <ProductSheetWindow.h>

namespace qv {

namespace {

// The quote's previews show a product even without a description, and report a failed
// read with the lines window's own code.
ProductSheetOptions previewOptions(catalogue::SheetSubject subject)
{
    ProductSheetOptions options;
    options.errorCode = QStringLiteral("P14");
    options.refuseWithoutDetails = false;
    options.subject = subject;
    return options;
}

} // namespace

TVIEW_REPORT *ShowPickerProductSheet(Session &session, const QString &idProdotto, QWidget *parent)
{
    return ShowProductSheet(
        session, idProdotto, parent, previewOptions(catalogue::SheetSubject::Product));
}

TVIEW_REPORT *ShowQuoteLineSheet(Session &session, const QString &idPreventivoDet, QWidget *parent)
{
    return ShowProductSheet(
        session, idPreventivoDet, parent, previewOptions(catalogue::SheetSubject::QuoteLine));
}

} // namespace qv
