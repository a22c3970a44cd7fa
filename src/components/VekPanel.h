#pragma once

#include "Gradient.h"

#include <QFrame>
#include <QPointer>

namespace qv {

// The panel that frames every window area: a two-colour gradient, a frame of one-pixel
// rectangles drawn inwards, and a caption that may run vertically and shrink to fit.
// Every setter repaints.
class TVEKPanel : public QFrame
{
    Q_OBJECT

public:
    enum class Layout { Top, Center, Bottom };

    explicit TVEKPanel(QWidget *parent = nullptr);

    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor ColorTo() const { return m_colorTo; }
    void SetColorTo(const QColor &color);
    GradientKind GradientFX() const { return m_gradient; }
    void SetGradientFX(GradientKind kind);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    QColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(const QColor &color);
    // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    Qt::Alignment CaptionAlignment() const { return m_alignment; }
    void SetCaptionAlignment(Qt::Alignment alignment);
    Layout CaptionLayOut() const { return m_layout; }
    void SetCaptionLayOut(Layout layout);
    bool CaptionVertical() const { return m_vertical; }
    void SetCaptionVertical(bool vertical);
    bool CaptionAutoSize() const { return m_autoSize; }
    void SetCaptionAutoSize(bool autoSize);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);
    QWidget *TransparentFromControl() const { return m_transparentFrom; }
    void SetTransparentFromControl(QWidget *control);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);

    // The caption as painted: the font may lose points down to 7 and the text may be cut
    // and end in "..."; an empty result means nothing is drawn.
    struct FittedCaption
    {
        QString text;
        QFont font;
    };
    static FittedCaption FitCaption(const QString &text, QFont font, int available);
    FittedCaption PaintedCaption() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_colorTo;
    GradientKind m_gradient = GradientKind::Horizontal;
    int m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    Layout m_layout = Layout::Center;
    bool m_vertical = false;
    bool m_autoSize = false;
    bool m_transparent = false;
    QPointer<QWidget> m_transparentFrom;
    QString m_caption;
};

} // namespace qv
