#include "RegisterWindows.h"

#include <CompanyWindow.h>
#include <GridPrint.h>
#include <MainWindow.h>
#include <VekGrid.h>

namespace qv {

void RegisterWindows(Session &session)
{
    // Each function window is registered here as it is built, for example:
    //   TMAINFORM::registerChildFactory(TMAINFORM::FormClienti, [&session](QWidget *) {
    //       return new TGESTIONE_CLIENTI(session);
    //   });
    // The frame adds a window without a parent to its document area and frees it on close.
    TMAINFORM::registerChildFactory(TMAINFORM::FormSocieta,
                                    [&session](QWidget *) { return new TMAN_SOCIETA(session); });

    TVEKGrid::PrintHandler() = &PrintGridReport;
}

} // namespace qv
