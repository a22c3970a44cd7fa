#pragma once

// The web link of a description: its description, its address and its active flag. Built
// with Qt WebEngine, the dialog embeds a browser whose page the address field follows, so
// the operator may find the page instead of typing it; without it, the page is shown in the
// desktop's browser and the address stays typed by hand.

#include <QDialog>

#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QUrl;
class QVBoxLayout;
class QWebEngineView;

namespace qv {

class TVEKLabelEdit;

// Only complete http and https addresses are kept: a link opens in the operator's browser
// and lands in the printed description, where a local file or a script has no place.
bool IsValidWebAddress(const QString &address);
QString InvalidWebAddressMessage();
// The home page opened by "Google".
QString SearchEngineAddress();

// What the wait panel says while the browser loads: the link being opened (by its
// description), the address typed for "Visualizza" (its first 40 characters), the search
// engine; and the message for a page that could not be shown (its first 30 characters).
QString LinkLoadingCaption(const QString &description);
QString AddressLoadingCaption(const QString &address);
QString SearchEngineLoadingCaption();
QString LinkLoadErrorMessage(const QString &address);

struct TSTDAsyncTimerInfo;

class TDETTPROD_URL : public QDialog
{
    Q_OBJECT
public:
    explicit TDETTPROD_URL(QWidget *parent = nullptr);

    ~TDETTPROD_URL() override;

    // Shows the dialog modally: 1 for "Ok", 2 for "Annulla" or closing.
    int Start(const QString &sUrlWeb);
    // All Start does before waiting for the operator: with the browser, the stored page
    // (or the search engine) opens a moment later.
    void Prepare(const QString &sUrlWeb);
    // Whether pages show inside the dialog rather than in the desktop's browser.
    bool HasEmbeddedBrowser() const;

    // Shows an address instead of the browser (the embedded one, or the desktop's); tests
    // put their own here.
    static void SetBrowserOpener(std::function<void(const QUrl &)> opener);

    // How long each asynchronous command of the dialog waits, in ms; tests shorten it.
    std::function<int(const QString &sCommand)> CommandInterval;

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_DescUrlNodo = nullptr;
    QCheckBox *CK_LinkWebNodoAttivo = nullptr;
    TVEKLabelEdit *EF_UrlNodo = nullptr;
    QPushButton *PB_ParteUrl_Naviga = nullptr;
    QPushButton *PB_ParteUrl_Google = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;
#ifdef QV_HAS_WEBENGINE
    QWebEngineView *WEB_ParteUrl = nullptr;
    QFrame *PAN_Wait = nullptr;
    QLabel *SF_Caption = nullptr;
    QPushButton *PB_StopLoading = nullptr;
#endif

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void PB_Ok_InputClick();
    void PB_ParteUrl_NavigaClick();
    void PB_ParteUrl_GoogleClick();
    void navigate(const QUrl &url);
    void postCommand(const QString &sCommand, const QString &sInfo);
    void runCommand(const TSTDAsyncTimerInfo &info);
    bool m_navigationStarted = false;
#ifdef QV_HAS_WEBENGINE
    void buildBrowser(QVBoxLayout *layout);
    void PB_StopLoadingClick();
    void showWait(const QString &caption);
    void centreWaitPanel();
    void browserNavigationStarting();
    void browserLoadFinished(const QUrl &url, bool ok, bool aborted);
    bool m_loading = false;
    bool m_shownOnce = false;
#endif
};

} // namespace qv
