/*
 * Parses the arguments, answers help, version and errors straight away, and hands the other
 * actions to the function whose result becomes the exit status. A mistake on the command line ends
 * with 2, apart from the 1 of a companion that cannot run.
 */
#include "idle/companionswitch.h"
#include "idle/idlecompanion.h"
#include "idle/idleoptions.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const IdleOptions options = idleOptionsFor(arguments);
    switch (options.action) {
    case IdleOptions::Action::Help:
        std::fputs(qPrintable(idleUsageText()), stdout);
        return 0;
    case IdleOptions::Action::Version:
        std::printf("velloran-idle %s\n", VELLORAN_VERSION);
        return 0;
    case IdleOptions::Action::Error:
        std::fprintf(stderr, "velloran-idle: %s\n", qPrintable(options.error));
        return 2;
    default:
        break;
    }

    // Made only for the actions that go on; runIdleCompanion waits in its event loop.
    QCoreApplication app(argc, argv);
    if (options.action == IdleOptions::Action::Enable)
        return enableIdleCompanion(options.delayText, options.delayMs);
    if (options.action == IdleOptions::Action::Disable)
        return disableIdleCompanion();
    return runIdleCompanion(options);
}
