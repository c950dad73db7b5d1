#include "app/runmode.h"

#include <QStringList>

RunMode runModeFor(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.at(1).size() < 2)
        return RunMode::Configuration;
    // toLatin1 yields 0 above U+00FF, so a character whose low byte happens
    // to be 's' or 'p' does not count as one.
    switch (arguments.at(1).at(1).toLower().toLatin1()) {
    case 'p':
        return RunMode::Preview;
    case 's':
        return RunMode::Saver;
    default:
        return RunMode::Configuration;
    }
}
