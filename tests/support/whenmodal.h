#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on a modal dialog that the code under test runs with exec(): polls the
// event loops running meanwhile (the dialog's own among them) until a visible
// modal widget of type T shows up, then calls action with it once.
template <typename T>
class WhenModal
{
public:
    explicit WhenModal(std::function<void(T *)> action)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, action] {
            auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer.stop();
            ++calls;
            action(dialog);
        });
        timer.start(10);
    }
    WhenModal(const WhenModal &) = delete;
    WhenModal &operator=(const WhenModal &) = delete;

    // How often a dialog was found and acted on: 0 or 1.
    int calls = 0;

private:
    QTimer timer;
};
