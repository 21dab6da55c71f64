#pragma once
// How a marker follows the finger, and how the other markers follow it, as pure rules; the
// markers screen feeds them touch positions in its marker layer (points, y down).
//
//   touch began at L, marker centre C      offset  = trunc(C - L)            (whole points)
//   touch moved to L                       centre  = floor(L + offset) + 0.1 (sum in float)
//
// The centre is kept inside a rectangle of the marker layer (the part of the photo that no bar
// covers), so a marker can always be grabbed again.
//
// Thread safety: pure functions.
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velm {

class MarkerDrag {
public:
    // The finger-to-centre offset fixed when a touch begins, truncated towards zero.
    static QPoint touchOffset(QPointF centre, QPointF touch);
    // The marker centre for a finger at location, kept within the whole points of bounds
    // (before the 0.1: from ceil(left) to ceil(right) - 1); empty bounds do not confine.
    static QPointF movedCentre(QPointF location, QPoint offset, const QRectF &bounds);
    static QPointF movedCentre(QPointF location, QPoint offset, QSizeF layer)
    {
        return movedCentre(location, offset, QRectF(QPointF(0, 0), layer));
    }
    // A point kept inside the bounds in the same way (whole points plus 0.1 are kept as they
    // are).
    static QPointF confined(QPointF centre, const QRectF &bounds);
    static QPointF confined(QPointF centre, QSizeF layer) { return confined(centre, QRectF(QPointF(0, 0), layer)); }

    // The eye-line angle (radians, y down) from the two eye marker centres.
    static double eyeLineAngle(QPointF eyeL, QPointF eyeR);
    // The same from the stored eyes (pixels) times the scale, when an eye marker is missing.
    static double storedEyeLineAngle(QPointF storedEyeL, QPointF storedEyeR, double scale);

    // Pair linking of ears and eyebrows: the partner goes on the line through the dragged marker
    // parallel to the stored eye line, on its own side, at its current distance. draggedIsRight
    // tells which of the pair was dragged. Coincident stored eyes count as a level line.
    static QPointF linkedPartner(QPointF dragged, QPointF partner, bool draggedIsRight, QPointF storedEyeL,
                                 QPointF storedEyeR, double scale);
};

} // namespace velm
