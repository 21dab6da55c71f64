// The download-to-cache rule: only a JSON object replaces the last good copy.
#include "CachedDocument.h"
#include "HttpClient.h"
#include "Log.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "Watchdog.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace velm;

namespace {

// Returns an empty array when the file can't be opened, so a missing cache file never compares
// equal to the good bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each bad response must leave the cache file byte-for-byte unchanged and log exactly one tagged
// line, and only a well-formed JSON object replaces it.
TEST(CachedDocument, OnlyAJsonObjectReplacesTheCache)
{
    test::TestHttpServer server;
    const QByteArray good = R"({"enabled":true,"apps":[]})";
    server.route(QStringLiteral("/html"), 200, "<html><body>Sign in to the hotel network</body></html>", "text/html");
    server.route(QStringLiteral("/array"), 200, "[1]", "application/json");
    server.route(QStringLiteral("/truncated"), 200, R"({"enabled":true,"apps":[{"name":"x")", "application/json");
    server.route(QStringLiteral("/error"), 500, R"({"enabled":false})", "application/json");
    server.route(QStringLiteral("/empty"), 200, "", "application/json");
    // The hanging and dropped routes cover a timeout and a closed connection, as well as bad
    // bodies and statuses.
    server.hang(QStringLiteral("/hang"));
    server.drop(QStringLiteral("/drop"));
    server.route(QStringLiteral("/new"), 200, R"({"enabled":false,"name":"Caf)" "\xc3\xa9" R"("})", "application/json");

    const QString path = test::tempDir() + QStringLiteral("/list.json");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(good);
    }
    QStringList logged;
    // The previous sink is kept so that it can be put back once the downloads are done.
    const auto previous = Log::setSink([&](const QString &line) { logged << line; });
    const int savedTimeout = HttpClient::shared().timeoutMs();
    // A short timeout makes the "/hang" case end quickly rather than waiting out the client's
    // usual limit.
    HttpClient::shared().setTimeoutMs(300);

    struct Case {
        const char *route;
        bool stored;
    };
    // "/new" is last so that every earlier case still finds the original good bytes on disk, and
    // the final read sees the replacement.
    const Case cases[] = {{"/html", false}, {"/array", false}, {"/truncated", false}, {"/error", false}, {"/empty", false},
                          {"/hang", false}, {"/drop", false},  {"/refused", false},   {"/new", true}};
    for (const Case &c : cases) {
        // A fresh owner is made for each download and destroyed at the end of the iteration.
        QObject owner;
        std::optional<bool> stored;
        // "/refused" is sent to an address outside the test server, so the request fails at
        // connection instead of getting a response.
        const QUrl url = QString::fromLatin1(c.route) == QLatin1String("/refused")
                             ? QUrl(QStringLiteral("http://127.0.0.1:1/refused"))
                             : QUrl(server.baseAddress() + QString::fromLatin1(c.route));
        logged.clear();
        CachedDocument::download(&owner, url, path, QStringLiteral("test"), [&](bool s) { stored = s; });
        ASSERT_TRUE(test::waitUntil([&] { return stored.has_value(); })) << c.route;
        EXPECT_EQ(*stored, c.stored) << c.route;
        if (!c.stored) {
            EXPECT_EQ(readAll(path), good) << c.route;
            // The "test" tag passed to download should appear at the end of the single logged
            // line.
            ASSERT_EQ(logged.size(), 1) << c.route;
            EXPECT_TRUE(logged[0].startsWith(QStringLiteral("request error"))) << logged[0].toStdString();
            EXPECT_TRUE(logged[0].endsWith(QStringLiteral("(test)"))) << logged[0].toStdString();
        }
    }
    HttpClient::shared().setTimeoutMs(savedTimeout);
    Log::setSink(previous);

    QString error;
    // Reading the file back checks that the stored object can be read again.
    const auto doc = CachedDocument::read(path, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    EXPECT_EQ(doc->value(QStringLiteral("name")).toString(), QStringLiteral("Caf\u00e9"));
}

TEST(CachedDocument, ReadRefusesMissingMalformedAndNonObjectFiles)
{
    const QString dir = test::tempDir();
    struct Case {
        const char *name;
        QByteArray content;  // empty name content: file not written
        bool ok;
    };
    const Case cases[] = {{"missing.json", QByteArray(), false}, {"array.json", "[1,2]", false}, {"text.json", "hello", false},
                          {"object.json", "{\"a\":1}", true}, {"latin1.json", "{\"a\":\"\xe9\"}", false}};
    for (const Case &c : cases) {
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(c.name);
        // Each case writes its own file name, so contents from one case can't leak into another.
        if (!c.content.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        QString error;
        const auto doc = CachedDocument::read(path, &error);
        EXPECT_EQ(doc.has_value(), c.ok) << c.name;
        // The error text is filled exactly when the read fails and stays empty on success.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name;
    }
}

TEST(CachedDocument, AFifoOrADeviceInPlaceOfTheCacheIsRefusedWithoutBlocking)
{
    const QString dir = test::tempDir();
    const QString fifo = dir + QStringLiteral("/apps.json");
    const QString zero = dir + QStringLiteral("/config.json");
    // One path becomes a FIFO and the other a device node, both standing where a cache file would
    // be.
    ASSERT_TRUE(test::makeFifoAndDevice(fifo, zero));
    for (const QString &path : {fifo, zero}) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        std::optional<QJsonObject> doc;
        // Opening a FIFO with no writer can block, so read must check the file type before opening
        // and return in bounded time.
        EXPECT_TRUE(test::endsWithoutBlocking(path, [&] { doc = CachedDocument::read(path, &error); }))
            << "reading the cached document blocked";
        EXPECT_FALSE(doc.has_value());
        EXPECT_TRUE(error.contains(QLatin1String("not a regular file"))) << error.toStdString();
    }
}

} // namespace
