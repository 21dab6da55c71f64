// The real detector against plain dlib: dlib's own frontal face detector run on a photo at the
// photo's own size, as a program that uses dlib directly would. The photos are group photos
// whose faces are marked (dlib's example photos and the rectangles of their XML files), alone
// and in a collage on a busy backdrop, at several sizes.
#include "DlibImages.h"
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

// dlib's photo of bald men, 1986 x 1545, is not among the marked ones: the faces that dlib's
// detector scores above 1 on it, each of them a face.
const QList<QRectF> &baldGuysFaces()
{
    static const QList<QRectF> faces = {{1070, 1309, 180, 180}, {54, 74, 181, 181},   {1461, 1351, 126, 126}, {771, 811, 180, 180},
                                        {54, 373, 181, 181},    {1050, 751, 180, 180}, {327, 443, 150, 150},   {62, 991, 150, 150},
                                        {1655, 699, 105, 105},  {62, 709, 150, 150},   {552, 433, 180, 180},   {1828, 446, 105, 105},
                                        {18, 1260, 216, 216},   {1107, 1074, 150, 150}, {400, 830, 216, 216},  {352, 1260, 216, 216},
                                        {771, 1249, 180, 180},  {871, 413, 180, 180},  {532, 114, 180, 180},   {342, 54, 105, 105},
                                        {1786, 1289, 181, 181}};
    return faces;
}

MarkedPhoto photoNamed(const char *name)
{
    if (QLatin1String(name) == QLatin1String("bald_guys.jpg"))
        return {QImage(exampleFaces(QStringLiteral("bald_guys.jpg"))).convertToFormat(QImage::Format_RGB32), baldGuysFaces()};
    return example(name);
}

// A part of a photo (source pixels; the whole photo when empty) drawn k times its size at a
// place on a collage, with the marked faces that lie wholly inside the part.
struct Piece {
    const char *name;
    QRectF part;
    double k;
    QPointF at;
};

void paste(MarkedPhoto &onto, QPainter &p, const Piece &piece)
{
    const MarkedPhoto photo = photoNamed(piece.name);
    const QRectF part = piece.part.isEmpty() ? QRectF(photo.image.rect()) : piece.part;
    p.drawImage(QRectF(piece.at, part.size() * piece.k), photo.image, part);
    for (const QRectF &f : photo.faces)
        if (part.contains(f))
            onto.faces.append(QRectF(piece.at + (f.topLeft() - part.topLeft()) * piece.k, f.size() * piece.k));
}

// The part of a photo around a marked face: the face and a quarter of its width on each side.
QRectF aroundFace(const char *name, int face)
{
    const QRectF f = photoNamed(name).faces.at(face);
    const double m = 0.25 * f.width();
    return f.adjusted(-m, -m, m, m);
}

// A large blurred portrait as the backdrop of a 2000 x 1500 collage, its face 766 pixels wide,
// and four faces of 115 to 283 pixels pasted beside it, each within a quarter of its width.
MarkedPhoto besideALargeFace(int which)
{
    MarkedPhoto c{QImage(2000, 1500, QImage::Format_RGB32), {}};
    c.image.fill(QColor(90, 96, 104));
    QPainter p(&c.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The backdrop's face: Tom_Cruise_avp_2014_4.jpg's (447 pixels, dlib's window) at 1.71
    // times, or 2008_002506.jpg's first marked face (105) at 7.3 times, blurred by
    // drawing it from a quarter of its size.
    const bool tom = which == 0;
    const QImage portrait(exampleFaces(QString::fromLatin1(tom ? "Tom_Cruise_avp_2014_4.jpg" : "2008_002506.jpg")));
    const double k = tom ? 766.0 / 447 : 7.3;
    const QPointF faceAt = tom ? QPointF(39, 286) : QPointF(123, 54);
    const QPointF at = QPointF(620, 260) - faceAt * k;
    const QImage blurred = portrait.scaled(portrait.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QRectF(at, QSizeF(portrait.size()) * k), blurred);
    // The large face spans x 620-1386 and y 260-1026; each face is given by its side and the
    // top-left corner of its marked box on the collage.
    auto face = [](const char *name, int index, double side, QPointF faceAt) {
        const QRectF f = photoNamed(name).faces.at(index);
        return Piece{name, aroundFace(name, index), side / f.width(), faceAt - QPointF(0.25, 0.25) * side};
    };
    const Piece beside[2][4] = {{face("2008_001009.jpg", 1, 283, {620 - 283 - 20, 560}), face("2008_001322.jpg", 2, 200, {1386 + 40, 240}),
                                 face("2008_002506.jpg", 1, 150, {1386 + 30, 720}), face("2009_004587.jpg", 0, 115, {620 - 115 - 60, 240})},
                                {face("bald_guys.jpg", 6, 230, {620 - 230 - 30, 300}), face("2008_001322.jpg", 0, 115, {620 - 115 - 100, 820}),
                                 face("bald_guys.jpg", 8, 160, {1386 + 20, 330}), face("2008_001009.jpg", 0, 283, {1386 + 60, 760})}};
    for (const Piece &piece : beside[which])
        paste(c, p, piece);
    return c;
}

// A phone camera's group photo, 4032 x 3024: dlib's photo of bald men and four of its marked
// group photos on the photo of dogs, faces from 80 to 280 pixels (2 % to 7 % of the width).
MarkedPhoto phoneGroupPhoto()
{
    MarkedPhoto c{QImage(4032, 3024, QImage::Format_RGB32), {}};
    QPainter p(&c.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, 4032, 4104), QImage(exampleFaces(QStringLiteral("dogs.jpg"))));
    const Piece pieces[] = {{"bald_guys.jpg", {}, 1.0, {40, 40}},
                            {"2008_002079.jpg", {}, 2.4, {2060, 60}},
                            {"2008_002470.jpg", {}, 2.0, {2080, 1040}},
                            {"2008_001322.jpg", {}, 1.2, {60, 1660}},
                            {"2009_004587.jpg", {}, 1.1, {3300, 1800}},
                            {"2008_007676.jpg", {}, 2.3, {700, 1900}}};
    for (const Piece &piece : pieces)
        paste(c, p, piece);
    return c;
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
    detector(test::rgb(scanned), found, 0.0);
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

// Every window plain dlib scores as a face is a face found, marked or not; gives how many.
int expectEveryFacePlainDlibFinds(const QImage &photo, const std::string &what)
{
    const QList<Window> plain = plainDlib(photo);
    const QList<QRectF> found = ours(photo);
    int faces = 0;
    for (const Window &w : plain) {
        if (w.score <= kThreshold)
            continue;
        ++faces;
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const QRectF &f) { return on(f, w.rect); }))
            << what << ": the face at " << w.rect.x() << ", " << w.rect.y() << " (" << w.rect.width() << " wide) that plain dlib scores "
            << w.score << " is missed";
    }
    std::printf("%s: plain dlib finds %d faces, the detector %d\n", what.c_str(), faces, int(found.size()));
    return faces;
}

// Two group photos of six faces each side by side, drawn at size.
MarkedPhoto twelveFaces(QSize size)
{
    MarkedPhoto c{QImage(size, QImage::Format_RGB32), {}};
    c.image.fill(QColor(70, 74, 80));
    QPainter p(&c.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double half = size.width() / 2.0;
    const char *names[] = {"2008_002470.jpg", "2008_002079.jpg"};
    for (int i = 0; i < 2; ++i) {
        const QSizeF photo = photoNamed(names[i]).image.size();
        const double k = half / photo.width();
        paste(c, p, Piece{names[i], {}, k, QPointF(i * half, (size.height() - photo.height() * k) / 2)});
    }
    return c;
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

TEST(FaceDetectionAgainstDlib, FacesBesideALargeFaceAreFaces)
{
    // A face beside a larger one (a child beside a parent, friends further back in a selfie, a
    // person beside a poster) is a face when plain dlib finds it, wherever it stands against the
    // larger face.
    for (int which : {0, 1}) {
        const MarkedPhoto photo = besideALargeFace(which);
        ASSERT_GE(photo.faces.size(), 4);
        expectAtLeastPlainDlib(photo, "faces beside a large face, backdrop " + std::to_string(which));
    }
}

TEST(FaceDetectionAgainstDlib, PhoneGroupPhotosAreScannedAtTheirOwnSize)
{
    // Photos larger than 2048 pixels: the faces dlib finds on the photo as it is, from its
    // 80-pixel window up, are found, however small against the photo.
    const MarkedPhoto phone = phoneGroupPhoto();
    for (int width : {2049, 3000, 4032})
        expectAtLeastPlainDlib(width == 4032 ? phone : phone.scaledToWidth(width), "phone group photo " + std::to_string(width) + " wide");
    expectAtLeastPlainDlib(collage().scaledToWidth(2600), "collage 2600 wide");
}

TEST(FaceDetectionAgainstDlib, AnEarringBesideTheJawIsAPartOfTheHead)
{
    // The portrait at 1800 pixels (its face 310 wide) with a gold disc earring below the ear,
    // engraved with a faint picture of the face: plain dlib scores the disc as a weak face (its
    // window 88 pixels wide, its centre beside the jaw) and the face itself well above 0.3. The
    // detector gives the face alone, round the eyes.
    QImage portrait = test::astronaut().convertToFormat(QImage::Format_RGB32);
    {
        QImage engraving = portrait.copy(150, 40, 140, 140).scaled(42, 42, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QColor gold(200, 170, 60);
        for (int y = 0; y < engraving.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(engraving.scanLine(y));
            for (int x = 0; x < engraving.width(); ++x) {
                auto faint = [](int v, int base) { return int(base + 0.13 * (v - base)); };
                line[x] = qRgb(faint(qRed(line[x]), gold.red()), faint(qGreen(line[x]), gold.green()), faint(qBlue(line[x]), gold.blue()));
            }
        }
        QPainter p(&portrait);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        p.drawEllipse(QRectF(263, 147, 48, 48));
        p.setClipRegion(QRegion(QRect(266, 150, 42, 42), QRegion::Ellipse));
        p.drawImage(QPointF(266, 150), engraving);
    }
    const double k = 1800.0 / portrait.width();
    const QImage photo = portrait.scaled(1800, 1800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPointF eyes = (test::kAstronautEyeL + test::kAstronautEyeR) / 2 * k;
    const QPointF earring = QPointF(287, 171) * k;

    const QList<Window> plain = plainDlib(photo);
    auto scoreAt = [&](QPointF at) {
        double best = -1;
        for (const Window &w : plain)
            if (w.rect.contains(at) && QLineF(w.rect.center(), at).length() < 0.25 * w.rect.width())
                best = std::max(best, w.score);
        return best;
    };
    const double faceScore = scoreAt(test::kAstronautMouth * k), earringScore = scoreAt(earring);
    ASSERT_GT(faceScore, 0.3) << "the face";
    ASSERT_GT(earringScore, kThreshold) << "the earring: no window that would pass for a face";
    ASSERT_LT(earringScore, 0.3) << "the earring scores as a face";

    const QList<QRectF> found = ours(photo);
    ASSERT_EQ(found.size(), 1) << "the earring taken for a face beside the face";
    EXPECT_TRUE(found.first().contains(eyes));
}

TEST(FaceDetectionAgainstDlib, EveryFaceOfAGroupPhotoIsFoundAtAPhonesSizes)
{
    // A phone's 12 and 48 megapixels: each level of the scan is made as dlib makes it, so a
    // face is found at every size where plain dlib finds it (levels drawn by another resize
    // scored faces up to 0.4 apart: the phone group photo at 48 megapixels lost a face that
    // plain dlib scores 0.23).
    for (const QSize size : {QSize(4032, 3024), QSize(8000, 6000)}) {
        const MarkedPhoto photo = twelveFaces(size);
        ASSERT_EQ(photo.faces.size(), 12);
        EXPECT_EQ(expectEveryFacePlainDlibFinds(photo.image, "twelve faces at " + std::to_string(size.width()) + "x" +
                                                                 std::to_string(size.height())),
                  12);
    }
    EXPECT_GE(expectEveryFacePlainDlibFinds(phoneGroupPhoto().image.scaled(8000, 6000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                                            "phone group photo at 8000x6000"),
              40);
}
