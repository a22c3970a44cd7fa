#include "LinkBrowserPage.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace qv {

bool IsBrowsableAddress(const QUrl &url)
{
    static const QStringList schemes{QStringLiteral("http"),
                                     QStringLiteral("https"),
                                     QStringLiteral("file"),
                                     QStringLiteral("about"),
                                     QStringLiteral("data"),
                                     QStringLiteral("blob")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

QWebEngineProfile *LinkBrowserPage::CreatePrivateProfile(QObject *parent)
{
    // A profile without a storage name is off the record: cookies, cache and history stay in
    // memory and go with the dialog.
    auto *profile = new QWebEngineProfile(parent);
    QObject::connect(profile,
                     &QWebEngineProfile::downloadRequested,
                     profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    return profile;
}

LinkBrowserPage::LinkBrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    QWebEngineSettings *s = settings();
    // A failed page is reported by the dialog; the browser's own error page would only hide
    // the address that failed.
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);

    connect(this,
            &QWebEnginePage::featurePermissionRequested,
            this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
}

bool LinkBrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Anything else (mail, telephone, a program's own scheme) would be handed to another
    // program of the desktop.
    if (!IsBrowsableAddress(url)) {
        emit NavigationRefused(url);
        return false;
    }
    if (isMainFrame && url != QUrl(QStringLiteral("about:blank")))
        emit NavigationStarting(url);
    return true;
}

QWebEnginePage *LinkBrowserPage::createWindow(WebWindowType)
{
    // A link meant for a new window opens here: the dialog has one browser, and a page the
    // operator picks must reach the address field.
    return this;
}

QStringList
LinkBrowserPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &)
{
    return {};
}

} // namespace qv
