// The image operation list: lines and fields, the calls each line makes on a recording sink
// (scaled positions, field kinds, stops at bad fields and refused calls), and the ImageEn
// effect that replays a list on a shape's rendering with its XML and undo.
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpImageOpList.h"

#include "support/EffectFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace plakora;
using namespace plakora::testutil;

namespace {

QString Rgb(TRGB c)
{
    return QStringLiteral("%1,%2,%3").arg(c.R).arg(c.G).arg(c.B);
}

// Records every call as text; refuses the operations named in Refuse.
class TRecordingSink final : public TImageOpSink
{
public:
    // The width is the only thing the list runner can ask of a sink; it decides how positions are
    // scaled.
    explicit TRecordingSink(int32_t width = 400) : FWidth(width) {}
    QStringList Calls;
    // Holds method names as passed to Note, such as "Contrast", not the words used in a list.
    QStringList Refuse;

    int32_t Width() const override { return FWidth; }
    bool Contrast(double a) override { return Note("Contrast", QString::number(a)); }
    bool IntensityRGBall(int32_t r, int32_t g, int32_t b) override
    {
        return Note("IntensityRGBall", QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b));
    }
    bool HSVvar(int32_t h, int32_t s, int32_t v) override
    {
        return Note("HSVvar", QStringLiteral("%1,%2,%3").arg(h).arg(s).arg(v));
    }
    bool HSLvar(int32_t h, int32_t s, int32_t l) override
    {
        return Note("HSLvar", QStringLiteral("%1,%2,%3").arg(h).arg(s).arg(l));
    }
    // Written as the nine kernel values, a slash and the divisor, so a shifted field shows up at
    // once.
    bool ApplyFilter(const std::array<int32_t, 9>& k, int32_t d) override
    {
        QStringList v;
        for (int32_t x : k)
            v << QString::number(x);
        return Note("ApplyFilter", v.join(',') + "/" + QString::number(d));
    }
    bool Threshold(TRGB lo, TRGB hi, TRGB below, TRGB above) override
    {
        return Note("Threshold", Rgb(lo) + "|" + Rgb(hi) + "|" + Rgb(below) + "|" + Rgb(above));
    }
    bool HistEqualize(TRGB lo, TRGB hi) override
    {
        return Note("HistEqualize", Rgb(lo) + "|" + Rgb(hi));
    }
    bool HistAutoEqualize() override { return Note("HistAutoEqualize", ""); }
    bool BumpMapping(int32_t lx, int32_t ly, int32_t px, int32_t py, int32_t pcf, TRGB c) override
    {
        return Note("BumpMapping",
                    QStringLiteral("%1,%2,%3,%4,%5|").arg(lx).arg(ly).arg(px).arg(py).arg(pcf) +
                        Rgb(c));
    }
    bool Lens(int32_t x, int32_t y, int32_t w, int32_t h, double r) override
    {
        return Note("Lens", QStringLiteral("%1,%2,%3,%4,%5").arg(x).arg(y).arg(w).arg(h).arg(r));
    }
    bool Wave(int32_t a, int32_t l, int32_t p, bool refl) override
    {
        return Note("Wave", QStringLiteral("%1,%2,%3,%4").arg(a).arg(l).arg(p).arg(refl));
    }
    // The channels arrive packed as bits: the fields "True;0;1" give 1 + 4 = 5.
    bool GammaCorrect(double g, uint8_t ch) override
    {
        return Note("GammaCorrect", QStringLiteral("%1,%2").arg(g).arg(ch));
    }
    bool Sharpen(int32_t i, int32_t n) override
    {
        return Note("Sharpen", QStringLiteral("%1,%2").arg(i).arg(n));
    }

private:
    // The call is recorded before it is refused, so a refused call still shows in Calls and what
    // is missing after it is what the refusal stopped.
    bool Note(const char* name, const QString& args)
    {
        Calls << QString(name) + "(" + args + ")";
        return !Refuse.contains(name);
    }
    int32_t FWidth;
};

// Each run gets a new sink, so no calls carry over from one list to the next.
QStringList Replay(const QString& list, int32_t width = 400, const QStringList& refuse = {})
{
    TRecordingSink sink(width);
    sink.Refuse = refuse;
    RunImageOpList(list, sink);
    return sink.Calls;
}

} // namespace

TEST(ImageOpList, LinesAndFields)
{
    EXPECT_EQ(ImageOpListLines(""), QStringList());
    EXPECT_EQ(ImageOpListLines("a"), QStringList({"a"}));
    // A break ends a line and does not start another, so a final one adds no empty line.
    EXPECT_EQ(ImageOpListLines("a\n"), QStringList({"a"}));
    // "\r\n" counts as one break and a lone "\r" as one too, while two breaks in a row leave an
    // empty line between them.
    EXPECT_EQ(ImageOpListLines("a\r\nb\rc\n\nd"), QStringList({"a", "b", "c", "", "d"}));
    EXPECT_EQ(ImageOpListLines("\n"), QStringList({""}));
    // Fields are counted from 1, the operation's name being the first.
    EXPECT_EQ(ImageOpField("Sharpen;10;4", 1), "Sharpen");
    EXPECT_EQ(ImageOpField("Sharpen;10;4", 3), "4");
    // A missing field reads the same as an empty one, so callers cannot tell them apart.
    EXPECT_EQ(ImageOpField("Sharpen;10;4", 4), "");
    EXPECT_EQ(ImageOpField("Sharpen;10;4;", 4), "");
    EXPECT_EQ(ImageOpField("a;;c", 2), "");
    EXPECT_EQ(ImageOpField("a;;c", 3), "c");
    EXPECT_EQ(ImageOpField("a", 0), "");
}

TEST(ImageOpList, CallsOfEachLineOnARecordingSink)
{
    struct Case
    {
        const char* Name;
        QString List;
        QStringList Calls;
        // Positions depend on it: with r = width / (119 / scale), a position p becomes trunc(p / 2
        // x r). In the wave row r = 238 / (119 / 0.5) = 1, so 10 becomes 5 and 9 becomes
        // trunc(4.5) = 4.
        int32_t Width = 400;
    };
    // The last line of a list never runs, so the lists need a filler such as "brak" or "x" at the
    // end; without it the final operation would be lost. A line may make several calls, and those
    // made before a bad field stand: "Contrast;30" still sets the contrast. With "(Equalize)" the
    // third and fourth colours go to HistEqualize, while Threshold itself gets black and white.
    // Missing or unreadable colour parts count as 0, and "$10" is hexadecimal, 16.
    const Case cases[] = {
        {"the default text runs nothing", "brak", {}},
        {"empty", "", {}},
        {"a single line never runs", "Sharpen;10;4", {}},
        {"nor does one with a break after it", "Sharpen;10;4\n", {}},
        {"two lines run the first", "Sharpen;10;4\nanything", {"Sharpen(10,4)"}},
        {"contrast stops at the missing field 4", "Contrast;30\nbrak", {"Contrast(30)"}},
        {"contrast then brightness; field 3 unread",
         "Contrast;-30;junk;-5\nbrak",
         {"Contrast(-30)", "IntensityRGBall(-5,-5,-5)"}},
        {"HSV, HSL and RGB",
         "HSV;10;-20;30\nHSL;-1;2;-3\nRGB;$10;-$5;0\nbrak",
         {"HSVvar(10,-20,30)", "HSLvar(-1,2,-3)", "IntensityRGBall(16,-5,0)"}},
        {"two filters each read their own fields",
         "Filter;1;2;3;4;5;6;7;8;9;10\nFilter;0;0;0;0;1;0;0;0;0;1\nbrak",
         {"ApplyFilter(1,2,3,4,5,6,7,8,9/10)", "ApplyFilter(0,0,0,0,1,0,0,0,0/1)"}},
        {"threshold, equalise, automatic equalise",
         "Threshold;10,10,10;200,200,200;0,0,0;255,255,255;(Equalize)\nbrak",
         {"Threshold(10,10,10|200,200,200|0,0,0|255,255,255)", "HistEqualize(0,0,0|255,255,255)",
          "HistAutoEqualize()"}},
        {"the equalise word is compared exactly",
         "Threshold; 1 , 2 ,3;4,5;x,,9;255;(equalize)\nbrak",
         {"Threshold(1,2,3|4,5,0|0,0,0|255,255,255)", "HistEqualize(0,0,9|255,0,0)"}},
        {"a colour part above 255 ends the line",
         "Threshold;300,0,0;1,1,1\nRGB;1;1;1\nbrak",
         {"IntensityRGBall(1,1,1)"}},
        // r = 400 / 119: 50 -> trunc(25 r) = 84, 100 -> 168, -50 -> -84.
        {"bumpmap positions scaled to the width",
         "Bumpmap;50;100;0;-50;40;255,200,100;1\nbrak",
         {"BumpMapping(84,168,0,-84,40|255,200,100)"}},
        // r = 119 / (119 / 2) = 2: positions doubled after halving; a comma decimal refraction.
        {"lens with scale 2 at width 119",
         "Lens;119;238;61;30;1,5;2\nbrak",
         {"Lens(119,238,61,30,1.5)"},
         119},
        {"wave: phase unscaled, Boolean reflective",
         "Wave;10;40;90;True;0.5\nWave;3;9;-7;0;.5\nx",
         {"Wave(5,20,90,1)", "Wave(1,4,-7,0)"},
         238},
        {"gamma channels read as Booleans",
         "GammaCorrection;2.2;True;0;1\nGammaCorrection;1;false;TRUE;no\nx",
         {"GammaCorrect(2.2,5)"}},
        {"unknown names and other letter case do nothing",
         "Emboss;3\nsharpen;1;2\nSharpen;1;2\nx",
         {"Sharpen(1,2)"}},
        {"a malformed field ends only its own line",
         "HSV;10;abc;5\nRGB;1;2;3\nbrak",
         {"IntensityRGBall(1,2,3)"}},
        {"a scale of 0 or below ends the line",
         "Lens;10;10;10;10;2;0\nLens;10;10;10;10;2;-1\nx",
         {}},
        {"a scaled position beyond 32 bits ends the line",
         "Lens;2000000000;0;10;10;2;119\nx",
         {},
         1000},
        {"decimals are not integers", "Sharpen;1.5;4\nRGB;1e2;0;0\nx", {}},
        {"line breaks of every kind",
         "RGB;1;1;1\r\nRGB;2;2;2\rRGB;3;3;3\nbrak",
         {"IntensityRGBall(1,1,1)", "IntensityRGBall(2,2,2)", "IntensityRGBall(3,3,3)"}},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, since every row fails on the same line.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Replay(c.List, c.Width), c.Calls);
    }
}

TEST(ImageOpList, ARefusedCallEndsItsLine)
{
    // The refusal skips this line's brightness of 20, but the next line still runs.
    EXPECT_EQ(Replay("Contrast;500;;20\nRGB;1;1;1\nbrak", 400, {"Contrast"}),
              QStringList({"Contrast(500)", "IntensityRGBall(1,1,1)"}));
    EXPECT_EQ(Replay("Threshold;0,0,0;9,9,9;1,1,1;2,2,2;(Equalize)\nx", 400, {"Threshold"}),
              QStringList({"Threshold(0,0,0|9,9,9|0,0,0|255,255,255)"}));
    // The threshold before the refused call stays, and only the automatic equalise after it is
    // dropped.
    EXPECT_EQ(
        Replay("Threshold;0,0,0;9,9,9;1,1,1;2,2,2;(Equalize)\nx", 400, {"HistEqualize"}),
        QStringList({"Threshold(0,0,0|9,9,9|0,0,0|255,255,255)", "HistEqualize(1,1,1|2,2,2)"}));
    // A very long list stops after its bound.
    QString longList;
    // The 1000 breaks make 1000 lines, of which 999 could run, so the check below tests the bound
    // only while MaxImageOpLines is less than that.
    for (int i = 0; i < 1000; ++i)
        longList += "RGB;1;1;1\n";
    EXPECT_EQ(Replay(longList).size(), MaxImageOpLines);
}

// --- the effect ----------------------------------------------------------------------------

using ImageEnEffect = TEffectFixture;

TEST_F(ImageEnEffect, IdentityListsKeepTheRenderingAndAlphaIsAlwaysKept)
{
    // Rendered before the effect is added, as the reference for every list that must change
    // nothing.
    const TBitmap32 plain = Render(8);
    auto* e = Add<TdtpImageEnEffect>();
    EXPECT_EQ(e->ImageEnEffect(), "brak");
    EXPECT_TRUE(SameBitmap(Render(8), plain));
    // Each line has neutral values, for instance a kernel with only its centre at 1 and a divisor
    // of 1. The closing "brak" is needed for the Sharpen line to run at all.
    const QString identities = "RGB;0;0;0\nHSV;0;0;0\nHSL;0;0;0\nContrast;0;;0\n"
                               "Filter;0;0;0;0;1;0;0;0;0;1\nGammaCorrection;1;True;True;True\n"
                               "Threshold;0,0,0;255,255,255;0,0,0;0,0,0\nSharpen;0;8\nbrak";
    e->SetImageEnEffect(identities);
    EXPECT_TRUE(SameBitmap(Render(8), plain));
    // Refused parameters (a divisor of 0, a contrast out of range) change nothing, and the
    // brightness after the refused contrast does not run.
    e->SetImageEnEffect(
        "Filter;1;1;1;1;1;1;1;1;1;0\nContrast;5000;;40\nGammaCorrection;0;1;1;1\nbrak");
    EXPECT_TRUE(SameBitmap(Render(8), plain));
    // The contrast of 50 on the shape's red (200, 30, 30) gives (236, 0, 0), then -10.
    e->SetImageEnEffect("Contrast;50;;-10\nbrak");
    const TPoint mid = CachePixel(3, 3);
    // The brightness takes red from 236 to 226, while green and blue are already 0 and stay there
    // rather than wrapping round.
    EXPECT_TRUE(PixelNear(Render(8), mid.X, mid.Y, Color32(226, 0, 0, 255)));
    // On a picture with detail the lens and the ripples move colours, never alpha.
    shape->Painter = [](TdtpTestBoxShape&, TBitmap32& b) {
        // Alpha differs from column to column, running from 128 to 227, so an operation that
        // carried alpha along with the colours would be caught.
        for (int32_t y = 0; y < b.Height(); ++y)
            for (int32_t x = 0; x < b.Width(); ++x)
                b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(3 * y), 90, uint8_t(128 + x % 100)));
    };
    // Removed so that the next rendering shows the new picture alone. The old pointer must not be
    // used after this, and e is set again from Add below.
    shape->EffectDelete(0);
    const TBitmap32 picture = Render(8);
    e = Add<TdtpImageEnEffect>();
    // With the scale field 1, r = 320 / 119: the lens sits at (160, 80), 160 x 80 pixels.
    e->SetImageEnEffect("Lens;119;60;119;60;3;1\nWave;4;30;0;1;1\nbrak");
    const TBitmap32 changed = Render(8);
    // The loop walks both bitmaps with the picture's size, so a difference in width has to stop
    // the test here.
    ASSERT_EQ(changed.Width(), picture.Width());
    int64_t moved = 0;
    for (int64_t i = 0; i < int64_t(picture.Width()) * picture.Height(); ++i) {
        ASSERT_EQ(AlphaComponent(changed.Bits()[i]), AlphaComponent(picture.Bits()[i])) << i;
        // Alpha was just found equal, so a differing pixel means a changed colour.
        moved += changed.Bits()[i] != picture.Bits()[i];
    }
    // A quarter of 320 x 160 is 12800, which is the whole 160 x 80 box of the lens, so passing
    // takes changes outside it as well.
    EXPECT_GT(moved, picture.Width() * picture.Height() / 4);
}

TEST_F(ImageEnEffect, SameRenderingWithOneWorkerOrMany)
{
    auto* e = Add<TdtpImageEnEffect>();
    // The list mixes operations on single pixels with ones that read neighbouring or distant
    // pixels, where splitting the work could show.
    e->SetImageEnEffect("Sharpen;40;6\nLens;80;40;90;50;2;119\nWave;3;20;45;0;119\n"
                        "Bumpmap;20;10;60;30;30;255,255,255;119\nThreshold;1,1,1;250,250,250;"
                        "0,0,0;255,255,255;(Equalize)\nHSL;30;10;-5\nbrak");
    for (float dpm : {4.0f, 12.0f}) {
        SCOPED_TRACE(dpm);
        // Declared outside the block so the single-worker result outlives the limit.
        TBitmap32 one;
        {
            // Holds the rendering to one worker until the block ends; the comparison below then
            // renders without that limit.
            TEffectWorkers w(1);
            one = Render(dpm);
        }
        EXPECT_TRUE(SameBitmap(one, Render(dpm)));
    }
}

TEST_F(ImageEnEffect, UndoXmlAndDefaults)
{
    auto* e = Add<TdtpImageEnEffect>();
    // Mixes both kinds of line break with letters outside ASCII, which the XML round trip below
    // has to keep.
    const QString list = QString::fromUtf8("RGB;1;2;3\r\nSharpen;10;4\nzażółć");
    e->SetImageEnEffect(list);
    ASSERT_EQ(doc.UndoCount(), 1);
    // The property name starts with the effect's index on the shape, and the step holds the value
    // from before the change.
    EXPECT_EQ(LastUndo()->Prop(), "0.ImageEnEffect");
    EXPECT_EQ(LastUndo()->Value(), "brak");
    // Setting an equal text records no further step.
    e->SetImageEnEffect(list);
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_EQ(e->ImageEnEffect(), "brak");
    doc.Redo();
    EXPECT_EQ(e->ImageEnEffect(), list);

    // An XML parser turns a raw "\r\n" into "\n", so an equal text shows that the carriage return
    // was written in a form that survives reading.
    auto back = EffectFromXml<TdtpImageEnEffect>(EffectXml(*e));
    EXPECT_EQ(back->ImageEnEffect(), list) << "line breaks and letters kept";
    // A missing element loads as an empty text, not as the "brak" a new effect starts with.
    EXPECT_EQ(EffectFromElements<TdtpImageEnEffect>("")->ImageEnEffect(), "");
    // It adds no margin.
    EXPECT_FLOAT_EQ(shape->EffectiveCurbRight(), 0);
}
