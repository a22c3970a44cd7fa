#pragma once

// Internal to the engine: the layout stage (report definition + data → pages of
// primitives) and the decision of where a band goes, kept in one function.

#include "Report.h"
#include "ReportDefinition.h"

#include <QHash>

#include <memory>
#include <vector>

namespace qv::report {

// Everything a run needs, copied so the document outlives the job that made it.
struct LayoutInput
{
    std::shared_ptr<const ReportDefinition> definition;
    std::shared_ptr<DataSet> mainData;                // may be null: no rows
    QHash<QString, std::shared_ptr<DataSet>> subData; // by lower-case name
    std::vector<QVariant> parameters;                 // by definition index
    std::vector<Expression> formulas;                 // by definition index
    QStringList warnings;                             // found before the layout
};

std::shared_ptr<RenderedDocument> createDocument(LayoutInput input);

// Where a band of the given height goes. available: space left above the page footer;
// pageEmpty: nothing but page headers on the page yet; canSplit: the band holds text
// that may continue on the next page.
enum class Fit { Place, NextPage, Split };
Fit decideFit(qreal height,
              qreal available,
              qreal fullPage,
              bool pageEmpty,
              bool keepTogether,
              bool canSplit);

} // namespace qv::report
