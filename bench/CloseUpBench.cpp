// The working photo of a close-up: a tight crop of the portrait cut at its face's share, with the
// bands beyond its edges filled from its own edge, against the same cut of a photo that covers
// the canvas (no bands to fill).
#include "Bench.h"

#include "PhotoDrawing.h"
#include "PhotoExtension.h"
#include "SourcePhoto.h"

#include <QImage>

using namespace velm;

namespace {

QImage portrait()
{
    return QImage(QStringLiteral(VELM_TEST_DATA_DIR "/astronaut.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void closeUp()
{
    // A 300 x 312 tight crop: its face (about 220 px wide) drawn at 448 px leaves bands all round.
    const QImage tight = portrait().copy(160, 45, 130, 135).scaled(300, 312, Qt::IgnoreAspectRatio,
                                                                    Qt::SmoothTransformation);
    const SourcePhoto closeUpPhoto{Image(tight)};
    const QRectF face(40, 40, 220, 220);
    bench::report("close-up working photo, 300x312 photo, bands filled (median of 20)", bench::medianMs(20, [&] {
        QString error;
        (void)closeUpPhoto.cropAroundFace(face, DeviceProfile::phone(), &error);
    }));
    const FaceDetector::Placement place = FaceDetector::placementAroundFace(QSizeF(300, 312), face, DeviceProfile::phone());
    const QImage drawn = PhotoDrawing::drawUpright(Image(tight), place.canvas, place.drawn);
    bench::report("band fill alone, 640x960 canvas (median of 20)",
                  bench::medianMs(20, [&] { (void)PhotoExtension::extend(drawn, place.drawn); }));
    const SourcePhoto whole{Image(portrait())};
    bench::report("working photo of the 512x512 portrait, no bands (median of 20)", bench::medianMs(20, [&] {
        QString error;
        (void)whole.cropAroundFace(QRectF(175, 60, 100, 100), DeviceProfile::phone(), &error);
    }));
}

} // namespace

VELM_BENCH("close-up", closeUp);
