/*
 * Builds the environment for PostgreSQL's client programs and runs them: pgToolEnvironment turns
 * the connection settings into libpq variables, findPgTool looks a program up on PATH, and
 * runPgTool starts it with that environment and waits without a limit, collecting its output.
 * missingPgToolText words the error for a program findPgTool returned empty for.
 */
#include "PgTools.h"

#include <QProcess>
#include <QStandardPaths>

#include <Routines.h>

namespace qv::cli {

QProcessEnvironment pgToolEnvironment(const ConnectionSettings &settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString host = settings.serverName;
    // "db.local:5433" gives PGPORT 5433 and PGHOST db.local; a colon at the start, or one followed
    // by non-digits, leaves the whole name as the host.
    const qsizetype colon = host.lastIndexOf(u':');
    if (colon > 0 && IsDigitsText(host.mid(colon + 1))) {
        env.insert(QStringLiteral("PGPORT"), host.mid(colon + 1));
        host.truncate(colon);
    }
    if (!host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), host);
    if (!settings.service.isEmpty())
        env.insert(QStringLiteral("PGSERVICE"), settings.service);
    if (!settings.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), settings.user);
    if (!settings.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), settings.password);
    // Set even when the name is empty.
    env.insert(QStringLiteral("PGDATABASE"), settings.databaseName);
    // At least 2 seconds: 0 becomes 2, 10 stays 10.
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"),
               QString::number(qMax(2, settings.connectTimeoutSeconds)));
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("quovanta-cli"));
    return env;
}

QString findPgTool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

PgToolRun
runPgTool(const QString &path, const QStringList &arguments, const QProcessEnvironment &environment)
{
    PgToolRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(path);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    // No timeout; a program that fails to start gives started false, Qt's error text and exit code
    // -1.
    if (!process.waitForStarted(-1)) {
        run.err = process.errorString();
        return run;
    }
    run.started = true;
    // A dump of a large database takes as long as it takes.
    process.waitForFinished(-1);
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A crash gives exit code -1; the whole standard output is held in memory.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QString missingPgToolText(const QString &name)
{
    return QStringLiteral("il programma %1 non è installato (o non è nel PATH): installare i "
                          "programmi client di PostgreSQL, della stessa versione del server o "
                          "più recenti.")
        .arg(name);
}

} // namespace qv::cli
