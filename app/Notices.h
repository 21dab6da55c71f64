#pragma once
// Installs the information screen, the review request, the what's-new notice and the update
// notice into the screens' services.
namespace velm {

void installNotices();

namespace ui {
class NavigationController;
}
// The command line's --info: the home screen opens its information screen, as its button does.
bool showInformationScreen(ui::NavigationController *nav);
// The command line's --review-request: the review question, as the home screen shows it when
// one is due.
void showReviewRequest();

} // namespace velm
