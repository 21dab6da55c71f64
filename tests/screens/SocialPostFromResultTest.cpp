// The result screen's social-network button posts the picture on screen: after the before/after
// switch, the photo rather than the caricature, as the album save and the mail do.
#include "FacebookPostViewController.h"
#include "LibraryManager.h"
#include "ResultTestSupport.h"
#include "SocialSession.h"
#include "SocialTestService.h"

#include <QPushButton>

using namespace velm;
using namespace velm::test;

namespace {

// Each test starts with no social session and the local test service installed; `TearDown` closes
// the session again, so none is carried into the next test.
class SocialPostFromResultTest : public ResultScreenTest {
protected:
    void SetUp() override
    {
        ResultScreenTest::SetUp();
        SocialSession::close();
        service.install();
    }
    void TearDown() override
    {
        SocialSession::close();
        ResultScreenTest::TearDown();
    }
    SocialTestService service;
};

TEST_F(SocialPostFromResultTest, AfterTheSwitchThePhotoIsPosted)
{
    // Both permissions are held from the start, so posting should go straight to the upload.
    ASSERT_TRUE(SocialSession::open(QString::fromLatin1(SocialTestService::kToken), 0, {"user_photos", "publish_actions"}));
    launch();
    PhotoState state;
    // The photo is red and the caricature blue, so one pixel of the upload tells which picture was
    // posted.
    state.originalImage = solidImage(64, 96, Qt::red);
    state.oldImage = solidImage(64, 96, Qt::blue);
    const QString name = LibraryManager::sharedManager().saveState(state, DeviceProfile::current(), true).name;
    ChoicesManager::sharedManager().reset();
    auto *screen = push<VelmResultViewController>([&](VelmResultViewController *s) { s->setPhotoName(name); });
    advance(0.5);
    screen->switchImagesImmediately();  // the preview now shows the working photo
    screen->showFacebook();
    advance(1);
    auto *presented = qobject_cast<ui::NavigationController *>(screen->presentedViewController());
    ASSERT_NE(presented, nullptr);
    auto *post = qobject_cast<FacebookPostViewController *>(presented->rootViewController());
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(waitFor([&] { return post->postButton()->isEnabled(); }));
    post->send();
    ASSERT_TRUE(waitUntil([&] { return service.graph.requestsTo(QStringLiteral("/me/photos")).size() == 1; }));
    // The upload body holds more than the picture, so decoding starts at the PNG signature.
    const qsizetype start = service.uploadedBody.indexOf("\x89PNG");
    ASSERT_GE(start, 0);
    const QImage sent = QImage::fromData(service.uploadedBody.mid(start));
    // The posted picture keeps the saved photo's 64 x 96 size.
    ASSERT_EQ(sent.size(), QSize(64, 96));
    // Red is `originalImage`: after the switch the photo, not the caricature, goes up.
    EXPECT_EQ(sent.pixelColor(32, 48), QColor(Qt::red));
}

} // namespace
