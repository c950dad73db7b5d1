#include "rain/qtrain.h"

#include "rain/qtpalette.h"
#include "rain/qvdrop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTime>

namespace {
const char iniFileName[] = "Velloran.ini";

// True when a settings file at iniFile could be written: the existing file
// opens for writing, or a new file can be made in its folder.
bool canWriteBeside(const QString &iniFile)
{
    // Permission bits say too little: on Windows Qt does not consult NTFS
    // permissions at all, so System32 or Program Files look writable. Only a
    // real attempt tells. Neither attempt changes an existing file.
    const QFileInfo file(iniFile);
    if (file.exists()) {
        QFile existing(iniFile);
        return file.isFile() && existing.open(QIODevice::ReadWrite);
    }
    QTemporaryFile probe(file.absolutePath() + QStringLiteral("/Velloran-XXXXXX.probe"));
    return probe.open();
}

QString besideExecutableFor(const QString &appDir)
{
    return appDir + QLatin1Char('/') + QLatin1String(iniFileName);
}
} // namespace

QtRain::QtRain(QWidget *parent)
    : QtRain(timeOfDaySeed(), parent)
{
}

QtRain::QtRain(quint32 seed, QWidget *parent)
    : QWidget(parent)
    , iniPath(settingsPathFor(QCoreApplication::applicationDirPath()))
    , settingsSource(settingsSourceFor(QCoreApplication::applicationDirPath(), iniPath))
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
    gradientTable->setSize(height());

    createDrops();
    loadSettings();
}

QtRain::~QtRain()
{
    // Drops point back at the generator, so they go first.
    drops.clear();
    rng.reset();
    gradientTable.reset();
}

quint32 QtRain::timeOfDaySeed()
{
    const QTime now = QTime::currentTime();
    return now.isValid() ? quint32(now.msecsSinceStartOfDay()) : 0u;
}

QString QtRain::settingsPathFor(const QString &appDir)
{
    const QString besideExecutable = besideExecutableFor(appDir);
    if (canWriteBeside(besideExecutable))
        return besideExecutable;
    // Screen savers are usually installed where users cannot write; keep the
    // choice in their own configuration folder then.
    // The folder is named for the product, not the executable, so a renamed
    // .scr still finds its settings.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Velloran/") + QLatin1String(iniFileName);
}

QString QtRain::settingsSourceFor(const QString &appDir, const QString &iniPath)
{
    // Until the user has made a choice of their own, a file that was put
    // beside a read-only install (by an administrator, for every user) is
    // where the settings start from.
    if (QFile::exists(iniPath))
        return iniPath;
    return besideExecutableFor(appDir);
}

double QtRain::time() const
{
    return viewTime;
}

void QtRain::loadSettings()
{
    // A file that is missing, unreadable or a folder leaves the defaults.
    QFile source(settingsSource);
    if (!source.open(QIODevice::ReadOnly))
        return;
    source.close();
    QSettings settings(settingsSource, QSettings::IniFormat);
    rainbow = settings.value(QStringLiteral("rainbow"), QVariant()).toBool();
    color = QColor(settings.value(QStringLiteral("color"), QVariant()).toString());
}

void QtRain::saveSettings()
{
    // QSettings writes into an existing folder only.
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    QSettings settings(iniPath, QSettings::IniFormat);
    // A writable file in a folder that is not (an installed saver kept
    // beside its .scr) cannot be replaced atomically; write it in place.
    settings.setAtomicSyncRequired(false);
    // On Windows a new file keeps its keys in the order they were set (Linux
    // sorts them): colour first gives the same file on both.
    settings.setValue(QStringLiteral("color"), QVariant(color));
    settings.setValue(QStringLiteral("rainbow"), QVariant(rainbow));
    settingsSource = iniPath;
}

void QtRain::createDrops()
{
    const int n = width() + height();
    drops.reserve(n / 8 + 1);
    for (int i = 0; i <= n / 8; ++i)
        drops.append(QSharedPointer<QvDrop>::create(rng.data(), this));
}

void QtRain::timerEvent(QTimerEvent *event)
{
    QWidget::timerEvent(event);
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
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen = painter.pen();
    pen.setWidth(2);
    painter.setPen(pen);
    painter.fillRect(0, 0, width(), height(), Qt::black);

    if (rainbow) {
        for (const auto &drop : qAsConst(drops))
            drop->paintRainbow(*gradientTable, painter);
        return;
    }
    pen.setColor(color);
    painter.setPen(pen);
    for (const auto &drop : qAsConst(drops))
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
    startTimer(25);
}
