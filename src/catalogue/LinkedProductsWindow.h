#pragma once

// The products linked to one product: on the left the catalogue products that could still
// be linked, searched with filters; on the right the linked ones in their order, with the
// accessory flag and the price list proposed when the link is added to a quote.

#include "LinkedProductCalls.h"

#include <QList>
#include <QWidget>

#include <DataSet.h>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace qv {

class Session;
class TRadioGroup;
class TVEKGrid;
class TVEKLabelEdit;

// One link as the linked grid keeps it, row by row.
struct TQVTLinkedProd
{
    QString sIdProdotto;
    bool bAccessorio = false;

    void clear()
    {
        sIdProdotto.clear();
        bAccessorio = false;
    }
    void copyFromOther(const TQVTLinkedProd &other) { *this = other; }
    static TQVTLinkedProd CreateObject() { return {}; }
};

class TPRODOTTI_LINKED : public QWidget
{
    Q_OBJECT
public:
    explicit TPRODOTTI_LINKED(Session &session, QWidget *parent = nullptr);
    ~TPRODOTTI_LINKED() override;

    void
    Start(const QString &sIdProdottoLista, const QString &sDescProdotto, bool bDocumentazioneLista);

    // The linked product on a grid row (0 for the first link); empty when there is none.
    QString LinkedIdAt(int row) const;
    int LinkedCount() const { return int(m_links.size()); }
    // A row dragged from one place to another (grid rows, 0 for the first link).
    void SG_LinkedDragDrop(int fromRow, int toRow);
    bool Changed() const { return bChanges; }

    QFrame *PAN_Find = nullptr;
    TVEKLabelEdit *EF_Find_CodProdotto = nullptr;
    TVEKLabelEdit *EF_Find_DescProdotto = nullptr;
    TRadioGroup *RG_Find_DescProdotto = nullptr;
    QCheckBox *CK_Find_OrdinaRecenti = nullptr;
    QCheckBox *CK_Find_NotUsedInPrev = nullptr;
    QCheckBox *CK_Find_Prodotti = nullptr;
    QCheckBox *CK_Find_Accessori = nullptr;
    QCheckBox *CK_Find_Documentazioni = nullptr;
    QPushButton *PB_EstraiElenco = nullptr;
    QPushButton *PB_AzzeraFiltri = nullptr;
    TVEKGrid *DG_Prodotti = nullptr;
    QPushButton *PB_Linked_Aggiungi = nullptr;
    QLabel *SF_Status = nullptr;

    QFrame *PAN_Linked = nullptr;
    TVEKGrid *SG_Linked = nullptr;
    QLabel *PAN_NuLinked = nullptr;
    QToolButton *UD_Linked_Su = nullptr;
    QToolButton *UD_Linked_Giu = nullptr;
    QCheckBox *CK_Accessorio = nullptr;
    QLabel *SF_Legend_Accessorio = nullptr;
    QLabel *SF_ListinoProposto = nullptr;
    QComboBox *CB_ListinoProposto = nullptr;
    QPushButton *PB_Linked_Elimina = nullptr;
    QPushButton *PB_Print_Collegato = nullptr;

    void PB_EstraiElencoClick();
    void PB_AzzeraFiltriClick();
    void PB_Linked_AggiungiClick();
    void PB_Linked_EliminaClick();
    void PB_Print_CollegatoClick();
    void CK_AccessorioClick();
    void CB_ListinoPropostoChange();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildFindPanel();
    void BuildLinkedPanel();
    void LoadFilters();
    void SaveFilters() const;
    catalogue::LinkCandidateFilter Filter() const;

    bool EstraiCandidati();
    // Runs a link procedure and fills the linked grid from its answer, selecting `select`
    // (the first link when empty). False, with the message shown, when the call failed.
    bool RunLinkCall(const ProcCall &call,
                     const QString &operation,
                     const QString &failure,
                     const QString &code,
                     const QString &select);
    void FillLinked(const DataSet &answer, const QString &select);
    void SelectLinkedRow(int row);
    void ShowCurrentLink();
    int CurrentLinkedRow() const;
    void MoveLinked(int fromRow, int toRow);
    void FitLinkedRows();
    void LoadPriceLists(const QString &idLinked, const QString &selected);

    void DG_ProdottiBeforePopUpMenu();
    void DG_ProdottiUserMenuSelect();
    void ShowSheet(const QString &idProdotto);
    QString CurrentCandidateId() const;

    Session &m_session;
    DataSet DST_Prodotti;
    DataSet DST_Linked;
    QList<TQVTLinkedProd> m_links; // one per linked grid row
    QString sIdProdotto;
    bool bDocumentazione = false;
    bool bChanges = false;
    QString sLastId;
    bool m_shownOnce = false;
    bool m_fillingPriceLists = false;
    QString m_priceListsOf;   // the linked product whose lists the box holds
    QString m_priceListShown; // and the list it was last shown proposing
    int m_dragRow = -1;
    QPoint m_dragStart;
    bool m_dragging = false;
};

} // namespace qv
