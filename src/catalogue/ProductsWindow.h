#pragma once

// The product list: filters, the list of catalogue items and the input page that replaces
// the list while an item is created, changed or viewed. Also the target of a sheet or
// paragraph marked for copying in a description tree. In quote mode it shows the one
// product of a quote line and offers only viewing and editing.

#include <QWidget>

#include <DataSet.h>
#include <functional>

class QLabel;
class QFrame;

namespace qv {

class ProductFilterPanel;
class ProductInputPage;
class Session;
class TVEKGrid;

// The windows the list opens on the selected product.
enum class ProductChild { Dettagli, Collegati, Listini, Anteprima };

// What those windows are started with: the selected row.
struct ProductChildRequest
{
    QString idProdotto;
    QString txCodProdotto;
    QString txDescProdotto;
    bool flProdottoAttivo = true;
    bool flDocumentazione = false;
};

class TGESTIONE_PRODOTTI : public QWidget
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };

    // How a window opened from the list is made and started. The factory returns the new
    // window (named with its form name) or nullptr when it showed nothing; a window without
    // a parent goes into the main window's document area. A kind without a factory has no
    // menu entry.
    using ChildFactory = std::function<QWidget *(Session &, const ProductChildRequest &)>;
    static void registerChildFactory(ProductChild kind, ChildFactory factory);
    static void unregisterChildFactory(ProductChild kind);
    // "DETTAGLI_PRODOTTO", "PRODOTTI_LINKED", "PRODOTTO_LISTINO"; the sheet preview has none.
    static QString ChildFormName(ProductChild kind);

    explicit TGESTIONE_PRODOTTI(Session &session, QWidget *parent = nullptr);
    ~TGESTIONE_PRODOTTI() override;

    // Quote mode for one product: the list holds that product alone and no filters.
    void Start(const QString &sIdProdotto);
    // Rebuilds the list; false only when the product to reselect is not among the rows.
    bool EstraiElencoGrid(bool bEstraiElenco, const QString &sIdProdotto = QString());

    TGENCurrentOp CurrentOp() const { return xTipoOp; }
    bool FromPreventivi() const { return bFromPreventivi; }
    DataSet &ListRows() { return DST_GRID_Prodotti; }

    ProductFilterPanel *PAN_Filters = nullptr;
    QFrame *PAN_Separator = nullptr;
    QFrame *PAN_Status = nullptr;
    QLabel *SF_Status = nullptr;
    QFrame *PAN_Legend = nullptr;
    QFrame *PAN_Grid = nullptr;
    TVEKGrid *DG_Prodotti = nullptr;
    ProductInputPage *PAN_Input = nullptr;

signals:
    // A quote-mode window closed: the quote lines window reads its lines again.
    void QuoteModeClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PB_EstraiElencoClick();
    void DG_ProdottiBeforePopUpMenu();
    void DG_ProdottiUserMenuSelect();
    void DG_ProdottiDblClick();
    void NuovoProdotto();
    void ModificaProdotto(bool readOnly);
    void DuplicaProdotto();
    void CambiaStato(bool active);
    void EliminaProdotto();
    void CopiaNodoPendente();
    void AnnullaCopiaPendente();
    void OpenChild(ProductChild kind);
    void CopiaIdInClipboard();
    void InputSaved(const QString &idProdotto, bool wasNew);
    void InputCancelled();

    bool HasRows() const { return DST_GRID_Prodotti.rowCount() > 0; }
    QString CurrentId() const;
    bool CurrentFlag(const char *field) const;
    void ShowListPage();
    void ShowInputPage();
    void WarnHidden(const QString &what);

    Session &m_session;
    DataSet DST_GRID_Prodotti;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    QString sLastId;
    bool bFromPreventivi = false;
    QString m_quoteProductId;
    bool m_shownOnce = false;
};

} // namespace qv
