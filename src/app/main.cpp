#include <QApplication>

#include <MainWindow.h>
#include <SingleInstance.h>
#include <Style.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    qv::ApplyApplicationStyle(app);
    qv::SingleInstance guard;
    if (!guard.tryAcquire())
        return 0; // another copy runs for this user: end silently
    qv::TMAINFORM mainForm;
    if (!mainForm.FormCreate(QApplication::arguments()))
        return mainForm.exitCode();
    return app.exec();
}
