#pragma once

// The files of backups and restores: written under a temporary name beside their place,
// handed to the disk, then renamed, so that a file under its final name is always whole.

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace qv::cli {

QString nativePath(const QString &path);

// An empty file of this run beside path (same folder, so the final rename stays on one
// disk), named ".<file name>.XXXXXX<suffix>" and removed again unless it was put in place.
// Null and the message (naming the folder and the cause) when the folder refuses it.
std::unique_ptr<QTemporaryFile>
temporaryBeside(const QString &path, const QString &suffix, QString *error);
// Hands the file's content to the disk before it takes its final name.
bool syncToDisk(const QString &path, QString *error);
// Renames the finished temporary file to path. Without replace an existing path is never
// overwritten, not even one that appeared meanwhile.
bool putInPlace(QTemporaryFile &temporary, const QString &path, bool replace, QString *error);
// Copies from's content into to (an existing file of this run) and syncs it.
bool copyFileContent(const QString &from, const QString &to, QString *error);

} // namespace qv::cli
