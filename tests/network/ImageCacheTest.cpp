// The image download cache against a real server: memory and disk copies named by a hash of
// the address, one download for concurrent requests, weak targets, and refused bodies.
#include "HttpClient.h"
#include "ImageCache.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velm;

namespace {

// Fills a w×h ARGB32 image with one colour and encodes it as PNG in memory; these bytes serve as
// both the server's bodies and the fetcher's bodies below.
QByteArray png(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Gives an empty array when the file cannot be opened, so a missing data file turns into an empty
// body rather than a test error.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ImageCache::shared() is one object for the whole process, so each test points it at the images
// folder under the test temp directory and drops its memory copies first. Otherwise a picture
// loaded by an earlier test could answer without any request and upset the request counts.
class ImageCacheFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageCache::shared().setRoot(test::tempDir() + QStringLiteral("/images"));
        ImageCache::shared().clearMemory();
        server.route(QStringLiteral("/icons/red.png"), 200, png(4, 3, Qt::red), "image/png");
    }
    // Addresses are built on the server's base address, so every cache key in these tests is an
    // http address on 127.0.0.1.
    QUrl at(const QString &path) const { return QUrl(server.baseAddress() + path); }
    test::TestHttpServer server;
};

TEST_F(ImageCacheFixture, DownloadsOnceThenServesFromMemoryAndDisk)
{
    const QUrl url = at(QStringLiteral("/icons/red.png"));
    QObject target;
    QImage got;
    ImageCache::shared().load(url, &target, [&](const QImage &img) { got = img; });
    ASSERT_TRUE(test::waitUntil([&] { return !got.isNull(); }));
    EXPECT_EQ(got.size(), QSize(4, 3));
    // The 4×3 picture was filled with red, so any inner pixel such as (1, 1) must come back red
    // after the PNG round trip.
    EXPECT_EQ(QColor(got.pixel(1, 1)), QColor(Qt::red));

    // The disk file is named by the hash of the address, inside the root.
    const QString path = ImageCache::shared().filePath(url);
    // The file lies directly in the root, with no subfolder named after the host or path.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(ImageCache::shared().root()).absolutePath());
    EXPECT_FALSE(QFileInfo(path).fileName().contains(QStringLiteral("red")));
    EXPECT_TRUE(QFileInfo::exists(path));

    // From memory at once, then from disk after the memory is dropped; no second request.
    QImage again;
    ImageCache::shared().load(url, &target, [&](const QImage &img) { again = img; });
    // This is checked with no wait, so a picture held in memory must reach the callback inside
    // load itself.
    EXPECT_FALSE(again.isNull());
    ImageCache::shared().clearMemory();
    // With the memory copy gone, a non-null answer here can only come from the disk file written
    // by the first load.
    EXPECT_FALSE(ImageCache::shared().cached(url).isNull());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ImageCacheFixture, ConcurrentRequestsShareOneDownloadAndDeadTargetsGetNothing)
{
    const QUrl url = at(QStringLiteral("/icons/red.png"));
    int alive = 0, dead = 0;
    QObject keep;
    auto gone = std::make_unique<QObject>();
    // The target deleted before the download ends must not be called back. The live target and the
    // prefetch join the same download, which is why only one request reaches the server.
    ImageCache::shared().load(url, gone.get(), [&](const QImage &) { ++dead; });
    ImageCache::shared().load(url, &keep, [&](const QImage &img) { alive += img.isNull() ? 0 : 1; });
    ImageCache::shared().prefetch(url);
    gone.reset();
    ASSERT_TRUE(test::waitUntil([&] { return alive == 1; }));
    EXPECT_EQ(dead, 0);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/icons/red.png")).size(), 1);
}

TEST_F(ImageCacheFixture, RefusedAddressesAndBodiesGiveANullImageAndNoFile)
{
    server.route(QStringLiteral("/html.png"), 200, "<html>captive portal</html>", "text/html");
    // A PNG from the test data whose dimensions are 20000 by 20000, going by its file name.
    server.route(QStringLiteral("/bomb.png"), 200, fileBytes(test::dataPath(QStringLiteral("20000x20000-bomb.png"))), "image/png");
    server.route(QStringLiteral("/missing.png"), 404, "no", "text/plain");
    // 5 MiB of 'x' is not a picture at all, and it is sent as image/png.
    server.route(QStringLiteral("/huge.png"), 200, QByteArray(5 << 20, 'x'), "image/png");
    const QUrl urls[] = {at(QStringLiteral("/html.png")), at(QStringLiteral("/bomb.png")), at(QStringLiteral("/missing.png")),
                         at(QStringLiteral("/huge.png")), QUrl(QStringLiteral("file:///etc/passwd")),
                         QUrl(QStringLiteral("ftp://127.0.0.1/x.png"))};
    for (const QUrl &url : urls) {
        QObject target;
        bool answered = false;
        QImage got;
        ImageCache::shared().load(url, &target, [&](const QImage &img) {
            answered = true;
            got = img;
        });
        ASSERT_TRUE(test::waitUntil([&] { return answered; })) << url.toString().toStdString();
        EXPECT_TRUE(got.isNull()) << url.toString().toStdString();
        EXPECT_FALSE(QFileInfo::exists(ImageCache::shared().filePath(url))) << url.toString().toStdString();
    }
    // Only the four http addresses reach the server; the file and ftp addresses are refused before
    // anything is sent.
    EXPECT_EQ(server.requests().size(), 4);
}

} // namespace

namespace {

// A fetcher brings the bytes its own way; the cache keys them by the address it was given.
// Concurrent loads share one fetch; an empty or oversized body gives a null image and no file.
TEST_F(ImageCacheFixture, AFetcherBringsTheBytesUnderTheAddressKey)
{
    const QUrl url = at(QStringLiteral("/cover/1/picture"));  // never asked of the server
    int fetches = 0;
    QByteArray body = png(5, 5, Qt::blue);
    // The fetcher captures body by reference, so each call delivers whatever body holds at that
    // moment. The queued invocation runs done later on the owner's event loop, not inside load,
    // which lets the second load join the first fetch while it is still open.
    const ImageCache::Fetcher fetch = [&](QObject *owner, std::function<void(const QByteArray &)> done) {
        ++fetches;
        QMetaObject::invokeMethod(owner, [done = std::move(done), body] { done(body); }, Qt::QueuedConnection);
    };
    QObject target;
    int answers = 0;
    QImage got;
    for (int i = 0; i < 2; ++i) {
        ImageCache::shared().load(url, &target, [&](const QImage &img) {
            ++answers;
            got = img;
        }, fetch);
    }
    ASSERT_TRUE(test::waitUntil([&] { return answers == 2; }));
    // Two loads of the same address share one fetch, yet both callbacks run.
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(QColor(got.pixel(2, 2)), QColor(Qt::blue));
    EXPECT_TRUE(QFileInfo::exists(ImageCache::shared().filePath(url)));
    ImageCache::shared().clearMemory();
    EXPECT_FALSE(ImageCache::shared().cached(url).isNull());
    EXPECT_TRUE(server.requests().isEmpty());

    // An empty body and one a byte over the image cap. Each gets its own address, /cover/0/picture
    // and /cover/<cap+1>/picture, so neither meets the picture already cached under the first
    // address.
    for (const QByteArray &bad : {QByteArray(), QByteArray(HttpClient::kImageBodyCap + 1, 'x')}) {
        body = bad;
        const QUrl other = at(QStringLiteral("/cover/%1/picture").arg(bad.size()));
        bool answered = false;
        ImageCache::shared().load(other, &target, [&](const QImage &img) {
            answered = true;
            got = img;
        }, fetch);
        ASSERT_TRUE(test::waitUntil([&] { return answered; }));
        EXPECT_TRUE(got.isNull());
        EXPECT_FALSE(QFileInfo::exists(ImageCache::shared().filePath(other)));
    }
}

// Many icons at once: never more than four downloads run together, all are answered; a
// failed address is not asked again in the session; a trickling image ends at its deadline.
TEST_F(ImageCacheFixture, FourDownloadsAtATimeAndFailuresAreRememberedForTheSession)
{
    // The 60 ms delay keeps /many/ downloads running side by side long enough for the server to
    // see how many overlap; every other path answers 404.
    server.handleAny([](const test::LoggedRequest &r) {
        test::TestAnswer a;
        if (r.path.startsWith(QStringLiteral("/many/"))) {
            a.body = png(2, 2, Qt::blue);
            a.contentType = "image/png";
            a.delayMs = 60;
        } else {
            a.status = 404;
            a.body = "not found";
            a.contentType = "text/plain";
        }
        return a;
    });
    QObject target;
    int answered = 0, images = 0;
    for (int i = 0; i < 20; ++i) {
        ImageCache::shared().load(at(QStringLiteral("/many/%1.png").arg(i)), &target, [&](const QImage &img) {
            ++answered;
            images += img.isNull() ? 0 : 1;
        });
    }
    // Checked right after all twenty loads are queued, so the limit must already hold when the
    // requests are handed out, not only later.
    EXPECT_LE(ImageCache::shared().activeDownloads(), ImageCache::kMaxConcurrentDownloads);
    ASSERT_TRUE(test::waitUntil([&] { return answered == 20; }, 20));
    EXPECT_EQ(images, 20);
    EXPECT_EQ(server.requests().size(), 20);
    EXPECT_LE(server.maxConcurrent(), 4);
    // At least two at once shows the downloads really ran in parallel, not one after another.
    EXPECT_GE(server.maxConcurrent(), 2);
    EXPECT_EQ(ImageCache::shared().activeDownloads(), 0);

    // A 404 is asked once; the next loads answer null without a request.
    const QUrl missing = at(QStringLiteral("/gone.png"));
    // The first round asks the server; rounds two and three must answer null from the cache's
    // memory of the failure.
    for (int round = 0; round < 3; ++round) {
        std::optional<QImage> got;
        ImageCache::shared().load(missing, &target, [&](const QImage &img) { got = img; });
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(got->isNull());
    }
    EXPECT_EQ(server.requestsTo(QStringLiteral("/gone.png")).size(), 1);
    EXPECT_TRUE(ImageCache::shared().hasFailed(missing));
    ImageCache::shared().prefetch(missing);
    // The predicate never holds, so this only runs the event loop for 0.2 s, long enough for a
    // request from the prefetch to arrive.
    test::waitUntil([] { return false; }, 0.2);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/gone.png")).size(), 1);
}

TEST_F(ImageCacheFixture, ATricklingImageFailsAtItsDeadline)
{
    server.handle(QStringLiteral("/slow.png"), [](const test::LoggedRequest &) {
        test::TestAnswer a;
        // The body drips one byte every 100 ms. The PNG signature and header chunks alone take
        // seconds, far past the 600 ms deadline.
        a.body = png(40, 40, Qt::green);
        a.contentType = "image/png";
        a.dripMs = 100;
        return a;
    });
    const int saved = ImageCache::shared().deadlineMs();
    ImageCache::shared().setDeadlineMs(600);
    QObject target;
    std::optional<QImage> got;
    ImageCache::shared().load(at(QStringLiteral("/slow.png")), &target, [&](const QImage &img) { got = img; });
    // The saved deadline is restored before the download can finish, so the test passes only if
    // load takes its deadline when it starts the download.
    ImageCache::shared().setDeadlineMs(saved);
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, 15));
    EXPECT_TRUE(got->isNull());
    // The default deadline is two minutes, the same figure the HTTP client's default is checked
    // against.
    EXPECT_EQ(ImageCache::kDefaultDeadlineMs, 120'000);
}

} // namespace
