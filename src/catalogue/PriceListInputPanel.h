#pragma once

// The input panel of the price-list window: a list's code, description, amount and the two
// discount limits, checked and saved with the refresh of the open quotes that use the list
// in one transaction.

#include <QFrame>

#include <EditableResult.h>
#include <memory>

class QGroupBox;
class QLabel;
class QPushButton;

namespace qv {

class Session;
class TVEKLabelEdit;

class PriceListInputPanel : public QFrame
{
    Q_OBJECT
public:
    explicit PriceListInputPanel(Session &session, QWidget *parent = nullptr);
    ~PriceListInputPanel() override;

    // The product whose lists are edited; a documentation product has no amount or limits.
    void SetProduct(const QString &idProdotto, bool documentation);
    // A new list under a new id, or the stored one; false (with the message shown) when its
    // row cannot be read.
    bool StartNew();
    bool StartExisting(const QString &idProdListino);
    // The id of the list being edited.
    QString ListId() const { return m_id; }

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_CodListino = nullptr;
    TVEKLabelEdit *EF_DescListino = nullptr;
    TVEKLabelEdit *EF_Listino = nullptr;
    QGroupBox *GB_Sconto = nullptr;
    TVEKLabelEdit *EF_MaxScontoVal = nullptr;
    TVEKLabelEdit *EF_MaxScontoPerc = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

signals:
    // The list was saved and the open quotes follow it.
    void Saved(const QString &idProdListino, bool wasNew);
    void Cancelled();

private:
    void EF_ListinoChange();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();
    bool SalvaListino();

    Session &m_session;
    QString m_product;
    bool m_documentation = false;
    QString m_id;
    bool m_inserting = false;
    std::unique_ptr<EditableResult> DST_Listino; // the row being edited
};

} // namespace qv
