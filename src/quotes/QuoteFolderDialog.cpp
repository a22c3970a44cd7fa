#include "QuoteFolderDialog.h"

#include "QuoteCalls.h"
#include "QuoteFolderNames.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include <DbError.h>
#include <DebugLog.h>
#include <DesktopServices.h>
#include <EditableResult.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <Style.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace quotefolder;

namespace {

// Used as the class name in the debug log entries of the lock call.
const QString className = QStringLiteral("TFOLDER_PREVENTIVO");
// The operator's preferred count of digits for the number in folder names. It is kept in the user
// settings file.
const QString keyDigits = QStringLiteral("FrmFolderPrev_NuDigits");
const QString noRootText = QStringLiteral("Impostare un percorso.");
// Shown when the stored folder name is not a plain name or resolves outside the root.
const QString vanishedText =
    QStringLiteral("Il percorso della cartella del preventivo non è più valido, reimpostarlo.");
const QString noRootFirstText =
    QStringLiteral("Impostare prima il percorso della cartella di tutti i preventivi");
// The address column's size.
constexpr int maxUrlLength = 2000;
// Every panel gets this fixed width, so the dialog's width does not change when panels are shown
// or hidden.
constexpr int panelWidth = 520;

// A framed panel. Its object name comes from NamedControl.
QFrame *makePanel(const QString &name, QWidget *parent)
{
    auto *panel = NamedControl<QFrame>(name, parent);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

// A named button with a common minimum height.
QPushButton *makeButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = NamedControl<QPushButton>(name, text, parent);
    button->setMinimumHeight(30);
    return button;
}

// Only an address a mail reader opens as a web page is kept: one http(s) address with a
// host, nothing else pasted along with it.
bool isWebAddress(const QString &text)
{
    // The length cap keeps every stored address within maxUrlLength characters. Empty or overlong
    // text is refused before any parsing.
    if (text.isEmpty() || text.size() > maxUrlLength)
        return false;
    // Strict parsing rejects text with characters not allowed in a URL, such as spaces.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Text of the notice shown after a successful lock. fixedExpiry chooses between two wordings; both
// give the number of days, for example 30 gives "30 giorni a partire da oggi".
QString lockedNotice(bool fixedExpiry, int days, const QDate &expiry)
{
    QString text = QStringLiteral("Il preventivo esportato è stato bloccato.\n\n");
    if (fixedExpiry)
        text += QStringLiteral("Data di scadenza attualmente impostata: ") + QString::number(days) +
                QStringLiteral(" giorni a partire da oggi.");
    else
        text += QStringLiteral("La data di scadenza del preventivo è stata impostata a ") +
                QString::number(days) + QStringLiteral(" giorni a partire da oggi.");
    // Without a date from the server none is made up.
    if (expiry.isValid())
        text += QStringLiteral("\n\nNuova data scadenza ") + DateText(expiry) + u'.';
    return text;
}

} // namespace

// The context is moved in and keeps the exporter and the lock callback used later. No quote data
// exists until Start.
TFOLDER_PREVENTIVO::TFOLDER_PREVENTIVO(Session &session,
                                       QuoteFolderContext context,
                                       QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("FOLDER_PREVENTIVO"));
    setWindowTitle(QStringLiteral("Gestione cartelle preventivi"));
    setModal(true);
    // The root is read again here: another window may have changed it since logon.
    m_userSettings = Shell().userSettingsFile;
    // With no user settings file, the shell's root is used as it is. Otherwise the file's value is
    // used, with the shell's root as the fallback.
    m_root = m_userSettings.isEmpty() ? Shell().quotesRootFolder
                                      : IniReadString(SettingsSection,
                                                      SettingsKey::General_PrevsPath,
                                                      Shell().quotesRootFolder,
                                                      m_userSettings);
    BuildPanels();
}

// All six panels are created here once. Which of them show is decided later by ShowPanels.
void TFOLDER_PREVENTIVO::BuildPanels()
{
    PAN_SelectFolder = makePanel(QStringLiteral("PAN_SelectFolder"), this);
    PB_Imposta_Path_Preventivi =
        makeButton(QStringLiteral("PB_Imposta_Path_Preventivi"),
                   QStringLiteral("Imposta percorso cartella principale preventivi"),
                   PAN_SelectFolder);
    (new QVBoxLayout(PAN_SelectFolder))->addWidget(PB_Imposta_Path_Preventivi);

    PAN_PercorsoFolder = makePanel(QStringLiteral("PAN_PercorsoFolder"), this);
    SF_Path_Preventivi =
        NamedControl<QLabel>(QStringLiteral("SF_Path_Preventivi"), PAN_PercorsoFolder);
    SF_Path_Preventivi->setWordWrap(true);
    SF_Path_Preventivi->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SF_Path_Preventivi->setFont(TahomaFont(9, true));
    (new QVBoxLayout(PAN_PercorsoFolder))->addWidget(SF_Path_Preventivi);

    PAN_ExportPrev = makePanel(QStringLiteral("PAN_ExportPrev"), this);
    PB_ExportPrev =
        makeButton(QStringLiteral("PB_ExportPrev"),
                   QStringLiteral("Esporta PDF del preventivo (crea anche la cartella)"),
                   PAN_ExportPrev);
    (new QVBoxLayout(PAN_ExportPrev))->addWidget(PB_ExportPrev);

    PAN_OperazioniFolder = makePanel(QStringLiteral("PAN_OperazioniFolder"), this);
    PB_OpenFolderPrev = makeButton(QStringLiteral("PB_OpenFolderPrev"),
                                   QStringLiteral("Apri cartella del preventivo "),
                                   PAN_OperazioniFolder);
    PB_SalvaUrlFilePDF = makeButton(QStringLiteral("PB_SalvaUrlFilePDF"),
                                    QStringLiteral("Memorizza il link al file del preventivo"),
                                    PAN_OperazioniFolder);
    auto *operations = new QVBoxLayout(PAN_OperazioniFolder);
    operations->addWidget(PB_OpenFolderPrev);
    operations->addWidget(PB_SalvaUrlFilePDF);

    PAN_PrepareLinkForMail = makePanel(QStringLiteral("PAN_PrepareLinkForMail"), this);
    PB_PrepareLink =
        makeButton(QStringLiteral("PB_PrepareLink"),
                   QStringLiteral("Copia negli appunti il link per la mail al cliente"),
                   PAN_PrepareLinkForMail);
    // Rich text with external links opens the address in the browser when clicked; the same HTML
    // is copied by PB_PrepareLinkClick.
    WEB_LinkFile = NamedControl<QLabel>(QStringLiteral("WEB_LinkFile"), PAN_PrepareLinkForMail);
    WEB_LinkFile->setTextFormat(Qt::RichText);
    WEB_LinkFile->setTextInteractionFlags(Qt::TextBrowserInteraction);
    WEB_LinkFile->setOpenExternalLinks(true);
    WEB_LinkFile->setWordWrap(true);
    auto *mail = new QVBoxLayout(PAN_PrepareLinkForMail);
    mail->addWidget(PB_PrepareLink);
    mail->addWidget(WEB_LinkFile);

    PAN_NomeFolder = makePanel(QStringLiteral("PAN_NomeFolder"), this);
    EF_NumPreventivo = MakeLabelEdit(
        QStringLiteral("EF_NumPreventivo"), QStringLiteral("N° preventivo"), 30, PAN_NomeFolder);
    // The number is derived from the quote number and the digits spin box, so it cannot be typed
    // into or focused.
    EF_NumPreventivo->Edit()->SetReadOnly(true);
    EF_NumPreventivo->Edit()->setFocusPolicy(Qt::NoFocus);
    UD_CifreNuPrev = NamedControl<QSpinBox>(QStringLiteral("UD_CifreNuPrev"), PAN_NomeFolder);
    // This range is narrowed by OpenFolderNamePanel to the length of the quote's number.
    UD_CifreNuPrev->setRange(MinDigits, MaxDigits);
    UD_CifreNuPrev->setSuffix(QStringLiteral(" cifre"));
    UD_CifreNuPrev->setToolTip(QStringLiteral("Cifre del numero nel nome della cartella"));
    EF_DescCliente = MakeLabelEdit(
        QStringLiteral("EF_DescCliente"), QStringLiteral("Cliente"), 100, PAN_NomeFolder);
    EF_DescOggetto = MakeLabelEdit(
        QStringLiteral("EF_DescOggetto"), QStringLiteral("Oggetto"), 200, PAN_NomeFolder);
    const int captionWidth = 100;
    for (TVEKLabelEdit *e : {EF_NumPreventivo, EF_DescCliente, EF_DescOggetto})
        e->SetCaptionWidth(captionWidth);
    EF_NumPreventivo->setFixedWidth(captionWidth + 150);
    SF_NomeFolder = NamedControl<QLabel>(QStringLiteral("SF_NomeFolder"), PAN_NomeFolder);
    SF_NomeFolder->setWordWrap(true);
    SF_NomeFolder->setFrameShape(QFrame::StyledPanel);
    SF_NomeFolder->setMinimumHeight(44);
    SF_NomeFolder->setFont(TahomaFont(9, true));
    PB_Ok_Input = makeButton(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), PAN_NomeFolder);
    PB_Annulla_Input =
        makeButton(QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), PAN_NomeFolder);
    for (QPushButton *b : {PB_Ok_Input, PB_Annulla_Input})
        b->setMinimumWidth(90);
    auto *caption =
        new QLabel(QStringLiteral("Nome della cartella del preventivo"), PAN_NomeFolder);
    caption->setFont(TahomaFont(9, true));
    auto *number = new QHBoxLayout;
    number->addWidget(EF_NumPreventivo);
    number->addWidget(UD_CifreNuPrev);
    number->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    auto *input = new QVBoxLayout(PAN_NomeFolder);
    input->addWidget(caption);
    input->addLayout(number);
    input->addWidget(EF_DescCliente);
    input->addWidget(EF_DescOggetto);
    input->addWidget(SF_NomeFolder);
    input->addLayout(buttons);

    auto *stack = new QVBoxLayout(this);
    // A fixed-size constraint makes the dialog take the size of the visible panels; hidden panels
    // take no room.
    stack->setSizeConstraint(QLayout::SetFixedSize);
    stack->setSpacing(4);
    for (QFrame *panel : {PAN_SelectFolder,
                          PAN_PercorsoFolder,
                          PAN_ExportPrev,
                          PAN_OperazioniFolder,
                          PAN_PrepareLinkForMail,
                          PAN_NomeFolder}) {
        panel->setFixedWidth(panelWidth);
        stack->addWidget(panel);
    }

    connect(PB_Imposta_Path_Preventivi, &QPushButton::clicked, this, [this] {
        PB_Imposta_Path_PreventiviClick();
    });
    connect(PB_ExportPrev, &QPushButton::clicked, this, [this] { PB_ExportPrevClick(); });
    connect(PB_OpenFolderPrev, &QPushButton::clicked, this, [this] { PB_OpenFolderPrevClick(); });
    connect(PB_SalvaUrlFilePDF, &QPushButton::clicked, this, [this] { PB_SalvaUrlFilePDFClick(); });
    connect(PB_PrepareLink, &QPushButton::clicked, this, [this] { PB_PrepareLinkClick(); });
    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { PB_Annulla_InputClick(); });
    // valueChanged also fires on setValue from code, which is why OpenFolderNamePanel blocks this
    // spin box's signals.
    connect(UD_CifreNuPrev, &QSpinBox::valueChanged, this, [this] { UD_CifreNuPrevChange(); });
    // Each edit of the customer or subject text rebuilds the folder name preview.
    EF_DescCliente->OnChange = [this] {
        RefreshFolderPreview();
    };
    EF_DescOggetto->OnChange = [this] {
        RefreshFolderPreview();
    };
}

// Must run before the dialog is shown. The number and year are trimmed because they go into folder
// and file names. bChanges starts false and becomes true only when a web link is stored.
void TFOLDER_PREVENTIVO::Start(bool bFromGestione, const QuoteChildRequest &quote)
{
    bFromGestionePrev = bFromGestione;
    sIdPreventivo = quote.idPreventivo;
    sTxNuPreventivo = quote.txNuPreventivo;
    sNuPreventivo = quote.nuPreventivo.trimmed();
    sNuAnnoPrev = quote.nuAnnoPreventivo.trimmed();
    sDescCliente = quote.txDenominazione;
    sDescOggetto = quote.txDescOggetto;
    sNomeFolder = quote.txNomeFolder;
    sNomeFilePDF = quote.txNomeFilePDF;
    sURLFilePDF = quote.txURLFilePDF;
    iNuRevisione = quote.nuRevisione;
    bPrevBloccato = quote.flBloccato;
    bChanges = false;
    if (bFromGestionePrev)
        ArrangeFromList();
    else
        ArrangeForRoot();
    // The title is set after the panels are arranged, with the subject in quotes.
    setWindowTitle(QStringLiteral("Gestione cartella del preventivo n° ") + sTxNuPreventivo +
                   QStringLiteral(" : \"") + sDescOggetto + u'"');
}

// ---- Panels ---------------------------------------------------------------------------------

void TFOLDER_PREVENTIVO::ShowPanels(std::initializer_list<QFrame *> visible)
{
    // A nullptr entry in the list matches no panel. Callers pass nullptr to keep an optional panel
    // hidden.
    for (QFrame *panel : {PAN_SelectFolder,
                          PAN_PercorsoFolder,
                          PAN_ExportPrev,
                          PAN_OperazioniFolder,
                          PAN_PrepareLinkForMail,
                          PAN_NomeFolder})
        panel->setVisible(std::find(visible.begin(), visible.end(), panel) != visible.end());
    // The link text is rebuilt whenever a link exists, so it follows the current PDF name.
    if (!sURLFilePDF.isEmpty())
        ShowMailLink();
    FitToPanels();
}

void TFOLDER_PREVENTIVO::FitToPanels()
{
    // Invalidating and then activating the layout recomputes the fixed size at once, after the
    // panels' visibility has changed.
    layout()->invalidate();
    layout()->activate();
}

void TFOLDER_PREVENTIVO::ShowRoot()
{
    SF_Path_Preventivi->setText(m_root.isEmpty() ? noRootText : m_root);
}

// Opened from the quote list: only the folder operations and, when a link is stored, the mail
// panel show; choosing the root and exporting are hidden.
void TFOLDER_PREVENTIVO::ArrangeFromList()
{
    ShowRoot();
    QFrame *mail = sURLFilePDF.isEmpty() ? nullptr : PAN_PrepareLinkForMail;
    ShowPanels({PAN_OperazioniFolder, mail});
}

// Without a root, only choosing it and its path show, plus the mail panel. With a root, export
// shows, and the folder operations show only once a folder name is stored.
void TFOLDER_PREVENTIVO::ArrangeForRoot()
{
    ShowRoot();
    QFrame *mail = sURLFilePDF.isEmpty() ? nullptr : PAN_PrepareLinkForMail;
    if (m_root.isEmpty()) {
        ShowPanels({PAN_SelectFolder, PAN_PercorsoFolder, mail});
        return;
    }
    QFrame *operations = sNomeFolder.isEmpty() ? nullptr : PAN_OperazioniFolder;
    ShowPanels({PAN_SelectFolder, PAN_PercorsoFolder, PAN_ExportPrev, operations, mail});
}

void TFOLDER_PREVENTIVO::PB_Imposta_Path_PreventiviClick()
{
    const QString chosen = AskExistingFolder(this,
                                             QStringLiteral("Seleziona percorso della cartella "
                                                            "dei preventivi"),
                                             m_root,
                                             QStringLiteral("Seleziona"));
    // A cancelled choice returns an empty string and leaves the root as it was.
    if (chosen.isEmpty())
        return;
    m_root = WithTrailingSeparator(QDir::toNativeSeparators(chosen));
    // The shell's copy is updated before the file is written, so it holds the new root even when
    // writing the settings file fails. That failure is only reported.
    Shell().quotesRootFolder = m_root;
    QString error;
    if (!m_userSettings.isEmpty() &&
        !IniWriteString(
            SettingsSection, SettingsKey::General_PrevsPath, m_root, m_userSettings, &error))
        ShowErrorMessage(error);
    ArrangeForRoot();
}

// ---- Exporting ------------------------------------------------------------------------------

void TFOLDER_PREVENTIVO::PB_ExportPrevClick()
{
    // The checks run in a fixed order: locked, then root, then confirmation. The question is asked
    // only when the export can proceed.
    if (bPrevBloccato) {
        ShowErrorMessage(QStringLiteral("Il preventivo è bloccato, non è possibile esportarlo."));
        return;
    }
    if (m_root.isEmpty()) {
        ShowErrorMessage(noRootFirstText);
        return;
    }
    // Without an exporter in the context the click does nothing and asks nothing.
    if (!m_context.exportPdf || !AskYesNo(QStringLiteral("Confermi esportazione del preventivo ?")))
        return;
    // A stored name that is no plain folder name is treated like a vanished folder: it is
    // never followed outside the root.
    if (!sNomeFolder.isEmpty() &&
        (!IsValidName(sNomeFolder) || !IsInsideRoot(m_root, FolderPath(m_root, sNomeFolder)))) {
        ShowErrorMessage(vanishedText);
        sNomeFolder.clear();
    }
    // A quote without a folder goes through the naming panel first; its Ok creates the folder and
    // then writes the PDF.
    if (sNomeFolder.isEmpty())
        OpenFolderNamePanel();
    else
        WritePdf();
}

void TFOLDER_PREVENTIVO::OpenFolderNamePanel()
{
    // Example: with a saved setting of 3 and a quote number "12345", the number is longer than the
    // setting. The value returned by DigitsFor is then written back as the new setting.
    const int setting = IniReadInt(m_userSettings, keyDigits, DefaultDigits);
    const int digits = DigitsFor(sNuPreventivo, setting);
    if (sNuPreventivo.size() > setting && !m_userSettings.isEmpty())
        IniWriteString(SettingsSection, keyDigits, QString::number(digits), m_userSettings);
    {
        // Without the blocker, setRange and setValue would run UD_CifreNuPrevChange while the
        // fields still hold the previous quote. The number and preview are set explicitly below
        // instead.
        const QSignalBlocker blocker(UD_CifreNuPrev);
        // The minimum becomes the number's length, kept within MinDigits..MaxDigits, so the spin
        // box cannot offer fewer digits than the number has.
        UD_CifreNuPrev->setRange(qBound(MinDigits, int(sNuPreventivo.size()), MaxDigits),
                                 MaxDigits);
        UD_CifreNuPrev->setValue(digits);
    }
    EF_NumPreventivo->SetText(NumberPart(sNuPreventivo, digits, sNuAnnoPrev));
    EF_DescCliente->SetText(sDescCliente);
    EF_DescOggetto->SetText(sDescOggetto);
    RefreshFolderPreview();
    ShowPanels({PAN_NomeFolder});
    // The subject is focused because it is the part the operator most likely edits in the name.
    FocusControl(EF_DescOggetto->Edit());
}

void TFOLDER_PREVENTIVO::UD_CifreNuPrevChange()
{
    // The number shown and the preview both follow the new count of digits.
    EF_NumPreventivo->SetText(NumberPart(sNuPreventivo, UD_CifreNuPrev->value(), sNuAnnoPrev));
    RefreshFolderPreview();
}

void TFOLDER_PREVENTIVO::RefreshFolderPreview()
{
    // Built with the same FolderName call and arguments as PB_Ok_InputClick, so the preview
    // matches the folder that gets created.
    SF_NomeFolder->setText(FolderName(sNuPreventivo,
                                      UD_CifreNuPrev->value(),
                                      sNuAnnoPrev,
                                      EF_DescCliente->Text().trimmed(),
                                      EF_DescOggetto->Text().trimmed()));
}

void TFOLDER_PREVENTIVO::PB_Ok_InputClick()
{
    // The digit count is saved before the folder is created, so it is kept even when creation
    // fails.
    const int digits = UD_CifreNuPrev->value();
    if (!m_userSettings.isEmpty())
        IniWriteString(SettingsSection, keyDigits, QString::number(digits), m_userSettings);
    const QString name = FolderName(sNuPreventivo,
                                    digits,
                                    sNuAnnoPrev,
                                    EF_DescCliente->Text().trimmed(),
                                    EF_DescOggetto->Text().trimmed());
    // On failure the naming panel stays open, so the descriptions can be edited and Ok pressed
    // again.
    if (!CreateQuoteFolder(m_root, name)) {
        ShowErrorMessage(QStringLiteral(
            "Rimuovi eventuali caratteri speciali dalle descrizioni del cliente e dell'oggetto."));
        return;
    }
    // The folder stays made when the quote refuses its name; the next export finds it again.
    if (!StoreQuoteValue(QStringLiteral("txNomeFolder"),
                         name,
                         QStringLiteral("Errore memorizzazione nome cartella preventivo"),
                         QStringLiteral("Y01"))) {
        ArrangeForRoot();
        return;
    }
    // sNomeFolder is set before WritePdf, which builds the PDF's path from it.
    sNomeFolder = name;
    ArrangeForRoot();
    WritePdf();
}

void TFOLDER_PREVENTIVO::PB_Annulla_InputClick()
{
    ArrangeForRoot();
}

// Uses the stored PDF name when it is a valid plain name; otherwise derives the name from the
// folder. The result is empty when there is no folder.
QString TFOLDER_PREVENTIVO::CurrentPdfName() const
{
    // The stored name is only followed while it stays a plain file name in the folder.
    if (IsValidName(sNomeFilePDF))
        return sNomeFilePDF;
    if (sNomeFolder.isEmpty())
        return QString();
    return PdfName(sNomeFolder, sNuPreventivo, sNuAnnoPrev, iNuRevisione);
}

QString TFOLDER_PREVENTIVO::CurrentPdfPath() const
{
    // The path is built by PdfPath from the root, the folder name and CurrentPdfName.
    return PdfPath(m_root, sNomeFolder, CurrentPdfName());
}

void TFOLDER_PREVENTIVO::WritePdf()
{
    Progress::Show(QStringLiteral("Esportazione in corso..."), this, 100);
    // The name is rebuilt from the folder, number, year and current revision rather than taken
    // from the stored name.
    const QString pdfName = PdfName(sNomeFolder, sNuPreventivo, sNuAnnoPrev, iNuRevisione);
    const QString pdfPath = PdfPath(m_root, sNomeFolder, pdfName);
    QString reason;
    // An older PDF of the same name may lie there: only an export that says it wrote the file
    // counts, never the file's mere presence.
    const bool exported = m_context.exportPdf(pdfPath, &reason) && QFileInfo(pdfPath).isFile();
    if (!exported) {
        Progress::Hide();
        QString text = QStringLiteral("Errore esportazione preventivo");
        if (!reason.trimmed().isEmpty())
            text += QStringLiteral("\n\n(") + reason.trimmed() + u')';
        ShowErrorMessage(text);
        return;
    }
    // The PDF name is stored before locking. If storing fails, the file stays written but the
    // quote is neither locked nor opened.
    if (!StoreQuoteValue(QStringLiteral("txNomeFilePDF"),
                         pdfName,
                         QStringLiteral("Errore memorizzazione nome file PDF"),
                         QStringLiteral("Y02")))
        return;
    sNomeFilePDF = pdfName;
    // A lock that fails on the database stops here, before the folder is opened.
    if (!BloccaPreventivo())
        return;
    // Opens the folder at the new file. The panels are then rearranged, so the folder operations
    // appear now that a folder name is set.
    PB_OpenFolderPrevClick();
    ArrangeForRoot();
}

// Calls the BloccaPreventivo procedure with the quote id and the operator. It returns false only
// on a database error.
bool TFOLDER_PREVENTIVO::BloccaPreventivo()
{
    Progress::Show(QStringLiteral("Blocco preventivo in corso..."), this, 100);
    const ProcCall call(QStringLiteral("BloccaPreventivo"),
                        {ProcArg::id(sIdPreventivo), ProcArg::text(Shell().operatorName)});
    DataSet answer;
    try {
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("BloccaPreventivo"), call.execText());
        answer = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("BloccaPreventivo"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore blocco preventivo"), QStringLiteral("Y04"), e);
        return false;
    }
    Progress::Hide();
    // Empty answers and any status other than GIA_BLOCCATO or OK_BLOCCO count as success but leave
    // bPrevBloccato unchanged.
    if (answer.rowCount() == 0)
        return true;
    const QString outcome = answer.value(0, QStringLiteral("StatoOp")).toString();
    // An already locked quote is marked locked locally without any notice or callback.
    if (outcome == u"GIA_BLOCCATO")
        bPrevBloccato = true;
    if (outcome != u"OK_BLOCCO")
        return true;
    bPrevBloccato = true;
    // A null date becomes an invalid QDate, which makes lockedNotice leave out the date line.
    const QVariant expiry = answer.value(0, QStringLiteral("dtScadenza"));
    ShowInfoMessage(lockedNotice(answer.value(0, QStringLiteral("flScadenzaFissa")).toInt() != 0,
                                 answer.value(0, QStringLiteral("nuGGScadDalBlocco")).toInt(),
                                 expiry.isNull() ? QDate() : expiry.toDateTime().date()));
    // The callback is optional; when set, it runs only after a new lock.
    if (m_context.quoteBlocked)
        m_context.quoteBlocked();
    return true;
}

// Loads the quote's row through quoteRowCall, sets one field, posts it and commits. Every DbError,
// including the refusal thrown for a missing row, is shown with the given sentence and code, and
// the result is false.
bool TFOLDER_PREVENTIVO::StoreQuoteValue(const QString &field,
                                         const QString &value,
                                         const QString &sentence,
                                         const QString &code)
{
    try {
        ScopedTransaction transaction(m_session);
        EditableResult row =
            EditableResult::fromProcedure(m_session, quotes::quoteRowCall(sIdPreventivo));
        if (row.rows().rowCount() == 0)
            throw DbError(DbError::Kind::Refused, QStringLiteral("Il preventivo non esiste più."));
        row.rows().setValue(0, field, value);
        // commit is reached only after post returns without throwing.
        row.post();
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        ShowDbError(sentence, code, e);
        return false;
    }
}

// ---- Folder operations and the web link -----------------------------------------------------

void TFOLDER_PREVENTIVO::PB_OpenFolderPrevClick()
{
    if (m_root.isEmpty()) {
        ShowErrorMessage(noRootFirstText);
        return;
    }
    // Runs the same name and root checks as an export, but leaves sNomeFolder untouched.
    if (sNomeFolder.isEmpty() || !IsValidName(sNomeFolder) ||
        !IsInsideRoot(m_root, FolderPath(m_root, sNomeFolder))) {
        ShowErrorMessage(vanishedText);
        return;
    }
    // Without its PDF the folder itself opens.
    ShowFileInFolder(CurrentPdfPath());
}

void TFOLDER_PREVENTIVO::PB_SalvaUrlFilePDFClick()
{
    // Trimmed first, so leading or trailing spaces and line breaks copied along with an address do
    // not reject it, and the stored address is the trimmed text.
    const QString text = QApplication::clipboard()->text().trimmed();
    if (!isWebAddress(text)) {
        ShowErrorMessage(QStringLiteral("Non è presente un link web valido negli appunti.\n\n"
                                        "Ripetere l'operazione."));
        return;
    }
    if (!StoreQuoteValue(QStringLiteral("txURLFilePDF"),
                         text,
                         QStringLiteral("Errore memorizzazione link web al PDF"),
                         QStringLiteral("Y03")))
        return;
    // The local copy changes only after the database has accepted the address.
    sURLFilePDF = text;
    bChanges = true;
    ShowInfoMessage(QStringLiteral("Memorizzazione effettuata."));
    // The mail panel is shown directly rather than through ShowPanels, so the other panels keep
    // their state.
    PAN_PrepareLinkForMail->show();
    ShowMailLink();
    FitToPanels();
}

void TFOLDER_PREVENTIVO::ShowMailLink()
{
    // The link reads as the PDF's name when one is known; otherwise it reads as the address.
    const QString name = CurrentPdfName().isEmpty() ? sURLFilePDF : CurrentPdfName();
    // Both parts are HTML-escaped, so a quote mark or an ampersand cannot break the anchor; for
    // example, "a&b.pdf" becomes "a&amp;b.pdf".
    WEB_LinkFile->setText(QStringLiteral("<a href=\"") + sURLFilePDF.toHtmlEscaped() +
                          QStringLiteral("\">") + name.toHtmlEscaped() + QStringLiteral("</a>"));
}

void TFOLDER_PREVENTIVO::PB_PrepareLinkClick()
{
    if (sURLFilePDF.isEmpty())
        return;
    // Rebuilding the link first makes the copied HTML match the current PDF name.
    ShowMailLink();
    // Mail programs paste the HTML as the PDF's name linked to its address; plain-text
    // mail gets the address itself.
    auto *data = new QMimeData;
    data->setHtml(WEB_LinkFile->text());
    data->setText(sURLFilePDF);
    // QClipboard takes ownership of the QMimeData object.
    QApplication::clipboard()->setMimeData(data);
    ShowInfoMessage(QStringLiteral("Puoi incollare il link al preventivo nella mail al cliente."));
}

} // namespace qv
