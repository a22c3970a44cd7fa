#pragma once

// The filters of the quote's product picker: code, words with their match mode, order and
// kinds, the kinds' counts after a search, and the operator's saved filters (keys
// "FrmDettPrev_…").

#include "PickerCalls.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QPushButton;

namespace qv {

class TRadioGroup;
class TVEKLabelEdit;

namespace quotes {
struct PickerCounts;
}

class PickerFilterPanel : public QFrame
{
    Q_OBJECT
public:
    explicit PickerFilterPanel(QWidget *parent = nullptr);

    quotes::PickerFilter Filter() const;
    bool RecentFirst() const;
    // Each run of blanks in the words becomes one blank, in the field too.
    void CollapseWords();
    // The kinds' captions with the counts of a search; nullptr puts the bare captions back.
    void ShowCounts(const quotes::PickerCounts *counts);

    // The operator's saved filters; a missing first key resets them.
    void LoadSettings(const QString &userSettingsFile);
    void SaveSettings(const QString &userSettingsFile) const;
    // "Azzera" without saving.
    void Reset();

    std::function<void()> OnExtract; // "Estrai"

    TVEKLabelEdit *EF_Find_CodProdotto = nullptr;
    TVEKLabelEdit *EF_Find_DescProdotto = nullptr;
    TRadioGroup *RG_Find_DescProdotto = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_Prodotti = nullptr;
    QCheckBox *CK_Find_Accessori = nullptr;
    QCheckBox *CK_Find_Documentazioni = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;

    void PB_AzzeraFiltriClick();
};

} // namespace qv
