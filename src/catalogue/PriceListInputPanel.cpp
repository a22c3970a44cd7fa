/*
 * The edit panel for one price-list row. The owning window calls SetProduct, then StartNew or
 * StartExisting, which read the row through the DatiListino call into DST_Listino and fill the
 * fields. The panel answers with Saved or Cancelled. Ok checks the amounts and hands over to
 * SalvaListino, which writes the row and refreshes the open quotes in one transaction. DST_Listino
 * is dropped only after that succeeds, and a panel with no row loaded ignores Ok. EF_ListinoChange
 * keeps the discount fields empty and disabled while the amount is zero.
 */
#include "PriceListInputPanel.h"

#include "PriceListCalls.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <DebugLog.h>
#include <FormControls.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

// Tags this panel's debug-log entries.
const QString className = QStringLiteral("TPRODOTTO_LISTINO");

// Blank or unparsable text both give an empty value, so an amount typed as "abc" is refused as
// missing.
std::optional<double> numberOf(TVEKLabelEdit *edit)
{
    if (edit->Text().trimmed().isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = edit->AsFloat(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A null string value, so a blank code or description is stored as NULL rather than as empty text.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// An empty field becomes a null double rather than 0.
QVariant numberOrNull(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::Double));
}

// Builds a two-decimal numeric edit that may be left empty and starts blank.
TVEKLabelEdit *numberEdit(const char *name, const char *caption, QWidget *parent)
{
    auto *edit = MakeLabelEdit(QString::fromLatin1(name), QString::fromUtf8(caption), 0, parent);
    edit->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    edit->SetTemplate(TVEKTemplate::tpVEKNumeric);
    edit->Edit()->SetDecimals(2);
    edit->Edit()->SetAllowNothing(true);
    edit->SetText(QString());
    return edit;
}

} // namespace

PriceListInputPanel::PriceListInputPanel(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Input"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    QFont title = PAN_Desc_TipoOperazione->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    PAN_Desc_TipoOperazione->setFont(title);
    PAN_Desc_TipoOperazione->setStyleSheet(
        QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));
    PAN_Desc_TipoOperazione->setFixedHeight(34);
    EF_CodListino =
        MakeLabelEdit(QStringLiteral("EF_CodListino"), QStringLiteral("Codice"), 100, this);
    EF_CodListino->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    // SalvaListino also uppercases the code, whatever this edit lets through.
    ForceCase(EF_CodListino, true);
    EF_DescListino =
        MakeLabelEdit(QStringLiteral("EF_DescListino"), QStringLiteral("Descrizione"), 200, this);
    EF_DescListino->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    EF_Listino = numberEdit("EF_Listino", "Listino", this);
    EF_Listino->setMaximumWidth(240);
    GB_Sconto = NamedControl<QGroupBox>(
        QStringLiteral("GB_Sconto"), QStringLiteral(" Sconto commerciale (s.c.) "), this);
    EF_MaxScontoVal = numberEdit("EF_MaxScontoVal", "Max valore", GB_Sconto);
    EF_MaxScontoPerc = numberEdit("EF_MaxScontoPerc", "Max %", GB_Sconto);
    auto *discount = new QHBoxLayout(GB_Sconto);
    discount->addWidget(EF_MaxScontoVal);
    discount->addWidget(EF_MaxScontoPerc);
    discount->addStretch();
    PB_Ok_Input =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), this);
    PB_Annulla_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), this);
    auto *input = new QVBoxLayout(this);
    input->addWidget(PAN_Desc_TipoOperazione);
    input->addWidget(EF_CodListino);
    input->addWidget(EF_DescListino);
    input->addWidget(EF_Listino);
    input->addWidget(GB_Sconto);
    input->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    input->addLayout(buttons);

    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { PB_Annulla_InputClick(); });
    // Every change to the amount text re-runs the zero-amount rule, including text set by StartNew
    // and StartExisting.
    connect(EF_Listino->Edit(), &QLineEdit::textChanged, this, [this] { EF_ListinoChange(); });
}

PriceListInputPanel::~PriceListInputPanel() = default;

void PriceListInputPanel::SetProduct(const QString &idProdotto, bool documentation)
{
    m_product = idProdotto;
    m_documentation = documentation;
    // A documentation product has no price: its amount and limits are never shown.
    EF_Listino->setVisible(!documentation);
    GB_Sconto->setVisible(!documentation);
}

bool PriceListInputPanel::StartNew()
{
    // The row set is read for a fresh id, and the row itself is written only by SalvaListino.
    const QString id = NewGuidText();
    try {
        DST_Listino = std::make_unique<EditableResult>(
            EditableResult::fromProcedure(m_session, priceListRowCall(id)));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore creazione nuovo listino"), QStringLiteral("H02"), e);
        return false;
    }
    // The mode and id change only after a successful read, so a failed start leaves the previous
    // ones.
    m_inserting = true;
    m_id = id;
    PAN_Desc_TipoOperazione->setText(QStringLiteral("Nuovo Listino"));
    EF_CodListino->SetText(QString());
    EF_DescListino->SetText(QString());
    // A new list starts at amount 0, so its discount fields stay disabled until a nonzero amount
    // is typed.
    EF_Listino->SetText(QStringLiteral("0"));
    EF_MaxScontoVal->SetText(QString());
    EF_MaxScontoPerc->SetText(QString());
    EF_ListinoChange();
    return true;
}

bool PriceListInputPanel::StartExisting(const QString &id)
{
    try {
        DST_Listino = std::make_unique<EditableResult>(
            EditableResult::fromProcedure(m_session, priceListRowCall(id)));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore modifica listino"), QStringLiteral("H03"), e);
        return false;
    }
    DataSet &row = DST_Listino->rows();
    // The list was removed since it was listed. The result is dropped so that Ok does nothing.
    if (row.rowCount() == 0) {
        DST_Listino.reset();
        ShowErrorMessage(QStringLiteral("Il listino non esiste più."));
        return false;
    }
    m_inserting = false;
    m_id = id;
    PAN_Desc_TipoOperazione->setText(QStringLiteral("Modifica Listino"));
    auto text = [&row](const char *field) {
        return row.value(0, QString::fromLatin1(field)).toString();
    };
    auto number = [&row](const char *field) {
        const QVariant v = row.value(0, QString::fromLatin1(field));
        // A null value shows as a blank field rather than as 0, and other values show with two
        // decimals.
        return v.isNull() ? QString() : FormatNumber(2, v.toDouble());
    };
    EF_CodListino->SetText(text("txCodListino"));
    EF_DescListino->SetText(text("txDescListino"));
    EF_Listino->SetText(number("vlListino"));
    EF_MaxScontoVal->SetText(number("vlMaxSconto"));
    EF_MaxScontoPerc->SetText(number("nuMaxPercSconto"));
    // Applies the zero-amount rule to the loaded amount, so a stored 0 keeps both limits disabled.
    EF_ListinoChange();
    return true;
}

// A discount on nothing cannot be granted and a percent of nothing means nothing: on a zero
// amount both limits stay empty and closed (the save stores a value limit of 0), so no
// percent is ever worked out of a zero amount.
void PriceListInputPanel::EF_ListinoChange()
{
    // A documentation product hides these fields, so there is nothing to open or close.
    if (m_documentation)
        return;
    const QString shown = EF_Listino->Edit()->text().trimmed();
    bool ok = false;
    // A blank amount counts as 1, so the limits stay open. Dots are removed before parsing.
    // Unparsable text leaves ok false and the limits open.
    const double amount =
        shown.isEmpty() ? 1 : ParseEditNumber(QString(shown).remove(QLatin1Char('.')), &ok);
    // "0" closes both limits, while "5" or an unparsable text opens them.
    const bool zero = ok && RoundDecimals(2, amount) == 0;
    if (zero) {
        EF_MaxScontoVal->SetText(QString());
        EF_MaxScontoPerc->SetText(QString());
    }
    EF_MaxScontoVal->setEnabled(!zero);
    EF_MaxScontoPerc->setEnabled(!zero);
}

void PriceListInputPanel::PB_Annulla_InputClick()
{
    // The loaded row is dropped before Cancelled is emitted, so the panel holds nothing
    // afterwards.
    DST_Listino.reset();
    emit Cancelled();
}

void PriceListInputPanel::PB_Ok_InputClick()
{
    // No row is loaded (never started, or already saved or cancelled), so Ok is ignored.
    if (!DST_Listino)
        return;
    const PriceListAmounts typed{
        numberOf(EF_Listino), numberOf(EF_MaxScontoVal), numberOf(EF_MaxScontoPerc)};
    const AmountCheck check = CheckPriceListAmounts(typed, m_documentation);
    if (!check.ok()) {
        ShowErrorMessage(check.message);
        // Focus goes to the field the refusal names. An amount refusal, and any other, goes to
        // EF_Listino.
        FocusControl(check.field == AmountField::MaxValue     ? EF_MaxScontoVal->Edit()
                     : check.field == AmountField::MaxPercent ? EF_MaxScontoPerc->Edit()
                                                              : EF_Listino->Edit());
        return;
    }
    // The button stays disabled during the save. The scope guard enables it again on every way
    // out, success included.
    PB_Ok_Input->setEnabled(false);
    const auto enable = qScopeGuard([this] { PB_Ok_Input->setEnabled(true); });
    if (!SalvaListino())
        return;
    // After a successful save the row is dropped, then Saved reports the id and whether it was an
    // insert.
    DST_Listino.reset();
    emit Saved(m_id, m_inserting);
}

// Written on a copy of the row set: after a failure the transaction is undone and the row
// set is still as it was read, so the next attempt inserts again or is checked against
// what the panel showed.
bool PriceListInputPanel::SalvaListino()
{
    const bool inserting = m_inserting;
    const QString id = m_id;
    // The stored values are worked out again from the fields, which PB_Ok_InputClick has just
    // checked.
    const PriceListAmounts stored = StoredPriceListAmounts(
        {numberOf(EF_Listino), numberOf(EF_MaxScontoVal), numberOf(EF_MaxScontoPerc)},
        m_documentation);
    EditableResult result = *DST_Listino;
    bool refreshing = false;
    try {
        ScopedTransaction transaction(m_session);
        DataSet &row = result.rows();
        if (inserting) {
            // A row is appended only when the read for the new id returned none.
            if (row.rowCount() == 0)
                row.appendRow();
            row.setValue(0, QStringLiteral("idProdListino"), id);
            row.setValue(0, QStringLiteral("idProdotto"), m_product);
        }
        const QString code = EF_CodListino->Text().trimmed().toUpper();
        const QString description = EF_DescListino->Text().trimmed();
        // The code is trimmed and uppercased, and a blank code or description becomes NULL.
        row.setValue(0, QStringLiteral("txCodListino"), code.isEmpty() ? nullText() : code);
        row.setValue(0,
                     QStringLiteral("txDescListino"),
                     description.isEmpty() ? nullText() : QVariant(description));
        // After the check the amount is always set (0 for a documentation product), so value_or(0)
        // only covers an empty value.
        row.setValue(0, QStringLiteral("vlListino"), stored.amount.value_or(0));
        row.setValue(0, QStringLiteral("vlMaxSconto"), numberOrNull(stored.maxValue));
        row.setValue(0, QStringLiteral("nuMaxPercSconto"), numberOrNull(stored.maxPercent));
        const QDateTime start = DebugLogStatement(
            className, QStringLiteral("SalvaListino"), priceListRowCall(id).execText());
        result.post();
        DebugLogTiming(start, className, QStringLiteral("SalvaListino"));

        // Set before the refresh starts, so the error handler can tell a failed refresh (H08) from
        // a failed write.
        refreshing = true;
        Progress::Show(
            QStringLiteral("Aggiornamento listino prodotto nei preventivi aperti in corso..."),
            this);
        const ProcCall refresh = refreshPriceListCall(id, Shell().operatorName);
        const QDateTime begin =
            DebugLogStatement(className, QStringLiteral("RefreshProdListino"), refresh.execText());
        m_session.call(refresh);
        DebugLogTiming(begin, className, QStringLiteral("RefreshProdListino"));
        // The commit comes only after both the write and the refresh succeeded. An exception skips
        // it.
        transaction.commit();
        Progress::Hide();
        return true;
    } catch (const DbError &e) {
        // The title and code depend on the stage that failed: a failed insert reports "Errore
        // creazione nuovo listino" with H02, a failed edit H03.
        if (refreshing)
            ShowDbError(
                QStringLiteral("Errore aggiornamento listino prodotto nei preventivi aperti"),
                QStringLiteral("H08"),
                e);
        else
            ShowDbError(inserting ? QStringLiteral("Errore creazione nuovo listino")
                                  : QStringLiteral("Errore modifica listino"),
                        inserting ? QStringLiteral("H02") : QStringLiteral("H03"),
                        e);
    }
    // DST_Listino is kept on failure, so pressing Ok again retries against the row as it was read.
    return false;
}

} // namespace qv
