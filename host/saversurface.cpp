#include "host/saversurface.h"

#include "host/scalechangehold.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
const char shellVariable[] = "QT_WAYLAND_SHELL_INTEGRATION";

// The module's entry point that covers a window, in saversurface_layershell.cpp.
using CoverFunction = void (*)(QWindow *, QScreen *);
CoverFunction coverWithLayerSurface = nullptr;

#ifdef VELLORAN_LAYER_SHELL_MODULE
// The module's check of the compositor (velloranCompositorOffersLayerShell).
using OfferedFunction = bool (*)();
OfferedFunction offeredFunction = nullptr;

// Loads the layer-shell module, once; null when it is not there. It is never
// unloaded: the toolkit keeps what it made for the windows.
CoverFunction layerShellModule()
{
    static bool tried = false;
    static CoverFunction cover = nullptr;
    if (tried)
        return cover;
    tried = true;
    const QString folder = QCoreApplication::applicationDirPath();
    for (const QString &path : {folder + QStringLiteral("/" VELLORAN_MODULE_DIR "/" VELLORAN_LAYER_SHELL_MODULE),
                                folder + QStringLiteral("/" VELLORAN_LAYER_SHELL_MODULE)}) {
        QLibrary module(path);
        if (QFileInfo::exists(path) && module.load()) {
            cover = CoverFunction(module.resolve("velloranCoverWithLayerSurface"));
            offeredFunction = OfferedFunction(module.resolve("velloranCompositorOffersLayerShell"));
            break;
        }
    }
    return cover;
}

// Whether the compositor offers layer surfaces, as the module finds.
bool layerShellOffered()
{
    return !offeredFunction || offeredFunction();
}
#else
CoverFunction layerShellModule()
{
    return nullptr;
}

bool layerShellOffered()
{
    return false;
}
#endif

// Whether layer-shell-qt's plug-in for the toolkit is installed: asked for
// without it, the toolkit would warn on every start.
bool layerShellPluginFound()
{
    const QStringList folders = QCoreApplication::libraryPaths();
    return std::any_of(folders.begin(), folders.end(), [](const QString &folder) {
        return QFileInfo::exists(folder + QStringLiteral("/wayland-shell-integration/liblayer-shell.so"));
    });
}
} // namespace

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void prepareSaverSurfaces()
{
    if (!onWayland())
        return;
    // The module is loaded only where layer surfaces will be asked for: a
    // shell the user chose without them, or no plug-in, needs none of it.
    const bool chosenByUser = !qEnvironmentVariableIsEmpty(shellVariable);
    if (chosenByUser ? !qgetenv(shellVariable).split(';').contains("layer-shell") : !layerShellPluginFound())
        return;
    const CoverFunction cover = layerShellModule();
    if (!cover || !layerShellOffered())
        return;
    // The Wayland platform picks its shell when it shows its first window,
    // trying the names in this list in turn, so this still applies once the
    // toolkit runs. Saver mode starts no other program that would inherit it.
    if (!chosenByUser)
        qputenv(shellVariable, "layer-shell;xdg-shell;wl-shell");
    coverWithLayerSurface = cover;
}

SaverConventions saverConventions(bool endOnFocusLoss)
{
    return saverConventionsFor(QGuiApplication::platformName(), endOnFocusLoss);
}

SaverConventions saverConventionsFor(const QString &platform, bool endOnFocusLoss)
{
    SaverConventions conventions;
#ifdef Q_OS_WIN
    Q_UNUSED(platform)
    Q_UNUSED(endOnFocusLoss)
    conventions.topmost = true;
    conventions.endOnLostActivation = true;
#else
    conventions.endOnLostActivation = endOnFocusLoss && platform == QLatin1String("xcb");
#endif
    return conventions;
}

void coverWithSaverSurface(QWidget *window, QScreen *screen)
{
    if (onWayland())
        new ScaleChangeHold(window);
    if (!coverWithLayerSurface)
        return;
    // The layer surface is made when the window is first shown, from what
    // is set here.
    window->winId();
    if (QWindow *handle = window->windowHandle())
        coverWithLayerSurface(handle, screen);
}
