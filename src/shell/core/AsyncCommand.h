#pragma once

// A window runs a command a moment later through a one-shot timer it owns: when the
// window is destroyed first, its timers go with it and the command never runs.

#include <QObject>
#include <QString>

#include <functional>

namespace qv {

struct TSTDAsyncTimerInfo
{
    QString sCommand;
    QString sInfo;

    void clear()
    {
        sCommand.clear();
        sInfo.clear();
    }
    void copyFromOther(const TSTDAsyncTimerInfo &other) { *this = other; }
    static TSTDAsyncTimerInfo CreateObject() { return {}; }
};

// Default intervals of the known command words: 2000 ms for "RESETPASSWCHAR",
// 4000 ms for "ENDNAVIGATE_OK", 1000 ms otherwise.
int AsyncCommandInterval(const QString &command);

// Starts a one-shot timer owned by owner; after intervalMs (or the command's default when
// negative) handler(info) runs once, unless owner was destroyed before.
void PostAsyncCommand(QObject *owner,
                      const TSTDAsyncTimerInfo &info,
                      std::function<void(const TSTDAsyncTimerInfo &)> handler,
                      int intervalMs = -1);

} // namespace qv
