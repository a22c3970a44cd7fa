// The debug log without a main window: lines reach the installed sink only for an
// administrator, and each timed statement measures from its own start.

#include <QTest>

#include <DebugLog.h>
#include <ShellState.h>

using namespace qv;

// Before each test, init turns on administrator mode and installs a sink that collects lines into
// m_lines. cleanup removes both, so the shared Shell() state does not carry over into the next
// test.
class TestDebugLog : public QObject
{
    Q_OBJECT

private:
    // Lines the sink received, in order.
    QStringList m_lines;

private slots:
    void init()
    {
        m_lines.clear();
        Shell().administrator = true;
        SetDebugLogSink([this](const QString &line) { m_lines << line; });
    }
    void cleanup()
    {
        SetDebugLogSink(nullptr);
        Shell().administrator = false;
    }

    void writesOnlyForAnAdministratorWithASink()
    {
        DebugLog(QStringLiteral("uno"));
        // As a non-administrator, DebugLog writes nothing, and DebugLogStatement returns an
        // invalid time. DebugLogTiming is then called with that invalid time, and must write
        // nothing either.
        Shell().administrator = false;
        DebugLog(QStringLiteral("due"));
        const QDateTime unused = DebugLogStatement(
            QStringLiteral("TCLASSE"), QStringLiteral("Op"), QStringLiteral("EXEC X"));
        QVERIFY(!unused.isValid());
        DebugLogTiming(unused, QStringLiteral("TCLASSE"), QStringLiteral("Op"));
        Shell().administrator = true;
        SetDebugLogSink(nullptr);
        // Even for an administrator, the log is inactive without a sink.
        QVERIFY(!DebugLogActive());
        DebugLog(QStringLiteral("tre")); // no sink: nothing, and no crash
        QCOMPARE(m_lines, QStringList{QStringLiteral("uno")});
    }

    void timingsArePerStatement()
    {
        const QDateTime first = DebugLogStatement(
            QStringLiteral("TPRIMA"), QStringLiteral("Leggi"), QStringLiteral("EXEC Prima"));
        QVERIFY(first.isValid());
        // A second statement started meanwhile (another window) must not move the first
        // statement's start.
        const QDateTime earlier = first.addSecs(-3600);
        const QDateTime second = DebugLogStatement(
            QStringLiteral("TSECONDA"), QStringLiteral("Leggi"), QStringLiteral("EXEC Seconda"));
        QVERIFY(second.isValid());
        DebugLogTiming(earlier, QStringLiteral("TPRIMA"), QStringLiteral("Leggi"));
        // Two statement lines, then one timing line for the first statement.
        QCOMPARE(m_lines.size(), 3);
        QCOMPARE(m_lines[0], QStringLiteral("TPRIMA.Leggi: sSql: EXEC Prima"));
        QCOMPARE(m_lines[1], QStringLiteral("TSECONDA.Leggi: sSql: EXEC Seconda"));
        QVERIFY2(m_lines[2].startsWith(QStringLiteral("TPRIMA.Leggi: INIZIO: ") +
                                       earlier.toString(QStringLiteral("hh:mm:ss.zzz")) +
                                       QStringLiteral(", FINE: ")),
                 qPrintable(m_lines[2]));
        QVERIFY2(m_lines[2].contains(QStringLiteral("DURATA: ")), qPrintable(m_lines[2]));
    }
};

QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
