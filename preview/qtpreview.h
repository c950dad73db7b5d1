#pragma once

#include "rain/qtrain.h"

#include <QScopedPointer>

class NativeHost;
class QString;

// The rain shown inside the screen-saver host's preview area: its native
// window becomes a child of the host's window, takes the host's client size
// and the program ends once the host is no longer visible. Input is left to
// the toolkit's defaults, so it changes nothing.
class QtPreview : public QtRain
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
    // For a window whose id was already read, by whatever rules its host uses.
    explicit QtPreview(quint64 window, QWidget *parent = nullptr);
    ~QtPreview() override;

    // The host's handle as given on the command line: a decimal number that
    // fits in 32 bits, otherwise 0 (which names no window).
    static quint32 handleFromText(const QString &handleText);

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
