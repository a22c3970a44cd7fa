/*
 * Installs a responder for the recorder's lifetime that stores each request and calls onMessage,
 * if set, before answering.
 */
#include "MessageRecorder.h"

namespace qv::test {

MessageRecorder::MessageRecorder()
{
    SetMessageResponder([this](const MessageRequest &r) {
        requests << r;
        if (onMessage)
            onMessage(r);
        // Only questions get the configured answer; every other kind of message is answered true.
        return r.kind == MessageKind::Question ? answer : true;
    });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageResponder(nullptr);
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const MessageRequest &r : requests)
        list << r.text;
    return list;
}

} // namespace qv::test
