/*
 * Links other products to one product in a two-panel window: the left side searches candidates by
 * code, words, kind and quote use, and the right side lists the current links in position order
 * with controls to move, flag as accessory, propose a price list, remove or preview them. Start
 * must follow construction, because until it sets sIdProdotto every server call returns early.
 * Each change to the links goes through RunLinkCall, which runs the procedure and rebuilds the
 * right grid and m_links from the first data set returned. Each successful change sets bChanges,
 * so that closing the window makes the open product list re-extract. Search filters are kept in
 * the user settings file between sessions.
 */
#include "LinkedProductsWindow.h"

#include "ProductList.h"
#include "ProductSheetWindow.h"
#include "ProductsWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

// Tag under which runLogged logs each statement and its timing.
const QString className = QStringLiteral("TPRODOTTI_LINKED");
// key() prepends this, so "CodProdotto" is stored as "FrmProdLinked_CodProdotto".
const QString keyPrefix = QStringLiteral("FrmProdLinked_");
// Background of the linked grid's header and of its position cells.
const QColor titleBlue(0x37, 0x6E, 0xA1);  // 0xA16E37
// Alternate-row colour of the linked grid, handed to RecordRowColor.
const QColor evenLinked(0xF2, 0xF2, 0xF2); // 0xF2F2F2
const QColor documentationPurple(128, 0, 128);
const QColor accent(55, 110, 161);
// The two linked column widths; showEvent also uses them to size the splitter.
constexpr int positionWidth = 30;
constexpr int productWidth = 400;
// Floor for every linked row height, both as the header default and in FitLinkedRows.
constexpr int minimumRowHeight = 30;
// Inset on each side of a linked cell. Drawing and measuring both use it, so a wrapped text fits
// the height computed for it.
constexpr int textMargin = 4;

QString key(const char *name)
{
    return keyPrefix + QLatin1String(name);
}

// A flag field counts as set when its value converts to a non-zero integer; any value that
// converts to 0 reads as false.
bool flagAt(const DataSet &rows, int row, const char *field)
{
    return rows.value(row, QString::fromLatin1(field)).toInt() != 0;
}

// Logs the statement text before the call and the elapsed time after it. A DbError from
// session.call propagates to the caller before the timing line is written.
QList<DataSet> runLogged(Session &session, const QString &operation, const ProcCall &call)
{
    const QDateTime start = DebugLogStatement(className, operation, call.execText());
    QList<DataSet> sets = session.call(call);
    DebugLogTiming(start, className, operation);
    return sets;
}

// Point size 11 for the linked grid. Its cells are drawn and measured with this same font, so row
// heights match the painted text.
QFont linkedFont(const QFont &base)
{
    QFont font = base;
    font.setPointSize(11);
    return font;
}

} // namespace

// Both panels are built before the splitter takes them, and both grids must exist before the data
// sets are attached and the filters loaded.
TPRODOTTI_LINKED::TPRODOTTI_LINKED(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PRODOTTI_LINKED"));
    setWindowTitle(QStringLiteral("Prodotti collegati a: "));
    setAttribute(Qt::WA_DeleteOnClose);
    BuildFindPanel();
    BuildLinkedPanel();
    auto *split = NamedControl<QSplitter>(QStringLiteral("SPL_Linked"), Qt::Horizontal, this);
    split->addWidget(PAN_Find);
    split->addWidget(PAN_Linked);
    // When the window is resized, the search side gets three parts of the change and the links
    // two; showEvent sets the first sizes.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    setMinimumSize(900, 520);

    // The shape call gives the candidate columns with no rows, so the grid has its columns before
    // the first search. On failure the error is shown and the window still opens.
    try {
        DST_Prodotti = m_session.callForRows(linkCandidatesShapeCall());
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione elenco prodotti"), QStringLiteral("K05"), e);
    }
    DG_Prodotti->SetDataSet(&DST_Prodotti);
    LoadFilters();
    // Shows the count text for no products until the first extraction.
    SF_Status->setText(ProductCountText({}));
}

// The data sets are members, destroyed before the QWidget destructor deletes the child grids.
// Detaching first keeps the grids from pointing at destroyed sets in the meantime.
TPRODOTTI_LINKED::~TPRODOTTI_LINKED()
{
    DG_Prodotti->SetDataSet(nullptr);
    SG_Linked->SetDataSet(nullptr);
}

void TPRODOTTI_LINKED::BuildFindPanel()
{
    PAN_Find = NamedControl<QFrame>(QStringLiteral("PAN_Find"), this);
    EF_Find_CodProdotto = MakeLabelEdit(
        QStringLiteral("EF_Find_CodProdotto"), QStringLiteral("Codice "), 50, PAN_Find);
    ForceCase(EF_Find_CodProdotto, true);
    EF_Find_DescProdotto = MakeLabelEdit(QStringLiteral("EF_Find_DescProdotto"),
                                         QStringLiteral("Descrizione prodotti e fornitori"),
                                         200,
                                         PAN_Find);
    // Leading and trailing blanks reach the server (collapsed): they delimit whole words.
    EF_Find_DescProdotto->Edit()->SetInputBehaviours(ibAllowAll | ibAllowSpace);
    EF_Find_DescProdotto->Edit()->setToolTip(
        QStringLiteral(" Digita il testo (anche parole parziali) per ricercare prodotti e "
                       "fornitori "));
    // Index 0 "Tutti" and index 1 "Uno o più"; Filter maps 1 to WordMatch::Any and anything else
    // to All.
    RG_Find_DescProdotto = new TRadioGroup(QStringLiteral("RG_Find_DescProdotto"),
                                           QString(),
                                           {QStringLiteral("Tutti"), QStringLiteral("Uno o più")},
                                           PAN_Find);
    RG_Find_DescProdotto->setToolTip(
        QStringLiteral(" Cerca tutti i prodotti che soddisfano tutti "
                       "i termini digitati o almeno uno dei termini "));
    // Every check box of the search panel is parented to PAN_Find and named after its member.
    auto box = [this](const char *name, const char *caption) {
        return NamedControl<QCheckBox>(
            QString::fromLatin1(name), QString::fromUtf8(caption), PAN_Find);
    };
    CK_Find_OrdinaRecenti = box("CK_Find_OrdinaRecenti", "Ordina più recenti");
    CK_Find_NotUsedInPrev = box("CK_Find_NotUsedInPrev", "Non utilizzati in preventivi");
    CK_Find_Prodotti = box("CK_Find_Prodotti", "Prodotti");
    CK_Find_Accessori = box("CK_Find_Accessori", "Accessori");
    CK_Find_Documentazioni = box("CK_Find_Documentazioni", "Documentazioni");
    PB_EstraiElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_EstraiElenco"), QStringLiteral("Estrai elenco"), PAN_Find);
    PB_EstraiElenco->setDefault(true);
    PB_AzzeraFiltri = NamedControl<QPushButton>(
        QStringLiteral("PB_AzzeraFiltri"), QStringLiteral("Azzera filtri"), PAN_Find);
    DG_Prodotti = NamedControl<TVEKGrid>(QStringLiteral("DG_Prodotti"), PAN_Find);
    PB_Linked_Aggiungi = NamedControl<QPushButton>(
        QStringLiteral("PB_Linked_Aggiungi"), QStringLiteral("Aggiungi ai collegati"), PAN_Find);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Find);
    FitCaption(EF_Find_CodProdotto, 120);
    FitCaption(EF_Find_DescProdotto, 200);

    auto *grid = new QGridLayout(PAN_Find);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->addWidget(EF_Find_CodProdotto, 0, 0);
    grid->addWidget(EF_Find_DescProdotto, 0, 1, 1, 2);
    grid->addWidget(PB_EstraiElenco, 0, 3);
    grid->addWidget(RG_Find_DescProdotto, 1, 0);
    // Sort and quote use on one line, the kinds on the next.
    auto *checks = new QVBoxLayout;
    auto *order = new QHBoxLayout;
    order->addWidget(CK_Find_OrdinaRecenti);
    order->addSpacing(8);
    order->addWidget(CK_Find_NotUsedInPrev);
    order->addStretch();
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(CK_Find_Prodotti);
    kinds->addSpacing(8);
    kinds->addWidget(CK_Find_Accessori);
    kinds->addSpacing(8);
    kinds->addWidget(CK_Find_Documentazioni);
    kinds->addStretch();
    checks->addLayout(order);
    checks->addLayout(kinds);
    grid->addLayout(checks, 1, 1, 1, 2);
    grid->addWidget(PB_AzzeraFiltri, 1, 3, Qt::AlignTop);
    grid->addWidget(DG_Prodotti, 2, 0, 1, 4);
    grid->addWidget(SF_Status, 3, 0, 1, 3);
    grid->addWidget(PB_Linked_Aggiungi, 3, 3);
    // The candidate grid takes all spare height and the word filter all spare width.
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    DG_Prodotti->SetRowSelect(true);
    DG_Prodotti->Sortable = true;
    SetProductMenuLook(DG_Prodotti);
    // The checks run in order and each overrides the colour of the last. An inactive accessory is
    // therefore drawn red, and an active accessory that is also documentation is drawn blue. Rows
    // outside the data set keep the plain row colours.
    DG_Prodotti->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        cell.FontColor = Qt::black;
        cell.BrushColor = RecordRowColor(cell.RecNo());
        if (cell.Row < 0 || cell.Row >= DST_Prodotti.rowCount())
            return;
        if (flagAt(DST_Prodotti, cell.Row, "flDocumentazione")) {
            cell.FontColor = documentationPurple;
            cell.Font.setBold(true);
        }
        if (flagAt(DST_Prodotti, cell.Row, "flAccessorio")) {
            cell.FontColor = Qt::blue;
            cell.Font.setBold(true);
        }
        if (!flagAt(DST_Prodotti, cell.Row, "flProdottoAttivo")) {
            cell.FontColor = Qt::red;
            cell.Font.setBold(true);
        }
    };
    // The menu is rebuilt before each popup, so its entries follow whether the candidate list has
    // rows at that moment.
    DG_Prodotti->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ProdottiBeforePopUpMenu();
    };
    DG_Prodotti->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ProdottiUserMenuSelect();
    };

    // After a choice, focus goes to the field the choice applies to; a check box sends it on to
    // "Estrai elenco".
    RG_Find_DescProdotto->OnClick = [this] {
        FocusControl(EF_Find_DescProdotto->Edit());
    };
    for (QCheckBox *check : {CK_Find_OrdinaRecenti,
                             CK_Find_NotUsedInPrev,
                             CK_Find_Prodotti,
                             CK_Find_Accessori,
                             CK_Find_Documentazioni})
        connect(check, &QCheckBox::clicked, this, [this] { FocusControl(PB_EstraiElenco); });
    connect(PB_EstraiElenco, &QPushButton::clicked, this, [this] { PB_EstraiElencoClick(); });
    connect(PB_AzzeraFiltri, &QPushButton::clicked, this, [this] { PB_AzzeraFiltriClick(); });
    connect(PB_Linked_Aggiungi, &QPushButton::clicked, this, [this] { PB_Linked_AggiungiClick(); });
}

void TPRODOTTI_LINKED::BuildLinkedPanel()
{
    PAN_Linked = NamedControl<QFrame>(QStringLiteral("PAN_Linked"), this);
    SG_Linked = NamedControl<TVEKGrid>(QStringLiteral("SG_Linked"), PAN_Linked);
    PAN_NuLinked = NamedControl<QLabel>(QStringLiteral("PAN_NuLinked"), PAN_Linked);
    UD_Linked_Su = NamedControl<QToolButton>(QStringLiteral("UD_Linked_Su"), PAN_Linked);
    UD_Linked_Su->setArrowType(Qt::UpArrow);
    UD_Linked_Su->setToolTip(QStringLiteral(" Sposta in alto "));
    UD_Linked_Giu = NamedControl<QToolButton>(QStringLiteral("UD_Linked_Giu"), PAN_Linked);
    UD_Linked_Giu->setArrowType(Qt::DownArrow);
    UD_Linked_Giu->setToolTip(QStringLiteral(" Sposta in basso "));
    CK_Accessorio = NamedControl<QCheckBox>(
        QStringLiteral("CK_Accessorio"), QStringLiteral("Il prodotto è un accessorio"), PAN_Linked);
    SF_Legend_Accessorio = NamedControl<QLabel>(
        QStringLiteral("SF_Legend_Accessorio"), QStringLiteral("(Accessorio)"), PAN_Linked);
    QPalette legend = SF_Legend_Accessorio->palette();
    legend.setColor(QPalette::WindowText, Qt::blue);
    SF_Legend_Accessorio->setPalette(legend);
    SF_ListinoProposto = NamedControl<QLabel>(
        QStringLiteral("SF_ListinoProposto"), QStringLiteral("Listino proposto"), PAN_Linked);
    // The proposed price list of the selected link; LoadPriceLists fills it and
    // CB_ListinoPropostoChange stores a choice.
    CB_ListinoProposto = NamedControl<QComboBox>(QStringLiteral("CB_ListinoProposto"), PAN_Linked);
    CB_ListinoProposto->setToolTip(
        QStringLiteral(" Listino proposto quando il prodotto collegato entra in un preventivo "));
    CB_ListinoProposto->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_ListinoProposto->setMinimumContentsLength(20);
    PB_Linked_Elimina = NamedControl<QPushButton>(
        QStringLiteral("PB_Linked_Elimina"), QStringLiteral("Rimuovi dai collegati"), PAN_Linked);
    PB_Print_Collegato = NamedControl<QPushButton>(
        QStringLiteral("PB_Print_Collegato"), QStringLiteral("Prodotto selezionato"), PAN_Linked);
    PB_Print_Collegato->setToolTip(QStringLiteral(" Stampa "));

    auto *layout = new QGridLayout(PAN_Linked);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_NuLinked, 0, 0, 1, 3);
    auto *moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(UD_Linked_Su);
    moves->addWidget(UD_Linked_Giu);
    moves->addStretch();
    layout->addWidget(SG_Linked, 1, 0, 1, 3);
    layout->addLayout(moves, 1, 3);
    layout->addWidget(CK_Accessorio, 2, 0);
    layout->addWidget(SF_Legend_Accessorio, 2, 1);
    layout->addWidget(SF_ListinoProposto, 3, 0);
    layout->addWidget(CB_ListinoProposto, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PB_Linked_Elimina);
    buttons->addStretch();
    buttons->addWidget(PB_Print_Collegato);
    layout->addLayout(buttons, 4, 0, 1, 4);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(2, 1);

    // Row i of this grid must stay m_links[i] and position i+1. Sorting in the view would break
    // that match, so it is turned off.
    SG_Linked->SetRowSelect(true);
    SG_Linked->Sortable = false;
    SG_Linked->AllowSortOnTitleColumn = false;
    SG_Linked->ShowStandardMenu = false;
    SG_Linked->setFont(linkedFont(SG_Linked->font()));
    SG_Linked->setWordWrap(true);
    // Rows start at the minimum height; FitLinkedRows then grows those whose text wraps.
    SG_Linked->verticalHeader()->setMinimumSectionSize(minimumRowHeight);
    SG_Linked->verticalHeader()->setDefaultSectionSize(minimumRowHeight);
    QFont header = linkedFont(SG_Linked->font());
    header.setBold(true);
    header.setItalic(true);
    SG_Linked->horizontalHeader()->setFont(header);
    SG_Linked->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; color: white; }")
            .arg(titleBlue.name()));
    SG_Linked->horizontalHeader()->setStretchLastSection(true);
    // Row dragging is implemented in eventFilter on the viewport.
    SG_Linked->viewport()->installEventFilter(this);
    // The accessory flag comes from m_links, indexed by the same row as the cell.
    SG_Linked->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        const int row = cell.Row;
        const bool accessory = row >= 0 && row < m_links.size() && m_links.at(row).bAccessorio;
        // The font the rows were measured with, whatever the style gives the cells.
        cell.Font = linkedFont(SG_Linked->font());
        if (cell.DataCol == 0) {
            // The position is a fixed cell, drawn as the title row is.
            cell.Font.setBold(true);
            cell.Font.setItalic(true);
            cell.BrushColor = titleBlue;
            cell.FontColor = Qt::white;
            cell.Alignment = Qt::AlignCenter;
            cell.Selected = false;
            return;
        }
        // A selected row has a blue background for an accessory and black otherwise, with white
        // text. An unselected row alternates its background and shows accessory text in blue.
        cell.BrushColor = cell.Selected ? (accessory ? QColor(Qt::blue) : QColor(Qt::black))
                                        : RecordRowColor(cell.RecNo(), evenLinked);
        cell.FontColor =
            cell.Selected ? QColor(Qt::white) : (accessory ? QColor(Qt::blue) : QColor(Qt::black));
        // The colours above are already those of a selected row: the grid must not invert them.
        cell.Selected = false;
        // The cell is painted here with word wrap and the same margins FitLinkedRows measures
        // with, and then marked as drawn.
        cell.Canvas->fillRect(cell.Rect, cell.BrushColor);
        cell.Canvas->setPen(cell.FontColor);
        cell.Canvas->setFont(cell.Font);
        cell.Canvas->drawText(cell.Rect.adjusted(textMargin, textMargin, -textMargin, -textMargin),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                              cell.Text);
        cell.Drawn = true;
    };
    // A wider or narrower product column changes where the text wraps, so every row is measured
    // again.
    connect(SG_Linked->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        FitLinkedRows();
    });
    connect(
        SG_Linked, &QAbstractItemView::doubleClicked, this, [this] { PB_Print_CollegatoClick(); });
    connect(PB_Linked_Elimina, &QPushButton::clicked, this, [this] { PB_Linked_EliminaClick(); });
    connect(PB_Print_Collegato, &QPushButton::clicked, this, [this] { PB_Print_CollegatoClick(); });
    connect(CK_Accessorio, &QCheckBox::clicked, this, [this] { CK_AccessorioClick(); });
    // MoveLinked ignores targets outside the list: "up" on row 0 asks for row -1 and does nothing.
    // The buttons are also disabled at the ends by ShowCurrentLink.
    connect(UD_Linked_Su, &QToolButton::clicked, this, [this] {
        const int row = CurrentLinkedRow();
        MoveLinked(row, row - 1);
    });
    connect(UD_Linked_Giu, &QToolButton::clicked, this, [this] {
        const int row = CurrentLinkedRow();
        MoveLinked(row, row + 1);
    });
    // activated fires only for the operator's choices, not for the programmatic index set in
    // LoadPriceLists.
    connect(
        CB_ListinoProposto, &QComboBox::activated, this, [this] { CB_ListinoPropostoChange(); });
    // An empty fill gives the grid its placeholder columns and hides the controls that need a
    // link.
    FillLinked(DataSet(), QString());
}

void TPRODOTTI_LINKED::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The sizing below runs only on the first show, so later shows keep the operator's sizes.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Caps the height at the available height of the top-level window's screen.
    if (auto *main = window(); main != this && main->screen())
        (parentWidget() ? parentWidget() : this)
            ->setMaximumHeight(main->screen()->availableGeometry().height());
    SizeInDocumentArea(this, {.width = 0.9, .height = 0.95});
    // The linked side as wide as its two columns; the search takes the rest.
    if (auto *split = findChild<QSplitter *>(QStringLiteral("SPL_Linked"))) {
        // The linked side gets 30 + 400 + 60 = 490 pixels, but never more than half. With a
        // 1400-pixel splitter the sizes are {910, 490}; with 800 they are {400, 400}.
        const int linked = positionWidth + productWidth + 60;
        split->setSizes(
            {qMax(split->width() - linked, split->width() / 2), qMin(linked, split->width() / 2)});
    }
    FitLinkedRows();
}

void TPRODOTTI_LINKED::closeEvent(QCloseEvent *event)
{
    // Only when a link changed does the open product list reselect this product and re-extract;
    // the flag is then cleared.
    if (bChanges) {
        if (auto *list = qobject_cast<TGESTIONE_PRODOTTI *>(
                FindOpenForm(QStringLiteral("GESTIONE_PRODOTTI"))))
            list->ReselectAndExtract(sIdProdotto);
        bChanges = false;
    }
    event->accept();
}

void TPRODOTTI_LINKED::Start(const QString &sIdProdottoLista,
                             const QString &sDescProdotto,
                             bool bDocumentazioneLista)
{
    // Start loads only the links; the candidate list stays empty until the operator extracts it.
    setWindowTitle(QStringLiteral("Prodotti collegati a: \"") + sDescProdotto + QLatin1Char('"'));
    sIdProdotto = sIdProdottoLista;
    bDocumentazione = bDocumentazioneLista;
    // A documentation product may link only documentation, so the kinds are fixed on it and
    // disabled. Other products keep the kinds loaded from the settings, enabled.
    if (bDocumentazione) {
        CK_Find_Prodotti->setChecked(false);
        CK_Find_Accessori->setChecked(false);
        CK_Find_Documentazioni->setChecked(true);
    }
    for (QCheckBox *kind : {CK_Find_Prodotti, CK_Find_Accessori, CK_Find_Documentazioni})
        kind->setEnabled(!bDocumentazione);
    RunLinkCall(linkedProductsCall(sIdProdotto),
                QStringLiteral("Start"),
                QStringLiteral("Errore estrazione prodotti collegati"),
                QStringLiteral("K07"),
                QString());
}

// ---- Filters ---------------------------------------------------------------------------------

LinkCandidateFilter TPRODOTTI_LINKED::Filter() const
{
    // The words are taken as they stand in the edit; PB_EstraiElencoClick has already collapsed
    // them. "Ordina più recenti" is not part of the filter, because it only sorts the rows already
    // fetched.
    LinkCandidateFilter f;
    f.code = EF_Find_CodProdotto->Text();
    f.words = EF_Find_DescProdotto->Text();
    f.wordMatch = RG_Find_DescProdotto->ItemIndex() == 1 ? WordMatch::Any : WordMatch::All;
    f.notUsedInQuotes = CK_Find_NotUsedInPrev->isChecked();
    f.products = CK_Find_Prodotti->isChecked();
    f.accessories = CK_Find_Accessori->isChecked();
    f.documentations = CK_Find_Documentazioni->isChecked();
    return f;
}

// Reset values: no code or words, all words required, newest first, quote use ignored, and every
// kind.
void TPRODOTTI_LINKED::PB_AzzeraFiltriClick()
{
    EF_Find_CodProdotto->SetText(QString());
    EF_Find_DescProdotto->SetText(QString());
    RG_Find_DescProdotto->SetItemIndex(0);
    CK_Find_OrdinaRecenti->setChecked(true);
    CK_Find_NotUsedInPrev->setChecked(false);
    // A documentation product keeps its kinds fixed on documentation.
    if (!bDocumentazione) {
        CK_Find_Prodotti->setChecked(true);
        CK_Find_Accessori->setChecked(true);
        CK_Find_Documentazioni->setChecked(true);
    }
    FocusControl(EF_Find_DescProdotto->Edit());
}

void TPRODOTTI_LINKED::LoadFilters()
{
    const QString file = Shell().userSettingsFile;
    auto read = [&](const char *name, const QString &fallback) {
        return IniReadString(SettingsSection, key(name), fallback, file);
    };
    // A missing code key means no filters were ever saved, so the defaults of "Azzera filtri"
    // apply instead.
    if (read("CodProdotto", FailExists) == FailExists) {
        PB_AzzeraFiltriClick();
        return;
    }
    // A missing flag key reads as "SI"; any stored text other than "SI" reads as unchecked.
    auto flag = [&](const char *name) {
        return read(name, QStringLiteral("SI")) == QLatin1String("SI");
    };
    EF_Find_CodProdotto->SetText(read("CodProdotto", QString()));
    EF_Find_DescProdotto->SetText(read("DescProdotto", QString()));
    const QString mode = read("FindDescProdotto", QStringLiteral("0")).trimmed();
    // Only a stored integer 1 selects "Uno o più"; "2", "abc" or an empty value select "Tutti".
    RG_Find_DescProdotto->SetItemIndex(IsIntegerText(mode) && mode.toInt() == 1 ? 1 : 0);
    CK_Find_OrdinaRecenti->setChecked(flag("OrdinaRecenti"));
    CK_Find_NotUsedInPrev->setChecked(flag("NotUsedInPrev"));
    CK_Find_Prodotti->setChecked(flag("EstraiProdotti"));
    CK_Find_Accessori->setChecked(flag("EstraiAccessori"));
    CK_Find_Documentazioni->setChecked(flag("EstraiDocumentazioni"));
}

void TPRODOTTI_LINKED::SaveFilters() const
{
    const QString file = Shell().userSettingsFile;
    // Without a user settings file, nothing is saved.
    if (file.isEmpty())
        return;
    auto write = [&](const char *name, const QString &value) {
        // A key is written only when its stored value differs. A missing key reads as the
        // FailExists marker, which any real value differs from, so it is written.
        if (IniReadString(SettingsSection, key(name), FailExists, file) != value)
            IniWriteString(SettingsSection, key(name), value, file);
    };
    auto flag = [](const QCheckBox *check) {
        return check->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    write("CodProdotto", EF_Find_CodProdotto->Text());
    write("DescProdotto", EF_Find_DescProdotto->Text());
    // No selection (index -1) is saved as 0.
    write("FindDescProdotto", QString::number(qMax(0, RG_Find_DescProdotto->ItemIndex())));
    write("OrdinaRecenti", flag(CK_Find_OrdinaRecenti));
    write("NotUsedInPrev", flag(CK_Find_NotUsedInPrev));
    write("EstraiProdotti", flag(CK_Find_Prodotti));
    write("EstraiAccessori", flag(CK_Find_Accessori));
    write("EstraiDocumentazioni", flag(CK_Find_Documentazioni));
}

// ---- Candidates ------------------------------------------------------------------------------

void TPRODOTTI_LINKED::PB_EstraiElencoClick()
{
    // The edit is rewritten with the collapsed words, so the operator sees the exact text the
    // server receives.
    const QString words = EF_Find_DescProdotto->Text();
    const QString collapsed = CollapseBlanks(words);
    if (collapsed != words)
        EF_Find_DescProdotto->SetText(collapsed);
    // Filters are saved only when the extraction succeeded.
    if (EstraiCandidati())
        SaveFilters();
    FocusControl(DG_Prodotti);
}

// Replaces the candidate rows with the server's answer for the current filters, then configures,
// sorts and shows them. Returns false before Start or on a server error; on an error the grid
// keeps its previous rows.
bool TPRODOTTI_LINKED::EstraiCandidati()
{
    if (sIdProdotto.isEmpty())
        return false;
    Progress::ShowWait();
    DataSet rows;
    try {
        QList<DataSet> sets = runLogged(m_session,
                                        QStringLiteral("EstraiCandidati"),
                                        linkCandidatesCall(sIdProdotto, Filter()));
        if (!sets.isEmpty())
            rows = std::move(sets.first());
    } catch (const DbError &e) {
        // The position asked for by an add or remove is dropped along with the failed extraction.
        sLastId.clear();
        ShowDbError(QStringLiteral("Errore estrazione elenco prodotti"), QStringLiteral("K05"), e);
        return false;
    }
    // The grid is detached while its data set is replaced, so that it never reads a moved-from
    // set.
    DG_Prodotti->SetDataSet(nullptr);
    DST_Prodotti = std::move(rows);
    // Newest first, by last change and then by insertion, or else alphabetical by description.
    DST_Prodotti.setSort(CK_Find_OrdinaRecenti->isChecked()
                             ? QStringLiteral("dtMod DESC, dtIn DESC")
                             : QStringLiteral("txDescProdotto"));
    struct Column
    {
        const char *field;
        const char *title;
        int width;
        bool centred;
    };
    // Only these three fields stay visible, and only those the answer actually contains; dates are
    // shown centred as day/month/year.
    static const Column columns[] = {{"txProdotto", "Prodotto", 60, false},
                                     {"dtMod", "Modificato il", 20, true},
                                     {"dtIn", "Inserito il", 20, true}};
    QStringList shown;
    for (const Column &c : columns) {
        if (FieldDef *def = DST_Prodotti.fieldByName(QString::fromLatin1(c.field))) {
            def->displayLabel = QString::fromUtf8(c.title);
            def->displayWidth = c.width;
            def->alignment = c.centred ? Qt::Alignment(Qt::AlignCenter)
                                       : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (c.centred)
                def->displayFormat = QStringLiteral("dd/mm/yyyy");
            shown << def->name;
        }
    }
    ShowOnlyFields(DST_Prodotti, shown);
    DG_Prodotti->SetDataSet(&DST_Prodotti);
    DG_Prodotti->SortedColumns = shown;
    DG_Prodotti->SortedColumns << QStringLiteral("*STOP*");
    DG_Prodotti->PaintSortedColumnsEx();
    DG_Prodotti->ShrinkColumnsWidth();
    FitBoldRows(DG_Prodotti, DST_Prodotti);
    SF_Status->setText(ProductCountText(CountProducts(DST_Prodotti)));
    // sLastId holds a candidate to return to after an add or remove. If it is not found, or not
    // set, the grid goes to row 0. It is then cleared, so a plain extraction starts at the top.
    if (DST_Prodotti.rowCount() > 0) {
        if (!sLastId.isEmpty() && DST_Prodotti.locate(QStringLiteral("idProdotto"), sLastId))
            DG_Prodotti->GotoRow(DST_Prodotti.currentRow());
        else
            DG_Prodotti->GotoRow(0);
    }
    sLastId.clear();
    Progress::Hide();
    return true;
}

QString TPRODOTTI_LINKED::CurrentCandidateId() const
{
    // The id of the data set's current row, or empty when there are no rows.
    return DST_Prodotti.rowCount() > 0
               ? DST_Prodotti.fieldValue(QStringLiteral("idProdotto")).toString()
               : QString();
}

void TPRODOTTI_LINKED::DG_ProdottiBeforePopUpMenu()
{
    SetProductMenuLook(DG_Prodotti);
    TVEKGridMenu *menu = DG_Prodotti->GridMenu;
    menu->Clear();
    DG_Prodotti->UserMenu.clear();
    const QList<QPixmap> &pictures = ProductPictures();
    // With no candidates the menu stays empty; the id-copy entry appears only in developer mode.
    if (DST_Prodotti.rowCount() > 0) {
        AddGridMenuEntry(menu,
                         QStringLiteral("Collega prodotto selezionato"),
                         accent,
                         PicCollegati,
                         &pictures,
                         true);
        menu->AppendSeparator();
        AddGridMenuEntry(menu,
                         QStringLiteral("Anteprima stampa prodotto"),
                         accent,
                         PicDettagli,
                         &pictures,
                         true);
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Prodotti->SetPopUpMenu();
}

void TPRODOTTI_LINKED::DG_ProdottiUserMenuSelect()
{
    const TVEKGridMenu *node = DG_Prodotti->GridMenuSelected();
    if (!node)
        return;
    // Entries are recognised by caption, so these texts must match those added in
    // DG_ProdottiBeforePopUpMenu.
    if (node->Caption == QLatin1String("Collega prodotto selezionato")) {
        PB_Linked_AggiungiClick();
    } else if (node->Caption == QLatin1String("Anteprima stampa prodotto")) {
        ShowSheet(CurrentCandidateId());
    } else if (node->Caption == QLatin1String("Copia Id in clipboard")) {
        const QString id = CurrentCandidateId();
        if (id.isEmpty())
            return;
        // Copies the queries built for this id to the clipboard and confirms it.
        CopyToClipboard(ProductIdQueries(id));
        ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
    }
}

// ---- Links -----------------------------------------------------------------------------------

bool TPRODOTTI_LINKED::RunLinkCall(const ProcCall &call,
                                   const QString &operation,
                                   const QString &failure,
                                   const QString &code,
                                   const QString &select)
{
    // Shared path for every link procedure. Each one answers with the full list of links, which
    // replaces the right grid; `select` names the link to select afterwards. Returns false before
    // Start or on a server error, leaving the grid as it was.
    if (sIdProdotto.isEmpty())
        return false;
    Progress::ShowWait();
    DataSet answer;
    try {
        QList<DataSet> sets = runLogged(m_session, operation, call);
        if (!sets.isEmpty())
            answer = std::move(sets.first());
    } catch (const DbError &e) {
        ShowDbError(failure, code, e);
        return false;
    }
    FillLinked(answer, select);
    FocusControl(SG_Linked);
    Progress::Hide();
    return true;
}

void TPRODOTTI_LINKED::FillLinked(const DataSet &answer, const QString &select)
{
    SG_Linked->SetDataSet(nullptr);
    // Clearing the price-list owner forces LoadPriceLists to reload after every fill, because the
    // refill may carry a new proposed list for the same link.
    DST_Linked = answer;
    m_priceListsOf.clear();
    // With no answer columns, as on construction, placeholder columns keep the grid's two visible
    // columns in place.
    if (DST_Linked.fieldCount() == 0) {
        DST_Linked = DataSet({FieldDef{.name = QStringLiteral("nuOrdineCollegamento")},
                              FieldDef{.name = QStringLiteral("txProdotto")},
                              FieldDef{.name = QStringLiteral("idProdotto")},
                              FieldDef{.name = QStringLiteral("flAccessorio")}});
    }
    // Each link goes on the row of its position.
    DST_Linked.setSort(QStringLiteral("nuOrdineCollegamento"));
    m_links.clear();
    // m_links is built in the sorted order, so m_links[r] is always grid row r.
    for (int r = 0; r < DST_Linked.rowCount(); ++r) {
        TQVTLinkedProd link = TQVTLinkedProd::CreateObject();
        link.sIdProdotto = DST_Linked.value(r, QStringLiteral("idProdotto")).toString();
        link.bAccessorio = flagAt(DST_Linked, r, "flAccessorio");
        m_links << link;
    }
    // The position column is centred and the product column titled; every other field is hidden.
    if (FieldDef *position = DST_Linked.fieldByName(QStringLiteral("nuOrdineCollegamento")))
        position->alignment = Qt::AlignCenter;
    if (FieldDef *product = DST_Linked.fieldByName(QStringLiteral("txProdotto")))
        product->displayLabel = QStringLiteral("Prodotto");
    const QStringList shown = {QStringLiteral("nuOrdineCollegamento"),
                               QStringLiteral("txProdotto")};
    ShowOnlyFields(DST_Linked, shown);
    SG_Linked->SetDataSet(&DST_Linked);
    SG_Linked->SortedColumns = shown;
    SG_Linked->SortedColumns << QStringLiteral("*STOP*");
    SG_Linked->PaintSortedColumnsEx();
    SG_Linked->SetColumnTitle(0, QString());
    SG_Linked->setColumnWidth(0, positionWidth);
    SG_Linked->setColumnWidth(1, productWidth);
    PAN_NuLinked->setText(QStringLiteral("N° prodotti collegati: ") +
                          QString::number(m_links.size()));
    const bool any = !m_links.isEmpty();
    CK_Accessorio->setVisible(any);
    SF_ListinoProposto->setVisible(any);
    CB_ListinoProposto->setVisible(any);
    SG_Linked->setEnabled(any);
    FitLinkedRows();
    // The link whose id matches `select`, ignoring case, gets the selection; with no match, or an
    // empty `select`, it goes to row 0.
    int row = 0;
    for (int r = 0; r < m_links.size(); ++r)
        if (m_links.at(r).sIdProdotto.compare(select, Qt::CaseInsensitive) == 0)
            row = r;
    SelectLinkedRow(any ? row : -1);
    // FillLinked runs on every refill, and the grid may keep the same selection model.
    // UniqueConnection stops the slot from being connected more than once.
    if (SG_Linked->selectionModel())
        connect(SG_Linked->selectionModel(),
                &QItemSelectionModel::currentRowChanged,
                this,
                &TPRODOTTI_LINKED::ShowCurrentLink,
                Qt::UniqueConnection);
}

// Each row gets the height its wrapped product text needs in the product column's width.
void TPRODOTTI_LINKED::FitLinkedRows()
{
    const QFontMetrics metrics(linkedFont(SG_Linked->font()));
    // The cell is a grid line narrower than its column.
    const int width = qMax(20, SG_Linked->columnWidth(1) - 2 * textMargin - 2);
    for (int r = 0; r < DST_Linked.rowCount(); ++r) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, width, 10000),
                                 Qt::TextWordWrap,
                                 DST_Linked.value(r, QStringLiteral("txProdotto")).toString());
        // A single-line text about 18 pixels high needs 26 and so gets the minimum of 30.
        SG_Linked->setRowHeight(r, qMax(minimumRowHeight, needed.height() + 2 * textMargin));
    }
}

int TPRODOTTI_LINKED::CurrentLinkedRow() const
{
    if (m_links.isEmpty())
        return -1;
    // With no current index this falls back to row 0. The clamp keeps an old index inside a list
    // that a refill made shorter.
    const int row = SG_Linked->currentIndex().isValid() ? SG_Linked->currentIndex().row() : 0;
    return qBound(0, row, int(m_links.size()) - 1);
}

QString TPRODOTTI_LINKED::LinkedIdAt(int row) const
{
    // Empty for -1 or any row past the list.
    return row >= 0 && row < m_links.size() ? m_links.at(row).sIdProdotto : QString();
}

void TPRODOTTI_LINKED::SelectLinkedRow(int row)
{
    // An out-of-range row moves nothing, but the controls are still refreshed for whatever is
    // current.
    if (row >= 0 && row < m_links.size())
        SG_Linked->GotoRow(row);
    ShowCurrentLink();
}

void TPRODOTTI_LINKED::ShowCurrentLink()
{
    // Also runs on every current-row change of the grid, through the connection made in
    // FillLinked.
    const int row = CurrentLinkedRow();
    // Showing a link's state is no click of the operator's.
    const QSignalBlocker blocker(CK_Accessorio);
    CK_Accessorio->setChecked(row >= 0 && m_links.at(row).bAccessorio);
    // "Up" is disabled on the first link and "down" on the last; both are off with no links.
    UD_Linked_Su->setEnabled(row > 0);
    UD_Linked_Giu->setEnabled(row >= 0 && row + 1 < m_links.size());
    LoadPriceLists(LinkedIdAt(row),
                   row >= 0 ? DST_Linked.value(row, QStringLiteral("idProdListino")).toString()
                            : QString());
}

void TPRODOTTI_LINKED::PB_Linked_AggiungiClick()
{
    // Nothing is linked when the candidate list is empty.
    const QString candidate = CurrentCandidateId();
    if (candidate.isEmpty())
        return;
    // Passing the candidate as `select` selects the new link in the refilled grid.
    if (!RunLinkCall(addLinkCall(sIdProdotto, candidate, Shell().operatorName),
                     QStringLiteral("PB_Linked_AggiungiClick"),
                     QStringLiteral("Errore aggiunta prodotto collegato"),
                     QStringLiteral("K04"),
                     candidate))
        return;
    bChanges = true;
    // The candidate after the new link takes its place in the list.
    const int row = DST_Prodotti.currentRow();
    if (row + 1 < DST_Prodotti.rowCount())
        sLastId = DST_Prodotti.value(row + 1, QStringLiteral("idProdotto")).toString();
    EstraiCandidati();
    FocusControl(SG_Linked);
}

void TPRODOTTI_LINKED::PB_Linked_EliminaClick()
{
    const int row = CurrentLinkedRow();
    if (row < 0)
        return;
    const QString linked = LinkedIdAt(row);
    // Links are sorted by position, so row r is position r + 1.
    if (!RunLinkCall(removeLinkCall(sIdProdotto, linked, row + 1, Shell().operatorName),
                     QStringLiteral("PB_Linked_EliminaClick"),
                     QStringLiteral("Errore rimozione prodotto collegato"),
                     QStringLiteral("K02"),
                     QString()))
        return;
    // RunLinkCall selected row 0; the selection returns to the same index, or to the new last row.
    // Removing row 4 of 5 leaves rows 0 to 3 and selects row 3.
    SelectLinkedRow(qMin(row, int(m_links.size()) - 1));
    bChanges = true;
    // The removed product becomes a candidate again, and the re-extracted list lands on it.
    sLastId = linked;
    EstraiCandidati();
    FocusControl(SG_Linked);
}

void TPRODOTTI_LINKED::SG_LinkedDragDrop(int fromRow, int toRow)
{
    MoveLinked(fromRow, toRow);
}

void TPRODOTTI_LINKED::MoveLinked(int fromRow, int toRow)
{
    const int count = int(m_links.size());
    // Rejects any row outside the list and any move onto itself, including the -1 of a drag that
    // started outside a row.
    if (fromRow < 0 || toRow < 0 || fromRow >= count || toRow >= count || fromRow == toRow)
        return;
    const QString moved = LinkedIdAt(fromRow);
    // Rows become 1-based positions, and the moved id is passed as `select` so the selection
    // follows the link to its new place.
    if (!RunLinkCall(moveLinkCall(sIdProdotto, moved, fromRow + 1, toRow + 1, Shell().operatorName),
                     QStringLiteral("SG_LinkedDragDrop"),
                     QStringLiteral("Errore spostamento prodotto collegato"),
                     QStringLiteral("K03"),
                     moved))
        return;
    bChanges = true;
    SG_Linked->viewport()->update();
}

void TPRODOTTI_LINKED::CK_AccessorioClick()
{
    const int row = CurrentLinkedRow();
    if (row < 0) {
        FocusControl(SG_Linked);
        return;
    }
    // The new flag is set in m_links before the call; on success the refill replaces m_links from
    // the server anyway.
    const bool accessory = CK_Accessorio->isChecked();
    // A copy of the link as it was, taken before the flag changes, so that a failure can restore
    // it.
    const TQVTLinkedProd stored = m_links.at(row);
    m_links[row].bAccessorio = accessory;
    if (!RunLinkCall(
            linkAccessoryCall(sIdProdotto, stored.sIdProdotto, accessory, Shell().operatorName),
            QStringLiteral("CK_AccessorioClick"),
            linkAccessoryFailure(accessory),
            QStringLiteral("K01"),
            stored.sIdProdotto)) {
        // What shows must be what is stored: the flag was not changed.
        m_links[row].copyFromOther(stored);
        ShowCurrentLink();
        SG_Linked->viewport()->update();
        FocusControl(SG_Linked);
        return;
    }
    bChanges = true;
}

void TPRODOTTI_LINKED::LoadPriceLists(const QString &idLinked, const QString &selected)
{
    // The same link shown again (a fill selects its row twice): only the choice may differ.
    if (idLinked == m_priceListsOf && selected == m_priceListShown)
        return;
    m_priceListsOf = idLinked;
    m_priceListShown = selected;
    // Marks the combo as being rebuilt, so that CB_ListinoPropostoChange ignores it in the
    // meantime.
    m_fillingPriceLists = true;
    CB_ListinoProposto->clear();
    // The first entry carries an empty id, which linkPriceListCall sends as null.
    CB_ListinoProposto->addItem(QStringLiteral("(nessuno)"), QString());
    if (!idLinked.isEmpty()) {
        try {
            const QList<DataSet> sets =
                runLogged(m_session, QStringLiteral("LoadPriceLists"), priceListsOfCall(idLinked));
            // An answer with no data sets gives an empty set here, so only "(nessuno)" remains.
            const DataSet lists = sets.value(0);
            for (int r = 0; r < lists.rowCount(); ++r) {
                const QString id = lists.value(r, QStringLiteral("idProdListino")).toString();
                // An inactive list stays shown only while a link still proposes it.
                if (!lists.value(r, QStringLiteral("dtCanc")).isNull() &&
                    id.compare(selected, Qt::CaseInsensitive) != 0)
                    continue;
                CB_ListinoProposto->addItem(
                    lists.value(r, QStringLiteral("txCodListino")).toString() +
                        QStringLiteral(" - ") +
                        lists.value(r, QStringLiteral("txDescListino")).toString(),
                    id);
            }
        } catch (const DbError &e) {
            ShowDbError(
                QStringLiteral("Errore estrazione elenco listini"), QStringLiteral("K08"), e);
        }
    }
    // Without a match, or with an empty `selected`, "(nessuno)" stays chosen; the match ignores
    // case.
    int index = 0;
    for (int i = 1; i < CB_ListinoProposto->count(); ++i)
        if (CB_ListinoProposto->itemData(i).toString().compare(selected, Qt::CaseInsensitive) == 0)
            index = i;
    CB_ListinoProposto->setCurrentIndex(index);
    // With only "(nessuno)" there is nothing to choose, so the combo is disabled.
    CB_ListinoProposto->setEnabled(CB_ListinoProposto->count() > 1);
    m_fillingPriceLists = false;
}

void TPRODOTTI_LINKED::CB_ListinoPropostoChange()
{
    const int row = CurrentLinkedRow();
    if (m_fillingPriceLists || row < 0)
        return;
    const QString linked = LinkedIdAt(row);
    if (!RunLinkCall(linkPriceListCall(sIdProdotto,
                                       linked,
                                       CB_ListinoProposto->currentData().toString(),
                                       Shell().operatorName),
                     QStringLiteral("CB_ListinoPropostoChange"),
                     QStringLiteral("Errore impostazione del listino proposto"),
                     QStringLiteral("K09"),
                     linked)) {
        // After a failure the stored choice must show again: clearing the owner forces
        // LoadPriceLists to rebuild the combo from the link's row.
        m_priceListsOf.clear();
        ShowCurrentLink();
        return;
    }
    bChanges = true;
}

// ---- Previews and dragging ---------------------------------------------------------------

void TPRODOTTI_LINKED::PB_Print_CollegatoClick()
{
    ShowSheet(LinkedIdAt(CurrentLinkedRow()));
}

void TPRODOTTI_LINKED::ShowSheet(const QString &idProdotto)
{
    // An empty id, as from an empty list, shows nothing.
    if (idProdotto.isEmpty())
        return;
    // Uses this window's error code, and opens the sheet even when the product has no details.
    ProductSheetOptions options;
    options.errorCode = QStringLiteral("K06");
    options.refuseWithoutDetails = false;
    ShowProductSheet(m_session, idProdotto, nullptr, options);
}

bool TPRODOTTI_LINKED::eventFilter(QObject *watched, QEvent *event)
{
    // Only the linked grid's viewport is handled here; every other object goes to the default
    // filter.
    if (watched != SG_Linked->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        m_dragging = false;
        // Only a left press on a row can start a drag; any other press gives -1.
        m_dragRow = mouse->button() == Qt::LeftButton
                        ? SG_Linked->rowAt(mouse->position().toPoint().y())
                        : -1;
        m_dragStart = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The drag begins only after the mouse travels the platform's drag distance, so a plain
        // click still selects.
        if (m_dragRow >= 0 && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_dragStart).manhattanLength() >=
                QApplication::startDragDistance()) {
            m_dragging = true;
            SG_Linked->viewport()->setCursor(Qt::DragMoveCursor);
            return true; // no rubber-band selection while a row is carried
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The drag state is read and reset first, so every release leaves the viewport idle with
        // its cursor restored.
        const int from = m_dragRow;
        const bool dragged = m_dragging;
        m_dragRow = -1;
        m_dragging = false;
        SG_Linked->viewport()->unsetCursor();
        if (!dragged)
            break;
        // rowAt gives -1 outside the rows: a drop above the first row (negative y) goes to row 0,
        // and one below the last row goes to the last.
        int to = SG_Linked->rowAt(mouse->position().toPoint().y());
        if (to < 0) // below the last row
            to = mouse->position().toPoint().y() < 0 ? 0 : int(m_links.size()) - 1;
        // The view still sees the release, so that it leaves its pressed state.
        SG_LinkedDragDrop(from, to);
        break;
    }
    default:
        break;
    }
    // Presses and releases are always passed on, so the grid still selects and ends its pressed
    // state.
    return QWidget::eventFilter(watched, event);
}

} // namespace qv
