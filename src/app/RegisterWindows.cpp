#include "RegisterWindows.h"

#include <QApplication>

#include <CompanyWindow.h>
#include <CustomersWindow.h>
#include <DescriptionWindow.h>
#include <GridPrint.h>
#include <LinkedProductsWindow.h>
#include <MainWindow.h>
#include <PriceListWindow.h>
#include <ProductSheetWindow.h>
#include <ProductsWindow.h>
#include <QuoteFolderDialog.h>
#include <QuoteLayoutWindow.h>
#include <QuoteLineDetailWindow.h>
#include <QuoteLinesWindow.h>
#include <QuoteSheetPreview.h>
#include <QuotesWindow.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

namespace qv {

void RegisterWindows(Session &session)
{
    // The frame adds a window without a parent to its document area and frees it on close.
    TMAINFORM::registerChildFactory(TMAINFORM::FormSocieta,
                                    [&session](QWidget *) { return new TMAN_SOCIETA(session); });
    TMAINFORM::registerChildFactory(
        TMAINFORM::FormClienti, [&session](QWidget *) { return new TGESTIONE_CLIENTI(session); });
    TMAINFORM::registerChildFactory(
        TMAINFORM::FormProdotti, [&session](QWidget *) { return new TGESTIONE_PRODOTTI(session); });
    TMAINFORM::registerChildFactory(TMAINFORM::FormPreventivi, [&session](QWidget *) {
        return new TGESTIONE_PREVENTIVI(session);
    });
    // The list opens one description window at a time and brings it to the front after.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Dettagli, [](Session &s, const ProductChildRequest &request) -> QWidget * {
            auto *window = new TDETTAGLI_PRODOTTO(s);
            window->Start(request.idProdotto,
                          request.txCodProdotto,
                          request.txDescProdotto,
                          request.flProdottoAttivo);
            return window;
        });
    // One linked-products window at a time: the list brings an open one to the front as it is.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Collegati, [](Session &s, const ProductChildRequest &request) -> QWidget * {
            auto *window = new TPRODOTTI_LINKED(s);
            window->Start(request.idProdotto, request.txDescProdotto, request.flDocumentazione);
            return window;
        });
    // One price-list window at a time: the list brings an open one to the front as it is.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Listini, [](Session &s, const ProductChildRequest &request) -> QWidget * {
            auto *window = new TPRODOTTO_LISTINO(s);
            window->Start(request.idProdotto, request.txDescProdotto, request.flDocumentazione);
            return window;
        });
    // The sheet opens in its own preview window, beside the frame rather than inside it, as
    // every print preview does: nothing is handed back to the list.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Anteprima, [](Session &s, const ProductChildRequest &request) -> QWidget * {
            ShowProductSheet(s, request.idProdotto);
            return nullptr;
        });

    // The quote list opens the lines of an unblocked quote, one window at a time.
    TGESTIONE_PREVENTIVI::registerChildFactory(
        QuoteChild::Dettagli, [](Session &s, const QuoteChildRequest &request) -> QWidget * {
            auto *window = new TDETTAGLI_PREVENTIVO(s);
            window->Start(request);
            return window;
        });
    // The folder window is modal: it is handed back closed, and only when it stored a web
    // link, so that the list reads the quote again.
    TGESTIONE_PREVENTIVI::registerChildFactory(
        QuoteChild::Folder, [](Session &s, const QuoteChildRequest &request) -> QWidget * {
            auto *window =
                new TFOLDER_PREVENTIVO(s, QuoteFolderContext{}, QApplication::activeWindow());
            window->Start(true, request);
            window->exec();
            if (window->Changes())
                return window;
            delete window;
            return nullptr;
        });
    // One layout window at a time: asked again while open, it starts over on the quote now
    // selected in the list.
    TGESTIONE_PREVENTIVI::registerChildFactory(
        QuoteChild::Layout, [](Session &s, const QuoteChildRequest &request) -> QWidget * {
            auto *window = qobject_cast<TLAYOUT_PREVENTIVO *>(
                FindOpenForm(TGESTIONE_PREVENTIVI::ChildFormName(QuoteChild::Layout)));
            if (!window)
                window = new TLAYOUT_PREVENTIVO(s);
            window->Start(request.idPreventivo, request.txNuPreventivo, request.txDescOggetto);
            return window;
        });
    // A quote line's preview prints the line's own copy of the description, in a window of
    // its own like every print preview.
    TDETTAGLI_PREVENTIVO::registerLineChildFactory(
        QuoteLineChild::Anteprima,
        [](Session &s, const QuoteLineChildRequest &request) -> QWidget * {
            ShowQuoteLineSheet(s, request.idPreventivoDet);
            return nullptr;
        });

    // A line's own description, one window per opening, in the frame's document area; a
    // line of a blocked quote is only shown.
    TDETTAGLI_PREVENTIVO::registerLineChildFactory(
        QuoteLineChild::Dettaglio,
        [](Session &s, const QuoteLineChildRequest &request) -> QWidget * {
            auto *window = new TDETTAGLI_PREVDET(s);
            window->Start(request.idPreventivoDet,
                          request.idProdListino,
                          request.txCodProdotto,
                          request.txDescProdotto,
                          request.flProdottoAttivo,
                          request.readOnly);
            return window;
        });

    TDETTAGLI_PRODOTTO::SetPreviewBuilder(&DescriptionPreviewView);

    TVEKGrid::PrintHandler() = &PrintGridReport;
}

} // namespace qv
