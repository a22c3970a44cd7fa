#pragma once

// The description tree of one product: sheets and paragraphs with what they hold, drawn
// from the rows the database returns and restructured only through the description
// procedures, each of which answers with the whole refreshed tree. The right-hand panel
// edits one node; the left-hand panel shows the product's printable description.

#include "DescriptionNode.h"
#include "DescriptionRules.h"

#include <QWidget>

#include <DataSet.h>
#include <functional>
#include <memory>

class QCheckBox;
class QFrame;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class GridPopup;
class NodeEditPanel;
class ProcCall;
class Session;

class TDETTAGLI_PRODOTTO : public QWidget
{
    Q_OBJECT
public:
    // Builds the product preview shown beside the tree (nullptr when there is none to show).
    using PreviewBuilder = std::function<QWidget *(
        Session &, const QString &idProdotto, bool images, bool icons, QWidget *parent)>;
    static void SetPreviewBuilder(PreviewBuilder builder);

    explicit TDETTAGLI_PRODOTTO(Session &session, QWidget *parent = nullptr);
    ~TDETTAGLI_PRODOTTO() override;

    // Loads and draws the product's description with the first node selected.
    void Start(const QString &idProdotto,
               const QString &codProdotto,
               const QString &descProdotto,
               bool attivo);

    const DescriptionTree &Tree() const { return m_tree; }
    const DataSet &TreeRows() const { return DST_Tree; }
    bool Changes() const { return bChanges; }
    bool Moving() const { return oMovingDettProd != nullptr; }
    // The selected node's id ("" when the tree is empty).
    QString SelectedId() const;
    // Selects a node as a click would; false when it is not drawn.
    bool SelectNode(const QString &idNodo);
    // The drawn item of a node, or nullptr.
    QTreeWidgetItem *ItemOf(const QString &idNodo) const;

    // Turns one text into one bulleted text per non-blank line (a text not saved yet: new
    // texts at the end of its sub-paragraph). Used by the text editor.
    bool SplitBulletedText(const QString &idText,
                           const QString &idSubParagraph,
                           int order,
                           const QStringList &lines);

    QFrame *PAN_Preview = nullptr;
    QFrame *PAN_PreviewView = nullptr;
    QSplitter *SPL_Dettagli = nullptr;
    QTreeWidget *TV_Dettagli = nullptr;
    GridPopup *TV_DettagliContextPopup = nullptr;
    NodeEditPanel *PAN_Edit = nullptr;
    QFrame *PAN_Status = nullptr;
    QPushButton *PB_MostraTutto = nullptr;
    QPushButton *PB_ChiudiSchede = nullptr;
    QPushButton *PB_ChiudiParagrafi = nullptr;
    QPushButton *PB_ChiudiSottoparagrafi = nullptr;
    QCheckBox *CK_PreviewShowIcons = nullptr;
    QCheckBox *CK_PreviewShowImages = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool PrepareRecordsets(const ProcCall &call, bool *errorShown = nullptr);
    void DrawTree();
    void Reload();
    void RefreshPreview();

    void TV_DettagliContextPopupRequested(const QPoint &pos);
    void TV_DettagliDblClick(QTreeWidgetItem *item);
    void MenuEntryChosen(NodeMenuEntry entry);
    bool KeyboardMove(bool up);

    void CreateNode(NodeMenuEntry entry);
    void EditNode();
    void StartMove();
    void EndMove(NodeMenuEntry entry);
    void CancelMove();
    void ToggleState();
    void DeleteNode();
    void MergeSubParagraph();
    void MarkForCopy();
    // Runs a structural statement and draws its answer; on any failure draws what the
    // database holds.
    bool RunStructural(const ProcCall &call, const QString &failure, const QString &code);

    // Items and changes also lock the status bar; a new node leaves it to the operator.
    void OpenEditPanel(bool lockStatusBar);
    void CloseEditPanel();
    void EditSaved(const QString &idNodo);
    void EditCancelled();
    void CollapseKind(TCurrentNodeTipologia kind);
    void PreviewOptionClicked(bool reload);

    bool ShowImages() const;
    int CurrentIndex() const; // the node the menu was opened on, or -1
    const TQVTDettProd *Current() const;

    Session &m_session;
    QString sIdProdotto;
    QString sCodProdotto;
    QString sDescProdotto;
    bool bProdottoAttivo = true;
    bool bFromPreventivi = false;
    QString oCurrentDettProd; // id of the node under the menu
    std::unique_ptr<TQVTDettProd> oMovingDettProd;
    QString sLastId;
    bool bChanges = false;
    bool bTreeKeys = false;
    bool m_editing = false;
    bool m_shownOnce = false;
    DataSet DST_Tree;
    DataSet DST_Preview;
    QStringList m_parkedCollapsed;
    DescriptionTree m_tree;
    QWidget *m_previewWidget = nullptr;
    QList<QIcon> m_pictures;
};

} // namespace qv
