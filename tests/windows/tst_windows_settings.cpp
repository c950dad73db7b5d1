#include "filebytes.h"
#include "folderwatch.h"
#include "saverhostprocess.h"
#include "screenpixels.h"
#include "unprivileged.h"
#include "wait.h"
#include "winesession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

class TestWindowsSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void escapeStoresSettings_data();
    void escapeStoresSettings();
    void readOnlyInstallStoresInLocalAppData();
    void saverReadsStoredColour_data();
    void saverReadsStoredColour();
    void dialogChoiceReadByNextSaver_data();
    void dialogChoiceReadByNextSaver();

private:
    void openAndEscape(WineSession &wine, const QStringList &arguments);
    void saverShows(WineSession &wine, QRgb colour);
    static void makeFolderWritable(const WineSession &wine);
    static void denyWritingByRightsAlone(const WineSession &wine);
    static void clearUserSettings(const WineSession &wine);
};

namespace {
// What the dialog writes for the defaults: the same three lines as on
// Linux, each ending in CR LF.
// Lit pixels of a screenshot, and those of them in one pure colour.
struct LitPixels
{
    int lit = 0;
    int matching = 0;
};

LitPixels litPixels(const QImage &image, QRgb colour)
{
    LitPixels p;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qMax(qRed(c), qMax(qGreen(c), qBlue(c))) < 100)
                continue;
            ++p.lit;
            // The streaks fade into black: the channels the colour lacks stay dark.
            const bool match = (qRed(colour) ? true : qRed(c) < 40) && (qGreen(colour) ? true : qGreen(c) < 40)
                && (qBlue(colour) ? true : qBlue(c) < 40);
            p.matching += match ? 1 : 0;
        }
    }
    return p;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
        && file.write(contents) == contents.size();
}

const QByteArray defaultIni("[General]\r\n"
                            "color=@Variant(\\0\\0\\0\\x43\\x1\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\0\\0)\r\n"
                            "rainbow=false\r\n");
} // namespace

void TestWindowsSettings::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void TestWindowsSettings::escapeStoresSettings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("/c:1234") << QStringList{QStringLiteral("/c:1234")};
    // Outside the ANSI code page (a line of UTF-8 on the Linux side):
    // Velloran must read the wide command line. Narrowed, "/\u0173" turns
    // into "/?" or "/u", and "/\u015f" best-fits to "/s", saver mode.
    QTest::newRow("/\u0173, outside the ANSI code page") << QStringList{QStringLiteral("/\u0173")};
    QTest::newRow("/\u015f, an s with a cedilla") << QStringList{QStringLiteral("/\u015f")};
}

// Opens the settings dialog with these arguments, waits until it animates
// and closes it with Escape, which must end the program with 0.
void TestWindowsSettings::openAndEscape(WineSession &wine, const QStringList &arguments)
{
    // Unless the caller started the session to put files in place first.
    if (wine.x().display().isEmpty())
        QVERIFY2(wine.start(), qPrintable(wine.error()));
    const QByteArray before = wine.readIni();
    SaverHostProcess host(wine);
    host.startRun(arguments);

    const QStringList window = host.waitFor(
        QStringLiteral("window"), [](const QStringList &fields) { return fields.mid(5) == QStringList{"Settings"}; },
        60000);
    QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
    const QRect frame(window.at(1).toInt(), window.at(2).toInt(), window.at(3).toInt(), window.at(4).toInt());
    QVERIFY(frame.width() > 100 && frame.height() > 100);
    // Wait until the dialog has drawn itself (its live preview animates),
    // so that it is ready for keys.
    QImage first;
    QVERIFY(waitUntil(
        [&] {
            first = wine.x().screenshot().copy(frame);
            return waitUntil([&] { return wine.x().screenshot().copy(frame) != first; }, 300);
        },
        20000));
    QVERIFY(host.waitFor(QStringLiteral("exit"), 10).isEmpty());
    QCOMPARE(wine.readIni(), before);

    wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(exit.size() == 2, qPrintable(host.transcript()));
    QCOMPARE(exit.at(0), QStringLiteral("0"));
}

void TestWindowsSettings::escapeStoresSettings()
{
    QFETCH(QStringList, arguments);
    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    clearUserSettings(wine);
    openAndEscape(wine, arguments);
    if (QTest::currentTestFailed())
        return;
    // The dialog wrote what its preview loaded, beside the executable, and
    // only there.
    QCOMPARE(wine.readIni(), defaultIni);
    QVERIFY(!QFile::exists(wine.userIniPath()));
}

void TestWindowsSettings::readOnlyInstallStoresInLocalAppData()
{
    // An ordinary user whose Velloran.scr sits in a folder the user cannot
    // write, as in System32: the choice goes to the user's own folder.
    // (Nothing can be written beside it: what matters is where the choice
    // went instead.)
    WineSession wine(WineSession::Account::Unprivileged);
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    clearUserSettings(wine);
    openAndEscape(wine, {QStringLiteral("/c")});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileBytes(wine.userIniPath()), defaultIni);
}

void TestWindowsSettings::saverReadsStoredColour_data()
{
    QTest::addColumn<bool>("unprivileged");
    // The files there before the saver starts: beside Velloran.scr and in
    // %LOCALAPPDATA%\Velloran (empty for none).
    QTest::addColumn<QByteArray>("beside");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QRgb>("colour");
    // Whether the unprivileged user may write the folder, as in one of its own.
    QTest::addColumn<bool>("ownFolder");
    // Whether the file beside is kept from the user by its rights alone,
    // without the read-only attribute.
    QTest::addColumn<bool>("rightsAlone");
    const QByteArray red("[General]\r\ncolor=red\r\n");
    const QByteArray blue("[General]\r\ncolor=#0000ff\r\n");
    QTest::newRow("beside a writable saver") << false << red << QByteArray() << qRgb(255, 0, 0) << false << false;
    QTest::newRow("a folder of the user's own, nothing stored")
        << true << QByteArray() << QByteArray() << qRgb(255, 255, 255) << true << false;
    // Velloran.scr and its Velloran.ini belong to another account and
    // cannot be written, as in System32: an administrator's choice.
    QTest::newRow("read-only, beside alone") << true << red << QByteArray() << qRgb(255, 0, 0) << false << false;
    QTest::newRow("read-only, and the user's own") << true << red << blue << qRgb(0, 0, 255) << false << false;
    QTest::newRow("read-only, the user's own alone")
        << true << QByteArray() << blue << qRgb(0, 0, 255) << false << false;
    // As in D:\Savers, which is no system folder: an administrator's file
    // the user may read, not write, and not marked read-only.
    QTest::newRow("not the user's to write by its rights, and the user's own")
        << true << red << blue << qRgb(0, 0, 255) << false << true;
}

void TestWindowsSettings::saverReadsStoredColour()
{
    QFETCH(bool, unprivileged);
    QFETCH(QByteArray, beside);
    QFETCH(QByteArray, user);
    QFETCH(QRgb, colour);
    QFETCH(bool, ownFolder);
    QFETCH(bool, rightsAlone);
    WineSession wine(unprivileged ? WineSession::Account::Unprivileged : WineSession::Account::Root);
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    if (!beside.isEmpty())
        QVERIFY(wine.placeIni(beside));
    if (rightsAlone)
        denyWritingByRightsAlone(wine);
    if (ownFolder)
        makeFolderWritable(wine);
    const QString userFolder = QFileInfo(wine.userIniPath()).absolutePath();
    QDir(userFolder).removeRecursively();
    if (!user.isEmpty()) {
        QVERIFY(writeFile(wine.userIniPath(), user));
        // An ordinary user running the tests owns it already.
        if (unprivileged && Unprivileged::switchesUser())
            QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"),
                                                                 userFolder}),
                     0);
    }
    FolderWatch watch;
    QVERIFY(watch.add(QFileInfo(wine.iniPath()).absolutePath()));
    if (!user.isEmpty())
        QVERIFY(watch.add(userFolder));

    saverShows(wine, colour);
    if (QTest::currentTestFailed())
        return;
    // The saver only reads: it opened nothing for writing, made nothing.
    const QStringList writes = watch.writes();
    QVERIFY2(writes.isEmpty(), qPrintable(writes.join(QLatin1String("; "))));
    // (The file beside a saver in a read-only folder cannot change.)
    if (!unprivileged || ownFolder)
        QCOMPARE(fileBytes(wine.iniPath()), beside.isEmpty() ? QByteArray() : beside);
    QCOMPARE(fileBytes(wine.userIniPath()), user.isEmpty() ? QByteArray() : user);
    QDir(userFolder).removeRecursively();
}

// The account's own settings folder removed: the Wine prefix, and with it
// that folder, outlives a session. Only once the session has started is
// its path known.
void TestWindowsSettings::clearUserSettings(const WineSession &wine)
{
    QDir(QFileInfo(wine.userIniPath()).absolutePath()).removeRecursively();
    QVERIFY(!QFile::exists(wine.userIniPath()));
}

// The folder of Velloran.scr handed to the unprivileged user to write.
void TestWindowsSettings::makeFolderWritable(const WineSession &wine)
{
    const QString folder = QFileInfo(wine.iniPath()).absolutePath();
    QVERIFY(Unprivileged::own(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner));
}

// Velloran.ini beside the program made one the unprivileged user may read
// but not write, by its rights alone. Wine gives a file the rights of its
// Unix mode and sets the read-only attribute only when nobody may write it:
// owned by the user with mode 0466, it denies the user writing (and so does
// the kernel, to anyone but root), while its group and others may write, so
// it is not marked read-only.
void TestWindowsSettings::denyWritingByRightsAlone(const WineSession &wine)
{
    QVERIFY(Unprivileged::own(wine.iniPath()));
    QVERIFY(QFile::setPermissions(wine.iniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                      | QFileDevice::WriteOther));
}

// Runs /s until it shows rain in this colour, then ends it with a key.
void TestWindowsSettings::saverShows(WineSession &wine, QRgb colour)
{
    SaverHostProcess host(wine);
    host.startRun({QStringLiteral("/s")});
    QVERIFY2(!host.waitFor(QStringLiteral("window"), 60000).isEmpty(), qPrintable(host.transcript()));
    LitPixels seen;
    const bool rain = waitUntil(
        [&] {
            const QImage shot = wine.x().screenshot();
            seen = litPixels(shot, colour);
            return ScreenPixels::count(shot, shot.rect()).looksLikeRain() && seen.lit > 50
                && seen.matching * 10 >= seen.lit * 9;
        },
        20000);
    QVERIFY2(rain, qPrintable(QStringLiteral("%1 of %2 lit pixels in the colour; %3")
                                  .arg(seen.matching)
                                  .arg(seen.lit)
                                  .arg(host.transcript())));

    wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(!exit.isEmpty(), qPrintable(host.transcript()));
    QCOMPARE(exit.first(), QStringLiteral("0"));
}

void TestWindowsSettings::dialogChoiceReadByNextSaver_data()
{
    // What lies beside Velloran.scr: nothing, or an administrator's file the
    // user may read but not write by its rights alone, not marked read-only.
    QTest::addColumn<QByteArray>("beside");
    QTest::newRow("nothing beside") << QByteArray();
    QTest::newRow("beside, not the user's to write by its rights") << QByteArray("[General]\r\ncolor=red\r\n");
}

void TestWindowsSettings::dialogChoiceReadByNextSaver()
{
    QFETCH(QByteArray, beside);
    // The user's choice, which the dialog loads and stores again when
    // closed, while the user cannot write beside Velloran.scr.
    WineSession wine(WineSession::Account::Unprivileged);
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    if (!beside.isEmpty()) {
        QVERIFY(wine.placeIni(beside));
        denyWritingByRightsAlone(wine);
    }
    const QString userFolder = QFileInfo(wine.userIniPath()).absolutePath();
    QDir(userFolder).removeRecursively();
    const auto removeUserFolder = qScopeGuard([&] { QDir(userFolder).removeRecursively(); });
    QVERIFY(writeFile(wine.userIniPath(), "[General]\r\ncolor=#0000ff\r\n"));
    if (Unprivileged::switchesUser())
        QCOMPARE(QProcess::execute(QStringLiteral("chown"),
                                   {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"), userFolder}),
                 0);
    openAndEscape(wine, {QStringLiteral("/c")});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(fileBytes(wine.userIniPath()).startsWith("[General]\r\ncolor=@Variant("));

    // Now the folder can be written; the next start still reads the choice.
    makeFolderWritable(wine);
    saverShows(wine, qRgb(0, 0, 255));
    QCOMPARE(wine.readIni(), beside);
}

QTEST_GUILESS_MAIN(TestWindowsSettings)
#include "tst_windows_settings.moc"
