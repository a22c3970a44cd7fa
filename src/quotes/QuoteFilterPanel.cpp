/*
 * Builds the quote search's filter panel and keeps its widgets, the customer panel it is given and
 * the saved settings in step. TUpDown is a pair of arrow buttons stepping a clamped position,
 * which the panel copies into the read-only year field. Each "Tutto" box clears and locks its
 * fields through SetAllYears, SetAllNumbers or SetAllDates, and PB_AzzeraFiltriClick applies every
 * default, at construction too. Filter reads the widgets into a QuoteFilter, and LoadSettings and
 * SaveSettings move the same fields to and from the settings file under "FrmGesPrev_" keys.
 */
#include "QuoteFilterPanel.h"

#include "QuoteCustomerFilterPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <FormControls.h>
#include <LookupCombo.h>
#include <Routines.h>
#include <Settings.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace quotes;

namespace {

const QString keyPrefix = QStringLiteral("FrmGesPrev_");

// For example, key("AllAnni") gives "FrmGesPrev_AllAnni".
QString key(const char *name)
{
    return keyPrefix + QLatin1String(name);
}

void makeDigits(TVEKLabelEdit *edit)
{
    edit->Edit()->SetInputBehaviours(ibAllowNumeric);
    edit->Edit()->setAlignment(Qt::AlignCenter);
}

void makeDate(TVEKLabelEdit *edit)
{
    edit->SetTemplate(TVEKTemplate::tpVEKDate);
    edit->SetButtonVisible(true);
    edit->Edit()->setAlignment(Qt::AlignCenter);
}

// Locking makes the text read-only and disables the field's button when it has one, such as the
// dates' button; unlocking reverses both.
void lockEdit(TVEKLabelEdit *edit, bool locked)
{
    edit->Edit()->SetReadOnly(locked);
    if (edit->FButton())
        edit->FButton()->setEnabled(!locked);
}

// A number of "Tutto" and flag boxes answer with the focus on "Estrai elenco".
QCheckBox *checkBox(const char *name, const char *caption, QWidget *parent)
{
    return NamedControl<QCheckBox>(QString::fromLatin1(name), QString::fromUtf8(caption), parent);
}

} // namespace

// ---- TUpDown ----------------------------------------------------------------------------------

TUpDown::TUpDown(const QString &name, int minimum, int maximum, QWidget *parent)
    : QFrame(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_position(minimum)
{
    // The position starts at the minimum until SetPosition moves it.
    setObjectName(name);
    BtnUp = NamedControl<QToolButton>(name + QStringLiteral("_Up"), this);
    BtnDown = NamedControl<QToolButton>(name + QStringLiteral("_Down"), this);
    BtnUp->setArrowType(Qt::UpArrow);
    BtnDown->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {BtnUp, BtnDown}) {
        // The buttons take no focus, so clicking them leaves the focus where it was, and
        // auto-repeat makes a held button step again and again.
        b->setFixedSize(18, 11);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BtnUp);
    layout->addWidget(BtnDown);
    connect(BtnUp, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(BtnDown, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void TUpDown::SetPosition(int position)
{
    // Positions out of range are clamped: with the range 2000 to 2030, 2035 becomes 2030 and 1990
    // becomes 2000.
    m_position = qBound(m_minimum, position, m_maximum);
}

void TUpDown::StepBy(int steps)
{
    // OnClick runs even when the clamp leaves the position unchanged at either end.
    SetPosition(m_position + steps);
    if (OnClick)
        OnClick();
}

// ---- QuoteFilterPanel ------------------------------------------------------------------------

QuoteFilterPanel::QuoteFilterPanel(QuoteCustomerFilterPanel *customer, QWidget *parent)
    : QFrame(parent)
    , PAN_Filters_Cliente(customer)
{
    setObjectName(QStringLiteral("PAN_Filters"));

    EF_Find_NumAnno =
        MakeLabelEdit(QStringLiteral("EF_Find_NumAnno"), QStringLiteral("Anno"), 4, this);
    makeDigits(EF_Find_NumAnno);
    // Typing cannot change the year; only the arrows or the code can, which keeps it between
    // FirstYear and LastYear.
    EF_Find_NumAnno->Edit()->SetReadOnly(true);
    UD_Find_NumAnno = new TUpDown(QStringLiteral("UD_Find_NumAnno"), FirstYear, LastYear, this);
    CK_Find_AllAnni = checkBox("CK_Find_AllAnni", "Tutto", this);

    EF_Find_NumPreventivo = MakeLabelEdit(
        QStringLiteral("EF_Find_NumPreventivo"), QStringLiteral("Preventivo"), 9, this);
    makeDigits(EF_Find_NumPreventivo);
    EF_Find_NumRevisione =
        MakeLabelEdit(QStringLiteral("EF_Find_NumRevisione"), QStringLiteral("Rev."), 4, this);
    makeDigits(EF_Find_NumRevisione);
    CK_Find_AllNumeri = checkBox("CK_Find_AllNumeri", "Tutto", this);

    EF_Find_DataPrevDal = MakeLabelEdit(
        QStringLiteral("EF_Find_DataPrevDal"), QStringLiteral("Dalla data"), 10, this);
    makeDate(EF_Find_DataPrevDal);
    EF_Find_DataPrevAl =
        MakeLabelEdit(QStringLiteral("EF_Find_DataPrevAl"), QStringLiteral("Alla data"), 10, this);
    makeDate(EF_Find_DataPrevAl);
    CK_Find_AllDate = checkBox("CK_Find_AllDate", "Tutto", this);

    EF_Find_DescPreventivo = MakeLabelEdit(
        QStringLiteral("EF_Find_DescPreventivo"), QStringLiteral("Descrizione"), 200, this);
    EF_Find_DescPreventivo->Edit()->SetInputBehaviours(ibAllowAll | ibAllowSpace);
    RG_Find_DescPreventivo =
        new TRadioGroup(QStringLiteral("RG_Find_DescPreventivo"),
                        QString(),
                        {QStringLiteral("contiene"), QStringLiteral("inizia con")},
                        this);

    CK_Find_OrdinaRecenti = checkBox("CK_Find_OrdinaRecenti", "Ordina più recenti", this);
    CK_Find_IncludiNonAttivi = checkBox("CK_Find_IncludiNonAttivi", "Includi non attivi", this);
    CK_Find_IncludiBloccati = checkBox("CK_Find_IncludiBloccati", "Includi bloccati", this);
    TS_Find_RicercaPerCliente =
        checkBox("TS_Find_RicercaPerCliente", "Attiva ricerca per cliente", this);

    PB_EstraiElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_EstraiElenco"), QStringLiteral("Estrai elenco"), this);
    PB_EstraiElenco->setDefault(true);
    PB_AzzeraFiltri = NamedControl<QPushButton>(
        QStringLiteral("PB_AzzeraFiltri"), QStringLiteral("Azzera filtri"), this);

    FitCaption(EF_Find_NumAnno, 44);
    FitCaption(EF_Find_NumPreventivo, 70);
    FitCaption(EF_Find_NumRevisione, 36);
    FitCaption(EF_Find_DataPrevDal, 100);
    FitCaption(EF_Find_DataPrevAl, 100);
    FitCaption(EF_Find_DescPreventivo, 260);

    // Year, numbers and dates on the first row, each with its "Tutto"; description and the
    // flags below; the buttons on the right.
    auto *year = new QHBoxLayout;
    year->setSpacing(2);
    year->addWidget(EF_Find_NumAnno);
    year->addWidget(UD_Find_NumAnno);
    year->addWidget(CK_Find_AllAnni);
    auto *numbers = new QHBoxLayout;
    numbers->addWidget(EF_Find_NumPreventivo);
    numbers->addWidget(EF_Find_NumRevisione);
    numbers->addWidget(CK_Find_AllNumeri);
    auto *dates = new QHBoxLayout;
    dates->addWidget(EF_Find_DataPrevDal);
    dates->addWidget(EF_Find_DataPrevAl);
    dates->addWidget(CK_Find_AllDate);
    auto *description = new QHBoxLayout;
    description->addWidget(EF_Find_DescPreventivo, 1);
    description->addWidget(RG_Find_DescPreventivo);
    auto *flags = new QHBoxLayout;
    flags->addWidget(CK_Find_OrdinaRecenti);
    flags->addWidget(CK_Find_IncludiNonAttivi);
    flags->addWidget(CK_Find_IncludiBloccati);
    flags->addStretch();
    flags->addWidget(TS_Find_RicercaPerCliente);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addLayout(year, 0, 0);
    grid->addLayout(numbers, 0, 1);
    grid->addLayout(dates, 0, 2);
    grid->addLayout(description, 1, 0, 1, 3);
    grid->addLayout(flags, 2, 0, 1, 3);
    grid->addWidget(PB_EstraiElenco, 0, 3);
    grid->addWidget(PB_AzzeraFiltri, 1, 3);
    grid->setColumnStretch(2, 1);

    // Each step copies the new position into the year field, which Filter then reads as text.
    UD_Find_NumAnno->OnClick = [this] {
        EF_Find_NumAnno->SetText(QString::number(UD_Find_NumAnno->Position()));
    };
    connect(CK_Find_AllAnni, &QCheckBox::clicked, this, [this] { CK_Find_AllAnniClick(); });
    connect(CK_Find_AllNumeri, &QCheckBox::clicked, this, [this] { CK_Find_AllNumeriClick(); });
    connect(CK_Find_AllDate, &QCheckBox::clicked, this, [this] { CK_Find_AllDateClick(); });
    // These three flags only move the focus to "Estrai elenco"; their state is read when the
    // filter is built.
    for (QCheckBox *box :
         {CK_Find_OrdinaRecenti, CK_Find_IncludiNonAttivi, CK_Find_IncludiBloccati})
        connect(box, &QCheckBox::clicked, this, [this] { FocusControl(PB_EstraiElenco); });
    RG_Find_DescPreventivo->OnClick = [this] {
        FocusControl(EF_Find_DescPreventivo->Edit());
    };
    connect(TS_Find_RicercaPerCliente, &QCheckBox::clicked, this, [this] {
        TS_Find_RicercaPerClienteClick();
    });
    // The customer panel calls this when the nationality "Tutte" leaves no place field to focus.
    PAN_Filters_Cliente->FocusExtract = [this] {
        FocusControl(PB_EstraiElenco);
    };
    // Without an OnExtract handler the button does nothing.
    connect(PB_EstraiElenco, &QPushButton::clicked, this, [this] {
        if (OnExtract)
            OnExtract();
    });
    connect(PB_AzzeraFiltri, &QPushButton::clicked, this, [this] { PB_AzzeraFiltriClick(); });

    // Construction ends in the same state as pressing "Azzera filtri", which also resets the
    // customer panel.
    PB_AzzeraFiltriClick();
}

int QuoteFilterPanel::CurrentYearInRange()
{
    // The current year is clamped into the stepper's range, so a clock past LastYear still
    // proposes LastYear.
    return qBound(FirstYear, QDate::currentDate().year(), LastYear);
}

void QuoteFilterPanel::SetAllYears(bool all)
{
    CK_Find_AllAnni->setChecked(all);
    UD_Find_NumAnno->setEnabled(!all);
    // Clearing the year field makes Filter give an empty year.
    if (all) {
        EF_Find_NumAnno->ClearField();
    } else {
        // Leaving "Tutto" always proposes the current year, not one typed before; LoadSettings
        // overwrites it afterwards when a year was saved.
        UD_Find_NumAnno->SetPosition(CurrentYearInRange());
        EF_Find_NumAnno->SetText(QString::number(UD_Find_NumAnno->Position()));
    }
}

void QuoteFilterPanel::SetAllNumbers(bool all)
{
    CK_Find_AllNumeri->setChecked(all);
    // Both fields are emptied either way, so unticking "Tutto" starts from blank numbers.
    EF_Find_NumPreventivo->ClearField();
    EF_Find_NumRevisione->ClearField();
    lockEdit(EF_Find_NumPreventivo, all);
    lockEdit(EF_Find_NumRevisione, all);
}

void QuoteFilterPanel::SetAllDates(bool all)
{
    CK_Find_AllDate->setChecked(all);
    // The dates are emptied either way, and while they are empty Filter leaves from and to
    // invalid.
    EF_Find_DataPrevDal->ClearField();
    EF_Find_DataPrevAl->ClearField();
    lockEdit(EF_Find_DataPrevDal, all);
    lockEdit(EF_Find_DataPrevAl, all);
}

void QuoteFilterPanel::CK_Find_AllAnniClick()
{
    SetAllYears(CK_Find_AllAnni->isChecked());
    FocusControl(PB_EstraiElenco);
}

void QuoteFilterPanel::CK_Find_AllNumeriClick()
{
    SetAllNumbers(CK_Find_AllNumeri->isChecked());
    FocusControl(PB_EstraiElenco);
}

void QuoteFilterPanel::CK_Find_AllDateClick()
{
    SetAllDates(CK_Find_AllDate->isChecked());
    FocusControl(PB_EstraiElenco);
}

void QuoteFilterPanel::ShowCustomerSearch(bool on)
{
    TS_Find_RicercaPerCliente->setChecked(on);
    // The switch's caption names what the next click will do.
    TS_Find_RicercaPerCliente->setText(on ? QStringLiteral("Disattiva ricerca per cliente")
                                          : QStringLiteral("Attiva ricerca per cliente"));
    PAN_Filters_Cliente->setVisible(on);
}

void QuoteFilterPanel::TS_Find_RicercaPerClienteClick()
{
    const bool on = TS_Find_RicercaPerCliente->isChecked();
    ShowCustomerSearch(on);
    // Turning the search on moves the focus to the customer code; turning it off moves it to
    // "Estrai elenco".
    if (on)
        FocusControl(PAN_Filters_Cliente->EF_Find_CodCliente->Edit());
    else
        FocusControl(PB_EstraiElenco);
}

void QuoteFilterPanel::PB_AzzeraFiltriClick()
{
    // The defaults are the current year, every number and date, "contiene", most recent first,
    // inactive quotes left out, blocked ones included, the customer search hidden and emptied, and
    // the focus on the description.
    SetAllYears(false);
    SetAllNumbers(true);
    EF_Find_DescPreventivo->ClearField();
    RG_Find_DescPreventivo->SetItemIndex(0);
    SetAllDates(true);
    CK_Find_OrdinaRecenti->setChecked(true);
    CK_Find_IncludiNonAttivi->setChecked(false);
    CK_Find_IncludiBloccati->setChecked(true);
    ShowCustomerSearch(false);
    PAN_Filters_Cliente->Reset();
    FocusControl(EF_Find_DescPreventivo->Edit());
}

QuoteFilter QuoteFilterPanel::Filter() const
{
    QuoteFilter f;
    f.year = EF_Find_NumAnno->Text();
    f.number = EF_Find_NumPreventivo->Text();
    f.revision = EF_Find_NumRevisione->Text();
    f.description = EF_Find_DescPreventivo->Text();
    f.descriptionMatch =
        RG_Find_DescPreventivo->ItemIndex() == 1 ? NameMatch::StartsWith : NameMatch::Contains;
    // An empty date field leaves its bound invalid, which means no bound.
    if (!EF_Find_DataPrevDal->IsEmpty())
        f.from = EF_Find_DataPrevDal->AsDate();
    if (!EF_Find_DataPrevAl->IsEmpty())
        f.to = EF_Find_DataPrevAl->AsDate();
    f.includeInactive = CK_Find_IncludiNonAttivi->isChecked();
    f.includeBlocked = CK_Find_IncludiBloccati->isChecked();
    // The hidden customer fields keep what they hold, but only a visible search sends it.
    f.byCustomer = TS_Find_RicercaPerCliente->isChecked();
    if (f.byCustomer)
        f.customer = PAN_Filters_Cliente->Filter();
    return f;
}

bool QuoteFilterPanel::LoadSettings(const QString &file)
{
    auto text = [&file](const char *name) {
        return IniReadString(SettingsSection, key(name), QString(), file);
    };
    auto digitsOnly = [](const QString &value) {
        return IsDigitsText(value) ? value : QString();
    };
    auto index = [&file](const char *name, int last) {
        return qBound(0, IniReadInt(file, key(name), 0), last);
    };
    // AllAnni is read first with the FailExists sentinel as its default; getting the sentinel back
    // means nothing was saved, so every filter takes its default and the call returns false.
    const QString allYears = IniReadString(SettingsSection, key("AllAnni"), FailExists, file);
    if (allYears == FailExists) {
        PB_AzzeraFiltriClick();
        return false;
    }
    if (allYears == FlagYes) {
        SetAllYears(true);
    } else {
        SetAllYears(false);
        const QString year = text("NumAnno");
        // A stored year that is not an integer leaves the current year that SetAllYears(false) put
        // there.
        if (IsIntegerText(year)) {
            // A year written by hand outside the range comes back within it.
            UD_Find_NumAnno->SetPosition(year.toInt());
            EF_Find_NumAnno->SetText(QString::number(UD_Find_NumAnno->Position()));
        }
    }
    // A missing flag counts as set, so a file without AllNumeri searches every number.
    if (IniReadFlag(file, key("AllNumeri"), true)) {
        SetAllNumbers(true);
    } else {
        SetAllNumbers(false);
        // A stored number with anything but digits is dropped, so "12a" loads as an empty field.
        EF_Find_NumPreventivo->SetText(digitsOnly(text("NumPreventivo")));
        EF_Find_NumRevisione->SetText(digitsOnly(text("NumRevisione")));
    }
    EF_Find_DescPreventivo->SetText(text("DescPreventivo"));
    // index clamps stored positions into the radio group's range: a stored 5 for Nazionalita
    // becomes 2, and a negative one becomes 0.
    RG_Find_DescPreventivo->SetItemIndex(index("FindDescPreventivo", 1));
    if (IniReadFlag(file, key("AllDate"), true)) {
        SetAllDates(true);
    } else {
        SetAllDates(false);
        EF_Find_DataPrevDal->SetText(text("DataPrevDal"));
        EF_Find_DataPrevAl->SetText(text("DataPrevAl"));
    }
    CK_Find_OrdinaRecenti->setChecked(IniReadFlag(file, key("OrdinaRecenti"), true));
    CK_Find_IncludiNonAttivi->setChecked(IniReadFlag(file, key("IncludiNonAttivi"), true));
    CK_Find_IncludiBloccati->setChecked(IniReadFlag(file, key("IncludiBloccati"), true));
    // The customer panel is shown or hidden before its fields are filled, and hidden fields are
    // filled as well.
    ShowCustomerSearch(IniReadFlag(file, key("RicercaPerCliente"), true));

    QuoteCustomerFilterPanel *c = PAN_Filters_Cliente;
    c->EF_Find_CodCliente->SetText(text("CodCliente"));
    c->EF_Find_Denominazione->SetText(text("Denominazione"));
    c->EF_Find_PartitaIVA->SetText(text("PartitaIVA"));
    c->EF_Find_CodFiscale->SetText(text("CodFiscale"));
    c->RG_Find_Denominazione->SetItemIndex(index("FindDenominazione", 1));
    c->RG_Find_Nazionalita->SetItemIndex(index("Nazionalita", 2));
    // The nationality's handler runs after its index is set and before the saved country and
    // province are written, so those texts are the last thing put into their fields.
    c->RG_Find_NazionalitaClick();
    c->EF_Find_Nazione->SetText(text("Nazione"));
    c->SCB_Find_Provincia->SetText(text("Provincia"));
    return true;
}

void QuoteFilterPanel::SaveSettings(const QString &file) const
{
    // An empty file name saves nothing.
    if (file.isEmpty())
        return;
    // Each write replaces the file on disk; most searches change one filter or none.
    auto write = [&file](const char *name, const QString &value) {
        // A key that is not in the file reads back as FailExists, which differs from any value
        // written here, so a missing key is always written.
        if (IniReadString(SettingsSection, key(name), FailExists, file) != value)
            IniWriteString(SettingsSection, key(name), value, file);
    };
    // Flags are stored as FlagYes or FlagNo; LoadSettings compares AllAnni with FlagYes when it
    // reads them back.
    auto flag = [](const QCheckBox *box) {
        return box->isChecked() ? FlagYes : FlagNo;
    };
    const QuoteCustomerFilterPanel *c = PAN_Filters_Cliente;
    write("AllAnni", flag(CK_Find_AllAnni));
    write("AllNumeri", flag(CK_Find_AllNumeri));
    write("AllDate", flag(CK_Find_AllDate));
    write("OrdinaRecenti", flag(CK_Find_OrdinaRecenti));
    write("IncludiNonAttivi", flag(CK_Find_IncludiNonAttivi));
    write("IncludiBloccati", flag(CK_Find_IncludiBloccati));
    write("RicercaPerCliente", flag(TS_Find_RicercaPerCliente));
    write("NumAnno", EF_Find_NumAnno->Text());
    write("NumPreventivo", EF_Find_NumPreventivo->Text());
    write("NumRevisione", EF_Find_NumRevisione->Text());
    write("DescPreventivo", EF_Find_DescPreventivo->Text());
    write("DataPrevDal", EF_Find_DataPrevDal->Text());
    write("DataPrevAl", EF_Find_DataPrevAl->Text());
    write("CodCliente", c->EF_Find_CodCliente->Text());
    write("Denominazione", c->EF_Find_Denominazione->Text());
    write("PartitaIVA", c->EF_Find_PartitaIVA->Text());
    write("CodFiscale", c->EF_Find_CodFiscale->Text());
    write("Nazione", c->EF_Find_Nazione->Text());
    // A province that is typed but not selected from the list is saved as empty.
    write("Provincia",
          c->SCB_Find_Provincia->IsSelect() ? c->SCB_Find_Provincia->Text() : QString());
    // Radio choices are saved as their index, which LoadSettings clamps back into range.
    write("FindDescPreventivo", QString::number(RG_Find_DescPreventivo->ItemIndex()));
    write("FindDenominazione", QString::number(c->RG_Find_Denominazione->ItemIndex()));
    write("Nazionalita", QString::number(c->RG_Find_Nazionalita->ItemIndex()));
}

} // namespace qv
