// Starts the toolkit the way main does and prints QT_XCB_GL_INTEGRATION as
// the process holds it once the event loop runs: "unset", or "set:" followed
// by the value. Programs the process starts from then on inherit it.
#include "start/platformstart.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    PlatformStart platformStart;
    QApplication app(argc, argv);
    platformStart.started();
    QMetaObject::invokeMethod(
        &app,
        [] {
            QTextStream out(stdout);
            if (qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
                out << "set:" << qgetenv("QT_XCB_GL_INTEGRATION") << '\n';
            else
                out << "unset\n";
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    return QApplication::exec();
}
