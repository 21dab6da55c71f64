/*
 * Turns the home grid's state into one scroll decision, with its flags for the roll, the review
 * and the first-appearance mark.
 */
#include "HomeAppearancePolicy.h"

namespace velm {

HomeAppearancePolicy::Decision HomeAppearancePolicy::decide(const Input &in)
{
    Decision d;
    const double c = in.contentHeight, fw = in.frameWidth, fh = in.frameHeight, r = in.rowHeight;
    if (!in.firstScreenDidAppear) {
        d.scroll = Scroll::ShowRect;
        // Example with C = 1000, R = 100 and Fh = 400: the rectangle starts at y = 400, two rows
        // above the bottom, leaving room for the roll.
        d.rect = QRectF(0, c - 2 * r - fh, fw, fh);
        d.setFirstScreenDidAppear = true;
        d.makeRollAnim = true;
        return d;
    }
    if (in.rollHasNewPhoto) {
        d.scroll = Scroll::ShowRect;
        d.rect = QRectF(0, c - r - fh, fw, fh);
        d.makeRollAnim = true;
        d.clearRollHasNewPhoto = true;
        d.askForReview = in.shouldAskForReview;
        return d;
    }
    if (!in.galleryOffset.isNull()) {
        d.scroll = Scroll::SetOffset;
        d.offset = in.galleryOffset;
        // Example with C = 1000 and Fh = 400: a saved y of 700 would show only 300 of content, so
        // y becomes 600.
        if (c - d.offset.y() < fh)
            d.offset.setY(c - fh);
    }
    return d;
}

QRectF HomeAppearancePolicy::rollTarget(double contentHeight, double frameWidth, double frameHeight)
{
    return QRectF(0, contentHeight - frameHeight, frameWidth, frameHeight);
}

} // namespace velm
