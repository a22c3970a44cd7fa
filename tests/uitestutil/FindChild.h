#pragma once

// Finding a window's controls by type and objectName in tests.

#include <QObject>
#include <QTest>
#include <QWidget>

#include <source_location>
#include <type_traits>

namespace qv::test {

// The child of that type and name (any name when empty) under parent. A missing one fails
// the running test at the caller's line, naming the control, and yields a hidden stand-in
// owned by parent, so the test reports the missing control instead of crashing on a null
// pointer; the stand-in carries no name and is never found by a later lookup.
template<typename T>
T *FindChild(const QObject *parent,
             const QString &name = QString(),
             std::source_location where = std::source_location::current())
{
    if (parent) {
        if (T *found = parent->findChild<T *>(name))
            return found;
    }
    const QByteArray what = QByteArray("missing control ") + T::staticMetaObject.className() +
                            " \"" + name.toUtf8() + "\" under " +
                            (parent ? parent->objectName().toUtf8() : QByteArray("(none)"));
    QTest::qFail(what.constData(), where.file_name(), int(where.line()));
    T *standIn = nullptr;
    if constexpr (std::is_default_constructible_v<T>) {
        standIn = new T;
        auto *owner = const_cast<QObject *>(parent);
        if constexpr (std::is_base_of_v<QWidget, T>) {
            if (owner && owner->isWidgetType()) {
                standIn->setParent(static_cast<QWidget *>(owner));
                standIn->hide();
            }
        } else {
            standIn->setParent(owner);
        }
    }
    return standIn;
}

// The same with the name written as a literal, as tests name controls.
template<typename T>
T *FindChild(const QObject *parent,
             const char *name,
             std::source_location where = std::source_location::current())
{
    return FindChild<T>(parent, QString::fromLatin1(name), where);
}

} // namespace qv::test
