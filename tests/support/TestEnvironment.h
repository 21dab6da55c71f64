#pragma once
// Process-wide test set-up and small helpers shared by the tests.
#include "Image.h"
#include "MainThread.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace velm::test {

// Installs a ManualDispatcher for the main thread and a settings file in a temporary folder.
void installTestEnvironment();
// The dispatcher installed by installTestEnvironment.
std::shared_ptr<ManualDispatcher> dispatcher();
// Path of a fixture in tests/data.
QString dataPath(const QString &name);
// A fresh temporary folder that lives until the process ends.
QString tempDir();

// Mean of each channel (r, g, b, a) over a rectangle of an image, 0..255.
struct ChannelMeans {
    double r = 0, g = 0, b = 0, a = 0;
};
ChannelMeans regionMean(const QImage &image, const QRect &rect);
// Mean absolute difference per channel between two images of the same size, over a rectangle
// (the whole image when rect is null).
double meanAbsDifference(const QImage &a, const QImage &b, const QRect &rect = QRect());
// A stored image that was read and holds exactly the expected pixels (opaque RGB compared).
bool samePixels(const Image &stored, const QImage &expected);

} // namespace velm::test
