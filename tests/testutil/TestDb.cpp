/*
 * Implements the test database holder. For SQLite it points the settings at a new temporary
 * folder. For PostgreSQL it reads the QV_TEST_PG connection text, creates a uniquely named
 * database through a short-lived admin connection, and drops that database again in the
 * destructor. uniqueSuffix builds every database and connection name from the process id, a
 * process-wide counter and a random number, so parallel test processes and repeated cases get
 * different names. runOnServer opens its own named connection for each statement and removes it
 * before returning. newSession hands out sessions configured with the stored settings.
 */
#include "TestDb.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::test {

namespace {

// Atomic, so names made on several threads still get distinct counter values.
QAtomicInteger<int> s_counter;

QString uniqueSuffix()
{
    // For example, pid 4121, counter 0 and random 532 give "4121_0_532". Only digits and
    // underscores appear, so the result can be appended to an SQL identifier.
    return QStringLiteral("%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(s_counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->generate() % 1000000);
}

// Parses libpq's "key=value key='quoted value'" connection text.
QHash<QString, QString> parseConnInfo(const QString &text)
{
    QHash<QString, QString> values;
    // A key made of word characters is followed either by a single-quoted value, in which a
    // backslash escapes the next character, or by a run of non-space characters. captured(2) is
    // null only when the unquoted branch matched.
    static const QRegularExpression re(
        QStringLiteral(R"((\w+)\s*=\s*(?:'((?:[^'\\]|\\.)*)'|(\S+)))"));
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = m.captured(2).isNull() ? m.captured(3) : m.captured(2);
        // Only escaped quotes are unescaped, and other backslash pairs stay as written. For
        // example, user='a\'b' port=5432 gives user → a'b and port → 5432.
        value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
        // Keys are lowercased, and a key that appears twice keeps its last value.
        values.insert(m.captured(1).toLower(), value);
    }
    return values;
}

// Runs one maintenance statement (CREATE/DROP DATABASE) on the server's own database.
bool runOnServer(const QString &sql, QString *error)
{
    const QString name = QStringLiteral("qv_testdb_admin_") + uniqueSuffix();
    bool ok = false;
    {
        const ConnectionSettings s = TestDb::pgServerSettings();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        QString host = s.serverName;
        // serverName carries the port as host:port, so "db:5433" gives host db and port 5433. With
        // no colon, or a colon at position 0, the whole text stays the host.
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon > 0) {
            db.setPort(host.mid(colon + 1).toInt());
            host.truncate(colon);
        }
        // An empty host, user or password is left unset, so the driver's defaults apply.
        if (!host.isEmpty())
            db.setHostName(host);
        db.setDatabaseName(s.databaseName);
        if (!s.user.isEmpty())
            db.setUserName(s.user);
        if (!s.password.isEmpty())
            db.setPassword(s.password);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool TestDb::pgConfigured()
{
    return !qEnvironmentVariableIsEmpty("QV_TEST_PG");
}

bool TestDb::pgRequired()
{
    return qEnvironmentVariable("QV_REQUIRE_PG") == QLatin1String("1");
}

ConnectionSettings TestDb::pgServerSettings()
{
    const auto info = parseConnInfo(qEnvironmentVariable("QV_TEST_PG"));
    ConnectionSettings s;
    s.engine = Engine::PostgreSQL;
    s.serverName = info.value(QStringLiteral("host"));
    if (info.contains(QStringLiteral("port")))
        s.serverName += QLatin1Char(':') + info.value(QStringLiteral("port"));
    // Without dbname, the maintenance database postgres is used.
    s.databaseName = info.value(QStringLiteral("dbname"), QStringLiteral("postgres"));
    s.user = info.value(QStringLiteral("user"));
    s.password = info.value(QStringLiteral("password"));
    s.connectTimeoutSeconds = 10;
    return s;
}

void TestDb::addEngineColumn()
{
    QTest::addColumn<qv::Engine>("engine");
    QTest::newRow("sqlite") << Engine::SQLite;
    QTest::newRow("postgresql") << Engine::PostgreSQL;
}

TestDb::TestDb(Engine engine)
    : m_engine(engine)
{
    // SQLite needs no server: the temporary folder serves as serverName, and keeping m_dir makes
    // the folder last as long as this object.
    if (engine == Engine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            m_error = QStringLiteral("Cannot create a temporary folder: ") + m_dir->errorString();
            return;
        }
        m_settings.engine = Engine::SQLite;
        m_settings.serverName = m_dir->path();
        m_settings.databaseName = QStringLiteral("QuovantaTest");
        m_valid = true;
        return;
    }

    if (!pgConfigured()) {
        if (pgRequired())
            m_error = QStringLiteral("QV_REQUIRE_PG=1 but QV_TEST_PG is not set: the PostgreSQL "
                                     "test server was not started");
        else
            m_skipped = true;
        return;
    }
    // The name is ours (digits and letters only), so it can be written into the
    // statement: database names cannot be bound.
    m_pgDatabase = QStringLiteral("qvtest_") + uniqueSuffix();
    QString error;
    if (!runOnServer(QStringLiteral("CREATE DATABASE %1").arg(m_pgDatabase), &error)) {
        m_error = QStringLiteral("Cannot create the test database on %1: %2")
                      .arg(qEnvironmentVariable("QV_TEST_PG"), error);
        // An empty name tells the destructor that there is nothing to drop.
        m_pgDatabase.clear();
        return;
    }
    m_settings = pgServerSettings();
    m_settings.databaseName = m_pgDatabase;
    m_valid = true;
}

TestDb::~TestDb()
{
    if (!m_pgDatabase.isEmpty()) {
        QString error;
        // WITH (FORCE) ends any connections still open to the database, so the drop can succeed
        // after a session was left open. A destructor cannot fail the test, so a failure only
        // produces a warning.
        if (!runOnServer(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgDatabase),
                &error))
            qWarning(
                "Cannot drop test database %s: %s", qPrintable(m_pgDatabase), qPrintable(error));
    }
}

std::unique_ptr<Session> TestDb::newSession(const QString &operatorName) const
{
    // Each session gets a unique connection name, so several sessions on one TestDb can be open
    // side by side.
    auto session = std::make_unique<Session>(QStringLiteral("qv_test_") + uniqueSuffix());
    session->configure(m_settings);
    session->setOperatorName(operatorName);
    return session;
}

} // namespace qv::test
