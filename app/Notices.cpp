#include "Notices.h"

#include "HomeScreenServices.h"
#include "InfosViewController.h"
#include "ResultScreenServices.h"
#include "ReviewRequest.h"
#include "UpdateAlert.h"
#include "VelmAppDelegate.h"
#include "WhatsNew.h"

namespace velm {

void installNotices()
{
    HomeScreenServices::shared().makeInfoScreen = []() -> ui::ViewController * { return new InfosViewController; };
    // Each use makes a new request; one that shows its question keeps itself until answered.
    HomeScreenServices::shared().askForReview = [] { (new ReviewRequest)->askForReview(); };
    ResultScreenServices::shared().shouldAskForReview = [] { return ReviewRequest().shouldAskForReview(); };
    HomeScreenServices::shared().checkUpdateAlert = [] { (new UpdateAlert)->check(); };
    VelmAppDelegate::services().whatsNewCheck = [] { WhatsNew::check(ReviewRequest::bundleVersion()); };
}

} // namespace velm
