/*
 * Keeps one installed sink for debug lines and writes to it only while the shell's administrator
 * flag is set and a sink is present. A statement line returns its start time, and the matching
 * timing line turns that start and the current time into start, end and duration text.
 */
#include "DebugLog.h"

#include "ShellState.h"

#include <utility>

namespace qv {

namespace {

DebugLogSink &sink()
{
    // A function-local static exists from its first use, so installing, testing and writing all
    // reach the same sink.
    static DebugLogSink s;
    return s;
}

QString timeOfDay(const QDateTime &t)
{
    return t.toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

void SetDebugLogSink(DebugLogSink sinkFunction)
{
    sink() = std::move(sinkFunction);
}

bool DebugLogActive()
{
    // An empty std::function converts to false, so after SetDebugLogSink(nullptr) nothing is
    // written even for an administrator.
    return Shell().administrator && sink();
}

QString DebugStatementLine(const QString &className, const QString &operation, const QString &sql)
{
    return className + u'.' + operation + QStringLiteral(": sSql: ") + sql;
}

QString DebugTimingLine(const QString &className,
                        const QString &operation,
                        const QDateTime &start,
                        const QDateTime &end)
{
    // A start later than the end counts as zero. Only minutes, seconds and milliseconds are
    // printed, so 1 h 2 min 3 s shows as "02:03.000"; the modulo keeps the value inside the single
    // day that QTime can hold.
    const qint64 ms = qMax<qint64>(0, start.msecsTo(end));
    // Minutes, seconds and milliseconds of the difference, as a time of day would show them.
    const QTime duration = QTime(0, 0).addMSecs(int(ms % (24LL * 3600 * 1000)));
    return className + u'.' + operation + QStringLiteral(": INIZIO: ") + timeOfDay(start) +
           QStringLiteral(", FINE: ") + timeOfDay(end) + QStringLiteral(", DURATA: ") +
           duration.toString(QStringLiteral("mm:ss.zzz"));
}

void DebugLog(const QString &line)
{
    if (DebugLogActive())
        sink()(line);
}

QDateTime DebugLogStatement(const QString &className, const QString &operation, const QString &sql)
{
    if (!DebugLogActive())
        return {};
    const QDateTime start = QDateTime::currentDateTime();
    DebugLog(DebugStatementLine(className, operation, sql));
    return start;
}

void DebugLogTiming(const QDateTime &start, const QString &className, const QString &operation)
{
    if (!DebugLogActive())
        return;
    const QDateTime end = QDateTime::currentDateTime();
    // An invalid start, which DebugLogStatement returns while logging is off, is timed from now to
    // now and gives "00:00.000".
    DebugLog(DebugTimingLine(className, operation, start.isValid() ? start : end, end));
}

} // namespace qv
