#include "QuoteSheetPreview.h"

#include <ProductSheetWindow.h>

namespace qv {

namespace {

const QString readCode = QStringLiteral("P14");

} // namespace

TVIEW_REPORT *ShowPickerProductSheet(Session &session, const QString &idProdotto, QWidget *parent)
{
    return ShowProductSheet(
        session, idProdotto, catalogue::SheetSubject::Product, false, readCode, parent);
}

TVIEW_REPORT *ShowQuoteLineSheet(Session &session, const QString &idPreventivoDet, QWidget *parent)
{
    return ShowProductSheet(
        session, idPreventivoDet, catalogue::SheetSubject::QuoteLine, false, readCode, parent);
}

} // namespace qv
