// The ageing effect's artwork as the bundle holds it: the wrinkle images' halves have the
// lightness the effect assumes when it recolours them, their margins are pure white (they are
// multiplied, so no rectangle may show), and the cloud is a grey image without alpha.
#include "NamedImages.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Average of (max + min) / 2 of the un-premultiplied colour over the pixels of alpha above 0
// in columns x0 .. x1 - 1.
double lightness(const QImage &img, int x0, int x1)
{
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    long n = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb c = argb.pixel(x, y);
            if (qAlpha(c) == 0)
                continue;
            sum += (std::max({qRed(c), qGreen(c), qBlue(c)}) + std::min({qRed(c), qGreen(c), qBlue(c)})) / 2;
            ++n;
        }
    return n ? sum / double(n) : 0;
}

} // namespace

TEST(WrinkleArtwork, HalvesHaveTheLightnessTheRecolouringAssumes)
{
    const struct {
        const char *name;
        int left, right;
    } rows[] = {
        {"texture_1_dark.png", 246, 246},     {"texture_fat.png", 246, 246},
        {"texture_older.png", 246, 246},      {"left_eye_1_dark.png", 227, 227},
        {"right_eye_1_dark.png", 222, 222},   {"forehead_1_dark.png", 247, 248},
        {"brow_furrow_1_dark.png", 231, 231}, {"left_cheek_1_dark.png", 233, 233},
        {"right_cheek_1_dark.png", 230, 230}, {"mouth_1_dark.png", 248, 246},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const Image image = NamedImages::imageNamed(QLatin1String(r.name));
        ASSERT_FALSE(image.isNull());
        const QImage &b = image.bitmap();
        EXPECT_NEAR(lightness(b, 0, b.width() / 2), r.left, 2.0);
        EXPECT_NEAR(lightness(b, b.width() / 2, b.width()), r.right, 2.0);
        // Every edge pixel is white (or transparent).
        bool white = true;
        for (int x = 0; x < b.width(); ++x)
            for (int y : {0, b.height() - 1}) {
                const QRgb c = b.pixel(x, y);
                white = white && (qAlpha(c) == 0 || (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255));
            }
        for (int y = 0; y < b.height(); ++y)
            for (int x : {0, b.width() - 1}) {
                const QRgb c = b.pixel(x, y);
                white = white && (qAlpha(c) == 0 || (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255));
            }
        EXPECT_TRUE(white);
    }
}

TEST(WrinkleArtwork, CloudIsGreyWithoutAlpha)
{
    const Image cloud = NamedImages::imageNamed(QStringLiteral("cloud.png"));
    ASSERT_FALSE(cloud.isNull());
    const QImage &b = cloud.bitmap();
    bool grey = true, opaque = true;
    for (int y = 0; y < b.height(); y += 3)
        for (int x = 0; x < b.width(); x += 3) {
            const QRgb c = b.pixel(x, y);
            grey = grey && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
            opaque = opaque && qAlpha(c) == 255;
        }
    EXPECT_TRUE(grey);
    EXPECT_TRUE(opaque);
}
