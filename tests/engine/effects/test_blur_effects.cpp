// The blur family: blur keeping a shape's outline and spreading a text's, motion blur against
// hand-computed rows, noise from a fixed seed, sharpen and white balance keeping alpha, the
// shape's work box, and the XML, undo and text replay of the properties.
#include "engine/effects/dtpBlurEffects.h"

#include "engine/model/dtpError.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Both densities hold the same value, so their ratio is 1. With this context the motion blur row
// further down, blurred with length 1, takes in exactly one neighbour on each side.
TDeviceContext Ctx()
{
    TDeviceContext c;
    c.ActualDpm = c.CacheDpm = 4;
    return c;
}

// One row of opaque pixels whose red runs through Reds; green and blue 0.
TBitmap32 RedRow(std::initializer_list<uint8_t> Reds)
{
    // The list's size is the width, so {0, 30, 60, 90, 120} gives a bitmap of 5 by 1 pixels, the
    // first value at x 0.
    TBitmap32 b(int32_t(Reds.size()), 1);
    int32_t x = 0;
    for (uint8_t r : Reds)
        b.SetPixel(x++, 0, Color32(r, 0, 0, 255));
    return b;
}

// A picture with opaque, half-transparent and transparent pixels of many colours.
TBitmap32 Speckled(int32_t W, int32_t H)
{
    TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            // Alpha depends on k modulo 5. At (0, 0) k is 0 and the pixel is transparent, at (1,
            // 0) k is 7 and it is opaque, at (3, 0) k is 21 and it gets alpha 128. Along a row the
            // remainder steps through 0, 2, 4, 1, 3, so in each five neighbours one is
            // transparent, one half-transparent and three opaque.
            const int32_t k = x * 7 + y * 13;
            const uint8_t a = (k % 5 == 0) ? 0 : (k % 5 == 1 ? 128 : 255);
            // The casts to uint8_t wrap on purpose of variety: once k passes 200, 200 - k is
            // negative and starts again from 255. The result depends on x and y alone, so two
            // calls of the same size give equal bitmaps.
            b.SetPixel(x, y, Color32(uint8_t(k * 3), uint8_t(k * 5 + 40), uint8_t(200 - k), a));
        }
    return b;
}

// A box shape that says it is a text, so blur-type effects work on its whole rendering.
class TdtpTextLikeShape : public TdtpTestBoxShape
{
public:
    // This answer is all that differs from the plain box. Painter, bounds and transform come from
    // the base, so a difference in the blurred result is due to the text path.
    bool IsTextShape() const override { return true; }
};

} // namespace

// --- blur ----------------------------------------------------------------------------------

class BlurOnShape : public TEffectFixture
{
protected:
    // The shape paints a black rectangle from (5, 5) to (35, 15) mm on transparent: at
    // 2 px/mm its edges fall on whole pixels, so every pixel is opaque or transparent.
    void SetUp() override
    {
        TEffectFixture::SetUp();
        shape->Painter = [](TdtpTestBoxShape& s, TBitmap32& b) {
            // The rectangle is 30 by 10 mm, which at 2 px/mm is 60 by 20 pixels. The loops stop
            // before the far corner, so the right and bottom edge pixels are not painted.
            const TFloatPoint a = s.ShapeToFloat({5, 5}), c = s.ShapeToFloat({35, 15});
            for (int32_t y = int32_t(a.Y); y < int32_t(c.Y); ++y)
                for (int32_t x = int32_t(a.X); x < int32_t(c.X); ++x)
                    b.SetPixel(x, y, Color32(0, 0, 0, 255));
        };
    }
};

// The blurred box is blended back over the picture it came from. That keeps alpha exact only for 0
// and 255, because nothing over nothing is 0 and opaque over opaque is 255. A painter with
// half-transparent pixels would make this test fail; the test with blur 0 below shows that case.
TEST_F(BlurOnShape, KeepsTheOutlineBitForBitWhileEdgeColoursLighten)
{
    // The reference has to be rendered before Add, because the effect then stays on the shape and
    // takes part in later renderings.
    const TBitmap32 plain = Render(2);
    Add<TdtpBlurEffect>()->SetBlur(5);
    const TBitmap32 blurred = Render(2);
    // The sizes are asserted first, since the loops read both bitmaps with the bounds of plain.
    ASSERT_EQ(blurred.Width(), plain.Width());
    ASSERT_EQ(blurred.Height(), plain.Height());
    for (int32_t y = 0; y < plain.Height(); ++y)
        for (int32_t x = 0; x < plain.Width(); ++x)
            ASSERT_EQ(AlphaComponent(blurred.Pixel(x, y)), AlphaComponent(plain.Pixel(x, y)))
                << "at (" << x << ", " << y << ")";
    // Just inside the rectangle's edge white has flowed in; deep inside it is still black.
    const TPoint edge = CachePixel(5.25f, 10), inner = CachePixel(20, 10);
    // At 2 px/mm, 5.25 mm is the middle of the first painted column, which spans 5.0 to 5.5 mm.
    // The inner point is 15 mm from the left and right edges and 5 mm, or 10 pixels, from the top
    // and bottom, which is out of the blur's reach. The painter writes red 0, so red above 40 can
    // only have come in through the blur.
    EXPECT_GT(RedComponent(blurred.Pixel(edge.X, edge.Y)), 40);
    EXPECT_EQ(blurred.Pixel(inner.X, inner.Y), Color32(0, 0, 0, 255));
    EXPECT_EQ(AlphaComponent(blurred.Pixel(edge.X, edge.Y)), 255);
}

TEST_F(BlurOnShape, BoxPathEqualsTheGreyCopyChain)
{
    // Speckled pixels of every opacity over the shape: the effect's result equals the chain
    // that carries the box's alpha through an opaque grey copy, made of the bitmap routines.
    shape->Painter = [](TdtpTestBoxShape& s, TBitmap32& b) {
        // The speckle is as large as the target bitmap, so the same x and y are valid in both.
        const TBitmap32 speckle = Speckled(b.Width(), b.Height());
        const TFloatPoint a = s.ShapeToFloat({0, 0}), c = s.ShapeToFloat({40, 20});
        for (int32_t y = int32_t(a.Y); y < int32_t(c.Y); ++y)
            for (int32_t x = int32_t(a.X); x < int32_t(c.X); ++x)
                b.SetPixel(x, y, speckle.Pixel(x, y));
    };
    const TBitmap32 plain = Render(3);
    Add<TdtpBlurEffect>()->SetBlur(4);
    const TBitmap32 blurred = Render(3);
    // The chain starts from the unblurred rendering and is merged into this copy, so pixels
    // outside the box stay as they were, as the effect must leave them too.
    TBitmap32 want(plain);
    const TRect box = EffectShapeBox(*shape, want);
    ASSERT_FALSE(box.IsEmpty());
    TBitmap32 work(box.Width(), box.Height());
    // The negative offsets move the box's top left corner to (0, 0) of work. With a box starting
    // at (6, 4), pixel (6, 4) of want lands on (0, 0).
    BlendBitmapAt(want, work, -box.Left, -box.Top, 255);
    // The order of these steps matters. The alpha must be put away in grey before MakeOpaque
    // overwrites it in work, the blur then sees opaque pixels only, and LumaToAlpha puts the
    // unblurred alpha back last. Blurring before MakeOpaque would let the transparency spread.
    TBitmap32 grey(work);
    AlphaToGrayscale(grey);
    AlphaToRGB(grey, work);
    MakeOpaque(&work);
    StackBlur(work, 4);
    LumaToAlpha(work, grey);
    // This blends and does not copy, so half-transparent pixels of the box end up denser than in
    // plain. The effect has to do the same to match bit for bit.
    BlendBitmapAt(work, want, box.Left, box.Top, 255);
    EXPECT_TRUE(SameBitmap(blurred, want));
}

// The same painter on a shape that calls itself a text takes the other path, where alpha is
// blurred along with the colour and the outline softens on both sides.
TEST_F(BlurOnShape, OnATextShapeTheAlphaSpreads)
{
    auto text = std::make_unique<TdtpTextLikeShape>();
    // The painter uses shape coordinates up to (35, 15) mm, so the 40 by 20 mm box holds the whole
    // rectangle.
    text->SetDocBounds(10, 40, 40, 20);
    text->Painter = shape->Painter;
    // The plain pointer is taken before the move, because text is empty afterwards and the
    // document owns the shape.
    auto* raw = text.get();
    doc.ShapeAdd(std::move(text));
    // Add and Render are called without naming a shape, so the fixture's shape is switched before
    // either is used. The painter was copied from the old one above.
    shape = raw;
    const TBitmap32 plain = Render(2);
    Add<TdtpBlurEffect>()->SetBlur(5);
    const TBitmap32 blurred = Render(2);
    // Just outside the rectangle the glyph-like edge is now soft, inside the edge less opaque.
    const TPoint out = CachePixel(4.75f, 10), in = CachePixel(5.25f, 10);
    // The two points are the middles of neighbouring pixel columns, 4.5 to 5.0 mm and 5.0 to 5.5
    // mm, with the rectangle's edge between them. The check on plain shows that the alpha outside
    // comes from the blur and not from the painter.
    EXPECT_EQ(AlphaComponent(plain.Pixel(out.X, out.Y)), 0);
    EXPECT_GT(AlphaComponent(blurred.Pixel(out.X, out.Y)), 0);
    EXPECT_LT(AlphaComponent(blurred.Pixel(in.X, in.Y)), 255);
}

// A blur of 0 moves no colour, but the box path still runs and blends the box back over itself.
// What changes is therefore the work of that merge alone.
TEST(BlurEffect, ZeroOnABoxMergesHalfTransparentPixelsOverThemselves)
{
    InitializeEngine();
    TdtpTestBoxShape s;
    s.SetDocBounds(0, 0, 10, 10);
    s.UpdateTransform(TdtpMatrix{}); // shape mm are the bitmap's pixels
    TdtpBlurEffect e;
    e.SetBlur(0);
    e.SetParent(&s);
    TBitmap32 b(12, 12);
    b.SetPixel(2, 2, Color32(10, 20, 30, 255));
    b.SetPixel(3, 3, Color32(10, 20, 30, 128));
    b.SetPixel(11, 11, Color32(10, 20, 30, 128)); // outside the box
    // This pins down what the pixel checks rely on: (2, 2) and (3, 3) lie in the box, while (11,
    // 11) lies outside it but still in the bitmap.
    EXPECT_EQ(EffectShapeBox(s, b), MakeRect(0, 0, 10, 10));
    e.Apply(b, Ctx());
    EXPECT_EQ(b.Pixel(2, 2), Color32(10, 20, 30, 255));
    // By the usual rule for blending over, 128 on 128 gives 128 + 128 * 127 / 255, about 192. The
    // check asks only for more than 128, so it does not depend on rounding.
    EXPECT_GT(AlphaComponent(b.Pixel(3, 3)), 128);
    EXPECT_EQ(b.Pixel(11, 11), Color32(10, 20, 30, 128));
}

// --- the work box --------------------------------------------------------------------------

TEST(EffectShapeBox, NormalisedAndClippedToTheBitmap)
{
    InitializeEngine();
    struct Case
    {
        const char* Name;
        TdtpMatrix M;
        float W, H;
        int32_t BitmapW, BitmapH;
        // The four numbers are left, top, right and bottom, with right and bottom exclusive: a
        // shape of 10 by 6 at the origin gives {0, 0, 10, 6}.
        TRect Want;
    };
    // This matrix maps x to 15 - x, so the shape's sides at 0 and 10 land on 15 and 5. The box
    // must come back with the smaller value as Left, that is 5 to 15, or its width would be
    // negative.
    TdtpMatrix mirrored;
    mirrored.A = -1;
    mirrored.E = 15;
    const Case cases[] = {
        {"inside", {}, 10, 6, 20, 20, {0, 0, 10, 6}},
        {"larger than the bitmap", {}, 40, 30, 8, 5, {0, 0, 8, 5}},
        {"mirrored", mirrored, 10, 6, 20, 20, {5, 0, 15, 6}},
        {"zero width", {}, 0, 6, 20, 20, {0, 0, 0, 6}},
        {"empty bitmap", {}, 10, 6, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpTestBoxShape s;
        s.SetDocBounds(0, 0, c.W, c.H);
        s.UpdateTransform(c.M);
        TBitmap32 b(c.BitmapW, c.BitmapH);
        // Clipping cuts the 40 by 30 shape down to the 8 by 5 bitmap. A zero width is kept as an
        // empty box, so code that makes a work bitmap from the box has to cope with no pixels.
        EXPECT_EQ(EffectShapeBox(s, b), c.Want);
        // Blur and motion blur on such a box do not crash.
        TdtpBlurEffect blur;
        // Both effects run with the settings of a new object, one after the other on the same
        // bitmap. Reaching the width check is the point; the pixels are not looked at.
        TdtpMotionBlurEffect motion;
        blur.SetParent(&s);
        motion.SetParent(&s);
        blur.Apply(b, Ctx());
        motion.Apply(b, Ctx());
        EXPECT_EQ(b.Width(), c.BitmapW);
    }
}

// --- motion blur ---------------------------------------------------------------------------

TEST(MotionBlurEffect, IdentityOutOfRangeAndAHandComputedRow)
{
    // The row is shared by the cases and never changed, as each works on its own copy.
    const TBitmap32 row = RedRow({0, 30, 60, 90, 120});
    struct Case
    {
        const char* Name;
        // A length of 0 or below and an angle beyond 90 degrees either way are expected to leave
        // the row alone. The rows for 91 and -91 use length 5, so it is the angle that stops them.
        int32_t Blur, Azimuth;
        std::vector<uint8_t> Reds;
    };
    // Length 1 along the row, in place: each pixel is (left + self + right) / 3 with the left
    // neighbour already blurred and the edge pixel repeated:
    // (0+0+30)/3 = 10, (10+30+60)/3 = 33, (33+60+90)/3 = 61, (61+90+120)/3 = 90,
    // (90+120+120)/3 = 110.
    const Case cases[] = {
        {"length 0", 0, 0, {0, 30, 60, 90, 120}},
        {"angle 91", 5, 91, {0, 30, 60, 90, 120}},
        {"angle -91", 5, -91, {0, 30, 60, 90, 120}},
        {"negative length", -3, 0, {0, 30, 60, 90, 120}},
        {"length 1 along the row", 1, 0, {10, 33, 61, 90, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // No parent is set, so the effect works on the bare bitmap without a shape box.
        TdtpMotionBlurEffect e;
        e.SetBlur(c.Blur);
        e.SetAzimuth(c.Azimuth);
        TBitmap32 b(row);
        e.Apply(b, Ctx());
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_TRUE(PixelNear(b, x, 0, Color32(c.Reds[size_t(x)], 0, 0, 255)));
    }
}

TEST(MotionBlurEffect, LengthBoundedFromSettersAndFiles)
{
    TdtpMotionBlurEffect e;
    // 1 << 30 is 1073741824, which still fits an int32_t, so the setter gets a proper positive
    // number and has to bound it itself.
    e.SetBlur(1 << 30);
    EXPECT_EQ(e.Blur(), TdtpMotionBlurEffect::MaxBlur);
    // 2000000000 is below the int32_t limit of 2147483647, so it parses as a valid number. Reading
    // has to apply the same bound as the setter, otherwise a document could carry a length that
    // keeps the rendering busy.
    auto read = EffectFromElements<TdtpMotionBlurEffect>("<Blur>2000000000</Blur>");
    EXPECT_EQ(read->Blur(), TdtpMotionBlurEffect::MaxBlur);
    // The longest blur on a small bitmap finishes quickly.
    TBitmap32 b = Speckled(64, 64);
    FinishesWithin(20, "the longest motion blur", [&] { read->Apply(b, Ctx()); });
}

// --- noise ---------------------------------------------------------------------------------

class NoiseOnShape : public TEffectFixture
{
};

// The seed follows from the shape's session reference and the effect's place in the shape. Two
// noises on one shape differ, yet a repaint gives the same grain instead of flickering.
TEST_F(NoiseOnShape, SeededByShapeAndIndexSoEveryRenderingAgrees)
{
    shape->SetSessionRef(77);
    auto* first = Add<TdtpNoiseEffect>();
    auto* second = Add<TdtpNoiseEffect>();
    // The second effect is there only for its seed. Disabled, it adds no noise of its own to the
    // renderings compared below.
    second->SetEnabled(false);
    const TBitmap32 a = Render(3);
    const TBitmap32 b = Render(3);
    EXPECT_TRUE(SameBitmap(a, b)) << "the same noise on every rendering";
    EXPECT_NE(first->NoiseSeed(), second->NoiseSeed());
    // The seed is kept before the session reference changes, since NoiseSeed afterwards answers
    // for the new reference.
    const uint64_t seed = first->NoiseSeed();
    shape->SetSessionRef(78);
    EXPECT_NE(first->NoiseSeed(), seed);
    EXPECT_FALSE(SameBitmap(Render(3), a)) << "another shape draws other noise";
}

// One effect object is applied to two equal copies. They come out the same only if each Apply
// starts again from the seed, so no random state may be carried from one call to the next.
TEST(NoiseEffect, FixedSeedKeepsAlphaAndTransparentPixels)
{
    const TBitmap32 src = Speckled(40, 30);
    for (int32_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        TdtpNoiseEffect e;
        e.SetTypeNoise(type);
        e.SetAmount(60);
        TBitmap32 b(src), again(src);
        e.Apply(b, Ctx());
        e.Apply(again, Ctx());
        EXPECT_TRUE(SameBitmap(b, again));
        int32_t changed = 0, unequalOffsets = 0;
        for (int32_t y = 0; y < src.Height(); ++y)
            for (int32_t x = 0; x < src.Width(); ++x) {
                const TColor32 o = src.Pixel(x, y), n = b.Pixel(x, y);
                ASSERT_EQ(AlphaComponent(n), AlphaComponent(o));
                if (AlphaComponent(o) == 0) {
                    // A transparent pixel must keep its colour channels too, not just its alpha,
                    // so the whole value is compared.
                    ASSERT_EQ(n, o);
                    continue;
                }
                if (n != o) ++changed;
                // The differences are signed: a channel going from 100 to 80 gives -20. An
                // unsigned 8-bit result would wrap to 236 and break the range check.
                const int32_t dr = RedComponent(n) - RedComponent(o);
                const int32_t dg = GreenComponent(n) - GreenComponent(o);
                const int32_t db = BlueComponent(n) - BlueComponent(o);
                // Offsets lie in -30 .. 29; clipped channels aside, mono offsets are equal.
                for (int32_t d : {dr, dg, db}) {
                    // An amount of 60 gives 60 possible offsets around 0, half of them below.
                    // Clipping at 0 or 255 only shortens an offset, so the range holds for clipped
                    // channels as well.
                    EXPECT_GE(d, -30);
                    EXPECT_LE(d, 29);
                }
                // From 30 to 225 no offset can clip: 30 - 30 is 0 and 225 + 29 is 254. Only for
                // such pixels does a difference between dr, dg and db prove that the channels drew
                // separate offsets.
                const bool inside = RedComponent(o) >= 30 && RedComponent(o) <= 225 &&
                                    GreenComponent(o) >= 30 && GreenComponent(o) <= 225 &&
                                    BlueComponent(o) >= 30 && BlueComponent(o) <= 225;
                if (inside && (dr != dg || dg != db)) ++unequalOffsets;
            }
        // Of the 1200 pixels 240 are transparent, 8 in each row of 40, which leaves 960 that may
        // change. The limit of 100 is far below that, so some zero offsets do no harm.
        EXPECT_GT(changed, 100);
        // Type 1 draws an offset per channel; types 0 and 2 use one offset for the three channels
        // of a pixel.
        if (type == 1)
            EXPECT_GT(unequalOffsets, 50);
        else
            EXPECT_EQ(unequalOffsets, 0) << "monochrome";
    }
}

// The bound holds in the setter and when reading from XML, and an amount of 0 then leaves the
// bitmap exactly as it was.
TEST(NoiseEffect, NegativeAmountIsClampedAtZero)
{
    TdtpNoiseEffect e;
    e.SetAmount(-50);
    EXPECT_EQ(e.Amount(), 0);
    auto read = EffectFromElements<TdtpNoiseEffect>("<TypeNoise>1</TypeNoise><Amount>-9</Amount>");
    EXPECT_EQ(read->Amount(), 0);
    const TBitmap32 src = Speckled(10, 10);
    TBitmap32 b(src);
    read->Apply(b, Ctx());
    EXPECT_TRUE(SameBitmap(b, src));
}

// --- sharpen, white balance, bevel ---------------------------------------------------------

TEST(SharpenEffect, KeepsAlphaAndFlatAreasAndSteepensEdges)
{
    // The dark half has a different alpha in each row, 0, 40, 80, 120, 160 and 200, while the
    // light half is opaque. An effect that sharpened alpha along with colour would be caught at
    // the step between the halves.
    TBitmap32 b(12, 6);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x)
            b.SetPixel(x, y,
                       x < 6 ? Color32(80, 80, 80, uint8_t(40 * y)) : Color32(160, 160, 160, 255));
    const TBitmap32 src(b);
    TdtpSharpenEffect e;
    e.Apply(b, Ctx());
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x)
            ASSERT_EQ(AlphaComponent(b.Pixel(x, y)), AlphaComponent(src.Pixel(x, y)));
    // Columns 5 and 6 are the two sides of the step from 80 to 160. Sharpening overshoots there,
    // pushing each side away from the other, and in row 3 this shows at alpha 120.
    EXPECT_LT(RedComponent(b.Pixel(5, 3)), 80) << "dark side of the edge darker";
    EXPECT_GT(RedComponent(b.Pixel(6, 3)), 160) << "light side lighter";
    // A strength of 0 must be an exact identity, not merely close to it.
    TdtpSharpenEffect none;
    none.SetSharpen(0);
    TBitmap32 c(src);
    none.Apply(c, Ctx());
    EXPECT_TRUE(SameBitmap(c, src));
}

TEST(WhiteBalanceEffect, ToAColourAndAutomatic)
{
    TBitmap32 src(4, 1);
    src.SetPixel(0, 0, Color32(200, 100, 50, 255));
    src.SetPixel(1, 0, Color32(100, 50, 25, 128));
    src.SetPixel(2, 0, Color32(20, 10, 5, 255));
    src.SetPixel(3, 0, Color32(250, 250, 250, 0)); // transparent: no part of the white
    struct Case
    {
        const char* Name;
        // Blur is the mode here, not a radius: 1 balances to Color, while 0 and 2 look for the
        // white in the picture and ignore Color.
        int32_t Blur;
        TColor Color;
        TColor32 First, Second;
    };
    // TColor is $00BBGGRR: $3264C8 is red 200, green 100, blue 50.
    const Case cases[] = {
        {"to a colour", 1, 0x3264C8, Color32(255, 255, 255, 255), Color32(128, 128, 128, 128)},
        // The brightest visible pixel is the white.
        {"automatic", 0, 0xFFFFFF, Color32(255, 255, 255, 255), Color32(128, 128, 128, 128)},
        {"mode 2 is automatic", 2, 0x000000, Color32(255, 255, 255, 255),
         Color32(128, 128, 128, 128)},
        // A white with a zero channel cannot be balanced.
        {"zero channel", 1, 0x00FFFF, Color32(200, 100, 50, 255), Color32(100, 50, 25, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpWhiteBalanceEffect e;
        e.SetBlur(c.Blur);
        e.SetColor(c.Color);
        TBitmap32 b(src);
        e.Apply(b, Ctx());
        // Each channel is scaled by 255 over that channel of the white. For the white (200, 100,
        // 50) the first pixel becomes 255 throughout, and the second, (100, 50, 25), becomes 127.5
        // in each channel, hence the comparison with a tolerance. Were the transparent 250 taken
        // as the white, the factor would be only 1.02 and both would fail.
        EXPECT_TRUE(PixelNear(b, 0, 0, c.First));
        EXPECT_TRUE(PixelNear(b, 1, 0, c.Second));
        EXPECT_EQ(AlphaComponent(b.Pixel(3, 0)), 0);
    }
}

// A blur of 0 switches the whole effect off, whatever depth and angles say.
TEST(BevelEffect, BlurZeroChangesNothingWhateverTheRest)
{
    const TBitmap32 src = Speckled(30, 20);
    TdtpBevelEffect e;
    e.SetAzimuth(200);
    e.SetElevation(3);
    e.SetDepth(9);
    e.SetBlur(0);
    TBitmap32 b(src);
    e.Apply(b, Ctx());
    EXPECT_TRUE(SameBitmap(b, src));
    // The bitmap still equals src at this point, so the second Apply starts from the same pixels.
    // It proves that the other settings do have an effect once the blur is above 0.
    e.SetBlur(3);
    e.Apply(b, Ctx());
    EXPECT_FALSE(SameBitmap(b, src));
}

// The setters drop a value that is not finite and keep the one before, here the 30 and 0 of a new
// effect. NaN is unequal even to itself, so once stored it would spoil every later comparison and
// sum.
TEST(BevelEffect, NaNAnglesAreRefused)
{
    TdtpBevelEffect e;
    e.SetAzimuth(std::nanf(""));
    EXPECT_EQ(e.Azimuth(), 30.0f);
    e.SetElevation(INFINITY);
    EXPECT_EQ(e.Elevation(), 0.0f);
    auto read = EffectFromElements<TdtpBevelEffect>(
        "<Azimuth>nan</Azimuth><Elevation>inf</Elevation><Blur>2</Blur>");
    // From a file only finiteness is asked for, not a certain value. The Apply below then runs the
    // effect with whatever angles were put in place.
    EXPECT_TRUE(std::isfinite(read->Azimuth()));
    EXPECT_TRUE(std::isfinite(read->Elevation()));
    TBitmap32 b = Speckled(16, 16);
    read->Apply(b, Ctx());
}

// --- properties, XML, replay ---------------------------------------------------------------

TEST(BlurFamilyXml, RoundTripsAndAbsentElementsReadAsZero)
{
    // The values set in this test differ from those of a new effect, so an element lost in writing
    // or reading would show. 123.5 and 2.25 are exact in binary, which allows comparing floats for
    // equality.
    TdtpBevelEffect bevel;
    bevel.SetChannel(5);
    bevel.SetEmbossP(2);
    bevel.SetAzimuth(123.5f);
    bevel.SetElevation(2.25f);
    bevel.SetDepth(7);
    bevel.SetPreview(false);
    bevel.SetBlur(9);
    auto b = EffectFromXml<TdtpBevelEffect>(EffectXml(bevel));
    EXPECT_EQ(b->Channel(), 5);
    EXPECT_EQ(b->EmbossP(), 2);
    EXPECT_EQ(b->Azimuth(), 123.5f);
    EXPECT_EQ(b->Elevation(), 2.25f);
    EXPECT_EQ(b->Depth(), 7);
    EXPECT_FALSE(b->Preview());
    EXPECT_EQ(b->Blur(), 9);
    // Written in the file's order.
    const QByteArray xml = EffectXml(bevel);
    // indexOf gives -1 for an element that is not there, so the two checks mean an order only
    // because the round trip above has shown the elements exist.
    EXPECT_LT(xml.indexOf("<Azimuth>"), xml.indexOf("<Blur>"));
    EXPECT_LT(xml.indexOf("<Blur>"), xml.indexOf("<Elevation>"));

    TdtpSharpenEffect sharpen;
    sharpen.SetSharpen(11);
    EXPECT_EQ(EffectFromXml<TdtpSharpenEffect>(EffectXml(sharpen))->Sharpen(), 11);
    TdtpBlurEffect blur;
    blur.SetBlur(17);
    EXPECT_EQ(EffectFromXml<TdtpBlurEffect>(EffectXml(blur))->Blur(), 17);
    TdtpWhiteBalanceEffect wb;
    wb.SetColor(0x123456);
    wb.SetBlur(1);
    // A colour is written as a dollar sign and eight hex digits, with leading zeros: 0x123456
    // becomes $00123456.
    EXPECT_TRUE(EffectXml(wb).contains("$00123456"));
    auto w = EffectFromXml<TdtpWhiteBalanceEffect>(EffectXml(wb));
    EXPECT_EQ(w->Color(), 0x123456);
    EXPECT_EQ(w->Blur(), 1);
    TdtpNoiseEffect noise;
    noise.SetTypeNoise(1);
    noise.SetAmount(33);
    auto n = EffectFromXml<TdtpNoiseEffect>(EffectXml(noise));
    EXPECT_EQ(n->TypeNoise(), 1);
    EXPECT_EQ(n->Amount(), 33);
    TdtpMotionBlurEffect motion;
    motion.SetBlur(12);
    motion.SetAzimuth(-45);
    motion.SetAzimuthK(10);
    auto m = EffectFromXml<TdtpMotionBlurEffect>(EffectXml(motion));
    EXPECT_EQ(m->Blur(), 12);
    EXPECT_EQ(m->Azimuth(), -45);
    EXPECT_EQ(m->AzimuthK(), 10);

    // Absent elements are 0 (or false), not the defaults of a new effect.
    EXPECT_EQ(EffectFromElements<TdtpSharpenEffect>("")->Sharpen(), 0);
    EXPECT_EQ(EffectFromElements<TdtpBlurEffect>("")->Blur(), 0);
    // A new bevel has azimuth 30, depth 2 and the preview on, so these zeros can only come from
    // reading.
    auto eb = EffectFromElements<TdtpBevelEffect>("");
    EXPECT_EQ(eb->Azimuth(), 0.0f);
    EXPECT_EQ(eb->Depth(), 0);
    EXPECT_FALSE(eb->Preview());
    EXPECT_EQ(EffectFromElements<TdtpWhiteBalanceEffect>("")->Color(), 0);
    EXPECT_EQ(EffectFromElements<TdtpNoiseEffect>("")->Amount(), 0);
    EXPECT_EQ(EffectFromElements<TdtpMotionBlurEffect>("")->AzimuthK(), 0);
    // A float-written TypeNoise reads as its whole part.
    EXPECT_EQ(EffectFromElements<TdtpNoiseEffect>("<TypeNoise>1.0</TypeNoise>")->TypeNoise(), 1);
    // The fraction is cut off, not rounded: 2.7 gives type 2 and not 3.
    EXPECT_EQ(EffectFromElements<TdtpNoiseEffect>("<TypeNoise>2.7</TypeNoise>")->TypeNoise(), 2);
    // Huge radii from a file are bounded.
    EXPECT_EQ(EffectFromElements<TdtpBlurEffect>("<Blur>99999999</Blur>")->Blur(),
              TdtpBlurEffect::MaxBlur);
    EXPECT_EQ(EffectFromElements<TdtpBevelEffect>("<Blur>99999999</Blur>")->Blur(),
              TdtpBevelEffect::MaxBlur);
}

TEST(BevelEffect, PreviewReplayParsesBooleansAndBadTextLeavesTheValue)
{
    struct Case
    {
        const char* Text;
        bool Want;
    };
    const Case cases[] = {{"False", false}, {"0", false}, {"true", true},
                          {"TRUE", true},   {"1", true},  {"false", false}};
    TdtpBevelEffect e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // The opposite value is set first, so the text has to change the property; a call that did
        // nothing would fail in each case.
        e.SetPreview(!c.Want);
        e.SetPropertyByName("Preview", c.Text);
        EXPECT_EQ(e.Preview(), c.Want);
    }
    e.SetPreview(true);
    // The text must be parsed in full before anything is assigned, so a failed replay throws and
    // leaves the property as it was.
    EXPECT_THROW(e.SetPropertyByName("Preview", "maybe"), EDtpError);
    EXPECT_TRUE(e.Preview());
    EXPECT_THROW(e.SetPropertyByName("Depth", "deep"), EDtpError);
    // 2 is the depth of a new bevel, still in place after the refused text.
    EXPECT_EQ(e.Depth(), 2);
    e.SetPropertyByName("Azimuth", "45.5");
    EXPECT_EQ(e.Azimuth(), 45.5f);
}

using BlurFamilyProperties = TEffectFixture;

TEST_F(BlurFamilyProperties, SettersRecordTheOldValue)
{
    auto* bevel = Add<TdtpBevelEffect>();
    // Each entry holds the property name, a change, a test for the new value and the old value as
    // text. The old text is what a new effect has, so an entry must change to something else, and
    // altering a default means altering its text here.
    ExpectUndoableProperties({
        {"Channel", [&] { bevel->SetChannel(4); }, [&] { return bevel->Channel() == 4; }, "3"},
        {"EmbossP", [&] { bevel->SetEmbossP(1); }, [&] { return bevel->EmbossP() == 1; }, "0"},
        {"Azimuth", [&] { bevel->SetAzimuth(60); }, [&] { return bevel->Azimuth() == 60; }, "30"},
        {"Elevation", [&] { bevel->SetElevation(1.5f); },
         [&] { return bevel->Elevation() == 1.5f; }, "0"},
        {"Depth", [&] { bevel->SetDepth(5); }, [&] { return bevel->Depth() == 5; }, "2"},
        {"Preview", [&] { bevel->SetPreview(false); }, [&] { return !bevel->Preview(); }, "True"},
        {"Blur", [&] { bevel->SetBlur(6); }, [&] { return bevel->Blur() == 6; }, "3"},
    });
    // Deleting the effect puts the next one at index 0 again. The old pointer must not be used
    // after this line.
    shape->EffectDelete(0);
    auto* noise = Add<TdtpNoiseEffect>();
    ExpectUndoableProperties({
        {"Amount", [&] { noise->SetAmount(20); }, [&] { return noise->Amount() == 20; }, "100"},
        {"TypeNoise", [&] { noise->SetTypeNoise(1); }, [&] { return noise->TypeNoise() == 1; },
         "0"},
    });
    shape->EffectDelete(0);
    auto* wb = Add<TdtpWhiteBalanceEffect>();
    // The recorded colour is decimal, 16777215 being 0xFFFFFF, unlike the hex form in the XML.
    ExpectUndoableProperties({
        {"Color", [&] { wb->SetColor(0x102030); }, [&] { return wb->Color() == 0x102030; },
         "16777215"},
        {"Blur", [&] { wb->SetBlur(1); }, [&] { return wb->Blur() == 1; }, "0"},
    });
    shape->EffectDelete(0);
    auto* motion = Add<TdtpMotionBlurEffect>();
    ExpectUndoableProperties({
        {"Blur", [&] { motion->SetBlur(8); }, [&] { return motion->Blur() == 8; }, "5"},
        {"Azimuth", [&] { motion->SetAzimuth(30); }, [&] { return motion->Azimuth() == 30; }, "0"},
        {"AzimuthK", [&] { motion->SetAzimuthK(45); }, [&] { return motion->AzimuthK() == 45; },
         "90"},
    });
    shape->EffectDelete(0);
    auto* sharpen = Add<TdtpSharpenEffect>();
    ExpectUndoableProperties({
        {"Sharpen", [&] { sharpen->SetSharpen(7); }, [&] { return sharpen->Sharpen() == 7; }, "3"},
    });
    shape->EffectDelete(0);
    auto* blur = Add<TdtpBlurEffect>();
    ExpectUndoableProperties({
        {"Blur", [&] { blur->SetBlur(9); }, [&] { return blur->Blur() == 9; }, "3"},
    });
}
