#pragma once

#include "PickerRows.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace qv {

class PickerFilterPanel;
class Session;
class TVEKGrid;
class TVEKLabelEdit;
class TVIEW_REPORT;

// The "Prodotti" page of the quote lines window: searches the catalogue and adds the chosen
// product, with its price list and any of its linked products, as new lines of the quote.
class TQuoteProductPicker : public QWidget
{
    Q_OBJECT

public:
    explicit TQuoteProductPicker(Session &session, QWidget *parent = nullptr);
    ~TQuoteProductPicker() override;

    // Shows the page for one quote; called each time the page is switched on. A page not yet
    // shown reads the catalogue only once it shows, after the window around it has been
    // painted: the whole active catalogue takes seconds on a large office database, and the
    // quote's lines should not wait for it.
    void Start(const QString &idPreventivo);
    // Reads the catalogue now when it is still to be read for the quote started last.
    void ReadCatalogueIfDue();
    bool CatalogueDue() const { return m_catalogueDue; }

    // The price list chosen last, on this page or on the price-list page: selected again
    // among the next product's price lists when it is one of them.
    void SetLastPriceList(const QString &idProdListino);
    QString LastPriceList() const { return m_lastIdProdListino; }
    // The product added last, selected again after each search.
    QString LastProduct() const { return sLastIdProdotto; }

    // The rows the page shows (read-only use: tests, benchmarks and the gallery); asked for
    // before the page has shown, they are read then.
    const quotes::PickerRows &Rows()
    {
        ReadCatalogueIfDue();
        return m_rows;
    }

    // ---- Controls ------------------------------------------------------------------------
    PickerFilterPanel *PAN_Filters_Prodotti = nullptr;
    QSplitter *SPL_Prodotti = nullptr;
    TVEKGrid *DG_Prodotti = nullptr;
    QPushButton *PB_Print_ProdSelezionato = nullptr;
    QWidget *PAN_Listini_Prodotti = nullptr;
    TVEKLabelEdit *EF_Filter_Listino = nullptr;
    QPushButton *PB_Azzera_Filtro_Listino = nullptr;
    TVEKGrid *DG_ProdListini = nullptr;
    QWidget *PAN_Bottom_Prodotti = nullptr;
    QPushButton *PB_Add_Prodotto = nullptr;
    QCheckBox *CK_Aggiungi_Anche_Listino = nullptr;
    QWidget *PAN_Linked_Prodotti = nullptr;
    TVEKGrid *DG_ProdLinked = nullptr;
    QLabel *PAN_NuLinked = nullptr;
    QPushButton *PB_Select_All_Linked = nullptr;
    QPushButton *PB_Unselect_All_Linked = nullptr;
    QPushButton *PB_Print_ProdLinked = nullptr;
    QPushButton *PB_Add_ProdLinked = nullptr;
    QPushButton *PB_Mod_Quantity = nullptr;
    QWidget *PAN_Input_QtaLinked = nullptr;
    TVEKLabelEdit *EF_NuQtaLinked = nullptr;
    QPushButton *PB_QtaLinked_Ok = nullptr;
    QPushButton *PB_QtaLinked_Annulla = nullptr;

    // ---- Handlers ------------------------------------------------------------------------
    void PB_EstraiElencoClick();
    void PB_Add_ProdottoClick();
    void PB_Add_ProdLinkedClick();
    void PB_Select_All_LinkedClick();
    void PB_Unselect_All_LinkedClick();
    void PB_Mod_QuantityClick();
    void PB_QtaLinked_OkClick();
    void PB_QtaLinked_AnnullaClick();
    void PB_Print_ProdSelezionatoClick();
    void PB_Print_ProdLinkedClick();
    void DG_ProdLinkedDblClick();
    // The last preview window opened by the page (tests close it).
    TVIEW_REPORT *LastPreview() const;

signals:
    // New lines were written; the window re-reads the lines and selects this one.
    void LinesAdded(const QString &idPreventivoDet);
    // The quantity input is open: the rest of the window must not be used meanwhile.
    void BusyChanged(bool busy);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildFilters();
    void buildProducts(QWidget *side);
    void buildLinked();
    void buildQuantityPanel();
    void setUpGrids();

    // Runs the search (or its short form) and shows its rows; false when it failed.
    bool EstraiElencoProdotti(bool shortForm);
    void ShowRows();
    // What the selected product shows: caption, price lists, linked products.
    void RefreshSelectedProduct(bool force = false);
    void ApplyPriceListFilter();
    void FitPriceListColumn();
    void UpdateLinkedCount();
    void ToggleLinked(int row);
    void ShowQuantityPanel(bool show);
    void PlaceQuantityPanel();

    QString CurrentProductId() const;
    QString CurrentLinkedId() const;
    // Whether the quote already has a line of the product; asks before adding it again.
    // False when the operator says no or the lines could not be read (errorCode reported).
    bool ConfirmNotDuplicate(const QString &idProdotto, const QString &errorCode);
    // Adds one line; false (reported with errorCode) when the server refused it.
    bool AddLine(const QString &idLine,
                 const QString &idProdotto,
                 const QString &idProdListino,
                 double quantity,
                 bool linked,
                 const QString &errorCode,
                 const QString &logOperation);

    void DG_ProdLinkedBeforePopUpMenu();
    void DG_ProdLinkedUserMenuSelect();

    Session &m_session;
    QString m_idPreventivo;
    QString m_lastIdProdListino;
    QString sLastIdProdotto;
    QString m_shownProductId;
    quotes::PickerRows m_rows;
    bool m_filling = false;
    bool m_catalogueDue = false;
    bool m_adding = false;
    bool m_linkedSized = false;
    int m_quantityRow = -1;
    QPointer<QWidget> m_lastPreview;
};

} // namespace qv
