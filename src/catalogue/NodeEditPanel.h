#pragma once

// The right-hand panel of the description window: one page per node kind, in which one
// node is created or changed, and the grids in which the items of a sheet or a table are
// edited all at once. A save writes the node's row, lets the database place a new node and
// stamps the product, all in one transaction; on any failure nothing is kept and the panel
// stays open with what the operator typed. Web links are edited in their own dialog and
// saved here.

#include "DescriptionNode.h"
#include "DescriptionRules.h"

#include <QFrame>

#include <EditableResult.h>
#include <StoredPicture.h>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextCharFormat;
class QToolButton;

namespace qv {

class Session;
class TDETTPROD_URL;
class TPictureView;
class TRichTextEdit;
class TVEKLabelEdit;

// The longer side of the reduced copy the printed description uses (120 mm at 96 dpi).
inline constexpr int DescriptionPreviewSide = 454;

class NodeEditPanel : public QFrame
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENInsertBetween, coGENModify };

    NodeEditPanel(Session &session, QWidget *parent = nullptr);

    void SetProduct(const QString &idProdotto);
    // A node of this kind where the placement puts it; sheet and table items open their
    // grid with a new row. False, with the message shown, when the rows cannot be read.
    bool StartNew(TCurrentNodeTipologia kind, const NewNodePlacement &placement);
    // The node's page, or for an item the grid of its sheet or table.
    bool StartChange(const TQVTDettProd &node);
    bool IsOpen() const { return xTipoOp != TGENCurrentOp::coGENNone; }
    // "(A) Patch01", administrators only: every stored text of every product brought to the
    // house style in one transaction, ending with "Patch terminata.". False when refused or
    // failed (nothing changed).
    bool NormaliseFormattedTexts();
    // What dragging a row of the open item grid does: the row goes to the new place and
    // the positions are renumbered.
    void MoveItemRow(int from, int to);

    TGENCurrentOp CurrentOp() const { return xTipoOp; }
    TCurrentNodeTipologia CurrentKind() const { return xTipoNodeProcessing; }
    QString LastId() const { return sLastId; }

    // The picture dialog of "Cerca" and "(A) Salva" (title, folder; the chosen file or
    // empty), the colour chooser and the link dialog's run; tests put their own here.
    std::function<QString(const QString &title, const QString &folder)> ChoosePictureFile;
    std::function<QString(const QString &title, const QString &folder)> ChooseSaveFile;
    std::function<QColor(const QColor &current)> ChooseColor;
    std::function<int(TDETTPROD_URL &dialog, const QString &url)> RunLinkDialog;

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    QStackedWidget *PC_Nodo = nullptr;

    QWidget *TSH_Scheda = nullptr;
    TVEKLabelEdit *EF_DescSchedaNodo = nullptr;
    QCheckBox *CK_SchedaNodoAttiva = nullptr;

    QWidget *TSH_SchedaVoci = nullptr;
    QTableWidget *SG_Scheda = nullptr;
    QPushButton *PB_Scheda_Aggiungi = nullptr;
    QPushButton *PB_Scheda_Elimina = nullptr;
    QPushButton *PB_Scheda_Pulisci = nullptr;
    QCheckBox *CK_VoceSchedaNodoAttiva = nullptr;

    QWidget *TSH_Componente = nullptr;
    TVEKLabelEdit *EF_DescComponenteNodo = nullptr;
    QCheckBox *CK_ComponenteNodoAttivo = nullptr;
    QCheckBox *CK_ComponenteNodoRiepilogo = nullptr;

    QWidget *TSH_Parte = nullptr;
    TVEKLabelEdit *EF_DescParteNodo = nullptr;
    TVEKLabelEdit *EF_NuQtaParteNodo = nullptr;
    QCheckBox *CK_ParteNodoAttiva = nullptr;
    QCheckBox *CK_ParteNodoImportante = nullptr;

    QWidget *TSH_Parte_Txt = nullptr;
    TRichTextEdit *RE_ParteTxt = nullptr;
    QLabel *SF_TestoPrecedente = nullptr;
    QToolButton *PB_Grassetto = nullptr;
    QToolButton *PB_Corsivo = nullptr;
    QToolButton *PB_Sottolineato = nullptr;
    QToolButton *PB_Barrato = nullptr;
    QToolButton *PB_NessunaFormattazione = nullptr;
    QComboBox *CB_Dimensione = nullptr;
    QToolButton *PB_Colore = nullptr;
    QToolButton *PB_ElencoPuntato = nullptr;
    QToolButton *PB_ElencoNumerato = nullptr;
    QToolButton *PB_AllineaSinistra = nullptr;
    QToolButton *PB_AllineaCentro = nullptr;
    QToolButton *PB_AllineaDestra = nullptr;
    QToolButton *PB_Giustifica = nullptr;
    QToolButton *PB_CopiaTesto = nullptr;
    QToolButton *PB_TagliaTesto = nullptr;
    QToolButton *PB_IncollaTesto = nullptr;
    QPushButton *PB_TrasformaElenco = nullptr;
    QPushButton *PB_Patch01 = nullptr;
    QCheckBox *CK_TestoNodoAttivo = nullptr;
    QCheckBox *CK_TestoNodoInElenco = nullptr;

    QWidget *TSH_Parte_Img = nullptr;
    TPictureView *IMG_ImageNodo = nullptr;
    TVEKLabelEdit *EF_DescImageNodo = nullptr;
    QCheckBox *CK_ImageNodoAttiva = nullptr;
    QPushButton *PB_CercaImmagine = nullptr;
    QPushButton *PB_RimuoviImmagine = nullptr;
    QPushButton *PB_IncollaImmagine = nullptr;
    QPushButton *PB_CopiaImmagine = nullptr;
    QPushButton *PB_SalvaImmagine = nullptr;

    QWidget *TSH_Parte_Tab = nullptr;
    TVEKLabelEdit *EF_DescTabellaNodo = nullptr;
    TVEKLabelEdit *EF_DescTitoloVoceNodo = nullptr;
    TVEKLabelEdit *EF_DescTitoloValoreNodo = nullptr;
    QCheckBox *CK_TabellaNodoAttiva = nullptr;

    QWidget *TSH_Parte_TabVoci = nullptr;
    QTableWidget *SG_Tabella = nullptr;
    QPushButton *PB_Tabella_Aggiungi = nullptr;
    QPushButton *PB_Tabella_Elimina = nullptr;
    QPushButton *PB_Tabella_Pulisci = nullptr;
    QCheckBox *CK_VoceTabellaNodoAttiva = nullptr;

    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

signals:
    void Saved(const QString &idNodo); // committed; the window reloads and selects idNodo
    void Cancelled();
    // After a new sheet or table is saved the panel opens again on its items.
    void ItemsOpened();

private:
    void buildControls();
    QWidget *buildTextPage();
    QWidget *buildImagePage();
    QWidget *buildItemsPage(bool table);

    bool OpenRows(int nuTipologia, const QString &id);
    void ReleaseRows();
    void Open(TCurrentNodeTipologia kind, const QString &title, QWidget *page, QWidget *focus);
    void FillFields(TCurrentNodeTipologia kind);
    bool StartItems(TCurrentNodeTipologia itemKind, const QString &idParent, const QString &idItem);
    bool EditLink(bool inserting, const QString &idNodo, const NewNodePlacement *placement);

    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();
    bool SaveNode();
    bool SaveItems();
    bool SaveLink(TDETTPROD_URL &dialog, bool inserting, const NewNodePlacement *placement);
    void WriteFields(DataSet &row, int r);

    // Item grids.
    QTableWidget *CurrentGrid() const;
    QCheckBox *CurrentItemCheck() const;
    void AddGridRow(const QString &id, bool active, const QString &item, const QString &value);
    void RenumberGrid();
    void GridAdd();
    void GridDelete();
    void GridNextCell();
    void GridClear();
    void ShowRowFlag();
    void SetRowFlag(bool active);

    // Pictures.
    void SetPicture(const StoredPicture &picture);
    void PB_CercaImmagineClick();
    void PB_IncollaImmagineClick();
    void PB_SalvaImmagineClick();

    // Text formats.
    void MergeFormat(const std::function<void(QTextCharFormat &)> &change);
    void SetList(bool numbered);
    void PB_TrasformaElencoClick();

    Session &m_session;
    QString sIdProdotto;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    TCurrentNodeTipologia xTipoNodeProcessing = TCurrentNodeTipologia::cnProdotto;
    int iTipologiaNodo = 0;
    QString sLastId;
    std::optional<NewNodePlacement> m_placement;
    std::optional<EditableResult> DST_Nodo;
    std::optional<EditableResult> DST_Immagine;
    std::optional<EditableResult> DST_Anteprima;
    StoredPicture m_picture;
    bool m_pictureChanged = false;
};

} // namespace qv
