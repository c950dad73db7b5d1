#include "host/displaypower.h"

#include "host/qtmajor.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <windows.h>

#include <cstring>

// Windows tells a window that registered for a power setting through
// WM_POWERBROADCAST / PBT_POWERSETTINGCHANGE, with a POWERBROADCAST_SETTING
// in the window's own process. It sends the current value at once when the
// registration is made, and every change after.
//
// GUID_SESSION_DISPLAY_STATUS and GUID_CONSOLE_DISPLAY_STATE (Windows 8 and
// later) say off (0), on (1) or dimmed (2): the first for the display of the
// session the saver runs in, the second for the physical console's, which a
// remote or switched-out session does not show. Windows 7 knows only
// GUID_MONITOR_POWER_ON, off (0) or on (1); later versions still send it
// too. Each is the fallback of the one before: once the session's state has
// been heard the other two are left alone, and once the console's has been,
// the monitor's. A registration that fails (Wine answers without ever
// sending) just leaves the display on.

namespace {
// The values of winnt.h, here so that no GUID library need be linked.
const GUID sessionDisplayStatus = {0x2b84c20e, 0xad23, 0x4ddf, {0x93, 0xdb, 0x05, 0xff, 0xbd, 0x7e, 0xfc, 0xa5}};
const GUID consoleDisplayState = {0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
const GUID monitorPowerOn = {0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
} // namespace

struct DisplayPowerWatch::Platform : QAbstractNativeEventFilter
{
    explicit Platform(DisplayPowerWatch *watch)
        : watch(watch)
    {
    }
    ~Platform() override { attach(nullptr); }

    // Registers for the notices sent to window, after undoing any earlier
    // registration; null only undoes it.
    void attach(HWND window)
    {
        if (window == hwnd)
            return;
        for (HPOWERNOTIFY *notify : {&session, &console, &monitor}) {
            if (*notify)
                UnregisterPowerSettingNotification(*notify);
            *notify = nullptr;
        }
        hwnd = window;
        if (!hwnd)
            return;
        session = RegisterPowerSettingNotification(hwnd, &sessionDisplayStatus, DEVICE_NOTIFY_WINDOW_HANDLE);
        console = RegisterPowerSettingNotification(hwnd, &consoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
        monitor = RegisterPowerSettingNotification(hwnd, &monitorPowerOn, DEVICE_NOTIFY_WINDOW_HANDLE);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result) override
    {
        Q_UNUSED(result)
        if (eventType != "windows_generic_MSG" || !hwnd)
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->hwnd != hwnd || msg->message != WM_POWERBROADCAST || msg->wParam != PBT_POWERSETTINGCHANGE
            || !msg->lParam)
            return false;
        const auto *setting = reinterpret_cast<const POWERBROADCAST_SETTING *>(msg->lParam);
        if (setting->DataLength < sizeof(DWORD))
            return false;
        DWORD value = 0;
        std::memcpy(&value, setting->Data, sizeof value);
        // Values not known here count as on: drawing too much is harmless.
        const Display display = value == 0 ? Display::Off : value == 2 ? Display::Dimmed : Display::On;
        if (IsEqualGUID(setting->PowerSetting, sessionDisplayStatus)) {
            sessionHeard = true;
            watch->report(display);
        } else if (IsEqualGUID(setting->PowerSetting, consoleDisplayState) && !sessionHeard) {
            consoleHeard = true;
            watch->report(display);
        } else if (IsEqualGUID(setting->PowerSetting, monitorPowerOn) && !sessionHeard && !consoleHeard) {
            watch->report(value == 0 ? Display::Off : Display::On);
        }
        // The default handling answers TRUE, as Windows expects.
        return false;
    }

    DisplayPowerWatch *watch;
    HWND hwnd = nullptr;
    HPOWERNOTIFY session = nullptr;
    HPOWERNOTIFY console = nullptr;
    HPOWERNOTIFY monitor = nullptr;
    bool sessionHeard = false;
    bool consoleHeard = false;
};

DisplayPowerWatch::DisplayPowerWatch(QWidget *window)
    : QObject(window)
    , window(window)
    , platform(new Platform(this))
{
    QCoreApplication::instance()->installNativeEventFilter(platform.get());
    window->installEventFilter(this);
    platform->attach(reinterpret_cast<HWND>(window->internalWinId()));
}

DisplayPowerWatch::~DisplayPowerWatch()
{
    // The registration goes before the native window does.
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(platform.get());
    platform->attach(nullptr);
}

bool DisplayPowerWatch::eventFilter(QObject *watched, QEvent *event)
{
    // The native window exists once shown; the toolkit may replace it, and
    // its destruction sets the id to 0.
    if (watched == window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
        platform->attach(reinterpret_cast<HWND>(window->internalWinId()));
    return QObject::eventFilter(watched, event);
}
