#pragma once

// The quote layout window (form LAYOUT_PREVENTIVO): the operator picks a layout by its
// sample picture, the window gathers the quote's document for it and shows the composed
// pages with their own page bar, exports them as PDF and opens the quote's folder.

#include "document/QuoteDocument.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <DataSet.h>
#include <optional>

class QComboBox;
class QFrame;
class QPushButton;
class QSplitter;
class QToolButton;

namespace qv {

class Session;
class TVEKGrid;
class TVEKViewReport;
struct QuoteChildRequest;

// The sample picture of a layout, fitted to the box and centred whatever the box's size.
class TLayoutSampleBox : public QLabel
{
    Q_OBJECT
public:
    explicit TLayoutSampleBox(QWidget *parent = nullptr);
    void SetPicture(const QImage &picture); // a null picture clears the box
    QImage Picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();
    QImage m_picture;
};

class TLAYOUT_PREVENTIVO : public QWidget
{
    Q_OBJECT
public:
    explicit TLAYOUT_PREVENTIVO(Session &session, QWidget *parent = nullptr);
    ~TLAYOUT_PREVENTIVO() override;

    // Sets the quote; a window already showing another quote's document goes back to the
    // layout choice.
    void Start(const QString &sIdPreventivoLista,
               const QString &sNuPreventivoLista,
               const QString &sDescOggettoLista);

    // The page the counter shows (its tag) and the page count of the document.
    int CurrentPage() const;
    int iRptPageTo = 0;
    // Set once the folder window changed the quote: the quote list reads it again.
    bool bAggiornaPreventivo = false;
    const QString sPathPdfFile = QStringLiteral("FrmLayOutRep_PathSavePdf");

    QString sIdPreventivo;
    QString sDescPreventivo;

    // Layout choice.
    QSplitter *SPL_Layout;
    QFrame *PAN_Layouts;
    TVEKGrid *DG_Layouts;
    TLayoutSampleBox *IMG_Layout;
    QPushButton *PB_Select_Layout;
    QPushButton *PB_Gestione_FolderPrev;
    QPushButton *PB_SaveJPG;
    // Document.
    QFrame *PAN_Preview;
    QFrame *PAN_Status_Report;
    QToolButton *PB_GoFirst;
    QToolButton *PB_GoPrev;
    QLabel *SF_NuPages;
    QToolButton *PB_GoNext;
    QToolButton *PB_GoLast;
    QComboBox *CB_Zoom;
    QPushButton *PB_CreaPDF;
    QFrame *PAN_Client;
    QPointer<TVEKViewReport> VR_Preview; // made anew for each composition
    // Waiting panel.
    QFrame *PAN_Wait;
    QLabel *SF_Caption;

    DataSet &LayoutList() { return DST_GRID_Layouts; }
    // The data of the last composition; none before the first or after a failed one.
    const std::optional<quotes::QuoteDocumentSets> &DocumentSets() const { return m_sets; }

signals:
    // Each text the waiting panel shows, as it shows it.
    void waitCaptionShown(const QString &caption);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildChoicePage();
    void buildPreview();
    void buildWaitPanel();

    void LoadLayouts();
    void DG_LayoutsRowChanged();
    void PB_Select_LayoutClick();
    void PB_Gestione_FolderPrevClick();
    void PB_SaveJPGClick();
    void PB_CreaPDFClick();
    void PB_GoFirstClick();
    void PB_GoPrevClick();
    void PB_GoNextClick();
    void PB_GoLastClick();
    void CB_ZoomChange(int index);

    bool GatherDocument(const QString &layoutCode);
    void PreviewReportLayout(const QString &layoutCode, const QString &reportName);
    void DiscardViewer();
    void ShowWait(const QString &caption);
    void SetWorking(bool working);
    void SetCounter(int page);
    void Pause(int milliseconds);

    Session &m_session;
    DataSet DST_GRID_Layouts;
    std::optional<quotes::QuoteDocumentSets> m_sets;
    bool m_shownOnce = false;
    bool m_previewSized = false;
};

} // namespace qv
