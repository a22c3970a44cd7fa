#include "RegisterWindows.h"

#include <CompanyWindow.h>
#include <CustomersWindow.h>
#include <GridPrint.h>
#include <MainWindow.h>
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

    TVEKGrid::PrintHandler() = &PrintGridReport;
}

} // namespace qv
