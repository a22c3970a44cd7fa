#pragma once

// The firm's own company record (form MAN_SOCIETA): shown read-only, created or changed by
// an operator with the company-change permission. The row is read through the company
// procedure and posted back with optimistic locking, so a record another workstation
// changed meanwhile is reported and never overwritten.

#include <QWidget>

#include <EditableResult.h>
#include <optional>

class QCheckBox;
class QPushButton;
class QTabWidget;

namespace qv {

class Session;
class TKSBComboBox;
class TVEKLabelEdit;
struct CompanyInput;

class TMAN_SOCIETA : public QWidget
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };

    explicit TMAN_SOCIETA(Session &session, QWidget *parent = nullptr);
    ~TMAN_SOCIETA() override;

    TGENCurrentOp currentOp() const { return tCurrentOp; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PB_ModifySocietaClick();
    void PB_OkClick();
    void PB_AnnullaClick();
    void PB_EsciClick();
    void CK_EsteroClick();

    // Read-only page showing the stored record, read again.
    void ViewMode();
    // False (after its message) when the rows could not be read.
    bool ReloadRows();
    void FillFields();
    void ClearFields();
    void SetFieldsEditable(bool editable);
    // Limits, alignment and characters of CAP, tax code and VAT number for an Italian or
    // a foreign firm; emptyCodes empties the three, as switching to Italian does.
    void ApplyNationalityRules(bool foreign, bool emptyCodes);
    void LoadProvinces();
    CompanyInput Input() const;
    // The operator keeps or corrects an Italian code whose check character is wrong.
    bool ConfirmItalianCodes(const CompanyInput &input);
    bool Save(const CompanyInput &input);
    QString StoredText(const QString &column) const;

    QTabWidget *TAB_Societa = nullptr;
    QWidget *TSH_Dettaglio = nullptr;
    TVEKLabelEdit *EF_RagSoc = nullptr;
    QCheckBox *CK_Estero = nullptr;
    TVEKLabelEdit *EF_Indirizzo = nullptr;
    TVEKLabelEdit *EF_Localita = nullptr;
    TVEKLabelEdit *EF_Cap = nullptr;
    TKSBComboBox *SCB_CodProvincia = nullptr;
    TVEKLabelEdit *EF_NazioneEstera = nullptr;
    TVEKLabelEdit *EF_CodiceFiscale = nullptr;
    TVEKLabelEdit *EF_PartitaIVA = nullptr;
    TVEKLabelEdit *EF_CCIAA = nullptr;
    TVEKLabelEdit *EF_Telefoni = nullptr;
    TVEKLabelEdit *EF_Fax = nullptr;
    TVEKLabelEdit *EF_Email = nullptr;
    TVEKLabelEdit *EF_SitoWeb = nullptr;
    QPushButton *PB_Ok = nullptr;
    QPushButton *PB_Annulla = nullptr;
    QPushButton *PB_ModifySocieta = nullptr;
    QPushButton *PB_Esci = nullptr;

    Session &m_session;
    // The company rows as last read, kept without a connection between reads and saves.
    std::optional<EditableResult> DST_TAB_Societa;
    TGENCurrentOp tCurrentOp = TGENCurrentOp::coGENNone;
    QString sCurrentIdSocieta;
    bool m_placed = false;
    bool m_closeConfirmed = false;
};

} // namespace qv
