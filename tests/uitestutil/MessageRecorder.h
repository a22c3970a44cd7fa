#pragma once

// Answers the program's messages while it lives, so that window tests run without a
// person and assert on what would have been shown.

#include <QList>
#include <QStringList>

#include <Messages.h>
#include <functional>

namespace qv::test {

// Records every message; questions get the configured answer. One recorder at a time:
// it installs itself as the responder and removes the responder when destroyed.
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList texts() const;
    void clear() { requests.clear(); }

    QList<MessageRequest> requests;
    bool answer = true;
    std::function<void(const MessageRequest &)> onMessage;
};

} // namespace qv::test
