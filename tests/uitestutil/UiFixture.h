/*
 * Builds a throwaway program folder for window tests. The constructor makes a temporary directory
 * with a db subfolder, points the program folder and a fresh shell state at it, and writes machine
 * settings that select SQLite stored in that subfolder. prepareDatabase then puts in place a copy
 * of a template database holding testOperators, built once per process, and credentialsWork tries
 * a logon through its own session. The destructor clears the program folder before the temporary
 * directory is removed.
 */
#pragma once

// A program folder in a temporary directory with a machine settings file and an embedded
// database holding a few operators. Includes the message recorder and the control lookup,
// which every window test uses with it.

#include "FindChild.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <Operators.h>
#include <Routines.h>
#include <Server.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>

namespace qv::test {

// One operator written into the template database; permissions go to upsertOperator exactly as
// listed.
struct TestOperator
{
    const char *name;
    const char *password;
    bool administrator;
    bool active;
    QList<int> permissions;
};

// Built once and shared by every test; two entries are administrators and only EXOP is inactive.
inline const QList<TestOperator> &testOperators()
{
    static const QList<TestOperator> ops = {
        {"ADMIN", "admin1", true, true, {501, 502, 901, 902}},
        {"VENDITE", "vend", false, true, {502}},
        {"SOLOPREV", "prev", false, true, {}},
        {"SOCVIEW", "soc2", false, true, {902}},
        {"EXOP", "exop", false, false, {501}},
        {"DEVOPR", "devsecret", true, true, {501, 901}},
    };
    return ops;
}

class TempProgramFolder
{
public:
    TempProgramFolder()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("db"));
        SetProgramFolder(m_dir.path());
        // The shell state is reset before the settings file is assigned, so nothing set by an
        // earlier test carries over.
        Shell() = ShellState();
        Shell().machineSettingsFile = machineFile();
        setMachine(QStringLiteral("DBEngine"), QStringLiteral("SQLITE"));
        // With SQLite the server name is a folder, the same role serverName plays in
        // buildDatabase.
        setMachine(QStringLiteral("ServerName"), dbFolder());
    }
    // Runs before m_dir is destroyed, so the program folder is cleared while the directory still
    // exists.
    ~TempProgramFolder() { SetProgramFolder(QString()); }

    QString path() const { return m_dir.path(); }
    QString dbFolder() const { return QDir(m_dir.path()).filePath(QStringLiteral("db")); }
    QString machineFile() const
    {
        return QDir(m_dir.path()).filePath(QStringLiteral("QuovantaWin.INI"));
    }
    QString userFile(const QString &op) const
    {
        return QDir(m_dir.path())
            .filePath(QStringLiteral("QuovantaWin_") + op + QStringLiteral(".ini"));
    }
    void setMachine(const QString &key, const QString &value) const
    {
        // QVERIFY returns from this void function on failure and records the failure in the
        // running test.
        QVERIFY(IniWriteString(SettingsSection, key, value, machineFile()));
    }
    QString machine(const QString &key) const
    {
        return IniReadString(SettingsSection, key, FailExists, machineFile());
    }

    // Puts the database with the test operators in place. Password hashing is slow on
    // purpose, so the database is built once per test program and copied afterwards.
    bool prepareDatabase() const
    {
        // Static, so the template lives until the test program ends; its file existing is what
        // skips the slow build.
        static QTemporaryDir templateDir;
        const QString templateFile =
            QDir(templateDir.path()).filePath(QStringLiteral("QuovantaDB.sqlite"));
        if (!QFile::exists(templateFile) && !buildDatabase(templateDir.path()))
            return false;
        // QFile::copy does not overwrite, so this works once per folder and returns false on a
        // second call.
        return QFile::copy(templateFile,
                           QDir(dbFolder()).filePath(QStringLiteral("QuovantaDB.sqlite")));
    }

    // Whether name/password log on, asked on a separate session.
    bool credentialsWork(const QString &name, const QString &password) const
    {
        // A session of its own, configured from the same machine settings file that the windows
        // read.
        Session check(QStringLiteral("ui_test_check"));
        check.configure(
            ConnectionSettings::fromSettings(machineFile(), QStringLiteral("QuovantaDB")));
        return server::checkOperator(check, name, password).outcome == server::LogonOutcome::Ok;
    }

private:
    static bool buildDatabase(const QString &folder)
    {
        ConnectionSettings settings;
        settings.engine = Engine::SQLite;
        settings.serverName = folder;
        settings.databaseName = QStringLiteral("QuovantaDB");
        Session prep(QStringLiteral("ui_test_prepare"));
        prep.configure(settings);
        try {
            // Procedures are registered and the session is in use before migrate creates the
            // schema the operators are written into.
            server::registerProcedures();
            Session::Use use(prep);
            server::migrate(prep);
            for (const TestOperator &op : testOperators())
                server::upsertOperator(prep,
                                       QString::fromLatin1(op.name),
                                       QString::fromLatin1(op.password),
                                       op.administrator,
                                       op.active,
                                       op.permissions);
        } catch (const std::exception &e) {
            // Any exception during the build makes prepareDatabase return false, and with no
            // template file the build is tried again on the next call.
            qWarning("database preparation failed: %s", e.what());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
};

} // namespace qv::test
