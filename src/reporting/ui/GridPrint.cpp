#include "GridPrint.h"

#include "VEKCrystalReport.h"
#include "VEKViewReport.h"
#include "ViewReportWindow.h"

#include <Messages.h>
#include <VekGrid.h>

namespace qv {

void PrintGridReport(TVEKGrid *grid)
{
    if (!grid || grid->ReportName.trimmed().isEmpty() || !grid->HasOpenDataSet())
        return;
    auto *window = new TVIEW_REPORT; // frees itself when closed
    window->ShowWaitPreview(true);
    TVEKCrystalReport *engine = window->VR_Preview->Engine;
    engine->Clear();
    engine->ReportName = grid->ReportName;
    // A clone shares the rows but keeps its own order: the report cannot move the grid.
    engine->Recordset = grid->dataSet()->clone();
    for (auto it = grid->Parameters.cbegin(); it != grid->Parameters.cend(); ++it)
        engine->AddParameter(it.key(), it.value());
    if (!window->VR_Preview->Show()) {
        if (!engine->ErrorShown())
            ShowErrorMessage(engine->ErrorText());
        window->close();
        return;
    }
    window->SetRangePages();
    window->ShowWaitPreview(false);
    window->PrepareViewerComands();
}

} // namespace qv
