#pragma once

// The input page of the customer register: the fields of one customer, new or changed.

#include <QFrame>

class QLabel;
class QPushButton;

namespace qv {

class DataSet;
class Session;
class TKSBComboBox;
class TRadioGroup;
class TVEKLabelEdit;

class CustomerInputPage : public QFrame
{
    Q_OBJECT
public:
    // Designed size; the page may grow by 20 % in each direction.
    static constexpr QSize DesignedSize{539, 466};

    explicit CustomerInputPage(Session &session, QWidget *parent = nullptr);

    bool LoadProvinces(QString *errorText);
    void Clear();
    // Fields from / into the customer row (row 0 of rows).
    void Fill(const DataSet &rows);
    void Store(DataSet &rows) const;
    void SetTitle(const QString &title);
    bool IsForeign() const;

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TRadioGroup *RG_Nazionalita = nullptr;
    TKSBComboBox *SCB_Provincia = nullptr;
    TVEKLabelEdit *EF_Nazione = nullptr;
    TVEKLabelEdit *EF_PartitaIVA = nullptr;
    TVEKLabelEdit *EF_CodFiscale = nullptr;
    TVEKLabelEdit *EF_Denominazione = nullptr;
    TVEKLabelEdit *EF_Cap = nullptr;
    TVEKLabelEdit *EF_Localita = nullptr;
    TVEKLabelEdit *EF_Indirizzo = nullptr;
    TVEKLabelEdit *EF_CodDestinatarioSDI = nullptr;
    TVEKLabelEdit *EF_RifAmmSDI = nullptr;
    TVEKLabelEdit *EF_Referente = nullptr;
    TVEKLabelEdit *EF_Telefono = nullptr;
    TVEKLabelEdit *EF_Smartphone = nullptr;
    TVEKLabelEdit *EF_Fax = nullptr;
    TVEKLabelEdit *EF_EmailCommerciale = nullptr;
    TVEKLabelEdit *EF_EmailPEC = nullptr;
    TVEKLabelEdit *EF_Note = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

private:
    void RG_NazionalitaClick();
    void showPlace();
    QList<QPair<TVEKLabelEdit *, QString>> textFields() const;

    Session &m_session;
};

} // namespace qv
