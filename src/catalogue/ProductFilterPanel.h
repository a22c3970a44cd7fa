#pragma once

// The filter panel of the product list: its controls, their rules and the operator's saved
// filters (keys "FrmGesProd_…").

#include "ProductCalls.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QPushButton;
class QSlider;

namespace qv {

class TRadioGroup;
class TVEKLabelEdit;

class ProductFilterPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ProductFilterPanel(QWidget *parent = nullptr);

    catalogue::ProductFilter Filter() const;
    // "Estrai elenco" step 1: each run of blanks in the words becomes one blank, in the field
    // too. Leading and trailing blanks stay (as one): the server decides what they mean.
    void CollapseWords();
    // The operator's saved filters; a missing first key resets them as "Azzera filtri".
    void LoadSettings(const QString &userSettingsFile);
    void SaveSettings(const QString &userSettingsFile) const;

    // The caption of the open-quotes box for a track bar position.
    static QString OpenQuotesCaption(int months);

    std::function<void()> OnExtract; // "Estrai elenco"

    TVEKLabelEdit *EF_Find_CodProdotto = nullptr;
    TVEKLabelEdit *EF_Find_DescProdotto = nullptr;
    TRadioGroup *RG_Find_DescProdotto = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_IncludiNonAttivi = nullptr;
    QCheckBox *CK_Find_PreventiviChiusi = nullptr;
    QCheckBox *CK_Find_PreventiviApertiMesiN = nullptr;
    QSlider *TKB_Find_PreventiviApertiMesiN = nullptr;
    QCheckBox *CK_Find_Prodotti = nullptr;
    QCheckBox *CK_Find_Accessori = nullptr;
    QCheckBox *CK_Find_Documentazioni = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;

    void PB_AzzeraFiltriClick();

private:
    void TKB_Find_PreventiviApertiMesiNChange();
};

} // namespace qv
