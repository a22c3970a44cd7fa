#pragma once

// The names the program gives its settings files, their keys and its databases, written
// once. Keys compare without case in the files; these are the spellings the program writes.

#include <QString>

namespace qv {

// The machine settings file, in the program folder.
inline const QString MachineSettingsFileName = QStringLiteral("QuovantaWin.INI");
// The operator's own settings file, in the program folder.
inline QString OperatorSettingsFileName(const QString &operatorName)
{
    return QStringLiteral("QuovantaWin_") + operatorName + QStringLiteral(".ini");
}

// The databases an operator logs on to: the office's and the developers' copy.
inline const QString MainDatabaseName = QStringLiteral("QuovantaDB");
inline const QString DevelopmentDatabaseName = QStringLiteral("QuovantaDB_DEV");

// Keys of section "SETTINGS".
namespace SettingsKey {

// Machine file: the database connection.
inline const QString DBEngine = QStringLiteral("DBEngine");
inline const QString ServerName = QStringLiteral("ServerName");
inline const QString DBUser = QStringLiteral("DBUser");
inline const QString DBPassword = QStringLiteral("DBPassword");
inline const QString DBService = QStringLiteral("DBService");
inline const QString DBConnectTimeout = QStringLiteral("DBConnectTimeout");
// Machine file: the frame and the logon.
inline const QString FullScreen = QStringLiteral("FullScreen");
inline const QString AdminUserVEK = QStringLiteral("AdminUserVEK");
inline const QString FrmLogon_IndexDB = QStringLiteral("FrmLogon_IndexDB");
// The password the developer auto-logon fills in.
inline const QString DevAutoLogonPassword = QStringLiteral("DevAutoLogonPassword");

// Operator file.
inline const QString FrmMain_DebugPgm = QStringLiteral("FrmMain_DebugPgm");
inline const QString FrmMain_SleepTime = QStringLiteral("FrmMain_SleepTime");
inline const QString General_PrevsPath = QStringLiteral("General_PrevsPath");
inline const QString FrmViewReport_PathSavePdf = QStringLiteral("FrmViewReport_PathSavePdf");

} // namespace SettingsKey

} // namespace qv
