#pragma once

#include <QObject>

#include <memory>

class QWidget;

// Tells a window whether the display it is shown on is powered: Windows turns
// the display off on its own schedule while a saver keeps running, and
// frames drawn then are never seen. Where the platform says nothing (X11,
// Wayland, Wine, or a registration that failed) the display simply stays
// on.
//
// Windows reports the display three ways; the most telling one that has
// been heard decides, and the others are then ignored: the display of the
// session the saver runs in (Windows 8 and later; in a remote or
// switched-out session it is not the console's), then the physical
// console's display, then, on Windows 7, whether the monitor is powered.
//
// The watch follows the window's native window: it registers for the
// notices once that exists, again whenever the toolkit replaces it, and
// undoes the registration before the native window goes or the watch does.
class DisplayPowerWatch : public QObject
{
    Q_OBJECT

public:
    enum class Display { On, Off, Dimmed };
    Q_ENUM(Display)

    // window is watched for as long as both live; the watch is its child.
    explicit DisplayPowerWatch(QWidget *window);
    ~DisplayPowerWatch() override;

    Display display() const { return state; }

signals:
    void changed(DisplayPowerWatch::Display display);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Takes a state the platform reported; emits changed() when it differs.
    void report(Display display);

    // Whatever an implementation keeps: the registration and its window.
    struct Platform;

    QWidget *window = nullptr;
    Display state = Display::On;
    std::unique_ptr<Platform> platform;
};
