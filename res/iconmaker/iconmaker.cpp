// Draws Velloran's icon (short light rain streaks on black) at every size
// Windows asks for and writes res/velloran.png and res/velloran.ico, and the
// smaller sizes once more as PNG files for the Linux icon theme, in
// res/hicolor/NxN/apps/velloran.png (the 256 pixel one is res/velloran.png).
// Each size is drawn on its own rather than scaled, so that the small ones
// stay sharp; the streaks come from a fixed table, so reruns give the same
// pixels.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Streak
{
    double x;      // tail, as a fraction of the size
    double y;
    double length; // as a fraction of the size
    int shade;     // brightness of the head, 0..255
};

// Leaning right like the saver's drops (about 11 degrees from vertical).
constexpr double leanX = 0.19;
constexpr double leanY = 0.98;

// The full set for the large icons; the first few alone for the small ones,
// where more would blur into grey.
const std::vector<Streak> streaks = {
    {0.20, 0.12, 0.22, 255}, {0.56, 0.30, 0.24, 240}, {0.36, 0.56, 0.20, 230},
    {0.72, 0.62, 0.18, 220}, {0.10, 0.52, 0.16, 200}, {0.45, 0.08, 0.14, 190},
    {0.80, 0.14, 0.16, 200}, {0.28, 0.80, 0.12, 180}, {0.62, 0.84, 0.10, 170},
    {0.14, 0.30, 0.10, 150}, {0.88, 0.40, 0.12, 160}, {0.50, 0.45, 0.08, 140},
    {0.06, 0.80, 0.09, 140}, {0.70, 0.02, 0.10, 150},
};

QImage draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // A black tile with softly rounded corners.
    const double radius = size / 10.0;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(tile, Qt::black);
    painter.setClipPath(tile);

    const size_t count = size >= 64 ? streaks.size() : size >= 32 ? 7 : 4;
    const double width = size >= 64 ? size / 90.0 : size >= 32 ? 1.3 : 1.15;
    for (size_t i = 0; i < count; ++i) {
        const Streak &s = streaks[i];
        // Small icons get longer streaks so that they still read as rain.
        const double length = s.length * size * (size >= 64 ? 1.0 : 1.35);
        const QPointF tail(s.x * size, s.y * size);
        const QPointF head = tail + QPointF(leanX * length, leanY * length);
        // Light blue-white, fading towards the tail.
        QLinearGradient fade(tail, head);
        fade.setColorAt(0.0, QColor(s.shade * 180 / 255, s.shade * 200 / 255, s.shade * 230 / 255, 60));
        fade.setColorAt(1.0, QColor(s.shade * 225 / 255, s.shade * 238 / 255, s.shade, 255));
        QPen pen(QBrush(fade), width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QLineF(tail, head));
    }
    painter.end();
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void put16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A 32-bit DIB as icons store it: a BITMAPINFOHEADER with twice the height,
// the BGRA rows bottom-up, then the 1-bit AND mask, rows padded to 32 bits.
QByteArray dib(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, quint32(w));
    put32(out, quint32(2 * h));
    put16(out, 1);  // planes
    put16(out, 32); // bits per pixel
    put32(out, 0);  // BI_RGB
    put32(out, quint32(w * h * 4 + maskStride * h));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            put32(out, row[x]); // ARGB32 in little endian is B, G, R, A
    }
    for (int y = h - 1; y >= 0; --y) {
        QByteArray mask(maskStride, '\0');
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) < 128)
                mask[x / 8] = char(mask.at(x / 8) | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

QByteArray ico(const std::vector<int> &sizes, QByteArray *largePng)
{
    std::vector<QByteArray> images;
    for (int size : sizes) {
        const QImage image = draw(size);
        // Windows reads the 256 pixel image only as PNG.
        if (size == 256) {
            images.push_back(png(image));
            *largePng = images.back();
        } else {
            images.push_back(dib(image));
        }
    }
    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // icon
    put16(out, quint16(sizes.size()));
    quint32 offset = quint32(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        const char side = char(sizes[i] >= 256 ? 0 : sizes[i]);
        out.append(side);
        out.append(side);
        out.append(char(0)); // no palette
        out.append(char(0));
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
        put32(out, quint32(images[i].size()));
        put32(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray &image : images)
        out.append(image);
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "iconmaker: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: iconmaker OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const std::vector<int> sizes = {256, 128, 64, 48, 32, 16};
    QByteArray large;
    const QByteArray icon = ico(sizes, &large);
    bool ok = write(folder.filePath(QStringLiteral("velloran.ico")), icon)
        && write(folder.filePath(QStringLiteral("velloran.png")), large);
    for (int size : sizes) {
        if (size == 256)
            continue;
        const QString themeFolder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        ok = ok && folder.mkpath(themeFolder)
            && write(folder.filePath(themeFolder + QStringLiteral("/velloran.png")), png(draw(size)));
    }
    return ok ? 0 : 1;
}
