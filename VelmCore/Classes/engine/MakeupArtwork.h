#pragma once
// The fixed geometry of the make-up's artwork, shared by the effect and the artwork generator
// so that the pictures and the numbers that place them cannot drift apart.
//
// "hair.png" (and "face_sides.png", "face_sides_fat.png", drawn in the same frame) is a hairdo
// around a face opening whose eye, mouth and chin points are below, in its pixels from the
// top-left corner; the skin it was painted around has the two colours below (left and right
// side of the picture).
//
// Thread safety: constants.
#include "RGBColor.h"

namespace velm::makeup {

inline constexpr int kHairWidth = 456, kHairHeight = 600;
inline constexpr double kHairEyeLX = 371 / 2.0, kHairEyeLY = 424 / 2.0;
inline constexpr double kHairEyeRX = 542 / 2.0, kHairEyeRY = 424 / 2.0;
inline constexpr double kHairMouthX = 453 / 2.0, kHairMouthY = 631 / 2.0;
inline constexpr double kHairChinX = 453 / 2.0, kHairChinY = 723 / 2.0;
inline constexpr RGBColor kHairSkinLeft{238, 202, 192};
inline constexpr RGBColor kHairSkinRight{224, 183, 175};

// The average colour that the face-sides images are painted in.
inline constexpr RGBColor kFaceSidesAverage{212, 166, 148};

// "face_mask.png": reference eyes in its pixels from the top-left corner.
inline constexpr double kFaceMaskEyeLX = 185.5, kFaceMaskEyeRX = 271, kFaceMaskEyeY = 212;
} // namespace velm::makeup
