#include "Utils.h"

#include "SafeMath.h"

#include <QRandomGenerator>
#include <utility>

namespace velm {

float Utils::mapValue(float value, float minA, float maxA, float minB, float maxB)
{
    if (value == minA)
        return minB;
    return (value - minA) * (maxB - minB) / (maxA - minA) + minB;
}

qint32 Utils::getRandomIntBetween(qint32 a, qint32 b, const RandomSource &source)
{
    if (a > b)
        std::swap(a, b);
    const quint32 r = source ? source() : QRandomGenerator::global()->generate();
    // 1 .. 2^32: the span of the widest range does not fit in 32 bits.
    const qint64 span = qint64(b) - qint64(a) + 1;
    if (span == (qint64(1) << 32))
        return static_cast<qint32>(r);  // modular conversion (C++20): every value equally likely
    return static_cast<qint32>(qint64(a) + qint64(r % quint64(span)));
}

float Utils::getRandomFloatBetween(float a, float b, const RandomSource &source)
{
    const qint32 lo = toInt<qint32>(a * 100.0f);
    const qint32 hi = toInt<qint32>(b * 100.0f);
    return static_cast<float>(getRandomIntBetween(lo, hi, source)) / 100.0f;
}

} // namespace velm
