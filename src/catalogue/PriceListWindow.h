#pragma once

// The price lists of one product: the filtered list with its menu, the input panel of a
// list's code, description, amount and discount limits, and the two pages where a list
// sets its own sheet values and sub-paragraph quantities. Every save brings the open
// quotes that use the list up to date in the same transaction.

#include <QWidget>

#include <DataSet.h>
#include <EditableResult.h>
#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace qv {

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

    // Input panel.
    QFrame *PAN_Input = nullptr;
    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_CodListino = nullptr;
    TVEKLabelEdit *EF_DescListino = nullptr;
    TVEKLabelEdit *EF_Listino = nullptr;
    QGroupBox *GB_Sconto = nullptr;
    TVEKLabelEdit *EF_MaxScontoVal = nullptr;
    TVEKLabelEdit *EF_MaxScontoPerc = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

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
    void InfoSupplementari();
    void CopiaIdInClipboard();
    void GestioneSchede();
    void GestioneQuantita();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();
    bool SalvaListino();
    void EF_ListinoChange();
    void PageClosed(bool changed);

    void SetupGrid();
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
    std::unique_ptr<EditableResult> DST_Listino; // the row of the input panel
    bool m_shownOnce = false;
    bool m_started = false;
};

} // namespace qv
