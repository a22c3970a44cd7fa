#pragma once

// The program's main window: the multiple-document frame with the side panel of functions,
// the operator menu, the developer menu with the debug panel, and the start-up order
// (settings, splash, logon). It owns the shell state's operator-dependent values.

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QFrame;
class QMdiArea;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;

namespace qv {

class Session;

class TMAINFORM : public QMainWindow
{
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget *(QWidget *mainWindow)>;

    // Form names of the function windows, in panel order.
    inline static const QString FormClienti = QStringLiteral("GESTIONE_CLIENTI");
    inline static const QString FormProdotti = QStringLiteral("GESTIONE_PRODOTTI");
    inline static const QString FormPreventivi = QStringLiteral("GESTIONE_PREVENTIVI");
    inline static const QString FormSocieta = QStringLiteral("MAN_SOCIETA");

    // The windows of the functions register how they are made; a function without a
    // factory opens nothing. The factory gets the main window and returns the new window
    // (named with its form name); a widget that is not yet in the frame is added to it.
    static void registerChildFactory(const QString &formName, ChildFactory factory);
    static void unregisterChildFactory(const QString &formName);

    // How the program ends when the operator cancels a relogon. By default the main event
    // loop is left (at start FormCreate returns false instead); tests install their own.
    static void setEndApplicationHandler(std::function<void(int)> handler);

    // session is the program's shared connection (made by the program's start, which
    // outlives the window): the logon opens it, the debug panel logs its statements.
    explicit TMAINFORM(Session &session, QWidget *parent = nullptr);
    ~TMAINFORM() override;

    // The program's main window while one exists.
    static TMAINFORM *instance();

    // Start-up: settings, splash, logon. False when the program must end (no server name,
    // logon cancelled); exitCode() then tells the code.
    bool FormCreate(const QStringList &arguments);
    int exitCode() const { return m_exitCode; }
    // True once the program was told to end (cancel on a relogon).
    bool endRequested() const { return m_endRequested; }

    // Runs the logon again and rebuilds the operator-dependent parts; false when the
    // operator cancelled (the program then ends).
    bool RunLogonSequence();

    QMdiArea *mdiArea() const { return m_mdi; }
    // The function windows currently open in the frame.
    QList<QWidget *> openChildWindows() const;

    // "-u" name and "-pwd" password; an option given as the last argument is ignored.
    static void ParseCommandLine(const QStringList &arguments, QString *user, QString *password);

    void appendDebugLine(const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void buildPanels();
    QToolButton *addFunctionButton(QWidget *host,
                                   const QString &name,
                                   const QString &text,
                                   const QString &icon,
                                   QFrame **panelOut = nullptr);
    void openFunction(QToolButton *button, const QString &formName);
    void endApplication();
    bool FormCloseQuery();

    void MNU_InfoClick();
    void MNU_DebugPgmClick();
    void MNU_SleepTimeClick();
    void SPT_DebugMoved();
    void PB_Riduce_FunzioniClick();
    void PB_Debug_ClearMemoClick();
    void PB_Debug_CopyClipClick();
    void TM_DBConnectedTimer();
    void showDebugPanel(bool shown);

    QMdiArea *m_mdi = nullptr;
    QFrame *PAN_Funzioni = nullptr;
    QToolButton *PB_Riduce_Funzioni = nullptr;
    QFrame *PAN_Funzioni_Right = nullptr;
    QFrame *PAN_Separatore = nullptr;
    QToolButton *PB_GestioneClienti = nullptr;
    QToolButton *PB_GestioneProdotti = nullptr;
    QToolButton *PB_GestionePreventivi = nullptr;
    QFrame *PAN_ManSocieta = nullptr;
    QToolButton *PB_ManSocieta = nullptr;
    QFrame *PAN_Debug = nullptr;
    QPlainTextEdit *Memo_Debug = nullptr;
    QWidget *SPT_Debug = nullptr;
    QAction *MNU_Info = nullptr;
    QMenu *MNU_Admin = nullptr;
    QAction *MNU_DebugPgm = nullptr;
    QAction *MNU_SleepTime = nullptr;
    QAction *MNU_AdminDBConnected = nullptr;
    QTimer *TM_DBConnected = nullptr;

    Session &m_session;
    bool m_sessionHooked = false; // statement logger and connection probe installed
    QString m_commandLineUser;
    QString m_commandLinePassword;
    int m_functionPanelWidth = 130; // the designed width, restored after shrinking
    int m_exitCode = 0;
    bool m_endRequested = false;
    bool m_closeConfirmed = false;
};

} // namespace qv
