#pragma once

// Root reads and writes every file whatever its permission bits, and the tests often run as
// root (containers). Cases about a file the user may not read or write lower that privilege
// while they run, so they check the same thing under root as under an ordinary user.

#include <QProcess>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <csignal>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qv::test {

// For its lifetime the current thread obeys file permission bits. active() is false when
// that cannot be arranged (root on a system without capabilities): the caller skips.
class FilePermissionsEnforced
{
public:
    FilePermissionsEnforced()
    {
#ifdef Q_OS_UNIX
        if (geteuid() != 0) {
            m_active = true;
            return;
        }
#endif
#ifdef Q_OS_LINUX
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &header, lowered) == 0;
        m_restore = m_active;
#endif
    }
    ~FilePermissionsEnforced()
    {
#ifdef Q_OS_LINUX
        if (m_restore) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            syscall(SYS_capset, &header, m_saved);
        }
#endif
    }
    FilePermissionsEnforced(const FilePermissionsEnforced &) = delete;
    FilePermissionsEnforced &operator=(const FilePermissionsEnforced &) = delete;

    bool active() const
    {
        return m_active;
    }

private:
    bool m_active = false;
    bool m_restore = false;
#ifdef Q_OS_LINUX
    __user_cap_data_struct m_saved[2] = {};
#endif
};

// The same for a child process: it starts without the privilege to pass over permission
// bits. Best effort; check with FilePermissionsEnforced that the case applies at all.
inline void enforceFilePermissionsInChild(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([] {
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
    });
#else
    Q_UNUSED(process);
#endif
}

// A child process whose files cannot grow beyond `bytes`: its writes past that fail as they
// would on a full disk (with EFBIG instead of ENOSPC, and the signal that would end it
// ignored), which needs neither root nor a small file system.
inline void limitFileSizeInChild(QProcess &process, qint64 bytes)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
#else
    Q_UNUSED(process);
    Q_UNUSED(bytes);
#endif
}

} // namespace qv::test
