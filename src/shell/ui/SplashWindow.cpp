/*
 * Builds the start-up splash from fixed-geometry children, starts a single-shot close timer and
 * watches input through event filters on its pictures and on the whole application. Every way of
 * closing, whether timer, key or click, ends in closeEvent, which acts once and emits closed.
 * waitUntilClosed runs a local event loop until that signal or the window's destruction, then
 * deletes the window at once.
 */
#include "SplashWindow.h"

#include "Style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <Routines.h>

namespace qv {

namespace {

// Set by setCloseDelayMs; any negative value means no override, so closeDelayMs falls back to
// QV_SPLASH_MS, then to 5000.
int g_closeDelayOverride = -1;

} // namespace

int TPGM_SPLASH::closeDelayMs()
{
    if (g_closeDelayOverride >= 0)
        return g_closeDelayOverride;
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("QV_SPLASH_MS", &ok);
    // Only a parsed, non-negative value counts: QV_SPLASH_MS=abc or QV_SPLASH_MS=-3 both give
    // 5000.
    if (ok && fromEnv >= 0)
        return fromEnv;
    return 5000;
}

void TPGM_SPLASH::setCloseDelayMs(int ms)
{
    g_closeDelayOverride = ms;
}

TPGM_SPLASH::TPGM_SPLASH(QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("PGM_SPLASH"));
    InitShellResources();
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(568, 577);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    PAN_Main = new QFrame(this);
    PAN_Main->setObjectName(QStringLiteral("PAN_Main"));
    PAN_Main->setGeometry(0, 0, 568, 577);
    PAN_Main->setFrameShape(QFrame::Box);
    PAN_Main->setStyleSheet(
        QStringLiteral("QFrame#PAN_Main { border: 1px solid %1; background: white; }")
            .arg(AccentColor().name()));

    Shape1 = new QFrame(PAN_Main);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(0, 0, 568, 8);
    Shape1->setStyleSheet(QStringLiteral("background: %1;").arg(AccentColor().name()));

    IMGMain = new QLabel(PAN_Main);
    IMGMain->setObjectName(QStringLiteral("IMGMain"));
    IMGMain->setGeometry(24, 40, 520, 400);
    IMGMain->setPixmap(QPixmap(QStringLiteral(":/shell/images/splash_main.png")));

    Image1 = new QLabel(PAN_Main);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(24, 480, 200, 60);
    Image1->setPixmap(QPixmap(QStringLiteral(":/shell/images/splash_mark.png")));

    SF_VersionNumber = new QLabel(QStringLiteral("Vx.x"), PAN_Main);
    SF_VersionNumber->setObjectName(QStringLiteral("SF_VersionNumber"));
    SF_VersionNumber->setGeometry(300, 490, 244, 40);
    SF_VersionNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SF_VersionNumber->setFont(TrebuchetFont(18, true));
    SF_VersionNumber->setStyleSheet(QStringLiteral("color: %1;").arg(AccentColor().name()));

    for (QWidget *w : {static_cast<QWidget *>(PAN_Main),
                       static_cast<QWidget *>(IMGMain),
                       static_cast<QWidget *>(Image1),
                       static_cast<QWidget *>(Shape1)})
        w->installEventFilter(this);
    // Keys go to whichever window has the focus (the disabled main window behind, too).
    qApp->installEventFilter(this);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    TM_Close = new QTimer(this);
    TM_Close->setObjectName(QStringLiteral("TM_Close"));
    TM_Close->setSingleShot(true);
    // Read once here, so a later setCloseDelayMs leaves a splash already built unchanged.
    TM_Close->setInterval(closeDelayMs());
    connect(TM_Close, &QTimer::timeout, this, &QWidget::close);

    setVisible(true);
    SF_VersionNumber->setText(QStringLiteral("V") + VersionText());
    // Painted at once, before the timer starts, so the picture is drawn even before control
    // returns to an event loop.
    repaint();
    TM_Close->start();
}

TPGM_SPLASH::~TPGM_SPLASH()
{
    qApp->removeEventFilter(this);
}

bool TPGM_SPLASH::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_closing) {
        const bool key = event->type() == QEvent::KeyPress;
        // Clicks count only on the panel and its three pictures, never on the version label or
        // with the application as the watched object.
        const bool click =
            event->type() == QEvent::MouseButtonPress && watched != qApp &&
            (watched == PAN_Main || watched == IMGMain || watched == Image1 || watched == Shape1);
        if (key || click) {
            // Close after the current event: the filter must not delete the widget it is
            // handling an event for.
            QTimer::singleShot(0, this, &QWidget::close);
            // Returning true swallows the key or click, so it reaches no other window.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TPGM_SPLASH::closeEvent(QCloseEvent *event)
{
    // The timer and a queued close from the filter can both arrive; m_closing makes the timer stop
    // and the closed signal happen once, and stops the filter reacting.
    if (!m_closing) {
        m_closing = true;
        TM_Close->stop();
        emit closed();
    }
    event->accept();
}

void TPGM_SPLASH::waitUntilClosed()
{
    // If the splash is destroyed while the loop runs, self becomes null and the delete below does
    // nothing.
    QPointer<TPGM_SPLASH> self(this);
    if (!m_closing) {
        QEventLoop loop;
        connect(this, &TPGM_SPLASH::closed, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The deferred delete of the closed splash would need one more pass of the loop.
    delete self.data();
}

} // namespace qv
