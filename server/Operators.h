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

// Checks name (as typed, upper case) and password; throws DbError on database failure.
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
bool verifyPassword(const QString &password, const QString &stored, bool *needsRehash = nullptr);
// The old reversible form: Base64 of the UTF-8 bytes, CRLF after every 76 characters.
QString legacyPasswordText(const QString &password);

} // namespace qv::server
