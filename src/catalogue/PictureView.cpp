/*
 * Draws one image inside a framed panel and helps the operator pick a picture file.
 * OpenPictureFileDialog builds its file filter from the formats the image reader lists.
 * ChooseStoredPicture takes the starting folder from the operator's settings file, writes the
 * chosen file's folder back, and reads the file through ReadStoredPicture, showing any refusal
 * itself. The chooser is passed in, so any function with the PictureFileChooser signature can
 * stand in for the dialog.
 */
#include "PictureView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <Messages.h>
#include <Routines.h>
#include <Settings.h>
#include <ShellState.h>
#include <StoredPicture.h>

namespace qv {

TPictureView::TPictureView(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void TPictureView::SetPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void TPictureView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull())
        return;
    // A 2-pixel inset inside the frame's contents keeps the picture off the border.
    const QRect area = contentsRect().adjusted(2, 2, -2, -2);
    if (area.isEmpty())
        return;
    QSize shown = m_picture.size();
    // The picture only ever shrinks: a 400x300 picture in a 200x200 area becomes 200x150, while a
    // 100x50 one stays 100x50.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown.scale(area.size(), Qt::KeepAspectRatio);
    // The leftover space is split on both sides. A 200x150 picture in a 200x200 area starts 25
    // pixels down. Integer division leaves an odd pixel on the right or bottom.
    const QRect target(area.x() + (area.width() - shown.width()) / 2,
                       area.y() + (area.height() - shown.height()) / 2,
                       shown.width(),
                       shown.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}

QString OpenPictureFileDialog(QWidget *parent, const QString &title, const QString &folder)
{
    QStringList patterns;
    // Each reader format becomes one pattern, so "png" gives "*.png", and the patterns are joined
    // with spaces inside the "Immagini (...)" filter.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return QFileDialog::getOpenFileName(parent,
                                        title,
                                        folder,
                                        QStringLiteral("Immagini (") +
                                            patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
}

bool ChooseStoredPicture(const PictureFileChooser &choose,
                         const QString &folderKey,
                         const QString &missingFileText,
                         StoredPicture *picture)
{
    const QString settings = Shell().userSettingsFile;
    const QString folder = IniReadString(SettingsSection, folderKey, ProgramFolder(), settings);
    const QString path =
        choose(QStringLiteral("Seleziona immagine di copertina del prodotto"), folder);
    // An empty path means the operator cancelled, and no message is shown.
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    if (!file.isFile()) {
        ShowErrorMessage(missingFileText);
        return false;
    }
    // The folder is remembered before the read, so it is kept even when the picture is then
    // refused.
    IniWriteString(SettingsSection, folderKey, file.absolutePath(), settings);
    QString errorText;
    // The message shown is whatever ReadStoredPicture left in errorText.
    if (!ReadStoredPicture(path, picture, &errorText)) {
        ShowErrorMessage(errorText);
        return false;
    }
    return true;
}

} // namespace qv
