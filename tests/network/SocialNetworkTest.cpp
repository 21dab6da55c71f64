// The social-network client against the local test service: the browser login with PKCE and
// state, the session file, the token kept to headers on the graph origin, paging bounds, error
// mapping, and image fetches through redirects.
#include "Clock.h"
#include "HttpClient.h"
#include "Log.h"
#include "Settings.h"
#include "SocialConfig.h"
#include "SocialGraph.h"
#include "SocialLogin.h"
#include "SocialSession.h"
#include "SocialTestService.h"
#include "TestHttpServer.h"
#include "Watchdog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace velm;
using velm::test::SocialTestService;

namespace {

// Each test starts with cleared settings, no session and the test service installed. The browser
// opener is the service's test browser, and every log line is collected in logLines. TearDown
// undoes these steps and resets the graph timeout override to 0.
class SocialNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::clear();
        SocialSession::close();
        service.install();
        SocialLogin::setOpener(&SocialTestService::testBrowser);
        // The collected lines let tests check that the token never appears in the log, and count
        // lines that name a file path.
        Log::setSink([this](const QString &line) { logLines << line; });
    }
    void TearDown() override
    {
        // The sink lambda captures this, so it is removed before the fixture is destroyed.
        Log::setSink(nullptr);
        SocialLogin::setOpener(nullptr);
        SocialGraph::setTimeoutOverrideMs(0);
        SocialSession::close();
    }
    // Runs one login with the given scope and waits for its callback. It returns an empty optional
    // if waitUntil gives up first. The default scope matches the permissions that the first login
    // test expects in the session.
    std::optional<SocialLogin::Outcome> login(QStringList scope = {QStringLiteral("user_photos")})
    {
        SocialLogin l(SocialConfig::current(), scope);
        std::optional<SocialLogin::Outcome> got;
        l.start([&](const SocialLogin::Outcome &o) { got = o; });
        test::waitUntil([&] { return got.has_value(); });
        return got;
    }
    // Issues one graph read, paged or single, and waits for its answer. The owner and the graph
    // live only for this call. If no answer arrives in time, a default Result is returned.
    SocialGraph::Result read(const QString &path, bool paged = false)
    {
        QObject owner;
        std::optional<SocialGraph::Result> got;
        SocialGraph graph(SocialConfig::current());
        auto done = [&](const SocialGraph::Result &r) { got = r; };
        if (paged)
            graph.getPaged(&owner, path, done);
        else
            graph.get(&owner, path, done);
        test::waitUntil([&] { return got.has_value(); });
        return got.value_or(SocialGraph::Result{});
    }
    // For both servers, checks that no logged request target or body holds the token. Also checks
    // that the other host never saw an authorization header, that no log line holds the token, and
    // that the service recorded no violations.
    void expectTokenNeverLeaks()
    {
        for (const auto *server : {&service.graph, &service.other}) {
            for (const auto &r : server->requests()) {
                EXPECT_FALSE(r.target.contains(SocialTestService::kToken)) << r.target.constData();
                EXPECT_FALSE(r.body.contains(SocialTestService::kToken));
            }
        }
        for (const auto &r : service.other.requests())
            EXPECT_FALSE(r.headers.contains("authorization")) << r.target.constData();
        for (const QString &line : logLines)
            EXPECT_FALSE(line.contains(QLatin1String(SocialTestService::kToken))) << line.toStdString();
        EXPECT_EQ(service.violations(), QStringList());
    }
    SocialTestService service;
    QStringList logLines;
};

// The fixed verifier is checked against a challenge computed separately. A fresh verifier must be
// at least 43 bytes long, and two calls must give different verifiers.
TEST(SocialLoginPkce, ChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // Reference worked out apart: base64url(sha256(verifier)) without padding.
    EXPECT_EQ(SocialLogin::challengeOf("quandel-verifier-0123456789-abcdefghijklmnop"),
              QByteArray("s5Z2pJ1kviCqyAUql3TambQbD4P1d6U9tjkGGCpF5tA"));
    const QByteArray v = SocialLogin::newVerifier();
    EXPECT_GE(v.size(), 43);
    EXPECT_NE(v, SocialLogin::newVerifier());
}

// With no settings the service is unavailable, and a file: graph address does not make it
// available.
TEST(SocialConfigTest, EmptyGraphAddressMeansUnavailable)
{
    Settings::clear();
    EXPECT_FALSE(SocialConfig::current().available());
    Settings::setValue(QStringLiteral("socialGraph"), QStringLiteral("file:///etc"));
    EXPECT_FALSE(SocialConfig::current().available());
}

// The graph, dialog and token addresses carry the token, the code and the verifier: plain http
// only to this computer.
TEST(SocialConfigTest, PlainHttpToAnotherComputerIsRefusedWithALogLine)
{
    QStringList lines;
    // setSink returns the sink it replaced, which is put back at the end. This plain TEST has no
    // fixture sink of its own.
    const auto previous = Log::setSink([&](const QString &line) { lines << line; });
    struct Case {
        const char *key;
        const char *address;
        bool available;
    };
    const Case cases[] = {
        {"socialGraph", "http://graph.example.net", false},
        {"socialDialog", "http://www.example.net/dialog/oauth", false},
        {"socialToken", "http://10.0.0.7:8080/oauth/access_token", false},
        {"socialGraph", "https://graph.example.net", true},
        {"socialGraph", "http://localhost:9000", true},
        {"socialToken", "http://127.0.0.2:9000/oauth/access_token", true},
        {"socialDialog", "http://[::1]:9000/dialog/oauth", true},
    };
    // Every case starts from a complete https configuration with an app id, so only the one key
    // under test can make it unavailable.
    for (const Case &c : cases) {
        Settings::clear();
        Settings::setValue(QStringLiteral("socialGraph"), QStringLiteral("https://graph.example.net"));
        Settings::setValue(QStringLiteral("socialDialog"), QStringLiteral("https://www.example.net/dialog/oauth"));
        Settings::setValue(QStringLiteral("socialToken"), QStringLiteral("https://graph.example.net/oauth/access_token"));
        Settings::setValue(QStringLiteral("socialAppId"), QStringLiteral("1"));
        Settings::setValue(QString::fromLatin1(c.key), QString::fromLatin1(c.address));
        lines.clear();
        EXPECT_EQ(SocialConfig::current().available(), c.available) << c.key << " " << c.address;
        // A refusal writes exactly one log line, and that line mentions https.
        if (!c.available) {
            ASSERT_EQ(lines.size(), 1) << c.address;
            EXPECT_TRUE(lines[0].contains(QLatin1String("https"))) << lines[0].toStdString();
        }
    }
    Log::setSink(previous);
    Settings::clear();
}

TEST_F(SocialNetwork, BrowserLoginChecksStateAndVerifierAndStoresAPrivateSession)
{
    const auto outcome = login();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok) << outcome->message.toStdString();
    // Set by the test service when it checked the verifier at the token exchange.
    EXPECT_TRUE(service.verifierChecked);
    const auto dialog = service.graph.requestsTo(QStringLiteral("/dialog/oauth"));
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_EQ(dialog[0].queryValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
    EXPECT_TRUE(dialog[0].queryValue(QStringLiteral("redirect_uri")).startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_FALSE(dialog[0].queryValue(QStringLiteral("state")).isEmpty());
    // The token request names the very redirect address of the authorisation request.
    const auto exchange = service.graph.requestsTo(QStringLiteral("/oauth/access_token"));
    ASSERT_EQ(exchange.size(), 1);
    // The exchange body is form-encoded, so the value is fully decoded before it is compared with
    // the query value of the dialog request.
    EXPECT_EQ(QUrlQuery(QString::fromUtf8(exchange[0].body)).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              dialog[0].queryValue(QStringLiteral("redirect_uri")));
    EXPECT_EQ(service.tokenErrors, QStringList());

    const SocialSession session = SocialSession::load();
    EXPECT_TRUE(session.isOpen());
    EXPECT_EQ(session.permissions(), QStringList{QStringLiteral("user_photos")});
    // The session file must be readable and writable by its owner only: permission bits exactly
    // 0600.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(SocialSession::filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing else in the settings folder holds the token.
    QDirIterator it(QFileInfo(Settings::filePath()).absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path) == QFileInfo(SocialSession::filePath()))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains(SocialTestService::kToken)) << path.toStdString();
    }
    expectTokenNeverLeaks();
}

TEST_F(SocialNetwork, RefusedOrForgedAnswerStoresNoTokenAndClosesTheListener)
{
    // For a denial and for a forged state, the login fails without being counted as cancelled and
    // gives a message. No session file is written, no token exchange is sent, and the loopback
    // port refuses connections afterwards.
    for (auto mode : {SocialTestService::Dialog::Deny, SocialTestService::Dialog::WrongState}) {
        service.dialog = mode;
        SocialLogin l(SocialConfig::current(), {QStringLiteral("user_photos")});
        std::optional<SocialLogin::Outcome> got;
        l.start([&](const SocialLogin::Outcome &o) { got = o; });
        // The port is read while the listener is still open, so the probe below can test that same
        // port after the outcome.
        const quint16 port = static_cast<quint16>(l.redirectUri().port());
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(got->ok);
        EXPECT_FALSE(got->cancelled);
        EXPECT_FALSE(got->message.isEmpty());
        EXPECT_FALSE(QFile::exists(SocialSession::filePath()));
        EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/oauth/access_token")).isEmpty());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        // A failed connection within two seconds shows that the listener was closed.
        EXPECT_FALSE(probe.waitForConnected(2000));
        // Clears the request log, so the second mode's count of token requests starts from zero.
        service.graph.clearLog();
    }
}

TEST_F(SocialNetwork, HandOffAcceptsOnlyThePendingRedirectWithItsState)
{
    QUrl authorise;
    // The opener records the authorise address and reports success, but nothing visits it, so the
    // login stays waiting until it is handed a redirect.
    SocialLogin::setOpener([&](const QUrl &url) { authorise = url; return true; });  // the browser never comes back
    SocialLogin l(SocialConfig::current(), {});
    std::optional<SocialLogin::Outcome> got;
    l.start([&](const SocialLogin::Outcome &o) { got = o; });
    // pending() names the login that is waiting for a redirect.
    EXPECT_EQ(SocialLogin::pending(), &l);
    QUrl wrong = l.redirectUri();
    wrong.setQuery(QStringLiteral("code=CODE42&state=forged"));
    // A redirect with the wrong state and an address of another scheme are both refused, and the
    // login keeps waiting.
    EXPECT_FALSE(l.handleUrl(wrong));
    EXPECT_FALSE(l.handleUrl(QUrl(QStringLiteral("quandel://callback?code=x"))));
    EXPECT_TRUE(l.isPending());
    // Cancelling ends the login as cancelled and clears pending().
    l.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->cancelled);
    EXPECT_EQ(SocialLogin::pending(), nullptr);

    // The hand-off of the right redirect completes a login as the listener does: the dialog's
    // answer, read by a browser that does not follow it, is handed over.
    SocialLogin second(SocialConfig::current(), {});
    got.reset();
    // start() calls the opener again, so authorise now holds the second login's address and state.
    second.start([&](const SocialLogin::Outcome &o) { got = o; });
    QObject owner;
    HttpRequest page{authorise, "GET", {}, {}, {}};
    // The 302 of the dialog must be seen rather than followed: its Location is the redirect with
    // the code and state.
    page.followRedirects = false;
    std::optional<HttpResponse> dialogAnswer;
    HttpClient::shared().send(&owner, page, 4096, [&](const HttpResponse &r) { dialogAnswer = r; });
    ASSERT_TRUE(test::waitUntil([&] { return dialogAnswer.has_value(); }));
    ASSERT_EQ(dialogAnswer->status, 302);
    const QUrl right = QUrl::fromEncoded(dialogAnswer->location);
    EXPECT_TRUE(second.handleUrl(right));
    ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok) << got->message.toStdString();
    EXPECT_TRUE(service.verifierChecked);
}

TEST_F(SocialNetwork, TimeOutEndsAPendingLogin)
{
    // A fake clock and scheduler are installed, so advance() moves time without waiting. The
    // previous ones are restored only after the inner scope has destroyed the login.
    auto clock = std::make_shared<FakeClock>();
    auto scheduler = std::make_shared<FakeScheduler>(clock);
    const auto oldClock = Clock::current();
    const auto oldScheduler = Scheduler::current();
    Clock::setCurrent(clock);
    Scheduler::setCurrent(scheduler);
    SocialLogin::setOpener([](const QUrl &) { return true; });
    {
        SocialLogin l(SocialConfig::current(), {});
        std::optional<SocialLogin::Outcome> got;
        l.start([&](const SocialLogin::Outcome &o) { got = o; });
        // One second short of kTimeoutSeconds the login still waits. Two more seconds carry it
        // past the limit, and it ends as failed, not cancelled.
        scheduler->advance(SocialLogin::kTimeoutSeconds - 1);
        EXPECT_TRUE(l.isPending());
        scheduler->advance(2);
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }));
        EXPECT_FALSE(got->ok);
        EXPECT_FALSE(got->cancelled);
    }
    Clock::setCurrent(oldClock);
    Scheduler::setCurrent(oldScheduler);
}

TEST_F(SocialNetwork, ExpiredTokenCountsAsClosed)
{
    // An expiry one second in the past reads as closed, and one 60 seconds ahead reads as open.
    // The other tests open with 0 and still get a session that the graph reads use.
    ASSERT_TRUE(SocialSession::open(QStringLiteral("t"), Clock::current()->now() - 1, {}));
    EXPECT_FALSE(SocialSession::load().isOpen());
    ASSERT_TRUE(SocialSession::open(QStringLiteral("t"), Clock::current()->now() + 60, {}));
    EXPECT_TRUE(SocialSession::load().isOpen());
}

TEST_F(SocialNetwork, RejectedTokenClosesTheSession)
{
    // The service rejects this token with kExpiredTokenCode. The result marks the session as
    // closed, and the session file is removed.
    ASSERT_TRUE(SocialSession::open(QStringLiteral("stale"), 0, {}));
    const auto r = read(QStringLiteral("me/albums"), true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.code, SocialGraph::kExpiredTokenCode);
    EXPECT_TRUE(r.error.sessionClosed);
    EXPECT_FALSE(QFile::exists(SocialSession::filePath()));
}

TEST_F(SocialNetwork, PagingFollowsNextWithinItsBounds)
{
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {}));
    struct Case {
        int albums, pageSize;
        bool repeat;
        int pages, items;
    };
    // For 60 albums at 25 a page, three requests (25, 25, 10) give all 60 items. For 2000 at 10,
    // reading stops at kMaxPages requests with 200 items. For 2000 at 200, it stops at kMaxItems
    // items after 5 requests. With a cursor that repeats, 30 albums take 2 requests.
    const Case cases[] = {
        {60, 25, false, 3, 60},                                   // ends on the last page
        {2000, 10, false, SocialGraph::kMaxPages, 200},           // page bound
        {2000, 200, false, 5, SocialGraph::kMaxItems},            // item bound
        {30, 25, true, 2, 30},                                    // page 1 names itself as next
    };
    for (const Case &c : cases) {
        // Album list, page size, cursor mode and request log are all reset, so each case counts
        // only its own requests.
        service.albums = {};
        for (int i = 0; i < c.albums; ++i)
            service.albums.append(QJsonObject{{"id", QStringLiteral("A%1").arg(i)}, {"name", "n"}});
        service.pageSize = c.pageSize;
        service.repeatCursor = c.repeat;
        service.graph.clearLog();
        const auto r = read(QStringLiteral("me/albums"), true);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/me/albums")).size(), c.pages) << c.albums << "/" << c.pageSize;
        EXPECT_EQ(r.items.size(), c.items) << c.albums << "/" << c.pageSize;
    }
    expectTokenNeverLeaks();
}

TEST_F(SocialNetwork, FaultsBecomeCodeAndMessage)
{
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {}));
    // A 300 ms timeout makes the stalled route fail quickly.
    SocialGraph::setTimeoutOverrideMs(300);
    service.graph.route(QStringLiteral("/e500"), 500, R"({"error":{"message":"Server <i>busy</i>","code":2}})");
    service.graph.route(QStringLiteral("/malformed"), 200, "{\"data\": [");
    service.graph.route(QStringLiteral("/array"), 200, "[1,2]");
    service.graph.route(QStringLiteral("/huge"), 200, QByteArray(SocialGraph::kJsonCap + 10, ' '));
    service.graph.hang(QStringLiteral("/stall"));
    struct Case {
        const char *path;
        int code;
        const char *message;  // empty: any non-empty message
    };
    // The service's own code and message come through unchanged, markup included. A truncated JSON
    // document and a top-level array both give code 0 "invalid answer". A body past kJsonCap and a
    // stall give code 0 with some message. A path containing ".." gives "invalid request".
    const Case cases[] = {
        {"e500", 2, "Server <i>busy</i>"},
        {"malformed", 0, "invalid answer"},
        {"array", 0, "invalid answer"},
        {"huge", 0, ""},
        {"stall", 0, ""},
        {"bad..id/photos", 0, "invalid request"},
    };
    for (const Case &c : cases) {
        const auto r = read(QString::fromLatin1(c.path));
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.error.code, c.code) << c.path;
        if (*c.message)
            EXPECT_EQ(r.error.message, QString::fromLatin1(c.message)) << c.path;
        else
            EXPECT_FALSE(r.error.message.isEmpty()) << c.path;
        // None of these faults closes the session, and the file is still there after the loop.
        EXPECT_FALSE(r.error.sessionClosed);
    }
    EXPECT_TRUE(QFile::exists(SocialSession::filePath()));
}

TEST_F(SocialNetwork, ImagesFollowRedirectsWithoutTheTokenAndRefuseOtherSchemes)
{
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {}));
    SocialGraph graph(SocialConfig::current());
    service.other.route(QStringLiteral("/huge.png"), 200, QByteArray(SocialGraph::kImageCap + 1024, 'x'), "image/png");
    service.other.route(QStringLiteral("/garbage.png"), 200, "not an image", "image/png");
    struct Case {
        QString url;
        bool loads;
    };
    // A graph cover, a thumbnail on the other host and any redirect between them load. A file:
    // address, an image past kImageCap and bytes that do not decode are refused, each with a
    // message.
    const Case cases[] = {
        {service.graph.baseAddress() + QStringLiteral("/C1/picture"), true},
        {service.other.baseAddress() + QStringLiteral("/thumb/P11.png"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {service.other.baseAddress() + QStringLiteral("/huge.png"), false},
        {service.other.baseAddress() + QStringLiteral("/garbage.png"), false},
    };
    for (const Case &c : cases) {
        QObject owner;
        std::optional<QImage> got;
        SocialGraph::Error error;
        graph.fetchImage(&owner, QUrl(c.url), [&](const QImage &image, const SocialGraph::Error &e) {
            got = image;
            error = e;
        });
        ASSERT_TRUE(test::waitUntil([&] { return got.has_value(); }, 30)) << c.url.toStdString();
        EXPECT_EQ(!got->isNull(), c.loads) << c.url.toStdString();
        if (c.loads)
            EXPECT_EQ(got->pixelColor(5, 5), SocialTestService::samplePicture().pixelColor(5, 5));
        else
            EXPECT_FALSE(error.message.isEmpty());
    }
    // The cover was asked of the graph with the header, and of the other host without it.
    const auto cover = service.graph.requestsTo(QStringLiteral("/C1/picture"));
    ASSERT_EQ(cover.size(), 1);
    // The graph request carried the bearer token. The other host served the cover the graph
    // pointed to, and expectTokenNeverLeaks checks that no authorization header reached it.
    EXPECT_EQ(cover[0].headers.value("authorization"), QByteArray("Bearer ") + SocialTestService::kToken);
    EXPECT_EQ(service.other.requestsTo(QStringLiteral("/cover/C1.png")).size(), 1);
    expectTokenNeverLeaks();
}

// The permissions go as one scope value separated by spaces, as OAuth reads it: a strict
// service refuses "publish_actions,user_photos" as one unknown permission.
TEST_F(SocialNetwork, ScopesAreSeparatedBySpaces)
{
    // Two permissions are asked for, and the dialog request must carry them as one space-separated
    // scope value.
    const auto outcome = login({QStringLiteral("publish_actions"), QStringLiteral("user_photos")});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->ok) << outcome->message.toStdString();
    const auto dialog = service.graph.requestsTo(QStringLiteral("/dialog/oauth"));
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_EQ(dialog[0].queryValue(QStringLiteral("scope")), QStringLiteral("publish_actions user_photos"));
    expectTokenNeverLeaks();
}

// The service spends a code on its first exchange: the same code, verifier and redirect
// address sent again are refused, as a real service refuses them.
TEST_F(SocialNetwork, TheServiceTakesEachCodeOnce)
{
    const auto outcome = login();
    ASSERT_TRUE(outcome.has_value() && outcome->ok);
    const auto exchanges = service.graph.requestsTo(QStringLiteral("/oauth/access_token"));
    ASSERT_EQ(exchanges.size(), 1);
    QObject owner;
    std::optional<HttpResponse> replay;
    // Sends the recorded exchange body again, byte for byte. The service answers 400 and records
    // exactly one invalid_grant.
    HttpRequest again{QUrl(SocialConfig::current().tokenAddress), "POST", {}, exchanges[0].body, "application/x-www-form-urlencoded"};
    HttpClient::shared().send(&owner, again, 4096, [&](const HttpResponse &r) { replay = r; });
    ASSERT_TRUE(test::waitUntil([&] { return replay.has_value(); }));
    EXPECT_EQ(replay->status, 400);
    EXPECT_EQ(service.tokenErrors, QStringList{QStringLiteral("invalid_grant")});
}

// A picture host never saw the token: its 401 is an error of that picture, not the end of the
// session. Only the graph origin's refusal of a request that carried the token closes it.
TEST_F(SocialNetwork, APictureHostsRefusalKeepsTheSession)
{
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {}));
    // The 401 comes from the other host, both when it is fetched directly and when it is reached
    // through a 302 from the graph's /C7/picture.
    service.other.route(QStringLiteral("/denied.png"), 401, R"({"error":{"message":"Error validating access token","code":190}})");
    service.graph.handle(QStringLiteral("/C7/picture"), [this](const test::LoggedRequest &) {
        return test::TestAnswer{302, {}, {}, {{"Location", (service.other.baseAddress() + QStringLiteral("/denied.png")).toUtf8()}}, false};
    });
    SocialGraph graph(SocialConfig::current());
    for (const QString &url : {service.other.baseAddress() + QStringLiteral("/denied.png"),
                               service.graph.baseAddress() + QStringLiteral("/C7/picture")}) {
        QObject owner;
        std::optional<SocialGraph::Error> error;
        graph.fetchImage(&owner, QUrl(url), [&](const QImage &, const SocialGraph::Error &e) { error = e; });
        ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); })) << url.toStdString();
        EXPECT_FALSE(error->message.isEmpty());
        // Neither refusal marks the session as closed, and the session still loads as open.
        EXPECT_FALSE(error->sessionClosed) << url.toStdString();
        EXPECT_TRUE(SocialSession::load().isOpen()) << url.toStdString();
    }
    expectTokenNeverLeaks();
}

// A FIFO in place of the session file blocked the interface thread for good. It is refused
// without being opened, left in place, said once however often the session is looked at, and
// the session reads as closed.
TEST_F(SocialNetwork, ASessionFileThatIsAFifoIsLeftInPlace)
{
    const QString path = SocialSession::filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(test::makeFifo(path));
    // Both values start true, so a load that never ran cannot pass as closed.
    bool open[2] = {true, true};
    // endsWithoutBlocking fails if the two loads do not return. Two loads are made, so the log
    // count below shows the refusal is said once.
    EXPECT_TRUE(test::endsWithoutBlocking(path, [&] {
        open[0] = SocialSession::load().isOpen();
        open[1] = SocialSession::load().isOpen();
    })) << "the session blocked on the FIFO";
    EXPECT_FALSE(open[0]);
    EXPECT_FALSE(open[1]);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The FIFO is still in place after both loads.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(logLines.filter(path).size(), 1) << logLines.join(QLatin1Char('|')).toStdString();
}

// The session file is read up to 64 KiB: a session the app wrote, padded to exactly that, is
// open; one byte more and it is refused (a larger file is no session the app wrote), left in
// place and said once, and the session reads as closed.
TEST_F(SocialNetwork, ASessionFileIsReadUpTo64KiB)
{
    const QString path = SocialSession::filePath();
    // A real session is written first, then padded with spaces to exactly 65536 bytes and then to
    // 65537.
    ASSERT_TRUE(SocialSession::open(QStringLiteral("t"), 0, {QStringLiteral("user_photos")}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    for (const qint64 size : {qint64(64 * 1024), qint64(64 * 1024 + 1)}) {
        SCOPED_TRACE(size);
        logLines.clear();
        QByteArray padded = written;
        // The session the app writes is far smaller than 64 KiB, so the padding length is never
        // negative.
        padded.append(QByteArray(size - written.size(), ' '));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(padded), size);
        file.close();
        const bool within = size <= 64 * 1024;
        // Each size is loaded twice. The log count then shows that a refusal is said once, and the
        // unchanged file size shows that the file was not removed or truncated.
        EXPECT_EQ(SocialSession::load().isOpen(), within);
        EXPECT_EQ(SocialSession::load().isOpen(), within);
        EXPECT_EQ(QFileInfo(path).size(), size) << "left in place";
        EXPECT_EQ(logLines.filter(path).size(), within ? 0 : 1) << logLines.join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
