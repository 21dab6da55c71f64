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

inline constexpr int kHairWidth = 900, kHairHeight = 1000;
inline constexpr double kHairEyeLX = 358, kHairEyeLY = 440;
inline constexpr double kHairEyeRX = 542, kHairEyeRY = 440;
inline constexpr double kHairMouthX = 450, kHairMouthY = 666;
inline constexpr double kHairChinX = 450, kHairChinY = 786;
inline constexpr RGBColor kHairSkinLeft{228, 184, 162};
inline constexpr RGBColor kHairSkinRight{220, 174, 152};

// The average colour that the face-sides images are painted in.
inline constexpr RGBColor kFaceSidesAverage{212, 166, 148};

// "face_mask.png": reference eyes in its pixels from the top-left corner.
inline constexpr double kFaceMaskEyeLX = 185.5, kFaceMaskEyeRX = 271, kFaceMaskEyeY = 212;
} // namespace velm::makeup
