/*
 * Lets the operator pick catalogue products and add them as lines of one quote. A server search
 * fills m_rows, which holds the products, their price lists and their linked products, each bound
 * to its own grid; moving in the product grid re-filters the other two through
 * RefreshSelectedProduct. Linked products can be chosen and given quantities. Adding writes one
 * server statement per line after checking the quote for the same product, then emits LinesAdded.
 * Start gives the quote id, the catalogue is read only once the picker is visible, and m_filling
 * keeps change handlers quiet during refills.
 */
#include "QuoteProductPicker.h"

#include "PickerCalls.h"
#include "PickerFilterPanel.h"
#include "QuoteSheetPreview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <DbError.h>
#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <ViewReportWindow.h>
#include <WindowRoutines.h>

namespace qv {

using namespace quotes;

namespace {

// Written as the class name in the debug log for each statement logged here.
const QString className = QStringLiteral("TDETTAGLI_PREVENTIVO");
// Title of the error shown whenever a line cannot be added, or the quote's lines cannot be read
// before adding.
const QString addFailed = QStringLiteral("Errore aggiunta prodotto a preventivo");
const QColor documentationPurple(128, 0, 128);
const QColor chosenGreen(0, 128, 0);

struct Column
{
    const char *field;
    const char *title;
    int width;
    // Display format; a format containing '#' also right-aligns the column.
    const char *format;
    // False keeps the column among the sorted ones but hides it.
    bool visible;
};

const Column productColumns[] = {
    {"txProdotto", "Prodotto", 60, "", true},
    {"dtMaxOperation", "Ult.Operaz.", 10, "dd/mm/yyyy", true},
};

// Both discount columns are set up but hidden.
const Column priceListColumns[] = {
    {"txCodListino", "Codice", 20, "", true},
    {"txDescListino", "Descrizione listino", 50, "", true},
    {"vlListino", "Importo Listino", 20, "#,##0.00", true},
    {"nuMaxPercSconto", "Max s.c. (%)", 15, "##0.00%", false},
    {"vlMaxSconto", "Max s.c.", 20, "#,##0.00", false},
};

// The linked grid shows the quantity first, then the product text, which stretches once the search
// fills it.
const Column linkedColumns[] = {
    {"nuQuantita", "Qta", 7, "#,##0.##", true},
    {"txProdotto", "Prodotto", 70, "", true},
};

// Titles, widths and formats of the columns a grid shows, the others hidden, then the grid
// put on the rows.
template<size_t N> void showColumns(TVEKGrid *grid, DataSet &rows, const Column (&columns)[N])
{
    // Fields the rows lack are skipped everywhere. Every present field goes into the sorted list,
    // but only visible ones stay shown. After painting, each column found by name gets its width
    // in characters again; a field the grid does not show (-1) is left alone.
    QStringList visible;
    QStringList sorted;
    for (const Column &c : columns) {
        FieldDef *def = rows.fieldByName(QString::fromLatin1(c.field));
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->displayFormat = QString::fromLatin1(c.format);
        if (def->displayFormat.contains(u'#')) {
            def->alignment = Qt::AlignRight | Qt::AlignVCenter;
            // The server may hand amounts over as whole numbers; they are shown as amounts.
            if (def->type == FieldType::Integer)
                def->type = FieldType::Float;
        }
        sorted << def->name;
        if (c.visible)
            visible << def->name;
    }
    rows.ShowOnlyFields(visible);
    sorted << QStringLiteral("*STOP*");
    grid->SetDataSet(&rows);
    grid->SortedColumns = sorted;
    grid->PaintSortedColumnsEx();
    for (const Column &c : columns) {
        const int column = grid->ColumnByFieldName(QString::fromLatin1(c.field));
        if (column >= 0)
            grid->SetColumnWidthChars(column, c.width);
    }
}

// Black, documentation purple and accessories blue (both bold), on white and F0F0F0 rows.
void kindColours(const DataSet &rows, GridDrawCell &cell)
{
    cell.FontColor = Qt::black;
    cell.BrushColor = RecordRowColor(cell.RecNo());
    if (cell.Row < 0 || cell.Row >= rows.rowCount())
        return;
    // Documentation is tested first, so a row that is both stays purple; rows outside the data
    // keep the plain row colours.
    if (PickerRows::IsDocumentation(rows, cell.Row)) {
        cell.FontColor = documentationPurple;
        cell.Font.setBold(true);
    } else if (PickerRows::IsAccessory(rows, cell.Row)) {
        cell.FontColor = Qt::blue;
        cell.Font.setBold(true);
    }
}

// A button with no text: only a standard icon from the parent's style and a UTF-8 tooltip.
QPushButton *iconButton(const char *name, QStyle::StandardPixmap icon, const char *hint, QWidget *p)
{
    auto *b = NamedControl<QPushButton>(QString::fromLatin1(name), p);
    b->setIcon(p->style()->standardIcon(icon));
    b->setToolTip(QString::fromUtf8(hint));
    return b;
}

} // namespace

// Built in this order: the filter panel first, then the splitter. Its left pane is the product
// side (product grid, print button, price lists, add bar) and its right pane the linked products,
// at equal stretch. The floating quantity panel comes last; it is a child of the picker and sits
// in no layout, so it can lie over the splitter.
TQuoteProductPicker::TQuoteProductPicker(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Prodotti"));
    buildFilters();
    SPL_Prodotti = NamedControl<QSplitter>(QStringLiteral("SPL_Prodotti"), Qt::Horizontal, this);
    SPL_Prodotti->setChildrenCollapsible(false);
    auto *side = new QWidget(SPL_Prodotti);
    buildProducts(side);
    buildLinked();
    SPL_Prodotti->addWidget(side);
    SPL_Prodotti->addWidget(PAN_Linked_Prodotti);
    SPL_Prodotti->setStretchFactor(0, 1);
    SPL_Prodotti->setStretchFactor(1, 1);
    buildQuantityPanel();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(PAN_Filters_Prodotti);
    layout->addWidget(SPL_Prodotti, 1);

    // Grids are set up once all controls exist; the filters come back from the user settings file.
    setUpGrids();
    PAN_Filters_Prodotti->LoadSettings(Shell().userSettingsFile);
    // The print button, the price lists, the price-list checkbox and the linked panel stay hidden
    // until a product is selected.
    PB_Print_ProdSelezionato->hide();
    PAN_Listini_Prodotti->hide();
    CK_Aggiungi_Anche_Listino->hide();
    PAN_Linked_Prodotti->hide();
}

// Members such as m_rows are destroyed before the QWidget base deletes the child grids, so the
// grids are detached here and never point at rows that are gone.
TQuoteProductPicker::~TQuoteProductPicker()
{
    DG_Prodotti->SetDataSet(nullptr);
    DG_ProdListini->SetDataSet(nullptr);
    DG_ProdLinked->SetDataSet(nullptr);
}

TVIEW_REPORT *TQuoteProductPicker::LastPreview() const
{
    // nullptr when nothing has been previewed yet, or when the stored window is not a
    // TVIEW_REPORT.
    return qobject_cast<TVIEW_REPORT *>(m_lastPreview.data());
}

// ---- Building ---------------------------------------------------------------------------------

void TQuoteProductPicker::buildFilters()
{
    PAN_Filters_Prodotti = new PickerFilterPanel(this);
    // The panel's extract action runs the same search as the operator's own click.
    PAN_Filters_Prodotti->OnExtract = [this] {
        PB_EstraiElencoClick();
    };
}

// The left pane: products (stretch 3), the print button row, the price lists with their text
// filter (stretch 2) and the add bar.
void TQuoteProductPicker::buildProducts(QWidget *side)
{
    DG_Prodotti = NamedControl<TVEKGrid>(QStringLiteral("DG_Prodotti"), side);
    PB_Print_ProdSelezionato = NamedControl<QPushButton>(
        QStringLiteral("PB_Print_ProdSelezionato"), QStringLiteral("Prodotto"), side);
    PB_Print_ProdSelezionato->setIcon(side->style()->standardIcon(QStyle::SP_FileIcon));

    PAN_Listini_Prodotti = NamedControl<QFrame>(QStringLiteral("PAN_Listini_Prodotti"), side);
    EF_Filter_Listino = MakeLabelEdit(QStringLiteral("EF_Filter_Listino"),
                                      QStringLiteral("Cerca listino..."),
                                      200,
                                      PAN_Listini_Prodotti);
    EF_Filter_Listino->Edit()->SetInputBehaviours(ibAllowAll | ibAllowSpace);
    EF_Filter_Listino->setToolTip(
        QStringLiteral(" Digita il testo (anche parole parziali) per visualizzare solo i listini "
                       "che le comprendono nella descrizione "));
    FitCaption(EF_Filter_Listino, 200);
    PB_Azzera_Filtro_Listino = NamedControl<QPushButton>(
        QStringLiteral("PB_Azzera_Filtro_Listino"), QStringLiteral("Azzera"), PAN_Listini_Prodotti);
    DG_ProdListini = NamedControl<TVEKGrid>(QStringLiteral("DG_ProdListini"), PAN_Listini_Prodotti);
    auto *listFilter = new QHBoxLayout;
    listFilter->addWidget(EF_Filter_Listino, 1);
    listFilter->addWidget(PB_Azzera_Filtro_Listino);
    auto *lists = new QVBoxLayout(PAN_Listini_Prodotti);
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addLayout(listFilter);
    lists->addWidget(DG_ProdListini, 1);

    PAN_Bottom_Prodotti = NamedControl<QFrame>(QStringLiteral("PAN_Bottom_Prodotti"), side);
    PB_Add_Prodotto = NamedControl<QPushButton>(QStringLiteral("PB_Add_Prodotto"),
                                                PickerRows::AddCaption(false, false),
                                                PAN_Bottom_Prodotti);
    QFont bold = PB_Add_Prodotto->font();
    bold.setBold(true);
    PB_Add_Prodotto->setFont(bold);
    CK_Aggiungi_Anche_Listino =
        NamedControl<QCheckBox>(QStringLiteral("CK_Aggiungi_Anche_Listino"),
                                QStringLiteral("Anche il listino selezionato"),
                                PAN_Bottom_Prodotti);
    auto *bottom = new QHBoxLayout(PAN_Bottom_Prodotti);
    bottom->setContentsMargins(0, 2, 0, 2);
    bottom->addWidget(PB_Add_Prodotto);
    bottom->addWidget(CK_Aggiungi_Anche_Listino);
    bottom->addStretch();

    auto *print = new QHBoxLayout;
    print->addWidget(PB_Print_ProdSelezionato);
    print->addStretch();
    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(DG_Prodotti, 3);
    layout->addLayout(print);
    layout->addWidget(PAN_Listini_Prodotti, 2);
    layout->addWidget(PAN_Bottom_Prodotti);

    connect(PB_Print_ProdSelezionato, &QPushButton::clicked, this, [this] {
        PB_Print_ProdSelezionatoClick();
    });
    // Skipped while m_filling is set, so clearing the text from RefreshSelectedProduct does not
    // filter before that method filters once itself.
    EF_Filter_Listino->OnChange = [this] {
        if (!m_filling)
            ApplyPriceListFilter();
    };
    // Azzera empties the text and filters the selected product's lists again.
    connect(PB_Azzera_Filtro_Listino, &QPushButton::clicked, this, [this] {
        EF_Filter_Listino->SetText(QString());
        ApplyPriceListFilter();
    });
    connect(PB_Add_Prodotto, &QPushButton::clicked, this, [this] { PB_Add_ProdottoClick(); });
    // Ticking or unticking moves focus to the price lists, where the list to add is chosen.
    connect(CK_Aggiungi_Anche_Listino, &QCheckBox::clicked, this, [this] {
        FocusControl(DG_ProdListini);
    });
}

// The right pane of the splitter: the selected product's linked products, their count, and buttons
// to choose them, change a quantity, print, or add one at a time.
void TQuoteProductPicker::buildLinked()
{
    PAN_Linked_Prodotti = NamedControl<QFrame>(QStringLiteral("PAN_Linked_Prodotti"), SPL_Prodotti);
    QWidget *p = PAN_Linked_Prodotti;
    DG_ProdLinked = NamedControl<TVEKGrid>(QStringLiteral("DG_ProdLinked"), p);
    PAN_NuLinked = NamedControl<QLabel>(QStringLiteral("PAN_NuLinked"), p);
    PB_Select_All_Linked = iconButton("PB_Select_All_Linked",
                                      QStyle::SP_DialogYesButton,
                                      " Seleziona tutti i prodotti per aggiungerli al preventivo  ",
                                      p);
    PB_Unselect_All_Linked = iconButton(
        "PB_Unselect_All_Linked", QStyle::SP_DialogNoButton, " Deseleziona tutti i prodotti ", p);
    PB_Mod_Quantity = iconButton(
        "PB_Mod_Quantity", QStyle::SP_FileDialogDetailedView, " Modifica la quantità ", p);
    PB_Print_ProdLinked = iconButton("PB_Print_ProdLinked", QStyle::SP_FileIcon, " Stampa ", p);
    PB_Add_ProdLinked = NamedControl<QPushButton>(
        QStringLiteral("PB_Add_ProdLinked"), QStringLiteral("Aggiungi al prev."), p);

    auto *bar = new QHBoxLayout;
    bar->addWidget(PAN_NuLinked, 1);
    bar->addWidget(PB_Select_All_Linked);
    bar->addWidget(PB_Unselect_All_Linked);
    bar->addWidget(PB_Mod_Quantity);
    bar->addWidget(PB_Print_ProdLinked);
    bar->addWidget(PB_Add_ProdLinked);
    auto *layout = new QVBoxLayout(p);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(DG_ProdLinked, 1);
    layout->addLayout(bar);

    connect(
        PB_Select_All_Linked, &QPushButton::clicked, this, [this] { PB_Select_All_LinkedClick(); });
    connect(PB_Unselect_All_Linked, &QPushButton::clicked, this, [this] {
        PB_Unselect_All_LinkedClick();
    });
    connect(PB_Mod_Quantity, &QPushButton::clicked, this, [this] { PB_Mod_QuantityClick(); });
    connect(
        PB_Print_ProdLinked, &QPushButton::clicked, this, [this] { PB_Print_ProdLinkedClick(); });
    connect(PB_Add_ProdLinked, &QPushButton::clicked, this, [this] { PB_Add_ProdLinkedClick(); });
}

void TQuoteProductPicker::buildQuantityPanel()
{
    // Boxed with a filled background so it hides the grids it lies over; it is sized once here and
    // stays hidden until a quantity is edited.
    PAN_Input_QtaLinked = NamedControl<QFrame>(QStringLiteral("PAN_Input_QtaLinked"), this);
    auto *frame = static_cast<QFrame *>(PAN_Input_QtaLinked);
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    EF_NuQtaLinked =
        MakeLabelEdit(QStringLiteral("EF_NuQtaLinked"), QStringLiteral("Quantità"), 0, frame);
    // Numeric with two decimals, matching the rounding applied on Ok.
    EF_NuQtaLinked->SetTemplate(TVEKTemplate::tpVEKNumeric);
    EF_NuQtaLinked->Edit()->SetDecimals(2);
    FitCaption(EF_NuQtaLinked, 90);
    PB_QtaLinked_Ok =
        NamedControl<QPushButton>(QStringLiteral("PB_QtaLinked_Ok"), QStringLiteral("Ok"), frame);
    PB_QtaLinked_Annulla = NamedControl<QPushButton>(
        QStringLiteral("PB_QtaLinked_Annulla"), QStringLiteral("Annulla"), frame);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(EF_NuQtaLinked);
    layout->addWidget(PB_QtaLinked_Ok);
    layout->addWidget(PB_QtaLinked_Annulla);
    frame->adjustSize();
    frame->hide();
    connect(PB_QtaLinked_Ok, &QPushButton::clicked, this, [this] { PB_QtaLinked_OkClick(); });
    connect(
        PB_QtaLinked_Annulla, &QPushButton::clicked, this, [this] { PB_QtaLinked_AnnullaClick(); });
}

void TQuoteProductPicker::setUpGrids()
{
    // Every grid selects whole rows and can be sorted, except the linked one, which is made
    // unsortable right after.
    for (TVEKGrid *grid : {DG_Prodotti, DG_ProdListini, DG_ProdLinked}) {
        grid->SetRowSelect(true);
        grid->Sortable = true;
    }
    DG_ProdLinked->Sortable = false;
    DG_Prodotti->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        kindColours(m_rows.products, cell);
    };
    DG_ProdListini->OnDrawColumnCell = [](TVEKGrid *, GridDrawCell &cell) {
        cell.FontColor = Qt::black;
        cell.BrushColor = RecordRowColor(cell.RecNo());
    };
    // Chosen linked rows turn green and bold over their kind colour.
    DG_ProdLinked->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        kindColours(m_rows.linked, cell);
        if (cell.Row >= 0 && cell.Row < m_rows.linked.rowCount() && m_rows.IsChosen(cell.Row)) {
            cell.FontColor = chosenGreen;
            cell.Font.setBold(true);
        }
    };
    DG_ProdLinked->ShowUserMenu = true;
    DG_ProdLinked->UserMenuPosition = umpVEKTop;
    DG_ProdLinked->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ProdLinkedBeforePopUpMenu();
    };
    DG_ProdLinked->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ProdLinkedUserMenuSelect();
    };
    connect(DG_ProdLinked, &QAbstractItemView::doubleClicked, this, [this] {
        DG_ProdLinkedDblClick();
    });
    // Moving through the products refreshes the side panes, unless the grids are being refilled.
    connect(DG_Prodotti->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            RefreshSelectedProduct();
    });
}

void TQuoteProductPicker::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the floating panel in place whenever it is showing.
    if (!PAN_Input_QtaLinked->isHidden())
        PlaceQuantityPanel();
}

// Centres the panel over the linked pane, whose rectangle is mapped into the picker's coordinates,
// then clamps it inside the picker. A panel 300 wide in a picker 200 wide gets a bound of qMax(0,
// -100) = 0 and sits at x 0.
void TQuoteProductPicker::PlaceQuantityPanel()
{
    // Over the linked products it changes.
    const QRect over(PAN_Linked_Prodotti->mapTo(this, QPoint(0, 0)), PAN_Linked_Prodotti->size());
    QRect placed(QPoint(0, 0), PAN_Input_QtaLinked->size());
    placed.moveCenter(over.center());
    placed.moveLeft(qBound(0, placed.left(), qMax(0, width() - placed.width())));
    placed.moveTop(qBound(0, placed.top(), qMax(0, height() - placed.height())));
    PAN_Input_QtaLinked->move(placed.topLeft());
}

// ---- Search -----------------------------------------------------------------------------------

void TQuoteProductPicker::Start(const QString &idPreventivo)
{
    // Marks the catalogue as due for this quote. It is read now only when the picker is visible,
    // otherwise by showEvent; each new Start marks it due again.
    m_idPreventivo = idPreventivo;
    m_catalogueDue = true;
    if (isVisible())
        ReadCatalogueIfDue();
}

void TQuoteProductPicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Queued, so that the window is painted with its lines before the catalogue is read.
    if (m_catalogueDue)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                ReadCatalogueIfDue();
        });
}

void TQuoteProductPicker::ReadCatalogueIfDue()
{
    if (!m_catalogueDue)
        return;
    // The flag is cleared before reading, so a failed read is not repeated on every show. A short
    // read comes first and, when it succeeds, the full search with the current filters.
    m_catalogueDue = false;
    if (EstraiElencoProdotti(true))
        PB_EstraiElencoClick();
}

void TQuoteProductPicker::SetLastPriceList(const QString &idProdListino)
{
    // Read by PriceListToSelect the next time a product is refreshed, so that list is preselected.
    m_lastIdProdListino = idProdListino;
}

void TQuoteProductPicker::PB_EstraiElencoClick()
{
    // A search of the operator's own replaces the one still due.
    m_catalogueDue = false;
    PAN_Filters_Prodotti->CollapseWords();
    // Settings are saved and focus moved only after a successful search; a failure leaves the
    // filters unsaved.
    if (!EstraiElencoProdotti(false))
        return;
    PAN_Filters_Prodotti->SaveSettings(Shell().userSettingsFile);
    FocusControl(DG_Prodotti);
}

bool TQuoteProductPicker::EstraiElencoProdotti(bool shortForm)
{
    // The short form ignores the filters, and its counts are not shown (nullptr below).
    const ProcCall call =
        shortForm ? pickerShapeCall() : pickerSearchCall(PAN_Filters_Prodotti->Filter());
    const QString operation = QStringLiteral("EstraiElencoProdotti");
    QList<DataSet> sets;
    Progress::ShowWait();
    try {
        const QDateTime start = DebugLogStatement(className, operation, call.execText());
        sets = m_session.call(call);
        DebugLogTiming(start, className, operation);
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore estrazione prodotti"), QStringLiteral("P12"), e);
        return false;
    }
    Progress::Hide();

    // The list column keeps the width the operator gave it.
    int listWidth = -1;
    if (DG_ProdListini->HasOpenDataSet()) {
        const int column = DG_ProdListini->ColumnByFieldName(QStringLiteral("txDescListino"));
        if (column >= 0)
            listWidth = DG_ProdListini->columnWidth(column);
    }
    // m_filling covers the whole refill, so row changes from detaching, loading and GotoRow reach
    // no handler. The refresh after it is forced because the current product id may be unchanged
    // while its rows did change.
    m_filling = true;
    // Grids are detached before Load replaces the data sets they show; showColumns attaches them
    // again.
    DG_Prodotti->SetDataSet(nullptr);
    DG_ProdListini->SetDataSet(nullptr);
    DG_ProdLinked->SetDataSet(nullptr);
    m_rows.Load(std::move(sets), PAN_Filters_Prodotti->RecentFirst());
    showColumns(DG_Prodotti, m_rows.products, productColumns);
    showColumns(DG_ProdListini, m_rows.priceLists, priceListColumns);
    showColumns(DG_ProdLinked, m_rows.linked, linkedColumns);
    // The product texts take what the other columns leave.
    for (TVEKGrid *grid : {DG_Prodotti, DG_ProdLinked}) {
        const int column = grid->ColumnByFieldName(QStringLiteral("txProdotto"));
        if (column >= 0)
            grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    }
    if (listWidth > 0) {
        const int column = DG_ProdListini->ColumnByFieldName(QStringLiteral("txDescListino"));
        if (column >= 0)
            DG_ProdListini->setColumnWidth(column, listWidth);
    }
    const PickerCounts counts = m_rows.Counts();
    PAN_Filters_Prodotti->ShowCounts(shortForm ? nullptr : &counts);
    // The linked pane stays hidden until RefreshSelectedProduct finds linked rows.
    PAN_Linked_Prodotti->hide();
    ShowRows();
    m_filling = false;
    RefreshSelectedProduct(true);
    return true;
}

void TQuoteProductPicker::ShowRows()
{
    // Goes back to the product last added, through sLastIdProdotto. A result of -1 means there is
    // no row to select, and the print button hides.
    const int row = m_rows.ProductToSelect(sLastIdProdotto);
    PB_Print_ProdSelezionato->setVisible(row >= 0);
    if (row >= 0)
        DG_Prodotti->GotoRow(row);
}

QString TQuoteProductPicker::CurrentProductId() const
{
    // Empty with no rows or no current row; otherwise the current row's idProdotto.
    if (m_rows.products.rowCount() == 0 || m_rows.products.currentRow() < 0)
        return QString();
    return m_rows.products.fieldValue(QStringLiteral("idProdotto")).toString();
}

QString TQuoteProductPicker::CurrentLinkedId() const
{
    if (m_rows.linked.rowCount() == 0 || m_rows.linked.currentRow() < 0)
        return QString();
    return m_rows.linked.fieldValue(QStringLiteral("idProdCollegato")).toString();
}

// ---- The selected product ---------------------------------------------------------------------

void TQuoteProductPicker::RefreshSelectedProduct(bool force)
{
    // Sets the add caption by the product's kind, filters the linked products and price lists to
    // the product, and preselects the last price list used. An empty id disables adding and hides
    // the price lists.
    const QString id = CurrentProductId();
    // A new order of the same rows keeps what the operator chose for the product.
    if (!force && id == m_shownProductId)
        return;
    m_shownProductId = id;
    const int row = m_rows.products.currentRow();
    const bool any = !id.isEmpty();
    const bool documentation = any && PickerRows::IsDocumentation(m_rows.products, row);
    const bool accessory = any && PickerRows::IsAccessory(m_rows.products, row);
    PB_Add_Prodotto->setText(PickerRows::AddCaption(documentation, accessory));
    PB_Add_Prodotto->setEnabled(any);
    // Documentation hides the price lists here, and the checkbox below.
    PAN_Listini_Prodotti->setVisible(any && !documentation);

    m_rows.ShowLinkedOf(id);
    DG_ProdLinked->Refresh();
    if (m_rows.linked.rowCount() == 0) {
        PAN_Linked_Prodotti->hide();
    } else {
        DG_ProdLinked->GotoRow(0);
        UpdateLinkedCount();
        PAN_Linked_Prodotti->show();
        // Half of the page the first time; afterwards where the operator left the splitter.
        if (!m_linkedSized && SPL_Prodotti->width() > 0) {
            m_linkedSized = true;
            // A splitter 801 wide splits into 400 and 401.
            const int half = SPL_Prodotti->width() / 2;
            SPL_Prodotti->setSizes({half, SPL_Prodotti->width() - half});
        }
    }

    if (!any || documentation) {
        CK_Aggiungi_Anche_Listino->hide();
        return;
    }
    FitPriceListColumn();
    // The filter is emptied with m_filling set, so OnChange skips, and is then applied once for
    // the new product.
    m_filling = true;
    EF_Filter_Listino->SetText(QString());
    m_filling = false;
    ApplyPriceListFilter();
    // Looks for the last price list used; when the product lacks it, the checkbox hides and no
    // list will be added.
    const int list = m_rows.PriceListToSelect(m_lastIdProdListino);
    if (list < 0) {
        CK_Aggiungi_Anche_Listino->hide();
        return;
    }
    DG_ProdListini->GotoRow(list);
    // When found, the checkbox is ticked by default and focus returns to the products.
    CK_Aggiungi_Anche_Listino->setChecked(true);
    CK_Aggiungi_Anche_Listino->show();
    FocusControl(DG_Prodotti);
}

void TQuoteProductPicker::FitPriceListColumn()
{
    // The description no wider than lets the amount show beside it; narrower stays as the
    // operator left it.
    const int column = DG_ProdListini->ColumnByFieldName(QStringLiteral("txDescListino"));
    // The splitter knows the side's width before the layout has been redone.
    const int side =
        PAN_Linked_Prodotti->isHidden() ? SPL_Prodotti->width() : SPL_Prodotti->sizes().value(0);
    if (column < 0 || side <= 0)
        return;
    // With a side 600 wide, frames of 1, a scroll bar of 17 and visible Codice and Importo columns
    // 120 and 150 wide, the room is 600 - 2 - 17 - 270 = 311. A description 400 wide shrinks to
    // 311, one 250 wide stays, and a room of 60 changes nothing.
    int room = side - 2 * DG_ProdListini->frameWidth() -
               DG_ProdListini->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < DG_ProdListini->ColumnCount(); ++c)
        if (c != column && !DG_ProdListini->isColumnHidden(c))
            room -= DG_ProdListini->columnWidth(c);
    // Less room than a readable description means the page hasn't been laid out yet.
    if (room >= 80 && room < DG_ProdListini->columnWidth(column))
        DG_ProdListini->setColumnWidth(column, room);
}

void TQuoteProductPicker::ApplyPriceListFilter()
{
    // Shows only the current product's lists, filtered by the typed text. When the current row was
    // filtered away, the first remaining list becomes current.
    m_rows.ShowPriceListsOf(CurrentProductId(), EF_Filter_Listino->Text());
    DG_ProdListini->Refresh();
    if (m_rows.priceLists.rowCount() > 0 && m_rows.priceLists.currentRow() < 0)
        DG_ProdListini->GotoRow(0);
}

void TQuoteProductPicker::UpdateLinkedCount()
{
    PAN_NuLinked->setText(
        PickerRows::LinkedCountText(m_rows.ChosenCount(), m_rows.linked.rowCount()));
}

// ---- Linked products --------------------------------------------------------------------------

void TQuoteProductPicker::ToggleLinked(int row)
{
    // Rows out of range, such as -1 without a current row, are ignored; the refresh repaints the
    // green choice.
    if (row < 0 || row >= m_rows.linked.rowCount())
        return;
    m_rows.SetChosen(row, !m_rows.IsChosen(row));
    DG_ProdLinked->Refresh();
    UpdateLinkedCount();
}

void TQuoteProductPicker::DG_ProdLinkedDblClick()
{
    ToggleLinked(m_rows.linked.currentRow());
}

void TQuoteProductPicker::DG_ProdLinkedBeforePopUpMenu()
{
    // Rebuilt on every opening; with no current linked row the menu stays empty.
    TVEKGridMenu *menu = DG_ProdLinked->GridMenu;
    menu->Clear();
    const int row = m_rows.linked.currentRow();
    if (m_rows.linked.rowCount() > 0 && row >= 0) {
        // These captions are matched as text in DG_ProdLinkedUserMenuSelect, so a change here must
        // be made there too.
        if (m_rows.IsChosen(row))
            AddGridMenuEntry(menu, QStringLiteral("Deseleziona prodotto"));
        else
            AddGridMenuEntry(menu, QStringLiteral("Seleziona prodotto"));
        AddGridMenuEntry(menu, QStringLiteral("Modifica quantità"));
        menu->AppendSeparator();
        // Developer mode adds a red entry that copies a query for the current linked product's id.
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_ProdLinked->SetPopUpMenu();
}

void TQuoteProductPicker::DG_ProdLinkedUserMenuSelect()
{
    TVEKGridMenu *node = DG_ProdLinked->GridMenuSelected();
    if (!node)
        return;
    // Chosen by caption; select and deselect both just flip the current row.
    const QString caption = node->Caption;
    if (caption == QLatin1String("Seleziona prodotto") ||
        caption == QLatin1String("Deseleziona prodotto")) {
        ToggleLinked(m_rows.linked.currentRow());
    } else if (caption == QStringLiteral("Modifica quantità")) {
        PB_Mod_QuantityClick();
    } else if (caption == QLatin1String("Copia Id in clipboard")) {
        CopyToClipboard(LinkedProductIdQuery(CurrentLinkedId()));
        ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
    }
}

void TQuoteProductPicker::PB_Select_All_LinkedClick()
{
    Progress::Show(QStringLiteral("Selezione di tutti i prodotti collegati in corso..."), this);
    // A progress window stays up while every row's choice changes.
    m_rows.SetAllChosen(true);
    DG_ProdLinked->Refresh();
    UpdateLinkedCount();
    Progress::Hide();
}

void TQuoteProductPicker::PB_Unselect_All_LinkedClick()
{
    Progress::Show(QStringLiteral("Deselezione di tutti i prodotti collegati in corso..."), this);
    m_rows.SetAllChosen(false);
    DG_ProdLinked->Refresh();
    UpdateLinkedCount();
    Progress::Hide();
}

// ---- Quantity ---------------------------------------------------------------------------------

void TQuoteProductPicker::ShowQuantityPanel(bool show)
{
    // While the panel is open, the filters and the splitter are disabled, so only the panel takes
    // input. Closing forgets the row being edited and returns focus to the linked grid.
    PAN_Filters_Prodotti->setEnabled(!show);
    SPL_Prodotti->setEnabled(!show);
    if (show) {
        PAN_Input_QtaLinked->adjustSize();
        PlaceQuantityPanel();
        PAN_Input_QtaLinked->show();
        PAN_Input_QtaLinked->raise();
        FocusControl(EF_NuQtaLinked->Edit());
    } else {
        PAN_Input_QtaLinked->hide();
        m_quantityRow = -1;
        FocusControl(DG_ProdLinked);
    }
    // BusyChanged is true for as long as the panel is open.
    emit BusyChanged(show);
}

void TQuoteProductPicker::PB_Mod_QuantityClick()
{
    const int row = m_rows.linked.currentRow();
    // Nothing happens without a current linked row or when the panel is already open; the row is
    // kept in m_quantityRow for Ok to write to.
    if (m_rows.linked.rowCount() == 0 || row < 0 || !PAN_Input_QtaLinked->isHidden())
        return;
    m_quantityRow = row;
    EF_NuQtaLinked->SetAsFloat(m_rows.Quantity(row));
    ShowQuantityPanel(true);
}

void TQuoteProductPicker::PB_QtaLinked_OkClick()
{
    const double quantity = EF_NuQtaLinked->AsFloat();
    // Zero or a negative amount is refused and reset to 1; an accepted one is stored rounded to
    // two decimals.
    if (quantity <= 0) {
        ShowErrorMessage(QStringLiteral("Quantità non può essere 0."));
        EF_NuQtaLinked->SetAsFloat(1);
        FocusControl(EF_NuQtaLinked->Edit());
        return;
    }
    m_rows.SetQuantity(m_quantityRow, RoundDecimals(2, quantity));
    DG_ProdLinked->Refresh();
    ShowQuantityPanel(false);
}

void TQuoteProductPicker::PB_QtaLinked_AnnullaClick()
{
    ShowQuantityPanel(false);
}

// ---- Adding -----------------------------------------------------------------------------------

bool TQuoteProductPicker::ConfirmNotDuplicate(const QString &idProdotto, const QString &errorCode)
{
    // Reads the quote's current lines from the server and asks the operator only at the first line
    // with the same product, compared without case. A read failure shows the error under the given
    // code and stops the add. Without an idProdotto column nothing is checked.
    DataSet lines;
    try {
        lines = m_session.callForRows(quoteLinesCall(m_idPreventivo));
    } catch (const DbError &e) {
        ShowDbError(addFailed, errorCode, e);
        return false;
    }
    const int field = lines.fieldIndex(QStringLiteral("idProdotto"));
    for (int r = 0; field >= 0 && r < lines.rowCount(); ++r) {
        if (lines.value(r, field).toString().compare(idProdotto, Qt::CaseInsensitive) == 0)
            return AskYesNo(QStringLiteral("Hai già aggiunto questo prodotto al preventivo, vuoi "
                                           "continuare lo stesso ?"));
    }
    return true;
}

// One server statement per line, carrying the operator's name. It is logged only when a log
// operation is given, so the linked lines of a product add are not logged. Returns false after
// showing the error under errorCode.
bool TQuoteProductPicker::AddLine(const QString &idLine,
                                  const QString &idProdotto,
                                  const QString &idProdListino,
                                  double quantity,
                                  bool linked,
                                  const QString &errorCode,
                                  const QString &logOperation)
{
    const ProcCall call = addProductCall(
        m_idPreventivo, idLine, idProdotto, idProdListino, quantity, linked, Shell().operatorName);
    if (!logOperation.isEmpty())
        (void)DebugLogStatement(className, logOperation, call.execText());
    try {
        m_session.call(call);
    } catch (const DbError &e) {
        ShowDbError(addFailed, errorCode, e);
        return false;
    }
    return true;
}

void TQuoteProductPicker::PB_Add_ProdottoClick()
{
    // m_adding stops a second add while one runs; without products or a quote id nothing is added.
    if (m_adding || m_rows.products.rowCount() == 0 || m_idPreventivo.isEmpty())
        return;
    const QString idProdotto = CurrentProductId();
    if (idProdotto.isEmpty())
        return;
    // Linked products exist but none is chosen: the operator confirms adding the product alone.
    if (m_rows.linked.rowCount() > 0 && m_rows.ChosenCount() == 0 &&
        !AskYesNo(QStringLiteral(
            "Ci sono prodotti collegati, vuoi continuare senza aggiungerne nessuno ?")))
        return;
    const QString code = QStringLiteral("P02");
    // Only the main product is checked against the quote's lines, not its linked ones.
    if (!ConfirmNotDuplicate(idProdotto, code))
        return;

    QString idProdListino;
    // The price list goes with the product only when the checkbox is shown and ticked and a list
    // row is current.
    if (!CK_Aggiungi_Anche_Listino->isHidden() && CK_Aggiungi_Anche_Listino->isChecked() &&
        m_rows.priceLists.rowCount() > 0 && m_rows.priceLists.currentRow() >= 0)
        idProdListino = m_rows.priceLists.fieldValue(QStringLiteral("idProdListino")).toString();
    // Remembered even when empty, replacing the list the next refresh would preselect.
    m_lastIdProdListino = idProdListino;

    // The chosen linked products, taken before anything changes the rows.
    struct LinkedLine
    {
        int row;
        QString idProdotto;
        QString idProdListino;
        double quantity;
    };
    QList<LinkedLine> chosen;
    for (int r = 0; r < m_rows.linked.rowCount(); ++r)
        if (m_rows.IsChosen(r))
            chosen << LinkedLine{
                r,
                m_rows.linked.value(r, QStringLiteral("idProdCollegato")).toString(),
                m_rows.linked.value(r, QStringLiteral("idProdListino")).toString(),
                m_rows.Quantity(r)};

    m_adding = true;
    PB_Add_Prodotto->setEnabled(false);
    const QString idLine = NewGuidText();
    // The main line always has quantity 1 and is not marked as linked.
    bool added = AddLine(
        idLine, idProdotto, idProdListino, 1, false, code, QStringLiteral("PB_Add_ProdottoClick"));
    if (added) {
        // Remembered so the next search reselects this product.
        sLastIdProdotto = idProdotto;
        // Each linked line is its own statement: those written before a failure stay, and
        // their choice is cleared so that adding the rest later does not repeat them.
        for (const LinkedLine &line : chosen) {
            if (!AddLine(NewGuidText(),
                         line.idProdotto,
                         line.idProdListino,
                         line.quantity,
                         true,
                         code,
                         QString()))
                break;
            m_rows.linked.setValue(line.row, QStringLiteral("flImportaInPrev"), 0);
        }
        DG_ProdLinked->Refresh();
        UpdateLinkedCount();
    }
    PB_Add_Prodotto->setEnabled(true);
    m_adding = false;
    // The signal carries only the main line's id.
    if (added)
        emit LinesAdded(idLine);
}

// Adds just the current linked row with its own price list and quantity, whether or not it is
// chosen. Choices and the last product stay as they were, and the add button is not disabled.
void TQuoteProductPicker::PB_Add_ProdLinkedClick()
{
    const int row = m_rows.linked.currentRow();
    if (m_adding || m_rows.linked.rowCount() == 0 || row < 0 || m_idPreventivo.isEmpty())
        return;
    const QString idProdotto = CurrentLinkedId();
    const QString code = QStringLiteral("P03");
    if (!ConfirmNotDuplicate(idProdotto, code))
        return;
    m_adding = true;
    const QString idLine = NewGuidText();
    const bool added = AddLine(idLine,
                               idProdotto,
                               m_rows.linked.value(row, QStringLiteral("idProdListino")).toString(),
                               m_rows.Quantity(row),
                               true,
                               code,
                               QStringLiteral("PB_Add_ProdLinkedClick"));
    m_adding = false;
    if (added)
        emit LinesAdded(idLine);
}

// ---- Previews ---------------------------------------------------------------------------------

void TQuoteProductPicker::PB_Print_ProdSelezionatoClick()
{
    // The preview window is kept for LastPreview; without a current product nothing opens.
    const QString id = CurrentProductId();
    if (!id.isEmpty())
        m_lastPreview = ShowPickerProductSheet(m_session, id);
}

void TQuoteProductPicker::PB_Print_ProdLinkedClick()
{
    const QString id = CurrentLinkedId();
    if (!id.isEmpty())
        m_lastPreview = ShowPickerProductSheet(m_session, id);
}

} // namespace qv
