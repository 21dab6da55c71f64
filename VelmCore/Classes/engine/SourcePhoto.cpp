#include "SourcePhoto.h"

#include "PhotoDrawing.h"
#include "PhotoExtension.h"

#include <QSaveFile>
#include <algorithm>

namespace velm {

SourcePhoto SourcePhoto::read(const QString &path, QString *error)
{
    const EncodedPhoto file = EncodedPhoto::read(path, error);
    return file.isNull() ? SourcePhoto() : SourcePhoto(file);
}

QSize SourcePhoto::uprightSize() const
{
    return isEncoded() ? m_file.uprightSize() : m_image.uprightSize();
}

Image SourcePhoto::detectionCopy(QString *error, int minLongerSide) const
{
    if (isEncoded()) {
        // The detector scans every photo at its own size: it is read whole, unless a smaller
        // copy is asked for (the decoder's nearest scale, then taken down the rest of the way).
        const QSize size = m_file.uprightSize();
        if (minLongerSide >= FaceDetector::kDetectionSide) {
            // A photo too large to be decoded whole within the budget is read at the largest of
            // the halved scales that is, so that it keeps as many of its small faces as it can,
            // its longer side at least kDetectionSide: a progressive JPEG of 64 megapixels (its
            // coefficients), a 48-megapixel one turned by its EXIF orientation (a second copy), a
            // file held in memory as large as its pixels (a 64-megapixel 32-bit BMP: 256 MiB of
            // bytes beside 256 of pixels; a file read from disk holds none).
            const qint64 held = m_file.readsFromFile() ? 0 : m_file.bytes().size();
            if (held + m_file.decodeCost() <= EncodedPhoto::kAloneDecodeBudget) {
                Image whole = m_file.decode(error);
                if (!whole.isNull())
                    return whole;
            }
            const int longer = std::max(size.width(), size.height());
            for (int d = 2; longer / d > FaceDetector::kDetectionSide; d *= 2) {
                Image part = m_file.decodeReduced((longer + d - 1) / d, error);
                if (!part.isNull())
                    return part;
            }
            minLongerSide = int(FaceDetector::kDetectionSide);
        }
        const bool ownSize = std::max(size.width(), size.height()) <= FaceDetector::kOwnSizeSide;
        const Image reduced = m_file.decodeReduced(minLongerSide, error);
        const QImage &bitmap = reduced.bitmap();
        if (reduced.isNull() || ownSize || minLongerSide <= 0 || std::max(bitmap.width(), bitmap.height()) <= minLongerSide)
            return reduced;
        return Image(bitmap.scaled(minLongerSide, minLongerSide, Qt::KeepAspectRatio, Qt::SmoothTransformation), reduced.orientation());
    }
    if (m_image.isNull() && error)
        *error = QStringLiteral("no photo");
    return m_image;
}

Image SourcePhoto::decodeFull(QString *error) const
{
    if (isEncoded())
        return m_file.decode(error);
    if (m_image.isNull() && error)
        *error = QStringLiteral("no photo");
    return m_image;
}

Image SourcePhoto::drawPlaced(const FaceDetector::Placement &place, QString *error) const
{
    if (place.canvas.isEmpty()) {
        if (error)
            *error = QStringLiteral("no photo or no face to crop around");
        return Image();
    }
    // A photo that does not reach the canvas's edges is carried on from its own edges.
    if (!isEncoded())
        return Image(PhotoExtension::extend(PhotoDrawing::drawUpright(m_image, place.canvas, place.drawn), place.drawn,
                                           place.faceRect));
    // The part of the photo the canvas shows, a pixel wider on each side for the filter.
    const QSizeF full(uprightSize());
    const double k = place.drawn.width() / full.width();
    const QRectF shown(-place.drawn.x() / k - 1, -place.drawn.y() / k - 1, place.canvas.width() / k + 2,
                       place.canvas.height() / k + 2);
    QRectF covered;
    const Image part = m_file.decodeRegion(shown.intersected(QRectF(QPointF(0, 0), full)), std::min(1.0, k), &covered, error);
    if (part.isNull())
        return Image();
    const QRectF at(place.drawn.x() + covered.x() * k, place.drawn.y() + covered.y() * k, covered.width() * k,
                    covered.height() * k);
    return Image(PhotoExtension::extend(PhotoDrawing::drawUpright(part, place.canvas, at), place.drawn, place.faceRect));
}

FaceDetector::WorkingPhoto SourcePhoto::cropAroundFace(const QRectF &face, const DeviceProfile &device, QString *error) const
{
    const FaceDetector::Placement place = FaceDetector::placementAroundFace(QSizeF(uprightSize()), face, device);
    FaceDetector::WorkingPhoto out;
    out.image = drawPlaced(place, error);
    if (!out.image.isNull()) {
        out.faceRect = place.faceRect;
        out.photoRect = place.drawn;
    }
    return out;
}

Image SourcePhoto::centredCrop(const DeviceProfile &device, QString *error) const
{
    return drawPlaced(FaceDetector::placementCentred(QSizeF(uprightSize()), QRectF(), device), error);
}

QRectF SourcePhoto::rectInPhoto(const QRectF &rect, QSize copySize) const
{
    const QSize full = uprightSize();
    if (copySize.isEmpty() || full == copySize)
        return rect;
    const double fx = double(full.width()) / copySize.width(), fy = double(full.height()) / copySize.height();
    return QRectF(rect.x() * fx, rect.y() * fy, rect.width() * fx, rect.height() * fy);
}

QList<FaceInfo> SourcePhoto::facesInPhoto(const QList<FaceInfo> &faces, QSize copySize) const
{
    QList<FaceInfo> out = faces;
    for (FaceInfo &face : out)
        face.bounds = rectInPhoto(face.bounds, copySize);
    return out;
}

bool SourcePhoto::save(const QString &path, QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (isNull())
        return fail(QStringLiteral("no photo"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    QString why;
    const bool written = isEncoded() ? m_file.writeBytes(&out, &why) : m_image.upright().save(&out, "JPG", 80);
    if (!written) {
        out.cancelWriting();
        return fail(why.isEmpty() ? QStringLiteral("cannot write %1").arg(path) : why);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace velm
