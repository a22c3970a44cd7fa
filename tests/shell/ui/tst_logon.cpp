/*
 * Drives the TDO_LOGON dialog through its widgets, found by object name, and checks three
 * outcomes: what it reports through a MessageRecorder, the dialog's result, and the values it
 * leaves in Shell(). init gives each test function a fresh temporary program folder with a
 * prepared database and an unopened Session, and cleanup releases them in reverse order.
 * Data-driven tests pair a _data function that declares columns and rows with the function of the
 * same name that fetches them. Some tests first change the database or the machine settings,
 * through a second Session or the folder, before the dialog is built.
 */
#include "UiFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <LogonWindow.h>
#include <Style.h>

using namespace qv;
using namespace qv::test;

class TestLogon : public QObject
{
    Q_OBJECT

private:
    // Replaced by init for every test function, so settings and database changes made by one test
    // start over in the next.
    std::unique_ptr<TempProgramFolder> m_folder;
    // The dialog is built on this session; several tests check that it is left closed once the
    // logon has finished.
    std::unique_ptr<Session> m_session;

    // Forwards the caller's source location to FindChild. The location is captured as a default
    // argument at each call site.
    template<typename T>
    static T *child(QWidget *w,
                    const char *name,
                    std::source_location where = std::source_location::current())
    {
        return FindChild<T>(w, QString::fromLatin1(name), where);
    }
    // Sets both fields directly instead of simulating key presses; checkCredentials and
    // passwordChange type with keyClicks where per-key input matters.
    static void fill(TDO_LOGON &logon, const QString &user, const QString &password)
    {
        child<QLineEdit>(&logon, "EF_UserId")->setText(user);
        child<QLineEdit>(&logon, "EF_Password")->setText(password);
    }

private slots:
    // If prepareDatabase fails, QVERIFY returns from init before the session is made, and QtTest
    // then skips the test function.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        QVERIFY(m_folder->prepareDatabase());
        m_session = std::make_unique<Session>(QStringLiteral("DBCONMain"));
    }
    // Releases the session before the folder, the reverse of the order init built them in.
    void cleanup()
    {
        m_session.reset();
        m_folder.reset();
    }

    void checkCredentials_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message"); // empty: logon succeeds
        // Expected value of Shell().administrator after a successful logon; it is ignored on
        // refused rows.
        QTest::addColumn<bool>("administrator");

        QTest::newRow("administrator") << "ADMIN"
                                       << "admin1"
                                       << "" << true;
        QTest::newRow("name typed in lower case") << "vendite"
                                                  << "vend"
                                                  << "" << false;
        // The password, unlike the name, is compared with its case, so the upper-cased form of the
        // right password is refused.
        QTest::newRow("password differs in case") << "ADMIN"
                                                  << "ADMIN1"
                                                  << "Utente o password errati." << false;
        QTest::newRow("unknown operator") << "NESSUNO"
                                          << "x"
                                          << "Utente o password errati." << false;
        QTest::newRow("empty password") << "ADMIN"
                                        << ""
                                        << "Utente o password errati." << false;
        // An inactive operator gets its own message even when the password is right, not the
        // generic wrong-credentials one.
        QTest::newRow("inactive operator, right password")
            << "EXOP"
            << "exop" << QString::fromUtf8("\"EXOP\" non è più attivo.") << false;
    }
    void checkCredentials()
    {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(bool, administrator);
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        // The name is typed key by key so that any per-key handling of the field runs; the
        // password is set directly.
        QTest::keyClicks(child<QLineEdit>(&logon, "EF_UserId"), typed);
        child<QLineEdit>(&logon, "EF_Password")->setText(password);
        // The click runs the logon synchronously without the dialog ever being shown, so result()
        // can be read straight after it.
        QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);

        if (message.isEmpty()) {
            QVERIFY2(messages.requests.isEmpty(), qPrintable(messages.texts().join(u'|')));
            QCOMPARE(logon.result(), int(QDialog::Accepted));
            // Expected name is the typed text upper-cased; it also selects the per-user settings
            // file checked below.
            const QString name = typed.toUpper();
            QCOMPARE(Shell().operatorName, name);
            QCOMPARE(Shell().administrator, administrator);
            QVERIFY(!Shell().operatorId.isEmpty());
            QCOMPARE(Shell().databaseName, QStringLiteral("QuovantaDB"));
            QVERIFY(Shell().logonServerTime.isValid());
            // The user settings file must be the one the folder assigns to the upper-cased
            // operator name.
            QCOMPARE(Shell().userSettingsFile, m_folder->userFile(name));
        } else {
            QCOMPARE(messages.texts(), QStringList{message});
            QCOMPARE(messages.requests.first().kind, MessageKind::Error);
            // A refused logon neither accepts nor rejects the dialog, so result() stays at its
            // initial 0 and no operator is recorded.
            QCOMPARE(logon.result(), 0);
            QVERIFY(Shell().operatorName.isEmpty());
        }
        // Statements reopen the connection on demand; the logon leaves it closed.
        QVERIFY(!m_session->isOpen());
    }

    // The logon shows the program's own refusals; what a server says about a statement
    // (which can quote the statement and its values) only reaches the debug log.
    void failuresShowNoStatementText_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("tableMissing");
        QTest::addColumn<QString>("message");

        // Every row in this table shares the ERR.A02 header followed by a newline; only the
        // explanation after it varies.
        const QString a02 = QStringLiteral("Utente Errato (ERR.A02): \n");
        // A trailing U+0000 in the name is refused as a control character, with a message that
        // names the field rather than quoting it.
        QTest::newRow("name with U+0000")
            << QStringLiteral("ADMIN") + QChar(0) << "admin1" << false
            << a02 + QString::fromUtf8("Il nome dell'operatore contiene caratteri di controllo, "
                                       "che non sono ammessi.");
        QTest::newRow("password with a tab")
            << "ADMIN"
            << "admin\t1" << false
            << a02 + QString::fromUtf8("La password contiene caratteri di controllo, che non "
                                       "sono ammessi.");
        // Only this row renames the operators table, so the statement fails at the server and the
        // message carries just the error code.
        QTest::newRow("statement refused by the server")
            << "ADMIN"
            << "admin1" << true
            << a02 + QString::fromUtf8("Il database ha rifiutato la richiesta (codice 1); il "
                                       "dettaglio è nel registro di debug.");
    }
    void failuresShowNoStatementText()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, tableMissing);
        QFETCH(QString, message);
        // A second Session under its own connection name applies the rename and goes out of scope
        // at the end of the block. The dialog's own session is still unopened at that point.
        if (tableMissing) {
            Session other(QStringLiteral("ui_test_rename"));
            other.configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                             QStringLiteral("QuovantaDB")));
            other.execute(QStringLiteral("ALTER TABLE Tab_Operatori RENAME TO Tab_Altro"));
        }
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        fill(logon, user, password);
        QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(logon.result(), 0);
        // The connection is closed after a refusal as well as after success.
        QVERIFY(!m_session->isOpen());
    }

    // Points ServerName at a folder under the temporary path that is never created, so opening the
    // database fails.
    void unreachableDatabaseShowsA01()
    {
        m_folder->setMachine(QStringLiteral("ServerName"),
                             QDir(m_folder->path()).filePath(QStringLiteral("missing/folder")));
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        fill(logon, QStringLiteral("ADMIN"), QStringLiteral("admin1"));
        QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);
        // Only the ERR.A01 prefix is compared; the rest of the text comes from the failed
        // connection attempt.
        QCOMPARE(messages.requests.size(), 1);
        QVERIFY2(messages.requests.first().text.startsWith(
                     QStringLiteral("Errore connessione al database (ERR.A01): \n")),
                 qPrintable(messages.requests.first().text));
        QCOMPARE(logon.result(), 0);
    }

    // The inner block ensures the second session is destroyed, and its connection released, before
    // the dialog connects.
    void newerDatabaseIsRefused()
    {
        {
            Session newer(QStringLiteral("ui_test_newer"));
            newer.configure(ConnectionSettings::fromSettings(m_folder->machineFile(),
                                                             QStringLiteral("QuovantaDB")));
            // Records a schema version one above the program's own; for example, if
            // currentSchemaVersion() returned 7 the row would say 8. The logon must then refuse
            // the database.
            newer.execute(
                QStringLiteral("INSERT INTO qv_schema_version (nuVersione, txDescrizione, "
                               "dtApplicata) VALUES (?, ?, ?)"),
                {server::currentSchemaVersion() + 1,
                 QStringLiteral("futura"),
                 QDateTime::currentDateTime()});
        }
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        fill(logon, QStringLiteral("ADMIN"), QStringLiteral("admin1"));
        QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);
        QCOMPARE(messages.requests.size(), 1);
        const QString text = messages.requests.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("Errore connessione al database (ERR.A01): \n")) &&
                     text.contains(QString::fromUtf8("versione più recente")),
                 qPrintable(text));
        QCOMPARE(logon.result(), 0);
    }

    // Start with credentials logs on without showing the window. The lower-case "admin" is
    // accepted and stored as "ADMIN".
    void commandLineLogonSkipsTheWindow()
    {
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        QCOMPARE(logon.Start(QStringLiteral("admin"), QStringLiteral("admin1")),
                 int(QDialog::Accepted));
        QVERIFY(!logon.wasShown());
        QVERIFY(messages.requests.isEmpty());
        QCOMPARE(Shell().operatorName, QStringLiteral("ADMIN"));
    }

    void commandLineWrongPasswordShowsMessageThenWindow()
    {
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        bool shownAtMessage = true;
        // Records whether the window was already shown when the error message was raised.
        messages.onMessage = [&](const MessageRequest &) {
            shownAtMessage = logon.wasShown();
        };
        bool shownLater = false;
        // Start blocks while the window runs modally, so a 20 ms timer checks for it from inside
        // that event loop and rejects it once it is visible.
        QTimer probe;
        // logon is the context object, so the connection ends if the dialog is destroyed first.
        connect(&probe, &QTimer::timeout, &logon, [&] {
            if (logon.isVisible()) {
                shownLater = true;
                // The window reopens with the name from the command line already filled in.
                QCOMPARE(child<QLineEdit>(&logon, "EF_UserId")->text(), QStringLiteral("ADMIN"));
                logon.reject();
            }
        });
        probe.start(20);
        // The rejection made by the probe is what Start returns.
        QCOMPARE(logon.Start(QStringLiteral("ADMIN"), QStringLiteral("wrong")),
                 int(QDialog::Rejected));
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("Utente o password errati.")});
        QVERIFY(!shownAtMessage);
        QVERIFY(shownLater);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("typedNew");
        QTest::addColumn<QString>("typedRepeat");
        QTest::addColumn<QString>("message");
        // Used after each row to check through the database which password now works for ADMIN.
        QTest::addColumn<QString>("passwordAfter"); // what now logs on

        // Four characters is the shortest password accepted, so three is refused and the old
        // password stays.
        QTest::newRow("three characters refused")
            << "abc"
            << "abc"
            << "Attenzione !!! La password deve essere almeno lunga 4 caratteri."
            << "admin1";
        QTest::newRow("repeat differs") << "abcd"
                                        << "abce"
                                        << "Attenzione !!! Le password digitate non sono uguali."
                                        << "admin1";
        QTest::newRow("four characters accepted") << "abcd"
                                                  << "abcd"
                                                  << ""
                                                  << "abcd";
        // The new password is saved in lower case, and EF_Password is refilled with that form.
        QTest::newRow("typed in upper case, stored lower") << "NUOVA1"
                                                           << "NUOVA1"
                                                           << ""
                                                           << "nuova1";
        // Re-entering the current password closes the panel without a message, and the old
        // password still works.
        QTest::newRow("same password changes nothing") << "admin1"
                                                       << "admin1"
                                                       << ""
                                                       << "admin1";
    }
    void passwordChange()
    {
        QFETCH(QString, typedNew);
        QFETCH(QString, typedRepeat);
        QFETCH(QString, message);
        QFETCH(QString, passwordAfter);
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        // The current credentials must be in the fields before the change panel is opened.
        fill(logon, QStringLiteral("ADMIN"), QStringLiteral("admin1"));
        auto *panel = child<QGroupBox>(&logon, "PAN_CambioPWD");
        QVERIFY(panel->isHidden());
        // Opening the change panel must not raise a message. It disables the user field and
        // PAN_Selezioni so the operator cannot be switched mid-change.
        QTest::mouseClick(child<QPushButton>(&logon, "PB_CambiaPWD"), Qt::LeftButton);
        QVERIFY(messages.requests.isEmpty());
        QVERIFY(!panel->isHidden());
        QVERIFY(!child<QLineEdit>(&logon, "EF_UserId")->isEnabled());
        QVERIFY(!child<QWidget>(&logon, "PAN_Selezioni")->isEnabled());

        QTest::keyClicks(child<QLineEdit>(&logon, "EF_NewPWD"), typedNew);
        QTest::keyClicks(child<QLineEdit>(&logon, "EF_RipetiPWD"), typedRepeat);
        // Confirming the change either closes the panel and re-enables the selections, or leaves
        // the panel open with a warning.
        QTest::mouseClick(child<QPushButton>(&logon, "PB_OkCambio"), Qt::LeftButton);

        if (message.isEmpty()) {
            QVERIFY2(messages.requests.isEmpty(), qPrintable(messages.texts().join(u'|')));
            QVERIFY(panel->isHidden());
            QVERIFY(child<QWidget>(&logon, "PAN_Selezioni")->isEnabled());
            QCOMPARE(child<QLineEdit>(&logon, "EF_Password")->text(), passwordAfter);
        } else {
            QCOMPARE(messages.texts(), QStringList{message});
            QVERIFY(!panel->isHidden());
        }
        // credentialsWork checks the database directly, independent of the dialog's state.
        QVERIFY(m_folder->credentialsWork(QStringLiteral("ADMIN"), passwordAfter));
        // The old password is checked only when the row expects it to have been replaced.
        if (passwordAfter != QLatin1String("admin1"))
            QVERIFY(!m_folder->credentialsWork(QStringLiteral("ADMIN"), QStringLiteral("admin1")));
    }

    void databaseChoice_data()
    {
        // Text stored under FrmLogon_IndexDB; a null string means the key is not written at all.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("index");
        QTest::newRow("missing") << QString() << 0;
        QTest::newRow("second item") << "1" << 1;
        // Only a number naming an existing item is used: with two items, "2", "-1", "uno" and ""
        // all fall back to item 0.
        QTest::newRow("beyond the list") << "2" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("not a number") << "uno" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void databaseChoice()
    {
        QFETCH(QString, stored);
        QFETCH(int, index);
        // isNull, not isEmpty, keeps the "empty" row writing an empty value while the "missing"
        // row writes nothing.
        if (!stored.isNull())
            m_folder->setMachine(QStringLiteral("FrmLogon_IndexDB"), stored);
        // Set before the dialog is built, because the combo box and auto-logon button are checked
        // right after construction.
        Shell().developerMode = true;
        TDO_LOGON logon(*m_session);
        auto *list = child<QComboBox>(&logon, "CB_SceltaDB");
        QVERIFY(!list->isHidden());
        QVERIFY(!child<QPushButton>(&logon, "PB_AutoLogon")->isHidden());
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("QuovantaDB_DEV"));
        QCOMPARE(list->currentIndex(), index);
    }

    void developerControlsHiddenOtherwise()
    {
        TDO_LOGON logon(*m_session);
        // Without developerMode being set here, both developer controls are expected to stay
        // hidden.
        QVERIFY(child<QComboBox>(&logon, "CB_SceltaDB")->isHidden());
        QVERIFY(child<QPushButton>(&logon, "PB_AutoLogon")->isHidden());
    }

    void chosenDatabaseIsCreatedAndRemembered()
    {
        Shell().developerMode = true;
        MessageRecorder messages;
        {
            // The development database does not exist yet: it is created empty and migrated,
            // so nobody can log on to it.
            TDO_LOGON logon(*m_session);
            // Item 0 is the development database; selecting it creates the file, which holds no
            // operators, so the logon is refused.
            child<QComboBox>(&logon, "CB_SceltaDB")->setCurrentIndex(0);
            fill(logon, QStringLiteral("ADMIN"), QStringLiteral("admin1"));
            QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);
            QCOMPARE(messages.texts(), QStringList{QStringLiteral("Utente o password errati.")});
            QVERIFY(QFile::exists(
                QDir(m_folder->dbFolder()).filePath(QStringLiteral("QuovantaDB_DEV.sqlite"))));
            // After a refused logon the choice is not saved, so reading the key returns the
            // FailExists marker.
            QCOMPARE(m_folder->machine(QStringLiteral("FrmLogon_IndexDB")), FailExists);
        }
        TDO_LOGON logon(*m_session);
        child<QComboBox>(&logon, "CB_SceltaDB")->setCurrentIndex(1);
        fill(logon, QStringLiteral("ADMIN"), QStringLiteral("admin1"));
        QTest::mouseClick(child<QPushButton>(&logon, "PB_Ok"), Qt::LeftButton);
        QCOMPARE(logon.result(), int(QDialog::Accepted));
        QCOMPARE(Shell().databaseName, QStringLiteral("QuovantaDB"));
        // After a successful logon the chosen index is written to the machine settings as "1".
        QCOMPARE(m_folder->machine(QStringLiteral("FrmLogon_IndexDB")), QStringLiteral("1"));
    }

    void developerAutoLogon()
    {
        Shell().developerMode = true;
        // Auto-logon needs the second database selected and a development password in the machine
        // settings; clicking the button then logs on as DEVOPR without typing.
        m_folder->setMachine(QStringLiteral("FrmLogon_IndexDB"), QStringLiteral("1"));
        m_folder->setMachine(SettingsKey::DevAutoLogonPassword, QStringLiteral("devsecret"));
        MessageRecorder messages;
        TDO_LOGON logon(*m_session);
        QTest::mouseClick(child<QPushButton>(&logon, "PB_AutoLogon"), Qt::LeftButton);
        QVERIFY2(messages.requests.isEmpty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(logon.result(), int(QDialog::Accepted));
        QCOMPARE(Shell().developerUser, QStringLiteral("DEVOPR"));
        QCOMPARE(Shell().operatorName, QStringLiteral("DEVOPR"));
    }

    void showPasswordResetsAfterTwoSeconds()
    {
        TDO_LOGON logon(*m_session);
        auto *password = child<QLineEdit>(&logon, "EF_Password");
        auto *toggle = child<QCheckBox>(&logon, "TS_Password");
        password->setText(QStringLiteral("segreto"));
        QCOMPARE(toggle->text(), QStringLiteral("Mostra password (2 secondi)"));
        // Clicking shows the text in clear and makes the field read-only, so it cannot be edited
        // while visible.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        QVERIFY(password->isReadOnly());
        QCOMPARE(toggle->text(), QStringLiteral("Nascondi password"));
        // Waits up to 6000 ms for a reset announced as 2 seconds, which leaves room on a slow
        // machine.
        QTRY_COMPARE_WITH_TIMEOUT(password->echoMode(), QLineEdit::Password, 6000);
        QVERIFY(!toggle->isChecked());
        QVERIFY(!password->isReadOnly());
        QCOMPARE(toggle->text(), QStringLiteral("Mostra password (2 secondi)"));
        // Hiding the password again leaves the text unchanged.
        QCOMPARE(password->text(), QStringLiteral("segreto"));
    }

    void showPasswordSwitchedOffByHand()
    {
        TDO_LOGON logon(*m_session);
        auto *password = child<QLineEdit>(&logon, "EF_Password");
        auto *toggle = child<QCheckBox>(&logon, "TS_Password");
        QTest::mouseClick(toggle, Qt::LeftButton);
        // The second click switches the display off before the timer fires, and the hidden,
        // editable state returns at once.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->isReadOnly());
    }
};

int main(int argc, char *argv[])
{
    // Widgets need a QApplication; the program style is applied once before any test runs.
    QApplication app(argc, argv);
    ApplyApplicationStyle(app);
    TestLogon test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logon.moc"
