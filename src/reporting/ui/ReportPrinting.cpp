/*
 * Creates printers through a factory that can be replaced, and prints a range of a rendered
 * document's pages on one. Copies are made by repeating the whole range, and each page is painted
 * in points scaled to the printer's resolution.
 */
#include "ReportPrinting.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <Report.h>
#include <algorithm>

namespace qv {

namespace {

PrinterFactory &printerFactory()
{
    static PrinterFactory factory;
    return factory;
}

} // namespace

QStringList PrinterNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString DefaultPrinterName()
{
    return QPrinterInfo::defaultPrinterName();
}

void SetPrinterFactory(PrinterFactory factory)
{
    printerFactory() = std::move(factory);
}

std::unique_ptr<QPrinter> CreatePrinter(const QString &name)
{
    if (printerFactory())
        return printerFactory()(name);
    // An empty name means the system default printer. A name that matches no printer gives null
    // rather than a printer that would fail later.
    const QPrinterInfo info =
        name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return nullptr;
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

bool PrintReportPages(report::RenderedDocument &document,
                      QPrinter &printer,
                      int fromPage,
                      int toPage,
                      int copies,
                      QString *errorText)
{
    auto failed = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    document.layoutAll();
    const int count = document.pageCount();
    // A page count of 5 with from 0 and to 0 prints 1 to 5, and from 4 to 9 prints 4 to 5. From 6
    // gives first > last and fails.
    const int first = std::max(fromPage, 1);
    const int last = toPage <= 0 ? count : std::min(toPage, count);
    if (count == 0 || first > last)
        return failed(QStringLiteral("Nessuna pagina da stampare."));
    copies = std::max(copies, 1);

    // The painter's origin must be the corner of the paper, as the pages are laid out
    // with their own margins; the printer's margins are left alone because a driver may
    // refuse smaller ones.
    printer.setFullPage(true);
    // Copies are painted by the loop, so the driver must not multiply them as well.
    printer.setCopyCount(1);
    auto applyPaper = [&printer, &document](int page) {
        const QPageLayout layout = document.pageLayout(page);
        printer.setPageSize(layout.pageSize());
        printer.setPageOrientation(layout.orientation());
    };

    // The first sheet's paper has to be set before begin. Later sheets get their size just before
    // newPage, so each page can have its own paper.
    applyPaper(first - 1);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("Impossibile avviare la stampa su \"%1\".")
                          .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                               : printer.printerName()));
    bool firstSheet = true;
    // The copy loop is outside the page loop, so each copy holds the whole range in order.
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first - 1; page < last; ++page) {
            if (!firstSheet) {
                applyPaper(page);
                if (!printer.newPage()) {
                    painter.end();
                    return failed(QStringLiteral("Stampa interrotta dalla stampante."));
                }
            }
            firstSheet = false;
            // save and restore stop the scale from building up from one page to the next.
            painter.save();
            const double dpi = printer.resolution();
            // At 600 dpi the factor is 600/72, about 8.33 device pixels for each point.
            painter.scale(dpi / 72.0, dpi / 72.0);
            document.paintPage(painter, page);
            painter.restore();
        }
    }
    // end can still report a failure after every page was painted, for example when the job cannot
    // be finished.
    if (!painter.end())
        return failed(QStringLiteral("Stampa non riuscita."));
    return true;
}

} // namespace qv
