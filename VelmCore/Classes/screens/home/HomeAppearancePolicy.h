#pragma once
// Where the home screen's grid stands when the screen appears, and what else the appearance
// does, as a pure rule. With C the grid's content height, Fw x Fh its frame and R the grid
// cell height:
//
//   first appearance in the process   show (0, C - 2R - Fh, Fw, Fh); roll afterwards;
//                                     firstScreenDidAppear := true
//   later, a new photo was saved      show (0, C - R - Fh, Fw, Fh); roll afterwards;
//                                     rollHasNewPhoto := false; ask for a review when due
//   later, otherwise                  offset := galleryOffset unless that is the zero point,
//                                     its y pulled back to C - Fh when less than Fh of
//                                     content would show below it; no roll
//
// The roll (after 0.5 s) shows (0, C - Fh, Fw, Fh): the bottom row, where the newest photo is.
//
// Thread safety: pure functions.
#include <QPointF>
#include <QRectF>

namespace velm {

class HomeAppearancePolicy {
public:
    struct Input {
        bool firstScreenDidAppear = false;
        bool rollHasNewPhoto = false;
        bool shouldAskForReview = false;
        QPointF galleryOffset;
        double contentHeight = 0;  // C
        double frameWidth = 0;     // Fw
        double frameHeight = 0;    // Fh
        double rowHeight = 0;      // R
    };
    enum class Scroll { None, ShowRect, SetOffset };
    struct Decision {
        Scroll scroll = Scroll::None;
        QRectF rect;       // ShowRect
        QPointF offset;    // SetOffset
        bool makeRollAnim = false;
        bool setFirstScreenDidAppear = false;
        bool clearRollHasNewPhoto = false;
        bool askForReview = false;
    };

    static Decision decide(const Input &in);
    // The rectangle that the roll shows.
    static QRectF rollTarget(double contentHeight, double frameWidth, double frameHeight);
};

} // namespace velm
