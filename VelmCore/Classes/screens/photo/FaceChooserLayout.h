#pragma once
// Where the face chooser puts its face buttons, with n faces on a screen W points wide and a
// top margin T (60 on a phone, 250 on a tablet):
//
//   n < 3   two 150-point buttons, x = W/2 - 75,              y = T + 165 i
//   n >= 3  six 120-point buttons, x = (W - 255)/2 + 135 c,   y = T + 135 r   (c = i mod 2,
//                                                                              r = i div 2)
//
// Button i shows the i-th face offered when i < n and is disabled otherwise. The faces offered
// are the six largest (by the area of their rectangle), largest first: the faces a person most
// likely means, where the detector's order puts its best-scored first. The others are not
// offered, and the message counts at most 6.
//
// Thread safety: pure functions.
#include "DeviceProfile.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace velm {

struct FaceChooserButton {
    QRectF frame;
    int tag = 0;
    bool enabled = false;
    QString background;  // "face-chooser-photo-bg-150.png" or "-120.png"
};

struct FaceChooserLayout {
    static constexpr int kMaxFaces = 6;
    // Inset of the thumbnail inside its button.
    static constexpr double kThumbnailInset = 6.0;

    int messageCount = 0;
    QList<FaceChooserButton> buttons;

    static double topMargin(const DeviceProfile &device) { return device.isTablet() ? 250.0 : 60.0; }
    static FaceChooserLayout make(int faceCount, double screenWidth, double topMargin);
    static FaceChooserLayout make(int faceCount, const DeviceProfile &device);
    // The indices of the faces offered, in button order: the kMaxFaces largest rectangles,
    // largest first, in the given order among equal areas.
    static QList<int> offeredFaces(const QList<QRectF> &faces);
};

} // namespace velm
