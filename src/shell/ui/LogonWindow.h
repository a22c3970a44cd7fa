#pragma once

// The operator logon: name and password checked against the operator table, the database
// chosen (developer mode), the connection opened for the first time, the password changed
// on request. A successful logon writes the operator into the shell state.

#include <QDialog>

#include <SettingsKeys.h>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv {

class Session;
struct TSTDAsyncTimerInfo;

class TDO_LOGON : public QDialog
{
    Q_OBJECT
public:
    // The items of the database list, in this order.
    inline static const QStringList DatabaseNames = {DevelopmentDatabaseName, MainDatabaseName};

    // The logon configures and opens session, the program's shared connection.
    explicit TDO_LOGON(Session &session, QWidget *parent = nullptr);
    ~TDO_LOGON() override;

    // With a name from the command line: fills name and password and presses Ok; a
    // successful logon returns Accepted without ever showing the window. Otherwise (or
    // after a failed try) the window is shown modally. Rejected means the operator gave up.
    int Start(const QString &commandLineUser = {}, const QString &commandLinePassword = {});

    // True once the window was on screen (a command-line logon may never show it).
    bool wasShown() const { return m_wasShown; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PB_OkClick();
    void PB_CambiaPWDClick();
    void PB_OkCambioClick();
    void PB_AnnullaCambioClick();
    void PB_AutoLogonClick();
    void TS_PasswordClick(bool on);
    void AsyncCommand(const TSTDAsyncTimerInfo &info);

    // Opens the connection and checks the operator; false (after its message) keeps the
    // window open.
    bool ConnectAndCheck();
    QString databaseName() const;
    QString userName() const;
    void failed();
    void centerPasswordPanel();
    void setChangePanelShown(bool shown);

    QLabel *m_userLabel = nullptr;
    QLineEdit *EF_UserId = nullptr;
    QLabel *m_passwordLabel = nullptr;
    QLineEdit *EF_Password = nullptr;
    QCheckBox *TS_Password = nullptr;
    QComboBox *CB_SceltaDB = nullptr;
    QPushButton *PB_AutoLogon = nullptr;
    QFrame *PAN_Selezioni = nullptr;
    QPushButton *PB_CambiaPWD = nullptr;
    QPushButton *PB_Ok = nullptr;
    QPushButton *PB_Annulla = nullptr;
    QGroupBox *PAN_CambioPWD = nullptr;
    QLineEdit *EF_NewPWD = nullptr;
    QLineEdit *EF_RipetiPWD = nullptr;
    QPushButton *PB_OkCambio = nullptr;
    QPushButton *PB_AnnullaCambio = nullptr;
    QLabel *PAN_Image = nullptr;

    Session &m_session;
    bool m_developer = false;
    bool m_wasShown = false;
};

} // namespace qv
