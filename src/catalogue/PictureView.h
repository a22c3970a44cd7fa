#pragma once

// A picture shown whole, fitted to the view with its proportions and centred; never
// enlarged beyond its own size.

#include <QFrame>
#include <QImage>

namespace qv {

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
