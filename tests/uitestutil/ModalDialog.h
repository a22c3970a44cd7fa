#pragma once

// A modal dialog operated from inside its own event loop, as the operator would while the
// window that opened it waits.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace qv::test {

// Runs operate on the dialog of type T once it shows. A dialog the operation leaves open is
// closed, so that a failure fails the test rather than hanging it.
template<typename T> void WhenShown(QObject *context, const std::function<void(T &)> &operate)
{
    auto *timer = new QTimer(context);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, context, [timer, operate] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<T *>(top); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                operate(*dialog);
                if (dialog->isVisible())
                    dialog->reject();
                return;
            }
        }
    });
    timer->start();
}

} // namespace qv::test
