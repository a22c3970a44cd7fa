/*
 * A frame of product-list filter controls that builds, lays out and wires its own widgets but runs
 * no query. The extract button only calls the OnExtract callback. Filter() takes a snapshot of the
 * controls as a ProductFilter, and the caller runs CollapseWords first when the words must arrive
 * with their blanks collapsed. LoadSettings and SaveSettings keep the same controls in an ini file
 * under keys prefixed "FrmGesProd_". The open-quotes check box caption follows the slider's month
 * count.
 */
#include "ProductFilterPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <CustomerFilterPanel.h>
#include <Routines.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

const QString keyPrefix = QStringLiteral("FrmGesProd_");

// For example, key("MesiN") gives "FrmGesProd_MesiN".
QString key(const char *name)
{
    return keyPrefix + QLatin1String(name);
}

} // namespace

ProductFilterPanel::ProductFilterPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PAN_Filters"));
    EF_Find_CodProdotto =
        MakeLabelEdit(QStringLiteral("EF_Find_CodProdotto"), QStringLiteral("Codice "), 50, this);
    ForceCase(EF_Find_CodProdotto, true);
    EF_Find_DescProdotto = MakeLabelEdit(QStringLiteral("EF_Find_DescProdotto"),
                                         QStringLiteral("Descrizione prodotti e fornitori"),
                                         200,
                                         this);
    // Leading and trailing blanks reach the server (collapsed): they delimit whole words.
    EF_Find_DescProdotto->Edit()->SetInputBehaviours(ibAllowAll | ibAllowSpace);
    RG_Find_DescProdotto = new TRadioGroup(QStringLiteral("RG_Find_DescProdotto"),
                                           QString(),
                                           {QStringLiteral("Tutti"), QStringLiteral("Uno o più")},
                                           this);
    // fromUtf8 keeps accented captions such as "più" intact.
    auto box = [this](const char *name, const char *caption) {
        return NamedControl<QCheckBox>(QString::fromLatin1(name), QString::fromUtf8(caption), this);
    };
    CK_Find_OrdinaRecenti = box("CK_Find_OrdinaRecenti", "Ordina più recenti");
    CK_Find_IncludiNonAttivi = box("CK_Find_IncludiNonAttivi", "Includi non attivi");
    CK_Find_PreventiviChiusi = box("CK_Find_PreventiviChiusi", "Utilizzati in preventivi chiusi");
    CK_Find_PreventiviApertiMesiN =
        box("CK_Find_PreventiviApertiMesiN", "Utilizzati in preventivi aperti negli ultimi 3 mesi");
    TKB_Find_PreventiviApertiMesiN = NamedControl<QSlider>(
        QStringLiteral("TKB_Find_PreventiviApertiMesiN"), Qt::Horizontal, this);
    // Position 1 is one month and AllMonths is no limit, matching OpenQuotesCaption and the
    // clamping in productSearchCall.
    TKB_Find_PreventiviApertiMesiN->setRange(1, AllMonths);
    TKB_Find_PreventiviApertiMesiN->setPageStep(1);
    TKB_Find_PreventiviApertiMesiN->setTickPosition(QSlider::TicksBelow);
    TKB_Find_PreventiviApertiMesiN->setValue(1);
    CK_Find_Prodotti = box("CK_Find_Prodotti", "Prodotti");
    CK_Find_Accessori = box("CK_Find_Accessori", "Accessori");
    CK_Find_Documentazioni = box("CK_Find_Documentazioni", "Documentazioni");
    PB_EstraiElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_EstraiElenco"), QStringLiteral("Estrai elenco"), this);
    PB_EstraiElenco->setDefault(true);
    PB_AzzeraFiltri = NamedControl<QPushButton>(
        QStringLiteral("PB_AzzeraFiltri"), QStringLiteral("Azzera filtri"), this);

    // Only the two text boxes get their caption width set.
    FitCaption(EF_Find_CodProdotto, 120);
    FitCaption(EF_Find_DescProdotto, 220);

    // Texts on the first row, quote use on the second, sort and kinds on the third; the
    // buttons on the right.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(EF_Find_CodProdotto, 0, 0);
    grid->addWidget(EF_Find_DescProdotto, 0, 1, 1, 2);
    grid->addWidget(RG_Find_DescProdotto, 0, 3);
    grid->addWidget(CK_Find_PreventiviChiusi, 1, 0);
    grid->addWidget(CK_Find_PreventiviApertiMesiN, 1, 1, 1, 2);
    grid->addWidget(TKB_Find_PreventiviApertiMesiN, 1, 3);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(CK_Find_Prodotti);
    kinds->addWidget(CK_Find_Accessori);
    kinds->addWidget(CK_Find_Documentazioni);
    kinds->addStretch();
    grid->addWidget(CK_Find_OrdinaRecenti, 2, 0);
    grid->addWidget(CK_Find_IncludiNonAttivi, 2, 1);
    grid->addLayout(kinds, 2, 2, 1, 2);
    grid->addWidget(PB_EstraiElenco, 0, 4);
    grid->addWidget(PB_AzzeraFiltri, 1, 4);
    // Columns 1 and 2 share any extra width; the buttons stay in column 4.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    RG_Find_DescProdotto->OnClick = [this] {
        FocusControl(EF_Find_DescProdotto->Edit());
    };
    // valueChanged also fires on programmatic setValue calls that change the value, so loading
    // settings runs this handler too.
    connect(TKB_Find_PreventiviApertiMesiN, &QSlider::valueChanged, this, [this] {
        TKB_Find_PreventiviApertiMesiNChange();
    });
    // clicked is emitted only by the user, not by setChecked, so resetting or loading the filters
    // does not move the focus.
    for (QCheckBox *check : {CK_Find_OrdinaRecenti,
                             CK_Find_IncludiNonAttivi,
                             CK_Find_PreventiviChiusi,
                             CK_Find_PreventiviApertiMesiN,
                             CK_Find_Prodotti,
                             CK_Find_Accessori,
                             CK_Find_Documentazioni})
        connect(check, &QCheckBox::clicked, this, [this] { FocusControl(PB_EstraiElenco); });
    connect(PB_EstraiElenco, &QPushButton::clicked, this, [this] {
        if (OnExtract)
            OnExtract();
    });
    connect(PB_AzzeraFiltri, &QPushButton::clicked, this, [this] { PB_AzzeraFiltriClick(); });
    RG_Find_DescProdotto->SetItemIndex(0);
    // Replaces the constructor-time caption with the one for the slider's starting value of 1.
    // Setting that value did not emit valueChanged, so the handler never ran.
    CK_Find_PreventiviApertiMesiN->setText(OpenQuotesCaption(1));
}

// For example, 1 or less gives the last month, 3 gives "ultimi 3 mesi", and 7 or more gives all
// open quotes.
QString ProductFilterPanel::OpenQuotesCaption(int months)
{
    if (months <= 1)
        return QStringLiteral("Utilizzati in preventivi aperti nell'ultimo mese");
    if (months >= AllMonths)
        return QStringLiteral("Utilizzati in tutti i preventivi aperti fino ad oggi");
    return QStringLiteral("Utilizzati in preventivi aperti negli ultimi %1 mesi").arg(months);
}

void ProductFilterPanel::TKB_Find_PreventiviApertiMesiNChange()
{
    CK_Find_PreventiviApertiMesiN->setText(
        OpenQuotesCaption(TKB_Find_PreventiviApertiMesiN->value()));
    FocusControl(PB_EstraiElenco);
}

// Only the check boxes are reset; the code and description texts, the radio choice and the slider
// keep their values.
void ProductFilterPanel::PB_AzzeraFiltriClick()
{
    CK_Find_OrdinaRecenti->setChecked(true);
    CK_Find_Prodotti->setChecked(true);
    CK_Find_Accessori->setChecked(true);
    CK_Find_Documentazioni->setChecked(true);
    CK_Find_IncludiNonAttivi->setChecked(false);
    CK_Find_PreventiviChiusi->setChecked(false);
    CK_Find_PreventiviApertiMesiN->setChecked(false);
    FocusControl(EF_Find_DescProdotto->Edit());
}

void ProductFilterPanel::CollapseWords()
{
    const QString words = EF_Find_DescProdotto->Text();
    const QString collapsed = CollapseBlanks(words);
    // Writes back only when something changed, so unchanged text is left alone.
    if (collapsed != words)
        EF_Find_DescProdotto->SetText(collapsed);
}

ProductFilter ProductFilterPanel::Filter() const
{
    ProductFilter f;
    f.code = EF_Find_CodProdotto->Text();
    f.words = EF_Find_DescProdotto->Text();
    // Any index other than 1, including no selection, means all words must match.
    f.wordMatch = RG_Find_DescProdotto->ItemIndex() == 1 ? WordMatch::Any : WordMatch::All;
    f.includeInactive = CK_Find_IncludiNonAttivi->isChecked();
    f.usedInClosedQuotes = CK_Find_PreventiviChiusi->isChecked();
    f.usedInOpenQuotes = CK_Find_PreventiviApertiMesiN->isChecked();
    f.months = TKB_Find_PreventiviApertiMesiN->value();
    f.products = CK_Find_Prodotti->isChecked();
    f.accessories = CK_Find_Accessori->isChecked();
    f.documentations = CK_Find_Documentazioni->isChecked();
    return f;
}

void ProductFilterPanel::LoadSettings(const QString &file)
{
    auto read = [&](const char *name, const QString &fallback) {
        return IniReadString(SettingsSection, key(name), fallback, file);
    };
    // A missing code key is taken to mean the file holds no saved filters; the check boxes get
    // their reset values and the remaining controls stay as they are.
    if (read("CodProdotto", FailExists) == FailExists) {
        PB_AzzeraFiltriClick();
        return;
    }
    auto flag = [&](const char *name) {
        // A missing flag reads as checked; any stored text other than exactly "SI" reads as
        // unchecked.
        return read(name, QStringLiteral("SI")) == QLatin1String("SI");
    };
    auto number = [&](const char *name, int fallback) {
        const QString text = read(name, QString::number(fallback));
        bool ok = false;
        // A value that is not numeric leaves ok false and gives the fallback. A decimal is
        // truncated, for example "3.7" becomes 3.
        const int value = IsNumericText(text) ? int(text.toDouble(&ok)) : fallback;
        return ok ? value : fallback;
    };
    EF_Find_CodProdotto->SetText(read("CodProdotto", QString()));
    EF_Find_DescProdotto->SetText(read("DescProdotto", QString()));
    // A hand-edited file may hold any number: out of range falls back to the first item.
    const int mode = number("FindDescProdotto", 0);
    RG_Find_DescProdotto->SetItemIndex(mode == 1 ? 1 : 0);
    CK_Find_OrdinaRecenti->setChecked(flag("OrdinaRecenti"));
    CK_Find_IncludiNonAttivi->setChecked(flag("IncludiNonAttivi"));
    CK_Find_PreventiviChiusi->setChecked(flag("PreventiviChiusi"));
    CK_Find_PreventiviApertiMesiN->setChecked(flag("PrevApertiMesiN"));
    // A stored 12 becomes 7 and a 0 becomes 1.
    TKB_Find_PreventiviApertiMesiN->setValue(qBound(1, number("MesiN", 1), AllMonths));
    // Set here as well, because setValue emits nothing when the value is already the stored one.
    CK_Find_PreventiviApertiMesiN->setText(
        OpenQuotesCaption(TKB_Find_PreventiviApertiMesiN->value()));
    CK_Find_Prodotti->setChecked(flag("EstraiProdotti"));
    CK_Find_Accessori->setChecked(flag("EstraiAccessori"));
    CK_Find_Documentazioni->setChecked(flag("EstraiDocumentazioni"));
}

void ProductFilterPanel::SaveSettings(const QString &file) const
{
    // With no file name nothing is saved.
    if (file.isEmpty())
        return;
    // Each write replaces the file on disk; most searches change one filter or none.
    auto write = [&](const char *name, const QString &value) {
        // A missing key reads as FailExists, so it differs from any value and gets written.
        if (IniReadString(SettingsSection, key(name), FailExists, file) != value)
            IniWriteString(SettingsSection, key(name), value, file);
    };
    auto flag = [](const QCheckBox *check) {
        // "SI" and "NO" are the texts that LoadSettings' flag reader expects.
        return check->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    write("CodProdotto", EF_Find_CodProdotto->Text());
    write("DescProdotto", EF_Find_DescProdotto->Text());
    // No selection (-1) is stored as 0, the value LoadSettings treats as the first item.
    write("FindDescProdotto", QString::number(qMax(0, RG_Find_DescProdotto->ItemIndex())));
    write("OrdinaRecenti", flag(CK_Find_OrdinaRecenti));
    write("IncludiNonAttivi", flag(CK_Find_IncludiNonAttivi));
    write("PreventiviChiusi", flag(CK_Find_PreventiviChiusi));
    write("PrevApertiMesiN", flag(CK_Find_PreventiviApertiMesiN));
    write("MesiN", QString::number(TKB_Find_PreventiviApertiMesiN->value()));
    write("EstraiProdotti", flag(CK_Find_Prodotti));
    write("EstraiAccessori", flag(CK_Find_Accessori));
    write("EstraiDocumentazioni", flag(CK_Find_Documentazioni));
}

} // namespace qv
