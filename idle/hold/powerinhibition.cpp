#include "idle/hold/powerinhibition.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace {
const QString powerService = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerInterface = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");
const QString agentService = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
const QString agentPath = QStringLiteral("/org/kde/Solid/PowerManagement/PolicyAgent");
const QString agentInterface = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
// The policy agent's RequiredPolicy flag of the inhibitions that keep the
// screen as it is: the screen savers' own.
const uint changeScreenSettings = 4;
} // namespace

PowerInhibition::PowerInhibition(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , bus(bus)
    , names(new QDBusServiceWatcher(this))
{
    names->setConnection(bus);
    names->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    names->setWatchedServices({powerService, agentService});
    this->bus.connect(powerService, powerPath, powerInterface, QStringLiteral("HasInhibitChanged"), this,
                      SLOT(onPowerChanged(bool)));
    // Its arguments say who inhibits, not of which policies: it is asked.
    this->bus.connect(agentService, agentPath, agentInterface, QStringLiteral("InhibitionsChanged"), this,
                      SLOT(onAgentChanged()));
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &service, const QString &, const QString &newOwner) {
                const Source source = service == agentService ? Agent : Power;
                ++owner[source];
                // Its inhibitions went with it.
                set(source, false);
                if (!newOwner.isEmpty())
                    ask(source);
            });
    // Where neither runs, each answers an error at once: nothing holds.
    ask(Power);
    ask(Agent);
}

void PowerInhibition::ask(Source source)
{
    QDBusMessage call = source == Agent
                            ? QDBusMessage::createMethodCall(agentService, agentPath, agentInterface,
                                                             QStringLiteral("HasInhibition"))
                            : QDBusMessage::createMethodCall(powerService, powerPath, powerInterface,
                                                             QStringLiteral("HasInhibit"));
    if (source == Agent)
        call << changeScreenSettings;
    // Asking is no reason to start either.
    call.setAutoStartService(false);
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, source, asked = owner[source]] {
        pending->deleteLater();
        if (asked != owner[source])
            return;
        const QDBusPendingReply<bool> reply = *pending;
        // An error (none runs, or an older PowerDevil's agent without
        // HasInhibition): nothing of that source holds.
        set(source, !reply.isError() && reply.value());
    });
}

void PowerInhibition::onPowerChanged(bool has)
{
    set(Power, has);
}

void PowerInhibition::onAgentChanged()
{
    ask(Agent);
}

void PowerInhibition::set(Source source, bool has)
{
    const bool had = holds();
    held[source] = has;
    if (had && !holds())
        emit released();
}
