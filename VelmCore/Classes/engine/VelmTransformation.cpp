/*
 * Runs one photo through a mesh phase and an image phase, either on the calling thread
 * (runSynchronously) or on a detached worker that startTransformation starts. runSynchronously
 * calls willStartRun, then openGLTransform, then doImageTransformOnImage, and drops the result
 * when a phase called failRun. openGLTransform makes the photo into a texture, draws it through a
 * VelmScene into a fresh offscreen framebuffer of framebufferWidth x framebufferHeight, and reads
 * the pixels back. The worker then hands the object to the delegate on the main thread and waits
 * for that call to end.
 */
#include "VelmTransformation.h"

#include "ChoicesManager.h"
#include "GlesOffscreen.h"
#include "ImageUtils.h"
#include "Log.h"
#include "MainThread.h"
#include "PhotoExtension.h"
#include "VelmScene.h"
#include "VelmTexture.h"

#include <GLES/gl.h>
#include <thread>

namespace velm {

VelmTransformation::VelmTransformation() = default;

// The output size is the bitmap's stored size; openGLTransform refuses a size of 0 or less, or a
// null photo, before it touches GL.
VelmTransformation::VelmTransformation(const Image &image)
    : option(-1)
    , framebufferWidth(image.bitmapSize().width())
    , framebufferHeight(image.bitmapSize().height())
    , m_originalImage(image)
{
}

// The delegated constructor sets option to -1 first; the body then replaces it with opt.
VelmTransformation::VelmTransformation(const Image &image, qint32 opt) : VelmTransformation(image)
{
    useOption = true;
    option = opt;
}

VelmTransformation::~VelmTransformation() = default;

void VelmTransformation::setPhotoState(const PhotoState &state)
{
    m_state = state;
    // Marks the state as given, so startTransformation keeps it instead of taking a fresh
    // snapshot.
    m_stateSet = true;
}

// With passOption false the nested effect keeps its own option and useOption, which are 0 and
// false after the plain constructor. The nested effect's state also counts as set, so it never
// snapshots one of its own.
void VelmTransformation::prepareNested(VelmTransformation &nested, bool passOption) const
{
    if (passOption) {
        nested.useOption = true;
        nested.option = option;
    }
    nested.framebufferWidth = framebufferWidth;
    nested.framebufferHeight = framebufferHeight;
    nested.setPhotoState(m_state);
    nested.setDevice(m_device);
}

Image VelmTransformation::confineToPhoto(const Image &under, const Image &drawn) const
{
    const QRectF &photo = m_state.photoRect;
    const QSize working = m_state.originalImage.bitmapSize();
    if (!photo.isValid() || working.isEmpty() || under.isNull() || drawn.isNull())
        return drawn;
    const QSize size = drawn.bitmapSize();
    // The photo rectangle is in the working photo's pixels and is scaled to the drawn image:
    // working 1000x800, drawn 500x400 and photoRect (100, 80, 600, 480) give (50, 40, 300, 240).
    const double kx = double(size.width()) / working.width(), ky = double(size.height()) / working.height();
    const QRectF inImage(photo.x() * kx, photo.y() * ky, photo.width() * kx, photo.height() * ky);
    return Image(PhotoExtension::confineToPhoto(under.bitmap(), drawn.bitmap(), inImage), drawn.orientation(),
                 drawn.scale());
}

// Unlike failRun, this leaves m_failed unset: the null image the phase returns is itself the
// result, and any earlier error text is overwritten.
Image VelmTransformation::failWithError(const QString &why)
{
    m_error = why;
    Log::warning(why);
    return Image();
}

void VelmTransformation::doOpenGLTransformOnScene(VelmScene &) {}

Image VelmTransformation::doImageTransformOnImage(const Image &image)
{
    return image;
}

void VelmTransformation::startTransformation()
{
    // The device profile is taken only together with the snapshot.
    if (!m_stateSet) {
        setPhotoState(ChoicesManager::sharedManager().snapshot());
        m_device = DeviceProfile::current();
    }
    // The lambda holds a shared_ptr, so the object outlives the call that started it.
    // shared_from_this needs the object to be owned by a std::shared_ptr already.
    std::thread([self = shared_from_this()] { self->transformAsynchroniously(); }).detach();
}

Image VelmTransformation::runSynchronously()
{
    // Reset on every run, so a failure in one run does not carry into the next one.
    m_failed = false;
    willStartRun();
    m_processedImage = openGLTransform();
    // The image phase runs even when the mesh phase returned a null image.
    m_processedImage = doImageTransformOnImage(m_processedImage);
    if (m_failed)
        m_processedImage = Image();
    return m_processedImage;
}

void VelmTransformation::failRun(const QString &why)
{
    m_failed = true;
    // The first reason recorded is kept. openGLTransform clears m_error when the mesh phase
    // starts.
    if (m_error.isEmpty())
        m_error = why;
    Log::warning(why);
}

void VelmTransformation::transformAsynchroniously()
{
    runSynchronously();
    // The delegate is held weakly and locked on the main thread, so a delegate destroyed during
    // the run is skipped.
    std::weak_ptr<VelmTransformationDelegate> weakDelegate = m_delegate;
    auto self = shared_from_this();
    MainThread::postAndWait([weakDelegate, self] {
        if (auto delegate = weakDelegate.lock())
            delegate->velmTransformationDidFinish(self);
    });
}

Image VelmTransformation::openGLTransform()
{
    m_error.clear();
    auto fail = [this](const QString &why) {
        m_error = why;
        Log::warning(why);
        return Image();
    };
    // This check comes before any texture or context is made, so an empty photo costs nothing.
    if (framebufferWidth <= 0 || framebufferHeight <= 0 || m_originalImage.isNull())
        return fail(QStringLiteral("nothing to transform: the photo is empty"));

    // The texture's pixels are prepared first: that needs no context, and overlaps with the
    // driver's loading when this is the process's first run.
    auto texture = std::make_unique<VelmTexture>(m_originalImage);

    QString error;
    // One context per run, made and released on this thread.
    std::unique_ptr<GlesOffscreen> gl = GlesOffscreen::create(&error);
    if (!gl)
        return fail(QStringLiteral("Failed to create ES context: %1").arg(error));
    if (!gl->createFramebuffer(framebufferWidth, framebufferHeight, &error))
        return fail(error);
    gl->bindFramebuffer();
    // The viewport covers the whole framebuffer, so the scene's viewport rectangle below matches
    // it pixel for pixel.
    glViewport(0, 0, framebufferWidth, framebufferHeight);

    VelmScene scene(true);
    if (!scene.setTexture(std::move(texture)))
        return fail(QStringLiteral("the photo (%1 x %2) cannot be made into a texture of at most 2048 a side")
                        .arg(m_originalImage.bitmapSize().width())
                        .arg(m_originalImage.bitmapSize().height()));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene.setViewportRect(QRectF(0, 0, framebufferWidth, framebufferHeight));
    // Grid cells are 4 points square in pixels: with a screen scale of 2 each cell is 8x8.
    const double cell = 4.0 * ImageUtils::getScreenScale(m_device);
    scene.setGridSize(QSizeF(cell, cell));
    doOpenGLTransformOnScene(scene);
    scene.render();
    // A stray GL error does not spoil a frame that was drawn into a complete framebuffer and
    // read back: it is logged, and only those two checks decide.
    for (const unsigned glError : GlesOffscreen::takeGlErrors())
        Log::warning(QStringLiteral("GL error 0x%1 while rendering the mesh").arg(glError, 0, 16));
    // Completeness is checked after the render, so an incomplete framebuffer fails the run even
    // though the frame was drawn.
    if (!gl->isFramebufferComplete())
        return fail(QStringLiteral("rendering the mesh failed: the framebuffer is incomplete"));
    const QImage frame = gl->readPixels();
    if (frame.isNull())
        return fail(QStringLiteral("reading the frame back failed"));
    return Image(frame);
}

} // namespace velm
