/*
 * Maps the saved-photo count and the device kind to the grid's item count, each item's picture and
 * the cell and thumbnail sizes, keeping no state between calls.
 */
#include "LibraryGridLayout.h"

namespace velm {

int LibraryGridLayout::numberOfItems(int photos, const DeviceProfile &device)
{
    const int twice = 2 * std::max(0, photos);
    const int m = minimumCellCount(device);
    return twice >= m ? twice : m;
}

LibraryGridLayout::Item LibraryGridLayout::itemAt(int index, int photos, const DeviceProfile &device)
{
    Item item;
    // firstPhoto is always even, since N is 2P, 4 or 6, so each photo's original falls on an even
    // index.
    const int firstPhoto = numberOfItems(photos, device) - 2 * std::max(0, photos);
    if (index >= firstPhoto) {
        item.isPhoto = true;
        item.photoIndex = (index - firstPhoto) / 2;
        item.isOriginal = index % 2 == 0;
        return item;
    }
    // P = 1 on a phone: index 0 gives k = 3 and index 1 gives k = 4.
    const int k = index + 1 + 2 * std::max(0, photos);
    item.defaultImage = device.isTablet() ? QStringLiteral("home-default-%1-ipad.jpg").arg(k)
                                          : QStringLiteral("home-default-%1.jpg").arg(k);
    return item;
}

QSizeF LibraryGridLayout::gridCellSize(const DeviceProfile &device)
{
    return device.isTablet() ? QSizeF(162, 212) : QSizeF(122, 175);
}

QSizeF LibraryGridLayout::itemSize(const DeviceProfile &device)
{
    return device.isTablet() ? QSizeF(150, 200) : QSizeF(110, 165);
}

} // namespace velm
