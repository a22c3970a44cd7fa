/*
 * Builds the small controls of domain windows. TRadioGroup lays out one radio button per item and
 * maps the checked button to an index. The label-edit helpers configure a TVEKLabelEdit's caption,
 * length, case and width. TToggleSwitch is a check box that paints its own track and knob and
 * swaps its caption between the on and off texts whenever it toggles.
 */
#include "FormControls.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

// ---- TRadioGroup ---------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString &name,
                         const QString &title,
                         const QStringList &items,
                         QWidget *parent)
    : QGroupBox(title, parent)
{
    setObjectName(name);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    for (int i = 0; i < items.size(); ++i) {
        // Each button is named after the group plus "_" and its position, for example "Tipo_0".
        // Radio buttons sharing this parent are auto-exclusive.
        auto *button =
            NamedControl<QRadioButton>(name + QStringLiteral("_%1").arg(i), items.at(i), this);
        layout->addWidget(button);
        m_buttons << button;
        // The clicked signal fires only on operator action, so SetItemIndex does not raise
        // OnClick.
        connect(button, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick();
        });
    }
}

int TRadioGroup::ItemIndex() const
{
    for (int i = 0; i < m_buttons.size(); ++i)
        if (m_buttons.at(i)->isChecked())
            return i;
    // -1 means no button is checked yet, which holds right after construction.
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    // An out-of-range index is ignored and leaves the current choice unchanged.
    if (index >= 0 && index < m_buttons.size())
        m_buttons.at(index)->setChecked(true);
}

// ---- Edits ---------------------------------------------------------------------------------

void ForceCase(TVEKLabelEdit *edit, bool upper)
{
    edit->Edit()->setValidator(new CaseValidator(upper, edit->Edit()));
}

TVEKLabelEdit *
MakeLabelEdit(const QString &name, const QString &caption, int maxLength, QWidget *parent)
{
    auto *edit = NamedControl<TVEKLabelEdit>(name, parent);
    edit->SetCaptionString(caption);
    edit->Edit()->SetMaxLength(maxLength);
    edit->Edit()->SetAllowNothing(true);
    return edit;
}

void FitCaption(TVEKLabelEdit *edit, int editWidth)
{
    // The 4 pixels are padding around the caption text. The minimum width adds 2 more as the gap
    // before the edit.
    const int caption =
        QFontMetrics(edit->Caption()->font()).horizontalAdvance(edit->CaptionString()) + 4;
    edit->SetCaptionWidth(caption);
    edit->setMinimumWidth(caption + 2 + editWidth);
}

// ---- Toggle switch ---------------------------------------------------------------------

namespace {
constexpr int trackWidth = 34;
constexpr int trackHeight = 18;
constexpr int captionGap = 8;
} // namespace

TToggleSwitch::TToggleSwitch(const QString &name,
                             const QString &onText,
                             const QString &offText,
                             QWidget *parent)
    : QCheckBox(parent)
    , m_onText(onText)
    , m_offText(offText)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    // Every toggle, whether by click or by setChecked, swaps the caption to the side now shown.
    connect(this, &QCheckBox::toggled, this, [this] { showSide(); });
    showSide();
}

void TToggleSwitch::showSide()
{
    setText(isChecked() ? m_onText : m_offText);
    updateGeometry();
    update();
}

QSize TToggleSwitch::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int widest =
        qMax(metrics.horizontalAdvance(m_onText), metrics.horizontalAdvance(m_offText));
    // The width allows for the wider of the two captions, so the control does not change size when
    // toggled. The text starts after the 34-pixel track and an 8-pixel gap, plus 4 pixels of
    // padding.
    return {trackWidth + captionGap + widest + 4, qMax(trackHeight + 4, metrics.height() + 4)};
}

bool TToggleSwitch::hitButton(const QPoint &pos) const
{
    // The whole widget, caption included, takes the click, not just the default indicator area.
    return rect().contains(pos);
}

void TToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is 34 by 18, one pixel in from the left and centred vertically. Its ends are fully
    // rounded by the radius of half its height.
    const QRectF track(1, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off(0xB0, 0xB0, 0xB0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? (isChecked() ? on : off) : off.lighter(120));
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const qreal knob = trackHeight - 4;
    // The knob is 14 pixels, 2 pixels in from the track's right end when checked, otherwise from
    // its left end.
    const qreal knobX = isChecked() ? track.right() - knob - 2 : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setPen(QPen(on.darker(130), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), trackHeight / 2.0, trackHeight / 2.0);
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The caption starts 8 pixels after the track's right edge, at x = 1 + 34 + 8 = 43.
    const QRect caption(int(track.right()) + captionGap, 0, width(), height());
    painter.drawText(caption, Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace qv
