/*
 * Stores the message twice: as std::runtime_error's what() text and as the QString message(),
 * alongside the kind, native code and connection flag.
 */
#include "DbError.h"

namespace qv {

DbError::DbError(Kind kind, const QString &message, const QString &nativeCode, bool connectionLost)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_message(message)
    , m_nativeCode(nativeCode)
    , m_connectionLost(connectionLost)
{}

} // namespace qv
