#pragma once
// Which picture each item of the saved-photo grid shows. With P saved photos (oldest first)
// and M = 4 on phones, 6 on tablets:
//
//   items N        = 2P when 2P >= M, else M
//   item i         = a photo item when i >= N - 2P: photo (i - (N - 2P)) / 2, the photo
//                    itself when i is even, its result when i is odd
//                  = else a default item: bundle picture k = i + 1 + 2P of
//                    "home-default-k.jpg" (phone) or "home-default-k-ipad.jpg" (tablet)
//
//   P = 0, phone:  d1 d2 / d3 d4          P = 1, phone:  d3 d4 / p0 r0
//   P = 2, tablet: d5 d6 / p0 r0 / p1 r1  P = 5: ten photo items, no default
//
// Thread safety: pure functions.
#include "DeviceProfile.h"

#include <QSizeF>
#include <QString>

namespace velm {

class LibraryGridLayout {
public:
    struct Item {
        bool isPhoto = false;
        int photoIndex = -1;     // photo items: index in the oldest-first list
        bool isOriginal = false; // photo items: the photo itself (even item), not its result
        QString defaultImage;    // default items: the bundle picture's name
    };

    static int minimumCellCount(const DeviceProfile &device) { return device.isTablet() ? 6 : 4; }
    static int numberOfItems(int photos, const DeviceProfile &device);
    // index must lie in 0 .. numberOfItems - 1.
    static Item itemAt(int index, int photos, const DeviceProfile &device);

    // The grid cell of an item (122 x 175 points on phones, 162 x 212 on tablets) and the
    // item's own cell, the thumbnail size (110 x 165, 150 x 200).
    static QSizeF gridCellSize(const DeviceProfile &device);
    static QSizeF itemSize(const DeviceProfile &device);
    // The grid's top content inset: 10 points on tablets, 12 on phones.
    static double topInset(const DeviceProfile &device) { return device.isTablet() ? 10 : 12; }
};

} // namespace velm
