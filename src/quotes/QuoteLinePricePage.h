#pragma once

// The "Listini" page of the quote lines window: the price of one line, from one of its
// product's price lists or none, with the amount and the discount as a value and as a
// percent of the list's amount, within the list's limits.

#include "QuoteLineRecord.h"

#include <QWidget>

#include <DataSet.h>

class QGroupBox;
class QPushButton;

namespace qv {

class Session;
class TVEKGrid;
class TVEKLabelEdit;

class TQuoteLinePricePage : public QWidget
{
    Q_OBJECT
public:
    explicit TQuoteLinePricePage(Session &session, QWidget *parent = nullptr);
    ~TQuoteLinePricePage() override;

    // Shows a line (not documentation) and reads its product's price lists. Without
    // editable nothing can be confirmed or chosen.
    void ShowLine(const TQVTDettPrev &line, bool editable);
    // The price list chosen for the line: empty for none.
    QString ChosenPriceList() const;
    const TQVTDettPrev &Line() const { return m_line; }
    DataSet &PriceLists() { return DST_ProdottoListini; }

    QGroupBox *PAN_Listino_Input_Importo = nullptr;
    TVEKLabelEdit *EF_Listino_Importo = nullptr;
    QPushButton *PB_Listino_Ok_Input = nullptr;
    QPushButton *PB_Listino_Sel_Elenco = nullptr;
    QPushButton *PB_Nessun_Listino = nullptr;
    QGroupBox *PAN_Listino_Input_Sconto = nullptr;
    TVEKLabelEdit *EF_Listino_ScontoVal = nullptr;
    TVEKLabelEdit *EF_Listino_ScontoPerc = nullptr;
    TVEKLabelEdit *EF_Listino_Listino = nullptr;
    QGroupBox *PAN_Prodotto_Listini = nullptr;
    TVEKGrid *DG_ProdottoListini = nullptr;
    TVEKLabelEdit *EF_Filter_Listini = nullptr;
    QPushButton *PB_Azzera_Filtro_Listini = nullptr;
    QWidget *PAN_Listini_Selezione = nullptr;
    QPushButton *PB_Ok_SelListino = nullptr;
    QPushButton *PB_Annulla_SelListino = nullptr;

signals:
    // The line's price was stored; the record holds it as written.
    void LinePriced(const TQVTDettPrev &line);
    // A price list is being chosen: the lines must not change meanwhile.
    void ChoosingChanged(bool choosing);
    // The chosen list changed (empty: none); the product picker proposes it next.
    void ChosenListChanged(const QString &idProdListino);
    // The work on the line is over: the focus goes back to the lines.
    void Done();

private:
    void PB_Listino_Ok_InputClick();
    void PB_Listino_Sel_ElencoClick();
    void PB_Nessun_ListinoClick();
    void PB_Ok_SelListinoClick();
    void PB_Annulla_SelListinoClick();
    void EF_Listino_ImportoChange();
    void EF_Listino_ScontoPercChange();
    void EF_Listino_ScontoValChange();
    void EF_Filter_ListiniChange();

    bool ReadPriceLists();
    void SetChosen(const QString &idProdListino);
    bool HasLists() const { return m_listCount > 0; }
    // The amount of the list row selected in the grid, 0 without one.
    double SelectedListAmount() const;
    bool SelectChosenRow();
    void SetFields(std::optional<double> value,
                   std::optional<double> percent,
                   std::optional<double> list);

    Session &m_session;
    DataSet DST_ProdottoListini;
    TQVTDettPrev m_line;
    bool m_editable = false;
    bool m_filling = false;
    bool m_recomputing = false;
    int m_listCount = 0;
    int m_descWidth = 0;
};

} // namespace qv
