#pragma once
// Small numeric helpers shared by the effects.
//
// Thread safety: pure functions.

namespace velm {

class Utils {
public:
    // Linear mapping, single precision, no clamping:
    //
    //   value = minA  -> minB
    //   value = maxA  -> maxB
    //   otherwise     -> (value - minA) * (maxB - minB) / (maxA - minA) + minB
    //
    // With minA = maxA and value != minA the result is not finite (callers rely on that).
    static float mapValue(float value, float minA, float maxA, float minB, float maxB);
};

} // namespace velm
