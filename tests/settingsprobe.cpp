// Builds one rain view the way every mode does and reports where its settings
// went: "settingsprobe save <colour> <true|false>" stores a choice,
// "settingsprobe load" prints the path, colour and flag it reads.
#include "rain/qtrain.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    QtRain view;
    if (arguments.value(1) == QLatin1String("save")) {
        view.color = QColor(arguments.value(2));
        view.rainbow = arguments.value(3) == QLatin1String("true");
        view.saveSettings();
    }
    QTextStream(stdout) << view.iniPath << '\n'
                        << view.color.name(QColor::HexArgb) << '\n'
                        << (view.rainbow ? "true" : "false") << '\n';
    return 0;
}
