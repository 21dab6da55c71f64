#pragma once
// The loupe over a dragged marker: the photo at the preview's scale, seen through a window cut
// by the mask image, with the marker image at its centre (0.7 opaque) and the overlay image on
// top, lifted above the finger so that what lies under the marker stays visible. A speech
// bubble above it names the feature.
//
// It only draws: it takes no touches, and the markers screen places it with setPosition.
// Resting place: the frame set by setPosition, centred over the marker with its bottom edge 25
// points above the marker's centre. show grows it from half size, 30 points lower, to that
// frame in 0.3 s, then fades the bubble in; hide shrinks it to half size and fades it out in
// 0.2 s, and it stays in its parent, transparent.
//
// Thread safety: main thread only.
#include "Animator.h"
#include "DeviceProfile.h"
#include "Image.h"
#include "ImageView.h"

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace velm {

// What the loupe asks of its screen.
class MarkerLoupeParent {
public:
    virtual ~MarkerLoupeParent() = default;
    // Closes the help banner (sent when a loupe opens).
    virtual void hideMessageView() = 0;
};

class MarkerLoupeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kShowDuration = 0.3;
    static constexpr double kHideDuration = 0.2;
    static constexpr double kLift = 25.0;

    // photo: the working photo; mask, overlay, pointer: bundle image names.
    MarkerLoupeView(const Image &photo, const QString &mask, const QString &overlay, const QString &pointer,
                    const DeviceProfile &device = DeviceProfile::current(), QWidget *parent = nullptr);
    ~MarkerLoupeView() override;

    // Builds the bubble in the loupe's parent; call once the loupe has one.
    void createMessageView();
    void setText(const QString &text);
    // Places the loupe for a marker centred at p (parent coordinates).
    void setPosition(QPointF p);
    void show();
    void hide();
    void setInvert(bool inverted);
    void setRotation(float angle);
    // The marker image's transform inside the loupe, set directly (mouth, chin and nose).
    void setPointerRotation(float angle);

    void setParentViewController(MarkerLoupeParent *parent) { m_parentViewController = parent; }
    bool isLoupeVisible() const { return m_isVisible; }
    float imageScale() const { return m_imageScale; }
    QSizeF imageSize() const { return m_imageSize; }
    // The resting frame set by setPosition.
    QRectF restingFrame() const { return m_frame; }
    // Where the photo's top-left corner lies in loupe coordinates.
    QPointF photoOrigin() const { return m_photoOrigin; }
    ui::ImageView *messageView() const { return m_messageView; }
    QLabel *messageLabel() const { return m_messageLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Scale and downward shift of the show and hide animations.
    void setPresentation(double scale, double shift);
    void placeBubble();

    DeviceProfile m_device;
    QPixmap m_photo, m_mask, m_overlay, m_pointer;
    QSizeF m_imageSize;
    float m_imageScale = 1;
    QPointF m_photoOrigin;
    QRectF m_frame;
    double m_presentScale = 1, m_presentShift = 0;
    bool m_isVisible = false;
    bool m_isInverted = false;
    float m_currentAngle = 0;
    QTransform m_pointerTransform;
    MarkerLoupeParent *m_parentViewController = nullptr;
    QPointer<ui::ImageView> m_messageView;
    QPointer<QLabel> m_messageLabel;
    ui::Animator::Id m_animation = 0;
    ui::Animator::Id m_bubbleAnimation = 0;
};

} // namespace velm
