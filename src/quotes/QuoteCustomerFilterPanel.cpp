#include "QuoteCustomerFilterPanel.h"

#include <QFontMetrics>
#include <QGridLayout>

#include <FormControls.h>
#include <LookupCombo.h>
#include <Session.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace quotes;

QuoteCustomerFilterPanel::QuoteCustomerFilterPanel(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Filters_Cliente"));
    setFrameShape(QFrame::StyledPanel);
    EF_Find_CodCliente =
        MakeLabelEdit(QStringLiteral("EF_Find_CodCliente"), QStringLiteral("Codice "), 50, this);
    ForceCase(EF_Find_CodCliente, true);
    EF_Find_Denominazione = MakeLabelEdit(
        QStringLiteral("EF_Find_Denominazione"), QStringLiteral("Ragione Sociale "), 200, this);
    RG_Find_Denominazione =
        new TRadioGroup(QStringLiteral("RG_Find_Denominazione"),
                        QString(),
                        {QStringLiteral("contiene"), QStringLiteral("inizia con")},
                        this);
    EF_Find_PartitaIVA = MakeLabelEdit(
        QStringLiteral("EF_Find_PartitaIVA"), QStringLiteral("Partita IVA "), 50, this);
    ForceCase(EF_Find_PartitaIVA, true);
    EF_Find_CodFiscale = MakeLabelEdit(
        QStringLiteral("EF_Find_CodFiscale"), QStringLiteral("Codice Fiscale "), 50, this);
    ForceCase(EF_Find_CodFiscale, true);
    RG_Find_Nazionalita = new TRadioGroup(
        QStringLiteral("RG_Find_Nazionalita"),
        QStringLiteral(" Nazionalità "),
        {QStringLiteral("Italia"), QStringLiteral("Estero"), QStringLiteral("Tutte")},
        this);
    SCB_Find_Provincia = NamedControl<TKSBComboBox>(QStringLiteral("SCB_Find_Provincia"), this);
    SCB_Find_Provincia->SetCaptionString(QStringLiteral("Prov."));
    SCB_Find_Provincia->setToolTip(QStringLiteral("Provincia"));
    SCB_Find_Provincia->SetAllowNothing(true);
    SCB_Find_Provincia->RowsLoader = [this](QString *errorText) -> std::optional<DataSet> {
        try {
            return m_session.callForRows(ProcCall(QStringLiteral("EstraiProvinceItaliane")));
        } catch (const DbError &e) {
            if (errorText)
                *errorText = e.message();
            return std::nullopt;
        }
    };
    EF_Find_Nazione =
        MakeLabelEdit(QStringLiteral("EF_Find_Nazione"), QStringLiteral("Nazionalità "), 50, this);

    FitCaption(EF_Find_CodCliente, 90);
    FitCaption(EF_Find_PartitaIVA, 110);
    FitCaption(EF_Find_CodFiscale, 100);
    FitCaption(EF_Find_Nazione, 110);
    FitCaption(EF_Find_Denominazione, 160);
    SCB_Find_Provincia->SetCaptionWidth(
        QFontMetrics(SCB_Find_Provincia->font()).horizontalAdvance(QStringLiteral("Prov. ")));
    SCB_Find_Provincia->SetDescWidth(120);
    SCB_Find_Provincia->SetComboWidth(260);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(EF_Find_CodCliente, 0, 0);
    grid->addWidget(EF_Find_Denominazione, 0, 1, 1, 2);
    grid->addWidget(RG_Find_Denominazione, 0, 3);
    grid->addWidget(EF_Find_PartitaIVA, 1, 0);
    grid->addWidget(EF_Find_CodFiscale, 1, 1);
    grid->addWidget(RG_Find_Nazionalita, 1, 2, 1, 2);
    grid->addWidget(SCB_Find_Provincia, 2, 2, 1, 2, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(EF_Find_Nazione, 2, 2, 1, 2, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);

    RG_Find_Denominazione->OnClick = [this] {
        FocusControl(EF_Find_Denominazione->Edit());
    };
    RG_Find_Nazionalita->OnClick = [this] {
        RG_Find_NazionalitaClick();
    };
    Reset();
}

bool QuoteCustomerFilterPanel::LoadProvinces(QString *errorText)
{
    SCB_Find_Provincia->Reset();
    const bool ok = SCB_Find_Provincia->Active(true, errorText);
    SCB_Find_Provincia->ClearField();
    return ok;
}

void QuoteCustomerFilterPanel::showPlace()
{
    const int index = RG_Find_Nazionalita->ItemIndex();
    SCB_Find_Provincia->setVisible(index == 0);
    EF_Find_Nazione->setVisible(index == 1);
}

void QuoteCustomerFilterPanel::RG_Find_NazionalitaClick()
{
    showPlace();
    switch (RG_Find_Nazionalita->ItemIndex()) {
    case 0:
        FocusControl(SCB_Find_Provincia->edt()->Edit());
        break;
    case 1:
        FocusControl(EF_Find_Nazione->Edit());
        break;
    default:
        if (FocusExtract)
            FocusExtract();
        break;
    }
}

void QuoteCustomerFilterPanel::Reset()
{
    EF_Find_CodCliente->ClearField();
    EF_Find_Denominazione->ClearField();
    EF_Find_PartitaIVA->ClearField();
    EF_Find_CodFiscale->ClearField();
    EF_Find_Nazione->ClearField();
    RG_Find_Denominazione->SetItemIndex(0);
    RG_Find_Nazionalita->SetItemIndex(0);
    RG_Find_NazionalitaClick();
    SCB_Find_Provincia->ClearField();
}

QuoteCustomerFilter QuoteCustomerFilterPanel::Filter() const
{
    QuoteCustomerFilter f;
    f.code = EF_Find_CodCliente->Text();
    f.name = EF_Find_Denominazione->Text();
    f.nameMatch =
        RG_Find_Denominazione->ItemIndex() == 1 ? NameMatch::StartsWith : NameMatch::Contains;
    f.vat = EF_Find_PartitaIVA->Text();
    f.taxCode = EF_Find_CodFiscale->Text();
    switch (RG_Find_Nazionalita->ItemIndex()) {
    case 1:
        f.nationality = Nationality::Estero;
        break;
    case 2:
        f.nationality = Nationality::Tutte;
        break;
    default:
        f.nationality = Nationality::Italia;
        break;
    }
    f.province = SCB_Find_Provincia->IsSelect() ? SCB_Find_Provincia->Text() : QString();
    f.country = EF_Find_Nazione->Text();
    return f;
}

} // namespace qv
