// Colours of the graphics layer.
//
// TColor is the Windows colour value: 0x00BBGGRR for plain colours; negative values
// (0x80000000 | index) name a system colour, resolved through a fixed table of the classic
// Windows default colours so that rendering does not depend on the desktop theme.
//
// TColor32 is 0xAARRGGBB with straight (not premultiplied) alpha; in memory on a little-endian
// machine the bytes are blue, green, red, alpha.
#pragma once

#include <cstdint>

namespace plakora {

using TColor = int32_t;
using TColor32 = uint32_t;

// A few named values; clNone and clDefault are the Windows sentinel values.
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: 0x80000000 | COLOR_xxx index.
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;
constexpr TColor clHotLight = clSystemColor | 26;
constexpr TColor clGradientActiveCaption = clSystemColor | 27;
constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
constexpr TColor clMenuHighlight = clSystemColor | 29;
constexpr TColor clMenuBar = clSystemColor | 30;

constexpr TColor32 clBlack32 = 0xFF000000u;
constexpr TColor32 clWhite32 = 0xFFFFFFFFu;
constexpr TColor32 clRed32 = 0xFFFF0000u;
constexpr TColor32 clGreen32 = 0xFF00FF00u;
constexpr TColor32 clBlue32 = 0xFF0000FFu;
constexpr TColor32 clGray32 = 0xFF7F7F7Fu;
constexpr TColor32 clTransparent32 = 0x00000000u;

// A plain colour for a TColor: system colours come from the fixed table (unknown indices give
// black); other values keep their low 24 bits.
TColor ColorToRGB(TColor c);

constexpr uint8_t RedComponent(TColor32 c)
{
    return static_cast<uint8_t>(c >> 16);
}
constexpr uint8_t GreenComponent(TColor32 c)
{
    return static_cast<uint8_t>(c >> 8);
}
constexpr uint8_t BlueComponent(TColor32 c)
{
    return static_cast<uint8_t>(c);
}
constexpr uint8_t AlphaComponent(TColor32 c)
{
    return static_cast<uint8_t>(c >> 24);
}

constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return (static_cast<TColor32>(a) << 24) | (static_cast<TColor32>(r) << 16) |
           (static_cast<TColor32>(g) << 8) | b;
}

// TColor to TColor32: system colours resolved, red and blue swapped, the given alpha.
TColor32 Color32(TColor c, uint8_t alpha = 255);
// TColor32 to TColor: red and blue swapped back, alpha dropped.
constexpr TColor WinColor(TColor32 c)
{
    return static_cast<TColor>(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

constexpr TColor32 SetAlpha(TColor32 c, uint8_t a)
{
    return (c & 0x00FFFFFFu) | (static_cast<TColor32>(a) << 24);
}

// Grey level of a colour: (61 R + 174 G + 21 B) >> 8, the weighting the engine uses throughout.
constexpr uint8_t Intensity(TColor32 c)
{
    return static_cast<uint8_t>(
        (61u * RedComponent(c) + 174u * GreenComponent(c) + 21u * BlueComponent(c)) >> 8);
}

constexpr uint8_t ClampByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

} // namespace plakora
