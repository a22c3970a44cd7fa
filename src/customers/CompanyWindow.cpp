/*
 * Shows the firm's single company record on one tab, read-only by default, and lets an operator
 * with the company-change permission create or edit it. The window's mode lives in tCurrentOp.
 * ViewMode re-reads the rows into DST_TAB_Societa and fills the fields. PB_ModifySocietaClick
 * re-reads and switches to modify or insert. PB_OkClick validates, confirms Italian codes and
 * calls Save, then goes back to ViewMode. The Estero box switches the limits and allowed
 * characters of CAP, tax code and VAT number through ApplyNationalityRules and the CodeValidator
 * attached to those three edits.
 */
#include "CompanyWindow.h"

#include "CompanyCalls.h"
#include "TaxCodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

#include <DbError.h>
#include <DebugLog.h>
#include <LookupCombo.h>
#include <MainWindow.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

// Prefix of the log entries and of the error-detail context, e.g. "TMAN_SOCIETA.ReloadRows".
const QString ClassName = QStringLiteral("TMAN_SOCIETA");
const QString PageCaption = QStringLiteral("Dettaglio Società");
// Asked by Annulla, by Esci and by a window close while an insert or modify is in progress.
const QString CancelQuestion = QStringLiteral("Confermi l'annullamento dell'operazione in corso ?");
// Used both as the starting size and as the minimum; showEvent may still limit it to the frame.
constexpr QSize DesignedSize{640, 470};

// Upper case and only the allowed characters, also for pasted text; the edit's maximum
// length cuts what is too long.
class CodeValidator : public QValidator
{
public:
    // With both flags false the validator only upper-cases. When both are true the digits rule
    // wins, because validate checks it first.
    CodeValidator(bool lettersAndDigitsOnly, bool digitsOnly, QObject *parent)
        : QValidator(parent)
        , m_lettersAndDigits(lettersAndDigitsOnly)
        , m_digits(digitsOnly)
    {}
    void setRule(bool lettersAndDigitsOnly, bool digitsOnly)
    {
        m_lettersAndDigits = lettersAndDigitsOnly;
        m_digits = digitsOnly;
    }
    // Never rejects input: it rewrites the text to the allowed characters and always returns
    // Acceptable, so pasted text is filtered instead of refused.
    State validate(QString &input, int &pos) const override
    {
        QString kept;
        int keptBeforeCursor = 0;
        const QString upper = input.toUpper();
        for (int i = 0; i < upper.size(); ++i) {
            const QChar c = upper.at(i);
            // Only ASCII ranges count, so under the letters-and-digits rule an accented letter is
            // dropped like any other symbol.
            const bool digit = c >= u'0' && c <= u'9';
            const bool letter = c >= u'A' && c <= u'Z';
            if ((m_digits && !digit) || (m_lettersAndDigits && !digit && !letter))
                continue;
            kept += c;
            // The cursor moves back by the characters dropped before it. For example, "ab-1" with
            // pos 3 under the letters-and-digits rule becomes "AB1", and pos becomes 2.
            if (i < pos)
                ++keptBeforeCursor;
        }
        input = kept;
        pos = keptBeforeCursor;
        return Acceptable;
    }

private:
    bool m_lettersAndDigits;
    bool m_digits;
};

// Caption above the edit, empty text allowed, and at most limit characters typed.
TVEKLabelEdit *labelledEdit(const QString &name, const QString &caption, int limit, QWidget *parent)
{
    auto *edit = NamedControl<TVEKLabelEdit>(name, parent);
    edit->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
    edit->SetCaptionString(caption);
    edit->Edit()->SetAllowNothing(true);
    edit->Edit()->SetMaxLength(limit);
    return edit;
}

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = NamedControl<QPushButton>(name, text, parent);
    b->setAutoDefault(false);
    return b;
}

// Starts with no character rule, only upper-casing. The edit is the validator's parent, and
// setCodeRule later finds the validator again through the edit.
CodeValidator *codeValidator(TVEKLabelEdit *edit)
{
    auto *validator = new CodeValidator(false, false, edit->Edit());
    edit->Edit()->setValidator(validator);
    return validator;
}

// Applies the same rule twice, once to the edit's own input behaviours and once to its
// CodeValidator. The validator is what also filters pasted text.
void setCodeRule(
    TVEKLabelEdit *edit, int limit, bool lettersAndDigits, bool digits, Qt::Alignment alignment)
{
    TVEKEdit *e = edit->Edit();
    e->SetMaxLength(limit);
    // Digits-only wins over letters-and-digits. With neither flag set, every character and spaces
    // are allowed.
    e->SetInputBehaviours(digits             ? ibAllowNumeric
                          : lettersAndDigits ? ibAllowAlpha | ibAllowNumeric
                                             : ibAllowAll | ibAllowSpace);
    e->setAlignment(alignment | Qt::AlignVCenter);
    // validator() hands back a const pointer, so it is cast to change the rule. An edit without a
    // CodeValidator gets only the limit, behaviours and alignment.
    if (auto *validator = dynamic_cast<CodeValidator *>(const_cast<QValidator *>(e->validator())))
        validator->setRule(lettersAndDigits, digits);
}

} // namespace

TMAN_SOCIETA::TMAN_SOCIETA(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(TMAINFORM::FormSocieta);
    setWindowTitle(QStringLiteral("Società"));
    setWindowIcon(QApplication::windowIcon());
    ApplyFormatSettings();

    TAB_Societa = NamedControl<QTabWidget>(QStringLiteral("TAB_Societa"), this);
    // Created without a parent; addTab below makes the tab widget its owner.
    TSH_Dettaglio = NamedControl<QWidget>(QStringLiteral("TSH_Dettaglio"));
    TAB_Societa->addTab(TSH_Dettaglio, PageCaption);

    EF_RagSoc = labelledEdit(
        QStringLiteral("EF_RagSoc"), QStringLiteral("Ragione Sociale"), 250, TSH_Dettaglio);
    CK_Estero = NamedControl<QCheckBox>(
        QStringLiteral("CK_Estero"), QStringLiteral("Estero"), TSH_Dettaglio);
    EF_Indirizzo = labelledEdit(
        QStringLiteral("EF_Indirizzo"), QStringLiteral("Indirizzo"), 250, TSH_Dettaglio);
    EF_Localita =
        labelledEdit(QStringLiteral("EF_Localita"), QStringLiteral("Località"), 250, TSH_Dettaglio);
    EF_Cap = labelledEdit(QStringLiteral("EF_Cap"), QStringLiteral("CAP"), 5, TSH_Dettaglio);
    SCB_CodProvincia =
        NamedControl<TKSBComboBox>(QStringLiteral("SCB_CodProvincia"), TSH_Dettaglio);
    SCB_CodProvincia->SetCaptionString(QStringLiteral("Provincia"));
    SCB_CodProvincia->SetAllowNothing(true);
    SCB_CodProvincia->SetDescWidth(230);
    EF_NazioneEstera = labelledEdit(
        QStringLiteral("EF_NazioneEstera"), QStringLiteral("Nazione"), 100, TSH_Dettaglio);
    EF_CodiceFiscale = labelledEdit(
        QStringLiteral("EF_CodiceFiscale"), QStringLiteral("Codice Fiscale"), 16, TSH_Dettaglio);
    EF_PartitaIVA = labelledEdit(
        QStringLiteral("EF_PartitaIVA"), QStringLiteral("Partita IVA"), 11, TSH_Dettaglio);
    EF_CCIAA =
        labelledEdit(QStringLiteral("EF_CCIAA"), QStringLiteral("C.C.I.A.A."), 250, TSH_Dettaglio);
    EF_Telefoni =
        labelledEdit(QStringLiteral("EF_Telefoni"), QStringLiteral("Telefoni"), 250, TSH_Dettaglio);
    EF_Fax = labelledEdit(QStringLiteral("EF_Fax"), QStringLiteral("Fax"), 250, TSH_Dettaglio);
    EF_Email =
        labelledEdit(QStringLiteral("EF_Email"), QStringLiteral("E-mail"), 250, TSH_Dettaglio);
    EF_SitoWeb =
        labelledEdit(QStringLiteral("EF_SitoWeb"), QStringLiteral("Sito Web"), 250, TSH_Dettaglio);
    // Only the three code edits get a validator. Their actual rules are set by
    // ApplyNationalityRules, which ViewMode reaches through FillFields or ClearFields.
    codeValidator(EF_Cap);
    codeValidator(EF_CodiceFiscale);
    codeValidator(EF_PartitaIVA);

    // Four columns, with the first one twice as wide. Row 8 is an empty row that takes the spare
    // height, so the fields stay at the top.
    auto *grid = new QGridLayout(TSH_Dettaglio);
    grid->addWidget(EF_RagSoc, 0, 0, 1, 3);
    grid->addWidget(CK_Estero, 0, 3, Qt::AlignBottom);
    grid->addWidget(EF_Indirizzo, 1, 0, 1, 4);
    grid->addWidget(EF_Localita, 2, 0, 1, 2);
    grid->addWidget(EF_Cap, 2, 2);
    // The province combo and the foreign-nation edit share row 3; ApplyNationalityRules shows only
    // one of them.
    grid->addWidget(SCB_CodProvincia, 3, 0, 1, 2);
    grid->addWidget(EF_NazioneEstera, 3, 2, 1, 2);
    grid->addWidget(EF_CodiceFiscale, 4, 0, 1, 2);
    grid->addWidget(EF_PartitaIVA, 4, 2, 1, 2);
    grid->addWidget(EF_CCIAA, 5, 0, 1, 2);
    grid->addWidget(EF_Telefoni, 6, 0, 1, 2);
    grid->addWidget(EF_Fax, 6, 2, 1, 2);
    grid->addWidget(EF_Email, 7, 0, 1, 2);
    grid->addWidget(EF_SitoWeb, 7, 2, 1, 2);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    PB_Ok = button(QStringLiteral("PB_Ok"), QStringLiteral("   Ok"), this);
    PB_Annulla = button(QStringLiteral("PB_Annulla"), QStringLiteral("Annulla"), this);
    PB_ModifySocieta =
        button(QStringLiteral("PB_ModifySocieta"), QStringLiteral(" Modifica"), this);
    PB_Esci = button(QStringLiteral("PB_Esci"), QStringLiteral("   Esci"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PB_ModifySocieta);
    buttons->addStretch(1);
    buttons->addWidget(PB_Ok);
    buttons->addWidget(PB_Annulla);
    buttons->addWidget(PB_Esci);
    auto *main = new QVBoxLayout(this);
    main->addWidget(TAB_Societa, 1);
    main->addLayout(buttons);

    connect(PB_ModifySocieta, &QPushButton::clicked, this, &TMAN_SOCIETA::PB_ModifySocietaClick);
    connect(PB_Ok, &QPushButton::clicked, this, &TMAN_SOCIETA::PB_OkClick);
    connect(PB_Annulla, &QPushButton::clicked, this, &TMAN_SOCIETA::PB_AnnullaClick);
    connect(PB_Esci, &QPushButton::clicked, this, &TMAN_SOCIETA::PB_EsciClick);
    connect(CK_Estero, &QCheckBox::clicked, this, &TMAN_SOCIETA::CK_EsteroClick);

    // Hidden without the permission; PB_ModifySocietaClick checks the permission again before
    // switching modes.
    PB_ModifySocieta->setVisible(Shell().has(Permission::CompanyChange));
    resize(DesignedSize);
    setMinimumSize(DesignedSize);

    // Provinces are loaded before ViewMode, so the combo already has its rows when FillFields sets
    // the stored province.
    LoadProvinces();
    ViewMode();
    TAB_Societa->setCurrentWidget(TSH_Dettaglio);
    FocusControl(EF_Indirizzo->Edit());
}

TMAN_SOCIETA::~TMAN_SOCIETA() = default;

// Placement runs on the first show only; m_placed stops later shows from moving or resizing the
// window again.
void TMAN_SOCIETA::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    // Sized and centred inside the frame's free area, the function panel kept clear.
    if (TMAINFORM *frame = TMAINFORM::instance()) {
        QWidget *panel = frame->findChild<QWidget *>(QStringLiteral("PAN_Funzioni"));
        // The function panel's width is kept free only while that panel is visible; otherwise
        // nothing is reserved.
        const int reserve = panel && panel->isVisible() ? panel->width() : 0;
        LimitChildSize(this, frame, reserve, 0);
        CentreChildWindow(this, frame, reserve, 0);
    }
}

// Asks only while an insert or modify is in progress, and only if Esci has not already asked. The
// flag is reset once the close is accepted, so a later close asks again.
void TMAN_SOCIETA::closeEvent(QCloseEvent *event)
{
    if (tCurrentOp != TGENCurrentOp::coGENNone && !m_closeConfirmed && !AskYesNo(CancelQuestion)) {
        event->ignore();
        return;
    }
    m_closeConfirmed = false;
    event->accept();
}

void TMAN_SOCIETA::LoadProvinces()
{
    // The combo reads the exported province file from the program folder first; RowsLoader below
    // is its fallback.
    SCB_CodProvincia->SetFileName(ProgramFolder() +
                                  QStringLiteral("Tabelle/Tab_Province_Italiane.xml"));
    // Without the exported file the rows come from the database and the file is written
    // for the next time.
    SCB_CodProvincia->RowsLoader = [this](QString *errorText) -> std::optional<DataSet> {
        try {
            return m_session.callForRows(ProcCall(QStringLiteral("EstraiProvinceItaliane")));
        } catch (const DbError &e) {
            // The caller may pass no error buffer, so the detail is written only when one is
            // given.
            if (errorText)
                *errorText = DbErrorDetail(e, ClassName + QStringLiteral(".LoadProvinces"));
            return std::nullopt;
        }
    };
    QString error;
    // Without provinces the window still opens; the warning is shown and no filter is set.
    if (!SCB_CodProvincia->Active(true, &error)) {
        ShowWarningMessage(QStringLiteral("Elenco delle province non disponibile: ") + error);
        return;
    }
    // Cancelled provinces are hidden only when the rows have a dtCanc column; otherwise every row
    // stays listed.
    if (SCB_CodProvincia->qry() &&
        SCB_CodProvincia->qry()->fieldIndex(QStringLiteral("dtCanc")) >= 0) {
        SCB_CodProvincia->SetFilter(Filter::isNull(QStringLiteral("dtCanc")));
        SCB_CodProvincia->SetFiltered(true);
    }
}

// On a failed read DST_TAB_Societa is emptied. That makes StoredText return empty strings and
// makes PB_OkClick refuse to save, so stale rows are never shown or posted.
bool TMAN_SOCIETA::ReloadRows()
{
    const ProcCall call = companyReadCall();
    const QDateTime start =
        DebugLogStatement(ClassName, QStringLiteral("ReloadRows"), call.execText());
    try {
        // emplace replaces the previous read entirely, including any edits a failed Save left only
        // in its own copy.
        DST_TAB_Societa.emplace(EditableResult::fromProcedure(m_session, call));
    } catch (const DbError &e) {
        DST_TAB_Societa.reset();
        ShowErrorMessage(QStringLiteral("Errore lettura dati società: ") + u'\n' +
                         DbErrorDetail(e, ClassName + QStringLiteral(".ReloadRows")));
        return false;
    }
    DebugLogTiming(start, ClassName, QStringLiteral("ReloadRows"));
    return true;
}

// Reads the first row only. It returns an empty string when nothing was read, when there is no row
// yet, or when the value is null.
QString TMAN_SOCIETA::StoredText(const QString &column) const
{
    if (!DST_TAB_Societa)
        return QString();
    // rows() is not const: the editable result hands out its set for editing.
    const DataSet &rows = const_cast<EditableResult &>(*DST_TAB_Societa).rows();
    return rows.rowCount() > 0 ? rows.value(0, column).toString() : QString();
}

// Back to read-only: the operation is cleared first, then the record is read again, so the page
// shows what is stored and not what was typed.
void TMAN_SOCIETA::ViewMode()
{
    tCurrentOp = TGENCurrentOp::coGENNone;
    PB_ModifySocieta->setEnabled(true);
    SetFieldsEditable(false);
    TAB_Societa->setTabText(TAB_Societa->indexOf(TSH_Dettaglio), PageCaption);
    // A failed read clears the page instead of leaving the previous values in place.
    if (ReloadRows())
        FillFields();
    else
        ClearFields();
    PB_Ok->hide();
    PB_Annulla->hide();
    FocusControl(Shell().administrator ? EF_RagSoc->Edit() : EF_Indirizzo->Edit());
}

void TMAN_SOCIETA::FillFields()
{
    // An empty or missing flag converts to 0, so a firm with no record reads as Italian.
    const bool foreign = StoredText(QStringLiteral("flEstero")).toInt() != 0;
    CK_Estero->setChecked(foreign);
    // Rules go first, so the edits already have the limits and characters of the stored
    // nationality when the codes are written into them below. emptyCodes is false so nothing is
    // erased.
    ApplyNationalityRules(foreign, false);
    EF_RagSoc->SetText(StoredText(QStringLiteral("txRagioneSociale")));
    EF_Indirizzo->SetText(StoredText(QStringLiteral("txIndirizzo")));
    EF_Localita->SetText(StoredText(QStringLiteral("txLocalita")));
    EF_Cap->SetText(StoredText(QStringLiteral("txCap")));
    const QString province = StoredText(QStringLiteral("txCodProvincia"));
    // An empty province clears the combo instead of searching for an empty code.
    if (province.isEmpty())
        SCB_CodProvincia->ClearField();
    else
        SCB_CodProvincia->SetText(province);
    EF_NazioneEstera->SetText(StoredText(QStringLiteral("txDescNazioneEstera")));
    EF_CodiceFiscale->SetText(StoredText(QStringLiteral("txCodiceFiscale")));
    EF_PartitaIVA->SetText(StoredText(QStringLiteral("txPartitaIVA")));
    EF_CCIAA->SetText(StoredText(QStringLiteral("txCCIAA")));
    EF_Telefoni->SetText(StoredText(QStringLiteral("txTelefoni")));
    EF_Fax->SetText(StoredText(QStringLiteral("txFax")));
    EF_Email->SetText(StoredText(QStringLiteral("txEmail")));
    EF_SitoWeb->SetText(StoredText(QStringLiteral("txSitoWeb")));
}

// The CAP and the two tax codes are not in the list: ApplyNationalityRules with emptyCodes set
// empties them.
void TMAN_SOCIETA::ClearFields()
{
    CK_Estero->setChecked(false);
    ApplyNationalityRules(false, true);
    for (TVEKLabelEdit *edit : {EF_RagSoc,
                                EF_Indirizzo,
                                EF_Localita,
                                EF_NazioneEstera,
                                EF_CCIAA,
                                EF_Telefoni,
                                EF_Fax,
                                EF_Email,
                                EF_SitoWeb})
        edit->SetText(QString());
    SCB_CodProvincia->ClearField();
}

// Edits become read-only rather than disabled; the province combo and the Estero box, which have
// no read-only state here, are disabled instead.
void TMAN_SOCIETA::SetFieldsEditable(bool editable)
{
    for (TVEKLabelEdit *edit : {EF_RagSoc,
                                EF_Indirizzo,
                                EF_Localita,
                                EF_Cap,
                                EF_NazioneEstera,
                                EF_CodiceFiscale,
                                EF_PartitaIVA,
                                EF_CCIAA,
                                EF_Telefoni,
                                EF_Fax,
                                EF_Email,
                                EF_SitoWeb})
        edit->Edit()->SetReadOnly(!editable);
    SCB_CodProvincia->setEnabled(editable);
    CK_Estero->setEnabled(editable);
}

// Foreign: the three codes take up to 50 characters of any kind, left-aligned. Italian: CAP takes
// 5 characters, upper-cased; the tax code takes 16 letters or digits; the VAT number takes 11
// digits; all three are centred.
void TMAN_SOCIETA::ApplyNationalityRules(bool foreign, bool emptyCodes)
{
    EF_NazioneEstera->setVisible(foreign);
    SCB_CodProvincia->setVisible(!foreign);
    if (foreign) {
        setCodeRule(EF_Cap, 50, false, false, Qt::AlignLeft);
        setCodeRule(EF_CodiceFiscale, 50, false, false, Qt::AlignLeft);
        setCodeRule(EF_PartitaIVA, 50, false, false, Qt::AlignLeft);
        return;
    }
    setCodeRule(EF_Cap, 5, false, false, Qt::AlignHCenter);
    setCodeRule(EF_CodiceFiscale, 16, true, false, Qt::AlignHCenter);
    setCodeRule(EF_PartitaIVA, 11, false, true, Qt::AlignHCenter);
    // Only the switch to Italian can empty the codes. Switching to foreign keeps them, since the
    // foreign rules accept anything the Italian ones did.
    if (emptyCodes) {
        EF_Cap->SetText(QString());
        EF_CodiceFiscale->SetText(QString());
        EF_PartitaIVA->SetText(QString());
    }
}

void TMAN_SOCIETA::CK_EsteroClick()
{
    // Ticking Estero keeps the typed codes. Unticking it empties them, because a foreign code may
    // not fit the Italian limits and characters.
    ApplyNationalityRules(CK_Estero->isChecked(), !CK_Estero->isChecked());
}

void TMAN_SOCIETA::PB_ModifySocietaClick()
{
    // The record is read again before editing, so the form starts from the stored row and not from
    // an older read.
    if (!Shell().has(Permission::CompanyChange) || !ReloadRows())
        return;
    const bool exists = DST_TAB_Societa->rows().rowCount() > 0;
    // An existing row means modify; no row means the first insert.
    tCurrentOp = exists ? TGENCurrentOp::coGENModify : TGENCurrentOp::coGENInsert;
    PB_ModifySocieta->setEnabled(false);
    SetFieldsEditable(true);
    if (exists) {
        FillFields();
    } else {
        // Cleared so Save generates a new id on its first try.
        sCurrentIdSocieta.clear();
        ClearFields();
    }
    // The identity of a stored firm is the administrators' to change.
    const bool lockIdentity = exists && !Shell().administrator;
    for (TVEKLabelEdit *edit : {EF_RagSoc, EF_CodiceFiscale, EF_PartitaIVA})
        edit->Edit()->SetReadOnly(lockIdentity);
    PB_Ok->show();
    PB_Annulla->show();
    FocusControl(lockIdentity ? EF_Indirizzo->Edit() : EF_RagSoc->Edit());
}

// Reads every field, including whichever of province and foreign nation is hidden; what the stored
// row keeps is decided by validateCompany and companyColumnValues.
CompanyInput TMAN_SOCIETA::Input() const
{
    CompanyInput in;
    in.ragioneSociale = EF_RagSoc->Text();
    in.estero = CK_Estero->isChecked();
    in.indirizzo = EF_Indirizzo->Text();
    in.localita = EF_Localita->Text();
    in.cap = EF_Cap->Text();
    in.codProvincia = SCB_CodProvincia->Text();
    in.nazioneEstera = EF_NazioneEstera->Text();
    in.codiceFiscale = EF_CodiceFiscale->Text();
    in.partitaIva = EF_PartitaIVA->Text();
    in.cciaa = EF_CCIAA->Text();
    in.telefoni = EF_Telefoni->Text();
    in.fax = EF_Fax->Text();
    in.email = EF_Email->Text();
    in.sitoWeb = EF_SitoWeb->Text();
    return in;
}

// Returns true without asking for a foreign firm. For an Italian firm, each code that differs from
// the stored one and gets a non-empty warning is put to the operator in turn: tax code first, then
// VAT number. A No focuses that edit and returns false.
bool TMAN_SOCIETA::ConfirmItalianCodes(const CompanyInput &input)
{
    if (input.estero)
        return true;
    // Only what was typed now: a stored code the operator left alone was accepted before.
    const std::pair<TVEKLabelEdit *, QString> checks[] = {
        {EF_CodiceFiscale,
         input.codiceFiscale == StoredText(QStringLiteral("txCodiceFiscale"))
             ? QString()
             : CodiceFiscaleWarning(input.codiceFiscale)},
        {EF_PartitaIVA,
         input.partitaIva == StoredText(QStringLiteral("txPartitaIVA"))
             ? QString()
             : PartitaIvaWarning(input.partitaIva)},
    };
    for (const auto &[edit, warning] : checks) {
        if (warning.isEmpty())
            continue;
        if (!AskYesNo(warning)) {
            FocusControl(edit->Edit());
            return false;
        }
    }
    return true;
}

bool TMAN_SOCIETA::Save(const CompanyInput &input)
{
    // Edits go to a copy: after a refused post the rows as read stay intact, so a second
    // try is checked against the same read and a conflict is never written over.
    EditableResult work = *DST_TAB_Societa;
    DataSet &rows = work.rows();
    try {
        // commit() is reached only when the recheck, the post and the logging have all run without
        // a DbError.
        ScopedTransaction transaction(m_session);
        // Read inside the transaction, before any change, so every column stamped in this save
        // carries the same server time.
        const QDateTime serverTime = m_session.ReadServerTime();
        // On modify the first read row is changed; on insert, row becomes the newly appended one.
        int row = 0;
        if (tCurrentOp == TGENCurrentOp::coGENInsert) {
            // Two workstations creating the first record at once would leave two firms.
            if (m_session.callForRows(companyReadCall()).rowCount() > 0)
                throw DbError(DbError::Kind::ConcurrentEdit,
                              QStringLiteral("La società è stata creata nel frattempo da un "
                                             "altro utente."));
            // The id survives a failed insert, so a retry posts the same id instead of a new one
            // each time.
            if (sCurrentIdSocieta.isEmpty())
                sCurrentIdSocieta = NewGuidText();
            row = rows.appendRow();
            rows.setValue(row, QStringLiteral("idSocieta"), sCurrentIdSocieta);
        }
        // The change is stamped with the server's clock, the same for every workstation.
        work.setAuditTime(serverTime);
        // The same column list serves insert and modify; on insert it fills the appended row next
        // to idSocieta.
        for (const auto &[column, value] : companyColumnValues(input))
            rows.setValue(row, column, value);
        const QDateTime start =
            DebugLogStatement(ClassName,
                              QStringLiteral("Save"),
                              QStringLiteral("POST Societa ") +
                                  rows.value(row, QStringLiteral("idSocieta")).toString());
        work.post();
        DebugLogTiming(start, ClassName, QStringLiteral("Save"));
        transaction.commit();
    } catch (const DbError &e) {
        QString text = QStringLiteral("Errore memorizzazione società: ") + u'\n' +
                       DbErrorDetail(e, ClassName + QStringLiteral(".Save"));
        // For a conflict the operator is pointed to Annulla, which re-reads the record through
        // ViewMode.
        if (e.kind() == DbError::Kind::ConcurrentEdit)
            text += QStringLiteral("\n\nNessuna modifica è stata salvata: premere \"Annulla\" "
                                   "per rileggere i dati.");
        ShowErrorMessage(text, MessagePosition::Centred, 1, 1);
        return false;
    }
    return true;
}

// Flow: gather the input, run validateCompany, confirm Italian codes, save, then re-read through
// ViewMode. Any failure leaves the form in edit mode with the typed values.
void TMAN_SOCIETA::PB_OkClick()
{
    // Does nothing in view mode or when no rows were read, since Save copies DST_TAB_Societa.
    if (tCurrentOp == TGENCurrentOp::coGENNone || !DST_TAB_Societa)
        return;
    Progress::ShowWait();
    const CompanyInput input = Input();
    if (const auto refusal = validateCompany(input)) {
        ShowInfoMessage(refusal->message, MessageAlignment::Centre, false, true);
        // Focus goes to the field the refusal names, so the operator lands where the correction is
        // needed.
        switch (refusal->field) {
        case CompanyField::RagioneSociale:
            FocusControl(EF_RagSoc->Edit());
            break;
        case CompanyField::NazioneEstera:
            FocusControl(EF_NazioneEstera->Edit());
            break;
        case CompanyField::CodiceFiscale:
            FocusControl(EF_CodiceFiscale->Edit());
            break;
        case CompanyField::PartitaIva:
            FocusControl(EF_PartitaIVA->Edit());
            break;
        }
        return;
    }
    if (!ConfirmItalianCodes(input)) {
        Progress::Hide();
        return;
    }
    // A failed Save keeps the operation and the typed values; the error message has already been
    // shown.
    if (!Save(input))
        return;
    Progress::Hide();
    // ViewMode re-reads, so the page shows the record as posted, with its new audit time.
    ViewMode();
}

void TMAN_SOCIETA::PB_AnnullaClick()
{
    // On Yes the typed values are dropped and the stored record is read again; on No editing
    // continues.
    if (AskYesNo(CancelQuestion))
        ViewMode();
}

void TMAN_SOCIETA::PB_EsciClick()
{
    if (tCurrentOp != TGENCurrentOp::coGENNone) {
        if (!AskYesNo(CancelQuestion))
            return;
        // Set so closeEvent does not ask the same question a second time.
        m_closeConfirmed = true;
    }
    close();
}

} // namespace qv
