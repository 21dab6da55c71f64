// The more-apps panel: its layout for several lists, the badges, the slide in and out, and
// what a touch on an icon opens.
#include "AlertView.h"
#include "DesktopLinks.h"
#include "ImageView.h"
#include "KeyCommands.h"
#include "MoreAppsChecker.h"
#include "MoreAppsIcon.h"
#include "MoreAppsPannel.h"
#include "PromotionTestSupport.h"
#include "StringTable.h"
#include "UrlOpener.h"
#include "ViewAlpha.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <cmath>

using namespace velm;
using namespace velm::test;

namespace {

// A QObject whose open slot records every URL it is given. SetUp makes it the desktop handler for
// each scheme in kOpenSchemes, so an open performed by the panel shows up here and nothing is
// launched.
class Catcher : public QObject {
    Q_OBJECT
public:
    // URLs in the order they were handed over; tests clear it before each touch so its size counts
    // the opens caused by that touch alone.
    QList<QUrl> opened;
public slots:
    // setUrlHandler is given the method name "open" as a string, so renaming this slot would
    // quietly stop the capture.
    void open(const QUrl &url) { opened << url; }
};

// Covers every scheme the touch tests can produce, including javascript and file. A store link the
// panel should refuse would therefore appear in opened if it were handed on.
const char *const kOpenSchemes[] = {"http", "https", "file", "javascript", "fixtureinstalled", "otherapp", "quandel"};

class MoreAppsPannelTest : public PromotionTest {
protected:
    void SetUp() override
    {
        // The base set-up installs the fake scheduler, the phone profile and the temporary folders
        // before any panel is built.
        PromotionTest::SetUp();
        host = std::make_unique<QWidget>();
        // 320 by 480, the phone size that the panel and its column are expected to fill.
        host->resize(320, 480);
        host->show();
        for (const char *s : kOpenSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(s), &catcher, "open");
    }
    // Prompts are deleted and the URL handlers removed before the base teardown, so no alert or
    // handler outlives the fixture's catcher.
    void TearDown() override
    {
        for (ui::PromptView *p : ui::PromptView::visiblePrompts())
            delete p;
        handLinksToDesktopServices();
        for (const char *s : kOpenSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
        PromotionTest::TearDown();
    }
    // The text of the "link not opened" alert in front, naming what was not opened; empty when
    // no alert is up. The alert is answered.
    static QString linkAlertText()
    {
        // Besides reading the message, this expects exactly one prompt: an AlertView with the
        // link-failed title and a single button.
        const QList<ui::PromptView *> prompts = ui::PromptView::visiblePrompts();
        if (prompts.isEmpty())
            return {};
        auto *alert = qobject_cast<ui::AlertView *>(prompts.last());
        EXPECT_EQ(prompts.size(), 1);
        EXPECT_NE(alert, nullptr);
        // A prompt that is not an AlertView makes the cast return null; the failed expectation is
        // recorded and an empty text is returned rather than dereferencing it.
        if (!alert)
            return {};
        EXPECT_EQ(alert->title(), ui::StringTable::text(QStringLiteral("link failed title")));
        EXPECT_EQ(alert->numberOfButtons(), 1);
        const QString text = alert->message();
        // Dismissing here leaves no prompt behind, so in a loop of touches each call sees only the
        // alert raised by the latest touch.
        alert->dismissWithClickedButtonIndex(0, false);
        return text;
    }
    // A list of `installed` installed and `missing` not-installed applications, parsed.
    void loadList(int installed, int missing, const QByteArray &missingExtra = {})
    {
        // Installed entries come first, named In0, In1 and so on, with scheme fixtureinstalled,
        // which the fixture desktop handles, and marked new and free. Not-installed entries Out0
        // and onward use scheme otherapp and a store link ending in their index, so loadList(1, 1)
        // lists In0 and then Out0 with .../id0. A comma goes in only once apps holds an entry.
        QByteArray apps;
        for (int i = 0; i < installed; ++i)
            apps += (apps.isEmpty() ? "" : ",") + QByteArray("{\"name\":\"In") + QByteArray::number(i) +
                    "\",\"urlScheme\":\"fixtureinstalled\",\"new\":true,\"free\":true}";
        for (int i = 0; i < missing; ++i)
            apps += (apps.isEmpty() ? "" : ",") + QByteArray("{\"name\":\"Out") + QByteArray::number(i) +
                    "\",\"urlScheme\":\"otherapp\",\"itunesLink\":\"https://store.example.com/app/id" + QByteArray::number(i) + "\"" +
                    missingExtra + "}";
        // Opening WriteOnly replaces the previous list, so each call in a loop starts the checker
        // from this list alone.
        QFile f(MoreAppsChecker::getJsonUrl());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"enabled\":true,\"newColorStart\":[200,40,40],\"apps\":[" + apps + "]}");
        f.close();
        checker.parse();
    }
    // The origin of the drawn icon in the coordinates of the icon's parent: the widget's position
    // plus the image's offset inside it.
    static QPoint iconOrigin(const MoreAppsIcon *icon) { return icon->geometry().topLeft() + MoreAppsIcon::iconRect().topLeft(); }

    std::unique_ptr<QWidget> host;
    MoreAppsChecker checker;
    Catcher catcher;
};

// Icon counts are padded to whole rows of four. Five installed give eight icons, and icons 5 to 7
// have no infos. Six missing also give eight, and one installed with none missing gives four icons
// and no not-installed title. With no entries at all the panel has no icons and no titles.
TEST_F(MoreAppsPannelTest, LayoutFollowsTheGroups)
{
    // Phone: m = 95. Rows of four from 18 + 75c, top + 48 + 79r; the not-installed title at m
    // without installed applications, else m + 141.4 + 79 (rows - 1).
    struct Case {
        int installed, missing;
        int installedIcons, missingIcons;
        // The top is kept unrounded because 141.4 is not whole; it is rounded with lround only
        // when compared.
        double notInstalledTop;  // < 0: no title
    };
    // Worked value: five or eight installed fill two rows, so the not-installed title sits at 95 +
    // 141.4 + 79 = 315.4, compared as 315.
    const Case cases[] = {{5, 3, 8, 4, 95 + 141.4 + 79}, {0, 6, 0, 8, 95}, {8, 1, 8, 4, 95 + 141.4 + 79}, {1, 0, 4, 0, -1},
                          {0, 0, 0, 0, -1}};
    for (const Case &c : cases) {
        loadList(c.installed, c.missing);
        // A fresh panel for each reloaded list, destroyed at the end of the loop body.
        MoreAppsPannel pannel(&checker, host.get());
        const QString what = QStringLiteral("%1 installed, %2 not").arg(c.installed).arg(c.missing);
        EXPECT_EQ(pannel.geometry(), QRect(0, 0, 320, 480));
        EXPECT_EQ(pannel.column()->geometry(), QRect(0, 0, 320, 480));
        // The footer is 20 high at y 455, ending 5 above the bottom of the 480-high host.
        EXPECT_EQ(pannel.footer()->geometry(), QRect(0, 455, 320, 20));
        EXPECT_EQ(pannel.closeButton()->y(), 95);
        // ASSERT ends the test on a wrong count, because the loops below index by the expected
        // counts.
        ASSERT_EQ(pannel.installedIcons().size(), c.installedIcons) << what.toStdString();
        ASSERT_EQ(pannel.notInstalledIcons().size(), c.missingIcons) << what.toStdString();
        EXPECT_EQ(pannel.installedTitle() != nullptr, c.installed > 0) << what.toStdString();
        if (pannel.installedTitle()) {
            EXPECT_EQ(pannel.installedTitle()->geometry().topLeft(), QPoint(18, 95));
        }
        for (int k = 0; k < c.installedIcons; ++k) {
            // For example k = 5 is column 1, row 1: (18 + 75, 95 + 48 + 79) = (93, 222).
            EXPECT_EQ(iconOrigin(pannel.installedIcons()[k]), QPoint(18 + 75 * (k % 4), 95 + 48 + 79 * (k / 4))) << k;
            // Only real entries carry infos; padding icons past the list's count have none.
            EXPECT_EQ(pannel.installedIcons()[k]->infos().has_value(), k < c.installed) << k;
        }
        EXPECT_EQ(pannel.notInstalledTitle() != nullptr, c.notInstalledTop >= 0) << what.toStdString();
        if (pannel.notInstalledTitle()) {
            const int top = int(std::lround(c.notInstalledTop));
            EXPECT_EQ(pannel.notInstalledTitle()->geometry(), QRect(18, top, 284, 40)) << what.toStdString();
            for (int k = 0; k < c.missingIcons; ++k) {
                // With six missing and the title at 95, icon k = 4 starts row 1 at (18, 95 + 48 +
                // 79) = (18, 222).
                EXPECT_EQ(iconOrigin(pannel.notInstalledIcons()[k]), QPoint(18 + 75 * (k % 4), int(std::lround(c.notInstalledTop + 48 + 79 * (k / 4)))))
                    << k;
                EXPECT_EQ(pannel.notInstalledIcons()[k]->infos().has_value(), k < c.missing) << k;
            }
        }
    }
}

// On the tablet the panel fills 768 by 1024 and its 320-wide column is centred: (768 - 320) / 2 =
// 224. The margin becomes 220 in place of 95, and the title stays 18 in from the column's edge.
TEST_F(MoreAppsPannelTest, TabletUsesItsOwnMargin)
{
    // Set before the list and the panel are made; the next test's SetUp selects the phone profile
    // again.
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    loadList(0, 2);
    MoreAppsPannel pannel(&checker, host.get());
    EXPECT_EQ(pannel.geometry(), QRect(0, 0, 768, 1024));
    EXPECT_EQ(pannel.column()->geometry(), QRect(224, 0, 320, 1024));
    EXPECT_EQ(pannel.notInstalledTitle()->geometry().topLeft(), QPoint(18, 220));
    EXPECT_EQ(pannel.closeButton()->y(), 220);
}

TEST_F(MoreAppsPannelTest, BadgesOnlyOnMissingApplicationsFreeFirst)
{
    struct Case {
        const char *extra;
        const char *badge;
    };
    // Cases: new and free give "free", so free wins; new alone gives "new"; a free given as the
    // string "true" still gives "free"; neither gives no badge.
    const Case cases[] = {{",\"new\":true,\"free\":true", "free"}, {",\"new\":true", "new"}, {",\"free\":\"true\"", "free"}, {"", ""}};
    for (const Case &c : cases) {
        loadList(1, 1, QByteArray(c.extra));
        MoreAppsPannel pannel(&checker, host.get());
        EXPECT_EQ(pannel.notInstalledIcons()[0]->badgeText(), QString::fromLatin1(c.badge)) << c.extra;
        // The installed one is marked new and free in the list, and shows no badge.
        EXPECT_EQ(pannel.installedIcons()[0]->badgeText(), QString());
    }
}

// The panel stays hidden until showAnimated. It then starts with its content at y 480, the host's
// height, and a fully transparent dark background. After 0.6 s of fake time the content is at the
// origin and the background opaque.
TEST_F(MoreAppsPannelTest, SlidesInAndOut)
{
    loadList(0, 1);
    auto *pannel = new MoreAppsPannel(&checker, host.get());
    EXPECT_FALSE(pannel->isVisible());
    pannel->showAnimated();
    EXPECT_TRUE(pannel->isVisible());
    EXPECT_EQ(pannel->content()->y(), 480);
    EXPECT_EQ(ui::ViewAlpha::alpha(pannel->backgroundDark()), 0.0);
    // Moves the fake clock and runs whatever is due; the test does not wait in real time.
    scheduler->advance(0.6);
    EXPECT_EQ(pannel->content()->pos(), QPoint(0, 0));
    EXPECT_EQ(ui::ViewAlpha::alpha(pannel->backgroundDark()), 1.0);
    pannel->hideAnimated();
    scheduler->advance(0.25);
    // Still visible 0.25 s into the slide-out; by 0.6 s the content is back at 480 and the panel
    // is hidden.
    EXPECT_TRUE(pannel->isVisible());
    scheduler->advance(0.35);
    EXPECT_EQ(pannel->content()->y(), 480);
    EXPECT_FALSE(pannel->isVisible());
    delete pannel;
}

TEST_F(MoreAppsPannelTest, EscapeSlidesThePanelOut)
{
    loadList(1, 1);
    auto *pannel = new MoreAppsPannel(&checker, host.get());
    pannel->showAnimated();
    scheduler->advance(0.6);
    const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape given to the host is reported as handled and starts the same slide-out as
    // hideAnimated.
    EXPECT_TRUE(ui::KeyCommands::handleKey(host.get(), &escape));
    scheduler->advance(0.6);
    EXPECT_FALSE(pannel->isVisible());
    delete pannel;
}

TEST_F(MoreAppsPannelTest, IconTouchesOpenTheApplicationOrItsCheckedStoreLink)
{
    // In is installed, and Quandel is the product's own entry. Web has an https store link, while
    // Js and File have store links with javascript: and file: addresses.
    const QByteArray doc = "{\"enabled\":true,\"apps\":["
                           "{\"name\":\"In\",\"urlScheme\":\"fixtureinstalled\"},"
                           "{\"name\":\"Quandel\",\"urlScheme\":\"quandel\"},"
                           "{\"name\":\"Web\",\"urlScheme\":\"otherapp\",\"itunesLink\":\"https://store.example.com/app/id7\"},"
                           "{\"name\":\"Js\",\"urlScheme\":\"otherapp\",\"itunesLink\":\"javascript:alert(1)\"},"
                           "{\"name\":\"File\",\"urlScheme\":\"otherapp\",\"itunesLink\":\"file:///etc/passwd\"}]}";
    QFile f(MoreAppsChecker::getJsonUrl());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc);
    f.close();
    checker.parse();
    MoreAppsPannel pannel(&checker, host.get());
    // The centre of the icon's image in icon coordinates; a press and release at the same point
    // count as one touch.
    const QPointF middle = QRectF(MoreAppsIcon::iconRect()).center();

    struct Case {
        MoreAppsIcon *icon;
        const char *opened;
    };
    // Quandel appears among the installed icons even though only fixtureinstalled has a desktop
    // handler.
    const Case cases[] = {{pannel.installedIcons()[0], "fixtureinstalled://"},
                          // The product's own entry: it is running already; nothing opens.
                          {pannel.installedIcons()[1], ""},
                          {pannel.notInstalledIcons()[0], "https://store.example.com/app/id7"},
                          {pannel.notInstalledIcons()[1], ""},
                          {pannel.notInstalledIcons()[2], ""}};
    for (const Case &c : cases) {
        catcher.opened.clear();
        press(c.icon, middle);
        // The image dims to 0.75 while pressed and comes back to 1.0 on release.
        EXPECT_DOUBLE_EQ(c.icon->iconView()->alpha(), 0.75);
        release(c.icon, middle);
        EXPECT_DOUBLE_EQ(c.icon->iconView()->alpha(), 1.0);
        const QString name = c.icon->infos()->name;
        // An empty expected string means the touch must open nothing.
        if (*c.opened) {
            ASSERT_EQ(catcher.opened.size(), 1) << c.opened;
            EXPECT_EQ(catcher.opened[0].toString(), QString::fromLatin1(c.opened));
            // A successful open raises no alert; linkAlertText also dismisses any alert that is
            // up.
            EXPECT_TRUE(linkAlertText().isEmpty()) << name.toStdString();
        } else {
            EXPECT_TRUE(catcher.opened.isEmpty()) << name.toStdString();
            // A refused store link is a link not opened, told as such; the product's own entry
            // is running already: nothing to tell.
            const QString told = linkAlertText();
            EXPECT_EQ(told.isEmpty(), name == QLatin1String("Quandel")) << name.toStdString();
            if (!told.isEmpty()) {
                // The alert names the refused address itself, for example javascript:alert(1).
                EXPECT_TRUE(told.contains(c.icon->infos()->itunesLink)) << told.toStdString();
            }
        }
    }

    // Pressed on the icon, released outside it: nothing opens and the alpha comes back.
    catcher.opened.clear();
    MoreAppsIcon *icon = pannel.notInstalledIcons()[0];
    press(icon, middle);
    // The release lands away from the press point, and the touch must open nothing while the alpha
    // still comes back to 1.0.
    release(icon, QPointF(70, 75));
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_DOUBLE_EQ(icon->iconView()->alpha(), 1.0);
}

// With no browser (the desktop's opener fails), a touch on an application shows the same
// "link not opened" alert as the copyrights' links, over the panel's window and naming the
// address, for a store page and for an installed application alike; so does an answer that
// comes after the panel has slid out.
TEST_F(MoreAppsPannelTest, ALinkThatNothingOpensIsToldInAnAlert)
{
    loadList(1, 1);
    auto *pannel = new MoreAppsPannel(&checker, host.get());
    pannel->showAnimated();
    scheduler->advance(0.6);
    QList<QUrl> handed;
    std::function<void(bool)> later;
    bool answerLater = false;
    // The launcher takes over from the desktop's opening, so the catcher sees nothing. It records
    // each URL and either reports failure at once or keeps done for a later answer.
    UrlOpener::setLauncher([&](const QUrl &url, std::function<void(bool)> done) {
        handed << url;
        if (answerLater)
            later = std::move(done);
        else
            done(false);
    });
    const QPointF middle = QRectF(MoreAppsIcon::iconRect()).center();

    MoreAppsIcon *store = pannel->notInstalledIcons()[0];
    press(store, middle);
    release(store, middle);
    ASSERT_EQ(handed, QList<QUrl>{QUrl(QStringLiteral("https://store.example.com/app/id0"))});
    ASSERT_EQ(ui::PromptView::visiblePrompts().size(), 1);
    // The alert belongs to the panel's window, which is the host.
    EXPECT_EQ(ui::PromptView::visiblePrompts().first()->window(), host.get());
    // The exact text is the table's link-failed format with the address filled in.
    EXPECT_EQ(linkAlertText(), ui::StringTable::format(QStringLiteral("link failed text %@"),
                                                       {QStringLiteral("https://store.example.com/app/id0")}));

    MoreAppsIcon *installed = pannel->installedIcons()[0];
    press(installed, middle);
    release(installed, middle);
    ASSERT_EQ(handed.size(), 2);
    // An installed application's link goes through the same launcher and fails in the same way.
    EXPECT_EQ(handed.last(), QUrl(QStringLiteral("fixtureinstalled://")));
    EXPECT_TRUE(linkAlertText().contains(QStringLiteral("fixtureinstalled://")));

    // The opener ends in failure after the panel has gone: the window is told all the same.
    answerLater = true;
    press(store, middle);
    release(store, middle);
    // done must have been kept here; calling an empty std::function would throw.
    ASSERT_TRUE(later);
    pannel->hideAnimated();
    scheduler->advance(0.6);
    delete pannel;
    // The failure arrives after the panel has slid out and been deleted, and an alert must still
    // appear.
    later(false);
    EXPECT_FALSE(linkAlertText().isEmpty());

    // An opener that opened: nothing to tell.
    auto *again = new MoreAppsPannel(&checker, host.get());
    // A launcher that succeeds at once, installed before the new panel's icon is touched.
    UrlOpener::setLauncher([](const QUrl &, std::function<void(bool)> done) { done(true); });
    press(again->notInstalledIcons()[0], middle);
    release(again->notInstalledIcons()[0], middle);
    EXPECT_TRUE(ui::PromptView::visiblePrompts().isEmpty());
    delete again;
}

TEST_F(MoreAppsPannelTest, IconsLoadThroughTheCacheAndNamesStayPlainText)
{
    server.route(QStringLiteral("/data/icons/ok@2x.png"), 200, pngBytes(110, 110, QColor(0, 200, 0)), "image/png");
    QFile f(MoreAppsChecker::getJsonUrl());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The name is markup pointing at an unreachable port; it must stay text and never be rendered.
    f.write("{\"enabled\":true,\"apps\":[{\"name\":\"<img src='http://127.0.0.1:1/x.png'>\",\"urlScheme\":\"otherapp\",\"icon\":\"ok.png\"}]}");
    f.close();
    checker.parse();
    MoreAppsPannel pannel(&checker, host.get());
    MoreAppsIcon *icon = pannel.notInstalledIcons()[0];
    // The icon loads asynchronously, so the test waits until the image view holds an image.
    ASSERT_TRUE(waitUntil([&] { return !icon->iconView()->image().isNull(); }));
    EXPECT_EQ(icon->iconView()->image().size(), QSize(110, 110));
    for (const QLabel *label : icon->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Exactly one request for the icon.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/data/icons/ok@2x.png")).size(), 1);
}

} // namespace

#include "MoreAppsPannelTest.moc"
