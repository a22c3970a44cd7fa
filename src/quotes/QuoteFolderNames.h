#pragma once

// The names a quote is filed under: its folder below the quotes root and the PDF of each
// revision inside it, and the check that keeps such a name a plain folder or file name that
// every desktop and file share accepts. No widgets here.

#include <QString>

namespace qv::quotefolder {

// The digits of the quote number in folder names: the operator's choice within these.
inline constexpr int MinDigits = 3;
inline constexpr int MaxDigits = 10;
inline constexpr int DefaultDigits = 4;
// The quote keeps the folder and PDF names in columns of 250 characters; a folder name
// leaves room for " Rev. " and the revision in the names of its PDFs.
inline constexpr int MaxFolderNameLength = 240;
inline constexpr int MaxFileNameLength = 250;

// The number left-padded with zeros to digits; a longer number keeps its last digits.
QString PaddedNumber(const QString &number, int digits);
// The digits a folder name of number uses: the setting, raised to the number's own length,
// within MinDigits..MaxDigits.
int DigitsFor(const QString &number, int setting);

// "0007_2024": the padded number and the year, the first part of every name.
QString NumberPart(const QString &number, int digits, const QString &year);
// "0007_2024 (Alfa Srl) (Fornitura)".
QString FolderName(const QString &number,
                   int digits,
                   const QString &year,
                   const QString &customer,
                   const QString &object);
// The PDF's name without extension: the folder name for the first revision; for a later
// one the number part gets " Rev. " and the revision, with as many digits as the folder
// name gives the number.
QString
PdfName(const QString &folderName, const QString &number, const QString &year, int revision);

// root with a trailing separator: the one root ends with, else the platform's own.
QString WithTrailingSeparator(const QString &root);
// root + folder name, ending with a separator.
QString FolderPath(const QString &root, const QString &folderName);
// root + folder name + separator + PDF name + ".pdf".
QString PdfPath(const QString &root, const QString &folderName, const QString &pdfName);

// True when name can be one folder or file name anywhere the quotes are kept: no path
// separators, no "..", no control characters, none of the characters Windows refuses
// (<>:"|?*), no trailing dot or blank, no device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, with or without an extension), not empty and at most maxLength characters.
bool IsValidName(const QString &name, int maxLength = MaxFileNameLength);
// True when path is, once resolved (links and ".." included), a folder inside root.
bool IsInsideRoot(const QString &root, const QString &path);

// Creates the quote's folder below root (which must exist). A name that may not be a
// folder name, a folder that cannot be made or one that would lie outside the root is
// reported through the system's error box with the path, as the folder routines do, and
// gives false.
bool CreateQuoteFolder(const QString &root, const QString &folderName);

} // namespace qv::quotefolder
