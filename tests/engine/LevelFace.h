#pragma once
// The engine tests' standard face: working-photo markers of a level face in a 400 x 400 photo.
// In mesh pixels EL = (100, 300), ER = (200, 300), M = (150, 200), C = (150, 150), so
// P = (150, 300), H = (-100, 0), V = (0, -100), e = m = 100 and c = 50.
#include "PhotoState.h"

namespace velm::test {

inline PhotoState levelFace()
{
    PhotoState s;
    s.eyeLPos = {100, 100};
    s.eyeRPos = {200, 100};
    s.mouthPos = {150, 200};
    s.chinPos = {150, 250};
    return s;
}

} // namespace velm::test
