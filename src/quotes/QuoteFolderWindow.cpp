#include "QuoteFolderWindow.h"

#include "QuoteFolderDialog.h"

namespace qv {

// Runs the folder window on the stack, started with bFromGestione false, and blocks until the
// window closes.
void ShowQuoteFolder(Session &session,
                     const QuoteChildRequest &request,
                     const QuoteFolderContext &context,
                     QWidget *parent)
{
    TFOLDER_PREVENTIVO window(session, context, parent);
    window.Start(false, request);
    window.exec();
}

} // namespace qv
