/*
 * Provides the filter strip of the quote's product picker: a code edit, a words edit with an
 * all/any choice, an order checkbox and three kind checkboxes, with Extract and Reset buttons.
 * Extract only calls the OnExtract callback, so the owner runs the search and reads the filters
 * through Filter and RecentFirst. The values persist in the settings file under keys prefixed
 * "FrmDettPrev_", loaded by LoadSettings and written by SaveSettings. ShowCounts rewrites the kind
 * captions with the counts of the last search.
 */
#include "PickerFilterPanel.h"

#include "PickerRows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>

#include <FormControls.h>
#include <Routines.h>
#include <Settings.h>
#include <SettingsKeys.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace quotes;

namespace {

const QString keyPrefix = QStringLiteral("FrmDettPrev_");

// For example key("CodProdotto") gives "FrmDettPrev_CodProdotto".
QString key(const char *name)
{
    return keyPrefix + QLatin1String(name);
}

} // namespace

PickerFilterPanel::PickerFilterPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PAN_Filters_Prodotti"));
    EF_Find_CodProdotto =
        MakeLabelEdit(QStringLiteral("EF_Find_CodProdotto"), QStringLiteral("Codice "), 50, this);
    ForceCase(EF_Find_CodProdotto, true);
    EF_Find_DescProdotto = MakeLabelEdit(QStringLiteral("EF_Find_DescProdotto"),
                                         QStringLiteral("Descrizione prodotti e fornitori"),
                                         200,
                                         this);
    // Leading and trailing blanks reach the server (collapsed): they delimit whole words.
    EF_Find_DescProdotto->Edit()->SetInputBehaviours(ibAllowAll | ibAllowSpace);
    EF_Find_DescProdotto->setToolTip(
        QStringLiteral(" Digita il testo (anche parole parziali) per ricercare prodotti e "
                       "fornitori "));
    RG_Find_DescProdotto = new TRadioGroup(QStringLiteral("RG_Find_DescProdotto"),
                                           QString(),
                                           {QStringLiteral("Tutti"), QStringLiteral("Uno o più")},
                                           this);
    RG_Find_DescProdotto->setToolTip(
        QStringLiteral(" Cerca tutti i prodotti che soddisfano tutti i termini digitati o "
                       "almeno uno dei termini "));
    auto box = [this](const char *name, const char *caption) {
        // Captions are read as UTF-8 because "Ordina più recenti" holds a non-ASCII character.
        return NamedControl<QCheckBox>(QString::fromLatin1(name), QString::fromUtf8(caption), this);
    };
    CK_Find_OrdinaRecenti = box("CK_Find_OrdinaRecenti", "Ordina più recenti");
    CK_Find_Prodotti = box("CK_Find_Prodotti", "Prodotti");
    CK_Find_Accessori = box("CK_Find_Accessori", "Accessori");
    CK_Find_Documentazioni = box("CK_Find_Documentazioni", "Documentazioni");
    PB_EstraiElenco = NamedControl<QPushButton>(
        QStringLiteral("PB_EstraiElenco"), QStringLiteral("Estrai"), this);
    PB_EstraiElenco->setDefault(true);
    PB_AzzeraFiltri = NamedControl<QPushButton>(
        QStringLiteral("PB_AzzeraFiltri"), QStringLiteral("Azzera"), this);

    FitCaption(EF_Find_CodProdotto, 110);
    FitCaption(EF_Find_DescProdotto, 200);

    // Texts and mode on the first row, order and kinds on the second; buttons on the right.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->addWidget(EF_Find_CodProdotto, 0, 0);
    grid->addWidget(EF_Find_DescProdotto, 0, 1);
    grid->addWidget(RG_Find_DescProdotto, 0, 2);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(CK_Find_OrdinaRecenti);
    kinds->addSpacing(12);
    kinds->addWidget(CK_Find_Prodotti);
    kinds->addWidget(CK_Find_Accessori);
    kinds->addWidget(CK_Find_Documentazioni);
    kinds->addStretch();
    grid->addLayout(kinds, 1, 0, 1, 3);
    grid->addWidget(PB_EstraiElenco, 0, 3);
    grid->addWidget(PB_AzzeraFiltri, 1, 3);
    grid->setColumnStretch(1, 1);

    // Clicking the mode or any checkbox gives focus back to the words edit, so typing and Enter on
    // the default Extract button can follow at once.
    RG_Find_DescProdotto->OnClick = [this] {
        FocusControl(EF_Find_DescProdotto->Edit());
    };
    for (QCheckBox *check :
         {CK_Find_OrdinaRecenti, CK_Find_Prodotti, CK_Find_Accessori, CK_Find_Documentazioni})
        connect(check, &QCheckBox::clicked, this, [this] {
            FocusControl(EF_Find_DescProdotto->Edit());
        });
    connect(PB_EstraiElenco, &QPushButton::clicked, this, [this] {
        // With no callback set the button does nothing.
        if (OnExtract)
            OnExtract();
    });
    connect(PB_AzzeraFiltri, &QPushButton::clicked, this, [this] { PB_AzzeraFiltriClick(); });
    // The panel starts with "Tutti", the All match.
    RG_Find_DescProdotto->SetItemIndex(0);
}

void PickerFilterPanel::Reset()
{
    EF_Find_CodProdotto->SetText(QString());
    EF_Find_DescProdotto->SetText(QString());
    RG_Find_DescProdotto->SetItemIndex(0);
    // These defaults match PickerFilter's: products and accessories on, documentations off, recent
    // first on.
    CK_Find_OrdinaRecenti->setChecked(true);
    CK_Find_Prodotti->setChecked(true);
    CK_Find_Accessori->setChecked(true);
    CK_Find_Documentazioni->setChecked(false);
}

void PickerFilterPanel::PB_AzzeraFiltriClick()
{
    Reset();
    // Saved at once, so a reset persists even if no search follows.
    SaveSettings(Shell().userSettingsFile);
    FocusControl(EF_Find_DescProdotto->Edit());
}

void PickerFilterPanel::CollapseWords()
{
    const QString words = EF_Find_DescProdotto->Text();
    const QString collapsed = CollapseBlanks(words);
    // The text is set only when collapsing changed something, so an unchanged edit is left
    // untouched.
    if (collapsed != words)
        EF_Find_DescProdotto->SetText(collapsed);
}

void PickerFilterPanel::ShowCounts(const PickerCounts *counts)
{
    // A null counts pointer shows zero for every kind.
    CK_Find_Prodotti->setText(
        PickerRows::KindCaption(QStringLiteral("Prodotti"), counts ? counts->products : 0));
    CK_Find_Accessori->setText(
        PickerRows::KindCaption(QStringLiteral("Accessori"), counts ? counts->accessories : 0));
    CK_Find_Documentazioni->setText(PickerRows::KindCaption(QStringLiteral("Documentazioni"),
                                                            counts ? counts->documentations : 0));
}

PickerFilter PickerFilterPanel::Filter() const
{
    PickerFilter f;
    f.code = EF_Find_CodProdotto->Text();
    f.words = EF_Find_DescProdotto->Text();
    // Only item 1 means Any; any other index, -1 included, means All.
    f.wordMatch =
        RG_Find_DescProdotto->ItemIndex() == 1 ? PickerWordMatch::Any : PickerWordMatch::All;
    f.products = CK_Find_Prodotti->isChecked();
    f.accessories = CK_Find_Accessori->isChecked();
    f.documentations = CK_Find_Documentazioni->isChecked();
    return f;
}

bool PickerFilterPanel::RecentFirst() const
{
    return CK_Find_OrdinaRecenti->isChecked();
}

void PickerFilterPanel::LoadSettings(const QString &file)
{
    auto read = [&](const char *name, const QString &fallback) {
        return IniReadString(SettingsSection, key(name), fallback, file);
    };
    // A missing CodProdotto key (or no file name) counts as no saved filters and gives the Reset
    // defaults.
    if (file.isEmpty() || read("CodProdotto", FailExists) == FailExists) {
        Reset();
        return;
    }
    auto flag = [&](const char *name) {
        // A missing key reads as "SI", so it is checked; any other text, lowercase "si" included,
        // is unchecked. Documentations missing on its own therefore comes out checked, unlike
        // Reset.
        return read(name, QStringLiteral("SI")) == QLatin1String("SI");
    };
    EF_Find_CodProdotto->SetText(read("CodProdotto", QString()));
    EF_Find_DescProdotto->SetText(read("DescProdotto", QString()));
    // A hand-edited file may hold anything: what is not the second item is the first.
    const QString mode = read("FindDescProdotto", QStringLiteral("0")).trimmed();
    // For example "1" or " 1 " selects Any; "2", "x" or an empty value select All.
    RG_Find_DescProdotto->SetItemIndex(IsIntegerText(mode) && mode.toInt() == 1 ? 1 : 0);
    CK_Find_OrdinaRecenti->setChecked(flag("OrdinaRecenti"));
    CK_Find_Prodotti->setChecked(flag("EstraiProdotti"));
    CK_Find_Accessori->setChecked(flag("EstraiAccessori"));
    CK_Find_Documentazioni->setChecked(flag("EstraiDocumentazioni"));
}

void PickerFilterPanel::SaveSettings(const QString &file) const
{
    if (file.isEmpty())
        return;
    // Each write replaces the file on disk; most searches change one filter or none.
    auto write = [&](const char *name, const QString &value) {
        // Reading with FailExists as fallback makes a missing key differ from any value, so it is
        // always written.
        if (IniReadString(SettingsSection, key(name), FailExists, file) != value)
            IniWriteString(SettingsSection, key(name), value, file);
    };
    auto flag = [](const QCheckBox *check) {
        return check->isChecked() ? QStringLiteral("SI") : QStringLiteral("NO");
    };
    write("CodProdotto", EF_Find_CodProdotto->Text());
    write("DescProdotto", EF_Find_DescProdotto->Text());
    // qMax writes 0 when no item is selected (index -1).
    write("FindDescProdotto", QString::number(qMax(0, RG_Find_DescProdotto->ItemIndex())));
    write("OrdinaRecenti", flag(CK_Find_OrdinaRecenti));
    write("EstraiProdotti", flag(CK_Find_Prodotti));
    write("EstraiAccessori", flag(CK_Find_Accessori));
    write("EstraiDocumentazioni", flag(CK_Find_Documentazioni));
}

} // namespace qv
