#pragma once
// A colour of three unsigned bytes, the colour type of the pixel statistics and colour
// operations (whose names call it a hue). Passed by value.
//
// Thread safety: a plain value.
#include <QtGlobal>

namespace velm {

struct RGBColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    // As one integer: red is the lowest byte, then green, then blue.
    constexpr quint32 toInt() const { return quint32(red) | (quint32(green) << 8) | (quint32(blue) << 16); }
    static constexpr RGBColor fromInt(quint32 v)
    {
        return {quint8(v & 0xff), quint8((v >> 8) & 0xff), quint8((v >> 16) & 0xff)};
    }

    friend constexpr bool operator==(RGBColor, RGBColor) = default;
};

} // namespace velm
