#include "saver/activationwatch.h"

#include <QGuiApplication>

#include <algorithm>

ActivationWatch::ActivationWatch(QObject *parent)
    : QObject(parent)
{
    age.start();
    settle.setSingleShot(true);
    // The start-up time is a promise: a coarse timer could end it early.
    settle.setTimerType(Qt::PreciseTimer);
    connect(&settle, &QTimer::timeout, this, &ActivationWatch::confirm);
}

void ActivationWatch::watchApplication()
{
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ActivationWatch::setState);
    setState(QGuiApplication::applicationState());
}

void ActivationWatch::setState(Qt::ApplicationState state)
{
    active = state == Qt::ApplicationActive;
    if (active) {
        wasActive = true;
        settle.stop();
        return;
    }
    // An application that never had the activation has nothing to lose:
    // a host that does not hand it over must not end the saver at once.
    if (!wasActive || settle.isActive())
        return;
    const qint64 startupLeft = startupMs - age.elapsed();
    settle.start(int(std::max<qint64>(settleMs, startupLeft)));
}

void ActivationWatch::confirm()
{
    if (!active && wasActive)
        emit lost();
}
