#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

class QRect;
class QScreen;
class QtMain;

// Keeps saver mode at exactly one full-screen window per screen while screens
// come, go and change size. The windows stay in the caller's list, their only
// owner; this object only remembers which window covers which screen.
class SaverScreens : public QObject
{
    Q_OBJECT

public:
    explicit SaverScreens(QList<QSharedPointer<QtMain>> &windows, QObject *parent = nullptr);

    // Follows the application's screen signals from now on.
    void watchScreens();

    // Shows a new window covering screen, or refits the one it already has.
    void addScreen(QScreen *screen);
    // Hides the screen's window at once; the list lets go of it on the next
    // pass of the event loop. Once no window is left the loop ends with 0.
    void removeScreen(QScreen *screen);
    // Refits the screen's window to geometry, which rebuilds its drops.
    void moveScreen(QScreen *screen, const QRect &geometry);

    QtMain *windowFor(QScreen *screen) const { return windowOf.value(screen); }

    // New windows stay above all others, topmost ones included.
    bool topmost = false;

private:
    void release(QtMain *window);

    QList<QSharedPointer<QtMain>> &windows;
    QHash<QScreen *, QtMain *> windowOf;
};
