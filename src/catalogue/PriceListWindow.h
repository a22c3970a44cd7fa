#pragma once

// The price lists of one product: the filtered list with its menu, the input panel of a
// list's code, description, amount and discount limits, and the two pages where a list
// sets its own sheet values and sub-paragraph quantities. Every save brings the open
// quotes that use the list up to date in the same transaction.

#include <QWidget>

#include <DataSet.h>

class QCheckBox;
class QFrame;
class QLabel;

namespace qv {

class PriceListInputPanel;
class PriceListPartsPage;
class PriceListSheetsPage;
class Session;
class TRadioGroup;
class TVEKGrid;
class TVEKLabelEdit;

class TPRODOTTO_LISTINO : public QWidget
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };

    explicit TPRODOTTO_LISTINO(Session &session, QWidget *parent = nullptr);
    ~TPRODOTTO_LISTINO() override;

    // Caption "Listino del prodotto: "…"" and the first read of the list.
    void Start(const QString &sIdProdottoLista,
               const QString &sDescProdottoLista,
               bool bProdDocumentazione);

    // Reads the list again and selects the pending id; false when that list is hidden by
    // the filters (the first row is selected instead).
    bool EstraiElencoGrid();
    // Applies the filter controls to the rows read.
    void ApplyFilter();

    TGENCurrentOp CurrentOp() const { return xTipoOp; }
    DataSet &ListRows() { return DST_Listini; }
    bool Documentazione() const { return bDocumentazione; }

    // List page.
    QFrame *PAN_Filters = nullptr;
    TVEKLabelEdit *EF_Find_DescListino = nullptr;
    TRadioGroup *RG_Find_DescListino = nullptr;
    TVEKLabelEdit *EF_Find_CodListino = nullptr;
    QCheckBox *CK_Find_UsedInPrev = nullptr;
    QCheckBox *CK_Find_IncludiCancellati = nullptr;
    QFrame *PAN_Separator = nullptr;
    QFrame *PAN_Grid = nullptr;
    TVEKGrid *DG_Listini = nullptr;
    QLabel *SF_Status = nullptr;

    PriceListInputPanel *PAN_Input = nullptr;

    // Sheet values and quantities pages.
    PriceListSheetsPage *PAN_DatiSchede = nullptr;
    PriceListPartsPage *PAN_DatiParti = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void DG_ListiniBeforePopUpMenu();
    void DG_ListiniUserMenuSelect();
    void CK_FindClick();
    void NuovoListino();
    void ModificaListino();
    void DuplicaListino();
    void CambiaStato(bool active);
    void EliminaListino();
    void CopiaIdInClipboard();
    void GestioneSchede();
    void GestioneQuantita();
    void ShowInputPanel();
    void InputSaved(const QString &idProdListino, bool wasNew);
    void InputCancelled();
    void PageClosed(bool changed);

    bool HasRows() const { return DST_Listini.rowCount() > 0; }
    QString CurrentId() const;
    void ShowListPage();
    void HideListPage();
    void WarnHidden(const QString &what);
    void SaveFilterSettings() const;
    void LoadFilterSettings();

    Session &m_session;
    QString sIdProdotto;
    QString sDescProdotto;
    bool bDocumentazione = false;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    QString sLastId;
    bool bChanges = false; // something the product list shows changed
    DataSet DST_Listini;
    bool m_shownOnce = false;
    bool m_started = false;
};

} // namespace qv
