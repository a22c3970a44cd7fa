/*
 * Builds the folder and PDF names a quote is filed under, and creates its folder below the quotes
 * root. NumberPart starts every name: FolderName adds customer and object, and PdfName rebuilds
 * the number part with the revision. The path helpers join root, folder and file with separators.
 * CreateQuoteFolder checks the name with IsValidName, makes the folder with ForceFolder, then uses
 * IsInsideRoot to confirm that the resolved folder lies below the root, reporting refusals through
 * the message hooks.
 */
#include "QuoteFolderNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <Routines.h>

namespace qv::quotefolder {

namespace {

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(u'/') || path.endsWith(u'\\');
}

bool isDeviceName(const QString &name)
{
    // Windows keeps these names for devices whatever extension follows them.
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the part before the first dot is checked, trimmed: "nul.txt" gives "nul" and "AUX .log"
    // gives "AUX", and both match without regard to case.
    const QString stem = name.section(u'.', 0, 0).trimmed();
    return device.match(stem).hasMatch();
}

void reportCannotCreate(const QString &path)
{
    MessageHooks &hooks = messageHooks();
    // Any progress display is hidden before the error box; each hook is optional and is skipped
    // when unset.
    if (hooks.hideProgress)
        hooks.hideProgress();
    if (hooks.systemError)
        hooks.systemError(
            QStringLiteral("Attenzione !  Impossibile creare la cartella [%1].").arg(path));
}

} // namespace

QString PaddedNumber(const QString &number, int digits)
{
    const QString n = number.trimmed();
    // A longer number keeps its last digits and a shorter one gets leading zeros: "12345" with 3
    // digits gives "345", and "7" with 4 gives "0007".
    if (n.size() > digits)
        return n.right(digits);
    return n.rightJustified(digits, u'0');
}

int DigitsFor(const QString &number, int setting)
{
    const int own = int(number.trimmed().size());
    // The setting grows to the number's own length, then stays within MinDigits..MaxDigits:
    // setting 4 with "123456" gives 6, and setting 2 with "7" gives 3.
    return qBound(MinDigits, qMax(setting, own), MaxDigits);
}

QString NumberPart(const QString &number, int digits, const QString &year)
{
    return PaddedNumber(number, digits) + u'_' + year.trimmed();
}

QString FolderName(const QString &number,
                   int digits,
                   const QString &year,
                   const QString &customer,
                   const QString &object)
{
    return NumberPart(number, digits, year) + QStringLiteral(" (") + customer +
           QStringLiteral(") (") + object + u')';
}

QString PdfName(const QString &folderName, const QString &number, const QString &year, int revision)
{
    // Revision 1, and zero or a negative revision, keeps the folder name unchanged.
    if (revision <= 1)
        return folderName;
    qsizetype cut = folderName.indexOf(QStringLiteral(" ("));
    if (cut < 0)
        cut = folderName.size();
    // The folder may have been named with other digits than today's setting: its own
    // number part tells how many ("_" and a four-digit year follow the number).
    const int digits = qMax(1, int(cut) - 5);
    return NumberPart(number, digits, year) + QStringLiteral(" Rev. ") + QString::number(revision) +
           folderName.mid(cut);
}

QString WithTrailingSeparator(const QString &root)
{
    // An empty root stays empty and gets no separator.
    if (root.isEmpty() || endsWithSeparator(root))
        return root;
    return root + QDir::separator();
}

QString FolderPath(const QString &root, const QString &folderName)
{
    return WithTrailingSeparator(root) + folderName + QDir::separator();
}

QString PdfPath(const QString &root, const QString &folderName, const QString &pdfName)
{
    return FolderPath(root, folderName) + pdfName + QStringLiteral(".pdf");
}

bool IsValidName(const QString &name, int maxLength)
{
    // The length is counted before trimming, so blanks count toward maxLength.
    if (name.trimmed().isEmpty() || name.size() > maxLength)
        return false;
    // ".." is refused anywhere in the name, not only as the whole name.
    if (name.contains(QStringLiteral("..")) || name.endsWith(u'.') || name.endsWith(u' '))
        return false;
    for (const QChar c : name) {
        // Codes below 0x20, DEL and any other Unicode control character are refused.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return false;
        if (QStringLiteral("/\\<>:\"|?*").contains(c))
            return false;
    }
    return !isDeviceName(name);
}

bool IsInsideRoot(const QString &root, const QString &path)
{
    // canonicalFilePath resolves links and ".." and is empty for a path that does not exist, so a
    // missing root or target fails the check.
    const QString canonicalRoot = QFileInfo(QDir::fromNativeSeparators(root)).canonicalFilePath();
    const QFileInfo target(QDir::fromNativeSeparators(path));
    const QString canonicalPath = target.canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty() || !target.isDir())
        return false;
    // The trailing slash keeps a sibling such as "/q2" from passing as inside "/q", and the length
    // test refuses the root itself.
    const QString prefix = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
    return canonicalPath.startsWith(prefix) && canonicalPath.size() > prefix.size();
}

bool CreateQuoteFolder(const QString &root, const QString &folderName)
{
    const QString path = WithTrailingSeparator(root) + folderName;
    if (!IsValidName(folderName, MaxFolderNameLength)) {
        reportCannotCreate(path);
        return false;
    }
    // When ForceFolder fails, nothing further is shown here.
    if (!ForceFolder(path))
        return false;
    // A folder of that name may already be there as a link leading elsewhere.
    if (!IsInsideRoot(root, path)) {
        reportCannotCreate(path);
        return false;
    }
    return true;
}

} // namespace qv::quotefolder
