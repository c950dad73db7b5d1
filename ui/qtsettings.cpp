#include "ui/qtsettings.h"

#include "rain/qtrain.h"
#include "ui/dialogparts.h"
#include "ui/qtabout.h"
#include "ui/qtpushbuttoncolor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QSysInfo>
#include <QThread>

namespace {
const char tuneLink[] = "<a href=\"https://video.example.org/watch/recommended-rain-tune\">"
                        "\u2669 \u266a Recommended tune \u266b \u266c</a>";
}

QtSettings::QtSettings(QWidget *parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint)
{
    setWindowTitle(tr("Settings"));

    auto *groupBox = new QGroupBox(applicationGroupTitle(), this);

    auto *information = new QLabel(tr("Running on ") + QSysInfo::prettyProductName()
                                       + tr(" using %1 threads.").arg(QThread::idealThreadCount()),
                                   groupBox);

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
    buttons->addButton(about, QDialogButtonBox::NoRole);

    auto *grid = new QGridLayout(this);
    grid->addWidget(groupBox);
    grid->addWidget(tune, 2, 0, Qt::AlignCenter);
    grid->addWidget(buttons);

    adjustSize();
    setFixedSize(size());
}

QtSettings::~QtSettings()
{
    // Whatever the preview shows when the dialog goes is the user's choice.
    rain->saveSettings();
}
