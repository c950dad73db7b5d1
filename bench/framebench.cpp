// Cost of one Velloran frame, in-process, on the offscreen platform.
//
// For each size and colour mode one QtRain is built with a fixed seed and
// three ways of drawing a frame into an RGB32 image (the format of an X11
// backing store at depth 24) are measured, in turns, one per 25 ms tick, as
// the saver does it:
//   paint   the real paint path: QWidget::render of the view, which runs
//           QtRain::paintEvent through the toolkit's widget painting;
//   fill    the floor: a black fill of the same image and nothing else;
//   drops   the drops alone: the same painter set-up and the drops' own
//           paint calls, without the fill and without the toolkit.
// Under callgrind (valgrind --tool=callgrind --collect-atstart=no) each
// measurement is instead a batch of frames between a zero and a dump of the
// counters, and the pacing is left out. The drops batch replays the very
// frames of the paint batch (same view times, same drop and generator state
// before each), so the two differ by the toolkit's work alone.
//
// Prints one tab-separated line per measurement:
//   size mode path frames median_us p10_us p90_us min_us max_us

#include "rain/qtpalette.h"
#include "rain/qtrain.h"
#include "rain/qvdrop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {
const quint32 seed = 20240601;
const auto tick = std::chrono::milliseconds(25);

// A drop's parameters, which a respawn redraws.
struct Snapshot
{
    double length;
    double speed;
    double spawnTime;
    double dx;
    double dy;
    double x0;
    double y0;
};

struct Options
{
    QList<QSize> sizes{QSize(1920, 1080), QSize(3840, 2160)};
    int frames = 200;      // per path and configuration
    int warmupMs = 1000;   // paced paints before measuring
};

void fillBlack(QImage &image)
{
    QPainter painter(&image);
    painter.fillRect(0, 0, image.width(), image.height(), Qt::black);
}

// What the paint handler does after the fill, at the given view time.
void drawDrops(QtRain &view, QImage &image, double time)
{
    view.viewTime = time;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen = painter.pen();
    pen.setWidth(2);
    if (view.rainbow) {
        painter.setPen(pen);
        for (const auto &drop : std::as_const(view.drops))
            drop->paintRainbow(*view.gradientTable, painter);
        return;
    }
    pen.setColor(view.color);
    painter.setPen(pen);
    for (const auto &drop : std::as_const(view.drops))
        drop->paint(painter);
}

double percentile(std::vector<double> sorted, double p)
{
    if (sorted.empty())
        return 0;
    const double at = p * double(sorted.size() - 1);
    const size_t low = size_t(at);
    const size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (sorted[high] - sorted[low]) * (at - double(low));
}

void report(const QSize &size, const char *mode, const char *path, std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    std::printf("%dx%d\t%s\t%s\t%zu\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", size.width(), size.height(), mode, path,
                micros.size(), percentile(micros, 0.5), percentile(micros, 0.1), percentile(micros, 0.9),
                micros.front(), micros.back());
    std::fflush(stdout);
}

// A seeded view of the screen's size and the image it is drawn into.
struct Scene
{
    Scene(const QSize &size, bool rainbow)
        : view(seed, nullptr)
        , image(size, QImage::Format_RGB32)
    {
        view.color = Qt::white;
        view.rainbow = rainbow;
        view.resize(size);
        image.fill(Qt::black);
    }

    QtRain view;
    QImage image;
};

void measureTimed(const Options &options, const QSize &size, bool rainbow)
{
    Scene scene(size, rainbow);
    QtRain &view = scene.view;
    QImage &image = scene.image;

    const std::function<void()> paths[] = {
        [&] { view.render(&image); },
        [&] { fillBlack(image); },
        [&] { drawDrops(view, image, double(view.timer.elapsed())); },
    };
    std::vector<double> micros[3];

    auto next = std::chrono::steady_clock::now();
    QElapsedTimer warmup;
    warmup.start();
    while (warmup.elapsed() < options.warmupMs) {
        view.render(&image);
        next += tick;
        std::this_thread::sleep_until(next);
    }
    // One path per tick, in turns, so that drift in the machine's load
    // touches all three alike.
    for (int i = 0; i < 3 * options.frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        paths[i % 3]();
        micros[i % 3].push_back(double(clock.nsecsElapsed()) / 1000.0);
        next += tick;
        if (next < std::chrono::steady_clock::now())
            next = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(next);
    }
    const char *mode = rainbow ? "rainbow" : "colour";
    report(size, mode, "paint", micros[0]);
    report(size, mode, "fill", micros[1]);
    report(size, mode, "drops", micros[2]);
}

void measureInstructions(const Options &options, const QSize &size, bool rainbow)
{
    Scene scene(size, rainbow);
    QtRain &view = scene.view;
    QImage &image = scene.image;
    // Lets the drops fall into and spread over the screen; the view time
    // runs on the wall clock, whatever valgrind's pace.
    do
        view.render(&image);
    while (view.viewTime < 2000);

    // Everything a frame can change besides the image: respawns redraw the
    // drops' parameters from the generator.
    struct State
    {
        QRandomGenerator rng;
        std::vector<Snapshot> drops;
        double time = 0;
    };
    const auto save = [&] {
        State state{*view.rng, {}, view.viewTime};
        for (const auto &drop : std::as_const(view.drops))
            state.drops.push_back({drop->length, drop->speed, drop->spawnTime, drop->dx, drop->dy, drop->x0, drop->y0});
        return state;
    };
    const auto restore = [&](const State &state) {
        *view.rng = state.rng;
        for (int i = 0; i < view.drops.size(); ++i) {
            QvDrop &drop = *view.drops[i];
            const Snapshot &saved = state.drops[size_t(i)];
            drop.length = saved.length;
            drop.speed = saved.speed;
            drop.spawnTime = saved.spawnTime;
            drop.dx = saved.dx;
            drop.dy = saved.dy;
            drop.x0 = saved.x0;
            drop.y0 = saved.y0;
        }
    };

    const char *mode = rainbow ? "rainbow" : "colour";
    const auto batch = [&](const char *path, const std::function<void(int)> &frame) {
        const QByteArray label = QStringLiteral("%1x%2 %3 %4 %5")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(QLatin1String(mode), QLatin1String(path))
                                     .arg(options.frames)
                                     .toLatin1();
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < options.frames; ++i)
            frame(i);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(label.constData());
    };
    std::vector<State> before;
    std::vector<double> times;
    batch("paint", [&](int) {
        CALLGRIND_TOGGLE_COLLECT;
        before.push_back(save());
        CALLGRIND_TOGGLE_COLLECT;
        view.render(&image);
        CALLGRIND_TOGGLE_COLLECT;
        times.push_back(view.viewTime);
        CALLGRIND_TOGGLE_COLLECT;
    });
    batch("fill", [&](int) { fillBlack(image); });
    batch("drops", [&](int i) {
        CALLGRIND_TOGGLE_COLLECT;
        restore(before[size_t(i)]);
        CALLGRIND_TOGGLE_COLLECT;
        drawDrops(view, image, times[size_t(i)]);
    });
}

bool parse(const QStringList &arguments, Options &options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const QString value = arguments.value(i + 1);
        bool ok = true;
        if (argument == QLatin1String("--frames")) {
            options.frames = value.toInt(&ok);
        } else if (argument == QLatin1String("--warmup-ms")) {
            options.warmupMs = value.toInt(&ok);
        } else if (argument == QLatin1String("--sizes")) {
            options.sizes.clear();
            for (const QString &size : value.split(QLatin1Char(','))) {
                const QStringList wh = size.split(QLatin1Char('x'));
                bool okW = false;
                bool okH = false;
                options.sizes.append(QSize(wh.value(0).toInt(&okW), wh.value(1).toInt(&okH)));
                ok = ok && okW && okH;
            }
        } else {
            ok = false;
        }
        if (!ok || options.frames < 1)
            return false;
        ++i;
    }
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parse(QCoreApplication::arguments(), options)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--warmup-ms MS] [--sizes WxH[,WxH...]]\n", argv[0]);
        return 2;
    }
    const bool underValgrind = RUNNING_ON_VALGRIND;
    for (const QSize &size : std::as_const(options.sizes)) {
        for (const bool rainbow : {false, true}) {
            if (underValgrind)
                measureInstructions(options, size, rainbow);
            else
                measureTimed(options, size, rainbow);
        }
    }
    return 0;
}
