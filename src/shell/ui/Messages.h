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

// SystemError is the system's own error box, used by the folder and file routines.
enum class MessageKind { Error, Question, Info, Warning, SystemError };

struct MessageRequest
{
    MessageKind kind;
    QString text;
    int position = 2;
    double heightFactor = 1;
    double widthFactor = 1;
    // Info messages only.
    int alignment = 2; // 0 left, 1 right, 2 centre
    bool useMemo = false;
    bool modal = true;
};

// When set, no window opens: the responder gets each request and, for questions, returns
// true for "Si". Tests install one; nullptr restores the windows.
using MessageResponder = std::function<bool(const MessageRequest &)>;
void SetMessageResponder(MessageResponder responder);

void ShowErrorMessage(const QString &text,
                      int position = 2,
                      double heightFactor = 1,
                      double widthFactor = 1);
bool AskYesNo(const QString &text,
              int position = 2,
              double heightFactor = 1,
              double widthFactor = 1);
void ShowInfoMessage(const QString &text,
                     int alignment = 2,
                     bool useMemo = false,
                     bool modal = true);
void ShowWarningMessage(const QString &text);

// After an error message: a lost connection ends the program with its own message.
// Lost means: the text carries all three network-failure markers of the database client,
// or the installed probe (the main session's connectionLost()) answers true.
void CheckConnectionLost(const QString &messageText);
// The main window installs the probe; without one only the text decides.
void SetConnectionLostProbe(std::function<bool()> probe);
// How the program ends after a lost connection. The default leaves every event loop with
// the code (and exits the process when no loop runs); tests install their own.
void SetApplicationExit(std::function<void(int)> exitApplication);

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
