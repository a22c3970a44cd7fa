#include "QuoteFolderWindow.h"

namespace qv {

// Replaced by the folder window.
void ShowQuoteFolder(Session &, const QuoteChildRequest &, const QuoteFolderContext &, QWidget *) {}

} // namespace qv
