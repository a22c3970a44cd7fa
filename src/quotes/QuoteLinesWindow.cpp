/*
 * Shows a quote's lines in a grid on the left and, on the right, a product picker or a price page
 * held in a stack and chosen by two checkable toggles. Reads, moves and removals all go through
 * EstraiDettagliPreventivo, which runs a stored call, replaces every line in the grid and puts the
 * cursor back. Edits to one field are written by WriteCurrentLine and copied onto the in-memory
 * record only when the write succeeds, so the grid stays in step with the database. m_filling
 * mutes the selection handlers while the code moves the cursor itself, and m_readOnly, set by
 * Start, makes every write path return early.
 */
#include "QuoteLinesWindow.h"

#include "QuoteLineCalls.h"
#include "QuoteLinePricePage.h"
#include "QuoteLinesGrid.h"
#include "QuoteProductPicker.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <ChildWindows.h>
#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <ProductsWindow.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>
#include <map>

namespace qv {

namespace {

// Prefix for the debug log entries of this window's statements.
const QString className = QStringLiteral("TDETTAGLI_PREVENTIVO");
// Appended to either close warning, so both end with the same yes/no question.
const QString closeQuestionTail =
    NewLines(2) + QStringLiteral("Vuoi comunque chiudere la funzione ?");

// A function-local static, so every window of this kind shares one registry and it is built on
// first use rather than at static initialisation.
ChildWindowRegistry<QuoteLineChild, QuoteLineChildRequest> &lineChildWindows()
{
    static ChildWindowRegistry<QuoteLineChild, QuoteLineChildRequest> registry;
    return registry;
}

// Used at construction to decide which buttons are visible, and again at click time in
// OpenLineChild.
bool hasFactory(QuoteLineChild kind)
{
    return lineChildWindows().has(kind);
}

// What a line shows for a product without a cover picture.
QImage placeholderPicture()
{
    // A fixed 80x60 grey card, built once per window in the constructor and handed to
    // QuoteLinesFromRows on every reload.
    QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xE6, 0xE6, 0xE6));
    QPainter painter(&image);
    painter.setPen(QColor(0x99, 0x99, 0x99));
    // The -1 adjustment keeps the one-pixel border inside the image; rect() alone would put its
    // right and bottom edges one pixel outside.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSize(7);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Nessuna\nimmagine"));
    return image;
}

// An empty hint leaves the button with no tooltip at all.
QPushButton *button(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = NamedControl<QPushButton>(name, text, parent);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

// Button visibility is decided in the constructor, so only windows built after this call show the
// matching button.
void TDETTAGLI_PREVENTIVO::registerLineChildFactory(QuoteLineChild kind, LineChildFactory factory)
{
    lineChildWindows().set(kind, std::move(factory));
}

// A window that is already open keeps its button visible, but OpenLineChild checks the registry
// again and does nothing for a kind that was removed.
void TDETTAGLI_PREVENTIVO::unregisterLineChildFactory(QuoteLineChild kind)
{
    lineChildWindows().remove(kind);
}

TDETTAGLI_PREVENTIVO::TDETTAGLI_PREVENTIVO(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_placeholder(placeholderPicture())
{
    setObjectName(QStringLiteral("DETTAGLI_PREVENTIVO"));
    setWindowTitle(QStringLiteral("Dettaglio prodotti del preventivo"));
    setAttribute(Qt::WA_DeleteOnClose);

    // The splitter holds the lines area on the left and the pages on the right. setSizes in
    // showEvent gives the first split, and the stretch factors share out later resizes.
    SPL_Preventivo =
        NamedControl<QSplitter>(QStringLiteral("SPL_Preventivo"), Qt::Horizontal, this);
    // Neither side can be dragged down to zero width.
    SPL_Preventivo->setChildrenCollapsible(false);

    // ---- Lines area
    PAN_Main_Preventivo =
        NamedControl<QWidget>(QStringLiteral("PAN_Main_Preventivo"), SPL_Preventivo);
    SG_Dettagli = NamedControl<TQuoteLinesGrid>(QStringLiteral("SG_Dettagli"), PAN_Main_Preventivo);
    SF_NuProdottiListini =
        NamedControl<QLabel>(QStringLiteral("SF_NuProdottiListini"), PAN_Main_Preventivo);
    // Shows zero lines until Start loads the quote.
    SF_NuProdottiListini->setText(LineCounterText(0, 0));

    PAN_Bottom_Preventivo = NamedControl<QGroupBox>(QStringLiteral("PAN_Bottom_Preventivo"),
                                                    QStringLiteral(" Prodotto selezionato "),
                                                    PAN_Main_Preventivo);
    RB_ProdottoPrincipale = NamedControl<QRadioButton>(QStringLiteral("RB_ProdottoPrincipale"),
                                                       QStringLiteral("Prodotto principale"),
                                                       PAN_Bottom_Preventivo);
    RB_Accessorio = NamedControl<QRadioButton>(QStringLiteral("RB_Accessorio"),
                                               QStringLiteral("Accessorio / Docum."),
                                               PAN_Bottom_Preventivo);
    RB_Servizio = NamedControl<QRadioButton>(
        QStringLiteral("RB_Servizio"), QStringLiteral("Servizio"), PAN_Bottom_Preventivo);
    CK_DocInFondo = NamedControl<QCheckBox>(
        QStringLiteral("CK_DocInFondo"), QStringLiteral("Stampa alla fine"), PAN_Bottom_Preventivo);
    CK_ProdottoAttivo = NamedControl<QCheckBox>(QStringLiteral("CK_ProdottoAttivo"),
                                                QStringLiteral("Visibile in stampa"),
                                                PAN_Bottom_Preventivo);
    EF_Qta_Prod = MakeLabelEdit(
        QStringLiteral("EF_Qta_Prod"), QStringLiteral("Quantità"), 0, PAN_Bottom_Preventivo);
    // Only shows the quantity; it is changed through PB_Mod_Qta_Prod and the floating panel.
    EF_Qta_Prod->Edit()->SetReadOnly(true);
    FitCaption(EF_Qta_Prod, 70);
    PB_Mod_Qta_Prod = button(QStringLiteral("PB_Mod_Qta_Prod"),
                             QStringLiteral("..."),
                             QStringLiteral(" Modifica la quantità "),
                             PAN_Bottom_Preventivo);
    PB_Change_Aspetto_Prodotto =
        button(QStringLiteral("PB_Change_Aspetto_Prodotto"),
               QStringLiteral("Parti"),
               QStringLiteral(" Nascondi / rendi visibili parti del prodotto selezionato  "),
               PAN_Bottom_Preventivo);
    PB_Remove_Prodotto = button(QStringLiteral("PB_Remove_Prodotto"),
                                QStringLiteral("Rimuovi"),
                                QStringLiteral(" Rimuovi prodotto selezionato "),
                                PAN_Bottom_Preventivo);
    PB_Print_Prodotto = button(QStringLiteral("PB_Print_Prodotto"),
                               QStringLiteral("Anteprima"),
                               QStringLiteral(" Anteprima del prodotto selezionato  "),
                               PAN_Bottom_Preventivo);
    PB_Modify_Prodotto = button(QStringLiteral("PB_Modify_Prodotto"),
                                QStringLiteral("Modifica"),
                                QStringLiteral(" Modifica prodotto selezionato  "),
                                PAN_Bottom_Preventivo);
    // An exclusive group, so checking one kind unchecks the other two.
    auto *kinds = new QButtonGroup(this);
    for (QRadioButton *rb : {RB_ProdottoPrincipale, RB_Accessorio, RB_Servizio})
        kinds->addButton(rb);
    auto *bottom = new QGridLayout(PAN_Bottom_Preventivo);
    bottom->addWidget(RB_ProdottoPrincipale, 0, 0);
    bottom->addWidget(RB_Accessorio, 1, 0);
    bottom->addWidget(RB_Servizio, 2, 0);
    bottom->addWidget(CK_DocInFondo, 0, 1);
    bottom->addWidget(CK_ProdottoAttivo, 1, 1);
    auto *quantity = new QHBoxLayout;
    quantity->addWidget(EF_Qta_Prod);
    quantity->addWidget(PB_Mod_Qta_Prod);
    bottom->addLayout(quantity, 2, 1);
    auto *actions = new QHBoxLayout;
    for (QPushButton *b :
         {PB_Change_Aspetto_Prodotto, PB_Remove_Prodotto, PB_Print_Prodotto, PB_Modify_Prodotto})
        actions->addWidget(b);
    bottom->addLayout(actions, 3, 0, 1, 2);

    auto *lines = new QVBoxLayout(PAN_Main_Preventivo);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(SG_Dettagli, 1);
    lines->addWidget(SF_NuProdottiListini);
    lines->addWidget(PAN_Bottom_Preventivo);
    // Stays hidden until a line is current on the products page (see ShowLineProperties).
    PAN_Bottom_Preventivo->hide();

    // The quantity panel floats over the lines area while it shows.
    PAN_Input_Quantita = NamedControl<QGroupBox>(QStringLiteral("PAN_Input_Quantita"), this);
    // Fills its background so the grid beneath does not show through.
    PAN_Input_Quantita->setAutoFillBackground(true);
    EF_NuQuantita = MakeLabelEdit(
        QStringLiteral("EF_NuQuantita"), QStringLiteral("Quantità"), 0, PAN_Input_Quantita);
    // Numeric template with two decimals, read back with AsFloat in PB_InputQta_OkClick.
    EF_NuQuantita->SetTemplate(TVEKTemplate::tpVEKNumeric);
    EF_NuQuantita->Edit()->SetDecimals(2);
    FitCaption(EF_NuQuantita, 90);
    PB_InputQta_Ok =
        button(QStringLiteral("PB_InputQta_Ok"), QStringLiteral("Ok"), {}, PAN_Input_Quantita);
    PB_InputQta_Annulla = button(
        QStringLiteral("PB_InputQta_Annulla"), QStringLiteral("Annulla"), {}, PAN_Input_Quantita);
    auto *input = new QHBoxLayout(PAN_Input_Quantita);
    input->addWidget(EF_NuQuantita);
    input->addWidget(PB_InputQta_Ok);
    input->addWidget(PB_InputQta_Annulla);
    // Gives the panel its layout's size before its first placement.
    PAN_Input_Quantita->adjustSize();
    PAN_Input_Quantita->hide();

    // ---- Right-hand area
    PAN_Destra = NamedControl<QWidget>(QStringLiteral("PAN_Destra"), SPL_Preventivo);
    PB_ShowProdotti =
        button(QStringLiteral("PB_ShowProdotti"), QStringLiteral("Prodotti"), {}, PAN_Destra);
    PB_ShowListini =
        button(QStringLiteral("PB_ShowListini"), QStringLiteral("Listini"), {}, PAN_Destra);
    // Checkable and exclusive, so exactly one toggle stays pressed, matching the page shown in
    // PAN_Pagine.
    for (QPushButton *b : {PB_ShowProdotti, PB_ShowListini})
        b->setCheckable(true);
    auto *pages = new QButtonGroup(this);
    pages->addButton(PB_ShowProdotti);
    pages->addButton(PB_ShowListini);
    // The products page is shown first, matching the toggle checked above.
    PB_ShowProdotti->setChecked(true);
    PAN_Pagine = NamedControl<QStackedWidget>(QStringLiteral("PAN_Pagine"), PAN_Destra);
    PAN_Prodotti = new TQuoteProductPicker(session, PAN_Pagine);
    PAN_Listini = new TQuoteLinePricePage(session, PAN_Pagine);
    PAN_Pagine->addWidget(PAN_Prodotti);
    PAN_Pagine->addWidget(PAN_Listini);
    PAN_Pagine->setCurrentWidget(PAN_Prodotti);
    auto *toggles = new QHBoxLayout;
    toggles->addWidget(PB_ShowProdotti);
    toggles->addWidget(PB_ShowListini);
    toggles->addStretch();
    auto *right = new QVBoxLayout(PAN_Destra);
    right->setContentsMargins(0, 0, 0, 0);
    right->addLayout(toggles);
    right->addWidget(PAN_Pagine, 1);

    SPL_Preventivo->addWidget(PAN_Main_Preventivo);
    SPL_Preventivo->addWidget(PAN_Destra);
    // These factors only share out extra space on later resizes; showEvent sets the first 40/60
    // split in pixels.
    SPL_Preventivo->setStretchFactor(0, 40);
    SPL_Preventivo->setStretchFactor(1, 60);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(SPL_Preventivo);

    // Depends on the factories registered when the window is built.
    PB_Change_Aspetto_Prodotto->setVisible(hasFactory(QuoteLineChild::Dettaglio));
    PB_Print_Prodotto->setVisible(hasFactory(QuoteLineChild::Anteprima));

    connect(PB_ShowProdotti, &QPushButton::clicked, this, [this] { PB_ShowProdottiClick(); });
    connect(PB_ShowListini, &QPushButton::clicked, this, [this] { PB_ShowListiniClick(); });
    // Every cursor move in the grid lands here, including moves made by SelectLine, which is why
    // code that moves the cursor itself sets m_filling around the call.
    connect(SG_Dettagli->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        SG_DettagliSelectCell();
    });
    connect(SG_Dettagli,
            &TQuoteLinesGrid::LineDragged,
            this,
            &TDETTAGLI_PREVENTIVO::SG_DettagliLineDragged);
    for (QRadioButton *rb : {RB_ProdottoPrincipale, RB_Accessorio, RB_Servizio})
        connect(rb, &QRadioButton::clicked, this, [this, rb] { RB_KindClick(rb); });
    connect(CK_DocInFondo, &QCheckBox::clicked, this, [this] { CK_DocInFondoClick(); });
    connect(CK_ProdottoAttivo, &QCheckBox::clicked, this, [this] { CK_ProdottoAttivoClick(); });
    connect(PB_Mod_Qta_Prod, &QPushButton::clicked, this, [this] { PB_Mod_Qta_ProdClick(); });
    connect(PB_InputQta_Ok, &QPushButton::clicked, this, [this] { PB_InputQta_OkClick(); });
    connect(
        PB_InputQta_Annulla, &QPushButton::clicked, this, [this] { PB_InputQta_AnnullaClick(); });
    connect(PB_Remove_Prodotto, &QPushButton::clicked, this, [this] { PB_Remove_ProdottoClick(); });
    connect(PB_Modify_Prodotto, &QPushButton::clicked, this, [this] { PB_Modify_ProdottoClick(); });
    connect(PB_Change_Aspetto_Prodotto, &QPushButton::clicked, this, [this] {
        OpenLineChild(QuoteLineChild::Dettaglio);
    });
    connect(PB_Print_Prodotto, &QPushButton::clicked, this, [this] {
        OpenLineChild(QuoteLineChild::Anteprima);
    });

    // After the picker adds lines, all lines are reloaded and the cursor goes to the line whose id
    // the picker reports.
    connect(PAN_Prodotti, &TQuoteProductPicker::LinesAdded, this, [this](const QString &id) {
        EstraiDettagliPreventivo(quoteLinesCall(sIdPreventivo), id);
    });
    // While the picker is busy, the lines and the switch to the price page are disabled.
    connect(PAN_Prodotti, &TQuoteProductPicker::BusyChanged, this, [this](bool busy) {
        PAN_Main_Preventivo->setEnabled(!busy);
        PB_ShowListini->setEnabled(!busy);
    });
    connect(PAN_Listini, &TQuoteLinePricePage::LinePriced, this, &TDETTAGLI_PREVENTIVO::LinePriced);
    // While a price is being chosen, the lines and the switch back to products are disabled, so
    // the page cannot change mid-choice.
    connect(PAN_Listini, &TQuoteLinePricePage::ChoosingChanged, this, [this](bool choosing) {
        PAN_Main_Preventivo->setEnabled(!choosing);
        PB_ShowProdotti->setEnabled(!choosing);
    });
    // The price list last chosen is passed on to the picker.
    connect(PAN_Listini, &TQuoteLinePricePage::ChosenListChanged, this, [this](const QString &id) {
        PAN_Prodotti->SetLastPriceList(id);
    });
    connect(PAN_Listini, &TQuoteLinePricePage::Done, this, [this] { FocusControl(SG_Dettagli); });
}

TDETTAGLI_PREVENTIVO::~TDETTAGLI_PREVENTIVO() = default;

// ---- Start and reading --------------------------------------------------------------------

void TDETTAGLI_PREVENTIVO::Start(const QuoteChildRequest &request)
{
    // Must run before the pages are used, since sIdPreventivo feeds every call below. The load is
    // synchronous, between the progress show and hide.
    sIdPreventivo = request.idPreventivo;
    m_readOnly = request.flBloccato;
    setWindowTitle(QStringLiteral("Caricamento prodotti del preventivo n° ") +
                   request.txNuPreventivo + QStringLiteral(" : \"") + request.txDescOggetto +
                   QLatin1Char('"'));
    Progress::Show(QStringLiteral("Caricamento dettaglio preventivo in corso..."), this);
    EstraiDettagliPreventivo(quoteLinesCall(sIdPreventivo), QString());
    Progress::Hide();
    // Applied after the load, so it covers the controls in their final state.
    ApplyReadOnly();
    PAN_Main_Preventivo->show();
    PAN_Prodotti->Start(sIdPreventivo);
}

// Runs any call that returns the quote's full set of lines: read, move or delete. On a DbError it
// shows a message chosen by the call's name and returns false, leaving the grid as it was.
// Otherwise it replaces the lines and puts the cursor on the line whose id matches sIdToPos, or on
// the first line.
bool TDETTAGLI_PREVENTIVO::EstraiDettagliPreventivo(const ProcCall &call, const QString &sIdToPos)
{
    const QString operation = QStringLiteral("EstraiDettagliPreventivo");
    DataSet rows;
    try {
        const QDateTime start = DebugLogStatement(className, operation, call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, operation);
    } catch (const DbError &e) {
        // Move and delete calls also return lines, so a failure is reported by which call failed,
        // not as a read error.
        const QString &name = call.name();
        if (name == QLatin1String("MovePreventivoDettaglio"))
            ShowDbError(QStringLiteral("Errore spostamento prodotto nel preventivo"),
                        QStringLiteral("P01"),
                        e);
        else if (name == QLatin1String("DelPreventivoDettaglio"))
            ShowDbError(QStringLiteral("Errore rimozione prodotto nel preventivo"),
                        QStringLiteral("P07"),
                        e);
        else
            ShowDbError(
                QStringLiteral("Errore lettura prodotti del preventivo"), QStringLiteral("P06"), e);
        return false;
    }
    // SetLines can fire currentChanged; m_filling keeps the handlers off the half-rebuilt grid.
    m_filling = true;
    SG_Dettagli->SetLines(QuoteLinesFromRows(rows, m_placeholder));
    UpdateCounter();
    m_filling = false;
    // With no lines, the price page has nothing to show, so the products page is brought back.
    // With no current line there, its ShowLineProperties hides the panel.
    if (!HasLines()) {
        PAN_Bottom_Preventivo->hide();
        if (ShowingPriceLists())
            PB_ShowProdottiClick();
        return true;
    }
    // Matching ignores case; e.g. sIdToPos "ab12" finds a line stored as "AB12" at row 3. An empty
    // or unknown id falls back to row 0.
    int row = 0;
    if (!sIdToPos.isEmpty()) {
        for (int r = 0; r < SG_Dettagli->LineCount(); ++r) {
            if (SG_Dettagli->Line(r)->sIdPreventivoDet.compare(sIdToPos, Qt::CaseInsensitive) ==
                0) {
                row = r;
                break;
            }
        }
    }
    if (ShowingPriceLists()) {
        // The price page cannot stand on a documentation line: the lines page takes over
        // when no other line is left.
        PB_ShowListiniClick();
    } else {
        SG_Dettagli->SelectLine(row);
        ShowLineProperties();
    }
    // PB_ShowListiniClick searches from the current row, not from row. This puts the cursor back
    // on the requested row when that row is not documentation; here m_filling is off, so the price
    // page follows.
    if (ShowingPriceLists() && SG_Dettagli->Line(row) && !SG_Dettagli->Line(row)->bDocumentazione)
        SG_Dettagli->SelectLine(row);
    FocusControl(SG_Dettagli);
    return true;
}

// Counts the lines that report IsPriced; e.g. 5 lines with 3 priced give LineCounterText(5, 3).
void TDETTAGLI_PREVENTIVO::UpdateCounter()
{
    int priced = 0;
    for (int r = 0; r < SG_Dettagli->LineCount(); ++r)
        priced += SG_Dettagli->Line(r)->IsPriced() ? 1 : 0;
    SF_NuProdottiListini->setText(LineCounterText(SG_Dettagli->LineCount(), priced));
}

// True when the grid has at least one line.
bool TDETTAGLI_PREVENTIVO::HasLines() const
{
    return SG_Dettagli->LineCount() > 0;
}

// Writable access to the current line, nullptr when no data row is current; handlers that change
// the record use this.
TQVTDettPrev *TDETTAGLI_PREVENTIVO::CurrentRecord()
{
    return SG_Dettagli->Line(SG_Dettagli->CurrentLineRow());
}

// Read-only twin of CurrentRecord, also nullptr when there is no current line.
const TQVTDettPrev *TDETTAGLI_PREVENTIVO::CurrentLine() const
{
    return SG_Dettagli->Line(SG_Dettagli->CurrentLineRow());
}

// The page in the stack decides the mode; the toggles are kept checked to match it.
bool TDETTAGLI_PREVENTIVO::ShowingPriceLists() const
{
    return PAN_Pagine->currentWidget() == PAN_Listini;
}

// ---- Pages --------------------------------------------------------------------------------

void TDETTAGLI_PREVENTIVO::PB_ShowProdottiClick()
{
    // Checked explicitly because this is also called from code, not only by a click on the toggle.
    PB_ShowProdotti->setChecked(true);
    const int row = SG_Dettagli->CurrentLineRow();
    // Back to the description column as the one that may be selected.
    SG_Dettagli->Model()->SetSelectableColumn(ColDescrizione);
    PAN_Pagine->setCurrentWidget(PAN_Prodotti);
    // The picker is restarted on each switch to this page.
    PAN_Prodotti->Start(sIdPreventivo);
    if (HasLines()) {
        m_filling = true;
        // With no current row, CurrentLineRow gives a negative value, so the first line is used.
        SG_Dettagli->SelectLine(qMax(0, row));
        m_filling = false;
    }
    ShowLineProperties();
}

void TDETTAGLI_PREVENTIVO::PB_ShowListiniClick()
{
    // Looks for a line that is not documentation, first from the current row downwards, then
    // upwards. E.g. [doc, product, doc] with the cursor on row 2: nothing from row 2 down, so row
    // 1 is taken. With no lines, or only documentation, it falls back to the products page.
    const int count = SG_Dettagli->LineCount();
    int target = -1;
    const int from = qMax(0, SG_Dettagli->CurrentLineRow());
    for (int r = from; r < count && target < 0; ++r)
        if (!SG_Dettagli->Line(r)->bDocumentazione)
            target = r;
    for (int r = from - 1; r >= 0 && target < 0; --r)
        if (!SG_Dettagli->Line(r)->bDocumentazione)
            target = r;
    if (target < 0) {
        PB_ShowProdottiClick();
        return;
    }
    // Checked here too, and not left to the click, because the fallback above may have checked the
    // other toggle.
    PB_ShowListini->setChecked(true);
    SG_Dettagli->Model()->SetSelectableColumn(ColListino);
    PAN_Pagine->setCurrentWidget(PAN_Listini);
    PAN_Bottom_Preventivo->hide();
    // The quantity panel edits the properties panel's line, and this page hides that panel, so an
    // open quantity panel is closed.
    SetQuantityPanel(false);
    m_filling = true;
    SG_Dettagli->SelectLine(target);
    m_filling = false;
    // The price page is told whether it may change the line.
    PAN_Listini->ShowLine(*SG_Dettagli->Line(target), !m_readOnly);
}

void TDETTAGLI_PREVENTIVO::SG_DettagliSelectCell()
{
    // Ignores moves made while the code fills or moves the cursor itself. On the price page, a
    // documentation line leaves the previous line on the page.
    if (m_filling || !HasLines())
        return;
    if (ShowingPriceLists()) {
        if (const TQVTDettPrev *line = CurrentLine(); line && !line->bDocumentazione)
            PAN_Listini->ShowLine(*line, !m_readOnly);
        return;
    }
    ShowLineProperties();
}

void TDETTAGLI_PREVENTIVO::ShowLineProperties()
{
    // Hidden when there is no current line or on the price page. setChecked does not emit clicked,
    // so loading the controls here triggers no write; the handlers are tied to clicked for this
    // reason.
    const TQVTDettPrev *line = CurrentLine();
    if (!line || ShowingPriceLists()) {
        PAN_Bottom_Preventivo->hide();
        return;
    }
    PAN_Bottom_Preventivo->show();
    RB_ProdottoPrincipale->setChecked(line->bProdottoPrincipale);
    RB_Accessorio->setChecked(line->bAccessorio);
    RB_Servizio->setChecked(line->bServizio);
    CK_DocInFondo->setChecked(line->bDocInFondo);
    CK_ProdottoAttivo->setChecked(line->bAttivo);
    EF_Qta_Prod->SetText(QuantityText(line->rQuantita));
    // For a line whose QuantityEditable is false, the quantity field and its button are hidden.
    const bool quantity = line->QuantityEditable();
    EF_Qta_Prod->setVisible(quantity);
    PB_Mod_Qta_Prod->setVisible(quantity);
}

void TDETTAGLI_PREVENTIVO::ApplyReadOnly()
{
    // Disables every control that writes one line's fields, line dragging in the row header, and
    // adding lines through the picker.
    const bool editable = !m_readOnly;
    for (QWidget *w : std::initializer_list<QWidget *>{RB_ProdottoPrincipale,
                                                       RB_Accessorio,
                                                       RB_Servizio,
                                                       CK_DocInFondo,
                                                       CK_ProdottoAttivo,
                                                       PB_Mod_Qta_Prod,
                                                       PB_Remove_Prodotto})
        w->setEnabled(editable);
    // Lines are moved by dragging row header sections, so fixed sections mean no LineDragged
    // signals.
    SG_Dettagli->verticalHeader()->setSectionsMovable(editable);
    PAN_Prodotti->setEnabled(editable);
}

// ---- Changes of one line ------------------------------------------------------------------

bool TDETTAGLI_PREVENTIVO::WriteCurrentLine(const QVariantMap &columns,
                                            const QString &context,
                                            const QString &code)
{
    // Writes the given columns for the current line's id. It returns false when there is no line,
    // the window is read-only, or the database raises an error, which is shown with context and
    // code. Callers copy a value onto the record only on true.
    const TQVTDettPrev *line = CurrentLine();
    if (!line || m_readOnly)
        return false;
    try {
        DebugLog(className + QStringLiteral(".DatiPreventivoDet: sSql: ") +
                 quoteLineRowCall(line->sIdPreventivoDet).execText());
        WriteQuoteLineFields(m_session, line->sIdPreventivoDet, columns);
    } catch (const DbError &e) {
        ShowDbError(context, code, e);
        return false;
    }
    return true;
}

void TDETTAGLI_PREVENTIVO::RB_KindClick(QRadioButton *chosen)
{
    // The clicked radio has already moved. On refusal or a failed write, ShowLineProperties at the
    // end puts the radios back to the record's kind.
    TQVTDettPrev *line = CurrentRecord();
    if (m_filling || !line || m_readOnly)
        return;
    // Main and service lines never print at the end. An accessory keeps the flag only when it is
    // documentation: a documentation line with "Stampa alla fine" ticked stays ticked, while a
    // plain accessory is cleared.
    bool docInFondo = CK_DocInFondo->isChecked();
    QString word;
    if (chosen == RB_ProdottoPrincipale || chosen == RB_Servizio) {
        if (line->bDocumentazione) {
            // Documentation is shown as an accessory, so the radio goes back to that choice.
            RB_Accessorio->setChecked(true);
            ShowErrorMessage(
                chosen == RB_ProdottoPrincipale
                    ? QStringLiteral("Una documentazione non può diventare un prodotto principale.")
                    : QStringLiteral("Una documentazione non può diventare un servizio."));
            return;
        }
        docInFondo = false;
        word = chosen == RB_ProdottoPrincipale ? QStringLiteral("come principale il")
                                               : QStringLiteral("come servizio il");
    } else {
        if (!line->bDocumentazione)
            docInFondo = false;
        word = line->bDocumentazione ? QStringLiteral("come documentazione il")
                                     : QStringLiteral("come accessorio il");
    }
    const bool accessory = chosen == RB_Accessorio;
    const bool service = chosen == RB_Servizio;
    // A main product is written as neither accessory nor service. The current quantity is sent
    // with the flags, the same set of columns PB_InputQta_OkClick writes.
    const bool written = WriteCurrentLine({{QStringLiteral("flAccessorio"), int(accessory)},
                                           {QStringLiteral("flServizio"), int(service)},
                                           {QStringLiteral("flDocInFondo"), int(docInFondo)},
                                           {QStringLiteral("nuQuantita"), line->rQuantita}},
                                          QStringLiteral("Errore impostazione ") + word +
                                              QStringLiteral(" prodotto nel preventivo"),
                                          QStringLiteral("P10"));
    if (written) {
        // The documentation flag is kept as it was; only accessory and service change.
        line->SetKind(accessory, service, line->bDocumentazione);
        line->bDocInFondo = docInFondo;
        SG_Dettagli->Model()->LineChanged(SG_Dettagli->CurrentLineRow());
        // The description is drawn by kind, so the row's height may change.
        SG_Dettagli->FitRows();
    }
    ShowLineProperties();
    FocusControl(SG_Dettagli);
}

void TDETTAGLI_PREVENTIVO::CK_DocInFondoClick()
{
    // Ticking is refused for any line that is not documentation; unticking is always allowed. A
    // failed write is undone by ShowLineProperties, which reloads the box from the record.
    TQVTDettPrev *line = CurrentRecord();
    if (m_filling || !line || m_readOnly)
        return;
    const bool checked = CK_DocInFondo->isChecked();
    if (checked && !line->bDocumentazione) {
        CK_DocInFondo->setChecked(false);
        ShowErrorMessage(QStringLiteral("Il prodotto deve essere del tipo documentazione."));
        return;
    }
    if (WriteCurrentLine({{QStringLiteral("flDocInFondo"), int(checked)}},
                         QStringLiteral("Errore modifica impostazione di stampa alla fine della "
                                        "documentazione"),
                         QStringLiteral("P11")))
        line->bDocInFondo = checked;
    ShowLineProperties();
    FocusControl(SG_Dettagli);
}

void TDETTAGLI_PREVENTIVO::CK_ProdottoAttivoClick()
{
    // Same pattern as the other flags: the record and its row change only after the write
    // succeeds.
    TQVTDettPrev *line = CurrentRecord();
    if (m_filling || !line || m_readOnly)
        return;
    const bool checked = CK_ProdottoAttivo->isChecked();
    if (WriteCurrentLine({{QStringLiteral("flProdottoAttivo"), int(checked)}},
                         QStringLiteral("Errore modifica stato prodotto"),
                         QStringLiteral("P04"))) {
        line->bAttivo = checked;
        // Repaints the row so the grid shows the new flag.
        SG_Dettagli->Model()->LineChanged(SG_Dettagli->CurrentLineRow());
    }
    ShowLineProperties();
    FocusControl(SG_Dettagli);
}

void TDETTAGLI_PREVENTIVO::SetQuantityPanel(bool open)
{
    // Centres the panel on the lines area's geometry; e.g. an area at left 4 and 400 wide with a
    // 200-wide panel gives x = 4 + (400 - 200) / 2 = 104.
    if (open) {
        const QRect area = PAN_Main_Preventivo->geometry();
        PAN_Input_Quantita->adjustSize();
        PAN_Input_Quantita->move(area.left() + (area.width() - PAN_Input_Quantita->width()) / 2,
                                 area.top() + (area.height() - PAN_Input_Quantita->height()) / 2);
        PAN_Input_Quantita->show();
        PAN_Input_Quantita->raise();
    } else {
        PAN_Input_Quantita->hide();
    }
    // The splitter, holding the grid and both pages, is disabled while the panel is open; the
    // panel lies outside it and stays usable.
    SPL_Preventivo->setEnabled(!open);
}

void TDETTAGLI_PREVENTIVO::PB_Mod_Qta_ProdClick()
{
    // Fills the panel with the line's current quantity.
    const TQVTDettPrev *line = CurrentLine();
    if (!line || m_readOnly)
        return;
    EF_NuQuantita->SetAsFloat(line->rQuantita);
    SetQuantityPanel(true);
    FocusControl(EF_NuQuantita->Edit());
}

void TDETTAGLI_PREVENTIVO::PB_InputQta_OkClick()
{
    // With no current line, the panel just closes.
    TQVTDettPrev *line = CurrentRecord();
    if (!line) {
        SetQuantityPanel(false);
        return;
    }
    bool ok = false;
    const double quantity = EF_NuQuantita->AsFloat(&ok);
    // An unreadable value or one of 0 or less is refused, and the field is reset to 1 for another
    // try.
    if (!ok || quantity <= 0) {
        ShowErrorMessage(QStringLiteral("Quantità non può essere 0."));
        EF_NuQuantita->SetAsFloat(1);
        FocusControl(EF_NuQuantita->Edit());
        return;
    }
    // The flags are taken from the controls, which ShowLineProperties set from the record, so only
    // the quantity changes. A read-only window gets false back from WriteCurrentLine.
    if (WriteCurrentLine({{QStringLiteral("flAccessorio"), int(RB_Accessorio->isChecked())},
                          {QStringLiteral("flServizio"), int(RB_Servizio->isChecked())},
                          {QStringLiteral("flDocInFondo"), int(CK_DocInFondo->isChecked())},
                          {QStringLiteral("nuQuantita"), quantity}},
                         QStringLiteral("Errore impostazione quantità prodotto nel preventivo"),
                         QStringLiteral("P10")))
        line->rQuantita = quantity;
    // Closes even after a failed write; ShowLineProperties then shows the stored quantity.
    SetQuantityPanel(false);
    ShowLineProperties();
    FocusControl(SG_Dettagli);
}

void TDETTAGLI_PREVENTIVO::PB_InputQta_AnnullaClick()
{
    // Discards the typed value; nothing is written.
    SetQuantityPanel(false);
    FocusControl(SG_Dettagli);
}

// Matches lines by exact id (unlike the case-insensitive search in EstraiDettagliPreventivo),
// copies the priced record over the grid's copy, and refits the rows. The counter is recomputed
// even when no line matches.
void TDETTAGLI_PREVENTIVO::LinePriced(const TQVTDettPrev &priced)
{
    for (int r = 0; r < SG_Dettagli->LineCount(); ++r) {
        TQVTDettPrev *line = SG_Dettagli->Line(r);
        if (line->sIdPreventivoDet == priced.sIdPreventivoDet) {
            line->copyFromOther(priced);
            SG_Dettagli->Model()->LineChanged(r);
            SG_Dettagli->FitRows();
            break;
        }
    }
    UpdateCounter();
}

// ---- Order and removal --------------------------------------------------------------------

void TDETTAGLI_PREVENTIVO::SG_DettagliLineDragged(int oldPosition, int newPosition)
{
    // Positions start at 1, so a drag from position 3 to 1 reads Line(2). A drop at the same
    // position sends no call.
    const TQVTDettPrev *line = SG_Dettagli->Line(oldPosition - 1);
    if (!line || m_readOnly || oldPosition == newPosition)
        return;
    const QString id = line->sIdPreventivoDet;
    // The move call returns the reordered lines, and passing the moved line's id keeps the cursor
    // on it.
    EstraiDettagliPreventivo(
        moveQuoteLineCall(sIdPreventivo, id, oldPosition, newPosition, Shell().operatorName), id);
    SG_Dettagli->viewport()->update();
}

void TDETTAGLI_PREVENTIVO::PB_Remove_ProdottoClick()
{
    // row + 1 turns the grid row into the 1-based position the delete call takes.
    const int row = SG_Dettagli->CurrentLineRow();
    const TQVTDettPrev *line = CurrentLine();
    if (!line || m_readOnly)
        return;
    // The button stays disabled for the length of the call.
    PB_Remove_Prodotto->setEnabled(false);
    const bool removed = EstraiDettagliPreventivo(
        deleteQuoteLineCall(sIdPreventivo, line->sIdPreventivoDet, row + 1, Shell().operatorName),
        QString());
    if (removed && HasLines()) {
        // The reload put the cursor on row 0. This brings it back to the same row or, if the last
        // line went, to the new last one; e.g. removing row 4 of 5 gives qMin(4, 3) = 3.
        SG_Dettagli->SelectLine(qMin(row, SG_Dettagli->LineCount() - 1));
        ShowLineProperties();
    }
    PB_Remove_Prodotto->setEnabled(true);
}

// ---- Windows opened on the line -----------------------------------------------------------

void TDETTAGLI_PREVENTIVO::PB_Modify_ProdottoClick()
{
    // Opens product management on the line's product. When that window closes in quote mode, every
    // line is reloaded, since the product's data drawn in the grid may have changed.
    const TQVTDettPrev *line = CurrentLine();
    if (!line)
        return;
    auto *products = new TGESTIONE_PRODOTTI(m_session);
    products->Start(line->sIdProdotto);
    connect(products, &TGESTIONE_PRODOTTI::QuoteModeClosed, this, [this] {
        EstraiDettagliPreventivo(quoteLinesCall(sIdPreventivo), QString());
    });
    ShowChildWindow(products);
}

void TDETTAGLI_PREVENTIVO::OpenLineChild(QuoteLineChild kind)
{
    // The request carries the line's identifiers, texts and active flag, plus this window's
    // read-only state.
    const TQVTDettPrev *line = CurrentLine();
    if (!hasFactory(kind) || !line)
        return;
    QuoteLineChildRequest request;
    request.idPreventivoDet = line->sIdPreventivoDet;
    request.idProdListino = line->sIdProdListino;
    request.txCodProdotto = line->sCodProdotto;
    request.txDescProdotto = line->sDescProdotto;
    request.flProdottoAttivo = line->bAttivo;
    request.readOnly = m_readOnly;
    lineChildWindows().open(kind, m_session, request);
}

// ---- Window -------------------------------------------------------------------------------

void TDETTAGLI_PREVENTIVO::showEvent(QShowEvent *event)
{
    // Sizing and the first split happen only on the first show, so later shows keep the user's
    // size and split.
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(
        this,
        {.width = 0.9, .height = 0.95, .minWidth = 0.7, .minHeight = 0.7, .withinScreen = true});
    const int total = SPL_Preventivo->width();
    // E.g. a splitter 1000 wide gives 400 and 600; the right side takes whatever rounding leaves,
    // so the sizes always add up to the full width.
    SPL_Preventivo->setSizes({qRound(total * 0.4), total - qRound(total * 0.4)});
}

// Keeps an open quantity panel centred after the window resizes.
void TDETTAGLI_PREVENTIVO::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (PAN_Input_Quantita->isVisible())
        SetQuantityPanel(true);
}

// Read-only and empty quotes close without checks. Otherwise closing warns when no line is a main
// product or the first line is not one; e.g. [accessory, main] triggers the second warning. A "no"
// keeps the window open.
void TDETTAGLI_PREVENTIVO::closeEvent(QCloseEvent *event)
{
    if (HasLines() && !m_readOnly) {
        m_filling = true;
        // Selected under m_filling, so no handler runs until SG_DettagliSelectCell is called when
        // the close is refused.
        SG_Dettagli->SelectLine(0);
        m_filling = false;
        bool anyMain = false;
        for (int r = 0; r < SG_Dettagli->LineCount(); ++r)
            anyMain = anyMain || SG_Dettagli->Line(r)->bProdottoPrincipale;
        QString question;
        if (!anyMain)
            question = QStringLiteral("Non hai impostato nessun \"prodotto principale\".");
        else if (!SG_Dettagli->Line(0)->bProdottoPrincipale)
            question =
                QStringLiteral("Il primo prodotto deve essere un \"prodotto principale\", non "
                               "può essere un accessorio / servizio / documentazione.");
        if (!question.isEmpty() && !AskYesNo(question + closeQuestionTail)) {
            SG_DettagliSelectCell();
            event->ignore();
            return;
        }
    }
    // Emitted only when the close goes ahead; WA_DeleteOnClose then deletes the window.
    emit LinesWindowClosed();
    event->accept();
}

} // namespace qv
