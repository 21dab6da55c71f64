// The address opener: what reaches the desktop's opener (recorded by a stand-in launcher), what
// is refused, and how xdg-open's end is read.
#include "SchemeHandlers.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "UrlOpener.h"

#include <QDir>
#include <QFile>
#include <optional>
#include <gtest/gtest.h>

using namespace velm;

namespace {

class UrlOpenerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = test::tempDir();
        qputenv("XDG_DATA_HOME", root.toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/none")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/none")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/none")).toUtf8());
        QDir().mkpath(root + QStringLiteral("/applications"));
        QFile f(root + QStringLiteral("/applications/fixture.desktop"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Desktop Entry]\nType=Application\nName=F\nExec=true %u\nMimeType=x-scheme-handler/fixtureapp;\n");
        f.close();
        SchemeHandlers::refresh();
        // The desktop's opener, stood in for: it records what it is handed and opens it.
        UrlOpener::setLauncher([this](const QUrl &url, std::function<void(bool)> done) {
            opened << url;
            done(true);
        });
    }
    void TearDown() override
    {
        UrlOpener::setLauncher({});
        SchemeHandlers::refresh();
    }
    // Opens through the callback and returns its outcome, known at once with the stand-in.
    static std::optional<bool> openLink(const QString &link)
    {
        std::optional<bool> outcome;
        UrlOpener::openLink(link, [&](bool ok) { outcome = ok; });
        return outcome;
    }
    static std::optional<bool> openApplication(const QString &scheme)
    {
        std::optional<bool> outcome;
        UrlOpener::openApplication(scheme, [&](bool ok) { outcome = ok; });
        return outcome;
    }
    QList<QUrl> opened;
};

TEST_F(UrlOpenerFixture, LinksOpenOnlyAsWebOrStoreAddresses)
{
    struct Case {
        const char *link;
        const char *opened;  // "" = refused
    };
    const Case cases[] = {
        {"https://store.example.com/app/id123?mt=8", "https://store.example.com/app/id123?mt=8"},
        {"http://example.com/a", "http://example.com/a"},
        {"itms-apps://store.example.com/app/id123?mt=8", "https://store.example.com/app/id123?mt=8"},
        {"itms://store.example.com/app/id9", "https://store.example.com/app/id9"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"data:text/html,hi", ""},
        {"fixtureapp://open", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        opened.clear();
        const std::optional<bool> ok = openLink(QString::fromLatin1(c.link));
        const QString expected = QString::fromLatin1(c.opened);
        EXPECT_EQ(ok, std::optional<bool>(!expected.isEmpty())) << c.link;
        if (expected.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty()) << c.link;
        } else {
            ASSERT_EQ(opened.size(), 1) << c.link;
            EXPECT_EQ(opened[0].toString(), expected) << c.link;
        }
    }
}

TEST_F(UrlOpenerFixture, ApplicationsOpenByTheirSchemeOnlyWhenInstalled)
{
    EXPECT_EQ(openApplication(QStringLiteral("fixtureapp")), std::optional<bool>(true));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("fixtureapp://"));
    opened.clear();
    for (const char *scheme : {"otherapp", "javascript:alert(1)//", "file", "fixture app", ""})
        EXPECT_EQ(openApplication(QString::fromLatin1(scheme)), std::optional<bool>(false)) << scheme;
    // The product's own scheme: the application is running already; nothing opens, nothing failed.
    EXPECT_EQ(openApplication(QStringLiteral("quandel")), std::optional<bool>(true));
    EXPECT_TRUE(opened.isEmpty());
}

// The desktop's opener, xdg-open, stood in for by a script of the test first on the PATH: it
// writes its arguments, one a line, and ends with the status the test chose.
TEST_F(UrlOpenerFixture, TheOpenersEndTellsWhetherTheLinkWasOpened)
{
    UrlOpener::setLauncher({});
    const QString bin = test::tempDir() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString argsFile = bin + QStringLiteral("/args");
    QFile script(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                 "[ \"$FAKE_OPENER_STATUS\" = 0 ] || echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                 "exit \"$FAKE_OPENER_STATUS\"\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);

    const QString link = QStringLiteral("https://example.org/a?b=1&c=2;touch%20x");
    struct Row {
        const char *status;
        bool opened;
    } rows[] = {{"0", true}, {"3", false}, {"4", false}};
    for (const Row &row : rows) {
        qputenv("FAKE_OPENER_STATUS", row.status);
        QFile::remove(argsFile);
        std::optional<bool> outcome;
        UrlOpener::openLink(link, [&](bool opened) { outcome = opened; });
        ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); })) << row.status;
        EXPECT_EQ(*outcome, row.opened) << row.status;
        // One argument, the address as it stands: no shell between.
        QFile args(argsFile);
        ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << row.status;
        EXPECT_EQ(QString::fromUtf8(args.readAll()), link + QLatin1Char('\n')) << row.status;
    }

    // A refused address never reaches the opener.
    QFile::remove(argsFile);
    std::optional<bool> outcome;
    UrlOpener::openLink(QStringLiteral("javascript:alert(1)"), [&](bool opened) { outcome = opened; });
    EXPECT_EQ(outcome, std::optional<bool>(false));
    EXPECT_FALSE(QFile::exists(argsFile));
    qputenv("PATH", path);
    qunsetenv("FAKE_OPENER_STATUS");
}

} // namespace

