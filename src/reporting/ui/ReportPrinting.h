#pragma once

// Printing laid-out report pages on a system printer. The printer is made through one
// replaceable factory so that tests print into a PDF file instead of a real printer.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPrinter;

namespace qv::report {
class RenderedDocument;
}

namespace qv {

// Names of the system's printers and the default one (empty when there is none).
QStringList PrinterNames();
QString DefaultPrinterName();

// name empty: the default printer. nullptr when there is no such printer.
using PrinterFactory = std::function<std::unique_ptr<QPrinter>(const QString &name)>;
void SetPrinterFactory(PrinterFactory factory); // nullptr restores the system printers
std::unique_ptr<QPrinter> CreatePrinter(const QString &name);

// Prints pages fromPage..toPage (1-based, inclusive, clamped to the document) in copies
// collated copies, each page on the paper size and orientation the report asks for. The
// copies are printed by the program rather than left to the driver, so every printer (and
// PDF output) gives the same result. Lays out what is missing first.
bool PrintReportPages(report::RenderedDocument &document,
                      QPrinter &printer,
                      int fromPage,
                      int toPage,
                      int copies,
                      QString *errorText = nullptr);

} // namespace qv
