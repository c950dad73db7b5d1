#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <memory>

// Ends the running event loop with code after ms, unless the returned timer
// is gone by then: a test that runs the application's loop never hangs, and
// a tell-tale code shows that the loop did not end by itself.
inline std::unique_ptr<QTimer> watchdog(int ms, int code)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [code] { QCoreApplication::exit(code); });
    timer->start(ms);
    return timer;
}
