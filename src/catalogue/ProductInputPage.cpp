/*
 * Edits a single product. The constructor builds the controls and reads the supplier list.
 * StartNew or StartExisting then opens three editable row sets (the product, its cover and its
 * preview), all keyed by one id in sLastId, and fills the controls. The picture buttons replace
 * m_cover and set m_coverChanged. Ok checks the input and the code, then SaveProduct writes copies
 * of the three row sets in one transaction. On success the rows are released, xTipoOp goes back to
 * coGENNone and Saved is emitted. Annulla releases the rows in the same way and emits Cancelled.
 */
#include "ProductInputPage.h"

#include "PictureView.h"
#include "ProductRecordCalls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <DebugLog.h>
#include <Messages.h>
#include <Routines.h>
#include <Session.h>
#include <Settings.h>
#include <ShellState.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

using namespace catalogue;

namespace {

// The tag given to every DebugLogStatement and DebugLogTiming call on this page.
const QString className = QStringLiteral("TGESTIONE_PRODOTTI");
// The settings key passed to ChooseStoredPicture when "Cerca" is pressed.
const QString pathKey = QStringLiteral("FrmGesProd_PathImmagine");

// A null value that still has the string type. The save writes it for an empty code, a missing
// supplier and the tag, so those columns get null and not an empty text.
QVariant nullText()
{
    return QVariant(QMetaType(QMetaType::QString));
}

// Empty bytes become a null byte array rather than an empty one, so a removed cover is stored as
// null.
QVariant pictureValue(const QByteArray &bytes)
{
    return bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes);
}

// Puts the picture into the one row of a picture row set, making the row for a product
// that has none yet.
void setPictureRow(EditableResult &rows,
                   const QString &id,
                   const QString &field,
                   const QByteArray &bytes)
{
    // Only row 0 is ever written. A product that is new, or has no picture row yet, gets one row
    // whose idImage is the product id.
    DataSet &set = rows.rows();
    if (set.rowCount() == 0) {
        set.appendRow();
        set.setValue(0, QStringLiteral("idImage"), id);
    }
    // Runs on the existing row and on a row just appended, and overwrites only the one picture
    // column.
    set.setValue(0, field, pictureValue(bytes));
}

} // namespace

// The controls must exist before LoadSuppliers fills DCB_Fornitore. A failed read leaves
// m_suppliersLoaded false, and StartNew and StartExisting then try again.
ProductInputPage::ProductInputPage(Session &session, QWidget *parent)
    : QFrame(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PAN_Input"));
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(DesignedSize);
    resize(DesignedSize);
    buildControls();
    // The default picture dialog. Because it is only a function member, it can be replaced after
    // construction.
    ChoosePictureFile = [this](const QString &title, const QString &folder) {
        return OpenPictureFileDialog(this, title, folder);
    };
    m_suppliersLoaded = LoadSuppliers();
    // Nothing can be edited until StartNew or StartExisting opens a product.
    SetEditable(false);
}

void ProductInputPage::buildControls()
{
    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    QFont title = PAN_Desc_TipoOperazione->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    PAN_Desc_TipoOperazione->setFont(title);
    PAN_Desc_TipoOperazione->setStyleSheet(
        QStringLiteral("color: white; background-color: #376EA1; padding: 4px;"));
    PAN_Desc_TipoOperazione->setFixedHeight(34);

    // Makes a captioned edit with its caption above it and a maximum length. Code and description
    // both come from this.
    auto edit = [this](const char *name, const char *caption, int length) {
        auto *e = NamedControl<TVEKLabelEdit>(QString::fromLatin1(name), this);
        e->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
        e->SetCaptionString(QString::fromUtf8(caption));
        e->Edit()->SetMaxLength(length);
        e->Edit()->SetAllowNothing(true);
        return e;
    };
    EF_CodProdotto = edit("EF_CodProdotto", "Codice", 100);
    EF_CodProdotto->Edit()->setValidator(new CaseValidator(true, EF_CodProdotto->Edit()));
    EF_DescProdotto = edit("EF_DescProdotto", "Descrizione", 200);

    auto *supplierTitle = new QLabel(QStringLiteral("Produttore / Fornitore"), this);
    DCB_Fornitore = NamedControl<QComboBox>(QStringLiteral("DCB_Fornitore"), this);
    // Not editable, so the combo only offers listed suppliers, plus the one placeholder that
    // SelectSupplier may add.
    DCB_Fornitore->setEditable(false);
    DCB_Fornitore->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DCB_Fornitore->setMinimumContentsLength(20);
    supplierTitle->setBuddy(DCB_Fornitore);

    CK_ProdottoAttivo = NamedControl<QCheckBox>(
        QStringLiteral("CK_ProdottoAttivo"), QStringLiteral("Prodotto attivo"), this);
    CK_Accessorio = NamedControl<QCheckBox>(
        QStringLiteral("CK_Accessorio"), QStringLiteral("Accessorio"), this);
    CK_Documentazione = NamedControl<QCheckBox>(
        QStringLiteral("CK_Documentazione"), QStringLiteral("Documentazione"), this);

    auto *coverTitle = new QLabel(QStringLiteral("Immagine di copertina"), this);
    IMG_Copertina = NamedControl<TPictureView>(QStringLiteral("IMG_Copertina"), this);
    IMG_Documentazione = NamedControl<TPictureView>(QStringLiteral("IMG_Documentazione"), this);
    // The documentation picture is fixed. It is decoded once here and stays hidden until
    // ApplyDocumentationRule shows it.
    IMG_Documentazione->SetPicture(DecodeStoredPicture(DocumentationCover().bytes));
    IMG_Documentazione->hide();
    IMG_Copertina->setMinimumSize(300, 260);
    auto button = [this](const char *name, const char *caption) {
        return NamedControl<QPushButton>(
            QString::fromLatin1(name), QString::fromUtf8(caption), this);
    };
    PB_CaricaImmagine = button("PB_CaricaImmagine", "Cerca");
    PB_EliminaImmagine = button("PB_EliminaImmagine", "Rimuovi");
    PB_IncollaImmagine = button("PB_IncollaImmagine", "Incolla");
    PB_CopiaImmagine = button("PB_CopiaImmagine", "Copia");
    PB_Ok_Input = button("PB_Ok_Input", "Ok");
    PB_Annulla_Input = button("PB_Annulla_Input", "Annulla");

    auto *fields = new QVBoxLayout;
    fields->addWidget(EF_CodProdotto);
    fields->addSpacing(6);
    fields->addWidget(supplierTitle);
    fields->addWidget(DCB_Fornitore);
    fields->addSpacing(6);
    fields->addWidget(EF_DescProdotto);
    fields->addSpacing(10);
    fields->addWidget(CK_ProdottoAttivo);
    fields->addWidget(CK_Accessorio);
    fields->addWidget(CK_Documentazione);
    fields->addStretch();

    auto *picture = new QGridLayout;
    picture->addWidget(coverTitle, 0, 0, 1, 4);
    // The documentation picture takes the place of the cover view.
    picture->addWidget(IMG_Copertina, 1, 0, 1, 4);
    // Same grid cell as IMG_Copertina. ApplyDocumentationRule shows exactly one of the two.
    picture->addWidget(IMG_Documentazione, 1, 0, 1, 4);
    picture->addWidget(PB_CaricaImmagine, 2, 0);
    picture->addWidget(PB_EliminaImmagine, 2, 1);
    picture->addWidget(PB_IncollaImmagine, 2, 2);
    picture->addWidget(PB_CopiaImmagine, 2, 3);
    picture->setRowStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);

    auto *grid = new QGridLayout(this);
    grid->addWidget(PAN_Desc_TipoOperazione, 0, 0, 1, 2);
    grid->addLayout(fields, 1, 0);
    grid->addLayout(picture, 1, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    // clicked fires on the operator's click and not on setChecked. This is why StartNew and
    // StartExisting call ApplyDocumentationRule themselves after setting the boxes.
    connect(CK_Documentazione, &QCheckBox::clicked, this, [this] { CK_DocumentazioneClick(); });
    // After ticking a flag, focus goes back to the description.
    connect(CK_ProdottoAttivo, &QCheckBox::clicked, this, [this] {
        FocusControl(EF_DescProdotto->Edit());
    });
    connect(CK_Accessorio, &QCheckBox::clicked, this, [this] {
        FocusControl(EF_DescProdotto->Edit());
    });
    connect(PB_CaricaImmagine, &QPushButton::clicked, this, [this] { PB_CaricaImmagineClick(); });
    connect(PB_EliminaImmagine, &QPushButton::clicked, this, [this] { PB_EliminaImmagineClick(); });
    connect(PB_IncollaImmagine, &QPushButton::clicked, this, [this] { PB_IncollaImmagineClick(); });
    connect(PB_CopiaImmagine, &QPushButton::clicked, this, [this] { PB_CopiaImmagineClick(); });
    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { PB_Annulla_InputClick(); });
}

QRect ProductInputPage::PlacementIn(const QSize &clientArea)
{
    // The page keeps DesignedSize; InputPagePlacement decides where it sits in the client area.
    return InputPagePlacement(clientArea, DesignedSize);
}

void ProductInputPage::SetQuoteMode(bool fromPreventivi)
{
    bFromPreventivi = fromPreventivi;
}

// ---- Rows --------------------------------------------------------------------------------

bool ProductInputPage::LoadSuppliers()
{
    // On a read error the message is shown with code "F11" and false is returned. The combo is
    // left exactly as it was.
    DataSet rows;
    try {
        const ProcCall call = supplierListCall();
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("Fornitori"), call.execText());
        rows = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("Fornitori"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore lettura dati fornitori"), QStringLiteral("F11"), e);
        return false;
    }
    // clear() also removes any inactive-supplier placeholder, so its index is reset here as well.
    DCB_Fornitore->clear();
    m_inactiveSupplierItem = -1;
    // Each item shows txDescFornitore and carries idFornitore as its data, which SelectSupplier
    // looks up with findData.
    for (int r = 0; r < rows.rowCount(); ++r)
        DCB_Fornitore->addItem(rows.value(r, QStringLiteral("txDescFornitore")).toString(),
                               rows.value(r, QStringLiteral("idFornitore")));
    // The first supplier is preselected; with no rows nothing is selected (-1).
    DCB_Fornitore->setCurrentIndex(rows.rowCount() > 0 ? 0 : -1);
    return true;
}

bool ProductInputPage::OpenRows(const QString &id)
{
    try {
        // The calls are read in order: product, cover, preview. calls[i] fills targets[i], so the
        // two arrays must keep the same order.
        const ProcCall calls[] = {productRowCall(id), coverRowCall(id), previewRowCall(id)};
        std::optional<EditableResult> *targets[] = {&DST_Prodotto, &DST_Immagine, &DST_Anteprima};
        for (int i = 0; i < 3; ++i) {
            const QDateTime start =
                DebugLogStatement(className, QStringLiteral("ApriProdotto"), calls[i].execText());
            targets[i]->emplace(EditableResult::fromProcedure(m_session, calls[i]));
            DebugLogTiming(start, className, QStringLiteral("ApriProdotto"));
        }
        return true;
    } catch (const DbError &e) {
        // A failure at any of the three releases all of them. For example, if the cover read
        // fails, the product row set that was already opened is reset too, so no half-open product
        // remains.
        ReleaseRows();
        ShowDbError(e);
        return false;
    }
}

void ProductInputPage::ReleaseRows()
{
    // Only the row sets are dropped. xTipoOp and sLastId are left alone, so callers reset xTipoOp
    // themselves.
    DST_Prodotto.reset();
    DST_Immagine.reset();
    DST_Anteprima.reset();
}

void ProductInputPage::SelectSupplier(const QVariant &idFornitore)
{
    // The placeholder from the previous product is removed first, so the list never holds more
    // than one.
    if (m_inactiveSupplierItem >= 0) {
        DCB_Fornitore->removeItem(m_inactiveSupplierItem);
        m_inactiveSupplierItem = -1;
    }
    // No supplier on the row: the first listed supplier is chosen, or none when the list is empty.
    if (idFornitore.isNull() || idFornitore.toString().isEmpty()) {
        DCB_Fornitore->setCurrentIndex(DCB_Fornitore->count() > 0 ? 0 : -1);
        return;
    }
    int index = DCB_Fornitore->findData(idFornitore.toString());
    if (index < 0) {
        // Not among the active suppliers any more: shown and kept, not silently replaced.
        DCB_Fornitore->addItem(QStringLiteral("(fornitore non più attivo)"), idFornitore);
        // Example: with 5 active suppliers and a row pointing to a sixth, the placeholder goes in
        // at index 5 and m_inactiveSupplierItem becomes 5. A save then keeps that id, because
        // SaveProduct reads currentData.
        index = m_inactiveSupplierItem = DCB_Fornitore->count() - 1;
    }
    DCB_Fornitore->setCurrentIndex(index);
}

// ---- Opening -----------------------------------------------------------------------------

void ProductInputPage::SetEditable(bool editable)
{
    // ApplyDocumentationRule and PB_Ok_InputClick read this flag.
    m_readOnly = !editable;
    // PB_CopiaImmagine and PB_Annulla_Input are not in this list. Copying and cancelling therefore
    // stay available when a product is only viewed.
    for (QWidget *w : {static_cast<QWidget *>(PB_Ok_Input),
                       static_cast<QWidget *>(PB_CaricaImmagine),
                       static_cast<QWidget *>(PB_EliminaImmagine),
                       static_cast<QWidget *>(PB_IncollaImmagine),
                       static_cast<QWidget *>(CK_ProdottoAttivo),
                       static_cast<QWidget *>(CK_Accessorio),
                       static_cast<QWidget *>(CK_Documentazione),
                       static_cast<QWidget *>(DCB_Fornitore)})
        w->setEnabled(editable);
    // The edits become read-only instead of disabled, so their text can still be selected.
    EF_CodProdotto->Edit()->SetReadOnly(!editable);
    EF_DescProdotto->Edit()->SetReadOnly(!editable);
}

void ProductInputPage::ApplyDocumentationRule()
{
    const bool documentation = CK_Documentazione->isChecked();
    const bool editable = !m_readOnly;
    // Exactly one of the two pictures is visible.
    IMG_Copertina->setVisible(!documentation);
    IMG_Documentazione->setVisible(documentation);
    PB_CaricaImmagine->setEnabled(!documentation && editable);
    PB_EliminaImmagine->setEnabled(!documentation && editable);
    PB_IncollaImmagine->setEnabled(!documentation && editable);
    // Copy depends only on the kind, not on editability: viewing an ordinary product can still
    // copy its cover.
    PB_CopiaImmagine->setEnabled(!documentation);
    // A documentation is never also an accessory. Ok rejects the pair anyway, in case both boxes
    // end up ticked.
    if (documentation)
        CK_Accessorio->setChecked(false);
    CK_Accessorio->setEnabled(!documentation && editable);
    FocusControl(EF_DescProdotto->Edit());
}

void ProductInputPage::SetCover(const StoredPicture &cover, const QImage &shown)
{
    // m_cover is what gets stored; shown is only what is displayed. The two can differ: shown is
    // empty for a documentation or when the bytes cannot be decoded.
    m_cover = cover;
    IMG_Copertina->SetPicture(shown);
}

bool ProductInputPage::StartNew()
{
    // Retries the supplier list when the constructor's read failed; the assignment records the new
    // result.
    if (!m_suppliersLoaded && !(m_suppliersLoaded = LoadSuppliers()))
        return false;
    // A fresh GUID serves as both idProdotto and idImage. Rows opened for it come back empty, and
    // SaveProduct and setPictureRow append them.
    const QString id = NewGuidText();
    if (!OpenRows(id))
        return false;
    sLastId = id;
    xTipoOp = TGENCurrentOp::coGENInsert;
    SetEditable(true);
    PAN_Desc_TipoOperazione->setText(QStringLiteral("Nuovo prodotto"));
    EF_CodProdotto->ClearField();
    EF_DescProdotto->ClearField();
    // The supplier is reset only when a placeholder is showing. Otherwise the combo keeps its
    // current selection.
    if (m_inactiveSupplierItem >= 0)
        SelectSupplier(QVariant());
    CK_ProdottoAttivo->setChecked(true);
    CK_Accessorio->setChecked(false);
    CK_Documentazione->setChecked(false);
    CK_Accessorio->setVisible(true);
    CK_Documentazione->setVisible(true);
    // Called after the boxes are set, because setChecked does not fire the click handler.
    ApplyDocumentationRule();
    SetCover({}, {});
    m_coverChanged = false;
    FocusControl(EF_CodProdotto->Edit());
    return true;
}

bool ProductInputPage::StartExisting(const QString &idProdotto, bool readOnly)
{
    if (!m_suppliersLoaded && !(m_suppliersLoaded = LoadSuppliers()))
        return false;
    // Editability is set before the rows are read, because ApplyDocumentationRule below depends on
    // m_readOnly.
    SetEditable(!readOnly);
    xTipoOp = TGENCurrentOp::coGENModify;
    Progress::Show(QStringLiteral("Caricamento dati in corso..."));
    // Progress is hidden on every return from here on, including the failure paths.
    const auto hideWait = qScopeGuard([] { Progress::Hide(); });
    sLastId = idProdotto;
    // When OpenRows fails it has already released the rows and shown its error, so DST_Prodotto is
    // empty and no second message appears. Only a product that was read but has no row gets the
    // warning.
    if (!OpenRows(idProdotto) || DST_Prodotto->rows().rowCount() == 0) {
        if (DST_Prodotto) {
            ReleaseRows();
            ShowWarningMessage(QStringLiteral("Il prodotto non esiste più."));
        }
        // xTipoOp was set to modify above. Resetting it makes IsOpen false again.
        xTipoOp = TGENCurrentOp::coGENNone;
        return false;
    }
    PAN_Desc_TipoOperazione->setText(readOnly ? QStringLiteral("Visualizza prodotto ")
                                              : QStringLiteral("Modifica prodotto "));
    const DataSet &row = DST_Prodotto->rows();
    EF_CodProdotto->SetText(row.value(0, QStringLiteral("txCodProdotto")).toString());
    EF_DescProdotto->SetText(row.value(0, QStringLiteral("txDescProdotto")).toString());
    // Flags are read as integers; null or 0 unticks the box.
    CK_ProdottoAttivo->setChecked(row.value(0, QStringLiteral("flProdottoAttivo")).toInt() != 0);
    CK_Accessorio->setChecked(row.value(0, QStringLiteral("flAccessorio")).toInt() != 0);
    CK_Documentazione->setChecked(row.value(0, QStringLiteral("flDocumentazione")).toInt() != 0);
    SelectSupplier(row.value(0, QStringLiteral("idFornitore")));

    // The view swap holds for viewing too, so a documentation never shows a stale cover.
    ApplyDocumentationRule();
    StoredPicture cover;
    QImage shown;
    // A cover's bytes are always kept, but they are decoded only for a non-documentation. An
    // unchanged cover is therefore saved back untouched.
    if (DST_Immagine->rows().rowCount() > 0) {
        cover.bytes = DST_Immagine->rows().value(0, QStringLiteral("imgImage")).toByteArray();
        if (!cover.isNull() && !CK_Documentazione->isChecked()) {
            shown = DecodeStoredPicture(cover.bytes);
            cover.size = shown.size();
        }
    }
    SetCover(cover, CK_Documentazione->isChecked() ? QImage() : shown);
    m_coverChanged = false;
    // The kind documentation is chosen only when a product is created.
    CK_Documentazione->setEnabled(false);
    FocusControl(EF_DescProdotto->Edit());
    return true;
}

// ---- Handlers ----------------------------------------------------------------------------

void ProductInputPage::CK_DocumentazioneClick()
{
    ApplyDocumentationRule();
}

void ProductInputPage::PB_CaricaImmagineClick()
{
    StoredPicture picture;
    // When this returns false the cover stays as it was, and m_coverChanged is not set.
    if (!ChooseStoredPicture(
            ChoosePictureFile,
            pathKey,
            QStringLiteral(
                "L'immagine con il nome impostato non esiste nel percorso selezionato...."),
            &picture))
        return;
    SetCover(picture, DecodeStoredPicture(picture.bytes));
    m_coverChanged = true;
}

void ProductInputPage::PB_EliminaImmagineClick()
{
    // An empty StoredPicture, which pictureValue turns into null columns when saved.
    SetCover({}, {});
    m_coverChanged = true;
}

void ProductInputPage::PB_IncollaImmagineClick()
{
    QImage image;
    if (!PasteImage(image))
        return;
    // The pixel product is computed in 64 bits so that large sides cannot overflow int.
    if (image.width() > StoredPictureMaxSide || image.height() > StoredPictureMaxSide ||
        qint64(image.width()) * image.height() > StoredPictureMaxPixels) {
        ShowErrorMessage(QStringLiteral("L'immagine negli appunti è troppo grande per essere "
                                        "salvata (al massimo %1 milioni di pixel).")
                             .arg(StoredPictureMaxPixels / 1'000'000));
        return;
    }
    SetCover(StoredPictureFromImage(image), image);
    m_coverChanged = true;
}

void ProductInputPage::PB_CopiaImmagineClick()
{
    // Copies the picture on display, not m_cover's stored bytes.
    if (!IMG_Copertina->IsEmpty())
        CopyImage(IMG_Copertina->Picture());
}

void ProductInputPage::PB_Annulla_InputClick()
{
    // Closes the page without writing anything; the edited controls are simply left as they are.
    ReleaseRows();
    xTipoOp = TGENCurrentOp::coGENNone;
    emit Cancelled();
}

// ---- Save --------------------------------------------------------------------------------

// A code another product already has is allowed once the operator confirms it.
bool ProductInputPage::CodeAccepted(const QString &code)
{
    DataSet check;
    try {
        // Passes the product being edited and the operator along with the code.
        const ProcCall call = productCodeCheckCall(code, sLastId, Shell().operatorName);
        const QDateTime start =
            DebugLogStatement(className, QStringLiteral("CheckCodice"), call.execText());
        check = m_session.callForRows(call);
        DebugLogTiming(start, className, QStringLiteral("CheckCodice"));
    } catch (const DbError &e) {
        ShowDbError(QStringLiteral("Errore verifica codice prodotto"), QStringLiteral("F01"), e);
        // When the check cannot be read, CodeAccepted returns false and the save is abandoned.
        return false;
    }
    // No row, or a non-zero OkCodice, means the code is free. Otherwise the question names the
    // other product's description.
    if (check.rowCount() == 0 || check.value(0, QStringLiteral("OkCodice")).toInt() != 0)
        return true;
    // Progress is hidden before the modal question; PB_Ok_InputClick shows it again only through
    // its own guard.
    Progress::Hide();
    return AskYesNo(
        DuplicateCodeQuestion(check.value(0, QStringLiteral("txDescProdotto")).toString()));
}

void ProductInputPage::PB_Ok_InputClick()
{
    // Does nothing unless a product is open, editable and its rows are read.
    if (!IsOpen() || m_readOnly || !DST_Prodotto)
        return;
    // Disabling the button blocks a second save while this one runs. The guard re-enables it on
    // every return, and the QPointer lets the guard skip the button if the page has been deleted.
    PB_Ok_Input->setEnabled(false);
    QPointer<ProductInputPage> alive(this);
    const auto enableOk = qScopeGuard([alive] {
        Progress::Hide();
        if (alive)
            alive->PB_Ok_Input->setEnabled(true);
    });
    // A description made only of blanks counts as empty.
    if (EF_DescProdotto->Text().trimmed().isEmpty()) {
        FocusControl(EF_DescProdotto->Edit());
        ShowErrorMessage(QStringLiteral("La descrizione del prodotto è obbligatoria."));
        return;
    }
    if (CK_Accessorio->isChecked() && CK_Documentazione->isChecked()) {
        FocusControl(EF_DescProdotto->Edit());
        ShowErrorMessage(ProductKindsMessage());
        return;
    }
    Progress::ShowWait();
    // An empty code skips the duplicate check, and SaveProduct stores it as null.
    const QString code = StoredProductCode(EF_CodProdotto->Text());
    if (!code.isEmpty() && !CodeAccepted(code))
        return;
    // Read before the save, because SaveProduct can reopen the page after a conflict.
    const bool wasNew = xTipoOp == TGENCurrentOp::coGENInsert;
    if (!SaveProduct())
        return;
    const QString id = sLastId;
    // The page is closed before Saved is emitted, so receivers find IsOpen false.
    ReleaseRows();
    xTipoOp = TGENCurrentOp::coGENNone;
    Progress::Hide();
    emit Saved(id, wasNew);
}

// The three rows are written on copies of the row sets: after a failure the transaction is
// undone and the row sets are still as they were read, so the next attempt inserts a new
// product again and a changed one is still checked against what this page showed.
bool ProductInputPage::SaveProduct()
{
    const bool inserting = xTipoOp == TGENCurrentOp::coGENInsert;
    // Copies are used, so a failed attempt leaves DST_* as they were read (see the comment above
    // SaveProduct).
    EditableResult product = *DST_Prodotto;
    EditableResult cover = *DST_Immagine;
    EditableResult preview = *DST_Anteprima;
    bool concurrent = false;
    {
        ScopedTransaction transaction(m_session);
        // stage records how far the save got. The catch uses it to pick the error message and
        // code.
        enum { Posting, Refreshing, Committing } stage = Posting;
        try {
            DataSet &row = product.rows();
            // Only a new product's row set is empty. The product id also becomes its idImage.
            if (row.rowCount() == 0) {
                row.appendRow();
                row.setValue(0, QStringLiteral("idProdotto"), sLastId);
                row.setValue(0, QStringLiteral("idImage"), sLastId);
            }
            const QString code = StoredProductCode(EF_CodProdotto->Text());
            row.setValue(0, QStringLiteral("txCodProdotto"), code.isEmpty() ? nullText() : code);
            const QVariant supplier = DCB_Fornitore->currentData();
            row.setValue(
                0, QStringLiteral("idFornitore"), supplier.isValid() ? supplier : nullText());
            row.setValue(0, QStringLiteral("txDescProdotto"), EF_DescProdotto->Text());
            row.setValue(0, QStringLiteral("txTagProdotto"), nullText());
            row.setValue(
                0, QStringLiteral("flProdottoAttivo"), CK_ProdottoAttivo->isChecked() ? 1 : 0);
            row.setValue(0, QStringLiteral("flAccessorio"), CK_Accessorio->isChecked() ? 1 : 0);
            row.setValue(
                0, QStringLiteral("flDocumentazione"), CK_Documentazione->isChecked() ? 1 : 0);

            // A stored cover this page did not change keeps its bytes and its reduced copy.
            const bool documentation = CK_Documentazione->isChecked();
            // Example: if only the description of a product with both picture rows changes,
            // neither picture row is touched. A documentation is always rewritten with the fixed
            // cover.
            if (documentation || m_coverChanged || inserting || cover.rows().rowCount() == 0 ||
                preview.rows().rowCount() == 0) {
                const StoredPicture &stored = documentation ? DocumentationCover() : m_cover;
                setPictureRow(cover, sLastId, QStringLiteral("imgImage"), stored.bytes);
                // The preview always comes from the same picture as the cover, so the two never
                // disagree.
                setPictureRow(
                    preview, sLastId, QStringLiteral("imgPreview"), ReducedCopy(stored).bytes);
            }
            const QDateTime start = DebugLogStatement(
                className, QStringLiteral("SalvaProdotto"), productRowCall(sLastId).execText());
            product.post();
            cover.post();
            preview.post();
            DebugLogTiming(start, className, QStringLiteral("SalvaProdotto"));
            // Changed products are also refreshed in the open quotes, inside the same transaction.
            // New products skip this step.
            if (!inserting) {
                stage = Refreshing;
                const ProcCall call = refreshInOpenQuotesCall(sLastId, Shell().operatorName);
                const QDateTime refresh =
                    DebugLogStatement(className, QStringLiteral("Refresh"), call.execText());
                m_session.call(call);
                DebugLogTiming(refresh, className, QStringLiteral("Refresh"));
            }
            stage = Committing;
            transaction.commit();
            return true;
        } catch (const DbError &e) {
            // A concurrent edit gets no error box here. The operator is asked only after the
            // transaction's scope has ended.
            if (e.kind() == DbError::Kind::ConcurrentEdit)
                concurrent = true;
            else if (stage == Refreshing)
                ShowDbError(QStringLiteral("Errore aggiornamento prodotto nei preventivi aperti"),
                            QStringLiteral("F06"),
                            e);
            else
                ShowDbError(inserting ? QStringLiteral("Errore creazione nuovo prodotto")
                                      : QStringLiteral("Errore modifica prodotto"),
                            inserting ? QStringLiteral("F03") : QStringLiteral("F04"),
                            e);
        }
    }
    // Runs after the transaction block closes, so the reload reads outside it. The save still
    // returns false, so no Saved is emitted.
    if (concurrent &&
        AskYesNo(QStringLiteral("Il prodotto è stato modificato da un'altra postazione dopo la "
                                "lettura: le modifiche non sono state salvate.\n\n"
                                "Ricaricare i dati attuali del prodotto ?")))
        ReloadAfterConflict();
    return false;
}

bool ProductInputPage::ReloadAfterConflict()
{
    const QString id = sLastId;
    // Reopens the product as editable with the rows as they are now. On failure StartExisting has
    // already reported the reason.
    if (StartExisting(id, false))
        return true;
    // Tells the window to leave the page when the product could not be read again.
    emit Cancelled();
    return false;
}

} // namespace qv
