// The content-server address: build setting, settings override, validation and the
// percent-encoded query as a real server receives it.
#include "ContentServer.h"
#include "HttpClient.h"
#include "Settings.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

using namespace velm;

namespace {

// One normalize case: the address as typed and what normalize should return, empty when it must
// refuse.
struct AddressCase {
    const char *given;
    const char *expected;  // "" = refused
};

class Normalize : public ::testing::TestWithParam<AddressCase> {};

// normalize returns the cleaned address or an empty string; the reason must be set exactly when it
// refuses.
TEST_P(Normalize, AcceptsOnlySchemeHostAndPort)
{
    QString why;
    const QString got = ContentServer::normalize(QString::fromUtf8(GetParam().given), &why);
    EXPECT_EQ(got, QString::fromUtf8(GetParam().expected));
    EXPECT_EQ(got.isEmpty(), !why.isEmpty()) << why.toStdString();
}

// Accepted cases show trailing slashes and surrounding spaces stripped and scheme and host
// lowercased; refused cases cover other schemes, a missing scheme, user info, a path, a query, a
// port above 65535 and a missing host.
INSTANTIATE_TEST_SUITE_P(Addresses, Normalize,
                         ::testing::Values(AddressCase{"https://apps.example.com", "https://apps.example.com"},
                                           AddressCase{"http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
                                           AddressCase{"  HTTPS://Example.com/ ", "https://example.com"},
                                           AddressCase{"", ""},
                                           AddressCase{"ftp://example.com", ""},
                                           AddressCase{"file:///etc", ""},
                                           AddressCase{"javascript:alert(1)", ""},
                                           AddressCase{"example.com", ""},
                                           AddressCase{"https://user:pw@example.com", ""},
                                           AddressCase{"https://example.com/data", ""},
                                           AddressCase{"https://example.com?x=1", ""},
                                           AddressCase{"https://example.com:99999", ""},
                                           AddressCase{"http://", ""}));

// Settings are cleared before and after the test so no value leaks into other tests.
TEST(ContentServer, SettingsKeyOverridesTheBuildSettingEvenWhenEmpty)
{
    Settings::clear();
    EXPECT_EQ(ContentServer::baseAddress(), ContentServer::normalize(ContentServer::buildDefault()));
    // The trailing slash of the stored value is stripped, as normalize does.
    Settings::setValue(QStringLiteral("contentServer"), QStringLiteral("http://localhost:9/"));
    EXPECT_EQ(ContentServer::baseAddress(), QStringLiteral("http://localhost:9"));
    // An empty stored value still overrides the build setting: it normalizes to a refusal, so the
    // address comes back empty with a reason.
    Settings::setValue(QStringLiteral("contentServer"), QString());
    QString why;
    EXPECT_TRUE(ContentServer::baseAddress(&why).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    Settings::clear();
}

TEST(ContentServer, QueryValuesArriveIntactAndInOrder)
{
    // Local server that answers the path with status 200 and an empty JSON object.
    test::TestHttpServer server;
    server.route(QStringLiteral("/data/q.php"), 200, "{}");
    // Each value holds a character that would break the query if it were not percent-encoded:
    // space, &, +, =, #, a non-ASCII letter, % and ?; the last value is empty.
    const QList<QPair<QString, QString>> query = {{QStringLiteral("app"), QStringLiteral("a b&c+d")},
                                                  {QStringLiteral("lang"), QStringLiteral("fr_FR=x#y")},
                                                  {QStringLiteral("v"), QStringLiteral("é%20/?")},
                                                  {QStringLiteral("e"), QString()}};
    const QUrl url = ContentServer::url(server.baseAddress(), QStringLiteral("/data/q.php"), query);
    QObject owner;
    bool done = false;
    // The callback only records completion; the test checks what the server received, not the
    // response.
    HttpClient::shared().get(&owner, url, HttpClient::kJsonBodyCap, [&](const HttpResponse &) { done = true; });
    // ASSERT stops the test on timeout, before requests() is indexed.
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/data/q.php"));
    // The server's decoded query must equal the list given, values and order included.
    EXPECT_EQ(server.requests()[0].query, query);
}

TEST(ContentServer, FileNameSegments)
{
    // A file name and the path segment expected for it; an empty segment means the name is
    // refused.
    struct Case {
        const char *name;
        const char *segment;
    };
    // Space, non-ASCII (as UTF-8 bytes, ô to %C3%B4) and + are percent-encoded, while @ is kept;
    // names with dots-only traversal (plain or encoded), either slash, a query, a fragment, a
    // colon or nothing at all are refused.
    const Case cases[] = {{"icon.png", "icon.png"},
                          {"my icon.png", "my%20icon.png"},
                          {"icône.png", "ic%C3%B4ne.png"},
                          {"a+b.png", "a%2Bb.png"},
                          {"icon@2x.png", "icon@2x.png"},
                          {"../secret.png", ""},
                          {"dir/icon.png", ""},
                          {"dir\\icon.png", ""},
                          {"icon.png?x=1", ""},
                          {"icon.png#f", ""},
                          {"http:icon.png", ""},
                          {"%2e%2e", ""},
                          {"..", ""},
                          {"", ""}};
    // The name is streamed into each failure message, so the failing case is identified.
    for (const Case &c : cases)
        EXPECT_EQ(ContentServer::fileNameSegment(QString::fromUtf8(c.name)), QString::fromUtf8(c.segment)) << c.name;
}

// Checks only that the machine model and locale name are non-empty on the machine running the
// test.
TEST(SystemFacts, AreNeverEmpty)
{
    EXPECT_FALSE(SystemFacts::machineModel().isEmpty());
    EXPECT_FALSE(SystemFacts::localeName().isEmpty());
}

} // namespace
