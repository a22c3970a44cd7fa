#pragma once

// The registration mechanism of the server procedures: one source file per area of the
// contract, each with a register function that Procedures.cpp calls once.

#include "Dialect.h"

#include <ProcedureRegistry.h>

namespace qv::server::procedures {

// Registers one procedure, every field named where it is written:
//   add({.name = QStringLiteral("EstraiX"), .minArgs = 1, .maxArgs = 1,
//        .body = &estraiX, .readOnly = true});
// Its body runs with the connection prepared for the dialect's SQL, and every result set
// it returns comes back with the schema's column spelling.
void add(ProcedureInfo info);

// Dialect of the connection the procedure runs on.
inline Dialect dialect(const ProcContext &ctx)
{
    return Dialect::of(ctx.session);
}

// A quote line's description as its document prints it: the nodes its own copy keeps
// enabled (with their ancestors), parents first, without pictures.
DataSet printedLineTree(const ProcContext &ctx,
                        const QString &line,
                        const QString &product,
                        const QString &listino);

// One register function per area.
void registerCustomers();
void registerCompany();
void registerProducts();
void registerDescription();
void registerPriceLists();
void registerLinks();
void registerQuotes();
void registerQuoteLines();
void registerQuoteDocument();

} // namespace qv::server::procedures
