#pragma once

// Layout faults a reviewer sees in a picture, named by a test: a control drawn over its
// neighbour or past its parent's edge, a caption or button narrower than its own text.

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <VekEdit.h>

namespace qv::test {

inline QString WidgetName(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

// Every fault among the shown controls inside root, each as one readable line.
inline QStringList LayoutFaults(QWidget *root)
{
    QStringList faults;
    QList<QWidget *> parents{root};
    parents << root->findChildren<QWidget *>();
    for (QWidget *parent : parents) {
        if (!parent->isVisible() || parent->isWindow())
            continue;
        QList<QWidget *> shown;
        for (QWidget *w : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && !w->isWindow())
                shown << w;
        for (int i = 0; i < shown.size(); ++i) {
            if (!parent->rect().contains(shown.at(i)->geometry()))
                faults << WidgetName(shown.at(i)) + " past the edge of " + WidgetName(parent);
            for (int j = i + 1; j < shown.size(); ++j)
                if (shown.at(i)->geometry().intersects(shown.at(j)->geometry()))
                    faults << WidgetName(shown.at(i)) + " over " + WidgetName(shown.at(j));
        }
    }
    for (TVEKLabelEdit *edit : root->findChildren<TVEKLabelEdit *>()) {
        const QLabel *caption = edit->Caption();
        if (caption->isVisible() &&
            caption->width() < QFontMetrics(caption->font()).horizontalAdvance(caption->text()))
            faults << "caption of " + WidgetName(edit) + " cut";
    }
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (button->isVisible() && button->width() < button->sizeHint().width())
            faults << WidgetName(button) + " cut";
    return faults;
}

} // namespace qv::test
