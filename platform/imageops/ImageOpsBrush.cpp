// The retouch brush engine: tips, the blend modes of the colour paint and the dabs of a stroke.
#include "platform/imageops/ImageOpsInternal.h"
#include "platform/imageops/Retouch.h"

#include "platform/gfx/Resamplers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace plakora::imageops {

using namespace detail;

namespace {

// Shift 24 picks alpha, 16 red, 8 green and 0 blue; the rest of the file relies on this layout.
inline int32_t Ch(TColor32 c, int shift)
{
    return int32_t((c >> shift) & 0xFF);
}

// Division rounded to nearest for v >= 0: 127 gives 0, 128 gives 1. A negative v would be rounded
// wrongly, so callers pass products of channel values.
inline int32_t Div255(int32_t v)
{
    return (v + 127) / 255;
}

// Weight w runs 0..255 and both ends are exact: 0 returns v and 255 returns t, so a full-strength
// dab reaches its target without a rounding residue.
inline uint32_t Mix(int32_t v, int32_t t, int32_t w)
{
    return uint32_t((v * (255 - w) + t * w + 127) / 255);
}

// Alpha is mixed like the colours. Erasing and alpha editing depend on this: they only set the
// target's alpha and let the weight do the rest.
inline TColor32 MixPixel(TColor32 p, TColor32 t, int32_t w)
{
    return (Mix(Ch(p, 24), Ch(t, 24), w) << 24) | (Mix(Ch(p, 16), Ch(t, 16), w) << 16) |
           (Mix(Ch(p, 8), Ch(t, 8), w) << 8) | Mix(Ch(p, 0), Ch(t, 0), w);
}

// The weights add up to 256, so white stays 255 and the result never leaves 0..255.
inline int32_t Grey(int32_t r, int32_t g, int32_t b)
{
    return (61 * r + 174 * g + 21 * b) / 256;
}

// HSL lightness (0..1) of an RGB triple, and RGB from hue (degrees), saturation and lightness.
void HueSat(TColor32 c, double& h, double& s)
{
    const int32_t r = Ch(c, 16), g = Ch(c, 8), b = Ch(c, 0);
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double l = (mx + mn) / 510.0, ch = (mx - mn) / 255.0;
    // The tests come first because black, white and greys would otherwise risk dividing by zero or
    // give a meaningless saturation.
    s = (ch == 0 || l <= 0 || l >= 1) ? 0.0 : ch / (1 - std::fabs(2 * l - 1));
    if (mx == mn) {
        h = 0;
        return;
    }
    const double d = mx - mn;
    if (mx == r)
        h = (g - b) / d;
    else if (mx == g)
        h = (b - r) / d + 2;
    else
        h = (r - g) / d + 4;
    h *= 60;
    // Reds leaning to blue come out negative: (255, 0, 128) gives about -30 and becomes 330, so h
    // stays within 0..360.
    if (h < 0) h += 360;
}

// Picks one of six 60-degree hue sectors, places the strongest and middle channel there, then
// lifts all three by m to reach the lightness. For h 120, s 1, l 0.5: ch = 1, hp = 2, x = 0 and m
// = 0, which gives pure green. The top byte is left 0, so the caller must add alpha.
uint32_t FromHsl(double h, double s, double l)
{
    const double ch = (1 - std::fabs(2 * l - 1)) * s;
    const double hp = std::fmod(h, 360.0) / 60.0;
    const double x = ch * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (std::min(int32_t(hp), 5)) {
    case 0:
        r = ch, g = x;
        break;
    case 1:
        r = x, g = ch;
        break;
    case 2:
        g = ch, b = x;
        break;
    case 3:
        g = x, b = ch;
        break;
    case 4:
        r = x, b = ch;
        break;
    default:
        r = ch, b = x;
        break;
    }
    const double m = l - ch / 2;
    return (uint32_t(ClampChannel((r + m) * 255)) << 16) |
           (uint32_t(ClampChannel((g + m) * 255)) << 8) | ClampChannel((b + m) * 255);
}

// Darkens below 128 and lightens from there on, with b deciding the branch: b 64 and p 128 give
// 64, b 200 and p 100 give 188. Swapping the arguments turns overlay into hard light, which is how
// BlendPaint gets it.
int32_t OverlayCh(int32_t b, int32_t p)
{
    return b < 128 ? Div255(2 * b * p) : 255 - Div255(2 * (255 - b) * (255 - p));
}

} // namespace

// Returns the full-strength colour with Base's alpha; Paint's alpha is ignored. Dab then mixes the
// result in by the brush weight, so no opacity is applied here.
TColor32 BlendPaint(TPaintBlend Mode, TColor32 Base, TColor32 Paint)
{
    const TColor32 alpha = Base & 0xFF000000u;
    if (Mode == pbColorize) {
        double h = 0, s = 0;
        HueSat(Paint, h, s);
        const int32_t r = Ch(Base, 16), g = Ch(Base, 8), b = Ch(Base, 0);
        // Only hue and saturation come from the paint. Keeping the base's lightness preserves the
        // shading, and a grey paint (saturation 0) turns the pixel grey.
        const double l = (std::max({r, g, b}) + std::min({r, g, b})) / 510.0;
        return alpha | FromHsl(h, s, l);
    }
    auto ch = [&](int32_t b, int32_t p) -> int32_t {
        switch (Mode) {
        case pbAverage:
            return (b + p + 1) / 2;
        case pbOverlay:
            return OverlayCh(b, p);
        case pbHardlight:
            return OverlayCh(p, b);
        case pbMultiply:
            return Div255(b * p);
        case pbScreen:
            return 255 - Div255((255 - b) * (255 - p));
        case pbDifference:
            return std::abs(b - p);
        // Modes not listed above replace the base channel with the paint.
        default:
            return p;
        }
    };
    return alpha | (uint32_t(ch(Ch(Base, 16), Ch(Paint, 16))) << 16) |
           (uint32_t(ch(Ch(Base, 8), Ch(Paint, 8))) << 8) | uint32_t(ch(Ch(Base, 0), Ch(Paint, 0)));
}

// Large steps are one brush diameter, so successive round dabs just touch; otherwise the spacing
// is 15 % of the radius, for example 3 pixels at radius 20. The minimum of 1 keeps a stroke
// advancing.
int32_t BrushStep(int32_t Radius, bool LargeSteps)
{
    if (LargeSteps) return std::max(1, 2 * Radius);
    return std::max(1, Round(0.15 * Radius));
}

// Converts percent opacity to the 0..255 transparence scale, inverted and truncated: 100 gives 0,
// 50 gives 127 and 0 gives 255.
int32_t BrushTransparence(int32_t Opacity)
{
    return (100 - std::clamp(Opacity, 0, 100)) * 255 / 100;
}

// The tip has even side 2 r, so its centre lies on a pixel corner and distances are taken from
// pixel centres, hence the 0.5. Feather is the percentage of the radius given to the soft rim:
// radius 10 with feather 50 is solid up to distance 5 and at half strength at 7.5.
TByteMap MakeRoundTip(int32_t Radius, int32_t Feather)
{
    const int32_t r = std::clamp(Radius, 1, MaxBrushRadius);
    const double inner = (1 - std::clamp(Feather, 0, 100) / 100.0) * r;
    TByteMap tip(2 * r, 2 * r);
    for (int32_t y = 0; y < 2 * r; ++y)
        for (int32_t x = 0; x < 2 * r; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            double v;
            if (d <= inner)
                v = 1;
            else if (d >= r)
                v = 0;
            else
                v = (1 + std::cos(std::numbers::pi * (d - inner) / (r - inner))) / 2;
            tip.SetValue(x, y, uint8_t(Round(v * 255)));
        }
    return tip;
}

// Turns a picture into paint strength: dark and opaque means strong, white or transparent means
// none. Black at alpha 128 gives 128. The picture is stretched to a square whatever its
// proportions, and an empty one falls back to a hard round tip.
TByteMap MakeBitmapTip(const TBitmap32& Brush, int32_t Radius)
{
    if (Brush.Empty()) return MakeRoundTip(Radius, 0);
    const int32_t r = std::clamp(Radius, 1, MaxBrushRadius);
    TBitmap32 scaled(2 * r, 2 * r);
    const auto lanczos = CreateResampler(sfLanczos);
    StretchTransfer(scaled, scaled.BoundsRect(), scaled.BoundsRect(), Brush, Brush.BoundsRect(),
                    *lanczos, dmOpaque);
    TByteMap tip(2 * r, 2 * r);
    for (int32_t y = 0; y < 2 * r; ++y)
        for (int32_t x = 0; x < 2 * r; ++x) {
            const TColor32 c = scaled.Pixel(x, y);
            tip.SetValue(x, y,
                         uint8_t(Div255((255 - Grey(Ch(c, 16), Ch(c, 8), Ch(c, 0))) * Ch(c, 24))));
        }
    return tip;
}

// Angle is in radians and turns the tip's x axis onto (cos, sin), matching the atan2 in TipFor.
// The size is kept, so corners that turn out of the square are cut off.
TByteMap RotateTip(const TByteMap& Tip, double Angle)
{
    const int32_t w = Tip.Width(), h = Tip.Height();
    TByteMap out(w, h);
    const double cs = std::cos(Angle), sn = std::sin(Angle);
    const double cx = w / 2.0, cy = h / 2.0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The source point that turns onto this pixel's centre.
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Subtracting 0.5 goes back from pixel-centre positions to indices for the bilinear
            // read. Indices can fall outside the tip, which is why the reads go through ValueS.
            const double sx = cs * dx + sn * dy + cx - 0.5, sy = -sn * dx + cs * dy + cy - 0.5;
            const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const double v =
                Tip.ValueS(x0, y0) * (1 - fx) * (1 - fy) + Tip.ValueS(x0 + 1, y0) * fx * (1 - fy) +
                Tip.ValueS(x0, y0 + 1) * (1 - fx) * fy + Tip.ValueS(x0 + 1, y0 + 1) * fx * fy;
            out.SetValue(x, y, ClampChannel(v));
        }
    return out;
}

// --- TPaintStroke -------------------------------------------------------------------------------

TPaintStroke::TPaintStroke(TBitmap32& Target, TByteMap Tip, const TPaintSettings& Settings)
    : FTarget(Target), FTip(std::move(Tip)), FSet(Settings)
{
    // Dab relies on these ranges to keep its weights within 0..255, and MoveTo's loop would not
    // end with a step of 0.
    FSet.Transparence = std::clamp(FSet.Transparence, 0, 255);
    FSet.EffectAmount = std::clamp(FSet.EffectAmount, 0, 255);
    FSet.Step = std::max(1, FSet.Step);
}

const TByteMap& TPaintStroke::TipFor(double dx, double dy)
{
    if (!FSet.RotateBrush) return FTip;
    // Without a direction the last turned tip is reused; an angle of 1e8 or more means none has
    // been turned yet.
    if (dx == 0 && dy == 0) return FTurnedAngle < 1e8 ? FTurned : FTip;
    const double a = std::atan2(dy, dx);
    if (std::fabs(a - FTurnedAngle) > 0.05) {
        FTurned = RotateTip(FTip, a);
        FTurnedAngle = a;
    }
    return FTurned;
}

// Places the first dab at once, so a click without movement paints. The carry is 0 because the
// next dab is due a full step from here.
void TPaintStroke::Begin(TMaskPoint P)
{
    FLast = P;
    FCarry = 0;
    FStarted = true;
    Dab(Round(P.X), Round(P.Y), TipFor(0, 0));
}

// Spaces dabs evenly along the whole path, however the points are split. FCarry is the distance
// travelled since the last dab: with step 5 and a first segment of 12, dabs fall at 5 and 10, the
// carry is 2, and the next segment's first dab comes after 3.
void TPaintStroke::MoveTo(TMaskPoint P)
{
    if (!FStarted) {
        Begin(P);
        return;
    }
    const double dx = P.X - FLast.X, dy = P.Y - FLast.Y;
    const double d = std::hypot(dx, dy);
    // A repeated point adds no distance, so the carry and the tip's direction stay as they were.
    if (d <= 0) return;
    const TByteMap& tip = TipFor(dx, dy);
    double s = FSet.Step - FCarry;
    while (s <= d) {
        Dab(Round(FLast.X + dx * s / d), Round(FLast.Y + dy * s / d), tip);
        s += FSet.Step;
    }
    // Also holds when the segment was too short for a dab: the carry then simply grows by d.
    FCarry = d - (s - FSet.Step);
    FLast = P;
}

void TPaintStroke::Dab(int32_t cx, int32_t cy, const TByteMap& tip)
{
    const int32_t side = tip.Width(), r = side / 2;
    const TRect sq{cx - r, cy - r, cx - r + side, cy - r + tip.Height()};
    const TRect c = IntersectRects(sq, FTarget.BoundsRect());
    if (c.IsEmpty()) return;
    const TPaintMode mode = FSet.Mode;
    // Returning before the callback and the counter means a dab without its source bitmap leaves
    // no trace.
    if ((mode == pemHistory && !FSet.History) || (mode == pemClone && !FSet.CloneSource)) return;
    // Called before any pixel changes, with the clipped rectangle, so the receiver can still read
    // the old contents of exactly the area at risk.
    if (OnBeforeDab) OnBeforeDab(c);
    ++FDabs;
    FTouched = FTouched.IsEmpty()
                   ? c
                   : TRect{std::min(FTouched.Left, c.Left), std::min(FTouched.Top, c.Top),
                           std::max(FTouched.Right, c.Right), std::max(FTouched.Bottom, c.Bottom)};
    if (FSet.PaintOnlyOnce && FCover.Width() != FTarget.Width())
        FCover.SetSize(FTarget.Width(), FTarget.Height());

    // Blur and sharpen read 5 x 5 means of the image as it was before this dab: sums over the
    // square grown by 2 (edge pixels repeated), per channel, first along rows.
    const bool needMean = mode == pemBlur || mode == pemSharpen;
    const int32_t mw = c.Width(), mh = c.Height();
    std::vector<int32_t> rowSums;
    if (needMean) {
        // Row j holds image row c.Top + j - 2. Everything is gathered before the paint loop
        // writes, otherwise pixels above and to the left would feed already changed values into
        // the means.
        rowSums.assign(size_t(mw) * size_t(mh + 4) * 3, 0);
        for (int32_t j = 0; j < mh + 4; ++j) {
            const int32_t sy = std::clamp(c.Top + j - 2, 0, FTarget.Height() - 1);
            const TColor32* row = FTarget.ScanLine(sy);
            // A sliding window of five along the row.
            int32_t sr = 0, sg = 0, sb = 0;
            auto px = [&](int32_t x) { return row[std::clamp(x, 0, FTarget.Width() - 1)]; };
            for (int32_t k = -2; k <= 2; ++k) {
                const TColor32 p = px(c.Left + k);
                sr += Ch(p, 16), sg += Ch(p, 8), sb += Ch(p, 0);
            }
            for (int32_t i = 0; i < mw; ++i) {
                int32_t* s = &rowSums[(size_t(j) * size_t(mw) + size_t(i)) * 3];
                s[0] = sr, s[1] = sg, s[2] = sb;
                // The stored window covers i - 2 to i + 2, so moving on adds i + 3 and drops i -
                // 2.
                const TColor32 in = px(c.Left + i + 3), out = px(c.Left + i - 2);
                sr += Ch(in, 16) - Ch(out, 16);
                sg += Ch(in, 8) - Ch(out, 8);
                sb += Ch(in, 0) - Ch(out, 0);
            }
        }
    }
    // The sums over five rows, moved down one row at a time as the loop below goes.
    std::vector<int32_t> colSums;
    if (needMean) {
        colSums.assign(size_t(mw) * 3, 0);
        for (int32_t d = 0; d < 5; ++d)
            for (size_t q = 0; q < colSums.size(); ++q)
                colSums[q] += rowSums[size_t(d) * size_t(mw) * 3 + q];
    }

    const int32_t opaque = 255 - FSet.Transparence;
    const double k = FSet.EffectAmount / 255.0;
    // Dodge, burn, lighten and darken work each channel alone: one table per dab.
    std::array<uint8_t, 256> lut{};
    // The range test depends on the enum order: a mode inserted between these would be treated as
    // darken by the default branch below.
    if (mode >= pemDodge && mode <= pemDarken)
        for (int32_t v = 0; v < 256; ++v) {
            double nv = v;
            switch (mode) {
            case pemDodge:
                // The change is strongest at mid-tones and zero at 0 and 255: at full amount 128
                // becomes about 192 here and about 64 with burn.
                nv = v + k * v * (255 - v) / 255.0;
                break;
            case pemBurn:
                nv = v - k * v * (255 - v) / 255.0;
                break;
            case pemLighten:
                nv = v + 64 * k;
                break;
            default:
                nv = v - 64 * k;
                break;
            }
            lut[size_t(v)] = ClampChannel(nv);
        }
    for (int32_t y = c.Top; y < c.Bottom; ++y) {
        // The first row's sums are already complete; each later row gains the row two below it and
        // loses the one three above.
        if (needMean && y > c.Top) {
            const size_t j = size_t(y - c.Top);
            const int32_t* add = &rowSums[(j + 4) * size_t(mw) * 3];
            const int32_t* sub = &rowSums[(j - 1) * size_t(mw) * 3];
            for (size_t q = 0; q < colSums.size(); ++q)
                colSums[q] += add[q] - sub[q];
        }
        TColor32* row = FTarget.ScanLine(y);
        // Shifted by the square's left edge so that t can be indexed with the image's x.
        const uint8_t* t = tip.ScanLine(y - sq.Top) - sq.Left;
        uint8_t* cover = FSet.PaintOnlyOnce ? FCover.ScanLine(y) : nullptr;
        for (int32_t x = c.Left; x < c.Right; ++x) {
            if (!t[x]) continue;
            int32_t w = Div255(t[x] * opaque);
            if (cover) {
                const int32_t w0 = cover[x];
                if (w <= w0) continue;
                cover[x] = uint8_t(w);
                // Applies only what is still lacking, so overlapping dabs of a stroke do not add
                // up. With w0 = 102 and w = 153 the extra weight is 85, and both mixes together
                // amount to 153 if the target is the same each time.
                w = w0 >= 255 ? 0 : ((w - w0) * 255 + (255 - w0) / 2) / (255 - w0);
            }
            if (w <= 0) continue;
            const TColor32 p = row[x];
            TColor32 target = p;
            switch (mode) {
            case pemColor: {
                target = BlendPaint(FSet.Blend, p, FSet.Color);
                // Paint then raises alpha towards 255 by its weight; without alpha editing a
                // transparent pixel stays transparent.
                if (FSet.AlphaEditing) target |= 0xFF000000u;
                break;
            }
            case pemHistory:
                // The history bitmap may be smaller than the target; pixels it does not cover are
                // left alone.
                if (x >= FSet.History->Width() || y >= FSet.History->Height()) continue;
                target = FSet.History->Pixel(x, y);
                break;
            case pemClone: {
                const int32_t sx = x + FSet.CloneOffset.X, sy = y + FSet.CloneOffset.Y;
                if (sx < 0 || sy < 0 || sx >= FSet.CloneSource->Width() ||
                    sy >= FSet.CloneSource->Height())
                    continue;
                target = FSet.CloneSource->Pixel(sx, sy);
                break;
            }
            case pemEraseLayer:
                // The colour is kept and only alpha fades: 255 at weight 128 becomes 127.
                target = p & 0x00FFFFFFu;
                break;
            case pemBlur:
            case pemSharpen: {
                const size_t i = size_t(x - c.Left);
                uint32_t out = p & 0xFF000000u;
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const int32_t shift = 16 - 8 * ch;
                    // Adding 12 rounds the division by 25 to nearest. Sharpening pushes v away
                    // from the mean by their difference: 100 with mean 90 becomes 110.
                    // EffectAmount plays no part in these two modes, only the brush weight.
                    const int32_t v = Ch(p, shift), m = (colSums[i * 3 + size_t(ch)] + 12) / 25;
                    const int32_t nv = mode == pemBlur ? m : std::clamp(2 * v - m, 0, 255);
                    out |= uint32_t(nv) << shift;
                }
                target = out;
                break;
            }
            case pemDodge:
            case pemBurn:
            case pemLighten:
            case pemDarken:
                target = (p & 0xFF000000u) | (uint32_t(lut[size_t(Ch(p, 16))]) << 16) |
                         (uint32_t(lut[size_t(Ch(p, 8))]) << 8) | uint32_t(lut[size_t(Ch(p, 0))]);
                break;
            default: {
                const int32_t r = Ch(p, 16), g = Ch(p, 8), b = Ch(p, 0);
                // Saturation moves each channel away from or towards the pixel's grey level. With
                // L = 120 and k = 0.5, a channel of 200 becomes 240 when saturating and 160 when
                // desaturating.
                const int32_t L = Grey(r, g, b);
                auto f = [&](int32_t v) -> int32_t {
                    double nv = v;
                    switch (mode) {
                    case pemSaturate:
                        nv = L + (v - L) * (1 + k);
                        break;
                    case pemDesaturate:
                        nv = L + (v - L) * (1 - k);
                        break;
                    default:
                        break;
                    }
                    return ClampChannel(nv);
                };
                target = (p & 0xFF000000u) | (uint32_t(f(r)) << 16) | (uint32_t(f(g)) << 8) |
                         uint32_t(f(b));
                break;
            }
            }
            row[x] = MixPixel(p, target, w);
        }
    }
}

} // namespace plakora::imageops
