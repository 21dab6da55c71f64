// The shareable copy written to a file, the resized copy of three shapes and the rightmost
// 70-point slice.
#include "ImageUtils.h"
#include "Log.h"
#include "TemporaryFolder.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Two colours split at a fraction of the width (vertical) or of the height (horizontal).
QImage split(QSize size, bool vertical, double at, QColor first = QColor(220, 0, 0), QColor second = QColor(0, 0, 220))
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(second);
    QPainter p(&img);
    if (vertical)
        p.fillRect(QRectF(0, 0, size.width() * at, size.height()), first);
    else
        p.fillRect(QRectF(0, 0, size.width(), size.height() * at), first);
    p.end();
    return img;
}

bool isRed(QColor c)
{
    return c.red() > 180 && c.blue() < 60 && c.alpha() == 255;
}
bool isBlue(QColor c)
{
    return c.blue() > 180 && c.red() < 60 && c.alpha() == 255;
}

struct LogCapture {
    QStringList lines;
    Log::Sink previous;
    LogCapture() { previous = Log::setSink([this](const QString &l) { lines.append(l); }); }
    ~LogCapture() { Log::setSink(previous); }
};

} // namespace

TEST(ImageCopies, SharableCopyOfAFileIsWrittenAsQuandelJpeg)
{
    const QString source = test::tempDir() + "/wide.png";
    ASSERT_TRUE(split({1000, 500}, true, 0.5).save(source));
    const QString path = ImageUtils::getSharableVersionOfImageAtPath(source, DeviceProfile::phone());
    ASSERT_EQ(path, TemporaryFolder::filePath("Quandel.jpg"));
    QImage written;
    ASSERT_TRUE(written.load(path, "JPG"));
    // 1000 x 500 on a phone: the longer side becomes 480.
    EXPECT_EQ(written.size(), QSize(480, 240));
    const auto left = test::regionMean(written, QRect(20, 20, 200, 200));
    const auto right = test::regionMean(written, QRect(260, 20, 200, 200));
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.b, 30);
    EXPECT_GT(right.b, 200);
    EXPECT_LT(right.r, 30);

    // A tablet allows 600; a small image keeps its size.
    ASSERT_TRUE(QImage(split({300, 200}, true, 0.5)).save(source));
    ASSERT_EQ(ImageUtils::getSharableVersionOfImageAtPath(source, DeviceProfile::tablet()), path);
    ASSERT_TRUE(written.load(path, "JPG"));
    EXPECT_EQ(written.size(), QSize(300, 200));
}

TEST(ImageCopies, SharableCopyFailuresGiveNoPathAndALogLine)
{
    LogCapture log;
    // A file that is not there, or not an image.
    EXPECT_TRUE(ImageUtils::getSharableVersionOfImageAtPath(test::tempDir() + "/missing.png").isEmpty());
    const QString junk = test::tempDir() + "/junk.png";
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_TRUE(ImageUtils::getSharableVersionOfImageAtPath(junk).isEmpty());
    EXPECT_EQ(log.lines.size(), 2);

    // A copy that cannot be written: a folder stands where the file must go.
    const QString source = test::tempDir() + "/ok.png";
    ASSERT_TRUE(split({100, 100}, true, 0.5).save(source));
    const QString target = TemporaryFolder::filePath("Quandel.jpg");
    QFile::remove(target);
    ASSERT_TRUE(QDir().mkdir(target));
    EXPECT_TRUE(ImageUtils::getSharableVersionOfImageAtPath(source).isEmpty());
    EXPECT_EQ(log.lines.size(), 3);
    EXPECT_TRUE(log.lines.last().contains("cannot write"));
    QDir().rmdir(target);
}

TEST(ImageCopies, ResizedCopyOfEachShape)
{
    // Expected canvases and colour boundaries, from the drawing rules:
    //  wider 200 x 100, w 50, h 80: canvas 80 x 50, drawn 100 x 50 at x = -10; the middle
    //    of the image (x 50 drawn) lands at x 40.
    //  taller 100 x 200, w 50, h 80: canvas 50 x 80, drawn 50 x 100 at y = -10; the middle
    //    lands at y 40.
    //  square 100 x 100, w 60, h 30: stretched; the middle lands at x 30.
    struct Row {
        const char *what;
        QImage image;
        qint32 w, h;
        QSize canvas;
        bool vertical;
        int boundary;
    };
    const Row rows[] = {
        {"wider", split({200, 100}, true, 0.5), 50, 80, {80, 50}, true, 40},
        {"taller", split({100, 200}, false, 0.5), 50, 80, {50, 80}, false, 40},
        {"square", split({100, 100}, true, 0.5), 60, 30, {60, 30}, true, 30},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const Image out = ImageUtils::createResizedImageOf(Image(r.image), r.w, r.h);
        ASSERT_EQ(out.bitmapSize(), r.canvas);
        const QImage &b = out.bitmap();
        const int mid = r.vertical ? r.canvas.height() / 2 : r.canvas.width() / 2;
        auto px = [&](int along) { return r.vertical ? b.pixelColor(along, mid) : b.pixelColor(mid, along); };
        EXPECT_TRUE(isRed(px(r.boundary - 2)));
        EXPECT_TRUE(isBlue(px(r.boundary + 2)));
        // Covered to the edges: nothing transparent.
        EXPECT_TRUE(isRed(px(0)));
        EXPECT_TRUE(isBlue(px((r.vertical ? r.canvas.width() : r.canvas.height()) - 1)));
    }
    EXPECT_TRUE(ImageUtils::createResizedImageOf(Image(), 10, 10).isNull());
    EXPECT_TRUE(ImageUtils::createResizedImageOf(Image(split({10, 10}, true, 0.5)), 0, 10).isNull());
    EXPECT_TRUE(ImageUtils::createResizedImageOf(Image(split({10, 10}, true, 0.5)), 10, -5).isNull());
}

TEST(ImageCopies, SliceIsTheRightmostSeventyPoints)
{
    // 200 x 100 pixels at scale 2 is 100 x 50 points: canvas 70 x 50, the image drawn at
    // x = -30 at its point size; a colour change at pixel 160 (point 80) lands at x 50.
    const Image wide(split({200, 100}, true, 0.8), Orientation::Up, 2.0);
    const Image slice = ImageUtils::createSliceFromeImage(wide);
    ASSERT_EQ(slice.bitmapSize(), QSize(70, 50));
    EXPECT_TRUE(isRed(slice.bitmap().pixelColor(48, 25)));
    EXPECT_TRUE(isBlue(slice.bitmap().pixelColor(52, 25)));
    EXPECT_TRUE(isRed(slice.bitmap().pixelColor(0, 25)));
    EXPECT_TRUE(isBlue(slice.bitmap().pixelColor(69, 25)));

    // Narrower than 70 points (40 x 60 at scale 1): drawn at x = 30, the left part empty.
    const Image narrow(split({40, 60}, true, 0.5));
    const Image s2 = ImageUtils::createSliceFromeImage(narrow);
    ASSERT_EQ(s2.bitmapSize(), QSize(70, 60));
    EXPECT_EQ(s2.bitmap().pixelColor(10, 30).alpha(), 0);
    EXPECT_EQ(s2.bitmap().pixelColor(29, 30).alpha(), 0);
    EXPECT_TRUE(isRed(s2.bitmap().pixelColor(31, 30)));
    EXPECT_TRUE(isBlue(s2.bitmap().pixelColor(69, 30)));
    EXPECT_TRUE(ImageUtils::createSliceFromeImage(Image()).isNull());
}
