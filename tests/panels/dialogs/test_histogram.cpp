// The histogram dialog: the four tables of a bitmap (an all-white shape, a two-colour mix
// with the 61 : 174 : 21 grey and its integer division), the series switched by their boxes,
// Auto-Levels only for effect shapes, and Auto-Levels on then off leaving the effects as
// they were.
#include "panels/dialogs/fmHistogram.h"

#include "support/EffectFixture.h"

#include "engine/effects/dtpColorEffects.h"

#include <QCheckBox>

#include <numeric>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

TBitmap32 Filled(int W, int H, TColor32 C)
{
    TBitmap32 b;
    b.SetSize(W, H, C);
    return b;
}

class HistogramOnShape : public TEffectFixture
{
};

} // namespace

TEST(Histogram, AllWhiteBitmapCountsAtTheTop)
{
    const TBitmap32 white = Filled(90, 50, Color32(255, 255, 255, 255));
    const THistogramTables t = ComputeHistograms(&white);
    for (const THistogram* h : {&t.RedH, &t.GreenH, &t.BlueH, &t.GrayH}) {
        EXPECT_EQ((*h)[255], 4500u);
        EXPECT_EQ(std::accumulate(h->begin(), h->end(), 0u), 4500u);
    }
}

TEST(Histogram, TwoColourMix)
{
    // Three pixels of (r 10, g 20, b 30) and one of (r 20, g 10, b 10).
    TBitmap32 b = Filled(4, 1, Color32(10, 20, 30, 255));
    b.SetPixel(3, 0, Color32(20, 10, 10, 0)); // transparent pixels count too
    const THistogramTables t = ComputeHistograms(&b);
    EXPECT_EQ(t.RedH[10], 3u);
    EXPECT_EQ(t.RedH[20], 1u);
    EXPECT_EQ(t.GreenH[20], 3u);
    EXPECT_EQ(t.GreenH[10], 1u);
    EXPECT_EQ(t.BlueH[30], 3u);
    EXPECT_EQ(t.BlueH[10], 1u);
    const struct
    {
        int Bin;
        uint32_t Gray;
    } cases[] = {
        // bin 10: red 3 x 61, green 1 x 174, blue 1 x 21 = 378 -> 1
        {10, (3 * 61 + 174 + 21) / 256},
        // bin 20: green 3 x 174, red 1 x 61 = 583 -> 2
        {20, (3 * 174 + 61) / 256},
        // bin 30: blue 3 x 21 = 63 -> 0 (integer division)
        {30, 0},
        {0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bin);
        EXPECT_EQ(t.GrayH[size_t(c.Bin)], c.Gray);
    }
    EXPECT_EQ(ComputeHistograms(nullptr).GrayH[0], 0u);
}

TEST(Histogram, GreyMatchesTheEnginesLevels)
{
    TBitmap32 b;
    b.SetSize(17, 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 15), uint8_t(y * 19), uint8_t(x * y), 255));
    THistogram256 engine;
    LumaHistogram(&b, engine);
    EXPECT_EQ(ComputeHistograms(&b).GrayH, engine);
}

TEST_F(HistogramOnShape, WhiteShapeAndSeriesSwitches)
{
    shape->Color = Color32(255, 255, 255, 255);
    TfmHistogram form;
    form.SetDataFromShape(shape);
    // 40 x 20 mm at one pixel per millimetre.
    EXPECT_EQ(form.Tables().GrayH[255], 800u);
    EXPECT_EQ(form.Tables().RedH[255], 800u);
    EXPECT_TRUE(form.chbAutoLevels->isEnabled());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(form.Chart1->PointCount(THistogramChart::TSeries(s)), 256);
    form.chbRed->setChecked(false);
    EXPECT_FALSE(form.Chart1->Active(THistogramChart::srRed));
    EXPECT_TRUE(form.Chart1->Active(THistogramChart::srGreen));
    EXPECT_TRUE(form.Chart1->Active(THistogramChart::srBlue));
    EXPECT_TRUE(form.Chart1->Active(THistogramChart::srGray));
    // The red bars are gone from the drawing, the others stay.
    form.Chart1->resize(377, 169);
    const QImage shown = form.Chart1->grab().toImage();
    int red = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c == QColor(Qt::red);
            black += c == QColor(Qt::black);
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(black, 0);
    form.SetDataFromShape(nullptr);
    EXPECT_FALSE(form.chbAutoLevels->isEnabled());
    EXPECT_EQ(form.Chart1->PointCount(THistogramChart::srGray), 0);
}

TEST_F(HistogramOnShape, AutoLevelsOnThenOffLeavesTheEffects)
{
    shape->Painter = [](TdtpTestBoxShape&, TBitmap32& b) {
        // A dull gradient from grey 80 to grey 160.
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const double f = x / std::max(1.0, double(b.Width() - 1));
                const auto v = uint8_t(std::clamp(80 + 80 * f, 80.0, 160.0));
                b.SetPixel(x, y, Color32(v, v, v, 255));
            }
    };
    Add<TdtpSepiaEffect>();
    const int before = shape->EffectCount();
    TdtpEffect* first = shape->Effects(0);
    TfmHistogram form;
    form.SetDataFromShape(shape);
    const THistogram grayBefore = form.Tables().GrayH;
    form.chbAutoLevels->click();
    EXPECT_TRUE(form.AutoLevels());
    ASSERT_EQ(shape->EffectCount(), before + 1);
    ASSERT_NE(form.Effect(), nullptr);
    EXPECT_EQ(shape->Effects(before), form.Effect());
    float brightness = 0, contrast = 1;
    ComputeAutoLevels(grayBefore, brightness, contrast);
    EXPECT_FLOAT_EQ(form.Effect()->Brightness(), brightness);
    EXPECT_FLOAT_EQ(form.Effect()->Contrast(), contrast);
    // The chart shows the result with the effect.
    EXPECT_NE(form.Tables().GrayH, grayBefore);
    form.SetAutoLevels(true); // unchanged: nothing more
    EXPECT_EQ(shape->EffectCount(), before + 1);
    form.chbAutoLevels->click();
    EXPECT_FALSE(form.AutoLevels());
    EXPECT_EQ(form.Effect(), nullptr);
    ASSERT_EQ(shape->EffectCount(), before);
    EXPECT_EQ(shape->Effects(0), first);
    EXPECT_EQ(form.Tables().GrayH, grayBefore);
}
