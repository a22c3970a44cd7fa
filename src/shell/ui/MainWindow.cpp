/*
 * Builds the main window: a menu bar whose operator, developer and connection entries appear only
 * after logon, a document area with a gradient background, a collapsible function panel whose
 * buttons open registered child forms, and a resizable debug panel that receives DebugLog lines.
 * FormCreate must run once after construction. It reads the machine settings file, hooks the
 * shared Session's statement logger and connection probe, shows the window disabled and runs
 * RunLogonSequence, which enables the window and sets menus and buttons from the operator's
 * permissions. The same sequence runs again when the operator entry asks for a relogon. The
 * instance pointer, the factory map and the end handler are file-level state shared by all these
 * paths.
 */
#include "MainWindow.h"

#include "ChildWindows.h"
#include "LogonWindow.h"
#include "Messages.h"
#include "SingleInstance.h"
#include "SplashWindow.h"
#include "Style.h"
#include "WindowRoutines.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <DbError.h>
#include <DebugLog.h>
#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <ShellState.h>
#include <cmath>
#include <utility>

namespace qv {

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that window;
// ShowChildWindow uses it to reach the document area.
TMAINFORM *s_instance = nullptr;

// A function-local static, so the map exists whenever a factory is registered, even before any
// window is built; keys are upper-cased form names.
QMap<QString, TMAINFORM::ChildFactory> &factories()
{
    static QMap<QString, TMAINFORM::ChildFactory> map;
    return map;
}

std::function<void(int)> &endHandler()
{
    // When set, endApplication passes the exit code to it instead of leaving the event loop
    // itself.
    static std::function<void(int)> handler;
    return handler;
}

// Dynamic property used by openFunction as a busy flag: 1 while a form is being opened from that
// button, 0 otherwise.
const QString TagProperty = QStringLiteral("Tag");
// Lower bound for the debug panel's height while it is dragged.
constexpr int DebugPanelMinimum = 100;
// Full width of the function panel; collapsing shrinks it to the reduce button's width, and
// restoring uses m_functionPanelWidth.
constexpr int FunctionPanelWidth = 130;
constexpr int ReduceButtonWidth = 5;

// The bar above the debug panel: dragging it sets the panel's height.
class DebugSplitter : public QFrame
{
public:
    DebugSplitter(QWidget *target, std::function<void()> moved, QWidget *parent)
        : QFrame(parent)
        , m_target(target)
        , m_moved(std::move(moved))
    {
        setFixedHeight(5);
        setCursor(Qt::SplitVCursor);
        setStyleSheet(QStringLiteral("background: #d0d0d0;"));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The press remembers the global y and the panel height; each move is measured from these
        // two values.
        m_startY = event->globalPosition().toPoint().y();
        m_startHeight = m_target->height();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Dragging upward gives a positive delta and a taller panel. The maximum leaves 150 pixels
        // of the parent for the rest: with a parent 700 high and a panel 180 high, dragging up 600
        // asks for 780 and gets 550. The height never goes below DebugPanelMinimum, even when the
        // parent is small.
        const int delta = m_startY - event->globalPosition().toPoint().y();
        const int room = parentWidget() ? parentWidget()->height() - 150 : m_startHeight + delta;
        m_target->setFixedHeight(
            qBound(DebugPanelMinimum, m_startHeight + delta, qMax(DebugPanelMinimum, room)));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // Only release reports the new height, so the shell state is updated once per drag.
        if (m_moved)
            m_moved();
    }

private:
    QWidget *m_target;
    std::function<void()> m_moved;
    int m_startY = 0;
    int m_startHeight = 0;
};

} // namespace

// ---- Main window ---------------------------------------------------------------------

void TMAINFORM::registerChildFactory(const QString &formName, ChildFactory factory)
{
    // Upper-cased so that openFunction's lookup ignores case; registering the same name again
    // replaces the earlier factory.
    factories().insert(formName.toUpper(), std::move(factory));
}

void TMAINFORM::unregisterChildFactory(const QString &formName)
{
    factories().remove(formName.toUpper());
}

void TMAINFORM::setEndApplicationHandler(std::function<void(int)> handler)
{
    endHandler() = std::move(handler);
}

TMAINFORM *TMAINFORM::instance()
{
    return s_instance;
}

TMAINFORM::TMAINFORM(Session &session, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("MAINFORM"));
    InitShellResources();
    // From construction on, DebugLog lines go to this window's memo; the destructor detaches the
    // sink.
    s_instance = this;
    SetDebugLogSink([this](const QString &line) { appendDebugLine(line); });
    setMinimumSize(1000, 700);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    buildMenu();
    buildPanels();

    // Polls the session state every second; started only for administrators in RunLogonSequence,
    // and stopped on close.
    TM_DBConnected = new QTimer(this);
    TM_DBConnected->setObjectName(QStringLiteral("TM_DBConnected"));
    TM_DBConnected->setInterval(1000);
    connect(TM_DBConnected, &QTimer::timeout, this, &TMAINFORM::TM_DBConnectedTimer);
}

TMAINFORM::~TMAINFORM()
{
    if (s_instance == this) {
        s_instance = nullptr;
        SetDebugLogSink(nullptr);
    }
    // The hooks are removed only if FormCreate installed them, so neither the session nor the
    // probe calls into a destroyed window.
    if (m_sessionHooked) {
        SetConnectionLostProbe(nullptr);
        m_session.setStatementLogger(nullptr);
    }
}

void TMAINFORM::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MAINMENU"));
    // The menus keep the platform look; only their font is the program's.
    bar->setFont(TrebuchetFont(12));

    MNU_Info = new QAction(QStringLiteral("Operatore"), this);
    MNU_Info->setObjectName(QStringLiteral("MNU_Info"));
    bar->addAction(MNU_Info);
    connect(MNU_Info, &QAction::triggered, this, &TMAINFORM::MNU_InfoClick);

    MNU_Admin = new QMenu(QStringLiteral(" (Funzioni Developer) "), this);
    MNU_Admin->setObjectName(QStringLiteral("MNU_Admin"));
    MNU_Admin->setFont(TrebuchetFont(12));
    MNU_DebugPgm = MNU_Admin->addAction(QStringLiteral("Finestra Debug"));
    MNU_DebugPgm->setObjectName(QStringLiteral("MNU_DebugPgm"));
    MNU_DebugPgm->setCheckable(true);
    MNU_DebugPgm->setChecked(false);
    MNU_SleepTime = MNU_Admin->addAction(QStringLiteral("Pause attive"));
    MNU_SleepTime->setObjectName(QStringLiteral("MNU_SleepTime"));
    MNU_SleepTime->setCheckable(true);
    // Pauses start on, matching the pauseSeconds of 1 set in FormCreate.
    MNU_SleepTime->setChecked(true);
    bar->addMenu(MNU_Admin);
    connect(MNU_DebugPgm, &QAction::triggered, this, &TMAINFORM::MNU_DebugPgmClick);
    connect(MNU_SleepTime, &QAction::triggered, this, &TMAINFORM::MNU_SleepTimeClick);

    MNU_AdminDBConnected = new QAction(QStringLiteral("(Connesso al DB)"), this);
    MNU_AdminDBConnected->setObjectName(QStringLiteral("MNU_AdminDBConnected"));
    bar->addAction(MNU_AdminDBConnected);

    // The operator entry, the developer menu and the connection entry start hidden;
    // RunLogonSequence shows them according to the operator's rights.
    MNU_Info->setVisible(false);
    MNU_Admin->menuAction()->setVisible(false);
    MNU_AdminDBConnected->setVisible(false);
}

QToolButton *TMAINFORM::addFunctionButton(
    QWidget *host, const QString &name, const QString &text, const QString &icon, QFrame **panelOut)
{
    // Each button sits in its own fixed 125x110 frame appended to the host's layout, so hiding the
    // frame hides the whole cell. The host must already have a layout. The Tag property starts at
    // 0 (not busy), and panelOut, when given, receives the frame.
    auto *panel = new QFrame(host);
    panel->setFixedSize(125, 110);
    auto *button = new QToolButton(panel);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(48, 48));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFont(TrebuchetFont(11, true));
    button->setGeometry(7, 10, 110, 90);
    button->setProperty(TagProperty.toUtf8().constData(), 0);
    host->layout()->addWidget(panel);
    if (panelOut)
        *panelOut = panel;
    return button;
}

void TMAINFORM::buildPanels()
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QWidget(central);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_mdi = new QMdiArea(top);
    m_mdi->setObjectName(QStringLiteral("MDI_Client"));
    // White to silver, left to right, over whatever width the frame has.
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(0xC0, 0xC0, 0xC0));
    m_mdi->setBackground(QBrush(gradient));
    row->addWidget(m_mdi, 1);

    PAN_Separatore = new QFrame(top);
    PAN_Separatore->setObjectName(QStringLiteral("PAN_Separatore"));
    PAN_Separatore->setFixedWidth(1);
    PAN_Separatore->setStyleSheet(QStringLiteral("background: grey;"));
    row->addWidget(PAN_Separatore);

    PAN_Funzioni = new QFrame(top);
    PAN_Funzioni->setObjectName(QStringLiteral("PAN_Funzioni"));
    PAN_Funzioni->setStyleSheet(QStringLiteral("QFrame#PAN_Funzioni { background: white; }"));
    PAN_Funzioni->setAutoFillBackground(true);
    PAN_Funzioni->setFixedWidth(FunctionPanelWidth);
    // Stored so that restoring the collapsed panel returns to this width.
    m_functionPanelWidth = FunctionPanelWidth;
    auto *panelRow = new QHBoxLayout(PAN_Funzioni);
    panelRow->setContentsMargins(0, 0, 0, 0);
    panelRow->setSpacing(0);
    // A thin accent-colored strip along the panel's left edge; clicking it switches between the
    // strip alone and the full panel.
    PB_Riduce_Funzioni = new QToolButton(PAN_Funzioni);
    PB_Riduce_Funzioni->setObjectName(QStringLiteral("PB_Riduce_Funzioni"));
    PB_Riduce_Funzioni->setToolTip(QStringLiteral(" Riduce pannello funzioni "));
    PB_Riduce_Funzioni->setFixedWidth(ReduceButtonWidth);
    PB_Riduce_Funzioni->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    PB_Riduce_Funzioni->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 0px; }").arg(AccentColor().name()));
    panelRow->addWidget(PB_Riduce_Funzioni);
    connect(PB_Riduce_Funzioni, &QToolButton::clicked, this, &TMAINFORM::PB_Riduce_FunzioniClick);

    PAN_Funzioni_Right = new QFrame(PAN_Funzioni);
    PAN_Funzioni_Right->setObjectName(QStringLiteral("PAN_Funzioni_Right"));
    auto *buttons = new QVBoxLayout(PAN_Funzioni_Right);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->setAlignment(Qt::AlignTop);
    panelRow->addWidget(PAN_Funzioni_Right, 1);

    PB_GestioneClienti = addFunctionButton(PAN_Funzioni_Right,
                                           QStringLiteral("PB_GestioneClienti"),
                                           QStringLiteral("Clienti"),
                                           QStringLiteral(":/shell/images/clienti.png"));
    PB_GestioneProdotti = addFunctionButton(PAN_Funzioni_Right,
                                            QStringLiteral("PB_GestioneProdotti"),
                                            QStringLiteral("Prodotti"),
                                            QStringLiteral(":/shell/images/prodotti.png"));
    PB_GestionePreventivi = addFunctionButton(PAN_Funzioni_Right,
                                              QStringLiteral("PB_GestionePreventivi"),
                                              QStringLiteral("Preventivi"),
                                              QStringLiteral(":/shell/images/preventivi.png"));
    PB_ManSocieta = addFunctionButton(PAN_Funzioni_Right,
                                      QStringLiteral("PB_ManSocieta"),
                                      QString::fromUtf8("Società"),
                                      QStringLiteral(":/shell/images/societa.png"),
                                      &PAN_ManSocieta);
    PAN_ManSocieta->setObjectName(QStringLiteral("PAN_ManSocieta"));
    // Hidden until the operator's permissions are known.
    PB_GestioneClienti->hide();
    // Shown at logon for operators with a company permission.
    PAN_ManSocieta->hide();

    // Each button goes through openFunction, which brings an already open form forward instead of
    // building a second one.
    connect(PB_GestioneClienti, &QToolButton::clicked, this, [this] {
        openFunction(PB_GestioneClienti, FormClienti);
    });
    connect(PB_GestioneProdotti, &QToolButton::clicked, this, [this] {
        openFunction(PB_GestioneProdotti, FormProdotti);
    });
    connect(PB_GestionePreventivi, &QToolButton::clicked, this, [this] {
        openFunction(PB_GestionePreventivi, FormPreventivi);
    });
    connect(PB_ManSocieta, &QToolButton::clicked, this, [this] {
        openFunction(PB_ManSocieta, FormSocieta);
    });
    row->addWidget(PAN_Funzioni);
    column->addWidget(top, 1);

    PAN_Debug = new QFrame(central);
    PAN_Debug->setObjectName(QStringLiteral("PAN_Debug"));
    PAN_Debug->setFixedHeight(180);
    auto *debugColumn = new QVBoxLayout(PAN_Debug);
    debugColumn->setContentsMargins(2, 2, 2, 2);
    auto *debugButtons = new QHBoxLayout;
    auto *clear = new QToolButton(PAN_Debug);
    clear->setObjectName(QStringLiteral("PB_Debug_ClearMemo"));
    clear->setText(QStringLiteral("Pulisci"));
    clear->setToolTip(QStringLiteral(" Pulisce Debug "));
    auto *copy = new QToolButton(PAN_Debug);
    copy->setObjectName(QStringLiteral("PB_Debug_CopyClip"));
    copy->setText(QStringLiteral("Copia"));
    copy->setToolTip(QStringLiteral(" Copia negli appunti  "));
    debugButtons->addWidget(clear);
    debugButtons->addWidget(copy);
    debugButtons->addStretch(1);
    Memo_Debug = new QPlainTextEdit(PAN_Debug);
    Memo_Debug->setObjectName(QStringLiteral("Memo_Debug"));
    Memo_Debug->setReadOnly(true);
    Memo_Debug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Debug->setLineWrapMode(QPlainTextEdit::NoWrap);
    debugColumn->addLayout(debugButtons);
    debugColumn->addWidget(Memo_Debug, 1);
    connect(clear, &QToolButton::clicked, this, &TMAINFORM::PB_Debug_ClearMemoClick);
    connect(copy, &QToolButton::clicked, this, &TMAINFORM::PB_Debug_CopyClipClick);

    // The bar sits above the panel in the column and sets the panel's fixed height directly; on
    // release SPT_DebugMoved records the new height.
    SPT_Debug = new DebugSplitter(
        PAN_Debug, [this] { SPT_DebugMoved(); }, central);
    SPT_Debug->setObjectName(QStringLiteral("SPT_Debug"));
    column->addWidget(SPT_Debug);
    column->addWidget(PAN_Debug);
    setCentralWidget(central);

    // The debug panel, bar, function panel and separator all start hidden; the logon and the debug
    // menu show them.
    Memo_Debug->clear();
    PAN_Debug->hide();
    SPT_Debug->hide();
    PAN_Funzioni->hide();
    PAN_Separatore->hide();
}

void TMAINFORM::ParseCommandLine(const QStringList &arguments, QString *user, QString *password)
{
    // arguments[0] is the program itself.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-u"))
            *user = arguments[i + 1];
        else if (arguments[i] == QLatin1String("-pwd"))
            *password = arguments[i + 1];
    }
}

bool TMAINFORM::FormCreate(const QStringList &arguments)
{
    // Returns false with m_exitCode set when the program must not go on: 1 for an unreadable
    // settings file or a connection-settings error, 0 when no server name is set. A refused logon
    // returns false through endApplication.
    ApplyFormatSettings();
    ShellState &shell = Shell();
    shell.debugPanelHeight = 0;
    shell.pauseSeconds = 1;
    m_functionPanelWidth = FunctionPanelWidth;
    setWindowTitle(QStringLiteral("Quovanta V") + VersionText());
    // Developer mode comes on when a debugger is attached, or below when the machine file names an
    // admin user.
    shell.developerMode = IsDebuggerAttached();
    shell.machineSettingsFile = ProgramFolder() + MachineSettingsFileName;
    setWindowIcon(QIcon(QStringLiteral(":/shell/images/quovanta.png")));

    const QString &machine = shell.machineSettingsFile;
    // A file that is there but cannot be read is not a file without keys: going on would
    // ask for a server name the file holds, or work on another database.
    QString settingsError;
    if (!CheckSettingsFile(machine, &settingsError)) {
        ShowErrorMessage(settingsError);
        m_exitCode = 1;
        return false;
    }
    // Full screen only when the key reads exactly FlagYes; a missing key reads as FlagNo.
    const bool fullScreen =
        IniReadString(SettingsSection, SettingsKey::FullScreen, FlagNo, machine) == FlagYes;
    shell.serverName = IniReadString(SettingsSection, SettingsKey::ServerName, QString(), machine);
    if (shell.serverName.isEmpty()) {
        ShowInfoMessage(QStringLiteral("Impostare correttamente nome server"));
        m_exitCode = 0;
        return false;
    }
    try {
        // Only the engine is checked here; the logon builds the connection it uses.
        ConnectionSettings::fromSettings(machine, MainDatabaseName);
    } catch (const DbError &e) {
        ShowDbError(e);
        m_exitCode = 1;
        return false;
    }
    const QString adminUser =
        IniReadString(SettingsSection, SettingsKey::AdminUserVEK, QString(), machine);
    if (!adminUser.isEmpty()) {
        shell.developerMode = true;
        shell.developerUser = adminUser;
    }

    // The splash is created before the database setup and is waited on only after the main window
    // is shown.
    auto *splash = new TPGM_SPLASH;

    // The database module: the one shared session and the procedures it runs.
    server::registerProcedures();
    // Marked before hooking, so the destructor removes exactly these hooks. Every statement the
    // session runs is written to the debug log.
    m_sessionHooked = true;
    m_session.setStatementLogger([](const QString &text) {
        DebugLog(
            DebugStatementLine(QStringLiteral("TSTD_DBMODULE"), QStringLiteral("Execute"), text));
    });
    // The probe asks the shared session directly; the destructor clears it again.
    SetConnectionLostProbe([session = &m_session] { return session->connectionLost(); });

    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1280x1024 work area is assumed.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Visible but unusable until an operator has logged on.
    setEnabled(false);
    if (fullScreen) {
        showMaximized();
    } else {
        // Outside full screen the window takes 90% of the work area: 1920x1040 gives 1728x936,
        // then it is centered.
        resize(int(std::lround(work.width() * 0.9)), int(std::lround(work.height() * 0.9)));
        CenterOnWorkArea(this);
        show();
    }
    Progress::Create();

    splash->waitUntilClosed();

    // The command-line credentials are kept in members and consumed by the first RunLogonSequence.
    ParseCommandLine(arguments, &m_commandLineUser, &m_commandLinePassword);
    if (!RunLogonSequence())
        return false;
    // The height is capped only after a successful logon.
    setMaximumHeight(work.height());
    return true;
}

bool TMAINFORM::RunLogonSequence()
{
    // Used for the first logon and for each relogon. It hides the operator entry and function
    // panel, clears the operator name and runs the logon dialog. It then rebuilds permissions,
    // buttons, caption and administrator menus for whoever logged on, and returns false after
    // endApplication when the dialog is not accepted.
    MNU_Info->setVisible(false);
    PAN_Funzioni->hide();
    PAN_Separatore->hide();
    ShellState &shell = Shell();
    shell.operatorName.clear();

    // The dialog lives in its own scope, so it is destroyed before the main window is enabled.
    int result = QDialog::Rejected;
    {
        // The command line serves the first logon only: a relogon is for another operator.
        TDO_LOGON logon(m_session);
        // std::exchange hands over the values and leaves the members empty, which is how a later
        // relogon starts with an empty dialog.
        result = logon.Start(std::exchange(m_commandLineUser, QString()),
                             std::exchange(m_commandLinePassword, QString()));
    }
    if (result != QDialog::Accepted) {
        endApplication();
        return false;
    }
    Progress::ShowWait();
    setEnabled(true);

    Session &session = m_session;
    QList<Permission> granted;
    try {
        Session::Use inUse(session);
        // One server query per permission. A DbError stops the loop and is reported, and only the
        // permissions found up to that point are kept.
        for (const Permission permission : AllPermissions) {
            if (server::HasPermission(session, int(permission), shell.operatorId))
                granted << permission;
        }
    } catch (const DbError &e) {
        ShowDbError(e);
    }
    shell.permissions = granted;

    PAN_Funzioni->show();
    PAN_Separatore->show();
    // Customers need either customer permission; the company cell needs the change or the view
    // permission.
    PB_GestioneClienti->setVisible(shell.has(Permission::Customers501) ||
                                   shell.has(Permission::Customers502));
    const bool company = shell.has(Permission::CompanyChange) || shell.has(Permission::CompanyView);
    PB_ManSocieta->setVisible(company);
    // The company record is reached from the panel: its row is there for whoever may see it.
    PAN_ManSocieta->setVisible(company);

    shell.quotesRootFolder = IniReadString(
        SettingsSection, SettingsKey::General_PrevsPath, QString(), shell.userSettingsFile);

    QString caption;
    // Server and database appear in the caption only for developers and administrators.
    if (shell.developerMode || shell.administrator)
        caption = QStringLiteral(" (ServerDB: ") +
                  TextBefore(shell.serverName, QStringLiteral("\\")) + QStringLiteral(" -- ") +
                  shell.databaseName + QStringLiteral(") -- ");
    caption += QStringLiteral(" (Utente: ") + shell.operatorName.toUpper() +
               QStringLiteral(" connesso alle: ") + TimeText(shell.logonServerTime) +
               QStringLiteral(") ");
    MNU_Info->setText(caption);
    MNU_Info->setVisible(true);

    const bool admin = shell.administrator;
    MNU_Admin->menuAction()->setVisible(admin);
    MNU_AdminDBConnected->setVisible(admin);
    if (admin) {
        // The label is set at once rather than after the first timer tick.
        TM_DBConnectedTimer();
        TM_DBConnected->start();
        const bool debugWanted =
            IniReadFlag(shell.userSettingsFile, SettingsKey::FrmMain_DebugPgm, true);
        // trigger() rather than setChecked, so MNU_DebugPgmClick runs: it shows the panel and
        // writes the flag back to the user file.
        if (debugWanted && !MNU_DebugPgm->isChecked())
            MNU_DebugPgm->trigger();
        // Unlike the other flags this one is tested for "NO": any other text keeps pauses on.
        const bool pausesWanted = IniReadString(SettingsSection,
                                                SettingsKey::FrmMain_SleepTime,
                                                FlagYes,
                                                shell.userSettingsFile) != FlagNo;
        // As above, trigger() runs MNU_SleepTimeClick, which sets pauseSeconds to 0 and stores the
        // flag.
        if (!pausesWanted && MNU_SleepTime->isChecked())
            MNU_SleepTime->trigger();
    } else {
        // What an earlier administrator switched on must not outlive the logon.
        TM_DBConnected->stop();
        // setChecked runs no handler, so the panel and pauseSeconds are reset explicitly below,
        // without writing the user file.
        MNU_DebugPgm->setChecked(false);
        MNU_SleepTime->setChecked(true);
        showDebugPanel(false);
        shell.pauseSeconds = 1;
    }
    Progress::Hide();
    return true;
}

void TMAINFORM::endApplication()
{
    // Marking the close as confirmed makes closeEvent skip FormCloseQuery; the session is closed
    // and the window hidden before the exit code is passed on.
    m_endRequested = true;
    m_closeConfirmed = true;
    m_session.close();
    hide();
    if (endHandler()) {
        endHandler()(m_exitCode);
    } else if (QThread::currentThread()->loopLevel() > 0) {
        // On a relogon the main loop runs; at start FormCreate returns false instead.
        QCoreApplication::exit(m_exitCode);
    }
}

QList<QWidget *> TMAINFORM::openChildWindows() const
{
    // Only subwindows that hold a widget count; the close query asks when any is left.
    QList<QWidget *> list;
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->widget())
            list << sub->widget();
    }
    return list;
}

void TMAINFORM::openFunction(QToolButton *button, const QString &formName)
{
    const char *tag = "Tag";
    // The Tag flag ignores clicks that arrive while a form is still being opened from the same
    // button. A form already open under the name is brought forward; otherwise the registered
    // factory, if any, builds it, and a null result shows nothing.
    if (button->property(tag).toInt() == 1)
        return;
    button->setProperty(tag, 1);
    if (QWidget *open = FindOpenForm(formName)) {
        BringFormToFront(open);
    } else if (const ChildFactory factory = factories().value(formName.toUpper())) {
        if (QWidget *child = factory(this))
            ShowChildWindow(child, formName);
    }
    button->setProperty(tag, 0);
}

void ShowChildWindow(QWidget *window, const QString &formName)
{
    if (window->objectName().isEmpty())
        window->setObjectName(formName);
    // A parentless window becomes a subwindow of the document area, and both it and its frame
    // delete on close; without a main window it is shown top-level, still deleted on close.
    if (!window->parentWidget()) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (TMAINFORM *main = TMAINFORM::instance()) {
            QMdiSubWindow *sub = main->mdiArea()->addSubWindow(window);
            sub->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    window->show();
}

bool IsClosedWindow(const QWidget *window)
{
    // Counts as closed only if the window is hidden after an explicit show or hide; a window never
    // shown lacks that flag, so ChildWindowRegistry::open shows it.
    return window->isWindow() && window->isHidden() &&
           window->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

void TMAINFORM::MNU_InfoClick()
{
    if (!AskYesNo(QStringLiteral("Vuoi ricollegarti con altro utente ?")))
        return;
    // The result is not needed here: a refused dialog has already ended the application.
    RunLogonSequence();
}

void TMAINFORM::showDebugPanel(bool shown)
{
    PAN_Debug->setVisible(shown);
    SPT_Debug->setVisible(shown);
    // Holds the panel plus bar height while shown, and 0 while hidden.
    Shell().debugPanelHeight = shown ? PAN_Debug->height() + SPT_Debug->height() : 0;
}

void TMAINFORM::MNU_DebugPgmClick()
{
    const bool shown = MNU_DebugPgm->isChecked();
    showDebugPanel(shown);
    IniWriteFlag(Shell().userSettingsFile, SettingsKey::FrmMain_DebugPgm, shown);
}

void TMAINFORM::SPT_DebugMoved()
{
    Shell().debugPanelHeight = PAN_Debug->height() + SPT_Debug->height();
}

void TMAINFORM::MNU_SleepTimeClick()
{
    const bool on = MNU_SleepTime->isChecked();
    // Pauses on means pauseSeconds 1, off means 0.
    Shell().pauseSeconds = on ? 1 : 0;
    IniWriteFlag(Shell().userSettingsFile, SettingsKey::FrmMain_SleepTime, on);
}

void TMAINFORM::PB_Riduce_FunzioniClick()
{
    // Collapsed when the panel is wider than the reduce button; the button's own width becomes the
    // collapsed width.
    if (PAN_Funzioni->width() > PB_Riduce_Funzioni->width()) {
        PAN_Funzioni_Right->hide();
        PAN_Funzioni->setFixedWidth(PB_Riduce_Funzioni->width());
    } else {
        PAN_Funzioni->setFixedWidth(m_functionPanelWidth);
        PAN_Funzioni_Right->show();
    }
}

void TMAINFORM::PB_Debug_ClearMemoClick()
{
    Memo_Debug->clear();
}

void TMAINFORM::PB_Debug_CopyClipClick()
{
    QGuiApplication::clipboard()->setText(Memo_Debug->toPlainText());
}

void TMAINFORM::TM_DBConnectedTimer()
{
    // The label reflects only Session::isOpen at each tick.
    const bool open = m_session.isOpen();
    MNU_AdminDBConnected->setText(open ? QStringLiteral("(Connesso al DB)")
                                       : QStringLiteral("(Disconnesso dal DB)"));
}

void TMAINFORM::appendDebugLine(const QString &line)
{
    Memo_Debug->appendPlainText(line);
}

bool TMAINFORM::FormCloseQuery()
{
    bool allowed = true;
    // Asks only when subwindows are open; an allowed close also closes an open session.
    if (!openChildWindows().isEmpty())
        allowed = AskYesNo(QStringLiteral("Una o più funzioni sono in utilizzo.") + NewLines(2) +
                           QStringLiteral("Confermi la chiusura del programma ?"));
    if (allowed && m_session.isOpen())
        m_session.close();
    return allowed;
}

void TMAINFORM::closeEvent(QCloseEvent *event)
{
    // After endApplication, m_closeConfirmed is set and the window closes without asking.
    if (m_closeConfirmed || FormCloseQuery()) {
        TM_DBConnected->stop();
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace qv
