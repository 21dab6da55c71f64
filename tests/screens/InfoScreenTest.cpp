#include "Bundle.h"
#include "CopyrightsView.h"
#include "DesktopLinks.h"
#include "HomeScreenServices.h"
#include "ImageButton.h"
#include "KeyCommands.h"
#include "Log.h"
#include "OpenedUrls.h"
#include "PromptView.h"
#include "ScreensTestSupport.h"
#include "StringTable.h"
#include "UrlOpener.h"
#include "VelmInfosViewController.h"
#include "ViewAlpha.h"

#include <QFile>
#include <QKeyEvent>
#include <QTextBrowser>

using namespace velm;
using namespace velm::test;

namespace {

// Corner button handed out by the fixture's factory: its view is always 80x80, so the corner's
// place can be computed exactly, and each check() adds one to a counter the fixture owns.
class FakeMoreAppsButton : public MoreAppsCornerButton {
public:
    // The pointer refers to the fixture's counter, which outlives every screen built within a
    // test.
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
        // The root is swapped before any file is written, because every path below is built from
        // Bundle::root().
        previousRoot = Bundle::root();
        Bundle::setRoot(tempDir());
        QFile page(Bundle::root() + QStringLiteral("/copyrights.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        // The page carries a "top" anchor and one external link; the fade test looks for the word
        // "Licences" in it.
        page.write("<p><a name=\"top\"></a>Licences</p><p><a href=\"https://example.org/licence\">licence</a></p>");
        page.close();
        // Two entries are built to fail: the "surmel" address is empty and the "ostrel" address is
        // a script address, not a web address; the first test expects neither to reach the opener.
        writeTable({{"website url", "https://maker.example/"},
                    {"facebook url", "https://social.example/maker"},
                    {"twitter url", "https://micro.example/maker"},
                    {"pendral url", "https://maker.example/pendral?from=quandel&x=1"},
                    {"surmel url", ""},
                    {"dravik url", "https://maker.example/dravik"},
                    {"ilvex url", "https://maker.example/ilvex"},
                    {"ostrel url", "javascript:alert(1)"},
                    {"site label", "Our website"}});
        // The previous sink is kept so TearDown can put it back.
        previousSink = Log::setSink([this](const QString &line) { log << line; });
        // The shared services are copied before the factory is replaced, so TearDown can restore
        // them whole.
        services = HomeScreenServices::shared();
        HomeScreenServices::shared().makeMoreAppsButton = [this] { ++made; return std::make_unique<FakeMoreAppsButton>(&checks); };
    }
    void TearDown() override
    {
        // Order matters here: open prompts are deleted so none carries into the next test, and the
        // string table is reloaded only after the bundle root is restored, so it reads the real
        // table again.
        handLinksToDesktopServices();
        for (ui::PromptView *p : ui::PromptView::visiblePrompts())
            delete p;
        HomeScreenServices::shared() = services;
        Log::setSink(previousSink);
        Bundle::setRoot(previousRoot);
        ui::StringTable::reload();
    }
    void writeTable(const QList<QPair<const char *, const char *>> &entries)
    {
        // Writes the table in the strings-file form "key" = "value"; with one line per entry.
        QFile f(Bundle::root() + QStringLiteral("/Localizable.strings"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const auto &e : entries)
            f.write(QStringLiteral("\"%1\" = \"%2\";\n").arg(QString::fromUtf8(e.first), QString::fromUtf8(e.second)).toUtf8());
        f.close();
        // Reloaded so values written mid-test take effect at once.
        ui::StringTable::reload();
    }

    QString previousRoot;
    Log::Sink previousSink;
    QStringList log;
    HomeScreenServices services;
    // made counts corner buttons the factory built; checks counts check() calls on them.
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
    // Member pointers in the order of linkButtons(), so index i pairs an action, its expected
    // address and its button; index 4 has an empty address and index 7 a script address, and both
    // must open nothing.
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
    // The empty address is logged exactly once while the screen is built and used.
    EXPECT_TRUE(log.filter(QStringLiteral("surmel url")).size() == 1);

    // A click reaches the same action.
    opened.urls.clear();
    // Button 0 is the site link, so one URL is expected.
    screen.linkButtons()[0]->click();
    EXPECT_EQ(opened.urls.size(), 1);
}

TEST_F(InfoScreenTest, LabelsAndVersion)
{
    VelmInfosViewController screen;
    screen.view();
    EXPECT_EQ(screen.siteLabel()->text(), QStringLiteral("Our website"));
    EXPECT_EQ(screen.versionLabel()->text(), QStringLiteral("v 1.0.0"));
    // Plain text, so a string-table value is never read as markup.
    EXPECT_EQ(screen.siteLabel()->textFormat(), Qt::PlainText);
}

TEST_F(InfoScreenTest, PhonesCarryTheMoreAppsButtonInTheCornerAndTabletsNeitherItNorBack)
{
    {
        VelmInfosViewController phone;
        QWidget *v = phone.view();
        // Building the phone view calls the factory once.
        ASSERT_EQ(made, 1);
        ASSERT_NE(phone.moreAppsButton(), nullptr);
        // The fake's 80x80 square sits in the bottom-right corner of a 320x480 view: x 240, y 400.
        EXPECT_EQ(phone.moreAppsButton()->geometry(), QRect(320 - 80, 480 - 80, 80, 80));
        EXPECT_NE(phone.backButton(), nullptr);
        EXPECT_EQ(phone.mainView()->y(), 0);
        phone.viewWillAppear(false);
        // viewWillAppear asks the corner button to check once.
        EXPECT_EQ(checks, 1);
        (void)v;
    }
    // The phone screen is already destroyed; made staying at 1 below shows the tablet screen never
    // calls the factory.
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
    // The content's vertical middle is the screen's middle, both sides using integer halves.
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
    // The panel starts fully transparent.
    EXPECT_NEAR(ui::ViewAlpha::alpha(panel), 0.0, 1e-9);
    advance(0.75);
    // At 0.75 s, half of the 1.5 s fade, alpha is somewhere between 0.2 and 0.9, not yet done.
    EXPECT_GT(ui::ViewAlpha::alpha(panel), 0.2);
    EXPECT_LT(ui::ViewAlpha::alpha(panel), 0.9);
    advance(0.8);
    // After 1.55 s in all the fade is over.
    EXPECT_NEAR(ui::ViewAlpha::alpha(panel), 1.0, 1e-9);
    EXPECT_TRUE(panel->page()->toPlainText().contains(QStringLiteral("Licences")));

    panel->closeButton()->click();
    // Closing hides the panel at once, with no fade out.
    EXPECT_FALSE(panel->isVisible()) << "at once, no fade";
    // Flushing deferred deletes shows the panel deletes itself once closed: the QPointer goes
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
}

TEST_F(InfoScreenTest, EscapeClosesTheCopyrightsPanelFirstThenTheScreen)
{
    QWidget window;
    window.resize(320, 480);
    VelmInfosViewController screen;
    // The screen's view goes into the window so KeyCommands, starting from the window, finds its
    // buttons.
    screen.view()->setParent(&window);
    window.show();
    screen.openCopyrights();
    QPointer<CopyrightsView> panel = screen.copyrightsView();
    ASSERT_TRUE(panel);
    // While the panel is open its close button is the Escape target, ahead of the screen's back
    // button.
    EXPECT_EQ(ui::KeyCommands::escapeButton(&window), panel->closeButton());
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(ui::KeyCommands::handleKey(&window, &escape));
    EXPECT_FALSE(panel->isVisible());
    // With the panel gone, Escape is the screen's back button.
    EXPECT_EQ(ui::KeyCommands::escapeButton(&window), screen.backButton());
    // The view is detached before the screen and then the window go out of scope, so the window no
    // longer holds it as a child.
    screen.view()->setParent(nullptr);
}

TEST_F(InfoScreenTest, LinksOfTheCopyrightsPageNeverNavigateThePanel)
{
    QWidget host;
    host.resize(320, 480);
    auto *panel = new CopyrightsView(&host);
    // Saved to show that no link, opened or not, changes what the panel shows.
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
        // An empty source means the page browser never navigated.
        EXPECT_TRUE(panel->page()->source().isEmpty()) << r.link;
    }
    EXPECT_FALSE(panel->page()->openLinks());
    // The browser's own link following is off, so every link goes through linkActivated.
    EXPECT_FALSE(panel->page()->openExternalLinks());
}

// The first and last columns where the footer text is drawn: the screen rendered with and
// without the label.
std::pair<int, int> footerTextColumns(VelmInfosViewController &screen)
{
    QWidget *v = screen.view();
    // Both images start black so areas the view leaves transparent compare equal.
    auto render = [v] {
        QImage img(v->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        v->render(&img);
        return img;
    };
    const QImage with = render();
    screen.creditsLabel()->hide();
    const QImage without = render();
    screen.creditsLabel()->show();
    // If no pixel differs, last stays below first; callers assert against that.
    int first = with.width(), last = -1;
    for (int y = 0; y < with.height(); ++y) {
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) != without.pixel(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

TEST_F(InfoScreenTest, TheFooterTextIsCentredUnlessTheMoreAppsCornerShows)
{
    struct Row {
        const char *what;
        DeviceProfile device;
        bool cornerService;  // the product makes a corner
        bool cornerShown;    // its list has arrived
    };
    const Row rows[] = {
        {"phone without a content server", DeviceProfile::phone(), false, false},
        {"phone before the list", DeviceProfile::phone(), true, false},
        {"long phone before the list", DeviceProfile::phoneLong(), true, false},
        {"tablet", DeviceProfile::tablet(), true, false},
        {"phone with the corner", DeviceProfile::phone(), true, true},
    };
    for (const Row &row : rows) {
        DeviceProfile::setCurrent(row.device);
        // Row without a content server: the factory is emptied so no corner button is made.
        if (!row.cornerService)
            HomeScreenServices::shared().makeMoreAppsButton = {};
        QWidget window;
        VelmInfosViewController screen;
        screen.view()->setParent(&window);
        window.resize(screen.view()->size());
        window.show();
        screen.viewWillAppear(false);
        if (screen.moreAppsButton())
            screen.moreAppsButton()->setVisible(row.cornerShown);
        const int width = screen.view()->width();
        const auto [first, last] = footerTextColumns(screen);
        ASSERT_GE(last, first) << row.what;
        if (row.cornerShown) {
            // Beside the corner, clear of its square.
            EXPECT_LT(last, screen.moreAppsButton()->x()) << row.what;
            // The corner going again puts the text back in the middle.
            screen.moreAppsButton()->hide();
            const auto [again, lastAgain] = footerTextColumns(screen);
            // Columns first..last are inclusive, so the text's middle is (first + last + 1) / 2;
            // text in columns 100..219 has its middle at 160, half of 320.
            EXPECT_NEAR((again + lastAgain + 1) / 2.0, width / 2.0, 1.0) << row.what << ", corner gone";
        } else {
            EXPECT_NEAR((first + last + 1) / 2.0, width / 2.0, 1.0) << row.what;
        }
        screen.view()->setParent(nullptr);
        // Restored for the next row, since a row may have emptied it.
        HomeScreenServices::shared().makeMoreAppsButton = [this] { ++made; return std::make_unique<FakeMoreAppsButton>(&checks); };
    }
}

TEST_F(InfoScreenTest, ACopyrightsLinkThatNoBrowserOpensIsToldInAnAlert)
{
    QWidget window;
    window.resize(320, 480);
    auto *panel = new CopyrightsView(&window);
    window.show();
    QList<QUrl> handed;
    bool opens = true;
    // The launcher answers through done(opens), so the test picks success or failure per call.
    UrlOpener::setLauncher([&](const QUrl &url, std::function<void(bool)> done) {
        handed << url;
        done(opens);
    });

    panel->linkActivated(QUrl(QStringLiteral("https://example.org/licence")));
    EXPECT_EQ(handed.size(), 1);
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty()) << "opened: nothing to tell";

    opens = false;
    panel->linkActivated(QUrl(QStringLiteral("https://example.org/licence")));
    // A failed open shows one alert, over the panel's window, with a single button and the address
    // in its text.
    ASSERT_EQ(ui::PromptView::visiblePrompts().size(), 1);
    ui::PromptView *alert = ui::PromptView::visiblePrompts().first();
    EXPECT_EQ(alert->title(), ui::StringTable::text(QStringLiteral("link failed title")));
    EXPECT_EQ(alert->window(), &window);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    bool namesTheAddress = false;
    for (const QLabel *l : alert->findChildren<QLabel *>())
        namesTheAddress = namesTheAddress || l->text().contains(QStringLiteral("https://example.org/licence"));
    EXPECT_TRUE(namesTheAddress);
    alert->dismissWithClickedButtonIndex(0, false);

    // A failure that comes after the panel was closed still reaches the user.
    std::function<void(bool)> later;
    // This launcher keeps the callback without answering, so the failure can arrive after the
    // panel has closed.
    UrlOpener::setLauncher([&](const QUrl &, std::function<void(bool)> done) { later = std::move(done); });
    panel->linkActivated(QUrl(QStringLiteral("https://example.org/other")));
    panel->close();
    ASSERT_TRUE(later);
    later(false);
    EXPECT_EQ(ui::PromptView::visiblePrompts().size(), 1);
    // Links that are not web addresses stay ignored, as before: no opener, no alert.
    for (ui::PromptView *p : ui::PromptView::visiblePrompts())
        p->dismissWithClickedButtonIndex(0, false);
    later = {};
    panel = new CopyrightsView(&window);
    panel->linkActivated(QUrl(QStringLiteral("file:///etc/passwd")));
    // later stays empty: the local file address never reached the launcher.
    EXPECT_FALSE(later);
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty());
}

// The alert that a link was not opened stands over the light copyrights panel: the panel's
// text does not show through the alert's box. Its box is compared over a page full of text and
// an empty page, its rounded corners left out.
TEST_F(InfoScreenTest, TheLinkNotOpenedAlertIsNotMixedWithThePanelsText)
{
    QString licences;
    // At least 3000 characters of text, enough to fill the panel behind the alert.
    while (licences.size() < 3000)
        licences += QStringLiteral("Licences and copyrights of the parts of this application, with their terms. ");
    QImage shots[2];
    // Run 0 uses an empty page, run 1 a full one; each run's shot is stored at its own index.
    for (int withText : {0, 1}) {
        QFile page(Bundle::root() + QStringLiteral("/copyrights.html"));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        page.write(withText ? QStringLiteral("<p style=\"font-size: 20px\">%1</p>").arg(licences).toUtf8() : QByteArray("<p></p>"));
        page.close();
        QWidget window;
        window.resize(320, 480);
        auto *panel = new CopyrightsView(&window);
        window.show();
        // Two seconds passes the 1.5 s fade, so the panel is fully opaque.
        advance(2);  // faded in
        UrlOpener::setLauncher([](const QUrl &, std::function<void(bool)> done) { done(false); });
        panel->linkActivated(QUrl(QStringLiteral("https://example.org/licence")));
        ASSERT_EQ(ui::PromptView::visiblePrompts().size(), 1);
        ui::PromptView *alert = ui::PromptView::visiblePrompts().first();
        // One second for the alert to appear.
        advance(1);
        const QWidget *box = alert->findChild<QWidget *>(QStringLiteral("PromptBox"));
        ASSERT_NE(box, nullptr);
        // Inset 12 pixels on every side to leave out the box's rounded corners.
        const QRect inner = QRect(box->mapTo(&window, QPoint(0, 0)), box->size()).adjusted(12, 12, -12, -12);
        ASSERT_TRUE(window.rect().contains(inner));
        // RGB32 so the channels compare with no alpha.
        shots[withText] = window.grab(inner).toImage().convertToFormat(QImage::Format_RGB32);
        // Deleted so the next run starts with no prompt.
        delete alert;
    }
    ASSERT_EQ(shots[0].size(), shots[1].size());
    int most = 0;
    for (int y = 0; y < shots[0].height(); ++y)
        for (int x = 0; x < shots[0].width(); ++x) {
            const QRgb a = shots[0].pixel(x, y), b = shots[1].pixel(x, y);
            most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                             std::abs(qBlue(a) - qBlue(b))});
        }
    // No channel differs by more than 1, so the panel's text does not show through the box.
    EXPECT_LE(most, 1);
}

} // namespace
