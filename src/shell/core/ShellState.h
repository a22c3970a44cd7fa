#pragma once

// Application-wide state of the shell: written only by the main window and the logon,
// read by every window.

#include "SettingsKeys.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qv {

// The permissions an operator can be granted; each value is the code stored in the
// operator permission table.
enum class Permission {
    Customers501 = 501,  // with 502: the customers function
    Customers502 = 502,  // with 501: the customers function
    CompanyChange = 901, // the company function, creating and changing its record
    CompanyView = 902,   // the company function, viewing only
};
// Every permission the program asks for at logon, in that order.
inline constexpr Permission AllPermissions[] = {Permission::Customers501,
                                                Permission::Customers502,
                                                Permission::CompanyChange,
                                                Permission::CompanyView};

struct ShellState
{
    QString machineSettingsFile; // program folder + "QuovantaWin.INI"
    QString userSettingsFile;    // program folder + "QuovantaWin_" + operator + ".ini"
    QString serverName;
    QString developerUser;
    QString databaseName = MainDatabaseName;
    QString operatorName;
    QString operatorId;
    bool administrator = false;
    bool developerMode = false;
    QDateTime logonServerTime;
    QList<Permission> permissions; // granted to the operator at logon
    QString quotesRootFolder;
    int debugPanelHeight = 0;
    int pauseSeconds = 1;

    bool has(Permission permission) const { return permissions.contains(permission); }
};

ShellState &Shell();

} // namespace qv
