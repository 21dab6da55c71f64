#pragma once
// A picture in grey as dlib holds one (one byte a pixel, Qt's grey conversion): what the face
// model's tests and benchmark give the detector and the landmarks.
#include <QImage>
#include <algorithm>
#include <dlib/array2d.h>

namespace velm::test {

inline dlib::array2d<unsigned char> grey(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    dlib::array2d<unsigned char> out(g.height(), g.width());
    for (int y = 0; y < g.height(); ++y)
        std::copy(g.constScanLine(y), g.constScanLine(y) + g.width(), &out[y][0]);
    return out;
}

} // namespace velm::test
