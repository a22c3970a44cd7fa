#pragma once

// Operators, passwords and permissions. Passwords are Argon2id hashes (libsodium); a row
// still holding the old Base64 form is accepted once and rewritten as a hash. The name is
// a bound parameter and the hash is compared in code; no password reaches any log.

#include <QString>

#include <Session.h>
#include <functional>
#include <optional>

namespace qv::server {

struct OperatorRow
{
    QString id;
    QString name;
    bool administrator = false;
    bool active = true; // dtCanc is null
};

enum class LogonOutcome { Ok, WrongCredentials, Inactive };

struct LogonResult
{
    LogonOutcome outcome = LogonOutcome::WrongCredentials;
    OperatorRow op;
};

// Checks name (as typed, upper case) and password; throws DbError on database failure, and
// DbError::Kind::Refused, before any statement, for a name or password holding control
// characters. Every answer after that costs exactly one Argon2id verification, whatever
// the stored row holds, so the time taken does not tell which names exist or which rows
// still keep the old form.
LogonResult checkOperator(Session &session, const QString &name, const QString &password);

// Changes the password of an operator whose current password is given; returns false when
// the current password does not match (nothing is written).
bool changePassword(Session &session,
                    const QString &name,
                    const QString &currentPassword,
                    const QString &newPassword);

bool HasPermission(Session &session, int code, const QString &operatorId);

// Creates or replaces an operator (demo data, administration); returns its id. Whether the
// name is new is decided by the unique index on the name: when another program creates the
// same name first, this throws DbError::Kind::Refused ("esiste già") and writes nothing.
QString upsertOperator(Session &session,
                       const QString &name,
                       const QString &password,
                       bool administrator,
                       bool active,
                       const QList<int> &permissions);

// Test seam: when set, upsertOperator calls it after looking the name up and before
// writing, so that a test can let another connection take the name in between.
std::function<void()> &operatorLookupHook();

QString hashPassword(const QString &password);
// Runs one Argon2id verification for any stored value: a value that is not a hash (the old
// form, empty) is checked after a verification against a hash nobody can match.
bool verifyPassword(const QString &password, const QString &stored, bool *needsRehash = nullptr);
// How many Argon2id verifications this process has run; tests read it to show that every
// refusal does the same work.
quint64 passwordVerificationCount();
// True when text holds a control character (U+0000 to U+001F, U+007F to U+009F), which no
// operator name or password may contain: the servers refuse some of them (U+0000 on
// PostgreSQL) with an error instead of an answer.
bool hasControlCharacter(const QString &text);
// The old reversible form: Base64 of the UTF-8 bytes, CRLF after every 76 characters.
QString legacyPasswordText(const QString &password);

} // namespace qv::server
