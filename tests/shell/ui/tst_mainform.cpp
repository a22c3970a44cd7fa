/*
 * Starts the TMAINFORM main window end to end and checks the parts that depend on the operator,
 * the settings and the child windows. Each start calls FormCreate with a built command line, which
 * runs the logon, and the test then inspects widgets, actions and Shell(). initTestCase sets the
 * splash close delay to zero and installs an end-application handler that records exit codes in
 * m_endCodes. init builds a fresh folder, database and session per test, and cleanup tears them
 * down after the window and the child-window factories. answerNextLogon lets a test answer a logon
 * window that opens inside a blocking call.
 */
#include "UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <DebugLog.h>
#include <FileAccess.h>
#include <LogonWindow.h>
#include <MainWindow.h>
#include <SplashWindow.h>
#include <Style.h>

using namespace qv;
using namespace qv::test;

namespace {

// Builds an argument list in the form ParseCommandLine reads: the program name first, then "-u"
// and "-pwd", each followed by its value.
QStringList commandLine(const QString &user, const QString &password)
{
    return {
        QStringLiteral("quovanta"), QStringLiteral("-u"), user, QStringLiteral("-pwd"), password};
}

// Answers the next logon window that opens with these credentials (or Cancel).
void answerNextLogon(const QString &user, const QString &password, bool cancel = false)
{
    // The timer has no parent; it deletes itself with deleteLater once it has handled a visible
    // logon window.
    auto *poll = new QTimer;
    // poll is the context object, so the lambda lives exactly as long as the timer.
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *logon = qobject_cast<TDO_LOGON *>(w);
            // Logon windows that exist but are not yet visible are passed over until a later tick.
            if (!logon || !logon->isVisible())
                continue;
            // Stopped before answering, so a second tick cannot act on the same window again.
            poll->stop();
            poll->deleteLater();
            if (cancel) {
                logon->findChild<QPushButton *>(QStringLiteral("PB_Annulla"))->click();
                return;
            }
            logon->findChild<QLineEdit *>(QStringLiteral("EF_UserId"))->setText(user);
            logon->findChild<QLineEdit *>(QStringLiteral("EF_Password"))->setText(password);
            logon->findChild<QPushButton *>(QStringLiteral("PB_Ok"))->click();
            return;
        }
    });
    // Ticks every 20 ms, which fire only while an event loop runs, such as the one a modal logon
    // window runs.
    poll->start(20);
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Session> m_session;
    // Rebuilt by start; cleanup destroys it before the session it was constructed with.
    std::unique_ptr<TMAINFORM> m_main;
    // Exit codes passed to the end-application handler; init clears them before each test.
    QList<int> m_endCodes;

    // Searches from m_main, so it can only be used after start or another line has created the
    // window.
    template<typename T>
    T *child(const char *name, std::source_location where = std::source_location::current()) const
    {
        return FindChild<T>(m_main.get(), QString::fromLatin1(name), where);
    }
    // Builds a new main window, replacing any previous one, and returns FormCreate's result, which
    // is false when startup ends early.
    bool start(const QString &user, const QString &password)
    {
        m_main = std::make_unique<TMAINFORM>(*m_session);
        return m_main->FormCreate(commandLine(user, password));
    }
    // The MNU_Info action's text is the caption showing the operator, the logon time and, for
    // administrators, the database.
    QString operatorCaption() const { return child<QAction>("MNU_Info")->text(); }
    // Returns a bare QWidget named after the form, so tests can identify the opened child by
    // objectName. The main window argument is not used.
    static QWidget *openPlainChild(QWidget *, const QString &name)
    {
        auto *w = new QWidget;
        w->setObjectName(name);
        return w;
    }

private slots:
    void initTestCase()
    {
        // A zero delay lets the splash close without waiting during startup.
        TPGM_SPLASH::setCloseDelayMs(0);
        TMAINFORM::setEndApplicationHandler([this](int code) { m_endCodes << code; });
    }
    void init()
    {
        m_endCodes.clear();
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
    }
    void cleanup()
    {
        m_main.reset();
        m_session.reset();
        // Both factories are unregistered, so a registration made by one test cannot reach the
        // next.
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormProdotti);
        TMAINFORM::unregisterChildFactory(TMAINFORM::FormClienti);
        m_folder.reset();
    }

    void emptyServerNameEnds()
    {
        // An empty ServerName makes FormCreate stop with an Info message, and the window is never
        // shown.
        m_folder->setMachine(QStringLiteral("ServerName"), QString());
        MessageRecorder messages;
        m_main = std::make_unique<TMAINFORM>(*m_session);
        QVERIFY(
            !m_main->FormCreate(commandLine(QStringLiteral("ADMIN"), QStringLiteral("admin1"))));
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Impostare correttamente nome server")});
        QCOMPARE(messages.requests.first().kind, MessageKind::Info);
        QVERIFY(!m_main->isVisible());
    }

    void badMachineFileEnds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("folder in its place") << "folder"
                                             << "Impossibile leggere";
        QTest::newRow("no permission to read") << "unreadable"
                                               << "permesso negato";
        QTest::newRow("unknown engine") << "engine"
                                        << "DBEngine";
    }
    void badMachineFileEnds()
    {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        const QString file = m_folder->machineFile();
        std::unique_ptr<FilePermissionsEnforced> enforced;
        // A directory is put at the machine file's path, so the settings cannot be read.
        if (fault == u"folder") {
            QVERIFY(QFile::remove(file));
            QVERIFY(QDir().mkpath(file));
        } else if (fault == u"unreadable") {
            // When file permissions cannot be enforced for the current user, the test is skipped
            // rather than reporting a false pass.
            enforced = std::make_unique<FilePermissionsEnforced>();
            if (!enforced->active())
                QSKIP("file permissions cannot be enforced for this user");
            // Leaves only write permission, so the owner cannot read the file.
            QVERIFY(QFile::setPermissions(file, QFile::WriteOwner));
        } else {
            m_folder->setMachine(QStringLiteral("DBEngine"), QStringLiteral("POSTGRE"));
        }
        MessageRecorder messages;
        m_main = std::make_unique<TMAINFORM>(*m_session);
        const bool started =
            m_main->FormCreate(commandLine(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        // Permissions are restored before any check, because a failing QVERIFY returns early and
        // would leave the file unreadable when the folder is removed.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(!started);
        // Each of these faults ends startup with exit code 1 and exactly one Error message.
        QCOMPARE(m_main->exitCode(), 1);
        QCOMPARE(messages.requests.size(), 1);
        QCOMPARE(messages.requests.first().kind, MessageKind::Error);
        QVERIFY2(messages.texts().first().contains(says), qPrintable(messages.texts().first()));
        QVERIFY(!m_main->isVisible());
    }

    void windowSize_data()
    {
        QTest::addColumn<QString>("fullScreen");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("NO") << "NO" << false;
        // Only "SI" maximizes the window; a missing key and "NO" both leave it normal.
        QTest::newRow("SI") << "SI" << true;
    }
    void windowSize()
    {
        QFETCH(QString, fullScreen);
        QFETCH(bool, maximized);
        if (!fullScreen.isNull())
            m_folder->setMachine(QStringLiteral("FullScreen"), fullScreen);
        QVERIFY(start(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        QCOMPARE(m_main->isMaximized(), maximized);
        QCOMPARE(m_main->windowTitle(), QStringLiteral("Quovanta V") + VersionText());
        QVERIFY(m_main->isEnabled());
        if (!maximized) {
            const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
            // The normal width is 90% of the available width, but at least 1000. For example, 1920
            // gives 1728, while 1024 gives lround(921.6) = 922, so 1000 is used.
            QCOMPARE(m_main->width(), qMax(1000, int(std::lround(work.width() * 0.9))));
        }
    }

    void operatorDependentParts_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("clienti");
        QTest::addColumn<bool>("societa");
        QTest::addColumn<bool>("administrator");

        QTest::newRow("ADMIN: everything") << "ADMIN"
                                           << "admin1" << true << true << true;
        QTest::newRow("VENDITE: 502 only") << "VENDITE"
                                           << "vend" << true << false << false;
        QTest::newRow("SOLOPREV: no permission") << "SOLOPREV"
                                                 << "prev" << false << false << false;
        QTest::newRow("SOCVIEW: 902 only") << "SOCVIEW"
                                           << "soc2" << false << true << false;
    }
    void operatorDependentParts()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, clienti);
        QFETCH(bool, societa);
        QFETCH(bool, administrator);
        MessageRecorder messages;
        QVERIFY(start(user, password));
        // Any message raised during startup is joined into the failure text.
        QVERIFY2(messages.requests.isEmpty(), qPrintable(messages.texts().join(u'|')));

        QVERIFY(!child<QWidget>("PAN_Funzioni")->isHidden());
        QVERIFY(!child<QWidget>("PAN_Separatore")->isHidden());
        QCOMPARE(!child<QToolButton>("PB_GestioneClienti")->isHidden(), clienti);
        QVERIFY(!child<QToolButton>("PB_GestioneProdotti")->isHidden());
        QVERIFY(!child<QToolButton>("PB_GestionePreventivi")->isHidden());
        QCOMPARE(!child<QToolButton>("PB_ManSocieta")->isHidden(), societa);
        QCOMPARE(!child<QWidget>("PAN_ManSocieta")->isHidden(), societa);

        const QString time = TimeText(Shell().logonServerTime);
        // The caption is " (Utente: NAME connesso alle: TIME) ", where TIME is the server logon
        // time; administrators also get the database folder and name in front.
        QString expected = QStringLiteral(" (Utente: ") + user +
                           QStringLiteral(" connesso alle: ") + time + QStringLiteral(") ");
        if (administrator)
            expected = QStringLiteral(" (ServerDB: ") + m_folder->dbFolder() +
                       QStringLiteral(" -- QuovantaDB) -- ") + expected;
        QCOMPARE(operatorCaption(), expected);
        QVERIFY(child<QAction>("MNU_Info")->isVisible());

        QCOMPARE(child<QMenu>("MNU_Admin")->menuAction()->isVisible(), administrator);
        QCOMPARE(child<QAction>("MNU_AdminDBConnected")->isVisible(), administrator);
        // The timer that refreshes the connection state runs only for administrators.
        QCOMPARE(child<QTimer>("TM_DBConnected")->isActive(), administrator);
        if (administrator) // the logon leaves the connection closed
            QCOMPARE(child<QAction>("MNU_AdminDBConnected")->text(),
                     QStringLiteral("(Disconnesso dal DB)"));
        // A first administrator logon opens the debug panel (default "SI").
        QCOMPARE(!child<QWidget>("PAN_Debug")->isHidden(), administrator);
        QCOMPARE(Shell().debugPanelHeight > 0, administrator);
        // pauseSeconds is 1 whenever FrmMain_SleepTime is not set to "NO", which is the case for
        // every row here.
        QCOMPARE(Shell().pauseSeconds, 1);

        // A debug line reaches Memo_Debug only when the debug panel is on, which happens only for
        // administrators here.
        DebugLog(QStringLiteral("riga di prova"));
        QCOMPARE(child<QPlainTextEdit>("Memo_Debug")
                     ->toPlainText()
                     .contains(QStringLiteral("riga di prova")),
                 administrator);
    }

    // The permission query failing is reported without the server's text, which can quote
    // the statement; the administrator finds it in the debug panel.
    void permissionFailureShowsNoStatementText()
    {
        {
            // The permissions table is renamed through a second connection closed at the end of
            // the block. The query at logon then fails, yet startup still succeeds.
            Session other(QStringLiteral("ui_test_rename"));
            other.configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                             QStringLiteral("QuovantaDB")));
            other.execute(QStringLiteral("ALTER TABLE Tab_OperPerm RENAME TO Tab_Altro"));
        }
        MessageRecorder messages;
        QVERIFY(start(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        QCOMPARE(messages.texts(),
                 QStringList{QString::fromUtf8("Il database ha rifiutato la richiesta (codice 1); "
                                               "il dettaglio è nel registro di debug.")});
        // With permissions unknown, the customer button stays hidden even for ADMIN.
        QVERIFY(child<QToolButton>("PB_GestioneClienti")->isHidden());
        QVERIFY(child<QPlainTextEdit>("Memo_Debug")
                    ->toPlainText()
                    .contains(QStringLiteral("Tab_OperPerm")));
    }

    void administratorMenuWritesUserSettings()
    {
        // Writing FrmMain_SleepTime = FlagNo into ADMIN's user file before startup makes the
        // window start with pauses off.
        IniWriteString(SettingsSection,
                       QStringLiteral("FrmMain_SleepTime"),
                       FlagNo,
                       m_folder->userFile(QStringLiteral("ADMIN")));
        QVERIFY(start(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        QVERIFY(!child<QAction>("MNU_SleepTime")->isChecked());
        QCOMPARE(Shell().pauseSeconds, 0);

        // The debug panel starts on for ADMIN; the menu item turns it off and writes FlagNo to the
        // user file.
        child<QAction>("MNU_DebugPgm")->trigger();
        QVERIFY(child<QWidget>("PAN_Debug")->isHidden());
        QCOMPARE(Shell().debugPanelHeight, 0);
        const QString userFile = m_folder->userFile(QStringLiteral("ADMIN"));
        QCOMPARE(IniReadString(
                     SettingsSection, QStringLiteral("FrmMain_DebugPgm"), FailExists, userFile),
                 FlagNo);
        child<QAction>("MNU_SleepTime")->trigger();
        QCOMPARE(Shell().pauseSeconds, 1);
        {
            // While this Use is in scope the session is open, and QTRY_COMPARE waits for the timer
            // to update the menu text.
            Session::Use inUse(*m_session);
            QTRY_COMPARE(child<QAction>("MNU_AdminDBConnected")->text(),
                         QStringLiteral("(Connesso al DB)"));
        }
        // Once the Use ends, the connection closes and the text returns to disconnected.
        QTRY_COMPARE(child<QAction>("MNU_AdminDBConnected")->text(),
                     QStringLiteral("(Disconnesso dal DB)"));
        QCOMPARE(IniReadString(
                     SettingsSection, QStringLiteral("FrmMain_SleepTime"), FailExists, userFile),
                 FlagYes);
    }

    void sleepTimeIsOffOnlyForNO_data()
    {
        QTest::addColumn<QString>("stored"); // null: key missing
        QTest::addColumn<bool>("pauses");
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("SI") << "SI" << true;
        // Only the exact upper-case "NO" turns pausing off; "no", "si", empty and a missing key
        // all pause for 1 second.
        QTest::newRow("NO") << "NO" << false;
        QTest::newRow("lower-case no") << "no" << true;
        QTest::newRow("lower-case si") << "si" << true;
        QTest::newRow("empty") << "" << true;
    }
    void sleepTimeIsOffOnlyForNO()
    {
        QFETCH(QString, stored);
        QFETCH(bool, pauses);
        // IniWriteString reports success, so a failed write stops the row before startup.
        if (!stored.isNull())
            QVERIFY(IniWriteString(SettingsSection,
                                   QStringLiteral("FrmMain_SleepTime"),
                                   stored,
                                   m_folder->userFile(QStringLiteral("ADMIN"))));
        QVERIFY(start(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        QCOMPARE(child<QAction>("MNU_SleepTime")->isChecked(), pauses);
        QCOMPARE(Shell().pauseSeconds, pauses ? 1 : 0);
    }

    void functionButtonOpensOneWindow()
    {
        int made = 0;
        // The factory clicks the button again while the first press is still being handled, to
        // check that this re-entry does not create a second window.
        TMAINFORM::registerChildFactory(TMAINFORM::FormProdotti, [&](QWidget *mainWindow) {
            ++made;
            // A second press while the first is still being handled is ignored.
            mainWindow->findChild<QToolButton *>(QStringLiteral("PB_GestioneProdotti"))->click();
            return openPlainChild(mainWindow, TMAINFORM::FormProdotti);
        });
        QVERIFY(start(QStringLiteral("SOLOPREV"), QStringLiteral("prev")));
        auto *button = child<QToolButton>("PB_GestioneProdotti");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(made, 1);
        QCOMPARE(m_main->openChildWindows().size(), 1);
        QCOMPARE(m_main->openChildWindows().first()->objectName(), TMAINFORM::FormProdotti);

        // After the window is minimized, another press restores the existing window instead of
        // building a new one.
        m_main->mdiArea()->subWindowList().first()->showMinimized();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(made, 1);
        QCOMPARE(m_main->openChildWindows().size(), 1);
        QVERIFY(!m_main->mdiArea()->subWindowList().first()->isMinimized());

        // A function without a window yet opens nothing.
        QTest::mouseClick(child<QToolButton>("PB_GestionePreventivi"), Qt::LeftButton);
        // PB_GestionePreventivi has no factory registered, so the count stays at 1.
        QCOMPARE(m_main->openChildWindows().size(), 1);
    }

    void relogonKeepsChildWindows()
    {
        TMAINFORM::registerChildFactory(TMAINFORM::FormClienti, [](QWidget *mainWindow) {
            return openPlainChild(mainWindow, TMAINFORM::FormClienti);
        });
        QVERIFY(start(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
        QTest::mouseClick(child<QToolButton>("PB_GestioneClienti"), Qt::LeftButton);
        QCOMPARE(m_main->openChildWindows().size(), 1);

        MessageRecorder messages;
        // The answer is armed before triggering, because the trigger blocks in the confirmation
        // and then in the logon window.
        answerNextLogon(QStringLiteral("SOLOPREV"), QStringLiteral("prev"));
        child<QAction>("MNU_Info")->trigger();
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("Vuoi ricollegarti con altro utente ?")});
        QCOMPARE(Shell().operatorName, QStringLiteral("SOLOPREV"));
        QVERIFY(operatorCaption().startsWith(QStringLiteral(" (Utente: SOLOPREV connesso alle: ")));
        QVERIFY(child<QToolButton>("PB_GestioneClienti")->isHidden());
        QVERIFY(!child<QMenu>("MNU_Admin")->menuAction()->isVisible());
        QVERIFY(child<QWidget>("PAN_Debug")->isHidden());
        QCOMPARE(Shell().debugPanelHeight, 0);
        // The open customer window survives the relogon, although SOLOPREV cannot open that
        // function.
        QCOMPARE(m_main->openChildWindows().size(), 1);
        // A successful relogon must not request the end of the program.
        QVERIFY(m_endCodes.isEmpty());
    }

    void relogonDeclinedOrCancelled()
    {
        QVERIFY(start(QStringLiteral("VENDITE"), QStringLiteral("vend")));
        MessageRecorder messages;
        // Declining the question leaves the current operator logged on.
        messages.answer = false;
        child<QAction>("MNU_Info")->trigger();
        QCOMPARE(Shell().operatorName, QStringLiteral("VENDITE"));
        QVERIFY(m_endCodes.isEmpty());

        messages.answer = true;
        // Accepting the question and then cancelling the logon window ends the program with code 0
        // through the handler.
        answerNextLogon({}, {}, true);
        child<QAction>("MNU_Info")->trigger();
        QVERIFY(m_main->endRequested());
        QCOMPARE(m_endCodes, QList<int>{0});
    }

    void closeAsksOnlyWithChildWindows()
    {
        TMAINFORM::registerChildFactory(TMAINFORM::FormProdotti, [](QWidget *mainWindow) {
            return openPlainChild(mainWindow, TMAINFORM::FormProdotti);
        });
        QVERIFY(start(QStringLiteral("VENDITE"), QStringLiteral("vend")));
        MessageRecorder messages;
        // With a child window open, closing asks for confirmation; a "no" answer keeps the window
        // open.
        messages.answer = false;
        QTest::mouseClick(child<QToolButton>("PB_GestioneProdotti"), Qt::LeftButton);
        QVERIFY(!m_main->close());
        QCOMPARE(messages.texts(),
                 QStringList{QString::fromUtf8("Una o più funzioni sono in utilizzo.\r\n\r\n"
                                               "Confermi la chiusura del programma ?")});
        QVERIFY(m_main->isVisible());

        messages.answer = true;
        // A confirmed close succeeds and leaves the session closed.
        QVERIFY(m_main->close());
        QVERIFY(!m_session->isOpen());
    }

    void closeWithoutChildrenAsksNothing()
    {
        QVERIFY(start(QStringLiteral("VENDITE"), QStringLiteral("vend")));
        MessageRecorder messages;
        QVERIFY(m_main->close());
        // Without child windows, close() succeeds without any question.
        QVERIFY(messages.requests.isEmpty());
    }

    void functionPanelShrinksAndRestores()
    {
        QVERIFY(start(QStringLiteral("VENDITE"), QStringLiteral("vend")));
        auto *panel = child<QWidget>("PAN_Funzioni");
        auto *reduce = child<QToolButton>("PB_Riduce_Funzioni");
        // The glyphs come from the shell's resources.
        QVERIFY(!child<QToolButton>("PB_GestioneProdotti")->icon().pixmap(48).isNull());
        // The panel is 130 wide; the reduce button narrows it to the button's own width and a
        // second click restores it.
        QCOMPARE(panel->maximumWidth(), 130);
        QTest::mouseClick(reduce, Qt::LeftButton);
        QCOMPARE(panel->maximumWidth(), reduce->width());
        QTest::mouseClick(reduce, Qt::LeftButton);
        QCOMPARE(panel->maximumWidth(), 130);
    }

    void commandLineParsing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("both") << QStringList{"p", "-u", "ANNA", "-pwd", "x1"} << "ANNA"
                              << "x1";
        QTest::newRow("any order") << QStringList{"p", "-pwd", "x1", "-u", "ANNA"} << "ANNA"
                                   << "x1";
        // A trailing "-u" has no value after it, so the user stays empty while "-pwd x1" is still
        // read.
        QTest::newRow("option last is ignored") << QStringList{"p", "-pwd", "x1", "-u"} << ""
                                                << "x1";
        QTest::newRow("none") << QStringList{"p"} << ""
                              << "";
    }
    void commandLineParsing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QString u, p;
        TMAINFORM::ParseCommandLine(args, &u, &p);
        QCOMPARE(u, user);
        QCOMPARE(p, password);
    }

    void splashClosesOnClickOrKey_data()
    {
        QTest::addColumn<QString>("target"); // empty: a key press
        QTest::newRow("product picture") << "IMGMain";
        QTest::newRow("second picture") << "Image1";
        QTest::newRow("panel") << "PAN_Main";
        QTest::newRow("any key") << "";
    }
    void splashClosesOnClickOrKey()
    {
        QFETCH(QString, target);
        // The long delay is set only while the splash is built, so it cannot close by itself
        // before the click; it goes back to 0 right after.
        TPGM_SPLASH::setCloseDelayMs(60000);
        QPointer<TPGM_SPLASH> splash = new TPGM_SPLASH;
        TPGM_SPLASH::setCloseDelayMs(0);
        QCOMPARE(splash->objectName(), QStringLiteral("PGM_SPLASH"));
        QCOMPARE(splash->size(), QSize(568, 577));
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->findChild<QLabel *>(QStringLiteral("SF_VersionNumber"))->text(),
                 QStringLiteral("V") + VersionText());
        QVERIFY(!splash->findChild<QLabel *>(QStringLiteral("IMGMain"))->pixmap().isNull());
        if (target.isEmpty())
            QTest::keyClick(splash.data(), Qt::Key_Space);
        else
            QTest::mouseClick(splash->findChild<QWidget *>(target), Qt::LeftButton);
        // Closing may either hide the splash or destroy it, and both are accepted.
        QTRY_VERIFY(!splash || !splash->isVisible());
        delete splash.data();
    }

    void debugLineForms()
    {
        const QDateTime start(QDate(2026, 1, 2), QTime(10, 0, 1, 5));
        const QDateTime end(QDate(2026, 1, 2), QTime(10, 1, 3, 10));
        QCOMPARE(DebugStatementLine(QStringLiteral("TPRODOTTO_LISTINO"),
                                    QStringLiteral("PrepareRecordsets"),
                                    QStringLiteral("EXEC X 'a'")),
                 QStringLiteral("TPRODOTTO_LISTINO.PrepareRecordsets: sSql: EXEC X 'a'"));
        // From 10:00:01.005 to 10:01:03.010 is 62.005 seconds, written as
        // minutes:seconds.milliseconds: 01:02.005.
        QCOMPARE(DebugTimingLine(QStringLiteral("TPRODOTTO_LISTINO"),
                                 QStringLiteral("PrepareRecordsets"),
                                 start,
                                 end),
                 QStringLiteral("TPRODOTTO_LISTINO.PrepareRecordsets: INIZIO: 10:00:01.005, "
                                "FINE: 10:01:03.010, DURATA: 01:02.005"));
    }
};

int main(int argc, char *argv[])
{
    // Widgets need a QApplication; the program style is applied once before any test runs.
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    TestMainForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainform.moc"
