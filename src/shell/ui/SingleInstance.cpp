/*
 * Backs the per-user single-copy guard with one QLockFile whose path is fixed in the constructor,
 * so tryAcquire, isHeld, release and lockFilePath all act on that one file, and tryAcquire never
 * waits. IsDebuggerAttached asks the platform: the Windows call, the tracer line of the Linux
 * process status, and false elsewhere.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace qv {

namespace {

// Takes USER, then USERNAME, and turns every character but letters, digits, '_' and '-' into '_',
// so 'a.b c' becomes 'a_b_c'; an empty result gives 'user'.
QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    // Only characters that are safe in a file name.
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() || c == u'_' || c == u'-') ? c : QChar(u'_');
    return safe.isEmpty() ? QStringLiteral("user") : safe;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    QString dir = folder;
    QString fileName = name + QStringLiteral(".lock");
    if (dir.isEmpty()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty() || !QDir(dir).exists()) {
            // The temporary folder is shared between users.
            dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
            fileName = name + u'-' + userName() + QStringLiteral(".lock");
        }
    }
    m_path = QDir(dir).filePath(fileName);
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never treat a live owner's lock as stale because of its age: only a dead owner
    // frees it.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    // A lock this object already holds answers true at once; the zero timeout makes tryLock a
    // single attempt.
    if (m_lock->isLocked())
        return true;
    return m_lock->tryLock(0);
}

bool SingleInstance::isHeld() const
{
    return m_lock->isLocked();
}

void SingleInstance::release()
{
    if (m_lock->isLocked())
        m_lock->unlock();
}

QString SingleInstance::lockFilePath() const
{
    return m_path;
}

bool IsDebuggerAttached()
{
#if defined(Q_OS_WIN)
    return ::IsDebuggerPresent() != 0;
#elif defined(Q_OS_LINUX)
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        // The PID follows the 10-character 'TracerPid:' prefix; any nonzero value means a tracer
        // is attached.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
    return false;
#else
    return false;
#endif
}

} // namespace qv
