#pragma once
// The home screen's views, as the platform's interface file would make them, built in code in
// points for one device: the background, the logo, the gilded frame ("hole") with the photo
// frame inside it, the start button (phones) or the instruction text and three photo-source
// buttons (tablets), and the information button. The home screen connects the buttons and
// applies the layout rules that depend on the device.
//
// Thread safety: main thread only.
#include "DeviceProfile.h"
#include "ImageButton.h"
#include "ImageView.h"

#include <QLabel>

namespace velm {

struct HomeView {
    QWidget *root = nullptr;
    ui::ImageView *background = nullptr;
    ui::ImageView *logo = nullptr;
    ui::ImageView *hole = nullptr;
    QWidget *photoFrame = nullptr;     // child of hole: the grid and the banner go here
    ui::ImageButton *start = nullptr;  // phones
    ui::ImageButton *info = nullptr;
    QLabel *message = nullptr;         // tablets
    ui::ImageButton *camera = nullptr; // tablets
    ui::ImageButton *library = nullptr;
    ui::ImageButton *facebook = nullptr;

    static HomeView build(const DeviceProfile &device);

    // Long screens: the frame centred at H / 2 + 15, the logo halfway down the space above it,
    // the start button halfway down the space below it.
    void applyLongScreenLayout(double screenHeight);
    // Tablets without a camera: the camera button hidden, the two others centred 130 points
    // apart around the screen's middle.
    void centreSourcesWithoutCamera(double screenWidth);
    // Tablets: hides the social-network button (no album browser on this system) and centres
    // the photo sources still shown.
    void hideSocialNetworkSource(double screenWidth);
};

} // namespace velm
