// The content server's four documents as the promotion code reads them: the first byte picks
// the document (application list, banner configuration, update notice, special offer), the rest
// is its text, parsed and walked the way the screens walk it.
#include "AdBannerChoice.h"
#include "MoreAppsChecker.h"
#include "UpdateAlert.h"
#include "VelmSpecialAdViewController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace velm;

namespace {

// Base address given to the URL builders below; only the addresses built from it are exercised.
const QString kBase = QStringLiteral("http://127.0.0.1:1");

// Reads every field of the application list, discarding each result, so a run fails only if some
// reader crashes on what the input holds.
void appList(const QJsonObject &doc)
{
    (void)MoreAppsChecker::readBool(doc.value(QLatin1String("enabled")));
    // Each colour key goes through getColorFromArray, so any value the input puts there reaches
    // it: a missing key, an array of the wrong length, or non-numbers.
    for (const char *key : {"newColorStart", "newColorEnd", "newTextColor", "freeColorStart", "freeColorEnd", "freeTextColor"})
        (void)MoreAppsChecker::getColorFromArray(doc.value(QLatin1String(key)));
    (void)doc.value(QLatin1String("newShadowOpacity")).toDouble();
    QList<MoreApp> apps;
    // A missing or non-array "apps" gives an empty array, so the loop is skipped and
    // processAppList gets an empty list.
    for (const QJsonValue &v : doc.value(QLatin1String("apps")).toArray()) {
        const MoreApp app = MoreApp::fromJson(v.toObject());
        // Both scales are tried, so the icon address is built for each of the two values passed.
        for (double scale : {1.0, 2.0})
            (void)MoreAppsChecker::iconUrl(kBase, app.icon, scale);
        apps << app;
    }
    // The same parsed list goes through processAppList with three different second arguments.
    for (int max : {4, 5, 6})
        (void)AdBannerChoice::processAppList(apps, max);
}

// Both screen types are read with their own keys; for example, key("ads-") with type "result"
// gives "ads-result".
void bannerConfiguration(const QJsonObject &doc)
{
    for (const char *type : {"home", "result"}) {
        auto key = [type](const char *prefix) { return QString::fromLatin1(prefix) + QLatin1String(type); };
        (void)MoreAppsChecker::readBool(doc.value(key("enabled-")));
        (void)MoreAppsChecker::readBool(doc.value(key("use-collection-ad-only-")));
        // This key has no type suffix, so the same country list is walked once per type.
        for (const QJsonValue &country : doc.value(QLatin1String("countries-filter-result")).toArray())
            (void)country.toString();
        const QJsonArray ads = doc.value(key("ads-")).toArray();
        for (const QJsonValue &ad : ads) {
            (void)AdBannerChoice::adId(ad);
            // Phone and tablet images are both asked for, the tablet at scale 1.0 and the phone at
            // 2.0.
            for (bool tablet : {false, true})
                (void)AdBannerChoice::imageUrl(ad, tablet, tablet ? 1.0 : 2.0);
        }
        // The predicate is true for schemes of even length ("ab" but not "abc"), so the input's
        // schemes decide which way each test goes.
        const int chosen = AdBannerChoice::chooseHouseAd(ads, QStringLiteral("a"), {QStringLiteral("b")},
                                                         [](const QString &scheme) { return scheme.size() % 2 == 0; });
        // A negative result means no ad was chosen; only a non-negative index is used to read ads.
        if (chosen >= 0)
            (void)AdBannerChoice::appendTouch({}, AdBannerChoice::adId(ads[chosen]));
        // f and p come from the input, so they can be zero, negative or very large.
        const std::int64_t f = AdBannerChoice::readInteger(doc.value(key("frequency-")));
        const std::int64_t p = AdBannerChoice::readInteger(doc.value(key("display-position-")));
        // The counter is tried at 0, 1, exactly f, exactly p and INT32_MAX, so both boundaries and
        // a large value are covered.
        for (std::int64_t counter : {std::int64_t(0), std::int64_t(1), f, p, std::int64_t(INT32_MAX)})
            (void)AdBannerChoice::nextFrequency(counter, f, p);
    }
    // These flags sit at the top level and are shared by both types, so they are read once, after
    // the loop.
    for (const char *key : {"use-iad-interstitial", "use-admob", "use-iad-banner"})
        (void)MoreAppsChecker::readBool(doc.value(QLatin1String(key)));
}

void updateNotice(const QJsonObject &doc)
{
    (void)doc.value(QLatin1String("lastVersion")).toString();
    (void)doc.value(QLatin1String("enabled")).toBool(false);
    // Region tag, bare language, English, empty and a three-part tag, so pickTexts meets exact and
    // partial tags as well as an empty one.
    for (const char *language : {"fr-FR", "fr", "en", "", "zh-Hans-CN"})
        (void)UpdateAlert::pickTexts(doc, QLatin1String(language));
}

void specialOffer(const QJsonObject &doc)
{
    (void)float(doc.value(QLatin1String("interval")).toDouble());
    // Static: built once per process from kBase, because the table does not depend on the input.
    static const QList<SpecialAdSibling> rows = VelmSpecialAdViewController::siblingTable(kBase);
    // Reset to 1 on every run, so the same input always makes the same random choices.
    quint32 seed = 1;
    // A linear congruential step, wrapping modulo 2^32 as unsigned arithmetic does; from seed 1
    // the first value is 1103527590.
    const Utils::RandomSource random = [&seed] { return seed = seed * 1103515245u + 12345u; };
    // Every sibling id in the table is tried against the input's transformation data and sibling
    // choice.
    for (const SpecialAdSibling &row : rows) {
        (void)VelmSpecialAdViewController::jsonTransformationInfos(doc, row.id);
        (void)VelmSpecialAdViewController::chooseSibling(rows, doc, row.id, random, [](int r) { return r % 2 == 1; });
    }
    (void)VelmSpecialAdViewController::chooseSibling(rows, doc, QString(), random, [](int) { return false; });
}

} // namespace

// Entry point called by libFuzzer with each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input has no selector byte.
    if (size < 1)
        return 0;
    // The text skips the selector byte; fromRawData does not copy, so text points into data and is
    // valid only during this call.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Each path reads keys from an object, so unparsable text and arrays or scalars are dropped
    // here.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return 0;
    // Selector bytes 3, 7, 11 and so on land in the default case.
    switch (data[0] % 4) {
    case 0: appList(doc.object()); break;
    case 1: bannerConfiguration(doc.object()); break;
    case 2: updateNotice(doc.object()); break;
    default: specialOffer(doc.object()); break;
    }
    return 0;
}
