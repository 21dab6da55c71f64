/*
 * Implements the camera screen: a preview painted from the latest video frame, a controls bar
 * along the bottom with cancel, shutter and switch buttons and, when built with Qt Multimedia, a
 * Session holding the camera, capture session, image capture and video sink. Showing the view
 * starts a camera, and hiding or destroying it stops it; setFront restarts the camera only while
 * the view is visible. Frames come through the sink and trigger a repaint, while photos and errors
 * go out as the captured and failed signals. Without Qt Multimedia the Session is empty, no camera
 * is reported and starting emits failed.
 */
#include "CameraView.h"

#include "KeyCommands.h"
#include "StringTable.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

#ifdef VELM_HAVE_CAMERA
#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#endif

namespace velm::ui {

namespace {

constexpr int kControlsHeight = 72;

} // namespace

#ifdef VELM_HAVE_CAMERA
struct CameraView::Session {
    std::unique_ptr<QCamera> camera;
    QMediaCaptureSession session;
    QImageCapture imageCapture;
    QVideoSink sink;
};

namespace {

// The camera facing the asked way; else one that does not say; else none.
std::optional<QCameraDevice> deviceFacing(bool front)
{
    const QCameraDevice::Position wanted = front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    std::optional<QCameraDevice> unspecified;
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &d : inputs) {
        if (d.position() == wanted)
            return d;
        // Only the first device without a position is kept, and a device facing the wanted way
        // later in the list still wins over it.
        if (d.position() == QCameraDevice::UnspecifiedPosition && !unspecified)
            unspecified = d;
    }
    return unspecified;
}

} // namespace

bool CameraView::isCameraAvailable()
{
    return !QMediaDevices::videoInputs().isEmpty();
}

bool CameraView::isDeviceAvailable(bool front)
{
    return deviceFacing(front).has_value();
}
#else
struct CameraView::Session {};

bool CameraView::isCameraAvailable()
{
    return false;
}

bool CameraView::isDeviceAvailable(bool)
{
    return false;
}
#endif

CameraView::CameraView(bool front, QWidget *parent) : QWidget(parent), d(std::make_unique<Session>()), m_front(front)
{
    setObjectName(QStringLiteral("CameraView"));
    // Qt does not clear the background first; paintEvent fills every pixel with black itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_controls = new QWidget(this);
    m_controls->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 160);"));
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(12, 8, 12, 8);
    m_cancel = new QPushButton(StringTable::text(QStringLiteral("cancel")), m_controls);
    m_shutter = new QPushButton(m_controls);
    m_shutter->setFixedSize(56, 56);
    m_shutter->setStyleSheet(QStringLiteral(
        "QPushButton { border: 4px solid white; border-radius: 28px; background: rgb(236, 236, 236); }"
        "QPushButton:pressed { background: rgb(180, 180, 180); }"));
    // Hidden until start finds cameras facing both ways.
    m_switch = new QPushButton(QStringLiteral("⟲"), m_controls);
    m_switch->hide();
    for (QPushButton *b : {m_cancel, m_shutter, m_switch}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_shutter);
    row->addStretch(1);
    row->addWidget(m_switch);
    connect(m_cancel, &QPushButton::clicked, this, &CameraView::cancelled);
    KeyCommands::setEscapeButton(m_cancel);
    connect(m_shutter, &QPushButton::clicked, this, &CameraView::capture);
    // The camera is switched, and restarted if visible, before deviceChanged reports the new side.
    connect(m_switch, &QPushButton::clicked, this, [this] {
        setFront(!m_front);
        emit deviceChanged(m_front);
    });

#ifdef VELM_HAVE_CAMERA
    // The sink and image capture are attached once here; only the camera is set and cleared on
    // each start and stop.
    d->session.setImageCapture(&d->imageCapture);
    d->session.setVideoSink(&d->sink);
    // Each frame replaces the stored image, so only the latest frame is kept for painting.
    connect(&d->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_frame = frame.toImage();
        update();
    });
    // The capture id is ignored; every captured image goes out through captured.
    connect(&d->imageCapture, &QImageCapture::imageCaptured, this,
            [this](int, const QImage &image) { emit captured(image); });
    connect(&d->imageCapture, &QImageCapture::errorOccurred, this,
            [this](int, QImageCapture::Error, const QString &error) { emit failed(error); });
#endif
}

CameraView::~CameraView()
{
    // Stops a running camera before the Session is destroyed with the view.
    stop();
}

void CameraView::setFront(bool front)
{
    if (m_front == front)
        return;
    m_front = front;
    if (isVisible()) {
        stop();
        start();
    }
}

void CameraView::setOverlay(QWidget *overlay)
{
    m_overlay = overlay;
    if (m_overlay) {
        m_overlay->setParent(this);
        m_overlay->show();
        layoutChildren();
    }
}

void CameraView::setPreviewOffset(QPointF offset)
{
    m_previewOffset = offset;
    update();
}

void CameraView::capture()
{
#ifdef VELM_HAVE_CAMERA
    // Capture needs a started camera whose image capture reports ready; otherwise failed is
    // emitted at once rather than waiting.
    if (d->camera && d->imageCapture.isReadyForCapture()) {
        d->imageCapture.capture();
        return;
    }
#endif
    emit failed(QStringLiteral("the camera is not ready"));
}

void CameraView::start()
{
    // A view that is not live returns before touching the switch button or any camera.
    if (!m_live)
        return;
    // Recomputed on each start from the devices listed at that moment.
    m_switch->setVisible(isDeviceAvailable(true) && isDeviceAvailable(false));
#ifdef VELM_HAVE_CAMERA
    const std::optional<QCameraDevice> device = deviceFacing(m_front);
    if (!device) {
        emit failed(QStringLiteral("no camera"));
        return;
    }
    // A new QCamera on each start. stop destroys it, and Qt drops its errorOccurred connection
    // with it, so connections do not pile up.
    d->camera = std::make_unique<QCamera>(*device);
    connect(d->camera.get(), &QCamera::errorOccurred, this,
            [this](QCamera::Error, const QString &error) { emit failed(error); });
    d->session.setCamera(d->camera.get());
    d->camera->start();
#else
    emit failed(QStringLiteral("this build has no camera support"));
#endif
}

void CameraView::stop()
{
#ifdef VELM_HAVE_CAMERA
    if (d->camera) {
        d->camera->stop();
        // The camera is detached from the session before it is destroyed, so the session never
        // refers to a deleted camera.
        d->session.setCamera(nullptr);
        d->camera.reset();
    }
#endif
}

void CameraView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_frame.isNull())
        return;
    // The preview fills the view, its overflow cut off, front cameras shown as a mirror.
    const QSizeF fill = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // Example: a 640 x 480 frame in a 320 x 568 view scales by 568/480 to about 757 x 568 and is
    // placed at x about -219, so its sides are cut off.
    const QRectF target(QPointF((width() - fill.width()) / 2, (height() - fill.height()) / 2) + m_previewOffset, fill);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The flip maps x to width minus x, so the centred target stays centred, but the preview
    // offset's x moves the other way on screen.
    if (m_front) {
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.drawImage(target, m_frame);
}

void CameraView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void CameraView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starting on show and stopping on hide means a hidden view holds no camera.
    start();
}

void CameraView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

void CameraView::layoutChildren()
{
    m_controls->setGeometry(0, height() - kControlsHeight, width(), kControlsHeight);
    m_controls->raise();
    // The overlay is raised first and the controls after it, so from the bottom the order is
    // preview, overlay, controls.
    if (m_overlay) {
        m_overlay->raise();
        m_controls->raise();
    }
}

} // namespace velm::ui
