#pragma once
// The base of every face transformation: one run of one photo on a background thread, in two
// phases. The mesh phase shows the photo as a texture on a deformable grid in an offscreen
// OpenGL ES 1.1 framebuffer of the photo's pixel size and lets the subclass bend the grid
// (doOpenGLTransformOnScene); the image phase lets the subclass draw on the rendered image
// (doImageTransformOnImage). The finished image goes to the delegate on the main thread.
//
// Effects compose one another by nesting: the composing effect makes the other with its plain
// constructor, gives it its option, output size and photo state, and calls its phases itself.
//
// Thread safety: create and start on the main thread. The run reads only the copy of the photo
// state and device profile taken by startTransformation; the delegate is told on the main
// thread while the worker waits. A delegate that is destroyed during the run is not called.
#include "DeviceProfile.h"
#include "Image.h"
#include "PhotoState.h"

#include <QSizeF>
#include <QVariantMap>
#include <memory>

namespace velm {

class GlesOffscreen;
class VelmScene;
class VelmTransformation;

class VelmTransformationDelegate {
public:
    virtual ~VelmTransformationDelegate() = default;
    // Optional: returns false when the delegate does not answer it. Sent on the main thread;
    // read getImage() (null when the run failed: see errorString()).
    virtual bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation)
    {
        (void)transformation;
        return false;
    }
};

class VelmTransformation : public std::enable_shared_from_this<VelmTransformation> {
public:
    // Plain initialisation (nested use): no photo, option 0, useOption false.
    VelmTransformation();
    // A run of its own: output size = the bitmap as stored, option -1, useOption false.
    explicit VelmTransformation(const Image &image);
    // The same with useOption true and the given option.
    VelmTransformation(const Image &image, qint32 option);
    virtual ~VelmTransformation();
    VelmTransformation(const VelmTransformation &) = delete;
    VelmTransformation &operator=(const VelmTransformation &) = delete;

    void setDelegate(std::weak_ptr<VelmTransformationDelegate> delegate) { m_delegate = std::move(delegate); }

    // Takes the photo state from ChoicesManager and the current device profile (unless set
    // explicitly before), then runs on a new background thread and returns at once. The object
    // must be owned by a std::shared_ptr; it keeps itself alive for the run.
    void startTransformation();
    // Runs both phases on the calling thread (command line, benchmarks, tests) and returns the
    // result; no delegate message. The photo state and device must have been set.
    Image runSynchronously();

    // Hooks. The base's mesh phase does nothing and its image phase returns the image.
    virtual void doOpenGLTransformOnScene(VelmScene &scene);
    virtual Image doImageTransformOnImage(const Image &image);

    Image getImage() const { return m_processedImage; }
    QSizeF getImageSize() const { return QSizeF(framebufferWidth, framebufferHeight); }
    const Image &getOriginalImage() const { return m_originalImage; }
    // Why the run produced no image; empty after a successful run.
    QString errorString() const { return m_error; }

    // The photo state and device profile that the run reads.
    void setPhotoState(const PhotoState &state);
    const PhotoState &photoState() const { return m_state; }
    void setDevice(const DeviceProfile &device) { m_device = device; }
    const DeviceProfile &device() const { return m_device; }

    bool useOption = false;
    qint32 option = 0;
    qint32 framebufferWidth = 0;
    qint32 framebufferHeight = 0;
    Image additionalImage;
    QVariantMap additionalInfos;

protected:
    // Called on the run's thread before the mesh phase, so that a subclass can start loading
    // what its image phase needs while the mesh is drawn. Does nothing here.
    virtual void willStartRun() {}

    // Marks the run as failed: the error is logged, errorString() returns it and the run
    // delivers no image, whatever the phases return. Called by a phase on the run's thread.
    void failRun(const QString &why);

    // Gives a nested effect this run's option, output size, photo state and device.
    void prepareNested(VelmTransformation &nested, bool passOption = true) const;
    // Records why the image phase gives no image (errorString) and logs it; returns a null
    // image for the phase to return.
    Image failWithError(const QString &why);
    // drawn (under with the face's overlays drawn over it) kept where the photo lies in the
    // working photo (the photo state's photoRect, scaled to the image) and faded back to under
    // beyond it (PhotoExtension::confineToPhoto), so no overlay floats in the fill beyond a
    // close-up; drawn unchanged without a photoRect or with a null image.
    Image confineToPhoto(const Image &under, const Image &drawn) const;

private:
    void transformAsynchroniously();
    Image openGLTransform();

    std::weak_ptr<VelmTransformationDelegate> m_delegate;
    Image m_originalImage;
    Image m_processedImage;
    PhotoState m_state;
    DeviceProfile m_device;
    bool m_stateSet = false;
    bool m_failed = false;  // a phase called failRun
    QString m_error;
};

} // namespace velm
