// What the result screen hands over when it shares, and the deletion of a reopened photo.
#include "ActionSheet.h"
#include "AlertView.h"
#include "LibraryManager.h"
#include "MailAttachments.h"
#include "MailComposer.h"
#include "Notice.h"
#include "PhotoAlbum.h"
#include "ResultSharing.h"
#include "ResultTestSupport.h"
#include "Settings.h"
#include "StringTable.h"

#include <QDir>
#include <QImageReader>

using namespace velm;
using namespace velm::test;

namespace {

// Returns the pixel at the image's centre, found by integer division (a 64x96 image gives (32,
// 48)), or 0 for a null image so a missing file never reaches pixel().
QRgb centrePixel(const QImage &image)
{
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

// The fixture points the album and the mail attachment folder into the test's temporary directory
// and replaces the mail composer's availability check, client-name lookup and launcher with
// closures, so each test decides whether mail is set up and whether the client accepts, and can
// read back every launch.
class ResultSharingTest : public ResultScreenTest {
protected:
    // The base SetUp runs first, before any of the hooks below are installed.
    void SetUp() override
    {
        ResultScreenTest::SetUp();
        album = tempDir() + QStringLiteral("/Pictures");
        PhotoAlbum::setFolder(album);
        MailAttachments::setFolder(tempDir() + QStringLiteral("/mail"));
        // These closures capture this, so TearDown must clear them before the fixture goes away,
        // or the composer would keep calling into a destroyed fixture.
        MailComposer::setAvailabilityCheck([this] { return mailConfigured; });
        MailComposer::setClientNameLookup([] { return QStringLiteral("Fixture Mail"); });
        // The fake launcher records the program followed by its arguments as one list and calls
        // done at once with clientAccepts, so a send's outcome is known as soon as the call
        // returns, with no real process involved.
        MailComposer::setLauncher([this](const QString &program, const QStringList &args, std::function<void(bool)> done) {
            launches.append(QStringList{program} + args);
            done(clientAccepts);
        });
    }
    // Every hook and folder is reset to empty, undoing SetUp, before the base TearDown runs.
    void TearDown() override
    {
        MailComposer::setAvailabilityCheck({});
        MailComposer::setLauncher({});
        MailComposer::setClientNameLookup({});
        PhotoAlbum::setFolder(QString());
        MailAttachments::setFolder(QString());
        ResultScreenTest::TearDown();
    }

    // A saved photo of a red working photo and a result of the given image, reopened as the
    // result.
    VelmResultViewController *reopenSaved(const Image &result = solidImage(64, 96, Qt::blue))
    {
        // The original is red and the result blue by default, both 64x96, so a test can tell which
        // of the two the preview showed from the colour of the image that was saved or mailed.
        PhotoState state;
        state.originalImage = solidImage(64, 96, Qt::red);
        state.oldImage = result;
        // The returned name is kept so tests can later look this photo's files up in the library
        // or check that they are gone.
        name = LibraryManager::sharedManager().saveState(state, DeviceProfile::current(), true).name;
        ChoicesManager::sharedManager().reset();
        auto *screen = push<VelmResultViewController>([&](VelmResultViewController *s) { s->setPhotoName(name); });
        advance(0.5);
        return screen;
    }

    // Only .png files are listed, sorted by name so repeated calls agree; a missing album folder
    // gives an empty list.
    QStringList albumFiles() const { return QDir(album).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name); }

    // Exactly one prompt is expected; with a different count the test is marked failed but the
    // first prompt, or nullptr when none, is still returned, so callers check for nullptr before
    // using it.
    ui::PromptView *onlyPrompt()
    {
        const auto list = prompts();
        EXPECT_EQ(list.size(), 1);
        return list.isEmpty() ? nullptr : list.first();
    }

    QString album;
    QString name;
    // By default mail appears set up and the client accepts; tests change these to reach the
    // failure alerts.
    bool mailConfigured = true;
    bool clientAccepts = true;
    // Each entry is one launcher call with the program first, so last() is the final argument,
    // which is where the attachment path is read from.
    QList<QStringList> launches;
};

// Switching the preview to the working photo before saving means the album must receive the red
// image, not the blue result; nothing is written until the confirmation's first button is chosen.
TEST_F(ResultSharingTest, ThePhotoAlbumGetsWhatThePreviewShowsAfterAConfirmation)
{
    launch();
    VelmResultViewController *screen = reopenSaved();
    screen->switchImagesImmediately();  // the preview now shows the working photo
    tap(screen->views().saveButton, QPoint(5, 5));
    ui::PromptView *sheet = onlyPrompt();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), int(VelmResultViewController::kPhotoAlbumSheetTag));
    EXPECT_EQ(sheet->title(), ui::StringTable::text(QStringLiteral("save library confirmation message")));
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), ui::StringTable::text(QStringLiteral("save library confirmation yes")));
    EXPECT_TRUE(albumFiles().isEmpty());

    sheet->dismissWithClickedButtonIndex(0, false);
    // The button is disabled as soon as the confirmation is accepted, before the write is done,
    // which waitFor then polls for.
    EXPECT_FALSE(screen->views().saveButton->isEnabled());
    ASSERT_TRUE(waitFor([&] { return albumFiles().size() == 1; }));
    const QString first = albumFiles().first();
    const QImage saved(album + QLatin1Char('/') + first);
    EXPECT_EQ(saved.size(), QSize(64, 96));
    EXPECT_EQ(centrePixel(saved), QColor(Qt::red).rgb());
    // The album file name starts with a fixed prefix followed by a space.
    EXPECT_TRUE(albumFiles().first().startsWith(QStringLiteral("Quandel ")));

    // The next switch enables the button again; a second save never replaces the first.
    screen->switchImagesImmediately();
    // After this switch the preview shows the blue result again, so the second file must be blue
    // while the first stays red; removing the first name from the list isolates the new file
    // whatever its sort position.
    EXPECT_TRUE(screen->views().saveButton->isEnabled());
    screen->saveInPhotosAlbum(screen->views().saveButton);
    onlyPrompt()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(waitFor([&] { return albumFiles().size() == 2; }));
    QStringList files = albumFiles();
    files.removeOne(first);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(centrePixel(QImage(album + QLatin1Char('/') + first)), QColor(Qt::red).rgb());
    EXPECT_EQ(centrePixel(QImage(album + QLatin1Char('/') + files.first())), QColor(Qt::blue).rgb());
    // Running pending dispatcher work and then finding no prompt shows that no late alert follows
    // a successful save.
    dispatcher()->runPending();
    EXPECT_TRUE(prompts().isEmpty());
}

// Cancelling writes nothing and leaves the button enabled, unlike accepting, which disables it.
TEST_F(ResultSharingTest, CancellingTheConfirmationSavesNothing)
{
    launch();
    VelmResultViewController *screen = reopenSaved();
    screen->saveInPhotosAlbum(screen->views().saveButton);
    ui::PromptView *sheet = onlyPrompt();
    ASSERT_NE(sheet, nullptr);
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    dispatcher()->runPending();
    EXPECT_TRUE(albumFiles().isEmpty());
    EXPECT_TRUE(screen->views().saveButton->isEnabled());
}

// A successful save is announced by a transient notice giving the file name and the album folder.
TEST_F(ResultSharingTest, ASavedPictureIsAnnouncedWithItsFileAndFolder)
{
    launch();
    VelmResultViewController *screen = reopenSaved();
    screen->saveInPhotosAlbum(screen->views().saveButton);
    onlyPrompt()->dismissWithClickedButtonIndex(0, false);
    ASSERT_TRUE(waitFor([&] { return !ui::Notice::visibleNotices().isEmpty(); }));
    const QStringList files = albumFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ui::Notice::visibleNotices().first()->text(), QStringLiteral("Saved as %1 in %2").arg(files.first(), album));
    EXPECT_TRUE(prompts().isEmpty()) << "a notice, not an alert to dismiss";
    // It goes by itself.
    advance(ui::Notice::kShownFor + ui::Notice::kFadeFor + 0.1);
    EXPECT_TRUE(ui::Notice::visibleNotices().isEmpty());
}

// The folder is shown with the home directory written as ~ only when home is a whole path
// component: home + "x" is another folder and stays in full. The %2 row checks that a file name
// containing a placeholder is inserted as it stands and not filled in by a later argument.
TEST(ResultSharingNoticeTest, NamesTheFileAndTheFolderHomeWrittenShort)
{
    const QString home = QDir::homePath();
    const struct {
        QString path, expected;
    } rows[] = {
        {home + "/Pictures/Quandel 2026-12-14 09.10.00.png", "Saved as Quandel 2026-12-14 09.10.00.png in ~/Pictures"},
        {home + "/a %2 b.png", "Saved as a %2 b.png in ~"},
        {"/srv/photos/x.png", "Saved as x.png in /srv/photos"},
        {home + "x/y.png", QStringLiteral("Saved as y.png in %1x").arg(home)},
    };
    for (const auto &r : rows)
        EXPECT_EQ(ResultSharing::albumSaveNotice(r.path), r.expected) << r.path.toStdString();
}

// A plain file at the album path stops the folder being created, so the save must fail; the
// failure appears as an alert with the failure title and the button is still disabled afterwards.
TEST_F(ResultSharingTest, AFailedAlbumSaveIsReported)
{
    launch();
    // The album's place is taken by a file: no folder can be made there.
    QFile blocker(album);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VelmResultViewController *screen = reopenSaved();
    screen->saveInPhotosAlbum(screen->views().saveButton);
    onlyPrompt()->dismissWithClickedButtonIndex(0, false);
    advance(0.5);
    ASSERT_TRUE(waitFor([&] {
        const auto list = prompts();
        return list.size() == 1 && list.first()->title() == ui::StringTable::text(QStringLiteral("save library failed title"));
    }));
    EXPECT_FALSE(screen->views().saveButton->isEnabled());
}

// Mail goes straight to the launcher without any prompt; the 1000x500 result arrives as 480x240,
// the same size as the phone row of the shareable-copy test.
TEST_F(ResultSharingTest, MailHandsTheShareableJpegToTheMailClient)
{
    launch();
    VelmResultViewController *screen = reopenSaved(solidImage(1000, 500, Qt::darkGreen));
    tap(screen->views().mailButton, QPoint(5, 5));
    EXPECT_TRUE(prompts().isEmpty());
    ASSERT_EQ(launches.size(), 1);
    const QStringList call = launches.first();
    EXPECT_EQ(call.first(), QStringLiteral("xdg-email"));
    const QStringList args = call.mid(1);
    ASSERT_EQ(args.size(), 7);
    EXPECT_EQ(args.at(args.indexOf(QStringLiteral("--subject")) + 1), ui::StringTable::text(QStringLiteral("mail subject")));
    const QString body = args.at(args.indexOf(QStringLiteral("--body")) + 1);
    EXPECT_FALSE(body.isEmpty());
    // The body must be plain text with no markup.
    EXPECT_FALSE(body.contains(QLatin1Char('<'))) << body.toStdString();
    const QString attachment = args.at(args.indexOf(QStringLiteral("--attach")) + 1);
    EXPECT_TRUE(attachment.endsWith(QStringLiteral("/Quandel.jpg")));

    QImageReader reader(attachment);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage jpeg = reader.read();
    // Scaling 1000x500 to 480 wide keeps the 2:1 shape, giving 240 high.
    EXPECT_EQ(jpeg.size(), QSize(480, 240));
    // JPEG keeps a flat colour within a few levels.
    EXPECT_NEAR(regionMean(jpeg, QRect(200, 100, 80, 40)).g, QColor(Qt::darkGreen).green(), 3.0);
}

// The first switch shows the red 64x96 working photo, smaller than the tablet limit, so it is sent
// at its own size; the second switch returns to the 1000x500 result, which fits 600 wide as
// 600x300.
TEST_F(ResultSharingTest, MailShowsWhatThePreviewShowsAndTabletsKeepUpTo600Pixels)
{
    launch(DeviceProfile::tablet());
    VelmResultViewController *screen = reopenSaved(solidImage(1000, 500, Qt::darkGreen));
    screen->switchImagesImmediately();  // the red working photo, 64 x 96: sent as it is
    screen->sendByMail();
    screen->switchImagesImmediately();
    screen->sendByMail();
    ASSERT_EQ(launches.size(), 2);
    const QImage photo(launches.at(0).last());
    EXPECT_EQ(photo.size(), QSize(64, 96));
    // Only a lower bound on red is checked because JPEG does not keep the exact value.
    EXPECT_GT(qRed(centrePixel(photo)), 200);
    EXPECT_EQ(QImage(launches.at(1).last()).size(), QSize(600, 300));
    // Each mail has an attachment of its own.
    EXPECT_NE(launches.at(0).last(), launches.at(1).last());
}

// When no client is set up the launcher is never called and the alert says mail is not available;
// when the client refuses, there is one launch and the alert's message names the client given by
// the lookup.
TEST_F(ResultSharingTest, WithoutAMailClientTheUserIsToldSo)
{
    const struct {
        const char *what;
        bool configured, accepts;
        int launches;
        const char *title;
        bool namesClient;
    } rows[] = {
        {"no mail client set up", false, true, 0, "email not available title", false},
        // A client that fails is not a missing account: the alert says which program failed.
        {"the client refuses the mail", true, false, 1, "email failed title", true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        launch();
        mailConfigured = r.configured;
        clientAccepts = r.accepts;
        // The launch log is cleared per row so each row counts only its own calls.
        launches.clear();
        VelmResultViewController *screen = reopenSaved();
        screen->sendByMail();
        EXPECT_EQ(launches.size(), r.launches);
        ui::PromptView *alert = onlyPrompt();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), ui::StringTable::text(QString::fromLatin1(r.title)));
        EXPECT_FALSE(alert->title().isEmpty());
        // message() is read through AlertView; the expected name is the one the client-name lookup
        // set in SetUp returns.
        EXPECT_EQ(static_cast<ui::AlertView *>(alert)->message().contains(QStringLiteral("Fixture Mail")), r.namesClient);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), ui::StringTable::text(QStringLiteral("ok")));
        closePrompts();
        // The window is reset so the next row launches a fresh screen.
        window.reset();
    }
}

// The twitter button is hidden on every row, and the social-network button shows only when the
// service settings are present; whatever stays visible must be evenly spaced and centred as a
// group in the bottom bar.
TEST_F(ResultSharingTest, ButtonsThatCannotWorkHereAreHiddenAndTheOthersCentred)
{
    const struct {
        const char *what;
        DeviceProfile device;
        bool socialService;
    } rows[] = {
        {"phone, no social-network service", DeviceProfile::phone(), false},
        {"phone, a social-network service", DeviceProfile::phone(), true},
        {"tablet, no social-network service", DeviceProfile::tablet(), false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.socialService) {
            // Setting all four of these keys is what this row means by a social-network service
            // being available.
            Settings::setValue(QStringLiteral("socialGraph"), QStringLiteral("http://127.0.0.1:9"));
            Settings::setValue(QStringLiteral("socialDialog"), QStringLiteral("http://127.0.0.1:9/dialog"));
            Settings::setValue(QStringLiteral("socialToken"), QStringLiteral("http://127.0.0.1:9/token"));
            Settings::setValue(QStringLiteral("socialAppId"), QStringLiteral("1"));
        }
        // The product's filters panel (made only when the button is used).
        ResultScreenServices::shared().makeFiltersPanel = [](std::function<void(int)>) { return nullptr; };
        launch(r.device);
        VelmResultViewController *screen = reopenSaved();
        const ResultView &v = screen->views();
        EXPECT_TRUE(v.twitterButton->isHidden());
        EXPECT_EQ(v.facebookButton->isHidden(), !r.socialService);
        QList<QWidget *> shown;
        for (QWidget *b : {static_cast<QWidget *>(v.saveButton), static_cast<QWidget *>(v.mailButton),
                           static_cast<QWidget *>(v.filtersButton), static_cast<QWidget *>(v.facebookButton)})
            if (!b->isHidden())
                shown << b;
        // Save, mail and filters stay visible on every row; the social-network button adds a
        // fourth.
        ASSERT_EQ(shown.size(), r.socialService ? 4 : 3);
        // Evenly spaced, in the bar's order, the group in the bar's middle.
        const double w = v.bottomBar->width();
        // For example, three buttons centred at 100, 200 and 300 in a 400-wide bar have a midpoint
        // of 200, equal to w/2, and a step of 100, which must exceed one button's width so they do
        // not overlap.
        const double first = shown.first()->geometry().center().x(), last = shown.last()->geometry().center().x();
        EXPECT_NEAR((first + last) / 2.0, w / 2.0, 1.0);
        const double step = (last - first) / (shown.size() - 1);
        EXPECT_GT(step, shown.first()->width());
        for (int i = 0; i < shown.size(); ++i)
            EXPECT_NEAR(shown[i]->geometry().center().x(), first + i * step, 1.0) << i;
        window.reset();
        // The keys are removed after each row, since the tablet row expects no service and must
        // not see what the row before it set.
        for (const char *key : {"socialGraph", "socialDialog", "socialToken", "socialAppId"})
            Settings::remove(QString::fromLatin1(key));
    }
}

// Both actions show a one-button alert with their own title and text rather than opening anything.
TEST_F(ResultSharingTest, MicroblogAndSocialNetworkSayTheyAreNotAvailable)
{
    launch();
    VelmResultViewController *screen = reopenSaved();
    const struct {
        std::function<void()> action;
        const char *title, *text;
    } rows[] = {
        {[screen] { screen->showTwitter(); }, "twitter not available < iOS 5 title", "twitter not available < iOS 5 text"},
        {[screen] { screen->showFacebook(); }, "social network not available title", "social network not available text"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.title);
        r.action();
        ui::PromptView *alert = onlyPrompt();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), ui::StringTable::text(QString::fromLatin1(r.title)));
        EXPECT_EQ(static_cast<ui::AlertView *>(alert)->message(), ui::StringTable::text(QString::fromLatin1(r.text)));
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), ui::StringTable::text(QStringLiteral("ok")));
        closePrompts();
    }
    // The log says what happened without sending the user to another application.
    EXPECT_TRUE(logLines.contains(QStringLiteral("social network: posting is not available on this system")));
    // No log line may mention installing anything, whatever its case.
    for (const QString &line : std::as_const(logLines))
        EXPECT_FALSE(line.contains(QStringLiteral("install"), Qt::CaseInsensitive)) << line.toStdString();
}

// Cancelling the confirmation keeps the files and the screen; confirming its destructive button,
// at index 0, removes the original, the result and the metadata file at once, and after a second
// only the home screen is left.
TEST_F(ResultSharingTest, DeletingAReopenedPhotoAsksFirstThenRemovesItAndStartsOver)
{
    launch();
    VelmResultViewController *screen = reopenSaved();
    // The QPointer becomes null when the screen object is destroyed, which shows the screen was
    // deleted and not only removed from the stack.
    QPointer<VelmResultViewController> guard(screen);
    LibraryManager &library = LibraryManager::sharedManager();

    tap(screen->views().deleteButton, QPoint(5, 5));
    auto *sheet = static_cast<ui::ActionSheet *>(onlyPrompt());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->tag(), int(VelmResultViewController::kDeleteSheetTag));
    EXPECT_EQ(sheet->title(), ui::StringTable::text(QStringLiteral("delete message")));
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    advance(1);
    EXPECT_FALSE(library.getOriginalPhotoForName(name).isNull());
    EXPECT_EQ(nav->topViewController(), screen);

    screen->deleteAll();
    sheet = static_cast<ui::ActionSheet *>(onlyPrompt());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->destructiveButtonIndex(), 0);
    sheet->dismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(library.getOriginalPhotoForName(name).isNull());
    EXPECT_TRUE(library.getOldPhotoForName(name).isNull());
    EXPECT_FALSE(QFile::exists(library.getMetadataPathForName(name)));
    advance(1);
    EXPECT_EQ(nav->viewControllers(), QList<ui::ViewController *>{home});
    EXPECT_TRUE(guard.isNull());
}

// sharableJpeg fits the longer side to 480 on a phone and 600 on a tablet, keeping the shape, and
// leaves a smaller image such as 300x200 at its size; an empty image gives empty bytes.
TEST(ResultSharingCopyTest, TheShareableCopyIsAJpegOfTheLimitedSize)
{
    const struct {
        QSize in;
        DeviceProfile device;
        QSize out;
    } rows[] = {
        {{1000, 500}, DeviceProfile::phone(), {480, 240}},
        {{500, 1000}, DeviceProfile::phone(), {240, 480}},
        {{1000, 500}, DeviceProfile::tablet(), {600, 300}},
        {{300, 200}, DeviceProfile::phone(), {300, 200}},
    };
    for (const auto &r : rows) {
        const QByteArray jpeg = ResultSharing::sharableJpeg(solidImage(r.in.width(), r.in.height(), Qt::gray), r.device);
        QImage decoded;
        // Loading with the JPEG format named fails unless the bytes are JPEG data, so this also
        // checks the encoding.
        ASSERT_TRUE(decoded.loadFromData(jpeg, "JPEG"));
        EXPECT_EQ(decoded.size(), r.out);
    }
    EXPECT_TRUE(ResultSharing::sharableJpeg(Image(), DeviceProfile::phone()).isEmpty());
}

} // namespace
