#pragma once
// The square thumbnails of the social-network screens (album covers, photo cells): the picture
// scaled to fill the square and cut about its middle, as an aspect-fill image view with
// clipping shows it.
#include <QImage>

namespace velm {

// A square of side pixels cut from the picture; null for a null picture or a side below 1.
QImage aspectFill(const QImage &picture, int side);

} // namespace velm
