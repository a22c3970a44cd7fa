#pragma once

// The page of the link dialog's browser. It only shows pages: it opens no other program for
// an unknown kind of address, saves no download, hands no file of the operator's to a page,
// grants no device or notification, and keeps nothing on disk once the dialog is gone.

#include <QWebEnginePage>

class QWebEngineProfile;

namespace qv {

// The kinds of address the browser may load: web pages, the local pages a saved page may
// consist of, and the browser's own empty page.
bool IsBrowsableAddress(const QUrl &url);

class LinkBrowserPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // profile must outlive the page.
    LinkBrowserPage(QWebEngineProfile *profile, QObject *parent);

    // A private profile kept in memory only, refusing every download.
    static QWebEngineProfile *CreatePrivateProfile(QObject *parent);

signals:
    // The main frame is about to load url (never "about:blank").
    void NavigationStarting(const QUrl &url);
    // A page tried to open an address of a kind the browser does not show.
    void NavigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode,
                            const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
};

} // namespace qv
