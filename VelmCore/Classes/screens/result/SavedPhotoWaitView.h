#pragma once
// What the result screen shows while a saved photo is read from the library: the home screen's
// backdrop ("home-background.jpg", "home-background-ipad.jpg" on tablets) over the whole screen,
// filled as the home screen fills it, and the spinner of the app's other waits (the detection
// overlay, the curtain) in the middle of the screen, on a dark plate, started at once. A large photo may take
// seconds to read; the screen would be black meanwhile. It takes no touches itself: the
// result screen keeps them off while it waits, and fades this view out once the photo shows.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"

#include <QWidget>

namespace velm {

class CustomActivityIndicator2;
namespace ui {
class ImageView;
}

class SavedPhotoWaitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlateSize = 75;  // points, square

    explicit SavedPhotoWaitView(const DeviceProfile &device = DeviceProfile::current(), QWidget *parent = nullptr);

    ui::ImageView *background() const { return m_background; }
    CustomActivityIndicator2 *spinner() const { return m_spinner; }

private:
    ui::ImageView *m_background = nullptr;
    CustomActivityIndicator2 *m_spinner = nullptr;
};

} // namespace velm
