#pragma once

// The filter panel the customer register and the customer search share: its controls,
// their rules, and its settings under a per-window key prefix. Its customer fields are also
// those the quote search filters customers on.

#include "CustomerCalls.h"

#include <QFrame>
#include <QGroupBox>

#include <FormControls.h>
#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;
class QGridLayout;
class QSlider;

namespace qv {

class Session;
class TKSBComboBox;
class TVEKLabelEdit;

// Code, name with its match, tax numbers, nationality with province or nation. The panels
// built on it lay these out in rows 0 and 1 of their grid and place the rest themselves.
class CustomerIdentityFilterPanel : public QFrame
{
    Q_OBJECT
public:
    // Fills the province combo; false with errorText when the provinces cannot be read.
    bool LoadProvinces(QString *errorText);
    // Shows the province or nation control for the nationality chosen and focuses it, as the
    // operator expects after choosing; "Tutte" calls focusWithoutPlace.
    void RG_Find_NazionalitaClick();

    TVEKLabelEdit *EF_Find_CodCliente = nullptr;
    TVEKLabelEdit *EF_Find_Denominazione = nullptr;
    TRadioGroup *RG_Find_Denominazione = nullptr;
    TVEKLabelEdit *EF_Find_PartitaIVA = nullptr;
    TVEKLabelEdit *EF_Find_CodFiscale = nullptr;
    TRadioGroup *RG_Find_Nazionalita = nullptr;
    TKSBComboBox *SCB_Find_Provincia = nullptr;
    TVEKLabelEdit *EF_Find_Nazione = nullptr;

protected:
    CustomerIdentityFilterPanel(Session &session, int nameEditWidth, QWidget *parent);

    // Code and name in row 0, tax numbers and nationality in row 1, from column 0 to 3.
    void layOutIdentity(QGridLayout *grid);
    // Empty fields, "contiene", "Italia" without a province.
    void clearIdentity();
    void showPlace();
    virtual void focusWithoutPlace() = 0;

    template<typename Filter> void fillIdentity(Filter &f) const
    {
        f.code = identityText(EF_Find_CodCliente);
        f.name = identityText(EF_Find_Denominazione);
        f.nameMatch = RG_Find_Denominazione->ItemIndex() == 1 ? customers::NameMatch::StartsWith
                                                              : customers::NameMatch::Contains;
        f.vat = identityText(EF_Find_PartitaIVA);
        f.taxCode = identityText(EF_Find_CodFiscale);
        f.nationality = chosenNationality();
        f.province = chosenProvince();
        f.country = identityText(EF_Find_Nazione);
    }

private:
    static QString identityText(const TVEKLabelEdit *edit);
    customers::Nationality chosenNationality() const;
    QString chosenProvince() const;

    Session &m_session;
};

class CustomerFilterPanel : public CustomerIdentityFilterPanel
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
    // The operator's saved filters (missing first key: as "Azzera filtri").
    void LoadSettings(const QString &userSettingsFile);
    void SaveSettings(const QString &userSettingsFile) const;

    std::function<void()> OnExtract; // "Estrai elenco"

    QFrame *PAN_Find_Flags = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_IncludiCancellati = nullptr;
    QCheckBox *CK_Find_PreventiviMesiN = nullptr;
    QSlider *TKB_Find_PreventiviMesiN = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;

    void PB_AzzeraFiltriClick();

private:
    void focusWithoutPlace() override;
    void TKB_Find_PreventiviMesiNChange();

    QString m_keyPrefix;
    bool m_monthsOnByDefault;
};

} // namespace qv
