#include "Bundle.h"
#include "CopyrightsView.h"
#include "HomeScreenServices.h"
#include "ImageButton.h"
#include "KeyCommands.h"
#include "Log.h"
#include "OpenedUrls.h"
#include "ScreensTestSupport.h"
#include "StringTable.h"
#include "VelmInfosViewController.h"
#include "ViewAlpha.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>

using namespace velm;
using namespace velm::test;

namespace {

class FakeMoreAppsButton : public MoreAppsCornerButton {
public:
    explicit FakeMoreAppsButton(int *checks) : m_checks(checks) { m_view.resize(80, 80); }
    QWidget *view() override { return &m_view; }
    void check() override { ++*m_checks; }

private:
    QWidget m_view;
    int *m_checks;
};

class InfoScreenTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        previousRoot = Bundle::root();
        Bundle::setRoot(tempDir());
        QFile page(Bundle::root() + QStringLiteral("/copyrights.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<p><a name=\"top\"></a>Licences</p><p><a href=\"https://example.org/licence\">licence</a></p>");
        page.close();
        writeTable({{"website url", "https://maker.example/"},
                    {"facebook url", "https://social.example/maker"},
                    {"twitter url", "https://micro.example/maker"},
                    {"pendral url", "https://maker.example/pendral?from=quandel&x=1"},
                    {"surmel url", ""},
                    {"dravik url", "https://maker.example/dravik"},
                    {"ilvex url", "https://maker.example/ilvex"},
                    {"ostrel url", "javascript:alert(1)"},
                    {"site label", "Our website"}});
        previousSink = Log::setSink([this](const QString &line) { log << line; });
        services = HomeScreenServices::shared();
        HomeScreenServices::shared().makeMoreAppsButton = [this] { ++made; return std::make_unique<FakeMoreAppsButton>(&checks); };
    }
    void TearDown() override
    {
        HomeScreenServices::shared() = services;
        Log::setSink(previousSink);
        Bundle::setRoot(previousRoot);
        ui::StringTable::reload();
    }
    void writeTable(const QList<QPair<const char *, const char *>> &entries)
    {
        QFile f(Bundle::root() + QStringLiteral("/Localizable.strings"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto &e : entries)
            f.write(QStringLiteral("\"%1\" = \"%2\";\n").arg(QString::fromUtf8(e.first), QString::fromUtf8(e.second)).toUtf8());
        f.close();
        ui::StringTable::reload();
    }

    QString previousRoot;
    Log::Sink previousSink;
    QStringList log;
    HomeScreenServices services;
    int made = 0, checks = 0;
    OpenedUrls opened;
};

TEST_F(InfoScreenTest, EachLinkHandsExactlyItsStringTableAddressToTheOpener)
{
    VelmInfosViewController screen;
    screen.view();
    const QStringList expected = {QStringLiteral("https://maker.example/"), QStringLiteral("https://social.example/maker"),
                                  QStringLiteral("https://micro.example/maker"),
                                  QStringLiteral("https://maker.example/pendral?from=quandel&x=1"), QString(),
                                  QStringLiteral("https://maker.example/dravik"), QStringLiteral("https://maker.example/ilvex"),
                                  QString()};
    using Action = void (VelmInfosViewController::*)();
    const Action actions[] = {&VelmInfosViewController::openSite,    &VelmInfosViewController::openFacebook,
                              &VelmInfosViewController::openTwitter, &VelmInfosViewController::openPendral,
                              &VelmInfosViewController::openSurmel,  &VelmInfosViewController::openDravik,
                              &VelmInfosViewController::openIlvex,   &VelmInfosViewController::openOstrel};
    for (int i = 0; i < 8; ++i) {
        opened.urls.clear();
        (screen.*actions[i])();
        if (expected[i].isEmpty()) {
            EXPECT_TRUE(opened.urls.isEmpty()) << i;
        } else {
            ASSERT_EQ(opened.urls.size(), 1) << i;
            EXPECT_EQ(opened.urls.first().toString(), expected[i]);
        }
        // A button whose address is empty could never work: it is not shown.
        EXPECT_EQ(screen.linkButtons()[i]->isVisibleTo(screen.view()), i != 4) << i;
    }
    EXPECT_TRUE(log.filter(QStringLiteral("surmel url")).size() == 1);

    // A click reaches the same action.
    opened.urls.clear();
    screen.linkButtons()[0]->click();
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST_F(InfoScreenTest, LabelsAndVersion)
{
    VelmInfosViewController screen;
    screen.view();
    EXPECT_EQ(screen.siteLabel()->text(), QStringLiteral("Our website"));
    EXPECT_EQ(screen.versionLabel()->text(), QStringLiteral("v 1.0.0"));
    EXPECT_EQ(screen.siteLabel()->textFormat(), Qt::PlainText);
}

TEST_F(InfoScreenTest, PhonesCarryTheMoreAppsButtonInTheCornerAndTabletsNeitherItNorBack)
{
    {
        VelmInfosViewController phone;
        QWidget *v = phone.view();
        ASSERT_EQ(made, 1);
        ASSERT_NE(phone.moreAppsButton(), nullptr);
        EXPECT_EQ(phone.moreAppsButton()->geometry(), QRect(320 - 80, 480 - 80, 80, 80));
        EXPECT_NE(phone.backButton(), nullptr);
        EXPECT_EQ(phone.mainView()->y(), 0);
        phone.viewWillAppear(false);
        EXPECT_EQ(checks, 1);
        (void)v;
    }
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    VelmInfosViewController tablet;
    tablet.view();
    tablet.viewWillAppear(false);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(tablet.moreAppsButton(), nullptr);
    EXPECT_EQ(tablet.backButton(), nullptr);
    EXPECT_EQ(tablet.view()->size(), QSize(320, 480)) << "the popover's size";
}

TEST_F(InfoScreenTest, OnALongScreenTheContentIsCentredVertically)
{
    DeviceProfile::setCurrent(DeviceProfile::phoneLong());
    VelmInfosViewController screen;
    screen.view();
    const int h = int(DeviceProfile::phoneLong().screenPoints.height());
    EXPECT_EQ(screen.mainView()->y() + screen.mainView()->height() / 2, h / 2);
}

TEST_F(InfoScreenTest, CopyrightsFadeInOverOneAndAHalfSecondsAndGoAtOnce)
{
    VelmInfosViewController screen;
    screen.view()->resize(320, 480);
    screen.openCopyrights();
    QPointer<CopyrightsView> panel = screen.copyrightsView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->geometry(), screen.view()->rect()) << "sized to its host";
    EXPECT_NEAR(ui::ViewAlpha::alpha(panel), 0.0, 1e-9);
    advance(0.75);
    EXPECT_GT(ui::ViewAlpha::alpha(panel), 0.2);
    EXPECT_LT(ui::ViewAlpha::alpha(panel), 0.9);
    advance(0.8);
    EXPECT_NEAR(ui::ViewAlpha::alpha(panel), 1.0, 1e-9);
    EXPECT_TRUE(panel->page()->toPlainText().contains(QStringLiteral("Licences")));

    panel->closeButton()->click();
    EXPECT_FALSE(panel->isVisible()) << "at once, no fade";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
}

TEST_F(InfoScreenTest, EscapeClosesTheCopyrightsPanelFirstThenTheScreen)
{
    QWidget window;
    window.resize(320, 480);
    VelmInfosViewController screen;
    screen.view()->setParent(&window);
    window.show();
    screen.openCopyrights();
    QPointer<CopyrightsView> panel = screen.copyrightsView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(ui::KeyCommands::escapeButton(&window), panel->closeButton());
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(ui::KeyCommands::handleKey(&window, &escape));
    EXPECT_FALSE(panel->isVisible());
    // With the panel gone, Escape is the screen's back button.
    EXPECT_EQ(ui::KeyCommands::escapeButton(&window), screen.backButton());
    screen.view()->setParent(nullptr);
}

TEST_F(InfoScreenTest, LinksOfTheCopyrightsPageNeverNavigateThePanel)
{
    QWidget host;
    host.resize(320, 480);
    auto *panel = new CopyrightsView(&host);
    const QString before = panel->page()->toHtml();
    struct Row {
        const char *link;
        bool opens;
    } rows[] = {{"https://example.org/licence", true}, {"http://example.org/x", true},
                {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
                {"other.html", false},                 {"#top", false}};
    for (const Row &r : rows) {
        opened.urls.clear();
        panel->linkActivated(QUrl(QString::fromLatin1(r.link)));
        EXPECT_EQ(opened.urls.size(), r.opens ? 1 : 0) << r.link;
        EXPECT_EQ(panel->page()->toHtml(), before) << r.link;
        EXPECT_TRUE(panel->page()->source().isEmpty()) << r.link;
    }
    EXPECT_FALSE(panel->page()->openLinks());
    EXPECT_FALSE(panel->page()->openExternalLinks());
}

} // namespace
