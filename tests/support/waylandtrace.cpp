/*
 * Turns the text log into maps in a single pass, made by the constructor, and then answers
 * questions from those maps alone. Each line that parses as a request or event is split into
 * object, method and arguments, and updates what is known at that point: output modes and names,
 * buffer sizes, the buffer waiting on a surface. A commit turns the waiting buffer into a frame of
 * its surface. The queries pick the surface with the most frames on an output and read its lists,
 * so they describe the state at the end of the log. Order matters in the pass, since object ids
 * are looked up as they stand at the current line.
 */
#include "waylandtrace.h"

#include <QRegularExpression>

namespace {
// "[12345.678]  -> wl_surface@20.attach(wl_buffer@31, 0, 0)": a request
// ("->") or event, its object, method and arguments. libwayland 1.23
// (Debian 13) writes "wl_surface#20" and may put the event queue's name
// first: "[12345.678] {Default Queue}  -> wl_surface#20.attach(...)".
const QRegularExpression line(
    QStringLiteral(R"(^\[\s*([0-9.]+)\]\s+(?:\{[^}]*\}\s+)?(-> )?(\w+)[@#](\d+)\.(\w+)\((.*)\)$)"));
// An object in the arguments as libwayland 1.23 writes it ("wl_output#6").
const QRegularExpression objectHash(QStringLiteral(R"((\b[A-Za-z_]\w*)#(?=\d))"));
// Any line of the log, such as "[12345.678] discarded [unknown]@33.[event 0]".
const QRegularExpression logged(QStringLiteral(R"(^\[\s*[0-9.]+\] )"));

// Cuts at each comma, including one inside a quoted string, and gives a single empty argument for
// an empty text.
QList<QByteArray> argumentsOf(const QByteArray &text)
{
    QList<QByteArray> arguments;
    for (const QByteArray &argument : text.split(','))
        arguments << argument.trimmed();
    return arguments;
}

// The id in "wl_buffer@31" or "new id wl_buffer@31" (or "#31"); 0 for "nil".
quint32 idIn(const QByteArray &argument)
{
    // lastIndexOf() gives -1 for a separator that is absent, so the larger result is the one in
    // use: "new id wl_buffer@31" leaves "31".
    const int at = qMax(argument.lastIndexOf('@'), argument.lastIndexOf('#'));
    return at < 0 ? 0 : argument.mid(at + 1).toUInt();
}
} // namespace

WaylandTrace::WaylandTrace(const QByteArray &log)
{
    // Keyed by wl_buffer id. A reused id simply overwrites the size of the buffer that had it
    // before.
    QMap<quint32, QSize> buffers;
    // Each surface's buffer attached since its last commit, if any.
    QMap<quint32, quint32> attached;
    QMap<quint32, quint32> xdgOutputs; // zxdg_output_v1 id to wl_output id
    qsizetype offset = 0;
    for (const QByteArray &text : log.split('\n')) {
        const qsizetype at = offset;
        // The newline that split() removed counts too, so offsets stay true byte positions in the
        // log.
        offset += text.size() + 1;
        if (text.isEmpty())
            continue;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (!match.hasMatch()) {
            // A line with the log's timestamp but no readable call is dropped; one without the
            // timestamp is the client's own output.
            if (!logged.match(QString::fromUtf8(text)).hasMatch())
                others << text;
            continue;
        }
        const double time = match.captured(1).toDouble();
        const bool request = !match.captured(2).isEmpty();
        const QByteArray interface = match.captured(3).toUtf8();
        const quint32 object = match.captured(4).toUInt();
        const QByteArray method = match.captured(5).toUtf8();
        const QList<QByteArray> arguments = argumentsOf(match.captured(6).toUtf8());
        if (request)
            requestArguments[interface + '.' + method] << match.captured(6).replace(objectHash, QStringLiteral("\\1@")).toUtf8();

        // Bit 0 of the flags marks the current mode: mode(3, 1920, 1080, 60000) is stored as
        // 1920x1080, while flags of 2 are passed over.
        if (interface == "wl_output" && method == "mode" && arguments.size() == 4 && (arguments[0].toUInt() & 1)) {
            outputModes[object] = QSize(arguments[1].toInt(), arguments[2].toInt());
        } else if (interface == "zxdg_output_manager_v1" && method == "get_xdg_output" && arguments.size() == 2) {
            xdgOutputs[idIn(arguments[0])] = idIn(arguments[1]);
        } else if (interface == "zxdg_output_v1" && method == "name" && !arguments.isEmpty()) {
            // The event carries only the zxdg_output_v1 id, so the earlier get_xdg_output request
            // leads back to the wl_output. The name is logged in quotes, which mid() cuts off.
            names[xdgOutputs.value(object)] = arguments[0].mid(1, arguments[0].size() - 2);
        } else if (interface == "wl_shm_pool" && method == "create_buffer" && arguments.size() == 6) {
            // The arguments are the new id, offset, width, height, stride and format.
            buffers[idIn(arguments[0])] = QSize(arguments[2].toInt(), arguments[3].toInt());
        } else if (interface == "wl_surface" && method == "attach" && !arguments.isEmpty()) {
            // Attaching nil stores 0, which also cancels a buffer attached earlier but not yet
            // committed.
            attached[object] = idIn(arguments[0]);
        } else if (interface == "wl_surface" && method == "commit") {
            // take() removes the entry, so a second commit without a new attach finds 0 and adds
            // no frame.
            const quint32 buffer = attached.take(object);
            if (buffer) {
                // The three lists grow together, as the queries use one index for all of them.
                surfaceFrames[object].frameSizes << buffers.value(buffer);
                surfaceFrames[object].frameTimes << time;
                surfaceFrames[object].frameOffsets << at;
            }
        } else if (interface == "wl_surface" && method == "enter" && !arguments.isEmpty()) {
            surfaceFrames[object].outputs.insert(idIn(arguments[0]));
        } else if (interface == "wl_surface" && method == "leave" && !arguments.isEmpty()) {
            surfaceFrames[object].outputs.remove(idIn(arguments[0]));
        }
    }
}

QList<QByteArray> WaylandTrace::requests(const QByteArray &interface, const QByteArray &method) const
{
    return requestArguments.value(interface + '.' + method);
}

QList<double> WaylandTrace::framesCovering(quint32 output) const
{
    const QSize size = outputModes.value(output);
    QList<double> busiest;
    for (const Surface &surface : surfaceFrames) {
        if (!surface.outputs.contains(output))
            continue;
        QList<double> covering;
        for (int i = 0; i < surface.frameSizes.size(); ++i) {
            if (surface.frameSizes[i] == size)
                covering << surface.frameTimes[i];
        }
        // Surfaces come in order of id, and on a tie the first one stays.
        if (covering.size() > busiest.size())
            busiest = covering;
    }
    return busiest;
}

QList<QSize> WaylandTrace::frameSizesOn(quint32 output, qsizetype since) const
{
    // The busiest surface is chosen by its frames in the whole log; `since` only filters what is
    // returned from it.
    const Surface *busiest = nullptr;
    for (const Surface &surface : surfaceFrames) {
        if (surface.outputs.contains(output) && (!busiest || surface.frameSizes.size() > busiest->frameSizes.size()))
            busiest = &surface;
    }
    QList<QSize> sizes;
    for (int i = 0; busiest && i < busiest->frameSizes.size(); ++i) {
        if (busiest->frameOffsets[i] >= since)
            sizes << busiest->frameSizes[i];
    }
    return sizes;
}

bool WaylandTrace::animates(quint32 output) const
{
    const QList<double> times = framesCovering(output);
    const QSize size = outputModes.value(output);
    // Returning here also keeps first() and last() below away from an empty list. The rate counts
    // intervals, not frames: 41 frames over 2000 ms give 40 * 1000 / 2000 = 20 a second.
    if (times.size() < animated) {
        qWarning("%d frames of %dx%d on wl_output@%u", int(times.size()), size.width(), size.height(), output);
        return false;
    }
    // Shown, not checked: speed is for the benchmarks to measure.
    qInfo("wl_output@%u (%dx%d): %.1f frames a second", output, size.width(), size.height(),
          (times.size() - 1) * 1000.0 / (times.last() - times.first()));
    return true;
}
