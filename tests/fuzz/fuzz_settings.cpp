// libFuzzer target for the settings files (any text can be found in one). Reading never
// fails; a write either changes the one key and keeps every other value as it was, or is
// refused with a reason and leaves the file untouched.

#include <QFile>
#include <QTemporaryDir>

#include <Settings.h>
#include <cstdint>
#include <cstdlib>

namespace {

QString settingsFile()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("Quovanta.ini"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = settingsFile();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != size)
            abort();
    }
    const QString other = QStringLiteral("ALTRO");
    const QString missing = QStringLiteral("\x01");
    const QStringList keys = {QStringLiteral("DBEngine"),
                              QStringLiteral("ServerName"),
                              QStringLiteral("DBUser"),
                              QStringLiteral("FullScreen"),
                              QStringLiteral("FrmMain_SleepTime")};
    QStringList before, beforeOther;
    for (const QString &key : keys) {
        before << qv::IniReadString(qv::SettingsSection, key, missing, path);
        beforeOther << qv::IniReadString(other, key, missing, path);
    }

    const QString value = QStringLiteral("server-%1:5432").arg(size);
    QString error;
    if (!qv::IniWriteString(qv::SettingsSection, keys.at(1), value, path, &error)) {
        QFile file(path);
        if (error.isEmpty() || !file.open(QIODevice::ReadOnly) || file.readAll() != bytes)
            abort();
        return 0;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString now = qv::IniReadString(qv::SettingsSection, keys.at(i), missing, path);
        if (now != (i == 1 ? value : before.at(i)))
            abort();
        if (qv::IniReadString(other, keys.at(i), missing, path) != beforeOther.at(i))
            abort();
    }
    return 0;
}
