#include "LinkDialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <Messages.h>
#include <VekEdit.h>
#include <WindowRoutines.h>

namespace qv {

namespace {

std::function<void(const QUrl &)> &browserOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

void openInBrowser(const QUrl &url)
{
    if (browserOpener())
        browserOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace

bool IsValidWebAddress(const QString &address)
{
    const QString trimmed = address.trimmed();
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

    PAN_Desc_TipoOperazione = NamedControl<QLabel>(QStringLiteral("PAN_Desc_TipoOperazione"), this);
    PAN_Desc_TipoOperazione->setAlignment(Qt::AlignCenter);
    PAN_Desc_TipoOperazione->setStyleSheet(QStringLiteral(
        "color: white; background-color: #376EA1; padding: 4px; font-weight: bold;"));
    auto edit = [this](const char *name, const char *caption) {
        auto *e = NamedControl<TVEKLabelEdit>(QString::fromLatin1(name), this);
        e->SetCaptionPosition(TVEKCaptionPosition::cpVEKAbove);
        e->SetCaptionString(QString::fromUtf8(caption));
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
    layout->addStretch();
    layout->addLayout(buttons);

    connect(PB_Ok_Input, &QPushButton::clicked, this, [this] { PB_Ok_InputClick(); });
    connect(PB_Annulla_Input, &QPushButton::clicked, this, [this] { done(2); });
    connect(PB_ParteUrl_Naviga, &QPushButton::clicked, this, [this] { PB_ParteUrl_NavigaClick(); });
    connect(PB_ParteUrl_Google, &QPushButton::clicked, this, [this] { PB_ParteUrl_GoogleClick(); });
    connect(CK_LinkWebNodoAttivo, &QCheckBox::clicked, this, [this] {
        FocusControl(EF_DescUrlNodo->Edit());
    });
}

int TDETTPROD_URL::Start(const QString &sUrlWeb)
{
    if (EF_UrlNodo->Text().isEmpty())
        EF_UrlNodo->SetText(sUrlWeb);
    FocusControl(EF_DescUrlNodo->Edit());
    const int result = exec();
    // Closing the window counts as "Annulla".
    return result == 1 ? 1 : 2;
}

void TDETTPROD_URL::PB_Ok_InputClick()
{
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
    openInBrowser(QUrl(EF_UrlNodo->Text().trimmed()));
}

void TDETTPROD_URL::PB_ParteUrl_GoogleClick()
{
    openInBrowser(QUrl(SearchEngineAddress()));
}

} // namespace qv
