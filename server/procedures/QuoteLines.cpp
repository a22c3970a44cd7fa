// Procedures of the lines of a quote.

#include "QuoteRules.h"

namespace qv::server::procedures {

void registerQuoteLines() {}

} // namespace qv::server::procedures
