#pragma once

// The component every window uses to produce a document: it opens a report file from the
// "Reports" folder, feeds its main report and its named sub-reports with in-memory data
// sets, sets parameters, formulas and sort fields, and then shows the result in a viewer,
// prints it or exports it to a file. Windows never talk to the report engine directly.

#include <QFlags>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <DataSet.h>
#include <memory>
#include <optional>

namespace qv::report {
class ReportJob;
class RenderedDocument;
} // namespace qv::report

namespace qv {

class TVEKViewReport;

// Report files carry this extension; ReportName never does (any extension is removed).
inline const QString ReportFileExtension = QStringLiteral(".qvr");

// A named collection whose names compare without case. Adding a name already present
// replaces that entry, so a caller can set a value twice without duplicates.
template<typename Item> class TVEKNamedList
{
public:
    Item *Find(const QString &name)
    {
        for (Item &item : m_items)
            if (item.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &item;
        return nullptr;
    }
    const Item *Find(const QString &name) const
    {
        return const_cast<TVEKNamedList *>(this)->Find(name);
    }
    Item &Put(Item item)
    {
        if (Item *existing = Find(item.Name)) {
            *existing = std::move(item);
            return *existing;
        }
        m_items.append(std::move(item));
        return m_items.last();
    }
    bool Remove(const QString &name)
    {
        for (qsizetype i = 0; i < m_items.size(); ++i)
            if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0) {
                m_items.removeAt(i);
                return true;
            }
        return false;
    }
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    Item &operator[](int i) { return m_items[i]; }
    const Item &operator[](int i) const { return m_items[i]; }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    QList<Item> m_items;
};

struct TVEKSubReport
{
    QString Name;
    DataSet Recordset;
};

struct TVEKParameter
{
    QString Name;
    QVariant Value;
};

struct TVEKFormula
{
    QString Name;
    QString Text;
};

enum TVEKSortDirection { sdVEKAscending, sdVEKDescending, sdVEKOriginal, sdVEKSpecified };

enum TVEKGroupCondition {
    gcVEKNoChange,
    gcVEKAnnually,
    gcVEKAnyValue,
    gcVEKBiweekly,
    gcVEKByAMPM,
    gcVEKByHour,
    gcVEKByMinute,
    gcVEKBySecond,
    gcVEKDaily,
    gcVEKEveryNo,
    gcVEKEveryYes,
    gcVEKMonthly,
    gcVEKNextIsNo,
    gcVEKNextIsYes,
    gcVEKQuarterly,
    gcVEKSemiAnnually,
    gcVEKSemimonthly,
    gcVEKToNo,
    gcVEKToYes,
    gcVEKWeekly
};

struct TVEKOrderByField
{
    QString Name; // a field of the main data set
    TVEKSortDirection Order = sdVEKAscending;
    TVEKGroupCondition GroupCondition = gcVEKNoChange;
};

struct TVEKPrintOptions
{
    int Copies = 1;
    QString PrinterName; // empty: the system's default printer
    int PageFrom = 0;    // 0: from the first page
    int PageTo = 0;      // 0: to the last page
};

// The values are the report engine's export format codes, kept so that stored settings
// mean the same thing as before.
enum TVEKExportFormat {
    exfVEKVRHTML32 = 24,
    exfVEKHTML40 = 32,
    exfVEKExcel50 = 21,
    exfVEKExcel70 = 27,
    exfVEKExcel80 = 29,
    exfVEKCommaSepValues = 5,
    exfVEKText = 8,
    exfVEKWord = 14,
    exfVEKCrystal = 1, // the report saved with all its data
    exfVEKPDF = 31,
    exfVEKRichText = 4
};

struct TVEKExportOptions
{
    TVEKExportFormat FormatType = exfVEKPDF;
    QString FileName;
};

enum TVEKMode { mvVEKViewer = 0x1, mvVEKPrinter = 0x2, mvVEKExport = 0x4 };
Q_DECLARE_FLAGS(TVEKModes, TVEKMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(TVEKModes)

class TVEKCrystalReport : public QObject
{
    Q_OBJECT
public:
    explicit TVEKCrystalReport(QObject *parent = nullptr);
    ~TVEKCrystalReport() override;

    // ---- What to produce --------------------------------------------------------------
    QString ReportName; // path without extension (one given is removed by Start)
    bool ReportWithData = false;
    std::optional<DataSet> Recordset; // main report data; none: the report's own
    TVEKNamedList<TVEKSubReport> SubReports;
    TVEKNamedList<TVEKParameter> Parameters;
    TVEKNamedList<TVEKFormula> Formulas;
    TVEKNamedList<TVEKOrderByField> OrderByFields;
    TVEKPrintOptions PrintOptions;
    TVEKExportOptions ExportOptions;
    TVEKModes Mode = mvVEKViewer;
    QPointer<TVEKViewReport> Viewer;
    bool GroupTreeVisible = false;
    bool CanExport = true;
    bool CanSendEmail = true;

    // Conveniences that fill the collections.
    void AddSubReport(const QString &name, const DataSet &rows);
    void AddParameter(const QString &name, const QVariant &value);
    void AddFormula(const QString &name, const QString &text);
    void AddOrderByField(const QString &name,
                         TVEKSortDirection order = sdVEKAscending,
                         TVEKGroupCondition condition = gcVEKNoChange);

    // Empties collections and options, viewer mode only, no report name and no data.
    void Clear();

    // Opens the report, feeds it and does what Mode says. A missing report file shows
    // "Percorso Report Errato:" itself; every other failure is returned (false) with
    // ErrorText() for the calling window to show. Warnings of a successful run (a refused
    // picture, a bad formula) are in Warnings().
    bool Start();
    QString ErrorText() const { return m_errorText; }
    bool ErrorShown() const { return m_errorShown; } // the last failure was already shown
    QStringList Warnings() const { return m_warnings; }

    // The file Start opens for ReportName.
    QString ReportFilePath() const;

    // The document of the last successful Start (shown, printed or exported).
    std::shared_ptr<report::RenderedDocument> Document() const { return m_document; }

private:
    std::unique_ptr<report::ReportJob> openJob();
    bool exportTo(report::ReportJob &job);
    bool print();
    bool fail(const QString &text);

    QString ReportBase() const;

    std::shared_ptr<report::RenderedDocument> m_document;
    // The name as Start left it, already without its extension: taken off again, a dot in
    // the name itself ("Rossi S.r.l.") would be mistaken for one.
    QString m_nameWithoutExtension;
    QString m_errorText;
    bool m_errorShown = false;
    QStringList m_warnings;
};

// Makes a PDF of the report a viewer shows: the composed report is saved with all its data
// to a temporary file beside the PDF, reopened by a second component and exported. The
// temporary file is always removed; the viewer's engine keeps its own settings. False and
// errorText when the PDF could not be written (no partial PDF is left); errorText is empty
// when the failure was already shown to the operator (a missing report file).
bool ExportReportToPdf(TVEKViewReport *viewer,
                       const QString &pdfPath,
                       QString *errorText = nullptr);

} // namespace qv
