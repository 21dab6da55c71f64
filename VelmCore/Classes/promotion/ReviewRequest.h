#pragma once
// Decides when the user is asked to rate the application, and asks.
//
// The result screen makes one for every freshly computed result and asks shouldAskForReview()
// (which counts that result); the home screen, on its next appearance, makes one and sends
// askForReview() when the answer was yes. The counters live in the user defaults:
//
//   "ReviewRequestDontAsk"            bool     never ask again
//   "ReviewRequestReviewedForVersion" string   the version for which the user chose to rate
//   "ReviewRequestNextCountToAsk"     integer  the count at which the request is next due
//   "ReviewRequestCount"              integer  results counted since the first count
//
// The counters are 64-bit and saturate; a stored value that is not a whole number counts as
// absent. Without a store page (no store identifier or no store web host in the build or
// settings) the request is never due: "rate it" would open a link that leads nowhere.
//
// Thread safety: main thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWidget;

namespace velm {

class ReviewRequest : public QObject {
    Q_OBJECT
public:
    static const char *const kDontAskKey;
    static const char *const kReviewedForVersionKey;
    static const char *const kNextCountKey;
    static const char *const kCountKey;

    // The product's store page: the store's web host and the product's identifier.
    struct Store {
        QString webHost;
        QString productId;
        bool isValid() const;
    };
    // The build settings VELM_STORE_WEB_HOST and VELM_STORE_ID, each overridden by the settings
    // keys "storeWebHost" and "storeId" when present.
    static Store configuredStore();
    // The store's review page of the product: "itms-apps://HOST/WebObjects/MZStore.woa/wa/
    // viewContentsUserReviews?type=Purple+Software&id=ID"; an invalid URL for an invalid store.
    static QUrl reviewUrl(const Store &store);
    // The running version ("1.0.0").
    static QString bundleVersion();

    explicit ReviewRequest(Store store = configuredStore(), QObject *parent = nullptr);

    // Counts one result and says whether the request is due.
    bool shouldAskForReview();
    // Shows the question over host's window (or the key window). The request deletes itself
    // once the alert is answered, so a caller may let go of it (new ReviewRequest then ask).
    void askForReview(QWidget *host = nullptr);
    // The alert's answer: 0 remind me, 1 rate it, 2 don't ask.
    void alertDidDismiss(int buttonIndex);
    // Opens the store's review page through the address opener; a page that could not be opened
    // is told over the question's window.
    void openStore();

private:
    Store m_store;
    bool m_asking = false;
    QPointer<QWidget> m_host;
};

} // namespace velm
