#pragma once

// Application-wide state of the shell: written only by the main window and the logon,
// read by every window.

#include <QDateTime>
#include <QString>

namespace qv {

struct ShellState
{
    QString machineSettingsFile; // program folder + "QuovantaWin.INI"
    QString userSettingsFile;    // program folder + "QuovantaWin_" + operator + ".ini"
    QString serverName;
    QString developerUser;
    QString databaseName = QStringLiteral("QuovantaDB");
    QString operatorName;
    QString operatorId;
    bool administrator = false;
    bool developerMode = false;
    QDateTime logonServerTime;
    bool perm501 = false;
    bool perm502 = false;
    bool perm901 = false;
    bool perm902 = false;
    QString quotesRootFolder;
    int debugPanelHeight = 0;
    int pauseSeconds = 1;
};

ShellState &Shell();

} // namespace qv
