#pragma once

// The parsed report file. Plain data: the layout reads it, nothing changes it after
// loading. Lengths are in points (1/72 inch); the file gives them in millimetres.

#include "Expression.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPageLayout>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <vector>

namespace qv::report {

enum class BandKind {
    ReportHeader,
    PageHeader,
    GroupHeader,
    Detail,
    GroupFooter,
    PageFooter,
    ReportFooter
};

enum class ItemKind { Text, Field, Formula, RichText, Picture, Line, Box, PageNumber, SubReport };

enum class PictureFit { Contain, Stretch, None };

struct SubReportDef;

struct ItemDef
{
    ItemKind kind = ItemKind::Text;
    QString name;         // for messages; defaults to kind + line
    int line = 0;         // line of the report file
    QRectF rect;          // within the band, points
    QString text;         // static text, inline html, page number format
    QString field;        // field, rich text or picture column
    QString file;         // picture beside the report
    Expression expr;      // formula item (inline) and rich text from an expression
    QString formula;      // formula item by name
    Expression condition; // suppresses the item when true
    QFont font;
    QColor color = Qt::black;
    QColor fill; // invalid = none
    qreal lineWidth = 0.5;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    bool grow = false;
    int decimals = -1; // numbers of fields and formulas: fixed decimals, -1 = as they come
    PictureFit fit = PictureFit::Contain;
    // Sub-report placement and link: child field = parent field.
    QString subReport;
    QList<QPair<QString, QString>> links; // (child field, parent field)
};

struct BandDef
{
    BandKind kind = BandKind::Detail;
    int group = -1; // group headers and footers: index into groups
    QString name;
    int line = 0;
    qreal height = 0;
    Expression condition; // suppresses the band when true
    bool keepTogether = false;
    bool keepWithNext = false; // never the last band on a page: moves on with the next one
    bool pageBreakBefore = false;
    bool pageBreakAfter = false;
    std::vector<ItemDef> items;
};

struct GroupDef
{
    QString name;
    QStringList fields;
    bool repeatHeader = false;
    bool keepTogether = false; // header kept with the first row below it
};

// A report or a sub-report: bands over one data set.
struct SectionDef
{
    QString name;
    QString sort; // optional sort text applied to the data set
    std::vector<GroupDef> groups;
    std::vector<BandDef> bands;
};

struct ParameterDef
{
    QString name;
    QString type; // string, number, bool, date
    QVariant value;
};

struct FormulaDef
{
    QString name;
    QString type; // string, number, bool, date, any
    Expression expr;
};

class ReportDefinition
{
public:
    QString path;      // the file it came from (empty when parsed from memory)
    QString baseDir;   // folder of pictures given by file name
    QByteArray source; // the file as read, kept for reports saved with their data
    int version = 1;
    QPageLayout page;
    QFont font;
    SectionDef main;
    std::vector<std::shared_ptr<SectionDef>> subReports;
    std::vector<ParameterDef> parameters;
    std::vector<FormulaDef> formulas;
    // Pictures embedded by a report saved with its data, by file name.
    QHash<QString, QByteArray> embeddedFiles;

    const SectionDef *subReport(const QString &name) const;
    int parameterIndex(const QString &name) const;
    int formulaIndex(const QString &name) const;
};

// Parses report XML. baseDir is where pictures given by file name live.
std::shared_ptr<ReportDefinition>
parseReport(const QByteArray &xml, const QString &baseDir, QString *errorText);

QVariant convertParameter(const QString &type, const QVariant &value);

} // namespace qv::report
