#include "Cli.h"

#include "ChoicesManager.h"
#include "FaceDetector.h"
#include "HairExtractor.h"
#include "EffectCommand.h"
#include "Image.h"
#include "GlesOffscreen.h"
#include "MainThread.h"
#include "MarkerFile.h"
#include "MarkerPlacement.h"
#include "OstrelTransformation.h"
#include "PendralTransformation.h"
#include "PlatformFaceDetector.h"
#include "PngWriter.h"
#include "ProcessMemory.h"
#include "QuandelTransformation.h"
#include "SaveTarget.h"
#include "SourcePhoto.h"
#include "SurmelTransformation.h"
#include "VelmScene.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace velm {

namespace {

constexpr int kMaxWorkingSide = 2048;

// How long the command waits for a worker's report; a hung worker is an error, not a hang.
constexpr double kWorkerTimeoutSeconds = 120.0;

const char *const kUsage =
    "usage: quandel-cli caricature PHOTO -o OUT.png [--markers FILE.json] [--device phone|phone-long|tablet] "
    "[--filter 6|7|8|12] | quandel-cli effect transplant|makeup PHOTO -o OUT.png [--markers FILE.json] "
    "[--device phone|phone-long|tablet] | quandel-cli hair PHOTO -o OUT.png [--markers FILE.json] "
    "[--device phone|phone-long|tablet] | quandel-cli detect PHOTO";

struct Options {
    QString photo, markers, output;
    QString device = QStringLiteral("phone");
    int filter = 0;
};

bool parseOptions(const QStringList &args, Options *o, QString *error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        auto next = [&](QString *into) {
            if (i + 1 >= args.size()) {
                *error = QStringLiteral("%1 needs a value").arg(a);
                return false;
            }
            *into = args.at(++i);
            return true;
        };
        if (a == QLatin1String("--markers")) {
            if (!next(&o->markers))
                return false;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!next(&o->output))
                return false;
        } else if (a == QLatin1String("--device")) {
            if (!next(&o->device))
                return false;
        } else if (a == QLatin1String("--filter")) {
            QString v;
            if (!next(&v))
                return false;
            bool ok = false;
            o->filter = v.toInt(&ok);
            if (!ok) {
                *error = QStringLiteral("--filter needs a number");
                return false;
            }
        } else if (a.startsWith(QLatin1Char('-'))) {
            *error = QStringLiteral("unknown option %1").arg(a);
            return false;
        } else if (o->photo.isEmpty()) {
            o->photo = a;
        } else {
            *error = QStringLiteral("unexpected argument %1").arg(a);
            return false;
        }
    }
    if (o->photo.isEmpty() || o->output.isEmpty()) {
        *error = QString::fromLatin1(kUsage);
        return false;
    }
    return true;
}

// Delegate that keeps the finished run for the waiting command.
class Collector : public VelmTransformationDelegate {
public:
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &t) override
    {
        result = t->getImage();
        error = t->errorString();
        done = true;
        return true;
    }
    Image result;
    QString error;
    bool done = false;
};

// Delegate that keeps a detection's answer for the waiting command.
class DetectionCollector : public FaceDetectorDelegate {
public:
    bool faceDetectorDidFindFaces(const FaceDetectionResult &result) override
    {
        faces = result.faceDetector->facesInfos();
        done = true;
        return true;
    }
    bool faceDetectorDidNotFindFaces() override
    {
        done = true;
        return true;
    }
    bool faceDetectorDidFail(const QString &why) override
    {
        error = why;
        failed = true;
        done = true;
        return true;
    }
    QList<FaceInfo> faces;
    QString error;
    bool failed = false;
    bool done = false;
};

std::shared_ptr<ManualDispatcher> installDispatcher()
{
    auto dispatcher = std::make_shared<ManualDispatcher>();
    MainThread::setDispatcher(dispatcher);
    return dispatcher;
}

// Runs a detection on its own thread, as the photo picker does, and waits for the answer.
// Returns false with *error when the detection could not run.
bool detectFaces(const Image &photo, ManualDispatcher &dispatcher, QList<FaceInfo> *faces, QString *error)
{
    if (photo.isNull())
        return false;
    auto collector = std::make_shared<DetectionCollector>();
    {
        auto detector = std::make_shared<FaceDetector>();
        detector->setDelegate(collector);
        detector->detectFacesInImage(photo);
    }
    dispatcher.pumpUntil([&] { return collector->done; }, kWorkerTimeoutSeconds);
    if (!collector->done) {
        *error = QStringLiteral("the face detection did not finish");
        return false;
    }
    if (collector->failed) {
        *error = QStringLiteral("face detection failed: %1").arg(collector->error);
        return false;
    }
    *faces = collector->faces;
    return true;
}

// The photo picker's road without the user: the working photo cut around the face nearest the
// photo's centre (or centred, with the default face square, when there is none), and the eye,
// mouth and chin markers where the markers screen first puts them.
bool prepareWorkingPhoto(const SourcePhoto &photo, const QString &name, const DeviceProfile &device,
                         ManualDispatcher &dispatcher, QTextStream &err, QString *error)
{
    QList<FaceInfo> faces;
    {
        // Faces are found on a reduced copy, gone before the crop decodes what it shows.
        const Image copy = photo.detectionCopy(error);
        // A photo that cannot be decoded is named, as detect names it.
        if (copy.isNull()) {
            *error = QStringLiteral("%1: %2").arg(name, *error);
            return false;
        }
        if (!detectFaces(copy, dispatcher, &faces, error))
            return false;
        faces = photo.facesInPhoto(faces, copy.uprightSize());
    }

    ChoicesManager &choices = ChoicesManager::sharedManager();
    if (faces.isEmpty()) {
        err << "quandel-cli: no face found in " << name << "; using the centred crop and the default face square"
            << Qt::endl;
        choices.setNoFaceDetected(true);
        const Image working = photo.centredCrop(device, error);
        if (working.isNull()) {
            *error = QStringLiteral("%1: %2").arg(name, *error);
            return false;
        }
        choices.setOriginalImage(working);
        choices.setPhotoRect(QRectF());
        choices.setFaceRect(FaceDetector::defaultFaceSquare(device));
    } else {
        QList<QRectF> rects;
        for (const FaceInfo &f : faces)
            rects.append(f.bounds);
        const QRectF chosen = FaceDetector::getCenteredFaceInFaces(rects, QSizeF(photo.uprightSize()));
        const FaceInfo &face = faces.at(rects.indexOf(chosen));
        choices.setNoFaceDetected(false);
        const FaceDetector::WorkingPhoto crop = photo.cropAroundFace(chosen, device, error);
        if (crop.image.isNull()) {
            *error = QStringLiteral("%1: %2").arg(name, *error);
            return false;
        }
        choices.setOriginalImage(crop.image);
        choices.setFaceRect(crop.faceRect);
        choices.setPhotoRect(crop.photoRect);
        choices.setEyeLPos(face.leftEyePos);
        choices.setEyeRPos(face.rightEyePos);
        choices.setMouthPos(face.mouthPos);
    }

    PhotoState &state = choices.state();
    const double scale = MarkerPlacement::imageScale(device, state.originalImage);
    if (!(scale > 0)) {
        *error = QStringLiteral("the working photo is empty");
        return false;
    }
    const PlacedMarkers placed =
        MarkerPlacement::placeEyesMouthChin(&state, scale, MarkerPlacement::bundleMarkerSizes(device), device);
    state.mouthPos = placed.mouth / scale;
    state.chinPos = placed.chin / scale;
    return true;
}

// The ears and eyebrows that the marker file did not give, where the markers screen first puts
// them around the eyes (in pixels: the placement at scale 1).
void placeEarsAndEyebrows(PhotoState *state)
{
    if (MarkerPlacement::isZero(state->earLPos) && MarkerPlacement::isZero(state->earRPos)) {
        const PlacedPair ears = MarkerPlacement::earCentres(state->eyeLPos, state->eyeRPos, 1.0);
        state->earLPos = ears.left;
        state->earRPos = ears.right;
    }
    if (MarkerPlacement::isZero(state->eyebrowLPos) && MarkerPlacement::isZero(state->eyebrowRPos)) {
        const PlacedPair brows = MarkerPlacement::eyebrowCentres(state->eyeLPos, state->eyeRPos, 1.0);
        state->eyebrowLPos = brows.left;
        state->eyebrowRPos = brows.right;
    }
}

// The hair extractor's diagnostic drawing on the working photo, with the skin measured as the
// ageing effect measures it.
Image hairDiagnostic(const Image &working, const PhotoState &state, const DeviceProfile &device)
{
    OstrelTransformation ageing(working, 8);
    ageing.setPhotoState(state);
    ageing.setDevice(device);
    VelmScene geometryOnly;
    ageing.doOpenGLTransformOnScene(geometryOnly);
    ageing.extractHueInImage(working);
    HairExtractor extractor;
    extractor.baseImage = working;
    extractor.leftEyePos = state.eyeLPos;
    extractor.rightEyePos = state.eyeRPos;
    extractor.mouthPos = state.mouthPos;
    extractor.chinPos = state.chinPos;
    extractor.rgbLeft = ageing.rgbLeft;
    extractor.rgbRight = ageing.rgbRight;
    extractor.foreheadHair = ageing.foreheadHair;
    extractor.screenScale = device.screenScale();
    extractor.getHairZone();
    return extractor.getDebugImage();
}

bool writePng(const Image &image, const QString &path, QString *error)
{
    return PngWriter::save(image.bitmap(), path, error);
}

// The caricature, with effect set one of the effects that EffectCommand names, or with hairOnly
// the hair extraction's diagnostic drawing.
int caricature(const QStringList &args, QTextStream &out, QTextStream &err, const QString &effect = QString(),
               bool hairOnly = false)
{
    Options o;
    QString error;
    if (!parseOptions(args, &o, &error)) {
        err << "quandel-cli: " << error << Qt::endl;
        return 2;
    }
    const std::optional<DeviceProfile> device = DeviceProfile::fromName(o.device);
    if (!device) {
        err << "quandel-cli: unknown device " << o.device << " (phone, phone-long or tablet)" << Qt::endl;
        return 2;
    }
    if (!effect.isEmpty() && o.filter != 0) {
        err << "quandel-cli: --filter belongs to the caricature" << Qt::endl;
        return 2;
    }
    if (o.filter != 0 && o.filter != 6 && o.filter != 7 && o.filter != 8 && o.filter != 12) {
        err << "quandel-cli: filter " << o.filter << " is not available" << Qt::endl;
        return 2;
    }
    // The result replaces only a regular file, or nothing: checked before any work is done.
    if (!SaveTarget::isReplaceable(o.output, &error)) {
        err << "quandel-cli: " << error << Qt::endl;
        return 1;
    }
    DeviceProfile::setCurrent(*device);
    // All end before the command returns, whichever way it ends.
    std::future<void> heap, display, overlays;
    // First, before any other thread starts: the buffers a run on a phone-sized working photo
    // allocates once the driver is up (textures, framebuffer, the driver's own, the read-back)
    // come to about this much.
    if (!hairOnly)
        heap = ProcessMemory::prefaultHeap(std::size_t(24) << 20);
    // The face model, the GL driver and the overlays load while the photo is decoded.
    if (o.markers.isEmpty())
        PlatformFaceDetector::preload();
    if (!hairOnly) {
        display = GlesOffscreen::preload();
        overlays = QuandelTransformation::preloadOverlays();
    }

    const SourcePhoto source = SourcePhoto::read(o.photo, &error);
    if (source.isNull()) {
        err << "quandel-cli: " << o.photo << ": " << error << Qt::endl;
        return 1;
    }

    auto dispatcher = installDispatcher();
    ChoicesManager &choices = ChoicesManager::sharedManager();
    choices.reset();
    PhotoState &state = choices.state();
    if (o.markers.isEmpty()) {
        if (!prepareWorkingPhoto(source, o.photo, *device, *dispatcher, err, &error)) {
            err << "quandel-cli: " << error << Qt::endl;
            return 1;
        }
    } else {
        // Markers given by hand are pixels of the photo itself, which is the working photo.
        const QSize size = source.uprightSize();
        if (size.width() > kMaxWorkingSide || size.height() > kMaxWorkingSide) {
            err << "quandel-cli: the working photo is " << size.width() << " x " << size.height()
                << " pixels; at most " << kMaxWorkingSide << " a side" << Qt::endl;
            return 1;
        }
        if (!MarkerFile::read(o.markers, QSizeF(size), &state, &error)) {
            err << "quandel-cli: " << error << Qt::endl;
            return 1;
        }
        state.originalImage = source.decodeFull(&error);
        if (state.originalImage.isNull()) {
            err << "quandel-cli: " << o.photo << ": " << error << Qt::endl;
            return 1;
        }
    }

    const Image working = state.originalImage;
    if (hairOnly) {
        const Image debug = hairDiagnostic(working, state, *device);
        if (debug.isNull()) {
            err << "quandel-cli: the working photo is empty" << Qt::endl;
            return 1;
        }
        if (!writePng(debug, o.output, &error)) {
            err << "quandel-cli: cannot write " << o.output << ": " << error << Qt::endl;
            return 1;
        }
        out << o.output << Qt::endl;
        return 0;
    }
    std::shared_ptr<VelmTransformation> run;
    if (!effect.isEmpty()) {
        run = EffectCommand::makeTransformation(effect, working, state);
    } else if (o.filter == 8) {
        run = std::make_shared<OstrelTransformation>(working, 8);
    } else if (o.filter == 12) {
        state.effectVersion = QStringLiteral("mustache1");
        run = std::make_shared<QuandelTransformation>(working, 12);
    } else if (o.filter == 6) {
        run = std::make_shared<PendralTransformation>(working, 6);
    } else if (o.filter == 7) {
        placeEarsAndEyebrows(&state);
        run = std::make_shared<SurmelTransformation>(working, 7);
    } else {
        run = std::make_shared<QuandelTransformation>(working);
    }

    auto collector = std::make_shared<Collector>();
    run->setDelegate(collector);
    run->startTransformation();
    run.reset();
    dispatcher->pumpUntil([&] { return collector->done; }, kWorkerTimeoutSeconds);
    if (!collector->done) {
        err << "quandel-cli: the transformation did not finish" << Qt::endl;
        return 1;
    }
    if (collector->result.isNull()) {
        err << "quandel-cli: the transformation failed: " << collector->error << Qt::endl;
        return 1;
    }

    if (!writePng(collector->result, o.output, &error)) {
        err << "quandel-cli: cannot write " << o.output << ": " << error << Qt::endl;
        return 1;
    }
    out << o.output << Qt::endl;
    return 0;
}

// Photo pixels, to a hundredth.
QJsonValue number(double v)
{
    return std::round(v * 100) / 100;
}

QJsonValue pointInFace(const QRectF &face, QPointF fraction)
{
    if (MarkerPlacement::isZero(fraction))
        return QJsonValue::Null;
    return QJsonArray{number(face.x() + fraction.x() * face.width()), number(face.y() + fraction.y() * face.height())};
}

int detect(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << kUsage << Qt::endl;
        return 2;
    }
    // First, before any other thread starts: the detection's own buffers (the grey copy and the
    // scan's two feature pyramids) come to about this much, mapped while the libraries, the
    // face module and the photo load instead of one page fault at a time during the scan.
    std::future<void> heap = ProcessMemory::prefaultHeap(std::size_t(16) << 20);
    PlatformFaceDetector::preload();
    QString error;
    const SourcePhoto photo = SourcePhoto::read(args.at(1), &error);
    const Image copy = photo.isNull() ? Image() : photo.detectionCopy(&error);
    if (copy.isNull()) {
        err << "quandel-cli: " << args.at(1) << ": " << error << Qt::endl;
        return 1;
    }
    auto dispatcher = installDispatcher();
    QList<FaceInfo> faces;
    if (!detectFaces(copy, *dispatcher, &faces, &error)) {
        err << "quandel-cli: " << error << Qt::endl;
        return 1;
    }
    faces = photo.facesInPhoto(faces, copy.uprightSize());
    QJsonArray list;
    for (const FaceInfo &f : faces) {
        const QRectF &b = f.bounds;
        list.append(QJsonObject{
            {QStringLiteral("bounds"), QJsonArray{number(b.x()), number(b.y()), number(b.width()), number(b.height())}},
            {QStringLiteral("leftEye"), pointInFace(b, f.leftEyePos)},
            {QStringLiteral("rightEye"), pointInFace(b, f.rightEyePos)},
            {QStringLiteral("mouth"), pointInFace(b, f.mouthPos)},
        });
    }
    const QJsonObject doc{
        {QStringLiteral("width"), photo.uprightSize().width()},
        {QStringLiteral("height"), photo.uprightSize().height()},
        {QStringLiteral("faces"), list},
    };
    out << QJsonDocument(doc).toJson(QJsonDocument::Indented);
    out.flush();
    return 0;
}

} // namespace

int Cli::run(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() >= 2 && args.at(1) == QLatin1String("caricature"))
        return caricature(args.mid(1), out, err);
    if (args.size() >= 2 && args.at(1) == QLatin1String("hair"))
        return caricature(args.mid(1), out, err, QString(), true);
    if (args.size() >= 3 && args.at(1) == QLatin1String("effect") && EffectCommand::isEffect(args.at(2)))
        return caricature(args.mid(2), out, err, args.at(2));
    if (args.size() >= 2 && args.at(1) == QLatin1String("detect"))
        return detect(args.mid(1), out, err);
    err << kUsage << Qt::endl;
    return 2;
}

} // namespace velm
