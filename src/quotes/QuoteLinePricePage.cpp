/*
 * Shows and edits a quote line's price: the amount, the product price list it is priced from and
 * the commercial discount that amount gives against that list. ShowLine copies the line and fills
 * the fields, then ReadPriceLists loads the product's lists into the grid. Typing in the amount,
 * discount value or discount percent recomputes the other two from the selected list's amount. The
 * flags m_filling and m_recomputing keep those handlers from firing while the code itself writes
 * fields. PB_Listino_Sel_Elenco enters a choosing mode that Ok or Annulla ends; the confirm button
 * checks the discount limits, writes the line and emits LinePriced and Done.
 */
#include "QuoteLinePricePage.h"

#include "QuoteLineCalls.h"
#include "QuoteLinePricing.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <VekEdit.h>
#include <VekGrid.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// Class name passed to every debug log call of this page, so its statements and timings can be
// told apart.
const QString className = QStringLiteral("TDETTAGLI_PREVENTIVO");

// Numeric field with two decimals that may hold nothing, starts empty and gets a caption width of
// 110, so "no value" stays distinct from zero.
TVEKLabelEdit *numberEdit(const QString &name, const QString &caption, QWidget *parent)
{
    auto *edit = MakeLabelEdit(name, caption, 0, parent);
    edit->SetTemplate(TVEKTemplate::tpVEKNumeric);
    edit->Edit()->SetAllowNothing(true);
    edit->Edit()->SetDecimals(2);
    edit->SetText(QString());
    FitCaption(edit, 110);
    return edit;
}

// The number the operator typed or the field shows; none while it holds no number.
std::optional<double> numberIn(const TVEKLabelEdit *edit)
{
    QString text = edit->Text().trimmed();
    // Thousand separators are dropped first so a grouped number still parses; an empty or
    // unparsable text gives no value rather than 0.
    text.remove(ThousandSeparator);
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = ParseEditNumber(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

void setNumber(TVEKLabelEdit *edit, std::optional<double> value)
{
    // A non-finite value is shown as an empty field, never as a text such as "inf".
    if (value && std::isfinite(*value))
        edit->SetAsFloat(*value);
    else
        edit->SetText(QString());
}

std::optional<double> optionalNumber(const QVariant &value)
{
    // An invalid or null field value, such as a list without a maximum discount, gives no value
    // instead of 0.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDouble();
}

} // namespace

// Builds the amount box, the discount box, the filterable lists grid and the Ok/Annulla bar, then
// wires clicks and OnChange handlers to the methods below.
TQuoteLinePricePage::TQuoteLinePricePage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Listini"));

    PAN_Listino_Input_Importo =
        NamedControl<QGroupBox>(QStringLiteral("PAN_Listino_Input_Importo"), this);
    EF_Listino_Importo =
        numberEdit(QStringLiteral("EF_Listino_Importo"), QStringLiteral("Importo prodotto"), this);
    PB_Listino_Ok_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Listino_Ok_Input"), QStringLiteral("Conferma "), this);
    PB_Listino_Sel_Elenco = NamedControl<QPushButton>(
        QStringLiteral("PB_Listino_Sel_Elenco"), QStringLiteral("Altro listino"), this);
    PB_Nessun_Listino = NamedControl<QPushButton>(
        QStringLiteral("PB_Nessun_Listino"), QStringLiteral("Nessun listino"), this);
    auto *amount = new QHBoxLayout(PAN_Listino_Input_Importo);
    amount->addWidget(EF_Listino_Importo);
    amount->addWidget(PB_Listino_Ok_Input);
    amount->addStretch();
    amount->addWidget(PB_Listino_Sel_Elenco);
    amount->addWidget(PB_Nessun_Listino);

    PAN_Listino_Input_Sconto =
        NamedControl<QGroupBox>(QStringLiteral("PAN_Listino_Input_Sconto"),
                                QStringLiteral(" Sconto comm. applicato (s.c.) "),
                                this);
    EF_Listino_ScontoVal =
        numberEdit(QStringLiteral("EF_Listino_ScontoVal"), QStringLiteral("Valore"), this);
    EF_Listino_ScontoPerc =
        numberEdit(QStringLiteral("EF_Listino_ScontoPerc"), QStringLiteral("Perc. %"), this);
    EF_Listino_ScontoPerc->Edit()->SetMinValue(QStringLiteral("0"));
    EF_Listino_ScontoPerc->Edit()->SetMaxValue(QStringLiteral("100"));
    EF_Listino_Listino =
        numberEdit(QStringLiteral("EF_Listino_Listino"), QStringLiteral("Listino prodotto"), this);
    EF_Listino_Listino->Edit()->SetReadOnly(true);
    auto *discount = new QHBoxLayout(PAN_Listino_Input_Sconto);
    discount->addWidget(EF_Listino_ScontoVal);
    discount->addWidget(EF_Listino_ScontoPerc);
    discount->addStretch();
    discount->addWidget(EF_Listino_Listino);

    PAN_Prodotto_Listini = NamedControl<QGroupBox>(QStringLiteral("PAN_Prodotto_Listini"), this);
    DG_ProdottoListini =
        NamedControl<TVEKGrid>(QStringLiteral("DG_ProdottoListini"), PAN_Prodotto_Listini);
    DG_ProdottoListini->SetRowSelect(true);
    DG_ProdottoListini->Sortable = true;
    DG_ProdottoListini->setEditTriggers(QAbstractItemView::NoEditTriggers);
    EF_Filter_Listini = MakeLabelEdit(QStringLiteral("EF_Filter_Listini"),
                                      QStringLiteral("Cerca listino..."),
                                      200,
                                      PAN_Prodotto_Listini);
    EF_Filter_Listini->setToolTip(
        QStringLiteral(" Digita il testo (anche parole parziali) per visualizzare solo i "
                       "listini che le comprendono nella descrizione "));
    FitCaption(EF_Filter_Listini, 200);
    PB_Azzera_Filtro_Listini = NamedControl<QPushButton>(
        QStringLiteral("PB_Azzera_Filtro_Listini"), QStringLiteral("Azzera"), PAN_Prodotto_Listini);
    auto *filter = new QHBoxLayout;
    filter->addWidget(EF_Filter_Listini);
    filter->addWidget(PB_Azzera_Filtro_Listini);
    filter->addStretch();
    auto *lists = new QVBoxLayout(PAN_Prodotto_Listini);
    lists->addLayout(filter);
    lists->addWidget(DG_ProdottoListini, 1);

    PAN_Listini_Selezione = NamedControl<QWidget>(QStringLiteral("PAN_Listini_Selezione"), this);
    PB_Ok_SelListino = NamedControl<QPushButton>(
        QStringLiteral("PB_Ok_SelListino"), QStringLiteral("Ok"), PAN_Listini_Selezione);
    PB_Annulla_SelListino = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_SelListino"), QStringLiteral("Annulla"), PAN_Listini_Selezione);
    auto *choice = new QHBoxLayout(PAN_Listini_Selezione);
    choice->addStretch();
    choice->addWidget(PB_Ok_SelListino);
    choice->addWidget(PB_Annulla_SelListino);
    // The Ok/Annulla bar appears only in choosing mode.
    PAN_Listini_Selezione->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(PAN_Listino_Input_Importo);
    layout->addWidget(PAN_Listino_Input_Sconto);
    layout->addWidget(PAN_Prodotto_Listini, 1);
    layout->addWidget(PAN_Listini_Selezione);

    connect(
        PB_Listino_Ok_Input, &QPushButton::clicked, this, [this] { PB_Listino_Ok_InputClick(); });
    connect(PB_Listino_Sel_Elenco, &QPushButton::clicked, this, [this] {
        PB_Listino_Sel_ElencoClick();
    });
    connect(PB_Nessun_Listino, &QPushButton::clicked, this, [this] { PB_Nessun_ListinoClick(); });
    connect(PB_Ok_SelListino, &QPushButton::clicked, this, [this] { PB_Ok_SelListinoClick(); });
    connect(PB_Annulla_SelListino, &QPushButton::clicked, this, [this] {
        PB_Annulla_SelListinoClick();
    });
    connect(PB_Azzera_Filtro_Listini, &QPushButton::clicked, this, [this] {
        EF_Filter_Listini->SetText(QString());
    });
    EF_Listino_Importo->OnChange = [this] {
        EF_Listino_ImportoChange();
    };
    EF_Listino_ScontoPerc->OnChange = [this] {
        EF_Listino_ScontoPercChange();
    };
    EF_Listino_ScontoVal->OnChange = [this] {
        EF_Listino_ScontoValChange();
    };
    EF_Filter_Listini->OnChange = [this] {
        EF_Filter_ListiniChange();
    };
    // The grid only browses; it is enabled only while a list is being chosen.
    PAN_Prodotto_Listini->setEnabled(false);
}

TQuoteLinePricePage::~TQuoteLinePricePage()
{
    // The grid is detached first because DST_ProdottoListini, a member, is destroyed after this
    // body runs.
    DG_ProdottoListini->SetDataSet(nullptr);
}

QString TQuoteLinePricePage::ChosenPriceList() const
{
    // The chosen list's id lives in the amount edit's tag string; an empty string means the line
    // has no list.
    return EF_Listino_Importo->Edit()->TagString();
}

void TQuoteLinePricePage::SetChosen(const QString &idProdListino)
{
    // The comparison is made before the tag changes, so ChosenListChanged is emitted only for a
    // real change and setting the same id twice is silent.
    const bool changed = idProdListino != ChosenPriceList();
    EF_Listino_Importo->Edit()->SetTagString(idProdListino);
    if (changed)
        emit ChosenListChanged(idProdListino);
}

void TQuoteLinePricePage::SetFields(std::optional<double> value,
                                    std::optional<double> percent,
                                    std::optional<double> list)
{
    setNumber(EF_Listino_ScontoVal, value);
    setNumber(EF_Listino_ScontoPerc, percent);
    setNumber(EF_Listino_Listino, list);
}

void TQuoteLinePricePage::ShowLine(const TQVTDettPrev &line, bool editable)
{
    m_line.copyFromOther(line);
    m_editable = editable;
    // With m_filling set, the OnChange handlers return at once, so filling the three fields does
    // not recompute them against each other.
    m_filling = true;
    if (line.HasPriceList()) {
        SetFields(line.rMaxSconto, line.rMaxPercSconto, line.rListino);
        PAN_Listino_Input_Sconto->show();
        PAN_Prodotto_Listini->show();
    } else {
        // A line without a list shows no discount and no list grid, only the amount.
        SetFields(std::nullopt, std::nullopt, std::nullopt);
        PAN_Listino_Input_Sconto->hide();
        PAN_Prodotto_Listini->hide();
    }
    EF_Listino_Importo->SetAsFloat(line.rImporto);
    SetChosen(line.sIdProdListino);
    // The two list buttons stay hidden until ReadPriceLists finds the product has lists.
    PB_Listino_Sel_Elenco->hide();
    PB_Nessun_Listino->hide();
    PAN_Listini_Selezione->hide();
    m_filling = false;
    PB_Listino_Ok_Input->setEnabled(editable);
    for (TVEKLabelEdit *edit : {EF_Listino_Importo, EF_Listino_ScontoVal, EF_Listino_ScontoPerc})
        edit->Edit()->SetReadOnly(!editable);
    // A failed read has already shown its message; the line stays shown, but the list buttons
    // remain hidden.
    ReadPriceLists();
}

bool TQuoteLinePricePage::ReadPriceLists()
{
    // m_filling stays set for the whole reload; the error path resets it before showing the
    // message.
    m_filling = true;
    // The operator's width of the description survives the next product's lists.
    const int descColumn = DG_ProdottoListini->ColumnByFieldName(QStringLiteral("txDescListino"));
    // The width is read only while the grid still shows the previous dataset.
    if (descColumn >= 0 && DG_ProdottoListini->HasOpenDataSet())
        m_descWidth = DG_ProdottoListini->columnWidth(descColumn);
    // The grid is detached before its dataset is replaced, so it never points at a dataset being
    // reset.
    DG_ProdottoListini->SetDataSet(nullptr);
    DST_ProdottoListini = DataSet();
    // The count is cleared before the read, so a failure leaves no count from the previous
    // product.
    m_listCount = 0;
    const ProcCall call = productPriceListsCall(m_line.sIdProdotto);
    try {
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("EstraiListini"), call.execText());
        DST_ProdottoListini = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("EstraiListini"));
    } catch (const DbError &e) {
        m_filling = false;
        ShowDbError(QStringLiteral("Errore estrazione elenco listini del prodotto"),
                    QStringLiteral("P13"),
                    e);
        return false;
    }
    // A withdrawn list is not offered for a line, unless it is the one the line has.
    const int fCanc = DST_ProdottoListini.fieldIndex(QStringLiteral("dtCanc"));
    if (fCanc >= 0) {
        // Rows are removed from the last one backwards so the indexes of the rows still to visit
        // do not shift: with five rows, removing row 3 leaves rows 0 to 2 where they were. Ids are
        // compared without case.
        for (int r = DST_ProdottoListini.rowCount() - 1; r >= 0; --r) {
            const QVariant cancelled = DST_ProdottoListini.value(r, fCanc);
            const QString id =
                DST_ProdottoListini.value(r, QStringLiteral("idProdListino")).toString();
            if (cancelled.isValid() && !cancelled.isNull() &&
                id.compare(m_line.sIdProdListino, Qt::CaseInsensitive) != 0)
                DST_ProdottoListini.removeRow(r);
        }
    }
    struct Column
    {
        const char *field;
        const char *title;
        int width;
        Qt::Alignment alignment;
        const char *format;
    };
    // Only fields the dataset has get a label, width, alignment and format. The two
    // maximum-discount columns are hidden by ShowOnlyFields but stay readable through fieldValue.
    const Column columns[] = {
        {"txCodListino", "Codice", 12, Qt::AlignCenter, ""},
        {"txDescListino", "Descrizione", 40, Qt::AlignLeft | Qt::AlignVCenter, ""},
        {"vlListino", "Listino", 14, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
        {"nuMaxPercSconto", "Max s.c. (%)", 10, Qt::AlignRight | Qt::AlignVCenter, "##0.00%"},
        {"vlMaxSconto", "Max s.c.", 12, Qt::AlignRight | Qt::AlignVCenter, "#,##0.00"},
    };
    QStringList sorted;
    for (const Column &c : columns) {
        FieldDef *def = DST_ProdottoListini.fieldByName(QString::fromLatin1(c.field));
        if (!def)
            continue;
        def->displayLabel = QString::fromUtf8(c.title);
        def->displayWidth = c.width;
        def->alignment = c.alignment;
        def->displayFormat = QString::fromLatin1(c.format);
    }
    DST_ProdottoListini.ShowOnlyFields({QStringLiteral("txCodListino"),
                                        QStringLiteral("txDescListino"),
                                        QStringLiteral("vlListino")});
    sorted << QStringLiteral("txCodListino") << QStringLiteral("txDescListino")
           << QStringLiteral("vlListino") << QStringLiteral("*STOP*");
    DG_ProdottoListini->SetDataSet(&DST_ProdottoListini);
    DG_ProdottoListini->SortedColumns = sorted;
    DG_ProdottoListini->PaintSortedColumnsEx();
    // The remembered description width replaces the default width of 40.
    if (const int column = DG_ProdottoListini->ColumnByFieldName(QStringLiteral("txDescListino"));
        column >= 0 && m_descWidth > 0)
        DG_ProdottoListini->setColumnWidth(column, m_descWidth);
    // m_filling is still set, so clearing the text skips the filter handler; the fresh dataset has
    // no filter anyway.
    EF_Filter_Listini->SetText(QString());
    // The count is taken after withdrawn lists were removed, so it counts only the lists a line
    // may use.
    m_listCount = DST_ProdottoListini.rowCount();
    // The cursor goes to the line's own list, or to the first row when there is none or it is not
    // found.
    if (HasLists() && !SelectChosenRow())
        DG_ProdottoListini->GotoRow(0);
    PB_Listino_Sel_Elenco->setVisible(HasLists());
    PB_Nessun_Listino->setVisible(HasLists());
    PB_Listino_Sel_Elenco->setEnabled(m_editable);
    PB_Nessun_Listino->setEnabled(m_editable);
    PAN_Prodotto_Listini->setEnabled(false);
    m_filling = false;
    return true;
}

// Linear scan of all rows with ids compared without case; false for an empty chosen id or one not
// in the grid.
bool TQuoteLinePricePage::SelectChosenRow()
{
    const QString chosen = ChosenPriceList();
    if (chosen.isEmpty())
        return false;
    for (int r = 0; r < DST_ProdottoListini.rowCount(); ++r) {
        if (DST_ProdottoListini.value(r, QStringLiteral("idProdListino"))
                .toString()
                .compare(chosen, Qt::CaseInsensitive) == 0) {
            DG_ProdottoListini->GotoRow(r);
            return true;
        }
    }
    return false;
}

double TQuoteLinePricePage::SelectedListAmount() const
{
    // With no rows or no current row the list amount is 0, and every recomputation then runs
    // against 0.
    if (DST_ProdottoListini.rowCount() == 0 || DST_ProdottoListini.currentRow() < 0)
        return 0;
    return DST_ProdottoListini.fieldValue(QStringLiteral("vlListino")).toDouble();
}

// ---- Recomputation -----------------------------------------------------------------------

void TQuoteLinePricePage::EF_Listino_ImportoChange()
{
    // m_recomputing is needed because setNumber fires the other fields' OnChange; without it the
    // three handlers would call each other in a loop. A product without lists has nothing to
    // compute against.
    if (m_filling || m_recomputing || !HasLists())
        return;
    const std::optional<double> amount = numberIn(EF_Listino_Importo);
    if (!amount)
        return;
    m_recomputing = true;
    const double list = SelectedListAmount();
    setNumber(EF_Listino_ScontoVal, DiscountValue(list, *amount));
    // The percent is taken from the value the field now holds, so it matches what is shown; if
    // that field ended up empty, the percent is emptied too.
    const std::optional<double> value = numberIn(EF_Listino_ScontoVal);
    setNumber(EF_Listino_ScontoPerc, value ? DiscountPercent(list, *value) : std::nullopt);
    m_recomputing = false;
}

void TQuoteLinePricePage::EF_Listino_ScontoPercChange()
{
    if (m_filling || m_recomputing || !HasLists())
        return;
    const std::optional<double> percent = numberIn(EF_Listino_ScontoPerc);
    if (!percent)
        return;
    m_recomputing = true;
    const double list = SelectedListAmount();
    const double value = DiscountValueFromPercent(list, *percent);
    setNumber(EF_Listino_ScontoVal, value);
    // Amount is list minus discount; for example list 100 and 20% give the value
    // DiscountValueFromPercent returns, and the amount shown is 100 minus that value.
    setNumber(EF_Listino_Importo, list - value);
    m_recomputing = false;
}

void TQuoteLinePricePage::EF_Listino_ScontoValChange()
{
    if (m_filling || m_recomputing || !HasLists())
        return;
    const std::optional<double> value = numberIn(EF_Listino_ScontoVal);
    if (!value)
        return;
    m_recomputing = true;
    const double list = SelectedListAmount();
    // For example list 100 and a discount of 15 give an amount of 85, and the percent comes from
    // DiscountPercent(100, 15).
    setNumber(EF_Listino_Importo, list - *value);
    setNumber(EF_Listino_ScontoPerc, DiscountPercent(list, *value));
    m_recomputing = false;
}

void TQuoteLinePricePage::EF_Filter_ListiniChange()
{
    if (m_filling)
        return;
    // An empty text shows every list; otherwise only lists whose description contains the text.
    const QString text = EF_Filter_Listini->Text();
    if (text.isEmpty())
        DST_ProdottoListini.clearFilter();
    else
        DST_ProdottoListini.setFilter(
            Filter::where(QStringLiteral("txDescListino"), Filter::Op::Contains, text));
    DG_ProdottoListini->Refresh();
}

// ---- Choosing a list ----------------------------------------------------------------------

void TQuoteLinePricePage::PB_Listino_Sel_ElencoClick()
{
    if (!m_editable)
        return;
    // Choosing mode: ChoosingChanged(true) and the input boxes are disabled until Ok or Annulla.
    // The grid becomes usable only when the product has lists.
    emit ChoosingChanged(true);
    PAN_Listino_Input_Importo->setEnabled(false);
    PAN_Listino_Input_Sconto->setEnabled(false);
    PAN_Listini_Selezione->show();
    PAN_Prodotto_Listini->show();
    if (HasLists()) {
        PAN_Prodotto_Listini->setEnabled(true);
        EF_Filter_Listini->SetText(QString());
        FocusControl(DG_ProdottoListini);
    }
}

void TQuoteLinePricePage::PB_Ok_SelListinoClick()
{
    // With m_filling set, the list's amount fills both list and amount and its maximum discounts
    // fill the discount fields without reconciling them. The confirm recomputes the discount from
    // the amount anyway.
    if (HasLists() && DST_ProdottoListini.rowCount() > 0 && DST_ProdottoListini.currentRow() >= 0) {
        m_filling = true;
        const double list = SelectedListAmount();
        setNumber(EF_Listino_Listino, list);
        setNumber(EF_Listino_Importo, list);
        SetChosen(DST_ProdottoListini.fieldValue(QStringLiteral("idProdListino")).toString());
        setNumber(EF_Listino_ScontoVal,
                  optionalNumber(DST_ProdottoListini.fieldValue(QStringLiteral("vlMaxSconto"))));
        setNumber(
            EF_Listino_ScontoPerc,
            optionalNumber(DST_ProdottoListini.fieldValue(QStringLiteral("nuMaxPercSconto"))));
        m_filling = false;
    }
    // Ok ends through the same path as Annulla, which leaves choosing mode.
    PB_Annulla_SelListinoClick();
}

void TQuoteLinePricePage::PB_Annulla_SelListinoClick()
{
    EF_Filter_Listini->SetText(QString());
    // The cursor goes back to the chosen list, undoing any browsing the operator did.
    if (!ChosenPriceList().isEmpty())
        SelectChosenRow();
    emit ChoosingChanged(false);
    PAN_Listino_Input_Importo->setEnabled(true);
    PAN_Listino_Input_Sconto->setEnabled(true);
    PAN_Prodotto_Listini->setEnabled(false);
    PAN_Listini_Selezione->hide();
    // Without a chosen list there is no discount to show.
    const bool withList = !ChosenPriceList().isEmpty();
    PAN_Listino_Input_Sconto->setVisible(withList);
    PAN_Prodotto_Listini->setVisible(withList);
    FocusControl(EF_Listino_Importo->Edit());
}

void TQuoteLinePricePage::PB_Nessun_ListinoClick()
{
    if (!m_editable)
        return;
    // SetChosen emits ChosenListChanged if a list was chosen. The amount is left as typed and the
    // discount fields are emptied under m_filling.
    SetChosen(QString());
    m_filling = true;
    SetFields(std::nullopt, std::nullopt, std::nullopt);
    m_filling = false;
    PAN_Prodotto_Listini->hide();
    PAN_Listino_Input_Sconto->hide();
    FocusControl(EF_Listino_Importo->Edit());
}

// ---- Confirming ---------------------------------------------------------------------------

void TQuoteLinePricePage::PB_Listino_Ok_InputClick()
{
    // Nothing happens on a read-only page or for a line with no id. An empty amount counts as 0.
    if (!m_editable || m_line.sIdPreventivoDet.isEmpty())
        return;
    const double amount = numberIn(EF_Listino_Importo).value_or(0);
    const QString chosen = ChosenPriceList();
    // Pricing from a list needs lists, a chosen id and a grid row under the cursor. Otherwise the
    // list amount, limits and discount are all zero or empty.
    const bool withList = HasLists() && !chosen.isEmpty() && DST_ProdottoListini.currentRow() >= 0;
    // The discount checked is the one the amount gives against the chosen list, which is what
    // the two discount fields show once anything was typed.
    const double list = withList ? SelectedListAmount() : 0;
    DiscountLimits limits;
    if (withList) {
        limits.maxPercent =
            optionalNumber(DST_ProdottoListini.fieldValue(QStringLiteral("nuMaxPercSconto")));
        limits.maxValue =
            optionalNumber(DST_ProdottoListini.fieldValue(QStringLiteral("vlMaxSconto")));
    }
    const double value = withList ? DiscountValue(list, amount) : 0;
    const QString refusal = DiscountRefusal(
        limits, list, amount, value, withList ? DiscountPercent(list, value) : std::nullopt);
    if (!refusal.isEmpty()) {
        ShowErrorMessage(refusal);
        FocusControl(EF_Listino_Importo->Edit());
        return;
    }

    TQVTDettPrev line;
    line.copyFromOther(m_line);
    if (withList) {
        line.sIdProdListino = chosen;
        // The list's code and description are kept on the line only when the product offers two or
        // more usable lists; with a single list both are left empty.
        const bool several = m_listCount >= 2;
        line.sCodListino =
            several ? DST_ProdottoListini.fieldValue(QStringLiteral("txCodListino")).toString()
                    : QString();
        line.sDescListino =
            several ? DST_ProdottoListini.fieldValue(QStringLiteral("txDescListino")).toString()
                    : QString();
        line.rListino = list;
        // Limits the list leaves empty are stored as 0 on the line.
        line.rMaxPercSconto = limits.maxPercent.value_or(0);
        line.rMaxSconto = limits.maxValue.value_or(0);
    } else {
        line.sIdProdListino.clear();
        line.sCodListino.clear();
        line.sDescListino.clear();
        line.rListino = line.rMaxPercSconto = line.rMaxSconto = 0;
    }
    line.rImporto = amount;
    line.bHasAmount = true;

    // WriteQuoteLinePrice reports through stage how far it got, and the message depends on it: P08
    // if it failed at Post, P09 for any other stage.
    PriceWriteStage stage = PriceWriteStage::Post;
    try {
        DebugLog(className + QStringLiteral(".PB_Listino_Ok_InputClick: ") +
                 quoteLineRowCall(line.sIdPreventivoDet).execText());
        WriteQuoteLinePrice(m_session, line, HasLists(), &stage);
    } catch (const DbError &e) {
        if (stage == PriceWriteStage::Post)
            ShowDbError(QStringLiteral("Errore impostazione dati listino selezionato"),
                        QStringLiteral("P08"),
                        e);
        else
            ShowDbError(
                QStringLiteral("Errore cambio listino al prodotto"), QStringLiteral("P09"), e);
        // Done is emitted on failure too; m_line keeps its old values.
        emit Done();
        return;
    }
    // m_line takes the written values only after the write succeeded, so a later confirm starts
    // from what is stored.
    m_line.copyFromOther(line);
    emit LinePriced(line);
    emit Done();
}

} // namespace qv
