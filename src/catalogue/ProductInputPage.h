#pragma once

// The input page of the product list: one catalogue item created, changed or only viewed,
// with its code, supplier, description, kind, active flag and cover picture. The save
// writes the product row and its two picture rows in one transaction.

#include <QFrame>

#include <EditableResult.h>
#include <StoredPicture.h>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace qv {

class Session;
class TPictureView;
class TVEKLabelEdit;

class ProductInputPage : public QFrame
{
    Q_OBJECT
public:
    static constexpr QSize DesignedSize{780, 500};

    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };

    explicit ProductInputPage(Session &session, QWidget *parent = nullptr);

    void SetQuoteMode(bool fromPreventivi);
    // "Nuovo prodotto"; false, with the message shown, when the rows cannot be read.
    bool StartNew();
    // "Modifica" (editable) or a double click (read-only).
    bool StartExisting(const QString &idProdotto, bool readOnly);
    bool IsOpen() const { return xTipoOp != TGENCurrentOp::coGENNone; }
    QString LastId() const { return sLastId; }
    TGENCurrentOp CurrentOp() const { return xTipoOp; }

    // The supplier list was read; when it could not be, the message was shown and the
    // window skips the rest of its set-up.
    bool SuppliersLoaded() const { return m_suppliersLoaded; }
    // Where the page goes in the window's client area: see InputPagePlacement.
    static QRect PlacementIn(const QSize &clientArea);

    // The picture dialog of "Cerca": gets the title and the starting folder, returns the
    // chosen file or an empty text. Tests put their own here.
    std::function<QString(const QString &title, const QString &folder)> ChoosePictureFile;

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_CodProdotto = nullptr;
    QComboBox *DCB_Fornitore = nullptr;
    TVEKLabelEdit *EF_DescProdotto = nullptr;
    QCheckBox *CK_ProdottoAttivo = nullptr;
    QCheckBox *CK_Accessorio = nullptr;
    QCheckBox *CK_Documentazione = nullptr;
    TPictureView *IMG_Copertina = nullptr;
    TPictureView *IMG_Documentazione = nullptr;
    QPushButton *PB_CaricaImmagine = nullptr;
    QPushButton *PB_EliminaImmagine = nullptr;
    QPushButton *PB_IncollaImmagine = nullptr;
    QPushButton *PB_CopiaImmagine = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

signals:
    // After the commit.
    void Saved(const QString &idProdotto, bool wasNew);
    void Cancelled();

private:
    void buildControls();
    bool LoadSuppliers();
    bool OpenRows(const QString &id);
    void ReleaseRows();
    void SelectSupplier(const QVariant &idFornitore);
    void SetEditable(bool editable);
    void ApplyDocumentationRule();
    void SetCover(const StoredPicture &cover, const QImage &shown);

    void CK_DocumentazioneClick();
    void PB_CaricaImmagineClick();
    void PB_EliminaImmagineClick();
    void PB_IncollaImmagineClick();
    void PB_CopiaImmagineClick();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();

    bool CodeAccepted(const QString &code);
    bool SaveProduct();
    bool ReloadAfterConflict();

    Session &m_session;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    QString sLastId;
    bool bFromPreventivi = false;
    bool m_readOnly = false;
    bool m_suppliersLoaded = false;
    std::optional<EditableResult> DST_Prodotto;
    std::optional<EditableResult> DST_Immagine;
    std::optional<EditableResult> DST_Anteprima;
    // The cover as it will be stored; changed only by the operator, so that a stored
    // picture this workstation cannot show is kept as it is.
    StoredPicture m_cover;
    bool m_coverChanged = false;
    // A row's supplier that is no longer active is kept in the list so a save keeps it.
    int m_inactiveSupplierItem = -1;
};

} // namespace qv
