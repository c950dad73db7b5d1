/*
 * Checks the resources and import table of the built .scr from the outside, without starting it.
 * Command-line tools run through one helper dump parts of the file, and small parsers turn the raw
 * bytes into icon images, version blocks and strings, which the tests compare with exact expected
 * values. The setup slot must come first, since it stores the path that most tests hand to those
 * tools. One test reads only the source images, which ties the PNG to the icon that another test
 * finds in the .scr.
 */
#include "littleendian.h"
#include "winesession.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <utility>

namespace {

// Gives the program's standard output, or an empty array if it cannot start, takes over 30
// seconds, crashes or exits with a non-zero code. Callers get no separate error, so each test
// needs a check that empty output cannot pass.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

quint16 u16(const QByteArray &data, int offset)
{
    return littleEndianAt<quint16>(data, offset);
}

quint32 u32(const QByteArray &data, int offset)
{
    return littleEndianAt<quint32>(data, offset);
}

struct IconImage
{
    int size = 0;
    int bitCount = 0;
    QByteArray data;
};

// The images of an .ico file, in directory order.
QList<IconImage> iconImages(const QByteArray &ico)
{
    QList<IconImage> images;
    if (u16(ico, 0) != 0 || u16(ico, 2) != 1)
        return images;
    // A 6-byte header is followed by 16-byte entries, so entry 2 starts at 6 + 32 = 38.
    for (int i = 0; i < u16(ico, 4); ++i) {
        const int entry = 6 + 16 * i;
        IconImage image;
        // The width is a single byte, which cannot hold 256; the format writes 0 for it.
        image.size = quint8(ico.at(entry)) == 0 ? 256 : quint8(ico.at(entry));
        image.bitCount = u16(ico, entry + 6);
        // The entry holds the byte count at 8 and the position, counted from the start of the
        // file, at 12.
        image.data = ico.mid(int(u32(ico, entry + 12)), int(u32(ico, entry + 8)));
        images.append(image);
    }
    return images;
}

// One block of a version resource: a key, a value and child blocks, each
// block and value starting on a 32-bit boundary.
struct VersionBlock
{
    QString key;
    QByteArray value;
    bool text = false;
    QList<VersionBlock> children;
};

int align4(int offset)
{
    // Rounds up to a multiple of four: 38 becomes 40, while 40 stays 40.
    return (offset + 3) & ~3;
}

// Parses the block at offset and, by calling itself, the blocks nested in it; length receives the
// block's own size, which the caller needs to find the next sibling. Alignment is reckoned from
// the start of data, so the outermost block has to sit at 0. For VS_VERSION_INFO the key takes
// bytes 6 to 35, its terminator ends at 38, the value starts at 40, and after 52 bytes the
// children start at 92.
VersionBlock parseBlock(const QByteArray &data, int offset, int *length)
{
    VersionBlock block;
    *length = u16(data, offset);
    const int valueLength = u16(data, offset + 2);
    block.text = u16(data, offset + 4) == 1;
    int pos = offset + 6;
    while (pos + 1 < data.size() && u16(data, pos) != 0) {
        block.key += QChar(u16(data, pos));
        pos += 2;
    }
    pos = align4(pos + 2);
    // A text value's length is counted in 16-bit characters, a binary one's in bytes.
    const int valueBytes = block.text ? 2 * valueLength : valueLength;
    block.value = data.mid(pos, valueBytes);
    pos = align4(pos + valueBytes);
    const int end = offset + *length;
    // A child needs at least its 6-byte header before the end of this block, so leftover padding
    // is not taken for one.
    while (*length > 0 && pos + 6 <= end) {
        int childLength = 0;
        block.children.append(parseBlock(data, pos, &childLength));
        // A zero length would leave pos almost where it is and misread the bytes that follow as
        // further blocks.
        if (childLength == 0)
            break;
        pos = align4(pos + childLength);
    }
    return block;
}

QString text(const QByteArray &utf16)
{
    // Stops at the first null character, so a value holding just its terminator and a value of no
    // bytes both become an empty string.
    QString out;
    for (int i = 0; i + 1 < utf16.size() && u16(utf16, i) != 0; i += 2)
        out += QChar(u16(utf16, i));
    return out;
}

} // namespace

class TestWindowsResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void selfContained();
    void iconGroup();
    void versionBlock();
    void nameString();
    void noManifest();
    void pngMatchesIcon();

private:
    // Path of the .scr, set in initTestCase() before the other slots run.
    QString scr;
};

void TestWindowsResources::initTestCase()
{
    const QString reason = WineSession::skipReason();
    // Skipping or failing here keeps Qt Test from running the other test functions.
    if (!reason.isEmpty())
        QSKIP(qPrintable(reason));
    scr = WineSession::scrFile();
    QVERIFY2(QFile::exists(scr), qPrintable(scr + QStringLiteral(" was not built")));
}

void TestWindowsResources::selfContained()
{
    const QString headers = QString::fromLocal8Bit(
        run(QStringLiteral("x86_64-w64-mingw32-objdump"), {QStringLiteral("-p"), scr}));
    QVERIFY(headers.contains(QStringLiteral("pei-x86-64")));
    QVERIFY(headers.contains(QRegularExpression(QStringLiteral("Subsystem\\s+00000002\\s+\\(Windows GUI\\)"))));

    QStringList dlls;
    auto it = QRegularExpression(QStringLiteral("DLL Name: (\\S+)")).globalMatch(headers);
    // Lower-cased because the case of import names varies, while the checks below are
    // case-sensitive.
    while (it.hasNext())
        dlls.append(it.next().captured(1).toLower());
    QVERIFY(dlls.contains(QStringLiteral("kernel32.dll")));
    QVERIFY(dlls.contains(QStringLiteral("user32.dll")));
    // Qt, its plugins and the mingw runtime are linked in: nothing but
    // Windows' own DLLs is needed beside the .scr.
    const QRegularExpression foreign(QStringLiteral("^(qt5|qwindows|libstdc\\+\\+|libgcc|libwinpthread)"));
    for (const QString &dll : std::as_const(dlls))
        QVERIFY2(!foreign.match(dll).hasMatch(), qPrintable(dll));
}

void TestWindowsResources::iconGroup()
{
    const QString list = QString::fromLocal8Bit(run(QStringLiteral("wrestool"), {QStringLiteral("-l"), scr}));
    QVERIFY2(list.contains(QStringLiteral("--type=14 --name='IDI_ICON1'")), qPrintable(list));
    QCOMPARE(list.count(QStringLiteral("--type=14 ")), 1);

    // Without -R, wrestool puts the group and its separate images back together as an .ico file,
    // which iconImages() can read like the source icon.
    const QByteArray ico = run(QStringLiteral("wrestool"),
                               {QStringLiteral("-x"), QStringLiteral("--type=14"),
                                QStringLiteral("--name=IDI_ICON1"), scr});
    const QList<IconImage> images = iconImages(ico);
    QList<int> sizes;
    for (const IconImage &image : images)
        sizes.append(image.size);
    // The order counts too: QList compares element by element, and the loop below pairs images by
    // index.
    QCOMPARE(sizes, (QList<int>{256, 128, 64, 48, 32, 16}));

    QFile source(QStringLiteral(VELLORAN_SOURCE_DIR "/res/velloran.ico"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QList<IconImage> drawn = iconImages(source.readAll());
    QCOMPARE(drawn.size(), images.size());
    for (int i = 0; i < images.size(); ++i) {
        const IconImage &image = images.at(i);
        QCOMPARE(image.bitCount, 32);
        QVERIFY2(image.data == drawn.at(i).data, qPrintable(QStringLiteral("size %1").arg(image.size)));
        if (image.size == 256) {
            QVERIFY(image.data.startsWith("\x89PNG\r\n\x1a\n"));
        } else {
            // BITMAPINFOHEADER: twice the height (image and AND mask), 32 bits.
            QCOMPARE(u32(image.data, 0), 40u);
            QCOMPARE(int(u32(image.data, 4)), image.size);
            QCOMPARE(int(u32(image.data, 8)), 2 * image.size);
            QCOMPARE(u16(image.data, 14), quint16(32));
            // The mask has one bit per pixel, with each row padded to 32 bits. At size 48 a row
            // takes 2 * 4 = 8 bytes and the mask 384, so the image is 40 + 9216 + 384 = 9640
            // bytes.
            const int maskBytes = ((image.size + 31) / 32) * 4 * image.size;
            QCOMPARE(image.data.size(), 40 + image.size * image.size * 4 + maskBytes);
        }
    }
}

void TestWindowsResources::versionBlock()
{
    const QByteArray raw = run(QStringLiteral("wrestool"),
                               {QStringLiteral("-x"), QStringLiteral("-R"), QStringLiteral("--type=16"), scr});
    QVERIFY(!raw.isEmpty());
    int length = 0;
    const VersionBlock root = parseBlock(raw, 0, &length);
    QCOMPARE(root.key, QStringLiteral("VS_VERSION_INFO"));
    // The size of VS_FIXEDFILEINFO, whose signature is checked next.
    QCOMPARE(root.value.size(), 52);
    QCOMPARE(u32(root.value, 0), 0xFEEF04BDu);
    for (int offset : {8, 12, 16, 20})
        QCOMPARE(u32(root.value, offset), 0u); // file and product version 0.0.0.0

    QMap<QString, QString> strings;
    QList<quint16> translation;
    for (const VersionBlock &info : root.children) {
        if (info.key == QLatin1String("StringFileInfo")) {
            QCOMPARE(info.children.size(), 1);
            // Language 0409 and code page 04b0 in hexadecimal; 04b0 is 1200, so this is the same
            // pair as the translation checked at the end.
            QCOMPARE(info.children.first().key, QStringLiteral("040904b0"));
            for (const VersionBlock &string : info.children.first().children) {
                QVERIFY(string.text);
                strings.insert(string.key, text(string.value));
            }
        } else if (info.key == QLatin1String("VarFileInfo")) {
            QCOMPARE(info.children.size(), 1);
            QCOMPARE(info.children.first().key, QStringLiteral("Translation"));
            const QByteArray value = info.children.first().value;
            for (int i = 0; i + 1 < value.size(); i += 2)
                translation.append(u16(value, i));
        }
    }
    const QMap<QString, QString> expected{
        {QStringLiteral("CompanyName"), QString()},
        {QStringLiteral("FileDescription"), QString()},
        {QStringLiteral("FileVersion"), QStringLiteral("0.0.0.0")},
        {QStringLiteral("InternalName"), QString()},
        {QStringLiteral("LegalCopyright"), QString()},
        {QStringLiteral("OriginalFilename"), QStringLiteral("Velloran.scr")},
        {QStringLiteral("ProductName"), QStringLiteral("Velloran")},
        {QStringLiteral("ProductVersion"), QStringLiteral("0.0.0.0")},
    };
    // Comparing whole maps makes a missing or an additional string fail, and the empty ones must
    // be present as well.
    QCOMPARE(strings, expected);
    QCOMPARE(translation, (QList<quint16>{0x0409, 1200}));
}

void TestWindowsResources::nameString()
{
    // Strings live in blocks of sixteen: string 1 is the second of block 1.
    const QString list = QString::fromLocal8Bit(run(QStringLiteral("wrestool"), {QStringLiteral("-l"), scr}));
    QCOMPARE(list.count(QStringLiteral("--type=6 ")), 1);
    const QByteArray block = run(QStringLiteral("wrestool"), {QStringLiteral("-x"), QStringLiteral("-R"),
                                                              QStringLiteral("--type=6"), QStringLiteral("--name=1"), scr});
    QStringList strings;
    // Each string is a 16-bit length and that many characters, without a terminator; an unused
    // slot is just a zero length. Here that makes 15 * 2 + 2 + 16 = 48 bytes.
    int offset = 0;
    for (int i = 0; i < 16 && offset + 2 <= block.size(); ++i) {
        const int length = u16(block, offset);
        QString string;
        for (int c = 0; c < length; ++c)
            string += QChar(u16(block, offset + 2 + 2 * c));
        strings.append(string);
        offset += 2 + 2 * length;
    }
    // Nothing may follow the sixteenth string. Empty tool output would pass this line, but then
    // fails below, where sixteen entries are expected.
    QCOMPARE(offset, block.size());
    QStringList expected;
    for (int i = 0; i < 16; ++i)
        expected.append(i == 1 ? QStringLiteral("Velloran") : QString());
    QCOMPARE(strings, expected);
}

void TestWindowsResources::noManifest()
{
    const QString list = QString::fromLocal8Bit(run(QStringLiteral("wrestool"), {QStringLiteral("-l"), scr}));
    // A failed wrestool run gives an empty list, which would otherwise pass as having no manifest
    // (type 24).
    QVERIFY(!list.isEmpty());
    QVERIFY2(!list.contains(QStringLiteral("--type=24")), qPrintable(list));
}

void TestWindowsResources::pngMatchesIcon()
{
    QFile png(QStringLiteral(VELLORAN_SOURCE_DIR "/res/velloran.png"));
    QFile ico(QStringLiteral(VELLORAN_SOURCE_DIR "/res/velloran.ico"));
    QVERIFY(png.open(QIODevice::ReadOnly));
    QVERIFY(ico.open(QIODevice::ReadOnly));
    const QList<IconImage> images = iconImages(ico.readAll());
    QVERIFY(!images.isEmpty());
    QCOMPARE(images.first().size, 256);
    // Compares the encoded bytes, not the pixels: the icon's first entry has to be the PNG file
    // itself, so saving the PNG again with other compression fails here.
    QVERIFY(images.first().data == png.readAll());
}

QTEST_GUILESS_MAIN(TestWindowsResources)
#include "tst_windows_resources.moc"
