#pragma once
// The colours by which the library driver and its test tell entries and updates apart.
#include <QColor>
#include <QImage>

namespace velm::test {

// A colour for entry k after update u (0: the new entry).
inline QColor colourOf(int k, int u)
{
    return QColor((k * 37) % 256, (k * 11 + 80 * u) % 256, (40 + 90 * u) % 256);
}

// A photo of one colour with a little texture, so that its PNG takes a moment to write.
inline QImage solid(QColor colour)
{
    QImage image(320, 480, QImage::Format_RGB32);
    image.fill(colour);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = (y / 2) % 3; x < image.width(); x += 3)
            image.setPixel(x, y, colour.lighter(110).rgb());
    return image;
}

} // namespace velm::test
