#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>

// What a Wayland client did, read from the log that WAYLAND_DEBUG=1 makes it
// write to stderr: the outputs it was told of, and each surface's frames.
//
// A frame is a commit that brings a new buffer; a commit of nothing new does
// not count. Object ids are taken as they stand at each line, since the
// protocol reuses the ids of destroyed objects.
class WaylandTrace
{
public:
    // Enough frames that only a surface redrawn by a timer makes them in the
    // time a test waits (one repaint per configure or expose makes a few).
    static constexpr int animated = 40;

    explicit WaylandTrace(const QByteArray &log);

    // Each output's current mode, by its wl_output id.
    QMap<quint32, QSize> outputs() const { return outputModes; }
    // The compositor's name for an output (from xdg-output), or empty.
    QByteArray outputName(quint32 output) const { return names.value(output); }

    // The arguments of each request the client made of this interface's
    // method, as logged (e.g. "15" for zwlr_layer_surface_v1.set_anchor),
    // objects written "wl_output@6" whichever way libwayland wrote them.
    QList<QByteArray> requests(const QByteArray &interface, const QByteArray &method) const;

    // The times (the log's milliseconds) of the frames of the size of output
    // that the busiest surface on it made.
    QList<double> framesCovering(quint32 output) const;

    // The buffer sizes of the frames that the busiest surface on output
    // committed in the log after byte offset `since`, in order, whatever
    // their size: a frame at another size than the output's mode was drawn
    // at another scale than the output's (a larger one, or a smaller one
    // that the compositor blows up).
    QList<QSize> frameSizesOn(quint32 output, qsizetype since = 0) const;

    // Whether framesCovering(output) holds at least `animated` frames; says
    // how many there were when not, and the rate they came at when so.
    bool animates(quint32 output) const;

    // The lines that are not part of the log: what else the client wrote.
    QList<QByteArray> otherLines() const { return others; }

private:
    struct Surface
    {
        QSet<quint32> outputs; // those it is on now (enter, less leave)
        // Each frame's buffer size and time (the log's milliseconds).
        QList<QSize> frameSizes;
        QList<double> frameTimes;
        QList<qsizetype> frameOffsets; // where in the log each was committed
    };

    QMap<quint32, QSize> outputModes;
    QMap<quint32, QByteArray> names;
    QMap<quint32, Surface> surfaceFrames;
    QMap<QByteArray, QList<QByteArray>> requestArguments;
    QList<QByteArray> others;
};
