#pragma once

// A quote line's own copy of its product's description: which parts of the product the
// quote prints, the description and quantity of each sub-paragraph and the values of the
// sheet items, all for this line only; the product itself stays as it is. Beside the tree,
// when asked for, the line's sheet as it will print.

#include "QuoteLineDetailCalls.h"

#include <QWidget>

#include <DataSet.h>
#include <DescriptionNode.h>
#include <DescriptionRules.h>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv {

class GridPopup;
class LinePartPanel;
class LineSheetValuesPage;
class ProcCall;
class Session;
class TVEKViewReport;

class TDETTAGLI_PREVDET : public QWidget
{
    Q_OBJECT
public:
    explicit TDETTAGLI_PREVDET(Session &session, QWidget *parent = nullptr);
    ~TDETTAGLI_PREVDET() override;

    // Line id, its price list id, product code and description, printed flag of the line;
    // readOnly for a line of a blocked quote, which is only shown.
    void Start(const QString &sIdDetLista,
               const QString &sidProdListinoLista,
               const QString &sCodProdottoLista,
               const QString &sDescProdottoLista,
               bool bAttivo,
               bool readOnly = false);

    const DescriptionTree &Tree() const { return m_tree; }
    const DataSet &TreeRows() const { return m_sets.treeRows; }
    bool Changes() const { return bChanges; }
    bool ReadOnly() const { return m_readOnly; }
    int PageCount() const { return iRptPageTo; }
    int ShownPage() const { return m_page; }
    // The selected node's id ("" when the tree is empty).
    QString SelectedId() const;
    QTreeWidgetItem *ItemOf(const QString &idNodo) const;

    QFrame *PAN_Status = nullptr;
    QPushButton *PB_Tree_MostraTutto = nullptr;
    QPushButton *PB_Tree_ChiudiSchede = nullptr;
    QPushButton *PB_Tree_ChiudiComponenti = nullptr;
    QPushButton *PB_Tree_ChiudiParti = nullptr;
    QCheckBox *CK_PreviewProd = nullptr;
    QCheckBox *CK_PreviewShowIcons = nullptr;
    QSplitter *SPL_Dettagli = nullptr;
    QTreeWidget *TV_Dettagli = nullptr;
    GridPopup *TV_DettagliContextPopup = nullptr;
    QFrame *PAN_Preview = nullptr;
    QFrame *PAN_PreviewView = nullptr;
    QFrame *PAN_PageBar = nullptr;
    QPushButton *PB_GoFirst = nullptr;
    QPushButton *PB_GoPrev = nullptr;
    QPushButton *PB_GoNext = nullptr;
    QPushButton *PB_GoLast = nullptr;
    QLabel *SF_NuPages = nullptr;
    QComboBox *CB_Zoom = nullptr;
    TVEKViewReport *VR_Preview = nullptr;
    LineSheetValuesPage *PAN_DatiScheda = nullptr;
    LinePartPanel *PAN_Input_Parte = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs a statement answering with the five sets and keeps them; on failure shows the
    // context with its code and the database's text.
    bool PrepareRecordsets(const ProcCall &call, const QString &context, const QString &code);
    void DrawTree(const QString &select);
    void ReadAndDraw(const QString &select);

    void TV_DettagliContextPopupRequested(const QPoint &pos);
    void TV_DettagliDblClick(QTreeWidgetItem *item);
    void MenuEntryChosen(NodeMenuEntry entry);
    const TQVTDettProd *Current() const;

    void ToggleState();
    void OpenPartPanel();
    void PartPanelOk();
    void OpenSheetPage();
    void SheetPageOk();
    void CopyIdToClipboard();
    // The sheet page or the quantity panel over the window, the rest disabled.
    void ShowOverlay(QWidget *panel, bool on);
    void PlaceOverlay(QWidget *panel);

    void CK_PreviewProdChanged();
    void CK_PreviewShowIconsClicked();
    void QueuePreview();
    void BuildPreview();
    void RefreshPreview();
    void DiscardPreview();
    void SaveSettings();
    void ShowPageText();
    void GoToPage(int page);

    Session &m_session;
    QString sIdPreventivoDet;
    QString sidProdListino;
    QString sCodProdotto;
    QString sDescProdotto;
    bool bProdottoAttivo = true;
    bool m_readOnly = false;
    QString oCurrentDettProd; // id of the node under the menu
    QString sLastId;
    QString sIdCurrentScheda;
    QString m_idParte; // the sub-paragraph in the quantity panel
    bool bChanges = false;
    int iRptPageTo = 0;
    int m_page = 0;
    bool m_previewQueued = false;
    bool m_shownOnce = false;
    LineDetailSets m_sets;
    DescriptionTree m_tree;
    QList<QIcon> m_pictures;
    QWidget *m_content = nullptr; // splitter and status bar, disabled under a panel
};

} // namespace qv
