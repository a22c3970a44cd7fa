#pragma once

// The quote's folder window: chooses the root of all quote folders, creates the quote's
// folder, writes the composed document there as a PDF, stores the names in the quote and
// blocks it, stores the web address of the published PDF and puts a mail link to it on the
// clipboard. Its panels are stacked from the top and it takes the size of the visible ones.

#include "QuoteChild.h"
#include "QuoteFolderWindow.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;

namespace qv {

class Session;
class TVEKLabelEdit;

class TFOLDER_PREVENTIVO : public QDialog
{
    Q_OBJECT
public:
    TFOLDER_PREVENTIVO(Session &session, QuoteFolderContext context, QWidget *parent = nullptr);

    // Takes the quote, arranges the panels and sets the caption; the caller shows the window
    // (modally in the program).
    void Start(bool bFromGestione, const QuoteChildRequest &quote);
    // A web address was stored here: the quote list reads the quote again.
    bool Changes() const { return bChanges; }
    QString NomeFolder() const { return sNomeFolder; }

    QFrame *PAN_SelectFolder = nullptr;
    QPushButton *PB_Imposta_Path_Preventivi = nullptr;
    QFrame *PAN_PercorsoFolder = nullptr;
    QLabel *SF_Path_Preventivi = nullptr;
    QFrame *PAN_ExportPrev = nullptr;
    QPushButton *PB_ExportPrev = nullptr;
    QFrame *PAN_OperazioniFolder = nullptr;
    QPushButton *PB_OpenFolderPrev = nullptr;
    QPushButton *PB_SalvaUrlFilePDF = nullptr;
    QFrame *PAN_PrepareLinkForMail = nullptr;
    QPushButton *PB_PrepareLink = nullptr;
    QLabel *WEB_LinkFile = nullptr; // the link as the mail will show it
    QFrame *PAN_NomeFolder = nullptr;
    TVEKLabelEdit *EF_NumPreventivo = nullptr;
    QSpinBox *UD_CifreNuPrev = nullptr;
    TVEKLabelEdit *EF_DescCliente = nullptr;
    TVEKLabelEdit *EF_DescOggetto = nullptr;
    QLabel *SF_NomeFolder = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

private:
    void BuildPanels();
    void ArrangeFromList();
    // The panels of the layout window's flow, after the root is known or changed.
    void ArrangeForRoot();
    void ShowPanels(std::initializer_list<QFrame *> visible);
    void ShowRoot();
    void FitToPanels();

    void PB_Imposta_Path_PreventiviClick();
    void PB_ExportPrevClick();
    void PB_OpenFolderPrevClick();
    void PB_SalvaUrlFilePDFClick();
    void PB_PrepareLinkClick();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();

    void OpenFolderNamePanel();
    void UD_CifreNuPrevChange();
    void RefreshFolderPreview();
    void WritePdf();
    bool BloccaPreventivo();
    // Stores value in the quote's column field, in one transaction; false after showing
    // sentence with code and the reason.
    bool StoreQuoteValue(const QString &field,
                         const QString &value,
                         const QString &sentence,
                         const QString &code);
    QString CurrentPdfName() const;
    QString CurrentPdfPath() const;
    void ShowMailLink();

    Session &m_session;
    QuoteFolderContext m_context;
    QString m_userSettings;
    QString m_root; // the quotes root, with its trailing separator when set here

    QString sIdPreventivo;
    QString sTxNuPreventivo;
    QString sNuPreventivo;
    QString sNuAnnoPrev;
    QString sDescCliente;
    QString sDescOggetto;
    QString sNomeFolder;
    QString sNomeFilePDF;
    QString sURLFilePDF;
    int iNuRevisione = 1;
    bool bPrevBloccato = false;
    bool bFromGestionePrev = false;
    bool bChanges = false;
};

} // namespace qv
