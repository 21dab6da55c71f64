#pragma once
// Installs the information screen, the review request, the what's-new notice and the update
// notice into the screens' services.
namespace velm {

void installNotices();

} // namespace velm
