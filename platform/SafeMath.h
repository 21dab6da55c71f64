#pragma once
// The two arithmetic helpers that every computation with a stated result goes through.
//
//   safeDiv(a, 0)          -> 0          (integer division by zero gives 0, never a trap)
//   toInt<T>(NaN)          -> 0
//   toInt<T>(+/-inf, huge) -> T's max / min (saturates instead of undefined behaviour)
//   toInt<T>(x)            -> x truncated toward zero otherwise
//
// Thread safety: pure functions.
#include <cmath>
#include <concepts>
#include <limits>

namespace velm {

template <std::integral T>
constexpr T safeDiv(T a, T b)
{
    if (b == 0)
        return 0;
    if constexpr (std::is_signed_v<T>) {
        if (a == std::numeric_limits<T>::min() && b == -1)
            return std::numeric_limits<T>::max();
    }
    return a / b;
}

template <std::integral T>
constexpr T safeMod(T a, T b)
{
    if (b == 0)
        return 0;
    if constexpr (std::is_signed_v<T>) {
        if (b == -1)
            return 0;
    }
    return a % b;
}

template <std::integral T, std::floating_point F>
constexpr T toInt(F value)
{
    if (std::isnan(value))
        return 0;
    // Both limits are whole numbers once converted to F, so comparing the value itself gives
    // the same answers as comparing its truncation, and between them the conversion truncates.
    if (value >= static_cast<F>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (value <= static_cast<F>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

} // namespace velm
