#pragma once

#include <QString>
#include <QStringList>

// The platform choices made before the toolkit starts, in one place: the GL
// integration that the xcb platform leaves out (unless the user chose one),
// and a message handler that watches the toolkit while it picks and starts
// its platform plug-in, which it does by itself: from -platform,
// QT_QPA_PLATFORM with its ';' fallbacks, the session type or its default.
// Only Windows' DLL search rules come earlier still, from the program's entry
// point (host/dllsearch.h), before any static constructor runs.
//
// When no plug-in starts the toolkit would abort with advice that does not
// fit; instead Velloran prints one line that names what was tried and what to
// do, and exits with 1. What the toolkit says about a plug-in that failed
// before another one started is dropped. Before any other fatal error, what
// it held back is handed on first, in order.
class PlatformStart
{
public:
    // Makes the choices and watches from now on; build it just before the
    // QApplication.
    PlatformStart();
    ~PlatformStart();
    PlatformStart(const PlatformStart &) = delete;
    PlatformStart &operator=(const PlatformStart &) = delete;

    // The QApplication is built: stops watching. Other warnings it held back
    // are handed on as they came.
    void started();

    // The line (without "Velloran: " and final stop) for a start that failed
    // after these messages, in the order the toolkit gave them.
    static QString failure(const QStringList &messages);

private:
    bool watching = true;
};
