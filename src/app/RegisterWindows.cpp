#include "RegisterWindows.h"

#include <CompanyWindow.h>
#include <CustomersWindow.h>
#include <GridPrint.h>
#include <MainWindow.h>
#include <ProductSheetWindow.h>
#include <ProductsWindow.h>
#include <VekGrid.h>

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
    // The sheet opens in its own preview window, beside the frame rather than inside it, as
    // every print preview does: nothing is handed back to the list.
    TGESTIONE_PRODOTTI::registerChildFactory(
        ProductChild::Anteprima, [](Session &s, const ProductChildRequest &request) -> QWidget * {
            ShowProductSheet(s, request.idProdotto);
            return nullptr;
        });

    TVEKGrid::PrintHandler() = &PrintGridReport;
}

} // namespace qv
