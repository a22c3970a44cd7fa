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

class Picture;

// Pictures go into a PDF as the PDF writing step prepares them, not as the painter would
// re-encode them: painting puts a small stand-in image in each picture's place, which the
// writing step finds and replaces.
class PictureStandIns
{
public:
    virtual ~PictureStandIns() = default;
    virtual QImage standIn(const std::shared_ptr<const Picture> &picture) = 0;
};

struct PlacedPicture
{
    std::shared_ptr<const Picture> picture;
    QSizeF box; // the largest box it is printed in, in points
};

// A document that can be painted with stand-ins (the engine's own pages are).
class PdfPaintable
{
public:
    virtual ~PdfPaintable() = default;
    virtual void paintPage(QPainter &painter, int page, PictureStandIns &standIns) const = 0;
    virtual std::vector<PlacedPicture> placedPictures() const = 0; // every picture once
};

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
