/*
 * Builds and runs the operator logon dialog. The constructor lays out the name and password
 * fields, a database list and an auto-logon button that only developers see, and a password-change
 * panel that floats over the window outside the layout. Ok, Cambio Password and auto-logon all go
 * through ConnectAndCheck, which reconfigures the shared Session, migrates the database, checks
 * the operator and fills the shell state; only Ok and auto-logon then end the dialog with
 * Accepted. The change panel disables the main controls while it is shown, and Escape closes it
 * through reject. Showing the password in clear posts an asynchronous command whose handler
 * unchecks the box again.
 */
#include "LogonWindow.h"

#include "Messages.h"
#include "Style.h"
#include "WindowRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include <AsyncCommand.h>
#include <DbError.h>
#include <DebugLog.h>
#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <ShellState.h>

namespace qv {

namespace {

// Fallbacks for the developer auto-logon: the user when the shell state has none, the password
// when the machine settings file has no auto-logon key.
const QString DefaultDevUser = QStringLiteral("DEVOPR");
const QString DefaultDevPassword = QStringLiteral("plok73");

// Masked line edit, used for the logon password and for both fields of the change panel.
QLineEdit *passwordEdit(const QString &name, QWidget *parent)
{
    auto *edit = NamedControl<QLineEdit>(name, parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Buttons are not auto-default, so Enter goes only to the button marked default;
// setChangePanelShown moves that mark between PB_Ok and PB_OkCambio.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = NamedControl<QPushButton>(name, text, parent);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TDO_LOGON::TDO_LOGON(Session &session, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_session(session)
{
    setObjectName(QStringLiteral("DO_LOGON"));
    InitShellResources();
    setWindowTitle(QStringLiteral("Inserisci le credenziali"));
    setModal(true);
    ApplyFormatSettings();
    // Read once here; it decides whether the database list and auto-logon button are visible,
    // which name databaseName returns, and whether the chosen index is stored after a logon.
    m_developer = Shell().developerMode;

    PAN_Image = new QLabel(this);
    PAN_Image->setObjectName(QStringLiteral("PAN_Image"));
    PAN_Image->setPixmap(QPixmap(QStringLiteral(":/shell/images/logon.png")));
    PAN_Image->setAlignment(Qt::AlignCenter);
    PAN_Image->setMinimumWidth(130);

    m_userLabel = new QLabel(QStringLiteral("Utente "), this);
    EF_UserId = new QLineEdit(this);
    EF_UserId->setObjectName(QStringLiteral("EF_UserId"));
    // The user field's validator is built with true and the new-password validators with false;
    // userName upper-cases the text regardless.
    EF_UserId->setValidator(new CaseValidator(true, EF_UserId));
    m_userLabel->setBuddy(EF_UserId);

    m_passwordLabel = new QLabel(QStringLiteral("Password "), this);
    EF_Password = passwordEdit(QStringLiteral("EF_Password"), this);
    m_passwordLabel->setBuddy(EF_Password);

    TS_Password = new QCheckBox(QStringLiteral("Mostra password (2 secondi)"), this);
    TS_Password->setObjectName(QStringLiteral("TS_Password"));

    CB_SceltaDB = new QComboBox(this);
    CB_SceltaDB->setObjectName(QStringLiteral("CB_SceltaDB"));
    // Items follow DatabaseNames, so a stored index picks the same name only while that list keeps
    // its order.
    CB_SceltaDB->addItems(DatabaseNames);

    PB_AutoLogon = button(QStringLiteral("PB_AutoLogon"), QStringLiteral("Login"), this);
    PB_AutoLogon->setStyleSheet(QStringLiteral("color: red; border-color: red;"));

    auto *fields = new QGridLayout;
    fields->addWidget(m_userLabel, 0, 0);
    fields->addWidget(EF_UserId, 0, 1);
    fields->addWidget(m_passwordLabel, 1, 0);
    fields->addWidget(EF_Password, 1, 1);
    fields->addWidget(TS_Password, 2, 1);
    fields->addWidget(CB_SceltaDB, 3, 1);
    fields->addWidget(PB_AutoLogon, 4, 1, Qt::AlignLeft);
    fields->setRowStretch(5, 1);

    auto *top = new QHBoxLayout;
    top->addWidget(PAN_Image);
    top->addLayout(fields, 1);

    PAN_Selezioni = new QFrame(this);
    PAN_Selezioni->setObjectName(QStringLiteral("PAN_Selezioni"));
    PB_CambiaPWD =
        button(QStringLiteral("PB_CambiaPWD"), QStringLiteral("Cambio Password"), PAN_Selezioni);
    PB_Ok = button(QStringLiteral("PB_Ok"), QStringLiteral("Ok"), PAN_Selezioni);
    PB_Annulla = button(QStringLiteral("PB_Annulla"), QStringLiteral("Annulla"), PAN_Selezioni);
    PB_Ok->setDefault(true);
    auto *bottom = new QHBoxLayout(PAN_Selezioni);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(PB_CambiaPWD);
    bottom->addStretch(1);
    bottom->addWidget(PB_Ok);
    bottom->addWidget(PB_Annulla);

    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addWidget(PAN_Selezioni);

    // The password panel lies over the window, outside the layout.
    PAN_CambioPWD = new QGroupBox(QStringLiteral(" Cambio Password"), this);
    PAN_CambioPWD->setObjectName(QStringLiteral("PAN_CambioPWD"));
    // The filled background lets the panel cover the controls it lies over.
    PAN_CambioPWD->setAutoFillBackground(true);
    EF_NewPWD = passwordEdit(QStringLiteral("EF_NewPWD"), PAN_CambioPWD);
    EF_RipetiPWD = passwordEdit(QStringLiteral("EF_RipetiPWD"), PAN_CambioPWD);
    EF_NewPWD->setValidator(new CaseValidator(false, EF_NewPWD));
    EF_RipetiPWD->setValidator(new CaseValidator(false, EF_RipetiPWD));
    PB_OkCambio = button(QStringLiteral("PB_OkCambio"), QStringLiteral("Ok"), PAN_CambioPWD);
    PB_AnnullaCambio =
        button(QStringLiteral("PB_AnnullaCambio"), QStringLiteral("Annulla"), PAN_CambioPWD);
    auto *change = new QGridLayout(PAN_CambioPWD);
    change->addWidget(new QLabel(QStringLiteral("Nuova "), PAN_CambioPWD), 0, 0);
    change->addWidget(EF_NewPWD, 0, 1, 1, 2);
    change->addWidget(new QLabel(QStringLiteral("Ripeti "), PAN_CambioPWD), 1, 0);
    change->addWidget(EF_RipetiPWD, 1, 1, 1, 2);
    change->addWidget(PB_OkCambio, 2, 1);
    change->addWidget(PB_AnnullaCambio, 2, 2);
    // Fixed size, because no layout places the panel; centerPasswordPanel positions it here and on
    // every resize.
    PAN_CambioPWD->resize(320, 150);
    PAN_CambioPWD->hide();

    connect(PB_Ok, &QPushButton::clicked, this, &TDO_LOGON::PB_OkClick);
    connect(PB_Annulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(PB_CambiaPWD, &QPushButton::clicked, this, &TDO_LOGON::PB_CambiaPWDClick);
    connect(PB_OkCambio, &QPushButton::clicked, this, &TDO_LOGON::PB_OkCambioClick);
    connect(PB_AnnullaCambio, &QPushButton::clicked, this, &TDO_LOGON::PB_AnnullaCambioClick);
    connect(PB_AutoLogon, &QPushButton::clicked, this, &TDO_LOGON::PB_AutoLogonClick);
    connect(TS_Password, &QCheckBox::toggled, this, &TDO_LOGON::TS_PasswordClick);

    PB_AutoLogon->setVisible(m_developer);
    CB_SceltaDB->setVisible(m_developer);
    if (m_developer) {
        const QString stored = IniReadString(SettingsSection,
                                             SettingsKey::FrmLogon_IndexDB,
                                             FailExists,
                                             Shell().machineSettingsFile);
        int index = 0;
        // The stored index is used only if it reads as an integer inside the list's range; a
        // missing key (FailExists), blank text or non-numeric text selects 0. With two items, a
        // stored 1 selects the second name and a stored 2 falls back to 0.
        if (stored != FailExists && !stored.trimmed().isEmpty() && IsIntegerText(stored)) {
            const int value = stored.trimmed().toInt();
            if (value >= 0 && value < CB_SceltaDB->count())
                index = value;
        }
        CB_SceltaDB->setCurrentIndex(index);
    }

    resize(480, 270);
    // Centered once after the first resize; resizeEvent keeps it centered after that.
    centerPasswordPanel();
}

TDO_LOGON::~TDO_LOGON() = default;

int TDO_LOGON::Start(const QString &commandLineUser, const QString &commandLinePassword)
{
    // On success PB_OkClick ends the dialog with done(Accepted), so result() tells whether the
    // command-line try worked. On failure, failed() has set the result to 0, and exec() shows the
    // window with the name and password still filled in.
    if (!commandLineUser.isEmpty()) {
        EF_UserId->setText(commandLineUser.toUpper());
        EF_Password->setText(commandLinePassword);
        PB_OkClick();
        if (result() == QDialog::Accepted)
            return QDialog::Accepted;
    }
    return exec();
}

void TDO_LOGON::reject()
{
    // Escape while the password panel is open leaves only the panel.
    if (PAN_CambioPWD->isVisible()) {
        PB_AnnullaCambioClick();
        return;
    }
    QDialog::reject();
}

void TDO_LOGON::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Set here, so wasShown stays false for a logon finished from the command line. Focus goes to
    // the first empty field, or to Ok when both fields are filled.
    m_wasShown = true;
    if (EF_UserId->text().isEmpty())
        FocusControl(EF_UserId);
    else if (EF_Password->text().isEmpty())
        FocusControl(EF_Password);
    else
        FocusControl(PB_Ok);
}

void TDO_LOGON::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    centerPasswordPanel();
}

void TDO_LOGON::centerPasswordPanel()
{
    CenterPanel(PAN_CambioPWD, this, 0);
}

QString TDO_LOGON::databaseName() const
{
    // Outside developer mode the list is hidden, and the main database is used whatever the list
    // shows.
    return m_developer ? CB_SceltaDB->currentText() : MainDatabaseName;
}

QString TDO_LOGON::userName() const
{
    return EF_UserId->text().toUpper();
}

void TDO_LOGON::failed()
{
    // Resets the result to 0 (Rejected) so Start sees a failed try, then puts focus back on the
    // user name.
    setResult(0);
    FocusControl(EF_UserId);
}

bool TDO_LOGON::ConnectAndCheck()
{
    // Works in three stages: connect and migrate, where a DbError fails the logon; refresh
    // statistics, where an error is only logged; check the operator. Every failing path closes the
    // session and calls failed(). Success leaves the session closed, with on-demand reconnection
    // switched on.
    const QString dbName = databaseName();
    const QString user = userName();
    Session &session = m_session;

    Progress::ShowWait();
    try {
        // Closed first, so a second try, or a try with another database selected, configures the
        // connection afresh.
        session.close();
        session.configure(ConnectionSettings::fromSettings(Shell().machineSettingsFile, dbName));
        session.open();
        // A new embedded database starts empty and an older one is brought up to date; a
        // database of a newer program is refused here with its own explanation.
        server::migrate(session);
    } catch (const DbError &e) {
        session.close();
        ShowDbError(QStringLiteral("Errore connessione al database"),
                    QStringLiteral("A01"),
                    e,
                    DbErrorForm::Inline);
        failed();
        return false;
    }
    try {
        server::keepStatisticsCurrent(session);
    } catch (const DbError &e) {
        // Searches may be slower with old figures; that is no reason to refuse the logon.
        DebugLog(QStringLiteral("Statistiche del database non aggiornate: %1").arg(e.message()));
    }

    try {
        Session::Use inUse(session);
        const server::LogonResult logon = server::checkOperator(session, user, EF_Password->text());
        if (logon.outcome == server::LogonOutcome::WrongCredentials) {
            // The wait indicator is hidden before the wrong-credentials and inactive messages, and
            // at the end on success.
            Progress::Hide();
            ShowErrorMessage(QStringLiteral("Utente o password errati."));
            session.close();
            failed();
            return false;
        }
        // A developer keeps the administrator rights of an earlier logon.
        Shell().administrator = logon.op.administrator || (m_developer && Shell().administrator);
        // The id is written even for an inactive operator; the name, database, server time and
        // settings file are written only once the operator is known to be active.
        Shell().operatorId = logon.op.id;
        if (logon.outcome == server::LogonOutcome::Inactive) {
            Progress::Hide();
            ShowErrorMessage(u'"' + user + QStringLiteral("\" non è più attivo."));
            session.close();
            failed();
            return false;
        }
        Shell().operatorName = user;
        Shell().databaseName = dbName;
        Shell().logonServerTime = session.ReadServerTime();
        // A settings file per operator in the program folder; the main window reads the quotes
        // folder and the debug and pause flags from it.
        Shell().userSettingsFile = ProgramFolder() + OperatorSettingsFileName(user);
        session.setOperatorName(user);
    } catch (const DbError &e) {
        session.close();
        ShowDbError(QStringLiteral("Utente Errato"), QStringLiteral("A02"), e, DbErrorForm::Inline);
        failed();
        return false;
    }
    // Statements reopen the connection on demand from here on.
    session.setKeepConnection(false);
    session.close();
    Progress::Hide();
    return true;
}

void TDO_LOGON::PB_OkClick()
{
    if (!ConnectAndCheck())
        return;
    // The database index is saved only after a successful check, so a failed logon leaves the
    // stored choice unchanged.
    if (m_developer)
        IniWriteString(SettingsSection,
                       SettingsKey::FrmLogon_IndexDB,
                       QString::number(CB_SceltaDB->currentIndex()),
                       Shell().machineSettingsFile);
    done(QDialog::Accepted);
}

void TDO_LOGON::setChangePanelShown(bool shown)
{
    // While the panel is shown, the selection buttons and the name and password fields are
    // disabled, so the checked credentials cannot change under it. raise() keeps the panel, which
    // is outside the layout, above its siblings.
    PAN_Selezioni->setEnabled(!shown);
    EF_UserId->setEnabled(!shown);
    EF_Password->setEnabled(!shown);
    PAN_CambioPWD->setVisible(shown);
    if (shown)
        PAN_CambioPWD->raise();
    PB_Ok->setDefault(!shown);
    PB_OkCambio->setDefault(shown);
}

void TDO_LOGON::PB_CambiaPWDClick()
{
    // The current credentials must pass ConnectAndCheck before the panel opens; this fills the
    // shell state as a logon does, but the dialog stays open.
    if (!ConnectAndCheck())
        return;
    EF_NewPWD->clear();
    EF_RipetiPWD->clear();
    setChangePanelShown(true);
    FocusControl(EF_NewPWD);
}

void TDO_LOGON::PB_OkCambioClick()
{
    const QString newPassword = EF_NewPWD->text();
    // At least 4 characters: "abc" is refused before the repeat field is compared.
    if (newPassword.length() < 4) {
        ShowErrorMessage(
            QStringLiteral("Attenzione !!! La password deve essere almeno lunga 4 caratteri."));
        FocusControl(EF_NewPWD);
        return;
    }
    if (newPassword != EF_RipetiPWD->text()) {
        ShowErrorMessage(QStringLiteral("Attenzione !!! Le password digitate non sono uguali."));
        FocusControl(EF_NewPWD);
        return;
    }
    const QString current = EF_Password->text();
    // The comparison ignores case. A new password equal to the current one, or differing from it
    // only in letter case, skips the server call and just closes the panel.
    if (newPassword.toUpper() != current.toUpper()) {
        Session &session = m_session;
        try {
            // changePassword returns false when the name and current password are not accepted;
            // the session is closed in both outcomes.
            const bool changed = server::changePassword(session, userName(), current, newPassword);
            session.close();
            if (!changed) {
                ShowErrorMessage(QStringLiteral("Utente o password errati."));
                FocusControl(EF_NewPWD);
                return;
            }
        } catch (const DbError &e) {
            session.close();
            ShowDbError(
                QStringLiteral("Utente Errato"), QStringLiteral("A02"), e, DbErrorForm::Inline);
            FocusControl(EF_NewPWD);
            return;
        }
    }
    // The new password replaces the one in the logon field, so a following Ok logs on with it.
    EF_Password->setText(newPassword);
    PB_AnnullaCambioClick();
}

void TDO_LOGON::PB_AnnullaCambioClick()
{
    EF_NewPWD->clear();
    EF_RipetiPWD->clear();
    setChangePanelShown(false);
    FocusControl(EF_Password);
}

void TDO_LOGON::PB_AutoLogonClick()
{
    // Fills in the developer user, with a default if there is none, and the password from the
    // machine settings file, then logs on as Ok would.
    if (Shell().developerUser.isEmpty())
        Shell().developerUser = DefaultDevUser;
    EF_Password->setText(IniReadString(SettingsSection,
                                       SettingsKey::DevAutoLogonPassword,
                                       DefaultDevPassword,
                                       Shell().machineSettingsFile));
    EF_UserId->setText(Shell().developerUser.toUpper());
    PB_OkClick();
}

void TDO_LOGON::TS_PasswordClick(bool on)
{
    // Showing the password also makes the field read-only. The posted RESETPASSWCHAR command later
    // unchecks the box, which comes back here with on false and masks the field again.
    if (on) {
        TS_Password->setText(QStringLiteral("Nascondi password"));
        EF_Password->setEchoMode(QLineEdit::Normal);
        EF_Password->setReadOnly(true);
        FocusControl(EF_Password);
        TSTDAsyncTimerInfo info = TSTDAsyncTimerInfo::CreateObject();
        info.sCommand = QStringLiteral("RESETPASSWCHAR");
        PostAsyncCommand(this, info, [this](const TSTDAsyncTimerInfo &i) { AsyncCommand(i); });
    } else {
        TS_Password->setText(QStringLiteral("Mostra password (2 secondi)"));
        EF_Password->setReadOnly(false);
        EF_Password->setEchoMode(QLineEdit::Password);
        FocusControl(EF_Password);
    }
}

void TDO_LOGON::AsyncCommand(const TSTDAsyncTimerInfo &info)
{
    // Other commands are ignored; if the operator has already unchecked the box, nothing changes.
    if (info.sCommand == QLatin1String("RESETPASSWCHAR")) {
        if (TS_Password->isChecked())
            TS_Password->setChecked(false);
    }
}

} // namespace qv
