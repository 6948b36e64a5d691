#include "Color32.h"

namespace plakora {

namespace {

// Classic Windows default system colours (the "Windows Standard" scheme), as 0x00BBGGRR,
// indexed by COLOR_xxx.
constexpr TColor kSystemColors[31] = {
    0xC8C8C8, // 0 scroll bar
    0x000000, // 1 desktop background
    0x6A240A, // 2 active caption
    0x808080, // 3 inactive caption
    0xC0C0C0, // 4 menu
    0xFFFFFF, // 5 window
    0x000000, // 6 window frame
    0x000000, // 7 menu text
    0x000000, // 8 window text
    0xFFFFFF, // 9 caption text
    0xC0C0C0, // 10 active border
    0xC0C0C0, // 11 inactive border
    0x808080, // 12 application work space
    0x6A240A, // 13 highlight
    0xFFFFFF, // 14 highlight text
    0xC0C0C0, // 15 button face
    0x808080, // 16 button shadow
    0x808080, // 17 grey text
    0x000000, // 18 button text
    0xC0C0C0, // 19 inactive caption text
    0xFFFFFF, // 20 button highlight
    0x404040, // 21 3-D dark shadow
    0xC0C0C0, // 22 3-D light
    0x000000, // 23 info text
    0xE1FFFF, // 24 info background
    0xB5B5B5, // 25 (unused slot)
    0x800000, // 26 hot light
    0xF0CAA6, // 27 gradient active caption
    0xC0C0C0, // 28 gradient inactive caption
    0x6A240A, // 29 menu highlight
    0xC0C0C0, // 30 menu bar
};

} // namespace

TColor ColorToRGB(TColor c)
{
    if (c < 0) {
        const uint32_t index = static_cast<uint32_t>(c) & 0xFFu;
        if (index < sizeof(kSystemColors) / sizeof(kSystemColors[0])) return kSystemColors[index];
        return 0;
    }
    return c & 0x00FFFFFF;
}

TColor32 Color32(TColor c, uint8_t alpha)
{
    const uint32_t rgb = static_cast<uint32_t>(ColorToRGB(c));
    return (static_cast<TColor32>(alpha) << 24) | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) |
           ((rgb >> 16) & 0xFFu);
}

} // namespace plakora
