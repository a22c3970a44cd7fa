/*
 * Verifies and stores operator passwords as libsodium Argon2 hashes, still accepting an older
 * reversible form and replacing it with a hash once it matches. checkOperator and changePassword
 * read the row by name through runPrivate, check the password with verifyPassword, and write a new
 * hash only if the stored value is still the one they read. An unknown name or a non-Argon2 row
 * costs one verification against dummyHash, so the time taken does not reveal which case applies.
 * upsertOperator creates or replaces an operator and all its permission rows, opening its own
 * transaction only when the session has none. ensureSodium runs before every libsodium use.
 */
#include "Operators.h"

#include "Dialect.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <DbError.h>
#include <Routines.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sodium.h>

namespace qv::server {

namespace {

// std::call_once runs sodium_init once per process. If the lambda throws, the flag stays unset, so
// a later call tries the initialisation again.
void ensureSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw DbError(DbError::Kind::Statement,
                          QStringLiteral("Libreria crittografica non inizializzabile."));
    });
}

// Counts every Argon2 verification, real or dummy, for passwordVerificationCount. It is atomic so
// that concurrent logons can increment it.
std::atomic<quint64> s_verifications{0};

// Only these two prefixes count as a hash; any other text, including an empty one, takes the
// legacy path in verifyPassword.
bool isArgon2Hash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) ||
           stored.startsWith(QLatin1String("$argon2i$"));
}

// The counter goes up before the check, so failed verifications are counted as well.
bool argon2Verify(const QByteArray &hash, const QString &password)
{
    ++s_verifications;
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(),
                                    bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

// A hash of a random password, made with the parameters of hashPassword so that verifying
// against it costs what verifying a stored hash costs. Made on first use: the callers that
// need uniform timing ask for it before they read anything, so that first cost falls on
// every kind of answer alike.
const QByteArray &dummyHash()
{
    static const QByteArray hash = [] {
        ensureSodium();
        // Thirty-two random bytes, hex-encoded into a 64-character Latin-1 password that is thrown
        // away once hashed.
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        return hashPassword(
                   QString::fromLatin1(
                       QByteArray(reinterpret_cast<const char *>(secret), sizeof secret).toHex()))
            .toLatin1();
    }();
    return hash;
}

// The name is checked first, so when both fields are bad the caller sees the message about the
// name.
void refuseControlCharacters(const QString &name, const QString &password)
{
    if (hasControlCharacter(name))
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("Il nome dell'operatore contiene caratteri di controllo, "
                                     "che non sono ammessi."));
    if (hasControlCharacter(password))
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("La password contiene caratteri di controllo, che non sono "
                                     "ammessi."));
}

// Statements that carry a password hash run straight on the connection, never through
// Session::query/execute, so that no statement logger ever sees the hash.
QSqlQuery runPrivate(Session &session, const QString &sql, const QVariantList &params)
{
    // Forward-only, with the values bound positionally in list order. Both prepare and exec
    // failures go to session.raise with the driver's error.
    QSqlQuery q(session.database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        session.raise(q.lastError());
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!q.exec())
        session.raise(q.lastError());
    return q;
}

// With found false the row keeps its defaults, including an empty id; stored holds txPassword
// exactly as read.
struct StoredOperator
{
    bool found = false;
    OperatorRow row;
    QString stored;
};

StoredOperator readOperator(Session &session, const QString &name)
{
    // Only a placeholder text reaches the statement log; the real query runs through runPrivate.
    session.logStatement(QStringLiteral("SELECT … FROM Tab_Operatori WHERE txOperatore = ?"));
    QSqlQuery q = runPrivate(session,
                             QStringLiteral("SELECT idOperatore, txOperatore, txPassword, "
                                            "flAdministrator, dtCanc FROM Tab_Operatori "
                                            "WHERE txOperatore = ?"),
                             {name});
    StoredOperator out;
    // Only the first row is read; upsertOperator relies on a unique index on the name.
    if (!q.next())
        return out;
    out.found = true;
    out.row.id = q.value(0).toString();
    out.row.name = q.value(1).toString();
    out.stored = q.value(2).toString();
    out.row.administrator = q.value(3).toInt() != 0;
    // An operator counts as active exactly when dtCanc is null.
    out.row.active = q.value(4).isNull();
    return out;
}

bool storeHash(Session &session,
               const QString &operatorId,
               const QString &oldStored,
               const QString &hash)
{
    session.logStatement(QStringLiteral("UPDATE Tab_Operatori SET txPassword = … "
                                        "WHERE idOperatore = ?"));
    // The old value in the condition makes a concurrent change of the same password win
    // cleanly instead of being overwritten.
    QSqlQuery q =
        runPrivate(session,
                   QStringLiteral("UPDATE Tab_Operatori SET txPassword = ?, txUtenteMod = ?, "
                                  "dtMod = ? WHERE idOperatore = ? AND txPassword = ?"),
                   {hash,
                    QStringLiteral("SISTEMA"),
                    Dialect::dateTimeValue(QDateTime::currentDateTime()),
                    operatorId,
                    oldStored});
    // False when no row matched: either the id is gone or the password was changed after it was
    // read.
    return q.numRowsAffected() > 0;
}

// A verification against a hash nobody can match, so that an unknown name costs as much
// time as a known one and the answer does not tell which names exist.
void spendVerificationTime(const QString &password)
{
    argon2Verify(dummyHash(), password);
}

} // namespace

// Base64 of the UTF-8 bytes, cut into 76-character lines joined by CRLF. A password giving 100
// Base64 characters becomes 76 characters, CRLF, then 24, and the reserve is 100 + 100/76*2 = 102.
QString legacyPasswordText(const QString &password)
{
    const QByteArray encoded = password.toUtf8().toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2);
    for (qsizetype i = 0; i < encoded.size(); i += 76) {
        if (i > 0)
            out += "\r\n";
        out += encoded.mid(i, 76);
    }
    return QString::fromLatin1(out);
}

// Uses the interactive cost limits, which verifyPassword also uses to decide on a rehash.
// crypto_pwhash_str leaves a NUL-terminated text in the buffer, and a failure there is reported as
// a lack of memory.
QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash,
                          bytes.constData(),
                          static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw DbError(DbError::Kind::Statement,
                      QStringLiteral("Memoria insufficiente per calcolare l'impronta della "
                                     "password."));
    }
    return QString::fromLatin1(hash);
}

// needsRehash is reset first, so every return leaves it defined, false unless set further on.
bool verifyPassword(const QString &password, const QString &stored, bool *needsRehash)
{
    ensureSodium();
    if (needsRehash)
        *needsRehash = false;
    if (isArgon2Hash(stored)) {
        const QByteArray hash = stored.toLatin1();
        if (!argon2Verify(hash, password))
            return false;
        // Asks for a rehash when the stored hash was made with cost parameters other than the
        // interactive ones.
        if (needsRehash) {
            *needsRehash = crypto_pwhash_str_needs_rehash(hash.constData(),
                                                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0;
        }
        return true;
    }
    // An empty value or the old reversible form: answering after a mere comparison would
    // tell, by its speed, which operators still keep such a row.
    spendVerificationTime(password);
    if (stored.isEmpty())
        return false;
    // The old reversible form, compared in constant time.
    const QByteArray expected = legacyPasswordText(password).toLatin1();
    const QByteArray actual = stored.toLatin1();
    // sodium_memcmp needs buffers of equal length, so a length mismatch is rejected first.
    if (expected.size() != actual.size() ||
        sodium_memcmp(expected.constData(), actual.constData(), size_t(actual.size())) != 0)
        return false;
    // A legacy match always asks for a rehash, so the caller replaces it with an Argon2 hash.
    if (needsRehash)
        *needsRehash = true;
    return true;
}

quint64 passwordVerificationCount()
{
    return s_verifications.load();
}

bool hasControlCharacter(const QString &text)
{
    // Only category Cc counts, for example tab, CR or NUL; invisible format characters such as
    // zero-width spaces pass.
    return std::any_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Returns a default LogonResult both for an unknown name and for a wrong password. A right
// password on an operator with dtCanc set still returns the row, with the outcome Inactive.
LogonResult checkOperator(Session &session, const QString &name, const QString &password)
{
    refuseControlCharacters(name, password);
    dummyHash();
    Session::Use use(session);
    const StoredOperator op = readOperator(session, name);
    LogonResult result;
    if (!op.found) {
        spendVerificationTime(password);
        return result;
    }
    bool rehash = false;
    if (!verifyPassword(password, op.stored, &rehash))
        return result;
    // The result of storeHash is ignored: if a concurrent change wins, this logon still succeeds
    // against the value it verified.
    if (rehash)
        storeHash(session, op.row.id, op.stored, hashPassword(password));
    result.op = op.row;
    result.outcome = op.row.active ? LogonOutcome::Ok : LogonOutcome::Inactive;
    return result;
}

// Returns false for an unknown name, a wrong current password or a lost race. The active flag is
// not checked, so an inactive operator can change its password.
bool changePassword(Session &session,
                    const QString &name,
                    const QString &currentPassword,
                    const QString &newPassword)
{
    refuseControlCharacters(name, currentPassword);
    refuseControlCharacters(name, newPassword);
    dummyHash();
    Session::Use use(session);
    const StoredOperator op = readOperator(session, name);
    if (!op.found) {
        spendVerificationTime(currentPassword);
        return false;
    }
    if (!verifyPassword(currentPassword, op.stored))
        return false;
    // Nothing is written when someone changed the password since it was read.
    return storeHash(session, op.row.id, op.stored, hashPassword(newPassword));
}

// Goes through session.query, since no hash is involved. True when at least one permission row
// with this code joins an operator with this id.
bool HasPermission(Session &session, int code, const QString &operatorId)
{
    const DataSet rows = session.query(
        QStringLiteral("SELECT b.nuCodPermesso FROM Tab_Operatori a INNER JOIN Tab_OperPerm b "
                       "ON (b.idOperatore = a.idOperatore) WHERE a.idOperatore = ? AND "
                       "b.nuCodPermesso = ?"),
        {operatorId, code});
    return rows.rowCount() > 0;
}

// The name is trimmed and upper-cased (" rossi " becomes "ROSSI"), and the password is hashed
// before any read. An inactive operator gets the current time in dtCanc, an active one the value
// dateTimeValue gives for a null QDateTime.
QString upsertOperator(Session &session,
                       const QString &name,
                       const QString &password,
                       bool administrator,
                       bool active,
                       const QList<int> &permissions)
{
    refuseControlCharacters(name, password);
    const QString upperName = name.trimmed().toUpper();
    if (upperName.isEmpty())
        throw DbError(DbError::Kind::Refused, QStringLiteral("Nome operatore mancante."));
    const QString hash = hashPassword(password);
    const Dialect dialect = Dialect::of(session);
    const QVariant now = Dialect::dateTimeValue(QDateTime::currentDateTime());
    const QVariant canc = active ? Dialect::dateTimeValue(QDateTime()) : now;
    const QString who =
        session.operatorName().isEmpty() ? QStringLiteral("SISTEMA") : session.operatorName();

    Session::Use use(session);
    // The look-up only chooses between creating and replacing; of two programs creating the
    // same name at once, the unique index on the name lets one INSERT through and the other
    // is told the name exists, instead of replacing the first one's password unseen (on
    // SQLite the write lock would otherwise serialise them into create-then-replace).
    const StoredOperator existing = readOperator(session, upperName);
    // Runs, when set, between the look-up and the write, which is exactly where another program's
    // creation can slip in.
    if (operatorLookupHook())
        operatorLookupHook()();
    // When the caller already has a transaction open, committing and rolling back are left to the
    // caller.
    const bool own = !session.inTransaction();
    if (own)
        session.beginTrans();
    try {
        // For a new operator this id starts empty and is replaced by a fresh GUID.
        QString id = existing.row.id;
        if (existing.found) {
            session.logStatement(
                QStringLiteral("UPDATE Tab_Operatori SET … WHERE idOperatore = ?"));
            runPrivate(session,
                       QStringLiteral("UPDATE Tab_Operatori SET txPassword = ?, "
                                      "flAdministrator = ?, dtCanc = ?, txUtenteMod = ?, dtMod = ? "
                                      "WHERE idOperatore = ?"),
                       {hash, administrator ? 1 : 0, canc, who, now, id});
        } else {
            id = NewGuidText();
            session.logStatement(QStringLiteral("INSERT INTO Tab_Operatori (…) VALUES (…)"));
            const QSqlQuery insert = runPrivate(
                session,
                QStringLiteral("INSERT INTO Tab_Operatori (idOperatore, txOperatore, txPassword, "
                               "flAdministrator, dtCanc, txUtenteIn, dtIn) VALUES (?, ?, ?, ?, ?, "
                               "?, ?) ON CONFLICT (txOperatore) DO NOTHING"),
                {id, upperName, hash, administrator ? 1 : 0, canc, who, now});
            // No row inserted means ON CONFLICT fired; the refusal thrown here goes through the
            // catch below, which rolls back.
            if (insert.numRowsAffected() == 0)
                throw DbError(DbError::Kind::Refused,
                              QStringLiteral("L'operatore %1 esiste già: è stato creato da "
                                             "un'altra postazione nel frattempo.")
                                  .arg(upperName));
        }
        // Permissions are replaced as a whole. Because the insert ignores duplicates, a list such
        // as {3, 3} leaves a single row.
        session.execute(QStringLiteral("DELETE FROM Tab_OperPerm WHERE idOperatore = ?"), {id});
        const QString grant = dialect.insertOrIgnore(
            QStringLiteral("Tab_OperPerm"),
            {QStringLiteral("idOperatore"), QStringLiteral("nuCodPermesso")});
        for (int code : permissions)
            session.execute(grant, {id, code});
        if (own)
            session.commitTrans();
        return id;
    } catch (...) {
        // Rolls back only a transaction this call opened and that is still open, then rethrows the
        // original exception.
        if (own && session.inTransaction())
            session.rollbackTrans();
        throw;
    }
}

// A process-wide hook, empty by default; assigning through the returned reference sets it for
// every later upsertOperator.
std::function<void()> &operatorLookupHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace qv::server
