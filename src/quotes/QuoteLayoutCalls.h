#pragma once

// What the quote layout window decides without widgets: the layout list it shows, which
// layout it starts on, where a layout's report file is, how the sample picture is stored,
// and what the folder window receives from the composed document.

#include "QuoteChild.h"

#include <QList>
#include <QString>

#include <DataSet.h>
#include <ProcCall.h>

namespace qv {

namespace quotes {
struct QuoteLayout;
}

// One row per layout (idLayout, txCodLayout, txDescLayout, txNomeReport, imgLayout), only
// the description visible, titled "Descrizione".
DataSet LayoutRows(const QList<quotes::QuoteLayout> &layouts);

// The row of the layout last chosen, else the first row; -1 without rows.
int LayoutRowFor(const DataSet &rows, const QString &savedIdLayout);

// The report file of a layout: a name inside the program's "Reports" folder. The name comes
// from the database, so one that would lead elsewhere (a folder part, "..") is refused with
// the reason in errorText and an empty result.
QString LayoutReportPath(const QString &reportName, QString *errorText);

// The layout's row, read to be edited and posted back with its new sample picture.
ProcCall layoutRowCall(const QString &idLayout);

// The quote as the folder window needs it, from the first row of the composed cover.
QuoteChildRequest FolderRequestFromCover(const DataSet &cover);

// The refusal of an incomplete quote; gaps as QuoteDocumentGaps gives them.
QString IncompleteQuoteMessage(const QString &gaps);

// The PDF path for what the operator typed: a name without extension gets ".pdf".
QString PdfPathFor(const QString &chosen);

} // namespace qv
