#pragma once
// Colour pixels held by the caller, read in place by dlib's scanner through its generic image
// functions: three bytes each, red, green, blue, as QImage's Format_RGB888 (ColourImage), or
// four, blue, green, red and one unused, as QImage's RGB32 and premultiplied ARGB32 lie in a
// little-endian machine's memory (BgrxImage); rows bytesPerRow apart. dlib's HOG takes each
// pixel's strongest gradient over the three channels, so an edge between two colours of one
// brightness counts as much as any other: a grey copy loses it, and with it some faces.
#include <dlib/image_processing/generic_image.h>
#include <dlib/pixel.h>

#include <QtGlobal>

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

// A pixel of a 32-bit QImage as dlib's HOG reads it: its three colours by name (the fourth
// byte, opaque or alpha, is not read; premultiplied colours are what a photo with transparent
// parts shows over black).
struct BgrxPixel {
    unsigned char blue, green, red, unused;
};

struct BgrxImage {
    const unsigned char *pixels = nullptr;
    long rows = 0;
    long columns = 0;
    long bytesPerRow = 0;
};

inline long num_rows(const BgrxImage &image) { return image.rows; }
inline long num_columns(const BgrxImage &image) { return image.columns; }
inline const void *image_data(const BgrxImage &image) { return image.pixels; }
inline long width_step(const BgrxImage &image) { return image.bytesPerRow; }

// Only where QImage's 32-bit pixels lie in memory as blue, green, red, alpha.
constexpr bool kBgrxInMemory = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

} // namespace velm

template <>
struct dlib::image_traits<velm::ColourImage> {
    using pixel_type = dlib::rgb_pixel;
};

template <>
struct dlib::image_traits<velm::BgrxImage> {
    using pixel_type = velm::BgrxPixel;
};

// dlib's colour traits, so that its HOG takes the colour gradient of these pixels as of its own
// bgr_pixel.
template <>
struct dlib::pixel_traits<velm::BgrxPixel> : dlib::pixel_traits<dlib::bgr_pixel> {};
