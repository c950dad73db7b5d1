#pragma once

#include "rain/qtrain.h"

#include <QScopedPointer>

class NativeHost;

// The rain shown inside the screen-saver host's preview area: its native
// window becomes a child of the host's window, takes the host's client size
// and the program ends once the host is no longer visible. Input is left to
// the toolkit's defaults, so it changes nothing.
class QtPreview : public QtRain
{
    Q_OBJECT

public:
    // window is the host's native window (an HWND or an X window id).
    explicit QtPreview(quint64 window, QWidget *parent = nullptr);
    ~QtPreview() override;

    // True when the window really sits inside the host.
    bool isEmbedded() const { return embedded; }

    quint64 parentWindow = 0;

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QScopedPointer<NativeHost> host;
    bool embedded = false;
};
