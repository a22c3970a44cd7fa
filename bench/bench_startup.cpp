// Start-up as the operator waits for it: from the application object to the logon window
// on screen, with the splash's own wait set to zero (its five seconds are deliberate).
// "cold" is the first start in the process (fonts, plugins, style sheet, database file
// opened for the first time); the benchmark loop gives the warm figure.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <MainWindow.h>
#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <SplashWindow.h>
#include <Style.h>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace qv;

namespace {

QElapsedTimer g_clock;
qint64 g_shownAt = -1;

// Notes when the logon window appears and cancels it, which ends the start-up.
class LogonWatcher : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("DO_LOGON")) {
            g_shownAt = g_clock.nsecsElapsed();
            auto *logon = static_cast<QWidget *>(watched);
            QTimer::singleShot(0, logon, [logon] { logon->close(); });
        }
        return false;
    }
};

// Program folder with its settings file and a migrated embedded database.
bool prepareProgramFolder(const QTemporaryDir &dir)
{
    QDir(dir.path()).mkpath(QStringLiteral("db"));
    SetProgramFolder(dir.path());
    const QString ini = QDir(dir.path()).filePath(QStringLiteral("QuovantaWin.INI"));
    IniWriteString(SettingsSection, QStringLiteral("DBEngine"), QStringLiteral("SQLITE"), ini);
    IniWriteString(SettingsSection,
                   QStringLiteral("ServerName"),
                   QDir(dir.path()).filePath(QStringLiteral("db")),
                   ini);
    Session prep(QStringLiteral("bench_prepare"));
    prep.configure(ConnectionSettings::fromSettings(ini, QStringLiteral("QuovantaDB")));
    try {
        server::registerProcedures();
        Session::Use use(prep);
        server::migrate(prep);
        server::upsertOperator(
            prep, QStringLiteral("BENCH"), QStringLiteral("bench1"), false, true, {502});
    } catch (const std::exception &e) {
        std::fprintf(stderr, "database preparation failed: %s\n", e.what());
        return false;
    }
    return true;
}

// One start-up: main window creation to the logon window shown; nanoseconds.
qint64 startOnce()
{
    g_shownAt = -1;
    const qint64 start = g_clock.nsecsElapsed();
    {
        Session session(QStringLiteral("DBCONMain"));
        TMAINFORM mainForm(session);
        mainForm.FormCreate({QStringLiteral("quovanta")});
    }
    return g_shownAt < 0 ? -1 : g_shownAt - start;
}

qint64 g_coldNs = 0;

void BM_StartupToLogonWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const qint64 ns = startOnce();
        if (ns < 0) {
            state.SkipWithError("the logon window never appeared");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["cold_ms"] = double(g_coldNs) / 1e6;
}
BENCHMARK(BM_StartupToLogonWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    g_clock.start();
    const qint64 beforeApp = g_clock.nsecsElapsed();
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    const qint64 appNs = g_clock.nsecsElapsed() - beforeApp;

    QTemporaryDir dir;
    if (!prepareProgramFolder(dir))
        return 1;
    TPGM_SPLASH::setCloseDelayMs(0);
    TMAINFORM::setEndApplicationHandler([](int) {});
    LogonWatcher watcher;
    app.installEventFilter(&watcher);

    const qint64 first = startOnce();
    if (first < 0)
        return 1;
    g_coldNs = appNs + first;
    std::printf("cold start (application object to logon window, splash wait excluded): %.1f ms\n",
                double(g_coldNs) / 1e6);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
