/*
 * Helpers that decide the ad banner from plain values: JSON numbers read as clamped integers, the
 * display counter, the rotation of house ads with the touch history, the image key and address for
 * a device, the collection's order and the collection's layout. None of them keeps state: callers
 * pass the stored counter, history and last id in, and store what comes back. isInstalled and
 * unusable are the only calls out of the rotation.
 */
#include "AdBannerChoice.h"

#include "ImageCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velm {

namespace {

// Both bounds are exact as doubles, so clamping then truncating maps 3.9 to 3, -3.9 to -3 and 1e20
// to 2147483647.
constexpr double kIntMin = double(std::numeric_limits<std::int32_t>::min());
constexpr double kIntMax = double(std::numeric_limits<std::int32_t>::max());

} // namespace

std::int64_t AdBannerChoice::readInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double v = value.toDouble();
    // A non-finite value cannot be clamped meaningfully, so it reads as 0 like a non-number.
    if (!std::isfinite(v))
        return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, kIntMin, kIntMax)));
}

// Trace with f = 5 and p = 2: a stored 1 becomes 2 and shows; a stored 4 becomes 0 and does not.
// With f = 3 and p = 7 the counter becomes 2 = f - 1, and because f <= p it shows. With f <= 1 the
// counter stays at 0, whatever value was stored, as long as that value is not negative.
AdBannerChoice::Frequency AdBannerChoice::nextFrequency(std::int64_t counter, std::int64_t f, std::int64_t p)
{
    // Every operand lies in the 32-bit range, so the 64-bit sums below cannot overflow.
    const auto clamp32 = [](std::int64_t v) {
        return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    };
    const std::int64_t c = clamp32(counter);
    f = clamp32(f);
    p = clamp32(p);
    Frequency out;
    // A negative stored counter climbs by one per call until it enters the cycle: with f = 5, -5
    // becomes -4.
    out.counter = c >= f - 1 ? 0 : c + 1;
    out.display = out.counter == p || (out.counter == f - 1 && f <= p);
    return out;
}

QString AdBannerChoice::adId(const QJsonValue &ad)
{
    // A non-object ad converts to an empty object, so its id is absent and comes back null.
    const QJsonValue id = ad.toObject().value(QLatin1String("id"));
    return id.isString() ? id.toString() : QString();
}

QJsonArray AdBannerChoice::usableAds(const QJsonArray &ads)
{
    QJsonArray out;
    for (const QJsonValue &ad : ads) {
        // The cap counts only the objects kept; entries that are not objects are skipped without
        // using a slot.
        if (out.size() >= kMaxAds)
            break;
        if (ad.isObject())
            out.append(ad);
    }
    return out;
}

int AdBannerChoice::chooseHouseAd(const QJsonArray &ads, const QString &lastId, const QStringList &history,
                                  const std::function<bool(const QString &)> &isInstalled,
                                  const std::function<bool(const QJsonObject &)> &unusable)
{
    // The count is capped at int's range so that the int indexes below stay valid.
    const int n = int(std::min<qsizetype>(ads.size(), std::numeric_limits<int>::max()));
    if (n == 0)
        return -1;
    int start = 0;
    if (!lastId.isNull()) {
        for (int i = 0; i < n; ++i) {
            if (adId(ads[i]) == lastId) {
                // With ids A, B and C, a lastId of B starts at C, and a lastId of C wraps to A. If
                // ids repeat, the first match decides.
                start = i + 1 < n ? i + 1 : 0;
                break;
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        const int i = (start + k) % n;
        const QJsonObject ad = ads[i].toObject();
        const QJsonValue scheme = ad.value(QLatin1String("urlScheme"));
        const bool installed = scheme.isString() && isInstalled(scheme.toString());
        const QString id = adId(ad);
        // An ad with no id is never ruled out by the history. The installed test applies only when
        // urlScheme is a string.
        if (!installed && (id.isNull() || !history.contains(id)) && !(unusable && unusable(ad)))
            return i;
    }
    return -1;
}

QStringList AdBannerChoice::appendTouch(QStringList history, const QString &id)
{
    history.append(id);
    // Appending to a full history of 30 gives 31 entries, and mid(1) drops the oldest one.
    if (history.size() > kTouchHistoryLength)
        history = history.mid(history.size() - kTouchHistoryLength);
    return history;
}

QString AdBannerChoice::imageKey(bool tablet, double scale)
{
    // Exactly 2.0 counts as retina; 1.5 does not.
    const bool retina = scale >= 2.0;
    if (tablet)
        return retina ? QStringLiteral("imageUrlRetina-iPad") : QStringLiteral("imageUrl-iPad");
    return retina ? QStringLiteral("imageUrlRetina") : QStringLiteral("imageUrl");
}

QUrl AdBannerChoice::imageUrl(const QJsonValue &ad, bool tablet, double scale)
{
    const QJsonValue v = ad.toObject().value(imageKey(tablet, scale));
    if (!v.isString())
        return {};
    // The text is trimmed and parsed strictly; ImageCache::isFetchable decides whether the address
    // is used at all.
    const QUrl url(v.toString().trimmed(), QUrl::StrictMode);
    return ImageCache::isFetchable(url) ? url : QUrl();
}

int AdBannerChoice::collectionLimit(const QString &type)
{
    if (type == QLatin1String("home"))
        return 6;
    if (type == QLatin1String("result"))
        return 5;
    return 4;
}

// Example: [a, b(new), c, d(new)] with max 3 gives b, d, a. A max of 0 or less gives an empty
// list.
QList<MoreApp> AdBannerChoice::processAppList(const QList<MoreApp> &list, int max)
{
    QList<MoreApp> out;
    QList<qsizetype> taken;
    for (qsizetype i = 0; i < list.size() && out.size() < max; ++i) {
        if (list[i].isNew) {
            out << list[i];
            taken << i;
        }
    }
    for (qsizetype i = 0; i < list.size() && out.size() < max; ++i) {
        if (!taken.contains(i))
            out << list[i];
    }
    return out;
}

AdBannerChoice::CollectionLayout AdBannerChoice::collectionLayout(const QString &type, int n, QSizeF banner, bool tablet)
{
    CollectionLayout out;
    const double w = banner.width(), h = banner.height();
    if (n <= 0)
        return out;
    if (type == QLatin1String("home")) {
        out.side = 57;
        const double step = 75;
        double firstY;
        // With four or more buttons the grid is three columns wide starting 75 left of centre.
        // With fewer, the row is centred: two buttons on a 254-wide banner sit at 89.5 and 164.5.
        if (n >= 4) {
            out.firstX = w / 2 - 75;
            firstY = tablet ? 250 : 150;
        } else {
            out.firstX = w / 2 - (n - 1) * 37.5;
            firstY = tablet ? 270 : 170;
        }
        int column = 0, row = 0;
        for (int i = 0; i < n; ++i) {
            out.buttonCentres << QPointF(out.firstX + column * step, firstY + row * step);
            ++column;
            // A row wraps only when more buttons follow, so a full last row leaves column at 3 and
            // adds no placeholders.
            if (column == 3 && i != n - 1) {
                ++row;
                column = 0;
            }
        }
        // Placeholders fill the rest of a partly filled last row, and only when there are more
        // than three buttons. With n = 5 on a phone, one placeholder goes at (202, 225).
        if (n > 3)
            for (int c = column; c > 0 && c < 3; ++c)
                out.placeholderCentres << QPointF(out.firstX + c * step, firstY + row * step);
        out.homeDecorations = true;
        out.titleCentre = QPointF(w / 2, tablet ? 175 : 75);
        if (n <= 3)
            out.missingArrowCentre = QPointF(w / 2 - 5, tablet ? 324 : 224);
    } else if (type == QLatin1String("result")) {
        out.side = 40;
        // On a phone with fewer than three icons, or on a tablet, the row shifts 100 left to make
        // room for the text. With w = 320 and n = 2, the centres are 32.5 and 87.5.
        const double c = !tablet && n >= 3 ? w / 2 : w / 2 - 100;
        out.firstX = c - (n - 1) * 27.5;
        for (int i = 0; i < n; ++i)
            out.buttonCentres << QPointF(out.firstX + i * 55, h / 2);
        out.resultText = tablet || n < 3;
    } else {
        // No screen makes other types: their buttons keep the origin.
        out.side = 57;
        for (int i = 0; i < n; ++i)
            out.buttonCentres << QPointF(0, 0);
    }
    return out;
}

} // namespace velm
