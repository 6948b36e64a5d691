/*
 * Converts colour values to and from hex text, per cent, HSV and plain inks, and filters the keys
 * of a hex edit. No state is kept between calls; FilterHexEditKey alone acts on an object, the
 * edit it is given. IsHexEditChar serves both that filter and HexToTColor, so a change to it
 * alters what can be typed and what is parsed. Red is the lowest byte of a colour value but comes
 * first in the text.
 */
#include "ColorRules.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace plakora {

QString TColorToHex(TColor Color)
{
    const auto c = uint32_t(Color);
    return QString::asprintf("%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

bool HexToTColor(const QString& Text, TColor& Color)
{
    if (Text.size() != 6) return false;
    bool ok = false;
    const uint32_t v = Text.toUInt(&ok, 16);
    // toUInt accepts a sign or a "0x"; six digits only.
    if (!ok || !std::all_of(Text.begin(), Text.end(), [](QChar c) { return IsHexEditChar(c); }))
        return false;
    Color = RgbColor(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    return true;
}

bool IsHexEditChar(QChar C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}

bool FilterHexEditKey(QLineEdit* Edit, QKeyEvent* Key)
{
    if (Key->matches(QKeySequence::Copy) || Key->matches(QKeySequence::Paste)) return false;
    switch (Key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    // Moving the caret is no character: it passes too.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return false;
    default: break;
    }
    const QString t = Key->text();
    if (t.size() == 1 && IsHexEditChar(t[0])) {
        // Digits and capitals are left to the edit itself. A lower-case letter is inserted here as
        // a capital, so the key must count as taken or the letter would be entered twice.
        if (!t[0].isLower()) return false;
        Edit->insert(t.toUpper());
        return true;
    }
    return true;
}

uint8_t PercentToInk(int32_t Percent)
{
    return uint8_t(std::clamp(int32_t(std::nearbyint(Percent * 255 / 100.0)), 0, 255));
}

int32_t InkToPercent(uint8_t Ink, bool Black)
{
    const double p = Ink * 100 / 255.0;
    // This changes the result for ink 2 alone: 200 / 255 is 0.78, which would round to 1.
    if (Black && p < 0.8) return 0;
    return int32_t(std::nearbyint(p));
}

void DialogRgbToHsv(TColor Color, int32_t& Hue, double& Sat, double& Val)
{
    const auto c = uint32_t(Color);
    const int32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Val = mx / 255.0;
    Sat = mx == 0 ? 0.0 : double(mx - mn) / mx;
    // A grey has no hue, and leaving here keeps the divisor d below from being 0.
    if (Sat == 0) {
        Hue = 0;
        return;
    }
    const double d = mx - mn;
    double h;
    if (r == mx)
        h = 60.0 * (g - b) / d;
    else if (g == mx)
        h = 120.0 + 60.0 * (b - r) / d;
    else
        h = 240.0 + 60.0 * (r - g) / d;
    // Red 255, green 0, blue 1 gives -0.24, then 359.76, which rounds to 360.
    if (h < 0) h += 360.0;
    Hue = int32_t(std::nearbyint(h));
}

TColor DialogHsvToRgb(int32_t Hue, double Sat, double Val)
{
    Sat = std::clamp(Sat, 0.0, 1.0);
    Val = std::clamp(Val, 0.0, 1.0);
    // The double modulo brings negative hues into range as well: -30 becomes 330, so h is 5.5.
    double h = double(((Hue % 360) + 360) % 360) / 60.0;
    const int32_t i = std::min(5, int32_t(h));
    const double f = h - i;
    // Hue 210, Sat 0.5, Val 1: i is 3, f 0.5, p 0.5 and q 0.75, which gives 128, 191, 255.
    const double p = Val * (1 - Sat), q = Val * (1 - Sat * f), t = Val * (1 - Sat * (1 - f));
    double r, g, b;
    switch (i) {
    case 0: r = Val, g = t, b = p; break;
    case 1: r = q, g = Val, b = p; break;
    case 2: r = p, g = Val, b = t; break;
    case 3: r = p, g = q, b = Val; break;
    case 4: r = t, g = p, b = Val; break;
    default: r = Val, g = p, b = q; break;
    }
    auto byte = [](double x) { return uint8_t(std::clamp(std::nearbyint(x * 255), 0.0, 255.0)); };
    return RgbColor(byte(r), byte(g), byte(b));
}

void RGBTOCMYK(uint8_t R, uint8_t G, uint8_t B, uint8_t& C, uint8_t& M, uint8_t& Y, uint8_t& K)
{
    C = uint8_t(255 - R);
    M = uint8_t(255 - G);
    Y = uint8_t(255 - B);
    // 200, 100, 50 gives inks 55, 155, 205; K is 55 and 0, 100, 150 remain. CMYKToRGBTriple adds K
    // back and returns the same channels.
    K = std::min({C, M, Y});
    if (K > 0) {
        C = uint8_t(C - K);
        M = uint8_t(M - K);
        Y = uint8_t(Y - K);
    }
}

void CMYKToRGBTriple(uint8_t C, uint8_t M, uint8_t Y, uint8_t K, uint8_t& R, uint8_t& G,
                     uint8_t& B)
{
    R = uint8_t(255 - (C + K));
    G = uint8_t(255 - (M + K));
    B = uint8_t(255 - (Y + K));
}

} // namespace plakora
