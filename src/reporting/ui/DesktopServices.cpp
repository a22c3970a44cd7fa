/*
 * Keeps three replaceable callables in function-local statics, created on first use: the desktop
 * handlers, the save dialog and the folder dialog. Each public call uses the installed callable
 * when it is non-empty and otherwise the platform's own behaviour. Installing an empty callable
 * brings that behaviour back.
 */
#include "DesktopServices.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace qv {

namespace {

DesktopHandlers &handlers()
{
    static DesktopHandlers h;
    return h;
}

SaveFileDialog &saveDialog()
{
    static SaveFileDialog d;
    return d;
}

void showFileInFolderNative(const QString &path)
{
    // absoluteFilePath resolves a relative path against the current directory, so the external
    // program receives a full path.
    const QFileInfo info(path);
#if defined(Q_OS_WIN)
    // The argument list is passed as is: no shell sees the path.
    if (QProcess::startDetached(
            QStringLiteral("explorer.exe"),
            {QStringLiteral("/select,") + QDir::toNativeSeparators(info.absoluteFilePath())}))
        return;
#elif defined(Q_OS_MACOS)
    // If Explorer or open cannot be started, control falls through to opening the folder instead.
    if (QProcess::startDetached(QStringLiteral("open"),
                                {QStringLiteral("-R"), info.absoluteFilePath()}))
        return;
#endif
    // Desktops without a common "select this file" call get the folder itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

FolderDialog &folderDialog()
{
    static FolderDialog d;
    return d;
}

} // namespace

void ShowFileInFolder(const QString &path)
{
    // An empty std::function tests false, so default-constructed handlers use the native calls.
    if (handlers().showFileInFolder)
        handlers().showFileInFolder(path);
    else
        showFileInFolderNative(path);
}

void OpenDocument(const QString &path)
{
    if (handlers().openDocument)
        handlers().openDocument(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void SetDesktopHandlers(DesktopHandlers h)
{
    handlers() = std::move(h);
}

void SetSaveFileDialog(SaveFileDialog dialog)
{
    saveDialog() = std::move(dialog);
}

QString AskSaveFileName(QWidget *parent,
                        const QString &caption,
                        const QString &folder,
                        const QString &filter)
{
    if (saveDialog())
        return saveDialog()(parent, caption, folder, filter);
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void SetFolderDialog(FolderDialog dialog)
{
    folderDialog() = std::move(dialog);
}

QString AskExistingFolder(QWidget *parent,
                          const QString &caption,
                          const QString &folder,
                          const QString &acceptLabel)
{
    if (folderDialog())
        return folderDialog()(parent, caption, folder, acceptLabel);
    QFileDialog dialog(parent, caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, acceptLabel);
    // Cancelling, or accepting with nothing selected, gives an empty string, just as an installed
    // dialog does.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace qv
