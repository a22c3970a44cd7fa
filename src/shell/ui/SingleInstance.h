#pragma once

// Process-level platform helpers: the guard that keeps one running copy per user, and the
// debugger-presence test that switches developer mode on.

#include <QString>

#include <memory>

class QLockFile;

namespace qv {

// A per-user lock named after the program: the first copy holds it until it ends; a
// second copy fails to take it. A lock left behind by a process that died is recovered.
class SingleInstance
{
public:
    inline static const QString DefaultName = QStringLiteral("KoraClient.exe");

    // folder empty: the user's runtime folder, else the temporary folder (the file name
    // then carries the user name so users on one machine do not block each other).
    explicit SingleInstance(const QString &name = DefaultName, const QString &folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when this process now holds the lock (also when it already held it).
    bool tryAcquire();
    bool isHeld() const;
    void release();
    QString lockFilePath() const;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// True when a debugger is attached to this process.
bool IsDebuggerAttached();

} // namespace qv
