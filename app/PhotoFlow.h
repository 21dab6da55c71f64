#pragma once
// The product's photo road: the photo-source screen and picker that the home screen opens, the
// product's face chooser and markers screen, and the screen that follows the markers.
#include <QString>

namespace velm {

namespace ui {
class NavigationController;
}

// Fills the home screen's and the photo road's services; call once at start-up.
void installPhotoFlow();
// Opens a photo file as if the user had picked it from the album on the photo-source screen:
// the detection overlay, then the face chooser or the markers screen. False, with *error, when
// the file cannot be read as a photo.
bool openPhoto(ui::NavigationController *navigation, const QString &path, QString *error);

} // namespace velm
