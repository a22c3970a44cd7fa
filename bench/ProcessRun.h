#pragma once

// Whole processes timed from their start to their exit, with their peak memory: the sum of
// the proportional set sizes (PSS) of the process and its children, sampled every 20 ms, so
// that a browser's many processes are counted once each and shared pages are not counted
// twice. And headless Chromium printing a page to PDF, the yardstick several benchmarks
// compare the program's documents with.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace qv::bench {

inline qint64 pssKb(int pid)
{
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    return 0;
}

// PSS of a process and all its descendants.
inline qint64 treePssKb(int root)
{
    QHash<int, int> parent;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        const QList<QByteArray> rest = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parent.insert(pid, rest[1].toInt());
    }
    qint64 total = 0;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        int p = it.key();
        for (int depth = 0; p > 1 && p != root && depth < 32; ++depth)
            p = parent.value(p, 0);
        if (p == root)
            total += pssKb(it.key());
    }
    return total;
}

struct ProcessRun
{
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the process and the children it waited for
    double peakMb = 0;
    QString output;
};

inline ProcessRun
runProcess(const QString &program,
           const QStringList &args,
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    ProcessRun r;
    // CPU time does not depend on what else the machine runs, unlike the elapsed time.
    auto childrenCpu = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        auto seconds = [](const timeval &t) {
            return double(t.tv_sec) + t.tv_usec / 1e6;
        };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const double cpuBefore = childrenCpu();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return r;
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{0};
    const int pid = int(p.processId());
    std::thread sampler([&] {
        while (!done) {
            peak = std::max<qint64>(peak, treePssKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    r.ok = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.cpuSeconds = childrenCpu() - cpuBefore;
    done = true;
    sampler.join();
    r.peakMb = double(peak) / 1024;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

inline QString chromiumPath()
{
    for (const char *name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

// The arguments that print page to pdf with a fresh profile and nothing running beside the
// printing (no updates, no sync, no first-run pages).
inline QStringList
chromiumPrintArgs(const QString &page, const QString &pdf, const QString &profile)
{
    return {QStringLiteral("--headless"),
            QStringLiteral("--no-sandbox"),
            QStringLiteral("--disable-gpu"),
            QStringLiteral("--disable-background-networking"),
            QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"),
            QStringLiteral("--no-first-run"),
            QStringLiteral("--user-data-dir=") + profile,
            QStringLiteral("--no-pdf-header-footer"),
            QStringLiteral("--print-to-pdf=") + pdf,
            QUrl::fromLocalFile(page).toString()};
}

inline int pdfPages(const QString &pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (info.waitForFinished(30000))
        for (const QByteArray &line : info.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:"))
                return line.mid(6).trimmed().toInt();
    return 0;
}

} // namespace qv::bench
