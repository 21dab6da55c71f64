// The result screen: the banner, start over and deletion, the library saves and sharing.
#include "VelmResultViewController.h"

#include "FacebookPostViewController.h"
#include "NavigationController.h"
#include "SocialConfig.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Animator.h"
#include "ChoicesManager.h"
#include "Clock.h"
#include "LibraryManager.h"
#include "Log.h"
#include "MailComposer.h"
#include "MainThread.h"
#include "Notice.h"
#include "PhotoAlbum.h"
#include "ResultSharing.h"
#include "StringTable.h"
#include "VelmHomeViewController.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace velm {

namespace {

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

} // namespace

// ---- banner --------------------------------------------------------------------------------

void VelmResultViewController::adBannerIsAvailable(ResultBanner *banner)
{
    QWidget *v = banner ? banner->view() : nullptr;
    if (!v)
        return;
    QWidget *bar = m_views.topBar;
    const bool arrived = v->parentWidget() != bar;
    if (arrived) {
        // The bar grows upward by the banner's height; its buttons stay where they were.
        const int bh = v->height();
        for (QObject *child : bar->children()) {
            if (auto *w = qobject_cast<QWidget *>(child); w && w->objectName() != QLatin1String("BarBackground"))
                w->move(w->x(), w->y() + bh);
        }
        bar->setGeometry(bar->x(), bar->y() - bh, bar->width(), bar->height() + bh);
        if (auto *bg = bar->findChild<QWidget *>(QStringLiteral("BarBackground"), Qt::FindDirectChildrenOnly))
            bg->setGeometry(0, bh, bar->width(), bar->height() - bh);
    }
    v->setParent(bar);
    v->move(0, 0);
    v->show();
    if (arrived)
        placeTopBarAfterGrowth();
}

void VelmResultViewController::placeTopBarAfterGrowth()
{
    // The banner may come at any moment: bars shown, hidden, on their way, under the curtain.
    // The top bar ends where the bars' state puts it with its new height, so that shown bars
    // show the banner and hidden ones hide all of the bar. A move under way keeps its timing
    // and only takes the new place; shown bars that are not moving slide down to show it.
    QWidget *bar = m_views.topBar;
    const int target = topBarY(m_barsVisible);
    if (m_topBarAnimation && ui::Animator::isRunning(m_topBarAnimation)) {
        const double now = Clock::current()->now();
        const double delay = std::max(0.0, m_topBarMoveStart - now);
        const double duration = m_topBarMoveEnd - std::max(now, m_topBarMoveStart);
        moveBar(bar, target, duration > 0, delay, &m_topBarAnimation, duration);
    } else if (bar->y() != target) {
        moveBar(bar, target, true, 0, &m_topBarAnimation);
    }
}

void VelmResultViewController::hideAdBanner()
{
    if (adBannerHeightInTree() == 0 || m_device.haveLongScreen())
        return;
    moveBar(m_views.topBar, -adBannerHeightInTree(), true, 0, &m_topBarAnimation);
}

// ---- start over and deletion ---------------------------------------------------------------

void VelmResultViewController::startOver()
{
    ui::NavigationController *nav = navigationController();
    if (!nav)
        return;
    ui::ViewController *root = nav->rootViewController();
    if (auto *home = qobject_cast<VelmHomeViewController *>(root))
        home->checkAdBanner();
    nav->setDelegate(dynamic_cast<ui::NavigationControllerDelegate *>(root));
    m_leaving = true;
    nav->popToRootViewControllerAnimated(true);
}

void VelmResultViewController::deleteAll()
{
    auto *sheet = new ui::ActionSheet(text("delete message"), text("delete resign"), text("delete confirm"), {});
    sheet->setTag(kDeleteSheetTag);
    QPointer<VelmResultViewController> self(this);
    connect(sheet, &ui::PromptView::clickedButtonAtIndex, this, [self, sheet](int index) {
        if (!self || index != sheet->destructiveButtonIndex())
            return;
        LibraryManager::sharedManager().deleteAllForName(self->m_photoName);
        self->startOver();
    });
    if (m_device.isTablet())
        sheet->showFromRect(m_views.deleteButton->geometry().translated(m_views.topBar->pos()), view(), true);
    else
        sheet->showInView(view(), true);
}

// ---- saves ---------------------------------------------------------------------------------

void VelmResultViewController::setActionButtonsEnabled(bool enabled)
{
    // Start over and delete would leave or remove an entry whose save is still running;
    // the filters would update an entry that does not exist yet.
    m_views.startOverButton->setEnabled(enabled);
    m_views.filtersButton->setEnabled(enabled);
    m_views.deleteButton->setEnabled(enabled);
}

void VelmResultViewController::beginSave()
{
    ++m_savesRunning;
    setActionButtonsEnabled(false);
}

void VelmResultViewController::saveAsynchroniously()
{
    ChoicesManager::sharedManager().setFilterId(0);
    saveNewEntry(false);
}

void VelmResultViewController::saveNewEntry(bool filterResult)
{
    beginSave();
    QPointer<VelmResultViewController> self(this);
    LibraryManager::sharedManager().saveCurrentChoiceManagerInBackground(
        [self, filterResult](const LibraryManager::SaveResult &r) {
            ChoicesManager &cm = ChoicesManager::sharedManager();
            // The markers go with the photo whether or not it could be kept: the filters use
            // them, and the save that a filter makes later stores them.
            cm.setHaveMetadata(r.haveMetadata);
            if (!filterResult)
                cm.setFilterId(0);
            if (self)
                self->newEntrySaveDidFinish(r, filterResult);
        });
}

void VelmResultViewController::newEntrySaveDidFinish(const LibraryManager::SaveResult &result, bool filterResult)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    if (!result.name.isEmpty()) {
        m_photoName = result.name;
        cm.setPhotoName(result.name);
        if (filterResult)
            cm.setRollHasNewPhoto(true);
    } else {
        // Nothing of it is in the library: the home screen has no new photo to show.
        cm.setRollHasNewPhoto(false);
    }
    enableStartOver();
    if (!filterResult)
        loadSpecialAd();
    if (result.name.isEmpty())
        libraryWriteFailed(false, result.error);
}

void VelmResultViewController::saveFilteredAsynchroniously()
{
    if (m_photoName.isEmpty()) {
        // The photo's own save failed, so there is no entry to update: the photo is saved now,
        // with the filter result it shows.
        saveNewEntry(true);
        return;
    }
    beginSave();
    QPointer<VelmResultViewController> self(this);
    LibraryManager::sharedManager().updateCurrentChoiceManagerAndCacheFilterInBackground(
        cacheFilteredImage, [self](LibraryManager::UpdateResult result, int error) {
            if (!self)
                return;
            self->enableStartOver();
            if (result == LibraryManager::UpdateResult::EntryGone)
                self->entryDeletedElsewhere();
            else if (result == LibraryManager::UpdateResult::NotWritten)
                self->libraryWriteFailed(true, error);
        });
}

void VelmResultViewController::entryDeletedElsewhere()
{
    // Nothing was written: say so, then go where the library is shown as it now is.
    auto *alert = new ui::AlertView(text("photo deleted elsewhere title"), text("photo deleted elsewhere text"), text("ok"), {});
    QPointer<VelmResultViewController> self(this);
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [self](int) {
        if (self)
            self->startOver();
    });
    alert->present(view()->window());
}

QString VelmResultViewController::libraryWriteFailureText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: // larger than the disk or the process may write: no room for it either way
        return text("library full text");
    case EACCES:
    case EPERM:
    case EROFS:
        return text("library not writable text");
    default:
        return ui::StringTable::format(QStringLiteral("library not written text %@"),
                                       {QString::fromLocal8Bit(std::strerror(error))});
    }
}

void VelmResultViewController::libraryWriteFailed(bool filterResult, int error)
{
    // The picture stays on screen, to be shared or saved to the photos; the library keeps what
    // it had.
    auto *alert = new ui::AlertView(text(filterResult ? "filter not kept title" : "photo not kept title"),
                                    libraryWriteFailureText(error), text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::enableStartOver()
{
    m_savesRunning = std::max(0, m_savesRunning - 1);
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
}

// ---- sharing -------------------------------------------------------------------------------

void VelmResultViewController::saveInPhotosAlbum(QWidget *sender)
{
    const char *message = m_device.isTablet() ? "save library confirmation message ipad" : "save library confirmation message";
    auto *sheet = new ui::ActionSheet(text(message), text("save library confirmation no"), QString(),
                                      {text("save library confirmation yes")});
    sheet->setTag(kPhotoAlbumSheetTag);
    QPointer<VelmResultViewController> self(this);
    connect(sheet, &ui::PromptView::clickedButtonAtIndex, this, [self](int index) {
        if (self)
            self->confirmPhotoAlbumSave(index);
    });
    if (m_device.isTablet() && sender)
        sheet->showFromRect(QRect(sender->mapTo(view(), QPoint(0, 0)), sender->size()), view(), true);
    else
        sheet->showInView(view(), true);
}

void VelmResultViewController::confirmPhotoAlbumSave(int buttonIndex)
{
    if (buttonIndex != 0)
        return;
    m_views.saveButton->setEnabled(false);
    const QImage image = m_previewImage.upright();
    const double now = Clock::current()->now();
    QPointer<VelmResultViewController> self(this);
    // Encoding a full-size PNG takes a moment: off the main thread.
    std::thread([image, now, self] {
        QString error;
        const QString path = PhotoAlbum::saveImage(image, now, &error);
        MainThread::post([self, path, error] {
            if (self)
                self->photoAlbumSaveDidFinish(!path.isEmpty(), path.isEmpty() ? error : path);
        });
    }).detach();
}

void VelmResultViewController::photoAlbumSaveDidFinish(bool ok, const QString &pathOrError)
{
    m_views.saveButton->setEnabled(false);
    if (ok) {
        ui::Notice::show(ResultSharing::albumSaveNotice(pathOrError), view()->window());
        return;
    }
    Log::warning(QStringLiteral("Error %1 (photo album)").arg(pathOrError));
    auto *alert = new ui::AlertView(text("save library failed title"), text("save library failed text"), text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::sendByMail()
{
    auto notAvailable = [this] {
        auto *alert = new ui::AlertView(text("email not available title"), text("email not available text"), text("ok"), {});
        alert->present(view()->window());
    };
    if (!MailComposer::canSendMail()) {
        notAvailable();
        return;
    }
    MailMessage message;
    QString error;
    if (!ResultSharing::mailMessage(m_previewImage, m_device, &message, &error)) {
        Log::write(QStringLiteral("Error %1 (mail)").arg(error));
        notAvailable();
        return;
    }
    QPointer<VelmResultViewController> self(this);
    MailComposer::compose(message, [self](bool ok) {
        if (ok || !self)
            return;
        // The client is set up but failed: say so, with its name, rather than ask for an account.
        const QString client = MailComposer::clientName();
        Log::warning(QStringLiteral("Error the mail client %1 did not take the mail (mail)").arg(client));
        auto *alert = new ui::AlertView(text("email failed title"), ui::StringTable::format(QStringLiteral("email failed text %@"), {client}), text("ok"), {});
        alert->present(self->view()->window());
    });
}

void VelmResultViewController::showTwitter()
{
    // This platform has no microblog composer.
    auto *alert = new ui::AlertView(text("twitter not available < iOS 5 title"), text("twitter not available < iOS 5 text"),
                                    text("ok"), {});
    alert->present(view()->window());
}

void VelmResultViewController::showFacebook()
{
    if (SocialConfig::current().available()) {
        // The post screen of our own: the picture on screen (the caricature, or the photo after
        // the before/after switch), as the album save and the mail send it, with a message.
        auto *post = new FacebookPostViewController;
        post->setUserInfo(m_photoName);
        post->setPhotoType(QStringLiteral("old"));
        post->setImage(m_previewImage);
        presentViewController(new ui::NavigationController(post), true);
        return;
    }
    // Without a configured service, this system has no way to post to the social network.
    Log::write(QStringLiteral("social network: posting is not available on this system"));
    auto *alert = new ui::AlertView(text("social network not available title"), text("social network not available text"),
                                    text("ok"), {});
    alert->present(view()->window());
}

} // namespace velm
