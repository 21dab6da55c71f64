#pragma once
// The result screen. It is pushed in one of three ways: by the markers screen to compute the
// caricature of the working photo (shouldDoProcess), by the markers screen to compute a filter
// of a saved photo (shouldDoProcess and shouldDoFilter), or by the home screen's grid to show
// a saved photo (neither; photoName and showOriginal say which and how).
//
// A computation runs behind the curtain (Rideau) with touches off. Its timeline, counted from
// the start of the computation (the end of the push):
//
//   result ready at t     the result is shown at once under the curtain; touches come back on;
//                         start over, filters and delete wait for the library save
//   max(0, 2 - t) - 0.5   shouldStopRideau
//   max(0, 2 - t)         the curtain starts sliding out to the left, for 2 s
//   + 4.0                 showBarAuto: the bars come in (unless the user has moved them)
//   5.0 after the result  phones: the shake hint, unless it was shown before
//
// The product layer (ResultViewController) decides which transformation runs for the main
// result and for each filter id; the core runs nothing.
//
// Saving: every new result is saved as a new library entry, every filter result updates the
// entry, both on the library's worker with a copy of the photo state taken when the save
// starts. Sharing always takes the image the preview shows at that moment.
//
// Thread safety: main thread only. Transformations and detections report here on the main
// thread (through a receiver that forgets the screen once it is destroyed).
#include "DeviceProfile.h"
#include "FaceDetector.h"
#include "LibraryManager.h"
#include "MotionEvents.h"
#include "NavigationController.h"
#include "ResultScreenServices.h"
#include "ResultView.h"
#include "Rideau.h"
#include "SavedPhotoWaitView.h"
#include "VelmFiltersMessage.h"
#include "VelmTransformation.h"

#include <QPointer>
#include <memory>

namespace velm {

class VelmResultViewController : public ui::ViewController,
                                 public ui::NavigationControllerDelegate,
                                 public ui::MotionResponder,
                                 public ResultBannerDelegate {
    Q_OBJECT
public:
    // The timeline, in seconds.
    static constexpr double kMinimumCurtainTime = 2.0;  // from the start of the computation
    static constexpr double kCurtainSlideDuration = 2.0;
    static constexpr double kStopRideauLead = 0.5;      // shouldStopRideau before the slide
    static constexpr double kBarsAutoDelay = 4.0;       // after the slide starts
    static constexpr double kShakeHintDelay = 5.0;      // after the result
    static constexpr double kBarsDuration = 0.5;
    static constexpr double kFilterFlashDelay = 0.8;
    static constexpr double kFilterBarsHideDelay = 0.4;
    // A face detection of "back to markers" that has not answered by then counts as no face.
    static constexpr double kDetectionTimeout = 20.0;
    // The user default counting every push of the screen.
    static const char *const kResultViewCountKey;  // "resultViewCount"
    // The user default set once the filters announcement has been shown.
    static const char *const kFilterMessageDidShowKey;  // "filterMessageDidShow"
    // The announcement shows from this showing of the screen on (resultViewCount).
    static constexpr int kFilterMessageFromShowing = 3;
    // A pan on the filters button that moves the bar further than this toggles the panel.
    static constexpr int kPanToggleDistance = 30;

    enum AlertTag { kNoMarkersAlertTag = 1 };
    enum SheetTag { kPhotoAlbumSheetTag = 1, kDeleteSheetTag = 2 };

    explicit VelmResultViewController(QObject *parent = nullptr);
    ~VelmResultViewController() override;

    // Set by the pushing screen before the push.
    bool shouldDoProcess() const { return m_shouldDoProcess; }
    void setShouldDoProcess(bool value) { m_shouldDoProcess = value; }
    bool shouldDoFilter() const { return m_shouldDoFilter; }
    void setShouldDoFilter(bool value) { m_shouldDoFilter = value; }
    QString photoName() const { return m_photoName; }
    void setPhotoName(const QString &name) { m_photoName = name; }
    bool showOriginal() const { return m_showOriginal; }
    void setShowOriginal(bool value) { m_showOriginal = value; }
    // A saved photo is read on the library's worker, never on the main thread (its photo may be
    // large, its files damaged). Until it has arrived the screen shows the home screen's backdrop
    // with a spinner (SavedPhotoWaitView) and takes no touch; the push's end then waits for it,
    // and it shows as it would have at once while the wait fades out.
    bool isLoadingSavedPhoto() const { return m_loadingSavedPhoto; }

    // Behaviour switches; the core's defaults here, the product's in ResultViewController.
    bool useFilter = false;
    bool fadeSwitch = false;
    bool displpayFilterMessage = false;
    bool useFilterFlash = true;
    bool hideBarsAuto = true;
    bool displayShake = true;
    bool cacheFilteredImage = true;

    // ---- actions of the buttons -------------------------------------------------------------
    // Back to the home screen: it checks its banner, becomes the navigation delegate, and the
    // stack pops to it.
    void startOver();
    // The switch button (and a shake with fadeSwitch): a quick fade to the other image.
    void shaked();
    // Photo album: a confirmation, then the preview's image saved as a new file in the album.
    void saveInPhotosAlbum(QWidget *sender);
    // Mail: the shareable copy of the preview's image as "Quandel.jpg" in the desktop's mail
    // client; the "email not available" alert where none is set up.
    void sendByMail();
    // Microblog and social network: not available on this platform; each says so.
    void showTwitter();
    void showFacebook();
    // Deletion of the shown photo's library entry, after a confirmation; then start over.
    void deleteAll();
    // Filters: opens or closes the filters panel; for a photo without markers, an alert that
    // leads back to the markers.
    void toggleFiltersView();

    // ---- the flow ---------------------------------------------------------------------------
    void navigationControllerDidShow(ui::NavigationController *nav, ui::ViewController *controller,
                                     bool animated) override;
    // A finished transformation (main thread). Returns true (the message is answered).
    bool velmTransformationDidFinish(const std::shared_ptr<VelmTransformation> &transformation);
    void createRideau();
    void showAppearAnim() { showAppearAnimWithDelay(0); }
    void showAppearAnimWithDelay(double delay);
    void requestReview();
    void showBarsAnimated(bool animated);
    void hideBarsAnimated(bool animated) { hideBarsAnimated(animated, 0); }
    void hideBarsAnimated(bool animated, double delay);
    void showBarAuto();
    void showShakeMessage();
    // A tap on the preview: the bars come in, or go.
    void tap();
    void motionEnded() override;  // a shake
    void switchImages();
    void switchImagesImmediately();
    // Shows an image as the result (oldImage of the photo state): after delay, with a flash
    // when animated.
    void displayImage(const Image &image, double delay, bool animated);
    void displayImage(const Image &image, double delay) { displayImage(image, delay, false); }

    // ---- the filters ------------------------------------------------------------------------
    // A filter chosen (from the panel, or by the push that prepares one): a cached image is
    // shown at once; otherwise the filter is computed with touches off.
    void didSelectFilterWithId(int filterId);
    virtual bool canOpenFilters() const { return true; }
    void createFiltersView();
    void openFilters();
    void closeFilters();
    // The pan on the filters button (a mouse drag): the bottom bar follows the vertical
    // translation between its open and closed places; at the end a move of more than 30 points
    // toggles the panel and a shorter one puts it back; a cancelled pan puts it back. Nothing
    // moves unless a click could open the panel (markers stored, canOpenFilters, button
    // enabled).
    enum class PanPhase { Began, Changed, Ended, Cancelled };
    void dragFiltersButton(PanPhase phase, double translationY);

    // ---- the filters announcement -----------------------------------------------------------
    // Whether the bubble is due: the product's switches, a filters panel to announce, not shown
    // before, and at least the third showing of the screen.
    bool shouldShowFilterMessage() const;
    void showFiltersMessage();
    void hideFiltersMessage();
    VelmFiltersMessage *filtersMessage() const;

    // ---- back to the markers ----------------------------------------------------------------
    // Face detection again, then the markers screen for eyes, mouth and chin.
    void backToMarks();
    void goToMarkers() { goToMarkers({QStringLiteral("eyes"), QStringLiteral("mouth"), QStringLiteral("chin")}); }
    void goToMarkers(const QStringList &markersType) { goToMarkers(markersType, true); }
    void goToMarkers(const QStringList &markersType, bool doFilter);
    void faceDetectorDidFindFaces(const FaceDetectionResult &result);
    void faceDetectorDidNotFindFaces();
    // The face square assumed when re-detection finds no face, for a working photo of that
    // size: centred at (w / 2, h / 2.5), as wide in proportion as the photo picker's own.
    static QRectF defaultFaceSquare(QSizeF photoSize, const DeviceProfile &device);

    // ---- banner -----------------------------------------------------------------------------
    void adBannerIsAvailable(ResultBanner *banner) override;
    void hideAdBanner();

    // ---- saves ------------------------------------------------------------------------------
    // A new result becomes a new library entry. A save that fails leaves the screen without a
    // photoName (no entry) and an alert says why; a filter chosen then saves the photo as a
    // new entry with the filter result.
    void saveAsynchroniously();
    // A filter result updates the entry; an update that fails leaves the entry as it was and
    // an alert says why.
    void saveFilteredAsynchroniously();
    void enableStartOver();
    // The filter result's entry was deleted by another window of the app: an alert says so,
    // and its button starts over (nothing was written).
    void entryDeletedElsewhere();
    // The alert of a save (the photo) or an update (filterResult) that the library could not
    // write, and its text for the errno of the failure: a full disk, a folder the app may not
    // write, or the system's words for any other cause.
    void libraryWriteFailed(bool filterResult, int error);
    static QString libraryWriteFailureText(int error);

    // ---- hooks of the product layer ---------------------------------------------------------
    virtual void loadSpecialAd() {}
    virtual void doMainTransformation() {}
    virtual void doTransformationWithFilter(int filterId) { (void)filterId; }
    virtual void shouldStopRideau() {}

    // ---- the parts of the screen (tests and the product layer) ------------------------------
    const ResultView &views() const { return m_views; }
    ui::ImageView *preview() const { return m_views.preview; }
    QWidget *topBar() const { return m_views.topBar; }
    QWidget *bottomBar() const { return m_views.bottomBar; }
    Rideau *rideau() const { return m_rideau; }
    // The wait shown while a saved photo is read (null once it has gone).
    SavedPhotoWaitView *savedPhotoWaitView() const { return m_savedPhotoWait; }
    ui::ImageView *shakeView() const { return m_shakeView; }
    ResultBanner *adBanner() const { return m_adBanner.get(); }
    ResultFiltersPanel *filtersPanel() const { return m_filtersPanel.get(); }
    bool filtersViewIsOpen() const { return m_filtersViewIsOpen; }
    // The image the preview shows (null before any).
    Image previewImage() const { return m_previewImage; }
    bool barsVisible() const { return m_barsVisible; }
    bool showBarsAuto() const { return m_showBarsAuto; }
    double transformationStartDate() const { return m_transformationStartDate; }
    float animationDelay() const { return m_animationDelay; }
    // The transformation the screen waits for (null when none runs).
    std::shared_ptr<VelmTransformation> transformation() const { return m_transformation; }
    bool isWaitingForDetection() const { return m_detectionTimeout != 0; }

    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // Starts a transformation that reports to this screen, which keeps it until it has
    // reported (the product's hooks call this).
    virtual void startTransformation(const std::shared_ptr<VelmTransformation> &transformation);
    // Whether this screen has sent the user elsewhere (the markers screen) and is going away.
    bool isLeaving() const { return m_leaving; }

    DeviceProfile m_device;

private:
    class Receiver;
    void setPreviewImage(const Image &image);
    bool previewShows(const Image &image) const;
    // Steps that end every computation behind the curtain, whatever its outcome.
    void finishComputation();
    // animationDelay for a result that arrives now: what is left of the curtain's 2 s.
    float updateAnimationDelay();
    // A run that gave no image: nothing saved, the user told.
    void computationFailed(bool filterRun);
    // A filter choice that started no computation.
    void filterRunDidNotStart(int previousFilterId);
    void beginSave();
    // Saves the current photo as a new entry: after the main result, or after a filter result
    // when the photo's own save failed.
    void saveNewEntry(bool filterResult);
    void newEntrySaveDidFinish(const LibraryManager::SaveResult &result, bool filterResult);
    void setActionButtonsEnabled(bool enabled);
    // Moves a bar to y, animated over duration seconds (the bars' own duration by default).
    void moveBar(QWidget *bar, int y, bool animated, double delay, quint64 *animation, double duration = kBarsDuration);
    // Where the top bar stands with the bars shown or hidden (the banner's height counted).
    int topBarY(bool visible) const;
    // After a banner has grown the top bar: the bar ends where the bars' state puts it.
    void placeTopBarAfterGrowth();
    int screenHeight() const;
    int filtersPanelHeight() const;
    int adBannerHeightInTree() const;
    void confirmPhotoAlbumSave(int buttonIndex);
    void photoAlbumSaveDidFinish(bool ok, const QString &pathOrError);
    void detectionTimedOut();
    void raiseResultViewCount();
    // The saved photo's arrival; then the appearance the push's end would have shown.
    void savedPhotoDidLoad(const LibraryManager::SavedEntry &entry);
    void revealSavedPhoto();
    // Whether a click on the filters button opens the panel rather than the no-markers alert.
    bool filtersButtonMayOpen() const;

    ResultView m_views;
    QPointer<Rideau> m_rideau;
    QPointer<SavedPhotoWaitView> m_savedPhotoWait;
    QPointer<ui::ImageView> m_shakeView;
    std::unique_ptr<ResultBanner> m_adBanner;
    std::unique_ptr<ResultFiltersPanel> m_filtersPanel;
    QPointer<VelmFiltersMessage> m_filtersMessage;
    std::shared_ptr<Receiver> m_receiver;           // transformations
    std::shared_ptr<Receiver> m_detectionReceiver;  // the detection running, replaced per run
    std::shared_ptr<VelmTransformation> m_transformation;
    Image m_previewImage;

    bool m_shouldDoProcess = false;
    bool m_shouldDoFilter = false;
    QString m_photoName;
    bool m_showOriginal = false;
    bool m_loadingSavedPhoto = false;
    bool m_revealWhenLoaded = false;  // the push ended while the saved photo was read

    double m_transformationStartDate = 0;
    float m_animationDelay = 0;
    bool m_barsVisible = true;
    bool m_showBarsAuto = false;
    bool m_filtersViewIsOpen = false;
    bool m_leaving = false;
    bool m_panning = false;
    bool m_panStartedOpen = false;
    // The plain result is being computed again for a filter choice: its end updates the entry.
    bool m_recomputingPlainResult = false;
    int m_savesRunning = 0;
    int m_previousFilterId = 0;
    quint64 m_topBarAnimation = 0;
    // When the top bar's last move starts and ends (after its delay), on the injected clock.
    double m_topBarMoveStart = 0;
    double m_topBarMoveEnd = 0;
    quint64 m_bottomBarAnimation = 0;
    quint64 m_detectionTimeout = 0;
};

} // namespace velm
