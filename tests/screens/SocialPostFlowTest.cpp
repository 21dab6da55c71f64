// The social-network post screen against the local test service: upload then story, the
// repeater's encoded values, the one permission ask, upload errors, bad library names, a screen
// that goes while the story is on its way, and the progress bar's widths.
#include "BundleImage.h"
#include "CustomProgressView.h"
#include "FacebookPostViewController.h"
#include "PhotoFlowTestSupport.h"
#include "PhotoName.h"
#include "SocialLogin.h"
#include "SocialSession.h"
#include "SocialTestService.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QUrlQuery>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>
#include <limits>

using namespace velm;
using namespace velm::test;

namespace {

class SocialPostFlowTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        SocialSession::close();
        service.install();
        SocialLogin::setOpener(&SocialTestService::testBrowser);
        name = PhotoName::make(clock->now(), false);
        QDir().mkpath(documents + QStringLiteral("/old"));
        ASSERT_TRUE(SocialTestService::samplePicture().save(documents + QStringLiteral("/old/") + name + QStringLiteral(".png")));
        QDir().mkpath(documents + QStringLiteral("/thumbnail"));
        ASSERT_TRUE(SocialTestService::samplePicture(QColor(60, 120, 200))
                        .save(documents + QStringLiteral("/thumbnail/") + name + QStringLiteral("-old.png")));
    }
    void TearDown() override
    {
        SocialLogin::setOpener(nullptr);
        SocialSession::close();
        PhotoFlowTest::TearDown();
    }
    FacebookPostViewController *openPost(const QString &photo, QStringList permissions = {"user_photos", "publish_actions"})
    {
        EXPECT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, permissions));
        auto *post = new FacebookPostViewController;
        post->setUserInfo(photo);
        post->setPhotoType(QStringLiteral("old"));
        show(post);
        waitUntil([&] { return post->accountLabel()->text() == QStringLiteral("Ada <b>Lovelace</b>"); });
        return post;
    }
    SocialTestService service;
    QString name;
};

TEST(CustomProgressViewTest, WidthIsClampedProgressTimesInnerWidthAndNeverBelowNine)
{
    struct Case {
        double progress, barWidth, width;
    };
    // max(9, clamp(p, 0, 1) * (w - 8)), NaN read as 0.
    const Case cases[] = {{-1, 120, 9}, {0, 120, 9}, {0.5, 120, 56}, {2, 120, 112}, {std::nan(""), 120, 9}, {1, 10, 9}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(CustomProgressView::progressWidth(c.progress, c.barWidth), c.width) << c.progress;
        CustomProgressView bar(2);
        bar.resize(int(c.barWidth), 18);
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.progressFrame(), QRectF(4, 4, c.width, 10)) << c.progress;
    }
}

// The bar's pictures, measured: along the middle row the fill's colour runs from x = 4 to the
// end worked out from the width formula, the background's after it. Colours are those of the
// middle pixel of each bundle picture (the stretched one), composed over the same grey.
TEST(CustomProgressViewTest, TheFillPictureEndsWhereTheProgressWidthSays)
{
    DeviceProfile::setCurrent(DeviceProfile::phone());
    const QColor under(128, 128, 128);
    const double scale = 2;
    // The colour of a picture's pixel at a point, over the grey.
    auto pictureColour = [&](const QString &name, QPointF at) {
        const QPixmap picture = ui::BundleImage::pixmap(name);
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        QImage pixels = picture.toImage();
        pixels.setDevicePixelRatio(1);  // one pixel for one pixel
        QImage img(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(under);
        QPainter(&img).drawImage(0, 0, pixels);
        return img.pixelColor(int(at.x() * scale), int(at.y() * scale));
    };
    auto near = [](QColor a, QColor b, int tolerance) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    };
    for (const int style : {1, 2}) {
        const QColor fill = pictureColour(CustomProgressView::progressImageName(style), {4.25, 4.25});
        const QColor track = pictureColour(CustomProgressView::backgroundImageName(style), {8.25, 8.25});
        ASSERT_FALSE(near(fill, track, 30)) << "style " << style << ": the fill must stand out from the track";
        struct Case {
            double progress, end;  // end = 4 + max(9, clamp(p, 0, 1) * (120 - 8))
        };
        const Case cases[] = {{0, 13}, {0.25, 32}, {0.5, 60}, {1, 116}, {std::nan(""), 13}, {-3, 13}, {7, 116}};
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "style " << style << ", progress " << c.progress);
            CustomProgressView bar(style);
            bar.resize(120, 18);
            bar.setProgress(c.progress);
            QImage shot(int(120 * scale), int(18 * scale), QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(scale);
            shot.fill(under);
            bar.render(&shot);
            // The middle row of the fill (4 + 4.5 points down) is also the track's stretched row.
            const int y = int(8.75 * scale);
            const auto at = [&](double x) { return shot.pixelColor(int(x * scale), y); };
            EXPECT_TRUE(near(at(8.5), fill, 24)) << qPrintable(at(8.5).name());
            EXPECT_TRUE(near(at(c.end - 5), fill, 24)) << qPrintable(at(c.end - 5).name());
            if (c.end < 110) {
                EXPECT_TRUE(near(at(c.end + 2), track, 24)) << qPrintable(at(c.end + 2).name());
                EXPECT_TRUE(near(at(108), track, 24)) << qPrintable(at(108).name());
            }
            // The background fills the bounds: the track's rim shows at both ends.
            EXPECT_FALSE(near(shot.pixelColor(int(0.75 * scale), y), under, 6));
            EXPECT_FALSE(near(shot.pixelColor(int(119.25 * scale), y), under, 6));
        }
    }
}

TEST_F(SocialPostFlowTest, UploadThenStoryWithTheRepeaterValuesEncoded)
{
    struct Case {
        QString who, message, person;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("hello"), QStringLiteral("someone")},
        {QStringLiteral("Tom & Jerry"), QStringLiteral("a=b #1"), QStringLiteral("Tom & Jerry")},
        {QStringLiteral("Zoé"), QStringLiteral("x+y?z é"), QStringLiteral("Zoé")},
    };
    for (const Case &c : cases) {
        service.graph.clearLog();
        auto *post = openPost(name);
        ASSERT_TRUE(post->postButton()->isEnabled());
        post->whosField()->setText(c.who);
        post->messageField()->setPlainText(c.message);
        post->send();
        EXPECT_FALSE(post->postButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/quandel:make_quandel")).size() == 1; }));
        EXPECT_TRUE(service.uploadedBody.contains(c.message.toUtf8()));
        EXPECT_TRUE(service.uploadedBody.contains("\x89PNG"));
        const auto story = service.graph.requestsTo(QStringLiteral("/me/quandel:make_quandel"))[0];
        const QUrlQuery form(QString::fromUtf8(story.body));
        const QUrl person(form.queryItemValue(QStringLiteral("person"), QUrl::FullyDecoded), QUrl::StrictMode);
        EXPECT_EQ(person.path(), QStringLiteral("/repeater.php"));
        // Decoded apart from the code under test: split on & and =, then percent-decode.
        QStringList keys;
        QHash<QString, QString> values;
        for (const QByteArray &pair : person.query(QUrl::FullyEncoded).toUtf8().split('&')) {
            const qsizetype eq = pair.indexOf('=');
            const QString key = QUrl::fromPercentEncoding(pair.left(eq));
            keys << key;
            values.insert(key, QUrl::fromPercentEncoding(pair.mid(eq + 1)));
        }
        EXPECT_EQ(keys, (QStringList{"fb:app_id", "og:type", "og:title", "og:description", "og:image", "url"}));
        EXPECT_EQ(values.value(QStringLiteral("og:title")), c.person);
        EXPECT_EQ(values.value(QStringLiteral("og:description")), c.message);
        EXPECT_EQ(values.value(QStringLiteral("og:type")), QStringLiteral("quandel:person"));
        EXPECT_EQ(values.value(QStringLiteral("fb:app_id")), QStringLiteral("123456"));
        EXPECT_EQ(values.value(QStringLiteral("url")), QStringLiteral("https://photos.invalid/p/P9"));
        EXPECT_EQ(alert(), nullptr);
        EXPECT_EQ(service.violations(), QStringList());
    }
}

// With VELM_SCREENSHOT_DIR set, saves the post screen and its sending overlay (the README's
// pictures).
TEST_F(SocialPostFlowTest, ShowsTheAccountNameAsPlainTextAndItsPicture)
{
    // The account picture's answer waits, so that the placeholder can be seen first.
    service.graph.handle(QStringLiteral("/me/picture"), [](const LoggedRequest &) { return TestAnswer{200, {}, {}, {}, true}; });
    auto *post = openPost(name);
    EXPECT_EQ(post->accountLabel()->textFormat(), Qt::PlainText);
    const QImage placeholder = ui::BundleImage::pixmap(QStringLiteral("facebook-user-placeholder.png")).toImage();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(post->userImage()->pixmap().toImage(), placeholder);
    service.graph.handle(QStringLiteral("/me/picture"), [this](const LoggedRequest &) {
        return TestAnswer{302, {}, {}, {{"Location", (service.other.baseAddress() + QStringLiteral("/cover/C1.png")).toUtf8()}}, false};
    });
    window.reset();
    post = openPost(name);
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C1.png")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return post->userImage()->pixmap().toImage() != placeholder; }));
    EXPECT_EQ(post->userImage()->pixmap().toImage().pixelColor(50, 50).rgb(), SocialTestService::samplePicture().pixelColor(0, 0).rgb());
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C1.png")).size() == 1; }));
    EXPECT_FALSE(service.other.requestsTo(QStringLiteral("/cover/C1.png"))[0].headers.contains("authorization"));
    post->messageField()->setPlainText(QStringLiteral("Look at this!"));
    post->whosField()->setText(QStringLiteral("Uncle Bob"));
    waitUntil([] { return false; }, 0.2);
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        post->view()->grab().save(dir + QStringLiteral("/social-post.png"));

    // The background picture fills the screen; the fields sit on their white frames and the
    // photo on its white mat, 9 points round it on the left.
    const QImage screen = post->view()->grab().toImage();
    const double dpr = screen.devicePixelRatio();
    auto colourAt = [&](QPoint p) { return screen.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
    const QImage background = ui::BundleImage::pixmap(QStringLiteral("facebook-post-bg.png")).toImage()
                                  .scaled(screen.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (const QPoint p : {QPoint(3, 300), QPoint(316, 470), QPoint(160, 476)}) {
        const QColor want = background.pixelColor(int(p.x() * dpr), int(p.y() * dpr)), got = colourAt(p);
        EXPECT_NEAR(got.red(), want.red(), 8) << p.x() << "," << p.y();
        EXPECT_NEAR(got.blue(), want.blue(), 8) << p.x() << "," << p.y();
    }
    auto isWhite = [](QColor c) { return c.red() >= 252 && c.green() >= 252 && c.blue() >= 252; };
    auto inView = [&](QWidget *w, QPoint offset) { return w->mapTo(post->view(), offset); };
    // Just outside each field, inside its frame.
    EXPECT_TRUE(isWhite(colourAt(inView(post->messageField(), QPoint(-3, post->messageField()->height() / 2)))));
    EXPECT_TRUE(isWhite(colourAt(inView(post->whosField(), QPoint(-3, post->whosField()->height() / 2)))));
    const QWidget *preview = post->imagePreview();
    EXPECT_TRUE(isWhite(colourAt(inView(post->imagePreview(), QPoint(-4, preview->height() / 2)))));
    EXPECT_FALSE(isWhite(colourAt(inView(post->imagePreview(), QPoint(-13, preview->height() / 2)))));
    // The preview shows the library thumbnail (blue).
    EXPECT_GT(colourAt(inView(post->imagePreview(), QPoint(preview->width() / 2, preview->height() / 2))).blue(), 180);

    // Sending: the overlay darkens the screen; the white bar stands in its middle, filled from
    // its left inset.
    service.graph.handle(QStringLiteral("/me/photos"), [](const LoggedRequest &) { return TestAnswer{200, {}, {}, {}, true}; });
    post->send();
    ASSERT_NE(post->sendingView(), nullptr);
    waitUntil([] { return false; }, 0.1);
    if (!dir.isEmpty())
        post->view()->grab().save(dir + QStringLiteral("/social-sending.png"));
    const QImage sending = post->view()->grab().toImage();
    const QPoint barOrigin(post->view()->width() / 2 - 60, post->view()->height() / 2 - 10);
    const QColor inFill = sending.pixelColor(int((barOrigin.x() + 20) * dpr), int((barOrigin.y() + 8.75) * dpr));
    EXPECT_GT(inFill.red(), 200);
    EXPECT_GT(inFill.blue(), 200);
    const QColor dimmed = sending.pixelColor(int(3 * dpr), int(300 * dpr));
    EXPECT_LT(dimmed.red(), 90);
}

// Refused, nothing happens: the post button asks again at every press, without an alert.
TEST_F(SocialPostFlowTest, ARefusedPermissionCanBeAskedForAgain)
{
    service.dialog = SocialTestService::Dialog::Deny;
    auto *post = openPost(name, {QStringLiteral("user_photos")});
    post->messageField()->setPlainText(QStringLiteral("keep me"));
    for (int press = 1; press <= 2; ++press) {
        ASSERT_TRUE(post->postButton()->isEnabled()) << press;
        post->send();
        ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/dialog/oauth")).size() == press; })) << press;
        ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); })) << press;
        EXPECT_EQ(alert(), nullptr) << press;
    }
    EXPECT_EQ(post->messageField()->toPlainText(), QStringLiteral("keep me"));
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/me/photos")).isEmpty());

    // Granted on the third press: the post goes on.
    service.dialog = SocialTestService::Dialog::Grant;
    service.grantPublishOnAsk = true;
    post->send();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/photos")).size() == 1; }));
    EXPECT_TRUE(service.uploadedBody.contains("keep me"));
}

// A login that comes back without the permission is a refusal too: no upload, no second ask
// by itself.
TEST_F(SocialPostFlowTest, ALoginWithoutThePermissionDoesNotAskInALoop)
{
    auto *post = openPost(name, {QStringLiteral("user_photos")});
    post->send();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/permissions")).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); }));
    waitUntil([] { return false; }, 0.3);
    EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/dialog/oauth")).size(), 1);
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/me/photos")).isEmpty());
}

// Cancel while the browser asks for the permission gives up the ask, not the screen: the typed
// message stays and the post button works again.
TEST_F(SocialPostFlowTest, CancelDuringThePermissionAskKeepsTheScreenAndTheMessage)
{
    SocialLogin::setOpener([](const QUrl &) { return true; });  // the user leaves the browser unanswered
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {QStringLiteral("user_photos")}));
    show(nullptr);
    ui::ViewController *root = nav->rootViewController();
    auto *post = new FacebookPostViewController;
    post->setUserInfo(name);
    post->setPhotoType(QStringLiteral("old"));
    root->presentViewController(new ui::NavigationController(post), false);
    advance(1);
    ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); }));
    post->messageField()->setPlainText(QStringLiteral("a long message"));
    post->send();
    ASSERT_NE(SocialLogin::pending(), nullptr);
    EXPECT_FALSE(post->postButton()->isEnabled());
    auto *cancel = post->view()->findChild<QPushButton *>(QStringLiteral("CancelButton"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); }));
    advance(1);
    EXPECT_NE(root->presentedViewController(), nullptr);
    EXPECT_EQ(SocialLogin::pending(), nullptr);
    EXPECT_EQ(post->messageField()->toPlainText(), QStringLiteral("a long message"));
    post->send();
    EXPECT_NE(SocialLogin::pending(), nullptr);  // asked again
    // With nothing being asked, Cancel closes the screen.
    SocialLogin::pending()->cancel();
    ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); }));
    cancel->click();
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The sending bar follows the bytes of the upload: empty when it starts, full once the whole
// body has reached the service (whose answer is still on its way).
TEST_F(SocialPostFlowTest, TheSendingBarFollowsTheUpload)
{
    service.uploadHangs = true;
    auto *post = openPost(name);
    post->send();
    ASSERT_NE(post->progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(post->progressBar()->progress(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return !service.uploadedBody.isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return post->progressBar()->progress() == 1.0; }));
    EXPECT_TRUE(post->isSending());
}

// The picture given by the presenter is shown and posted; no library file is needed (the first
// library save may not have ended yet).
TEST_F(SocialPostFlowTest, ThePresentersPictureIsShownAndPosted)
{
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {"user_photos", "publish_actions"}));
    auto *post = new FacebookPostViewController;
    post->setUserInfo(QString());
    post->setPhotoType(QStringLiteral("old"));
    post->setImage(Image(SocialTestService::samplePicture(QColor(30, 200, 60))));
    show(post);
    ASSERT_TRUE(waitUntil([&] { return post->postButton()->isEnabled(); }));
    const QImage preview = post->imagePreview()->pixmap().toImage();
    EXPECT_GT(preview.pixelColor(preview.width() / 2, preview.height() / 2).green(), 180);
    post->send();
    EXPECT_EQ(post->currentAlert(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/photos")).size() == 1; }));
    const qsizetype start = service.uploadedBody.indexOf("\x89PNG");
    ASSERT_GE(start, 0);
    const QImage sent = QImage::fromData(service.uploadedBody.mid(start));
    ASSERT_FALSE(sent.isNull());
    EXPECT_EQ(sent.pixelColor(60, 45), QColor(30, 200, 60));
}

TEST_F(SocialPostFlowTest, AGrantedPermissionGoesOnToTheUpload)
{
    service.grantPublishOnAsk = true;
    auto *post = openPost(name, {QStringLiteral("user_photos")});
    post->send();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/photos")).size() == 1; }));
    EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/dialog/oauth")).size(), 1);
}

TEST_F(SocialPostFlowTest, AnUploadErrorShowsTheServersMessageAndPostsNoStory)
{
    service.uploadStatus = 500;
    auto *post = openPost(name);
    post->send();
    ASSERT_TRUE(waitUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->message(), QStringLiteral("Upload refused by server"));
    waitUntil([&] { return false; }, 0.3);
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/P9")).isEmpty());
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/me/quandel:make_quandel")).isEmpty());
}

TEST_F(SocialPostFlowTest, AnInvalidOrMissingLibraryNameUploadsNothing)
{
    for (const QString &bad : {QStringLiteral("../../etc/passwd"), PhotoName::make(clock->now() + 99, false)}) {
        auto *post = openPost(bad);
        post->send();
        ASSERT_NE(post->currentAlert(), nullptr) << bad.toStdString();
        EXPECT_FALSE(post->isSending());
    }
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/me/photos")).isEmpty());
}

TEST_F(SocialPostFlowTest, AScreenGoneBeforeTheReadAnswersDoesNotCrash)
{
    service.graph.handle(QStringLiteral("/P9"), [](const LoggedRequest &) { return TestAnswer{200, {}, {}, {}, true}; });
    QPointer<FacebookPostViewController> post = openPost(name);
    post->send();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/P9")).size() == 1; }));
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(post.isNull());
    waitUntil([&] { return false; }, 0.2);
}

} // namespace
