/*
 * Makes centred square thumbnails by scaling up, then cropping.
 */
#include "SocialThumbnail.h"

namespace velm {

QImage aspectFill(const QImage &picture, int side)
{
    if (picture.isNull() || side < 1)
        return {};
    const QImage filled = picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // For example, 200x100 at side 50 scales to 100x50, and the cut starts at x 25, y 0.
    return filled.copy((filled.width() - side) / 2, (filled.height() - side) / 2, side, side);
}

} // namespace velm
