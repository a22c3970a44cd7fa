#pragma once

// The server contract's procedures are C++ functions registered by name (the code lives
// under server/). The session looks them up here when a window calls one.

#include "ProcCall.h"

#include <QSqlDatabase>

#include <DataSet.h>
#include <functional>

namespace qv {

class Session;

// What a procedure body gets: the open connection (inside a transaction), its arguments
// and the dialect helpers of the engine.
struct ProcContext
{
    Session &session;
    QSqlDatabase db;
    const QList<ProcArg> &args;

    // Runs SQL with bound values; throws DbError. Engine differences are written by the
    // caller through Session::engine() or the helpers of server/Dialect.h.
    DataSet query(const QString &sql, const QVariantList &params = {}) const;
    int execute(const QString &sql, const QVariantList &params = {}) const;
};

using ProcedureBody = std::function<QList<DataSet>(ProcContext &)>;

struct ProcedureInfo
{
    QString name;
    int minArgs = 0;
    int maxArgs = 0;
    ProcedureBody body;
    // For procedures whose single-row result a window edits and posts back.
    QString editableTable;
    QString editableKey;
    // For a procedure whose rows come from a table chosen by its arguments (one table per
    // node kind): table and key for one call; an empty table refuses the call as editable.
    std::function<std::pair<QString, QString>(const QList<ProcArg> &)> editableFor;
    // A procedure that only reads may run without a transaction of its own (outside a
    // caller's transaction each of its statements sees the latest committed rows). It
    // saves a BEGIN/COMMIT per call; leave it false when the body writes anything.
    bool readOnly = false;
};

class ProcedureRegistry
{
public:
    static void add(ProcedureInfo info);
    static const ProcedureInfo *find(const QString &name); // case-insensitive
    static QStringList names();
};

} // namespace qv
