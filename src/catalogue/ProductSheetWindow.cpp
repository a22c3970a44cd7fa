/*
 * Builds a product's sheet report or its description preview and puts it on screen.
 * ShowProductSheet opens a preview window that frees itself when closed, shows a wait message
 * while the sheet is built, and then either reports the failure and closes the window, or applies
 * the report to the window's engine and pages through it. DescriptionPreviewView builds a bare
 * page viewer instead. Both return nullptr once the operator has been told why nothing is shown.
 */
#include "ProductSheetWindow.h"

#include "ProductSheet.h"

#include <DbError.h>
#include <Messages.h>
#include <Routines.h>
#include <VEKCrystalReport.h>
#include <VEKViewReport.h>
#include <ViewReportWindow.h>

namespace qv {

TVIEW_REPORT *ShowProductSheet(Session &session,
                               const QString &idProdotto,
                               QWidget *parent,
                               const ProductSheetOptions &options)
{
    auto *window = new TVIEW_REPORT(parent); // frees itself when closed
    window->ShowWaitPreview(true);
    window->SetWaitMessage(QStringLiteral("Caricamento dati prodotto") + NewLines(2) +
                           QStringLiteral("in corso..."));
    // The build reports its result as an outcome rather than an exception; sheet.error is
    // dereferenced only in the ReadFailed case.
    const catalogue::BuiltSheet sheet = catalogue::BuildProductSheet(
        session, idProdotto, options.refuseWithoutDetails, options.subject);
    switch (sheet.outcome) {
    case catalogue::SheetOutcome::ReadFailed:
        // Closing frees the window, so the pointer must not be used after this.
        window->close();
        ShowDbError(QStringLiteral("Errore lettura dati per anteprima prodotto"),
                    options.errorCode,
                    *sheet.error);
        return nullptr;
    case catalogue::SheetOutcome::NoDetails:
        window->close();
        ShowErrorMessage(catalogue::ProductSheetNoDetails());
        return nullptr;
    case catalogue::SheetOutcome::Ready:
        break;
    }
    TVEKCrystalReport *engine = window->VR_Preview->Engine;
    sheet.report.ApplyTo(*engine);
    window->SetWaitMessage(QStringLiteral("Caricamento completato.") + NewLines(2) +
                           QStringLiteral("Visualizzazione anteprima") + NewLines(2) +
                           QStringLiteral("in corso..."));
    // A failed Show may already have put up its own dialog; the engine's error text is shown only
    // when it has not, so the operator never sees two messages.
    if (!window->VR_Preview->Show()) {
        if (!engine->ErrorShown())
            ShowErrorMessage(engine->ErrorText());
        window->close();
        return nullptr;
    }
    // The last page first, so that the counter knows the page count from the start.
    window->VR_Preview->ShowLastPage();
    // The wait lets the jump to the last page finish before returning to the first.
    window->VR_Preview->WaitUntilNotBusy();
    window->VR_Preview->ShowFirstPage();
    window->VR_Preview->Zoom(1);
    window->SetRangePages();
    window->ShowWaitPreview(false);
    window->PrepareViewerComands();
    return window;
}

QWidget *DescriptionPreviewView(
    Session &session, const QString &idProdotto, bool images, bool icons, QWidget *parent)
{
    catalogue::SheetReport preview;
    try {
        preview = catalogue::BuildDescriptionPreview(session, idProdotto, images, icons);
    } catch (const DbError &e) {
        ShowDbError(
            QStringLiteral("Errore lettura dati per anteprima prodotto"), QStringLiteral("G27"), e);
        return nullptr;
    }
    // An empty preview returns nullptr with no message; the caller simply shows no viewer.
    if (preview.mainRows.rowCount() == 0)
        return nullptr;
    auto *view = new TVEKViewReport(parent);
    view->setObjectName(QStringLiteral("VR_Anteprima"));
    preview.ApplyTo(*view->Engine);
    if (!view->Show()) {
        if (!view->Engine->ErrorShown())
            ShowErrorMessage(view->Engine->ErrorText());
        // This view does not free itself on close, so it is deleted here.
        delete view;
        return nullptr;
    }
    view->Zoom(1);
    return view;
}

} // namespace qv
