#pragma once

// The two pages of the price-list window where a list sets its own values: the sheet item
// values (one sheet at a time, saved in one transaction with the refresh of the open
// quotes) and the sub-paragraph quantities (a tree of the product's paragraphs).

#include <QFrame>
#include <QTableWidget>
#include <QTreeWidget>

#include <DataSet.h>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;

namespace qv {

class Session;
class TVEKGrid;
class TVEKLabelEdit;
struct TQVTDettProd;

// The title bar of both pages: "Listino: " and the list's description in quotes.
QLabel *PriceListTitlePanel(const QString &name, QWidget *parent);
QString PriceListTitle(const QString &descListino);

// One value row of the sheet grid: the item it belongs to.
struct TQVTVoceScheda
{
    QString sIdVoceScheda;
    void clear() { sIdVoceScheda.clear(); }
    void copyFromOther(const TQVTVoceScheda &other) { *this = other; }
    static TQVTVoceScheda CreateObject() { return {}; }
};

// The item and value grid: Enter in the value column moves on to the next row.
class TSheetValuesGrid : public QTableWidget
{
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
    // Closes an open in-place editor, writing its text into the cell or dropping it.
    void LeaveEditor(bool keepValue);

protected:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class PriceListSheetsPage : public QFrame
{
    Q_OBJECT
public:
    explicit PriceListSheetsPage(Session &session, QWidget *parent = nullptr);
    ~PriceListSheetsPage() override;

    // Reads the sheets and values of the list; false (with the message shown) on failure.
    bool Open(const QString &idProdotto, const QString &idProdListino, const QString &descListino);
    bool Editing() const { return m_editing; }
    // Selects a sheet by id (the first when absent) and fills the value grid.
    void SelectSheet(const QString &idSchedaProdotto);
    DataSet &Sheets() { return DST_Schede; }
    // The item ids of the value rows, in order.
    const QList<TQVTVoceScheda> &Items() const { return m_items; }

    QLabel *PAN_Titolo_Schede = nullptr;
    QPushButton *PB_ChiudiSchede = nullptr;
    TVEKGrid *DG_Schede = nullptr;
    QPushButton *PB_ModificaScheda = nullptr;
    TSheetValuesGrid *SG_Scheda = nullptr;
    QFrame *PAN_Operazione_Schede = nullptr;
    QPushButton *PB_Ok_Input_Schede = nullptr;
    QPushButton *PB_Annulla_Input_Schede = nullptr;
    QPushButton *PB_PulisciRiga = nullptr;

signals:
    // The page was closed; changed when a save went through while it was open.
    void Closed(bool changed);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool ReadSheets();
    void FillValues();
    void StartEditing();
    void StopEditing();
    bool SaveValues();
    void PB_ChiudiSchedeClick();
    void PB_Ok_Input_SchedeClick();
    void PB_PulisciRigaClick();
    QString CurrentSheet() const;
    void SizeColumns();

    Session &m_session;
    QString sIdProdotto;
    QString sIdProdListino;
    DataSet DST_Schede;
    DataSet DST_Valori;
    QList<TQVTVoceScheda> m_items;
    bool bChanges = false;
    bool m_editing = false;
    bool m_filling = false;
};

class PriceListPartsPage : public QFrame
{
    Q_OBJECT
public:
    explicit PriceListPartsPage(Session &session, QWidget *parent = nullptr);
    ~PriceListPartsPage() override;

    bool Open(const QString &idProdotto,
              const QString &descProdotto,
              const QString &idProdListino,
              const QString &descListino);
    // Reads the nodes again and rebuilds the tree, selecting that node (the first when
    // absent); false on failure.
    bool BuildTree(const QString &idNodo = QString());
    // The record of a tree node, or nullptr.
    const TQVTDettProd *NodeOf(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *ItemOf(const QString &idNodo) const;
    // "Modifica del sottoparagrafo" on the selected node.
    void ModificaSottoparagrafo();

    QLabel *PAN_Titolo_Parti = nullptr;
    QPushButton *PB_ChiudiParti = nullptr;
    QTreeWidget *TV_Dettagli = nullptr;
    QMenu *MNU_Parte = nullptr;
    QAction *MNU_ModificaSottoparagrafo = nullptr;
    QFrame *PAN_Input_Parte = nullptr;
    TVEKLabelEdit *EF_DescParteNodo = nullptr;
    TVEKLabelEdit *EF_NuQtaParteNodo = nullptr;
    QPushButton *PB_InputQta_Ok = nullptr;
    QPushButton *PB_InputQta_Annulla = nullptr;

signals:
    void Closed(bool changed);

private:
    void TV_DettagliContextMenu(const QPoint &pos);
    void PB_InputQta_OkClick();
    void ShowInput(bool on);
    void PB_ChiudiPartiClick();
    void ClearTree();

    Session &m_session;
    QString sIdProdotto;
    QString sDescProdotto;
    QString sIdProdListino;
    QString sStato; // kept aside between reading and saving a sub-paragraph
    DataSet DST_Parti;
    std::vector<std::unique_ptr<TQVTDettProd>> m_nodes;
    std::unique_ptr<TQVTDettProd> oCurrentDettProd;
    bool bChanges = false;
};

} // namespace qv
