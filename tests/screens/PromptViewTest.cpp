#include "ActionSheet.h"
#include "AlertView.h"
#include "AppWindow.h"
#include "ScreensTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>

using namespace velm;
using namespace velm::test;

namespace {

class PromptViewTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        window = std::make_unique<ui::AppWindow>(DeviceProfile::phone());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        for (ui::PromptView *p : ui::PromptView::visiblePrompts())
            delete p;
    }
    std::unique_ptr<ui::AppWindow> window;
};

TEST_F(PromptViewTest, AlertIndexesStartWithCancelAndTheAnswerArrivesOnce)
{
    auto *alert = new ui::AlertView(QStringLiteral("No face found"), QStringLiteral("Place the markers?"),
                                    QStringLiteral("Another photo"), {QStringLiteral("Place markers")});
    alert->setTag(1);
    QList<int> answers;
    QObject::connect(alert, &ui::PromptView::clickedButtonAtIndex, [&](int i) { answers << i; });
    alert->present();
    ASSERT_EQ(ui::PromptView::visiblePrompts(), QList<ui::PromptView *>{alert});
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("Place markers"));
    EXPECT_EQ(alert->parentWidget(), window.get());

    alert->buttonAtIndex(1)->click();  // a touch on the button
    alert->dismissWithClickedButtonIndex(0, true);  // too late: already answered
    EXPECT_EQ(answers, QList<int>{1});
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty());
    QPointer<ui::PromptView> guard(alert);
    advance(1);
    EXPECT_FALSE(guard);
}

TEST_F(PromptViewTest, AlertWithoutCancelCountsItsButtonsFromZero)
{
    auto *alert = new ui::AlertView(QStringLiteral("Rate"), QString(), QString(), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    alert->present();
    EXPECT_EQ(alert->cancelButtonIndex(), -1);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("a"));
}

TEST_F(PromptViewTest, ActionSheetIndexesDestructiveFirstAndCancelLast)
{
    auto *sheet = new ui::ActionSheet(QStringLiteral("Delete?"), QStringLiteral("Keep it"), QStringLiteral("Delete"),
                                      {QStringLiteral("Archive")});
    sheet->setTag(2);
    int answer = -1;
    QObject::connect(sheet, &ui::PromptView::clickedButtonAtIndex, [&](int i) { answer = i; });
    sheet->showInView(window.get());
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), QStringLiteral("Archive"));
    EXPECT_EQ(sheet->cancelButtonIndex(), 2);
    advance(1);  // risen from the bottom
    EXPECT_LE(sheet->buttonAtIndex(2)->mapTo(window.get(), QPoint(0, 0)).y() + sheet->buttonAtIndex(2)->height(), 480);
    // A touch beside a phone's sheet does nothing.
    tap(sheet, QPoint(160, 5));
    EXPECT_EQ(answer, -1);
    sheet->buttonAtIndex(0)->click();
    EXPECT_EQ(answer, 0);
}

TEST_F(PromptViewTest, TabletSheetBesideARectangleAnswersCancelToATouchOutside)
{
    auto *sheet = new ui::ActionSheet(QStringLiteral("Save?"), QStringLiteral("No"), QString(), {QStringLiteral("Yes")});
    int answer = -1;
    QObject::connect(sheet, &ui::PromptView::clickedButtonAtIndex, [&](int i) { answer = i; });
    sheet->showFromRect(QRect(100, 400, 60, 40), window.get());
    EXPECT_EQ(sheet->buttonAtIndex(1), nullptr);  // no cancel button drawn
    tap(sheet, QPoint(5, 5));
    EXPECT_EQ(answer, 1);
}

} // namespace

namespace {

// Text from a server reaches alerts; a label must never read it as rich text (an <img> tag
// would load a resource).
TEST_F(PromptViewTest, AlertAndSheetTextIsPlainText)
{
    const QString markup = QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\"><b>bold</b>");
    auto *alert = new ui::AlertView(markup, markup, QStringLiteral("OK"), {});
    alert->present();
    auto *sheet = new ui::ActionSheet(markup, QStringLiteral("Cancel"), QString(), {});
    sheet->showInView(window.get(), false);
    const auto labels = alert->findChildren<QLabel *>() + sheet->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 3);
    for (const QLabel *l : labels) {
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
        EXPECT_EQ(l->text(), markup);
    }
    delete sheet;
}

// What a button shows: a doubled "&" is one "&", a single one marks a shortcut and is not drawn.
QString shownText(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

TEST_F(PromptViewTest, AnAmpersandInAButtonTitleIsShownAsItStands)
{
    auto *alert = new ui::AlertView(QStringLiteral("New version"), QStringLiteral("Try it"), QStringLiteral("Cancel"),
                                    {QStringLiteral("Save & Go"), QStringLiteral("R&D")});
    alert->present();
    for (int i : {1, 2}) {
        QPushButton *b = alert->buttonAtIndex(i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(shownText(b->text()), alert->buttonTitleAtIndex(i));
        EXPECT_TRUE(b->shortcut().isEmpty()) << b->shortcut().toString().toStdString();
    }
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("Save & Go"));
}

// A server's long message on the phone's 320 x 480 window: the title and both buttons stay
// inside the window and the message scrolls; a short message does not scroll.
TEST_F(PromptViewTest, ALongMessageScrollsAndKeepsTitleAndButtonsInTheWindow)
{
    for (int length : {60, 750, 4000}) {
        QString message;
        while (message.size() < length)
            message += QStringLiteral("A new version brings sharper faces and quicker saves. ");
        auto *alert = new ui::AlertView(QStringLiteral("Update available"), message, QStringLiteral("Cancel"),
                                        {QStringLiteral("Update")});
        alert->present();
        ASSERT_EQ(alert->geometry(), window->rect()) << length;
        const QRect inside = alert->rect();
        const QList<QLabel *> labels = alert->findChildren<QLabel *>();
        const auto title = std::find_if(labels.begin(), labels.end(),
                                        [](QLabel *l) { return l->text() == QStringLiteral("Update available"); });
        ASSERT_NE(title, labels.end());
        const QRect titleRect((*title)->mapTo(alert, QPoint(0, 0)), (*title)->size());
        EXPECT_TRUE(inside.contains(titleRect)) << length;
        for (int i : {0, 1}) {
            QPushButton *b = alert->buttonAtIndex(i);
            ASSERT_NE(b, nullptr);
            const QRect r(b->mapTo(alert, QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(r)) << length << " button " << i;
            EXPECT_GE(r.height(), 20) << length;
        }
        const QList<QScrollArea *> areas = alert->findChildren<QScrollArea *>();
        ASSERT_EQ(areas.size(), 1) << length;
        const bool scrolls = areas[0]->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, length > 60) << length;
        EXPECT_GE(areas[0]->height(), 14) << length;  // at least a line of the message shows
        delete alert;
    }
}

// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

TEST_F(PromptViewTest, AStackedPromptHidesTheOnesUnderItUntilItIsAnswered)
{
    // The first launch's pair: a what's-new notice with a long text, then a short update notice
    // over it.
    auto whatsNew = [] {
        return new ui::AlertView(QStringLiteral("What's new"),
                                 QStringLiteral("Filters, a new look for the home screen, faster faces and many small "
                                                "mends all over the application. Thank you for using it!"),
                                 QStringLiteral("OK"), {});
    };
    auto update = [] {
        return new ui::AlertView(QStringLiteral("Update"), QStringLiteral("Version 2 is out."), QStringLiteral("Later"),
                                 {QStringLiteral("Update")});
    };
    auto settle = [&] {
        advance(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // What each looks like alone.
    ui::AlertView *alone = update();
    alone->present(window.get());
    const QImage updateAlone = window->grab().toImage();
    alone->dismissWithClickedButtonIndex(0, false);
    settle();
    ui::AlertView *lower = whatsNew();
    lower->present(window.get());
    const QImage whatsNewAlone = window->grab().toImage();
    ASSERT_GT(largestDifference(updateAlone, whatsNewAlone), 100) << "the two notices must look different";

    // Stacked: the window shows the front notice exactly as if it were alone.
    ui::AlertView *front = update();
    front->present(window.get());
    EXPECT_LE(largestDifference(window->grab().toImage(), updateAlone), 2);
    EXPECT_FALSE(lower->isVisible());
    EXPECT_EQ(ui::PromptView::visiblePrompts(), (QList<ui::PromptView *>{lower, front}));

    // Answered (a touch on its button, with its fade), the front one gives way to the one under it.
    front->buttonAtIndex(0)->click();
    EXPECT_TRUE(lower->isVisible());
    settle();
    EXPECT_LE(largestDifference(window->grab().toImage(), whatsNewAlone), 2);

    // A front prompt that goes without an answer (its screen deleted it) gives way too.
    front = update();
    front->present(window.get());
    EXPECT_FALSE(lower->isVisible());
    delete front;
    settle();
    EXPECT_TRUE(lower->isVisible());
    EXPECT_LE(largestDifference(window->grab().toImage(), whatsNewAlone), 2);
}

// The box of an alert or a sheet over a light screen full of text: none of the text shows
// through it. The box is compared over the screen with and without its text, its rounded
// corners left out.
TEST_F(PromptViewTest, TheScreenBehindDoesNotShowThroughTheBox)
{
    auto *screen = new QLabel(window.get());
    screen->setGeometry(window->rect());
    screen->setWordWrap(true);
    screen->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    screen->setStyleSheet(QStringLiteral("background: rgb(246, 244, 238); color: black; font-size: 22px;"));
    QString text;
    while (text.size() < 1200)
        text += QStringLiteral("Licences and copyrights of the parts of this application. ");
    screen->show();

    const struct {
        const char *what;
        std::function<ui::PromptView *()> show;
    } rows[] = {
        {"alert",
         [&] {
             auto *a = new ui::AlertView(QStringLiteral("Link not opened"), QStringLiteral("No browser opened the link."),
                                         QStringLiteral("OK"), {});
             a->present(window.get());
             return static_cast<ui::PromptView *>(a);
         }},
        {"action sheet",
         [&] {
             auto *sheet = new ui::ActionSheet(QStringLiteral("Share"), QStringLiteral("Cancel"), QString(),
                                               {QStringLiteral("Save to the album")});
             sheet->showInView(window.get(), false);
             return static_cast<ui::PromptView *>(sheet);
         }},
    };
    for (const auto &row : rows) {
        QImage shots[2];
        QRect inner;
        for (int withText : {0, 1}) {
            screen->setText(withText ? text : QString());
            ui::PromptView *prompt = row.show();
            advance(1);
            const QWidget *box = prompt->findChild<QWidget *>(QStringLiteral("PromptBox"));
            ASSERT_NE(box, nullptr) << row.what;
            // Inside the rounded corners (radius 12).
            inner = QRect(box->mapTo(window.get(), QPoint(0, 0)), box->size()).adjusted(12, 12, -12, -12);
            ASSERT_TRUE(window->rect().contains(inner)) << row.what;
            shots[withText] = window->grab(inner).toImage();
            delete prompt;
            advance(1);
        }
        EXPECT_LE(largestDifference(shots[0], shots[1]), 1) << row.what;
    }
}

} // namespace
