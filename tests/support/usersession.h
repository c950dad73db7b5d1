#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class XServer;

// What a login gives the unprivileged user (see Unprivileged) for a host
// under test: a home and a runtime folder of the user's own, and a plain
// environment on the test's display.
class UserSession
{
public:
    UserSession();

    bool isValid() const { return valid; }
    QString home() const { return homeDir.path(); }
    QProcessEnvironment environment(const XServer &x) const;

private:
    QTemporaryDir homeDir;
    QTemporaryDir runtimeDir;
    bool valid = false;
};
