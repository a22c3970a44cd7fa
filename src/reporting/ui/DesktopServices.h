#pragma once

// The desktop's shell operations the document windows need: showing a file in the file
// manager, opening a document with its program, the save dialog and the folder picker. Each goes
// through a replaceable handler so that tests run them without a desktop.

#include <QString>

#include <functional>

class QWidget;

namespace qv {

// Shows the folder of path in the file manager, with the file selected where the
// platform's file manager can do that.
void ShowFileInFolder(const QString &path);
// Opens the document with the program the desktop associates with it.
void OpenDocument(const QString &path);

struct DesktopHandlers
{
    std::function<void(const QString &path)> showFileInFolder;
    std::function<void(const QString &path)> openDocument;
};
// Replaces the desktop calls; default-constructed handlers restore the real ones.
void SetDesktopHandlers(DesktopHandlers handlers);

// The save dialog: the chosen path, or empty when cancelled. filter uses Qt's notation,
// e.g. "Documento PDF (*.pdf)".
using SaveFileDialog = std::function<QString(
    QWidget *parent, const QString &caption, const QString &folder, const QString &filter)>;
void SetSaveFileDialog(SaveFileDialog dialog); // nullptr restores the real dialog
QString AskSaveFileName(QWidget *parent,
                        const QString &caption,
                        const QString &folder,
                        const QString &filter);

// The folder picker: an existing folder, or empty when cancelled. acceptLabel names the
// button that confirms.
using FolderDialog = std::function<QString(
    QWidget *parent, const QString &caption, const QString &folder, const QString &acceptLabel)>;
void SetFolderDialog(FolderDialog dialog); // nullptr restores the real dialog
QString AskExistingFolder(QWidget *parent,
                          const QString &caption,
                          const QString &folder,
                          const QString &acceptLabel);

} // namespace qv
