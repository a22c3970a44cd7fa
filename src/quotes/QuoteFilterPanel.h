#pragma once

// The filter panel of the quote list: year, number and revision, date range, description,
// the list flags and the switch of the customer search; its rules and the operator's saved
// filters (keys "FrmGesPrev_…", the customer part included).

#include "QuoteCalls.h"

#include <QFrame>

#include <functional>

class QCheckBox;
class QPushButton;
class QToolButton;

namespace qv {

class QuoteCustomerFilterPanel;
class TRadioGroup;
class TVEKLabelEdit;

// Two arrow buttons that step a position within a range; the year of the filters changes
// only through them.
class TUpDown : public QFrame
{
    Q_OBJECT
public:
    TUpDown(const QString &name, int minimum, int maximum, QWidget *parent = nullptr);
    int Position() const { return m_position; }
    // Kept within the range.
    void SetPosition(int position);
    void StepBy(int steps);
    std::function<void()> OnClick; // the operator stepped

    QToolButton *BtnUp = nullptr;
    QToolButton *BtnDown = nullptr;

private:
    int m_minimum;
    int m_maximum;
    int m_position;
};

class QuoteFilterPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int FirstYear = 2010;
    static constexpr int LastYear = 2030;

    // customer: the customer part, placed by the window, shown while the switch is on.
    QuoteFilterPanel(QuoteCustomerFilterPanel *customer, QWidget *parent = nullptr);

    quotes::QuoteFilter Filter() const;
    // The operator's saved filters; a missing first key resets them as "Azzera filtri".
    // False when it was missing.
    bool LoadSettings(const QString &userSettingsFile);
    void SaveSettings(const QString &userSettingsFile) const;
    // The current year within the range the year filter offers.
    static int CurrentYearInRange();

    std::function<void()> OnExtract; // "Estrai elenco"

    TVEKLabelEdit *EF_Find_NumAnno = nullptr;
    TUpDown *UD_Find_NumAnno = nullptr;
    QCheckBox *CK_Find_AllAnni = nullptr;
    TVEKLabelEdit *EF_Find_NumPreventivo = nullptr;
    TVEKLabelEdit *EF_Find_NumRevisione = nullptr;
    QCheckBox *CK_Find_AllNumeri = nullptr;
    TVEKLabelEdit *EF_Find_DataPrevDal = nullptr;
    TVEKLabelEdit *EF_Find_DataPrevAl = nullptr;
    QCheckBox *CK_Find_AllDate = nullptr;
    TVEKLabelEdit *EF_Find_DescPreventivo = nullptr;
    TRadioGroup *RG_Find_DescPreventivo = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_IncludiNonAttivi = nullptr;
    QCheckBox *CK_Find_IncludiBloccati = nullptr;
    QCheckBox *TS_Find_RicercaPerCliente = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;
    QuoteCustomerFilterPanel *PAN_Filters_Cliente = nullptr;

    void PB_AzzeraFiltriClick();

private:
    void CK_Find_AllAnniClick();
    void CK_Find_AllNumeriClick();
    void CK_Find_AllDateClick();
    void TS_Find_RicercaPerClienteClick();
    void SetAllYears(bool all);
    void SetAllNumbers(bool all);
    void SetAllDates(bool all);
    void ShowCustomerSearch(bool on);
};

} // namespace qv
