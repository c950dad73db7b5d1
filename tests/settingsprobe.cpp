// Builds the settings' readers the way the modes do and reports where the
// settings went:
//   settingsprobe save <colour> <true|false>   a rain view stores a choice;
//                                              prints the file written, and
//                                              the colour and flag
//   settingsprobe load                         the file read, the colour and
//                                              the flag
//   settingsprobe both <colour> <true|false>   a saver window reads the file,
//       then the settings dialog reads it, is given the choice and closes;
//       prints the file read, what each read, and the file the dialog wrote
#include "rain/qtrain.h"
#include "saver/qtmain.h"
#include "settings/settingsfile.h"
#include "ui/qtsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QTextStream>

namespace {
QString colourText(const QColor &color)
{
    return color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("invalid");
}

const char *flagText(bool flag)
{
    return flag ? "true" : "false";
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    const QColor chosen(arguments.value(2));
    const bool chosenRainbow = arguments.value(3) == QLatin1String("true");
    QTextStream out(stdout);

    if (command == QLatin1String("both")) {
        QtMain saver;
        out << saver.iniPath << '\n' << colourText(saver.color) << '\n' << flagText(saver.rainbow) << '\n';
        QtSettings *dialog = new QtSettings;
        const QCheckBox *box = dialog->findChild<QCheckBox *>();
        out << colourText(dialog->rain->color) << '\n' << flagText(box && box->isChecked()) << '\n';
        dialog->rain->color = chosen;
        dialog->rain->rainbow = chosenRainbow;
        delete dialog;
        out << SettingsFile::forThisProgram().readPath() << '\n';
        return 0;
    }

    QtRain view;
    if (command == QLatin1String("save")) {
        view.color = chosen;
        view.rainbow = chosenRainbow;
        view.saveSettings();
    }
    out << view.iniPath << '\n' << view.color.name(QColor::HexArgb) << '\n' << flagText(view.rainbow) << '\n';
    return 0;
}
