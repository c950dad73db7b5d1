/*
 * Edits the rain preview directly: the controls start from its fields and write user changes back
 * to them, so the preview itself holds the pending choice. Closing runs done(), which stores that
 * choice and reports a failure before the dialog hides; the destructor covers a dialog that was
 * not closed while visible. Both go through storeChoice(), whose flag lets only the first call
 * write.
 */
#include "ui/qtsettings.h"

#include "rain/qtrain.h"
#include "settings/settingsfile.h"
#include "ui/dialogparts.h"
#include "ui/qtabout.h"
#include "ui/qtpushbuttoncolor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QThread>

#include <cstdio>

namespace {
const char tuneLink[] = "<a href=\"https://video.example.org/watch/recommended-rain-tune\">"
                        "\u2669 \u266a Recommended tune \u266b \u266c</a>";
}

QtSettings::QtSettings(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("Settings"));

    auto *groupBox = new QGroupBox(applicationGroupTitle(), this);

    // arg() binds tighter than +, so it fills only the last piece and a %1 in the product name
    // would stay untouched.
    auto *information = new QLabel(tr("Running on ") + QSysInfo::prettyProductName()
                                       + tr(" using %1 threads.").arg(QThread::idealThreadCount()),
                                   groupBox);

    // The preview must exist before the controls below, which read their starting values from it.
    rain = new QtRain(this);

    auto *colorLabel = new QLabel(QStringLiteral("Color:"), groupBox);

    auto *colorButton = new QtPushButtonColor(rain->color, groupBox);
    connect(colorButton, &QtPushButtonColor::colorChanged, this, [this](const QColor &newColor) {
        rain->color = newColor;
    });

    auto *rainbowBox = new QCheckBox(QStringLiteral("Rainbow mode"), groupBox);
    rainbowBox->setChecked(rain->rainbow);
    connect(rainbowBox, &QCheckBox::clicked, this, [this](bool checked) { rain->rainbow = checked; });

    auto *groupGrid = new QGridLayout(groupBox);
    groupGrid->addWidget(information, 0, 0, 1, 2);
    groupGrid->addWidget(rain, 1, 0, 1, 2);
    groupGrid->addWidget(colorLabel, 2, 0);
    groupGrid->addWidget(colorButton, 2, 1);
    groupGrid->addWidget(rainbowBox, 3, 0, 1, 2);

    auto *tune = new QLabel(groupBox);
    tune->setText(QString::fromUtf8(tuneLink));
    tune->setTextFormat(Qt::RichText);
    tune->setTextInteractionFlags(Qt::TextBrowserInteraction);
    tune->setOpenExternalLinks(true);

    auto *buttons = okButtonBox(this);

    auto *about = new QPushButton(tr("About..."), buttons);
    about->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton));
    connect(about, &QPushButton::clicked, this, [this] {
        auto *box = new QtAbout(this);
        box->exec();
        delete box;
    });
    // A click with this role makes the button box emit rejected(), but nothing here connects to
    // that, so the dialog stays open.
    buttons->addButton(about, QDialogButtonBox::NoRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(groupBox);
    // Row 1 stays empty; the buttons, added without a position, follow in row 3.
    grid->addWidget(tune, 2, 0, Qt::AlignCenter);
    grid->addWidget(buttons);

    adjustSize();
    setFixedSize(size());
}

// The preview is still alive in this body, because child widgets are deleted later, by the base
// destructor.
QtSettings::~QtSettings()
{
    // A dialog that never closed, such as one ended by a signal, stores
    // here, where no box can show.
    storeChoice(false);
}

void QtSettings::done(int result)
{
    // Stored while the dialog still shows, so that a failure can be told
    // over it.
    if (isVisible())
        storeChoice(true);
    QDialog::done(result);
}

void QtSettings::storeChoice(bool showFailure)
{
    // Whatever the preview shows when the dialog goes is the user's choice.
    if (stored)
        return;
    // Set before the work, so that a call arriving while the warning box runs its own loop, or the
    // destructor after done(), returns at once; a failed save is therefore not retried.
    stored = true;
    rain->saveSettings();
    const QStringList failures = SettingsFile::forThisProgram().storeFailures();
    if (failures.isEmpty())
        return;
    const QString line = QStringLiteral("Velloran: could not store the settings: %1.\n")
                             .arg(failures.join(QStringLiteral("; ")));
    // Written before the box opens, since exec() blocks until the user answers.
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    if (!showFailure)
        return;
    QMessageBox box(QMessageBox::Warning, tr("Settings not stored"), tr("Your settings could not be stored."),
                    QMessageBox::Ok, this);
    box.setInformativeText(tr("Velloran tried:") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
    box.exec();
}
