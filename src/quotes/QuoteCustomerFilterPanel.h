#pragma once

// The customer part of the quote search, shown while the customer search is switched on:
// code, company name, tax numbers and nationality with province or nation.

#include "QuoteCalls.h"

#include <QFrame>

#include <functional>

namespace qv {

class Session;
class TKSBComboBox;
class TRadioGroup;
class TVEKLabelEdit;

class QuoteCustomerFilterPanel : public QFrame
{
    Q_OBJECT
public:
    explicit QuoteCustomerFilterPanel(Session &session, QWidget *parent = nullptr);

    quotes::QuoteCustomerFilter Filter() const;
    // Fills the province combo; false with errorText when the provinces cannot be read.
    bool LoadProvinces(QString *errorText);
    // Empty fields, "contiene", "Italia" without a province.
    void Reset();
    // The province or nation control for the nationality chosen, focused as the operator
    // expects after choosing it; "Tutte" hands the focus to FocusExtract.
    void RG_Find_NazionalitaClick();

    std::function<void()> FocusExtract;

    TVEKLabelEdit *EF_Find_CodCliente = nullptr;
    TVEKLabelEdit *EF_Find_Denominazione = nullptr;
    TRadioGroup *RG_Find_Denominazione = nullptr;
    TVEKLabelEdit *EF_Find_PartitaIVA = nullptr;
    TVEKLabelEdit *EF_Find_CodFiscale = nullptr;
    TRadioGroup *RG_Find_Nazionalita = nullptr;
    TKSBComboBox *SCB_Find_Provincia = nullptr;
    TVEKLabelEdit *EF_Find_Nazione = nullptr;

private:
    void showPlace();

    Session &m_session;
};

} // namespace qv
