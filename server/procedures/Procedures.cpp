/*
 * Registers stored procedures, wrapping each body so the session's dialect prepares the connection
 * before it runs and every returned data set is normalized for that engine. registerProcedures
 * does every group's registration once per process.
 */
#include "Procedures.h"

#include "Server.h"

#include <mutex>

namespace qv::server {

namespace procedures {

void add(ProcedureInfo info)
{
    Q_ASSERT(!info.name.isEmpty() && info.body && info.minArgs <= info.maxArgs);
    // The old body is moved into the capture, so info.body is replaced by the wrapper rather than
    // chained.
    info.body = [body = std::move(info.body)](ProcContext &ctx) {
        const Dialect d = Dialect::of(ctx.session);
        d.prepareConnection(ctx.db);
        QList<DataSet> results = body(ctx);
        for (DataSet &rows : results)
            normalizeResult(rows, d.engine());
        return results;
    };
    ProcedureRegistry::add(std::move(info));
}

} // namespace procedures

void registerProcedures()
{
    static std::once_flag once;
    // call_once also makes concurrent callers wait until the first registration has finished.
    std::call_once(once, [] {
        procedures::registerCustomers();
        procedures::registerCompany();
        procedures::registerProducts();
        procedures::registerDescription();
        procedures::registerPriceLists();
        procedures::registerLinks();
        procedures::registerQuotes();
        procedures::registerQuoteLines();
        procedures::registerQuoteDocument();
    });
}

} // namespace qv::server
