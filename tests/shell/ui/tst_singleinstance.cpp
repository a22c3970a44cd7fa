/*
 * Tests the single-instance lock by running this same test binary as a helper. With the arguments
 * --hold-lock and a folder, main skips the test runner, and holdLock takes the lock, prints a line
 * and sleeps until it is killed. startHolder launches that helper and waits for the line, so each
 * case knows another process holds the lock before it tries its own SingleInstance. The cases
 * cover refusal while another process holds the lock, recovery after the holder is killed,
 * repeated acquisition within one process, and the real program ending quietly when a holder
 * already runs.
 */
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <SingleInstance.h>
#include <cstdio>
#include <cstring>

using namespace qv;

namespace {

// Helper mode: take the lock in the given folder, say so, and hold it until killed.
int holdLock(const QString &folder)
{
    SingleInstance guard(SingleInstance::DefaultName, folder);
    // Returning 2 ends the helper before it prints anything, so waitForReadyRead in startHolder
    // fails instead of waiting for a line that never comes.
    if (!guard.tryAcquire())
        return 2;
    std::printf("held\n");
    // stdout is a pipe here, so without the flush the line could stay buffered and the parent's
    // waitForReadyRead would time out.
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Starts a helper process holding the lock in folder.
    bool startHolder(QProcess &holder, const QString &folder)
    {
        holder.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--hold-lock"), folder});
        if (!holder.waitForStarted(10000))
            return false;
        // Waiting for output, not only for the start, makes sure the helper has actually taken the
        // lock before the test tries for its own.
        if (!holder.waitForReadyRead(10000))
            return false;
        return holder.readAll().contains("held");
    }

private slots:
    void secondLockFailsWhileTheFirstHolds()
    {
        const QString folder = m_dir.path() + QStringLiteral("/a");
        QDir().mkpath(folder);
        QProcess holder;
        QVERIFY(startHolder(holder, folder));

        SingleInstance second(SingleInstance::DefaultName, folder);
        QVERIFY(!second.tryAcquire());
        QVERIFY(!second.isHeld());

        // The holder dies without cleaning up: its lock is recovered.
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        // Killing the helper leaves its lock file on disk, so the next tryAcquire has to treat the
        // existing file as stale rather than rely on its absence.
        QVERIFY(QFile::exists(second.lockFilePath()));
        QVERIFY(second.tryAcquire());
        second.release();
        QVERIFY(!QFile::exists(second.lockFilePath()));
    }

    void sameProcessHoldsOnce()
    {
        SingleInstance first(SingleInstance::DefaultName, m_dir.path());
        QVERIFY(first.tryAcquire());
        // Within one process the lock belongs to the object: a second SingleInstance with the same
        // name and folder is refused until the first one releases.
        QVERIFY(first.tryAcquire()); // asking again keeps it
        SingleInstance other(SingleInstance::DefaultName, m_dir.path());
        QVERIFY(!other.tryAcquire());
        first.release();
        QVERIFY(other.tryAcquire());
    }

    void secondProgramEndsSilently()
    {
#ifdef QV_PROGRAM_PATH
        // Both the holder and the program use the user's runtime folder.
        QTemporaryDir runtime;
        // Owner-only permissions, the mode an XDG runtime folder is expected to have.
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ExeOwner);
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // The offscreen platform lets the program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        holder.setProcessEnvironment(env);
        QVERIFY(startHolder(holder, runtime.path()));

        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QV_PROGRAM_PATH), {});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Ending silently means exit code 0 after a normal exit, with nothing written to standard
        // output.
        QVERIFY(program.readAllStandardOutput().isEmpty());
        holder.kill();
        holder.waitForFinished(10000);
#else
        QSKIP("program path not known to this build");
#endif
    }
};

int main(int argc, char *argv[])
{
    // The helper mode is checked before QTest sees argv, because the test runner does not know
    // this option.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        QCoreApplication app(argc, argv);
        return holdLock(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
