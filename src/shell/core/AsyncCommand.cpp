#include "AsyncCommand.h"

#include <QTimer>

namespace qv {

int AsyncCommandInterval(const QString &command)
{
    if (command == QLatin1String("RESETPASSWCHAR"))
        return 2000;
    if (command == QLatin1String("ENDNAVIGATE_OK"))
        return 4000;
    return 1000;
}

void PostAsyncCommand(QObject *owner,
                      const TSTDAsyncTimerInfo &info,
                      std::function<void(const TSTDAsyncTimerInfo &)> handler,
                      int intervalMs)
{
    if (!handler)
        return;
    const int interval = intervalMs < 0 ? AsyncCommandInterval(info.sCommand) : intervalMs;
    if (!owner) {
        // Without a window there is nothing to outlive; run it once on the event loop.
        QTimer::singleShot(interval, [info, handler] { handler(info); });
        return;
    }
    // The timer is a child of the owner: destroying the owner destroys the timer, and the
    // owner as context object disconnects the call, so the command can never run late.
    auto *timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, info, handler] {
        timer->stop();
        timer->deleteLater();
        handler(info);
    });
    timer->start();
}

} // namespace qv
