/*
 * Two filter panels for the customer search. The identity panel holds code, name, VAT, tax code, a
 * name-match choice, a nationality choice, a province combo and a foreign-nation edit; the
 * nationality index decides which of the last two is visible. CustomerFilterPanel adds ordering
 * and inactive flags, a quotes-in-last-N-months box with its slider, and extract and reset
 * buttons. Extract runs the OnExtract callback, and Filter() hands the panel's state to the search
 * as a CustomerFilter. LoadSettings and SaveSettings keep that state in a settings file under a
 * key prefix, so two windows with different prefixes can share one file.
 */
#include "CustomerFilterPanel.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QValidator>

#include <LookupCombo.h>
#include <Session.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace customers;

// ---- CustomerIdentityFilterPanel ------------------------------------------------------------

CustomerIdentityFilterPanel::CustomerIdentityFilterPanel(Session &session,
                                                         int nameEditWidth,
                                                         QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    EF_Find_CodCliente =
        MakeLabelEdit(QStringLiteral("EF_Find_CodCliente"), QStringLiteral("Codice "), 50, this);
    // Code, VAT and tax code are forced to one case as typed, like the codes stored for customers.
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
    // Unlike the company window, the loader reports only the message of the database error, with
    // no context.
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

    // Captions as wide as their own text, edits with room for a code: the panel must fit the
    // search dialog on a small screen, and a caption squeezed below its text runs into its edit.
    FitCaption(EF_Find_CodCliente, 90);
    FitCaption(EF_Find_PartitaIVA, 110);
    FitCaption(EF_Find_CodFiscale, 100);
    FitCaption(EF_Find_Nazione, 110);
    FitCaption(EF_Find_Denominazione, nameEditWidth);
    SCB_Find_Provincia->SetCaptionWidth(
        QFontMetrics(SCB_Find_Provincia->font()).horizontalAdvance(QStringLiteral("Prov. ")));
    SCB_Find_Provincia->SetDescWidth(120);
    SCB_Find_Provincia->SetComboWidth(260);

    // Choosing contains or starts-with sends the operator straight back to the name.
    RG_Find_Denominazione->OnClick = [this] {
        FocusControl(EF_Find_Denominazione->Edit());
    };
    RG_Find_Nazionalita->OnClick = [this] {
        RG_Find_NazionalitaClick();
    };
}

// Fills rows 0 and 1 of the caller's grid in columns 0 to 3; the caller places the province, the
// nation and whatever else goes in row 2 and beyond.
void CustomerIdentityFilterPanel::layOutIdentity(QGridLayout *grid)
{
    grid->addWidget(EF_Find_CodCliente, 0, 0);
    grid->addWidget(EF_Find_Denominazione, 0, 1, 1, 2);
    grid->addWidget(RG_Find_Denominazione, 0, 3);
    grid->addWidget(EF_Find_PartitaIVA, 1, 0);
    grid->addWidget(EF_Find_CodFiscale, 1, 1);
    grid->addWidget(RG_Find_Nazionalita, 1, 2, 1, 2);
}

// Reset drops any earlier rows before Active reloads them. ClearField then leaves no province
// chosen, whether or not the load worked.
bool CustomerIdentityFilterPanel::LoadProvinces(QString *errorText)
{
    SCB_Find_Provincia->Reset();
    const bool ok = SCB_Find_Provincia->Active(true, errorText);
    SCB_Find_Provincia->ClearField();
    return ok;
}

void CustomerIdentityFilterPanel::clearIdentity()
{
    EF_Find_CodCliente->ClearField();
    EF_Find_Denominazione->ClearField();
    EF_Find_PartitaIVA->ClearField();
    EF_Find_CodFiscale->ClearField();
    EF_Find_Nazione->ClearField();
    RG_Find_Denominazione->SetItemIndex(0);
    RG_Find_Nazionalita->SetItemIndex(0);
    // showPlace runs after the nationality is reset to Italia, so the province combo is visible
    // again before it is cleared.
    showPlace();
    SCB_Find_Provincia->ClearField();
}

// Index 0 shows the province, 1 shows the nation, and 2 (all nationalities) shows neither.
void CustomerIdentityFilterPanel::showPlace()
{
    const int index = RG_Find_Nazionalita->ItemIndex();
    SCB_Find_Provincia->setVisible(index == 0);
    EF_Find_Nazione->setVisible(index == 1);
}

void CustomerIdentityFilterPanel::RG_Find_NazionalitaClick()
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
        // For all nationalities there is no place field to focus, so the derived panel decides;
        // CustomerFilterPanel sends focus to the extract button.
        focusWithoutPlace();
        break;
    }
}

QString CustomerIdentityFilterPanel::identityText(const TVEKLabelEdit *edit)
{
    return edit->Text();
}

// Any index other than 1 or 2, including no selection, counts as Italia.
Nationality CustomerIdentityFilterPanel::chosenNationality() const
{
    switch (RG_Find_Nazionalita->ItemIndex()) {
    case 1:
        return Nationality::Estero;
    case 2:
        return Nationality::Tutte;
    default:
        return Nationality::Italia;
    }
}

QString CustomerIdentityFilterPanel::chosenProvince() const
{
    // A province counts only when one is actually chosen in the combo; otherwise the result is
    // empty.
    return SCB_Find_Provincia->IsSelect() ? SCB_Find_Provincia->Text() : QString();
}

// ---- CustomerFilterPanel -------------------------------------------------------------------

CustomerFilterPanel::CustomerFilterPanel(Session &session,
                                         const QString &keyPrefix,
                                         bool monthsOnByDefault,
                                         QWidget *parent)
    : CustomerIdentityFilterPanel(session, 120, parent)
    , m_keyPrefix(keyPrefix)
    , m_monthsOnByDefault(monthsOnByDefault)
{
    setObjectName(QStringLiteral("PAN_Filters"));
    PAN_Find_Flags = NamedControl<QFrame>(QStringLiteral("PAN_Find_Flags"), this);
    CK_Find_OrdinaRecenti = NamedControl<QCheckBox>(QStringLiteral("CK_Find_OrdinaRecenti"),
                                                    QStringLiteral("Ordina più recenti"),
                                                    PAN_Find_Flags);
    CK_Find_IncludiCancellati = NamedControl<QCheckBox>(QStringLiteral("CK_Find_IncludiCancellati"),
                                                        QStringLiteral("Includi non attivi"),
                                                        PAN_Find_Flags);
    CK_Find_PreventiviMesiN =
        NamedControl<QCheckBox>(QStringLiteral("CK_Find_PreventiviMesiN"), PAN_Find_Flags);
    TKB_Find_PreventiviMesiN = NamedControl<QSlider>(
        QStringLiteral("TKB_Find_PreventiviMesiN"), Qt::Horizontal, PAN_Find_Flags);
    // The slider's range is the 1..6 months that CustomerFilter expects.
    TKB_Find_PreventiviMesiN->setRange(1, 6);
    TKB_Find_PreventiviMesiN->setPageStep(1);
    TKB_Find_PreventiviMesiN->setTickPosition(QSlider::TicksBelow);
    auto *flags = new QGridLayout(PAN_Find_Flags);
    flags->setContentsMargins(4, 2, 4, 2);
    flags->addWidget(CK_Find_OrdinaRecenti, 0, 0);
    flags->addWidget(CK_Find_IncludiCancellati, 1, 0);
    flags->addWidget(CK_Find_PreventiviMesiN, 0, 1);
    flags->addWidget(TKB_Find_PreventiviMesiN, 1, 1);

    PB_EstraiElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_EstraiElenco"), QStringLiteral("Estrai elenco"), this);
    // As the default button, extract is pressed by Enter.
    PB_EstraiElenco->setDefault(true);
    PB_AzzeraFiltri = NamedControl<QPushButton>(
        QStringLiteral("PB_AzzeraFiltri"), QStringLiteral("Azzera filtri"), this);

    // Three rows, the buttons on the right: code and name, tax numbers and nationality, place
    // and flags.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    layOutIdentity(grid);
    // Province and nation share cell (2, 0); showPlace keeps only one of them visible.
    grid->addWidget(SCB_Find_Provincia, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(EF_Find_Nazione, 2, 0, Qt::AlignTop);
    grid->addWidget(PAN_Find_Flags, 2, 1, 1, 3);
    grid->addWidget(PB_EstraiElenco, 0, 4);
    grid->addWidget(PB_AzzeraFiltri, 1, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 2);

    connect(TKB_Find_PreventiviMesiN, &QSlider::valueChanged, this, [this] {
        TKB_Find_PreventiviMesiNChange();
    });
    for (QCheckBox *box :
         {CK_Find_OrdinaRecenti, CK_Find_IncludiCancellati, CK_Find_PreventiviMesiN})
        connect(box, &QCheckBox::clicked, this, [this] { FocusControl(PB_EstraiElenco); });
    connect(PB_EstraiElenco, &QPushButton::clicked, this, [this] {
        if (OnExtract)
            OnExtract();
    });
    connect(PB_AzzeraFiltri, &QPushButton::clicked, this, [this] { PB_AzzeraFiltriClick(); });

    // Ends with a reset, so a new panel starts in its default state with the months caption
    // already set.
    PB_AzzeraFiltriClick();
}

void CustomerFilterPanel::focusWithoutPlace()
{
    FocusControl(PB_EstraiElenco);
}

void CustomerFilterPanel::TKB_Find_PreventiviMesiNChange()
{
    const int months = TKB_Find_PreventiviMesiN->value();
    // Example: 1 gives "nell'ultimo mese", and 4 gives "negli ultimi 4 mesi".
    CK_Find_PreventiviMesiN->setText(
        months == 1 ? QStringLiteral("Con preventivi nell'ultimo mese")
                    : QStringLiteral("Con preventivi negli ultimi %1 mesi").arg(months));
    FocusControl(PB_EstraiElenco);
}

void CustomerFilterPanel::PB_AzzeraFiltriClick()
{
    clearIdentity();
    CK_Find_OrdinaRecenti->setChecked(true);
    // A disabled box keeps whatever the caller set.
    if (CK_Find_IncludiCancellati->isEnabled())
        CK_Find_IncludiCancellati->setChecked(false);
    CK_Find_PreventiviMesiN->setChecked(m_monthsOnByDefault);
    TKB_Find_PreventiviMesiN->setValue(3);
    // Called directly because setValue(3) emits valueChanged only when the value actually changes;
    // without this call the caption would stay unset when the slider already sits at 3.
    TKB_Find_PreventiviMesiNChange();
    FocusControl(EF_Find_Denominazione->Edit());
}

CustomerFilter CustomerFilterPanel::Filter() const
{
    CustomerFilter f;
    fillIdentity(f);
    // A caller that disabled the box decides alone what it holds.
    f.includeInactive = CK_Find_IncludiCancellati->isChecked();
    f.withQuotesOnly = CK_Find_PreventiviMesiN->isChecked();
    f.months = TKB_Find_PreventiviMesiN->value();
    return f;
}

void CustomerFilterPanel::LoadSettings(const QString &file)
{
    auto key = [this](const char *name) {
        return m_keyPrefix + QLatin1String(name);
    };
    auto read = [&](const char *name) {
        return IniReadString(SettingsSection, key(name), QString(), file);
    };
    // A missing CodCliente key marks a file the panel never wrote; the panel then takes the reset
    // defaults instead of the empty or default values of each read.
    if (IniReadString(SettingsSection, key("CodCliente"), FailExists, file) == FailExists) {
        PB_AzzeraFiltriClick();
        return;
    }
    EF_Find_CodCliente->SetText(read("CodCliente"));
    EF_Find_Denominazione->SetText(read("Denominazione"));
    // Stored indices are clamped, so a stored 5 selects "inizia con" (1) and a negative value
    // selects 0.
    RG_Find_Denominazione->SetItemIndex(
        qBound(0, IniReadInt(file, key("FindDenominazione"), 0), 1));
    EF_Find_PartitaIVA->SetText(read("PartitaIVA"));
    EF_Find_CodFiscale->SetText(read("CodFiscale"));
    RG_Find_Nazionalita->SetItemIndex(qBound(0, IniReadInt(file, key("Nazionalita"), 0), 2));
    // Visibility follows the loaded nationality before the place texts are written.
    showPlace();
    SCB_Find_Provincia->SetText(read("Provincia"));
    EF_Find_Nazione->SetText(read("Nazione"));
    CK_Find_OrdinaRecenti->setChecked(IniReadFlag(file, key("OrdinaRecenti"), true));
    // A key missing after the first one reads as the settings files always had it.
    if (CK_Find_IncludiCancellati->isEnabled())
        CK_Find_IncludiCancellati->setChecked(IniReadFlag(file, key("IncludiCancellati"), true));
    CK_Find_PreventiviMesiN->setChecked(IniReadFlag(file, key("PrevMesiN"), true));
    // Clamped to the slider's range, so a stored 9 becomes 6 and a missing key gives 1.
    TKB_Find_PreventiviMesiN->setValue(qBound(1, IniReadInt(file, key("MesiN"), 1), 6));
    // Called directly so the caption follows the loaded value even when the slider did not move.
    TKB_Find_PreventiviMesiNChange();
}

void CustomerFilterPanel::SaveSettings(const QString &file) const
{
    // With no settings file the filters are not saved at all.
    if (file.isEmpty())
        return;
    // Each write replaces the file on disk; most searches change one filter or none.
    auto write = [&](const char *name, const QString &value) {
        const QString key = m_keyPrefix + QLatin1String(name);
        // A missing key reads as FailExists, which never matches a real value, so the first save
        // writes every key.
        if (IniReadString(SettingsSection, key, FailExists, file) != value)
            IniWriteString(SettingsSection, key, value, file);
    };
    auto flag = [](bool on) {
        return on ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    write("CodCliente", EF_Find_CodCliente->Text());
    write("Denominazione", EF_Find_Denominazione->Text());
    write("FindDenominazione", QString::number(RG_Find_Denominazione->ItemIndex()));
    write("PartitaIVA", EF_Find_PartitaIVA->Text());
    write("CodFiscale", EF_Find_CodFiscale->Text());
    write("Nazionalita", QString::number(RG_Find_Nazionalita->ItemIndex()));
    // Saved empty when no province is chosen, matching chosenProvince.
    write("Provincia", SCB_Find_Provincia->IsSelect() ? SCB_Find_Provincia->Text() : QString());
    write("Nazione", EF_Find_Nazione->Text());
    write("OrdinaRecenti", flag(CK_Find_OrdinaRecenti->isChecked()));
    // Written only while enabled, as LoadSettings reads it only then, so a caller's fixed choice
    // never reaches the file.
    if (CK_Find_IncludiCancellati->isEnabled())
        write("IncludiCancellati", flag(CK_Find_IncludiCancellati->isChecked()));
    write("PrevMesiN", flag(CK_Find_PreventiviMesiN->isChecked()));
    write("MesiN", QString::number(TKB_Find_PreventiviMesiN->value()));
}

} // namespace qv
