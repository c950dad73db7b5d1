#include "whenmodal.h"
#include "ui/qtpushbuttoncolor.h"

#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// The swatch in the button's image, in device pixels, for each DPI the tests
// run at (a ctest entry per DPI). Qt 5 draws at the DPI itself. Qt 6 scales
// for it: at 144 DPI it gives 96 logical DPI at a device pixel ratio of 1.5,
// so the inset of 96 DPI, 6 logical pixels, is 9 device pixels.
QRect expectedSwatch(int dpi, qreal ratio, const QSize &image)
{
    int inset = -1;
    if (dpi == 96 && ratio == 1.0)
        inset = 6;
    else if (dpi == 144 && ratio == 1.0)
        inset = 8;
    else if (dpi == 144 && ratio == 1.5)
        inset = 9;
    if (inset < 0)
        return QRect();
    return QRect(inset, inset, image.width() - 2 * inset, image.height() - 2 * inset);
}
} // namespace

class TestQtPushButtonColor : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void setColorRepaintsSilently();
    void swatch_data();
    void swatch();
    void picker_data();
    void picker();
    void spaceDoesNotOpenPicker();
    void escapeAfterPickClosesDialog();
};

void TestQtPushButtonColor::construction()
{
    QWidget parent;
    QtPushButtonColor button(QColor(1, 2, 3), &parent);
    QCOMPARE(button.parentWidget(), &parent);
    QCOMPARE(button.objectName(), QStringLiteral("QtPushButtonColor"));
    QCOMPARE(button.text(), QString());
    QCOMPARE(button.color(), QColor(1, 2, 3));
    QCOMPARE(button.buttonColor, QColor(1, 2, 3));
}

void TestQtPushButtonColor::setColorRepaintsSilently()
{
    QtPushButtonColor button(Qt::red, nullptr);
    button.resize(75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy changed(&button, &QtPushButtonColor::colorChanged);
    button.setColor(QColor(0, 0, 255));
    QCOMPARE(button.color(), QColor(0, 0, 255));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(button.grab().toImage().pixel(37, 11), qRgb(0, 0, 255));
}

void TestQtPushButtonColor::swatch_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QRgb>("drawn");
    QTest::newRow("green") << QColor(12, 200, 90) << qRgb(12, 200, 90);
    // A colour the settings file could not parse is drawn opaque black.
    QTest::newRow("invalid: black") << QColor() << qRgb(0, 0, 0);
}

void TestQtPushButtonColor::swatch()
{
    QFETCH(QColor, color);
    QFETCH(QRgb, drawn);
    QtPushButtonColor button(color, nullptr);
    button.resize(75, 23);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    // The environment sets the DPI; make sure it took: as the DPI itself
    // (Qt 5), or as 96 logical DPI at a device pixel ratio (Qt 6).
    const int dpi = qEnvironmentVariableIntValue("QT_FONT_DPI");
    const qreal ratio = button.devicePixelRatioF();
    QCOMPARE(qRound(button.logicalDpiX() * ratio), dpi);
    QCOMPARE(qRound(button.logicalDpiY() * ratio), dpi);

    const QImage image = button.grab().toImage();
    QCOMPARE(image.size(), (QSizeF(75, 23) * ratio).toSize());
    const QRect swatch = expectedSwatch(dpi, ratio, image.size());
    QVERIFY2(swatch.isValid(), qPrintable(QStringLiteral("no expected swatch at %1 DPI, ratio %2").arg(dpi).arg(ratio)));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (swatch.contains(x, y))
                QVERIFY2(pixel == drawn, qPrintable(QStringLiteral("(%1, %2) not filled").arg(x).arg(y)));
            else if (swatch.adjusted(-1, -1, 1, 1).contains(x, y))
                QVERIFY2(pixel != drawn, qPrintable(QStringLiteral("(%1, %2) filled").arg(x).arg(y)));
        }
    }
}

void TestQtPushButtonColor::picker_data()
{
    QTest::addColumn<int>("mouseButton");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QColor>("pick"); // invalid: leave the picker's colour alone
    QTest::addColumn<bool>("emitted");
    // The base press handling (shown pressed, pressed()) is for the left button only.
    QTest::addColumn<bool>("shownDown");

    const QColor none;
    const QColor teal(0, 128, 128);
    QTest::newRow("left, accept unchanged") << int(Qt::LeftButton) << "accept" << none << true << true;
    QTest::newRow("right, accept unchanged") << int(Qt::RightButton) << "accept" << none << true << false;
    QTest::newRow("middle, accept unchanged") << int(Qt::MiddleButton) << "accept" << none << true << false;
    QTest::newRow("left, accept teal") << int(Qt::LeftButton) << "accept" << teal << true << true;
    QTest::newRow("right, accept teal") << int(Qt::RightButton) << "accept" << teal << true << false;
    QTest::newRow("left, cancel teal") << int(Qt::LeftButton) << "cancel" << teal << false << true;
    QTest::newRow("middle, cancel") << int(Qt::MiddleButton) << "cancel" << none << false << false;
    QTest::newRow("left, escape teal") << int(Qt::LeftButton) << "escape" << teal << false << true;
    QTest::newRow("right, escape") << int(Qt::RightButton) << "escape" << none << false << false;
}

void TestQtPushButtonColor::picker()
{
    QFETCH(int, mouseButton);
    const auto pressed = Qt::MouseButton(mouseButton);
    QFETCH(QString, answer);
    QFETCH(QColor, pick);
    QFETCH(bool, emitted);
    QFETCH(bool, shownDown);

    const QColor start(200, 30, 40);
    QWidget window;
    auto *button = new QtPushButtonColor(start, &window);
    button->resize(75, 23);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changed(button, &QtPushButtonColor::colorChanged);
    QSignalSpy pressedSpy(button, &QPushButton::pressed);

    QColor initial;
    QObject *pickerParent = nullptr;
    bool alpha = true;
    int down = -1;
    WhenModal<QColorDialog> driver([&](QColorDialog *picker) {
        initial = picker->currentColor();
        pickerParent = picker->parent();
        alpha = picker->testOption(QColorDialog::ShowAlphaChannel);
        down = pressedSpy.count();
        if (pick.isValid())
            picker->setCurrentColor(pick);
        if (answer == QLatin1String("accept")) {
            picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        } else if (answer == QLatin1String("cancel")) {
            picker->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        } else {
            QWidget *target = picker->focusWidget() ? picker->focusWidget() : picker;
            QTest::keyClick(target, Qt::Key_Escape);
        }
    });
    // The press itself runs the picker; it has been answered once this returns.
    QTest::mousePress(button, pressed, Qt::NoModifier, QPoint(37, 11));
    QCOMPARE(driver.calls, 1);
    // The release went to the picker, so the button must not stay pressed:
    // a pressed button takes the next Escape for itself.
    QVERIFY(!button->isDown());
    QTest::mouseRelease(button, pressed, Qt::NoModifier, QPoint(37, 11));

    QCOMPARE(initial, start);
    QCOMPARE(pickerParent, button);
    QVERIFY(!alpha);
    QCOMPARE(down, shownDown ? 1 : 0);
    // The picker is gone again.
    QVERIFY(button->findChildren<QColorDialog *>().isEmpty());

    const QColor expected = emitted ? (pick.isValid() ? pick : start) : start;
    QCOMPARE(button->color(), expected);
    QCOMPARE(changed.count(), emitted ? 1 : 0);
    if (emitted)
        QCOMPARE(changed.first().first().value<QColor>(), expected);
    QTRY_COMPARE(button->grab().toImage().pixel(37, 11), expected.rgb());
}

void TestQtPushButtonColor::spaceDoesNotOpenPicker()
{
    QWidget window;
    auto *button = new QtPushButtonColor(Qt::blue, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy changed(button, &QtPushButtonColor::colorChanged);
    // Should Space open the picker, this closes it again so the test ends.
    WhenModal<QColorDialog> driver([](QColorDialog *picker) { picker->reject(); });

    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(driver.calls, 0);
    QCOMPARE(changed.count(), 0);
    QVERIFY(button->findChildren<QColorDialog *>().isEmpty());
}

// The release of the press that opened the picker goes to the picker. When
// the picker cannot take the focus from the button (its window was not the
// active one), the button must still not be left pressed: a pressed button
// takes Escape for itself, and the dialog it sits in would stay open.
void TestQtPushButtonColor::escapeAfterPickClosesDialog()
{
    QDialog dialog;
    auto *button = new QtPushButtonColor(Qt::blue, &dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    button->setFocus();
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(!dialog.isActiveWindow());
    WhenModal<QColorDialog> driver([](QColorDialog *picker) {
        picker->setCurrentColor(Qt::red);
        picker->accept();
    });

    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(driver.calls, 1);
    QCOMPARE(button->color(), QColor(Qt::red));
    QVERIFY(!button->isDown());

    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(button, Qt::Key_Escape);
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestQtPushButtonColor)
#include "tst_qtpushbuttoncolor.moc"
