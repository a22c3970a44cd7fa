/*
 * Checks the delayed-command helpers. AsyncCommandInterval gives a fixed delay in milliseconds for
 * each command name. PostAsyncCommand calls a callback once, after the given delay, with its own
 * copy of the record. Once it has fired, the owner is left with no children. Deleting the owner
 * before the delay runs out means the callback never runs.
 */
#include <QSignalSpy>
#include <QTest>

#include <AsyncCommand.h>

using namespace qv;

class TestAsyncCommand : public QObject
{
    Q_OBJECT

private slots:
    void intervals();
    void runsOnceWithItsRecord();
    void neverRunsAfterOwnerDestroyed();
};

void TestAsyncCommand::intervals()
{
    // The delays are fixed per command name, e.g. RUNPREVIEW waits 1000 ms and ENDNAVIGATE_OK
    // waits 4000 ms.
    QCOMPARE(AsyncCommandInterval(QStringLiteral("RESETPASSWCHAR")), 2000);
    QCOMPARE(AsyncCommandInterval(QStringLiteral("ENDNAVIGATE_OK")), 4000);
    QCOMPARE(AsyncCommandInterval(QStringLiteral("RUNPREVIEW")), 1000);
}

void TestAsyncCommand::runsOnceWithItsRecord()
{
    QObject owner;
    QList<TSTDAsyncTimerInfo> seen;
    TSTDAsyncTimerInfo info = TSTDAsyncTimerInfo::CreateObject();
    info.sCommand = QStringLiteral("SETFOCUSCELL");
    info.sInfo = QStringLiteral("3");
    PostAsyncCommand(
        &owner, info, [&](const TSTDAsyncTimerInfo &i) { seen << i; }, 10);
    info.clear(); // the posted command keeps its own copy
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen.first().sCommand, QStringLiteral("SETFOCUSCELL"));
    QCOMPARE(seen.first().sInfo, QStringLiteral("3"));
    // Waiting 50 ms more proves that the command fires once and does not repeat.
    QTest::qWait(50);
    QCOMPARE(seen.size(), 1);
    QTRY_VERIFY(owner.findChildren<QObject *>().isEmpty()); // the timer went away
}

void TestAsyncCommand::neverRunsAfterOwnerDestroyed()
{
    int runs = 0;
    auto *owner = new QObject;
    TSTDAsyncTimerInfo info;
    info.sCommand = QStringLiteral("RUNPREVIEW");
    PostAsyncCommand(
        owner, info, [&](const TSTDAsyncTimerInfo &) { ++runs; }, 10);
    // The owner is deleted before its 10 ms have passed, and the 100 ms wait leaves ample time for
    // a stray call to show up.
    delete owner;
    QTest::qWait(100);
    QCOMPARE(runs, 0);
}

QTEST_GUILESS_MAIN(TestAsyncCommand)
#include "tst_asynccommand.moc"
