#pragma once

// The two settings files (machine and per operator): a sectioned text file, one
// "key=value" per line. Keys compare without case, values come back as stored, and every
// write is on disk, atomically, when the call returns.

#include <QString>

namespace qv {

inline const QString SettingsSection = QStringLiteral("SETTINGS");
inline const QString FailExists = QStringLiteral("FAIL_EXISTS");
inline const QString FlagYes = QStringLiteral("SI");
inline const QString FlagNo = QStringLiteral("NO");

// A missing file reads as a file without keys. A file that exists but cannot be read (no
// permission, a folder, a disk error) also gives the default, and says so in errorText
// when the caller asks (errorText is emptied after a good read); see CheckSettingsFile.
QString IniReadString(const QString &section,
                      const QString &key,
                      const QString &defaultValue,
                      const QString &file,
                      QString *errorText = nullptr);
// True when the file can be read or does not exist; false and a message naming the file
// and the cause when it exists but cannot be read. Start-up and the command-line tool
// check the machine file with it, so an unreadable file is never taken for an empty one.
bool CheckSettingsFile(const QString &file, QString *errorText = nullptr);
// False (and errorText) when the file could not be written; the old file is then untouched.
// A file that exists but cannot be read is never written: its other keys would be lost.
bool IniWriteString(const QString &section,
                    const QString &key,
                    const QString &value,
                    const QString &file,
                    QString *errorText = nullptr);

// Conveniences over the two above, all in section "SETTINGS".
// A flag is true only when the stored text is exactly "SI".
bool IniReadFlag(const QString &file, const QString &key, bool defaultValue);
bool IniWriteFlag(const QString &file, const QString &key, bool value);
// Numbers are checked with IsNumericText and IsIntegerText first; otherwise the default.
int IniReadInt(const QString &file, const QString &key, int defaultValue);

} // namespace qv
