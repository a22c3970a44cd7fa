#include <QApplication>

#include <MainWindow.h>
#include <RegisterWindows.h>
#include <Session.h>
#include <SingleInstance.h>
#include <Style.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qv::ApplyApplicationStyle(app);
    qv::SingleInstance guard;
    if (!guard.tryAcquire())
        return 0; // another copy runs for this user: end silently
    // The program's one shared connection; every window gets it from here.
    qv::Session session(QStringLiteral("DBCONMain"));
    qv::RegisterWindows(session);
    qv::TMAINFORM mainForm(session);
    if (!mainForm.FormCreate(QApplication::arguments()))
        return mainForm.exitCode();
    return app.exec();
}
