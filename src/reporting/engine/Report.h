#pragma once

// The report engine: a report definition (our own XML report file) plus named data sets,
// parameters and formulas is laid out into device-independent pages, which one painting
// function draws on the screen, a printer or a PDF. Headless (QtGui only).

#include <QPageLayout>
#include <QPainter>
#include <QString>
#include <QVariant>

#include <DataSet.h>
#include <memory>

namespace qv::report {

class ReportDefinition;
class RenderedDocument;

// Parses a report file; nullptr and errorText ("riga L, colonna C: …") when it is broken.
std::shared_ptr<const ReportDefinition> loadReport(const QString &path, QString *errorText);
// The same from bytes already read; pictures given by file name are looked up in baseDir
// (none when empty).
std::shared_ptr<const ReportDefinition>
parseReportData(const QByteArray &xml, const QString &baseDir, QString *errorText);

// One run of a report: its definition with the data, parameters and formulas given to it.
class ReportJob
{
public:
    explicit ReportJob(std::shared_ptr<const ReportDefinition> definition);
    ~ReportJob();

    // Data of the main report and of each named sub-report (names compared without case).
    void setMainData(const DataSet &rows);
    bool setSubReportData(const QString &name, const DataSet &rows); // false: no such sub-report
    bool setParameter(const QString &name, const QVariant &value);   // false: no such parameter
    // A string formula whose text does not compile is taken as a quoted text.
    bool setFormula(const QString &name, const QString &text);

    // A composed report saved with all its data and reopened later (atomic write).
    bool saveWithData(const QString &path, QString *errorText) const;
    static std::unique_ptr<ReportJob> loadWithData(const QString &path, QString *errorText);

    // Starts the layout; pages become available as they are laid out.
    std::shared_ptr<RenderedDocument> run();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The laid-out pages. Layout is incremental: the first page is there before the rest.
class RenderedDocument
{
public:
    virtual ~RenderedDocument() = default;
    virtual int pageCount() const = 0;          // pages laid out so far
    virtual bool isFinal() const = 0;           // true once every page is laid out
    virtual bool layoutMore(int pages = 1) = 0; // continues the layout; false when done
    virtual void layoutAll() = 0;
    virtual QPageLayout pageLayout(int page) const = 0;
    // Paints page (0-based) with its top-left at the painter's origin, in points
    // (1/72 inch); callers scale through the painter transform.
    virtual void paintPage(QPainter &painter, int page) const = 0;
    virtual QStringList warnings() const = 0; // e.g. a refused picture, a bad formula
    // The texts of a laid-out page in the order they were placed, one line each (page
    // numbers resolved): for searching and for checking a layout without pixels.
    virtual QStringList pageText(int page) const
    {
        Q_UNUSED(page);
        return {};
    }
};

struct PdfOptions
{
    bool archive = false; // PDF/A-1b
    QString title;
};
// Lays out what is missing and writes the PDF atomically; false and errorText on failure.
bool exportPdf(RenderedDocument &document,
               const QString &path,
               const PdfOptions &options,
               QString *errorText);

} // namespace qv::report
