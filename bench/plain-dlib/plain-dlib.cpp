// plain-dlib PHOTO: a program that uses dlib directly, as the reference the detection is timed
// against: the photo read whole, dlib's frontal face detector run on it at its own size (no
// upsampling), the number of faces printed.
#include <QImage>
#include <QImageReader>
#include <cstdio>
#include <dlib/image_processing/frontal_face_detector.h>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QImageReader::setAllocationLimit(0);  // Qt's 256 MB cap would refuse a 48-megapixel photo
    const QImage photo = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_RGB888);
    if (photo.isNull())
        return 1;
    dlib::array2d<dlib::rgb_pixel> pixels(photo.height(), photo.width());
    for (int y = 0; y < photo.height(); ++y) {
        const uchar *line = photo.constScanLine(y);
        for (int x = 0; x < photo.width(); ++x)
            pixels[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::printf("%zu\n", detector(pixels).size());
    return 0;
}
