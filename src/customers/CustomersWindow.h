#pragma once

// The customer register: filters, the list of customers and the input page that replaces
// the list while a customer is created or changed. Customers are deactivated, never
// deleted.

#include <QWidget>

#include <DataSet.h>
#include <EditableResult.h>
#include <optional>

class QLabel;
class QFrame;

namespace qv {

class CustomerFilterPanel;
class CustomerInputPage;
class Session;
class TVEKGrid;

class TGESTIONE_CLIENTI : public QWidget
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };
    // What an extraction found of the customer it was asked to show.
    enum class ExtractResult { Failed, Found, NotFound };

    explicit TGESTIONE_CLIENTI(Session &session, QWidget *parent = nullptr);
    ~TGESTIONE_CLIENTI() override;

    TGENCurrentOp CurrentOp() const { return xTipoOp; }
    DataSet &ListRows() { return DST_GRID_Clienti; }

    CustomerFilterPanel *PAN_Filters = nullptr;
    QFrame *PAN_Separator = nullptr;
    QFrame *PAN_Status = nullptr;
    QLabel *SF_Status = nullptr;
    QFrame *PAN_Grid = nullptr;
    TVEKGrid *DG_Clienti = nullptr;
    QFrame *PAN_Divide = nullptr;
    CustomerInputPage *PAN_Input = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PB_EstraiElencoClick();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();
    void DG_ClientiBeforePopUpMenu();
    void DG_ClientiUserMenuSelect();
    void NuovoCliente();
    void ModificaCliente();
    void CambiaStato(bool active);

    ExtractResult Extract(bool full);
    bool OpenCustomerRow(const QString &id);
    bool SaveCustomer();
    void SetInputMode(bool input);
    void WarnHidden(const QString &what);

    Session &m_session;
    DataSet DST_GRID_Clienti;
    std::optional<EditableResult> DST_Cliente;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    QString sLastId;
    bool m_shownOnce = false;
};

} // namespace qv
