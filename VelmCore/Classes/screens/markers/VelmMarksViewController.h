#pragma once
// The markers screen: the working photo with a draggable marker on each facial feature the
// next computation needs (the groups of markersType), a loupe per group that shows the photo
// under the dragged marker, and the help banner. The markers start where the detector found
// the features (or at their default places in the face rectangle, MarkerPlacement); while the
// user drags, the mouth, chin and nose markers stay turned to the eye line and the ear and
// eyebrow pairs stay parallel to it. Confirming writes every shown marker to the photo state in
// working-photo pixels, cuts the working photo again around the hand-placed eyes when no face
// had been detected (MarkerHandOver), and pushes the result screen.
//
// Marker centres live in the marker layer (pointersContainer), which has the preview's frame:
// a working-photo pixel times imageScale is its place there.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "HelpView.h"
#include "ImageButton.h"
#include "ImageView.h"
#include "MarkerGroups.h"
#include "MarkerHandOver.h"
#include "MarkerLoupeView.h"
#include "Pointer.h"
#include "ViewController.h"

#include <QPointer>
#include <QStringList>

namespace velm {

class VelmMarksViewController : public ui::ViewController, public PointerDelegate, public MarkerLoupeParent {
    Q_OBJECT
public:
    // Seconds of the bars' fade when a drag starts on a screen that is not long.
    static constexpr double kBarsFadeOut = 0.5;

    explicit VelmMarksViewController(QObject *parent = nullptr);
    ~VelmMarksViewController() override;

    // The marker groups to show ("eyes", "mouth", "chin", "ears", "eyebrows", "nose"); set
    // before the view loads. Unknown names are ignored.
    void setMarkersType(const QStringList &groups) { m_markersType = groups; }
    QStringList markersType() const { return m_markersType; }
    // The result screen sent the user here to prepare a filter; handed on when confirming.
    void setShouldDoFilter(bool value) { m_shouldDoFilter = value; }
    bool shouldDoFilter() const { return m_shouldDoFilter; }

    // Preview points per working-photo pixel.
    float imageScale() const { return m_imageScale; }
    ui::ImageView *preview() const { return m_preview; }
    QWidget *pointersContainer() const { return m_pointersContainer; }
    HelpView *helpView() const { return m_helpView; }
    ui::ImageButton *backButton() const { return m_backButton; }
    QWidget *bottomBar() const { return m_bottomBar; }
    ui::ImageButton *confirmButton() const { return m_confirmButton; }

    Pointer *pointerEyeL() const { return m_pointerEyeL; }
    Pointer *pointerEyeR() const { return m_pointerEyeR; }
    Pointer *pointerMouth() const { return m_pointerMouth; }
    Pointer *pointerChin() const { return m_pointerChin; }
    Pointer *pointerEarL() const { return m_pointerEarL; }
    Pointer *pointerEarR() const { return m_pointerEarR; }
    Pointer *pointerEyebrowL() const { return m_pointerEyebrowL; }
    Pointer *pointerEyebrowR() const { return m_pointerEyebrowR; }
    Pointer *pointerNose() const { return m_pointerNose; }
    MarkerLoupeView *loupeEye() const { return m_loupeEye; }
    MarkerLoupeView *loupeMouth() const { return m_loupeMouth; }
    MarkerLoupeView *loupeChin() const { return m_loupeChin; }
    MarkerLoupeView *loupeEar() const { return m_loupeEar; }
    MarkerLoupeView *loupeEyebrow() const { return m_loupeEyebrow; }
    MarkerLoupeView *loupeNose() const { return m_loupeNose; }

    // From the markers.
    void pointerTouched(Pointer *pointer) override;
    void pointerMoved(Pointer *pointer) override;
    void pointerEnd(Pointer *pointer) override;
    // The photo's part that the bars leave free: the help banner's band while it has not been
    // closed, and the bottom bar where it lies over the photo, would hide a marker from the
    // finger.
    QRectF pointerBounds(Pointer *pointer) override;
    // From a loupe opening.
    void hideMessageView() override;

    // The confirm button.
    void validPointers();
    // Writes the markers, cuts the photo again when needed, then next().
    void startProcessImage();
    // Pushes the result screen (PhotoFlowServices::makeResultScreen).
    void next();
    // The back button: pops, writing nothing.
    void back();
    // Escape on the screen that asks for the ears and eyebrows of a filter (it has no back
    // button): back to the result screen showing the saved photo's result as it was before the
    // filter was chosen (PhotoFlowServices::makeSavedResultScreen); nothing is written and
    // nothing computed.
    void cancelFilter();

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    Pointer *makePointer(const QString &type, const QString &messageKey, bool inverted);
    void placeMarkers();
    MarkerLoupeView *makeLoupe(const QString &mask, const QString &overlay, const QString &pointer, bool inRoot);
    void createLoupes();
    void setUpHelp();
    MarkerCentres centres() const;
    // The eye-line angle from the eye markers, or from the stored eyes.
    float eyeLineAngle() const;
    // Cuts the working photo again around the hand-placed eyes (photo without a detected face).
    void recropWithoutFace();

    DeviceProfile m_device;
    QStringList m_markersType;
    MarkerGroups m_groups;
    bool m_shouldDoFilter = false;
    bool m_helpClosed = false;
    float m_imageScale = 0;

    QPointer<ui::ImageView> m_preview;
    QPointer<QWidget> m_pointersContainer;
    QPointer<HelpView> m_helpView;
    QPointer<ui::ImageButton> m_backButton;
    QPointer<ui::ImageView> m_bottomBar;
    QPointer<ui::ImageButton> m_confirmButton;
    QPointer<QAbstractButton> m_cancelKey;

    QPointer<Pointer> m_pointerEyeL, m_pointerEyeR, m_pointerMouth, m_pointerChin, m_pointerEarL, m_pointerEarR,
        m_pointerEyebrowL, m_pointerEyebrowR, m_pointerNose;
    QPointer<MarkerLoupeView> m_loupeEye, m_loupeMouth, m_loupeChin, m_loupeEar, m_loupeEyebrow, m_loupeNose;
};

} // namespace velm
