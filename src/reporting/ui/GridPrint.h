#pragma once

// The grid's print entry: the grid's report file filled with the grid's rows and
// parameters, shown in the print-preview window. The grid itself knows nothing of the
// report engine; the program's start installs this as TVEKGrid::PrintHandler().

namespace qv {

class TVEKGrid;

// Opens the print-preview window for grid->ReportName (a report file path, extension
// optional) with the grid's rows in their current order and grid->Parameters. Does nothing
// without a report name or an open data set. A failure is shown to the operator and
// leaves no window open.
void PrintGridReport(TVEKGrid *grid);

} // namespace qv
