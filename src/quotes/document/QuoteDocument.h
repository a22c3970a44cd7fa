#pragma once

// The quote document without widgets: the data sets a layout report receives, gathered from
// the database for one quote and one layout, with every picture fitted to the box its layout
// reserves for it, so that the report prints pictures without scaling them again. The layout
// window, the command-line export and the benchmarks all start from here.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <DataSet.h>
#include <functional>
#include <utility>

namespace qv {
class Session;
}

namespace qv::quotes {

// ---- Pictures --------------------------------------------------------------------------
// Boxes are designed in millimetres and fitted at 96 dots per inch (30 mm = 113 pixels).

int MmToPixels(double mm);
// Shorter side × 100 / longer side; 0 for an empty size.
int ImageAspectPercent(QSize size);
enum class ImageShape { Unknown, Square, Horizontal, Vertical };
// Square from aspect 75, otherwise by the longer side; Unknown for an empty size.
ImageShape ImageOrientation(QSize size);
// Aspect 50 or less.
bool IsPanorama(QSize size);

// Alignment codes of the box: 0 top-left … 4 centre … 8 bottom-right, row by row.
// The longer side of the picture decides the scale; the result is exactly box-sized, filled
// with the background, and a shorter side that overflows is cut off.
QImage FitImageInBox(const QImage &picture,
                     QSize box,
                     int alignment = 4,
                     const QColor &background = Qt::white);
// Scaled the same way, at its own scaled size.
QImage ScaleImageToBox(const QImage &picture, QSize box);

// ---- The data sets of one composition ---------------------------------------------------

struct QuoteDocumentSets
{
    DataSet main;       // description rows the main report prints
    DataSet images;     // rows of kinds 60 and 61
    DataSet sheets;     // kinds 10 and 20
    DataSet tables;     // kinds 80 and 90
    DataSet bulleted;   // kind 42, and 50 printed in a list
    DataSet cover;      // the quote's cover row
    DataSet coverMulti; // the same, for layouts that print it twice
    DataSet summary;    // one row per printed line with every amount
};

// The long steps, each announced before it starts (the layout window shows its caption and
// lets the display refresh).
enum class GatherStep { Products, Paragraphs, Cover, Summary, Pictures };
QString GatherStepCaption(GatherStep step);
using GatherProgress = std::function<void(GatherStep)>;

// Splits EstraiDettagliPreventivoAll's rows into the description sets; the main copy of
// picture rows loses its pictures. The sheets set also carries each item as label and
// value (txVoce, txValore): the item's value when given, else its text split at the
// first colon. Main rows of a sub-paragraph holding only pictures have flSoloImmagini 1.
void SplitDescriptionRows(const DataSet &allRows, QuoteDocumentSets *sets);
// Fits every picture of the sets into its box and sets the shape flags, in these copies only.
void PrepareQuoteImages(QuoteDocumentSets *sets);
// Runs EstraiDettagliPreventivoAll, EstraiCoverPreventivo and
// EstraiDettagliPreventivoRiepilogo for the quote and the layout code, splits and prepares.
// Throws DbError.
QuoteDocumentSets GatherQuoteDocument(Session &session,
                                      const QString &idPreventivo,
                                      const QString &layoutCode,
                                      const GatherProgress &progress = {});

// What stops a quote from being filed, one "-- …" line each; empty when complete.
QString QuoteDocumentGaps(const QuoteDocumentSets &sets);

// ---- The layouts ------------------------------------------------------------------------

struct QuoteLayout
{
    QString idLayout;
    QString txCodLayout;
    QString txDescLayout;
    QString txNomeReport;
    QByteArray imgLayout; // sample picture as stored; empty when none
};
// EstraiLayouts. Throws DbError.
QList<QuoteLayout> ReadQuoteLayouts(Session &session);

// The report of a layout and what feeds it: the main rows and the sub-reports, each named
// with the layout code appended ("DettPrev_Scheda_" + code …).
struct QuoteLayoutReport
{
    QString reportName; // the layout's txNomeReport: a name in the program's "Reports" folder
    DataSet mainRows;
    QList<std::pair<QString, DataSet>> subReports;
};
QuoteLayoutReport LayoutReportFor(const QuoteDocumentSets &sets,
                                  const QString &layoutCode,
                                  const QString &reportName);

} // namespace qv::quotes
