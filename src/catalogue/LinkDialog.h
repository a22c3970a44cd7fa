#pragma once

// The web link of a description: its description, its address and its active flag. This
// build has no embedded browser, so the page is shown in the desktop's browser instead and
// the address stays typed by hand.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QUrl;

namespace qv {

class TVEKLabelEdit;

// Only complete http and https addresses are kept: a link opens in the operator's browser
// and lands in the printed description, where a local file or a script has no place.
bool IsValidWebAddress(const QString &address);
QString InvalidWebAddressMessage();
// The home page opened by "Google".
QString SearchEngineAddress();

class TDETTPROD_URL : public QDialog
{
    Q_OBJECT
public:
    explicit TDETTPROD_URL(QWidget *parent = nullptr);

    // Shows the dialog modally: 1 for "Ok", 2 for "Annulla" or closing.
    int Start(const QString &sUrlWeb);

    // Opens an address in the desktop's browser; tests put their own here.
    static void SetBrowserOpener(std::function<void(const QUrl &)> opener);

    QLabel *PAN_Desc_TipoOperazione = nullptr;
    TVEKLabelEdit *EF_DescUrlNodo = nullptr;
    QCheckBox *CK_LinkWebNodoAttivo = nullptr;
    TVEKLabelEdit *EF_UrlNodo = nullptr;
    QPushButton *PB_ParteUrl_Naviga = nullptr;
    QPushButton *PB_ParteUrl_Google = nullptr;
    QPushButton *PB_Ok_Input = nullptr;
    QPushButton *PB_Annulla_Input = nullptr;

private:
    void PB_Ok_InputClick();
    void PB_ParteUrl_NavigaClick();
    void PB_ParteUrl_GoogleClick();
};

} // namespace qv
