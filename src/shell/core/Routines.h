#pragma once

// Small stateless routines shared by every window: the program's number and date
// conventions, text helpers, numeric checks and rounding, files and folders, pictures.
// Everything here is headless (QtCore/QtGui only).

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDevice;

namespace qv {

// ---- Program format settings -------------------------------------------------------
// Fixed, process-wide: dates "dd/mm/yyyy", times "hh:nn:ss", thousands ".", decimals ",".
// Also runs every hook registered below; the data library registers the clearing of the
// two CopyDataSetRows callback slots there, since it sits above this library.
void ApplyFormatSettings();
// Adds a routine that ApplyFormatSettings runs each time. Register once, at start.
void RegisterFormatSettingsHook(std::function<void()> hook);
inline constexpr QChar DecimalSeparator = u',';
inline constexpr QChar ThousandSeparator = u'.';

// ---- Text --------------------------------------------------------------------------
QString NewLines(int n);
QString RepeatText(const QString &text, int n);
QString TextBefore(const QString &text, const QString &separator);
int CountOccurrences(const QString &text, const QString &part);
QString CollapseBlanks(const QString &text);
// The text with "\\", "%" and "_" escaped by a backslash, so that it matches itself inside
// a LIKE pattern whose escape character is the backslash.
QString EscapeLikePattern(const QString &text);
QString SubText(const QString &text, int from, int count); // from is 1-based; count -1 = rest
QString LeftText(const QString &text, int n);
QString RightText(const QString &text, int n);
bool TextInList(const QString &text, const QStringList &list);
QString BoolToDigit(bool flag);
QString NewGuidText(); // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38 chars

// ---- Statement literals (for the rendered statement text only; SQL binds values) ---
QString QuoteSql(const QString &text, bool enclose = true);
QString SqlNumberText(double value);
QString SqlDateTimeText(const QDateTime &value); // 'yyyymmdd hh:nn:ss'; null when invalid

// ---- Numbers -----------------------------------------------------------------------
double RoundDecimals(int decimals, double x);
qint64 RoundToInt(double x);
double IntToReal(qint64 i);
QString FormatNumber(int decimals, double x); // "#,##0.00" with "." thousands and "," decimals
bool IsIntegerText(const QString &text);
bool IsNumericText(const QString &text);
bool IsDigitsText(const QString &text);
int MmToPixels(double mm);

// ---- Dates and times ---------------------------------------------------------------
QString DateText(const QDate &d);
QString DateText(const QDateTime &d);
QString TimeText(const QTime &t);
QString TimeText(const QDateTime &d);
QString TimestampText(const QDateTime &d); // "yyyymmdd hh:nn:ss"
// Reads "dd/mm/yyyy" (day and month may have one digit); an invalid QDate and *ok false
// when the text is not a date.
QDate ParseDate(const QString &text, bool *ok = nullptr);

// ---- Files, folders and program ----------------------------------------------------
// The program folder, with a trailing "/". SetProgramFolder, else the environment variable
// QV_PROGRAM_FOLDER, else the executable's folder. Backslash separators are accepted.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);
QString PathFromExe(const QString &relative);
QString FileTitle(const QString &path);
bool AnyFileMatches(const QString &pathOrPattern);
bool ForceFolder(const QString &path);                            // reports through SystemErrorHook
bool DeleteFileChecked(const QString &path, bool silent = false); // reports unless silent
QString VersionText();                                            // "2026.12"
void DebugTrace(const QString &text);

// Writes data to path atomically (temporary file + rename); false and errorText on failure.
// errorText is a whole sentence naming the file and the cause (FileErrorCause); the old
// file, if any, is then untouched.
bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *errorText = nullptr);
// Writes all of data to an open file and hands it to the system; false and the cause
// (FileErrorCause) when the system refuses it, e.g. on a full disk.
bool WriteAllAndFlush(QFileDevice &file, const QByteArray &data, QString *cause);
// Why a file could not be read or written, in the operator's language: disk full, no
// permission, in use by another program, missing folder... systemError is the system's
// code (errno, GetLastError() on Windows) read right after the failed call (see
// ClearSystemError); a code without a wording of its own gives fallback, the system's text.
QString FileErrorCause(int systemError, const QString &fallback);
int LastSystemError();
void ClearSystemError();

// ---- Pictures ----------------------------------------------------------------------
QImage ScaleImageToBox(const QImage &image, int boxWidth, int boxHeight);
QImage FitImageInBox(
    const QImage &image, int boxWidth, int anchor, const QColor &background, int boxHeight);
QImage PlaceImageInBox(
    const QImage &image, int boxWidth, int anchor, const QColor &background, int boxHeight);
int ImageAspectPercent(const QImage &image);
int ImageOrientation(const QImage &image); // 3 none, 0 square (>= 75 %), 1 wide, 2 tall

// ---- Work side by side -------------------------------------------------------------
// Runs work(0) … work(count - 1) on every core, the calling thread included, and returns
// when all are done. Each index is taken once; work must touch nothing shared but its own
// slot.
void ForEachInParallel(int count, const std::function<void(int)> &work);

// ---- Hooks the window layer installs -----------------------------------------------
// Core routines that must tell the operator something (ForceFolder, DeleteFileChecked)
// call these; the default hooks write to stderr so headless tools stay quiet and safe.
struct MessageHooks
{
    std::function<void(const QString &)> systemError; // the system's error box with OK
    std::function<void()> hideProgress;               // hide the shared wait window
};
MessageHooks &messageHooks();

} // namespace qv
