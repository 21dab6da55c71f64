#pragma once
// Face positions carried as a dictionary: the eye, mouth and chin points of a photo under the
// keys "eyeLPosX", "eyeLPosY", "eyeRPosX", "eyeRPosY", "mouthPosX", "mouthPosY", "chinPosX" and
// "chinPosY", in pixels of that photo with the origin top-left. The sample portrait's
// positions travel this way in its property list, the user's from the photo state.
//
// Thread safety: pure functions; fromPropertyList reads the bundle (any thread).
#include "FaceAnalyzer.h"

#include <QString>
#include <QVariantMap>

namespace velm {

struct PhotoState;

class FaceInfos {
public:
    // The four markers of the state as a dictionary.
    static QVariantMap fromState(const PhotoState &state);
    // Copies the four points into the analyzer's original positions. Returns false, with *error
    // naming the key, when one is missing or not a finite number (the analyzer is then left
    // with what was read so far).
    static bool read(const QVariantMap &infos, FaceAnalyzer *analyzer, QString *error);
    // The dictionary at the root of the bundle's property list of that file name; an empty
    // map (with *error) when it is missing or not a dictionary.
    static QVariantMap fromPropertyList(const QString &name, QString *error);
};

} // namespace velm
