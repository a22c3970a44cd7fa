#pragma once

// Running PostgreSQL's own client programs (pg_dump, pg_restore) on the database of the
// settings. The connection goes to the child through its environment only: a password
// on the command line would be visible to every user of the machine.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <Session.h>

namespace qv::cli {

// The child's environment: the caller's, with PGHOST, PGPORT, PGUSER, PGDATABASE,
// PGPASSWORD, PGSERVICE and PGCONNECT_TIMEOUT taken from the settings where they give
// them (left to libpq's own defaults, as the session does, where they don't).
QProcessEnvironment pgToolEnvironment(const ConnectionSettings &settings);

struct PgToolRun
{
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QString err; // the tool's own messages, trimmed
};

// The tool's path on PATH; empty when it is not installed.
QString findPgTool(const QString &name);
// Runs the tool to its end; never prompts for a password (-w is the caller's).
PgToolRun runPgTool(const QString &path,
                    const QStringList &arguments,
                    const QProcessEnvironment &environment);
// "Il programma pg_dump non è installato…", for a tool findPgTool did not find.
QString missingPgToolText(const QString &name);

} // namespace qv::cli
