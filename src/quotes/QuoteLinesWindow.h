#pragma once

// The lines of one quote: the grid of its lines with the selected line's kind, quantity and
// printing flags, moving and removing lines, and beside it either the product picker that
// adds lines or the price-list page that prices the selected line. A blocked quote is only
// shown.

#include "QuoteChild.h"
#include "QuoteLineRecord.h"

#include <QWidget>

#include <ProcCall.h>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;

namespace qv {

class Session;
class TQuoteLinePricePage;
class TQuoteLinesGrid;
class TQuoteProductPicker;
class TVEKLabelEdit;

// The windows opened on the selected line from the lines area.
enum class QuoteLineChild {
    Dettaglio, // the line's own description, its parts switched off, its quantities
    Anteprima, // the print preview of the line's product
};

struct QuoteLineChildRequest
{
    QString idPreventivoDet;
    QString idProdListino;
    QString txCodProdotto;
    QString txDescProdotto;
    bool flProdottoAttivo = true;
    bool readOnly = false; // the quote is blocked
};

class TDETTAGLI_PREVENTIVO : public QWidget
{
    Q_OBJECT
public:
    // Returns the window shown (a window without a parent goes into the main window's
    // document area), or nullptr when it showed nothing. A kind without a factory has no
    // button.
    using LineChildFactory = std::function<QWidget *(Session &, const QuoteLineChildRequest &)>;
    static void registerLineChildFactory(QuoteLineChild kind, LineChildFactory factory);
    static void unregisterLineChildFactory(QuoteLineChild kind);

    explicit TDETTAGLI_PREVENTIVO(Session &session, QWidget *parent = nullptr);
    ~TDETTAGLI_PREVENTIVO() override;

    void Start(const QuoteChildRequest &request);
    // Reads the lines with the call and selects the line asked for (empty: the first);
    // false when the call failed, the grid then stays as it was.
    bool EstraiDettagliPreventivo(const ProcCall &call, const QString &sIdToPos);

    QString IdPreventivo() const { return sIdPreventivo; }
    bool ReadOnly() const { return m_readOnly; }
    bool ShowingPriceLists() const;
    // The line under the cursor, nullptr without lines.
    const TQVTDettPrev *CurrentLine() const;

    QSplitter *SPL_Preventivo = nullptr;
    QWidget *PAN_Main_Preventivo = nullptr;
    TQuoteLinesGrid *SG_Dettagli = nullptr;
    QLabel *SF_NuProdottiListini = nullptr;
    QGroupBox *PAN_Bottom_Preventivo = nullptr;
    QRadioButton *RB_ProdottoPrincipale = nullptr;
    QRadioButton *RB_Accessorio = nullptr;
    QRadioButton *RB_Servizio = nullptr;
    QCheckBox *CK_DocInFondo = nullptr;
    QCheckBox *CK_ProdottoAttivo = nullptr;
    TVEKLabelEdit *EF_Qta_Prod = nullptr;
    QPushButton *PB_Mod_Qta_Prod = nullptr;
    QPushButton *PB_Change_Aspetto_Prodotto = nullptr;
    QPushButton *PB_Remove_Prodotto = nullptr;
    QPushButton *PB_Print_Prodotto = nullptr;
    QPushButton *PB_Modify_Prodotto = nullptr;
    QWidget *PAN_Input_Quantita = nullptr;
    TVEKLabelEdit *EF_NuQuantita = nullptr;
    QPushButton *PB_InputQta_Ok = nullptr;
    QPushButton *PB_InputQta_Annulla = nullptr;
    QWidget *PAN_Destra = nullptr;
    QPushButton *PB_ShowProdotti = nullptr;
    QPushButton *PB_ShowListini = nullptr;
    QStackedWidget *PAN_Pagine = nullptr;
    TQuoteProductPicker *PAN_Prodotti = nullptr;
    TQuoteLinePricePage *PAN_Listini = nullptr;

signals:
    // The window is closing: the quote list reads its quotes again.
    void LinesWindowClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PB_ShowProdottiClick();
    void PB_ShowListiniClick();
    void SG_DettagliSelectCell();
    void SG_DettagliLineDragged(int oldPosition, int newPosition);
    void RB_KindClick(QRadioButton *chosen);
    void CK_DocInFondoClick();
    void CK_ProdottoAttivoClick();
    void PB_Mod_Qta_ProdClick();
    void PB_InputQta_OkClick();
    void PB_InputQta_AnnullaClick();
    void PB_Remove_ProdottoClick();
    void PB_Modify_ProdottoClick();
    void OpenLineChild(QuoteLineChild kind);
    void LinePriced(const TQVTDettPrev &line);

    bool HasLines() const;
    TQVTDettPrev *CurrentRecord();
    void ShowLineProperties();
    void UpdateCounter();
    void SetQuantityPanel(bool open);
    // Writes columns of the current line; false (the message shown) when it failed.
    bool WriteCurrentLine(const QVariantMap &columns, const QString &context, const QString &code);
    void ApplyReadOnly();

    Session &m_session;
    QString sIdPreventivo;
    bool m_readOnly = false;
    bool m_filling = false;
    bool m_shownOnce = false;
    QImage m_placeholder;
};

} // namespace qv
