#pragma once

// A picture shown whole, fitted to the view with its proportions and centred; never
// enlarged beyond its own size.

#include <QFrame>
#include <QImage>

#include <functional>

namespace qv {

struct StoredPicture;

// Asks for a file to open: (dialog title, starting folder) -> the chosen path, empty when none.
using PictureFileChooser = std::function<QString(const QString &title, const QString &folder)>;

// The open dialog over every picture format the imaging library reads.
QString OpenPictureFileDialog(QWidget *parent, const QString &title, const QString &folder);

// "Cerca" of the picture views: asks for a file in the folder kept under folderKey of the
// operator's settings, remembers its folder and reads it within the stored-picture bounds.
// False when nothing was chosen or the file was refused; the operator has then been told
// (missingFileText when the file does not exist).
bool ChooseStoredPicture(const PictureFileChooser &choose,
                         const QString &folderKey,
                         const QString &missingFileText,
                         StoredPicture *picture);

class TPictureView : public QFrame
{
    Q_OBJECT
public:
    explicit TPictureView(QWidget *parent = nullptr);

    const QImage &Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);
    void Clear() { SetPicture(QImage()); }
    bool IsEmpty() const { return m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};

} // namespace qv
