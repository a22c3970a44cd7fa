// The web link dialog offscreen. With the embedded browser: the address field follows the
// pages browsed (local pages here, never the network), the wait panel over a page that
// loads, stops or fails, and the texts it shows; a local page never passes as a link. Without
// it: the desktop's browser shows the page.

#include "UiFixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

#include <LinkDialog.h>
#include <VekEdit.h>

#ifdef QV_HAS_WEBENGINE
#include <QTcpServer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <LinkBrowserPage.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#endif

using namespace qv;
using namespace qv::test;

namespace {

// A page can take long to come up on a loaded machine: the browser starts its own process.
constexpr int kLoadTimeoutMs = 60000;

// The dialog's opener for the length of a test.
class OpenedAddresses
{
public:
    OpenedAddresses()
    {
        TDETTPROD_URL::SetBrowserOpener([this](const QUrl &url) { urls << url; });
    }
    ~OpenedAddresses() { TDETTPROD_URL::SetBrowserOpener(nullptr); }
    QList<QUrl> urls;
};

// Whether the widget was shown or hidden, in order.
class VisibilityLog : public QObject
{
public:
    explicit VisibilityLog(QWidget *watched) { watched->installEventFilter(this); }
    QList<bool> states;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            states << true;
        else if (event->type() == QEvent::Hide)
            states << false;
        return false;
    }
};

void shortenCommands(TDETTPROD_URL &dialog)
{
    dialog.CommandInterval = [](const QString &) {
        return 20;
    };
}

} // namespace

class TestLinkDialog : public QObject
{
    Q_OBJECT
private slots:
    void followsBrowsedPages();
    void waitTexts();
    void stopLoading();
    void failingAddresses();
    void onlyShowsPages();
    void desktopBrowserWithoutEmbeddedOne();
};

// Browsing from a local page to the one it links fills the field each time, with the wait
// panel shown while each page loads; an address too long to store empties the field, and a
// local page is never accepted as the link. The dialog takes most of the screen on first
// showing and keeps the wait panel centred.
void TestLinkDialog::followsBrowsedPages()
{
#ifndef QV_HAS_WEBENGINE
    QSKIP("built without the embedded browser (QV_WITH_WEBENGINE)");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto write = [&](const char *name, const QByteArray &html) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    write("primo.html", "<html><body><a id=next href=\"secondo.html\">avanti</a></body></html>");
    write("secondo.html", "<html><body>Scheda tecnica</body></html>");
    const QUrl first = QUrl::fromLocalFile(dir.filePath("primo.html"));
    const QUrl second = QUrl::fromLocalFile(dir.filePath("secondo.html"));

    MessageRecorder messages;
    TDETTPROD_URL dialog;
    shortenCommands(dialog);
    auto *field = FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo");
    auto *wait = FindChild<QFrame>(&dialog, "PAN_Wait");
    auto *view = FindChild<QWebEngineView>(&dialog, "WEB_ParteUrl");
    VisibilityLog waitLog(wait);
    dialog.show();

    const QRect area = dialog.screen()->availableGeometry();
    QCOMPARE(dialog.size(), QSize(qRound(area.width() * 0.8), qRound(area.height() * 0.95)));
    QVERIFY(wait->isHidden());

    view->load(first);
    QTRY_COMPARE_WITH_TIMEOUT(field->Text(), first.toString(), kLoadTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(waitLog.states, (QList<bool>{true, false}), kLoadTimeoutMs);

    view->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(field->Text(), second.toString(), kLoadTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(
        waitLog.states, (QList<bool>{true, false, true, false}), kLoadTimeoutMs);

    FindChild<TVEKLabelEdit>(&dialog, "EF_DescUrlNodo")->SetText(QStringLiteral("Scheda"));
    FindChild<QPushButton>(&dialog, "PB_Ok_Input")->click();
    QCOMPARE(messages.texts(), QStringList{InvalidWebAddressMessage()});
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(field->Text(), second.toString());

    QUrl tooLong = second;
    tooLong.setQuery(QStringLiteral("q=") + QString(200, QLatin1Char('a')));
    view->load(tooLong);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), tooLong, kLoadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(field->Text().isEmpty(), kLoadTimeoutMs);

    wait->show();
    dialog.resize(dialog.minimumSize() + QSize(37, 23));
    QVERIFY((wait->geometry().center() - dialog.rect().center()).manhattanLength() <= 2);
#endif
}

// What the wait panel says for the stored link, the typed address (cut after 40 characters)
// and the search engine, which a new link opens on.
void TestLinkDialog::waitTexts()
{
#ifndef QV_HAS_WEBENGINE
    QSKIP("built without the embedded browser (QV_WITH_WEBENGINE)");
#else
    OpenedAddresses opened;
    TDETTPROD_URL dialog;
    shortenCommands(dialog);
    auto *caption = FindChild<QLabel>(&dialog, "SF_Caption");
    auto *field = FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo");
    QCOMPARE(caption->text(), QStringLiteral("Caricamento in corso..."));

    const QString forty = QStringLiteral("https://example.com/") + QString(20, QLatin1Char('x'));
    QCOMPARE(forty.size(), 40);
    const struct
    {
        QString address;
        QString caption;
    } typed[] = {
        {forty, "Caricamento\n\n\"" + forty + "\"\n\nin corso..."},
        {forty + "y", "Caricamento\n\n\"" + forty + "...\"\n\nin corso..."},
    };
    for (const auto &row : typed) {
        field->SetText(row.address);
        FindChild<QPushButton>(&dialog, "PB_ParteUrl_Naviga")->click();
        QCOMPARE(caption->text(), row.caption);
        QCOMPARE(opened.urls.takeLast(), QUrl(row.address));
    }

    field->SetText(QString());
    FindChild<TVEKLabelEdit>(&dialog, "EF_DescUrlNodo")->SetText(QStringLiteral("Catalogo"));
    dialog.Prepare(QStringLiteral("https://example.com/catalogo"));
    QTRY_COMPARE(opened.urls, QList<QUrl>{QUrl("https://example.com/catalogo")});
    QCOMPARE(caption->text(), QStringLiteral("Caricamento \n\n\"Catalogo\"\n\nin corso..."));
    QCOMPARE(field->Text(), QStringLiteral("https://example.com/catalogo"));

    TDETTPROD_URL fresh;
    shortenCommands(fresh);
    // Shown again after a failed save, the dialog keeps the page the operator was on.
    dialog.Prepare(QStringLiteral("https://example.com/catalogo"));
    fresh.Prepare(QString());
    QTRY_COMPARE(opened.urls,
                 (QList<QUrl>{QUrl("https://example.com/catalogo"), QUrl(SearchEngineAddress())}));
    QCOMPARE(FindChild<QLabel>(&fresh, "SF_Caption")->text(),
             QStringLiteral("Caricamento \"Google\" in corso..."));
#endif
}

// "Interrompi caricamento" over a page that never answers: the panel goes, the browser is
// left blank, and nothing is reported as failed.
void TestLinkDialog::stopLoading()
{
#ifndef QV_HAS_WEBENGINE
    QSKIP("built without the embedded browser (QV_WITH_WEBENGINE)");
#else
    QTcpServer silent; // takes the connection and never answers
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    QFile page(dir.filePath("pagina.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body>pronta</body></html>");
    page.close();

    MessageRecorder messages;
    TDETTPROD_URL dialog;
    shortenCommands(dialog);
    auto *wait = FindChild<QFrame>(&dialog, "PAN_Wait");
    auto *view = FindChild<QWebEngineView>(&dialog, "WEB_ParteUrl");
    dialog.show();

    FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo")
        ->SetText(QStringLiteral("http://127.0.0.1:%1/lenta").arg(silent.serverPort()));
    FindChild<QPushButton>(&dialog, "PB_ParteUrl_Naviga")->click();
    QTRY_VERIFY_WITH_TIMEOUT(wait->isVisible(), kLoadTimeoutMs);
    FindChild<QPushButton>(&dialog, "PB_StopLoading")->click();
    QVERIFY(wait->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), QUrl("about:blank"), kLoadTimeoutMs);

    // A page loaded afterwards comes through whole; a failure of the stopped one would have
    // been reported before it.
    const QUrl ready = QUrl::fromLocalFile(page.fileName());
    view->load(ready);
    QTRY_COMPARE_WITH_TIMEOUT(
        FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo")->Text(), ready.toString(), kLoadTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(wait->isHidden(), kLoadTimeoutMs);
    QCOMPARE(messages.texts(), QStringList());
#endif
}

// A stored address that cannot be reached is reported, cut after 30 characters, the panel
// goes and the dialog stays; one of another kind is reported without being opened.
void TestLinkDialog::failingAddresses()
{
#ifndef QV_HAS_WEBENGINE
    QSKIP("built without the embedded browser (QV_WITH_WEBENGINE)");
#else
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/scheda-tecnica").arg(closed.serverPort());
    closed.close();

    MessageRecorder messages;
    TDETTPROD_URL dialog;
    shortenCommands(dialog);
    auto *wait = FindChild<QFrame>(&dialog, "PAN_Wait");
    VisibilityLog waitLog(wait);
    dialog.show();
    FindChild<TVEKLabelEdit>(&dialog, "EF_DescUrlNodo")->SetText(QStringLiteral("Scheda"));
    dialog.Prepare(unreachable);
    QTRY_COMPARE_WITH_TIMEOUT(
        messages.texts(),
        QStringList{"Errore visualizzazione link web:\n\n" + unreachable.left(30) + "..."},
        kLoadTimeoutMs);
    QCOMPARE(waitLog.states, (QList<bool>{true, false}));
    QCOMPARE(FindChild<QLabel>(&dialog, "SF_Caption")->text(),
             QStringLiteral("Caricamento \n\n\"Scheda\"\n\nin corso..."));
    QCOMPARE(FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo")->Text(), unreachable);
    QVERIFY(dialog.isVisible());

    messages.clear();
    TDETTPROD_URL local;
    shortenCommands(local);
    local.Prepare(QStringLiteral("file:///etc/hostname"));
    QTRY_COMPARE(messages.texts(),
                 QStringList{LinkLoadErrorMessage(QStringLiteral("file:///etc/hostname"))});
    QVERIFY(FindChild<QWebEngineView>(&local, "WEB_ParteUrl")->url().isEmpty());
#endif
}

// A page cannot make the program do more than show it: a download is cancelled and saves
// nothing, and a link of another kind reaches no program of the desktop.
void TestLinkDialog::onlyShowsPages()
{
#ifndef QV_HAS_WEBENGINE
    QSKIP("built without the embedded browser (QV_WITH_WEBENGINE)");
#else
    for (const char *shown :
         {"https://example.com/a", "http://example.com", "about:blank", "file:///tmp/pagina.html"})
        QVERIFY2(IsBrowsableAddress(QUrl(shown)), shown);
    for (const char *refused : {"mailto:vendite@example.com",
                                "tel:+39021234",
                                "javascript:alert(1)",
                                "ssh://example.com",
                                "quovanta:apri",
                                ""})
        QVERIFY2(!IsBrowsableAddress(QUrl(refused)), refused);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile page(dir.filePath("pagina.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body style=\"margin:0\"><a id=mail href=\"mailto:vendite@example.com\" "
               "style=\"display:block;height:200px\">posta</a>"
               "<a id=file download=\"listino.txt\" href=\"data:text/plain,riservato\">"
               "listino</a></body></html>");
    page.close();

    struct DesktopHandler : QObject
    {
        QList<QUrl> urls;
        Q_INVOKABLE void open(const QUrl &url) { urls << url; }
    } desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &desktop, "open");
    auto unregister =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });

    MessageRecorder messages;
    TDETTPROD_URL dialog;
    shortenCommands(dialog);
    auto *view = FindChild<QWebEngineView>(&dialog, "WEB_ParteUrl");
    const QString downloads = dir.filePath("scaricati");
    view->page()->profile()->setDownloadPath(downloads);
    QList<QWebEngineDownloadRequest::DownloadState> downloadStates;
    connect(view->page()->profile(),
            &QWebEngineProfile::downloadRequested,
            &dialog,
            [&](QWebEngineDownloadRequest *d) { downloadStates << d->state(); });
    dialog.show();
    const QUrl local = QUrl::fromLocalFile(page.fileName());
    view->load(local);
    QTRY_COMPARE_WITH_TIMEOUT(
        FindChild<TVEKLabelEdit>(&dialog, "EF_UrlNodo")->Text(), local.toString(), kLoadTimeoutMs);

    view->page()->runJavaScript(QStringLiteral("document.getElementById('file').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(
        downloadStates, QList{QWebEngineDownloadRequest::DownloadCancelled}, kLoadTimeoutMs);
    // Chromium hands a link to the desktop only when a person clicked it.
    QList<QUrl> refused;
    connect(qobject_cast<LinkBrowserPage *>(view->page()),
            &LinkBrowserPage::NavigationRefused,
            &dialog,
            [&](const QUrl &url) { refused << url; });
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(40, 40));
    QTRY_COMPARE_WITH_TIMEOUT(refused, QList{QUrl("mailto:vendite@example.com")}, kLoadTimeoutMs);
    QCOMPARE(desktop.urls, QList<QUrl>());
    QVERIFY(!QDir(downloads).exists() || QDir(downloads).isEmpty());
    QCOMPARE(messages.texts(), QStringList());
#endif
}

// Without the embedded browser "Visualizza" and "Google" hand the page to the desktop's
// browser, and opening the dialog opens nothing. A build with the browser does without it
// when run as root with the browser's sandbox on, which would end the program.
void TestLinkDialog::desktopBrowserWithoutEmbeddedOne()
{
#ifdef QV_HAS_WEBENGINE
#ifdef Q_OS_UNIX
    if (::geteuid() != 0)
        QSKIP("built with the embedded browser, which starts for this user");
#endif
    const QByteArray sandboxOff = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto restore = qScopeGuard([&] {
        if (!sandboxOff.isNull())
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandboxOff);
        if (!flags.isNull())
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    });
#endif
    OpenedAddresses opened;
    TDETTPROD_URL dialog;
    QVERIFY(!dialog.HasEmbeddedBrowser());
    QVERIFY(!dialog.findChild<QWidget *>("WEB_ParteUrl"));
    dialog.CommandInterval = [](const QString &) {
        return 0;
    };
    dialog.Prepare(QStringLiteral("https://example.com/a"));
    dialog.show();
    FindChild<QPushButton>(&dialog, "PB_ParteUrl_Naviga")->click();
    FindChild<QPushButton>(&dialog, "PB_ParteUrl_Google")->click();
    QCoreApplication::processEvents();
    QCOMPARE(opened.urls,
             (QList<QUrl>{QUrl("https://example.com/a"), QUrl(SearchEngineAddress())}));
}

QTEST_MAIN(TestLinkDialog)
#include "tst_linkdialog.moc"
