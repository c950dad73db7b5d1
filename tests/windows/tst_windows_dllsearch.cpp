#include "command.h"
#include "filebytes.h"
#include "peimports.h"
#include "saverhostprocess.h"
#include "screenpixels.h"
#include "wait.h"
#include "winesession.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {
// DLL file names, lower-cased, with what the .scr takes from each.
using Planted = QMap<QString, QStringList>;

bool isKnownDll(const QString &dll)
{
    static const QStringList known = QString::fromLatin1(VELLORAN_KNOWN_DLLS).split(QLatin1Char(' '));
    QString name = dll.toLower();
    if (name.endsWith(QLatin1String(".dll")))
        name.chop(4);
    return known.contains(name);
}

// The name WINEDLLOVERRIDES knows a DLL by.
QString overrideName(const QString &dll)
{
    return dll.endsWith(QLatin1String(".dll")) ? dll.chopped(4) : dll;
}

// What the system's own copies of these DLLs import, directly or through
// one another, as read from the Wine prefix's system32; the DLLs themselves
// included. Windows takes a KnownDLL's dependents from the system too.
QSet<QString> systemDependents(const QString &system32, QStringList dlls)
{
    QSet<QString> reached;
    while (!dlls.isEmpty()) {
        const QString dll = dlls.takeFirst().toLower();
        if (reached.contains(dll))
            continue;
        reached.insert(dll);
        const PeImports pe(fileBytes(system32 + QLatin1Char('/') + dll));
        dlls += pe.imports().keys();
    }
    return reached;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}
} // namespace

// A Velloran.scr in a folder where someone left DLLs named like the ones it
// uses (a Downloads folder, a shared folder) must not load them, in any mode.
class TestWindowsDllSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noBuildFolderInside();
    void plantedDllsStayOut_data();
    void plantedDllsStayOut();

private:
    // A stub for each planted DLL: it exports what the .scr takes from the
    // real one and, when loaded, leaves "DLLNAME in PROGRAM" in the marker
    // folder.
    bool buildStubs(QString *error);

    Planted planted;
    QTemporaryDir stubs;
    QTemporaryDir markers;
};

void TestWindowsDllSearch::initTestCase()
{
    const QString reason = WineSession::skipReason();
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    const PeImports pe(fileBytes(WineSession::scrFile()));
    QVERIFY2(pe.isValid(), qPrintable(WineSession::scrFile()));
    // Imported the usual way or delay-loaded: a DLL that is no KnownDLL is
    // planted either way.
    for (const PeImports::Table &table : {pe.imports(), pe.delayImports()}) {
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (!isKnownDll(it.key()))
                planted[it.key().toLower()] += it.value();
        }
    }
    // Qt's Windows parts always take something from version.dll, among others.
    QVERIFY2(planted.contains(QStringLiteral("version.dll")), qPrintable(planted.keys().join(QLatin1Char(' '))));
    // Loaded at run time, not imported: Direct3D 9, which Qt's Windows
    // plug-in probes at start (seen under Wine 8), so far by its path in the
    // system folder. A stub without exports will do: only DllMain counts.
    planted.insert(QStringLiteral("d3d9.dll"), {});

    // Wine's own KnownDLLs may import some of them (Wine 8's user32 imports
    // version.dll) and load them, as Wine does, from beside the program
    // before any of its code runs; Windows would take those from System32.
    // Such a DLL cannot be told apart here and is left out.
    QStringList known;
    const PeImports::Table imports = pe.imports();
    for (auto it = imports.cbegin(); it != imports.cend(); ++it) {
        if (isKnownDll(it.key()))
            known.append(it.key());
    }
    const QString prefix = QString::fromLocal8Bit(fileBytes(QStringLiteral(VELLORAN_WINDOWS_DIR "/wineprefix")).trimmed());
    const QSet<QString> wineLoads = systemDependents(prefix + QStringLiteral("/drive_c/windows/system32"), known);
    QVERIFY2(wineLoads.contains(QStringLiteral("user32.dll")), qPrintable(prefix));
    QStringList leftOut;
    for (const QString &dll : planted.keys()) {
        if (wineLoads.contains(dll)) {
            planted.remove(dll);
            leftOut.append(dll);
        }
    }
    QVERIFY(!planted.isEmpty());
    qInfo("Planted: %s; left out, as Wine's own DLLs load them: %s", qPrintable(planted.keys().join(QLatin1Char(' '))),
          leftOut.isEmpty() ? "none" : qPrintable(leftOut.join(QLatin1Char(' '))));
    QString error;
    QVERIFY2(buildStubs(&error), qPrintable(error));
}

bool TestWindowsDllSearch::buildStubs(QString *error)
{
    const QString marker = WineSession::windowsPath(markers.path()).replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    const QByteArray source = QStringLiteral(R"(#include <windows.h>
static void mark(const char *name)
{
    char program[MAX_PATH];
    char path[1024];
    const DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
    const char *base = program;
    for (DWORD i = 0; i < length; ++i) {
        if (program[i] == '\\')
            base = program + i + 1;
    }
    wsprintfA(path, "%1\\%s in %s", name, base);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}
void planted(void) {}
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance; (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        mark(STUB_NAME);
    return TRUE;
}
)").arg(marker).toUtf8();
    const QString sourceFile = stubs.filePath(QStringLiteral("stub.c"));
    if (!writeFile(sourceFile, source)) {
        *error = QStringLiteral("cannot write %1").arg(sourceFile);
        return false;
    }
    for (auto it = planted.cbegin(); it != planted.cend(); ++it) {
        QByteArray def = "LIBRARY " + it.key().toLatin1() + "\nEXPORTS\n";
        QStringList names = it.value();
        names.removeDuplicates();
        for (const QString &name : std::as_const(names)) {
            if (name.startsWith(QLatin1Char('#')))
                def += "planted" + name.mid(1).toLatin1() + " = planted @" + name.mid(1).toLatin1() + " NONAME\n";
            else
                def += name.toLatin1() + " = planted\n";
        }
        const QString defFile = stubs.filePath(it.key() + QStringLiteral(".def"));
        if (!writeFile(defFile, def)) {
            *error = QStringLiteral("cannot write %1").arg(defFile);
            return false;
        }
        const CommandResult built = runCommand(QStringLiteral("x86_64-w64-mingw32-gcc"),
                                               {QStringLiteral("-shared"), QStringLiteral("-s"),
                                                QStringLiteral("-DSTUB_NAME=\"%1\"").arg(it.key()), sourceFile, defFile,
                                                QStringLiteral("-o"), stubs.filePath(it.key())},
                                               120000);
        if (built.exitCode != 0) {
            *error = QString::fromLocal8Bit(built.output);
            return false;
        }
    }
    return true;
}

void TestWindowsDllSearch::noBuildFolderInside()
{
    // Qt's prefix, compiled into a static Qt as a padded string, is the
    // program's folder: not where Qt was built, which on the user's machine
    // would be a folder on the current drive that anyone may create.
    const QByteArray scr = fileBytes(WineSession::scrFile());
    QVERIFY(!scr.isEmpty());
    const int prefix = scr.indexOf("qt_prfxpath=");
    QVERIFY2(prefix >= 0, "no Qt prefix: is the Qt for Windows static?");
    QCOMPARE(scr.mid(prefix, 14), QByteArray("qt_prfxpath=.\0", 14));
    QCOMPARE(scr.indexOf("qt_prfxpath=", prefix + 1), -1);
    // The qt.conf that makes it so, built in, which no qt.conf beside the
    // program can replace.
    QVERIFY(scr.contains("Prefix = ."));
}

void TestWindowsDllSearch::plantedDllsStayOut_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("/s") << QStringLiteral("/s");
    QTest::newRow("/c") << QStringLiteral("/c");
    QTest::newRow("/p") << QStringLiteral("/p");
}

void TestWindowsDllSearch::plantedDllsStayOut()
{
    QFETCH(QString, mode);
    QDir markerFolder(markers.path());
    for (const QString &left : markerFolder.entryList(QDir::Files))
        markerFolder.remove(left);

    WineSession wine;
    QVERIFY2(wine.start(), qPrintable(wine.error()));
    QStringList overrides;
    for (const QString &dll : planted.keys()) {
        QVERIFY(QFile::copy(stubs.filePath(dll), QDir(wine.folderPath()).filePath(dll)));
        overrides.append(overrideName(dll));
    }
    wine.preferNativeDlls(overrides);
    SaverHostProcess host(wine);

    if (mode == QLatin1String("/s")) {
        host.startRun({mode});
        QVERIFY2(!host.waitFor(QStringLiteral("window"), 60000).isEmpty(), qPrintable(host.transcript()));
        QVERIFY2(waitUntil([&] { return ScreenPixels::count(wine.x().screenshot(), QRect(0, 0, 1024, 768)).looksLikeRain(); },
                           20000),
                 qPrintable(host.transcript()));
        wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("space")});
    } else if (mode == QLatin1String("/c")) {
        host.startRun({mode});
        const QStringList window = host.waitFor(
            QStringLiteral("window"), [](const QStringList &fields) { return fields.mid(5) == QStringList{"Settings"}; },
            60000);
        QVERIFY2(!window.isEmpty(), qPrintable(host.transcript()));
        const QRect frame(window.at(1).toInt(), window.at(2).toInt(), window.at(3).toInt(), window.at(4).toInt());
        // The dialog's live preview animates: it is up and taking keys.
        QImage first;
        QVERIFY2(waitUntil(
                     [&] {
                         first = wine.x().screenshot().copy(frame);
                         return waitUntil([&] { return wine.x().screenshot().copy(frame) != first; }, 300);
                     },
                     20000),
                 qPrintable(host.transcript()));
        wine.x().tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    } else {
        host.startPreview();
        QVERIFY2(!host.waitFor(QStringLiteral("child"), fillsArea, 60000).isEmpty(), qPrintable(host.transcript()));
        host.send("destroy area");
    }
    const QStringList exit = host.waitFor(QStringLiteral("exit"), 15000);
    QVERIFY2(!exit.isEmpty(), qPrintable(host.transcript()));
    QCOMPARE(exit.first(), QStringLiteral("0"));

    // The test host beside it is a plain Win32 program, which takes what it
    // finds there: only what ran inside Velloran counts.
    const QStringList loaded = markerFolder.entryList({QStringLiteral("* in Velloran.scr")}, QDir::Files);
    QVERIFY2(loaded.isEmpty(), qPrintable(QStringLiteral("planted DLLs ran: ") + loaded.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestWindowsDllSearch)
#include "tst_windows_dllsearch.moc"
