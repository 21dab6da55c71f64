#pragma once
// The marker file of the command line: a JSON object whose keys are the photo-state marker
// names ("eyeLPos", "eyeRPos", "mouthPos", "chinPos", "earLPos", "earRPos", "eyebrowLPos",
// "eyebrowRPos", "nosePos"), each an [x, y] pair in working-photo pixels, origin top-left.
#include "PhotoState.h"

#include <QSizeF>
#include <QString>

namespace velm {

class MarkerFile {
public:
    // Reads the file into the markers of *state. The eyes, mouth and chin are required; every
    // given marker must be a finite point inside a photo of photoSize. Returns false with a
    // one-line *error otherwise (state untouched).
    static bool read(const QString &path, QSizeF photoSize, PhotoState *state, QString *error);
    static bool parse(const QByteArray &json, QSizeF photoSize, PhotoState *state, QString *error);
};

} // namespace velm
