#include "Procedures.h"

#include "Server.h"

#include <mutex>

namespace qv::server {

namespace procedures {

void add(const QString &name,
         int minArgs,
         int maxArgs,
         ProcedureBody body,
         const QString &editableTable,
         const QString &editableKey)
{
    ProcedureInfo info;
    info.name = name;
    info.minArgs = minArgs;
    info.maxArgs = maxArgs;
    info.editableTable = editableTable;
    info.editableKey = editableKey;
    info.body = [body = std::move(body)](ProcContext &ctx) {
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
    std::call_once(once, [] { procedures::registerCustomers(); });
}

} // namespace qv::server
