// The social-network album browser against the local test service: an open session or a full
// browser login, the alerts of the failure paths, hostile ids, a pick reaching the detection,
// and Cancel while loading.
#include "ChoosePicViewController.h"
#include "HomeScreenServices.h"
#include "ImageCache.h"
#include "ImageButton.h"
#include "Popover.h"
#include "VelmHomeViewController.h"
#include "FacebookAlbumViewController.h"
#include "FacebookAlbumsListViewController.h"
#include "FacebookPhotoBrowser.h"
#include "PhotoFlowTestSupport.h"
#include "SocialLogin.h"
#include "SocialSession.h"
#include "SocialTestService.h"
#include "VelmImagePicker.h"

#include <QDirIterator>
#include <QFile>
#include <QBuffer>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

using namespace velm;
using namespace velm::test;

namespace {

class SocialAlbumBrowserTest : public PhotoFlowTest {
protected:
    // Every test starts logged out: the session is closed before the service is installed, and
    // tests that need a session call openSession themselves. Logins open through the service's
    // test browser. The image cache gets a root in the test's temporary folder and loses its
    // memory copies, so covers must come from the network or from that root's files.
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        SocialSession::close();
        service.install();
        SocialLogin::setOpener(&SocialTestService::testBrowser);
        ImageCache::shared().setRoot(tempDir() + QStringLiteral("/images"));
        ImageCache::shared().clearMemory();
    }
    // Resets the home-screen hooks, which the tablet test replaces with its own picker factory. It
    // also drops the login opener and closes the session before the base class tears down. This
    // keeps a test's session or opener from reaching the next test, and lets a test call TearDown
    // and SetUp itself between cases.
    void TearDown() override
    {
        HomeScreenServices::shared() = HomeScreenServices{};
        SocialLogin::setOpener(nullptr);
        SocialSession::close();
        PhotoFlowTest::TearDown();
    }
    // Opens a session with the service's own token, as a finished login would. The test stops at
    // once if that fails.
    void openSession() { ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {})); }

    // The photo-source screen with its social-network button pressed.
    FacebookAlbumsListViewController *openBrowser()
    {
        // Shows a fresh photo-source screen and presses its social button, then gives the
        // presentation one second of fake time. It returns the first controller on the picker's
        // browser stack, the album list. It returns null when no browser opened or the root is not
        // a list, and callers catch that with ASSERT_NE.
        source = new ChoosePicViewController;
        show(source);
        // Here the button must be shown; WithoutAServiceTheButtonStaysHidden shows it hidden after
        // Settings::clear.
        EXPECT_FALSE(source->facebookButton()->isHidden());
        source->chooseFacebook(source->facebookButton());
        advance(1);
        browser = source->imagePicker()->facebookBrowser();
        EXPECT_NE(browser, nullptr);
        // value(0) gives null on an empty stack instead of failing, and qobject_cast gives null
        // for any other kind of root.
        return browser ? qobject_cast<FacebookAlbumsListViewController *>(browser->viewControllers().value(0)) : nullptr;
    }
    FacebookAlbumViewController *openAlbum(FacebookAlbumsListViewController *list, int row)
    {
        // Selecting a row pushes that album's grid. The wait is for a stack of two controllers,
        // and the extra second lets the push animation end before the top is taken as the grid.
        list->didSelectRow(row);
        // This wait's result is not checked; a grid that never arrived shows up as a null return,
        // which callers assert on.
        waitUntil([&] { return browser && browser->viewControllers().size() == 2; });
        advance(1);
        return browser ? qobject_cast<FacebookAlbumViewController *>(browser->topViewController()) : nullptr;
    }
    void expectNoTokenOutsideHeaders()
    {
        // The token must appear in no request target on either server, whether in the path or in
        // the query.
        for (const auto *server : {&service.graph, &service.other})
            for (const auto &r : server->requests())
                EXPECT_FALSE(r.target.contains(SocialTestService::kToken)) << r.target.constData();
        // The other server serves the picture files (covers, thumbnails, full photos) and must
        // never receive an authorization header.
        for (const auto &r : service.other.requests())
            EXPECT_FALSE(r.headers.contains("authorization")) << r.target.constData();
        // The service keeps its own list of broken rules, and an empty list is expected.
        EXPECT_EQ(service.violations(), QStringList());
    }

    // The local test service, with a graph server and a separate server for picture files. Tests
    // change its albums, dialog answer, routes or picture body before opening the browser.
    SocialTestService service;
    // Guarded pointers become null once their object is deleted, so checks after deferred deletes
    // cannot touch freed screens.
    QPointer<ChoosePicViewController> source;
    QPointer<FacebookPhotoBrowser> browser;
};

TEST_F(SocialAlbumBrowserTest, WithoutAServiceTheButtonStaysHidden)
{
    // Clearing the settings after SetUp leaves no configured service. The button stays hidden, and
    // calling its action directly with a null sender still presents nothing.
    Settings::clear();
    auto *screen = new ChoosePicViewController;
    show(screen);
    EXPECT_TRUE(screen->facebookButton()->isHidden());
    screen->chooseFacebook(nullptr);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

TEST_F(SocialAlbumBrowserTest, AnOpenSessionLoadsTheAlbumsWithoutALogin)
{
    // With a session already open, the list fills with its three albums without any request to the
    // login dialog, and no progress display is left showing.
    openSession();
    auto *list = openBrowser();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->tableView()->count() == 3; }));
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/dialog/oauth")).isEmpty());
    EXPECT_EQ(list->tableView()->item(1)->text(), QStringLiteral("Album 2"));
    EXPECT_FALSE(browser->isHudShown());
    // Waiting for the third cover's request before the token check lets the check include the
    // picture requests as well as the album request.
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C3.png")).size() == 1; }));
    expectNoTokenOutsideHeaders();
}

TEST_F(SocialAlbumBrowserTest, ABrowserLoginThenAPickGoesToTheDetection)
{
    // With no session, opening the browser runs one full login through the test browser. The
    // service sees the verifier checked, and the session is left open.
    auto *list = openBrowser();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->albums().size() == 3; }));
    EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/dialog/oauth")).size(), 1);
    EXPECT_TRUE(service.verifierChecked);
    EXPECT_TRUE(SocialSession::load().isOpen());

    auto *grid = openAlbum(list, 1);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), QStringLiteral("Album 2"));
    ASSERT_EQ(grid->photos().size(), 2);
    // Picking the first photo of the second album hands exactly one photo, upright 120 x 90, to
    // the detection.
    grid->didSelectItemAtIndex(0);
    ASSERT_TRUE(waitUntil([&] { return detection.photos.size() == 1; }));
    EXPECT_EQ(detection.photos[0].uprightSize(), QSize(120, 90));
    expectNoTokenOutsideHeaders();
}

TEST_F(SocialAlbumBrowserTest, FailuresEndInTheirAlerts)
{
    // One failure case: how to arrange the service, whether to start with an open session, the
    // alert title expected, and whether the token file should still exist afterwards.
    struct Case {
        const char *name;
        std::function<void(SocialTestService &)> arrange;
        bool session;
        QString alertTitle;
        bool tokenFileAfter;
    };
    // Both login failures start with no session, so the dialog is used, and they leave no token
    // file. The three album failures start from an open session and keep its file.
    const Case cases[] = {
        {"access denied", [](SocialTestService &s) { s.dialog = SocialTestService::Dialog::Deny; }, false, QStringLiteral("Error"), false},
        {"forged state", [](SocialTestService &s) { s.dialog = SocialTestService::Dialog::WrongState; }, false, QStringLiteral("Error"), false},
        {"no data", [](SocialTestService &s) { s.albumsNoData = true; }, true, ui::StringTable::text(QStringLiteral("facebook no album title")), true},
        {"only hostile ids", [](SocialTestService &s) { s.albums = QJsonArray{QJsonObject{{"id", "../me"}, {"name", "x"}}}; }, true,
         ui::StringTable::text(QStringLiteral("facebook no album title")), true},
        {"server error", [](SocialTestService &s) {
             // This handler answers 500 with an error body of code 2, so the expected title is the
             // "error" text followed by " 2".
             s.graph.handle(QStringLiteral("/me/albums"), [](const LoggedRequest &) {
                 return TestAnswer{500, R"({"error":{"message":"Try later","code":2}})", "application/json", {}, false};
             });
         }, true, ui::StringTable::text(QStringLiteral("error")) + QStringLiteral(" 2"), true},
    };
    // The default albums are saved so each case starts from them again, since the hostile-ids case
    // replaces them.
    const QJsonArray albums = service.albums;
    for (const Case &c : cases) {  // the server error case comes last: it replaces a route
        SCOPED_TRACE(c.name);
        // Tearing down and setting up gives each case a fresh fixture. On the first pass it
        // replaces the one built before the test body.
        TearDown();
        SetUp();
        // The service object outlives the fixture rebuild, so the fields the cases change are
        // reset by hand before each arrangement.
        service.dialog = SocialTestService::Dialog::Grant;
        service.albumsNoData = false;
        service.albums = albums;
        c.arrange(service);
        if (c.session)
            openSession();
        auto *list = openBrowser();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
        // The alert outlives the browser that closed behind it, until the user answers it.
        advance(2);
        // A wait that never succeeds just runs events for 0.2 seconds. Delivering the deferred
        // deletes afterwards makes sure a browser scheduled for deletion is really gone before the
        // alert is checked.
        waitUntil([] { return false; }, 0.2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_NE(alert(), nullptr);
        EXPECT_EQ(alert()->title(), c.alertTitle);
        EXPECT_EQ(QFile::exists(SocialSession::filePath()), c.tokenFileAfter);
        // The browser may already be null here, so the progress check applies only if it still
        // exists.
        EXPECT_FALSE(browser && browser->isHudShown());
    }
}

TEST_F(SocialAlbumBrowserTest, ARejectedTokenLogsOut)
{
    // The service rejects this token, so loading the albums ends in an alert and the token file is
    // removed. Answering the alert leaves nothing presented on the source screen.
    ASSERT_TRUE(SocialSession::open(QStringLiteral("stale"), 0, {}));
    auto *list = openBrowser();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_FALSE(QFile::exists(SocialSession::filePath()));
    alert()->dismissWithClickedButtonIndex(0, false);
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr);
}

TEST_F(SocialAlbumBrowserTest, HostileAlbumsAreSkippedAndHostileCoversKeepThePlaceholder)
{
    // An id that climbs out of its path must be dropped from the list altogether.
    service.albums.append(QJsonObject{{"id", "A9/../../me"}, {"name", "bad"}});
    // A valid album whose cover id carries a query is kept but gets an empty cover, so the
    // placeholder stays. Its markup name is shown as plain text.
    service.albums.append(QJsonObject{{"id", "A3"}, {"name", "<b>bold</b>"}, {"cover_photo", "C1?x=1"}});
    openSession();
    auto *list = openBrowser();
    // Four albums means the three defaults plus the valid new one; the album with the climbing id
    // was skipped.
    ASSERT_TRUE(waitUntil([&] { return list->albums().size() == 4; }));
    EXPECT_EQ(list->albums()[3].cover, QString());
    EXPECT_EQ(list->tableView()->item(3)->text(), QStringLiteral("<b>bold</b>"));
}

TEST_F(SocialAlbumBrowserTest, PhotoDownloadFaultsShowTheErrorAlertAndStayOnTheGrid)
{
    openSession();
    auto *list = openBrowser();
    ASSERT_TRUE(waitUntil([&] { return list->albums().size() == 3; }));
    auto *grid = openAlbum(list, 0);
    ASSERT_NE(grid, nullptr);
    // A picture body one byte over SocialGraph::kImageCap makes the picked photo's download fail.
    service.pictureBody = QByteArray(SocialGraph::kImageCap + 1, 'x');
    grid->didSelectItemAtIndex(1);
    // The wait is longer than usual because the failure comes only after the whole oversized body
    // has been read.
    ASSERT_TRUE(waitUntil([&] { return grid->currentAlert() != nullptr; }, 30));
    EXPECT_TRUE(grid->currentAlert()->title().startsWith(ui::StringTable::text(QStringLiteral("error"))));
    EXPECT_TRUE(detection.photos.isEmpty());
    // After the failure the grid stays on top of the browser, and nothing reaches the detection.
    EXPECT_EQ(browser->topViewController(), grid);
}

TEST_F(SocialAlbumBrowserTest, CancelWhileLoadingShowsNoAlertAndDropsTheLatePick)
{
    openSession();
    // This route replacement keeps the album request loading, as the progress display check below
    // confirms.
    service.graph.handle(QStringLiteral("/me/albums"), [](const LoggedRequest &) { return TestAnswer{200, {}, {}, {}, true}; });
    auto *list = openBrowser();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/albums")).size() == 1; }));
    EXPECT_TRUE(browser->isHudShown());
    // Cancel during loading shows no alert and dismisses the browser. After the deferred deletes
    // the browser is gone, so any late answer can lead to no pick.
    list->cancel();
    advance(1);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(source->presentedViewController(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(browser.isNull());
    EXPECT_TRUE(detection.photos.isEmpty());
}

} // namespace

namespace {

// The first showing downloads each cover once, through the image cache, keyed by its graph
// address: the token went only as a header to the graph origin, never into an address, a cache
// key or a cache file name. A second showing, and a third after the memory copies are gone,
// show the covers with no request for them.
TEST_F(SocialAlbumBrowserTest, CoversComeThroughTheImageCacheUnderAddressesWithoutTheToken)
{
    openSession();
    auto *list = openBrowser();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C3.png")).size() == 1; }));
    // The sample picture's corner colour is the reference. showsCover allows 4 per channel, so
    // scaling and blending do not break the match.
    const QColor cover = SocialTestService::samplePicture().pixelColor(0, 0);
    // Whether a row shows the cover (a plain colour) rather than the placeholder.
    auto showsCover = [&](int row) {
        // Pixel (37, 37) is the middle of the 75 x 75 icon.
        const QColor c = list->tableView()->item(row)->icon().pixmap(75, 75).toImage().pixelColor(37, 37);
        return std::abs(c.red() - cover.red()) <= 4 && std::abs(c.green() - cover.green()) <= 4 && std::abs(c.blue() - cover.blue()) <= 4;
    };
    ASSERT_TRUE(waitUntil([&] { return showsCover(0) && showsCover(1) && showsCover(2); }));
    // Each cover went to the graph server exactly once, with the token as a bearer header and
    // type=normal. Its cache key is an address on the graph host without the token, present both
    // in memory and as a file.
    for (int a = 1; a <= 3; ++a) {
        const auto asked = service.graph.requestsTo(QStringLiteral("/C%1/picture").arg(a));
        ASSERT_EQ(asked.size(), 1) << a;
        EXPECT_EQ(asked[0].headers.value("authorization"), QByteArray("Bearer ") + SocialTestService::kToken);
        EXPECT_EQ(asked[0].queryValue(QStringLiteral("type")), QStringLiteral("normal"));
        const QUrl key = list->coverAddress(QStringLiteral("C%1").arg(a));
        EXPECT_FALSE(key.toString(QUrl::FullyEncoded).contains(QLatin1String(SocialTestService::kToken)));
        EXPECT_EQ(key.host(), QUrl(service.graph.baseAddress()).host());
        EXPECT_FALSE(ImageCache::shared().cached(key).isNull()) << a;
        EXPECT_TRUE(QFile::exists(ImageCache::shared().filePath(key))) << a;
    }
    // Walks every file under the cache root, subfolders included. There must be at least one file
    // per cover, and no path may contain the token.
    int files = 0;
    for (QDirIterator it(ImageCache::shared().root(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        ++files;
        EXPECT_FALSE(path.contains(QLatin1String(SocialTestService::kToken))) << path.toStdString();
    }
    EXPECT_GE(files, 3);
    expectNoTokenOutsideHeaders();

    // Each pass cancels the list, runs the deletes, clears the logs and opens the browser again.
    // The album list is requested once more, but no cover is fetched. On the second pass the
    // memory copies are cleared first, so the covers must come from the cache's files.
    for (const bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from the disk" : "from memory");
        list->cancel();
        advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (fromDisk)
            ImageCache::shared().clearMemory();
        service.graph.clearLog();
        service.other.clearLog();
        list = openBrowser();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list->tableView()->count() == 3; }));
        EXPECT_TRUE(showsCover(0));
        EXPECT_TRUE(showsCover(2));
        // The 0.2-second wait gives any late cover request time to reach the logs before they are
        // checked.
        waitUntil([] { return false; }, 0.2);
        EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/me/albums")).size(), 1);
        for (int a = 1; a <= 3; ++a)
            EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/C%1/picture").arg(a)).isEmpty()) << a;
        EXPECT_TRUE(service.other.requests().isEmpty());
    }
}

// The tablet home screen's social-network button opens the browser in a popover (shown because
// a service is configured); a pick goes to the picker's handler, as on a phone, which closes
// the popover and starts the detection. Cancel, even with a login waiting for the browser,
// closes the popover with no alert.
TEST_F(SocialAlbumBrowserTest, OnATabletTheHomeButtonOpensThePopoverAndAPickReachesThePicker)
{
    VelmImagePicker *picker = nullptr;
    // The replacement factory records the picker that the home screen builds, so the test can
    // reach its popover and browser.
    HomeScreenServices::shared().makePhotoPicker = [&](ui::ViewController *base) {
        auto p = std::make_unique<VelmImagePicker>(base);
        picker = p.get();
        return p;
    };
    // The photo-flow flag is off, so the button's visibility below cannot come from that flag.
    ASSERT_FALSE(PhotoFlowServices::shared().socialNetworkAvailable);
    // Builds a tablet window by hand, the way ResultScreenTest::launch does for a phone.
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    window = std::make_unique<ui::AppWindow>(DeviceProfile::tablet());
    auto *home = new VelmHomeViewController;
    nav = new ui::NavigationController(home);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // A hundredth of a second is enough for the home screen to build its picker through the
    // factory.
    advance(0.01);
    ASSERT_NE(picker, nullptr);
    ASSERT_FALSE(home->facebookButton()->isHidden());

    openSession();
    home->facebookButton()->click();
    advance(1);
    ASSERT_NE(picker->popover(), nullptr);
    EXPECT_TRUE(picker->popover()->isPopoverVisible());
    EXPECT_EQ(home->presentedViewController(), nullptr);  // no modal screen on a tablet
    browser = picker->facebookBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(picker->popover()->contentViewController(), browser);
    // The picker is the browser's delegate, so a pick goes to its handler, exactly as on a phone.
    EXPECT_EQ(browser->delegate(), static_cast<FacebookPhotoBrowserDelegate *>(picker));
    auto *list = qobject_cast<FacebookAlbumsListViewController *>(browser->viewControllers().value(0));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->tableView()->count() == 3; }));
    EXPECT_EQ(list->view()->findChild<QPushButton *>(QStringLiteral("CancelButton")), nullptr);  // the popover closes by a touch outside

    auto *grid = openAlbum(list, 2);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), QStringLiteral("Album 3"));
    grid->didSelectItemAtIndex(1);
    ASSERT_TRUE(waitUntil([&] { return detection.photos.size() == 1; }));
    EXPECT_EQ(detection.photos[0].uprightSize(), QSize(120, 90));
    // Handling the pick closed the popover, and no alert was shown.
    EXPECT_EQ(picker->popover(), nullptr);
    EXPECT_EQ(alert(), nullptr);
    advance(1);

    // Again without a session: the login waits for a browser that never answers; cancel.
    SocialSession::close();
    // This opener reports success but never answers, so the login stays pending until it is
    // cancelled.
    SocialLogin::setOpener([](const QUrl &) { return true; });
    home->facebookButton()->click();
    advance(1);
    ASSERT_NE(picker->popover(), nullptr);
    browser = picker->facebookBrowser();
    list = qobject_cast<FacebookAlbumsListViewController *>(browser->viewControllers().value(0));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->pendingLogin() != nullptr; }));
    // Cancelling with a pending login closes the popover, shows no alert and clears the pending
    // login. The detection still holds only the one photo from the first pick.
    list->cancel();
    advance(1);
    waitUntil([] { return false; }, 0.2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(picker->popover(), nullptr);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(SocialLogin::pending(), nullptr);
    EXPECT_EQ(detection.photos.size(), 1);
}

// With VELM_SCREENSHOT_DIR set, saves the album list and an album's grid against the local
// test service (the README's pictures); without it, checks that the covers replace the
// placeholder in the rows.
TEST_F(SocialAlbumBrowserTest, CoversAndThumbnailsReplaceThePlaceholder)
{
    // Three named albums, each with its own cover id, replace the defaults.
    service.albums = {};
    const char *names[] = {"Holidays 2026", "Family", "Birthday party", "Mountains"};
    const QColor colours[] = {QColor(220, 120, 60), QColor(70, 130, 200), QColor(200, 80, 150), QColor(90, 160, 90)};
    for (int i = 0; i < 3; ++i)
        service.albums.append(QJsonObject{{"id", QStringLiteral("A%1").arg(i + 1)}, {"name", QString::fromUtf8(names[i])},
                                          {"cover_photo", QStringLiteral("C%1").arg(i + 1)}});
    // Every cover and thumbnail is served from a single PNG body: a picture in the first colour
    // with an ellipse in the second.
    QBuffer buffer(&service.pictureBody);
    buffer.open(QIODevice::WriteOnly);
    QImage picture = SocialTestService::samplePicture(colours[0]);
    {
        QPainter p(&picture);
        p.setBrush(colours[1]);
        p.drawEllipse(QRect(30, 20, 60, 50));
    }
    picture.save(&buffer, "PNG");
    openSession();
    auto *list = openBrowser();
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C3.png")).size() == 1; }));
    // Every row's cover has arrived (each row's corner shows the picture's background in all
    // three channels: the placeholder's light grey matches it in red alone).
    const auto rowCorner = [&](int row) { return list->tableView()->item(row)->icon().pixmap(75, 75).toImage().pixelColor(5, 5); };
    const auto showsCover = [&](int row) {
        const QColor c = rowCorner(row);
        return std::abs(c.red() - colours[0].red()) <= 12 && std::abs(c.green() - colours[0].green()) <= 12
               && std::abs(c.blue() - colours[0].blue()) <= 12;
    };
    EXPECT_TRUE(waitUntil([&] { return showsCover(0) && showsCover(1) && showsCover(2); }));
    // Repeating the red and green checks after the wait gives a failure message with the actual
    // values.
    EXPECT_NEAR(rowCorner(0).red(), colours[0].red(), 12);
    EXPECT_NEAR(rowCorner(0).green(), colours[0].green(), 12);
    // Screens are saved only when the variable names a folder.
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        browser->view()->grab().save(dir + QStringLiteral("/social-albums.png"));
    auto *grid = openAlbum(list, 0);
    ASSERT_NE(grid, nullptr);
    // Neither wait's result is checked; the extra 0.3 seconds lets the thumbnails be drawn before
    // the grid is grabbed.
    waitUntil([&] { return service.other.requestsTo(QStringLiteral("/thumb/P12.png")).size() == 1; });
    waitUntil([] { return false; }, 0.3);
    if (!dir.isEmpty())
        browser->view()->grab().save(dir + QStringLiteral("/social-album.png"));
}

// The service answers only the fields asked for, and gives an album's cover as an object with
// an id (or, in its older form, as a plain id): either way the rows show the covers and the
// grid's entries have their addresses.
TEST_F(SocialAlbumBrowserTest, AlbumsAndPhotosAskForTheirFieldsAndTakeBothCoverForms)
{
    // Each cover form runs in a fresh fixture. In both, album two's cover is C2, and the second
    // photo's thumbnail and source addresses point to the picture server's paths.
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain cover id" : "cover object");
        TearDown();
        SetUp();
        service.coverAsPlainId = plain;
        openSession();
        auto *list = openBrowser();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list->albums().size() == 3; }));
        EXPECT_EQ(list->albums()[1].cover, QStringLiteral("C2"));
        ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C3.png")).size() == 1; }));
        auto *grid = openAlbum(list, 0);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->photos().size(), 2);
        EXPECT_EQ(grid->photos()[1].thumbnail.path(), QStringLiteral("/thumb/P12.png"));
        EXPECT_EQ(grid->photos()[1].source.path(), QStringLiteral("/full/P12.png"));
        ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/thumb/P12.png")).size() == 1; }));
        expectNoTokenOutsideHeaders();
    }
}

// A wide picture fills the square and is cut about its middle: a picture of three upright
// bands, left red, middle green, right blue, shows green all over its cover and thumbnail.
TEST_F(SocialAlbumBrowserTest, CoversAndThumbnailsAreFilledAndCentred)
{
    // The three bands are each 50 x 50 of a 150 x 50 picture, served as the body of every picture
    // request.
    QImage bands(150, 50, QImage::Format_RGB32);
    {
        QPainter p(&bands);
        p.fillRect(0, 0, 50, 50, QColor(255, 0, 0));
        p.fillRect(50, 0, 50, 50, QColor(0, 255, 0));
        p.fillRect(100, 0, 50, 50, QColor(0, 0, 255));
    }
    service.pictureBody.clear();
    QBuffer buffer(&service.pictureBody);
    buffer.open(QIODevice::WriteOnly);
    bands.save(&buffer, "PNG");
    // The square of 75 cut from the middle of 225 x 75: x 75..150 of the scaled picture, the
    // green band (50..100 of 150) scaled to 75..150.
    auto green = [](const QImage &image, QPoint at) {
        const QColor c = image.pixelColor(at);
        return c.green() > 200 && c.red() < 60 && c.blue() < 60;
    };
    openSession();
    auto *list = openBrowser();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->tableView()->count() == 3; }));
    const auto cover = [&] { return list->tableView()->item(0)->icon().pixmap(75, 75).toImage(); };
    ASSERT_TRUE(waitUntil([&] { return green(cover(), QPoint(37, 37)); }));
    // All four points near the corners are green, so the whole square was cut from inside the
    // middle band.
    for (const QPoint p : {QPoint(3, 3), QPoint(71, 71), QPoint(3, 71), QPoint(71, 3)})
        EXPECT_TRUE(green(cover(), p)) << p.x() << "," << p.y();

    auto *grid = openAlbum(list, 0);
    ASSERT_NE(grid, nullptr);
    // The grid's first cell must pass the same test, at its middle and at two opposite corners.
    const auto thumbnail = [&] { return grid->cellForItemAtIndex(nullptr, 0).image.toImage(); };
    ASSERT_TRUE(waitUntil([&] { return green(thumbnail(), QPoint(37, 37)); }));
    for (const QPoint p : {QPoint(3, 3), QPoint(71, 71)})
        EXPECT_TRUE(green(thumbnail(), p)) << p.x() << "," << p.y();
}

} // namespace
