#pragma once

// Fresh databases for tests: a SQLite file in a temporary folder, and, when QV_TEST_PG
// holds the connection text of a test server ("host=... port=... user=... dbname=..."),
// a PostgreSQL database created under a unique name and dropped afterwards.
//
// With QV_REQUIRE_PG=1 a PostgreSQL case without QV_TEST_PG fails instead of skipping,
// so a test run that was meant to cover both engines cannot pass on SQLite alone.

#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <Session.h>
#include <memory>

Q_DECLARE_METATYPE(qv::Engine)

namespace qv::test {

class TestDb
{
public:
    explicit TestDb(Engine engine);
    ~TestDb();
    TestDb(const TestDb &) = delete;
    TestDb &operator=(const TestDb &) = delete;

    Engine engine() const { return m_engine; }
    // The PostgreSQL case has no server and QV_REQUIRE_PG is not set: skip it.
    bool skipped() const { return m_skipped; }
    bool isValid() const { return m_valid; }
    QString errorString() const { return m_error; }

    // Settings that reach the fresh database.
    const ConnectionSettings &settings() const { return m_settings; }
    // SQLite: the temporary folder holding the database file.
    QString folder() const { return m_dir ? m_dir->path() : QString(); }

    // A new session on the database, with a unique connection name. The session must be
    // destroyed before this object (declare it after the TestDb).
    std::unique_ptr<Session> newSession(const QString &operatorName = QStringLiteral("TEST")) const;

    // QV_TEST_PG is set / QV_REQUIRE_PG=1.
    static bool pgConfigured();
    static bool pgRequired();
    // The test server as given by QV_TEST_PG (its maintenance database).
    static ConnectionSettings pgServerSettings();
    // Adds the column "engine" and one row per engine ("sqlite", "postgresql").
    static void addEngineColumn();

private:
    Engine m_engine;
    bool m_skipped = false;
    bool m_valid = false;
    QString m_error;
    ConnectionSettings m_settings;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pgDatabase;
};

} // namespace qv::test

// Declares `var`, a fresh database on `engine`; skips or fails the test as TestDb says.
#define QV_TEST_DATABASE(var, engine)                                                              \
    qv::test::TestDb var(engine);                                                                  \
    if (var.skipped())                                                                             \
        QSKIP("QV_TEST_PG is not set: PostgreSQL case skipped");                                   \
    QVERIFY2(var.isValid(), qPrintable(var.errorString()))
