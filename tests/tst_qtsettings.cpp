/*
 * Drives the settings dialog with mouse and keyboard and checks its widgets, its texts, its live
 * preview and what it leaves in the settings file. Tests that build the dialog themselves look its
 * widgets up by grid position with treeOf and judge the preview by the hues in grabbed frames.
 * Tests of closing call runConfiguration, which blocks until the dialog ends, so they queue their
 * steps with a timer first and find the dialog through shownSettings. The settings file is removed
 * around each test and has to be written before the dialog is built.
 */
#include "besideini.h"
#include "hues.h"
#include "watchdog.h"
#include "whenmodal.h"
#include "linkprobe.h"
#include "markingtranslator.h"
#include "rain/qtrain.h"
#include "ui/configurationmode.h"
#include "ui/qtabout.h"
#include "ui/qtpushbuttoncolor.h"
#include "ui/qtsettings.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSysInfo>
#include <QTest>
#include <QTextDocument>
#include <QThread>

namespace {
// The notes are written as escapes, which keeps the source plain ASCII whatever encoding the
// compiler assumes.
const QString tuneText = QStringLiteral("\u2669 \u266a Recommended tune \u266b \u266c");

// The dialog's widgets, found by their places in its grids.
struct SettingsTree
{
    // The pointers are borrowed from the dialog and are good only while it lives. One that treeOf
    // could not find stays null, so tests check those they need before using them.
    QGridLayout *grid = nullptr;
    QGridLayout *groupGrid = nullptr;
    QGroupBox *group = nullptr;
    QLabel *information = nullptr;
    QLabel *colorLabel = nullptr;
    QtPushButtonColor *colorButton = nullptr;
    QCheckBox *rainbow = nullptr;
    QLabel *tune = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *about = nullptr;
};

// Gives null for a null grid, for an empty cell and for a cell that holds a spacer or a nested
// layout. An item spanning several cells is found from each of them.
QWidget *widgetAt(QGridLayout *grid, int row, int column)
{
    QLayoutItem *item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

// A failed lookup does not stop the rest: qobject_cast turns null or a widget of another type into
// null, and widgetAt accepts a null grid. A widget that moved to another cell therefore shows up
// as a null pointer in the tests.
SettingsTree treeOf(QtSettings &dialog)
{
    SettingsTree t;
    t.grid = qobject_cast<QGridLayout *>(dialog.layout());
    t.group = qobject_cast<QGroupBox *>(widgetAt(t.grid, 0, 0));
    t.tune = qobject_cast<QLabel *>(widgetAt(t.grid, 2, 0));
    t.buttons = qobject_cast<QDialogButtonBox *>(widgetAt(t.grid, 3, 0));
    if (t.group)
        t.groupGrid = qobject_cast<QGridLayout *>(t.group->layout());
    t.information = qobject_cast<QLabel *>(widgetAt(t.groupGrid, 0, 0));
    t.colorLabel = qobject_cast<QLabel *>(widgetAt(t.groupGrid, 2, 0));
    t.colorButton = qobject_cast<QtPushButtonColor *>(widgetAt(t.groupGrid, 2, 1));
    t.rainbow = qobject_cast<QCheckBox *>(widgetAt(t.groupGrid, 3, 0));
    if (t.buttons) {
        t.ok = t.buttons->button(QDialogButtonBox::Ok);
        // The button that is not OK is taken as About. With more than two buttons the last one
        // would win, which is why tree() also checks their number.
        for (QAbstractButton *button : t.buttons->buttons())
            if (button != t.ok)
                t.about = qobject_cast<QPushButton *>(button);
    }
    return t;
}

// The first frame of the preview in which any drop shows.
QSet<QRgb> firstLitHues(QtRain *rain)
{
    // Filled anew by each poll, so the set returned comes from the last frame grabbed. The event
    // loop runs between polls, which lets drops fall into the preview; after 5 seconds without any
    // the set is still empty.
    QSet<QRgb> found;
    const bool lit = QTest::qWaitFor(
        [&] {
            found = hues(rain->grab().toImage());
            return !found.isEmpty();
        },
        5000);
    Q_UNUSED(lit) // an empty set tells the caller
    return found;
}

// Drops near the top of a gradient frame are red to yellow: full red, no blue.
bool allRedToYellow(const QSet<QRgb> &found)
{
    // For example (255, 128, 0) passes, while white fails on its blue and green on its red. Up to
    // 8 of blue is tolerated.
    for (QRgb c : found)
        if (qRed(c) != 255 || qBlue(c) > 8)
            return false;
    // Without this an empty preview would pass as a gradient.
    return !found.isEmpty();
}

// Clicks a check box where it takes clicks: its indicator and text.
void clickCheckBox(QCheckBox *box)
{
    // initFrom() copies only what widgets have in common, so the text is set by hand: the style
    // needs it to work out how wide the clickable part is. The box spans two columns, and the
    // middle of the whole widget may lie beyond that part, where a click does nothing.
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect target = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, target.center());
}

// runConfiguration makes the dialog itself, so the tests have no pointer to it and search the
// top-level widgets. Hidden dialogs are passed over, so null also tells that the dialog has
// closed.
QtSettings *shownSettings()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QtSettings *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// The exact file expected when a dialog started without one is closed with nothing changed: white
// and no rainbow.
const QByteArray freshFile("[General]\n"
                           "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\n"
                           "rainbow=false\n");
} // namespace

class TestQtSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void window();
    void tree();
    void layout();
    void translatableTexts();
    void tuneLinkOpensExternally();
    void previewStartsFromStoredSettings_data();
    void previewStartsFromStoredSettings();
    void checkBoxDrivesPreview_data();
    void checkBoxDrivesPreview();
    void colourButtonDrivesPreview();
    void closingStoresChoice_data();
    void closingStoresChoice();
    void aboutLeavesDialogOpen();
};

void TestQtSettings::initTestCase()
{
    // Runs once, ahead of init and the tests, so the name is in place for each dialog made here.
    // Without it Qt falls back to the name of the executable.
    QCoreApplication::setApplicationName(QStringLiteral("Velloran"));
}

void TestQtSettings::init()
{
    // A file left by one row would change what the next dialog starts from.
    QFile::remove(iniPath());
}

void TestQtSettings::cleanup()
{
    QFile::remove(iniPath());
}

void TestQtSettings::window()
{
    QtSettings dialog;
    QCOMPARE(dialog.parentWidget(), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
    // No close button: the flags name the title and system menu only.
    QCOMPARE(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    QVERIFY(!dialog.isModal());
    // Equal minimum and maximum sizes are what fixes the size: the resize() further down is
    // clamped back to it.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.size(), dialog.minimumSize());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.windowModality(), Qt::NonModal);
    const QSize fixed = dialog.size();
    dialog.resize(fixed + QSize(100, 100));
    QCOMPARE(dialog.size(), fixed);
    // Opening and looking writes nothing; only the dialog's end does.
    QVERIFY2(readIni().isNull(), "a Velloran.ini was written");
}

void TestQtSettings::tree()
{
    QtSettings dialog;
    const SettingsTree t = treeOf(dialog);
    // A failed QVERIFY returns from the test, so the pointers can be used freely below.
    QVERIFY(t.grid && t.groupGrid && t.group && t.information && t.colorLabel && t.colorButton && t.rainbow
            && t.tune && t.buttons && t.ok && t.about);
    QVERIFY(dialog.rain);

    // Gives row, column, row span and column span, so {1, 0, 1, 2} is the second row across both
    // columns. The widget must be in the grid, as indexOf() answers -1 otherwise.
    auto position = [](QGridLayout *grid, QWidget *widget) {
        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
        return QList<int>({row, column, rows, columns});
    };
    QCOMPARE(t.grid->count(), 3);
    QCOMPARE(position(t.grid, t.group), QList<int>({0, 0, 1, 1}));
    QCOMPARE(position(t.grid, t.tune), QList<int>({2, 0, 1, 1}));
    QCOMPARE(position(t.grid, t.buttons), QList<int>({3, 0, 1, 1}));
    // An empty alignment lets the group box fill its cell. The link is centred instead and keeps
    // its preferred width, which layout() checks on screen.
    QCOMPARE(t.grid->itemAt(t.grid->indexOf(t.group))->alignment(), Qt::Alignment());
    QCOMPARE(t.grid->itemAt(t.grid->indexOf(t.tune))->alignment(), Qt::AlignCenter);
    // Row 1 of the outer grid is left empty, which is why treeOf looks for the link in row 2.
    QCOMPARE(t.grid->itemAtPosition(1, 0), nullptr);

    QCOMPARE(t.groupGrid->count(), 5);
    QCOMPARE(position(t.groupGrid, t.information), QList<int>({0, 0, 1, 2}));
    QCOMPARE(position(t.groupGrid, dialog.rain), QList<int>({1, 0, 1, 2}));
    QCOMPARE(position(t.groupGrid, t.colorLabel), QList<int>({2, 0, 1, 1}));
    QCOMPARE(position(t.groupGrid, t.colorButton), QList<int>({2, 1, 1, 1}));
    QCOMPARE(position(t.groupGrid, t.rainbow), QList<int>({3, 0, 1, 2}));
    for (int i = 0; i < t.groupGrid->count(); ++i) {
        QCOMPARE(t.groupGrid->itemAt(i)->alignment(), Qt::Alignment());
        QCOMPARE(t.groupGrid->itemAt(i)->widget()->parentWidget(), t.group);
    }
    // The link is built in the group box but lives in the dialog.
    QCOMPARE(t.tune->parentWidget(), &dialog);

    QCOMPARE(t.group->title(), QStringLiteral(" Velloran "));
    // Built from the same system calls at run time, because the product name and the thread count
    // differ from machine to machine.
    QCOMPARE(t.information->text(), QStringLiteral("Running on ") + QSysInfo::prettyProductName()
                                        + QStringLiteral(" using ") + QString::number(QThread::idealThreadCount())
                                        + QStringLiteral(" threads."));
    QCOMPARE(t.colorLabel->text(), QStringLiteral("Color:"));
    QCOMPARE(t.colorButton->color(), QColor(Qt::white));
    QCOMPARE(t.rainbow->text(), QStringLiteral("Rainbow mode"));
    QVERIFY(!t.rainbow->isChecked());

    QCOMPARE(t.tune->textFormat(), Qt::RichText);
    QCOMPARE(t.tune->textInteractionFlags(), Qt::TextBrowserInteraction);
    QVERIFY(t.tune->openExternalLinks());
    // The label has to be one web link and nothing around it. The address itself is left open, so
    // it can change without touching this test.
    QVERIFY2(QRegularExpression(QStringLiteral("^<a href=\"https?://[^\"]+\">[^<]+</a>$")).match(t.tune->text()).hasMatch(),
             qPrintable(t.tune->text()));
    QTextDocument visible;
    // Parsing the HTML leaves the text a user reads, with the tags gone and any entities resolved.
    visible.setHtml(t.tune->text());
    QCOMPARE(visible.toPlainText(), tuneText);

    QCOMPARE(t.buttons->buttons().size(), 2);
    QCOMPARE(t.about->text(), QStringLiteral("About..."));
    // A button box emits rejected() for a NoRole button as well, so a dialog that closes on that
    // signal would be ended by About. aboutLeavesDialogOpen covers that case.
    QCOMPARE(t.buttons->buttonRole(t.about), QDialogButtonBox::NoRole);
    QVERIFY(!t.ok->icon().isNull());
    QVERIFY(!t.about->icon().isNull());
}

void TestQtSettings::layout()
{
    QtSettings dialog;
    // The geometry is settled only once the dialog is shown and its layouts have run.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const SettingsTree t = treeOf(dialog);
    QVERIFY(t.group && t.tune && t.buttons && t.ok && t.about);

    // The link: centred under the group box, outside it, above the buttons.
    const QRect group = t.group->geometry();
    const QRect tune = t.tune->geometry();
    QVERIFY(tune.top() > group.bottom());
    QVERIFY(tune.bottom() < t.buttons->geometry().top());
    QVERIFY(tune.width() < group.width());
    // Centres are whole pixels, so boxes of odd and even width can differ by one.
    QVERIFY(qAbs(tune.center().x() - group.center().x()) <= 1);

    // "About..." right after OK, in the same line, with nothing between.
    const QRect ok = t.ok->geometry();
    const QRect about = t.about->geometry();
    QCOMPARE(about.top(), ok.top());
    QVERIFY(about.left() > ok.right());
    // The limit follows the style's spacing: 6 pixels allow a gap of 24. A style that answers -1,
    // meaning it has no single value, still allows 10.
    QVERIFY(about.left() - ok.right() <= 2 * t.buttons->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 12);
}

void TestQtSettings::translatableTexts()
{
    // The expected texts carry brackets where the dialog asked for a translation in the QtSettings
    // context, and none where it uses fixed text.
    MarkingTranslator translator("QtSettings");
    QCoreApplication::installTranslator(&translator);
    QtSettings dialog;
    // The translator is needed only while the constructor sets the texts. It goes before the
    // comparisons, so they see what construction left behind.
    QCoreApplication::removeTranslator(&translator);
    const SettingsTree t = treeOf(dialog);
    QVERIFY(t.information && t.about && t.colorLabel && t.rainbow && t.tune);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("[Settings]"));
    // The first bracket closes before the product name, while the second encloses the thread
    // count, so that part is one translatable string with the number filled in.
    QCOMPARE(t.information->text(), QStringLiteral("[Running on ]") + QSysInfo::prettyProductName()
                                        + QStringLiteral("[ using ") + QString::number(QThread::idealThreadCount())
                                        + QStringLiteral(" threads.]"));
    QCOMPARE(t.about->text(), QStringLiteral("[About...]"));
    QCOMPARE(t.group->title(), QStringLiteral(" Velloran "));
    QCOMPARE(t.colorLabel->text(), QStringLiteral("Color:"));
    QCOMPARE(t.rainbow->text(), QStringLiteral("Rainbow mode"));
    QVERIFY(t.tune->text().contains(tuneText));
    QVERIFY(!t.tune->text().contains(QLatin1Char('[')));
}

void TestQtSettings::tuneLinkOpensExternally()
{
    LinkProbe probe;
    QtSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QLabel *tune = treeOf(dialog).tune;
    QVERIFY(tune);
    // The address is taken from the label's own text, so the test compares what was opened with
    // what the link says.
    const QString address = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(tune->text()).captured(1);
    // The label is only as wide as its text, so its centre lies on the link.
    QTest::mouseClick(tune, Qt::LeftButton, Qt::NoModifier, tune->rect().center());
    // Comparing with a list of one also fails when a single click opens the address twice.
    QCOMPARE(probe.opened, QList<QUrl>{QUrl(address)});
    QVERIFY(dialog.isVisible());
}

void TestQtSettings::previewStartsFromStoredSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("rainbow");
    QTest::newRow("no file") << QByteArray() << QColor(Qt::white) << false;
    QTest::newRow("green") << QByteArray("[General]\ncolor=#00ff00\nrainbow=false\n") << QColor(Qt::green) << false;
    QTest::newRow("green, rainbow") << QByteArray("[General]\ncolor=#00ff00\nrainbow=true\n") << QColor(Qt::green)
                                    << true;
}

void TestQtSettings::previewStartsFromStoredSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, color);
    QFETCH(bool, rainbow);
    // Tests for null and not for empty, because a null array stands for no file at all.
    if (!file.isNull())
        QVERIFY(writeIni(file));

    QtSettings dialog;
    const SettingsTree t = treeOf(dialog);
    QVERIFY(t.rainbow && t.colorButton);
    QCOMPARE(t.rainbow->isChecked(), rainbow);
    QCOMPARE(dialog.rain->rainbow, rainbow);
    // The stored colour has to be kept in rainbow mode too, although the preview does not draw it
    // then; otherwise switching the mode off would lose it.
    QCOMPARE(t.colorButton->color(), color);
    QCOMPARE(dialog.rain->color, color);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Drops enter at the top, where the gradient is red to yellow.
    const QSet<QRgb> first = firstLitHues(dialog.rain);
    // The rainbow row stores green, so a preview that ignored the flag would draw green and fail
    // in allRedToYellow.
    if (rainbow)
        QVERIFY2(allRedToYellow(first), "the first frame is not drawn in the gradient");
    else
        QCOMPARE(first, QSet<QRgb>{color.rgb()});
}

void TestQtSettings::checkBoxDrivesPreview_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("Space") << true;
}

void TestQtSettings::checkBoxDrivesPreview()
{
    QFETCH(bool, keyboard);
    QtSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCheckBox *box = treeOf(dialog).rainbow;
    QVERIFY(box);
    // Also waits until drops are in view, so that the single frames grabbed after each toggle have
    // something to show.
    QCOMPARE(firstLitHues(dialog.rain), QSet<QRgb>{qRgb(255, 255, 255)});

    // Both ways send a complete press and release, since the box changes on the release. Space
    // goes to the focus widget in real use, hence the setFocus().
    auto toggle = [&] {
        if (keyboard) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        } else {
            clickCheckBox(box);
        }
    };
    toggle();
    QVERIFY(box->isChecked());
    QVERIFY(dialog.rain->rainbow);
    // White is no gradient colour: the next frames hold none.
    const QSet<QRgb> gradient = hues(dialog.rain->grab().toImage());
    // An empty set contains no white either, so it has to be ruled out first.
    QVERIFY(!gradient.isEmpty());
    QVERIFY(!gradient.contains(qRgb(255, 255, 255)));

    toggle();
    QVERIFY(!box->isChecked());
    QVERIFY(!dialog.rain->rainbow);
    // The set must hold white alone: drops already on screen change back at once, not just those
    // that enter later.
    QCOMPARE(hues(dialog.rain->grab().toImage()), QSet<QRgb>{qRgb(255, 255, 255)});
    QVERIFY2(readIni().isNull(), "a Velloran.ini was written");
}

void TestQtSettings::colourButtonDrivesPreview()
{
    QtSettings dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QtPushButtonColor *button = treeOf(dialog).colorButton;
    QVERIFY(button);
    QCOMPARE(firstLitHues(dialog.rain), QSet<QRgb>{qRgb(255, 255, 255)});

    // Has to exist before the press, because the button opens the picker from within mousePress()
    // and that call does not return until the picker is answered.
    WhenModal<QColorDialog> driver([](QColorDialog *picker) {
        picker->setCurrentColor(QColor(0, 0, 255));
        picker->accept();
    });
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(driver.calls, 1);
    QCOMPARE(dialog.rain->color, QColor(0, 0, 255));
    // Taken without waiting, so the drops already in view must have turned blue and no white may
    // be left.
    QCOMPARE(hues(dialog.rain->grab().toImage()), QSet<QRgb>{qRgb(0, 0, 255)});
    QVERIFY2(readIni().isNull(), "a Velloran.ini was written");
}

void TestQtSettings::closingStoresChoice_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("closeWith");
    QTest::addColumn<bool>("pickBlue");
    QTest::addColumn<bool>("toggleRainbow");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("rainbow");

    const QByteArray none;
    const QByteArray redRainbow("[General]\ncolor=red\nrainbow=true\n");
    QTest::newRow("fresh, Escape") << none << "escape" << false << false << QColor(Qt::white) << false;
    QTest::newRow("fresh, OK") << none << "ok" << false << false << QColor(Qt::white) << false;
    QTest::newRow("fresh, Enter") << none << "enter" << false << false << QColor(Qt::white) << false;
    QTest::newRow("fresh, close request") << none << "close" << false << false << QColor(Qt::white) << false;
    // Escape does not discard anything here: each way of closing stores the current choice, so
    // this row and the next expect the same handling as OK.
    QTest::newRow("stored, Escape") << redRainbow << "escape" << false << false << QColor(Qt::red) << true;
    QTest::newRow("pick, Escape") << none << "escape" << true << false << QColor(Qt::blue) << false;
    // The stored flag is true, so one toggle is expected to store false.
    QTest::newRow("pick and toggle, OK") << redRainbow << "ok" << true << true << QColor(Qt::blue) << false;
}

void TestQtSettings::closingStoresChoice()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, closeWith);
    QFETCH(bool, pickBlue);
    QFETCH(bool, toggleRainbow);
    QFETCH(QColor, color);
    QFETCH(bool, rainbow);
    if (!file.isNull())
        QVERIFY(writeIni(file));

    // Should the dialog stay open, this ends the loop with a tell-tale code.
    const auto guard = watchdog(15000, 99);

    // A failing check inside the lambda leaves only the lambda, and the test would carry on. This
    // flag, set after the last step before closing, makes it fail then.
    bool driven = false;
    // Starts with text that no row uses as its file, so a read that did not happen cannot pass for
    // an unchanged file.
    QByteArray whileOpen("unread");
    // Queued before runConfiguration is called and run once its event loop turns. The locals
    // captured by reference outlive it, as the test function waits in that call.
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(shownSettings());
        QtSettings *dialog = shownSettings();
        // Key presses and focus need the active window, not just a visible one.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        const SettingsTree t = treeOf(*dialog);
        if (pickBlue) {
            // The block limits the driver to this one pick. As in colourButtonDrivesPreview, it
            // must stand ready before the click.
            WhenModal<QColorDialog> picker([](QColorDialog *shown) {
                shown->setCurrentColor(QColor(Qt::blue));
                shown->accept();
            });
            QTest::mouseClick(t.colorButton, Qt::LeftButton);
            QCOMPARE(picker.calls, 1);
        }
        if (toggleRainbow)
            clickCheckBox(t.rainbow);
        // Read after the changes and before closing, the last moment at which the file must still
        // be as it was.
        whileOpen = readIni();
        driven = true;
        // Escape goes to the dialog itself. Return goes to whatever has the focus, as a real key
        // would, and to the dialog if nothing has it. The last branch serves the rows that close
        // by request.
        if (closeWith == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (closeWith == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Return);
        else if (closeWith == QLatin1String("ok"))
            QTest::mouseClick(t.ok, Qt::LeftButton);
        else
            dialog->close();
    });

    // Returns only when the dialog has ended. The watchdog's 99 would show up here as a wrong
    // result.
    QCOMPARE(runConfiguration(), 0);
    QVERIFY(driven);
    QVERIFY(!shownSettings());
    // Nothing is written while the dialog is open.
    QCOMPARE(whileOpen, file);

    const QByteArray written = readIni();
    // The exact bytes are known only for a start without a file and with nothing picked. A new row
    // that only toggles the rainbow on a fresh start would not match freshFile and needs this
    // condition extended.
    if (file.isNull() && !pickBlue)
        QCOMPARE(written, freshFile);
    QSettings stored(iniPath(), QSettings::IniFormat);
    // Compared as text, so a flag stored as 1 or 0 fails even though it would read back correctly.
    QCOMPARE(stored.value(QStringLiteral("rainbow")).toString(), rainbow ? QStringLiteral("true") : QStringLiteral("false"));
    // Holds for the rows that began with color=red as well: closing rewrites the colour in variant
    // form.
    QVERIFY(written.contains("color=@Variant("));
    QCOMPARE(stored.value(QStringLiteral("color")).value<QColor>(), color);
}

void TestQtSettings::aboutLeavesDialogOpen()
{
    const QByteArray file("[General]\ncolor=#123456\nrainbow=true\n");
    QVERIFY(writeIni(file));

    const auto guard = watchdog(15000, 99);

    // These start out false, so steps that did not run make the checks at the end fail.
    bool aboutOwnedByDialog = false;
    bool aboutModal = false;
    bool openAfterAbout = false;
    QByteArray afterAbout;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(shownSettings());
        QtSettings *dialog = shownSettings();
        WhenModal<QtAbout> driver([&](QtAbout *about) {
            aboutOwnedByDialog = about->parent() == dialog;
            aboutModal = about->windowModality() == Qt::ApplicationModal;
            // Clicking OK ends the About box, which lets the mouseClick() below return.
            about->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(treeOf(*dialog).about, Qt::LeftButton);
        QCOMPARE(driver.calls, 1);
        // Should closing the About box have ended the loop, this never runs.
        QTimer::singleShot(200, dialog, [&, dialog] {
            // The outer lambda has returned by now, so dialog is captured by value; the other
            // names belong to the test function, still waiting in runConfiguration. The About box
            // must be deleted, not merely hidden, to be missing from the children.
            openAfterAbout = dialog->isVisible() && dialog->findChildren<QtAbout *>().isEmpty();
            afterAbout = readIni();
            // Ends the event loop, so that runConfiguration can return 0.
            dialog->close();
        });
    });

    QCOMPARE(runConfiguration(), 0);
    QVERIFY(aboutOwnedByDialog);
    QVERIFY(aboutModal);
    QVERIFY(openAfterAbout);
    // The file holds the colour as #123456, and a save would turn it into variant form. The
    // comparison therefore notices a save even though no setting was changed.
    QCOMPARE(afterAbout, file);
}

// The test class is declared in this source file, so its moc output is included below; without it
// the class would have no meta-object and would not link.
QTEST_MAIN(TestQtSettings)
#include "tst_qtsettings.moc"
