// The address opener, observed through QDesktopServices' URL handlers: what reaches the
// desktop, and what is refused.
#include "SchemeHandlers.h"
#include "TestEnvironment.h"
#include "UrlOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

namespace {

class Catcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

const char *const kSchemes[] = {"http", "https", "itms-apps", "itms", "file", "javascript", "fixtureapp", "otherapp", "data"};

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
        for (const char *s : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), &catcher, "open");
    }
    void TearDown() override
    {
        for (const char *s : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        SchemeHandlers::refresh();
    }
    Catcher catcher;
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
        catcher.opened.clear();
        const bool ok = UrlOpener::openLink(QString::fromLatin1(c.link));
        const QString expected = QString::fromLatin1(c.opened);
        EXPECT_EQ(ok, !expected.isEmpty()) << c.link;
        if (expected.isEmpty()) {
            EXPECT_TRUE(catcher.opened.isEmpty()) << c.link;
        } else {
            ASSERT_EQ(catcher.opened.size(), 1) << c.link;
            EXPECT_EQ(catcher.opened[0].toString(), expected) << c.link;
        }
    }
}

TEST_F(UrlOpenerFixture, ApplicationsOpenByTheirSchemeOnlyWhenInstalled)
{
    EXPECT_TRUE(UrlOpener::openApplication(QStringLiteral("fixtureapp")));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), QStringLiteral("fixtureapp://"));
    catcher.opened.clear();
    for (const char *scheme : {"otherapp", "javascript:alert(1)//", "file", "fixture app", ""})
        EXPECT_FALSE(UrlOpener::openApplication(QString::fromLatin1(scheme))) << scheme;
    EXPECT_TRUE(catcher.opened.isEmpty());
}

} // namespace

#include "UrlOpenerTest.moc"
