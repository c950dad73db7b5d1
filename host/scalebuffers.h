#pragma once

class QImage;
class QPainter;

// The toolkit's Wayland backing store (Qt 6) takes any free buffer of the
// right size in pixels for a frame, whatever device pixel ratio it was made
// for. A change of scale that keeps a window's size in pixels (a saver
// window covering its output, going from scale 1 to 2 or from 2 to 1.5)
// leaves a buffer of the old ratio, the one the compositor still held, and
// each frame drawn into it would be at the old ratio: every other frame,
// blurred or at the wrong size.
//
// For the painter of a top-level widget's paint event: when the buffer it
// paints into is of another ratio than ratio, sets that buffer's ratio and
// returns it (the painter's scale and clip are still the old ratio's: the
// caller ends it and paints the whole frame on the buffer); null otherwise.
QImage *bufferAtOtherRatio(QPainter &painter, double ratio);
