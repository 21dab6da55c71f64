#pragma once
// The banner's rules that need no view: the frequency counter, the rotation of the house ads,
// the touch history, the image address of an ad for a device, the order of the collection and
// the collection's layout. Every function is pure (no settings, no clock) so tests can run
// their tables directly.
//
// Thread safety: any thread.
#include "MoreAppsChecker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace velm {

struct DeviceProfile;

struct AdBannerChoice {
    // The touch history keeps at most this many ids.
    static constexpr int kTouchHistoryLength = 30;

    // An integer of the configuration: a number is clamped to the 32-bit range as a double and
    // truncated toward zero, so 1e20 or -1e20 stay defined; anything else reads as 0.
    static std::int64_t readInteger(const QJsonValue &value);

    struct Frequency {
        std::int64_t counter = 0;  // the new stored counter
        bool display = false;
    };
    // The display cycle: the counter runs 1, 2, ..., f - 1, 0, 1, ... and a banner shows when
    // it reaches p, or at the cycle's last step when p lies outside the cycle. counter is the
    // stored value (clamped to the 32-bit range first), f and p the configuration's numbers.
    static Frequency nextFrequency(std::int64_t counter, std::int64_t f, std::int64_t p);

    // The string "id" of an ad; null when absent or not a string.
    static QString adId(const QJsonValue &ad);
    // At most this many house ads of a type are used: the first objects of the list, in order.
    static constexpr int kMaxAds = 50;
    // The first kMaxAds entries of ads that are objects, in order.
    static QJsonArray usableAds(const QJsonArray &ads);

    // The house ad to show: from just after lastId (the start when lastId is null, not found,
    // or the last ad's), forward and wrapping, the first ad that is not installed, whose id
    // is not in history and that cannot be shown (unusable, when given: an image ad whose
    // picture failed) does not rule out. -1 when none.
    static int chooseHouseAd(const QJsonArray &ads, const QString &lastId, const QStringList &history,
                             const std::function<bool(const QString &urlScheme)> &isInstalled,
                             const std::function<bool(const QJsonObject &ad)> &unusable = {});
    // history with id appended, cut to its last kTouchHistoryLength ids.
    static QStringList appendTouch(QStringList history, const QString &id);

    // The key of an ad's image address for a device: "imageUrlRetina-iPad", "imageUrl-iPad",
    // "imageUrlRetina" or "imageUrl".
    static QString imageKey(bool tablet, double scale);
    // The ad's image address for the device when it is a fetchable http(s) address; an empty
    // QUrl otherwise.
    static QUrl imageUrl(const QJsonValue &ad, bool tablet, double scale);

    // The collection's size limit: "home" 6, "result" 5, anything else 4.
    static int collectionLimit(const QString &type);
    // At most max applications, the "new" ones first, each pass in list order.
    static QList<MoreApp> processAppList(const QList<MoreApp> &list, int max);

    // Where the collection's icons and decorations go, in the banner's points.
    struct CollectionLayout {
        double side = 0;                 // button side
        QList<QPointF> buttonCentres;    // one per application
        QList<QPointF> placeholderCentres;
        bool homeDecorations = false;    // title and close button
        std::optional<QPointF> titleCentre;
        std::optional<QPointF> missingArrowCentre;  // home with 3 or fewer: arrow and count label
        bool resultText = false;         // result: arrow2 and text to the right of the icons
        double firstX = 0;
    };
    static CollectionLayout collectionLayout(const QString &type, int n, QSizeF banner, bool tablet);
};

} // namespace velm
