#pragma once
// The artwork generator: every image whose pixels are ours is drawn here, deterministically
// (no clock, no unseeded randomness), so the pictures can be improved in code.
//
// Each source file registers its painters with VELM_ARTWORK(name) { ... return image; };
// the generator writes each image as <bundle>/<name>.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace velm::artwork {

struct Painter {
    QString fileName;               // "QL_front.png", "home-default-1.jpg"
    std::function<QImage()> paint;  // the finished image (PNG keeps alpha; JPEG is opaque)
    std::function<QByteArray()> data = {};  // set instead of paint: a file written as these bytes
};

std::vector<Painter> &registry();

struct Registration {
    Registration(const char *fileName, std::function<QImage()> paint)
    {
        registry().push_back({QString::fromUtf8(fileName), std::move(paint)});
    }
    Registration(const char *fileName, std::function<QByteArray()> data, int)
    {
        registry().push_back({QString::fromUtf8(fileName), {}, std::move(data)});
    }
};

} // namespace velm::artwork

#define VELM_ARTWORK_CONCAT2(a, b) a##b
#define VELM_ARTWORK_CONCAT(a, b) VELM_ARTWORK_CONCAT2(a, b)
// VELM_ARTWORK("name.png", [] { ...; return image; });
#define VELM_ARTWORK(fileName, fn) \
    static ::velm::artwork::Registration VELM_ARTWORK_CONCAT(velmArtwork_, __LINE__)(fileName, fn)
// VELM_ARTWORK_DATA("name.plist", [] { ...; return bytes; });
#define VELM_ARTWORK_DATA(fileName, fn) \
    static ::velm::artwork::Registration VELM_ARTWORK_CONCAT(velmArtwork_, __LINE__)(fileName, fn, 0)
