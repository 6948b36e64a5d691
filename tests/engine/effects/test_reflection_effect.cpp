// The reflection: the mirrored rows and their alpha sequence on a hand-made rendering, the merge
// of the rendering over its own copy, the room below a real shape, XML and the undo replay.
#include "engine/effects/dtpReflectionEffect.h"

#include "support/EffectFixture.h"

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Two columns, ten rows: rows 0..4 opaque with their row number in blue (column 1, row 2
// almost opaque), rows 5..9 transparent.
TBitmap32 HalfOpaque()
{
    TBitmap32 b(2, 10);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 2; ++x)
            b.SetPixel(x, y, Color32(90, 10, uint8_t(y), 255));
    b.SetPixel(1, 2, Color32(90, 10, 2, 254));
    return b;
}

} // namespace

TEST(ReflectionEffect, OpaqueRowsAreMirroredWithARisingAlpha)
{
    struct Case
    {
        int32_t DeltaX, DeltaZ;
        std::vector<int32_t> Alphas; // of rows 9, 8, 7, 6, 5 in column 0
    };
    const Case cases[] = {
        // Step 2: the alpha rises after every even row.
        {2, 0, {0, 1, 1, 2, 2}},
        // Steps below 2 rise after every row.
        {1, 0, {0, 1, 2, 3, 4}},
        {0, 0, {0, 1, 2, 3, 4}},
        {-3, 0, {0, 1, 2, 3, 4}},
        // From 20 % of 10 rows: rows 0 and 1 are not mirrored, so rows 9 and 8 stay clear.
        {1, 20, {-1, -1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "DeltaX " << c.DeltaX << ", DeltaZ " << c.DeltaZ);
        TdtpReflectionEffect e;
        e.SetDeltaX(c.DeltaX);
        e.SetDeltaZ(c.DeltaZ);
        TBitmap32 b = HalfOpaque();
        e.Apply(b, TDeviceContext{});
        for (int32_t i = 0; i < 5; ++i) {
            const int32_t row = 9 - i;
            if (c.Alphas[size_t(i)] < 0)
                EXPECT_EQ(b.Pixel(0, row), 0u) << row;
            else
                EXPECT_EQ(b.Pixel(0, row),
                          Color32(90, 10, uint8_t(i), uint8_t(c.Alphas[size_t(i)])))
                    << row;
        }
        // The shape's rows stay as they were; the almost opaque pixel is never mirrored.
        for (int32_t y = 0; y < 5; ++y)
            EXPECT_EQ(b.Pixel(0, y), Color32(90, 10, uint8_t(y), 255));
        EXPECT_EQ(AlphaComponent(b.Pixel(1, 7)), 0u);
    }
}

TEST(ReflectionEffect, FromOneHundredPercentOnlyTheMergeRuns)
{
    TdtpReflectionEffect e;
    e.SetDeltaZ(100);
    TBitmap32 b(4, 1);
    b.SetPixel(0, 0, Color32(10, 20, 30, 255));
    b.SetPixel(1, 0, Color32(10, 20, 30, 128));
    b.SetPixel(2, 0, Color32(10, 20, 30, 0));
    b.SetPixel(3, 0, Color32(200, 100, 0, 51));
    const TBitmap32 before(b);
    e.Apply(b, TDeviceContext{});
    EXPECT_EQ(b.Pixel(0, 0), before.Pixel(0, 0));
    EXPECT_EQ(b.Pixel(2, 0), before.Pixel(2, 0));
    // A semi-transparent pixel merged over itself: a + a - a * a / 255.
    EXPECT_EQ(AlphaComponent(b.Pixel(1, 0)), 192);
    EXPECT_EQ(AlphaComponent(b.Pixel(3, 0)), 92);
    EXPECT_EQ(b.Pixel(1, 0), MergeColor32(before.Pixel(1, 0), before.Pixel(1, 0), 255));
}

using ReflectionOnShape = TEffectFixture;

TEST_F(ReflectionOnShape, TheMirrorLiesDeltaYBelowTheShape)
{
    auto* e = Add<TdtpReflectionEffect>();
    // Room of DeltaY + height below the shape, nothing elsewhere.
    EXPECT_FLOAT_EQ(shape->EffectiveCurbBottom(), 22);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbTop(), 0);
    for (float dpm : {10.0f, 4.0f}) {
        SCOPED_TRACE(dpm);
        const TBitmap32 b = Render(dpm);
        {
            TEffectWorkers one(1);
            EXPECT_TRUE(SameBitmap(Render(dpm), b)) << "one worker gives the same";
        }
        ASSERT_EQ(b.Height(), int32_t(42 * dpm));
        const int32_t shapeBottom = int32_t(20 * dpm), gap = int32_t(2 * dpm);
        const int32_t x = b.Width() / 2;
        // The gap below the shape is empty; the mirror starts right after it with the
        // shape's colour and its highest alpha, and fades out towards the bottom.
        EXPECT_TRUE(AlphaIs(b, x, shapeBottom + gap - 1, 0));
        const TColor32 top = b.Pixel(x, shapeBottom + gap);
        EXPECT_EQ(top & 0x00FFFFFFu, shape->Color & 0x00FFFFFFu);
        EXPECT_GT(AlphaComponent(top), 0);
        EXPECT_GT(AlphaComponent(top), AlphaComponent(b.Pixel(x, b.Height() - 20)));
        EXPECT_TRUE(AlphaIs(b, x, b.Height() - 1, 0));
    }
    // A gap below minus the shape's height gives no room rather than a negative one.
    e->SetDeltaY(-50);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbBottom(), 0);
}

TEST_F(ReflectionOnShape, UndoReplayXmlAndDefaults)
{
    auto* e = Add<TdtpReflectionEffect>();
    e->SetPropertyByName("DeltaY", "3.5");
    EXPECT_EQ(e->DeltaY(), 3.5f);
    ASSERT_EQ(doc.UndoCount(), 1);
    EXPECT_EQ(LastUndo()->Prop(), "0.DeltaY");
    EXPECT_EQ(LastUndo()->Value(), "2");
    e->SetDeltaX(5);
    e->SetDeltaZ(40);
    EXPECT_EQ(LastUndo()->Prop(), "0.DeltaZ");
    EXPECT_EQ(LastUndo()->Value(), "2");
    e->SetDeltaZ(40);
    EXPECT_EQ(doc.UndoCount(), 3);
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(e->DeltaX(), 2);
    EXPECT_EQ(e->DeltaZ(), 2);
    doc.Undo();
    EXPECT_EQ(e->DeltaY(), 2.0f);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbBottom(), 22);
    EXPECT_THROW(e->SetPropertyByName("DeltaX", "two"), std::exception);
    EXPECT_EQ(e->DeltaX(), 2);

    e->SetDeltaY(1.25f);
    const QByteArray xml = EffectXml(*e);
    EXPECT_LT(xml.indexOf("<DeltaX>"), xml.indexOf("<DeltaZ>"));
    EXPECT_LT(xml.indexOf("<DeltaZ>"), xml.indexOf("<DeltaY>"));
    auto back = EffectFromXml<TdtpReflectionEffect>(xml);
    EXPECT_EQ(back->DeltaX(), 2);
    EXPECT_EQ(back->DeltaZ(), 2);
    EXPECT_EQ(back->DeltaY(), 1.25f);
    // Absent elements give 0, not the values of a new reflection.
    auto bare = EffectFromElements<TdtpReflectionEffect>("");
    EXPECT_EQ(bare->DeltaX(), 0);
    EXPECT_EQ(bare->DeltaZ(), 0);
    EXPECT_EQ(bare->DeltaY(), 0.0f);
    EXPECT_EQ(EffectFromElements<TdtpReflectionEffect>("<DeltaY>1E20</DeltaY>")->DeltaY(),
              TdtpReflectionEffect::MaxGapMm);
}
