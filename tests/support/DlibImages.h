#pragma once
// A picture as dlib holds one: in grey (one byte a pixel, Qt's grey conversion), what the face
// model's tests and benchmark give the detector and the landmarks; in colour (three bytes a
// pixel), what plain dlib's detector is given beside the face scan in the scan's tests.
#include <QImage>
#include <algorithm>
#include <dlib/array2d.h>
#include <dlib/pixel.h>

namespace velm::test {

inline dlib::array2d<unsigned char> grey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> out(g.height(), g.width());
    for (int y = 0; y < g.height(); ++y)
        std::copy(g.constScanLine(y), g.constScanLine(y) + g.width(), &out[y][0]);
    return out;
}

inline dlib::array2d<dlib::rgb_pixel> rgb(const QImage &image)
{
    const QImage c = image.convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> out(c.height(), c.width());
    for (int y = 0; y < c.height(); ++y) {
        const uchar *line = c.constScanLine(y);
        for (int x = 0; x < c.width(); ++x)
            out[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return out;
}

} // namespace velm::test
