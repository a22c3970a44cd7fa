#pragma once

// The program's message, question and wait windows. Every message first hides the wait
// window. Tests answer them without a person through the responder seam.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace qv {

class DbError;

// SystemError is the system's own error box, used by the folder and file routines.
enum class MessageKind { Error, Question, Info, Warning, SystemError };

// Where a message or question window opens on the primary screen.
enum class MessagePosition {
    LeftOfCentre,  // its right edge on the work area's vertical centre line
    RightOfCentre, // its left edge on that line
    Centred,       // centred on the screen, as designed
};

// How an information message aligns its text.
enum class MessageAlignment { Left, Right, Centre };

struct MessageRequest
{
    MessageKind kind;
    QString text;
    MessagePosition position = MessagePosition::Centred;
    double heightFactor = 1;
    double widthFactor = 1;
    // Info messages only.
    MessageAlignment alignment = MessageAlignment::Centre;
    bool useMemo = false;
    bool modal = true;
};

// When set, no window opens: the responder gets each request and, for questions, returns
// true for "Si". Tests install one; nullptr restores the windows.
using MessageResponder = std::function<bool(const MessageRequest &)>;
void SetMessageResponder(MessageResponder responder);

void ShowErrorMessage(const QString &text,
                      MessagePosition position = MessagePosition::Centred,
                      double heightFactor = 1,
                      double widthFactor = 1);
bool AskYesNo(const QString &text,
              MessagePosition position = MessagePosition::Centred,
              double heightFactor = 1,
              double widthFactor = 1);
void ShowInfoMessage(const QString &text,
                     MessageAlignment alignment = MessageAlignment::Centre,
                     bool useMemo = false,
                     bool modal = true);
void ShowWarningMessage(const QString &text);

// How a window words a failed database action for ShowDbError.
enum class DbErrorForm {
    // "sentence (ERR.xx)." + two line breaks + "(" + the detail, trimmed, + ")": the form of
    // every window.
    Standard,
    // "sentence (ERR.xx): " + one line break + the detail as it is: the logon and the
    // company window.
    Inline,
};

// What a window may show of a database failure. The texts the program writes itself
// (refusals, a newer schema, connection failures with the driver's reason) are shown as
// they are; a statement the server refused is shown by its native code only, since the
// server's text can quote the statement with the values bound into it. That full text goes
// to the debug log instead, after logTag when there is one.
QString DbErrorDetail(const DbError &error, const QString &logTag);

// The one way a window reports a failed database action: its own sentence (context), its
// code ("C05" shows "(ERR.C05)") and the detail DbErrorDetail allows, shown through
// ShowErrorMessage, which hides the wait window first and ends the program on a lost
// connection. The caller closes what its action opened before calling this.
void ShowDbError(const QString &context,
                 const QString &code,
                 const DbError &error,
                 DbErrorForm form = DbErrorForm::Standard);
// A failure for which the window has no sentence of its own: the detail alone.
void ShowDbError(const DbError &error);

// After an error message: a lost connection ends the program with its own message.
// Lost means: the text carries all three network-failure markers of the database client,
// or the installed probe (the main session's connectionLost()) answers true.
void CheckConnectionLost(const QString &messageText);
// The main window installs the probe; without one only the text decides.
void SetConnectionLostProbe(std::function<bool()> probe);
// How the program ends after a lost connection. The default leaves every event loop with
// the code (and exits the process when no loop runs); tests install their own.
void SetApplicationExit(std::function<void(int)> exitApplication);
// Ends the program the way SetApplicationExit decided (after a failure it cannot go on from).
void EndApplication(int code);

// Points the core routines' system error box and wait-window hiding at these windows.
// Progress::Create calls it; calling it again is harmless.
void InstallMessageHooks();

// The message window (form STD_OK): notice, warning and error messages.
class TSTD_OK : public QDialog
{
    Q_OBJECT
public:
    explicit TSTD_OK(QWidget *parent = nullptr);

    // Picture, size factors, placement and text of one request.
    void prepare(const MessageRequest &request);

    QLabel *lbl_Testo;
    QPlainTextEdit *SF_Info;
    QLabel *imgAvviso;
    QLabel *ImgWarning;
    QLabel *ImgError;
    QPushButton *pb_Conferma;

private:
    void confirm();
};

// The question window (form STD_YESNO): no close box, "Si" accepts, "No" rejects.
class TSTD_YESNO : public QDialog
{
    Q_OBJECT
public:
    explicit TSTD_YESNO(QWidget *parent = nullptr);

    void prepare(const MessageRequest &request);

    QLabel *lbl_Testo;
    QLabel *ImgDomanda;
    QPushButton *pb_Conferma;
    QPushButton *pb_Annulla;

protected:
    void showEvent(QShowEvent *event) override;
};

// The shared wait window (form STD_PROGRESS).
class TSTD_PROGRESS : public QWidget
{
    Q_OBJECT
public:
    explicit TSTD_PROGRESS(QWidget *parent = nullptr);

    QLabel *SF_Progress;
    QLabel *IMG_Progress;
    QProgressBar *PBAR_Progress;
    QTimer *TM_Progress;
    QWidget *FFormGen() const { return m_owner; }

private:
    friend class Progress;
    QPointer<QWidget> m_owner;
    bool m_cursorSet = false;
};

// Designed client sizes of the three windows.
inline constexpr QSize MessageWindowSize{363, 267};
inline constexpr QSize QuestionWindowSize{382, 226};
inline constexpr QSize ProgressWindowSize{308, 116};

// Builds, without showing it, the window a request would open (a TSTD_OK, or a
// TSTD_YESNO for questions), sized and placed. The caller owns it.
QDialog *CreateMessageWindow(const MessageRequest &request);

// The shared wait window, created by the main window.
class Progress
{
public:
    // Creates the one window (once) and installs the message hooks.
    static void Create();
    static void Show(const QString &message, QWidget *owner = nullptr, int intervalMs = 100);
    static void ShowWait();
    static void Hide();
    static bool isVisible();
    // The window, or nullptr before Create / the first Show.
    static TSTD_PROGRESS *window();
};

} // namespace qv
