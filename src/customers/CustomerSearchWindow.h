#pragma once

// The customer picker of the quote windows: the register's filters and list, no editing.
// The caller shows it modally and, when the result is Accepted, reads idCliente and
// txDescCliente of the current row before the window goes away.

#include <QDialog>

#include <DataSet.h>

class QFrame;
class QLabel;
class QPushButton;

namespace qv {

class CustomerFilterPanel;
class Session;
class TVEKGrid;

class TRICERCA_CLIENTE : public QDialog
{
    Q_OBJECT
public:
    explicit TRICERCA_CLIENTE(Session &session, QWidget *parent = nullptr);
    ~TRICERCA_CLIENTE() override;

    DataSet &DST_GRID_Clienti() { return m_rows; }
    bool Selected() const { return bSelected; }
    // Runs the search of the filter panel as "Estrai elenco" does.
    void PB_EstraiElencoClick();

    CustomerFilterPanel *PAN_Filters = nullptr;
    QFrame *PAN_Status = nullptr;
    QLabel *SF_Status = nullptr;
    QPushButton *PB_Select = nullptr;
    QFrame *PAN_Grid = nullptr;
    TVEKGrid *DG_Clienti = nullptr;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PB_SelectClick();
    void DG_ClientiBeforePopUpMenu();
    void DG_ClientiUserMenuSelect();
    bool Extract(bool full);

    Session &m_session;
    DataSet m_rows;
    bool bSelected = false;
    bool m_shownOnce = false;
};

} // namespace qv
