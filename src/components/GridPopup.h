#pragma once

// The grid's owner-drawn popup: entries painted with a horizontal gradient (another one while
// highlighted) and, on the top-level menu, a vertical bar with a rotated caption.

#include <QColor>
#include <QFont>
#include <QMenu>
#include <QString>

namespace qv {

struct GridPopupLook
{
    QString sideBarCaption;
    QColor sideBarColor;
    QColor sideBarColorTo;
    QFont sideBarFont;
    QColor sideBarFontColor;
    QColor backGroundColor;
    QColor backGroundColorTo;
    QColor selBackColor;
    QColor selBackColorTo;
    QColor selForeColor;
    bool enhanced = true; // false: the style draws the menu as any other
};

class GridPopup : public QMenu
{
    Q_OBJECT
public:
    // Property of an action holding the colour of its text when not highlighted.
    static constexpr const char *FontColorProperty = "qvFontColor";
    // Property of an action whose picture sits at the right edge.
    static constexpr const char *PictureRightProperty = "qvPictureRight";

    GridPopup(const GridPopupLook &look, bool withSideBar, QWidget *parent = nullptr);

    // A sub-menu in the same look, without a side bar.
    GridPopup *addSubPopup(const QString &title, const QString &name);

    int sideBarWidth() const { return m_barWidth; }
    // Caption and font of the side bar as last fitted to the menu height.
    QString fittedSideBarCaption() const { return m_fittedCaption; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitSideBar();
    void paintSideBar(QPainter &painter);

    GridPopupLook m_look;
    bool m_withSideBar;
    int m_barWidth = 0;
    bool m_fitted = false;
    QString m_fittedCaption;
    QFont m_barFont;
};

} // namespace qv
