/*
 * Fills the home, result and app-delegate services with the information screen, the review
 * request, the update alert and the what's-new check, and backs two command-line entries.
 */
#include "Notices.h"

#include "HomeScreenServices.h"
#include "ImageButton.h"
#include "InfosViewController.h"
#include "NavigationController.h"
#include "ResultScreenServices.h"
#include "ReviewRequest.h"
#include "UpdateAlert.h"
#include "VelmAppDelegate.h"
#include "VelmHomeViewController.h"
#include "WhatsNew.h"

namespace velm {

void installNotices()
{
    HomeScreenServices::shared().makeInfoScreen = []() -> ui::ViewController * { return new InfosViewController; };
    // Each use makes a new request; one that shows its question keeps itself until answered.
    HomeScreenServices::shared().askForReview = [] { (new ReviewRequest)->askForReview(); };
    // Only the answer is needed, so a stack request is used, and it is gone once the call returns.
    ResultScreenServices::shared().shouldAskForReview = [] { return ReviewRequest().shouldAskForReview(); };
    HomeScreenServices::shared().checkUpdateAlert = [] { (new UpdateAlert)->check(); };
    VelmAppDelegate::services().whatsNewCheck = [] { WhatsNew::check(ReviewRequest::bundleVersion()); };
}

bool showInformationScreen(ui::NavigationController *nav)
{
    // A null navigation, or a root that is not the home screen, returns false and opens nothing.
    auto *home = nav ? qobject_cast<VelmHomeViewController *>(nav->rootViewController()) : nullptr;
    if (!home)
        return false;
    home->showInfo(home->infoButton());
    return true;
}

void showReviewRequest()
{
    (new ReviewRequest)->askForReview();
}

} // namespace velm
