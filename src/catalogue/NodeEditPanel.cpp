/*
 * Edits one node of a product description: a sheet, a paragraph, a subparagraph, a text, an image,
 * a table, a web link, or the item lists of a sheet or a table. StartNew or StartChange looks the
 * kind up in the kinds table, loads the node's rows through the DatiNodo procedure into DST_Nodo
 * (and, for images, the picture and preview rows), then fills and shows one page of the PC_Nodo
 * stack. Item kinds load every item under the parent into a grid, and web links run a modal dialog
 * instead of a page. "Ok" writes the controls into copies of the loaded rows and posts them in one
 * transaction, then places a new node and stamps the product, emitting Saved or Cancelled.
 * xTipoOp, xTipoNodeProcessing, sLastId and m_placement carry the open operation from its Start
 * call to the save, so a save needs a Start before it.
 */
#include "NodeEditPanel.h"

#include "LinkDialog.h"
#include "PictureView.h"
#include "RichTextEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <DesktopServices.h>
#include <Messages.h>
#include <ProcCall.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// Tag under which DebugLogStatement and DebugLogTiming record the DatiNodo call.
const QString className = QStringLiteral("TDETTAGLI_PRODOTTO");
// Settings key handed to ChooseStoredPicture when an image is looked up with "Cerca".
const QString pathKey = QStringLiteral("FrmDettProd_PathImmagine");
// Key in the user settings file for the folder the "(A) Salva" dialog opens in; it is rewritten
// with the folder of each file chosen there.
const QString savePathKey = QStringLiteral("FrmDettProd_PathSaveImmagine");
// Data role on an item grid's column 0 cell holding the item's id, which SaveItems matches against
// the stored rows.
constexpr int IdRole = Qt::UserRole;
// Data role on the same column 0 cell holding the item's active flag; it is one above IdRole so
// the two values do not overwrite each other.
constexpr int ActiveRole = Qt::UserRole + 1;

using Kind = TCurrentNodeTipologia;

// The row of each kind: its key, parent, position and active columns, the panel titles and
// the sentences of a failed post.
struct KindInfo
{
    // The kind infoOf compares against; infoOf returns the first entry that matches.
    Kind kind;
    // Number passed to DatiNodo and SetOrdineNewNodo for this kind; OpenRows also loads picture
    // rows when it is 60, and EditLink uses 70 directly.
    int nuTipologia;
    // Column holding the node's own id; SaveNode and SaveItems write the new id into it, and
    // SaveItems matches grid rows on it.
    const char *key;
    // Column holding the parent's id, written from the placement for new nodes and from sLastId
    // for new items.
    const char *parent;
    // Column holding the order within the parent; StartItems sorts the items on it, and SaveItems
    // writes grid row index plus one into it.
    const char *position;
    // Column holding the active flag, stored as 1 or 0.
    const char *active;
    // Panel title for a new node placed at the end; item kinds repeat one title three times
    // because StartItems always shows titleChange.
    const char *titleNew;
    // Title used when the placement is between existing nodes (coGENInsertBetween).
    const char *titleBetween;
    // Title used when an existing node is changed.
    const char *titleChange;
    // Sentence and code shown when posting a new node fails; SaveItems shows them for items
    // appended after the stored ones were updated.
    const char *errorNew;
    const char *codeNew;
    // Sentence and code shown when posting a changed node fails, and for item lists when updating
    // or deleting the stored items fails.
    const char *errorChange;
    const char *codeChange;
};

// One entry per kind the panel edits; infoOf searches it in order, so the order only matters if a
// kind were listed twice.
const KindInfo kinds[] = {
    {Kind::cnScheda,
     10,
     "idSchedaProdotto",
     "idProdotto",
     "nuOrdineNelProdotto",
     "flSchedaProdottoAttiva",
     "Nuova scheda",
     "Inserisci scheda",
     "Modifica scheda",
     "Errore creazione nuova scheda",
     "G07",
     "Errore modifica scheda",
     "G08"},
    {Kind::cnVoceScheda,
     20,
     "idVoceScheda",
     "idSchedaProdotto",
     "nuOrdineVoceScheda",
     "flVoceSchedaAttiva",
     "Gestione voci della scheda",
     "Gestione voci della scheda",
     "Gestione voci della scheda",
     "Errore creazione nuova voce scheda",
     "G10",
     "Errore modifica voce scheda",
     "G09"},
    {Kind::cnComponente,
     30,
     "idCompProdotto",
     "idProdotto",
     "nuOrdineNelProdotto",
     "flCompProdottoAttivo",
     "Nuovo paragrafo",
     "Nuovo paragrafo",
     "Modifica paragrafo",
     "Errore creazione nuovo paragrafo",
     "G11",
     "Errore modifica paragrafo",
     "G12"},
    {Kind::cnParte,
     40,
     "idParteComp",
     "idCompProdotto",
     "nuOrdineParteComp",
     "flParteCompAttiva",
     "Aggiungi sottoparagrafo",
     "Inserisci sottoparagrafo",
     "Modifica parte",
     "Errore creazione nuovo sottoparagrafo",
     "G13",
     "Errore modifica sottoparagrafo",
     "G14"},
    {Kind::cnParteTesto,
     50,
     "idTxtParte",
     "idParteComp",
     "nuOrdineParte",
     "flTxtParteAttiva",
     "Nuovo testo",
     "Nuovo testo",
     "Modifica testo",
     "Errore creazione nuovo testo",
     "G15",
     "Errore modifica testo",
     "G16"},
    {Kind::cnParteImmagine,
     60,
     "idImgParte",
     "idParteComp",
     "nuOrdineParte",
     "flImgParteAttiva",
     "Nuova immagine",
     "Nuova immagine",
     "Modifica immagine",
     "Errore creazione nuova immagine",
     "G17",
     "Errore modifica immagine",
     "G18"},
    {Kind::cnParteLinkWeb,
     70,
     "idUrlParte",
     "idParteComp",
     "nuOrdineParte",
     "flUrlParteAttiva",
     "Nuovo link web",
     "Nuovo link web",
     "Modifica link web",
     "Errore creazione nuovo link web",
     "G05",
     "Errore modifica link web",
     "G06"},
    {Kind::cnParteTabella,
     80,
     "idTabParte",
     "idParteComp",
     "nuOrdineParte",
     "flTabParteAttiva",
     "Nuova intestazione tabella",
     "Nuova intestazione tabella",
     "Modifica intestazione tabella",
     "Errore creazione nuova intestazione tabella",
     "G19",
     "Errore modifica intestazione tabella",
     "G20"},
    {Kind::cnParteVoceTabella,
     90,
     "idTabVoce",
     "idTabParte",
     "nuOrdineVoceTab",
     "flVoceTabAttiva",
     "Gestione voci della tabella ",
     "Gestione voci della tabella ",
     "Gestione voci della tabella ",
     "Errore creazione nuova voce tabella",
     "G22",
     "Errore modifica voce tabella",
     "G21"},
};

// Linear search over the table; returns null for a kind not listed, and StartNew and StartChange
// stop on null, so the later calls that dereference it without a check run only for listed kinds.
const KindInfo *infoOf(Kind kind)
{
    for (const KindInfo &k : kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// Turns a column name from the Latin-1 table strings into a QString for DataSet calls.
QString col(const char *name)
{
    return QString::fromLatin1(name);
}

// A null QVariant carrying the string type, written where an empty field is to be stored as null
// rather than as an empty string.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Example: "" gives the typed null and "Note" gives "Note"; a text of only spaces is not empty and
// is written as it is.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? nullText() : QVariant(text);
}

// Same rule for picture bytes: no bytes give a null QVariant of byte-array type.
QVariant pictureValue(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

// Writes one picture column of the first row. A new image has no row yet, so row 0 is appended
// with its idImage set to the node id; an existing row only gets the field overwritten, and any
// further rows are left untouched.
void setPictureRow(EditableResult &rows,
                   const QString &id,
                   const QString &field,
                   const QByteArray &bytes)
{
    DataSet &set = rows.rows();
    if (set.rowCount() == 0) {
        set.appendRow();
        set.setValue(0, QStringLiteral("idImage"), id);
    }
    set.setValue(0, field, pictureValue(bytes));
}

// A failure of one step of a save: its sentence and code.
struct SaveStep
{
    // Sentence shown to the operator when the step fails.
    QString sentence;
    // Code shown beside the sentence by ShowDbError.
    QString code;
};

// Every failing save reports through here, so the message names the step that was running when the
// DbError was thrown.
void showStepError(const SaveStep &step, const DbError &e)
{
    ShowDbError(step.sentence, step.code, e);
}

// Step for SetOrdineNewNodo, which runs only after a new node has been posted.
SaveStep placingStep()
{
    return {QStringLiteral("Errore impostazione ordine nuovo inserimento"), QStringLiteral("G23")};
}

// Step for UpdateChangesProdotto, the last call of a node or item save before the commit.
SaveStep stampingStep()
{
    return {QStringLiteral("Errore aggiornamento modifica prodotto"), QStringLiteral("G26")};
}

// For item kinds the id passed is the parent's (see StartItems), so the answer holds every item
// under that sheet or table.
ProcCall nodeRowCall(const QString &id, int nuTipologia)
{
    return ProcCall(QStringLiteral("DatiNodo"), {ProcArg::id(id), ProcArg::integer(nuTipologia)});
}

// Four arguments for a node appended to its parent; a placement between nodes adds the reference
// id, order and sub-order, making seven.
ProcCall placeCall(const QString &id, int nuTipologia, const NewNodePlacement &placement)
{
    ProcCall call(QStringLiteral("SetOrdineNewNodo"),
                  {ProcArg::id(id),
                   ProcArg::id(placement.sIdParent),
                   ProcArg::integer(nuTipologia),
                   ProcArg::text(Shell().operatorName)});
    // Only in-between placements carry the reference node and the two order values.
    if (placement.bBetween)
        call << ProcArg::id(placement.sIdReference) << ProcArg::integer(placement.iOrder)
             << ProcArg::integer(placement.iSubOrder);
    return call;
}

// Records the operator's change on the product named by sIdProdotto, which SetProduct must have
// set.
ProcCall stampCall(const QString &idProdotto)
{
    return ProcCall(QStringLiteral("UpdateChangesProdotto"),
                    {ProcArg::id(idProdotto), ProcArg::text(Shell().operatorName)});
}

// Enter in a cell's editor ends the edit and hands the next cell to the grid, which moves
// on to it (or adds a row after the last one).
class ItemCellDelegate : public QStyledItemDelegate
{
public:
    // next is called after each Enter; buildItemsPage passes GridNextCell.
    ItemCellDelegate(QObject *parent, std::function<void()> next)
        : QStyledItemDelegate(parent)
        , m_next(std::move(next))
    {}

protected:
    // Filters the key presses of the cell editor it created.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Both the main Return key and the keypad Enter end the edit.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                auto *editor = qobject_cast<QWidget *>(object);
                // The typed text is committed before the editor closes, so the cell holds it when
                // the next cell opens.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // Queued on the panel (the delegate's parent), so the next cell is opened only
                // after the current key event and the closing of this editor have been handled.
                QMetaObject::invokeMethod(parent(), m_next, Qt::QueuedConnection);
                // The key is consumed, so the default handling of Enter does not also act on it.
                return true;
            }
        }
        // Every other key gets the standard delegate handling.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    std::function<void()> m_next;
};

// Rows are dragged to a new place whole; the grid's own move would carry single cells.
class ItemGrid : public QTableWidget
{
public:
    // move receives the source and target row indexes of a dropped row.
    ItemGrid(QWidget *parent, std::function<void(int, int)> move)
        : QTableWidget(parent)
        , m_move(std::move(move))
    {
        setDragEnabled(true);
        setAcceptDrops(true);
        // Internal moves only: rows cannot be dropped from another widget.
        setDragDropMode(QAbstractItemView::InternalMove);
        setDropIndicatorShown(true);
    }

protected:
    // The row being dragged is taken as the current row, and the target is the row under the drop
    // point.
    void dropEvent(QDropEvent *event) override
    {
        const int from = currentRow();
        int to = rowAt(event->position().toPoint().y());
        // A drop below the last row counts as a drop on the last one: with 3 rows, to becomes 2.
        if (to < 0)
            to = rowCount() - 1;
        // The drop is accepted but marked as ignored, so QTableWidget does not move cells itself;
        // only the callback rearranges rows.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        // Nothing moves when no row is current, the grid is empty or the row is dropped onto
        // itself.
        if (from >= 0 && to >= 0 && from != to)
            m_move(from, to);
    }

private:
    std::function<void(int, int)> m_move;
};

} // namespace

// The controls are built before the dialog callbacks are set; nothing in the constructor opens a
// dialog.
NodeEditPanel::NodeEditPanel(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Edit"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(460, 420);
    buildControls();
    // Each dialog the panel opens goes through one of these members; here they are set to the
    // picture file dialog, a save dialog limited to png, bmp and jpg, the color dialog and the
    // link dialog.
    ChoosePictureFile = [this](const QString &title, const QString &folder) {
        return OpenPictureFileDialog(this, title, folder);
    };
    ChooseSaveFile = [this](const QString &title, const QString &folder) {
        return QFileDialog::getSaveFileName(
            this, title, folder, QStringLiteral("Immagini (*.png *.bmp *.jpg)"));
    };
    ChooseColor = [this](const QColor &current) {
        return QColorDialog::getColor(current, this);
    };
    // The link dialog's Start result is returned unchanged; EditLink saves only when it is 1.
    RunLinkDialog = [](TDETTPROD_URL &dialog, const QString &url) {
        return dialog.Start(url);
    };
}

// ---- Controls ----------------------------------------------------------------------------

void NodeEditPanel::buildControls()
{
    // Title bar naming the operation; Open writes the kind's title into it.
    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    PAN_Desc_TipoOperazione->setStyleSheet(QStringLiteral(
        "color: white; background-color: #376EA1; padding: 4px; font-weight: bold;"));
    PAN_Desc_TipoOperazione->setFixedHeight(34);
    // One page per kind; Open selects a page by pointer, not by index.
    PC_Nodo = NamedControl<QStackedWidget>(QStringLiteral("PC_Nodo"), this);

    // Builds a caption-above edit on a page with a 200-character limit.
    auto edit = [](QWidget *page, const char *name, const QString &caption) {
        auto *e = NamedControl<TVEKLabelEdit>(QString::fromLatin1(name), page);
        e->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
        e->SetCaptionString(caption);
        e->Edit()->SetMaxLength(200);
        e->Edit()->SetAllowNothing(true);
        return e;
    };
    auto check = [](QWidget *page, const char *name, const char *caption) {
        return NamedControl<QCheckBox>(QString::fromLatin1(name), QString::fromUtf8(caption), page);
    };
    // Names and lays out the page added last to PC_Nodo, so each call must follow the addWidget of
    // its own page and the creation of its controls.
    auto page = [this](const char *name, std::initializer_list<QWidget *> controls) {
        QWidget *p = PC_Nodo->widget(PC_Nodo->count() - 1);
        p->setObjectName(QString::fromLatin1(name));
        auto *layout = new QVBoxLayout(p);
        for (QWidget *c : controls)
            layout->addWidget(c);
        layout->addStretch();
        return p;
    };

    // The first page is the sheet, so widget(0) is the page just added.
    PC_Nodo->addWidget(new QWidget);
    QWidget *p = PC_Nodo->widget(0);
    EF_DescSchedaNodo = edit(p, "EF_DescSchedaNodo", QStringLiteral("Descrizione scheda"));
    CK_SchedaNodoAttiva = check(p, "CK_SchedaNodoAttiva", "Scheda attiva");
    TSH_Scheda = page("TSH_Scheda", {EF_DescSchedaNodo, CK_SchedaNodoAttiva});

    // Page with the grid of a sheet's items.
    PC_Nodo->addWidget(buildItemsPage(false));

    PC_Nodo->addWidget(new QWidget);
    p = PC_Nodo->widget(PC_Nodo->count() - 1);
    EF_DescComponenteNodo =
        edit(p, "EF_DescComponenteNodo", QStringLiteral("Descrizione paragrafo"));
    CK_ComponenteNodoAttivo = check(p, "CK_ComponenteNodoAttivo", "Paragrafo attivo");
    CK_ComponenteNodoRiepilogo =
        check(p, "CK_ComponenteNodoRiepilogo", "Utilizza nel riepilogo prodotto");
    TSH_Componente =
        page("TSH_Componente",
             {EF_DescComponenteNodo, CK_ComponenteNodoAttivo, CK_ComponenteNodoRiepilogo});

    PC_Nodo->addWidget(new QWidget);
    p = PC_Nodo->widget(PC_Nodo->count() - 1);
    EF_DescParteNodo = edit(p, "EF_DescParteNodo", QStringLiteral("Descrizione sottoparagrafo"));
    // Quantity of a subparagraph: up to 9 digits, so the validator's upper bound 999999999 fits in
    // an int.
    EF_NuQtaParteNodo = edit(p, "EF_NuQtaParteNodo", QStringLiteral("Quantità"));
    EF_NuQtaParteNodo->Edit()->SetMaxLength(9);
    EF_NuQtaParteNodo->Edit()->setValidator(new QIntValidator(0, 999999999, EF_NuQtaParteNodo));
    CK_ParteNodoAttiva = check(p, "CK_ParteNodoAttiva", "Sottoparagrafo attivo");
    CK_ParteNodoImportante =
        check(p, "CK_ParteNodoImportante", "Evidenziare (utilizzare per note importanti)");
    TSH_Parte =
        page("TSH_Parte",
             {EF_DescParteNodo, EF_NuQtaParteNodo, CK_ParteNodoAttiva, CK_ParteNodoImportante});

    PC_Nodo->addWidget(buildTextPage());
    PC_Nodo->addWidget(buildImagePage());

    PC_Nodo->addWidget(new QWidget);
    p = PC_Nodo->widget(PC_Nodo->count() - 1);
    EF_DescTabellaNodo = edit(p, "EF_DescTabellaNodo", QStringLiteral("Descrizione tabella"));
    EF_DescTitoloVoceNodo =
        edit(p, "EF_DescTitoloVoceNodo", QStringLiteral("Titolo colonna \"VOCE\""));
    EF_DescTitoloValoreNodo =
        edit(p, "EF_DescTitoloValoreNodo", QStringLiteral("Titolo colonna \"VALORE\""));
    CK_TabellaNodoAttiva = check(p, "CK_TabellaNodoAttiva", "Tabella attiva");
    TSH_Parte_Tab = page(
        "TSH_Parte_Tab",
        {EF_DescTabellaNodo, EF_DescTitoloVoceNodo, EF_DescTitoloValoreNodo, CK_TabellaNodoAttiva});

    PC_Nodo->addWidget(buildItemsPage(true));

    // Ok and Annulla sit below the page stack and serve every page.
    PB_Ok_Input =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), this);
    PB_Annulla_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PAN_Desc_TipoOperazione);
    layout->addWidget(PC_Nodo, 1);
    layout->addLayout(buttons);

    // A click on a check box hands the typing back to the page's first field.
    const std::pair<QCheckBox *, QWidget *> backToField[] = {
        {CK_SchedaNodoAttiva, EF_DescSchedaNodo->Edit()},
        {CK_ComponenteNodoAttivo, EF_DescComponenteNodo->Edit()},
        {CK_ComponenteNodoRiepilogo, EF_DescComponenteNodo->Edit()},
        {CK_ParteNodoAttiva, EF_DescParteNodo->Edit()},
        {CK_ParteNodoImportante, EF_DescParteNodo->Edit()},
        {CK_TestoNodoAttivo, RE_ParteTxt},
        {CK_TestoNodoInElenco, RE_ParteTxt},
        {CK_ImageNodoAttiva, EF_DescImageNodo->Edit()},
        {CK_TabellaNodoAttiva, EF_DescTabellaNodo->Edit()},
        {CK_VoceSchedaNodoAttiva, SG_Scheda},
        {CK_VoceTabellaNodoAttiva, SG_Tabella},
    };
    // Each lambda copies its own target pointer, so a click focuses the field paired with that
    // box.
    for (const auto &[box, field] : backToField) {
        QWidget *target = field;
        connect(box, &QCheckBox::clicked, this, [target] { FocusControl(target); });
    }
    // Ok runs the validation and save of whatever kind is open.
    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { PB_Annulla_InputClick(); });
}

// Text page: a rich text editor with a formatting toolbar, clipboard buttons and the list
// conversion.
QWidget *NodeEditPanel::buildTextPage()
{
    auto *p = new QWidget;
    TSH_Parte_Txt = p;
    p->setObjectName(QStringLiteral("TSH_Parte_Txt"));
    RE_ParteTxt = NamedControl<TRichTextEdit>(QStringLiteral("RE_ParteTxt"), p);
    // Hidden until FillFields finds that SetStoredText could not keep the stored formatting.
    SF_TestoPrecedente = NamedControl<QLabel>(
        QStringLiteral("SF_TestoPrecedente"),
        QStringLiteral("Il testo era salvato in un formato precedente: è mostrato senza "
                       "formattazione, che andrà riapplicata prima di salvare."),
        p);
    SF_TestoPrecedente->setWordWrap(true);
    SF_TestoPrecedente->setStyleSheet(QStringLiteral("color: #A00000;"));
    SF_TestoPrecedente->hide();

    // Tool buttons take no focus, so a click leaves the keyboard focus and cursor in the text
    // editor that the format applies to.
    auto tool = [p](const char *name, const char *text, const char *hint) {
        auto *b = NamedControl<QToolButton>(QString::fromLatin1(name), p);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    PB_Grassetto = tool("PB_Grassetto", "G", " Grassetto ");
    PB_Corsivo = tool("PB_Corsivo", "C", " Corsivo ");
    PB_Sottolineato = tool("PB_Sottolineato", "S", " Sottolineato ");
    PB_Barrato = tool("PB_Barrato", "ab", " Barrato ");
    PB_NessunaFormattazione = tool("PB_NessunaFormattazione", "x", " Nessuna formattazione ");
    CB_Dimensione = NamedControl<QComboBox>(QStringLiteral("CB_Dimensione"), p);
    // Each entry carries its point size as item data, which the size handler reads.
    for (int size : {8, 9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36})
        CB_Dimensione->addItem(QString::number(size), size);
    // 13 is shown at first; choosing it only changes the text through the activated handler.
    CB_Dimensione->setCurrentText(QStringLiteral("13"));
    CB_Dimensione->setToolTip(QStringLiteral(" Dimensione carattere "));
    CB_Dimensione->setFocusPolicy(Qt::NoFocus);
    PB_Colore = tool("PB_Colore", "A", " Colore del testo ");
    PB_ElencoPuntato = tool("PB_ElencoPuntato", "•", " Elenco puntato ");
    PB_ElencoNumerato = tool("PB_ElencoNumerato", "1.", " Elenco numerato ");
    PB_AllineaSinistra = tool("PB_AllineaSinistra", "⇤", " Allinea a sinistra ");
    PB_AllineaCentro = tool("PB_AllineaCentro", "≡", " Centra ");
    PB_AllineaDestra = tool("PB_AllineaDestra", "⇥", " Allinea a destra ");
    PB_Giustifica = tool("PB_Giustifica", "☰", " Giustifica ");
    PB_CopiaTesto = tool("PB_CopiaTesto", "Copia", " Copia testo selezionato negli appunti  ");
    PB_TagliaTesto = tool("PB_TagliaTesto", "Taglia", " Taglia testo selezionato negli appunti ");
    PB_IncollaTesto = tool("PB_IncollaTesto", "Incolla", " Incolla testo copiato negli appunti ");
    CK_TestoNodoAttivo = NamedControl<QCheckBox>(
        QStringLiteral("CK_TestoNodoAttivo"), QStringLiteral("Testo attivo"), p);
    CK_TestoNodoInElenco = NamedControl<QCheckBox>(
        QStringLiteral("CK_TestoNodoInElenco"), QStringLiteral("Testo in elenco puntato"), p);
    PB_TrasformaElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_TrasformaElenco"), QStringLiteral("Trasforma in elenco puntato"), p);
    // Rewrites every stored text of every product, so only administrators see it.
    PB_Patch01 =
        NamedControl<QPushButton>(QStringLiteral("PB_Patch01"), QStringLiteral("(A) Patch01"), p);
    // Hidden here; Open shows it only to administrators each time a page opens.
    PB_Patch01->setVisible(false);

    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{PB_Grassetto,
                                                       PB_Corsivo,
                                                       PB_Sottolineato,
                                                       PB_Barrato,
                                                       PB_NessunaFormattazione,
                                                       CB_Dimensione,
                                                       PB_Colore,
                                                       PB_ElencoPuntato,
                                                       PB_ElencoNumerato,
                                                       PB_AllineaSinistra,
                                                       PB_AllineaCentro,
                                                       PB_AllineaDestra,
                                                       PB_Giustifica})
        bar->addWidget(w);
    bar->addStretch();
    auto *clip = new QHBoxLayout;
    clip->addWidget(PB_CopiaTesto);
    clip->addWidget(PB_TagliaTesto);
    clip->addWidget(PB_IncollaTesto);
    clip->addStretch();
    clip->addWidget(PB_Patch01);
    auto *layout = new QVBoxLayout(p);
    layout->addLayout(bar);
    layout->addLayout(clip);
    layout->addWidget(SF_TestoPrecedente);
    layout->addWidget(RE_ParteTxt, 1);
    layout->addWidget(CK_TestoNodoAttivo);
    auto *listRow = new QHBoxLayout;
    listRow->addWidget(CK_TestoNodoInElenco);
    listRow->addStretch();
    listRow->addWidget(PB_TrasformaElenco);
    layout->addLayout(listRow);

    // Toggles bold: a weight under DemiBold becomes Bold and anything heavier becomes Normal, e.g.
    // Normal (400) turns to Bold and Bold (700) back to Normal.
    connect(PB_Grassetto, &QToolButton::clicked, this, [this] {
        const bool bold = RE_ParteTxt->currentCharFormat().fontWeight() < QFont::DemiBold;
        MergeFormat(
            [bold](QTextCharFormat &f) { f.setFontWeight(bold ? QFont::Bold : QFont::Normal); });
    });
    // Italic, underline and strike-out each set the opposite of the state at the cursor.
    connect(PB_Corsivo, &QToolButton::clicked, this, [this] {
        const bool on = !RE_ParteTxt->currentCharFormat().fontItalic();
        MergeFormat([on](QTextCharFormat &f) { f.setFontItalic(on); });
    });
    connect(PB_Sottolineato, &QToolButton::clicked, this, [this] {
        const bool on = !RE_ParteTxt->currentCharFormat().fontUnderline();
        MergeFormat([on](QTextCharFormat &f) { f.setFontUnderline(on); });
    });
    connect(PB_Barrato, &QToolButton::clicked, this, [this] {
        const bool on = !RE_ParteTxt->currentCharFormat().fontStrikeOut();
        MergeFormat([on](QTextCharFormat &f) { f.setFontStrikeOut(on); });
    });
    // Drops every character format from the selection and from the format the next typed text
    // would take.
    connect(PB_NessunaFormattazione, &QToolButton::clicked, this, [this] {
        QTextCursor cursor = RE_ParteTxt->textCursor();
        cursor.setCharFormat(QTextCharFormat());
        RE_ParteTxt->setCurrentCharFormat(QTextCharFormat());
    });
    // activated fires only on the user's choice, so setting the combo from code does not reformat
    // the text.
    connect(CB_Dimensione, &QComboBox::activated, this, [this](int index) {
        const qreal size = CB_Dimensione->itemData(index).toReal();
        MergeFormat([size](QTextCharFormat &f) { f.setFontPointSize(size); });
    });
    // A cancelled color dialog returns an invalid color, and then nothing changes.
    connect(PB_Colore, &QToolButton::clicked, this, [this] {
        const QColor chosen = ChooseColor(RE_ParteTxt->textColor());
        if (chosen.isValid())
            MergeFormat([chosen](QTextCharFormat &f) { f.setForeground(chosen); });
    });
    // The same button pressed in a list of its own style takes the paragraphs out of it (see
    // SetList).
    connect(PB_ElencoPuntato, &QToolButton::clicked, this, [this] { SetList(false); });
    connect(PB_ElencoNumerato, &QToolButton::clicked, this, [this] { SetList(true); });
    const std::pair<QToolButton *, Qt::Alignment> alignments[] = {
        {PB_AllineaSinistra, Qt::AlignLeft},
        {PB_AllineaCentro, Qt::AlignHCenter},
        {PB_AllineaDestra, Qt::AlignRight},
        {PB_Giustifica, Qt::AlignJustify},
    };
    // The alignment is copied into each lambda, so every button keeps its own.
    for (const auto &[button, alignment] : alignments) {
        const Qt::Alignment a = alignment;
        connect(button, &QToolButton::clicked, this, [this, a] { RE_ParteTxt->setAlignment(a); });
    }
    // Only the plain text of the selection reaches the clipboard; its formatting does not.
    connect(PB_CopiaTesto, &QToolButton::clicked, this, [this] {
        const QString selected = RE_ParteTxt->textCursor().selection().toPlainText();
        if (!selected.isEmpty())
            QApplication::clipboard()->setText(selected);
    });
    // The selection is removed only after its text is on the clipboard; with nothing selected,
    // nothing happens.
    connect(PB_TagliaTesto, &QToolButton::clicked, this, [this] {
        QTextCursor cursor = RE_ParteTxt->textCursor();
        const QString selected = cursor.selection().toPlainText();
        if (selected.isEmpty())
            return;
        QApplication::clipboard()->setText(selected);
        cursor.removeSelectedText();
    });
    connect(PB_TrasformaElenco, &QPushButton::clicked, this, [this] { PB_TrasformaElencoClick(); });
    // Administrator-only button that rewrites the formatted texts of every product.
    connect(PB_Patch01, &QPushButton::clicked, this, [this] { NormaliseFormattedTexts(); });
    // Pastes the clipboard as plain text at the cursor, so pasted formatting is not carried in.
    connect(PB_IncollaTesto, &QToolButton::clicked, this, [this] {
        RE_ParteTxt->textCursor().insertText(QApplication::clipboard()->text());
    });
    return p;
}

// Image page: the picture view, its buttons, the caption and the active flag.
QWidget *NodeEditPanel::buildImagePage()
{
    auto *p = new QWidget;
    TSH_Parte_Img = p;
    p->setObjectName(QStringLiteral("TSH_Parte_Img"));
    auto *title = new QLabel(QStringLiteral("Immagine"), p);
    IMG_ImageNodo = NamedControl<TPictureView>(QStringLiteral("IMG_ImageNodo"), p);
    IMG_ImageNodo->setMinimumSize(300, 220);
    EF_DescImageNodo = NamedControl<TVEKLabelEdit>(QStringLiteral("EF_DescImageNodo"), p);
    EF_DescImageNodo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    EF_DescImageNodo->SetCaptionString(QStringLiteral("Didascalia"));
    EF_DescImageNodo->Edit()->SetMaxLength(200);
    EF_DescImageNodo->Edit()->SetAllowNothing(true);
    CK_ImageNodoAttiva = NamedControl<QCheckBox>(
        QStringLiteral("CK_ImageNodoAttiva"), QStringLiteral("Immagine attiva"), p);
    auto button = [p](const char *name, const char *caption) {
        return NamedControl<QPushButton>(QString::fromLatin1(name), QString::fromUtf8(caption), p);
    };
    PB_CercaImmagine = button("PB_CercaImmagine", "Cerca");
    PB_RimuoviImmagine = button("PB_RimuoviImmagine", "Rimuovi");
    PB_IncollaImmagine = button("PB_IncollaImmagine", "Incolla");
    PB_CopiaImmagine = button("PB_CopiaImmagine", "Copia");
    // Saving the shown picture to a file is for administrators; Open decides its visibility.
    PB_SalvaImmagine = button("PB_SalvaImmagine", "(A) Salva");
    PB_SalvaImmagine->setVisible(false);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {PB_CercaImmagine,
                           PB_RimuoviImmagine,
                           PB_IncollaImmagine,
                           PB_CopiaImmagine,
                           PB_SalvaImmagine})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(title);
    layout->addWidget(IMG_ImageNodo, 1);
    layout->addLayout(buttons);
    layout->addWidget(EF_DescImageNodo);
    layout->addWidget(CK_ImageNodoAttiva);

    connect(PB_CercaImmagine, &QPushButton::clicked, this, [this] { PB_CercaImmagineClick(); });
    // An empty StoredPicture clears the view and marks the picture as changed, so the save writes
    // null bytes.
    connect(PB_RimuoviImmagine, &QPushButton::clicked, this, [this] { SetPicture({}); });
    connect(PB_IncollaImmagine, &QPushButton::clicked, this, [this] { PB_IncollaImmagineClick(); });
    // Copy does nothing while no picture is shown.
    connect(PB_CopiaImmagine, &QPushButton::clicked, this, [this] {
        if (!IMG_ImageNodo->IsEmpty())
            CopyImage(IMG_ImageNodo->Picture());
    });
    connect(PB_SalvaImmagine, &QPushButton::clicked, this, [this] { PB_SalvaImmagineClick(); });
    return p;
}

// Builds one item page; table pages get an item and a value column, sheet pages only an item
// column, both after a narrow position column.
QWidget *NodeEditPanel::buildItemsPage(bool table)
{
    auto *p = new QWidget;
    p->setObjectName(table ? QStringLiteral("TSH_Parte_TabVoci")
                           : QStringLiteral("TSH_SchedaVoci"));
    // Drops call MoveItemRow, which acts on CurrentGrid; only the open page's grid is on screen,
    // so that is the grid the row was dragged in.
    auto *grid = new ItemGrid(p, [this](int from, int to) { MoveItemRow(from, to); });
    grid->setObjectName(table ? QStringLiteral("SG_Tabella") : QStringLiteral("SG_Scheda"));
    // Column 0 is the position number, read-only, holding the row's id and active flag in IdRole
    // and ActiveRole.
    grid->setColumnCount(table ? 3 : 2);
    grid->setHorizontalHeaderLabels(table ? QStringList{QString(), "VOCE", "VALORE"}
                                          : QStringList{QString(), "VOCE"});
    grid->verticalHeader()->hide();
    grid->setWordWrap(true);
    grid->setAlternatingRowColors(true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setColumnWidth(0, 30);
    grid->horizontalHeader()->setStretchLastSection(true);
    // Rows grow to fit wrapped text.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->setFont(QFont(QStringLiteral("Trebuchet MS"), 11));
    grid->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: #376EA1; color: white; font-weight: bold;"
        " font-style: italic; font-size: 11pt; }"
        "QTableWidget { alternate-background-color: #F2F2F2; background-color: white; }"
        "QTableWidget::item:selected { background-color: black; color: white;"
        " font-weight: bold; }"));
    // Typing any key on a cell starts editing it, besides double click and the edit key.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    auto button = [p](const QString &name, const char *caption) {
        return NamedControl<QPushButton>(name, QString::fromUtf8(caption), p);
    };
    const QString prefix = table ? QStringLiteral("PB_Tabella_") : QStringLiteral("PB_Scheda_");
    QPushButton *add = button(prefix + QStringLiteral("Aggiungi"), "Aggiungi");
    QPushButton *remove = button(prefix + QStringLiteral("Elimina"), "Elimina");
    QPushButton *clear = button(prefix + QStringLiteral("Pulisci"), "Pulisci");
    auto *active = NamedControl<QCheckBox>(table ? QStringLiteral("CK_VoceTabellaNodoAttiva")
                                                 : QStringLiteral("CK_VoceSchedaNodoAttiva"),
                                           table ? QStringLiteral("Voce tabella attiva")
                                                 : QStringLiteral("Voce scheda attiva"),
                                           p);
    // The same builder serves both grids, so its controls are stored in the members of the grid
    // being built.
    if (table) {
        TSH_Parte_TabVoci = p;
        SG_Tabella = grid;
        PB_Tabella_Aggiungi = add;
        PB_Tabella_Elimina = remove;
        PB_Tabella_Pulisci = clear;
        CK_VoceTabellaNodoAttiva = active;
    } else {
        TSH_SchedaVoci = p;
        SG_Scheda = grid;
        PB_Scheda_Aggiungi = add;
        PB_Scheda_Elimina = remove;
        PB_Scheda_Pulisci = clear;
        CK_VoceSchedaNodoAttiva = active;
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(active);

    connect(add, &QPushButton::clicked, this, [this] { GridAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { GridDelete(); });
    connect(clear, &QPushButton::clicked, this, [this] { GridClear(); });
    // clicked, not toggled, so ShowRowFlag setting the box from code does not write the flag back.
    connect(active, &QCheckBox::clicked, this, [this](bool on) { SetRowFlag(on); });
    // Moving to another row shows that row's active flag in the check box.
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { ShowRowFlag(); });
    // The delegate's parent is the panel, so its queued call to GridNextCell runs on the panel.
    grid->setItemDelegate(new ItemCellDelegate(this, [this] { GridNextCell(); }));
    return p;
}

// ---- Opening -----------------------------------------------------------------------------

void NodeEditPanel::SetProduct(const QString &idProdotto)
{
    // The product whose changes are stamped after each save and whose texts a list conversion
    // rewrites; it must be set before a save.
    sIdProdotto = idProdotto;
}

// Loads the node's rows into DST_Nodo; for images (60) it also loads the full picture and the
// preview rows of the same id.
bool NodeEditPanel::OpenRows(int nuTipologia, const QString &id)
{
    try {
        const ProcCall call = nodeRowCall(id, nuTipologia);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("DatiNodo"), call.execText());
        DST_Nodo.emplace(EditableResult::fromProcedure(m_session, call));
        DebugLogTiming(start, className, QStringLiteral("DatiNodo"));
        if (nuTipologia == 60) {
            DST_Immagine.emplace(EditableResult::fromProcedure(
                m_session, ProcCall(QStringLiteral("DatiImagesDettaglio"), {ProcArg::id(id)})));
            DST_Anteprima.emplace(EditableResult::fromProcedure(
                m_session,
                ProcCall(QStringLiteral("DatiImagesDettaglioPreview"), {ProcArg::id(id)})));
        }
        return true;
    } catch (const DbError &e) {
        ReleaseRows();
        ShowDbError(e);
        return false;
    }
}

// Drops the loaded rows; every ending of an operation calls it, successful or not.
void NodeEditPanel::ReleaseRows()
{
    DST_Nodo.reset();
    DST_Immagine.reset();
    DST_Anteprima.reset();
}

// Common last step of every start: records the kind, shows the page and puts the focus in the
// first field.
void NodeEditPanel::Open(Kind kind, const QString &title, QWidget *page, QWidget *focus)
{
    xTipoNodeProcessing = kind;
    iTipologiaNodo = NuTipologiaOf(kind);
    PAN_Desc_TipoOperazione->setText(title);
    PC_Nodo->setCurrentWidget(page);
    // Ok is disabled while a save runs, so each new opening enables it again.
    PB_Ok_Input->setEnabled(true);
    // The administrator-only buttons follow the current operator each time a page opens.
    PB_SalvaImmagine->setVisible(Shell().administrator);
    PB_Patch01->setVisible(Shell().administrator);
    show();
    FocusControl(focus);
}

// Starts an insert at the given placement; false when the kind is unknown or an operation is
// already open.
bool NodeEditPanel::StartNew(Kind kind, const NewNodePlacement &placement)
{
    const KindInfo *info = infoOf(kind);
    if (!info || IsOpen())
        return false;
    // Items are never inserted one by one: the whole item list of the parent opens, with an empty
    // row added for the new item.
    if (kind == Kind::cnVoceScheda || kind == Kind::cnParteVoceTabella) {
        // StartItems reads xTipoOp to decide between adding a row and selecting one, so it must be
        // set first.
        xTipoOp = TGENCurrentOp::coGENInsert;
        return StartItems(kind, placement.sIdParent, QString());
    }
    // The new node's id is made here; SaveNode writes it into the key column and Saved reports it.
    const QString id = NewGuidText();
    // Web links are edited in their own dialog, not on a page of this panel.
    if (kind == Kind::cnParteLinkWeb)
        return EditLink(true, id, &placement);
    if (!OpenRows(info->nuTipologia, id))
        return false;
    // coGENInsertBetween picks the "between" title; the placement itself is applied after the post
    // by SetOrdineNewNodo.
    xTipoOp = placement.bBetween ? TGENCurrentOp::coGENInsertBetween : TGENCurrentOp::coGENInsert;
    sLastId = id;
    m_placement = placement;
    FillFields(kind);
    return true;
}

// Starts changing an existing node; false when the kind is unknown, the panel is busy, or the
// node's rows cannot be read.
bool NodeEditPanel::StartChange(const TQVTDettProd &node)
{
    const KindInfo *info = infoOf(node.xTipoNode);
    if (!info || IsOpen())
        return false;
    // A single item opens the whole item list of its parent, with that item selected.
    if (node.xTipoNode == Kind::cnVoceScheda || node.xTipoNode == Kind::cnParteVoceTabella) {
        xTipoOp = TGENCurrentOp::coGENModify;
        return StartItems(node.xTipoNode, node.sIdParent, node.sIdNodo);
    }
    if (node.xTipoNode == Kind::cnParteLinkWeb)
        return EditLink(false, node.sIdNodo, nullptr);
    if (!OpenRows(info->nuTipologia, node.sIdNodo))
        return false;
    // No row means the node was deleted after the description was loaded.
    if (DST_Nodo->rows().rowCount() == 0) {
        ReleaseRows();
        ShowErrorMessage(QStringLiteral("Il nodo selezionato non esiste più: ricaricare la "
                                        "descrizione del prodotto."));
        return false;
    }
    xTipoOp = TGENCurrentOp::coGENModify;
    sLastId = node.sIdNodo;
    // A change does not place the node again, so no placement is kept.
    m_placement.reset();
    FillFields(node.xTipoNode);
    return true;
}

// New: cleared, the active box checked and the others unchecked; change: from the row.
void NodeEditPanel::FillFields(Kind kind)
{
    const KindInfo *info = infoOf(kind);
    const bool change = xTipoOp == TGENCurrentOp::coGENModify;
    // Example: a new paragraph with bBetween set opens as coGENInsertBetween and gets
    // titleBetween.
    const QString title = QString::fromUtf8(
        change
            ? info->titleChange
            : (xTipoOp == TGENCurrentOp::coGENInsertBetween ? info->titleBetween : info->titleNew));
    const DataSet &row = DST_Nodo->rows();
    // On insert every text is empty; row 0 is read only on change, since a new node has no row.
    auto text = [&](const char *field) {
        return change ? row.value(0, col(field)).toString() : QString();
    };
    // On change any non-zero value counts as checked; on insert the given default is used.
    auto flag = [&](const char *field, bool byDefault) {
        return change ? row.value(0, col(field)).toInt() != 0 : byDefault;
    };
    switch (kind) {
    case Kind::cnScheda:
        EF_DescSchedaNodo->SetText(text("txDescSchedaProdotto"));
        CK_SchedaNodoAttiva->setChecked(flag("flSchedaProdottoAttiva", true));
        Open(kind, title, TSH_Scheda, EF_DescSchedaNodo->Edit());
        break;
    case Kind::cnComponente:
        EF_DescComponenteNodo->SetText(text("txDescCompProdotto"));
        CK_ComponenteNodoAttivo->setChecked(flag("flCompProdottoAttivo", true));
        CK_ComponenteNodoRiepilogo->setChecked(flag("flCompProdottoRiepilogo", false));
        Open(kind, title, TSH_Componente, EF_DescComponenteNodo->Edit());
        break;
    case Kind::cnParte: {
        EF_DescParteNodo->SetText(text("txDescParteComp"));
        // A null or zero quantity shows an empty field and 5 shows "5"; WriteFields turns an empty
        // field back into null.
        const QVariant quantity =
            change ? row.value(0, QStringLiteral("nuQuantitaParte")) : QVariant();
        EF_NuQtaParteNodo->SetText(quantity.isNull() || quantity.toLongLong() == 0
                                       ? QString()
                                       : QString::number(quantity.toLongLong()));
        CK_ParteNodoAttiva->setChecked(flag("flParteCompAttiva", true));
        CK_ParteNodoImportante->setChecked(flag("flParteCompImportante", false));
        Open(kind, title, TSH_Parte, EF_DescParteNodo->Edit());
        break;
    }
    case Kind::cnParteTesto: {
        // The formatted text is preferred; when it is empty the plain text is HTML-escaped so its
        // characters show as written.
        const QString stored = text("txDescTxtParteRtf");
        const bool current = RE_ParteTxt->SetStoredText(
            stored.isEmpty() ? text("txDescTxtParte").toHtmlEscaped() : stored);
        // SetStoredText returning false means the formatting could not be kept, and the warning
        // above the editor is shown.
        SF_TestoPrecedente->setVisible(!current);
        CK_TestoNodoAttivo->setChecked(flag("flTxtParteAttiva", true));
        CK_TestoNodoInElenco->setChecked(flag("flTestoInElenco", false));
        Open(kind, title, TSH_Parte_Txt, RE_ParteTxt);
        break;
    }
    case Kind::cnParteImmagine: {
        EF_DescImageNodo->SetText(text("txDescImgParte"));
        CK_ImageNodoAttiva->setChecked(flag("flImgParteAttiva", true));
        StoredPicture picture;
        // Only a changed node with a picture row gives bytes; a new image starts from none.
        if (change && DST_Immagine->rows().rowCount() > 0)
            picture.bytes = DST_Immagine->rows().value(0, QStringLiteral("imgImage")).toByteArray();
        const QImage shown = DecodeStoredPicture(picture.bytes);
        picture.size = shown.size();
        // m_picture holds the stored bytes, which SaveNode writes back, while the view shows the
        // decoded image.
        m_picture = picture;
        IMG_ImageNodo->SetPicture(shown);
        // Cleared after loading, so an untouched picture is not rewritten when the caption or flag
        // changes.
        m_pictureChanged = false;
        Open(kind, title, TSH_Parte_Img, EF_DescImageNodo->Edit());
        break;
    }
    case Kind::cnParteTabella:
        EF_DescTabellaNodo->SetText(text("txDescTabParte"));
        EF_DescTitoloVoceNodo->SetText(text("txDescColVoce"));
        EF_DescTitoloValoreNodo->SetText(text("txDescColValore"));
        CK_TabellaNodoAttiva->setChecked(flag("flTabParteAttiva", true));
        Open(kind, title, TSH_Parte_Tab, EF_DescTabellaNodo->Edit());
        break;
    // Item kinds and web links never arrive here: StartNew and StartChange send them elsewhere.
    default:
        break;
    }
}

// Loads every item under idParent into the kind's grid; with coGENModify it selects idItem,
// otherwise it adds an empty row to type into.
bool NodeEditPanel::StartItems(Kind itemKind, const QString &idParent, const QString &idItem)
{
    const KindInfo *info = infoOf(itemKind);
    const bool table = itemKind == Kind::cnParteVoceTabella;
    const TGENCurrentOp op = xTipoOp;
    // Held as coGENNone while the rows load, so a failed load leaves no operation open; the saved
    // value is restored only on success.
    xTipoOp = TGENCurrentOp::coGENNone;
    if (!OpenRows(info->nuTipologia, idParent))
        return false;
    xTipoOp = op;
    // sLastId is the parent here: new items get it as their parent and Saved reports it.
    sLastId = idParent;
    m_placement.reset();
    xTipoNodeProcessing = itemKind;
    QTableWidget *grid = CurrentGrid();
    grid->setRowCount(0);
    // A copy is sorted, so the grid shows the stored order while DST_Nodo keeps its rows as read.
    DataSet items = DST_Nodo->rows();
    items.setSort(col(info->position));
    for (int r = 0; r < items.rowCount(); ++r)
        AddGridRow(
            items.value(r, col(info->key)).toString(),
            items.value(r, col(info->active)).toInt() != 0,
            items
                .value(r,
                       table ? QStringLiteral("txDescColVoce") : QStringLiteral("txDescVoceScheda"))
                .toString(),
            table ? items.value(r, QStringLiteral("txDescColValore")).toString() : QString());
    // The space beside the 30-pixel position column: with a 530-pixel viewport, 500 remain, giving
    // 300 to a table's item column or 450 to a sheet's.
    const int itemWidth = grid->viewport()->width() - 30;
    grid->setColumnWidth(1, table ? itemWidth * 60 / 100 : itemWidth * 90 / 100);
    Open(itemKind,
         QString::fromUtf8(info->titleChange),
         table ? TSH_Parte_TabVoci : TSH_SchedaVoci,
         grid);
    // An idItem not in the grid leaves row 0 selected; a grid with one row goes straight into
    // editing it.
    if (op == TGENCurrentOp::coGENModify) {
        int row = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 0)->data(IdRole).toString() == idItem)
                row = r;
        if (grid->rowCount() > 0) {
            grid->setCurrentCell(row, 1);
            if (grid->rowCount() == 1)
                grid->editItem(grid->item(row, 1));
        }
    } else {
        // Insert: an empty active row with a new id is added at the end and opened for typing.
        GridAdd();
    }
    // Shows the selected row's active flag in the page's check box.
    ShowRowFlag();
    return true;
}

// ---- Item grids --------------------------------------------------------------------------

QTableWidget *NodeEditPanel::CurrentGrid() const
{
    // Any kind other than table items gives the sheet grid, so xTipoNodeProcessing must be set
    // before the grid helpers run.
    return xTipoNodeProcessing == Kind::cnParteVoceTabella ? SG_Tabella : SG_Scheda;
}

QCheckBox *NodeEditPanel::CurrentItemCheck() const
{
    // Check box of the open item page, paired with CurrentGrid.
    return xTipoNodeProcessing == Kind::cnParteVoceTabella ? CK_VoceTabellaNodoAttiva
                                                           : CK_VoceSchedaNodoAttiva;
}

// Appends a row whose column 0 shows position r+1 and holds id and active flag; inactive rows are
// struck out in red.
void NodeEditPanel::AddGridRow(const QString &id,
                               bool active,
                               const QString &item,
                               const QString &value)
{
    QTableWidget *grid = CurrentGrid();
    const int r = grid->rowCount();
    grid->insertRow(r);
    auto *position = new QTableWidgetItem(QString::number(r + 1));
    // The position cell is selectable but not editable.
    position->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    position->setTextAlignment(Qt::AlignCenter);
    position->setData(IdRole, id);
    position->setData(ActiveRole, active);
    grid->setItem(r, 0, position);
    grid->setItem(r, 1, new QTableWidgetItem(item));
    // Only the table grid has the value column.
    if (grid->columnCount() > 2)
        grid->setItem(r, 2, new QTableWidgetItem(value));
    for (int c = 1; c < grid->columnCount(); ++c) {
        QFont f = grid->item(r, c)->font();
        f.setStrikeOut(!active);
        grid->item(r, c)->setFont(f);
        grid->item(r, c)->setForeground(active ? QColor(Qt::black) : QColor(Qt::red));
    }
}

// Rewrites the shown positions after a move or delete; SaveItems stores grid row index plus one,
// not these texts.
void NodeEditPanel::RenumberGrid()
{
    QTableWidget *grid = CurrentGrid();
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->item(r, 0)->setText(QString::number(r + 1));
}

// New rows get a fresh id and start active; whether they are stored is decided by SaveItems.
void NodeEditPanel::GridAdd()
{
    QTableWidget *grid = CurrentGrid();
    AddGridRow(NewGuidText(), true, QString(), QString());
    const int r = grid->rowCount() - 1;
    grid->setCurrentCell(r, 1);
    grid->editItem(grid->item(r, 1));
}

// Moves a whole row; out-of-range or equal indexes do nothing.
void NodeEditPanel::MoveItemRow(int from, int to)
{
    QTableWidget *grid = CurrentGrid();
    if (from < 0 || to < 0 || from >= grid->rowCount() || to >= grid->rowCount() || from == to)
        return;
    QList<QTableWidgetItem *> cells;
    // takeItem gives the cells back to this code, so removeRow does not delete them before they
    // are put back.
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << grid->takeItem(from, c);
    grid->removeRow(from);
    // Example with 3 rows, from 0 to 2: after the removal 2 rows remain and inserting at 2
    // appends, so the row ends up last.
    grid->insertRow(to);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setItem(to, c, cells.at(c));
    RenumberGrid();
    grid->setCurrentCell(to, 1);
}

// Called after Enter in a cell: a table moves from item to value on the same row, otherwise to the
// next row's item, adding a row after the last one.
void NodeEditPanel::GridNextCell()
{
    QTableWidget *grid = CurrentGrid();
    const int r = grid->currentRow();
    // No current row means the grid has nothing to move from.
    if (r < 0)
        return;
    // In the table the value comes before the next row's item.
    if (grid->columnCount() > 2 && grid->currentColumn() == 1) {
        grid->setCurrentCell(r, 2);
        grid->editItem(grid->item(r, 2));
        return;
    }
    if (r + 1 >= grid->rowCount()) {
        GridAdd();
        return;
    }
    grid->setCurrentCell(r + 1, 1);
    grid->editItem(grid->item(r + 1, 1));
}

// Deletes only from the grid; SaveItems removes the stored rows whose ids are no longer in it.
void NodeEditPanel::GridDelete()
{
    QTableWidget *grid = CurrentGrid();
    // At least one item must remain, so the last row cannot be deleted.
    if (grid->rowCount() <= 1) {
        ShowInfoMessage(QStringLiteral("Almeno una voce deve essere presente.\n\n"
                                       "Cancellazione non effettuata."));
        return;
    }
    const int r = grid->currentRow();
    if (r < 0)
        return;
    grid->removeRow(r);
    RenumberGrid();
    // Selects the row that took the deleted one's place, or the new last row when the last was
    // deleted.
    grid->setCurrentCell(qMin(r, grid->rowCount() - 1), 1);
}

// Empties the texts of the current row but keeps its id and active flag, then reopens its item
// cell.
void NodeEditPanel::GridClear()
{
    QTableWidget *grid = CurrentGrid();
    const int r = grid->currentRow();
    if (r < 0)
        return;
    for (int c = 1; c < grid->columnCount(); ++c)
        grid->item(r, c)->setText(QString());
    grid->setCurrentCell(r, 1);
    grid->editItem(grid->item(r, 1));
}

// Does nothing when there is no current row or its position cell is missing.
void NodeEditPanel::ShowRowFlag()
{
    QTableWidget *grid = CurrentGrid();
    const int r = grid->currentRow();
    if (r >= 0 && grid->item(r, 0))
        CurrentItemCheck()->setChecked(grid->item(r, 0)->data(ActiveRole).toBool());
}

// Stores the flag on the row and restyles its text cells the same way AddGridRow does.
void NodeEditPanel::SetRowFlag(bool active)
{
    QTableWidget *grid = CurrentGrid();
    const int r = grid->currentRow();
    if (r < 0)
        return;
    grid->item(r, 0)->setData(ActiveRole, active);
    for (int c = 1; c < grid->columnCount(); ++c) {
        QFont f = grid->item(r, c)->font();
        f.setStrikeOut(!active);
        grid->item(r, c)->setFont(f);
        grid->item(r, c)->setForeground(active ? QColor(Qt::black) : QColor(Qt::red));
    }
}

// ---- Pictures ----------------------------------------------------------------------------

void NodeEditPanel::SetPicture(const StoredPicture &picture)
{
    // Every call marks the picture as changed, so SaveNode rewrites the picture and its preview.
    m_picture = picture;
    m_pictureChanged = true;
    // A null picture clears the view instead of being decoded.
    IMG_ImageNodo->SetPicture(picture.isNull() ? QImage() : DecodeStoredPicture(picture.bytes));
}

// The picture changes only when the chooser returns true; a cancel or a missing file leaves the
// current one.
void NodeEditPanel::PB_CercaImmagineClick()
{
    StoredPicture picture;
    if (ChooseStoredPicture(
            ChoosePictureFile,
            pathKey,
            QStringLiteral("L'immagine con il nome impostato non esiste nel percorso selezionato."),
            &picture))
        SetPicture(picture);
}

// Pastes an image from the clipboard if it fits the stored picture limits.
void NodeEditPanel::PB_IncollaImmagineClick()
{
    QImage image;
    if (!PasteImage(image))
        return;
    // Width and height are multiplied as qint64, so two large sides cannot overflow int before the
    // comparison.
    if (image.width() > StoredPictureMaxSide || image.height() > StoredPictureMaxSide ||
        qint64(image.width()) * image.height() > StoredPictureMaxPixels) {
        ShowErrorMessage(QStringLiteral("L'immagine negli appunti è troppo grande per essere "
                                        "salvata (al massimo %1 milioni di pixel).")
                             .arg(StoredPictureMaxPixels / 1'000'000));
        return;
    }
    SetPicture(StoredPictureFromImage(image));
}

void NodeEditPanel::PB_SalvaImmagineClick()
{
    // Checked again here even though the button is hidden from other operators; nothing is done
    // while no picture is shown.
    if (!Shell().administrator || IMG_ImageNodo->IsEmpty())
        return;
    const QString settings = Shell().userSettingsFile;
    // Opens in the last folder saved under savePathKey, or in the program folder the first time.
    const QString folder = IniReadString(SettingsSection, savePathKey, ProgramFolder(), settings);
    const QString path =
        ChooseSaveFile(QStringLiteral("Seleziona immagine di copertina del prodotto"), folder);
    if (path.isEmpty())
        return;
    const QFileInfo file(path);
    // The folder is remembered before the write, so it is kept even if saving fails.
    IniWriteString(SettingsSection, savePathKey, file.absolutePath(), settings);
    // QImage::save picks the file format from the extension of the chosen name.
    if (!IMG_ImageNodo->Picture().save(path)) {
        ShowErrorMessage(QStringLiteral("Impossibile salvare l'immagine nel file indicato."));
        return;
    }
    ShowFileInFolder(path);
}

// ---- Text formats ------------------------------------------------------------------------

void NodeEditPanel::MergeFormat(const std::function<void(QTextCharFormat &)> &change)
{
    QTextCharFormat format;
    change(format);
    QTextCursor cursor = RE_ParteTxt->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Also changes the format the next typed characters take.
    RE_ParteTxt->mergeCurrentCharFormat(format);
    FocusControl(RE_ParteTxt);
}

// Puts the cursor's paragraphs into a bulleted or numbered list, or takes them out when they
// already are in a list of that style.
void NodeEditPanel::SetList(bool numbered)
{
    QTextCursor cursor = RE_ParteTxt->textCursor();
    const QTextListFormat::Style style =
        numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    if (QTextList *list = cursor.currentList(); list && list->format().style() == style) {
        // The same button again takes the paragraphs out of the list.
        for (int i = list->count() - 1; i >= 0; --i)
            list->removeItem(i);
        QTextBlockFormat plain = cursor.blockFormat();
        // Indent is reset so the paragraph does not keep the list's indent.
        plain.setIndent(0);
        cursor.setBlockFormat(plain);
        return;
    }
    QTextListFormat format;
    format.setStyle(style);
    cursor.createList(format);
    FocusControl(RE_ParteTxt);
}

// ---- Text normalisation ------------------------------------------------------------------

bool NodeEditPanel::NormaliseFormattedTexts()
{
    if (!Shell().administrator)
        return false;
    Progress::Show(QStringLiteral("Aggiornamento campo rtf."), window());
    try {
        ScopedTransaction transaction(m_session);
        EditableResult texts = EditableResult::fromProcedure(
            m_session, ProcCall(QStringLiteral("DatiTestiFormattati")));
        DataSet &rows = texts.rows();
        const int count = rows.rowCount();
        // One post for all rows after the loop; the progress text shows the row count, e.g. "3 /
        // 120".
        for (int r = 0; r < count; ++r) {
            const QString html =
                NormalisedRichText(rows.value(r, QStringLiteral("txDescTxtParteRtf")).toString());
            rows.setValue(r, QStringLiteral("txDescTxtParteRtf"), html);
            rows.setValue(r, QStringLiteral("txDescTxtParte"), PlainTextOfHtml(html));
            Progress::Show(QStringLiteral("Aggiornamento campo rtf %1 / %2").arg(r + 1).arg(count),
                           window());
        }
        texts.post();
        // The commit is reached only after the post succeeds.
        transaction.commit();
    } catch (const DbError &e) {
        // The progress window is hidden on both endings.
        Progress::Hide();
        ShowDbError(e);
        return false;
    }
    Progress::Hide();
    ShowInfoMessage(QStringLiteral("Patch terminata."));
    return true;
}

// ---- Bulleted list -----------------------------------------------------------------------

namespace {

// Question the operator answers while the text is shown unwrapped, one future item per screen
// line.
QString bulletedListQuestion()
{
    return QStringLiteral(
        "Nota bene:\n\n"
        "1) Prima di continuare devi aver rimosso gli eventuali numeri o simboli attualmente "
        "presenti per indicare l'elenco  (es:  1)  2.  -  *  ecc.).\n"
        "Saranno poi implementati i simboli grafici del layout selezionato in fase di "
        "preparazione finale nei preventivi.\n\n"
        "2) L'eventuale formattazione del testo (Grasseto, corsivo, ecc.), se presente, dovrà "
        "essere riapplicata alle singole nuove voci create dopo la trasformazione.\n\n"
        "3) Adesso stiamo visualizzando le righe che diventerrano le voci desiderate.\n"
        "In caso non fossero corrette, rispondere NO e procedere alla separazione desiderata.\n"
        "Aggiungere eventualmente delle righe vuote tra le voci per avere una visione migliore "
        "della separazione, è comodo perchè in fase di trasformazione saranno scartate e non "
        "genereranno delle voci.\n\n"
        "Confermi la trasformazione richiesta ?");
}

} // namespace

// One text per paragraph, written by the database in the text's place. Without wrapping
// each line shown is one paragraph, so the operator sees the future items while answering.
void NodeEditPanel::PB_TrasformaElencoClick()
{
    // Only a text node open on this panel can be converted.
    if (!IsOpen() || xTipoNodeProcessing != Kind::cnParteTesto)
        return;
    RE_ParteTxt->setLineWrapMode(QTextEdit::NoWrap);
    // Runs on every return path below: wrapping comes back and the focus returns to the editor.
    const auto wrapAgain = qScopeGuard([this] {
        RE_ParteTxt->setLineWrapMode(QTextEdit::WidgetWidth);
        FocusControl(RE_ParteTxt);
    });
    if (!AskYesNo(bulletedListQuestion(), MessagePosition::LeftOfCentre, 2.5, 1.5))
        return;
    QStringList lines;
    // Example: "Uno\n\n  Due " gives the items "Uno" and "Due"; blank lines only separate them.
    for (const QString &line : RE_ParteTxt->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // The database would replace the text by nothing at all.
    if (lines.isEmpty()) {
        ShowErrorMessage(QStringLiteral("Il testo non contiene righe da trasformare in elenco."));
        return;
    }
    // A new text has no stored row yet, so its parent comes from the placement and its order is 0.
    const bool inserting = xTipoOp != TGENCurrentOp::coGENModify;
    const DataSet &row = DST_Nodo->rows();
    const QString idParteComp =
        inserting ? m_placement->sIdParent : row.value(0, QStringLiteral("idParteComp")).toString();
    const int order = inserting ? 0 : row.value(0, QStringLiteral("nuOrdineParte")).toInt();
    // Id of the first new item, reported through Saved and kept as sLastId.
    QString first;
    // The code moves from G24 to G25 once the temporary rows are posted, so an error names the
    // step that failed.
    SaveStep step{QStringLiteral("Errore trasformazione testo in elenco puntato"),
                  QStringLiteral("G24")};
    try {
        ScopedTransaction transaction(m_session);
        EditableResult temp =
            EditableResult::fromProcedure(m_session, ProcCall(QStringLiteral("CreaTempTabTesto")));
        for (int i = 0; i < lines.size(); ++i) {
            const QString id = NewGuidText();
            if (i == 0)
                first = id;
            // Values in the column order of the CreaTempTabTesto answer: id, order, then the line
            // for both text columns.
            temp.rows().appendRow({id, i, lines.at(i), lines.at(i)});
        }
        temp.post();
        step.code = QStringLiteral("G25");
        // The procedure gets the product, the text node being replaced, its parent, its order, the
        // item count and the operator.
        m_session.call(ProcCall(QStringLiteral("SplitElencoPuntato"),
                                {ProcArg::id(sIdProdotto),
                                 ProcArg::id(sLastId),
                                 ProcArg::id(idParteComp),
                                 ProcArg::integer(order),
                                 ProcArg::integer(lines.size()),
                                 ProcArg::flag(false),
                                 ProcArg::text(Shell().operatorName)}));
        transaction.commit();
    } catch (const DbError &e) {
        showStepError(step, e);
        return;
    }
    sLastId = first;
    // The converted text is gone, so the loaded rows are dropped and the panel closes as after a
    // save.
    ReleaseRows();
    xTipoOp = TGENCurrentOp::coGENNone;
    hide();
    emit Saved(first);
}

// ---- Saving ------------------------------------------------------------------------------

void NodeEditPanel::PB_Ok_InputClick()
{
    // Ok does nothing unless an operation is open.
    if (!IsOpen())
        return;
    // Disabled while saving, so a second click cannot start a second save; every failure enables
    // it again.
    PB_Ok_Input->setEnabled(false);
    const Kind kind = xTipoNodeProcessing;
    // Only the sheet description is required; a description made of spaces counts as empty.
    if (kind == Kind::cnScheda && EF_DescSchedaNodo->Text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Descrizione scheda obbligatoria."));
        PB_Ok_Input->setEnabled(true);
        FocusControl(EF_DescSchedaNodo->Edit());
        return;
    }
    const bool items = kind == Kind::cnVoceScheda || kind == Kind::cnParteVoceTabella;
    // Read before xTipoOp is reset below, since the follow-up step depends on it.
    const bool created = xTipoOp != TGENCurrentOp::coGENModify;
    if (!(items ? SaveItems() : SaveNode())) {
        PB_Ok_Input->setEnabled(true);
        return;
    }
    // Copied because StartItems below replaces sLastId with the parent's id.
    const QString saved = sLastId;
    ReleaseRows();
    xTipoOp = TGENCurrentOp::coGENNone;
    hide();
    emit Saved(saved);
    // A new sheet or table comes with its first item, to be written at once.
    if (created && kind == Kind::cnScheda) {
        // coGENModify makes StartItems select an existing row of the new sheet or table instead of
        // adding an empty one.
        xTipoOp = TGENCurrentOp::coGENModify;
        StartItems(Kind::cnVoceScheda, saved, QString());
    } else if (created && kind == Kind::cnParteTabella) {
        xTipoOp = TGENCurrentOp::coGENModify;
        StartItems(Kind::cnParteVoceTabella, saved, QString());
    }
    // ItemsOpened is emitted only if the item page did open; a failed load leaves the panel
    // closed.
    if (IsOpen())
        emit ItemsOpened();
}

// Drops everything loaded for the operation and reports the cancel; nothing was written, because
// saves commit only as a whole.
void NodeEditPanel::PB_Annulla_InputClick()
{
    PB_Ok_Input->setEnabled(true);
    ReleaseRows();
    xTipoOp = TGENCurrentOp::coGENNone;
    m_placement.reset();
    hide();
    emit Cancelled();
}

// Copies the open page's controls into row r of the node's result; flags are written as 1 or 0.
void NodeEditPanel::WriteFields(DataSet &row, int r)
{
    switch (xTipoNodeProcessing) {
    case Kind::cnScheda:
        // The sheet description is written as typed, since Ok has already refused an empty one.
        row.setValue(r, QStringLiteral("txDescSchedaProdotto"), EF_DescSchedaNodo->Text());
        row.setValue(
            r, QStringLiteral("flSchedaProdottoAttiva"), CK_SchedaNodoAttiva->isChecked() ? 1 : 0);
        break;
    case Kind::cnComponente:
        row.setValue(
            r, QStringLiteral("txDescCompProdotto"), textOrNull(EF_DescComponenteNodo->Text()));
        row.setValue(r,
                     QStringLiteral("flCompProdottoRiepilogo"),
                     CK_ComponenteNodoRiepilogo->isChecked() ? 1 : 0);
        row.setValue(r,
                     QStringLiteral("flCompProdottoAttivo"),
                     CK_ComponenteNodoAttivo->isChecked() ? 1 : 0);
        break;
    case Kind::cnParte: {
        row.setValue(r, QStringLiteral("txDescParteComp"), textOrNull(EF_DescParteNodo->Text()));
        // Anything that is not a positive whole number is stored as a typed null: "12" is 12,
        // while "" and "0" are null.
        const qint64 quantity = EF_NuQtaParteNodo->Text().trimmed().toLongLong();
        row.setValue(r,
                     QStringLiteral("nuQuantitaParte"),
                     quantity > 0 ? QVariant(quantity) : QVariant(QMetaType(QMetaType::LongLong)));
        row.setValue(r,
                     QStringLiteral("flParteCompImportante"),
                     CK_ParteNodoImportante->isChecked() ? 1 : 0);
        row.setValue(
            r, QStringLiteral("flParteCompAttiva"), CK_ParteNodoAttiva->isChecked() ? 1 : 0);
        break;
    }
    case Kind::cnParteTesto:
        // Both the formatted HTML and its plain text are stored, as NormaliseFormattedTexts does.
        row.setValue(r, QStringLiteral("txDescTxtParteRtf"), RE_ParteTxt->StoredHtml());
        row.setValue(r, QStringLiteral("txDescTxtParte"), RE_ParteTxt->toPlainText());
        row.setValue(
            r, QStringLiteral("flTestoInElenco"), CK_TestoNodoInElenco->isChecked() ? 1 : 0);
        row.setValue(
            r, QStringLiteral("flTxtParteAttiva"), CK_TestoNodoAttivo->isChecked() ? 1 : 0);
        break;
    case Kind::cnParteImmagine:
        row.setValue(r, QStringLiteral("txDescImgParte"), textOrNull(EF_DescImageNodo->Text()));
        row.setValue(
            r, QStringLiteral("flImgParteAttiva"), CK_ImageNodoAttiva->isChecked() ? 1 : 0);
        break;
    case Kind::cnParteTabella:
        row.setValue(r, QStringLiteral("txDescTabParte"), textOrNull(EF_DescTabellaNodo->Text()));
        row.setValue(r, QStringLiteral("txDescColVoce"), textOrNull(EF_DescTitoloVoceNodo->Text()));
        row.setValue(
            r, QStringLiteral("txDescColValore"), textOrNull(EF_DescTitoloValoreNodo->Text()));
        row.setValue(
            r, QStringLiteral("flTabParteAttiva"), CK_TabellaNodoAttiva->isChecked() ? 1 : 0);
        break;
    default:
        break;
    }
}

// The rows are written on copies: after a failure the transaction is undone and the rows
// are still as they were read, so a second "Ok" tries the same insert or change again.
bool NodeEditPanel::SaveNode()
{
    const KindInfo *info = infoOf(xTipoNodeProcessing);
    const bool inserting = xTipoOp != TGENCurrentOp::coGENModify;
    const bool image = xTipoNodeProcessing == Kind::cnParteImmagine;
    EditableResult node = *DST_Nodo;
    // Empty for kinds other than images; they are dereferenced only when image is true.
    std::optional<EditableResult> picture = DST_Immagine;
    std::optional<EditableResult> preview = DST_Anteprima;
    // The first step is the post itself; step is replaced before each later call, so the error
    // names the one that failed.
    SaveStep step{QString::fromUtf8(inserting ? info->errorNew : info->errorChange),
                  QString::fromLatin1(inserting ? info->codeNew : info->codeChange)};
    try {
        ScopedTransaction transaction(m_session);
        DataSet &row = node.rows();
        if (inserting) {
            // A new node has no loaded row, so row 0 is appended and given its key, parent and
            // position.
            row.appendRow();
            row.setValue(0, col(info->key), sLastId);
            row.setValue(0, col(info->parent), m_placement->sIdParent);
            row.setValue(0, col(info->position), m_placement->iPosition);
            if (image)
                row.setValue(0, QStringLiteral("idImage"), sLastId);
        }
        WriteFields(row, 0);
        // Pictures are written for every new image, and for a changed one only after SetPicture
        // ran.
        if (image && (inserting || m_pictureChanged)) {
            setPictureRow(*picture, sLastId, QStringLiteral("imgImage"), m_picture.bytes);
            // The preview is a reduced copy whose side is at most DescriptionPreviewSide, stored
            // beside the full picture.
            setPictureRow(*preview,
                          sLastId,
                          QStringLiteral("imgPreview"),
                          ReducedCopy(m_picture, DescriptionPreviewSide).bytes);
        }
        node.post();
        if (image) {
            picture->post();
            preview->post();
        }
        if (inserting) {
            step = placingStep();
            // The new node is placed after it exists: appended to its parent or put between nodes,
            // as the placement says.
            m_session.call(placeCall(sLastId, info->nuTipologia, *m_placement));
        }
        step = stampingStep();
        m_session.call(stampCall(sIdProdotto));
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        showStepError(step, e);
        return false;
    }
}

// Makes the stored items match the grid: rows whose ids left the grid are deleted, the others get
// the grid's order, texts and flags, and new grid rows are appended.
bool NodeEditPanel::SaveItems()
{
    const KindInfo *info = infoOf(xTipoNodeProcessing);
    const bool table = xTipoNodeProcessing == Kind::cnParteVoceTabella;
    const QString textColumn =
        table ? QStringLiteral("txDescColVoce") : QStringLiteral("txDescVoceScheda");
    QTableWidget *grid = CurrentGrid();
    QHash<QString, int> gridRowOf;
    for (int r = 0; r < grid->rowCount(); ++r)
        gridRowOf.insert(grid->item(r, 0)->data(IdRole).toString(), r);
    auto cell = [grid](int r, int c) {
        const QTableWidgetItem *item = grid->item(r, c);
        return item ? item->text() : QString();
    };
    EditableResult items = *DST_Nodo;
    DataSet &set = items.rows();
    SaveStep step{QString::fromUtf8(info->errorChange), QString::fromLatin1(info->codeChange)};
    try {
        ScopedTransaction transaction(m_session);
        QSet<QString> stored;
        // Walks the stored rows backwards, so removing a row does not shift rows not yet visited.
        for (int r = set.rowCount() - 1; r >= 0; --r) {
            const QString id = set.value(r, col(info->key)).toString();
            const auto found = gridRowOf.constFind(id);
            if (found == gridRowOf.cend()) {
                set.removeRow(r);
                continue;
            }
            stored.insert(id);
            const int g = *found;
            // Example: stored items A and B, grid B, A and a new C typed "x": B gets order 1, A
            // gets 2, and C is appended with 3.
            set.setValue(r, col(info->position), g + 1);
            set.setValue(r, textColumn, cell(g, 1));
            if (table)
                set.setValue(r, QStringLiteral("txDescColValore"), cell(g, 2));
            set.setValue(r, col(info->active), grid->item(g, 0)->data(ActiveRole).toBool() ? 1 : 0);
        }
        // Updates and deletions are posted before any new row is appended.
        items.post();
        step = {QString::fromUtf8(info->errorNew), QString::fromLatin1(info->codeNew)};
        const int last = grid->rowCount() - 1;
        bool appended = false;
        for (int g = 0; g <= last; ++g) {
            const QString id = grid->item(g, 0)->data(IdRole).toString();
            if (stored.contains(id))
                continue;
            // An empty row left at the end is the one "Aggiungi" or Enter opened, not an item.
            if (g == last && cell(g, 1).trimmed().isEmpty())
                continue;
            const int r = set.appendRow();
            set.setValue(r, col(info->key), id);
            set.setValue(r, col(info->parent), sLastId);
            set.setValue(r, col(info->position), g + 1);
            set.setValue(r, textColumn, cell(g, 1));
            if (table)
                set.setValue(r, QStringLiteral("txDescColValore"), cell(g, 2));
            set.setValue(r, col(info->active), grid->item(g, 0)->data(ActiveRole).toBool() ? 1 : 0);
            appended = true;
        }
        // A second post only when something was appended.
        if (appended)
            items.post();
        step = stampingStep();
        m_session.call(stampCall(sIdProdotto));
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        showStepError(step, e);
        return false;
    }
}

// ---- Web links ---------------------------------------------------------------------------

bool NodeEditPanel::EditLink(bool inserting,
                             const QString &idNodo,
                             const NewNodePlacement *placement)
{
    if (!OpenRows(70, idNodo))
        return false;
    if (!inserting && DST_Nodo->rows().rowCount() == 0) {
        ReleaseRows();
        ShowErrorMessage(QStringLiteral("Il nodo selezionato non esiste più: ricaricare la "
                                        "descrizione del prodotto."));
        return false;
    }
    sLastId = idNodo;
    xTipoNodeProcessing = Kind::cnParteLinkWeb;
    iTipologiaNodo = 70;
    // The dialog lives only during this call, parented to the panel's window.
    TDETTPROD_URL dialog(window());
    const DataSet &row = DST_Nodo->rows();
    dialog.PAN_Desc_TipoOperazione->setText(inserting ? QStringLiteral("Nuovo link web")
                                                      : QStringLiteral("Modifica link web"));
    dialog.EF_DescUrlNodo->SetText(
        inserting ? QString() : row.value(0, QStringLiteral("txDescUrlParte")).toString());
    const QString url =
        inserting ? QString() : row.value(0, QStringLiteral("txUrlParte")).toString();
    dialog.EF_UrlNodo->SetText(url);
    // A new link starts active; a stored one shows its flag.
    dialog.CK_LinkWebNodoAttivo->setChecked(
        inserting || row.value(0, QStringLiteral("flUrlParteAttiva")).toInt() != 0);
    // A failed save keeps what was typed: the dialog comes back for another try or "Annulla".
    bool saved = false;
    // Only a dialog result of 1 saves; any other result ends the loop as a cancel.
    while (!saved && RunLinkDialog(dialog, url) == 1)
        saved = SaveLink(dialog, inserting, placement);
    // The rows are dropped on both endings, and one signal reports the outcome.
    ReleaseRows();
    if (saved)
        emit Saved(idNodo);
    else
        emit Cancelled();
    return true;
}

// Posts the link's row and places a new link, in one transaction; the dialog keeps its texts when
// this fails.
bool NodeEditPanel::SaveLink(TDETTPROD_URL &dialog,
                             bool inserting,
                             const NewNodePlacement *placement)
{
    EditableResult node = *DST_Nodo;
    SaveStep step{inserting ? QStringLiteral("Errore creazione nuovo link web")
                            : QStringLiteral("Errore modifica link web"),
                  inserting ? QStringLiteral("G05") : QStringLiteral("G06")};
    try {
        ScopedTransaction transaction(m_session);
        DataSet &row = node.rows();
        if (inserting) {
            row.appendRow();
            row.setValue(0, QStringLiteral("idUrlParte"), sLastId);
            row.setValue(0, QStringLiteral("idParteComp"), placement->sIdParent);
            // A new link is stored with order 0; SetOrdineNewNodo then sets its place.
            row.setValue(0, QStringLiteral("nuOrdineParte"), 0);
        }
        row.setValue(0, QStringLiteral("txDescUrlParte"), dialog.EF_DescUrlNodo->Text());
        // The address is trimmed before storing, the description is not.
        row.setValue(0, QStringLiteral("txUrlParte"), dialog.EF_UrlNodo->Text().trimmed());
        row.setValue(0,
                     QStringLiteral("flUrlParteAttiva"),
                     dialog.CK_LinkWebNodoAttivo->isChecked() ? 1 : 0);
        node.post();
        if (inserting) {
            // Placement runs only for new links, after the post that created the row.
            step = placingStep();
            m_session.call(placeCall(sLastId, 70, *placement));
        }
        transaction.commit();
        return true;
    } catch (const DbError &e) {
        showStepError(step, e);
        return false;
    }
}

} // namespace qv
