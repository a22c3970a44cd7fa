/*
 * Shared helpers for text, statement literals, numbers, dates, files and folders, pictures and
 * parallel loops. Failures are reported in Italian through the replaceable message hooks, which
 * print to stderr until other code replaces them. Format hooks registered by other code run each
 * time ApplyFormatSettings resets the process locale. The program folder is resolved on every call
 * from a set override, the QV_PROGRAM_FOLDER variable, the application folder or the current
 * folder, in that order. Paths are turned to forward slashes before they are used.
 */
#include "Routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <QSaveFile>
#include <QStorageInfo>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

Q_LOGGING_CATEGORY(lcCore, "qv.core")

namespace qv {

namespace {

std::vector<std::function<void()>> &formatSettingsHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

QString &programFolderOverride()
{
    static QString folder;
    return folder;
}

// Backslashes become slashes and one slash is appended, so "C:\a" gives "C:/a/"; an empty folder
// stays empty.
QString withTrailingSeparator(QString folder)
{
    folder.replace(u'\\', u'/');
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

void reportSystemError(const QString &text)
{
    // Any progress display is hidden before the error text is passed on, and each hook is called
    // only when it is set.
    MessageHooks &hooks = messageHooks();
    if (hooks.hideProgress)
        hooks.hideProgress();
    if (hooks.systemError)
        hooks.systemError(text);
}

// Groups the digits of a non-negative integer text by thousands.
QString groupThousands(const QString &digits)
{
    // Example "1234567": a separator goes before each position whose remaining digit count is a
    // multiple of three, at i = 1 and i = 4, giving 1,234,567 in shape.
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ThousandSeparator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

// ---- Program format settings -------------------------------------------------------

void RegisterFormatSettingsHook(std::function<void()> hook)
{
    // Empty functions are dropped; the rest run in the order they were registered, on every call
    // of ApplyFormatSettings.
    if (hook)
        formatSettingsHooks().push_back(std::move(hook));
}

void ApplyFormatSettings()
{
    // Our routines write "," and "." themselves, so the process locale only has to stop
    // following the desktop: text that Qt converts on its own stays predictable.
    QLocale c = QLocale::c();
    // The C locale with grouping turned off, so Qt's own number conversions write neither group
    // separators nor desktop decimal marks.
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
    // The hooks run after the new default locale is set, so they already see it.
    for (const auto &hook : formatSettingsHooks())
        hook();
}

// ---- Text --------------------------------------------------------------------------

QString NewLines(int n)
{
    return RepeatText(QStringLiteral("\r\n"), n);
}

QString RepeatText(const QString &text, int n)
{
    // A zero or negative count gives an empty string rather than an error.
    return n <= 0 ? QString() : text.repeated(n);
}

QString TextBefore(const QString &text, const QString &separator)
{
    // An empty separator returns the whole text; a separator not found also returns the whole
    // text.
    if (separator.isEmpty())
        return text;
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

int CountOccurrences(const QString &text, const QString &part)
{
    if (part.isEmpty())
        return 0;
    int count = 0;
    qsizetype from = 0;
    // Matches are counted without overlap: "aaaa" holds "aa" twice, because the search resumes
    // after each whole match.
    while ((from = text.indexOf(part, from)) >= 0) {
        ++count;
        from += part.size();
    }
    return count;
}

QString CollapseBlanks(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool lastBlank = false;
    for (QChar ch : text) {
        // Only the space character counts as blank; tabs and line breaks are kept as they are.
        const bool blank = ch == u' ';
        if (blank && lastBlank)
            continue;
        out += ch;
        lastBlank = blank;
    }
    return out;
}

QString EscapeLikePattern(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        // Backslash, percent and underscore each get a backslash in front, so "50%_a" becomes
        // "50\%\_a".
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\';
        out += c;
    }
    return out;
}

QString SubText(const QString &text, int from, int count)
{
    // Positions count from 1. A start below 1 is moved to 1, a start past the end gives empty
    // text, and a negative count or one reaching past the end takes the rest: SubText("abcdef", 5,
    // 10) is "ef".
    if (from < 1)
        from = 1;
    if (from > text.size())
        return {};
    if (count < 0 || qsizetype(from - 1) + count > text.size())
        return text.mid(from - 1);
    return text.mid(from - 1, count);
}

QString LeftText(const QString &text, int n)
{
    return n <= 0 ? QString() : SubText(text, 1, n);
}

QString RightText(const QString &text, int n)
{
    if (n <= 0)
        return {};
    // RightText("abcdef", 2) starts at 5 and gives "ef"; a count larger than the text makes from
    // less than 1, which is clamped to 1 and returns the whole text.
    const int from = int(text.size()) - n + 1;
    return SubText(text, from < 1 ? 1 : from, n);
}

bool TextInList(const QString &text, const QStringList &list)
{
    // The comparison ignores case, so "abc" is found in a list holding "ABC".
    return list.contains(text, Qt::CaseInsensitive);
}

QString BoolToDigit(bool flag)
{
    return flag ? QStringLiteral("1") : QStringLiteral("0");
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// ---- Statement literals ------------------------------------------------------------

QString QuoteSql(const QString &text, bool enclose)
{
    QString out = text;
    // Each single quote is doubled, so O'Neil becomes 'O''Neil' when enclosed.
    out.replace(u'\'', QStringLiteral("''"));
    return enclose ? u'\'' + out + u'\'' : out;
}

QString SqlNumberText(double value)
{
    // 15 significant digits, the precision a double keeps, so 0.1 + 0.2 reads as 0.3.
    return QString::number(value, 'g', 15);
}

QString SqlDateTimeText(const QDateTime &value)
{
    // An invalid value is written as the bare keyword null, without quotes.
    if (!value.isValid())
        return QStringLiteral("null");
    return QuoteSql(TimestampText(value));
}

// ---- Numbers -----------------------------------------------------------------------

double RoundDecimals(int decimals, double x)
{
    // Halves are rounded away from zero: RoundDecimals(0, -2.5) gives whole -2 and fraction -0.5,
    // so the result is -3. With 2 decimals, 1.005 times 100 is 100.49999999999999 in double, so
    // the result is 1.0, not 1.01.
    const double p = std::pow(10.0, decimals);
    // The half test is made on the product as the machine computes it in double precision,
    // the rule every stored amount was rounded by. volatile keeps the compiler from fusing
    // the product into the subtraction below, which would test a different number.
    volatile double product = x * p;
    const double a = product;
    if (!std::isfinite(a))
        return x; // too large to have decimals worth rounding
    const double whole = std::trunc(a);
    const double fraction = a - whole;
    double result = whole;
    if (fraction >= 0.5)
        result += 1;
    else if (fraction <= -0.5)
        result -= 1;
    return result / p;
}

qint64 RoundToInt(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double r = RoundDecimals(0, x);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double limit = 9223372036854775808.0;
    // Values that are not finite and values outside the 64-bit range both give 0, so the cast
    // below never receives a value it cannot hold.
    if (r >= limit || r < -limit)
        return 0;
    return static_cast<qint64>(r);
}

double IntToReal(qint64 i)
{
    return static_cast<double>(i);
}

QString FormatNumber(int decimals, double x)
{
    if (!std::isfinite(x))
        return QString::number(x);
    if (decimals < 0)
        decimals = 0;
    const double p = std::pow(10.0, decimals);
    // Round on the shortest decimal form of the value (15 digits), halves away from zero,
    // so 2.345 shows as "2,35" as anyone reading the number expects.
    double scaled = QString::number(std::abs(x) * p, 'g', 15).toDouble();
    scaled = std::floor(scaled + 0.5);
    QString digits = QString::number(scaled, 'f', 0);
    // Zeros are padded on the left so at least one whole digit stays before the decimals: 0.05
    // with 2 decimals scales to "5", padded to "005", and splits into "0" and "05".
    if (digits.size() < decimals + 1)
        digits = QString(decimals + 1 - digits.size(), u'0') + digits;
    const QString whole = digits.left(digits.size() - decimals);
    QString out = groupThousands(whole);
    if (decimals > 0)
        out += DecimalSeparator + digits.right(decimals);
    // The sign is added only when something non-zero is shown, so -0.001 with 2 decimals prints
    // without a minus sign.
    if (x < 0 && scaled != 0)
        out.prepend(u'-');
    return out;
}

bool IsIntegerText(const QString &text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

bool IsNumericText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar ch : text) {
        // Only the characters are checked, not their order, so "1-2..3" passes; the text is not
        // parsed as a number.
        const bool allowed = (ch >= u'0' && ch <= u'9') || ch == u'+' || ch == u'-' || ch == u'.';
        if (!allowed)
            return false;
    }
    return true;
}

bool IsDigitsText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return true;
}

int MmToPixels(double mm)
{
    // Rounded to the nearest pixel: 10 mm gives 38.
    return qRound(mm * 3.7795275591);
}

// ---- Dates and times ---------------------------------------------------------------

QString DateText(const QDate &d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString DateText(const QDateTime &d)
{
    return DateText(d.date());
}

QString TimeText(const QTime &t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString TimeText(const QDateTime &d)
{
    return TimeText(d.time());
}

QString TimestampText(const QDateTime &d)
{
    return d.toString(QStringLiteral("yyyyMMdd HH:mm:ss"));
}

QDate ParseDate(const QString &text, bool *ok)
{
    // Day and month may come with one digit ("1/2/2026"), the year always with four.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
    if (ok)
        *ok = d.isValid();
    return d;
}

// ---- Files, folders and program ----------------------------------------------------

QString ProgramFolder()
{
    // A folder set through SetProgramFolder wins over every other source; each source ends with a
    // slash, except an empty one.
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    const QString fromEnv = qEnvironmentVariable("QV_PROGRAM_FOLDER");
    if (!fromEnv.isEmpty())
        return withTrailingSeparator(fromEnv);
    if (QCoreApplication::instance())
        return withTrailingSeparator(QCoreApplication::applicationDirPath());
    return withTrailingSeparator(QDir::currentPath());
}

void SetProgramFolder(const QString &folder)
{
    programFolderOverride() = withTrailingSeparator(folder);
}

QString PathFromExe(const QString &relative)
{
    QString rel = relative;
    rel.replace(u'\\', u'/');
    // Leading slashes are removed so the relative part is appended under the program folder
    // instead of being read as a root.
    while (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return ProgramFolder() + rel;
}

QString FileTitle(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const QString name = p.mid(p.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return {};
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return name;
    QString title = name;
    // Every occurrence of the extension text is removed, not only the last one; a path ending in a
    // slash gives empty text.
    title.remove(name.mid(dot));
    return title;
}

bool AnyFileMatches(const QString &pathOrPattern)
{
    if (pathOrPattern.isEmpty())
        return false;
    QString p = pathOrPattern;
    p.replace(u'\\', u'/');
    const qsizetype slash = p.lastIndexOf(u'/');
    // Without a slash the pattern is searched in the current folder; the folder part keeps its
    // trailing slash.
    const QString folder = slash < 0 ? QStringLiteral(".") : p.left(slash + 1);
    const QString name = p.mid(slash + 1);
    if (name.isEmpty())
        return QFileInfo::exists(folder);
    // A name without * or ? is checked directly as one path; with wildcards, hidden and system
    // entries and folders also count as matches.
    if (!name.contains(u'*') && !name.contains(u'?'))
        return QFileInfo::exists(p);
    const QDir dir(folder);
    const QDir::Filters filters =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    return !dir.entryList({name}, filters).isEmpty();
}

bool ForceFolder(const QString &path)
{
    QString p = path;
    p.replace(u'\\', u'/');
    // Trailing slashes are dropped, but a single "/" is kept. QDir::mkdir creates only the last
    // folder, so a missing parent makes the call fail and report the error.
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (!p.isEmpty() && QFileInfo(p).isDir())
        return true;
    if (!p.isEmpty() && QDir().mkdir(p))
        return true;
    reportSystemError(
        QStringLiteral("Attenzione !  Impossibile creare la cartella [%1].").arg(path));
    return false;
}

bool DeleteFileChecked(const QString &path, bool silent)
{
    QString p = path;
    p.replace(u'\\', u'/');
    const QFileInfo info(p);
    // A path that does not exist counts as deleted; a dangling symbolic link is not found by
    // exists() but is still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    // Folders are never removed here: they fail, and the message is shown unless silent is set.
    if (!info.isDir() && QFile::remove(p))
        return true;
    if (!silent)
        reportSystemError(
            QStringLiteral("Attenzione !  Impossibile cancellare il file: %1.").arg(path));
    return false;
}

QString VersionText()
{
#if defined(QV_VERSION_MAJOR) && defined(QV_VERSION_MINOR)
    return QString::asprintf("%d.%d", QV_VERSION_MAJOR, QV_VERSION_MINOR);
#else
    // Without both version macros defined at build time the text is "0.0".
    return QStringLiteral("0.0");
#endif
}

void DebugTrace(const QString &text)
{
    qCDebug(lcCore).noquote() << text;
}

int LastSystemError()
{
#ifdef Q_OS_WIN
    return int(GetLastError());
#else
    return errno;
#endif
}

void ClearSystemError()
{
#ifdef Q_OS_WIN
    SetLastError(0);
#else
    errno = 0;
#endif
}

namespace {

QString diskFullText()
{
    return QStringLiteral("il disco è pieno");
}

} // namespace

QString FileErrorCause(int systemError, const QString &fallback)
{
    // Codes are matched per platform against the Windows or POSIX error names; codes not listed
    // fall through to the fallback.
    switch (systemError) {
#ifdef Q_OS_WIN
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return diskFullText();
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("permesso negato");
    case ERROR_WRITE_PROTECT:
        return QStringLiteral("il disco è protetto da scrittura");
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("il file è in uso da un altro programma");
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return QStringLiteral("il percorso non esiste");
#else
    case ENOSPC:
        return diskFullText();
#ifdef EDQUOT
    case EDQUOT:
        return QStringLiteral("lo spazio su disco concesso all'utente è esaurito");
#endif
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case EROFS:
        return QStringLiteral("il disco è di sola lettura");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("il file è in uso da un altro programma");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("il percorso non esiste");
    case EISDIR:
        return QStringLiteral("è una cartella");
    case EIO:
        return QStringLiteral("errore del disco");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("troppi file aperti");
    case ENAMETOOLONG:
        return QStringLiteral("il nome è troppo lungo");
#endif
    default:
        break;
    }
    // The device's own text is used unless it is blank or the generic "Unknown error", in which
    // case the number is shown, for example "errore sconosciuto (codice 5)".
    if (!fallback.trimmed().isEmpty() && fallback != QLatin1String("Unknown error"))
        return fallback;
    return QStringLiteral("errore sconosciuto (codice %1)").arg(systemError);
}

bool WriteAllAndFlush(QFileDevice &file, const QByteArray &data, QString *cause)
{
    // The file device keeps only the system's English text, and a failed write can leave
    // "Unknown error" by the time the file is closed: the code is read at the failure.
    ClearSystemError();
    // A short write counts as failure, as does a failed flush; the code is cleared beforehand so
    // the code read afterwards belongs to this write.
    if (file.write(data) == data.size() && file.flush())
        return true;
    const int code = LastSystemError();
    if (cause)
        *cause = FileErrorCause(code, file.errorString());
    return false;
}

bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *errorText)
{
    QString p = path;
    p.replace(u'\\', u'/');
    auto fail = [&](const QString &cause) {
        if (errorText)
            *errorText = QStringLiteral("Impossibile scrivere il file %1: %2.")
                             .arg(QDir::toNativeSeparators(p), cause);
        return false;
    };
    const QFileInfo info(p);
    // The path and its folder are checked first so the message names the real cause instead of a
    // generic open error.
    if (info.isDir())
        return fail(QStringLiteral("è una cartella"));
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return fail(QStringLiteral("la cartella %1 non esiste")
                        .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so after any
    // failure the target keeps its previous content.
    QSaveFile file(p);
    ClearSystemError();
    if (!file.open(QIODevice::WriteOnly))
        return fail(FileErrorCause(LastSystemError(), file.errorString()));
    QString cause;
    if (!WriteAllAndFlush(file, data, &cause)) {
        // Cancelling discards the temporary file, and the commit that follows does nothing.
        file.cancelWriting();
        return fail(cause);
    }
    ClearSystemError();
    if (!file.commit()) {
        const int code = LastSystemError();
        // Some file systems report a full disk only when the file is closed.
        const QStorageInfo storage(folder.absoluteFilePath());
        // When commit fails without a system code and the free space on the folder's volume is
        // smaller than the data, the message says the disk is full.
        if (code == 0 && storage.isValid() && storage.bytesAvailable() < data.size())
            return fail(diskFullText());
        return fail(FileErrorCause(code, file.errorString()));
    }
    return true;
}

// ---- Pictures ----------------------------------------------------------------------

QImage ScaleImageToBox(const QImage &image, int boxWidth, int boxHeight)
{
    if (image.isNull() || boxWidth <= 0 || boxHeight <= 0)
        return {};
    const double w = image.width();
    const double h = image.height();
    // The longer side decides the factor: 400 by 200 into a 100 by 100 box gives factor 25, so 100
    // by 50; each side is at least 1 pixel.
    const double factor = w > h ? boxWidth * 100.0 / w : boxHeight * 100.0 / h;
    const int newWidth = qMax(1, qRound(w / 100.0 * factor));
    const int newHeight = qMax(1, qRound(h / 100.0 * factor));
    return image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PlaceImageInBox(
    const QImage &image, int boxWidth, int anchor, const QColor &background, int boxHeight)
{
    if (boxWidth <= 0 || boxHeight <= 0)
        return {};
    QImage box(boxWidth, boxHeight, QImage::Format_ARGB32_Premultiplied);
    box.fill(background);
    // A null picture still yields a box filled with the background colour.
    if (image.isNull())
        return box;
    // Anchors 0 to 8 read row by row, three columns to a row: 4 centres the picture, 5 puts it at
    // the right edge and centred vertically. Any other value is treated as 0, the top-left corner.
    if (anchor < 0 || anchor > 8)
        anchor = 0;
    const int column = anchor % 3;
    const int row = anchor / 3;
    auto offset = [](int boxSide, int side, int where) {
        switch (where) {
        case 1:
            return qRound((boxSide - side) / 2.0);
        case 2:
            return boxSide - side;
        default:
            return 0;
        }
    };
    QPainter painter(&box);
    painter.drawImage(
        offset(boxWidth, image.width(), column), offset(boxHeight, image.height(), row), image);
    return box;
}

QImage FitImageInBox(
    const QImage &image, int boxWidth, int anchor, const QColor &background, int boxHeight)
{
    return PlaceImageInBox(
        ScaleImageToBox(image, boxWidth, boxHeight), boxWidth, anchor, background, boxHeight);
}

int ImageAspectPercent(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return 0;
    const int shorter = qMin(image.width(), image.height());
    const int longer = qMax(image.width(), image.height());
    // Shorter side as a percentage of the longer one, truncated: 300 by 400 gives 75. The 64-bit
    // product keeps the multiplication by 100 from overflowing.
    return int(qint64(shorter) * 100 / longer);
}

int ImageOrientation(const QImage &image)
{
    // Null gives 3, 75 percent or more gives 0, wider than tall gives 1, otherwise 2.
    if (image.isNull())
        return 3;
    if (ImageAspectPercent(image) >= 75)
        return 0;
    return image.width() > image.height() ? 1 : 2;
}

// ---- Work side by side -------------------------------------------------------------

void ForEachInParallel(int count, const std::function<void(int)> &work)
{
    std::atomic<int> next{0};
    auto drain = [&] {
        // Each index is claimed once through the atomic counter, so each work(i) runs exactly
        // once, on any thread; work must therefore tolerate running side by side.
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    // The calling thread works too, so helpers is one fewer than the thread count: count 10 with 4
    // hardware threads starts 3 helpers. When count is 0 or 1, or the hardware count is reported
    // as 0, no helper starts and everything runs here.
    const int helpers = qMin(count, int(std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t)
        threads.emplace_back(drain);
    drain();
    // The function returns only after all helpers have finished, so the captured counter and work
    // stay alive for as long as they are used.
    for (std::thread &t : threads)
        t.join();
}

// ---- Hooks -------------------------------------------------------------------------

MessageHooks &messageHooks()
{
    // Until replaced, the text hook prints each message to stderr and the no-argument hook does
    // nothing.
    static MessageHooks hooks{
        [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); },
        [] {},
    };
    return hooks;
}

} // namespace qv
