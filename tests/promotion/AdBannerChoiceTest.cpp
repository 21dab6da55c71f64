// The banner's rules without a view: the frequency cycle, the rotation of the house ads, the
// touch history, the image address per device, the collection's order and layout.
#include "AdBannerChoice.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <limits>
#include <set>

using namespace velm;

namespace {

// The checks (1-based) at which a banner shows over `checks` checks from a stored counter of 0.
std::set<int> displayedChecks(std::int64_t f, std::int64_t p, int checks)
{
    std::set<int> out;
    std::int64_t counter = 0;
    for (int k = 1; k <= checks; ++k) {
        const auto next = AdBannerChoice::nextFrequency(counter, f, p);
        counter = next.counter;
        if (next.display)
            out.insert(k);
    }
    return out;
}

QJsonArray ads(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

TEST(AdBannerChoiceTest, FrequencyCycleFromACounterOfZero)
{
    // The counter runs 1, 2, ..., f - 1, 0, ...: with (3, 1) it is 1 at checks 1, 4, 7; with
    // (2, 5) the position lies outside the cycle, so the cycle's last step (counter 1) shows,
    // every other check from the first; without the keys (0, 0) the counter stays 0 = p.
    struct Case {
        double f, p;
        std::set<int> shown;
    };
    const Case cases[] = {
        {3, 1, {1, 4, 7}},
        {2, 5, {1, 3, 5, 7, 9}},
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1e20, -5, {}},  // f clamps to 2^31 - 1; the counter never reaches -5 nor f - 1 here
        {-2147483648.0, -2147483648.0, {}},  // counter 0 every check, p out of reach
    };
    for (const Case &c : cases) {
        const auto f = AdBannerChoice::readInteger(QJsonValue(c.f));
        const auto p = AdBannerChoice::readInteger(QJsonValue(c.p));
        EXPECT_EQ(displayedChecks(f, p, 9), c.shown) << c.f << ", " << c.p;
    }
}

TEST(AdBannerChoiceTest, ConfigurationIntegersAreClampedAndTruncated)
{
    struct Case {
        QJsonValue value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {QJsonValue(1e20), 2147483647},        {QJsonValue(-1e20), -2147483648LL}, {QJsonValue(-2147483648.0), -2147483648LL},
        {QJsonValue(2.7), 2},                  {QJsonValue(-2.7), -2},             {QJsonValue(QStringLiteral("3")), 0},
        {QJsonValue(true), 0},                 {QJsonValue(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AdBannerChoice::readInteger(c.value), c.expected) << c.value.toVariant().toString().toStdString();
    // A hand-edited stored counter far out of range is defined too.
    const auto next = AdBannerChoice::nextFrequency(std::numeric_limits<std::int64_t>::max(), 3, 1);
    EXPECT_EQ(next.counter, 0);
    EXPECT_FALSE(next.display);
    EXPECT_EQ(AdBannerChoice::nextFrequency(std::numeric_limits<std::int64_t>::min(), 3, 1).counter,
              std::int64_t(std::numeric_limits<std::int32_t>::min()) + 1);
}

TEST(AdBannerChoiceTest, HouseAdsRotate)
{
    const QJsonArray abc = ads(R"([{"id":"A","urlScheme":"a"},{"id":"B","urlScheme":"b"},{"id":"C","urlScheme":"c"}])");
    struct Case {
        const char *what;
        QString last;
        QStringList touched;
        QStringList installed;
        int expected;
    };
    const Case cases[] = {
        {"B last, C installed, A touched: C, A, then B", QStringLiteral("B"), {QStringLiteral("A")}, {QStringLiteral("c")}, 1},
        {"all installed", QStringLiteral("B"), {}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, -1},
        {"all touched", QString(), {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {}, -1},
        {"C last: start at A", QStringLiteral("C"), {}, {}, 0},
        {"unknown last id: start at A", QStringLiteral("Z"), {}, {}, 0},
        {"nothing stored", QString(), {}, {}, 0},
        {"A last, B installed", QStringLiteral("A"), {}, {QStringLiteral("b")}, 2},
    };
    for (const Case &c : cases) {
        const int got = AdBannerChoice::chooseHouseAd(abc, c.last, c.touched, [&c](const QString &s) { return c.installed.contains(s); });
        EXPECT_EQ(got, c.expected) << c.what;
    }
    EXPECT_EQ(AdBannerChoice::chooseHouseAd(QJsonArray(), QString(), {}, [](const QString &) { return false; }), -1);
    // Without an id an ad is never in the history; without a scheme it is never installed.
    const QJsonArray anonymous = ads(R"([{"id":"A"},{"type":"text"},"not an ad"])");
    EXPECT_EQ(AdBannerChoice::chooseHouseAd(anonymous, QStringLiteral("A"), {QStringLiteral("A")}, [](const QString &) { return true; }), 1);
}

TEST(AdBannerChoiceTest, TouchHistoryKeepsTheLastThirty)
{
    QStringList history;
    for (int i = 1; i <= 30; ++i)
        history = AdBannerChoice::appendTouch(history, QStringLiteral("id%1").arg(i));
    ASSERT_EQ(history.size(), 30);
    EXPECT_EQ(history.first(), QStringLiteral("id1"));
    history = AdBannerChoice::appendTouch(history, QStringLiteral("id31"));
    ASSERT_EQ(history.size(), 30);
    EXPECT_EQ(history.first(), QStringLiteral("id2"));
    EXPECT_EQ(history.last(), QStringLiteral("id31"));
}

TEST(AdBannerChoiceTest, ImageAddressPerDevice)
{
    const QJsonObject ad = QJsonDocument::fromJson(R"({"imageUrl":"http://h/1.png","imageUrlRetina":"http://h/2.png",
        "imageUrl-iPad":"http://h/3.png","imageUrlRetina-iPad":"http://h/4.png"})").object();
    struct Case {
        bool tablet;
        double scale;
        const char *url;
    };
    const Case cases[] = {{false, 1, "http://h/1.png"}, {false, 2, "http://h/2.png"}, {false, 3, "http://h/2.png"},
                          {true, 1, "http://h/3.png"},  {true, 2, "http://h/4.png"}};
    for (const Case &c : cases)
        EXPECT_EQ(AdBannerChoice::imageUrl(ad, c.tablet, c.scale).toString(), QString::fromLatin1(c.url)) << c.tablet << c.scale;
    // Addresses that are not http(s) are never fetched.
    const QJsonObject file = QJsonDocument::fromJson(R"({"imageUrl":"file:///etc/passwd"})").object();
    EXPECT_TRUE(AdBannerChoice::imageUrl(file, false, 1).isEmpty());
}

TEST(AdBannerChoiceTest, CollectionOrderNewFirstWithinTheTypesLimit)
{
    auto list = [](const QString &newFlags) {
        QList<MoreApp> out;
        for (int i = 0; i < newFlags.size(); ++i) {
            MoreApp app;
            app.name = QString::number(i);
            app.isNew = newFlags[i] == QLatin1Char('n');
            out << app;
        }
        return out;
    };
    auto names = [](const QList<MoreApp> &apps) {
        QString s;
        for (const MoreApp &a : apps)
            s += a.name;
        return s;
    };
    struct Case {
        const char *type;
        const char *flags;  // 'n' new, '.' not
        const char *order;
    };
    const Case cases[] = {
        {"home", ".......", "012345"},     // seven, none new: six in list order
        {"home", ".nnnnnn", "123456"},     // six new after one that is not: only the new ones
        {"result", "..n.n..", "24013"},
        {"banner", "...n...", "3012"},      // any other type: four
        {"home", "n.", "01"},
    };
    for (const Case &c : cases) {
        const auto got = AdBannerChoice::processAppList(list(QString::fromLatin1(c.flags)),
                                                        AdBannerChoice::collectionLimit(QString::fromLatin1(c.type)));
        EXPECT_EQ(names(got), QString::fromLatin1(c.order)) << c.type << " " << c.flags;
    }
}

TEST(AdBannerChoiceTest, CollectionLayoutOnAPhone)
{
    // Home 254 x 284: three columns 75 apart from w/2 - 75 = 52 at y 150 (four or more) or
    // centred on w/2 = 127 at y 170 (three or fewer). Result 320 x 48: 55 apart on y 24,
    // centred on 160 with three or more, on 60 with fewer.
    struct Case {
        const char *type;
        int n;
        QList<QPointF> buttons;
        QList<QPointF> placeholders;
        bool arrow;
        bool resultText;
    };
    const QSizeF home(254, 284), result(320, 48);
    const Case cases[] = {
        {"home", 4, {{52, 150}, {127, 150}, {202, 150}, {52, 225}}, {{127, 225}, {202, 225}}, false, false},
        {"home", 1, {{127, 170}}, {}, true, false},
        {"home", 6, {{52, 150}, {127, 150}, {202, 150}, {52, 225}, {127, 225}, {202, 225}}, {}, false, false},
        {"home", 2, {{89.5, 170}, {164.5, 170}}, {}, true, false},
        {"result", 3, {{105, 24}, {160, 24}, {215, 24}}, {}, false, false},
        {"result", 2, {{32.5, 24}, {87.5, 24}}, {}, false, true},
    };
    for (const Case &c : cases) {
        const QString type = QString::fromLatin1(c.type);
        const auto l = AdBannerChoice::collectionLayout(type, c.n, type == QLatin1String("home") ? home : result, false);
        EXPECT_EQ(l.buttonCentres, c.buttons) << c.type << " " << c.n;
        EXPECT_EQ(l.placeholderCentres, c.placeholders) << c.type << " " << c.n;
        EXPECT_EQ(l.missingArrowCentre.has_value(), c.arrow) << c.type << " " << c.n;
        EXPECT_EQ(l.resultText, c.resultText) << c.type << " " << c.n;
        EXPECT_EQ(l.side, type == QLatin1String("home") ? 57 : 40);
    }
    const auto one = AdBannerChoice::collectionLayout(QStringLiteral("home"), 1, home, false);
    EXPECT_EQ(*one.missingArrowCentre, QPointF(122, 224));
    EXPECT_EQ(*one.titleCentre, QPointF(127, 75));
    // A tablet's result row keeps room for the text even with three applications.
    const auto tablet = AdBannerChoice::collectionLayout(QStringLiteral("result"), 3, QSizeF(768, 48), true);
    EXPECT_EQ(tablet.buttonCentres.first(), QPointF(384 - 100 - 55, 24));
    EXPECT_TRUE(tablet.resultText);
}
