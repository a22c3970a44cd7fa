#include "ProcedureRegistry.h"

#include "Session.h"

#include <QHash>

#include <algorithm>
#include <memory>

namespace qv {

namespace {

// Procedures register once at start-up (server code) or in a test; lookups happen on
// the user-interface thread only, so no locking.
// Entries are heap-allocated so that a pointer handed out by find() stays valid while
// other procedures are added.
QHash<QString, std::shared_ptr<ProcedureInfo>> &registry()
{
    static QHash<QString, std::shared_ptr<ProcedureInfo>> procs;
    return procs;
}

} // namespace

void ProcedureRegistry::add(ProcedureInfo info)
{
    const QString key = info.name.toLower();
    auto &slot = registry()[key];
    if (slot)
        *slot = std::move(info); // re-registration replaces the body in place
    else
        slot = std::make_shared<ProcedureInfo>(std::move(info));
}

const ProcedureInfo *ProcedureRegistry::find(const QString &name)
{
    const auto it = registry().constFind(name.toLower());
    return it == registry().constEnd() ? nullptr : it.value().get();
}

QStringList ProcedureRegistry::names()
{
    QStringList list;
    for (const auto &info : std::as_const(registry()))
        list << info->name;
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return list;
}

DataSet ProcContext::query(const QString &sql, const QVariantList &params) const
{
    return session.runQuery(sql, params, false);
}

int ProcContext::execute(const QString &sql, const QVariantList &params) const
{
    return session.runExecute(sql, params, false);
}

} // namespace qv
