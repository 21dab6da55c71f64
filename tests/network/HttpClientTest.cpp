// The HTTP client against a real server on 127.0.0.1: statuses, charsets, time-out, dropped
// connections, body caps, refused addresses and requests that die with their owner.
#include "HttpClient.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace velm;

namespace {

// Runs one GET and waits for its answer.
std::optional<HttpResponse> fetch(const QUrl &url, qint64 cap = HttpClient::kJsonBodyCap, double wait = 10)
{
    QObject owner;
    std::optional<HttpResponse> got;
    HttpClient::shared().get(&owner, url, cap, [&](const HttpResponse &r) { got = r; });
    test::waitUntil([&] { return got.has_value(); }, wait);
    return got;
}

QUrl at(const test::TestHttpServer &server, const char *path)
{
    return QUrl(server.baseAddress() + QString::fromLatin1(path));
}

TEST(HttpClient, ReportsStatusBodyAndDeclaredCharset)
{
    test::TestHttpServer server;
    server.route(QStringLiteral("/ok"), 200, "{\"a\":1}", "application/json; charset=UTF-8");
    server.route(QStringLiteral("/bad"), 500, "oops", "text/plain");
    server.route(QStringLiteral("/plain"), 200, "x", "");

    struct Case {
        const char *path;
        int status;
        QByteArray body;
        const char *charset;
    };
    const Case cases[] = {{"/ok", 200, "{\"a\":1}", "utf-8"}, {"/bad", 500, "oops", ""}, {"/plain", 200, "x", ""}, {"/missing", 404, "not found", ""}};
    for (const Case &c : cases) {
        const auto r = fetch(at(server, c.path));
        ASSERT_TRUE(r) << c.path;
        EXPECT_TRUE(r->completed()) << c.path << r->error.toStdString();
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_EQ(r->body, c.body) << c.path;
        EXPECT_EQ(r->charset, QString::fromLatin1(c.charset)) << c.path;
    }
}

TEST(HttpClient, DecodesUtf8AndFallsBackToLatin1OnlyForInvalidUtf8)
{
    const QString cafe = QStringLiteral("Caf\u00e9 \u00fcber");
    struct Case {
        QByteArray body;
        const char *charset;
        QString expected;
    };
    const Case cases[] = {
        {cafe.toUtf8(), "", cafe},              // no charset, valid UTF-8: not double-encoded
        {cafe.toLatin1(), "", cafe},            // no charset, not UTF-8: Latin-1
        {cafe.toLatin1(), "iso-8859-1", cafe},  // declared
        {cafe.toUtf8(), "utf-8", cafe},
        {cafe.toUtf8(), "no-such-charset", cafe},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HttpResponse::decodeText(c.body, QString::fromLatin1(c.charset)), c.expected) << c.charset;

    // The same through the wire, no charset declared.
    test::TestHttpServer server;
    server.route(QStringLiteral("/u"), 200, cafe.toUtf8(), "application/json");
    const auto r = fetch(at(server, "/u"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text(), cafe);
}

TEST(HttpClient, TimesOutOnASilentServerAndReportsADroppedConnection)
{
    test::TestHttpServer server;
    server.hang(QStringLiteral("/hang"));
    server.drop(QStringLiteral("/drop"));
    const int saved = HttpClient::shared().timeoutMs();
    HttpClient::shared().setTimeoutMs(300);
    const auto hung = fetch(at(server, "/hang"));
    HttpClient::shared().setTimeoutMs(saved);
    ASSERT_TRUE(hung);
    EXPECT_FALSE(hung->completed());
    EXPECT_TRUE(hung->timedOut);
    EXPECT_EQ(hung->status, 0);

    const auto dropped = fetch(at(server, "/drop"));
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->completed());
    EXPECT_FALSE(dropped->error.isEmpty());
    EXPECT_EQ(server.requestsTo(QStringLiteral("/hang")).size(), 1);
    // Qt retries a GET once when the connection drops before an answer.
    EXPECT_GE(server.requestsTo(QStringLiteral("/drop")).size(), 1);
}

// A server that keeps the connection busy with one byte every 100 ms never trips the
// inactivity time-out; the total deadline ends the request all the same, as a time-out. At its
// edge: with a deadline of one second, an answer dripping for half a second arrives whole, one
// dripping for 1.3 s is refused as soon as the second has passed.
TEST(HttpClient, ATricklingAnswerEndsAtTheTotalDeadline)
{
    test::TestHttpServer server;
    auto drip = [](int bytes) {
        return [bytes](const test::LoggedRequest &) {
            test::TestAnswer a;
            a.body = QByteArray(bytes, 'x');
            a.dripMs = 100;
            return a;
        };
    };
    server.handle(QStringLiteral("/under"), drip(5));
    server.handle(QStringLiteral("/over"), drip(13));
    server.handle(QStringLiteral("/drip"), drip(200));
    auto send = [&](const char *path, qint64 *elapsed) {
        QObject owner;
        std::optional<HttpResponse> got;
        HttpRequest request;
        request.url = at(server, path);
        request.deadlineMs = 1000;
        QElapsedTimer clock;
        clock.start();
        HttpClient::shared().send(&owner, request, HttpClient::kJsonBodyCap, [&](const HttpResponse &r) { got = r; });
        test::waitUntil([&] { return got.has_value(); }, 15);
        *elapsed = clock.elapsed();
        return got;
    };
    qint64 elapsed = 0;
    const auto under = send("/under", &elapsed);
    ASSERT_TRUE(under);
    EXPECT_TRUE(under->completed()) << under->error.toStdString();
    EXPECT_EQ(under->body, QByteArray(5, 'x'));

    const auto over = send("/over", &elapsed);
    ASSERT_TRUE(over);
    EXPECT_FALSE(over->completed());
    EXPECT_TRUE(over->timedOut);
    EXPECT_EQ(over->status, 0);
    EXPECT_TRUE(over->body.isEmpty());
    // The inactivity time-out (30 s) never fired; the deadline did, before the drip's end (a
    // coarse Qt timer may fire up to 5 % early).
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 1300);

    // The client's own deadline applies to requests that set none.
    const int saved = HttpClient::shared().deadlineMs();
    HttpClient::shared().setDeadlineMs(500);
    QElapsedTimer clock;
    clock.start();
    const auto plain = fetch(at(server, "/drip"));
    HttpClient::shared().setDeadlineMs(saved);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->timedOut);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(HttpClient::kDefaultDeadlineMs, 120'000);
}

TEST(HttpClient, RefusesABodyOverItsCap)
{
    test::TestHttpServer server;
    server.route(QStringLiteral("/big"), 200, QByteArray(5000, 'x'), "text/plain");
    server.route(QStringLiteral("/fits"), 200, QByteArray(4000, 'x'), "text/plain");
    const auto big = fetch(at(server, "/big"), 4096);
    ASSERT_TRUE(big);
    EXPECT_FALSE(big->completed());
    EXPECT_TRUE(big->body.isEmpty());
    const auto fits = fetch(at(server, "/fits"), 4096);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->body.size(), 4000);
}

TEST(HttpClient, RefusesAddressesThatAreNotWebAddressesWithoutSendingAnything)
{
    test::TestHttpServer server;
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "http:///nohost"}) {
        const auto r = fetch(QUrl(QString::fromLatin1(address)));
        ASSERT_TRUE(r) << address;
        EXPECT_FALSE(r->completed()) << address;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpClient, SendsMethodHeadersAndBody)
{
    test::TestHttpServer server;
    server.route(QStringLiteral("/token"), 200, "{\"ok\":true}", "application/json");
    QObject owner;
    std::optional<HttpResponse> got;
    const HttpRequest request{at(server, "/token"), "POST", {{"Authorization", "Bearer s3cret"}}, "a=1&b=%20", "application/x-www-form-urlencoded"};
    HttpClient::shared().send(&owner, request, HttpClient::kJsonBodyCap, [&](const HttpResponse &r) { got = r; });
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    const test::LoggedRequest &seen = server.requests()[0];
    EXPECT_EQ(seen.method, QStringLiteral("POST"));
    EXPECT_EQ(seen.headers.value("authorization"), QByteArray("Bearer s3cret"));
    EXPECT_EQ(seen.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(seen.body, QByteArray("a=1&b=%20"));
    EXPECT_FALSE(seen.target.contains("s3cret"));
}

TEST(HttpClient, NoAnswerReachesAnOwnerThatHasGone)
{
    test::TestHttpServer server;
    server.hang(QStringLiteral("/hang"));
    server.hang(QStringLiteral("/hang2"));
    server.route(QStringLiteral("/ok"), 200, "{}");
    int calls = 0;
    auto owner = std::make_unique<QObject>();
    HttpClient::shared().get(owner.get(), at(server, "/hang"), HttpClient::kJsonBodyCap, [&](const HttpResponse &) { ++calls; });
    HttpClient::shared().get(owner.get(), at(server, "/hang2"), HttpClient::kJsonBodyCap, [&](const HttpResponse &) { ++calls; });
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    owner.reset();
    // Another request round-trips, so anything queued for the dead owner would have run.
    EXPECT_TRUE(fetch(at(server, "/ok")).has_value());
    EXPECT_EQ(calls, 0);
}

} // namespace
