// The installed-application test on a fixture desktop: .desktop files and mimeapps.list in a
// temporary XDG tree, checked against xdg-mime.
#include "SchemeHandlers.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Creates the parent folders first, so a fixture can sit at any depth, for example under
// sys/applications/vendor. If the file cannot be opened, ASSERT_TRUE fails the test and returns
// only from this helper, so the calling test still runs on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Builds a minimal Application entry whose MimeType list always begins with text/plain and then
// names the given type. Passing hidden adds Hidden=true, and the first test expects such an entry
// not to count.
QByteArray desktopEntry(const QByteArray &mime, bool hidden = false)
{
    return "[Desktop Entry]\nType=Application\nName=Fixture\nExec=true %u\nMimeType=text/plain;" + mime + ";\n" +
           (hidden ? "Hidden=true\n" : "");
}

class SchemeHandlersFixture : public ::testing::Test {
protected:
    // Points all four XDG variables into a fresh temporary tree, so only the fixture files are
    // seen. User entries go under root/data/applications, system entries under root/sys, and
    // mimeapps.list files under root/config and root/etc. The refresh comes after the variables
    // are set, so no cached answer from an earlier tree survives.
    void SetUp() override
    {
        root = test::tempDir();
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/sys")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/etc")).toUtf8());
        SchemeHandlers::refresh();
    }
    // Refreshes again so later tests never get answers cached from this tree.
    void TearDown() override { SchemeHandlers::refresh(); }
    QString apps() const { return root + QStringLiteral("/data/applications"); }
    QString root;
};

TEST_F(SchemeHandlersFixture, ADesktopFileListingTheSchemeMakesItInstalled)
{
    writeFile(apps() + QStringLiteral("/fixture-app.desktop"), desktopEntry("x-scheme-handler/fixtureapp"));
    writeFile(apps() + QStringLiteral("/hidden-app.desktop"), desktopEntry("x-scheme-handler/hiddenapp", true));
    // A system entry one folder deep under a vendor directory is expected to count, so subfolders
    // of the data directories are searched.
    writeFile(root + QStringLiteral("/sys/applications/vendor/sys-app.desktop"), desktopEntry("x-scheme-handler/sysapp"));

    struct Case {
        const char *scheme;
        bool installed;
    };
    // Case does not matter ("FixtureApp"). A hidden entry and an unlisted scheme do not count.
    // Strings that are not plain scheme names (a space, a path, an empty string, a leading digit,
    // a trailing "://") are refused. "quandel" counts with no entry in the tree at all.
    const Case cases[] = {{"fixtureapp", true}, {"FixtureApp", true}, {"sysapp", true},     {"hiddenapp", false},
                          {"otherapp", false},  {"quandel", true},    {"fixture app", false}, {"../x", false},
                          {"", false},          {"1abc", false},      {"fixtureapp://", false}};
    for (const Case &c : cases)
        EXPECT_EQ(SchemeHandlers::isInstalled(QString::fromUtf8(c.scheme)), c.installed) << c.scheme;
}

// The first false answer is cached: writing the entry alone leaves it false until refresh() is
// called.
TEST_F(SchemeHandlersFixture, AnswersAreCachedUntilRefresh)
{
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("lateapp")));
    writeFile(apps() + QStringLiteral("/late.desktop"), desktopEntry("x-scheme-handler/lateapp"));
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("lateapp")));
    SchemeHandlers::refresh();
    EXPECT_TRUE(SchemeHandlers::isInstalled(QStringLiteral("lateapp")));
}

TEST_F(SchemeHandlersFixture, MimeAppsListAddsAndRemovesAssociations)
{
    // The entry names the scheme only through mimeapps.list.
    writeFile(apps() + QStringLiteral("/viewer.desktop"), desktopEntry("text/html"));
    // The user's Default Applications makes listedapp count through viewer.desktop, whose own
    // MimeType never names it. ghostapp points at a desktop file that does not exist, so it must
    // not count.
    writeFile(root + QStringLiteral("/config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/listedapp=viewer.desktop\nx-scheme-handler/ghostapp=absent.desktop\n");
    writeFile(apps() + QStringLiteral("/removed.desktop"), desktopEntry("x-scheme-handler/removedapp"));
    // Removed Associations in the system config directory cancels the claim that removed.desktop
    // makes in its own MimeType line.
    writeFile(root + QStringLiteral("/etc/mimeapps.list"), "[Removed Associations]\nx-scheme-handler/removedapp=removed.desktop\n");
    EXPECT_TRUE(SchemeHandlers::isInstalled(QStringLiteral("listedapp")));
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("ghostapp")));
    EXPECT_FALSE(SchemeHandlers::isInstalled(QStringLiteral("removedapp")));
}

// Needs xdg-mime on the PATH, and fails if it does not finish within 20 seconds.
TEST_F(SchemeHandlersFixture, AgreesWithXdgMime)
{
    writeFile(apps() + QStringLiteral("/fixture-app.desktop"), desktopEntry("x-scheme-handler/fixtureapp"));
    for (const char *scheme : {"fixtureapp", "otherapp"}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The desktop-session variables are dropped so the answer of xdg-mime does not depend on
        // the session that runs the test.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        env.remove(QStringLiteral("DESKTOP_SESSION"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                              QStringLiteral("x-scheme-handler/") + QString::fromLatin1(scheme)});
        ASSERT_TRUE(p.waitForFinished(20000)) << "xdg-mime (package xdg-utils) did not run";
        // Any non-blank output means xdg-mime found a default handler, which is the same yes-or-no
        // that isInstalled gives.
        const bool xdgFound = !p.readAllStandardOutput().trimmed().isEmpty();
        EXPECT_EQ(SchemeHandlers::isInstalled(QString::fromLatin1(scheme)), xdgFound) << scheme;
    }
}

} // namespace
