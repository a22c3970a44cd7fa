/*
 * The link dialog of a description node takes a description, a web address and an active flag, and
 * accepts them only once the address passes IsValidWebAddress. Where an embedded browser can
 * start, it shows the address in a private browser, and the address field follows whatever page
 * the operator lands on. The first load, the end of each load and load errors are handled through
 * posted commands: postCommand queues a name with its info, and runCommand acts on it later. Start
 * calls Prepare and then exec. navigate tries a registered opener first, then the embedded
 * browser, then the desktop.
 */
#include "LinkDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <AsyncCommand.h>
#include <DebugLog.h>
#include <Messages.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

#ifdef QV_HAS_WEBENGINE
#include "LinkBrowserPage.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#endif

namespace qv {

namespace {

// A single opener is shared by every dialog and held in a function-local static. While it is
// empty, navigate falls through to the embedded browser or the desktop.
std::function<void(const QUrl &)> &browserOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

// These are the command names that runCommand dispatches on; postCommand carries each one together
// with its sInfo text.
const QString kStartNavigate = QStringLiteral("STARTNAVIGATE");
const QString kEndNavigateOk = QStringLiteral("ENDNAVIGATE_OK");
const QString kEndNavigateErr = QStringLiteral("ENDNAVIGATE_ERR");
const QString kBlankPage = QStringLiteral("about:blank");

// A text longer than length keeps its first length characters plus "...". For example, a
// 45-character address with length 40 becomes 43 characters. A text of exactly length characters
// is kept whole.
QString cut(const QString &text, int length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

#ifdef QV_HAS_WEBENGINE
// Chromium refuses to start as root with its sandbox on, and takes the whole program down
// with it: there the dialog does without its browser, unless the sandbox was turned off on
// purpose.
bool embeddedBrowserCanStart()
{
#ifdef Q_OS_UNIX
    // A user who is not root, or who has disabled the sandbox through that variable, can start the
    // browser. Root needs --no-sandbox, found anywhere inside the flags variable or as a whole
    // program argument.
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        return true;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(noSandbox) ||
           QCoreApplication::arguments().contains(noSandbox);
#else
    return true;
#endif
}
#endif

} // namespace

QString LinkLoadingCaption(const QString &description)
{
    return QStringLiteral("Caricamento \n\n\"") + description + QStringLiteral("\"\n\nin corso...");
}

QString AddressLoadingCaption(const QString &address)
{
    // Only the first 40 characters of the address are shown, so a long address cannot stretch the
    // wait panel.
    return QStringLiteral("Caricamento\n\n\"") + cut(address, 40) +
           QStringLiteral("\"\n\nin corso...");
}

QString SearchEngineLoadingCaption()
{
    return QStringLiteral("Caricamento \"Google\" in corso...");
}

QString LinkLoadErrorMessage(const QString &address)
{
    return QStringLiteral("Errore visualizzazione link web:\n\n") + cut(address, 30);
}

bool IsValidWebAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
    // 200 is the same limit the constructor gives each edit field, so an accepted address always
    // fits the field.
    if (trimmed.isEmpty() || trimmed.size() > 200)
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = url.host();
    return !host.isEmpty() && !host.startsWith(QLatin1Char('.')) &&
           !host.endsWith(QLatin1String(".."));
}

QString InvalidWebAddressMessage()
{
    return QStringLiteral("Il link web deve essere un indirizzo completo che inizia con "
                          "http:// o https:// (es. https://www.esempio.it).");
}

QString SearchEngineAddress()
{
    return QStringLiteral("https://www.google.com/");
}

void TDETTPROD_URL::SetBrowserOpener(std::function<void(const QUrl &)> opener)
{
    browserOpener() = std::move(opener);
}

TDETTPROD_URL::TDETTPROD_URL(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DETTPROD_URL"));
    setWindowTitle(QStringLiteral("DETTPROD_URL"));
    setMinimumSize(560, 260);
    // postCommand asks this for the delay of each command it queues.
    CommandInterval = [](const QString &command) {
        return AsyncCommandInterval(command);
    };

    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    PAN_Desc_TipoOperazione->setStyleSheet(QStringLiteral(
        "color: white; background-color: #376EA1; padding: 4px; font-weight: bold;"));
    auto edit = [this](const char *name, const char *caption) {
        auto *e = NamedControl<TVEKLabelEdit>(QString::fromLatin1(name), this);
        e->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
        e->SetCaptionString(QString::fromUtf8(caption));
        // Both fields share the 200-character limit that IsValidWebAddress applies to addresses.
        e->Edit()->SetMaxLength(200);
        e->Edit()->SetAllowNothing(true);
        return e;
    };
    EF_DescUrlNodo = edit("EF_DescUrlNodo", "Descrizione");
    EF_UrlNodo = edit("EF_UrlNodo", "Link web");
    CK_LinkWebNodoAttivo = NamedControl<QCheckBox>(
        QStringLiteral("CK_LinkWebNodoAttivo"), QStringLiteral("Link web attivo"), this);
    auto button = [this](const char *name, const char *caption) {
        return NamedControl<QPushButton>(
            QString::fromLatin1(name), QString::fromUtf8(caption), this);
    };
    PB_ParteUrl_Naviga = button("PB_ParteUrl_Naviga", "Visualizza");
    PB_ParteUrl_Google = button("PB_ParteUrl_Google", "Google");
    PB_Ok_Input = button("PB_Ok_Input", "Ok");
    PB_Annulla_Input = button("PB_Annulla_Input", "Annulla");
    // Making Ok the default means Enter in a field confirms through the same checks as a click.
    PB_Ok_Input->setDefault(true);
    PB_Ok_Input->setAutoDefault(true);

    auto *address = new QHBoxLayout;
    address->addWidget(EF_UrlNodo, 1);
    address->addWidget(PB_ParteUrl_Naviga, 0, Qt::AlignBottom);
    address->addWidget(PB_ParteUrl_Google, 0, Qt::AlignBottom);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_Ok_Input);
    buttons->addWidget(PB_Annulla_Input);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PAN_Desc_TipoOperazione);
    layout->addWidget(EF_DescUrlNodo);
    layout->addWidget(CK_LinkWebNodoAttivo);
    layout->addLayout(address);
#ifdef QV_HAS_WEBENGINE
    // Without a browser, a stretch takes its place so the buttons stay at the bottom.
    if (embeddedBrowserCanStart())
        buildBrowser(layout);
    else
        layout->addStretch();
#else
    layout->addStretch();
#endif
    layout->addLayout(buttons);

    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    // Annulla ends the dialog with 2, while PB_Ok_InputClick ends it with 1.
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { done(2); });
    connect(PB_ParteUrl_Naviga, &QPushButton::clicked, this, [this] { PB_ParteUrl_NavigaClick(); });
    connect(PB_ParteUrl_Google, &QPushButton::clicked, this, [this] { PB_ParteUrl_GoogleClick(); });
    connect(CK_LinkWebNodoAttivo, &QCheckBox::clicked, this, [this] {
        // After the flag is toggled, focus returns to the description field.
        FocusControl(EF_DescUrlNodo->Edit());
    });
}

TDETTPROD_URL::~TDETTPROD_URL()
{
#ifdef QV_HAS_WEBENGINE
    // The page goes before its profile, which is the dialog's too.
    delete WEB_ParteUrl;
#endif
}

int TDETTPROD_URL::Start(const QString &sUrlWeb)
{
    Prepare(sUrlWeb);
    const int result = exec();
    // Closing the window counts as "Annulla".
    return result == 1 ? 1 : 2;
}

void TDETTPROD_URL::Prepare(const QString &sUrlWeb)
{
    // The field is filled only while it is empty, so an address typed or followed before a failed
    // save survives the next Start.
    if (EF_UrlNodo->Text().isEmpty())
        EF_UrlNodo->SetText(sUrlWeb);
    FocusControl(EF_DescUrlNodo->Edit());
    // The dialog comes back after a failed save: the page the operator found stays.
    if (HasEmbeddedBrowser() && !m_navigationStarted) {
        m_navigationStarted = true;
        // The first load is not run here: runCommand handles it after the delay CommandInterval
        // gives for STARTNAVIGATE. m_navigationStarted limits this to once per dialog.
        postCommand(kStartNavigate, sUrlWeb);
    }
}

bool TDETTPROD_URL::HasEmbeddedBrowser() const
{
#ifdef QV_HAS_WEBENGINE
    return WEB_ParteUrl != nullptr;
#else
    return false;
#endif
}

void TDETTPROD_URL::PB_Ok_InputClick()
{
    // The checks run in order: description present, address present, address valid. The first
    // failure shows its message, focuses its field and leaves the dialog open.
    if (EF_DescUrlNodo->Text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("La descrizione del link web è obbligatoria."));
        FocusControl(EF_DescUrlNodo->Edit());
        return;
    }
    if (EF_UrlNodo->Text().trimmed().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Il link web è obbligatorio."));
        FocusControl(EF_UrlNodo->Edit());
        return;
    }
    if (!IsValidWebAddress(EF_UrlNodo->Text())) {
        ShowErrorMessage(InvalidWebAddressMessage());
        FocusControl(EF_UrlNodo->Edit());
        return;
    }
    // The address is trimmed before the dialog ends, so the caller reads it without surrounding
    // spaces.
    EF_UrlNodo->SetText(EF_UrlNodo->Text().trimmed());
    done(1);
}

void TDETTPROD_URL::PB_ParteUrl_NavigaClick()
{
    if (!IsValidWebAddress(EF_UrlNodo->Text())) {
        ShowErrorMessage(InvalidWebAddressMessage());
        FocusControl(EF_UrlNodo->Edit());
        return;
    }
    const QString address = EF_UrlNodo->Text().trimmed();
#ifdef QV_HAS_WEBENGINE
    // showWait only sets the caption and centres the panel. The panel becomes visible when the
    // page emits NavigationStarting.
    showWait(AddressLoadingCaption(address));
#endif
    navigate(QUrl(address));
}

void TDETTPROD_URL::PB_ParteUrl_GoogleClick()
{
#ifdef QV_HAS_WEBENGINE
    showWait(SearchEngineLoadingCaption());
#endif
    navigate(QUrl(SearchEngineAddress()));
}

void TDETTPROD_URL::navigate(const QUrl &url)
{
    // A registered opener takes precedence even over the embedded browser.
    if (browserOpener()) {
        browserOpener()(url);
        return;
    }
#ifdef QV_HAS_WEBENGINE
    if (WEB_ParteUrl) {
        WEB_ParteUrl->load(url);
        return;
    }
#endif
    QDesktopServices::openUrl(url);
}

void TDETTPROD_URL::postCommand(const QString &sCommand, const QString &sInfo)
{
    TSTDAsyncTimerInfo info;
    info.sCommand = sCommand;
    info.sInfo = sInfo;
    // The callback runs runCommand with the same info once the interval CommandInterval chose for
    // this command has passed.
    PostAsyncCommand(
        this,
        info,
        [this](const TSTDAsyncTimerInfo &i) { runCommand(i); },
        CommandInterval(sCommand));
}

void TDETTPROD_URL::runCommand(const TSTDAsyncTimerInfo &info)
{
#ifdef QV_HAS_WEBENGINE
    if (info.sCommand == kStartNavigate) {
        const QString address = info.sInfo.trimmed();
        // An empty stored address opens the search engine. An invalid one is reported as a failed
        // load and never reaches the browser. Any other address loads, with the node's description
        // as the caption.
        if (address.isEmpty()) {
            PB_ParteUrl_GoogleClick();
        } else if (!IsValidWebAddress(address)) {
            // A stored address the browser must not open is reported as one it cannot show.
            postCommand(kEndNavigateErr, address);
        } else {
            showWait(LinkLoadingCaption(EF_DescUrlNodo->Text()));
            navigate(QUrl(address));
        }
    } else if (info.sCommand == kEndNavigateOk) {
        // A page the operator opened meanwhile keeps its wait panel until it has loaded.
        if (!m_loading)
            PAN_Wait->hide();
    } else if (info.sCommand == kEndNavigateErr) {
        // Load errors arrive here by a posted command, so the message box is not opened from
        // inside the browser's loading signal.
        ShowErrorMessage(LinkLoadErrorMessage(info.sInfo));
    }
#else
    Q_UNUSED(info);
#endif
}

void TDETTPROD_URL::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
#ifdef QV_HAS_WEBENGINE
    // Sizing happens only on the first show, and only when the browser was built.
    if (m_shownOnce || !WEB_ParteUrl)
        return;
    m_shownOnce = true;
    // The browser wants room: most of the screen, never less than the designed size and
    // never taller than the work area.
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // For example, with an available area of 1920x1040 and the 640x480 minimum set by
    // buildBrowser, designed stays 640x480. wanted becomes 1536x988, and the dialog is resized to
    // that and centred. On a 600x400 area, designed shrinks to 600x400, and wanted (480x380) is
    // expanded up to it.
    const QSize designed = minimumSize().boundedTo(area.size());
    setMinimumSize(designed);
    const QSize wanted(qRound(area.width() * 0.80), qRound(area.height() * 0.95));
    resize(wanted.expandedTo(designed).boundedTo(area.size()));
    move(area.center() - rect().center());
    FocusControl(EF_DescUrlNodo->Edit());
#endif
}

void TDETTPROD_URL::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
#ifdef QV_HAS_WEBENGINE
    // Keeps the floating wait panel centred as the dialog changes size.
    centreWaitPanel();
#endif
}

#ifdef QV_HAS_WEBENGINE

void TDETTPROD_URL::buildBrowser(QVBoxLayout *layout)
{
    // Raises the constructor's 560x260 minimum so the browser has usable room.
    setMinimumSize(640, 480);
    auto *profile = LinkBrowserPage::CreatePrivateProfile(this);
    WEB_ParteUrl = NamedControl<QWebEngineView>(QStringLiteral("WEB_ParteUrl"), this);
    // The page belongs to the view, and the profile belongs to the dialog. The destructor deletes
    // the view first so the page never outlives its profile.
    auto *page = new LinkBrowserPage(profile, WEB_ParteUrl);
    WEB_ParteUrl->setPage(page);
    layout->addWidget(WEB_ParteUrl, 1);

    // Not in the layout: it floats over the browser, centred in the dialog.
    PAN_Wait = NamedControl<QFrame>(QStringLiteral("PAN_Wait"), this);
    PAN_Wait->setFrameShape(QFrame::Box);
    PAN_Wait->setAutoFillBackground(true);
    PAN_Wait->setStyleSheet(
        QStringLiteral("#PAN_Wait { background-color: #FFFFE1; border: 1px solid #376EA1; }"));
    SF_Caption = NamedControl<QLabel>(
        QStringLiteral("SF_Caption"), QStringLiteral("Caricamento in corso..."), PAN_Wait);
    SF_Caption->setAlignment(Qt::AlignCenter);
    SF_Caption->setWordWrap(true);
    SF_Caption->setMinimumWidth(320);
    PB_StopLoading = NamedControl<QPushButton>(
        QStringLiteral("PB_StopLoading"), QStringLiteral("Interrompi caricamento"), PAN_Wait);
    PB_StopLoading->setAutoDefault(false);
    auto *waitLayout = new QVBoxLayout(PAN_Wait);
    waitLayout->setContentsMargins(24, 18, 24, 18);
    waitLayout->addWidget(SF_Caption);
    waitLayout->addWidget(PB_StopLoading, 0, Qt::AlignHCenter);
    // The panel stays hidden until the page reports that a main-frame load is starting.
    PAN_Wait->hide();

    connect(PB_StopLoading, &QPushButton::clicked, this, [this] { PB_StopLoadingClick(); });
    connect(
        page, &LinkBrowserPage::NavigationStarting, this, [this] { browserNavigationStarting(); });
    // Refused addresses are only logged; the page the operator is on stays as it is.
    connect(page, &LinkBrowserPage::NavigationRefused, this, [](const QUrl &url) {
        DebugLog(QStringLiteral("TDETTPROD_URL: indirizzo non aperto: ") + url.toString());
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &i) {
        switch (i.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            browserLoadFinished(i.url(), true, false);
            break;
        // A failed load passes aborted only for that one connection error, so a load replaced by a
        // newer one is not reported as an error.
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // -3 is the network layer's "aborted": a load that another one replaced.
            browserLoadFinished(i.url(),
                                false,
                                i.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain &&
                                    i.errorCode() == -3);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // A stopped load counts as aborted and is ignored by browserLoadFinished.
            // PB_StopLoadingClick clears the state itself.
            browserLoadFinished(i.url(), false, true);
            break;
        case QWebEngineLoadingInfo::LoadStartedStatus:
            break;
        }
    });
}

void TDETTPROD_URL::browserNavigationStarting()
{
    m_loading = true;
    PAN_Wait->show();
    PAN_Wait->raise();
    centreWaitPanel();
}

void TDETTPROD_URL::browserLoadFinished(const QUrl &url, bool ok, bool aborted)
{
    // An aborted load leaves m_loading and the wait panel alone, because the load that replaced it
    // will report.
    if (aborted)
        return;
    m_loading = false;
    // The blank page is what PB_StopLoadingClick loads. It never starts the wait panel, reports no
    // error and leaves the address field unchanged.
    const bool blank = url == QUrl(kBlankPage);
    if (!ok) {
        // With the browser's own error page disabled, a failure is shown only through this posted
        // ENDNAVIGATE_ERR message carrying the failed address.
        PAN_Wait->hide();
        if (!blank)
            postCommand(kEndNavigateErr, url.toString());
        return;
    }
    if (blank)
        return;
    // ENDNAVIGATE_OK hides the panel later, unless another load has set m_loading in the meantime.
    postCommand(kEndNavigateOk, QString());
    // The field follows the page the operator ended on. An address longer than the field
    // would be stored cut, pointing nowhere: the field is emptied instead, so that "Ok" asks
    // for an address rather than keeping one of an earlier page.
    const QString address = WEB_ParteUrl->url().toString();
    // The field changes only when it differs from the page. For example, a 250-character page
    // address empties it.
    if (EF_UrlNodo->Text() != address)
        EF_UrlNodo->SetText(address.size() <= 200 ? address : QString());
}

void TDETTPROD_URL::PB_StopLoadingClick()
{
    // m_loading is cleared and the page blanked so nothing keeps loading behind the closed panel.
    // The blank load does not emit NavigationStarting, so the panel is not shown again.
    WEB_ParteUrl->stop();
    m_loading = false;
    WEB_ParteUrl->load(QUrl(kBlankPage));
    PAN_Wait->hide();
}

void TDETTPROD_URL::showWait(const QString &caption)
{
    // When the browser could not start, SF_Caption was never built, so the Visualizza button's
    // call does nothing here.
    if (!SF_Caption)
        return;
    SF_Caption->setText(caption);
    centreWaitPanel();
}

void TDETTPROD_URL::centreWaitPanel()
{
    if (!PAN_Wait)
        return;
    PAN_Wait->adjustSize();
    // The panel is positioned in dialog coordinates. For example, a 368x110 panel in a 1536x988
    // dialog goes to (584, 439).
    PAN_Wait->move((width() - PAN_Wait->width()) / 2, (height() - PAN_Wait->height()) / 2);
}

#endif

} // namespace qv
