#pragma once

// The start-up picture: borderless, on top, centred. It closes itself after a few seconds,
// on any key, or on a click on its pictures or its panel; it is deleted when it closes.

#include <QWidget>

class QFrame;
class QLabel;
class QTimer;

namespace qv {

class TPGM_SPLASH : public QWidget
{
    Q_OBJECT
public:
    explicit TPGM_SPLASH(QWidget *parent = nullptr);
    ~TPGM_SPLASH() override;

    // How long the splash stays: 5000 ms unless set here or by the environment variable
    // QV_SPLASH_MS (tests and benchmarks use 0 to skip the wait).
    static int closeDelayMs();
    static void setCloseDelayMs(int ms); // negative: back to the environment/default

    // Returns once the splash has closed (it is deleted then), letting events through
    // meanwhile so the splash and the windows behind it paint. Call on a new splash only.
    void waitUntilClosed();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFrame *PAN_Main = nullptr;
    QLabel *IMGMain = nullptr;
    QLabel *Image1 = nullptr;
    QFrame *Shape1 = nullptr;
    QLabel *SF_VersionNumber = nullptr;
    QTimer *TM_Close = nullptr;
    bool m_closing = false;
};

} // namespace qv
