#include "PromotionServices.h"

#include "AppEvents.h"
#include "ChoicesManager.h"
#include "DeviceProfile.h"
#include "FiltersPanelServices.h"
#include "HomeScreenServices.h"
#include "LibraryManager.h"
#include "LibraryMetadata.h"
#include "LinkOpener.h"
#include "Log.h"
#include "MoreAppsBadge.h"
#include "MoreAppsButton.h"
#include "MoreAppsChecker.h"
#include "NavigationController.h"
#include "SchemeHandlers.h"
#include "VelmSpecialAdViewController.h"

#include <QFileInfo>

#include <QPointer>
#include <utility>

namespace velm {

namespace {

bool g_openWhenShown = false;

// The home screen's view of the corner button. The button widget belongs to the view it is
// added to; this holder deletes it only if it was never added.
class CornerButton : public MoreAppsCornerButton {
public:
    CornerButton() : m_button(new MoreAppsButton)
    {
        if (g_openWhenShown) {
            QObject::connect(m_button, &MoreAppsButton::didShow, m_button, [button = m_button.data()] {
                if (!button->pannel())
                    button->openPannel();
            });
        }
    }
    ~CornerButton() override
    {
        if (m_button && !m_button->parentWidget())
            delete m_button.data();
    }
    QWidget *view() override { return m_button; }
    void check() override
    {
        if (m_button)
            m_button->check();
    }

private:
    QPointer<MoreAppsButton> m_button;
};

// The application's library as the special-offer screen reads it. The entry the offer was opened
// with has been read on the library's worker; its photo and metadata are answered from that read,
// so the interface thread decodes nothing for it.
class SavedPhotos : public SpecialAdPhotoLibrary {
public:
    void remember(const LibraryManager::SavedEntry &entry) { m_entry = entry; }
    int photoCount() const override
    {
        const auto list = LibraryManager::sharedManager().getPhotosList();
        return list ? int(list->size()) : 0;
    }
    Image originalPhotoForName(const QString &name) const override
    {
        if (isRemembered(name))
            return m_entry.original;
        return LibraryManager::sharedManager().getOriginalPhotoForName(name);
    }
    QVariantMap metadataForName(const QString &name) const override
    {
        if (isRemembered(name))
            return m_entry.metadata.toMap();
        const QString path = LibraryManager::sharedManager().getMetadataPathForName(name);
        if (path.isEmpty() || !QFileInfo::exists(path))
            return {};
        return LibraryMetadata::read(path).toMap();
    }

private:
    bool isRemembered(const QString &name) const { return !name.isEmpty() && name == m_entry.name; }
    LibraryManager::SavedEntry m_entry;
};

std::shared_ptr<SavedPhotos> &savedPhotos()
{
    static std::shared_ptr<SavedPhotos> photos;
    return photos;
}

} // namespace

namespace {

// The filters panel's sibling applications: installed when the desktop has a handler for their
// scheme; store pages through the address opener.
class DesktopSiblingApplications : public InstalledApplications {
public:
    bool canOpenScheme(const QString &scheme) const override
    {
        return isWellFormedScheme(scheme) && SchemeHandlers::isInstalled(scheme);
    }
    void openUrl(const QUrl &url, QWidget *from) override { ui::LinkOpener::openLink(url.toString(), from); }
};

// A sibling's "free" or "new" ribbon from the cached application list, in the list's colours.
FilterRibbon ribbonForScheme(const QString &scheme)
{
    MoreAppsChecker checker;
    checker.parse();
    const auto app = checker.getAppForUrlScheme(scheme);
    if (!app || !(app->isFree || app->isNew))
        return {};
    const double scale = DeviceProfile::current().screenScale();
    const QSizeF side(35, 35);
    FilterRibbon ribbon;
    if (app->isFree) {
        ribbon.freeBadge = QPixmap::fromImage(MoreAppsBadge::render(
            side, scale, checker.getFreeColorStart().value_or(MoreAppsBadge::fixedStart()),
            checker.getFreeColorEnd().value_or(MoreAppsBadge::fixedEnd()),
            checker.getFreeTextColor().value_or(MoreAppsBadge::fixedText()), checker.getFreeShadowOpacity(),
            QStringLiteral("free")));
    } else {
        ribbon.newBadge = QPixmap::fromImage(MoreAppsBadge::render(
            side, scale, checker.getNewColorStart().value_or(MoreAppsBadge::fixedStart()),
            checker.getNewColorEnd().value_or(MoreAppsBadge::fixedEnd()),
            checker.getNewTextColor().value_or(MoreAppsBadge::fixedText()), checker.getNewShadowOpacity(),
            QStringLiteral("new")));
    }
    return ribbon;
}

} // namespace

void installPromotion()
{
    FiltersPanelServices::shared().installed = std::make_shared<DesktopSiblingApplications>();
    FiltersPanelServices::shared().ribbonForScheme = ribbonForScheme;
    static bool following = false;
    if (!std::exchange(following, true))
        QObject::connect(&ui::AppEvents::instance(), &ui::AppEvents::didBecomeActive, [] { SchemeHandlers::refresh(); });
    HomeScreenServices::shared().makeMoreAppsButton = [] { return std::make_unique<CornerButton>(); };
    if (!savedPhotos())
        savedPhotos() = std::make_shared<SavedPhotos>();
    VelmSpecialAdViewController::setPhotoLibrary(savedPhotos());
}

bool showSpecialOffer(ui::NavigationController *navigation, std::function<void()> shown, QString *error)
{
    const auto list = LibraryManager::sharedManager().getPhotosList();
    if (!list || list->isEmpty()) {
        *error = QStringLiteral("the library holds no photo");
        return false;
    }
    // The newest entry becomes the working photo, with its markers: read on the library's
    // worker, and the screen made once it has arrived.
    QString name = list->first();
    if (name.endsWith(QLatin1String(".png")))
        name.chop(4);
    QPointer<ui::NavigationController> nav(navigation);
    LibraryManager::sharedManager().readEntryInBackground(
        name, [nav, shown = std::move(shown)](const LibraryManager::SavedEntry &entry) mutable {
            if (!nav)
                return;
            LibraryManager::loadCurrentChoiceManagerWithEntry(entry);
            if (savedPhotos())
                savedPhotos()->remember(entry);
            auto *screen = new VelmSpecialAdViewController;
            auto push = [screen, nav, shown = std::move(shown)] {
                if (!nav) {
                    delete screen;
                    return;
                }
                nav->pushViewController(screen, true);
                if (shown)
                    shown();
            };
            if (screen->isAvailable())
                push();
            else
                QObject::connect(screen, &VelmSpecialAdViewController::becameAvailable, screen, push,
                                 Qt::SingleShotConnection);
        });
    return true;
}

void openMoreAppsWhenShown()
{
    g_openWhenShown = true;
}

} // namespace velm
