#pragma once

// The program's message, question and wait windows. Every message first hides the wait
// window. Tests answer them without a person through the responder seam.

#include <QString>
#include <QWidget>

#include <functional>

namespace qv {

enum class MessageKind { Error, Question, Info, Warning };

struct MessageRequest
{
    MessageKind kind;
    QString text;
    int position = 2;
    double heightFactor = 1;
    double widthFactor = 1;
};

// When set, no window opens: the responder gets each request and, for questions, returns
// true for "Si". Tests install one; nullptr restores the windows.
using MessageResponder = std::function<bool(const MessageRequest &)>;
void SetMessageResponder(MessageResponder responder);

void ShowErrorMessage(const QString &text, int position = 2, double heightFactor = 1,
                      double widthFactor = 1);
bool AskYesNo(const QString &text, int position = 2, double heightFactor = 1,
              double widthFactor = 1);
void ShowInfoMessage(const QString &text, int alignment = 2, bool useMemo = false,
                     bool modal = true);
void ShowWarningMessage(const QString &text);

// After an error message: a lost connection ends the program with its own message.
void CheckConnectionLost(const QString &messageText);

// The shared wait window (TSTD_PROGRESS), created by the main window.
class Progress
{
public:
    static void Show(const QString &message, QWidget *owner = nullptr, int intervalMs = 100);
    static void ShowWait();
    static void Hide();
    static bool isVisible();
};

} // namespace qv
