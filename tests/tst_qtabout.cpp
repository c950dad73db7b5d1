/*
 * Checks the about dialog through its widget tree, window flags and simulated key and mouse input.
 * treeOf turns a dialog into an AboutTree of pointers, and the tests of the layout, the link and
 * the translated texts start from it, each with a dialog of its own. The application name is set
 * before the first test, because the expected group title contains it. Tests that show the dialog
 * themselves wait until it is exposed before they read geometry, resize it or send input.
 */
#include "whenmodal.h"
#include "linkprobe.h"
#include "markingtranslator.h"
#include "ui/qtabout.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {
// Borrowed pointers into a live dialog, which owns the widgets, so a tree must not outlive its
// dialog. A null member means that the widget was not found or has another type.
struct AboutTree
{
    QGroupBox *group = nullptr;
    QGridLayout *groupGrid = nullptr;
    QDialogButtonBox *buttons = nullptr;
    QLabel *credit = nullptr;
    QLabel *link = nullptr;
    QFrame *line = nullptr;
    QLabel *quotation = nullptr;
    QLabel *source = nullptr;
};

// Finds the widgets by their place in the group box's grid.
AboutTree treeOf(QtAbout &about)
{
    AboutTree tree;
    tree.group = about.findChild<QGroupBox *>();
    tree.buttons = about.findChild<QDialogButtonBox *>();
    if (!tree.group)
        return tree;
    tree.groupGrid = qobject_cast<QGridLayout *>(tree.group->layout());
    // at() dereferences itemAt(i), which is null past the last item, so the count is settled
    // first. On a mismatch the caller gets a partly filled tree and has to check the pointers it
    // uses.
    if (!tree.groupGrid || tree.groupGrid->count() != 5)
        return tree;
    auto at = [&](int i) { return tree.groupGrid->itemAt(i)->widget(); };
    // A spacer or nested layout has no widget, and qobject_cast passes that null on, so a wrong
    // kind of item ends as a null member.
    tree.credit = qobject_cast<QLabel *>(at(0));
    tree.link = qobject_cast<QLabel *>(at(1));
    tree.line = qobject_cast<QFrame *>(at(2));
    tree.quotation = qobject_cast<QLabel *>(at(3));
    tree.source = qobject_cast<QLabel *>(at(4));
    return tree;
}

const QString quotationText = QStringLiteral("\"La lluvia en Sevilla, es una maravilla...\"");
} // namespace

class TestQtAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void tree();
    void closes_data();
    void closes();
    void linkOpensExternally_data();
    void linkOpensExternally();
    void translatableTexts();
};

void TestQtAbout::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("Velloran"));
}

void TestQtAbout::window()
{
    QWidget parent;
    QtAbout about(&parent);
    QCOMPARE(about.parentWidget(), &parent);
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    // No close button: the flags name the title and system menu only.
    QCOMPARE(about.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes are what fixes the window; the resize to twice the size
    // further down has to be clamped back for the same reason.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.size(), about.minimumSize());
    // A fixed size below the layout's minimum would cut off content, and the user could not
    // enlarge the window.
    QVERIFY(about.size().width() >= about.layout()->minimumSize().width());
    QVERIFY(about.size().height() >= about.layout()->minimumSize().height());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QSize fixed = about.size();
    about.resize(fixed * 2);
    QCOMPARE(about.size(), fixed);
}

void TestQtAbout::tree()
{
    QtAbout about(nullptr);
    const AboutTree t = treeOf(about);
    // QVERIFY leaves the function on failure, so nothing below dereferences null. groupGrid needs
    // no check of its own, since the labels are filled in only once it was found.
    QVERIFY(t.group && t.buttons && t.credit && t.link && t.line && t.quotation && t.source);

    auto *grid = qobject_cast<QGridLayout *>(about.layout());
    QVERIFY(grid);
    QCOMPARE(grid->count(), 2);
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(t.group), &row, &column, &rows, &columns);
    // The order is row, column, row span, column span; {1, 0, 1, 1} below thus means the second
    // row, one cell in size.
    QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({0, 0, 1, 1}));
    grid->getItemPosition(grid->indexOf(t.buttons), &row, &column, &rows, &columns);
    QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({1, 0, 1, 1}));
    // Item i must sit in row i, which ties the index order used by treeOf to the order on screen.
    for (int i = 0; i < 5; ++i) {
        t.groupGrid->getItemPosition(i, &row, &column, &rows, &columns);
        QCOMPARE(QList<int>({row, column, rows, columns}), QList<int>({i, 0, 1, 1}));
    }

    QCOMPARE(t.group->title(), QStringLiteral(" Velloran "));

    QCOMPARE(t.credit->text(), QStringLiteral("Written by Dr. Halvani"));
    QCOMPARE(t.credit->alignment(), Qt::AlignCenter);
    // QCOMPARE needs the same type on both sides and weight() returns an int, hence the cast.
    QCOMPARE(t.credit->font().weight(), int(QFont::Bold));
    QVERIFY(!t.credit->font().italic());

    QCOMPARE(t.link->alignment(), Qt::AlignCenter);
    QCOMPARE(t.link->textFormat(), Qt::RichText);
    // These flags include following links by keyboard, which the keyboard row of
    // linkOpensExternally needs.
    QCOMPARE(t.link->textInteractionFlags(), Qt::TextBrowserInteraction);
    QVERIFY(t.link->openExternalLinks());
    // Group 1 is the address, group 2 the visible text. The pattern spans the whole label, so text
    // around the link fails the match.
    const QRegularExpression anchor(QStringLiteral("^<a href=\"(https?://[^\"]+)\">([^<]+)</a>$"));
    const QRegularExpressionMatch match = anchor.match(t.link->text());
    QVERIFY2(match.hasMatch(), qPrintable(t.link->text()));
    QVERIFY(!match.captured(2).trimmed().isEmpty());

    QCOMPARE(t.line->frameShape(), QFrame::HLine);
    QCOMPARE(t.line->frameShadow(), QFrame::Sunken);
    QCOMPARE(t.line->parentWidget(), t.group);

    QCOMPARE(t.quotation->text(), quotationText);
    QCOMPARE(t.quotation->alignment(), Qt::AlignCenter);
    QVERIFY(t.quotation->font().italic());
    QCOMPARE(t.quotation->font().weight(), int(QFont::Normal));

    QCOMPARE(t.source->text(), QStringLiteral("(My fair lady)"));
    QCOMPARE(t.source->alignment(), Qt::AlignCenter);

    const QList<QAbstractButton *> buttons = t.buttons->buttons();
    QCOMPARE(buttons.size(), 1);
    // button() returns null for a missing standard button, so a custom button in its place fails
    // here too.
    QCOMPARE(buttons.first(), t.buttons->button(QDialogButtonBox::Ok));
    QVERIFY(!buttons.first()->icon().isNull());

    // Laid out top to bottom, the line between the link and the quotation.
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // QRect::bottom() is top + height - 1, so the strict comparison allows touching but no
    // overlap: a label at 0 with height 20 ends at 19, and the next may start at 20.
    QVERIFY(t.credit->geometry().bottom() < t.link->geometry().top());
    QVERIFY(t.link->geometry().bottom() < t.line->geometry().top());
    QVERIFY(t.line->geometry().bottom() < t.quotation->geometry().top());
    QVERIFY(t.quotation->geometry().bottom() < t.source->geometry().top());
    // Both of these are relative to the dialog, the widgets above to the group box; each
    // comparison stays within one parent.
    QVERIFY(t.group->geometry().bottom() < t.buttons->geometry().top());
    QVERIFY(t.line->height() > 0);
}

void TestQtAbout::closes_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("OK") << false;
    QTest::newRow("Escape") << true;
}

void TestQtAbout::closes()
{
    QFETCH(bool, escape);
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QtAbout about(&parent);
    // exec() blocks until the dialog is closed, so the closing action has to be handed over
    // beforehand.
    WhenModal<QtAbout> driver([&](QtAbout *shown) {
        // focusWidget() can be null, in which case the dialog itself gets the key.
        if (escape)
            QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown, Qt::Key_Escape);
        else
            shown->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    // 0 is QDialog::Rejected, and both rows expect it: the result does not tell OK from Escape.
    QCOMPARE(about.exec(), 0);
    QCOMPARE(driver.calls, 1);
    QVERIFY(!about.isVisible());
    QVERIFY(parent.isVisible());
}

void TestQtAbout::linkOpensExternally_data()
{
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("click") << false;
    QTest::newRow("keyboard") << true;
}

void TestQtAbout::linkOpensExternally()
{
    QFETCH(bool, keyboard);
    LinkProbe probe;
    QtAbout about(nullptr);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QLabel *link = treeOf(about).link;
    QVERIFY(link);
    // Reading the address from the label's own markup keeps the test valid when the link changes.
    const QString address = QRegularExpression(QStringLiteral("href=\"([^\"]+)\"")).match(link->text()).captured(1);

    if (keyboard) {
        // Tab within the focused label selects its link; Enter follows it.
        link->setFocus(Qt::TabFocusReason);
        QVERIFY(link->hasFocus());
        QTest::keyClick(link, Qt::Key_Tab);
        QVERIFY(link->hasFocus());
        QTest::keyClick(link, Qt::Key_Return);
    } else {
        // The label centres its text, so its middle lies on the link.
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    }
    QCOMPARE(probe.opened, QList<QUrl>{QUrl(address)});
    QVERIFY(about.isVisible());
}

void TestQtAbout::translatableTexts()
{
    MarkingTranslator translator("QtAbout");
    QCoreApplication::installTranslator(&translator);
    // Only the constructor runs with the translator installed, so the checks below see the texts
    // as they were fetched at that moment.
    QtAbout about(nullptr);
    QCoreApplication::removeTranslator(&translator);
    const AboutTree t = treeOf(about);
    QVERIFY(t.credit && t.link && t.quotation && t.source);

    QCOMPARE(about.windowTitle(), QStringLiteral("[About]"));
    // Brackets mark a text that went through the translator; the texts expected without them are
    // not translated.
    QCOMPARE(t.quotation->text(), QLatin1Char('[') + quotationText + QLatin1Char(']'));
    QCOMPARE(t.group->title(), QStringLiteral(" Velloran "));
    QCOMPARE(t.credit->text(), QStringLiteral("Written by Dr. Halvani"));
    QCOMPARE(t.source->text(), QStringLiteral("(My fair lady)"));
    QVERIFY(!t.link->text().contains(QLatin1Char('[')));
}

QTEST_MAIN(TestQtAbout)
#include "tst_qtabout.moc"
