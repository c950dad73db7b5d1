#pragma once

class QScreen;
class QString;
class QWidget;

// How saver windows cover their screens. On X11, and on Wayland without the
// layer-shell protocol, they stay plain full-screen windows. Where the build
// has LayerShellQt and the compositor offers the protocol, each one is a
// layer surface on the overlay layer of its output instead: above panels,
// notifications and full-screen windows, with the keyboard to itself.
//
// LayerShellQt brings the toolkit's Wayland client and libwayland with it,
// which an X11 or Windows start never needs, so it lives in a module of
// Velloran's own (saversurface_layershell.cpp) that is loaded only on
// Wayland: from lib/<multiarch>/velloran beside the installed bin/, or from
// the folder of the executable, as in the build tree. Without that module
// the windows stay plain.

// Whether the toolkit draws through a Wayland compositor.
bool onWayland();

// Saver mode only, before its first window is shown: on Wayland, asks the
// toolkit for layer surfaces, and for its usual shell where the compositor
// lacks the protocol. A shell integration the user chose wins.
void prepareSaverSurfaces();

// Before window is first shown: makes it a layer surface that covers all of
// screen, where prepareSaverSurfaces() got layer surfaces. On Wayland it
// also holds the window's frames across a change of scale until the new
// size is in (ScaleChangeHold).
void coverWithSaverSurface(QWidget *window, QScreen *screen);

// How saver mode fits the platform's screen-saver host. Windows runs a saver
// above every other window, topmost ones and the taskbar included, and ends
// it when another program takes the foreground, which would otherwise sit
// hidden under it. The Linux hosts stack and end their savers themselves,
// except where the saver was asked to end on a lost focus (endOnFocusLoss,
// as velloran-idle asks): on X11 a window raised over it, a call or a
// reminder, takes the keyboard and would leave it drawing unseen behind.
// There it ends once another program has the focus, without any grab that
// would prevent the loss: a grab would keep the desktop's own locker from
// locking. Wayland stays as it was.
struct SaverConventions
{
    bool topmost = false;
    bool endOnLostActivation = false;
};
SaverConventions saverConventions(bool endOnFocusLoss = false);
// The same on the toolkit platform of this name (QGuiApplication::platformName).
SaverConventions saverConventionsFor(const QString &platform, bool endOnFocusLoss);
