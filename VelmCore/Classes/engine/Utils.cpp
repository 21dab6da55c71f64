#include "Utils.h"

namespace velm {

float Utils::mapValue(float value, float minA, float maxA, float minB, float maxB)
{
    if (value == minA)
        return minB;
    return (value - minA) * (maxB - minB) / (maxA - minA) + minB;
}

} // namespace velm
