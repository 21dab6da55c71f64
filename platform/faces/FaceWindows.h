#pragma once
// The windows the face scans report, told apart by face: the pyramid levels and the scans at
// other sizes each find the same face again, a little larger or shifted, while the faces of a
// group photo stand side by side, one often half behind another, and their windows overlap.
#include <dlib/geometry/drectangle.h>

#include <algorithm>

namespace velm::faces {

// A second window on the same face shares more than a third of the two windows' union, or
// lies for the most part inside the other: dlib's own rule for its frontal face detector,
// which keeps the faces it was trained on apart. A share of the smaller window alone does not
// tell them: a face half behind its neighbour's shares up to half of its window with the
// neighbour's (a window a level larger on the face in front) and is still a face of its own.
constexpr double kSameFaceUnionShare = 0.33;
constexpr double kSameFaceInside = 0.79;

inline bool sameFace(const dlib::drectangle &a, const dlib::drectangle &b)
{
    const double shared = a.intersect(b).area();
    const double together = a.area() + b.area() - shared;
    return (together > 0 && shared > kSameFaceUnionShare * together) || shared > kSameFaceInside * std::min(a.area(), b.area());
}

// A window less than half as wide as a face window that it touches (within a quarter of that
// face's width) is a part of that head, not a face beside it: an earring, a badge on the
// collar, a pattern in the hair. The faces of a group photo beside each other are of about
// one size; a child's is three quarters of an adult's.
constexpr double kPartOfAHeadSide = 0.5;
constexpr double kHeadMargin = 0.25;

inline bool partOfHead(const dlib::drectangle &window, const dlib::drectangle &face)
{
    if (window.width() >= kPartOfAHeadSide * face.width())
        return false;
    const double m = kHeadMargin * face.width();
    const dlib::drectangle head(face.left() - m, face.top() - m, face.right() + m, face.bottom() + m);
    return !head.intersect(window).is_empty();
}

} // namespace velm::faces
