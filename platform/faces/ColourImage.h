#pragma once
// Colour pixels held by the caller (three bytes each, red, green, blue, as QImage's
// Format_RGB888; rows bytesPerRow apart), read in place by dlib's scanner through its generic
// image functions. dlib's HOG takes each pixel's strongest gradient over the three channels,
// so an edge between two colours of one brightness counts as much as any other: a grey copy
// loses it, and with it some faces.
#include <dlib/image_processing/generic_image.h>
#include <dlib/pixel.h>

namespace velm {

struct ColourImage {
    const unsigned char *pixels = nullptr;
    long rows = 0;
    long columns = 0;
    long bytesPerRow = 0;
};

inline long num_rows(const ColourImage &image) { return image.rows; }
inline long num_columns(const ColourImage &image) { return image.columns; }
inline const void *image_data(const ColourImage &image) { return image.pixels; }
inline long width_step(const ColourImage &image) { return image.bytesPerRow; }

static_assert(sizeof(dlib::rgb_pixel) == 3, "dlib's colour pixel is three bytes, as a QImage RGB888 pixel");

} // namespace velm

template <>
struct dlib::image_traits<velm::ColourImage> {
    using pixel_type = dlib::rgb_pixel;
};
