#pragma once

// The demo office's own company record, kept apart from the rest of the demo data.

#include <Session.h>

namespace qv::server {

// The firm's company record, added only when the company table is empty (a firm keeps
// one record and the demo never replaces the operator's own). Runs inside the caller's
// transaction.
void loadDemoCompany(Session &session);

} // namespace qv::server
