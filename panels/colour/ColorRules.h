// The small colour rules the colour dialog and the colour panel share: six-digit hex text (red
// first) against colour values, per cent against ink bytes, the dialog's own HSV conversions
// with real numbers, and the plain ink formulas the dialog offers beside the profile
// conversion.
#pragma once

#include "platform/gfx/Color32.h"

#include <QString>

#include <cstdint>

class QKeyEvent;
class QLineEdit;

namespace plakora {

// Red, green and blue bytes as a colour value (top byte 0).
constexpr TColor RgbColor(uint8_t R, uint8_t G, uint8_t B)
{
    return TColor(uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16);
}

// Six upper-case hex digits, red, green, blue.
QString TColorToHex(TColor Color);
// Six hex digits, red first, to a colour value; false (Color untouched) for any other text.
bool HexToTColor(const QString& Text, TColor& Color);
// Whether a typed character may enter a hex edit (digits, A-F in either case).
bool IsHexEditChar(QChar C);
// The hex edits' key filter: digits and A-F (lower case entered upper case), Backspace,
// Enter, Escape, Delete, the caret keys and copy and paste pass; true when the key is taken.
bool FilterHexEditKey(QLineEdit* Edit, QKeyEvent* Key);

// A typed per cent 0..100 as an ink byte, rounded half to even (10 % gives 26, 30 % 76).
uint8_t PercentToInk(int32_t Percent);
// An ink byte as whole per cent, rounded half to even; for black a share below 0.8 % shows 0.
int32_t InkToPercent(uint8_t Ink, bool Black);

// The dialog's HSV: hue in degrees rounded half to even (360 may come out), saturation and
// value 0..1.
void DialogRgbToHsv(TColor Color, int32_t& Hue, double& Sat, double& Val);
// Six-sector HSV with hue 360 taken as 0; each channel rounded and kept to 0..255.
TColor DialogHsvToRgb(int32_t Hue, double Sat, double Val);

// The plain formulas (no profile): inks as 255 minus each channel, black as the smallest ink
// taken out of the other three; and back, each channel kept to its low byte.
void RGBTOCMYK(uint8_t R, uint8_t G, uint8_t B, uint8_t& C, uint8_t& M, uint8_t& Y, uint8_t& K);
void CMYKToRGBTriple(uint8_t C, uint8_t M, uint8_t Y, uint8_t K, uint8_t& R, uint8_t& G,
                     uint8_t& B);

} // namespace plakora
