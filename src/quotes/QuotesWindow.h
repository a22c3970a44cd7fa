#pragma once

// The quote list: filters, the list of quotes and the header page that replaces the list
// while a quote's header is created or changed; the life of a quote (activation, blocking,
// revisions, cloning, deletion) and the windows opened on the selected quote.

#include "QuoteChild.h"

#include <QWidget>

#include <DataSet.h>
#include <EditableResult.h>
#include <functional>
#include <optional>

class QFrame;
class QLabel;

namespace qv {

class QuoteCustomerFilterPanel;
class QuoteFilterPanel;
class QuoteInputPage;
class Session;
class TVEKGrid;

class TGESTIONE_PREVENTIVI : public QWidget
{
    Q_OBJECT
public:
    enum class TGENCurrentOp { coGENNone, coGENInsert, coGENModify };
    // What an extraction found of the quote it was asked to show.
    enum class ExtractResult { Failed, Found, NotFound };

    // How a window opened from the list is made and started. The factory returns the new
    // window (named with its form name) or nullptr when it showed nothing; a window without
    // a parent goes into the main window's document area. A kind without a factory has no
    // menu entry.
    using ChildFactory = std::function<QWidget *(Session &, const QuoteChildRequest &)>;
    static void registerChildFactory(QuoteChild kind, ChildFactory factory);
    static void unregisterChildFactory(QuoteChild kind);
    // "DETTAGLI_PREVENTIVO", "LAYOUT_PREVENTIVO", "FOLDER_PREVENTIVO".
    static QString ChildFormName(QuoteChild kind);

    explicit TGESTIONE_PREVENTIVI(Session &session, QWidget *parent = nullptr);
    ~TGESTIONE_PREVENTIVI() override;

    TGENCurrentOp CurrentOp() const { return xTipoOp; }
    DataSet &ListRows() { return DST_GRID_Preventivi; }
    // The expiry rule a new quote starts with.
    bool NewQuoteFixedExpiry() const { return xNuovoPrevDefaultScadFissa; }
    int NewQuoteDays() const { return iNuovoPrevDefaultNuGGScad; }

    QuoteFilterPanel *PAN_Filters = nullptr;
    QuoteCustomerFilterPanel *PAN_Filters_Cliente = nullptr;
    QFrame *PAN_Status = nullptr;
    QLabel *SF_Status = nullptr;
    QFrame *PAN_Grid = nullptr;
    TVEKGrid *DG_Preventivi = nullptr;
    QuoteInputPage *PAN_Input = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PB_EstraiElencoClick();
    void PB_Ok_InputClick();
    void PB_Annulla_InputClick();
    void DG_PreventiviBeforePopUpMenu();
    void DG_PreventiviUserMenuSelect();

    void OpenChild(QuoteChild kind);
    void ChildClosed(const QString &idPreventivo);
    void NuovoPreventivo();
    void ModificaPreventivo();
    void DuplicaPreventivo();
    void EliminaPreventivo();
    void CambiaStato(bool active);
    void CambiaBlocco(bool block);
    void NuovaRevisione();
    void AnnullaRevisione();
    void CopiaIdInClipboard();

    ExtractResult Extract(bool full);
    bool HasRows() const { return DST_GRID_Preventivi.rowCount() > 0; }
    QString CurrentId() const;
    QString CurrentText(const char *field) const;
    bool CurrentFlag(const char *field) const;
    bool OpenHeaderRow(const QString &id);
    bool SaveHeader();
    void SetInputMode(bool input);
    // Re-reads the list selecting sLastId; warns with what when the filters hide it.
    void ReselectOrWarn(const QString &what);

    Session &m_session;
    DataSet DST_GRID_Preventivi;
    std::optional<EditableResult> DST_Preventivo;
    TGENCurrentOp xTipoOp = TGENCurrentOp::coGENNone;
    QString sLastId;
    QString m_inputId; // the quote on the header page
    bool xNuovoPrevDefaultScadFissa = false;
    int iNuovoPrevDefaultNuGGScad = 0;
    bool m_shownOnce = false;
};

} // namespace qv
