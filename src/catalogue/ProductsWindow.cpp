/*
 * Runs the product list window. The constructor builds the panels, fetches the list's columns and
 * shows the list. Each operation on the selected product runs a logged server call and then
 * rebuilds the grid through EstraiElencoGrid. While an item is created or edited, the input page
 * takes the list's place. xTipoOp tracks the input in progress, and sLastId names the row to
 * reselect at the next rebuild: every operation sets it before the rebuild, and the rebuild clears
 * it. Child windows come from factories in a process-wide registry, and the popup menu offers only
 * kinds that have one.
 */
#include "ProductsWindow.h"

#include "PendingNodeCopy.h"
#include "ProductCalls.h"
#include "ProductFilterPanel.h"
#include "ProductInputPage.h"
#include "ProductList.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <ChildWindows.h>
#include <DebugLog.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <VekGridMenu.h>
#include <WindowRoutines.h>
#include <map>

namespace qv {

using namespace catalogue;

namespace {

const QString className = QStringLiteral("TGESTIONE_PRODOTTI");
const QColor accent(55, 110, 161);
const QString notVisibleTail = QStringLiteral(" non è visibile con i filtri applicati.\n\n"
                                              "Cambiare le impostazioni.");

ChildWindowRegistry<ProductChild, ProductChildRequest> &childWindows()
{
    // Function-local static, created on first use and shared by every list window in the process.
    static ChildWindowRegistry<ProductChild, ProductChildRequest> registry;
    return registry;
}

bool hasFactory(ProductChild kind)
{
    return childWindows().has(kind);
}

// Runs one call with its lines in the debug log.
QList<DataSet> runLogged(Session &session, const QString &operation, const ProcCall &call)
{
    // DebugLogStatement returns the start time that DebugLogTiming needs. If session.call throws,
    // the exception passes on and no timing line is written.
    const QDateTime start = DebugLogStatement(className, operation, call.execText());
    QList<DataSet> sets = session.call(call);
    DebugLogTiming(start, className, operation);
    return sets;
}

QLabel *legendLabel(const QString &name, const QString &text, const QColor &colour, QWidget *p)
{
    auto *label = NamedControl<QLabel>(name, text, p);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    // Only non-black captions are bold: here Accessori and Documentazioni. The other legend texts
    // stay plain.
    font.setBold(colour != Qt::black);
    label->setFont(font);
    return label;
}

QLabel *legendPicture(int picture, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The picture index must be valid for ProductPictures(). The image is scaled to fit 16×16 with
    // its aspect ratio kept.
    label->setPixmap(ProductPictures().at(picture).scaled(
        16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return label;
}

} // namespace

void TGESTIONE_PRODOTTI::registerChildFactory(ProductChild kind, ChildFactory factory)
{
    // The registry is static, so a factory set here serves every list window, including ones
    // already open.
    childWindows().set(kind, std::move(factory));
}

void TGESTIONE_PRODOTTI::unregisterChildFactory(ProductChild kind)
{
    childWindows().remove(kind);
}

QString TGESTIONE_PRODOTTI::ChildFormName(ProductChild kind)
{
    switch (kind) {
    case ProductChild::Dettagli:
        return QStringLiteral("DETTAGLI_PRODOTTO");
    case ProductChild::Collegati:
        return QStringLiteral("PRODOTTI_LINKED");
    case ProductChild::Listini:
        return QStringLiteral("PRODOTTO_LISTINO");
    // The sheet preview has no form name, so OpenChild never looks for an open one and each
    // request makes a new preview.
    case ProductChild::Anteprima:
        break;
    }
    return QString();
}

TGESTIONE_PRODOTTI::TGESTIONE_PRODOTTI(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GESTIONE_PRODOTTI"));
    setWindowTitle(QStringLiteral("Gestione prodotti"));
    // The window is deleted when it closes; its destructor then detaches the grid from the data
    // set.
    setAttribute(Qt::WA_DeleteOnClose);
    // A mark left from an earlier list window must not be copied by surprise.
    PendingNodeCopy::Clear();

    PAN_Filters = new ProductFilterPanel(this);
    PAN_Separator = NamedControl<QFrame>(QStringLiteral("PAN_Separator"), this);
    PAN_Separator->setFrameShape(QFrame::HLine);
    PAN_Status = NamedControl<QFrame>(QStringLiteral("PAN_Status"), this);
    SF_Status = NamedControl<QLabel>(QStringLiteral("SF_Status"), PAN_Status);
    auto *status = new QHBoxLayout(PAN_Status);
    status->setContentsMargins(4, 2, 4, 2);
    status->addWidget(SF_Status);
    status->addStretch();

    PAN_Legend = NamedControl<QFrame>(QStringLiteral("PAN_Legend"), this);
    auto *legend = new QHBoxLayout(PAN_Legend);
    legend->setContentsMargins(4, 0, 4, 0);
    legend->setSpacing(2);
    legend->addWidget(legendPicture(PicMancaCopertina, PAN_Legend));
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_Copertina"),
                                  QStringLiteral(" (S) Manca immagine di copertina "),
                                  Qt::black,
                                  PAN_Legend));
    legend->addWidget(legendPicture(PicCollegati, PAN_Legend));
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_Collegati"),
                                  QStringLiteral(" (C) Esistono prodotti collegati "),
                                  Qt::black,
                                  PAN_Legend));
    legend->addStretch();
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_Prodotti"),
                                  QStringLiteral("  (Prodotti) "),
                                  Qt::black,
                                  PAN_Legend));
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_Accessori"),
                                  QStringLiteral(" (Accessori)  "),
                                  Qt::blue,
                                  PAN_Legend));
    legend->addWidget(legendLabel(QStringLiteral("SF_Legend_Documentazioni"),
                                  QStringLiteral("  (Documentazioni)  "),
                                  QColor(128, 0, 128),
                                  PAN_Legend));

    PAN_Grid = NamedControl<QFrame>(QStringLiteral("PAN_Grid"), this);
    DG_Prodotti = NamedControl<TVEKGrid>(QStringLiteral("DG_Prodotti"), PAN_Grid);
    auto *gridLayout = new QVBoxLayout(PAN_Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(DG_Prodotti);
    PAN_Input = new ProductInputPage(session, this);
    // The input page is kept out of the layout. ShowInputPage and resizeEvent place it by hand
    // over the hidden list panels.
    PAN_Input->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Filters);
    layout->addWidget(PAN_Separator);
    layout->addWidget(PAN_Status);
    layout->addWidget(PAN_Legend);
    // A stretch factor of 1 gives all spare height to the grid.
    layout->addWidget(PAN_Grid, 1);

    DG_Prodotti->SetRowSelect(true);
    DG_Prodotti->Sortable = true;
    SetProductMenuLook(DG_Prodotti);
    // The drawing callbacks read the member data set, so they always draw from the rows of the
    // latest rebuild.
    DG_Prodotti->OnDrawColumnCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawProductCell(DST_GRID_Prodotti, cell);
    };
    DG_Prodotti->OnDrawImageCell = [this](TVEKGrid *, GridDrawCell &cell) {
        DrawProductImageCell(DST_GRID_Prodotti, cell);
    };
    DG_Prodotti->OnBeforePopUpMenu = [this](TVEKGrid *) {
        DG_ProdottiBeforePopUpMenu();
    };
    DG_Prodotti->OnUserMenuSelect = [this](TVEKGrid *) {
        DG_ProdottiUserMenuSelect();
    };
    connect(
        DG_Prodotti, &QAbstractItemView::doubleClicked, this, [this] { DG_ProdottiDblClick(); });
    PAN_Filters->OnExtract = [this] {
        PB_EstraiElencoClick();
    };
    connect(PAN_Input, &ProductInputPage::Saved, this, &TGESTIONE_PRODOTTI::InputSaved);
    connect(PAN_Input, &ProductInputPage::Cancelled, this, &TGESTIONE_PRODOTTI::InputCancelled);

    // The page has shown why it could not read its suppliers; without them the list is left
    // as an empty shell rather than offering items it could not save.
    if (!PAN_Input->SuppliersLoaded())
        return;
    // Without the list's columns nothing of the catalogue can work.
    try {
        // This fills DST_GRID_Prodotti with the list's columns, so the grid has its shape before
        // any search is run.
        DST_GRID_Prodotti = m_session.callForRows(productListShapeCall());
    } catch (const DbError &e) {
        ShowErrorMessage(
            QStringLiteral("Errore comunicazione con server dati, programma terminato.") +
            NewLines(2) + QLatin1Char('(') + DbErrorDetail(e, className).trimmed() +
            QLatin1Char(')'));
        // Ends the application with code 1; the return only stops the rest of the constructor from
        // running.
        EndApplication(1);
        return;
    }
    // This flag is taken from the recent-order checkbox in EstraiElencoGrid; here it is fixed to
    // true.
    ShowProductList(DG_Prodotti, DST_GRID_Prodotti, true);
    PAN_Filters->LoadSettings(Shell().userSettingsFile);
    ShowListPage();
}

TGESTIONE_PRODOTTI::~TGESTIONE_PRODOTTI()
{
    // Members are destroyed before the base QWidget deletes its child grid. Detaching first keeps
    // the grid from holding a data set that no longer exists.
    DG_Prodotti->SetDataSet(nullptr);
}

void TGESTIONE_PRODOTTI::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizing and first focus happen only on the first show, not each time the window is shown
    // again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    SizeInDocumentArea(this, {.width = 0.7, .height = 0.7, .minWidth = 0.7, .minHeight = 0.7});
    // In quote mode the filters are hidden, so focus goes to the grid instead of the description
    // search field.
    if (bFromPreventivi)
        FocusControl(DG_Prodotti);
    else
        FocusControl(PAN_Filters->EF_Find_DescProdotto->Edit());
}

void TGESTIONE_PRODOTTI::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The input page is outside the layout, so it must be placed again whenever the window is
    // resized.
    if (PAN_Input->isVisible())
        PAN_Input->setGeometry(ProductInputPage::PlacementIn(size()));
}

void TGESTIONE_PRODOTTI::closeEvent(QCloseEvent *event)
{
    // Closing during an insert or edit needs confirmation; a refusal ignores the close.
    // QuoteModeClosed is emitted only when no input was in progress, so a confirmed cancel in
    // quote mode closes without the signal.
    if (xTipoOp != TGENCurrentOp::coGENNone) {
        if (!AskYesNo(QStringLiteral("Confermi l'annullamento dell'operazione in corso ?"))) {
            event->ignore();
            return;
        }
        xTipoOp = TGENCurrentOp::coGENNone;
    } else if (bFromPreventivi) {
        emit QuoteModeClosed();
    }
    event->accept();
}

void TGESTIONE_PRODOTTI::Start(const QString &sIdProdotto)
{
    bFromPreventivi = true;
    // Every later rebuild passes m_quoteProductId, so in quote mode the list keeps holding that
    // single product.
    m_quoteProductId = sIdProdotto;
    PAN_Input->SetQuoteMode(true);
    EstraiElencoGrid(true, sIdProdotto);
    ShowListPage();
}

// ---- List ------------------------------------------------------------------------------------

bool TGESTIONE_PRODOTTI::EstraiElencoGrid(bool bEstraiElenco, const QString &sIdProdotto)
{
    bool result = true;
    Progress::ShowWait();
    // Chooses the call. With bEstraiElenco false, only the empty column shape is fetched. With an
    // id, only that product is fetched. Otherwise the filter panel's search is run. For example,
    // Start("X") fetches product X alone, while an extract click fetches by filter.
    const ProcCall call = !bEstraiElenco           ? productListShapeCall()
                          : !sIdProdotto.isEmpty() ? productByIdCall(sIdProdotto)
                                                   : productSearchCall(PAN_Filters->Filter());
    // The grid is detached before the data set is replaced, so it never draws a set being reset.
    DG_Prodotti->SetDataSet(nullptr);
    DST_GRID_Prodotti = DataSet();
    PAN_Status->hide();
    try {
        QList<DataSet> sets = runLogged(m_session, QStringLiteral("EstraiElencoGrid"), call);
        // Only the first returned data set is used; with none, the list stays empty.
        if (!sets.isEmpty())
            DST_GRID_Prodotti = std::move(sets.first());
    } catch (const DbError &e) {
        // On a read error the list stays empty and true is returned, so callers issue no "not
        // visible" warning.
        sLastId.clear();
        ShowDbError(QStringLiteral("Errore estrazione elenco prodotti"), QStringLiteral("F08"), e);
        return result;
    }
    ShowProductList(
        DG_Prodotti, DST_GRID_Prodotti, PAN_Filters->CK_Find_OrdinaRecenti->isChecked());
    Progress::Hide();
    SF_Status->setText(ProductCountText(CountProducts(DST_GRID_Prodotti)));
    // The status line shows only when there are rows and the input page is not covering the list.
    PAN_Status->setVisible(HasRows() && !PAN_Input->isVisible());
    DG_Prodotti->ShrinkColumnsWidth();
    FitBoldRows(DG_Prodotti, DST_GRID_Prodotti);
    if (HasRows()) {
        // locate moves the data set's current row onto the match, and the grid follows it. For
        // example, with sLastId set to a duplicate's new id, the grid lands on that copy.
        if (!sLastId.isEmpty() && DST_GRID_Prodotti.locate(QStringLiteral("idProdotto"), sLastId)) {
            DG_Prodotti->GotoRow(DST_GRID_Prodotti.currentRow());
        } else {
            // false only when an id was asked for but the filters left it out. The caller then
            // warns that the product is not visible. Without an id, the grid just starts at row 0.
            result = sLastId.isEmpty();
            DG_Prodotti->GotoRow(0);
        }
    } else {
        result = sLastId.isEmpty();
    }
    // Cleared so that an id serves only one rebuild.
    sLastId.clear();
    return result;
}

void TGESTIONE_PRODOTTI::ReselectAndExtract(const QString &idProdotto)
{
    // Ignored while an input is in progress, so the list behind the input page is not rebuilt.
    if (xTipoOp != TGENCurrentOp::coGENNone)
        return;
    sLastId = idProdotto;
    EstraiElencoGrid(true, m_quoteProductId);
}

void TGESTIONE_PRODOTTI::PB_EstraiElencoClick()
{
    // The filter words are collapsed before the search. The settings are saved afterwards, so they
    // record the filter actually used.
    PAN_Filters->CollapseWords();
    EstraiElencoGrid(true);
    PAN_Filters->SaveSettings(Shell().userSettingsFile);
    FocusControl(DG_Prodotti);
}

QString TGESTIONE_PRODOTTI::CurrentId() const
{
    // fieldValue reads the data set's current row; the result is empty when the list has no rows.
    return HasRows() ? DST_GRID_Prodotti.fieldValue(QStringLiteral("idProdotto")).toString()
                     : QString();
}

bool TGESTIONE_PRODOTTI::CurrentFlag(const char *field) const
{
    // A flag counts as set when its field is a non-zero integer; with no rows it is always false.
    return HasRows() && DST_GRID_Prodotti.fieldValue(QString::fromLatin1(field)).toInt() != 0;
}

void TGESTIONE_PRODOTTI::WarnHidden(const QString &what)
{
    ShowWarningMessage(QStringLiteral("Il prodotto ") + what + notVisibleTail);
}

// ---- Menu ------------------------------------------------------------------------------------

void TGESTIONE_PRODOTTI::DG_ProdottiBeforePopUpMenu()
{
    SetProductMenuLook(DG_Prodotti);
    TVEKGridMenu *menu = DG_Prodotti->GridMenu;
    // The menu is rebuilt from scratch each time it opens, so its entries follow the current row
    // and mode.
    menu->Clear();
    DG_Prodotti->UserMenu.clear();
    const QList<QPixmap> &pictures = ProductPictures();
    auto accentEntry = [&](const QString &caption, int picture) {
        AddGridMenuEntry(menu, caption, accent, picture, &pictures, true);
    };
    auto entry = [&](const QString &caption, int picture = -1) {
        AddGridMenuEntry(menu, caption, Qt::black, picture, &pictures);
    };
    const bool rows = HasRows();
    const bool catalogue = !bFromPreventivi;

    // While a sheet or paragraph is marked for copying, only "add" and "cancel" are offered, and
    // the rest of the menu is skipped.
    if (rows && PendingNodeCopy::IsFilled()) {
        const bool paragraph = PendingNodeCopy::Get()->IsParagraph();
        if (paragraph)
            accentEntry(QStringLiteral("Aggiungi il paragrafo selezionato"), PicParagrafo);
        else
            accentEntry(QStringLiteral("Aggiungi la scheda selezionata"), PicScheda);
        menu->AppendSeparator();
        entry(paragraph ? QStringLiteral("Annulla copia in corso del paragrafo")
                        : QStringLiteral("Annulla copia in corso della scheda"));
        DG_Prodotti->SetPopUpMenu();
        return;
    }

    if (rows) {
        // The separator is added only if at least one child-window entry went in.
        const int before = menu->Count();
        if (hasFactory(ProductChild::Dettagli))
            accentEntry(QStringLiteral("Dettagli del prodotto"), PicDettagli);
        if (catalogue && hasFactory(ProductChild::Collegati))
            accentEntry(QStringLiteral("Prodotti collegati"), PicCollegati);
        // Documentation items get no price-list entry.
        if (catalogue && !CurrentFlag("flDocumentazione") && hasFactory(ProductChild::Listini))
            accentEntry(QStringLiteral("Listini del prodotto"), PicListini);
        if (menu->Count() > before)
            menu->AppendSeparator();
    }
    if (catalogue)
        entry(QStringLiteral("Nuovo prodotto"));
    if (rows) {
        entry(QStringLiteral("Modifica"));
        if (catalogue) {
            entry(QStringLiteral("Duplica prodotto"));
            menu->AppendSeparator();
            entry(CurrentFlag("flProdottoAttivo") ? QStringLiteral("Disattiva prodotto")
                                                  : QStringLiteral("Riattiva prodotto"));
            menu->AppendSeparator();
            entry(QStringLiteral("Elimina prodotto"));
        }
        menu->AppendSeparator();
        entry(QStringLiteral("Info supplementari"), PicInfo);
        if (catalogue && hasFactory(ProductChild::Anteprima)) {
            menu->AppendSeparator();
            entry(QStringLiteral("Anteprima stampa prodotto"), PicDettagli);
        }
        if (Shell().developerMode) {
            menu->AppendSeparator();
            AddGridMenuEntry(menu, QStringLiteral("Copia Id in clipboard"), Qt::red);
        }
    }
    DG_Prodotti->SetPopUpMenu();
}

void TGESTIONE_PRODOTTI::DG_ProdottiUserMenuSelect()
{
    // Entries are matched by caption text. Any caption changed in DG_ProdottiBeforePopUpMenu must
    // be changed here too, or its entry does nothing.
    TVEKGridMenu *node = DG_Prodotti->GridMenuSelected();
    if (!node)
        return;
    const QString caption = node->Caption;
    auto is = [&caption](const char *text) {
        return caption == QString::fromUtf8(text);
    };
    if (is("Annulla copia in corso della scheda") || is("Annulla copia in corso del paragrafo"))
        AnnullaCopiaPendente();
    else if (is("Aggiungi la scheda selezionata") || is("Aggiungi il paragrafo selezionato"))
        CopiaNodoPendente();
    else if (is("Anteprima stampa prodotto"))
        OpenChild(ProductChild::Anteprima);
    else if (is("Nuovo prodotto"))
        NuovoProdotto();
    else if (is("Dettagli del prodotto"))
        OpenChild(ProductChild::Dettagli);
    else if (is("Prodotti collegati"))
        OpenChild(ProductChild::Collegati);
    else if (is("Listini del prodotto"))
        OpenChild(ProductChild::Listini);
    else if (is("Duplica prodotto"))
        DuplicaProdotto();
    else if (is("Disattiva prodotto"))
        CambiaStato(false);
    else if (is("Riattiva prodotto"))
        CambiaStato(true);
    else if (is("Elimina prodotto"))
        EliminaProdotto();
    else if (is("Modifica"))
        ModificaProdotto(false);
    else if (is("Info supplementari"))
        ShowProductInfo(DG_Prodotti);
    else if (is("Copia Id in clipboard"))
        CopiaIdInClipboard();
}

void TGESTIONE_PRODOTTI::DG_ProdottiDblClick()
{
    // A double click opens the input page with readOnly set to true.
    if (HasRows())
        ModificaProdotto(true);
}

// ---- Operations on the selected product -------------------------------------------------------

void TGESTIONE_PRODOTTI::DuplicaProdotto()
{
    const QString id = CurrentId();
    // Nothing happens without a selected row or without confirmation.
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi duplicazione del prodotto selezionato ?")))
        return;
    // The new id is made here and passed to the clone call, so the rebuild can reselect the copy.
    const QString newId = NewGuidText();
    const bool withPriceLists =
        AskYesNo(QStringLiteral("Vuoi duplicare anche gli eventuali listini presenti ?"));
    Progress::Show(QStringLiteral("Duplicazione prodotto in corso..."), this);
    try {
        runLogged(m_session,
                  QStringLiteral("DuplicaProdotto"),
                  cloneProductCall(id, newId, withPriceLists, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore duplicazione prodotto"), QStringLiteral("F05"), e);
        return;
    }
    Progress::Hide();
    sLastId = newId;
    // If the copy is outside the current filters, the operator is told it is not visible.
    if (!EstraiElencoGrid(true, m_quoteProductId))
        WarnHidden(QStringLiteral("duplicato"));
}

void TGESTIONE_PRODOTTI::CambiaStato(bool active)
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    Progress::Show(QStringLiteral("Cambio stato prodotto in corso..."), this);
    try {
        runLogged(m_session,
                  QStringLiteral("CambiaStato"),
                  productStateCall(id, active, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore cambio stato prodotto"), QStringLiteral("F02"), e);
        return;
    }
    Progress::Hide();
    sLastId = id;
    if (!EstraiElencoGrid(true, m_quoteProductId))
        WarnHidden(active ? QStringLiteral("riattivato") : QStringLiteral("disattivato"));
}

void TGESTIONE_PRODOTTI::EliminaProdotto()
{
    const QString id = CurrentId();
    if (id.isEmpty() ||
        !AskYesNo(QStringLiteral("Confermi eliminazione definitiva del prodotto selezionato ?")))
        return;
    // The row that takes the deleted one's place: the next, or the one before at the end.
    const int row = DST_GRID_Prodotti.currentRow();
    // The row to reselect after the deletion. With 5 rows and row 4 (the last) current, next is 3.
    // With row 2 current, next is 3. With a single row 0, next is -1, and no id is kept.
    const int next = row + 1 < DST_GRID_Prodotti.rowCount() ? row + 1 : row - 1;
    const QString nextId =
        next >= 0 && next != row
            ? DST_GRID_Prodotti.value(next, QStringLiteral("idProdotto")).toString()
            : QString();
    Progress::Show(QStringLiteral("Rimozione prodotto in corso..."), this);
    DataSet answer;
    try {
        const QList<DataSet> sets =
            runLogged(m_session,
                      QStringLiteral("EliminaProdotto"),
                      deleteProductCall(id, Shell().administrator, Shell().operatorName));
        if (!sets.isEmpty())
            answer = sets.first();
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore rimozione prodotto"), QStringLiteral("F07"), e);
        return;
    }
    Progress::Hide();
    // A missing answer row is no permission to go on as if the product were gone.
    if (answer.rowCount() == 0 || answer.value(0, QStringLiteral("flOk")).toInt() == 0) {
        const QString message = answer.rowCount() > 0
                                    ? answer.value(0, QStringLiteral("ErrMess")).toString()
                                    : QStringLiteral("Errore rimozione prodotto (ERR.F07).");
        ShowErrorMessage(message);
        return;
    }
    // An empty sLastId makes the rebuild start at row 0.
    sLastId = nextId != id ? nextId : QString();
    EstraiElencoGrid(true, m_quoteProductId);
}

void TGESTIONE_PRODOTTI::CopiaNodoPendente()
{
    const PendingNode *pending = PendingNodeCopy::Get();
    const QString target = CurrentId();
    if (!pending || target.isEmpty())
        return;
    // A node type of 10 is handled as a sheet and any other as a paragraph; only the wording of
    // the prompts depends on it.
    const bool sheet = pending->iNuTipologia == 10;
    if (!AskYesNo(
            sheet ? QStringLiteral("Confermi la copia della scheda nel prodotto selezionato ?")
                  : QStringLiteral("Confermi la copia del paragrafo nel prodotto selezionato ?")))
        return;
    Progress::Show(sheet ? QStringLiteral("Copia scheda in corso...")
                         : QStringLiteral("Copia paragrafo in corso..."),
                   this);
    try {
        runLogged(
            m_session,
            QStringLiteral("CopiaNodoInAltroProdotto"),
            copyNodeCall(pending->sIdNodo, pending->iNuTipologia, target, Shell().operatorName));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore copia in altro prodotto"), QStringLiteral("F12"), e);
        return;
    }
    Progress::Hide();
    // The mark is cleared only after a successful copy, so a failed copy can be tried again; the
    // list itself is not rebuilt.
    PendingNodeCopy::Clear();
    ShowInfoMessage(sheet ? QStringLiteral("Scheda aggiunta al prodotto correttamente.")
                          : QStringLiteral("Paragrafo aggiunto al prodotto correttamente."));
}

void TGESTIONE_PRODOTTI::AnnullaCopiaPendente()
{
    PendingNodeCopy::Clear();
    ShowInfoMessage(QStringLiteral("Operazione annullata."));
}

void TGESTIONE_PRODOTTI::OpenChild(ProductChild kind)
{
    if (!hasFactory(kind) || !HasRows())
        return;
    const QString formName = ChildFormName(kind);
    // A window already open under the same form name is brought to the front instead of a second
    // one being made.
    if (QWidget *open = formName.isEmpty() ? nullptr : FindOpenForm(formName)) {
        BringFormToFront(open);
        Progress::Hide();
        return;
    }
    ProductChildRequest request;
    // The request is filled from the current row, as it is when the menu opens.
    request.idProdotto = CurrentId();
    request.txCodProdotto =
        DST_GRID_Prodotti.fieldValue(QStringLiteral("txCodProdotto")).toString();
    request.txDescProdotto =
        DST_GRID_Prodotti.fieldValue(QStringLiteral("txDescProdotto")).toString();
    request.flProdottoAttivo = CurrentFlag("flProdottoAttivo");
    request.flDocumentazione = CurrentFlag("flDocumentazione");
    childWindows().open(kind, m_session, request, formName);
}

void TGESTIONE_PRODOTTI::CopiaIdInClipboard()
{
    const QString id = CurrentId();
    if (id.isEmpty())
        return;
    // ProductIdQueries(id) is what goes on the clipboard, not the bare id.
    CopyToClipboard(ProductIdQueries(id));
    ShowInfoMessage(QStringLiteral("Ok ! Query Copiata."));
}

// ---- Input page ------------------------------------------------------------------------------

void TGESTIONE_PRODOTTI::NuovoProdotto()
{
    // If the page refuses to start, the list stays as it is and no operation is recorded.
    if (!PAN_Input->StartNew())
        return;
    xTipoOp = TGENCurrentOp::coGENInsert;
    // Kept for the rebuild on save; InputSaved replaces it with the saved id, and InputCancelled
    // clears it.
    sLastId = PAN_Input->LastId();
    ShowInputPage();
}

void TGESTIONE_PRODOTTI::ModificaProdotto(bool readOnly)
{
    const QString id = CurrentId();
    // Nothing happens without a selected row or when the page refuses the product.
    if (id.isEmpty() || !PAN_Input->StartExisting(id, readOnly))
        return;
    xTipoOp = TGENCurrentOp::coGENModify;
    sLastId = id;
    ShowInputPage();
}

void TGESTIONE_PRODOTTI::InputSaved(const QString &idProdotto, bool wasNew)
{
    xTipoOp = TGENCurrentOp::coGENNone;
    // The list page is shown before the rebuild so the input page is already hidden when
    // EstraiElencoGrid decides whether the status line appears.
    ShowListPage();
    sLastId = idProdotto;
    if (!EstraiElencoGrid(true, m_quoteProductId))
        WarnHidden(wasNew ? QStringLiteral("inserito") : QStringLiteral("modificato"));
    FocusControl(DG_Prodotti);
    // In quote mode saving closes the window. xTipoOp is already None, so closeEvent emits
    // QuoteModeClosed.
    if (bFromPreventivi)
        close();
}

void TGESTIONE_PRODOTTI::InputCancelled()
{
    xTipoOp = TGENCurrentOp::coGENNone;
    // Nothing was saved, so no row is reselected.
    sLastId.clear();
    ShowListPage();
    FocusControl(DG_Prodotti);
}

void TGESTIONE_PRODOTTI::ShowListPage()
{
    PAN_Input->hide();
    // Filters and separator stay hidden in quote mode, where the list holds just one product.
    PAN_Filters->setVisible(!bFromPreventivi);
    PAN_Separator->setVisible(!bFromPreventivi);
    PAN_Legend->show();
    PAN_Grid->show();
    PAN_Status->setVisible(HasRows());
    Progress::Hide();
}

void TGESTIONE_PRODOTTI::ShowInputPage()
{
    PAN_Filters->hide();
    PAN_Separator->hide();
    PAN_Status->hide();
    PAN_Legend->hide();
    PAN_Grid->hide();
    // Placed before being shown, because the page sits outside the layout and would otherwise
    // appear at its old size.
    PAN_Input->setGeometry(ProductInputPage::PlacementIn(size()));
    PAN_Input->show();
    // Raised above the list panels, which share its area.
    PAN_Input->raise();
    Progress::Hide();
}

} // namespace qv
