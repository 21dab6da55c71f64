// The year counter's digits and count on the fake clock, the blurred spin, the photo button,
// and the picture of them that the README shows.
#include "AnimatedImageView.h"
#include "BundleImage.h"
#include "ImageView.h"
#include "PhotoButton.h"
#include "ScreensTestSupport.h"
#include "YearsCounterView.h"

#include <QPainter>
#include <memory>

using namespace velm;
using namespace velm::test;

namespace {

class YearsCounterTest : public ScreensTest {};

constexpr double kStep = 0.5;  // one digit step
constexpr int kCell = 22;      // a digit cell's height in points

QList<int> digitsOf(const YearsCounterView &c)
{
    QList<int> out;
    for (int i = 0; i < 4; ++i)
        out << c.digit(i)->currentNumber();
    return out;
}

// The copy of the strip that holds the shown digit has its top n cells above the window.
int leadingTop(const YearsNumberView &d)
{
    return d.numbers2() ? d.firstImageView()->y() : d.numbers()->y();
}

QImage pixels(const QPixmap &p)
{
    return p.toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST_F(YearsCounterTest, GoToYearPadsToFourDigitsAndIgnoresYearsWithoutFourDigits)
{
    struct Row {
        int year;
        QList<int> shown;  // after the step, starting from 2024
        int currentYear;
    };
    const Row rows[] = {
        {7, {0, 0, 0, 7}, 7},
        {2024, {2, 0, 2, 4}, 2024},
        {0, {0, 0, 0, 0}, 0},
        {9999, {9, 9, 9, 9}, 9999},
        {12345, {2, 0, 2, 4}, 2024},  // five digits: unchanged
        {-5, {2, 0, 2, 4}, 2024},     // not "00-5", not 0005: unchanged
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.year);
        YearsCounterView counter;
        counter.goToYear(2024, false);
        counter.goToYear(r.year);
        advance(kStep + 0.1);
        EXPECT_EQ(digitsOf(counter), r.shown);
        EXPECT_EQ(counter.currentYear(), r.currentYear);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(leadingTop(*counter.digit(i)), -r.shown[i] * kCell) << "digit " << i;
    }
}

TEST_F(YearsCounterTest, ADigitOutsideZeroToNineIsIgnored)
{
    YearsNumberView d;
    d.goToNumber(4, false);
    for (int n : {10, -1, 100}) {
        d.goToNumber(n, true);
        EXPECT_EQ(d.currentNumber(), 4);
        EXPECT_EQ(d.numbers()->y(), -4 * kCell);
        EXPECT_EQ(d.numbers2(), nullptr);
    }
}

TEST_F(YearsCounterTest, NineToZeroScrollsOnUpThroughTheSecondStrip)
{
    YearsNumberView d;
    ASSERT_EQ(d.size(), QSize(17, 22));
    const int strip = d.numbers()->height();
    ASSERT_EQ(strip, 10 * kCell);
    d.goToNumber(9, false);
    EXPECT_EQ(d.numbers()->y(), -9 * kCell);

    d.goToNumber(0, true);
    ASSERT_NE(d.numbers2(), nullptr);
    EXPECT_EQ(d.firstImageView(), d.numbers2());
    EXPECT_EQ(d.secondImageView(), d.numbers());
    // The new copy starts right below the old one: its 0 just under the window.
    EXPECT_EQ(d.numbers2()->y(), -9 * kCell + strip);
    advance(kStep / 2);
    // Half-way (ease in and out is at half at half time): both moved up by half a cell.
    EXPECT_NEAR(d.numbers2()->y(), kCell / 2.0, 1.0);
    EXPECT_EQ(d.numbers()->y(), d.numbers2()->y() - strip);
    advance(kStep / 2 + 0.05);
    EXPECT_EQ(d.numbers2()->y(), 0);
    EXPECT_EQ(d.numbers()->y(), -strip);

    // Up to 5 on the new copy, then down to 2: the roles swap and the first copy leads again.
    d.goToNumber(5, false);
    EXPECT_EQ(d.numbers2()->y(), -5 * kCell);
    EXPECT_EQ(d.numbers()->y(), -5 * kCell - strip);
    d.goToNumber(2, true);
    EXPECT_EQ(d.firstImageView(), d.numbers());
    EXPECT_EQ(d.numbers()->y(), -5 * kCell + strip);
    advance(kStep + 0.05);
    EXPECT_EQ(d.numbers()->y(), -2 * kCell);
    EXPECT_EQ(d.numbers2()->y(), -2 * kCell - strip);
}

TEST_F(YearsCounterTest, CountsUpOneYearPerStepAndStopsAtTheTarget)
{
    YearsCounterView counter;
    counter.startYearCountUpFrom(2020, 2023);
    EXPECT_EQ(counter.stopYear(), 2023);
    EXPECT_TRUE(counter.isCountUp());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(counter.digit(i)->isCountUp());
    EXPECT_EQ(counter.shownYear(), 0) << "the first step waits for the next turn";
    advance(0);
    QList<int> shown{counter.shownYear()};
    for (int i = 0; i < 6; ++i) {
        advance(kStep);
        if (shown.last() != counter.shownYear())
            shown << counter.shownYear();
    }
    // Digits that do not move (the 2, 0, 2) end their step too, so each step counts.
    EXPECT_EQ(shown, (QList<int>{2020, 2021, 2022, 2023}));
    EXPECT_EQ(counter.shownYear(), 2023);
}

TEST_F(YearsCounterTest, CountUpEdges)
{
    struct Row {
        const char *what;
        int from, to;
        int last;
        int stopYear;
    };
    const Row rows[] = {
        {"target not above the start: only the start", 1990, 1990, 1990, 1990},
        {"target below the start", 1990, 1980, 1990, 1980},
        {"target below 1: never steps", 5, 0, 5, 0},
        {"target above 9999 is held to 9999", 9997, 12000, 9999, 9999},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        YearsCounterView counter;
        counter.startYearCountUpFrom(r.from, r.to);
        EXPECT_EQ(counter.stopYear(), r.stopYear);
        advance(0);
        advance(10 * kStep);
        EXPECT_EQ(counter.shownYear(), r.last);
        EXPECT_EQ(scheduler->pendingCount(), 0u) << "nothing left running";
    }
}

TEST_F(YearsCounterTest, AStepCutShortIsNotCounted)
{
    // Steps end on the first animation frame at or after 0.5 s; a little margin keeps each
    // check clear of that frame.
    constexpr double kMargin = 0.05;
    YearsCounterView counter;
    counter.startYearCountUpFrom(2020, 2030);
    advance(0);
    advance(kStep + kMargin);  // 2020 shown, 2021 under way
    ASSERT_EQ(counter.shownYear(), 2021);
    advance(kStep / 2);
    // A new target half-way: the four steps cut short report nothing; only the new step's ends
    // count, so the next year is 2022, not 2023.
    counter.goToYear(2021);
    EXPECT_EQ(counter.numDigitsSet(), 0);
    advance(kStep + kMargin);
    EXPECT_EQ(counter.shownYear(), 2022);
    advance(kStep);
    EXPECT_EQ(counter.shownYear(), 2023);

    // Stopped: the step under way ends, nothing follows.
    counter.stopCountUp();
    advance(3 * kStep);
    EXPECT_EQ(counter.shownYear(), 2023);
}

TEST_F(YearsCounterTest, TheDeferredFirstStepOfACounterThatHasGoneDoesNothing)
{
    auto counter = std::make_unique<YearsCounterView>();
    counter->startYearCountUpFrom(2000, 2010);
    counter.reset();
    advance(0);
    advance(5 * kStep);
    EXPECT_EQ(scheduler->pendingCount(), 0u);

    // And one that goes in the middle of a step.
    counter = std::make_unique<YearsCounterView>();
    counter->startYearCountUpFrom(2000, 2010);
    advance(0);
    advance(kStep / 2);
    counter.reset();
    advance(5 * kStep);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST_F(YearsCounterTest, TheLastTwoDigitsSpinBlurredOutOfPhase)
{
    YearsCounterView counter;
    counter.goToYear(1984, false);
    counter.startFakeCountUp();
    QList<QImage> blurred;
    for (int i = 0; i < 9; ++i) {
        const QPixmap p = ui::BundleImage::pixmap(QStringLiteral("years-number-blurred-%1.png").arg(i));
        ASSERT_FALSE(p.isNull()) << i;
        blurred << pixels(p);
    }
    YearsNumberView *d2 = counter.digit(2), *d3 = counter.digit(3);
    ASSERT_NE(d2->fakeNumber(), nullptr);
    ASSERT_NE(d3->fakeNumber(), nullptr);
    EXPECT_TRUE(d2->numbers()->isHidden());
    EXPECT_FALSE(counter.digit(1)->numbers()->isHidden());
    EXPECT_EQ(counter.digit(1)->fakeNumber(), nullptr);
    // Under the shadow, over the strip.
    const QObjectList &kids = d3->children();
    EXPECT_LT(kids.indexOf(d3->fakeNumber()), kids.indexOf(d3->shadow()));

    // One image every 1/30 s (the platform's pace): digit 2 from 0, digit 3 from 4, wrapping.
    const int expected2[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1};
    const int expected3[] = {4, 5, 6, 7, 8, 0, 1, 2, 3, 4, 5};
    for (int f = 0; f < 11; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(pixels(d2->fakeNumber()->image()), blurred[expected2[f]]);
        EXPECT_EQ(pixels(d3->fakeNumber()->image()), blurred[expected3[f]]);
        advance(1.0 / 30.0);
    }
    // Converting again replaces the spinning view rather than stacking another.
    d3->convertToFakeVersion(1);
    int fakes = 0;
    for (QObject *o : d3->children())
        fakes += qobject_cast<ui::AnimatedImageView *>(o) != nullptr;
    EXPECT_EQ(fakes, 1);

    counter.stopFakeCountUp();
    EXPECT_EQ(d2->fakeNumber(), nullptr);
    EXPECT_EQ(d3->fakeNumber(), nullptr);
    EXPECT_FALSE(d2->numbers()->isHidden());
    EXPECT_FALSE(d3->numbers()->isHidden());
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    EXPECT_EQ(counter.shownYear(), 1984);
}

TEST_F(YearsCounterTest, PhotoButtonShowsItsPhotoAndIsNotDimmedWhenDisabled)
{
    PhotoButton button;
    button.resize(60, 40);
    button.setType(QStringLiteral("left"));
    EXPECT_EQ(button.type(), QStringLiteral("left"));
    EXPECT_FALSE(button.photo().isNull()) << "the placeholder until a photo is set";

    // A photo of another shape is stretched over the whole button.
    QImage photo(300, 100, QImage::Format_ARGB32_Premultiplied);
    photo.fill(QColor(200, 30, 40));
    QPainter(&photo).fillRect(150, 0, 150, 100, QColor(20, 40, 210));
    button.setPhoto(Image(photo));
    const QImage enabled = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(enabled.size(), QSize(60, 40));
    EXPECT_EQ(enabled.pixelColor(5, 20), QColor(200, 30, 40));
    EXPECT_EQ(enabled.pixelColor(55, 20), QColor(20, 40, 210));
    EXPECT_EQ(enabled.pixelColor(5, 2), QColor(200, 30, 40));
    EXPECT_EQ(enabled.pixelColor(55, 37), QColor(20, 40, 210));

    button.setEnabled(false);
    EXPECT_EQ(button.grab().toImage().convertToFormat(QImage::Format_ARGB32), enabled);

    button.setEnabled(true);
    button.setDown(true);
    const QColor pressed = button.grab().toImage().pixelColor(5, 20);
    EXPECT_LT(pressed.red(), 200) << "darkened while pressed";

    button.setPhoto(Image());
    EXPECT_FALSE(button.photo().isNull());
}

// The picture of the README: a counter still, one mid-step, one spinning, and two photo
// buttons, drawn at scale 2. With QUANDEL_COUNTER_SCREENSHOT set, it is also written there.
TEST_F(YearsCounterTest, Screenshot)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(74, 40, 30));
    panel.setPalette(pal);
    panel.resize(220, 118);

    auto *still = new YearsCounterView(&panel);
    still->move(16, 16);
    still->goToYear(2024, false);
    auto *moving = new YearsCounterView(&panel);
    moving->move(16, 48);
    moving->goToYear(1999, false);
    moving->goToYear(2000);
    auto *spinning = new YearsCounterView(&panel);
    spinning->move(16, 80);
    spinning->goToYear(1950, false);
    spinning->startFakeCountUp();
    advance(0.2);

    auto *empty = new PhotoButton(&panel);
    empty->setGeometry(118, 14, 42, 42);
    auto *withPhoto = new PhotoButton(&panel);
    withPhoto->setGeometry(166, 14, 42, 42);
    QString error;
    const Image astronaut = Image::load(dataPath("astronaut.png"), &error);
    ASSERT_FALSE(astronaut.isNull()) << qPrintable(error);
    withPhoto->setPhoto(astronaut);

    QImage shot(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::black);
    panel.render(&shot);

    // The still counter: ivory cells with dark ink in their middles, the panel between them.
    const QImage img = shot.convertToFormat(QImage::Format_ARGB32);
    for (int x : {16, 39, 62, 85}) {
        const auto cell = regionMean(img, QRect(2 * x + 4, 2 * 16 + 10, 26, 24));
        EXPECT_GT(cell.r, 120) << "cell at " << x;
        const auto gap = regionMean(img, QRect(2 * (x + 17) + 2, 2 * 16 + 10, 6, 24));
        if (x < 85) {
            EXPECT_NEAR(gap.r, 74, 6) << "gap after " << x;
        }
    }
    // The photo button shows the photo (not the placeholder): it differs from the empty one.
    const auto a = regionMean(img, QRect(2 * 118, 2 * 14, 84, 84));
    const auto b = regionMean(img, QRect(2 * 166, 2 * 14, 84, 84));
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 20);

    const QByteArray out = qgetenv("QUANDEL_COUNTER_SCREENSHOT");
    if (!out.isEmpty()) {
        QImage save = shot;
        save.setDevicePixelRatio(1);
        EXPECT_TRUE(save.save(QString::fromLocal8Bit(out)));
    }
}
