#pragma once
// Small numeric helpers shared by the effects.
//
// Thread safety: pure functions, apart from the shared random generator that the random
// operations use when no source is given (which is safe on any thread).
#include <QtGlobal>
#include <functional>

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

    // 32 uniformly distributed random bits; the system's generator when left empty. Tests
    // replace it.
    using RandomSource = std::function<quint32()>;

    // An integer in a..b, both included: a + (r modulo (b - a + 1)) for 32 random bits r, the
    // span counted in 64 bits so that it never wraps. The whole range INT_MIN..INT_MAX takes r
    // itself as a signed number. Bounds given the wrong way round (a > b) are swapped.
    static qint32 getRandomIntBetween(qint32 a, qint32 b, const RandomSource &source = {});
    // getRandomIntBetween of the bounds times 100 (truncated toward zero, saturating; NaN
    // gives 0), divided by 100: a number in a..b in steps of 0.01.
    static float getRandomFloatBetween(float a, float b, const RandomSource &source = {});
};

} // namespace velm
