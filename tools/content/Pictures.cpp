/*
 * Computes textures and card backgrounds from pixel positions, fixed seeds and arithmetic. Fill
 * sizes the bitmap and calls a pixel function for each position; most of these functions shape a
 * number from noise, sines or distances and hand it to Mix as the share of a second colour.
 * Textures are returned as recipes that paint when called, while the backgrounds paint at once in
 * the size given. Nothing is carried from one pixel to the next, so a pixel function must depend
 * on its position alone.
 */
#include "Pictures.h"

#include "platform/gfx/Color32.h"

#include <algorithm>
#include <cmath>

namespace plakora::content {

namespace {

constexpr int32_t kTexture = 256;

uint32_t Hash(int32_t X, int32_t Y, uint32_t Seed)
{
    // Unsigned arithmetic is needed here because the products overflow and must wrap in a defined
    // way. Changing a constant changes every picture that uses noise.
    uint32_t h = uint32_t(X) * 374761393u + uint32_t(Y) * 668265263u + Seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Unit(int32_t X, int32_t Y, uint32_t Seed)
{
    // Keeps 24 bits of the hash and divides by their largest value, so both 0 and 1 can come out.
    return (Hash(X, Y, Seed) & 0xFFFFFF) / double(0xFFFFFF);
}

// Smooth value noise of a period (so that textures tile), 0..1.
double Noise(double X, double Y, int32_t Period, uint32_t Seed)
{
    const int32_t x0 = int32_t(std::floor(X)), y0 = int32_t(std::floor(Y));
    const double fx = X - x0, fy = Y - y0;
    const auto at = [&](int32_t x, int32_t y) {
        // The remainder of a negative number is negative, hence the second step. With a Period of
        // 8, x = -1 gives 7 and x = 8 gives 0, which joins the last cell to the first.
        const int32_t px = ((x % Period) + Period) % Period;
        const int32_t py = ((y % Period) + Period) % Period;
        return Unit(px, py, Seed);
    };
    // This curve is flat at 0 and 1, so neighbouring cells meet without a visible crease; 0.25
    // becomes 0.15625.
    const auto s = [](double t) { return t * t * (3 - 2 * t); };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    const double u = s(fx), v = s(fy);
    return (a * (1 - u) + b * u) * (1 - v) + (c * (1 - u) + d * u) * v;
}

// Noise summed over octaves that all tile over the texture's size.
double Fractal(double X, double Y, int32_t Cells, int32_t Octaves, uint32_t Seed)
{
    double sum = 0, amp = 1, total = 0;
    for (int32_t o = 0; o < Octaves; ++o) {
        // Each octave doubles the cells and halves the weight. Eight cells over four octaves are
        // 32, 16, 8 and 4 pixels wide with weights adding up to 1.875, and dividing by that total
        // keeps the result in 0..1. X = 256 falls on the cell count, which Noise wraps to 0, so
        // the edges match.
        const int32_t cells = Cells << o;
        sum += amp * Noise(X * cells / kTexture, Y * cells / kTexture, cells, Seed + uint32_t(o));
        total += amp;
        amp *= 0.5;
    }
    return sum / total;
}

uint8_t Byte(double V)
{
    return uint8_t(std::clamp(std::lround(V), 0l, 255l));
}

TColor32 Mix(TColor32 A, TColor32 B, double T)
{
    // Callers rely on this clamp: recycled paper can ask for 1.05 and brushed metal for less than
    // 0.
    T = std::clamp(T, 0.0, 1.0);
    const auto ch = [&](int shift) {
        return Byte(((A >> shift) & 0xFF) * (1 - T) + ((B >> shift) & 0xFF) * T);
    };
    return Color32(ch(16), ch(8), ch(0));
}

template <class F> void Fill(TBitmap32& B, int32_t W, int32_t H, F Pixel)
{
    B.SetSize(W, H);
    for (int32_t y = 0; y < H; ++y) {
        TColor32* row = B.ScanLine(y);
        for (int32_t x = 0; x < W; ++x)
            row[x] = Pixel(x, y);
    }
}

} // namespace

std::vector<TPictureRecipe> TextureRecipes()
{
    // Being a constant expression, n can be used in the painters below without a capture, so a
    // recipe holds no reference to this function's locals.
    constexpr int32_t n = kTexture;
    return {
        {QStringLiteral("Paper"), QStringLiteral("Recycled paper"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 const double f = Fractal(x, y, 8, 4, 11) * 0.6 + Unit(x, y, 12) * 0.4;
                 // About one pixel in 200 gets a dark fleck.
                 const double fleck = Unit(x, y, 13) > 0.995 ? 0.35 : 0.0;
                 return Mix(Color32(236, 230, 214), Color32(196, 186, 164), f * 0.7 + fleck);
             });
         }},
        {QStringLiteral("Paper"), QStringLiteral("Linen"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 // The sine repeats every four pixels (0.5, 1, 0.5, 0), which fits 64 times into
                 // the width, so the weave tiles.
                 const double warp = 0.5 + 0.5 * std::sin(x * 3.14159265 / 2);
                 const double weft = 0.5 + 0.5 * std::sin(y * 3.14159265 / 2);
                 const double f =
                     0.5 * warp * weft + 0.3 * Fractal(x, y, 16, 2, 21) + 0.2 * Unit(x, y, 22);
                 return Mix(Color32(240, 236, 226), Color32(200, 192, 176), f);
             });
         }},
        {QStringLiteral("Paper"), QStringLiteral("Parchment"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 const double f = Fractal(x, y, 4, 5, 31);
                 return Mix(Color32(244, 226, 180), Color32(190, 150, 90), std::pow(f, 1.6));
             });
         }},
        {QStringLiteral("Nature"), QStringLiteral("Wood"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 // Shifts the rings by up to six turns. The undistorted sine makes 16 whole turns
                 // over the height, so top and bottom still join; another ring count must be whole
                 // too.
                 const double distort = Fractal(x, y, 4, 3, 41) * 6;
                 const double rings =
                     0.5 + 0.5 * std::sin((y * 16.0 / n + distort) * 3.14159265 * 2 / 1.0);
                 const double grain = Unit(x / 3, y, 42) * 0.25;
                 return Mix(Color32(186, 128, 72), Color32(120, 72, 36), rings * 0.75 + grain);
             });
         }},
        {QStringLiteral("Nature"), QStringLiteral("Marble"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 const double t = Fractal(x, y, 4, 5, 51) * 10;
                 // The absolute sine touches zero along slanted lines bent by t. Raising 1 - v to
                 // the sixth power keeps the veins thin: v = 0 gives full vein colour, v = 0.5
                 // less than 2 %.
                 const double v = std::abs(std::sin((x + y) * 3.14159265 * 4 / n + t));
                 return Mix(Color32(250, 250, 248), Color32(120, 124, 132), std::pow(1 - v, 6));
             });
         }},
        {QStringLiteral("Nature"), QStringLiteral("Sand"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 const double f = Unit(x, y, 61) * 0.6 + Fractal(x, y, 8, 3, 62) * 0.4;
                 return Mix(Color32(236, 214, 170), Color32(184, 150, 100), f);
             });
         }},
        {QStringLiteral("Patterns"), QStringLiteral("Dots"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 // The centre lies between pixels 15 and 16 of a 32-pixel cell, so the dot is
                 // symmetric. It is solid up to a radius of 6 and fades out by 7.
                 const double cx = (x % 32) - 15.5, cy = (y % 32) - 15.5;
                 const double d = std::sqrt(cx * cx + cy * cy);
                 return Mix(Color32(40, 96, 170), Color32(232, 240, 250),
                            std::clamp(d - 6, 0.0, 1.0));
             });
         }},
        {QStringLiteral("Patterns"), QStringLiteral("Stripes"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 // Four bands of 16 make a 64-pixel period, which divides 256, so the diagonals
                 // continue across the edges.
                 const int32_t band = ((x + y) / 16) % 4;
                 const TColor32 colours[4] = {Color32(32, 54, 92), Color32(240, 238, 230),
                                              Color32(200, 60, 50), Color32(240, 238, 230)};
                 return colours[band];
             });
         }},
        {QStringLiteral("Patterns"), QStringLiteral("Checks"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 const bool a = (x / 32) % 2 == 0, b = (y / 32) % 2 == 0;
                 const double line = ((x % 32) < 2 || (y % 32) < 2) ? 0.25 : 0.0;
                 return Mix(a == b ? Color32(60, 120, 80) : Color32(220, 232, 210),
                            Color32(250, 250, 240), line);
             });
         }},
        {QStringLiteral("Patterns"), QStringLiteral("Brushed metal"),
         [](TBitmap32& B) {
             Fill(B, n, n, [](int32_t x, int32_t y) {
                 double streak = 0;
                 for (int32_t k = -6; k <= 6; ++k)
                     streak += Unit(((x + k) % n + n) % n, y, 71);
                 // An average of 13 neighbours lies mostly near 0.5, so the factor and offset
                 // below widen the contrast around it: 0.5 stays 0.5, while 0.1875 becomes 0 and
                 // 0.8125 becomes 1. The samples wrap around the row so that the streaks tile.
                 streak /= 13;
                 return Mix(Color32(150, 156, 162), Color32(220, 224, 228), streak * 1.6 - 0.3);
             });
         }},
    };
}

void PaintSunrise(TBitmap32& B, int32_t W, int32_t H)
{
    Fill(B, W, H, [W, H](int32_t x, int32_t y) {
        const double t = double(y) / H;
        TColor32 sky = Mix(Color32(250, 140, 70), Color32(255, 226, 150), t);
        const double dx = x - W * 0.72, dy = y - H * 0.78;
        // Both distances are in pixels and divided by H, so the sun stays round in any format. It
        // is solid to 0.18 of the height and its glow ends near 0.35.
        const double d = std::sqrt(dx * dx + dy * dy) / H;
        sky = Mix(Color32(255, 250, 220), sky, std::clamp((d - 0.18) * 6, 0.0, 1.0));
        // Hills in front of the sun.
        const double hill = H * (0.72 + 0.05 * std::sin(x * 6.2831853 / W * 1.5 + 0.8));
        // The hill line stays between 0.67 and 0.77 of the height, above the sun's centre at 0.78,
        // so the sun is always partly hidden. This test must come after the sun is mixed in.
        if (y > hill)
            sky = Mix(Color32(190, 110, 70), Color32(120, 60, 40), (y - hill) / (H - hill + 1));
        return sky;
    });
}

void PaintWaves(TBitmap32& B, int32_t W, int32_t H)
{
    Fill(B, W, H, [W, H](int32_t x, int32_t y) {
        TColor32 c = Mix(Color32(232, 244, 252), Color32(190, 222, 244), double(y) / H);
        // Each layer covers 55 % of what is already there, so the water deepens where layers
        // overlap. They start around 0.55, 0.67, 0.79 and 0.91 of the height, and k also shifts
        // the phase so that the crests do not line up.
        for (int32_t k = 0; k < 4; ++k) {
            const double base = H * (0.55 + 0.12 * k);
            const double wave = base + H * 0.05 * std::sin(x * 6.2831853 / W * (1.2 + 0.3 * k) + k);
            if (y > wave)
                c = Mix(c, Mix(Color32(40, 130, 190), Color32(10, 60, 120), k / 3.0), 0.55);
        }
        return c;
    });
}

void PaintNightSky(TBitmap32& B, int32_t W, int32_t H)
{
    Fill(B, W, H, [W, H](int32_t x, int32_t y) {
        TColor32 c = Mix(Color32(8, 14, 40), Color32(36, 50, 96), double(y) / H);
        const double star = Unit(x, y, 81);
        // Roughly one pixel in 400 is a star, and the excess over the threshold becomes its
        // brightness: 0.99875 gives half.
        if (star > 0.9975) c = Mix(c, Color32(255, 255, 240), (star - 0.9975) * 400);
        const double dx = x - W * 0.18, dy = y - H * 0.3;
        const double d = std::sqrt(dx * dx + dy * dy) / H;
        // The moon's edge fades from 0.1 to 0.12, reaching the sky colour exactly where the test
        // stops, so no rim shows.
        if (d < 0.12) c = Mix(Color32(250, 246, 220), c, std::clamp((d - 0.1) * 50, 0.0, 1.0));
        return c;
    });
}

} // namespace plakora::content
