// The corner button: the triangle test, touches, the colours it picks from the list, and the
// slide-in that every enabled check replays.
#include "MoreAppsButton.h"
#include "MoreAppsPannel.h"
#include "PromotionTestSupport.h"

#include <QDesktopServices>

using namespace velm;
using namespace velm::test;

namespace {

TEST(PointInTriangle, StrictlyInside)
{
    struct Case {
        double px, py;
        bool inside;
    };
    // The button's triangle (w, 0), (w, h), (0, h) with w = h = 80.
    const Case cases[] = {{70, 70, true},  {79, 1.5, true},  {41, 41, true},  {1, 79.5, true},
                          {40, 40, false},  // on the diagonal
                          {10, 10, false},  {80, 40, false},  // on the right edge
                          {40, 80, false},  // on the bottom edge
                          {80, 80, false},  {0, 80, false},   {90, 90, false},  {-1, 79, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(MoreAppsButton::pointInTriangle(80, 0, 80, 80, 0, 80, c.px, c.py), c.inside) << c.px << "," << c.py;
        // The corners' order does not matter.
        EXPECT_EQ(MoreAppsButton::pointInTriangle(0, 80, 80, 80, 80, 0, c.px, c.py), c.inside) << c.px << "," << c.py;
    }
}

class MoreAppsButtonTest : public PromotionTest {
protected:
    void SetUp() override
    {
        PromotionTest::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(320, 480);
        button = new MoreAppsButton(host.get());
        button->move(240, 400);
        host->show();
    }
    void writeList(const QByteArray &doc)
    {
        QFile f(MoreAppsChecker::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(doc);
    }
    // A check within the day (the cache is parsed), waiting for the queued answer.
    void checkList()
    {
        Settings::setValue(QStringLiteral("lastAppListUpload"), clock->now());
        button->check();
        EXPECT_FALSE(button->isVisible());
        waitUntil([&] { return button->isVisible(); }, 2.0);
    }
    // The background image's colour at a point in points.
    QColor pixel(double x, double y) const
    {
        return QColor::fromRgba(button->backgroundImage().pixel(int(x * 2), int(y * 2)));
    }
    std::unique_ptr<QWidget> host;
    MoreAppsButton *button = nullptr;
};

const QByteArray kEnabled = "{\"enabled\":true,\"apps\":[{\"name\":\"A\",\"urlScheme\":\"otherapp\",\"itunesLink\":\"https://s.example/a\"}]}";

TEST_F(MoreAppsButtonTest, ShowsAndSlidesInForAnEnabledListEveryTime)
{
    EXPECT_FALSE(button->isVisible());
    writeList(kEnabled);
    for (int round = 0; round < 2; ++round) {
        checkList();
        ASSERT_TRUE(button->isVisible()) << round;
        EXPECT_EQ(button->slideOffset(), QPointF(80, 80)) << round;
        scheduler->advance(0.5);
        // Ease-out: past the linear halfway point.
        EXPECT_LT(button->slideOffset().x(), 40.0) << round;
        EXPECT_GT(button->slideOffset().x(), 0.0) << round;
        scheduler->advance(0.6);
        EXPECT_EQ(button->slideOffset(), QPointF(0, 0)) << round;
    }
    EXPECT_EQ(button->findChildren<QWidget *>().size(), 0);
}

TEST_F(MoreAppsButtonTest, StaysHiddenWithoutAnEnabledList)
{
    struct Case {
        const char *what;
        QByteArray doc;  // empty: no cache file
    };
    const Case cases[] = {{"no list", {}}, {"not JSON", "<html>"}, {"disabled", "{\"enabled\":false,\"apps\":[]}"}};
    for (const Case &c : cases) {
        QFile::remove(MoreAppsChecker::getJsonUrl());
        if (!c.doc.isEmpty())
            writeList(c.doc);
        checkList();
        EXPECT_FALSE(button->isVisible()) << c.what;
    }
}

TEST_F(MoreAppsButtonTest, TouchesOpenThePanelOnlyInsideTheTriangle)
{
    writeList(kEnabled);
    checkList();
    ASSERT_TRUE(button->isVisible());

    // The upper-left half takes the touch and does nothing.
    press(button, QPointF(10, 10));
    EXPECT_FALSE(button->isDarkened());
    release(button, QPointF(10, 10));
    EXPECT_EQ(button->pannel(), nullptr);

    // Inside, then released outside: darkened, then nothing opens.
    press(button, QPointF(70, 70));
    EXPECT_TRUE(button->isDarkened());
    release(button, QPointF(20, 20));
    EXPECT_FALSE(button->isDarkened());
    EXPECT_EQ(button->pannel(), nullptr);

    // Inside, released inside: the panel opens over the button's parent.
    press(button, QPointF(70, 70));
    release(button, QPointF(72, 60));
    ASSERT_NE(button->pannel(), nullptr);
    EXPECT_EQ(button->pannel()->parentWidget(), host.get());
    EXPECT_TRUE(button->pannel()->isVisible());
    // A second opening replaces the first panel.
    QPointer<MoreAppsPannel> first = button->pannel();
    button->openPannel();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(host->findChildren<MoreAppsPannel *>().size(), 1);
}

TEST_F(MoreAppsButtonTest, ColoursFollowTheList)
{
    const QColor fixedStart(35, 26, 17), fixedEnd(73, 63, 52);
    struct Case {
        const char *what;
        QByteArray doc;
        QColor start, end;
    };
    const Case cases[] = {
        {"no new application", "{\"enabled\":true,\"newColorStart\":[255,0,0],\"newColorEnd\":[0,0,255],\"apps\":[{\"urlScheme\":\"otherapp\"}]}",
         fixedStart, fixedEnd},
        {"new application installed",
         "{\"enabled\":true,\"newColorStart\":[255,0,0],\"newColorEnd\":[0,0,255],\"apps\":[{\"urlScheme\":\"fixtureinstalled\",\"new\":true}]}",
         fixedStart, fixedEnd},
        {"new application missing",
         "{\"enabled\":true,\"newColorStart\":[255,0,0],\"newColorEnd\":[0,0,255],\"newShadowOpacity\":0,\"apps\":[{\"urlScheme\":\"otherapp\",\"new\":true}]}",
         QColor(255, 0, 0), QColor(0, 0, 255)},
        {"new colours partly missing",
         "{\"enabled\":true,\"newColorEnd\":[0,0,255],\"apps\":[{\"urlScheme\":\"otherapp\",\"new\":true}]}", fixedStart,
         QColor(0, 0, 255)},
    };
    for (const Case &c : cases) {
        writeList(c.doc);
        checkList();
        ASSERT_FALSE(button->backgroundImage().isNull()) << c.what;
        // The gradient runs from (40, 40) to (80, 80); at (x, y) its position is
        // (x + y - 80) / 80, read away from the title and the shade near the fold.
        for (const QPointF p : {QPointF(78, 78), QPointF(77, 60)}) {
            const double t = std::clamp((p.x() + p.y() - 80.0) / 80.0, 0.0, 1.0);
            const QColor got = pixel(p.x(), p.y());
            EXPECT_NEAR(got.red(), c.start.red() + t * (c.end.red() - c.start.red()), 8) << c.what << " at " << p.x() << "," << p.y();
            EXPECT_NEAR(got.green(), c.start.green() + t * (c.end.green() - c.start.green()), 8) << c.what;
            EXPECT_NEAR(got.blue(), c.start.blue() + t * (c.end.blue() - c.start.blue()), 8) << c.what;
        }
        // Above the triangle the image is empty but for the soft shade.
        EXPECT_LT(pixel(20, 20).alpha(), 10) << c.what;
    }
}

TEST_F(MoreAppsButtonTest, TheMaskRoundsOnlyTheLowerRightCorner)
{
    const QImage mask = MoreAppsButton::getMask(QSizeF(80, 80), 2.0);
    ASSERT_EQ(mask.size(), QSize(160, 160));
    EXPECT_EQ(qAlpha(mask.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(159, 0)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(0, 159)), 255);
    EXPECT_EQ(qAlpha(mask.pixel(159, 159)), 0);     // outside the 6-pixel rounding
    EXPECT_EQ(qAlpha(mask.pixel(153, 153)), 255);   // inside it
}

} // namespace
