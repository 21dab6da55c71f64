/*
 * Builds the picker's view for one source and turns what the child view reports into delegate
 * calls. loadView creates either a CameraView or a PhotoAlbumView from m_source, hands it the
 * settings stored so far, and wires its signals to pickFile, pickCameraImage and cancel. Setters
 * called afterwards forward to that child through QPointer fields, which read null when no child
 * exists. Two function-local statics hold process-wide availability overrides, which the static
 * queries consult before the real camera and which also keep loadView's camera from going live.
 */
#include "ImagePickerController.h"

#include "CameraView.h"
#include "PhotoAlbumView.h"

#include <QDir>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace velm::ui {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation;
// an empty function means no override.
std::function<bool(ImagePickerSource)> &sourceOverride()
{
    static std::function<bool(ImagePickerSource)> f;
    return f;
}

std::function<bool(CameraDevice)> &cameraOverride()
{
    static std::function<bool(CameraDevice)> f;
    return f;
}

} // namespace

ImagePickerController::ImagePickerController(QObject *parent) : ViewController(parent), m_folder(defaultAlbumFolder()) {}

ImagePickerController::~ImagePickerController()
{
    // The overlay is deleted here only when no widget has become its parent; a parented overlay is
    // left to that parent, and a QPointer cleared by an earlier deletion skips this.
    if (m_overlay && !m_overlay->parent())
        delete m_overlay.data();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source)
{
    if (sourceOverride())
        return sourceOverride()(source);
    if (source == ImagePickerSource::Camera)
        return CameraView::isCameraAvailable();
    return true;
}

bool ImagePickerController::isCameraDeviceAvailable(CameraDevice device)
{
    if (cameraOverride())
        return cameraOverride()(device);
    // Front asks CameraView for a front-facing device; Rear asks for one that is not front-facing.
    return CameraView::isDeviceAvailable(device == CameraDevice::Front);
}

void ImagePickerController::setAvailability(std::function<bool(ImagePickerSource)> sources,
                                            std::function<bool(CameraDevice)> cameras)
{
    sourceOverride() = std::move(sources);
    cameraOverride() = std::move(cameras);
}

QString ImagePickerController::defaultAlbumFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the platform reports no Pictures location or that folder
    // is absent on disk.
    if (!pictures.isEmpty() && QDir(pictures).exists())
        return pictures;
    return QDir::homePath();
}

void ImagePickerController::setCameraDevice(CameraDevice device)
{
    m_cameraDevice = device;
    if (m_camera)
        m_camera->setFront(device == CameraDevice::Front);
}

void ImagePickerController::setCameraOverlayView(QWidget *overlay)
{
    // Passing the widget already held keeps it; any other value, null included, deletes the
    // current overlay first, so at most one is held.
    if (m_overlay && m_overlay != overlay)
        delete m_overlay.data();
    m_overlay = overlay;
    if (m_overlay) {
        // Mouse events pass through the overlay to the preview under it.
        m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (m_camera)
            m_camera->setOverlay(m_overlay);
    }
}

void ImagePickerController::setNavigationBarTint(const QColor &colour)
{
    m_tint = colour;
    if (m_album)
        m_album->setBarTint(colour);
}

void ImagePickerController::setAlbumFolder(const QString &folder)
{
    m_folder = folder;
    if (m_album)
        m_album->setFolder(folder);
}

PhotoAlbumView *ImagePickerController::albumView() const
{
    return m_album;
}

void ImagePickerController::pickFile(const QString &path)
{
    QString error;
    // Checks the file without decoding it; a null result leaves the reason in error.
    const EncodedPhoto file = EncodedPhoto::read(path, &error);
    if (!m_delegate)
        return;
    if (file.isNull()) {
        m_delegate->imagePickerDidFailToLoad(this, error);
        return;
    }
    PickedPhoto photo;
    photo.file = file;
    // The recorded source is whatever setSourceType stored, so an album pick reports PhotoLibrary
    // or SavedPhotosAlbum as configured.
    photo.source = m_source;
    m_delegate->imagePickerDidFinishPicking(this, photo);
}

void ImagePickerController::pickCameraImage(const QImage &image)
{
    if (!m_delegate)
        return;
    // The product is taken in 64 bits so large sides cannot overflow int: 50000 x 50000 is 2.5e9,
    // above int's maximum, yet it compares correctly.
    if (image.isNull() || qint64(image.width()) * image.height() > Image::kMaxPixels) {
        m_delegate->imagePickerDidFailToLoad(this, QStringLiteral("the camera gave no usable photo"));
        return;
    }
    PickedPhoto photo;
    photo.image = Image(image);
    photo.source = ImagePickerSource::Camera;
    // Reflects the last deviceChanged from the camera view, so it names the side that took the
    // photo.
    photo.cameraDevice = m_cameraDevice;
    m_delegate->imagePickerDidFinishPicking(this, photo);
}

void ImagePickerController::cancel()
{
    if (m_delegate)
        m_delegate->imagePickerDidCancel(this);
}

QWidget *ImagePickerController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("ImagePicker"));
    root->setAutoFillBackground(true);
    QPalette pal = root->palette();
    pal.setColor(QPalette::Window, Qt::black);
    root->setPalette(pal);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    // A load creates only one of the two child views; the other pointer stays null.
    if (m_source == ImagePickerSource::Camera) {
        m_camera = new CameraView(m_cameraDevice == CameraDevice::Front, root);
        // The camera runs live only when neither override is set, because overridden answers
        // describe another device.
        m_camera->setLive(!sourceOverride() && !cameraOverride());
        m_camera->setPreviewOffset(m_previewOffset);
        if (m_overlay)
            m_camera->setOverlay(m_overlay);
        connect(m_camera, &CameraView::captured, this, &ImagePickerController::pickCameraImage);
        connect(m_camera, &CameraView::cancelled, this, &ImagePickerController::cancel);
        connect(m_camera, &CameraView::failed, this, [this](const QString &error) {
            if (m_delegate)
                m_delegate->imagePickerDidFailToLoad(this, error);
        });
        connect(m_camera, &CameraView::deviceChanged, this,
                [this](bool front) { m_cameraDevice = front ? CameraDevice::Front : CameraDevice::Rear; });
        layout->addWidget(m_camera);
    } else {
        m_album = new PhotoAlbumView(root);
        m_album->setBarTint(m_tint);
        m_album->setFolder(m_folder);
        connect(m_album, &PhotoAlbumView::picked, this, &ImagePickerController::pickFile);
        connect(m_album, &PhotoAlbumView::cancelled, this, &ImagePickerController::cancel);
        // Keeps albumFolder() in step with the folder the user browsed to inside the album.
        connect(m_album, &PhotoAlbumView::folderChanged, this, [this](const QString &f) { m_folder = f; });
        layout->addWidget(m_album);
    }
    return root;
}

} // namespace velm::ui
