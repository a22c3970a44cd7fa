#pragma once

// The developer's debug log: lines for the debug panel of the main window, written while
// the administrator flag is set. Any window (or the database layer) logs through these
// functions without knowing the frame; the main window installs the sink that shows the
// lines and removes it when it goes. Without a sink, or for an operator who is not an
// administrator, nothing is built and nothing is written.

#include <QDateTime>
#include <QString>

#include <functional>

namespace qv {

// Receives each line; nullptr removes the sink. Used from the user-interface thread only.
using DebugLogSink = std::function<void(const QString &line)>;
void SetDebugLogSink(DebugLogSink sink);

// True while lines are written (administrator and a sink installed), for a caller that
// would otherwise assemble a costly line for nothing.
bool DebugLogActive();

void DebugLog(const QString &line);

// Class.Operation: sSql: <statement>. Returns the start of this statement for its own
// DebugLogTiming; two statements timed at once do not share a start. The start is invalid
// while nothing is written.
[[nodiscard]] QDateTime
DebugLogStatement(const QString &className, const QString &operation, const QString &sql);
// Class.Operation: INIZIO: hh:nn:ss.zzz, FINE: hh:nn:ss.zzz, DURATA: nn:ss.zzz  -- from the
// start DebugLogStatement returned (now when it is invalid) to now.
void DebugLogTiming(const QDateTime &start, const QString &className, const QString &operation);

// The two line forms themselves.
QString DebugStatementLine(const QString &className, const QString &operation, const QString &sql);
QString DebugTimingLine(const QString &className,
                        const QString &operation,
                        const QDateTime &start,
                        const QDateTime &end);

} // namespace qv
