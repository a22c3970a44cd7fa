#include "Session.h"

#include "ProcedureRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTimeZone>
#include <QTimer>

#include <FieldValue.h>
#include <Routines.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <algorithm>
#include <utility>

#ifdef QV_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

namespace qv {

namespace {

// The login the first installations used; it applies only to PostgreSQL and only when
// neither the settings file, a service entry, PGPASSWORD nor libpq's password file
// supply one. It is never logged or shown.
const QString LegacyDbUser = QStringLiteral("sa");
const QString LegacyDbPassword = QStringLiteral("Hq7mW2xe");

// How long a parked PostgreSQL connection waits for the next statement.
constexpr int ParkedIdleMs = 60 * 1000;

const QByteArray SqliteMagic("SQLite format 3\0", 16);

bool isPlainName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    return re.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

bool pgPasswordFileExists()
{
    QString path = qEnvironmentVariable("PGPASSFILE");
    if (path.isEmpty()) {
#ifdef Q_OS_WIN
        path = qEnvironmentVariable("APPDATA") + QStringLiteral("/postgresql/pgpass.conf");
#else
        path = QDir::homePath() + QStringLiteral("/.pgpass");
#endif
    }
    return QFileInfo::exists(path);
}

// Digits text[at, at + count) as a number; -1 unless they are all ASCII digits.
int readDigits(QStringView text, qsizetype at, int count)
{
    int value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = text[at + k].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd hh:mm:ss" and "yyyy-MM-ddThh:mm:ss[.zzz]", what nearly every stored value
// looks like, read without the general ISO parser; nullopt for any other shape, which the
// general parser then decides.
std::optional<QDateTime> parseCommonDateTimeShape(QStringView text)
{
    const qsizetype size = text.size();
    if (size != 19 && size != 23)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ') ||
        text[13] != u':' || text[16] != u':' || (size == 23 && text[19] != u'.'))
        return std::nullopt;
    const int year = readDigits(text, 0, 4);
    const int month = readDigits(text, 5, 2);
    const int day = readDigits(text, 8, 2);
    const int hour = readDigits(text, 11, 2);
    const int minute = readDigits(text, 14, 2);
    const int second = readDigits(text, 17, 2);
    const int ms = size == 23 ? readDigits(text, 20, 3) : 0;
    if (std::min({year, month, day, hour, minute, second, ms}) < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// SQLite keeps date-times as ISO text ("yyyy-MM-ddThh:mm:ss.zzz" as Qt binds them, or
// "yyyy-MM-dd hh:mm:ss" from SQL functions); the driver reports them as text.
std::optional<QDateTime> parseSqliteDateTime(const QString &text)
{
    if (auto common = parseCommonDateTimeShape(text))
        return common;
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
        return std::nullopt;
    }
    if (text.size() < 19)
        return std::nullopt;
    QString iso = text;
    if (iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    const QDateTime value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!value.isValid())
        return std::nullopt;
    return value;
}

// Date columns follow the "dt" naming rule of the schema (dtIn, dtMod, dtPreventivo...).
bool isDateColumnName(const QString &name)
{
    return name.size() > 2 && name.startsWith(QLatin1String("dt")) &&
           (name.at(2).isUpper() || name.at(2).isDigit() || name.at(2) == QLatin1Char('_'));
}

#ifdef QV_HAVE_LIBPQ
// The libpq connection under Qt's driver; the driver names its type "pg_conn*".
PGconn *pgConnection(const QSqlDatabase &db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(handle.constData());
}
#endif

} // namespace

// ---- ConnectionSettings ----------------------------------------------------------------

ConnectionSettings ConnectionSettings::fromSettings(const QString &machineSettingsFile,
                                                    const QString &databaseName)
{
    QString readError;
    if (!CheckSettingsFile(machineSettingsFile, &readError))
        throw DbError(DbError::Kind::Connection, readError);
    auto read = [&](const QString &key, const QString &def) {
        return IniReadString(SettingsSection, key, def, machineSettingsFile);
    };
    ConnectionSettings s;
    s.databaseName = databaseName;
    const QString engine = read(SettingsKey::DBEngine, FailExists);
    if (engine == FailExists ||
        engine.trimmed().compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0) {
        s.engine = Engine::SQLite;
    } else if (engine.trimmed().compare(QLatin1String("POSTGRESQL"), Qt::CaseInsensitive) == 0) {
        s.engine = Engine::PostgreSQL;
    } else {
        throw DbError(DbError::Kind::Connection,
                      QStringLiteral("Valore non valido per DBEngine nel file di impostazioni "
                                     "%1: \"%2\". Valori ammessi: SQLITE, POSTGRESQL.")
                          .arg(QDir::toNativeSeparators(machineSettingsFile), engine));
    }
    s.serverName = read(SettingsKey::ServerName, QString()).trimmed();

    const QString timeout = read(SettingsKey::DBConnectTimeout, QStringLiteral("5")).trimmed();
    if (IsIntegerText(timeout) && timeout.toInt() > 0)
        s.connectTimeoutSeconds = timeout.toInt();

    if (s.engine == Engine::PostgreSQL) {
        s.service = read(SettingsKey::DBService, QString()).trimmed();
        const QString user = read(SettingsKey::DBUser, FailExists).trimmed();
        if (user != FailExists)
            s.user = user;
        else if (s.service.isEmpty())
            s.user = LegacyDbUser;
        const QString password = read(SettingsKey::DBPassword, FailExists);
        if (password != FailExists)
            s.password = password;
        else if (s.service.isEmpty() && qEnvironmentVariableIsEmpty("PGPASSWORD") &&
                 !pgPasswordFileExists())
            s.password = LegacyDbPassword;
    }
    return s;
}

bool ConnectionSettings::isValidDatabaseName(const QString &name)
{
    return isPlainName(name);
}

QString ConnectionSettings::sqliteFilePath() const
{
    if (engine != Engine::SQLite)
        return {};
    QString folder = serverName.trimmed();
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = ProgramFolder() + folder;
    return QDir::cleanPath(folder + QLatin1Char('/') + databaseName + QStringLiteral(".sqlite"));
}

QString ConnectionSettings::describe() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("SQLite %1").arg(QDir::toNativeSeparators(sqliteFilePath()));
    QStringList parts;
    if (!service.isEmpty())
        parts << QStringLiteral("servizio %1").arg(service);
    if (!serverName.isEmpty())
        parts << QStringLiteral("server %1").arg(serverName);
    parts << QStringLiteral("database %1").arg(databaseName);
    if (!user.isEmpty())
        parts << QStringLiteral("utente %1").arg(user);
    return QStringLiteral("PostgreSQL ") + parts.join(QStringLiteral(", "));
}

// ---- Session -------------------------------------------------------------------------

struct Session::Private
{
    QString connectionName;
    ConnectionSettings settings;
    bool registered = false; // a QSqlDatabase with the current settings exists
    bool open = false;
    int useCount = 0;
    bool keep = false;
    bool inTx = false;
    bool lost = false;
    bool parked = false; // open on the server, closed for the program (see park())
    QTimer idleTimer;
    QString operatorName;
    std::function<void(const QString &)> logger;
    QHash<QString, QSqlRecord> tableRecords;
    QList<detail::ServerTexts> *serverTexts = nullptr;
};

Session::Session(const QString &connectionName, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->connectionName = connectionName;
    d->idleTimer.setSingleShot(true);
    d->idleTimer.setInterval(ParkedIdleMs);
    connect(&d->idleTimer, &QTimer::timeout, this, [this] {
        if (d->parked) {
            d->parked = false;
            database().close();
        }
    });
}

Session::~Session()
{
    close();
    if (d->registered)
        QSqlDatabase::removeDatabase(d->connectionName);
}

void Session::configure(const ConnectionSettings &settings)
{
    close();
    if (d->registered) {
        QSqlDatabase::removeDatabase(d->connectionName);
        d->registered = false;
    }
    d->settings = settings;
    d->lost = false;
    d->tableRecords.clear();
}

const ConnectionSettings &Session::settings() const
{
    return d->settings;
}

Engine Session::engine() const
{
    return d->settings.engine;
}

QSqlDatabase Session::database() const
{
    return QSqlDatabase::database(d->connectionName, false);
}

bool Session::isOpen() const
{
    return d->open && database().isOpen();
}

namespace {

[[noreturn]] void connectionError(const QString &message)
{
    throw DbError(DbError::Kind::Connection, message);
}

// Refuses anything but an existing, sound SQLite file or a missing file in a writable
// folder, before the driver gets a chance to create or write anything.
void checkSqliteFile(const ConnectionSettings &s)
{
    if (!isPlainName(s.databaseName))
        connectionError(
            QStringLiteral("Nome del database non valido: \"%1\".").arg(s.databaseName));
    const QString path = s.sqliteFilePath();
    const QString native = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists() || !folder.isDir())
        connectionError(QStringLiteral("La cartella del database non esiste: %1")
                            .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    if (!file.exists()) {
        if (!s.createIfMissing)
            connectionError(QStringLiteral("Il database non esiste: %1").arg(native));
        if (!folder.isWritable())
            connectionError(QStringLiteral("Impossibile creare il database %1: la cartella non è "
                                           "scrivibile.")
                                .arg(native));
        return;
    }
    if (!file.isFile())
        connectionError(QStringLiteral("Il percorso del database non è un file: %1").arg(native));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        connectionError(
            QStringLiteral("Impossibile leggere il database %1: %2").arg(native, f.errorString()));
    const QByteArray header = f.read(100);
    f.close();
    // An empty file is what SQLite itself treats as a new database; anything else must
    // carry the SQLite header in full.
    if (!header.isEmpty() && (header.size() < 100 || !header.startsWith(SqliteMagic)))
        connectionError(QStringLiteral("Il file %1 non è un database SQLite valido oppure è "
                                       "danneggiato.")
                            .arg(native));
    if (!file.isWritable() || !folder.isWritable())
        connectionError(QStringLiteral("Il database %1 non è scrivibile: controllare i permessi "
                                       "del file e della sua cartella.")
                            .arg(native));
}

} // namespace

void Session::open()
{
    if (isOpen() || unpark())
        return;
    const ConnectionSettings &s = d->settings;
    const bool sqlite = s.engine == Engine::SQLite;
    if (sqlite)
        checkSqliteFile(s);

    if (!d->registered) {
        const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
        if (!QSqlDatabase::isDriverAvailable(driver))
            connectionError(QStringLiteral("Il driver %1 non è installato.").arg(driver));
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, d->connectionName);
        if (sqlite) {
            db.setDatabaseName(s.sqliteFilePath());
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        } else {
            QString host = s.serverName;
            int port = -1;
            const int colon = host.lastIndexOf(QLatin1Char(':'));
            if (colon > 0 && IsDigitsText(host.mid(colon + 1))) {
                port = host.mid(colon + 1).toInt();
                host.truncate(colon);
            }
            if (!host.isEmpty())
                db.setHostName(host);
            if (port > 0)
                db.setPort(port);
            db.setDatabaseName(s.databaseName);
            if (!s.user.isEmpty())
                db.setUserName(s.user);
            if (!s.password.isEmpty())
                db.setPassword(s.password);
            // connect_timeout bounds the wait for an unreachable host; an empty password
            // lets libpq consult its password file and the service file.
            QStringList options;
            options << QStringLiteral("connect_timeout=%1").arg(qMax(2, s.connectTimeoutSeconds));
            options << QStringLiteral("application_name=Quovanta");
            if (!s.service.isEmpty()) {
                if (!isPlainName(s.service))
                    connectionError(
                        QStringLiteral("Nome del servizio non valido: \"%1\".").arg(s.service));
                options << QStringLiteral("service=%1").arg(s.service);
            }
            db.setConnectOptions(options.join(QLatin1Char(';')));
        }
        d->registered = true;
    }

    {
        QSqlDatabase db = database();
        if (!db.open()) {
            const QSqlError e = db.lastError();
            QString detail = e.databaseText().trimmed();
            if (detail.isEmpty())
                detail = e.driverText().trimmed();
            db.close();
            connectionError(QStringLiteral("Impossibile aprire il database (%1): %2")
                                .arg(s.describe(), detail));
        }
        QSqlQuery q(db);
        if (sqlite) {
            // A file with a sound header can still be damaged inside: reading the catalog
            // finds that before any window works on it.
            if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON")) ||
                !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                const QString detail = q.lastError().databaseText().trimmed();
                q.finish();
                q = QSqlQuery();
                db.close();
                connectionError(
                    QStringLiteral("Il file %1 non è un database SQLite valido oppure è "
                                   "danneggiato (%2).")
                        .arg(QDir::toNativeSeparators(s.sqliteFilePath()), detail));
            }
        } else {
            // Timestamps are stored without zone; the session zone makes the server read
            // and write them as the workstation's wall clock.
            const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
            if (!zone.isEmpty()) {
                q.prepare(QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
                q.addBindValue(zone);
                q.exec();
            }
            // The program's reads are short; compiling them costs more than it saves (the
            // quote list of a year took three times as long with it).
            q.exec(QStringLiteral("SELECT set_config('jit', 'off', false)"));
        }
    }
    d->open = true;
    d->tableRecords.clear();
    emit openStateChanged(true);
}

void Session::close()
{
    d->idleTimer.stop();
    if (d->parked) {
        d->parked = false;
        database().close();
    }
    if (!d->open)
        return;
    {
        QSqlDatabase db = database();
        if (d->inTx) {
            d->inTx = false;
            --d->useCount;
            db.rollback();
        }
        db.close();
    }
    d->open = false;
    emit openStateChanged(false);
}

// Closing for the program, not for the server: a PostgreSQL connection costs tens of
// milliseconds to open, so the link is kept aside for a while and taken again by the
// next statement, as client libraries pool connections. Nothing can tell the difference:
// no transaction is open and the session reports itself closed.
void Session::park()
{
    if (!d->open)
        return;
    if (engine() != Engine::PostgreSQL) {
        close();
        return;
    }
    d->open = false;
    d->parked = true;
    d->idleTimer.start();
    emit openStateChanged(false);
}

bool Session::unpark()
{
    if (!d->parked)
        return false;
    d->parked = false;
    d->idleTimer.stop();
    QSqlDatabase db = database();
    bool alive = db.isOpen();
#ifdef QV_HAVE_LIBPQ
    // A server that ended the idle backend has already said so on the socket; reading
    // it (without waiting) turns the status bad, and a fresh connection is made.
    if (alive) {
        if (PGconn *conn = pgConnection(db)) {
            // Reading hands over the server's closing message; parsing it (PQisBusy)
            // and reading again meets the end of the stream, which marks the link bad.
            alive = PQconsumeInput(conn) == 1;
            if (alive) {
                PQisBusy(conn);
                alive = PQconsumeInput(conn) == 1 && PQstatus(conn) == CONNECTION_OK;
            }
        }
    }
#endif
    if (!alive) {
        db.close();
        return false;
    }
    d->open = true;
    emit openStateChanged(true);
    return true;
}

void Session::acquire()
{
    ++d->useCount;
    if (isOpen())
        return;
    try {
        open();
    } catch (...) {
        --d->useCount;
        throw;
    }
}

void Session::release()
{
    if (d->useCount > 0)
        --d->useCount;
    if (d->useCount == 0 && !d->inTx && !d->keep)
        park();
}

Session::Use::Use(Session &s)
    : m_session(s)
{
    s.acquire();
}

Session::Use::~Use()
{
    m_session.release();
}

void Session::setKeepConnection(bool keep)
{
    d->keep = keep;
    if (!keep && d->useCount == 0 && !d->inTx)
        park();
}

// ---- Statements ----------------------------------------------------------------------

namespace {

#ifdef QV_HAVE_LIBPQ
// The result row the driver is on: in single-row mode each row comes as a result of its
// own, otherwise the whole result is there.
const PGresult *pgResult(const QSqlQuery &q, int *row)
{
    if (!q.result())
        return nullptr;
    const QVariant handle = q.result()->handle();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGresult*") != 0 &&
                              qstrcmp(handle.typeName(), "pg_result*") != 0))
        return nullptr;
    *row = q.isForwardOnly() ? 0 : q.at();
    return *static_cast<PGresult *const *>(handle.constData());
}
#endif

// Text columns named as dates whose every value reads as a date-time become date-time
// columns. Each local date-time costs the C library a look at the zone file, and a result
// repeats its instants (dtMaxOperation is one of the row's other dates): each distinct text
// is read once per result.
void typeSqliteDateColumns(QList<FieldDef> &fields, QList<QVariantList> &rows)
{
    QHash<QString, std::optional<QDateTime>> read;
    QVariantList converted;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::String || !isDateColumnName(fields[i].name))
            continue;
        converted.clear();
        converted.reserve(rows.size());
        bool allDates = true;
        for (const QVariantList &row : std::as_const(rows)) {
            const QVariant &v = row.at(i);
            if (v.isNull()) {
                converted.append(QVariant());
                continue;
            }
            if (v.typeId() != QMetaType::QString) {
                allDates = false;
                break;
            }
            const QString text = v.toString();
            auto known = read.constFind(text);
            if (known == read.constEnd())
                known = read.insert(text, parseSqliteDateTime(text));
            if (!*known) {
                allDates = false;
                break;
            }
            converted.append(QVariant(**known));
        }
        if (!allDates)
            continue;
        fields[i].type = FieldType::DateTime;
        for (qsizetype r = 0; r < rows.size(); ++r)
            rows[r][i] = std::move(converted[r]);
    }
}

// A column SQLite cannot type from its declaration (an expression, a union whose first
// branch selects NULL) is reported as text even when its values are blobs; the values tell.
void typeSqliteBlobColumns(QList<FieldDef> &fields, const QList<QVariantList> &rows)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::String)
            continue;
        bool anyBlob = false;
        bool allBlobs = true;
        for (const QVariantList &row : rows) {
            const QVariant &v = row.at(i);
            if (v.isNull())
                continue;
            if (v.typeId() != QMetaType::QByteArray) {
                allBlobs = false;
                break;
            }
            anyBlob = true;
        }
        if (anyBlob && allBlobs)
            fields[i].type = FieldType::Blob;
    }
}

DataSet
toDataSet(QSqlQuery &q, Engine engine, Session &session, QList<detail::ServerTexts> *serverTexts)
{
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QList<FieldDef> fields;
    fields.reserve(n);
    QList<int> lossy; // columns whose driver value may differ from what the server holds
    for (int i = 0; i < n; ++i) {
        FieldDef f;
        f.name = rec.fieldName(i);
        f.type = FieldTypeOf(rec.field(i).metaType());
        fields << f;
        const int type = rec.field(i).metaType().id();
        if (type == QMetaType::Double || type == QMetaType::QDateTime)
            lossy << i;
    }
    const bool keepTexts = serverTexts && engine == Engine::PostgreSQL;
    QList<QStringList> texts;
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            // One null for both engines, whatever the column's type.
            values << (v.isNull() ? QVariant() : std::move(v));
        }
        rows << std::move(values);
#ifdef QV_HAVE_LIBPQ
        if (keepTexts) {
            QStringList rowTexts(n);
            int row = 0;
            if (const PGresult *result = pgResult(q, &row)) {
                for (const int i : std::as_const(lossy)) {
                    if (!PQgetisnull(result, row, i))
                        rowTexts[i] = QString::fromUtf8(PQgetvalue(result, row, i));
                }
            }
            texts << rowTexts;
        }
#else
        Q_UNUSED(lossy);
#endif
    }
    if (q.lastError().isValid())
        session.raise(q.lastError());

    if (engine == Engine::SQLite) {
        typeSqliteBlobColumns(fields, rows);
        typeSqliteDateColumns(fields, rows);
    }

    DataSet ds(fields);
    ds.reserve(int(rows.size()));
    for (const QVariantList &row : std::as_const(rows))
        ds.appendRow(row);
    if (keepTexts)
        serverTexts->append({ds.clone(), texts});
    return ds;
}

} // namespace

// Runs one statement with its values bound; the caller holds a Use while it reads the result.
QSqlQuery Session::runStatement(const QString &sql, const QVariantList &params, bool log)
{
    if (log)
        logStatement(sql);
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        if (!q.exec(sql))
            raise(q.lastError());
    } else {
        if (!q.prepare(sql))
            raise(q.lastError());
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec())
            raise(q.lastError());
    }
    return q;
}

DataSet Session::runQuery(const QString &sql, const QVariantList &params, bool log)
{
    Use use(*this);
    QSqlQuery q = runStatement(sql, params, log);
    return toDataSet(q, engine(), *this, d->serverTexts);
}

int Session::runExecute(const QString &sql, const QVariantList &params, bool log)
{
    Use use(*this);
    return runStatement(sql, params, log).numRowsAffected();
}

DataSet Session::query(const QString &sql, const QVariantList &params)
{
    return runQuery(sql, params, true);
}

int Session::execute(const QString &sql, const QVariantList &params)
{
    return runExecute(sql, params, true);
}

QSqlRecord Session::tableRecord(const QString &table)
{
    const QString key = table.toLower();
    const auto it = d->tableRecords.constFind(key);
    if (it != d->tableRecords.constEnd())
        return it.value();
    Use use(*this);
    // PostgreSQL folds unquoted names to lower case; the catalog holds them that way.
    const QSqlRecord rec =
        database().record(engine() == Engine::PostgreSQL ? table.toLower() : table);
    if (rec.isEmpty())
        throw DbError(DbError::Kind::Statement,
                      QStringLiteral("Tabella non trovata: %1").arg(table));
    d->tableRecords.insert(key, rec);
    return rec;
}

QList<detail::ServerTexts> *Session::setServerTextCapture(QList<detail::ServerTexts> *capture)
{
    return std::exchange(d->serverTexts, capture);
}

// ---- Transactions --------------------------------------------------------------------

void Session::beginTrans()
{
    if (d->inTx)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("Una transazione è già aperta sulla connessione."));
    acquire();
    try {
        QSqlDatabase db = database();
        if (engine() == Engine::SQLite) {
            // Take the write lock at the start: a deferred transaction that later needs
            // it could fail at once with "database is locked" instead of waiting.
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                raise(q.lastError());
        } else if (!db.transaction()) {
            raise(db.lastError());
        }
    } catch (...) {
        release();
        throw;
    }
    d->inTx = true;
}

void Session::commitTrans()
{
    if (!d->inTx)
        throw DbError(DbError::Kind::Refused, QStringLiteral("Nessuna transazione aperta."));
    QSqlError error;
    bool ok = true;
    {
        QSqlDatabase db = database();
        if (engine() == Engine::SQLite) {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("COMMIT"));
            if (!ok) {
                error = q.lastError();
                // A failed COMMIT leaves the transaction open in SQLite: end it here so
                // the caller's state (no transaction) matches the engine's.
                q.exec(QStringLiteral("ROLLBACK"));
            }
        } else {
            ok = db.commit();
            if (!ok)
                error = db.lastError();
        }
    }
    if (d->inTx) { // a lost connection already ended it
        d->inTx = false;
        release();
    }
    if (!ok)
        raise(error);
}

void Session::rollbackTrans()
{
    if (!d->inTx)
        return;
    {
        QSqlDatabase db = database();
        if (engine() == Engine::SQLite) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("ROLLBACK"));
        } else {
            db.rollback();
        }
    }
    d->inTx = false;
    release();
}

bool Session::inTransaction() const
{
    return d->inTx;
}

// ---- Procedures ----------------------------------------------------------------------

QList<DataSet> Session::call(const ProcCall &call)
{
    const ProcedureInfo *info = ProcedureRegistry::find(call.name());
    if (!info)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("Procedura sconosciuta: %1").arg(call.name()));
    const int n = int(call.args().size());
    if (n < info->minArgs || n > info->maxArgs)
        throw DbError(DbError::Kind::Refused,
                      QStringLiteral("Numero di argomenti errato per %1: %2 (attesi da %3 a %4).")
                          .arg(info->name)
                          .arg(n)
                          .arg(info->minArgs)
                          .arg(info->maxArgs));
    // The statement text is only rendered for someone who reads it.
    if (d->logger)
        logStatement(call.execText());

    Use use(*this);
    const bool own = !d->inTx && !info->readOnly;
    if (own)
        beginTrans();
    try {
        ProcContext ctx{*this, database(), call.args()};
        QList<DataSet> result = info->body(ctx);
        if (own)
            commitTrans();
        return result;
    } catch (const DbError &) {
        if (own)
            rollbackTrans();
        throw;
    } catch (const std::exception &e) {
        if (own)
            rollbackTrans();
        throw DbError(DbError::Kind::Statement, QString::fromLocal8Bit(e.what()));
    }
}

DataSet Session::callForRows(const ProcCall &call)
{
    QList<DataSet> sets = this->call(call);
    return sets.isEmpty() ? DataSet() : std::move(sets.first());
}

QDateTime Session::ReadServerTime()
{
    try {
        const bool sqlite = engine() == Engine::SQLite;
        const DataSet ds = runQuery(
            sqlite ? QStringLiteral(
                         "SELECT strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') AS TMNOW")
                   : QStringLiteral("SELECT LOCALTIMESTAMP AS TMNOW"),
            {},
            true);
        if (ds.rowCount() == 1) {
            const QVariant v = ds.value(0, 0);
            QDateTime now;
            if (v.typeId() == QMetaType::QDateTime)
                now = v.toDateTime();
            else if (auto parsed = parseSqliteDateTime(v.toString()))
                now = *parsed;
            if (now.isValid())
                return now;
        }
    } catch (const DbError &) {
        // The workstation's clock stands in, without a message.
    }
    return QDateTime::currentDateTime();
}

// ---- Operator, state, log ------------------------------------------------------------

void Session::setOperatorName(const QString &name)
{
    d->operatorName = name;
}

QString Session::operatorName() const
{
    return d->operatorName;
}

bool Session::connectionLost() const
{
    return d->lost;
}

void Session::setStatementLogger(std::function<void(const QString &)> logger)
{
    d->logger = std::move(logger);
}

void Session::logStatement(const QString &text) const
{
    if (d->logger)
        d->logger(text);
}

void Session::raise(const QSqlError &error)
{
    QString message = error.databaseText().trimmed();
    if (message.isEmpty())
        message = error.driverText().trimmed();
    if (message.isEmpty())
        message = QStringLiteral("Errore del database.");
    const QString code = error.nativeErrorCode();

    bool lost = error.type() == QSqlError::ConnectionError;
    if (engine() == Engine::SQLite) {
        // The SQLite driver files every failed step as a connection error, so a trigger's
        // refusal or a broken constraint would end the program as if the link had gone.
        // An embedded file has no link: only a file that can no longer be read or opened
        // (a share gone away) counts as lost (SQLITE_IOERR, SQLITE_CANTOPEN, with their
        // extended codes).
        bool numeric = false;
        const int primary = code.toInt(&numeric) & 0xff;
        lost = numeric && (primary == 10 || primary == 14);
    } else if (!lost) {
        // SQLSTATE class 08 is "connection exception"; 57P01-57P03 mean the server
        // ended this backend (administrator command, crash, shutdown).
        lost = code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") ||
               code == QLatin1String("57P02") || code == QLatin1String("57P03");
#ifdef QV_HAVE_LIBPQ
        if (!lost && d->open) {
            if (PGconn *conn = pgConnection(database()))
                lost = PQstatus(conn) == CONNECTION_BAD;
        }
#endif
        // The driver closes itself when the server ends the link while it tidies up after
        // a statement, and then refuses the next statement or the commit without a word:
        // a link the session still held but the driver no longer has is the lost link.
        if (!lost && (d->open || d->parked) && !database().isOpen()) {
            lost = true;
            if (error.databaseText().trimmed().isEmpty())
                message = QStringLiteral("Il collegamento con il server si è chiuso.");
        }
    }
    if (lost) {
        d->lost = true;
        if (d->parked) {
            d->parked = false;
            d->idleTimer.stop();
            database().close();
        }
        // The server's side of the transaction is gone with the link.
        if (d->inTx) {
            d->inTx = false;
            if (d->useCount > 0)
                --d->useCount;
        }
        if (d->open) {
            database().close();
            d->open = false;
            emit openStateChanged(false);
        }
    }
    throw DbError(lost ? DbError::Kind::Connection : DbError::Kind::Statement, message, code, lost);
}

// ---- ScopedTransaction ---------------------------------------------------------------

ScopedTransaction::ScopedTransaction(Session &s)
    : m_session(s)
{
    s.beginTrans();
}

ScopedTransaction::~ScopedTransaction()
{
    if (!m_done)
        m_session.rollbackTrans();
}

void ScopedTransaction::commit()
{
    m_done = true;
    m_session.commitTrans();
}

} // namespace qv
