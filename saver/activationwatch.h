#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Tells when the application has lost the activation to another program: it
// was active, and has stayed inactive for settleMs. Activation moving between
// the application's own windows passes through a moment with none of them
// active; the wait lets it arrive. A loss within startupMs of construction,
// while the windows first appear and take the activation from one another,
// is judged only once that time is over.
class ActivationWatch : public QObject
{
    Q_OBJECT

public:
    explicit ActivationWatch(QObject *parent = nullptr);

    // Follows the application's state from now on.
    void watchApplication();

    // Whether a loss is waiting to be confirmed; with none waiting and no
    // lost() seen, nothing will be reported until the state changes again.
    bool pending() const { return settle.isActive(); }

    int startupMs = 2000;
    int settleMs = 300;

public slots:
    void setState(Qt::ApplicationState state);

signals:
    void lost();

private:
    void confirm();

    QElapsedTimer age;
    QTimer settle;
    bool active = false;
    bool wasActive = false;
};
