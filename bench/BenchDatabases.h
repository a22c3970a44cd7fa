#pragma once

// The databases a benchmark runs on: SQLite in a folder of the benchmark's own, always, and
// PostgreSQL as well when QV_TEST_PG holds a test server's connection text
// (scripts/pg-test-server.sh). A benchmark that fills a large PostgreSQL database gets one of
// its own, made for the run and dropped after it.

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <DbError.h>
#include <Session.h>
#include <cstdio>
#include <optional>

namespace qv::bench {

inline ConnectionSettings sqliteSettings(const QString &folder)
{
    ConnectionSettings cs;
    cs.engine = Engine::SQLite;
    cs.serverName = folder;
    cs.databaseName = QStringLiteral("bench");
    return cs;
}

// The test server QV_TEST_PG names ("host=… port=… dbname=… user=… password=…"), or nothing.
inline std::optional<ConnectionSettings> testServer()
{
    const QString text = qEnvironmentVariable("QV_TEST_PG");
    if (text.isEmpty())
        return std::nullopt;
    QHash<QString, QString> values;
    static const QRegularExpression re(QStringLiteral(R"((\w+)\s*=\s*(?:'([^']*)'|(\S+)))"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        values.insert(m.captured(1).toLower(),
                      m.captured(2).isNull() ? m.captured(3) : m.captured(2));
    }
    ConnectionSettings cs;
    cs.engine = Engine::PostgreSQL;
    cs.serverName = values.value(QStringLiteral("host"));
    if (values.contains(QStringLiteral("port")))
        cs.serverName += QLatin1Char(':') + values.value(QStringLiteral("port"));
    cs.databaseName = values.value(QStringLiteral("dbname"), QStringLiteral("postgres"));
    cs.user = values.value(QStringLiteral("user"));
    cs.password = values.value(QStringLiteral("password"));
    return cs;
}

// A database made on the test server for one run and dropped when this goes; every session
// on it must be closed by then. The name is the prefix and the process id, both plain
// identifiers, so it needs no quoting.
class ScratchDatabase
{
public:
    ScratchDatabase(const ConnectionSettings &server, const QString &prefix)
        : m_server(server)
        , m_name(QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid()))
    {
        Session admin(QStringLiteral("bench_admin"));
        admin.configure(m_server);
        admin.execute(QStringLiteral("CREATE DATABASE %1").arg(m_name));
    }
    ~ScratchDatabase()
    {
        Session admin(QStringLiteral("bench_admin_drop"));
        admin.configure(m_server);
        try {
            admin.execute(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        } catch (const DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        }
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    ConnectionSettings settings() const
    {
        ConnectionSettings cs = m_server;
        cs.databaseName = m_name;
        return cs;
    }

private:
    ConnectionSettings m_server;
    QString m_name;
};

} // namespace qv::bench
