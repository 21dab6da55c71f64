/*
 * Checks that images looked up by name come from a cache. The first lookup decodes the file, and
 * later lookups hand back the same pixels even after the file has changed. A failed lookup logs
 * one line and is not remembered. Lookups from several threads at once all end with one shared
 * bitmap. The fixture supplies the bundle folder, the log and the file writer.
 */
#include "NamedImages.h"

#include "Bundle.h"
#include "Log.h"
#include "TempBundle.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace velm;

namespace {

class NamedImagesTest : public test::TempBundleTest {
protected:
    // Every test picture is a solid 3 x 2 image, so a single pixel shows which colour was decoded.
    void writePng(const QString &name, QColor colour) { writeSolid(name, QSize(3, 2), colour); }
};

} // namespace

TEST_F(NamedImagesTest, DecodesOnceAndSharesThePixels)
{
    writePng(QStringLiteral("spot.png"), Qt::red);
    const Image a = NamedImages::imageNamed(QStringLiteral("spot.png"));
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.bitmapSize(), QSize(3, 2));
    EXPECT_EQ(a.bitmap().pixel(0, 0), qRgb(255, 0, 0));

    // Overwriting the file does not change what the cache hands out.
    writePng(QStringLiteral("spot.png"), Qt::blue);
    const Image b = NamedImages::imageNamed(QStringLiteral("spot.png"));
    // Equal cache keys mean both images share the same underlying bitmap data, so the second
    // lookup did not decode the rewritten blue file.
    EXPECT_EQ(b.bitmap().cacheKey(), a.bitmap().cacheKey());
    EXPECT_TRUE(m_log.empty());
}

TEST_F(NamedImagesTest, MissingOrUnreadableGivesNullAndALogLine)
{
    EXPECT_TRUE(NamedImages::imageNamed(QStringLiteral("nothing.png")).isNull());
    // A name that climbs out of the bundle folder is refused like a missing file.
    EXPECT_TRUE(NamedImages::imageNamed(QStringLiteral("../etc/passwd")).isNull());
    // A zero-byte file exists but cannot be decoded, which is the unreadable case.
    QFile empty(m_dir + QStringLiteral("/empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_TRUE(NamedImages::imageNamed(QStringLiteral("empty.png")).isNull());
    // One log line for each of the three failed lookups above, and none for the successful ones.
    EXPECT_EQ(m_log.size(), 3u);

    // Failures are not remembered: a file written later is found.
    writePng(QStringLiteral("nothing.png"), Qt::green);
    EXPECT_FALSE(NamedImages::imageNamed(QStringLiteral("nothing.png")).isNull());
}

TEST_F(NamedImagesTest, ServesSeveralThreadsAtOnce)
{
    writePng(QStringLiteral("shared.png"), Qt::gray);
    // Eight threads race on the first lookup of a name that has not been decoded yet. Each records
    // the cache key it got, and every key must equal the first one.
    std::vector<qint64> keys(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
        threads.emplace_back([&keys, i] { keys[i] = NamedImages::imageNamed(QStringLiteral("shared.png")).bitmap().cacheKey(); });
    for (auto &t : threads)
        t.join();
    for (qint64 k : keys)
        EXPECT_EQ(k, keys.front());
}
