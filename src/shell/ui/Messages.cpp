/*
 * Shows the program's messages (errors, warnings, information, yes/no questions) and a single
 * progress window. present() is the common path for most messages. It hides the progress window
 * first, then hands the request to an installed responder. Without a responder it writes to stderr
 * when no widget application exists, and otherwise opens its own dialog. The progress window is
 * built once on first use. Show disables an owner widget and sets the wait cursor, and Hide undoes
 * both. Database errors become short texts with the detail logged, and each error message is
 * checked for a lost connection, which ends the program through a replaceable exit action.
 */
#include "Messages.h"

#include "Style.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <DbError.h>
#include <DebugLog.h>
#include <Routines.h>
#include <WindowRoutines.h>
#include <cstdio>
#include <cstdlib>

namespace qv {

namespace {

const QString ProgramTitle = QStringLiteral("Quovanta");

// Function-local static, built on first call. It stays empty until SetMessageResponder, and while
// it is empty the messages use stderr or their own windows.
MessageResponder &responder()
{
    static MessageResponder r;
    return r;
}

// Empty until SetConnectionLostProbe; CheckConnectionLost reads an empty probe as "connection not
// lost".
std::function<bool()> &connectionLostProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// With no application, or with no event loop running on this thread (loop level 0), the process
// ends at once, because QCoreApplication::exit would have no loop to leave.
void defaultExit(int code)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread()->loopLevel() == 0) {
        std::exit(code);
    }
    // Leaves every running loop, modal ones included; the posted call also ends the main
    // loop when it has not been entered yet (a failure during logon).
    QCoreApplication::exit(code);
    QTimer::singleShot(0, app, [code] { QCoreApplication::exit(code); });
}

// Starts as defaultExit. SetApplicationExit puts defaultExit back when given an empty function, so
// calling this never calls an empty std::function.
std::function<void(int)> &applicationExit()
{
    static std::function<void(int)> exitApplication = defaultExit;
    return exitApplication;
}

// QPointer turns null when the window is deleted, so Create then builds a new window instead of
// using a dangling pointer.
QPointer<TSTD_PROGRESS> &progressWindow()
{
    static QPointer<TSTD_PROGRESS> window;
    return window;
}

// True only under a QApplication. A QCoreApplication, or no application at all, cannot show
// windows, and the callers then write to stderr.
bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// One picture from the style's standard icons, drawn at 48x48 in a 56x56 box and hidden;
// TSTD_OK::prepare shows the one that fits the message kind.
QLabel *pictureLabel(QWidget *parent, const QString &name, QStyle::StandardPixmap icon)
{
    auto *label = NamedControl<QLabel>(name, parent);
    label->setPixmap(parent->style()->standardIcon(icon).pixmap(48, 48));
    label->setFixedSize(56, 56);
    label->setAlignment(Qt::AlignCenter);
    label->hide();
    return label;
}

// Draws an hourglass by hand: a bar at the top and at the bottom, an outline of two triangles
// meeting at (24, 24), and a filled triangle of sand in the lower half.
QPixmap hourglassPixmap()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(55, 110, 161);
    p.setPen(QPen(accent, 3));
    p.drawLine(10, 6, 38, 6);
    p.drawLine(10, 42, 38, 42);
    QPainterPath glass;
    glass.moveTo(13, 8);
    glass.lineTo(35, 8);
    glass.lineTo(24, 24);
    glass.lineTo(35, 40);
    glass.lineTo(13, 40);
    glass.lineTo(24, 24);
    glass.closeSubpath();
    p.setPen(QPen(accent, 2));
    p.drawPath(glass);
    QPainterPath sand;
    sand.moveTo(16, 39);
    sand.lineTo(32, 39);
    sand.lineTo(24, 30);
    sand.closeSubpath();
    p.fillPath(sand, QColor(217, 191, 92));
    return pixmap;
}

// Message texts are composed with Windows line breaks; a label wants plain ones.
QString displayText(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

// Factors only enlarge a size. A factor of 1.5 turns a designed 400 into 600, while 0.8 or 1 leave
// it at 400.
int scaled(int designed, double factor)
{
    return factor > 1 ? qRound(designed * factor) : designed;
}

// Size factors, then the position (see MessagePosition).
void placeWindow(QWidget *window, QSize designed, const MessageRequest &request)
{
    const QSize size(scaled(designed.width(), request.widthFactor),
                     scaled(designed.height(), request.heightFactor));
    window->setFixedSize(size);
    QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window keeps its fixed size but is not moved.
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // Centres vertically in the available area. For example, an area with top 0 and height 1040
    // and a window 200 high gives top 420.
    const int top = work.top() + qRound((work.height() - size.height()) / 2.0);
    switch (request.position) {
    case MessagePosition::LeftOfCentre:
        // Puts the window's right edge on the midline: an area 1920 wide and a window 500 wide
        // give x = 960 - 500 = 460.
        window->move(work.left() + qRound(work.width() / 2.0 - size.width()), top);
        break;
    case MessagePosition::RightOfCentre:
        window->move(work.left() + qRound(work.width() / 2.0), top);
        break;
    case MessagePosition::Centred: {
        // Centred uses the whole screen geometry, including the parts outside the available area,
        // with integer division.
        const QRect all = screen->geometry();
        window->move(all.left() + (all.width() - size.width()) / 2,
                     all.top() + (all.height() - size.height()) / 2);
        break;
    }
    }
}

Qt::Alignment labelAlignment(const MessageRequest &request)
{
    // An enlarged height means a long text, so it starts at the top left whatever alignment was
    // asked for.
    if (request.heightFactor > 1)
        return Qt::AlignLeft | Qt::AlignTop;
    switch (request.alignment) {
    case MessageAlignment::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case MessageAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case MessageAlignment::Centre:
        break;
    }
    return Qt::AlignCenter;
}

// Each message path calls this first. Hide re-enables the progress owner and restores the cursor,
// and the stay-on-top progress window does not stand over the message.
void hideProgressFirst()
{
    Progress::Hide();
}

// System errors never go through CreateMessageWindow. They use the responder, or stderr without
// widgets, or a standard critical box.
void showSystemError(const QString &text)
{
    hideProgressFirst();
    if (responder()) {
        responder()(MessageRequest{MessageKind::SystemError, text});
        return;
    }
    if (!haveWidgets()) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return;
    }
    QMessageBox::critical(nullptr, ProgramTitle, text, QMessageBox::Ok);
}

// Shows one request the program's way: responder, or a window of its own.
bool present(const MessageRequest &request)
{
    // The responder's answer is returned as it stands; the remaining steps run only when no
    // responder is installed.
    hideProgressFirst();
    if (responder())
        return responder()(request);
    if (!haveWidgets()) {
        // A headless tool has no one to ask: report and answer no.
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        return false;
    }
    QDialog *window = CreateMessageWindow(request);
    // A non-modal information window is shown and deletes itself on close, and the call returns
    // true at once. Every other window runs modally and is deleted afterwards: OK or Yes gives
    // true, No or Escape gives false.
    if (request.kind == MessageKind::Info && !request.modal) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return true;
    }
    const bool accepted = window->exec() == QDialog::Accepted;
    delete window;
    return accepted;
}

// Skips the connection-lost check. CheckConnectionLost calls this directly so its own message does
// not start the check again.
void showError(const QString &text,
               MessagePosition position,
               double heightFactor,
               double widthFactor)
{
    MessageRequest request{MessageKind::Error, text, position, heightFactor, widthFactor};
    present(request);
}

} // namespace

// ---- Message window ----------------------------------------------------------------

TSTD_OK::TSTD_OK(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // A tool window that stays on top and has a title but no system buttons. Every picture and
    // both text widgets are built once here, and prepare chooses which ones are visible.
    setObjectName(QStringLiteral("STD_OK"));
    setWindowTitle(ProgramTitle);

    imgAvviso = pictureLabel(this, QStringLiteral("imgAvviso"), QStyle::SP_MessageBoxInformation);
    ImgWarning = pictureLabel(this, QStringLiteral("ImgWarning"), QStyle::SP_MessageBoxWarning);
    ImgError = pictureLabel(this, QStringLiteral("ImgError"), QStyle::SP_MessageBoxCritical);

    lbl_Testo = new QLabel(this);
    lbl_Testo->setObjectName(QStringLiteral("lbl_Testo"));
    lbl_Testo->setWordWrap(true);
    lbl_Testo->setAlignment(Qt::AlignCenter);
    lbl_Testo->setFont(TrebuchetFont(16, true));
    // Plain text, so message text is shown literally and never read as rich-text markup.
    lbl_Testo->setTextFormat(Qt::PlainText);

    SF_Info = new QPlainTextEdit(this);
    SF_Info->setObjectName(QStringLiteral("SF_Info"));
    SF_Info->setReadOnly(true);
    SF_Info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SF_Info->hide();

    pb_Conferma = new QPushButton(QStringLiteral("Ok"), this);
    pb_Conferma->setObjectName(QStringLiteral("pb_Conferma"));
    pb_Conferma->setDefault(true);
    pb_Conferma->setAutoDefault(true);
    connect(pb_Conferma, &QPushButton::clicked, this, &TSTD_OK::confirm);

    auto *pictures = new QVBoxLayout;
    pictures->addWidget(imgAvviso);
    pictures->addWidget(ImgWarning);
    pictures->addWidget(ImgError);
    pictures->addStretch();
    auto *body = new QHBoxLayout;
    body->addLayout(pictures);
    body->addWidget(lbl_Testo, 1);
    body->addWidget(SF_Info, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pb_Conferma);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // Designed size; prepare applies it again, scaled by the request's factors.
    setFixedSize(MessageWindowSize);
}

void TSTD_OK::prepare(const MessageRequest &request)
{
    imgAvviso->setVisible(request.kind == MessageKind::Info);
    ImgWarning->setVisible(request.kind == MessageKind::Warning);
    // System errors show the same picture as ordinary errors.
    ImgError->setVisible(request.kind == MessageKind::Error ||
                         request.kind == MessageKind::SystemError);
    // Only information messages may use the scrolling read-only memo. The label is hidden then, so
    // long texts can be read in full.
    const bool memo = request.kind == MessageKind::Info && request.useMemo;
    SF_Info->setVisible(memo);
    lbl_Testo->setVisible(!memo);
    if (memo)
        SF_Info->setPlainText(displayText(request.text));
    else
        lbl_Testo->setText(displayText(request.text));
    lbl_Testo->setAlignment(labelAlignment(request));
    placeWindow(this, MessageWindowSize, request);
}

void TSTD_OK::confirm()
{
    // Shown modally: close with OK; shown without waiting: the window frees itself.
    if (isModal())
        accept();
    else
        close();
}

// ---- Question window ---------------------------------------------------------------

TSTD_YESNO::TSTD_YESNO(QWidget *parent)
    : QDialog(parent,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("STD_YESNO"));
    setWindowTitle(ProgramTitle);

    // The question picture is always shown, so prepare only sets the text, alignment and
    // placement.
    ImgDomanda = pictureLabel(this, QStringLiteral("ImgDomanda"), QStyle::SP_MessageBoxQuestion);
    ImgDomanda->show();

    lbl_Testo = new QLabel(this);
    lbl_Testo->setObjectName(QStringLiteral("lbl_Testo"));
    lbl_Testo->setWordWrap(true);
    lbl_Testo->setAlignment(Qt::AlignCenter);
    lbl_Testo->setFont(TrebuchetFont(17, true));
    lbl_Testo->setTextFormat(Qt::PlainText);

    pb_Conferma = new QPushButton(QStringLiteral("Si"), this);
    pb_Conferma->setObjectName(QStringLiteral("pb_Conferma"));
    pb_Annulla = new QPushButton(QStringLiteral("No"), this);
    pb_Annulla->setObjectName(QStringLiteral("pb_Annulla"));
    connect(pb_Conferma, &QPushButton::clicked, this, &QDialog::accept);
    connect(pb_Annulla, &QPushButton::clicked, this, &QDialog::reject);

    auto *pictures = new QVBoxLayout;
    pictures->addWidget(ImgDomanda);
    pictures->addStretch();
    auto *body = new QHBoxLayout;
    body->addLayout(pictures);
    body->addWidget(lbl_Testo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pb_Conferma);
    buttons->addSpacing(24);
    buttons->addWidget(pb_Annulla);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    setFixedSize(QuestionWindowSize);
}

void TSTD_YESNO::prepare(const MessageRequest &request)
{
    lbl_Testo->setText(displayText(request.text));
    lbl_Testo->setAlignment(labelAlignment(request));
    placeWindow(this, QuestionWindowSize, request);
}

void TSTD_YESNO::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A question must never hide behind another window: the operator has to answer it.
    raise();
    activateWindow();
}

// The caller owns the returned window, which has no parent. Question gives TSTD_YESNO, and every
// other kind gives TSTD_OK.
QDialog *CreateMessageWindow(const MessageRequest &request)
{
    if (request.kind == MessageKind::Question) {
        auto *window = new TSTD_YESNO;
        window->prepare(request);
        return window;
    }
    auto *window = new TSTD_OK;
    window->prepare(request);
    return window;
}

// ---- Progress window ---------------------------------------------------------------

TSTD_PROGRESS::TSTD_PROGRESS(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Frameless, stays on top, and has no parent, so it floats over whichever window started the
    // work.
    setObjectName(QStringLiteral("STD_PROGRESS"));
    setWindowTitle(ProgramTitle);

    IMG_Progress = new QLabel(this);
    IMG_Progress->setObjectName(QStringLiteral("IMG_Progress"));
    IMG_Progress->setPixmap(hourglassPixmap());
    IMG_Progress->setFixedSize(56, 56);

    SF_Progress = new QLabel(this);
    SF_Progress->setObjectName(QStringLiteral("SF_Progress"));
    SF_Progress->setWordWrap(true);
    SF_Progress->setAlignment(Qt::AlignCenter);
    SF_Progress->setFont(TrebuchetFont(16, true));
    SF_Progress->setTextFormat(Qt::PlainText);

    PBAR_Progress = new QProgressBar(this);
    PBAR_Progress->setObjectName(QStringLiteral("PBAR_Progress"));
    PBAR_Progress->setTextVisible(false);
    PBAR_Progress->hide();

    // Present for the idle animation; no caller starts it.
    TM_Progress = new QTimer(this);
    TM_Progress->setObjectName(QStringLiteral("TM_Progress"));
    TM_Progress->setInterval(100);
    // Steps the bar by 5 and wraps. With the default range 0..100, a value of 100 stays, and the
    // next step (105) goes back to 0.
    connect(TM_Progress, &QTimer::timeout, this, [this] {
        const int next = PBAR_Progress->value() + 5;
        PBAR_Progress->setValue(next > PBAR_Progress->maximum() ? 0 : next);
    });

    auto *body = new QHBoxLayout;
    body->addWidget(IMG_Progress);
    body->addWidget(SF_Progress, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(PBAR_Progress);

    // A frameless window gets no frame paint, so it fills its own background from the palette.
    setAutoFillBackground(true);
    setFixedSize(ProgressWindowSize);
}

// Hooks are assigned again on each call. The window is built only once, and only under a
// QApplication; without widgets window() stays null and Show, ShowWait and Hide do nothing.
void Progress::Create()
{
    InstallMessageHooks();
    if (progressWindow() || !haveWidgets())
        return;
    progressWindow() = new TSTD_PROGRESS;
}

TSTD_PROGRESS *Progress::window()
{
    return progressWindow();
}

void Progress::Show(const QString &message, QWidget *owner, int intervalMs)
{
    Create();
    TSTD_PROGRESS *w = progressWindow();
    if (!w)
        return;
    // Changing owner re-enables the previous owner, so a replaced owner is never left disabled; a
    // null owner (as ShowWait passes) just releases the old one.
    if (w->m_owner && w->m_owner != owner)
        w->m_owner->setEnabled(true);
    w->m_owner = owner;
    if (owner)
        owner->setEnabled(false);
    // Qt's override cursors stack, so the flag keeps exactly one set for each restore in Hide,
    // however many times Show is called.
    if (!w->m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        w->m_cursorSet = true;
    }
    w->SF_Progress->setText(displayText(message));
    // The interval is stored for the timer, but the timer stays stopped.
    w->TM_Progress->stop();
    w->TM_Progress->setInterval(intervalMs);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect all = screen->geometry();
        w->move(all.left() + (all.width() - w->width()) / 2,
                all.top() + (all.height() - w->height()) / 2);
    }
    w->show();
    w->raise();
    w->repaint();
    // Long work runs on this thread: let the window paint now, but take no input meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Passes no owner, so any owner disabled by an earlier Show is enabled again, and the window shows
// a fixed waiting text with no bar.
void Progress::ShowWait()
{
    Show(QString(), nullptr, 100);
    TSTD_PROGRESS *w = progressWindow();
    if (!w)
        return;
    w->SF_Progress->setText(QStringLiteral("Attendere ..."));
    w->PBAR_Progress->hide();
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Progress::Hide()
{
    // Does nothing when no window exists. Otherwise it undoes what Show did: it re-enables the
    // owner, stops the timer, restores the default 100 ms interval and restores the cursor.
    TSTD_PROGRESS *w = progressWindow();
    if (!w)
        return;
    if (w->m_owner) {
        w->m_owner->setEnabled(true);
        w->m_owner = nullptr;
    }
    w->TM_Progress->stop();
    w->hide();
    w->TM_Progress->setInterval(100);
    if (w->m_cursorSet) {
        QApplication::restoreOverrideCursor();
        w->m_cursorSet = false;
    }
    // Lets the hidden window vanish from the screen before whatever follows, such as a message
    // window, is shown.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool Progress::isVisible()
{
    TSTD_PROGRESS *w = progressWindow();
    return w && w->isVisible();
}

// ---- Routines ----------------------------------------------------------------------

void SetMessageResponder(MessageResponder r)
{
    // An empty responder brings back the stderr output and the program's own windows.
    responder() = std::move(r);
}

void SetConnectionLostProbe(std::function<bool()> probe)
{
    connectionLostProbe() = std::move(probe);
}

void EndApplication(int code)
{
    applicationExit()(code);
}

void SetApplicationExit(std::function<void(int)> exitApplication)
{
    applicationExit() = exitApplication ? std::move(exitApplication) : defaultExit;
}

// Routes system errors and progress hiding through this file's functions for the code that reads
// messageHooks().
void InstallMessageHooks()
{
    MessageHooks &hooks = messageHooks();
    hooks.systemError = showSystemError;
    hooks.hideProgress = [] {
        Progress::Hide();
    };
}

// The check runs after the message has been presented. With the built-in modal window, the program
// ends only once the operator has closed the error.
void ShowErrorMessage(const QString &text,
                      MessagePosition position,
                      double heightFactor,
                      double widthFactor)
{
    showError(text, position, heightFactor, widthFactor);
    CheckConnectionLost(text);
}

// Without a responder or a widget application the answer is false, so callers must treat false as
// the safe choice.
bool AskYesNo(const QString &text,
              MessagePosition position,
              double heightFactor,
              double widthFactor)
{
    return present(
        MessageRequest{MessageKind::Question, text, position, heightFactor, widthFactor});
}

void ShowInfoMessage(const QString &text, MessageAlignment alignment, bool useMemo, bool modal)
{
    MessageRequest request{MessageKind::Info, text};
    request.alignment = alignment;
    request.useMemo = useMemo;
    request.modal = modal;
    present(request);
}

void ShowWarningMessage(const QString &text)
{
    present(MessageRequest{MessageKind::Warning, text});
}

QString DbErrorDetail(const DbError &error, const QString &logTag)
{
    // Errors other than statement errors return their own message unchanged, and nothing is
    // logged.
    if (error.kind() != DbError::Kind::Statement)
        return error.message();
    // The full detail, with native code and message and prefixed by logTag, goes to both the trace
    // and the debug log. The returned text names only the code; with code "42" it ends in "(codice
    // 42); il dettaglio è nel registro di debug."
    QString detail =
        QStringLiteral("errore del database [%1]: %2").arg(error.nativeCode(), error.message());
    if (!logTag.isEmpty())
        detail.prepend(logTag + QStringLiteral(": "));
    DebugTrace(detail);
    DebugLog(detail);
    QString text = QStringLiteral("Il database ha rifiutato la richiesta");
    if (!error.nativeCode().isEmpty())
        text += QStringLiteral(" (codice %1)").arg(error.nativeCode());
    return text + QStringLiteral("; il dettaglio è nel registro di debug.");
}

void ShowDbError(const QString &context,
                 const QString &code,
                 const DbError &error,
                 DbErrorForm form)
{
    // For context "Saving" and code "12" the sentence is "Saving (ERR.12)". It also tags the
    // logged detail, so the log line can be matched to the message.
    const QString sentence = context + QStringLiteral(" (ERR.") + code + u')';
    const QString detail = DbErrorDetail(error, sentence);
    // Inline puts the detail on the next line after a colon. The other form puts it two line
    // breaks below the sentence, trimmed and in parentheses.
    if (form == DbErrorForm::Inline)
        ShowErrorMessage(sentence + QStringLiteral(": ") + u'\n' + detail);
    else
        ShowErrorMessage(sentence + u'.' + NewLines(2) + u'(' + detail.trimmed() + u')');
}

void ShowDbError(const DbError &error)
{
    ShowErrorMessage(DbErrorDetail(error, QString()));
}

void CheckConnectionLost(const QString &messageText)
{
    // A network failure is recognised only when all three fixed fragments appear in the text; the
    // probe is asked either way.
    const bool networkFailure = messageText.contains(QLatin1String("[DBNETLIB]")) &&
                                messageText.contains(QLatin1String("ConnectionWrite")) &&
                                messageText.contains(QLatin1String("Errore di rete generico"));
    const bool sessionLost = connectionLostProbe() && connectionLostProbe()();
    if (!networkFailure && !sessionLost)
        return;
    // Shown without a second check: the probe would still answer true and loop.
    showError(QStringLiteral("La connessione con il database si è interrotta.") + NewLines(2) +
                  QStringLiteral("Quovanta si chiuderà, rilanciarlo") + NewLines(1) +
                  QStringLiteral("per continuare l'attività in corso."),
              MessagePosition::Centred,
              1,
              1);
    // Ends with code 1 through the current exit action. By default this leaves every running event
    // loop.
    applicationExit()(1);
}

} // namespace qv
