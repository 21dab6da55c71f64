// The social-network post screen against the local test service: upload then story, the
// repeater's encoded values, the one permission ask, upload errors, bad library names, a screen
// that goes while the story is on its way, and the progress bar's widths.
#include "CustomProgressView.h"
#include "FacebookPostViewController.h"
#include "PhotoFlowTestSupport.h"
#include "PhotoName.h"
#include "SocialLogin.h"
#include "SocialSession.h"
#include "SocialTestService.h"

#include <QDir>
#include <QLabel>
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
        for (const auto &r : service.graph.requests())
            EXPECT_FALSE(r.target.contains(SocialTestService::kToken));
    }
}

// With VELM_SCREENSHOT_DIR set, saves the post screen (the README's picture).
TEST_F(SocialPostFlowTest, ShowsTheAccountNameAsPlainTextAndItsPicture)
{
    auto *post = openPost(name);
    EXPECT_EQ(post->accountLabel()->textFormat(), Qt::PlainText);
    ASSERT_TRUE(waitUntil([&] { return service.other.requestsTo(QStringLiteral("/cover/C1.png")).size() == 1; }));
    EXPECT_FALSE(service.other.requestsTo(QStringLiteral("/cover/C1.png"))[0].headers.contains("authorization"));
    post->messageField()->setPlainText(QStringLiteral("Look at this!"));
    post->whosField()->setText(QStringLiteral("Uncle Bob"));
    waitUntil([] { return false; }, 0.2);
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        post->view()->grab().save(dir + QStringLiteral("/social-post.png"));
}

TEST_F(SocialPostFlowTest, ADeclinedPermissionIsAskedForOnce)
{
    auto *post = openPost(name, {QStringLiteral("user_photos")});
    post->send();
    ASSERT_TRUE(waitUntil([&] { return post->currentAlert() != nullptr; }));
    post->send();
    waitUntil([&] { return false; }, 0.3);
    EXPECT_EQ(service.graph.requestsTo(QStringLiteral("/dialog/oauth")).size(), 1);
    EXPECT_TRUE(service.graph.requestsTo(QStringLiteral("/me/photos")).isEmpty());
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
