#include "rain/qtrain.h"

#include "host/qtmajor.h"
#include "host/scalebuffers.h"
#include "rain/qtpalette.h"
#include "rain/qvdrop.h"
#include "settings/settingsfile.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QTime>

#include <utility>

QtRain::QtRain(QWidget *parent)
    : QtRain(timeOfDaySeed(), parent)
{
}

QtRain::QtRain(quint32 seed, QWidget *parent)
    : QWidget(parent)
    , iniPath(SettingsFile::forThisProgram().readPath())
{
    timer.start();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every frame fills the whole widget, so the toolkit need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    rng.reset(new QRandomGenerator(seed));

    gradientTable.reset(new QtPalette(Qt::red, QColor(148, 0, 211), this));
    gradientTable->setColorAt(1.0 / 6, QColor(255, 127, 0));
    gradientTable->setColorAt(1.0 / 3, Qt::yellow);
    gradientTable->setColorAt(1.0 / 2, Qt::green);
    gradientTable->setColorAt(2.0 / 3, Qt::blue);
    gradientTable->setColorAt(5.0 / 6, QColor(75, 0, 130));
    // Builds the row table from the stops, so it must follow the last setColorAt().
    gradientTable->setSize(height());

    createDrops();
    loadSettings();
}

QtRain::~QtRain()
{
    // Drops point back at the generator, so they go first.
    drops.clear();
    rng.reset();
    // The table, like the drops, is also a QObject child of this widget; deleting it here takes it
    // off the child list before QWidget's destructor deletes what is left there.
    gradientTable.reset();
}

quint32 QtRain::timeOfDaySeed()
{
    const QTime now = QTime::currentTime();
    return now.isValid() ? quint32(now.msecsSinceStartOfDay()) : 0u;
}

double QtRain::time() const
{
    return viewTime;
}

void QtRain::loadSettings()
{
    // A file that is missing, unreadable or a folder leaves the defaults.
    QFile source(iniPath);
    if (!source.open(QIODevice::ReadOnly))
        return;
    source.close();
    QSettings settings(iniPath, QSettings::IniFormat);
    useUtf8Ini(settings);
    rainbow = settings.value(QStringLiteral("rainbow"), QVariant()).toBool();
    color = QColor(settings.value(QStringLiteral("color"), QVariant()).toString());
}

void QtRain::saveSettings()
{
    // On Windows a new file keeps its keys in the order they were set (Linux
    // sorts them): colour first gives the same file on both.
    const QString written = SettingsFile::forThisProgram().store(
        {{QStringLiteral("color"), QVariant(color)}, {QStringLiteral("rainbow"), QVariant(rainbow)}});
    if (!written.isEmpty())
        iniPath = written;
}

void QtRain::createDrops()
{
    // At 800 by 600 this is 1400, which makes 1400 / 8 + 1 = 176 drops.
    const int n = width() + height();
    drops.reserve(n / 8 + 1);
    for (int i = 0; i <= n / 8; ++i)
        drops.append(QSharedPointer<QvDrop>::create(rng.data(), this));
}

void QtRain::setDisplayOff(bool off)
{
    // A second "on" in a row would overwrite the ids of running timers, which could then no longer
    // be killed.
    if (off == displayIsOff)
        return;
    displayIsOff = off;
    for (int &id : frameTimers) {
        if (off) {
            killTimer(id);
            id = 0;
        } else {
            id = startTimer(25);
        }
    }
    if (!off)
        update();
}

void QtRain::timerEvent(QTimerEvent *event)
{
    QWidget::timerEvent(event);
    // A subclass's timers arrive here too, such as QtPreview's one-second check, so the flag
    // matters even with the frame timers stopped.
    if (!displayIsOff)
        update();
}

QSize QtRain::minimumSizeHint() const
{
    return QSize(logicalDpiX() * 3 / 2, logicalDpiY());
}

QSize QtRain::sizeHint() const
{
    return minimumSizeHint() * 2.0;
}

void QtRain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    viewTime = double(timer.elapsed());

    QPainter painter(this);
    // A saver window's buffer left at an old scale (Qt 6 on Wayland) is
    // painted whole, at the window's scale.
    if (isWindow()) {
        if (QImage *buffer = bufferAtOtherRatio(painter, devicePixelRatioF())) {
            painter.end();
            painter.begin(buffer);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen = painter.pen();
    pen.setWidth(2);
    painter.setPen(pen);
    painter.fillRect(0, 0, width(), height(), Qt::black);

    if (rainbow) {
        for (const auto &drop : std::as_const(drops))
            drop->paintRainbow(*gradientTable, painter);
        return;
    }
    pen.setColor(color);
    painter.setPen(pen);
    for (const auto &drop : std::as_const(drops))
        drop->paint(painter);
}

void QtRain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    gradientTable->setSize(height());
    drops = QVector<QSharedPointer<QvDrop>>();
    createDrops();
}

void QtRain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The 0 holds a place for this show event, so that setDisplayOff(false) starts its timer
    // later.
    frameTimers.append(displayIsOff ? 0 : startTimer(25));
}
