#pragma once

#include <QString>

// The folder of the user's own configuration files, the one rule that both
// the settings file and the idle companion's autostart entry follow. Qt's
// own answer takes a relative XDG_CONFIG_HOME as it is and, without HOME,
// gives /.config: either puts files where nobody looks for them.
class UserConfigFolder
{
public:
    // On Linux, $XDG_CONFIG_HOME when that is an absolute path, else
    // $HOME/.config when HOME is one, else empty: the user has no such
    // folder. On Windows, %LOCALAPPDATA%.
    static QString path();
};
