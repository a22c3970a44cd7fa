#include "FormControls.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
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
        auto *button =
            NamedControl<QRadioButton>(name + QStringLiteral("_%1").arg(i), items.at(i), this);
        layout->addWidget(button);
        m_buttons << button;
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
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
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
    const int caption =
        QFontMetrics(edit->Caption()->font()).horizontalAdvance(edit->CaptionString()) + 4;
    edit->SetCaptionWidth(caption);
    edit->setMinimumWidth(caption + 2 + editWidth);
}

} // namespace qv
