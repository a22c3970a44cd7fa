#include "VEKCrystalReport.h"

#include "ReportPrinting.h"
#include "VEKViewReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryFile>

#include <Messages.h>
#include <Report.h>
#include <Routines.h>

namespace qv {

namespace {

// Removes the extension of the file name only (a dot in a folder name is not one).
QString withoutExtension(QString path)
{
    path.replace(u'\\', u'/');
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash + 1)
        path.truncate(dot);
    return path;
}

// The rows a data set shows, in the order it shows them, as a set of their own. A report
// saved with its data keeps rows, not views, so a sorted or filtered view must become
// plain rows before it reaches the engine, or the PDF made from the saved report would
// differ from the screen.
DataSet viewRows(const DataSet &view)
{
    DataSet rows(view.fields());
    const int fields = view.fieldCount();
    rows.reserve(view.rowCount());
    QVariantList values;
    values.reserve(fields);
    for (int r = 0; r < view.rowCount(); ++r) {
        values.clear();
        for (int f = 0; f < fields; ++f)
            values.append(view.value(r, f));
        rows.appendRow(values);
    }
    return rows;
}

// The main data in the order OrderByFields asks for: the engine takes the rows in the
// order it gets them. Entries naming no field are dropped from the list; the caller's own
// data set keeps its order (a clone has its own).
DataSet sortedMainData(const DataSet &data, TVEKNamedList<TVEKOrderByField> &orderBy)
{
    DataSet view = data.clone();
    QList<SortKey> keys;
    QStringList unmatched;
    for (const TVEKOrderByField &f : orderBy) {
        if (view.fieldIndex(f.Name) < 0) {
            unmatched << f.Name;
            continue;
        }
        if (f.Order == sdVEKAscending || f.Order == sdVEKDescending)
            keys.append({f.Name, f.Order == sdVEKDescending});
    }
    for (const QString &name : unmatched)
        orderBy.Remove(name);
    if (!keys.isEmpty())
        view.setSort(keys);
    return viewRows(view);
}

} // namespace

TVEKCrystalReport::TVEKCrystalReport(QObject *parent)
    : QObject(parent)
{}

TVEKCrystalReport::~TVEKCrystalReport() = default;

void TVEKCrystalReport::AddSubReport(const QString &name, const DataSet &rows)
{
    SubReports.Put({name, rows.clone()});
}

void TVEKCrystalReport::AddParameter(const QString &name, const QVariant &value)
{
    Parameters.Put({name, value});
}

void TVEKCrystalReport::AddFormula(const QString &name, const QString &text)
{
    Formulas.Put({name, text});
}

void TVEKCrystalReport::AddOrderByField(const QString &name,
                                        TVEKSortDirection order,
                                        TVEKGroupCondition condition)
{
    OrderByFields.Put({name, order, condition});
}

void TVEKCrystalReport::Clear()
{
    SubReports.Clear();
    Parameters.Clear();
    Formulas.Clear();
    OrderByFields.Clear();
    PrintOptions = TVEKPrintOptions();
    ExportOptions = TVEKExportOptions();
    Mode = mvVEKViewer;
    ReportName.clear();
    m_nameWithoutExtension.clear();
    Recordset.reset();
    ReportWithData = false;
    CanExport = true;
    CanSendEmail = true;
    GroupTreeVisible = false;
}

QString TVEKCrystalReport::ReportBase() const
{
    if (!m_nameWithoutExtension.isNull() && ReportName == m_nameWithoutExtension)
        return ReportName;
    return withoutExtension(ReportName);
}

QString TVEKCrystalReport::ReportFilePath() const
{
    const QString base = ReportBase();
    return base.isEmpty() ? QString() : base + ReportFileExtension;
}

bool TVEKCrystalReport::fail(const QString &text)
{
    m_errorText = text;
    return false;
}

std::unique_ptr<report::ReportJob> TVEKCrystalReport::openJob()
{
    const QString file = ReportFilePath();
    QString error;
    std::unique_ptr<report::ReportJob> job;
    if (ReportWithData) {
        // The data saved in the file is the data to print: the data sets and sort fields
        // given here do not apply.
        job = report::ReportJob::loadWithData(file, &error);
    } else {
        auto definition = report::loadReport(file, &error);
        if (definition) {
            job = std::make_unique<report::ReportJob>(std::move(definition));
            if (Recordset)
                job->setMainData(sortedMainData(*Recordset, OrderByFields));
            // Sub-reports without an entry keep the data of their design; entries naming
            // no sub-report of this file are ignored.
            for (const TVEKSubReport &sub : SubReports)
                job->setSubReportData(sub.Name, viewRows(sub.Recordset));
        }
    }
    if (!job) {
        // The loaders name the file in every message.
        fail(QStringLiteral("Errore nel report: %1").arg(error));
        return nullptr;
    }
    // The engine converts each value to the kind its parameter is declared with (number,
    // flag, text, date); parameters and formulas the report does not have are skipped.
    for (const TVEKParameter &p : Parameters)
        job->setParameter(p.Name, p.Value);
    for (const TVEKFormula &f : Formulas)
        job->setFormula(f.Name, f.Text);
    return job;
}

bool TVEKCrystalReport::Start()
{
    m_errorText.clear();
    m_errorShown = false;
    m_warnings.clear();

    ReportName = ReportBase();
    m_nameWithoutExtension = ReportName;
    const QString file = ReportFilePath();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        const QString text = QStringLiteral("Percorso Report Errato:") + u'\n' +
                             QDir::toNativeSeparators(ReportName);
        ShowErrorMessage(text);
        m_errorShown = true;
        return fail(text);
    }

    std::unique_ptr<report::ReportJob> job = openJob();
    if (!job)
        return false;
    m_document = job->run();
    if (!m_document)
        return fail(QStringLiteral("Impossibile comporre il report \"%1\".")
                        .arg(QDir::toNativeSeparators(file)));

    bool ok = true;
    if (Mode.testFlag(mvVEKExport))
        ok = exportTo(*job);

    if (ok && Mode.testFlag(mvVEKViewer) && Viewer) {
        Viewer->EnableExportButton = true;
        Viewer->DisplayGroupTree = GroupTreeVisible;
        Viewer->EnablePopupMenu = false;
        Viewer->setDocument(m_document);
        Viewer->WaitUntilNotBusy();
    }

    if (ok && Mode.testFlag(mvVEKPrinter))
        ok = print();

    m_warnings = m_document->warnings();
    return ok;
}

bool TVEKCrystalReport::exportTo(report::ReportJob &job)
{
    const QString target = ExportOptions.FileName;
    if (target.isEmpty())
        return fail(QStringLiteral("Nessun file di destinazione per l'esportazione."));
    QString error;
    switch (ExportOptions.FormatType) {
    case exfVEKPDF: {
        report::PdfOptions options;
        options.title = FileTitle(target);
        if (!report::exportPdf(*m_document, target, options, &error))
            return fail(QStringLiteral("Esportazione PDF non riuscita (%1): %2")
                            .arg(QDir::toNativeSeparators(target), error));
        return true;
    }
    case exfVEKCrystal:
        if (!job.saveWithData(target, &error))
            return fail(QStringLiteral("Salvataggio del report con i dati non riuscito (%1): %2")
                            .arg(QDir::toNativeSeparators(target), error));
        return true;
    default:
        return fail(QStringLiteral("Formato di esportazione non gestito (%1).")
                        .arg(int(ExportOptions.FormatType)));
    }
}

bool TVEKCrystalReport::print()
{
    std::unique_ptr<QPrinter> printer = CreatePrinter(PrintOptions.PrinterName);
    if (!printer)
        return fail(
            PrintOptions.PrinterName.isEmpty()
                ? QStringLiteral("Nessuna stampante disponibile.")
                : QStringLiteral("Stampante non trovata: %1").arg(PrintOptions.PrinterName));
    QString error;
    if (!PrintReportPages(*m_document,
                          *printer,
                          PrintOptions.PageFrom,
                          PrintOptions.PageTo,
                          PrintOptions.Copies,
                          &error))
        return fail(error);
    return true;
}

bool ExportReportToPdf(TVEKViewReport *viewer, const QString &pdfPath, QString *errorText)
{
    auto failed = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    if (!viewer)
        return failed(QStringLiteral("Nessun report da esportare."));
    const QFileInfo pdf(pdfPath);

    // A unique name beside the PDF: a report file of the same name that happens to lie
    // there is never overwritten nor deleted. The object removes the file however this
    // routine ends.
    QTemporaryFile composed(
        QDir(pdf.absolutePath())
            .filePath(pdf.completeBaseName() + QStringLiteral("_XXXXXX") + ReportFileExtension));
    if (!composed.open())
        return failed(QStringLiteral("Impossibile scrivere nella cartella \"%1\".")
                          .arg(QDir::toNativeSeparators(pdf.absolutePath())));
    composed.close();
    const QString composedPath = composed.fileName();

    TVEKCrystalReport *engine = viewer->Engine;
    const TVEKModes savedMode = engine->Mode;
    const TVEKExportOptions savedExport = engine->ExportOptions;
    engine->Mode = mvVEKExport;
    engine->ExportOptions = {exfVEKCrystal, composedPath};
    const bool saved = engine->Start();
    const QString saveError = engine->ErrorShown() ? QString() : engine->ErrorText();
    engine->Mode = savedMode;
    engine->ExportOptions = savedExport;
    if (!saved) {
        QFile::remove(composedPath);
        return failed(saveError);
    }

    bool exported = false;
    QString exportError;
    {
        TVEKCrystalReport second;
        second.Clear();
        second.ReportName = composedPath;
        second.ReportWithData = true;
        second.Mode = mvVEKExport;
        second.ExportOptions = {exfVEKPDF, pdf.absoluteFilePath()};
        exported = second.Start();
        exportError = second.ErrorText();
    }
    QFile::remove(composedPath); // silently: a leftover is harmless and the PDF is what counts
    if (!exported)
        return failed(exportError);
    return true;
}

} // namespace qv
