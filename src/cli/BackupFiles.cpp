/*
 * Lets a backup or restore file appear under its final name only when whole. temporaryBeside makes
 * an empty file of this run in the target's folder, and the caller writes it by name. syncToDisk
 * then flushes it and putInPlace renames it to the target. Each helper reports failure as false
 * plus a message naming the path and the system cause. ClearSystemError runs before each system
 * call so an older error is not given as the cause.
 */
#include "BackupFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <Routines.h>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qv::cli {

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::unique_ptr<QTemporaryFile>
temporaryBeside(const QString &path, const QString &suffix, QString *error)
{
    const QFileInfo info(path);
    // The template keeps the file hidden beside its target: for /backups/db.sqlite with no suffix
    // it is /backups/.db.sqlite.XXXXXX with the X's replaced.
    auto file =
        std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") +
                                         info.fileName() + QStringLiteral(".XXXXXX") + suffix);
    ClearSystemError();
    if (!file->open()) {
        *error = QStringLiteral("impossibile scrivere nella cartella %1: %2.")
                     .arg(nativePath(info.absolutePath()),
                          FileErrorCause(LastSystemError(), file->errorString()));
        return nullptr;
    }
    // Opening creates the file, and closing it at once lets another writer use it by name, while
    // the object still removes it when destroyed.
    file->close();
    return file;
}

bool syncToDisk(const QString &path, QString *error)
{
    QFile file(path);
    ClearSystemError();
    bool ok = file.open(QIODevice::ReadWrite);
    if (ok) {
#ifdef Q_OS_WIN
        ok = _commit(file.handle()) == 0;
#else
        ok = ::fsync(file.handle()) == 0;
#endif
    }
    if (!ok)
        *error = QStringLiteral("impossibile scrivere il file %1: %2.")
                     .arg(nativePath(path), FileErrorCause(LastSystemError(), file.errorString()));
    return ok;
}

bool putInPlace(QTemporaryFile &temporary, const QString &path, bool replace, QString *error)
{
    const QString from = temporary.fileName();
    bool ok = false;
    if (replace) {
        std::error_code code;
        // std::filesystem::rename replaces an existing target, unlike QFile::rename below, which
        // fails when the name is taken.
        std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                                std::filesystem::path(path.toStdU16String()),
                                code);
        ok = !code;
        if (!ok)
            *error = QStringLiteral("impossibile sostituire il file %1: %2.")
                         .arg(nativePath(path),
                              FileErrorCause(code.value(), QString::fromStdString(code.message())));
    } else {
        ClearSystemError();
        ok = QFile::rename(from, path);
        if (!ok)
            *error = QFileInfo::exists(path)
                         ? QStringLiteral("il file %1 esiste già.").arg(nativePath(path))
                         : QStringLiteral("impossibile scrivere il file %1: %2.")
                               .arg(nativePath(path), FileErrorCause(LastSystemError(), QString()));
    }
    if (ok)
        temporary.setAutoRemove(false);
    return ok;
}

bool copyFileContent(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    ClearSystemError();
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("impossibile leggere il file %1: %2.")
                     .arg(nativePath(from), FileErrorCause(LastSystemError(), in.errorString()));
        return false;
    }
    QFile out(to);
    ClearSystemError();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("impossibile scrivere il file %1: %2.")
                     .arg(nativePath(to), FileErrorCause(LastSystemError(), out.errorString()));
        return false;
    }
    while (!in.atEnd()) {
        ClearSystemError();
        // Reads 1 MiB (1 << 20 bytes) at a time; an empty chunk together with an error is a failed
        // read, not the end of the file.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error =
                QStringLiteral("impossibile leggere il file %1: %2.")
                    .arg(nativePath(from), FileErrorCause(LastSystemError(), in.errorString()));
            return false;
        }
        QString cause;
        if (!WriteAllAndFlush(out, chunk, &cause)) {
            *error =
                QStringLiteral("impossibile scrivere il file %1: %2.").arg(nativePath(to), cause);
            return false;
        }
    }
    // The output is closed before syncToDisk opens it again by name.
    out.close();
    return syncToDisk(to, error);
}

} // namespace qv::cli
