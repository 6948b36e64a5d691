// Colour stops and the gradient: the sorted insertion, the palette walks over colour and alpha
// stops, the fill methods, the spectrum, the nine directions and their table indices, the fill
// rule of the replace modes, the gradient on a shape with its sources, and the XML of every
// palette method.
#include "engine/effects/dtpGradientEffect.h"

#include "engine/effects/dtpColorEffects.h"

#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

std::vector<double> Positions(const TdtpColorStopList& L)
{
    std::vector<double> p;
    for (int32_t i = 0; i < L.Count(); ++i)
        p.push_back(L.GetStop(i)->Position());
    return p;
}

// A gradient whose built palette is the two-colour ramp from Color1 to Color2.
TdtpGradientPalette TwoColorPalette(TColor32 C1, TColor32 C2)
{
    TdtpGradientPalette p{};
    for (int32_t i = 0; i < GradientPaletteSize; ++i)
        p[size_t(i)] = InterpolateColor32(C1, C2, float(i) * (1.0f / 1023.0f));
    return p;
}

} // namespace

TEST(ColorStops, AddStopKeepsPositionsAscendingAndEqualOnesInOrder)
{
    TdtpColorStopList l;
    l.AddStop(1, 0.5);
    l.AddStop(2, 0.2);
    l.AddStop(3, 0.5);
    l.AddStop(4, 1.0);
    l.AddStop(5, -1);
    l.AddStop(6, 0.5);
    EXPECT_EQ(Positions(l), (std::vector<double>{-1, 0.2, 0.5, 0.5, 0.5, 1.0}));
    EXPECT_EQ(l.GetStop(2)->Color(), 1u);
    EXPECT_EQ(l.GetStop(3)->Color(), 3u);
    EXPECT_EQ(l.GetStop(4)->Color(), 6u);
    EXPECT_EQ(l.GetStop(-1), nullptr);
    EXPECT_EQ(l.GetStop(6), nullptr);
    l.Delete(0);
    l.Delete(17);
    EXPECT_EQ(l.Count(), 5);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(ColorStops, InterpolationRoundsHalvesToEven)
{
    // 0.5 between 0 and 1 is 0.5 -> 0; between 0 and 3 is 1.5 -> 2; per channel, alpha too.
    EXPECT_EQ(InterpolateColor32(0x00000000u, 0x01030501u, 0.5f), 0x00020200u);
    EXPECT_EQ(InterpolateColor32(0xFF102030u, 0x00FFFFFFu, 0.0f), 0xFF102030u);
    EXPECT_EQ(InterpolateColor32(0xFF102030u, 0x00FFFFFFu, 1.0f), 0x00FFFFFFu);
}

TEST(ColorStops, PaletteWalkTable)
{
    struct Case
    {
        const char* Name;
        std::vector<std::pair<double, TColor32>> Stops; // in list order
        std::vector<std::pair<int32_t, TColor32>> Entries;
    };
    const TColor32 red = clRed32, blue = clBlue32, green = clGreen32;
    const Case cases[] = {
        {"two stops", {{0, red}, {1, blue}}, {{0, red}, {1023, blue}, {511, 0xFF80007Fu}}},
        // Before the first stop and after the last the end colours hold.
        {"inner stops",
         {{0.25, red}, {0.75, blue}},
         {{0, red}, {255, red}, {768, blue}, {1023, blue}}},
        {"three stops", {{0, red}, {0.5, green}, {1, blue}}, {{0, red}, {1023, blue}}},
        // Out of order (as a file may hold them): the walk moves on only once an entry lies
        // beyond the next stop; up to 0.1 the first pair gives red, then green runs to blue.
        {"unsorted",
         {{0.9, red}, {0.1, green}, {1, blue}},
         {{0, red}, {102, red}, {103, green}, {1023, blue}}},
        // Equal positions: no slope, the later colour from there on.
        {"a hard edge", {{0, red}, {0.5, red}, {0.5, blue}, {1, blue}}, {{511, red}, {513, blue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpColorStopList l;
        auto doc = CreateXmlDocument("x");
        for (auto [p, color] : c.Stops) {
            TXmlNode* s = doc->Root()->NodeNew("Stop");
            s->SetAttributeInteger("Color", int32_t(color));
            s->SetAttributeFloat("Position", p);
        }
        l.LoadFromXml(doc->Root());
        ASSERT_EQ(l.Count(), int32_t(c.Stops.size()));
        TdtpGradientPalette pal{};
        l.FillPalette(pal);
        for (auto [j, want] : c.Entries)
            EXPECT_EQ(pal[size_t(j)], want) << "entry " << j << ": " << Hex(pal[size_t(j)]);
    }
    // Fewer than two stops leave the palette as it is.
    TdtpColorStopList one;
    one.AddStop(red, 0.5);
    TdtpGradientPalette pal;
    pal.fill(0x12345678u);
    one.FillPalette(pal);
    one.FillPaletteAlpha(pal);
    EXPECT_EQ(pal[700], 0x12345678u);
}

TEST(ColorStops, AlphaStopsUseTheirRedAsTransparency)
{
    TdtpColorStopList alpha;
    alpha.AddStop(0xFF000000u, 0); // black: opaque
    alpha.AddStop(0xFFFFFFFFu, 1); // white: clear
    TdtpGradientPalette pal;
    pal.fill(0x80336699u);
    alpha.FillPaletteAlpha(pal);
    EXPECT_EQ(pal[0], 0xFF336699u);
    EXPECT_EQ(pal[1023], 0x00336699u);
    EXPECT_EQ(AlphaComponent(pal[511]), 128u); // 255 * (1 - 511 / 1023) = 127.62...
    // Only red counts.
    TdtpColorStopList reds;
    reds.AddStop(Color32(0, 255, 255, 0), 0);
    reds.AddStop(Color32(255, 0, 0, 255), 1);
    reds.FillPaletteAlpha(pal);
    EXPECT_EQ(pal[0], 0xFF336699u);
    EXPECT_EQ(pal[1023], 0x00336699u);
}

TEST(ColorStops, XmlKeepsFileOrderAndReadsSignedColours)
{
    auto doc = CreateXmlDocument("x");
    doc->LoadFromBytes("<x><Stop Color=\"-16776961\" Position=\".75\"/><Other/>"
                       "<Stop Position=\".25\"/><Stop Color=\"$FF00FF00\"/></x>");
    TdtpColorStopList l;
    l.AddStop(5, 0.5);
    l.LoadFromXml(doc->Root());
    ASSERT_EQ(l.Count(), 3);
    EXPECT_EQ(Positions(l), (std::vector<double>{0.75, 0.25, 0}));
    EXPECT_EQ(l.GetStop(0)->Color(), 0xFF0000FFu);
    EXPECT_EQ(l.GetStop(1)->Color(), 0u);
    EXPECT_EQ(l.GetStop(2)->Color(), 0xFF00FF00u);
    auto out = CreateXmlDocument("y");
    l.SaveToXml(out->Root());
    EXPECT_EQ(out->Root()->WriteToUtf8(),
              "<y><Stop Color=\"-16776961\" Position=\".75\"/><Stop Color=\"0\" "
              "Position=\".25\"/><Stop Color=\"-16711936\" Position=\"0\"/></y>");
    // A nil node keeps the stops.
    l.LoadFromXml(nullptr);
    EXPECT_EQ(l.Count(), 3);
}

TEST(GradientEffect, FillMethodsReorderThePalette)
{
    TdtpGradientEffect e;
    e.SetColor1(0xFF000000u);
    e.SetColor2(0xFFFFFFFFu);
    const TdtpGradientPalette a = TwoColorPalette(0xFF000000u, 0xFFFFFFFFu);
    struct Case
    {
        int32_t Method;
        std::vector<std::pair<int32_t, int32_t>> From; // palette entry, work entry
    };
    const Case cases[] = {
        {0, {{0, 0}, {511, 511}, {1023, 1023}}},
        {1, {{0, 1023}, {1, 1022}, {1023, 0}}},
        {2, {{0, 0}, {1023, 0}, {511, 1022}, {512, 1022}, {256, 512}}},
        {3, {{0, 1023}, {1023, 1023}, {511, 1}, {512, 1}, {256, 511}}},
        {7, {{0, 0}, {1023, 1023}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Method);
        e.SetFillMethod(c.Method);
        EXPECT_FALSE(e.HasPalette());
        e.BuildPalette();
        EXPECT_TRUE(e.HasPalette());
        for (auto [i, from] : c.From)
            EXPECT_EQ(e.Palette()[size_t(i)], a[size_t(from)]) << i;
    }
}

TEST(GradientEffect, PresetsAndTheSpectrum)
{
    TdtpGradientEffect e;
    e.SetPaletteMethod(pmPreset);
    e.SetPreset(8); // Fire: 0 (255, 242, 0), 0.72 (243, 3, 1), 1 (79, 8, 8)
    e.BuildPalette();
    ASSERT_EQ(e.Stops().Count(), 3);
    EXPECT_EQ(e.Stops().GetStop(1)->Position(), 0.72);
    EXPECT_EQ(e.Stops().GetStop(1)->Color(), Color32(243, 3, 1, 255));
    EXPECT_EQ(e.Palette()[0], Color32(255, 242, 0, 255));
    EXPECT_EQ(e.Palette()[1023], Color32(79, 8, 8, 255));
    // Building again replaces the stops instead of adding to them.
    e.BuildPalette();
    EXPECT_EQ(e.Stops().Count(), 3);
    for (int32_t p = 0; p < GradientPresetCount; ++p) {
        SCOPED_TRACE(GradientPresetNames[size_t(p)]);
        e.SetPreset(p);
        e.BuildPalette();
        EXPECT_EQ(e.Stops().Count() == 0, p == GradientPresetRainbow);
        for (TColor32 c : e.Palette())
            ASSERT_EQ(AlphaComponent(c), 255u);
        if (p != GradientPresetRainbow) {
            EXPECT_EQ(e.Stops().GetStop(0)->Position(), 0.0);
            EXPECT_EQ(e.Stops().GetStop(e.Stops().Count() - 1)->Position(), 1.0);
        }
    }
    // The spectrum: a dim violet, blue, cyan, green, yellow, orange, a dim red. Entry i is the
    // light of 380 + 0.390625 i nanometres; 255 * 0.3^0.8 = 97.
    e.SetPreset(GradientPresetRainbow);
    e.BuildPalette();
    const TdtpGradientPalette& p = e.Palette();
    EXPECT_EQ(p[0], Color32(97, 0, 97, 255));
    EXPECT_EQ(p[154], WavelengthToRGB(380 + 0.390625 * 154));
    EXPECT_EQ(BlueComponent(p[154]), 255u); // 440 nm: blue
    EXPECT_LT(RedComponent(p[154]), 10u);
    EXPECT_GT(GreenComponent(p[307]), 250u); // 500 nm: cyan
    EXPECT_GT(BlueComponent(p[307]), 100u);
    EXPECT_EQ(RedComponent(p[307]), 0u);
    EXPECT_GT(GreenComponent(p[410]), RedComponent(p[410])); // 540 nm: green
    EXPECT_EQ(BlueComponent(p[410]), 0u);
    EXPECT_EQ(p[512], Color32(255, 255, 0, 255)); // 580 nm: yellow
    EXPECT_EQ(RedComponent(p[614]), 255u);        // 620 nm: orange
    EXPECT_GT(GreenComponent(p[614]), 60u);
    EXPECT_LT(GreenComponent(p[614]), 200u);
    EXPECT_EQ(GreenComponent(p[1023]), 0u); // a dim red at 779.6 nm
    EXPECT_GT(RedComponent(p[1023]), 80u);
    EXPECT_LT(RedComponent(p[1023]), 110u);
    EXPECT_EQ(WavelengthToRGB(300), Color32(0, 0, 0, 255));
    EXPECT_EQ(WavelengthToRGB(781), Color32(0, 0, 0, 255));
    // A preset that names none gives the two colours.
    e.SetPreset(24);
    e.BuildPalette();
    EXPECT_EQ(e.Palette(), TwoColorPalette(e.Color1(), e.Color2()));
    EXPECT_EQ(e.Stops().Count(), 0);
}

TEST(GradientEffect, ColourAndAlphaStops)
{
    TdtpGradientEffect e;
    e.SetPaletteMethod(pmColorStops);
    e.Stops().AddStop(clRed32, 0);
    e.Stops().AddStop(clBlue32, 1);
    e.BuildPalette();
    EXPECT_EQ(e.Palette()[0], clRed32) << "fewer than two alpha stops keep the colours' alpha";
    EXPECT_EQ(e.Palette()[1023], clBlue32);
    e.StopsAlpha().AddStop(0xFFFFFFFFu, 0);
    e.StopsAlpha().AddStop(0xFF000000u, 1);
    e.BuildPalette();
    EXPECT_EQ(e.Palette()[0], SetAlpha(clRed32, 0));
    EXPECT_EQ(e.Palette()[1023], clBlue32);
    // Without colour stops the work array stays clear.
    e.Stops().Clear();
    e.StopsAlpha().Clear();
    e.BuildPalette();
    EXPECT_EQ(e.Palette()[300], 0u);
    // A custom palette is used as it stands, not reordered.
    e.SetPaletteMethod(pmCustom);
    e.SetFillMethod(1);
    e.CustomPalette()[0] = 0xFF010203u;
    e.BuildPalette();
    EXPECT_EQ(e.Palette()[0], 0xFF010203u);
}

TEST(GradientEffect, DirectionIndexTable)
{
    struct Case
    {
        const char* Name;
        int32_t Direction, W, H;
        int32_t Length;
        std::vector<std::tuple<int32_t, int32_t, int32_t>> Indices; // x, y, index
    };
    const Case cases[] = {
        {"horizontal", 0, 5, 3, 5, {{0, 0, 0}, {4, 2, 4}, {2, 1, 2}}},
        {"vertical", 1, 5, 3, 3, {{0, 0, 0}, {4, 2, 2}, {4, 1, 1}}},
        // N = 10: sx = 0, 2, 5, 7 (parts of 2, 3, 2, 3), sy = 0 .. 9.
        {"diagonal up on 4 x 10", 2, 4, 10, 20, {{0, 0, 0}, {3, 9, 16}, {1, 4, 6}, {2, 0, 5}}},
        {"diagonal down on 4 x 10", 3, 4, 10, 20, {{3, 0, 0}, {0, 9, 16}, {0, 0, 7}}},
        {"from left top", 4, 4, 10, 10, {{0, 0, 0}, {3, 1, 7}, {1, 8, 8}}},
        {"from right top", 5, 4, 10, 10, {{3, 0, 0}, {0, 1, 7}, {2, 3, 3}}},
        {"from left bottom", 6, 4, 10, 10, {{0, 9, 0}, {3, 9, 7}, {0, 0, 9}}},
        {"from right bottom", 7, 4, 10, 10, {{3, 9, 0}, {0, 0, 9}}},
        // N = 100, 51 entries; the centre (50, 25) is 0, the corner (0, 0) is 50.
        {"from centre on 100 x 50", 8, 100, 50, 51, {{50, 25, 0}, {0, 0, 50}, {99, 49, 49}}},
        {"one pixel wide", 0, 1, 7, 1, {{0, 6, 0}}},
        {"one pixel high", 1, 7, 1, 1, {{6, 0, 0}}},
        {"from centre on one pixel", 8, 1, 1, 1, {{0, 0, 0}}},
        {"a direction that names none", 9, 3, 3, 1, {{2, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto plan = TdtpGradientEffect::PlanIndices(c.Direction, c.W, c.H);
        EXPECT_EQ(plan.Length, c.Length);
        for (auto [x, y, i] : c.Indices)
            EXPECT_EQ(plan.Index(x, y), i) << x << ", " << y;
        for (int32_t y = 0; y < c.H; ++y)
            for (int32_t x = 0; x < c.W; ++x) {
                ASSERT_GE(plan.Index(x, y), 0);
                ASSERT_LT(plan.Index(x, y), plan.Length);
            }
    }
}

TEST(GradientEffect, ColourTablesSampleThePaletteEvenly)
{
    TdtpGradientEffect e;
    e.SetPaletteMethod(pmCustom);
    for (int32_t i = 0; i < GradientPaletteSize; ++i)
        e.CustomPalette()[size_t(i)] = TColor32(i);
    e.BuildPalette();
    // 20 entries: k * 1023 / 19, halves to even.
    const auto diag = e.ColorTable(TdtpGradientEffect::PlanIndices(2, 4, 10));
    ASSERT_EQ(diag.size(), 20u);
    EXPECT_EQ(diag[0], 0u);
    EXPECT_EQ(diag[1], 54u);   // 53.84
    EXPECT_EQ(diag[16], 861u); // 861.47
    EXPECT_EQ(diag[19], 1023u);
    const auto centre = e.ColorTable(TdtpGradientEffect::PlanIndices(8, 100, 50));
    ASSERT_EQ(centre.size(), 51u);
    EXPECT_EQ(centre[50], 1023u);
    EXPECT_EQ(centre[25], 512u); // 511.5 -> 512
    // A table of one takes the first entry; a direction that names none takes Color1.
    EXPECT_EQ(e.ColorTable(TdtpGradientEffect::PlanIndices(0, 1, 5)), std::vector<TColor32>{0u});
    EXPECT_EQ(e.ColorTable(TdtpGradientEffect::PlanIndices(-1, 5, 5)),
              std::vector<TColor32>{e.Color1()});
}

TEST(GradientEffect, FillRuleTable)
{
    struct Case
    {
        const char* Name;
        TdtpReplaceType Replace;
        TColor32 Source, Dest, Fill;
        TColor32 Want;
    };
    const TColor32 dest = Color32(10, 20, 30, 200);
    const Case cases[] = {
        {"alpha: the silhouette keeps its opacity", rtReplaceAlpha, Color32(1, 2, 3, 128), dest,
         Color32(200, 100, 50, 255), Color32(200, 100, 50, 128)},
        {"alpha: the fill's own alpha scales", rtReplaceAlpha, Color32(1, 2, 3, 255), dest,
         Color32(200, 100, 50, 100), Color32(200, 100, 50, 100)},
        {"alpha: both scale", rtReplaceAlpha, Color32(1, 2, 3, 128), dest,
         Color32(200, 100, 50, 100), Color32(200, 100, 50, 50)},
        {"alpha: a clear source pixel is left", rtReplaceAlpha, Color32(1, 2, 3, 0), dest,
         Color32(200, 100, 50, 255), dest},
        {"any: the fill's opacity wherever there is any", rtReplaceAny, Color32(1, 2, 3, 1), dest,
         Color32(200, 100, 50, 255), Color32(200, 100, 50, 255)},
        {"any: clear stays", rtReplaceAny, Color32(1, 2, 3, 0), dest, Color32(200, 100, 50, 255),
         dest},
        {"red 255 is strength 255", rtReplaceRed, Color32(255, 0, 0, 255), dest,
         Color32(200, 100, 50, 255), Color32(200, 100, 50, 255)},
        {"red 0 is no strength", rtReplaceRed, Color32(0, 99, 99, 255), dest,
         Color32(200, 100, 50, 255), dest},
        {"green 128 merges half", rtReplaceGreen, Color32(0, 128, 0, 255), dest,
         Color32(200, 100, 50, 255),
         SetAlpha(MergeColor32(Color32(200, 100, 50, 255), dest, 128), 255)},
        {"blue 64 at source alpha 128", rtReplaceBlue, Color32(0, 0, 64, 128), dest,
         Color32(200, 100, 50, 255),
         SetAlpha(MergeColor32(Color32(200, 100, 50, 255), dest, 64), 128)},
        {"a mode from a damaged file changes nothing", TdtpReplaceType(9), Color32(9, 9, 9, 255),
         dest, Color32(200, 100, 50, 255), dest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto w = TdtpReplacementEffect::WeighPixel(c.Replace, c.Source);
        EXPECT_EQ(TdtpReplacementEffect::FillPixel(c.Dest, c.Fill, w), c.Want);
        // The same through a gradient of one colour over a one-pixel rendering whose source
        // is the chain's image.
        TdtpGradientEffect g;
        g.SetReplace(c.Replace);
        g.SetColor1(c.Fill);
        g.SetColor2(c.Fill);
        TBitmap32 b = Filled(1, 1, c.Source);
        TBitmap32 src(b);
        g.Apply(b, TDeviceContext{});
        EXPECT_EQ(b.Pixel(0, 0), TdtpReplacementEffect::FillPixel(src.Pixel(0, 0), c.Fill,
                                                                  TdtpReplacementEffect::WeighPixel(
                                                                      c.Replace, src.Pixel(0, 0))));
    }
}

TEST(GradientEffect, XmlOfEveryPaletteMethod)
{
    TdtpGradientEffect e;
    e.SetReplace(rtReplaceAny);
    e.SetColor1(0x80FF0000u);
    e.SetDirection(8);
    e.SetFillMethod(3);
    const QByteArray two = EffectXml(e);
    EXPECT_TRUE(two.contains("<Replace>4</Replace><Color1>$80FF0000</Color1><Color2>$FF000000"
                             "</Color2><Direction>FromCenter</Direction><FillMethod>Col2-Col1-"
                             "Col2</FillMethod><PaletteMethod>0</PaletteMethod></effect>"))
        << two.constData();
    auto back = EffectFromXml<TdtpGradientEffect>(two);
    EXPECT_EQ(back->Replace(), rtReplaceAny);
    EXPECT_EQ(back->Color1(), 0x80FF0000u);
    EXPECT_EQ(back->Direction(), 8);
    EXPECT_EQ(back->FillMethod(), 3);

    e.SetPaletteMethod(pmPreset);
    e.SetPreset(23);
    const QByteArray preset = EffectXml(e);
    EXPECT_TRUE(preset.contains("<Preset>Sapphire</Preset>")) << preset.constData();
    EXPECT_FALSE(preset.contains("ColorStops"));
    EXPECT_EQ(EffectFromXml<TdtpGradientEffect>(preset)->Preset(), 23);

    e.SetPaletteMethod(pmColorStops);
    e.Stops().AddStop(0xFF112233u, 0.125);
    e.Stops().AddStop(0xFF445566u, 0.875);
    e.StopsAlpha().AddStop(0xFF000000u, 0.5);
    const QByteArray stops = EffectXml(e);
    EXPECT_FALSE(stops.contains("<Preset>"));
    auto s = EffectFromXml<TdtpGradientEffect>(stops);
    ASSERT_EQ(s->Stops().Count(), e.Stops().Count());
    for (int32_t i = 0; i < s->Stops().Count(); ++i) {
        EXPECT_EQ(s->Stops().GetStop(i)->Color(), e.Stops().GetStop(i)->Color());
        EXPECT_EQ(s->Stops().GetStop(i)->Position(), e.Stops().GetStop(i)->Position());
    }
    EXPECT_EQ(s->StopsAlpha().Count(), 1);

    // The custom palette: 1024 "C" children in palette order.
    e.SetPaletteMethod(pmCustom);
    for (int32_t i = 0; i < GradientPaletteSize; ++i)
        e.CustomPalette()[size_t(i)] = 0xFF000000u | TColor32(i * 4099);
    const QByteArray custom = EffectXml(e);
    EXPECT_EQ(custom.count("<C>"), 1024);
    EXPECT_TRUE(custom.contains("<C>$FF001003</C>")) << "entry 1 in upper-case hex";
    auto c = EffectFromXml<TdtpGradientEffect>(custom);
    c->BuildPalette();
    EXPECT_EQ(c->Palette(), e.Palette());
    EXPECT_EQ(EffectXml(*c), custom);
}

TEST(GradientEffect, DamagedAndPartialXml)
{
    // Words that match no name leave the values as they were; other letter case is no match.
    auto e = EffectFromElements<TdtpGradientEffect>(
        "<Direction>vertical</Direction><FillMethod>Col3</FillMethod>"
        "<PaletteMethod>1</PaletteMethod><Preset>Nowhere</Preset>");
    EXPECT_EQ(e->Direction(), 0);
    EXPECT_EQ(e->FillMethod(), 0);
    EXPECT_EQ(e->Preset(), 0);
    EXPECT_EQ(e->PaletteMethod(), pmPreset);
    // Missing colours read as 0; the "Preset" of another method is not read.
    auto f = EffectFromElements<TdtpGradientEffect>("<Preset>Fire</Preset>");
    EXPECT_EQ(f->Color1(), 0u);
    EXPECT_EQ(f->Preset(), 0);
    EXPECT_EQ(f->PaletteMethod(), pmTwoColors);
    // More than 1024 "C" children: the first 1024; fewer: those from entry 0, the rest clear;
    // unreadable ones 0.
    QByteArray many = "<PaletteMethod>3</PaletteMethod><Palette>";
    for (int32_t i = 0; i < 1030; ++i)
        many += "<C>" + QByteArray::number(i + 1) + "</C>";
    many += "</Palette>";
    auto g = EffectFromElements<TdtpGradientEffect>(many.constData());
    g->BuildPalette();
    EXPECT_EQ(g->Palette()[0], 1u);
    EXPECT_EQ(g->Palette()[1023], 1024u);
    auto h = EffectFromElements<TdtpGradientEffect>(
        "<PaletteMethod>3</PaletteMethod><Palette><C>7</C><C>x</C><D>5</D><C>9</C></Palette>");
    h->BuildPalette();
    EXPECT_EQ(h->Palette()[0], 7u);
    EXPECT_EQ(h->Palette()[1], 0u);
    EXPECT_EQ(h->Palette()[2], 9u);
    EXPECT_EQ(h->Palette()[3], 0u);
    // A method no file writes keeps its palette, as the custom method does, and is written as
    // such; a replace mode out of range changes no pixel.
    auto k = EffectFromElements<TdtpGradientEffect>(
        "<Replace>1000</Replace><PaletteMethod>77</PaletteMethod>");
    EXPECT_EQ(k->PaletteMethod(), pmCustom);
    TBitmap32 b = Filled(2, 2, Color32(1, 2, 3, 255)), before(b);
    k->Apply(b, TDeviceContext{});
    EXPECT_TRUE(SameBitmap(b, before));
    // Out-of-range indices are written as words that read back as no change.
    TdtpGradientEffect odd;
    odd.SetDirection(40);
    auto odd2 = EffectFromXml<TdtpGradientEffect>(EffectXml(odd));
    EXPECT_EQ(odd2->Direction(), 0);
}

using GradientOnShape = TEffectFixture;

TEST_F(GradientOnShape, ANewGradientRunsWhiteToBlackOverTheSilhouette)
{
    shape->Color = Color32(200, 30, 30, 255);
    auto* g = Add<TdtpGradientEffect>();
    for (float dpm : {4.0f, 10.0f}) {
        SCOPED_TRACE(dpm);
        const TBitmap32 b = Render(dpm);
        const TPoint left = CachePixel(0.05f, 10), right = CachePixel(39.95f, 10),
                     mid = CachePixel(20, 10);
        EXPECT_TRUE(PixelNear(b, left.X, left.Y, 0xFFFFFFFFu, 4));
        EXPECT_TRUE(PixelNear(b, right.X, right.Y, 0xFF000000u, 4));
        EXPECT_TRUE(PixelNear(b, mid.X, mid.Y, 0xFF808080u, 4));
        // Rows agree: a horizontal gradient.
        const TPoint top = CachePixel(20, 1);
        EXPECT_EQ(b.Pixel(top.X, top.Y), b.Pixel(mid.X, mid.Y));
    }
    // The box's antialiased edge keeps its partial alpha under the fill.
    shape->Painter = [](TdtpTestBoxShape&, TBitmap32& bm) {
        bm.Clear(0);
        bm.SetPixel(1, 1, Color32(9, 9, 9, 77));
    };
    const TBitmap32 b = Render(4);
    EXPECT_EQ(AlphaComponent(b.Pixel(1, 1)), 77u);
    EXPECT_EQ(b.Pixel(2, 2), 0u);
    EXPECT_FLOAT_EQ(shape->EffectiveCurbLeft(), 0);
    (void)g;
}

TEST_F(GradientOnShape, SourcesPickTheImageTheFillFollows)
{
    // A brightness effect that clears nothing, then a gradient on the rendering before it: the
    // gradient follows the shape's own silhouette, as rendered before the brightness effect.
    shape->Color = Color32(200, 30, 30, 255);
    auto* grad = Add<TdtpGradientEffect>();
    grad->SetReplace(rtReplaceRed);
    grad->SetColor1(0xFF0000FFu);
    grad->SetColor2(0xFF0000FFu);
    // Red 200 of the shape: a merge of strength 200.
    TBitmap32 b = Render(4);
    TPoint mid = CachePixel(20, 10);
    EXPECT_EQ(b.Pixel(mid.X, mid.Y),
              SetAlpha(MergeColor32(0xFF0000FFu, Color32(200, 30, 30, 255), 200), 255));
    // Source 0 names the gradient itself: no image, nothing changes.
    grad->SetSource(0);
    EXPECT_TRUE(PixelNear(Render(4), mid.X, mid.Y, Color32(200, 30, 30, 255)));
    // A brightness effect that turns red to 0 first; the gradient reading the rendering before
    // any effect still sees red 200.
    shape->EffectDelete(0);
    auto* dark = Add<TdtpBrightContrEffect>();
    dark->SetBrightness(-255);
    auto* g2 = Add<TdtpGradientEffect>();
    g2->SetReplace(rtReplaceRed);
    g2->SetColor1(0xFF0000FFu);
    g2->SetColor2(0xFF0000FFu);
    b = Render(4);
    EXPECT_EQ(b.Pixel(mid.X, mid.Y), Color32(0, 0, 0, 255)) << "the chain's image has no red";
    g2->SetSource(-1);
    b = Render(4);
    EXPECT_EQ(b.Pixel(mid.X, mid.Y),
              SetAlpha(MergeColor32(0xFF0000FFu, Color32(0, 0, 0, 255), 200), 255));
}

TEST_F(GradientOnShape, PlainPropertiesDropThePalette)
{
    auto* g = Add<TdtpGradientEffect>();
    g->BuildPalette();
    ExpectPlainProperties({
        {"Color1", [&] { g->SetColor1(0xFF123456u); }, [&] { return g->Color1() == 0xFF123456u; },
         ""},
        {"Color2", [&] { g->SetColor2(0x00123456u); }, [&] { return g->Color2() == 0x00123456u; },
         ""},
        {"Direction", [&] { g->SetDirection(3); }, [&] { return g->Direction() == 3; }, ""},
        {"FillMethod", [&] { g->SetFillMethod(2); }, [&] { return g->FillMethod() == 2; }, ""},
        {"PaletteMethod", [&] { g->SetPaletteMethod(pmPreset); },
         [&] { return g->PaletteMethod() == pmPreset; }, ""},
        {"Preset", [&] { g->SetPreset(5); }, [&] { return g->Preset() == 5; }, ""},
    });
    // The channel is the replacement effects' own, and undoable.
    ExpectUndoableProperties({
        {"Replace", [&] { g->SetReplace(rtReplaceBlue); },
         [&] { return g->Replace() == rtReplaceBlue; }, "3"},
    });
    g->BuildPalette();
    g->SetPreset(5);
    EXPECT_TRUE(g->HasPalette()) << "the same value drops nothing";
    g->SetPreset(6);
    EXPECT_FALSE(g->HasPalette());
    // An assignment shows the values it brings at once.
    TdtpGradientEffect other;
    other.SetPaletteMethod(pmTwoColors);
    other.SetColor1(0xFF00FF00u);
    g->BuildPalette();
    g->Assign(&other);
    TBitmap32 b = Filled(3, 1, 0xFF000000u);
    g->Apply(b, TDeviceContext{});
    EXPECT_EQ(b.Pixel(0, 0), 0xFF00FF00u);
}

TEST(GradientEffect, SameResultForAnyWorkerCount)
{
    TBitmap32 input = RandomBitmap(310, 230, 12);
    for (int32_t direction = 0; direction < GradientDirectionCount; ++direction) {
        SCOPED_TRACE(direction);
        TdtpGradientEffect g;
        g.SetDirection(direction);
        g.SetReplace(rtReplaceGreen);
        g.SetPaletteMethod(pmPreset);
        g.SetPreset(direction + 3);
        TBitmap32 one(input), all(input);
        {
            TEffectWorkers scope(1);
            g.Apply(one, TDeviceContext{});
        }
        g.Apply(all, TDeviceContext{});
        EXPECT_TRUE(SameBitmap(one, all));
        // Against the rule pixel by pixel.
        const auto plan = TdtpGradientEffect::PlanIndices(direction, 310, 230);
        const auto table = g.ColorTable(plan);
        for (int32_t y = 0; y < 230; y += 23)
            for (int32_t x = 0; x < 310; x += 31) {
                const TColor32 s = input.Pixel(x, y);
                ASSERT_EQ(all.Pixel(x, y),
                          TdtpReplacementEffect::FillPixel(
                              s, table[size_t(plan.Index(x, y))],
                              TdtpReplacementEffect::WeighPixel(rtReplaceGreen, s)))
                    << x << ", " << y;
            }
    }
}
