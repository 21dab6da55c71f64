// The developer action's grid: the phone's working size in fine squares, so that a caricature
// computed on it shows how the warp moves each part of the picture.
#include "Artwork.h"

#include <QPainter>

namespace velm::artwork {
namespace {

QImage paintTestGrid()
{
    QImage img(640, 960, QImage::Format_RGB32);
    img.fill(QColor(248, 246, 240));
    QPainter p(&img);
    for (int x = 0; x <= 640; x += 20) {
        p.setPen(QPen(x % 80 == 0 ? QColor(60, 60, 70) : QColor(170, 170, 180), x % 80 == 0 ? 2 : 1));
        p.drawLine(x, 0, x, 960);
    }
    for (int y = 0; y <= 960; y += 20) {
        p.setPen(QPen(y % 80 == 0 ? QColor(60, 60, 70) : QColor(170, 170, 180), y % 80 == 0 ? 2 : 1));
        p.drawLine(0, y, 640, y);
    }
    p.end();
    return img;
}

const Registration registration("test-grid.png", paintTestGrid);

} // namespace
} // namespace velm::artwork
