#pragma once
// What the result screen asks of parts that are built elsewhere: the result banner, the review
// question, the filters panel, the markers screen it goes back to and how a face detection is
// started. The product layer fills in what exists; an empty entry means "not there yet": no
// banner, no review due, no filters panel (the filters button is hidden), no way back to the
// markers (the screen stays), and a FaceDetector on its own thread for detections.
//
// Thread safety: main thread only.
#include "FaceDetector.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace velm {

namespace ui {
class ViewController;
}

class ResultBanner;

// What a result banner tells the screen that owns it (main thread, without waiting).
class ResultBannerDelegate {
public:
    virtual ~ResultBannerDelegate() = default;
    virtual void adBannerIsAvailable(ResultBanner *banner) = 0;
};

// The result banner (kind "result"): decides on check() whether it has something to show.
class ResultBanner {
public:
    virtual ~ResultBanner() = default;
    virtual QWidget *view() = 0;
    virtual void check() = 0;
    // Whether it shows an advertising network's banner rather than the maker's own.
    virtual bool isAdNetwork() const = 0;
};

// The filters panel that slides up under the bottom bar.
class ResultFiltersPanel {
public:
    virtual ~ResultFiltersPanel() = default;
    // The panel; the bottom bar grows by its height.
    virtual QWidget *view() = 0;
    virtual void setFilterSelectedWithId(int filterId) = 0;
    virtual void startActivityOnFilter(int filterId) = 0;
    virtual void stopActivity() = 0;
};

struct ResultScreenServices {
    // A banner of kind "result"; canUseExternalAds is the build-time setting.
    std::function<std::unique_ptr<ResultBanner>(ResultBannerDelegate *delegate, bool canUseExternalAds)> makeBanner;
    // Asks the review request whether a review is due (each question counts one use).
    std::function<bool()> shouldAskForReview;
    // A panel that reports a chosen filter through didSelectFilter.
    std::function<std::unique_ptr<ResultFiltersPanel>(std::function<void(int filterId)> didSelectFilter)>
        makeFiltersPanel;
    // The markers screen showing the given marker groups, handing shouldDoFilter on to the
    // result screen it pushes.
    std::function<ui::ViewController *(const QStringList &markersType, bool shouldDoFilter)> makeMarksScreen;
    // Starts a face detection that reports to delegate on the main thread.
    std::function<void(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate)> startDetection;

    static ResultScreenServices &shared();
    // startDetection, or a FaceDetector on its own thread when it is empty.
    static void detect(const Image &photo, std::weak_ptr<FaceDetectorDelegate> delegate);
};

} // namespace velm
