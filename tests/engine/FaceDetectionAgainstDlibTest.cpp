// The real detector against plain dlib: dlib's own frontal face detector run on a photo at the
// photo's own size, as a program that uses dlib directly would. The photos are group photos
// whose faces are marked (dlib's example photos and the rectangles of their XML files), alone
// and in a collage on a busy backdrop, at several sizes.
#include "FaceDetector.h"
#include "FaceFixtures.h"
#include "Image.h"

#include <QFile>
#include <QPainter>
#include <QTransform>
#include <QXmlStreamReader>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

using namespace velm;

namespace {

// The score a window must pass to be a face, for the detector and for the reference: below
// it dlib's windows on a portrait include the badge on its suit.
constexpr double kThreshold = 0.15;

QString exampleFaces(const QString &name)
{
    return QStringLiteral(VELM_DLIB_EXAMPLE_FACES "/") + name;
}

// The marked faces of dlib's example photos, by file name.
const std::map<QString, QList<QRectF>> &markedFaces()
{
    static const std::map<QString, QList<QRectF>> marks = [] {
        std::map<QString, QList<QRectF>> m;
        for (const char *list : {"training.xml", "testing.xml"}) {
            QFile file(exampleFaces(QString::fromLatin1(list)));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "dlib's example photos (libdlib-dev) not found: " << list;
            QXmlStreamReader xml(&file);
            QString photo;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const QXmlStreamAttributes a = xml.attributes();
                if (xml.name() == QLatin1String("image"))
                    photo = a.value(QLatin1String("file")).toString();
                else if (xml.name() == QLatin1String("box"))
                    m[photo].append(QRectF(a.value(QLatin1String("left")).toDouble(), a.value(QLatin1String("top")).toDouble(),
                                           a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()));
            }
        }
        return m;
    }();
    return marks;
}

struct MarkedPhoto {
    QImage image;
    QList<QRectF> faces;

    MarkedPhoto scaledToWidth(int width) const
    {
        const double k = double(width) / image.width();
        MarkedPhoto s{image.scaled(width, int(std::lround(image.height() * k)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), {}};
        for (const QRectF &f : faces)
            s.faces.append(QRectF(f.topLeft() * k, f.size() * k));
        return s;
    }
};

MarkedPhoto example(const char *name)
{
    const QString file = QString::fromLatin1(name);
    return {QImage(exampleFaces(file)).convertToFormat(QImage::Format_RGB32), markedFaces().at(file)};
}

// Six group photos of dlib's examples at several sizes on a busy backdrop (its photo of dogs),
// 2000 x 1500: 28 marked faces from 2 % to 7 % of the collage's width.
MarkedPhoto collage()
{
    MarkedPhoto c{QImage(2000, 1500, QImage::Format_RGB32), {}};
    QPainter p(&c.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 2000, 2036), QImage(exampleFaces(QStringLiteral("dogs.jpg"))));
    const struct {
        const char *name;
        double k;
        QPointF at;
    } pieces[] = {{"2007_007763.jpg", 2.2, {20, 20}},   {"2008_001322.jpg", 1.0, {1180, 30}},
                  {"2008_002506.jpg", 1.3, {1250, 440}}, {"2009_004587.jpg", 0.9, {40, 880}},
                  {"2008_002470.jpg", 1.7, {450, 870}},  {"2008_004176.jpg", 1.1, {1300, 960}}};
    for (const auto &piece : pieces) {
        const MarkedPhoto photo = example(piece.name);
        p.drawImage(QRectF(piece.at, QSizeF(photo.image.size()) * piece.k), photo.image);
        for (const QRectF &f : photo.faces)
            c.faces.append(QRectF(piece.at + f.topLeft() * piece.k, f.size() * piece.k));
    }
    return c;
}

dlib::array2d<dlib::rgb_pixel> dlibImage(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    dlib::array2d<dlib::rgb_pixel> out(rgb.height(), rgb.width());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[y][x] = dlib::rgb_pixel(line[3 * x], line[3 * x + 1], line[3 * x + 2]);
    }
    return out;
}

struct Window {
    QRectF rect;  // photo pixels
    double score;
};

// Plain dlib: its detector on the photo as it is, or enlarged k times (dlib's upsampling).
QList<Window> plainDlib(const QImage &photo, double k = 1.0)
{
    static dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    const QImage scanned = k == 1.0 ? photo
                                    : photo.scaled(int(std::lround(photo.width() * k)), int(std::lround(photo.height() * k)),
                                                   Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<dlib::rect_detection> found;
    detector(dlibImage(scanned), found, 0.0);
    QList<Window> windows;
    for (const dlib::rect_detection &d : found)
        windows.append({QRectF(d.rect.left() / k, d.rect.top() / k, d.rect.width() / k, d.rect.height() / k), d.detection_confidence});
    return windows;
}

// A window on a marked face: its centre within half the face's width of the face's centre.
bool on(const QRectF &window, const QRectF &face)
{
    return QLineF(window.center(), face.center()).length() < 0.5 * face.width();
}

bool onAny(const QRectF &window, const QList<Window> &windows)
{
    return std::any_of(windows.begin(), windows.end(), [&](const Window &w) { return on(window, w.rect); });
}

QList<QRectF> ours(const QImage &photo)
{
    FaceDetector detector;
    QString error;
    const auto faces = detector.detectFacesSynchronously(Image(photo), &error);
    EXPECT_TRUE(faces.has_value()) << error.toStdString();
    QList<QRectF> bounds;
    for (const FaceInfo &f : faces.value_or(QList<FaceInfo>()))
        bounds.append(f.bounds);
    return bounds;
}

// Every marked face that plain dlib finds (at the photo's size, and with upsampledToo also
// enlarged twice) is found, and each face found is a marked face or one that plain dlib finds
// at the photo's size or enlarged twice.
void expectAtLeastPlainDlib(const MarkedPhoto &photo, const std::string &what, bool upsampledToo = false)
{
    const QList<Window> plain = plainDlib(photo.image);
    std::optional<QList<Window>> upsampled;
    auto enlarged = [&]() -> const QList<Window> & {
        if (!upsampled)
            upsampled = plainDlib(photo.image, 2.0);
        return *upsampled;
    };
    const QList<QRectF> found = ours(photo.image);
    // Each face found stands for one marked face at most: the pairs nearest first.
    std::vector<std::tuple<double, qsizetype, qsizetype>> pairs;
    for (qsizetype i = 0; i < photo.faces.size(); ++i)
        for (qsizetype j = 0; j < found.size(); ++j)
            if (on(found[j], photo.faces[i]))
                pairs.emplace_back(QLineF(found[j].center(), photo.faces[i].center()).length(), i, j);
    std::sort(pairs.begin(), pairs.end());
    QList<qsizetype> foundFor(photo.faces.size(), -1);
    QList<bool> taken(found.size(), false);
    for (const auto &[distance, i, j] : pairs)
        if (foundFor[i] < 0 && !taken[j]) {
            foundFor[i] = j;
            taken[j] = true;
        }
    int plainFaces = 0, ourFaces = 0;
    for (qsizetype i = 0; i < photo.faces.size(); ++i) {
        const QRectF &face = photo.faces[i];
        auto finds = [&](const QList<Window> &windows) {
            return std::any_of(windows.begin(), windows.end(), [&](const Window &w) { return w.score > kThreshold && on(w.rect, face); });
        };
        const bool byPlain = finds(plain) || (upsampledToo && finds(enlarged()));
        const bool byOurs = foundFor[i] >= 0;
        plainFaces += byPlain;
        ourFaces += byOurs;
        if (byPlain) {
            EXPECT_TRUE(byOurs) << what << ": the face at " << face.x() << ", " << face.y() << " (" << face.width()
                                << " wide) that plain dlib finds is missed";
        }
    }
    for (const QRectF &f : found) {
        if (std::any_of(photo.faces.begin(), photo.faces.end(), [&](const QRectF &face) { return on(f, face); }) || onAny(f, plain))
            continue;
        EXPECT_TRUE(onAny(f, enlarged())) << what << ": a face at " << f.x() << ", " << f.y() << " (" << f.width()
                                          << " wide) that dlib does not find";
    }
    std::printf("%s: %d marked faces, plain dlib finds %d, the detector %d (%d faces in all)\n", what.c_str(),
                int(photo.faces.size()), plainFaces, ourFaces, int(found.size()));
}

} // namespace

TEST(FaceDetectionAgainstDlib, EveryFacePlainDlibFindsInACollageIsFoundAtEveryWidth)
{
    // The faces that dlib finds change with the collage's width (from 1700 pixels up it finds
    // faces of 4 % of the width); the detector keeps up at each.
    const MarkedPhoto whole = collage();
    ASSERT_EQ(whole.faces.size(), 28);
    for (int width : {1500, 1600, 1650, 1700, 1800, 1900, 2000})
        expectAtLeastPlainDlib(whole.scaledToWidth(width), "collage " + std::to_string(width) + " wide");
}

TEST(FaceDetectionAgainstDlib, GroupPhotosAreFoundAtSmallSizes)
{
    // Small photos are scanned at their own size, enlarged for faces of 5 % of their longer
    // side, and doubled: faces of these sizes are found by one of the three scans only.
    const struct {
        const char *name;
        int width;
    } rows[] = {{"2007_007763.jpg", 400}, {"2007_007763.jpg", 500}, {"2007_007763.jpg", 800}, {"2008_007676.jpg", 400},
                {"2008_007676.jpg", 500}, {"2008_007676.jpg", 800}, {"2008_002079.jpg", 800}, {"2008_002079.jpg", 1200}};
    for (const auto &r : rows)
        expectAtLeastPlainDlib(example(r.name).scaledToWidth(r.width), std::string(r.name) + " " + std::to_string(r.width) + " wide",
                               true);
}
