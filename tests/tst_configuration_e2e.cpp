#include "velloraninstall.h"
#include "wait.h"
#include "xserver.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
const QByteArray freshFile("[General]\n"
                           "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                           "rainbow=false\n");

quint32 waitForWindowTitled(const XServer &x, const QString &title)
{
    QList<quint32> ids;
    waitUntil([&] {
        ids = x.findWindowsTitled(title);
        return !ids.isEmpty();
    });
    return ids.value(0);
}

// "program specified minimum/maximum size: W by H" of WM_NORMAL_HINTS.
QSize sizeHint(const XServer &x, quint32 window, const QString &which)
{
    const QString hints = QString::fromLocal8Bit(x.tool(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_NORMAL_HINTS")}));
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("program specified %1 size: (\\d+) by (\\d+)").arg(which)).match(hints);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// Gives the window the keyboard focus (there is no window manager) and types.
void keyInto(const XServer &x, quint32 window, const QString &key)
{
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
    x.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
}
} // namespace

class TestConfigurationEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void closingStores_data();
    void closingStores();
    void aboutBoxFromKeyboard();
};

void TestConfigurationEndToEnd::closingStores_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    const QByteArray none;
    QTest::newRow("no argument, Escape") << QStringList() << "Escape" << none << freshFile;
    QTest::newRow("/c, Enter") << QStringList{"/c"} << "Return" << none << freshFile;
    QTest::newRow("/c:123, Escape") << QStringList{"/c:123"} << "Escape" << none << freshFile;
    QTest::newRow("/a, Enter") << QStringList{"/a"} << "Return" << none << freshFile;
    // A stored choice is written back as loaded.
    QTest::newRow("/c, stored, Escape")
        << QStringList{"/c"} << "Escape" << QByteArray("[General]\ncolor=red\nrainbow=true\n")
        << QByteArray("[General]\n"
                      "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\0\\0\\0\\0\\0\\0)\n"
                      "rainbow=true\n");
}

void TestConfigurationEndToEnd::closingStores()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, key);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);

    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    if (!before.isNull())
        install.writeIni(before);

    QProcess velloran;
    velloran.setProcessEnvironment(x.environment());
    velloran.start(install.program(), arguments);
    QVERIFY(velloran.waitForStarted(5000));
    const quint32 window = waitForWindowTitled(x, QStringLiteral("Settings"));
    QVERIFY2(window != 0, "no Settings window");
    QCOMPARE(x.findWindows(QStringLiteral("Velloran")), QList<quint32>{window});

    // Fixed size: the window manager is asked for equal minimum and maximum.
    const QSize minimum = sizeHint(x, window, QStringLiteral("minimum"));
    QVERIFY(minimum.isValid());
    QCOMPARE(sizeHint(x, window, QStringLiteral("maximum")), minimum);
    QCOMPARE(x.geometry(window).size(), minimum);

    // Nothing is written while the dialog is open.
    QTest::qWait(300);
    QCOMPARE(velloran.state(), QProcess::Running);
    QCOMPARE(install.readIni(), before);

    keyInto(x, window, key);
    QVERIFY(velloran.waitForFinished(5000));
    QCOMPARE(velloran.exitStatus(), QProcess::NormalExit);
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(install.readIni(), after);
}

void TestConfigurationEndToEnd::aboutBoxFromKeyboard()
{
    XServer x;
    QVERIFY2(x.start(), qPrintable(x.error()));
    VelloranInstall install;
    QVERIFY(install.isValid());
    QProcess velloran;
    velloran.setProcessEnvironment(x.environment());
    velloran.start(install.program(), {QStringLiteral("/c")});
    QVERIFY(velloran.waitForStarted(5000));
    const quint32 settings = waitForWindowTitled(x, QStringLiteral("Settings"));
    QVERIFY(settings != 0);

    // OK has the focus; "About..." is the next button.
    keyInto(x, settings, QStringLiteral("Tab"));
    keyInto(x, settings, QStringLiteral("space"));
    const quint32 about = waitForWindowTitled(x, QStringLiteral("About"));
    QVERIFY2(about != 0, "no About window");
    QCOMPARE(sizeHint(x, about, QStringLiteral("maximum")), sizeHint(x, about, QStringLiteral("minimum")));

    keyInto(x, about, QStringLiteral("Escape"));
    QVERIFY(waitUntil([&] { return x.findWindowsTitled(QStringLiteral("About")).isEmpty(); }));
    // The settings dialog stays, and nothing is stored yet.
    QTest::qWait(300);
    QCOMPARE(velloran.state(), QProcess::Running);
    QCOMPARE(x.findWindowsTitled(QStringLiteral("Settings")), QList<quint32>{settings});
    QCOMPARE(install.readIni(), QByteArray());

    keyInto(x, settings, QStringLiteral("Escape"));
    QVERIFY(velloran.waitForFinished(5000));
    QCOMPARE(velloran.exitCode(), 0);
    QCOMPARE(install.readIni(), freshFile);
}

QTEST_GUILESS_MAIN(TestConfigurationEndToEnd)
#include "tst_configuration_e2e.moc"
