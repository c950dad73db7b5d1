#pragma once

class QScreen;
class QWidget;

// How saver windows cover their screens. On X11, and on Wayland without the
// layer-shell protocol, they stay plain full-screen windows. Where the build
// has LayerShellQt and the compositor offers the protocol, each one is a
// layer surface on the overlay layer of its output instead: above panels,
// notifications and full-screen windows, with the keyboard to itself. One
// implementation with LayerShellQt, and a plain one without.

// Saver mode only, before its first window is shown: asks the toolkit's
// Wayland platform for layer surfaces, and for its usual shell where the
// compositor lacks the protocol. A shell integration the user chose wins.
void prepareSaverSurfaces();

// Before window is first shown: makes it a layer surface that covers all of
// screen, where prepareSaverSurfaces() got layer surfaces; else nothing.
void coverWithSaverSurface(QWidget *window, QScreen *screen);
