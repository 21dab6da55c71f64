/*
 * Computes the face chooser's button frames and backgrounds from a face count, a screen width and
 * a top margin, and picks which detected faces fill those buttons. Both functions are pure. The
 * controller calls offeredFaces once and make with the full count, and button i then shows offered
 * face i.
 */
#include "FaceChooserLayout.h"

#include <algorithm>

namespace velm {

FaceChooserLayout FaceChooserLayout::make(int faceCount, double w, double t)
{
    FaceChooserLayout layout;
    // Caps the count the message shows. With 9 faces it says 6.
    layout.messageCount = std::min(faceCount, kMaxFaces);
    // 0, 1 or 2 faces use the two-button column. With 0 faces both buttons exist but are disabled.
    const bool two = faceCount < 3;
    const int count = two ? 2 : kMaxFaces;
    for (int i = 0; i < count; ++i) {
        FaceChooserButton b;
        b.tag = i;
        b.enabled = i < faceCount;
        if (two) {
            b.frame = QRectF(w / 2 - 75, t + 165 * i, 150, 150);
            b.background = QStringLiteral("face-chooser-photo-bg-150.png");
        } else {
            const int c = i % 2, r = i / 2;
            // Two 120-point columns 135 apart span 255 points, centred. For W = 320, T = 60 and i
            // = 3 (c = 1, r = 1): x = 32.5 + 135 = 167.5, y = 195.
            b.frame = QRectF((w - 255) / 2 + 135 * c, t + 135 * r, 120, 120);
            b.background = QStringLiteral("face-chooser-photo-bg-120.png");
        }
        layout.buttons.append(b);
    }
    return layout;
}

QList<int> FaceChooserLayout::offeredFaces(const QList<QRectF> &faces)
{
    QList<int> order;
    for (int i = 0; i < faces.size(); ++i)
        order.append(i);
    const auto area = [&faces](int i) { return faces[i].width() * faces[i].height(); };
    // Sorts indices, not rectangles, by area from largest down. The stable sort keeps equal areas
    // in detector order. Areas [100, 400, 100] give [1, 0, 2].
    std::stable_sort(order.begin(), order.end(), [&area](int a, int b) { return area(a) > area(b); });
    if (order.size() > kMaxFaces)
        order.resize(kMaxFaces);
    return order;
}

FaceChooserLayout FaceChooserLayout::make(int faceCount, const DeviceProfile &device)
{
    // The width and margin come from the device profile, e.g. a 250-point margin on a tablet.
    return make(faceCount, device.screenPoints.width(), topMargin(device));
}

} // namespace velm
