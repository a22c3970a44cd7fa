#pragma once

// Small form controls every domain window builds its panels from: a radio group with an item
// index, a toggle switch, and labelled edits made with their fixed name, caption, limit and
// case.

#include <QCheckBox>
#include <QGroupBox>

#include <functional>

class QRadioButton;

namespace qv {

class TVEKLabelEdit;

// A titled group of exclusive radio buttons with an item index, as the windows use it.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TRadioGroup(const QString &name,
                const QString &title,
                const QStringList &items,
                QWidget *parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const { return m_buttons.value(index); }
    std::function<void()> OnClick; // the operator chose an item

private:
    QList<QRadioButton *> m_buttons;
};

// A two-way choice drawn as a sliding switch, its caption naming the side it is on. A plain
// check box would read as "enable this" and leave the off side unnamed.
class TToggleSwitch : public QCheckBox
{
    Q_OBJECT
public:
    TToggleSwitch(const QString &name,
                  const QString &onText,
                  const QString &offText,
                  QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void showSide();
    QString m_onText;
    QString m_offText;
};

// Makes a labelled edit upper or lower case as the operator types or pastes.
void ForceCase(TVEKLabelEdit *edit, bool upper);
// A labelled edit with its fixed name, caption and length limit.
TVEKLabelEdit *
MakeLabelEdit(const QString &name, const QString &caption, int maxLength, QWidget *parent);

// Gives a labelled edit a caption as wide as its text and room for editWidth pixels of input.
void FitCaption(TVEKLabelEdit *edit, int editWidth);

} // namespace qv
