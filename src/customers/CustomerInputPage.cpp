/*
 * Builds the customer register's input page: a title bar, a nationality choice that swaps a
 * province combo and a nation edit in one grid cell, and the customer's text fields in two columns
 * above Ok and Annulla. textFields pairs each edit with its column name, so Clear, Fill and Store
 * walk the same list. Fill reads row 0 of a DataSet into the controls and Store writes them back,
 * with empty text stored as a null string. Each path that sets RG_Nazionalita's index then calls
 * showPlace, so only the place control for that nationality is visible. LoadProvinces resets and
 * activates the province combo, which reads its rows through the RowsLoader set in the
 * constructor.
 */
#include "CustomerInputPage.h"

#include "CustomerFilterPanel.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <DataSet.h>
#include <LookupCombo.h>
#include <Session.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

CustomerInputPage::CustomerInputPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Input"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(DesignedSize);
    // The page may grow by 20 % each way: 539 × 466 gives a maximum of 647 × 559 (646.8 and 559.2
    // rounded).
    setMaximumSize(qRound(DesignedSize.width() * 1.2), qRound(DesignedSize.height() * 1.2));
    resize(DesignedSize);

    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    QFont title = PAN_Desc_TipoOperazione->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    PAN_Desc_TipoOperazione->setFont(title);
    PAN_Desc_TipoOperazione->setStyleSheet(
        QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));

    RG_Nazionalita = new TRadioGroup(QStringLiteral("RG_Nazionalita"),
                                     QStringLiteral(" Nazionalità "),
                                     {QStringLiteral("Italia"), QStringLiteral("Estero")},
                                     this);
    SCB_Provincia = NamedControl<TKSBComboBox>(QStringLiteral("SCB_Provincia"), this);
    SCB_Provincia->SetCaptionString(QStringLiteral("Prov."));
    SCB_Provincia->setToolTip(QStringLiteral("Provincia"));
    SCB_Provincia->SetAllowNothing(true);
    // A DbError from the province call becomes an empty optional, with its message in errorText
    // when that pointer is not null, so loading the combo reports a failure instead of throwing.
    SCB_Provincia->RowsLoader = [this](QString *errorText) -> std::optional<DataSet> {
        try {
            return m_session.callForRows(ProcCall(QStringLiteral("EstraiProvinceItaliane")));
        } catch (const DbError &e) {
            if (errorText)
                *errorText = e.message();
            return std::nullopt;
        }
    };
    // forceCase chooses the case handling: 0 leaves the text as typed, a positive value calls
    // ForceCase with true and a negative one with false; below, codes and phone numbers pass 1 and
    // the two email addresses pass -1.
    auto edit = [this](const char *name, const char *caption, int length, int forceCase) {
        TVEKLabelEdit *e =
            MakeLabelEdit(QString::fromLatin1(name), QString::fromUtf8(caption), length, this);
        if (forceCase != 0)
            ForceCase(e, forceCase > 0);
        return e;
    };
    EF_Nazione = edit("EF_Nazione", "Nazionalità", 50, 0);
    EF_PartitaIVA = edit("EF_PartitaIVA", "Partita IVA ", 50, 1);
    EF_CodFiscale = edit("EF_CodFiscale", "Codice Fiscale ", 50, 1);
    EF_Denominazione = edit("EF_Denominazione", "Ragione Sociale ", 200, 0);
    EF_Cap = edit("EF_Cap", "CAP", 50, 1);
    EF_Localita = edit("EF_Localita", "Località", 50, 0);
    EF_Indirizzo = edit("EF_Indirizzo", "Indirizzo", 50, 0);
    EF_CodDestinatarioSDI = edit("EF_CodDestinatarioSDI", "Cod.Identif. SDI", 50, 1);
    EF_RifAmmSDI = edit("EF_RifAmmSDI", "Riferimento amm. SDI", 50, 0);
    EF_Referente = edit("EF_Referente", "Referente", 50, 0);
    EF_Telefono = edit("EF_Telefono", "Telefono", 50, 1);
    EF_Smartphone = edit("EF_Smartphone", "Smartphone", 50, 1);
    EF_Fax = edit("EF_Fax", "Fax", 50, 1);
    EF_EmailCommerciale = edit("EF_EmailCommerciale", "Email commerciale", 50, -1);
    EF_EmailPEC = edit("EF_EmailPEC", "Email PEC", 50, -1);
    EF_Note = edit("EF_Note", "Note", 50, 0);
    // Each column's captions share the width of its longest one, so the edits line up and no
    // caption wraps.
    auto fitCaptions = [](const QList<TVEKLabelEdit *> &column) {
        int width = 0;
        for (TVEKLabelEdit *e : column)
            width = qMax(width,
                         QFontMetrics(e->Caption()->font()).horizontalAdvance(e->CaptionString()));
        // Every caption in the column gets the widest advance plus 6 pixels of margin; if the
        // widest caption measures 120 px, each one gets 126.
        for (TVEKLabelEdit *e : column)
            e->SetCaptionWidth(width + 6);
    };
    // The left grid column; the name, address and note edits span both columns but are measured
    // with these.
    fitCaptions({EF_PartitaIVA,
                 EF_Denominazione,
                 EF_Cap,
                 EF_Indirizzo,
                 EF_CodDestinatarioSDI,
                 EF_Referente,
                 EF_Smartphone,
                 EF_EmailCommerciale,
                 EF_Note});
    // The right grid column, matching the edits placed in grid column 1.
    fitCaptions(
        {EF_Nazione, EF_CodFiscale, EF_Localita, EF_RifAmmSDI, EF_Telefono, EF_Fax, EF_EmailPEC});
    PB_Ok_Input =
        NamedControl<QPushButton>(QStringLiteral("PB_Ok_Input"), QStringLiteral("Ok"), this);
    PB_Annulla_Input = NamedControl<QPushButton>(
        QStringLiteral("PB_Annulla_Input"), QStringLiteral("Annulla"), this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(PAN_Desc_TipoOperazione, 0, 0, 1, 2);
    grid->addWidget(RG_Nazionalita, 1, 0);
    // The province combo and the nation edit share cell (1, 1); showPlace hides one of them, so
    // only one shows at a time.
    grid->addWidget(SCB_Provincia, 1, 1);
    grid->addWidget(EF_Nazione, 1, 1);
    grid->addWidget(EF_PartitaIVA, 2, 0);
    grid->addWidget(EF_CodFiscale, 2, 1);
    grid->addWidget(EF_Denominazione, 3, 0, 1, 2);
    grid->addWidget(EF_Cap, 4, 0);
    grid->addWidget(EF_Localita, 4, 1);
    grid->addWidget(EF_Indirizzo, 5, 0, 1, 2);
    grid->addWidget(EF_CodDestinatarioSDI, 6, 0);
    grid->addWidget(EF_RifAmmSDI, 6, 1);
    grid->addWidget(EF_Referente, 7, 0);
    grid->addWidget(EF_Telefono, 7, 1);
    grid->addWidget(EF_Smartphone, 8, 0);
    grid->addWidget(EF_Fax, 8, 1);
    grid->addWidget(EF_EmailCommerciale, 9, 0);
    grid->addWidget(EF_EmailPEC, 9, 1);
    grid->addWidget(EF_Note, 10, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    grid->addLayout(buttons, 11, 0, 1, 2);
    PAN_Desc_TipoOperazione->setFixedHeight(34);
    RG_Nazionalita->setMaximumHeight(52);
    // The empty row takes any extra height, so the rows above keep their size when the page grows.
    grid->setRowStretch(12, 1);

    RG_Nazionalita->OnClick = [this] {
        RG_NazionalitaClick();
    };
    // Runs only after every control exists; it selects Italia and calls showPlace, so the nation
    // edit starts hidden.
    Clear();
}

bool CustomerInputPage::LoadProvinces(QString *errorText)
{
    // Reset and Active load the rows; ClearField then leaves no province chosen, and Active's
    // result goes back so the caller can report errorText.
    SCB_Provincia->Reset();
    const bool ok = SCB_Provincia->Active(true, errorText);
    SCB_Provincia->ClearField();
    return ok;
}

// The single mapping from edits to customer columns that Clear, Fill and Store share; a new text
// field only needs an entry here. The nation and province are kept out because which of them is
// stored depends on the nationality.
QList<QPair<TVEKLabelEdit *, QString>> CustomerInputPage::textFields() const
{
    return {{EF_PartitaIVA, QStringLiteral("txPartitaIVA")},
            {EF_CodFiscale, QStringLiteral("txCodFiscale")},
            {EF_Denominazione, QStringLiteral("txDenominazione")},
            {EF_Cap, QStringLiteral("txCap")},
            {EF_Localita, QStringLiteral("txLocalita")},
            {EF_Indirizzo, QStringLiteral("txIndirizzo")},
            {EF_CodDestinatarioSDI, QStringLiteral("txCodDestinatarioSDI")},
            {EF_RifAmmSDI, QStringLiteral("txRifAmmSDI")},
            {EF_Referente, QStringLiteral("txReferente")},
            {EF_Telefono, QStringLiteral("txTelefono")},
            {EF_Smartphone, QStringLiteral("txSmartphone")},
            {EF_Fax, QStringLiteral("txFax")},
            {EF_EmailCommerciale, QStringLiteral("txEmailCommerciale")},
            {EF_EmailPEC, QStringLiteral("txEmailPEC")},
            {EF_Note, QStringLiteral("txNote")}};
}

void CustomerInputPage::Clear()
{
    for (const auto &[edit, field] : textFields())
        edit->ClearField();
    EF_Nazione->ClearField();
    // Index 0 is "Italia", so a cleared page shows the province combo.
    RG_Nazionalita->SetItemIndex(0);
    SCB_Provincia->ClearField();
    showPlace();
}

void CustomerInputPage::Fill(const DataSet &rows)
{
    // Clearing first means a DataSet with no rows leaves an empty page, and the place control not
    // chosen below stays empty.
    Clear();
    if (rows.rowCount() == 0)
        return;
    for (const auto &[edit, field] : textFields())
        edit->SetText(rows.value(0, field).toString());
    // Any non-zero flEstero selects "Estero" and fills the nation; otherwise only the province
    // text is set.
    if (rows.value(0, QStringLiteral("flEstero")).toInt() != 0) {
        RG_Nazionalita->SetItemIndex(1);
        EF_Nazione->SetText(rows.value(0, QStringLiteral("txNazione")).toString());
    } else {
        RG_Nazionalita->SetItemIndex(0);
        SCB_Provincia->SetText(rows.value(0, QStringLiteral("txProvincia")).toString());
    }
    showPlace();
}

void CustomerInputPage::Store(DataSet &rows) const
{
    auto textOrNull = [](const QString &text) {
        // Empty text becomes a null QVariant of string type, so an empty Fax stores NULL in txFax
        // rather than an empty string.
        return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
    };
    for (const auto &[edit, field] : textFields())
        rows.setValue(0, field, textOrNull(edit->Text()));
    const bool foreign = IsForeign();
    rows.setValue(0, QStringLiteral("flEstero"), foreign ? 1 : 0);
    // A foreign customer stores the nation as typed and a NULL province; an Italian one always
    // stores "Italia" whatever EF_Nazione holds, and a province only when the combo has a
    // selection, else NULL.
    if (foreign) {
        rows.setValue(0, QStringLiteral("txNazione"), textOrNull(EF_Nazione->Text()));
        rows.setValue(0, QStringLiteral("txProvincia"), QVariant(QMetaType(QMetaType::QString)));
    } else {
        rows.setValue(0, QStringLiteral("txNazione"), QStringLiteral("Italia"));
        rows.setValue(0,
                      QStringLiteral("txProvincia"),
                      textOrNull(SCB_Provincia->IsSelect() ? SCB_Provincia->Text() : QString()));
    }
}

void CustomerInputPage::SetTitle(const QString &title)
{
    PAN_Desc_TipoOperazione->setText(title);
}

bool CustomerInputPage::IsForeign() const
{
    return RG_Nazionalita->ItemIndex() == 1;
}

void CustomerInputPage::showPlace()
{
    SCB_Provincia->setVisible(!IsForeign());
    EF_Nazione->setVisible(IsForeign());
}

// Runs on each click of the nationality group; it focuses the inner edit of whichever place
// control is now visible.
void CustomerInputPage::RG_NazionalitaClick()
{
    showPlace();
    FocusControl(IsForeign() ? static_cast<QWidget *>(EF_Nazione->Edit())
                             : static_cast<QWidget *>(SCB_Provincia->edt()->Edit()));
}

} // namespace qv
