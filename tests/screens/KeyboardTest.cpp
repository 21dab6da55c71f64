// The desktop's keys on the real screens, pressed through the window as the window system
// delivers them: Escape goes back or cancels, Enter answers a prompt's default button, and
// Ctrl+Q / Ctrl+W close the window.
#include "ActionSheet.h"
#include "ChoosePicViewController.h"
#include "ImagePickerController.h"
#include "MarkerGroups.h"
#include "PhotoAlbumView.h"
#include "PhotoFlowTestSupport.h"
#include "VelmFaceChooserViewController.h"
#include "VelmMarksViewController.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>

using namespace velm;
using namespace velm::test;

namespace {

// A key pressed and released through the window.
void press(QWidget *topLevel, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Sending to the QWindow, not to a widget, lets the key take the same route as the window
    // system's events.
    QWindow *w = topLevel->windowHandle();
    ASSERT_NE(w, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, mods);
    QGuiApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods);
    QGuiApplication::sendEvent(w, &up);
}

class KeyboardTest : public PhotoFlowTest {
protected:
    void SetUp() override
    {
        PhotoFlowTest::SetUp();
        // Screens that reach the markers step get the product-name marker set.
        PhotoFlowServices::shared().makeMarksScreen = [] {
            auto *m = new VelmMarksViewController;
            m->setMarkersType(MarkerGroups::productNames());
            return m;
        };
    }

    ui::ViewController *top() const { return nav->topViewController(); }

    // A working photo with a detected face, for the markers screen.
    static void workingPhoto()
    {
        // The markers screen needs an original image and a face with eyes and mouth already placed
        // in the shared state.
        PhotoState &s = ChoicesManager::sharedManager().state();
        s.originalImage = Image(portrait(QSize(640, 960)));
        s.faceRect = QRectF(200, 300, 240, 240);
        s.eyeLPos = {0.3, 0.4};
        s.eyeRPos = {0.7, 0.4};
        s.mouthPos = {0.5, 0.8};
    }
};

} // namespace

TEST_F(KeyboardTest, EscapeLeavesEachScreenThatHasABackButton)
{
    const struct {
        const char *what;
        std::function<ui::ViewController *()> make;
    } rows[] = {
        {"photo-source screen", [] { return new ChoosePicViewController; }},
        {"markers screen",
         [] {
             workingPhoto();
             auto *m = new VelmMarksViewController;
             m->setMarkersType(MarkerGroups::productNames());
             return m;
         }},
        {"face chooser",
         [] {
             auto *c = new VelmFaceChooserViewController;
             c->setFacesInfos({FakeDetection::face(QRectF(100, 100, 200, 200)), FakeDetection::face(QRectF(500, 100, 200, 200))});
             return c;
         }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ui::ViewController *screen = r.make();
        show(screen);
        advance(1);
        ASSERT_EQ(top(), screen);
        // The root is saved so Escape is shown to go back exactly one step.
        ui::ViewController *root = nav->rootViewController();
        press(window.get(), Qt::Key_Escape);
        advance(1);
        EXPECT_EQ(top(), root);
        // At the root (no back button) Escape does nothing.
        press(window.get(), Qt::Key_Escape);
        advance(1);
        EXPECT_EQ(top(), root);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(KeyboardTest, EscapeCancelsTheAlbumWhereverTheFocusIs)
{
    auto *source = new ChoosePicViewController;
    show(source);
    const QString path = writePhoto(portrait());
    source->choosePicture(source->libraryButton());
    advance(1);
    auto *picker = qobject_cast<ui::ImagePickerController *>(source->presentedViewController());
    ASSERT_NE(picker, nullptr);
    picker->setAlbumFolder(QFileInfo(path).absolutePath());
    // A click on a thumbnail gives the list the focus; the list would keep Escape for itself.
    picker->albumView()->listView()->setFocus();
    press(window.get(), Qt::Key_Escape);
    advance(1);
    EXPECT_EQ(source->presentedViewController(), nullptr);
    EXPECT_EQ(top(), source);
    // Cancelling hands no photo to detection.
    EXPECT_TRUE(detection.photos.isEmpty());
}

TEST_F(KeyboardTest, EscapeAndEnterAnswerTheFrontPrompt)
{
    struct Row {
        const char *what;
        std::function<ui::PromptView *()> make;
        // Row "two actions and no cancel" has escape -1: Escape leaves that prompt open.
        int escape, enter;  // the indexes answered; -1: the prompt stays
    };
    const Row rows[] = {
        {"alert with one button", [] { return new ui::AlertView("Done", "", "OK", {}); }, 0, 0},
        {"alert without a cancel button", [] { return new ui::AlertView("Done", "", "", {"OK"}); }, 0, 0},
        {"alert with cancel and an action", [] { return new ui::AlertView("No face", "", "Cancel", {"Place"}); }, 0, 1},
        {"alert with two actions and no cancel", [] { return new ui::AlertView("?", "", "", {"A", "B"}); }, -1, 0},
        {"sheet with an action", [] { return new ui::ActionSheet("Save?", "Cancel", "", {"Save"}); }, 1, 0},
        {"delete sheet: Enter never deletes", [] { return new ui::ActionSheet("Delete?", "Keep", "Delete", {}); }, 1, 1},
    };
    for (const Row &r : rows) {
        // Return and the keypad's Enter both answer the enter index.
        for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            SCOPED_TRACE(testing::Message() << r.what << ", key " << std::hex << key);
            show(nullptr);
            ui::PromptView *prompt = r.make();
            QList<int> answers;
            QObject::connect(prompt, &ui::PromptView::clickedButtonAtIndex, [&answers](int i) { answers.append(i); });
            if (auto *sheet = qobject_cast<ui::ActionSheet *>(prompt))
                sheet->showInView(window.get(), false);
            else
                static_cast<ui::AlertView *>(prompt)->present(window.get());
            // The one button drawn bold is the one Enter answers (a delete, drawn in red and
            // bold of its own, never is).
            auto *sheet = qobject_cast<ui::ActionSheet *>(prompt);
            // The destructive button is skipped: it is drawn bold of its own, so it would break
            // the bold-equals-Enter check.
            for (int i = 0; i < prompt->numberOfButtons(); ++i) {
                QPushButton *b = prompt->buttonAtIndex(i);
                if (!b || (sheet && i == sheet->destructiveButtonIndex()))
                    continue;
                b->ensurePolished();
                EXPECT_EQ(b->font().bold(), i == r.enter) << "button " << i;
            }
            press(window.get(), key);
            const int expected = key == Qt::Key_Escape ? r.escape : r.enter;
            // One key answers once at most, and only the expected index.
            EXPECT_EQ(answers, expected < 0 ? QList<int>{} : QList<int>{expected});
            // The prompt goes away exactly when a button was answered.
            EXPECT_EQ(ui::PromptView::visiblePrompts().isEmpty(), expected >= 0);
            EXPECT_TRUE(window->isVisible());
            advance(1);
            // Leftover prompts are deleted so the next key starts clean.
            for (ui::PromptView *p : ui::PromptView::visiblePrompts())
                delete p;
        }
    }
}

TEST_F(KeyboardTest, APromptTakesEscapeBeforeTheScreenUnderIt)
{
    workingPhoto();
    auto *marks = new VelmMarksViewController;
    marks->setMarkersType(MarkerGroups::productNames());
    show(marks);
    advance(1);
    int answered = -1;
    auto *alert = new ui::AlertView("Markers", "", "OK", {});
    QObject::connect(alert, &ui::PromptView::clickedButtonAtIndex, [&answered](int i) { answered = i; });
    alert->present(window.get());
    press(window.get(), Qt::Key_Escape);
    advance(1);
    EXPECT_EQ(answered, 0);
    // The first Escape goes to the alert on top, answering index 0.
    EXPECT_EQ(top(), marks) << "the alert took the key; the screen stays";
    press(window.get(), Qt::Key_Escape);
    advance(1);
    // With the alert gone, the second Escape reaches the screen's back button.
    EXPECT_NE(top(), marks);
}

TEST_F(KeyboardTest, ControlQAndControlWCloseTheWindow)
{
    for (const int key : {int(Qt::Key_Q), int(Qt::Key_W)}) {
        // The window is shown again for each key, since the previous pass closed it.
        show(new ChoosePicViewController);
        ASSERT_TRUE(window->isVisible());
        // Without Control the letter does nothing.
        press(window.get(), key);
        EXPECT_TRUE(window->isVisible());
        press(window.get(), key, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible()) << "key " << char(key);
    }
}
