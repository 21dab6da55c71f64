// The result screen: the filters panel (opening, closing, the pan on the filters button), the
// choice of a filter and the filters announcement.
#include "VelmResultViewController.h"

#include "AlertView.h"
#include "Animator.h"
#include "ChoicesManager.h"
#include "KeyCommands.h"
#include "LibraryManager.h"
#include "Log.h"
#include "Settings.h"
#include "StringTable.h"
#include "UserInteraction.h"
#include "VelmFiltersMessage.h"

#include <QAbstractButton>
#include <QFile>
#include <algorithm>

namespace velm {

const char *const VelmResultViewController::kFilterMessageDidShowKey = "filterMessageDidShow";

namespace {

constexpr QSize kFiltersMessageSize(224, 60);

QString text(const char *key)
{
    return ui::StringTable::text(QString::fromLatin1(key));
}

} // namespace

// ---- the panel -----------------------------------------------------------------------------

bool VelmResultViewController::filtersButtonMayOpen() const
{
    return ChoicesManager::sharedManager().haveMetadata() && canOpenFilters();
}

void VelmResultViewController::toggleFiltersView()
{
    if (m_filtersMessage)
        delete m_filtersMessage.data();
    if (filtersButtonMayOpen()) {
        if (!ResultScreenServices::shared().makeFiltersPanel)
            return;
        if (m_filtersViewIsOpen)
            closeFilters();
        else
            openFilters();
        return;
    }
    auto *alert = new ui::AlertView(text("filters no markers title"), text("filters no markers text"), text("ok"), {});
    alert->setTag(kNoMarkersAlertTag);
    QPointer<VelmResultViewController> self(this);
    connect(alert, &ui::PromptView::clickedButtonAtIndex, this, [self](int) {
        if (self)
            self->backToMarks();
    });
    alert->present(view()->window());
}

void VelmResultViewController::createFiltersView()
{
    auto &make = ResultScreenServices::shared().makeFiltersPanel;
    if (m_filtersPanel || !make)
        return;
    QPointer<VelmResultViewController> self(this);
    m_filtersPanel = make([self](int filterId) {
        if (self)
            self->didSelectFilterWithId(filterId);
    });
    if (!m_filtersPanel || !m_filtersPanel->view())
        return;
    QWidget *panel = m_filtersPanel->view();
    QWidget *bar = m_views.bottomBar;
    panel->setParent(bar);
    panel->move(0, bar->height());
    panel->show();
    bar->resize(bar->width(), bar->height() + panel->height());
    m_filtersPanel->setFilterSelectedWithId(ChoicesManager::sharedManager().filterId());
    // Escape closes the open panel. The panel slides in and out and is never hidden: the key's
    // action asks whether it is open.
    QAbstractButton *escape = ui::KeyCommands::addEscapeAction(panel, [self] { return self && self->filtersViewIsOpen(); });
    connect(escape, &QAbstractButton::clicked, this, [this] {
        if (m_filtersViewIsOpen)
            closeFilters();
    });
}

void VelmResultViewController::openFilters()
{
    m_showBarsAuto = false;
    createFiltersView();
    // The panel slides in the default view animation's time, quicker than the bars.
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height(), true, 0, &m_bottomBarAnimation,
            ui::AnimationOptions{}.duration);
    m_filtersViewIsOpen = true;
}

void VelmResultViewController::closeFilters()
{
    // "filtersViewHide"
    moveBar(m_views.bottomBar, screenHeight() - m_views.bottomBar->height() + filtersPanelHeight(), true, 0,
            &m_bottomBarAnimation, ui::AnimationOptions{}.duration);
    m_filtersViewIsOpen = false;
}

void VelmResultViewController::dragFiltersButton(PanPhase phase, double translationY)
{
    // The pan moves the bar only where a click on the button could open the panel: the photo
    // has its markers and the button is enabled (no save running); a pan that loses that
    // right on the way is cancelled.
    const bool allowed = filtersButtonMayOpen() && m_views.filtersButton->isEnabled() &&
                         ResultScreenServices::shared().makeFiltersPanel;
    if (phase == PanPhase::Began) {
        m_panning = false;
        if (!allowed)
            return;
        createFiltersView();
        if (!m_filtersPanel || !m_filtersPanel->view())
            return;
        m_panning = true;
        m_panStartedOpen = m_filtersViewIsOpen;
        return;
    }
    if (!m_panning)
        return;
    if (!allowed)
        phase = PanPhase::Cancelled;
    QWidget *bar = m_views.bottomBar;
    const float openY = float(screenHeight() - bar->height());
    const float closedY = openY + float(filtersPanelHeight());
    if (phase == PanPhase::Cancelled) {
        // Back to where the pan found it, with filtersViewIsOpen telling the truth.
        m_panning = false;
        if (m_panStartedOpen)
            openFilters();
        else
            closeFilters();
        return;
    }
    const float y = std::clamp((m_panStartedOpen ? openY : closedY) + float(translationY), openY, closedY);
    moveBar(bar, int(std::lround(y)), false, 0, &m_bottomBarAnimation);
    if (phase != PanPhase::Ended)
        return;
    m_panning = false;
    const bool close = m_panStartedOpen ? y > openY + float(kPanToggleDistance) : y > closedY - float(kPanToggleDistance);
    if (close)
        closeFilters();
    else
        openFilters();
}

// ---- choosing a filter ---------------------------------------------------------------------

void VelmResultViewController::didSelectFilterWithId(int filterId)
{
    ChoicesManager &cm = ChoicesManager::sharedManager();
    cm.setFaceRect(QRectF());
    if (filterId == cm.filterId() && previewShows(cm.originalImage())) {
        displayImage(cm.oldImage(), kFilterFlashDelay, true);
        hideBarsAnimated(true, kFilterBarsHideDelay);
        return;
    }
    if (filterId == cm.filterId() && !m_shouldDoFilter)
        return;
    m_views.startOverButton->setEnabled(false);
    m_views.saveButton->setEnabled(true);
    m_previousFilterId = cm.filterId();
    cm.setFilterId(filterId);

    const QString cached = LibraryManager::sharedManager().getCachesPathForImageName(m_photoName, filterId);
    if (!cached.isEmpty() && QFile::exists(cached)) {
        QString error;
        const Image image = Image::load(cached, &error);
        if (!image.isNull()) {
            displayImage(image, kFilterFlashDelay, true);
            saveFilteredAsynchroniously();
            hideBarsAnimated(true, kFilterBarsHideDelay);
            // The bars come back as after a computed filter. (A filter prepared behind the
            // curtain ends like a computation, which brings them.)
            if (!m_shouldDoProcess)
                showAppearAnimWithDelay(updateAnimationDelay());
            return;
        }
        Log::warning(QStringLiteral("Error %1 (filter cache)").arg(error));
    }
    ui::UserInteraction::setEnabled(view(), false);
    if (m_filtersPanel)
        m_filtersPanel->startActivityOnFilter(filterId);
    if (filterId == 0 && m_previousFilterId != 0) {
        // The plain result's cached copy is gone (the system may clear the caches): the
        // caricature is computed again and replaces the filter result in the entry, as a
        // filter result would.
        m_recomputingPlainResult = true;
        doMainTransformation();
    } else {
        doTransformationWithFilter(filterId);
    }
    if (!m_transformation && !m_leaving) {
        m_recomputingPlainResult = false;
        filterRunDidNotStart(m_previousFilterId);
    }
}

void VelmResultViewController::filterRunDidNotStart(int previousFilterId)
{
    // Nothing computes this id: the screen is as it was before the choice.
    ChoicesManager::sharedManager().setFilterId(previousFilterId);
    if (m_filtersPanel) {
        m_filtersPanel->stopActivity();
        m_filtersPanel->setFilterSelectedWithId(previousFilterId);
    }
    if (m_savesRunning == 0)
        setActionButtonsEnabled(true);
    ui::UserInteraction::setEnabled(view(), true);
}

// ---- the announcement ----------------------------------------------------------------------

bool VelmResultViewController::shouldShowFilterMessage() const
{
    const QString countKey = QString::fromLatin1(kResultViewCountKey);
    // Without a panel the filters button is hidden: nothing to announce.
    return displpayFilterMessage && useFilter && ResultScreenServices::shared().makeFiltersPanel &&
           !Settings::value(QString::fromLatin1(kFilterMessageDidShowKey), false).toBool() && Settings::contains(countKey) &&
           Settings::value(countKey).toLongLong() >= kFilterMessageFromShowing;
}

void VelmResultViewController::showFiltersMessage()
{
    if (m_filtersMessage)
        delete m_filtersMessage.data();
    // Above the bottom bar, moving with it, its tail on the filters button: the share buttons
    // left on this desktop stand as a centred group, so the button is rarely in the middle.
    // The bubble stays within the screen; the tail moves along its edge where it must.
    QWidget *bar = m_views.bottomBar;
    const int screenWidth = int(std::lround(m_device.screenPoints.width()));
    const double buttonX = bar->x() + m_views.filtersButton->x() + m_views.filtersButton->width() / 2.0;
    const int x = std::clamp(int(std::lround(buttonX - kFiltersMessageSize.width() / 2.0)), 0,
                             std::max(0, screenWidth - kFiltersMessageSize.width()));
    m_filtersMessage = new VelmFiltersMessage(QRect(QPoint(x, -65), kFiltersMessageSize), text("filters new message"),
                                              bar->parentWidget());
    m_filtersMessage->setTailX(buttonX - x);
    m_filtersMessage->follow(bar, QPoint(x - bar->x(), -65));
    m_filtersMessage->show();
    Settings::setValue(QString::fromLatin1(kFilterMessageDidShowKey), true);
}

void VelmResultViewController::hideFiltersMessage()
{
    if (!m_filtersMessage)
        return;
    // "filtersMessageHide": it stays in the bar until the panel is toggled.
    ui::Animator::animate(m_filtersMessage, "alpha", 0.0, ui::AnimationOptions{});
}

VelmFiltersMessage *VelmResultViewController::filtersMessage() const
{
    return m_filtersMessage;
}

} // namespace velm
