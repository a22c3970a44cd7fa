#pragma once

// The database session: the one shared connection every window reads and writes
// through. It opens on demand and closes itself when nothing uses it any more (outside
// a transaction). SQLite (one file per database name in a folder) or PostgreSQL.

#include "DbError.h"
#include "ProcCall.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <DataSet.h>
#include <SettingsKeys.h>
#include <functional>
#include <memory>

class QSqlRecord;

namespace qv {

class EditableResult;
struct ProcContext;

enum class Engine { SQLite, PostgreSQL };

namespace detail {
// The server's own text of the values the PostgreSQL driver hands over converted with loss
// (numeric as double, timestamps as local date-times, which a daylight-saving gap makes
// invalid), for the rows of one result: the optimistic check of an editable result
// compares with exactly what was read.
struct ServerTexts
{
    DataSet rows;             // the result as the program got it (shares its rows)
    QList<QStringList> texts; // per row, per field: the text; null where the value is exact
};
} // namespace detail

// Where and how to connect; read from the machine settings file (see fromSettings).
struct ConnectionSettings
{
    Engine engine = Engine::SQLite;
    // SQLite: folder of the database files (relative paths are under the program folder).
    // PostgreSQL: host, optionally "host:port"; may be empty to use the service file.
    QString serverName;
    QString databaseName = MainDatabaseName;
    QString user;     // PostgreSQL only; empty = libpq defaults (PGUSER, service file)
    QString password; // PostgreSQL only; empty = libpq's password file
    QString service;  // PostgreSQL service name from pg_service.conf
    int connectTimeoutSeconds = 5;
    // SQLite: a missing database file is created (empty) on open; an existing file is
    // never created over, truncated or rewritten when it is not a sound SQLite database.
    bool createIfMissing = true;

    // Keys of the machine settings file: DBEngine ("SQLITE", the default, or "POSTGRESQL",
    // in any case), ServerName, DBUser, DBPassword, DBService, DBConnectTimeout. The
    // built-in defaults of the original login live here, not in code paths. Throws
    // DbError(Connection) when the file exists but cannot be read, or when DBEngine holds
    // anything else: a wrong guess would open or create another database.
    static ConnectionSettings fromSettings(const QString &machineSettingsFile,
                                           const QString &databaseName);
    // Letters, digits, "_", "." and "-": a database name is also a file name for SQLite.
    static bool isValidDatabaseName(const QString &name);
    // Human-readable target for messages: never contains the password.
    QString describe() const;
    // SQLite: the database file (folder + databaseName + ".sqlite"); empty for PostgreSQL.
    QString sqliteFilePath() const;
};

class Session : public QObject
{
    Q_OBJECT
public:
    // connectionName must be unique per live Session ("DBCONMain" for the program).
    explicit Session(const QString &connectionName = QStringLiteral("DBCONMain"),
                     QObject *parent = nullptr);
    ~Session() override;

    void configure(const ConnectionSettings &settings);
    const ConnectionSettings &settings() const;
    Engine engine() const;

    // Opens now (logon); throws DbError(Connection) with a bounded wait.
    void open();
    void close();
    bool isOpen() const;
    // Open on demand: while a Use is alive the connection stays open; when the last one
    // ends outside a transaction the connection closes. (PostgreSQL keeps the link to
    // the server aside for a minute and reuses it on the next open, since a new one
    // costs tens of milliseconds; isOpen() and openStateChanged report the session's
    // own state. close() and configure() end the link at once.)
    class Use
    {
    public:
        explicit Use(Session &s);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        Session &m_session;
    };
    // Keep the connection open between statements (CLI, benchmarks); default off.
    void setKeepConnection(bool keep);

    // Raw handle for the server contract code; only valid inside a Use.
    QSqlDatabase database() const;

    // ---- The four ways to run a statement ----------------------------------------------
    // 1. Result set: the whole result copied into an in-memory data set.
    DataSet query(const QString &sql, const QVariantList &params = {});
    // 2. Command without rows; returns the number of rows affected.
    int execute(const QString &sql, const QVariantList &params = {});
    // 3. Editable result: see EditableResult.h.
    // 4. Transactions on the shared connection (nesting is refused).
    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;

    // Runs a registered server procedure (ProcedureRegistry) inside the open transaction
    // when there is one, else in its own. Returns its result sets (possibly none).
    QList<DataSet> call(const ProcCall &call);
    // Convenience: the first result set (empty data set when the procedure returns none).
    DataSet callForRows(const ProcCall &call);

    // Server clock; the local clock when the server cannot be asked.
    QDateTime ReadServerTime();

    // Operator name written into audit columns by posted edits.
    void setOperatorName(const QString &name);
    QString operatorName() const;

    // True once a statement failed because the link to the server broke.
    bool connectionLost() const;

    // Statement log for the debug panel: called with the rendered text before each
    // statement or procedure. Passwords never pass through here: the logon statements
    // log only their shape.
    void setStatementLogger(std::function<void(const QString &)> logger);
    void logStatement(const QString &text) const;

    // Throws DbError built from a failed QSqlQuery/QSqlDatabase error (recognises a lost
    // connection from the driver, not from message text).
    [[noreturn]] void raise(const class QSqlError &error);

Q_SIGNALS:
    void openStateChanged(bool open);

private:
    friend class EditableResult;
    friend struct ProcContext;
    QSqlQuery runStatement(const QString &sql, const QVariantList &params, bool log);
    DataSet runQuery(const QString &sql, const QVariantList &params, bool log);
    int runExecute(const QString &sql, const QVariantList &params, bool log);
    // Columns of a table as the engine reports them, read once per open session.
    QSqlRecord tableRecord(const QString &table);
    // While set, every result read on PostgreSQL also leaves its server texts here (with
    // libpq only: without it the check compares the driver's values). Returns the list
    // set before.
    QList<detail::ServerTexts> *setServerTextCapture(QList<detail::ServerTexts> *capture);
    void acquire();
    void release();
    void park();
    bool unpark();

    struct Private;
    std::unique_ptr<Private> d;
};

// Rolls back unless committed.
class ScopedTransaction
{
public:
    explicit ScopedTransaction(Session &s);
    ~ScopedTransaction();
    void commit();
    ScopedTransaction(const ScopedTransaction &) = delete;
    ScopedTransaction &operator=(const ScopedTransaction &) = delete;

private:
    Session &m_session;
    bool m_done = false;
};

} // namespace qv
