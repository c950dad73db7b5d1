#pragma once

#include <QProcessEnvironment>
#include <QString>

// Preloads a test's shim (one that replaces a library call to make a fault
// happen) into the programs started with env. In a sanitizer build the
// sanitizer's runtime then need not come first: no shim replaces an
// allocation.
inline void preload(QProcessEnvironment &env, const QString &shim)
{
    env.insert(QStringLiteral("LD_PRELOAD"), shim);
    if (env.contains(QStringLiteral("ASAN_OPTIONS")))
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
}
