#pragma once

// The one error channel of the database layer: every failure of a statement, procedure
// or connection throws DbError, which the window action that ran it catches and turns
// into its coded message.

#include <QString>

#include <stdexcept>

namespace qv {

class DbError : public std::runtime_error
{
public:
    enum class Kind {
        Connection,     // could not open, or the connection was lost while working
        Statement,      // the server refused a statement
        ConcurrentEdit, // optimistic locking: the row changed since it was read
        Refused,        // a procedure refused its arguments (wrong count, bad value)
        SchemaTooNew    // the database was made by a newer program
    };

    DbError(Kind kind,
            const QString &message,
            const QString &nativeCode = {},
            bool connectionLost = false);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; } // the driver's or procedure's text
    QString nativeCode() const { return m_nativeCode; }
    // True when the driver reported that the link to the server broke (not a refusal).
    bool connectionLost() const { return m_connectionLost; }

private:
    Kind m_kind;
    QString m_message;
    QString m_nativeCode;
    bool m_connectionLost;
};

} // namespace qv
