/*
 * Builds the quote header page: a title bar, a customer field with a search button, the object, a
 * switch between a fixed expiry date and a number of days, a note, and the Ok and Annulla buttons.
 * ClearForNew and Fill load the fields, and Store writes them into row 0 of a DataSet.
 * SetFixedExpiry keeps the switch and the visible expiry field in step. The customer id is kept in
 * m_idCliente beside the read-only description field, and only SetCustomer changes the two
 * together.
 */
#include "QuoteInputPage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <CustomerFilterPanel.h>
#include <CustomerSearchWindow.h>
#include <DataSet.h>
#include <FormControls.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

QuoteInputPage::QuoteInputPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Input"));
    setFrameShape(QFrame::StyledPanel);
    // The page never shrinks below its designed size and grows by at most 20 %, so 560×260 gives a
    // maximum of 672×312.
    setMinimumSize(DesignedSize);
    setMaximumSize(qRound(DesignedSize.width() * 1.2), qRound(DesignedSize.height() * 1.2));
    resize(DesignedSize);

    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    QFont title = PAN_Desc_TipoOperazione->font();
    title.setBold(true);
    // The title font is 20 % larger than the label's default.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    PAN_Desc_TipoOperazione->setFont(title);
    PAN_Desc_TipoOperazione->setStyleSheet(
        QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));

    EF_DescCliente =
        MakeLabelEdit(QStringLiteral("EF_DescCliente"), QStringLiteral("Cliente"), 100, this);
    // The customer field cannot be typed into and takes focus only on a click, so tabbing passes
    // over it; only SetCustomer fills it.
    ForceCase(EF_DescCliente, true);
    EF_DescCliente->Edit()->SetReadOnly(true);
    EF_DescCliente->Edit()->setFocusPolicy(Qt::ClickFocus);
    PB_RicercaCliente = NamedControl<QPushButton>(QStringLiteral("PB_RicercaCliente"), this);
    PB_RicercaCliente->setText(QStringLiteral("..."));
    PB_RicercaCliente->setToolTip(QStringLiteral("Ricerca cliente"));
    // The button does not become the default on focus, so Enter pressed in the page does not open
    // the search.
    PB_RicercaCliente->setAutoDefault(false);
    PB_RicercaCliente->setFixedWidth(40);
    EF_DescOggetto =
        MakeLabelEdit(QStringLiteral("EF_DescOggetto"), QStringLiteral("Oggetto"), 200, this);
    TS_ScadenzaFissaPreventivo =
        new TToggleSwitch(QStringLiteral("TS_ScadenzaFissaPreventivo"),
                          QStringLiteral("Data fissa a calendario"),
                          QStringLiteral("N° di giorni dal blocco del preventivo"),
                          this);
    EF_DataScadenza =
        MakeLabelEdit(QStringLiteral("EF_DataScadenza"), QStringLiteral("Scadenza"), 10, this);
    EF_DataScadenza->SetTemplate(TVEKTemplate::tpVEKDate);
    EF_DataScadenza->SetButtonVisible(true);
    // The date edit's own button gets a name, so it can be found by name; the name is skipped when
    // the edit has no button.
    PB_DataScadenza = EF_DataScadenza->FButton();
    if (PB_DataScadenza)
        PB_DataScadenza->setObjectName(QStringLiteral("PB_DataScadenza"));
    EF_NumGiorniScadenza =
        MakeLabelEdit(QStringLiteral("EF_NumGiorniScadenza"), QStringLiteral("N° Giorni"), 5, this);
    EF_NumGiorniScadenza->SetTemplate(TVEKTemplate::tpVEKNumeric);
    // Whole days only, from zero up.
    EF_NumGiorniScadenza->Edit()->SetDecimals(0);
    EF_NumGiorniScadenza->Edit()->SetMinValue(QStringLiteral("0"));
    EF_NotePreventivo = MakeLabelEdit(QStringLiteral("EF_NotePreventivo"),
                                      QStringLiteral("Note (Sezione riepilogo preventivo)"),
                                      200,
                                      this);
    EF_NotePreventivo->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    PB_Ok_Input =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), this);
    PB_Annulla_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), this);

    // The captions of the left column share the width of the longest, so the edits line up.
    int captionWidth = 0;
    // The left column's captions are measured in each caption's own font, and the widest sets the
    // shared width.
    for (TVEKLabelEdit *e : {EF_DescCliente, EF_DescOggetto, EF_DataScadenza, EF_NumGiorniScadenza})
        captionWidth = qMax(
            captionWidth, QFontMetrics(e->Caption()->font()).horizontalAdvance(e->CaptionString()));
    for (TVEKLabelEdit *e : {EF_DescCliente, EF_DescOggetto, EF_DataScadenza, EF_NumGiorniScadenza})
        e->SetCaptionWidth(captionWidth + 8);
    // The date field is capped at 130 pixels past the caption column and the days field at 80, so
    // neither spans the page.
    EF_DataScadenza->setMaximumWidth(captionWidth + 8 + 130);
    EF_NumGiorniScadenza->setMaximumWidth(captionWidth + 8 + 80);

    auto *customer = new QHBoxLayout;
    customer->setSpacing(2);
    customer->addWidget(EF_DescCliente, 1);
    customer->addWidget(PB_RicercaCliente);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    auto *grid = new QGridLayout(this);
    grid->addWidget(PAN_Desc_TipoOperazione, 0, 0, 1, 2);
    grid->addLayout(customer, 1, 0, 1, 2);
    grid->addWidget(EF_DescOggetto, 2, 0, 1, 2);
    grid->addWidget(TS_ScadenzaFissaPreventivo, 3, 0, 1, 2);
    // Both expiry fields share one grid cell; SetFixedExpiry shows only one of them at a time.
    grid->addWidget(EF_DataScadenza, 4, 0, Qt::AlignLeft);
    grid->addWidget(EF_NumGiorniScadenza, 4, 0, Qt::AlignLeft);
    grid->addWidget(EF_NotePreventivo, 5, 0, 1, 2);
    // Row 6 takes the spare height, which keeps the buttons at the bottom.
    grid->setRowStretch(6, 1);
    grid->addLayout(buttons, 7, 0, 1, 2);

    connect(PB_RicercaCliente, &QPushButton::clicked, this, [this] { PB_RicercaClienteClick(); });
    // clicked fires only when the user toggles the switch, so the setChecked call in
    // SetFixedExpiry does not re-enter this handler.
    connect(TS_ScadenzaFissaPreventivo, &QCheckBox::clicked, this, [this] {
        TS_ScadenzaFissaPreventivoClick();
    });
    // The page starts in days mode until ClearForNew or Fill sets the rule.
    SetFixedExpiry(false);
}

void QuoteInputPage::SetTitle(const QString &title)
{
    PAN_Desc_TipoOperazione->setText(title);
}

void QuoteInputPage::SetFixedExpiry(bool fixed)
{
    TS_ScadenzaFissaPreventivo->setChecked(fixed);
    EF_DataScadenza->setVisible(fixed);
    EF_NumGiorniScadenza->setVisible(!fixed);
}

void QuoteInputPage::TS_ScadenzaFissaPreventivoClick()
{
    const bool fixed = TS_ScadenzaFissaPreventivo->isChecked();
    SetFixedExpiry(fixed);
    // Focus moves to whichever expiry field has just become visible.
    FocusControl(fixed ? EF_DataScadenza->Edit() : EF_NumGiorniScadenza->Edit());
}

void QuoteInputPage::SetCustomer(const QString &id, const QString &description)
{
    // An empty id also empties the shown description, whatever description is passed.
    m_idCliente = id;
    // The field shows upper case; its check applies to typing only, and nobody types here.
    EF_DescCliente->SetText(id.isEmpty() ? QString() : description.toUpper());
}

void QuoteInputPage::ClearForNew(bool fixedExpiry, int days)
{
    // Clears the customer id along with its description.
    SetCustomer(QString(), QString());
    EF_DescOggetto->ClearField();
    EF_DataScadenza->ClearField();
    EF_NotePreventivo->ClearField();
    // A negative default number of days is shown as 0.
    EF_NumGiorniScadenza->SetAsInteger(qMax(0, days));
    SetFixedExpiry(fixedExpiry);
}

void QuoteInputPage::Fill(const QString &txDescCliente, const DataSet &header)
{
    // Each field is read from row 0 of the header by name.
    auto value = [&header](const char *field) {
        return header.value(0, QString::fromLatin1(field));
    };
    SetCustomer(value("idCliente").toString(), txDescCliente);
    EF_DescOggetto->SetText(value("txDescOggetto").toString());
    const QVariant expiry = value("dtScadenza");
    // A NULL expiry empties the date field; otherwise the date part of the stored date-time is
    // shown.
    if (expiry.isNull())
        EF_DataScadenza->ClearField();
    else
        EF_DataScadenza->SetAsDate(expiry.toDateTime().date());
    // A stored negative number of days is shown as 0, and a NULL one as 0.
    EF_NumGiorniScadenza->SetAsInteger(qMax(0, value("nuGGScadDalBlocco").toInt()));
    EF_NotePreventivo->SetText(value("txNotePreventivo").toString());
    // The rule is set last, so the field that matches it is the one left visible.
    SetFixedExpiry(value("flScadenzaFissa").toInt() != 0);
}

bool QuoteInputPage::FixedExpiry() const
{
    return TS_ScadenzaFissaPreventivo->isChecked();
}

int QuoteInputPage::Days() const
{
    // An empty field counts as 0 days, and a negative value is raised to 0.
    if (EF_NumGiorniScadenza->IsEmpty())
        return 0;
    return int(qMax<qint64>(0, EF_NumGiorniScadenza->Edit()->AsInteger()));
}

bool QuoteInputPage::ObjectEmpty() const
{
    // An object made only of blanks counts as empty.
    return EF_DescOggetto->Text().trimmed().isEmpty();
}

void QuoteInputPage::Store(DataSet &header) const
{
    auto set = [&header](const char *field, const QVariant &value) {
        header.setValue(0, QString::fromLatin1(field), value);
    };
    // An empty note or customer id is stored as NULL; the object is stored as text even when it is
    // empty.
    auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QVariant() : QVariant(text);
    };
    set("idCliente", textOrNull(m_idCliente));
    set("txDescOggetto", EF_DescOggetto->Text());
    // Only the field of the chosen rule is kept. In days mode with "30", the row gets
    // flScadenzaFissa 0, dtScadenza NULL and nuGGScadDalBlocco 30. In date mode the date is stored
    // at the start of its day and the days are set to 0.
    if (FixedExpiry()) {
        set("flScadenzaFissa", 1);
        set("dtScadenza",
            EF_DataScadenza->IsEmpty() ? QVariant()
                                       : QVariant(EF_DataScadenza->AsDate().startOfDay()));
        set("nuGGScadDalBlocco", 0);
    } else {
        set("flScadenzaFissa", 0);
        set("dtScadenza", QVariant());
        set("nuGGScadDalBlocco", Days());
    }
    set("txNotePreventivo", textOrNull(EF_NotePreventivo->Text()));
}

void QuoteInputPage::PB_RicercaClienteClick()
{
    // Only active customers can be chosen for a quote.
    TRICERCA_CLIENTE picker(m_session, this);
    // The include-deleted filter is unchecked and disabled, so the operator cannot turn it on.
    picker.PAN_Filters->CK_Find_IncludiCancellati->setChecked(false);
    picker.PAN_Filters->CK_Find_IncludiCancellati->setEnabled(false);
    // A cancelled search leaves the current customer as it was.
    if (picker.exec() != QDialog::Accepted)
        return;
    const DataSet &rows = picker.DST_GRID_Clienti();
    SetCustomer(rows.fieldValue(QStringLiteral("idCliente")).toString(),
                rows.fieldValue(QStringLiteral("txDescCliente")).toString());
    // After a pick, focus moves on to the object.
    FocusControl(EF_DescOggetto->Edit());
}

} // namespace qv
