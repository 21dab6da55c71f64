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

// Where a head's own parts lie, from a face's landmarks, in the pixels of its window: the jaw
// line's span (ear to ear), the height of the eyes and of the chin.
struct HeadOutline {
    double jawLeft, jawRight;
    double eyes, chin;
};

// A window is a part of a face's head, not a face beside it (an earring, a badge on the collar,
// a pendant, a pattern in the hair), when all of these hold:
// - it is less than half as wide as the face window;
// - it scores weakly: such patterns came to 0.08-0.11 and a pendant holding a picture of the
//   face to below 0.15, while every face found beside a larger one scored 0.5 or more (a face
//   less than half its neighbour's width in a group photo 0.66, faces pasted beside a 766-pixel
//   face 1.2 to 2.4): dlib's score is what tells a face, and size and nearness alone do not;
// - its centre lies where a head's parts lie: inside the face window, or below the eyes and
//   no further than a quarter of the face's width beside the jaw line, down to a face's height
//   below the chin. A face beside a larger one stands beside it, higher or further out.
constexpr double kPartOfAHeadSide = 0.5;
constexpr double kPartOfAHeadScore = 0.3;
constexpr double kHeadMargin = 0.25;

// Whether window could be a part of face's head at all, before its landmarks are taken: small,
// weak and touching the face window grown by kHeadMargin of its width.
inline bool mayBePartOfHead(const dlib::drectangle &window, double score, const dlib::drectangle &face)
{
    if (window.width() >= kPartOfAHeadSide * face.width() || score >= kPartOfAHeadScore)
        return false;
    const double m = kHeadMargin * face.width();
    const dlib::drectangle head(face.left() - m, face.top() - m, face.right() + m, face.bottom() + m);
    return !head.intersect(window).is_empty();
}

inline bool partOfHead(const dlib::drectangle &window, double score, const dlib::drectangle &face, const HeadOutline &head)
{
    if (!mayBePartOfHead(window, score, face))
        return false;
    const dlib::dpoint c = dlib::center(window);
    if (face.contains(c))
        return true;
    const double m = kHeadMargin * face.width();
    return c.x() >= head.jawLeft - m && c.x() <= head.jawRight + m && c.y() >= head.eyes && c.y() <= head.chin + face.height();
}

} // namespace velm::faces
