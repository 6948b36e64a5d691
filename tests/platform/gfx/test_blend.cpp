// Colours and the blend formulas of the graphics layer, checked against hand-computed pixels
// and against a plain double-precision statement of each formula.
#include "platform/gfx/Blend.h"
#include "platform/gfx/Color32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace plakora;

namespace {

uint32_t Ch(TColor32 c, int shift)
{
    return (c >> shift) & 0xFFu;
}

uint32_t RoundDiv(double num, double den)
{
    return static_cast<uint32_t>(std::floor(num / den + 0.5));
}

// The formulas of Blend.h, written out per channel in double precision.
TColor32 RefBlend(TColor32 f, TColor32 b, uint32_t fa)
{
    // The weight is passed as fa and the alpha inside f is ignored, so one reference serves
    // BlendReg and, with a scaled weight, BlendRegEx. Both early returns agree with the general
    // formula below.
    if (fa == 0) return b;
    if (fa == 255) return SetAlpha(f, 255);
    TColor32 r = 0;
    for (int s : {0, 8, 16})
        r |= RoundDiv(Ch(f, s) * fa + Ch(b, s) * (255.0 - fa), 255.0) << s;
    r |= RoundDiv(255.0 * fa + Ch(b, 24) * (255.0 - fa), 255.0) << 24;
    return r;
}

// Each colour is weighted by wf or wb, whose sum w is 255 times the resulting alpha. Dividing by w
// rather than by 255 keeps the merged colour unpremultiplied.
TColor32 RefMerge(TColor32 f, TColor32 b)
{
    const uint32_t fa = Ch(f, 24), ba = Ch(b, 24);
    // These returns must come first: with both alphas 0, w would be 0 and the colour division
    // undefined. Past them fa is 1 to 254 and ba at least 1, so w is positive.
    if (fa == 0) return b;
    if (fa == 255 || ba == 0) return f;
    const double wf = 255.0 * fa, wb = ba * (255.0 - fa), w = wf + wb;
    TColor32 r = RoundDiv(w, 255.0) << 24;
    for (int s : {0, 8, 16})
        r |= RoundDiv(Ch(f, s) * wf + Ch(b, s) * wb, w) << s;
    return r;
}

} // namespace

TEST(GfxColor, WindowsColoursConvertWithSystemTable)
{
    struct Row
    {
        TColor In;
        TColor32 Out;
    };
    const Row rows[] = {
        {clRed, 0xFFFF0000u},       {clBlue, 0xFF0000FFu},    {0x00336699, 0xFF996633u},
        {clWindow, 0xFFFFFFFFu},    {clBtnFace, 0xFFC0C0C0u}, {clWindowText, 0xFF000000u},
        {clHighlight, 0xFF0A246Au}, {clInfoBk, 0xFFFFFFE1u},  {clBtnShadow, 0xFF808080u},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Color32(r.In), r.Out) << std::hex << r.In;
        // System colours are negative TColor values that Color32 resolves through the table. Their
        // index cannot be recovered from the pixel, so only plain colours are converted back.
        if (r.In >= 0) {
            EXPECT_EQ(WinColor(r.Out), r.In);
        }
    }
    EXPECT_EQ(Color32(clRed, 0x40), 0x40FF0000u);
    EXPECT_EQ(ColorToRGB(static_cast<TColor>(0x800000FFu)), 0); // unknown system index
    EXPECT_EQ(RedComponent(0x12345678u), 0x34);
    EXPECT_EQ(GreenComponent(0x12345678u), 0x56);
    EXPECT_EQ(BlueComponent(0x12345678u), 0x78);
    EXPECT_EQ(AlphaComponent(0x12345678u), 0x12);
    // Memory order is blue, green, red, alpha.
    const TColor32 c = Color32(1, 2, 3, 4);
    // The packed value is 0x04010203, and its bytes read 3, 2, 1, 4 only on a little-endian host.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[3], 4);
}

TEST(Blend, Div255RoundsToNearestOverItsWholeRange)
{
    // Two channels whose weights add up to 255 sum to at most 255 * 255 = 65025, which lies inside
    // this range. As 255 is odd, x / 255 never ends in exactly one half, so no tie can arise.
    for (uint32_t x = 0; x <= 65535; ++x)
        ASSERT_EQ(Div255(x), RoundDiv(x, 255.0)) << x;
}

TEST(Blend, HandComputedPixels)
{
    struct Row
    {
        const char* What;
        TColor32 Got;
        TColor32 Want;
    };
    // Master 128 scales an opaque alpha to 128, so that row ends at the same pixel as the first.
    // In the premultiply row green becomes 128 * 128 / 255 = 64.25, hence 0x40.
    const Row rows[] = {
        // Half-transparent red over opaque blue: 255*128/255 = 128, 255*127/255 = 127.
        {"blend red128 over blue", BlendReg(0x80FF0000u, 0xFF0000FFu), 0xFF80007Fu},
        {"blend transparent", BlendReg(0x00FF0000u, 0x12345678u), 0x12345678u},
        {"blend opaque", BlendReg(0xFF010203u, 0x12345678u), 0xFF010203u},
        // Over a transparent background the colour still mixes with the background's colour.
        {"blend over transparent", BlendReg(0x80FF0000u, 0x00000000u), 0x80800000u},
        {"blendex master 0", BlendRegEx(0xFFFF0000u, 0xFF0000FFu, 0), 0xFF0000FFu},
        {"blendex master 128", BlendRegEx(0xFFFF0000u, 0xFF0000FFu, 128), 0xFF80007Fu},
        {"merge over transparent", MergeReg(0x80FF0000u, 0x00000000u), 0x80FF0000u},
        {"merge over opaque", MergeReg(0x80FF0000u, 0xFF0000FFu), 0xFF80007Fu},
        // wf = 32640, wb = 16256, W = 48896: alpha 191.75 -> 192, red 170.2 -> 170,
        // blue 84.8 -> 85.
        {"merge over half", MergeReg(0x80FF0000u, 0x800000FFu), 0xC0AA0055u},
        {"combine w255", CombineReg(0x11223344u, 0x55667788u, 255), 0x11223344u},
        {"combine w0", CombineReg(0x11223344u, 0x55667788u, 0), 0x55667788u},
        {"combine half", CombineReg(0xFFFFFFFFu, 0x00000000u, 128), 0x80808080u},
        {"premultiply", PremultiplyReg(0x80FF8000u), 0x80804000u},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.Got, r.Want) << r.What << std::hex << " got " << r.Got << " want " << r.Want;
}

TEST(Blend, RegisterFormsMatchTheDocumentedFormulas)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 200000; ++i) {
        const TColor32 f = any(rng), b = any(rng);
        const uint32_t m = any(rng) & 0xFF;
        ASSERT_EQ(BlendReg(f, b), RefBlend(f, b, f >> 24)) << std::hex << f << " " << b;
        // The scaled alpha is rounded to a whole number before it is used as the weight: alpha 128
        // with m 128 gives 64.25, so 64. Keeping the fraction would give other pixels.
        ASSERT_EQ(BlendRegEx(f, b, m), RefBlend(f, b, RoundDiv((f >> 24) * m, 255.0)));
        ASSERT_EQ(MergeReg(f, b), RefMerge(f, b)) << std::hex << f << " " << b;
        // Here alpha is interpolated like the colours, whereas RefBlend counts the source alpha
        // channel as 255.
        TColor32 want = 0;
        for (int s : {0, 8, 16, 24})
            want |= RoundDiv(Ch(f, s) * m + Ch(b, s) * (255.0 - m), 255.0) << s;
        ASSERT_EQ(CombineReg(f, b, m), want);
    }
}

TEST(Blend, MergeThenBlendOnOpaqueEqualsStackedBlends)
{
    // Merging F over B and then putting the result on an opaque ground must look like putting
    // B and then F on that ground, up to rounding.
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> any;
    for (int i = 0; i < 50000; ++i) {
        // On an opaque ground both ways end with alpha 255, so only the three colour channels are
        // compared.
        const TColor32 f = any(rng), b = any(rng), ground = any(rng) | 0xFF000000u;
        const TColor32 a = BlendReg(MergeReg(f, b), ground);
        const TColor32 c = BlendReg(f, BlendReg(b, ground));
        // The two ways round at different points, first the merged alpha and colour, then the
        // blend, so a few levels of difference are allowed.
        for (int s : {0, 8, 16})
            ASSERT_LE(std::abs(static_cast<int>(Ch(a, s)) - static_cast<int>(Ch(c, s))), 3)
                << std::hex << f << " " << b << " " << ground;
    }
}

TEST(Blend, LineFormsApplyTheRegisterFormPerPixel)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<uint32_t> any;
    // 257 is 64 groups of four plus one, so a single pixel is left over at the end.
    std::vector<TColor32> src(257), dst(257);
    for (auto& v : src)
        v = any(rng);
    for (auto& v : dst)
        v = any(rng);
    // Force the fast paths too, also whole groups of four opaque or transparent pixels.
    src[0] = 0;
    src[1] |= 0xFF000000u;
    // Eight neighbours contain a whole group of four wherever the grouping starts.
    for (size_t i = 8; i < 16; ++i)
        src[i] |= 0xFF000000u;
    for (size_t i = 16; i < 24; ++i)
        src[i] &= 0x00FFFFFFu;
    for (uint32_t m : {0u, 77u, 255u}) {
        // Each line form gets its own copy, because dst must stay unchanged as the background for
        // the expected values.
        auto d1 = dst, d2 = dst, d3 = dst, d4 = dst;
        BlendLineEx(src.data(), d1.data(), 257, m);
        MergeLineEx(src.data(), d2.data(), 257, m);
        CombineLine(src.data(), d3.data(), 257, m);
        BlendLine(src.data(), d4.data(), 257);
        for (size_t i = 0; i < src.size(); ++i) {
            ASSERT_EQ(d1[i], BlendRegEx(src[i], dst[i], m));
            ASSERT_EQ(d2[i], MergeRegEx(src[i], dst[i], m));
            ASSERT_EQ(d3[i], CombineReg(src[i], dst[i], m));
            ASSERT_EQ(d4[i], BlendReg(src[i], dst[i]));
        }
    }
}
