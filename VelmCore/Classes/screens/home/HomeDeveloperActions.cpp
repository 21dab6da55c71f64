/*
 * Builds test runs for the developer actions and loads them into the photo state. Each run loads a
 * picture (from the bundle, or from the temporary folder for bis) with its four markers, and
 * returns nullopt if the picture is missing. apply() cuts the picture to the working size and
 * moves the markers by the same scale and offset.
 */
#include "HomeDeveloperActions.h"

#include "Bundle.h"
#include "ChoicesManager.h"
#include "FaceDetector.h"
#include "Log.h"
#include "Settings.h"
#include "TemporaryFolder.h"

#include <cmath>

namespace velm {

namespace {

// An empty path means the file was not found, and an unreadable file logs the loader's error; both
// give nullopt.
std::optional<Image> loadPicture(const QString &path, const QString &name)
{
    if (path.isEmpty()) {
        Log::write(QStringLiteral("Developer action: no test image %1").arg(name));
        return std::nullopt;
    }
    QString error;
    const Image image = Image::load(path, &error);
    if (image.isNull()) {
        Log::write(QStringLiteral("Developer action: cannot read the test image %1: %2").arg(name, error));
        return std::nullopt;
    }
    return image;
}

std::optional<HomeDeveloperActions::TestRun> bundleRun(const QString &name, QPointF eyeL, QPointF eyeR, QPointF mouth,
                                                        QPointF chin)
{
    const std::optional<Image> photo = loadPicture(Bundle::path(name), name);
    if (!photo)
        return std::nullopt;
    // Bundle runs have no mask, so it is left as a null Image.
    return HomeDeveloperActions::TestRun{*photo, Image(), eyeL, eyeR, mouth, chin};
}

} // namespace

std::optional<HomeDeveloperActions::TestRun> HomeDeveloperActions::testPhotoRun()
{
    // The test portrait (512 x 512): the markers where the markers screen would leave them.
    return bundleRun(QStringLiteral("test-photo.png"), {204, 101}, {247, 103}, {224, 145}, {225, 176});
}

std::optional<HomeDeveloperActions::TestRun> HomeDeveloperActions::testGridRun()
{
    // The grid (640 x 960, the phone's working size): a face's proportions about its middle.
    return bundleRun(QStringLiteral("test-grid.png"), {240, 400}, {400, 400}, {320, 580}, {320, 680});
}

std::optional<HomeDeveloperActions::TestRun> HomeDeveloperActions::bisRun()
{
    const QString originalName = QStringLiteral("bisOriginal.png");
    const std::optional<Image> photo = loadPicture(TemporaryFolder::filePath(originalName), originalName);
    if (!photo)
        return std::nullopt;
    TestRun run;
    run.photo = *photo;
    const QString maskName = QStringLiteral("bisMask.png");
    // A missing mask only logs; the run still goes ahead with a null mask. Only a missing photo
    // stops it.
    if (const std::optional<Image> mask = loadPicture(TemporaryFolder::filePath(maskName), maskName))
        run.mask = *mask;
    // Each marker reads two keys, the base name followed by X and by Y, such as bisEyeLPosX and
    // bisEyeLPosY.
    auto point = [](const char *key) {
        const QString k = QLatin1String(key);
        return QPointF(storedCoordinate(k + QLatin1Char('X')), storedCoordinate(k + QLatin1Char('Y')));
    };
    run.eyeL = point("bisEyeLPos");
    run.eyeR = point("bisEyeRPos");
    run.mouth = point("bisMouthPos");
    run.chin = point("bisChinPos");
    return run;
}

float HomeDeveloperActions::storedCoordinate(const QString &key)
{
    // An absent key gives 0 without a log line.
    if (!Settings::contains(key))
        return 0.0f;
    const QVariant v = Settings::value(key);
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Within float's range too: a larger number would become an infinity.
    if (!ok || !std::isfinite(d) || std::abs(d) > 3.0e38) {
        Log::write(QStringLiteral("Developer action: %1 is not a number").arg(key));
        return 0.0f;
    }
    return static_cast<float>(d);
}

bool HomeDeveloperActions::apply(const TestRun &run, const DeviceProfile &device)
{
    // Both early returns come before reset(), so a failed run leaves the photo state as it was.
    if (run.photo.isNull())
        return false;
    // The unit square's place in the cut gives its scale and offsets.
    const FaceDetector::WorkingPhoto cut = FaceDetector::centredCrop(run.photo, QRectF(0, 0, 1, 1), device);
    if (cut.image.isNull())
        return false;
    // Example: if the unit square lands at width 0.5 and top-left (-40, 0), the marker (204, 101)
    // moves to (62, 50.5).
    const double k = cut.faceRect.width();
    const QPointF offset = cut.faceRect.topLeft();
    auto move = [&](QPointF p) { return p * k + offset; };

    ChoicesManager &cm = ChoicesManager::sharedManager();
    // Reset first, so nothing from an earlier photo stays next to the new one.
    cm.reset();
    cm.setOriginalImage(cut.image);
    cm.setMaskImage(run.mask);
    cm.setEyeLPos(move(run.eyeL));
    cm.setEyeRPos(move(run.eyeR));
    cm.setMouthPos(move(run.mouth));
    cm.setChinPos(move(run.chin));
    return true;
}

} // namespace velm
