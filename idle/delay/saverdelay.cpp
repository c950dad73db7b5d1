#include "idle/delay/saverdelay.h"

#include "idle/delay/kdelockdelay.h"
#include "idle/delay/xblankdelay.h"
#include "idle/session/sessiondesktop.h"

#include <algorithm>
#include <cstdio>

// GIO's headers name a struct member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {
const char key[] = "idle-delay";

struct Desktop
{
    // The idle monitor's bus name, or null for a desktop known by its
    // session's name (KDE Plasma).
    const char *monitor;
    // The GSettings schema, or the KConfig file.
    const char *schema;
    const char *name;
    // What it does after its delay.
    const char *does;
    // Where a user sets the delay in the desktop's own settings.
    const char *setting;
    // The command that sets it, the number in the unit it names.
    const char *command;
};
const Desktop desktops[] = {
    {"org.gnome.Mutter.IdleMonitor", "org.gnome.desktop.session", "GNOME", "blanks the screen",
     "GNOME Settings \u203a Power \u203a Screen Blank", "gsettings set org.gnome.desktop.session idle-delay SECONDS"},
    {"org.cinnamon.Muffin.IdleMonitor", "org.cinnamon.desktop.session", "Cinnamon", "blanks the screen",
     "System Settings \u203a Screensaver \u203a Delay before starting the screensaver",
     "gsettings set org.cinnamon.desktop.session idle-delay SECONDS"},
    {nullptr, "kscreenlockerrc", "KDE Plasma", "locks the screen",
     "System Settings \u203a Screen Locking \u203a Lock screen automatically",
     "kwriteconfig5 --file kscreenlockerrc --group Daemon --key Timeout MINUTES"},
};
const Desktop &kde = desktops[2];
// The X server itself, by its screen saver or its DPMS, whichever blanks
// first; the settings are Xfce's power manager's, which sets both.
const Desktop xScreenSaver{nullptr, nullptr, "the X server", "blanks the screen",
                           "Power Manager \u203a Display \u203a Blank after on Xfce, or your desktop's own setting",
                           "xset s SECONDS"};
const Desktop xDpms{nullptr, nullptr, "the X server", "turns the screen off (DPMS)",
                    "Power Manager \u203a Display \u203a Put to sleep after on Xfce, or your desktop's own setting",
                    "xset dpms STANDBY SUSPEND OFF, in seconds"};

const Desktop *desktopOf(const QString &schema)
{
    for (const Desktop &desktop : desktops)
        if (schema == QLatin1String(desktop.schema))
            return &desktop;
    return nullptr;
}

// "10 minutes", "90 seconds", "1 minute", as a user would say it.
QString spoken(qint64 ms)
{
    if (ms % 60000 == 0)
        return ms == 60000 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(ms / 60000);
    if (ms == 1000)
        return QStringLiteral("1 second");
    return QStringLiteral("%1 seconds").arg(double(ms) / 1000.0);
}
} // namespace

SaverDelay::SaverDelay(const QString &monitorService, qint64 userMs, QObject *parent)
    : QObject(parent)
    , xBlank(XBlankDelay::forDisplay(this))
    , user(userMs)
{
    if (xBlank)
        connect(xBlank, &XBlankDelay::changed, this, [this] { onDesktopChanged(); });
    for (const Desktop &desktop : desktops)
        if (desktop.monitor && monitorService == QLatin1String(desktop.monitor))
            schema = QLatin1String(desktop.schema);
    if (schema.isEmpty() && monitorService.isEmpty() && SessionDesktop::current().isKde()) {
        schema = QLatin1String(kde.schema);
        kdeLock = new KdeLockDelay(this);
        connect(kdeLock, &KdeLockDelay::changed, this, [this] { onDesktopChanged(); });
    } else if (!schema.isEmpty()) {
        watchSettings();
    }
    readDesktop();
}

void SaverDelay::watchSettings()
{
    // g_settings_new() aborts the process on a schema that is not installed:
    // a desktop without its settings blanks on no delay we can know.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    GSettingsSchema *found =
        source ? g_settings_schema_source_lookup(source, schema.toLatin1().constData(), TRUE) : nullptr;
    if (!found)
        return;
    bool usable = false;
    if (g_settings_schema_has_key(found, key)) {
        GSettingsSchemaKey *delayKey = g_settings_schema_get_key(found, key);
        usable = g_variant_type_equal(g_settings_schema_key_get_value_type(delayKey), G_VARIANT_TYPE_UINT32);
        g_settings_schema_key_unref(delayKey);
    }
    if (usable) {
        settings = g_settings_new_full(found, nullptr, nullptr);
        // Connected before the first read: GSettings reports changes only of
        // keys read while someone listens.
        g_signal_connect(settings, "changed::idle-delay", G_CALLBACK(onSettingChanged), this);
    }
    g_settings_schema_unref(found);
}

SaverDelay::~SaverDelay()
{
    if (settings) {
        g_signal_handlers_disconnect_by_data(settings, this);
        g_object_unref(settings);
    }
}

qint64 SaverDelay::ms() const
{
    return user >= 0 ? user : chosenBefore(blankMs());
}

qint64 SaverDelay::blankMs() const
{
    // The earliest that blanks; 0 for one that never does.
    if (desktop <= 0 || xServer <= 0)
        return std::max(desktop, xServer);
    return std::min(desktop, xServer);
}

void SaverDelay::reread()
{
    if (xBlank)
        xBlank->reread();
}

qint64 SaverDelay::chosenBefore(qint64 desktopMs)
{
    if (desktopMs <= 0)
        return fallbackMs;
    const qint64 margin = desktopMs > 2 * 60000 ? desktopMs - 60000 : desktopMs / 2;
    return std::max<qint64>(1, std::min(fallbackMs, margin));
}

QString SaverDelay::blanksFirstLine() const
{
    // The one that blanks first is named; the desktop's on a tie, as its
    // own setting is the one its user knows.
    const bool byX = xServer > 0 && (desktop <= 0 || xServer < desktop);
    const Desktop *which = byX ? (xBlank->by() == XBlankDelay::By::Dpms ? &xDpms : &xScreenSaver) : desktopOf(schema);
    const qint64 blank = blankMs();
    if (!which || user < 0 || blank <= 0 || user < blank)
        return QString();
    return QStringLiteral("%1 %2 after %3 idle, before Velloran's delay of %4, so no rain will show: give a "
                          "shorter --after, or set a longer delay in %5 (or %6).")
        .arg(QLatin1String(which->name), QLatin1String(which->does), spoken(blank), spoken(user),
             QString::fromUtf8(which->setting), QLatin1String(which->command));
}

void SaverDelay::sayWhenBlanksFirst()
{
    saying = true;
    sayIfBlanksFirst();
}

void SaverDelay::sayIfBlanksFirst()
{
    if (!saying)
        return;
    const QString line = blanksFirstLine();
    if (!line.isEmpty() && !said)
        std::fprintf(stderr, "velloran-idle: %s\n", line.toUtf8().constData());
    said = !line.isEmpty();
}

void SaverDelay::onSettingChanged(GSettings *, const char *, void *self)
{
    static_cast<SaverDelay *>(self)->onDesktopChanged();
}

void SaverDelay::onDesktopChanged()
{
    const qint64 before = ms();
    readDesktop();
    sayIfBlanksFirst();
    if (ms() != before)
        emit changed(ms());
}

void SaverDelay::readDesktop()
{
    if (kdeLock)
        desktop = kdeLock->ms();
    else if (settings)
        desktop = qint64(g_settings_get_uint(settings, key)) * 1000;
    xServer = xBlank ? xBlank->ms() : 0;
}
