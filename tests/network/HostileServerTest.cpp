// The HTTP client and the image cache against a hostile server on 127.0.0.1 that runs on a
// thread of its own, so the interface thread can be held up while it sends: body caps that hold
// while nobody reads, and answers cut off before their end.
#include "HttpClient.h"
#include "ImageCache.h"
#include "SocialGraph.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velm;

namespace {

// Answers one request with `head` (status line, headers and perhaps the start of a body), then
// streams zero bytes until `stream` more have gone or the client stops taking them, then closes
// the connection. Counts the bytes the system accepted from it.
class RawServer {
public:
    explicit RawServer(QByteArray head, qint64 stream = 0, bool reset = false)
        : m_head(std::move(head)), m_stream(stream), m_reset(reset)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(m_listen, 4) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(m_port)); }
    qint64 sent() const { return m_sent; }
    bool done() const { return m_done; }

private:
    // Waits for fd to be ready for events; false when the server is stopping.
    bool wait(int fd, short events)
    {
        while (!m_stop) {
            pollfd p{fd, events, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return true;
        }
        return false;
    }
    bool sendAll(int fd, const char *data, qint64 size)
    {
        while (size > 0) {
            if (!wait(fd, POLLOUT))
                return false;
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            m_sent += n;
            data += n;
            size -= n;
        }
        return true;
    }
    void serve()
    {
        if (!wait(m_listen, POLLIN))
            return;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        QByteArray request;
        char buf[4096];
        while (!request.contains("\r\n\r\n") && wait(fd, POLLIN)) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, n);
        }
        if (sendAll(fd, m_head.constData(), m_head.size())) {
            const QByteArray zeros(64 << 10, '\0');
            for (qint64 left = m_stream; left > 0;) {
                const qint64 n = std::min<qint64>(left, zeros.size());
                if (!sendAll(fd, zeros.constData(), n))
                    break;
                left -= n;
            }
        }
        if (m_reset) {
            // Closed with a reset rather than an orderly end.
            const linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
        m_done = true;
    }

    QByteArray m_head;
    qint64 m_stream = 0;
    bool m_reset = false;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false};
    std::atomic<qint64> m_sent{0};
};

QByteArray okHead(std::optional<qint64> length, const QByteArray &extra = {})
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n" + extra;
    if (length)
        head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return head + "\r\n";
}

QByteArray noisePng(int side)
{
    QImage img(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

TEST(HostileServer, BodyCapsHoldWhileTheInterfaceThreadIsBusy)
{
    // The server offers 96 MiB, and the interface thread is held up for a second once the answer
    // has started. The body is counted against its cap on the network thread, so the transfer
    // stops at the cap all the same: the server has sent no more than the cap plus `bound`
    // (room for what the socket buffers of the two ends hold on loopback), and the answer is a
    // failure with an empty body. A client that went on reading while nothing checked the cap
    // would let the server send far past it within that second.
    const qint64 offered = qint64(96) << 20;
    const qint64 bound = qint64(24) << 20;
    struct Row {
        const char *what;
        qint64 cap;
        bool declared;
    };
    const Row rows[] = {
        {"json cap, no length", HttpClient::kJsonBodyCap, false},
        {"image cap, declared length", HttpClient::kImageBodyCap, true},
        {"social image cap, declared length", SocialGraph::kImageCap, true},
        {"social image cap, no length", SocialGraph::kImageCap, false},
    };
    for (const Row &r : rows) {
        RawServer server(okHead(r.declared ? std::optional<qint64>(offered) : std::nullopt), offered);
        QObject owner;
        std::optional<HttpResponse> got;
        HttpClient::shared().get(&owner, server.url(), r.cap, [&](const HttpResponse &answer) { got = answer; });
        ASSERT_TRUE(test::waitUntil([&] { return server.sent() > 0 || got.has_value(); })) << r.what;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, 30)) << r.what;
        EXPECT_LT(server.sent(), r.cap + bound) << r.what << ": the transfer went on past the cap";
        EXPECT_FALSE(got->completed()) << r.what;
        EXPECT_TRUE(got->body.isEmpty()) << r.what;
        EXPECT_TRUE(got->error.contains(QStringLiteral("larger than"))) << r.what << ": " << got->error.toStdString();
    }
}

TEST(HostileServer, AnAnswerCutOffBeforeItsEndIsAFailureAndNeverCached)
{
    // A whole, valid PNG, but sent as the first part of a longer declared body: the icon that
    // stopped at 2,514 of its 4,190 bytes.
    const QByteArray png = noisePng(24);
    ASSERT_GT(png.size(), 1000);
    struct Row {
        const char *what;
        QByteArray answer;
        bool reset;
    };
    const Row rows[] = {
        {"fewer bytes than declared, then closed", okHead(png.size() + 1676) + png, false},
        {"fewer bytes than declared, then reset", okHead(png.size() + 1676) + png, true},
    };
    ImageCache::shared().setRoot(test::tempDir() + QStringLiteral("/cut-images"));
    for (const Row &r : rows) {
        {
            RawServer server(r.answer, 0, r.reset);
            QObject owner;
            std::optional<HttpResponse> got;
            HttpClient::shared().get(&owner, server.url(), HttpClient::kImageBodyCap, [&](const HttpResponse &a) { got = a; });
            ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); })) << r.what;
            EXPECT_FALSE(got->completed()) << r.what << ": status " << got->status << ", " << got->body.size() << " bytes";
            EXPECT_FALSE(got->error.isEmpty()) << r.what;
        }
        {
            RawServer server(r.answer, 0, r.reset);
            QObject target;
            std::optional<QImage> image;
            ImageCache::shared().load(server.url(), &target, [&](const QImage &img) { image = img; });
            ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); })) << r.what;
            EXPECT_TRUE(image->isNull()) << r.what;
            EXPECT_FALSE(QFile::exists(ImageCache::shared().filePath(server.url()))) << r.what;
            ImageCache::shared().clearMemory();
            EXPECT_TRUE(ImageCache::shared().cached(server.url()).isNull()) << r.what;
        }
    }

    // The same bytes sent whole are read and kept, their end seen.
    {
        RawServer whole(okHead(png.size()) + png);
        QObject owner;
        std::optional<HttpResponse> got;
        HttpClient::shared().get(&owner, whole.url(), HttpClient::kImageBodyCap, [&](const HttpResponse &a) { got = a; });
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        EXPECT_TRUE(got->completed()) << got->error.toStdString();
        EXPECT_EQ(got->body, png);
    }
    RawServer whole(okHead(png.size()) + png);
    QObject target;
    std::optional<QImage> image;
    ImageCache::shared().load(whole.url(), &target, [&](const QImage &img) { image = img; });
    ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); }));
    EXPECT_EQ(image->size(), QSize(24, 24));
    EXPECT_TRUE(QFile::exists(ImageCache::shared().filePath(whole.url())));
}

namespace {

QByteArray chunkedHead(const char *type)
{
    return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: ") + type + "\r\nTransfer-Encoding: chunked\r\n\r\n";
}

QByteArray noiseJpeg(int side)
{
    const QImage img = QImage::fromData(noisePng(side));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 90);
    return bytes;
}

// Transfers run one after another for each cut-off answer.
constexpr int kTransfers = 100;

// The server's address made unique to transfer i (the cache remembers failed addresses).
QUrl nth(const RawServer &server, int i)
{
    QUrl url = server.url();
    url.setQuery(QStringLiteral("n=%1").arg(i));
    return url;
}

} // namespace

// An answer whose connection closes before its body ends. Qt's HTTP/1 reader reports most of
// these as broken, but now and then (a few in a hundred here, a third under load) ends the
// answer as whole when it finds the connection closed. A body short of its declared length is
// refused by its length, even by one byte; an answer sent in chunks has no length to compare,
// and the callers that keep a body check its content, so a cut picture is never shown or
// cached, and a whole one that came in a cut answer is shown as it was sent. Each row runs a
// hundred transfers in a row.
TEST(HostileServer, AnAnswerCutOffNeverPassesForWhole)
{
    const QByteArray png = noisePng(24);
    const QByteArray jpeg = noiseJpeg(48);
    ASSERT_GT(png.size(), 1000);
    ASSERT_GT(jpeg.size(), 1000);
    auto chunk = [](const QByteArray &bytes, qint64 declared) { return QByteArray::number(declared, 16) + "\r\n" + bytes; };
    struct Row {
        const char *what;
        QByteArray answer;
        bool picture;  // what arrived is a cut picture, which the cache must refuse
        bool declared = false;  // sent with a length: every transfer is refused
    };
    const Row rows[] = {
        {"one byte fewer than declared", okHead(png.size() + 1) + png, false, true},
        // The chunk promised 100 bytes more than the (whole) picture it carried: 1,841 of 1,941.
        {"a chunk cut off", chunkedHead("image/png") + chunk(png, png.size() + 100), false},
        {"a chunk cut off inside a PNG", chunkedHead("image/png") + chunk(png.left(png.size() - 100), png.size()), true},
        {"a chunk cut off inside a JPEG", chunkedHead("image/jpeg") + chunk(jpeg.left(jpeg.size() - 100), jpeg.size()), true},
        {"a chunk cut off after its first bytes", chunkedHead("image/png") + chunk(png, png.size() + 1), false},
    };
    ImageCache::shared().setRoot(test::tempDir() + QStringLiteral("/cut-chunks"));
    const QImage wholePicture = QImage::fromData(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (const Row &r : rows) {
        int reportedBroken = 0;
        for (int i = 0; i < kTransfers; ++i) {
            RawServer server(r.answer);
            QObject owner;
            std::optional<HttpResponse> got;
            HttpClient::shared().get(&owner, nth(server, i), HttpClient::kImageBodyCap, [&](const HttpResponse &a) { got = a; });
            ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); })) << r.what << ", transfer " << i;
            if (!got->completed()) {
                ++reportedBroken;
            } else if (!r.picture) {
                EXPECT_EQ(got->body, png) << r.what << ": only a whole picture passes, transfer " << i;
            }
        }
        if (r.declared) {
            EXPECT_EQ(reportedBroken, kTransfers) << r.what;
        }
        std::printf("%s: %d of %d transfers reported broken\n", r.what, reportedBroken, kTransfers);
        // What the image cache's callers get: a cut picture is never shown or kept; a whole
        // one that arrived in a cut answer is shown and kept as it was sent.
        int kept = 0;
        for (int i = 0; i < kTransfers; ++i) {
            RawServer server(r.answer);
            const QUrl url = nth(server, i);
            QObject target;
            std::optional<QImage> image;
            ImageCache::shared().load(url, &target, [&](const QImage &img) { image = img; });
            ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); })) << r.what << ", transfer " << i;
            const QString file = ImageCache::shared().filePath(url);
            if (image->isNull() && !QFile::exists(file))
                continue;
            ++kept;
            EXPECT_FALSE(r.picture || r.declared) << r.what << ": a cut answer kept, transfer " << i;
            if (!image->isNull()) {
                EXPECT_EQ(image->convertToFormat(QImage::Format_ARGB32_Premultiplied), wholePicture) << r.what;
            }
            if (QFile::exists(file)) {
                QFile kept(file);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << r.what;
                const QImage stored = QImage::fromData(kept.readAll());
                EXPECT_EQ(stored.convertToFormat(QImage::Format_ARGB32_Premultiplied), wholePicture) << r.what;
            }
        }
        if (r.picture || r.declared) {
            EXPECT_EQ(kept, 0) << r.what << ": of " << kTransfers << " transfers";
        }
        ImageCache::shared().clearMemory();
    }

    // Whole chunked answers are read, and the pictures kept: their content was checked.
    for (const auto &[type, bytes] : {std::pair{"image/png", png}, std::pair{"image/jpeg", jpeg}}) {
        const QByteArray answer = chunkedHead(type) + chunk(bytes, bytes.size()) + "\r\n0\r\n\r\n";
        {
            RawServer server(answer);
            QObject owner;
            std::optional<HttpResponse> got;
            HttpClient::shared().get(&owner, server.url(), HttpClient::kImageBodyCap, [&](const HttpResponse &a) { got = a; });
            ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); })) << type;
            EXPECT_TRUE(got->completed()) << type << ": " << got->error.toStdString();
            EXPECT_EQ(got->body, bytes) << type;
        }
        RawServer server(answer);
        QObject target;
        std::optional<QImage> image;
        ImageCache::shared().load(server.url(), &target, [&](const QImage &img) { image = img; });
        ASSERT_TRUE(test::waitUntil([&] { return image.has_value(); })) << type;
        EXPECT_FALSE(image->isNull()) << type;
        EXPECT_TRUE(QFile::exists(ImageCache::shared().filePath(server.url()))) << type;
    }
}

// The short-body check at its edge. Qt itself reports most bodies cut short of their length, so
// the check is driven here by an answer Qt reads whole by its chunks while it also declares a
// length: one byte short of that length is refused, the exact length passes.
TEST(HostileServer, ABodyOneByteShortOfItsDeclaredLengthIsRefused)
{
    const QByteArray body = noisePng(24);
    for (const qint64 declared : {body.size() + 1, body.size()}) {
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(declared)
                                  + "\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + "\r\n"
                                  + body + "\r\n0\r\n\r\n";
        RawServer server(answer);
        QObject owner;
        std::optional<HttpResponse> got;
        HttpClient::shared().get(&owner, server.url(), HttpClient::kImageBodyCap, [&](const HttpResponse &a) { got = a; });
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); })) << declared;
        const bool oneShort = declared > body.size();
        EXPECT_EQ(got->completed(), !oneShort) << declared << ": " << got->error.toStdString();
        if (oneShort) {
            EXPECT_TRUE(got->error.contains(QStringLiteral("stopped at"))) << got->error.toStdString();
        } else {
            EXPECT_EQ(got->body, body);
        }
    }
}

// The cap on documents at its edge: a body of exactly 1 MiB is read, one byte more is refused,
// whether its length is declared or only the closed connection ends it.
TEST(HostileServer, TheDocumentCapIsOneMebibyte)
{
    constexpr qint64 kMiB = 1 << 20;
    for (const bool declared : {true, false}) {
        for (const qint64 size : {kMiB, kMiB + 1}) {
            const QByteArray body(size, 'x');
            RawServer server(okHead(declared ? std::optional<qint64>(size) : std::nullopt) + body);
            QObject owner;
            std::optional<HttpResponse> got;
            HttpClient::shared().get(&owner, server.url(), HttpClient::kJsonBodyCap, [&](const HttpResponse &a) { got = a; });
            ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); })) << size;
            const bool fits = size <= kMiB;
            EXPECT_EQ(got->completed(), fits) << size << (declared ? " declared: " : " not declared: ") << got->error.toStdString();
            EXPECT_EQ(got->body.size(), fits ? size : 0) << size;
            if (!fits) {
                EXPECT_TRUE(got->error.contains(QStringLiteral("larger than"))) << got->error.toStdString();
            }
        }
    }
}
