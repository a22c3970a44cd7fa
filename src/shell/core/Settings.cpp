#include "Settings.h"

#include "Routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>

namespace qv {

namespace {

// A settings file as its lines, so a write changes one line and keeps everything else
// (other sections, comments, lines we do not understand) exactly as it was.
struct IniLines
{
    QStringList lines;
    QString lineEnd;
};

QString normalisedPath(const QString &file)
{
    QString p = file;
    p.replace(u'\\', u'/');
    return p;
}

QString decode(const QByteArray &bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(data);
    // Files written by older tools may be in the Windows code page: keep every byte
    // rather than turning accented letters into replacement characters.
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    return text;
}

// False and errorText when the file exists but cannot be read; a missing file is empty.
bool readLines(const QString &file, IniLines *ini, QString *errorText)
{
    const QString path = normalisedPath(file);
    auto fail = [&](const QString &cause) {
        if (errorText)
            *errorText = QStringLiteral("Impossibile leggere il file di impostazioni %1: %2.")
                             .arg(QDir::toNativeSeparators(path), cause);
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (info.isDir())
        return fail(QStringLiteral("è una cartella"));
    if (!info.isFile())
        return fail(QStringLiteral("non è un file"));
    QFile f(path);
    ClearSystemError();
    if (!f.open(QIODevice::ReadOnly)) {
        const int code = LastSystemError();
        if (!QFileInfo::exists(path)) // removed in the meantime
            return true;
        return fail(FileErrorCause(code, f.errorString()));
    }
    ClearSystemError();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return fail(FileErrorCause(LastSystemError(), f.errorString()));
    const QString text = decode(bytes);
    ini->lineEnd =
        text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    ini->lines = text.split(u'\n');
    for (QString &line : ini->lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // The split leaves one empty entry after a final line break.
    if (!ini->lines.isEmpty() && ini->lines.constLast().isEmpty())
        ini->lines.removeLast();
    return true;
}

// Section name of a header line, or a null string when the line is not a header.
QString sectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return {};
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return {};
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(u';') || t.startsWith(u'#');
}

// Key of a "key=value" line, or a null string when the line holds no key.
QString keyOf(const QString &line, QString *value = nullptr)
{
    if (isComment(line))
        return {};
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return {};
    const QString key = line.left(eq).trimmed();
    if (key.isEmpty())
        return {};
    if (value)
        *value = line.mid(eq + 1);
    return key;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool validName(const QString &name)
{
    const QString t = name.trimmed();
    return !t.isEmpty() && t == name && !name.contains(u'=') && !name.contains(u'[') &&
           !name.contains(u']') && !name.contains(u'\n') && !name.contains(u'\r');
}

} // namespace

QString IniReadString(const QString &section,
                      const QString &key,
                      const QString &defaultValue,
                      const QString &file,
                      QString *errorText)
{
    IniLines ini;
    QString why;
    const bool readable = readLines(file, &ini, &why);
    if (errorText)
        *errorText = why;
    if (!readable)
        return defaultValue;
    bool inSection = false;
    for (const QString &line : ini.lines) {
        const QString name = sectionOf(line);
        if (!name.isNull()) {
            inSection = sameName(name, section);
            continue;
        }
        if (!inSection)
            continue;
        QString value;
        if (sameName(keyOf(line, &value), key))
            return value;
    }
    return defaultValue;
}

bool CheckSettingsFile(const QString &file, QString *errorText)
{
    IniLines ini;
    return readLines(file, &ini, errorText);
}

bool IniWriteString(const QString &section,
                    const QString &key,
                    const QString &value,
                    const QString &file,
                    QString *errorText)
{
    auto fail = [errorText](const QString &why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    if (!validName(section) || !validName(key))
        return fail(QStringLiteral("Nome di sezione o chiave non valido."));
    // One value is one line: a line break would turn the rest into a key of its own.
    if (value.contains(u'\n') || value.contains(u'\r'))
        return fail(QStringLiteral("Il valore non può contenere a capo."));

    const QString path = normalisedPath(file);
    const QString native = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("Impossibile scrivere il file %1: è una cartella.").arg(native));
    if (info.exists()) {
        // A settings file marked read-only stays as it is, even for an administrator.
        const QFile::Permissions anyWrite =
            QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (!(info.permissions() & anyWrite))
            return fail(
                QStringLiteral("Impossibile scrivere il file %1: è di sola lettura.").arg(native));
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return fail(QStringLiteral("Impossibile scrivere il file %1: la cartella %2 non esiste.")
                        .arg(native, QDir::toNativeSeparators(folder.absoluteFilePath())));

    // Two copies of the program (two operators on one machine) share the machine file:
    // the lock keeps one copy's read-change-write from dropping the other's key.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    ClearSystemError();
    if (!lock.tryLock(5000)) {
        if (lock.error() == QLockFile::LockFailedError)
            return fail(QStringLiteral("Il file %1 è bloccato da un altro programma.").arg(native));
        // The lock file could not be made: the folder refuses it (no permission, disk full).
        const QString fallback = lock.error() == QLockFile::PermissionError
                                     ? QStringLiteral("permesso negato")
                                     : QString();
        return fail(QStringLiteral("Impossibile scrivere il file %1: %2.")
                        .arg(native, FileErrorCause(LastSystemError(), fallback)));
    }

    IniLines ini;
    QString readError;
    if (!readLines(path, &ini, &readError))
        return fail(readError + QStringLiteral(" Il file non è stato modificato."));
    if (ini.lineEnd.isEmpty()) {
#ifdef Q_OS_WIN
        ini.lineEnd = QStringLiteral("\r\n");
#else
        ini.lineEnd = QStringLiteral("\n");
#endif
    }

    qsizetype sectionStart = -1;  // index of the header line
    qsizetype lastInSection = -1; // last non-blank line of that section
    qsizetype keyLine = -1;
    QString storedKey;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const QString &line = ini.lines.at(i);
        const QString name = sectionOf(line);
        if (!name.isNull()) {
            if (sectionStart >= 0)
                break;
            if (sameName(name, section)) {
                sectionStart = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (!line.trimmed().isEmpty())
            lastInSection = i;
        const QString k = keyOf(line);
        if (sameName(k, key)) {
            keyLine = i;
            storedKey = k;
            break;
        }
    }

    if (keyLine >= 0) {
        ini.lines[keyLine] = storedKey + u'=' + value;
    } else if (sectionStart >= 0) {
        ini.lines.insert(lastInSection + 1, key + u'=' + value);
    } else {
        if (!ini.lines.isEmpty() && !ini.lines.constLast().trimmed().isEmpty())
            ini.lines.append(QString());
        ini.lines.append(u'[' + section + u']');
        ini.lines.append(key + u'=' + value);
    }

    const QString text = ini.lines.join(ini.lineEnd) + ini.lineEnd;
    QString why;
    if (!WriteFileAtomically(path, text.toUtf8(), &why))
        return fail(why);
    return true;
}

bool IniReadFlag(const QString &file, const QString &key, bool defaultValue)
{
    return IniReadString(SettingsSection, key, defaultValue ? FlagYes : FlagNo, file) == FlagYes;
}

bool IniWriteFlag(const QString &file, const QString &key, bool value)
{
    return IniWriteString(SettingsSection, key, value ? FlagYes : FlagNo, file);
}

int IniReadInt(const QString &file, const QString &key, int defaultValue)
{
    const QString text = IniReadString(SettingsSection, key, QString::number(defaultValue), file);
    if (!IsNumericText(text) || !IsIntegerText(text))
        return defaultValue;
    return text.toInt();
}

} // namespace qv
