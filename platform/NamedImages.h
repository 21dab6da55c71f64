#pragma once
// Bundle images by file name, decoded once and kept for the life of the process, as the
// platform's named-image cache keeps them. Effects load their overlays through it from their
// worker threads.
//
// Thread safety: any thread. The returned images share their pixels (read-only).
#include "Image.h"

#include <QString>
#include <QStringList>
#include <future>

namespace velm {

class NamedImages {
public:
    // The bundle image of that file name ("QL_front.png") at scale 1, Up. A name the bundle does
    // not hold, or a file that cannot be decoded, gives a null image and one log line per call
    // (failures are not remembered, so a file added later is found).
    static Image imageNamed(const QString &name);
    // Starts decoding the named images on a thread of its own and returns at once, so that a
    // run drawing them soon after finds them decoded. The returned future waits for the
    // decoding when it goes; when no thread can be had, nothing is decoded until it is waited
    // for, and the images are otherwise decoded where they are first drawn.
    [[nodiscard]] static std::future<void> preload(const QStringList &names);
    // Forgets every decoded image (tests that change the bundle).
    static void clear();
};

} // namespace velm
