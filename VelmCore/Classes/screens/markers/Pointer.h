#pragma once
// A draggable marker: the feature's image at its own size, centred on the marker's centre,
// turned to the eye line and mirrored for the right-hand marker of a pair. It follows the
// finger by the rules of MarkerDrag (offset fixed when the touch begins and truncated to whole
// points, centre at floor(finger + offset) + 0.1) and stays inside its parent (the marker
// layer over the photo). While it moves it drives its loupe and tells its delegate.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"

#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QPointer>
#include <QWidget>

namespace velm {

class MarkerLoupeView;
class Pointer;

class PointerDelegate {
public:
    virtual ~PointerDelegate() = default;
    virtual void pointerTouched(Pointer *pointer) { (void)pointer; }
    // pointer is null when the screen sends it itself.
    virtual void pointerMoved(Pointer *pointer) { (void)pointer; }
    virtual void pointerEnd(Pointer *pointer) { (void)pointer; }
    // Where the marker's centre may go, in the parent's coordinates; an empty rectangle (the
    // default) means the whole parent.
    virtual QRectF pointerBounds(Pointer *pointer)
    {
        (void)pointer;
        return QRectF();
    }
};

class Pointer : public QWidget {
    Q_OBJECT
public:
    // The image of a marker type: "eye", "chin", "mouth", "ear", "eyebrow", "nose" (phone and
    // tablet images), or, for any other string, the image of that name.
    static QString imageNameForType(const QString &type, const DeviceProfile &device);

    explicit Pointer(const QString &type, const DeviceProfile &device = DeviceProfile::current(),
                     QWidget *parent = nullptr);

    QPointF center() const { return m_center; }
    void setCenter(QPointF center);
    QSizeF markerSize() const { return m_size; }
    // The marker's frame origin (centre minus half its size).
    QPointF frameOrigin() const { return m_center - QPointF(m_size.width() / 2, m_size.height() / 2); }

    // Mirrors the marker left to right (any rotation is replaced).
    void invert();
    // Turns the marker by the angle (radians); a mirrored marker stays mirrored.
    void rotateTo(float angle);
    bool isInverted() const { return m_inverted; }
    float angle() const { return m_angle; }

    void setLoupe(MarkerLoupeView *loupe) { m_loupe = loupe; }
    MarkerLoupeView *loupe() const { return m_loupe; }
    void setDelegate(PointerDelegate *delegate) { m_delegate = delegate; }
    PointerDelegate *delegate() const { return m_delegate; }
    void setMessageText(const QString &text) { m_messageText = text; }
    QString messageText() const { return m_messageText; }
    QPoint touchDecal() const { return m_touchDecal; }

    // The touch steps, with locations in the parent's coordinates. A move whose touch belongs
    // to another view does not move the marker.
    void touchBegan(QPointF location);
    void touchMoved(QPointF location, const QObject *touchView);
    void touchEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_image;
    QSizeF m_size;
    QPointF m_center;
    QPoint m_touchDecal;
    QPointer<MarkerLoupeView> m_loupe;
    PointerDelegate *m_delegate = nullptr;
    QString m_messageText;
    bool m_inverted = false;
    float m_angle = 0;
    bool m_tracking = false;
};

} // namespace velm
