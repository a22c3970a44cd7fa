#pragma once

// The filter panel the customer register and the customer search share: its controls,
// their rules, and its settings under a per-window key prefix.

#include "CustomerCalls.h"

#include <QFrame>
#include <QGroupBox>

#include <FormControls.h>
#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QSlider;

namespace qv {

class Session;
class TKSBComboBox;
class TVEKLabelEdit;

class CustomerFilterPanel : public QFrame
{
    Q_OBJECT
public:
    // keyPrefix: "FrmGesCli_" or "FrmFindCli_"; monthsOnByDefault: what "Azzera filtri" does
    // with the months check box.
    CustomerFilterPanel(Session &session,
                        const QString &keyPrefix,
                        bool monthsOnByDefault,
                        QWidget *parent = nullptr);

    customers::CustomerFilter Filter() const;
    // Fills the province combo; false with errorText when the provinces cannot be read.
    bool LoadProvinces(QString *errorText);
    // The operator's saved filters (missing first key: as "Azzera filtri").
    void LoadSettings(const QString &userSettingsFile);
    void SaveSettings(const QString &userSettingsFile) const;

    std::function<void()> OnExtract; // "Estrai elenco"

    TVEKLabelEdit *EF_Find_CodCliente = nullptr;
    TVEKLabelEdit *EF_Find_Denominazione = nullptr;
    TRadioGroup *RG_Find_Denominazione = nullptr;
    TVEKLabelEdit *EF_Find_PartitaIVA = nullptr;
    TVEKLabelEdit *EF_Find_CodFiscale = nullptr;
    TRadioGroup *RG_Find_Nazionalita = nullptr;
    TKSBComboBox *SCB_Find_Provincia = nullptr;
    TVEKLabelEdit *EF_Find_Nazione = nullptr;
    QFrame *PAN_Find_Flags = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_IncludiCancellati = nullptr;
    QCheckBox *CK_Find_PreventiviMesiN = nullptr;
    QSlider *TKB_Find_PreventiviMesiN = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;

    void PB_AzzeraFiltriClick();

private:
    void RG_Find_NazionalitaClick();
    void TKB_Find_PreventiviMesiNChange();
    void showPlace();

    Session &m_session;
    QString m_keyPrefix;
    bool m_monthsOnByDefault;
};

} // namespace qv
