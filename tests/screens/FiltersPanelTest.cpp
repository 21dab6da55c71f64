// The filters panel and the result screen's filter operations: the filter list as data, the
// panel's layout, locked filters, touches, the pan on the filters button, cached filter images
// and the announcement bubble.
#include "Animator.h"
#include "AlertView.h"
#include "AppEvents.h"
#include "FilterList.h"
#include "FiltersPanelServices.h"
#include "ImageButton.h"
#include "KeyCommands.h"
#include "PropertyList.h"
#include "ResultTestSupport.h"
#include "StringTable.h"
#include "UserInteraction.h"
#include "VelmFiltersIcon.h"
#include "VelmFiltersMessage.h"
#include "VelmFiltersView.h"

#include <QFile>
#include <QKeyEvent>
#include <QPushButton>

using namespace velm;
using namespace velm::test;

namespace {

// Returns the centre pixel of the picture as shown upright. A null picture gives 0, which is fully
// transparent and so never equals an opaque colour such as QColor(Qt::green).rgb().
QRgb centrePixel(const Image &image)
{
    const QImage up = image.upright();
    return up.isNull() ? 0 : up.pixel(up.width() / 2, up.height() / 2);
}

// Builds an enabled entry with plain artwork. The application name is the scheme with a capital
// first letter, so "pendral" shows as "Pendral". An empty scheme leaves both name and scheme
// empty, which the tests below treat as an unlocked filter.
FilterEntry entry(int id, const QString &appUrl = QString(), const QString &store = QString())
{
    FilterEntry e;
    e.id = id;
    e.enabled = true;
    e.appUrl = appUrl;
    e.appName = appUrl.isEmpty() ? QString() : appUrl.left(1).toUpper() + appUrl.mid(1);
    e.appStoreUrl = QUrl(store);
    e.image = QStringLiteral("filter-plain.png");
    e.name = QStringLiteral("F%1").arg(id);
    return e;
}

// The installed test answered by the test: the schemes it holds are installed; opened
// addresses are recorded.
class FakeInstalled : public InstalledApplications {
public:
    // A scheme counts as installed only once the test adds it to installed, so a test can install
    // an application between two checks.
    bool canOpenScheme(const QString &scheme) const override { return installed.contains(scheme); }
    // Opening records the address and opens nothing.
    void openUrl(const QUrl &url, QWidget *) override { opened.append(url); }
    QStringList installed;
    QList<QUrl> opened;
};

// ---- the filter list -----------------------------------------------------------------------

TEST(FilterListTest, EntriesWithoutAnIntegerIdAreSkippedAndStoreAddressesMustBeWeb)
{
    // Builds one raw list entry with a scheme and the given store address. An invalid id leaves
    // the id key out altogether, which the "no id" row needs.
    auto dict = [](const QVariant &id, const QString &store) {
        QVariantMap d{{QStringLiteral("enabled"), true},
                      {QStringLiteral("appUrl"), QStringLiteral("pendral")},
                      {QStringLiteral("appStoreUrl"), store}};
        if (id.isValid())
            d.insert(QStringLiteral("id"), id);
        return QVariant(d);
    };
    struct Row {
        const char *what;
        QVariant id;
        QString store;
        bool kept;
        bool storeButton;
    };
    // An entry is kept only with an id that is an integer and fits an int, so a string, a real or
    // 2^40 drops it. A kept entry gets a valid store address only for http or https; an empty,
    // file or script address leaves it without a store button.
    const Row rows[] = {
        {"integer id, https store", QVariant(qint64(6)), QStringLiteral("https://store.example/app/6"), true, true},
        {"integer id, http store", QVariant(qint64(7)), QStringLiteral("http://store.example/7"), true, true},
        {"empty store", QVariant(qint64(8)), QString(), true, false},
        {"file address", QVariant(qint64(8)), QStringLiteral("file:///etc/passwd"), true, false},
        {"script address", QVariant(qint64(8)), QStringLiteral("javascript:alert(1)"), true, false},
        {"no id", QVariant(), QStringLiteral("https://store.example"), false, false},
        {"string id", QVariant(QStringLiteral("6")), QStringLiteral("https://store.example"), false, false},
        {"real id", QVariant(6.0), QStringLiteral("https://store.example"), false, false},
        {"id beyond int", QVariant(qint64(1) << 40), QStringLiteral("https://store.example"), false, false},
    };
    for (const Row &row : rows) {
        // Each row is parsed alone, in a list of one, so the size tells whether that entry
        // survived.
        const QList<FilterEntry> list = FilterList::fromVariant(QVariantList{dict(row.id, row.store)});
        ASSERT_EQ(list.size(), row.kept ? 1 : 0) << row.what;
        if (row.kept) {
            EXPECT_EQ(list.first().appStoreUrl.isValid(), row.storeButton) << row.what;
        }
    }
    // Anything but a list gives no entries.
    EXPECT_TRUE(FilterList::fromVariant(QVariant(QStringLiteral("not an array"))).isEmpty());
}

TEST(FilterListTest, NewIdAndDisplayOrder)
{
    QList<FilterEntry> list{entry(0), entry(6, QStringLiteral("pendral")), entry(12), entry(7, QStringLiteral("surmel"))};
    // With no entry marked new, and also for an empty list, there is no new id: -1.
    EXPECT_EQ(FilterList::getNewFilterId(list), -1);
    EXPECT_EQ(FilterList::getNewFilterId({}), -1);
    list[2].isNew = true;
    list[3].isNew = true;
    // With 12 and 7 both marked new, the answer is 12.
    EXPECT_EQ(FilterList::getNewFilterId(list), 12);

    // Installed ones and id 0 first; an entry without appUrl goes with the others.
    const auto sorted = FilterList::sorted(list, [](const QString &s) { return s == QLatin1String("surmel"); });
    // Only "surmel" counts as installed here, so 7 moves up next to 0. Then 6 (not installed) and
    // 12 (no scheme) follow in their list order.
    QList<int> ids;
    for (const FilterEntry &e : sorted)
        ids.append(e.id);
    EXPECT_EQ(ids, (QList<int>{0, 7, 6, 12}));
}

TEST(FilterListTest, TheBundleListLocksNothingOnTheDesktop)
{
    // The bundled list carries no schemes at all, so none of its entries can be locked.
    const QList<FilterEntry> list = FilterList::bundleList();
    ASSERT_FALSE(list.isEmpty());
    QList<int> ids;
    for (const FilterEntry &e : list) {
        ids.append(e.id);
        EXPECT_TRUE(e.appUrl.isEmpty()) << e.id;
    }
    EXPECT_EQ(ids, (QList<int>{0, 6, 7, 8, 12}));
}

// ---- the panel -----------------------------------------------------------------------------

class FiltersPanelTest : public ResultScreenTest {
protected:
    // Each test starts from fresh panel services whose installed check is the fake, which stays
    // empty until a test fills it.
    void SetUp() override
    {
        ResultScreenTest::SetUp();
        installed = std::make_shared<FakeInstalled>();
        FiltersPanelServices::shared() = FiltersPanelServices{};
        FiltersPanelServices::shared().installed = installed;
    }
    void TearDown() override
    {
        // The base tears down first. The services are then cleared, so the fake and any ribbon
        // callback do not reach the next test.
        ResultScreenTest::TearDown();
        FiltersPanelServices::shared() = FiltersPanelServices{};
    }

    // The result screen's panel made from a list of the test's.
    void usePanelList(const QList<FilterEntry> &list)
    {
        // The list is captured by value so it outlives this call. The panel receives the screen's
        // own selection callback.
        ResultScreenServices::shared().makeFiltersPanel = [list](std::function<void(int)> didSelect) {
            return VelmFiltersView::makePanel(list, std::move(didSelect));
        };
    }

    // A saved entry (red photo, blue result) with its markers, reopened.
    ProbeResultScreen *reopenSaved(qint32 filterId = 0)
    {
        // The entry is saved from a prepared state and then the shared choices are reset, so the
        // pushed screen must load everything from the library by name. The half second lets the
        // push settle.
        const PhotoState state = markedEntryState(filterId);
        clock->advance(1);
        name = LibraryManager::sharedManager().saveState(state, DeviceProfile::current(), true).name;
        ChoicesManager::sharedManager().reset();
        auto *screen = push<ProbeResultScreen>([&](ProbeResultScreen *s) { s->setPhotoName(name); });
        advance(0.5);
        return screen;
    }

    VelmFiltersView *panelOf(VelmResultViewController *screen)
    {
        // Null while the screen has no panel, or when its view is not a filters view.
        return screen->filtersPanel() ? qobject_cast<VelmFiltersView *>(screen->filtersPanel()->view()) : nullptr;
    }

    // Sends a synthetic mouse event at a point in w's coordinates. The left button is the one
    // acting; buttons says what is still held, which is Qt::NoButton on release.
    static void press(QWidget *w, QPointF at, QEvent::Type type, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    std::shared_ptr<FakeInstalled> installed;
    QString name;
};

// Worked numbers: on a 320-point phone, x is (320 - 302) / 2 = 9. A tablet sizes the row to the
// icons present, so two icons give (768 - 198) / 2 = 285. Height is rows × 125 + 20, while a
// single tablet row and an empty panel both come out at 140.
TEST_F(FiltersPanelTest, LayoutTable)
{
    // Icons 94 x 110, gap 10, row pitch 125; phones 3 a row from y 24, tablets 7 a row from
    // y 14; rows start at (width - (cols * 94 + (cols - 1) * 10)) / 2.
    struct Row {
        const char *what;
        DeviceProfile device;
        int count;
        QList<QPoint> origins;
        int height;
    };
    const int phoneX = (320 - (3 * 94 + 2 * 10)) / 2;  // 9
    const int tabletX = (768 - (2 * 94 + 1 * 10)) / 2; // 285
    const Row rows[] = {
        {"five on a phone", DeviceProfile::phone(), 5,
         {{phoneX, 24}, {phoneX + 104, 24}, {phoneX + 208, 24}, {phoneX, 24 + 125}, {phoneX + 104, 24 + 125}},
         2 * 125 + 20},
        {"two on a tablet", DeviceProfile::tablet(), 2, {{tabletX, 14}, {tabletX + 104, 14}}, 140},
        {"seven on a phone", DeviceProfile::phone(), 7,
         {{phoneX, 24}, {phoneX + 104, 24}, {phoneX + 208, 24}, {phoneX, 149}, {phoneX + 104, 149}, {phoneX + 208, 149},
          {phoneX, 274}},
         3 * 125 + 20},
        {"none", DeviceProfile::phone(), 0, {}, 140},
    };
    for (const Row &row : rows) {
        // The layout is computed without a panel first, then checked against a panel built from as
        // many entries.
        const VelmFiltersView::Layout l = VelmFiltersView::layout(row.count, row.device);
        ASSERT_EQ(l.icons.size(), row.origins.size()) << row.what;
        for (qsizetype i = 0; i < row.origins.size(); ++i) {
            EXPECT_EQ(l.icons[i].topLeft(), row.origins[i]) << row.what << " icon " << i;
            EXPECT_EQ(l.icons[i].size(), QSize(94, 110)) << row.what;
        }
        EXPECT_EQ(l.height, row.height) << row.what;

        // The panel built from as many entries takes the same places and height.
        QList<FilterEntry> list;
        // Only the first entry has id 0, and it is the one a new panel selects.
        for (int i = 0; i < row.count; ++i)
            list.append(entry(i == 0 ? 0 : 100 + i));
        VelmFiltersView panel(list, row.device, {});
        EXPECT_EQ(panel.height(), row.height) << row.what;
        EXPECT_EQ(panel.width(), int(row.device.screenPoints.width())) << row.what;
        // The background stretches to the full height only when a phone needs more than one row;
        // otherwise it stays at 140.
        EXPECT_EQ(panel.background()->height(), row.count > 3 && !row.device.isTablet() ? row.height : 140) << row.what;
        for (qsizetype i = 0; i < row.origins.size(); ++i)
            EXPECT_EQ(panel.iconsArray()[i]->pos(), row.origins[i]) << row.what;
        // Makes first() below safe whenever icons are expected.
        ASSERT_FALSE(row.count > 0 && panel.iconsArray().isEmpty());
        if (row.count > 0) {
            EXPECT_TRUE(panel.iconsArray().first()->isSelected()) << row.what;
        }
    }
}

// With nothing installed, entries 6 and 7 have schemes that cannot be opened, so both are locked.
// Entries 0 and 12 have no scheme and stay unlocked.
TEST_F(FiltersPanelTest, LockedFilterAlertStoreButtonAndUnlockOnActivation)
{
    launch();
    const QString store = QStringLiteral("https://store.example/app/pendral");
    QList<FilterEntry> list{entry(0), entry(6, QStringLiteral("pendral"), store), entry(7, QStringLiteral("surmel")),
                            entry(12)};
    // Entry 7 loses its store address, so its alert keeps a single button.
    list[2].appStoreUrl = QUrl();  // no web address: no store button
    VelmFiltersView panel(list, DeviceProfile::phone(), {});
    panel.setParent(window.get());
    panel.show();
    const auto &icons = panel.iconsArray();
    ASSERT_EQ(icons.size(), 4);
    EXPECT_FALSE(icons[0]->isLocked());
    EXPECT_TRUE(icons[1]->isLocked());
    EXPECT_TRUE(icons[2]->isLocked());
    EXPECT_FALSE(icons[3]->isLocked());
    // No cached application list: no ribbons.
    EXPECT_TRUE(icons[1]->freeBadge().isNull());
    EXPECT_TRUE(icons[1]->newBadge().isNull());

    tap(&panel, icons[1]->geometry().center());
    ASSERT_EQ(prompts().size(), 1);
    ui::PromptView *alert = prompts().first();
    EXPECT_EQ(alert->title(), QStringLiteral("Pendral filter"));
    EXPECT_EQ(static_cast<ui::AlertView *>(alert)->message(),
              ui::StringTable::text(QStringLiteral("filters message pendral")));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    // Button 1 is the store button, and the store address lands in the fake's opened list.
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(installed->opened, QList<QUrl>{QUrl(store)});
    // Lets the dismissed alert finish before the next touch.
    advance(0.5);

    tap(&panel, icons[2]->geometry().center());
    ASSERT_EQ(prompts().size(), 1);
    // Without a store address only one button remains.
    EXPECT_EQ(prompts().first()->numberOfButtons(), 1);
    closePrompts();

    // Installing the application and coming back unlocks it in place.
    installed->installed << QStringLiteral("pendral");
    // The activation event makes the panel check the schemes again. Pendral now opens, so icon 1
    // unlocks while staying the same widget, at the same index and with the same id.
    ui::AppEvents::instance().postDidBecomeActive();
    EXPECT_FALSE(icons[1]->isLocked());
    EXPECT_EQ(icons[1]->filterId(), 6);
    EXPECT_EQ(panel.iconsArray()[1], icons[1]);
}

TEST_F(FiltersPanelTest, TheLockedTitleTakesTheNameAsPlainText)
{
    launch();
    FilterEntry e = entry(6, QStringLiteral("pendral"));
    // Format markers in the name must reach the title unchanged.
    e.appName = QStringLiteral("%@%d%n%s");
    VelmFiltersIcon icon(e, DeviceProfile::phone(), window.get());
    icon.displayLockedMessage();
    ASSERT_EQ(prompts().size(), 1);
    EXPECT_EQ(prompts().first()->title(), QStringLiteral("%@%d%n%s filter"));
}

TEST_F(FiltersPanelTest, ARibbonFromTheApplicationListMarksALockedIcon)
{
    // Two 35-point pixmaps stand for the ribbon artwork. Pendral's list entry offers both ribbons;
    // every other scheme offers only the new one.
    QPixmap free(35, 35), fresh(35, 35);
    free.fill(Qt::red);
    fresh.fill(Qt::green);
    FiltersPanelServices::shared().ribbonForScheme = [&](const QString &scheme) {
        return scheme == QLatin1String("pendral") ? FilterRibbon{free, fresh} : FilterRibbon{QPixmap(), fresh};
    };
    VelmFiltersView panel({entry(0), entry(6, QStringLiteral("pendral")), entry(7, QStringLiteral("surmel"))},
                          DeviceProfile::phone(), {});
    // Pendral shows its free ribbon but no new ribbon, even though both were offered. Surmel has
    // no free ribbon, so it shows the new one. The unlocked entry 0 shows neither.
    EXPECT_FALSE(panel.iconsArray()[1]->freeBadge().isNull());
    EXPECT_TRUE(panel.iconsArray()[1]->newBadge().isNull());
    EXPECT_TRUE(panel.iconsArray()[2]->freeBadge().isNull());
    EXPECT_FALSE(panel.iconsArray()[2]->newBadge().isNull());
    EXPECT_TRUE(panel.iconsArray()[0]->freeBadge().isNull());
}

TEST_F(FiltersPanelTest, AReleaseOutsideTheIconChoosesNothing)
{
    launch();
    QList<int> chosen;
    VelmFiltersView panel({entry(0), entry(12), entry(13)}, DeviceProfile::phone(), [&](int id) { chosen.append(id); });
    panel.iconsArray()[2]->infos();
    const QRect second = panel.iconsArray()[1]->geometry();
    const QRect third = panel.iconsArray()[2]->geometry();

    // Press and release must fall on the same icon. Releasing on the third icon, or on empty space
    // at (2, 2), chooses nothing, keeps entry 0 selected and clears the touched state.
    press(&panel, second.center(), QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(panel.iconsArray()[1]->isTouched());
    press(&panel, third.center(), QEvent::MouseButtonRelease, Qt::NoButton);  // on another icon
    press(&panel, second.center(), QEvent::MouseButtonPress, Qt::LeftButton);
    press(&panel, QPointF(2, 2), QEvent::MouseButtonRelease, Qt::NoButton);  // on no icon
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_TRUE(panel.iconsArray()[0]->isSelected());
    EXPECT_FALSE(panel.iconsArray()[1]->isTouched());

    // A full tap on the second icon reports 12 and moves the selection from entry 0 to it.
    tap(&panel, second.center());
    EXPECT_EQ(chosen, QList<int>{12});
    EXPECT_TRUE(panel.iconsArray()[1]->isSelected());
    EXPECT_FALSE(panel.iconsArray()[0]->isSelected());

    // A disabled filter cannot be chosen.
    VelmFiltersView other({entry(0), entry(12)}, DeviceProfile::phone(), [&](int id) { chosen.append(id); });
    FilterEntry disabled = entry(12);
    disabled.enabled = false;
    // Tapping the disabled entry adds nothing, so the list keeps only the one earlier choice.
    VelmFiltersView faded({entry(0), disabled}, DeviceProfile::phone(), [&](int id) { chosen.append(id); });
    tap(&faded, faded.iconsArray()[1]->geometry().center());
    EXPECT_EQ(chosen, QList<int>{12});
}

// ---- the pan on the filters button ---------------------------------------------------------

TEST_F(FiltersPanelTest, PanTable)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    screen->showBarsAnimated(false);
    QWidget *bar = screen->bottomBar();
    const int barHeight = ResultView::bottomBarHeight(DeviceProfile::phone());
    // With the panel open, the bar ends 140 points higher than when it is closed, on the 480-point
    // phone screen.
    const int openY = 480 - (barHeight + 140);
    const int closedY = openY + 140;

    struct Row {
        const char *what;
        bool startOpen;
        double translation;
        bool endOpen;
    };
    // A pan must go 40 points the right way to switch state, while 20 points puts the bar back.
    // Pulling the wrong way keeps the current state.
    const Row rows[] = {
        {"closed, 20 up puts it back", false, -20, false},
        {"closed, 40 up opens", false, -40, true},
        {"open, 20 down puts it back", true, 20, true},
        {"open, 40 down closes", true, 40, false},
        {"closed, pulled down stays closed", false, 50, false},
        {"open, 300 down closes", true, 300, false},
    };
    for (const Row &row : rows) {
        if (row.startOpen)
            screen->openFilters();
        else if (screen->filtersPanel())
            screen->closeFilters();
        advance(1);
        using P = VelmResultViewController::PanPhase;
        screen->dragFiltersButton(P::Began, 0);
        // Half the pan is reported mid-drag, and the bar follows it, clamped between the open and
        // closed places. A closed panel pulled down 25 stays at closedY, and an open one pulled
        // down 150 stops at closedY too.
        screen->dragFiltersButton(P::Changed, row.translation / 2);
        const int expectedMid = std::clamp(int((row.startOpen ? openY : closedY) + row.translation / 2), openY, closedY);
        EXPECT_EQ(bar->y(), expectedMid) << row.what;
        screen->dragFiltersButton(P::Ended, row.translation);
        // A second lets the snap animation end before the places are checked.
        advance(1);
        EXPECT_EQ(screen->filtersViewIsOpen(), row.endOpen) << row.what;
        EXPECT_EQ(bar->y(), row.endOpen ? openY : closedY) << row.what;
    }

    // A cancelled pan puts the bar back where it was, whatever the last move.
    screen->closeFilters();
    advance(1);
    screen->dragFiltersButton(VelmResultViewController::PanPhase::Began, 0);
    screen->dragFiltersButton(VelmResultViewController::PanPhase::Changed, -100);
    EXPECT_EQ(bar->y(), closedY - 100);
    // Cancelled with the same -100 that would have opened the panel on Ended.
    screen->dragFiltersButton(VelmResultViewController::PanPhase::Cancelled, -100);
    advance(1);
    EXPECT_FALSE(screen->filtersViewIsOpen());
    EXPECT_EQ(bar->y(), closedY);
}

// The panel slides in 0.2 s. Halfway through, the bar is strictly between the two places, and just
// after the end it is exactly at the target.
TEST_F(FiltersPanelTest, ThePanelOpensAndClosesInTheDefaultTwoTenthsOfASecond)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    screen->showBarsAnimated(false);
    QWidget *bar = screen->bottomBar();
    const int barHeight = ResultView::bottomBarHeight(DeviceProfile::phone());
    const int openY = 480 - (barHeight + 140);
    const int closedY = openY + 140;
    ASSERT_EQ(bar->y(), closedY);

    screen->openFilters();
    advance(0.1);
    EXPECT_LT(bar->y(), closedY);
    EXPECT_GT(bar->y(), openY);
    // The two extra frame intervals give the animation's last frame time to land.
    advance(0.1 + 2.0 / ui::Animator::kFrameRate);
    EXPECT_EQ(bar->y(), openY);

    screen->closeFilters();
    advance(0.1);
    EXPECT_GT(bar->y(), openY);
    EXPECT_LT(bar->y(), closedY);
    advance(0.1 + 2.0 / ui::Animator::kFrameRate);
    EXPECT_EQ(bar->y(), closedY);
}

TEST_F(FiltersPanelTest, NothingMovesWithoutMarkersOrDuringASave)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    screen->showBarsAnimated(false);
    QWidget *bar = screen->bottomBar();
    const int shownY = bar->y();
    using P = VelmResultViewController::PanPhase;
    auto pan = [&](double dy) {
        screen->dragFiltersButton(P::Began, 0);
        screen->dragFiltersButton(P::Changed, dy);
        screen->dragFiltersButton(P::Ended, dy);
        advance(1);
    };

    // Without markers a pan does nothing: no panel is even made and no alert is raised.
    ChoicesManager::sharedManager().setHaveMetadata(false);
    pan(-100);
    EXPECT_EQ(bar->y(), shownY);
    EXPECT_FALSE(screen->filtersViewIsOpen());
    EXPECT_EQ(screen->filtersPanel(), nullptr);
    EXPECT_TRUE(prompts().isEmpty());

    ChoicesManager::sharedManager().setHaveMetadata(true);
    // With markers present but the button disabled, the pan is ignored as well.
    screen->views().filtersButton->setEnabled(false);  // as while a save runs
    pan(-100);
    EXPECT_EQ(bar->y(), shownY);
    EXPECT_FALSE(screen->filtersViewIsOpen());
}

TEST_F(FiltersPanelTest, ADragOnTheButtonNeverClicks)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    screen->showBarsAnimated(false);
    advance(1);
    QAbstractButton *button = screen->views().filtersButton;
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    const QPointF at(button->width() / 2.0, button->height() / 2.0);

    // A press, two moves up to 50 points and a release on the button: the drag opens the panel and
    // emits no clicked.
    press(button, at, QEvent::MouseButtonPress, Qt::LeftButton);
    press(button, at + QPointF(0, -10), QEvent::MouseMove, Qt::LeftButton);
    press(button, at + QPointF(0, -50), QEvent::MouseMove, Qt::LeftButton);
    press(button, at + QPointF(0, -50), QEvent::MouseButtonRelease, Qt::NoButton);
    advance(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(screen->filtersViewIsOpen());

    // A plain click still toggles.
    tap(button, at.toPoint());
    // A tap without movement is a click, and it toggles the open panel closed.
    advance(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(screen->filtersViewIsOpen());
}

// ---- choosing filters ----------------------------------------------------------------------

TEST_F(FiltersPanelTest, ACachedFilterImageIsShownWithOneSaveAndNoComputation)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    LibraryManager &library = LibraryManager::sharedManager();
    // A cached result for filter 12 is written as a green PNG where the library looks for it.
    const QString cachePath = library.getCachesPathForImageName(name, 12);
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    ASSERT_TRUE(solidImage(64, 96, Qt::green).upright().save(cachePath, "PNG"));

    screen->toggleFiltersView();
    advance(1);
    VelmFiltersView *panel = panelOf(screen);
    ASSERT_NE(panel, nullptr);
    // Choosing 12 runs neither a filter nor the main computation, keeps interaction enabled and
    // starts no transformation.
    tap(panel, panel->iconsArray()[1]->geometry().center());
    EXPECT_TRUE(screen->filterRuns.isEmpty());
    EXPECT_EQ(screen->mainRuns, 0);
    EXPECT_TRUE(ui::UserInteraction::isEnabled(screen->view()));
    EXPECT_EQ(screen->transformation(), nullptr);
    // After 1.2 s the preview shows the cached green.
    advance(1.2);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::green).rgb());
    ASSERT_TRUE(waitFor([&] { return screen->views().startOverButton->isEnabled(); }));
    // The entry now holds the filter result, and the plain one went to the cache under 0.
    EXPECT_EQ(centrePixel(library.getOldPhotoForName(name)), QColor(Qt::green).rgb());
    QString error;
    EXPECT_EQ(centrePixel(Image::load(library.getCachesPathForImageName(name, 0), &error)), QColor(Qt::blue).rgb());
}

TEST_F(FiltersPanelTest, TheBarsComeBackAfterACachedFilterAsAfterAComputedOne)
{
    // The same bar timing is checked for a computed filter result (yellow) and one read from the
    // cache (green).
    const struct {
        const char *what;
        bool cached;
    } rows[] = {{"computed", false}, {"from the cache", true}};
    usePanelList({entry(0), entry(12)});
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts a new window and a new saved entry. The end of the loop drains the
        // library, closes alerts and drops the window, so the second row starts clean.
        launch();
        ProbeResultScreen *screen = reopenSaved();
        if (row.cached) {
            const QString cachePath = LibraryManager::sharedManager().getCachesPathForImageName(name, 12);
            QDir().mkpath(QFileInfo(cachePath).absolutePath());
            ASSERT_TRUE(solidImage(64, 96, Qt::green).upright().save(cachePath, "PNG"));
        } else {
            screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::yellow), true);
        }
        // The bars come in after the push; then the panel is opened and a filter chosen.
        advance(VelmResultViewController::kBarsAutoDelay);
        ASSERT_TRUE(screen->barsVisible());
        tap(screen->views().filtersButton, QPoint(5, 5));
        advance(1);
        VelmFiltersView *panel = panelOf(screen);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(screen->filtersViewIsOpen());
        // The time of the choice; the bar timing below counts from it.
        const double chosen = clock->now();
        tap(panel, panel->iconsArray()[1]->geometry().center());
        if (!row.cached) {
            ASSERT_TRUE(waitForResult(screen));
        }
        EXPECT_EQ(screen->filterRuns.isEmpty(), row.cached);

        // Away while the new picture comes in ...
        advance(1.0);
        EXPECT_FALSE(screen->barsVisible());
        EXPECT_EQ(screen->topBar()->y(), -screen->topBar()->height());
        EXPECT_EQ(screen->bottomBar()->y(), 480);
        // Advances to 3.99 s after the choice, just short of the moment the bars return.
        advance(chosen + 3.99 - clock->now());
        EXPECT_FALSE(screen->barsVisible());
        // ... and back 4 s after it, the panel closed.
        advance(chosen + 4.0 - clock->now());
        EXPECT_TRUE(screen->barsVisible());
        advance(0.6);
        EXPECT_EQ(screen->topBar()->y(), 0);
        // The bottom bar carries the panel, so when closed it sits panel->height() lower than its
        // own height alone would put it.
        EXPECT_EQ(screen->bottomBar()->y(), 480 - screen->bottomBar()->height() + panel->height());
        EXPECT_FALSE(screen->filtersViewIsOpen());

        drainLibrary();
        closePrompts();
        window.reset();
    }
}

TEST_F(FiltersPanelTest, ACacheFileThatDoesNotDecodeIsComputed)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    // The cache file for filter 12 holds text, so it cannot decode.
    const QString cachePath = LibraryManager::sharedManager().getCachesPathForImageName(name, 12);
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QFile f(cachePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();

    screen->filterRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::yellow), true);
    // Choosing 12 goes straight to the computation, which yields yellow, and the failed decode is
    // logged.
    screen->didSelectFilterWithId(12);
    EXPECT_EQ(screen->filterRuns, QList<int>{12});
    ASSERT_TRUE(waitForResult(screen));
    advance(1.2);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::yellow).rgb());
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const QString &l) { return l.contains(QLatin1String("filter cache")); }));
}

TEST_F(FiltersPanelTest, APlainResultMissingFromTheCacheIsComputedAgainAndUpdatesTheEntry)
{
    usePanelList({entry(0), entry(12)});
    launch();
    // The entry shows filter 12 (blue) and its plain result is not in the cache.
    ProbeResultScreen *screen = reopenSaved(12);
    ASSERT_EQ(ChoicesManager::sharedManager().filterId(), 12);
    // The plain result has to be computed again, here as magenta.
    screen->mainRun = std::make_shared<FakeTransformation>(solidImage(64, 96, Qt::magenta), false);
    screen->didSelectFilterWithId(0);
    EXPECT_EQ(screen->mainRuns, 1);
    EXPECT_TRUE(screen->filterRuns.isEmpty());
    ASSERT_TRUE(waitForResult(screen));
    advance(1.2);
    EXPECT_EQ(centrePixel(screen->previewImage()), QColor(Qt::magenta).rgb());
    ASSERT_TRUE(waitFor([&] { return screen->views().startOverButton->isEnabled(); }));
    LibraryManager &library = LibraryManager::sharedManager();
    // The same entry is updated: no second entry, the plain result in it, filter 12 cached.
    ASSERT_TRUE(library.getPhotosList().has_value());
    EXPECT_EQ(library.getPhotosList()->size(), 1);
    EXPECT_EQ(centrePixel(library.getOldPhotoForName(name)), QColor(Qt::magenta).rgb());
    QString error;
    EXPECT_EQ(centrePixel(Image::load(library.getCachesPathForImageName(name, 12), &error)), QColor(Qt::blue).rgb());
    // The choice now stands at 0, and no new photo is flagged for the roll.
    EXPECT_EQ(ChoicesManager::sharedManager().filterId(), 0);
    EXPECT_FALSE(ChoicesManager::sharedManager().rollHasNewPhoto());
}

// ---- the announcement ----------------------------------------------------------------------

TEST_F(FiltersPanelTest, TheBubbleShowsOnceFromTheThirdShowing)
{
    // The bubble is asked for on each of four showings but appears only on the third. Afterwards
    // the setting records that it was shown.
    usePanelList({entry(0), entry(12)});
    launch();
    QList<bool> shown;
    for (int showing = 1; showing <= 4; ++showing) {
        auto *screen = reopenSaved();
        // Both flags are set every time, so only the count of showings decides.
        screen->useFilter = true;
        screen->displpayFilterMessage = true;
        advance(VelmResultViewController::kBarsAutoDelay + 0.5);
        VelmFiltersMessage *bubble = screen->filtersMessage();
        shown.append(bubble != nullptr);
        if (bubble) {
            // 224 x 60 points, 65 points above the bottom bar (in the bar's coordinates),
            // within the screen and following the bar.
            QWidget *bar = screen->bottomBar();
            // Finds the bubble's place relative to the bar: it is mapped into the bar's parent,
            // then the bar's position is subtracted.
            const QPoint at = bubble->mapTo(bar->parentWidget(), QPoint(0, 0)) - bar->pos();
            EXPECT_EQ(at.y(), -65);
            EXPECT_EQ(bubble->size(), QSize(224, 60));
            EXPECT_GE(at.x(), 0);
            EXPECT_LE(at.x() + 224, 320);
            EXPECT_TRUE(bubble->isVisible());
            EXPECT_EQ(bubble->message(), ui::StringTable::text(QStringLiteral("filters new message")));
            EXPECT_DOUBLE_EQ(bubble->alpha(), 1.0);
            // A tap that hides the bars fades it; the filters button removes it.
            screen->tap();
            // The tap hides the bars and fades the bubble to alpha 0. The faded bubble still moves
            // with the bar, 65 points above it, and toggling the panel removes it.
            advance(1);
            EXPECT_DOUBLE_EQ(bubble->alpha(), 0.0);
            EXPECT_EQ(bubble->y(), bar->y() - 65);
            screen->toggleFiltersView();
            EXPECT_EQ(screen->filtersMessage(), nullptr);
        }
        nav->popViewControllerAnimated(false);
        advance(0.5);
    }
    EXPECT_EQ(shown, (QList<bool>{false, false, true, false}));
    EXPECT_TRUE(Settings::value(QString::fromLatin1(VelmResultViewController::kFilterMessageDidShowKey)).toBool());
}

// Where the tail's tip is drawn, in the bubble's coordinates: the middle of the painted
// pixels in the bubble's lowest rows.
double paintedTailTipX(VelmFiltersMessage *bubble)
{
    // The bubble is drawn alone onto a transparent image, so any alpha comes from the bubble.
    QImage img(bubble->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    bubble->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    int lowest = -1;
    // Scans upward from the bottom and stops at the first row with any painted pixel.
    for (int y = img.height() - 1; y >= 0 && lowest < 0; --y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) > 0) {
                lowest = y;
                break;
            }
        }
    }
    // Nothing painted gives -1.
    if (lowest < 0)
        return -1;
    // Takes the alpha-weighted mean of pixel centres (x + 0.5) over the lowest row and up to two
    // rows above it. For example, a tip painted only at x 100 and 101 with equal alpha gives
    // 101.0.
    double sum = 0, weight = 0;
    for (int y = std::max(0, lowest - 2); y <= lowest; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const int a = qAlpha(img.pixel(x, y));
            sum += a * (x + 0.5);
            weight += a;
        }
    }
    return weight > 0 ? sum / weight : -1;
}

// The bubble's text stands in the middle of its body (the rounded rectangle above the tail):
// the painted letters' bounding box is centred on the body's centre, for a line and for a text
// that wraps onto two.
TEST_F(FiltersPanelTest, TheBubblesTextIsCentredInItsBody)
{
    for (const QString &message : {QStringLiteral("New: try the filters!"),
                                   QStringLiteral("New: filters that age, fatten or shave the caricature")}) {
        VelmFiltersMessage bubble(QRect(0, 0, 224, 60), message);
        bubble.setAlpha(1.0);
        // Drawn on a black ground; pixels with a gray value above 90 count as letters.
        QImage img(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        bubble.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        // The body spans (1, 1) to (223, 51); the letters are the light pixels well inside its
        // outline.
        const QRectF body(1, 1, 222, 50);
        QRect ink;
        // Scanning x from 6 to 217 and y from 6 to 47 stays clear of the body's outline and of the
        // tail below y 51.
        for (int y = 6; y < 48; ++y)
            for (int x = 6; x < 218; ++x)
                if (qGray(img.pixel(x, y)) > 90)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty()) << message.toStdString();
        // Right and bottom are inclusive, hence the +1 before halving.
        const QPointF centre((ink.left() + ink.right() + 1) / 2.0, (ink.top() + ink.bottom() + 1) / 2.0);
        EXPECT_NEAR(centre.x(), body.center().x(), 1.5) << message.toStdString();
        EXPECT_NEAR(centre.y(), body.center().y(), 1.5) << message.toStdString();
    }
}

TEST_F(FiltersPanelTest, TheBubblesTailPointsAtTheFiltersButtonWhereverTheGroupStands)
{
    struct Row {
        const char *what;
        DeviceProfile device;
        bool socialNetwork;
    };
    const Row rows[] = {
        {"phone", DeviceProfile::phone(), false},
        {"phone with a social network", DeviceProfile::phone(), true},
        {"long phone", DeviceProfile::phoneLong(), false},
        {"tablet", DeviceProfile::tablet(), false},
        {"tablet with a social network", DeviceProfile::tablet(), true},
    };
    // Five device and button arrangements; in each, the tail must follow the filters button
    // wherever it stands.
    for (const Row &row : rows) {
        // Settings are cleared on every row, so the social network keys exist only in the rows
        // that set them.
        Settings::clear();
        if (row.socialNetwork) {
            // Configured, never reached: the button only has to show.
            Settings::setValue(QStringLiteral("socialGraph"), QStringLiteral("http://127.0.0.1:9"));
            Settings::setValue(QStringLiteral("socialDialog"), QStringLiteral("http://127.0.0.1:9/dialog/oauth"));
            Settings::setValue(QStringLiteral("socialToken"), QStringLiteral("http://127.0.0.1:9/oauth/access_token"));
            Settings::setValue(QStringLiteral("socialAppId"), QStringLiteral("1234"));
        }
        usePanelList({entry(0), entry(12)});
        launch(row.device);
        ProbeResultScreen *screen = reopenSaved();
        const ResultView &v = screen->views();
        ASSERT_TRUE(v.filtersButton->isVisibleTo(v.root)) << row.what;
        ASSERT_EQ(v.facebookButton->isVisibleTo(v.root), row.socialNetwork) << row.what;
        advance(VelmResultViewController::kBarsAutoDelay + 1);  // the bars in
        screen->showFiltersMessage();
        // Waits past the bubble's show duration so it is fully in place.
        advance(VelmFiltersMessage::kShowDuration + 0.1);
        VelmFiltersMessage *bubble = screen->filtersMessage();
        ASSERT_NE(bubble, nullptr) << row.what;

        // The button's horizontal centre, in the root view's coordinates.
        const double buttonX = v.filtersButton->mapTo(v.root, QPointF(v.filtersButton->width() / 2.0, 0)).x();
        const QPoint bubbleAt = bubble->mapTo(v.root, QPoint(0, 0));
        // The bubble's left edge plus the painted tip must land within one point of the button's
        // centre.
        EXPECT_NEAR(bubbleAt.x() + paintedTailTipX(bubble), buttonX, 1.0) << row.what;
        // The whole bubble on screen, above the bar.
        EXPECT_GE(bubbleAt.x(), 0) << row.what;
        EXPECT_LE(bubbleAt.x() + bubble->width(), int(row.device.screenPoints.width())) << row.what;
        // The bubble's bottom sits 5 points above the bottom bar.
        EXPECT_EQ(bubbleAt.y() + bubble->height(), v.bottomBar->y() - 5) << row.what;
        // With VELM_SCREENSHOT_DIR set, the screen is saved for a look.
        const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            v.root->grab().save(dir + QStringLiteral("/bubble-") + QString::fromLatin1(row.what).replace(QLatin1Char(' '), QLatin1Char('-')) +
                                QStringLiteral(".png"));

        drainLibrary();
        closePrompts();
        window.reset();
    }
}

TEST_F(FiltersPanelTest, EscapeClosesTheOpenPanelAndOtherwisePassesItOver)
{
    usePanelList({entry(0), entry(12)});
    launch();
    ProbeResultScreen *screen = reopenSaved();
    advance(VelmResultViewController::kBarsAutoDelay + 1);
    QWidget *bar = screen->bottomBar();
    // Escape is pressed and released at the window, as a keyboard would deliver it. The ASSERT
    // inside only leaves the lambda.
    auto escape = [&] {
        QWindow *w = window->windowHandle();
        ASSERT_NE(w, nullptr);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QGuiApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QGuiApplication::sendEvent(w, &up);
    };

    screen->toggleFiltersView();
    advance(0.5);
    ASSERT_TRUE(screen->filtersViewIsOpen());
    // When open, the bar's bottom meets the screen's bottom; when closed, it stands lower by the
    // panel's height.
    const int openY = 480 - bar->height();
    const int closedY = openY + panelOf(screen)->height();
    ASSERT_EQ(bar->y(), openY);

    // The first Escape closes the panel at once, and the bar follows within half a second.
    escape();
    EXPECT_FALSE(screen->filtersViewIsOpen());
    advance(0.5);
    EXPECT_EQ(bar->y(), closedY);
    // Closed, the panel takes no Escape: the key goes on to whatever is under it.
    EXPECT_EQ(ui::KeyCommands::escapeButton(window.get()), nullptr);

    // An alert over the open panel takes the first Escape; the second closes the panel.
    screen->toggleFiltersView();
    advance(0.5);
    ASSERT_TRUE(screen->filtersViewIsOpen());
    (new ui::AlertView(QStringLiteral("Alert"), QString(), QStringLiteral("OK"), {}))->present(window.get());
    escape();
    advance(0.5);
    // The first Escape dismisses only the alert that was presented over the open panel, so the
    // panel stays open.
    EXPECT_TRUE(prompts().isEmpty());
    EXPECT_TRUE(screen->filtersViewIsOpen());
    EXPECT_EQ(bar->y(), openY);
    escape();
    advance(0.5);
    EXPECT_FALSE(screen->filtersViewIsOpen());
    EXPECT_EQ(bar->y(), closedY);
}

} // namespace
