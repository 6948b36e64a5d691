// The builder's strips as a model: the segments markers make (the tables of a new strip, an
// added marker, markers at one place), markers that never leave the strip however they are
// moved or loaded, the opacity greys, the text form, and stop lists through markers and
// segments and back.
#include "panels/gradients/GradStrip.h"

#include "engine/effects/dtpColorStops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plakora;

namespace {

constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;

std::vector<std::pair<TColor32, double>> Stops(const TdtpColorStopList& L)
{
    std::vector<std::pair<TColor32, double>> v;
    for (int32_t i = 0; i < L.Count(); ++i)
        v.emplace_back(L.GetStop(i)->Color(), L.GetStop(i)->Position());
    return v;
}

// Stop lists alike, positions up to the rounding of their sums.
void ExpectStops(const std::vector<std::pair<TColor32, double>>& Got,
                 const std::vector<std::pair<TColor32, double>>& Want)
{
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        EXPECT_EQ(Got[i].first, Want[i].first) << i;
        EXPECT_NEAR(Got[i].second, Want[i].second, 1e-12) << i;
    }
}

} // namespace

TEST(GradStrip, SegmentsOfNewAndEditedStrips)
{
    TGradStrip colours(false), opacities(true);
    EXPECT_EQ(colours.Segments(),
              (TsGradArray{{White, Black, 397, 1, 0}, {Black, Black, 0, 1, 0}}));
    EXPECT_EQ(opacities.Segments(),
              (TsGradArray{{Black, Black, 397, 2, 0}, {Black, Black, 0, 2, 0}}));
    EXPECT_EQ(GradArrayText(colours.Segments()), "16777215;0;397;1;0;0;0;0;1;0");
    EXPECT_EQ(colours.Point(0)->Name, "FirstPoint");
    EXPECT_EQ(colours.Point(1)->Left, 400);

    // A marker at x = 197 has Left 200 and splits the strip at 197.
    TGradPoint* p = colours.NewPoint(197, 0x0000FF);
    EXPECT_EQ(p->Left, 200);
    EXPECT_EQ(p->Number, 2);
    EXPECT_EQ(p->Location(), 50);
    EXPECT_EQ(colours.Segments(), (TsGradArray{{White, 0x0000FF, 197, 1, 0},
                                               {0x0000FF, Black, 200, 1, 0},
                                               {Black, Black, 0, 1, 0}}));

    // Two markers at one place: the later one takes the segment, the other ends as a
    // zero-width segment (and a marker on the last one once rebuilt).
    TGradStrip same(false);
    same.NewPoint(100, 0x0000FF);
    same.NewPoint(100, 0x00FF00);
    const TsGradArray g = same.Segments();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0], (TsGradPie{White, 0x00FF00, 100, 1, 0}));
    EXPECT_EQ(g[1], (TsGradPie{0x00FF00, Black, 297, 1, 0}));
    EXPECT_EQ(g[3].Percent, 0);
    same.Rebuild(g);
    EXPECT_EQ(same.Count(), 4);
    EXPECT_EQ(same.Point(2)->Left, 103);
    EXPECT_EQ(same.Point(3)->Left, 400);
    EXPECT_EQ(same.Segments()[0], g[0]);

    // Fixed markers are neither moved nor deleted; an inner one is.
    EXPECT_FALSE(colours.Delete(colours.Point(0)));
    colours.MoveTo(colours.Point(1), 50);
    EXPECT_EQ(colours.Point(1)->Left, 400);
    EXPECT_TRUE(colours.Delete(p));
    EXPECT_EQ(colours.Count(), 2);
    EXPECT_FALSE(colours.Delete(p)) << "not the strip's any more";
}

TEST(GradStrip, MarkersNeverLeaveTheStrip)
{
    struct TCase
    {
        int32_t To;
        int32_t Left;
    };
    // Dragged far out to either side, or set to a location beyond 100.
    for (const TCase c : {TCase{5000, 400}, TCase{-5000, 3}, TCase{401, 400}, TCase{2, 3}}) {
        TGradStrip s(false);
        TGradPoint* p = s.NewPoint(100, 0x0000FF);
        s.MoveTo(p, c.To);
        EXPECT_EQ(p->Left, c.Left) << c.To;
        for (const TsGradPie& g : s.Segments())
            EXPECT_GE(g.Percent, 0) << c.To;
        TdtpColorStopList stops;
        SegmentsToStops(s.Segments(), stops);
        for (const auto& [color, pos] : Stops(stops)) {
            EXPECT_GE(pos, 0.0) << c.To;
            EXPECT_LE(pos, 1.0) << c.To;
        }
    }
    TGradStrip s(false);
    TGradPoint* p = s.NewPoint(-7, White);
    EXPECT_EQ(p->Left, 3);
    s.SetLocation(p, 100);
    EXPECT_EQ(p->Left, 400);
    EXPECT_EQ(p->Location(), 100);
    EXPECT_EQ(s.NewPoint(100000, White)->Left, 400);
}

TEST(GradStrip, OpacityGreysAndTheirOpacities)
{
    EXPECT_EQ(OpacityGrey(100), 0x000000);
    EXPECT_EQ(OpacityGrey(0), 0xFFFFFF);
    // 50 x 2.55 = 127.5 rounds to the even 128: grey 127, shown back as 50.
    EXPECT_EQ(OpacityGrey(50), 0x7F7F7F);
    EXPECT_EQ(OpacityOfGrey(0x7F7F7F), 50);
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(OpacityOfGrey(OpacityGrey(v)), v) << v;
}

TEST(GradStrip, StopsThroughMarkersAndSegmentsComeBack)
{
    TdtpColorStopList in;
    in.AddStop(0xFFFFFFFFu, 0);
    in.AddStop(0xFFFF0000u, 0.25);
    in.AddStop(0xFF0000FFu, 0.5);
    in.AddStop(0xFF000000u, 1);
    TGradStrip s(false);
    s.PutStops(in);
    EXPECT_EQ(s.Point(1)->Name, "centrum1");
    EXPECT_EQ(s.Point(3)->Name, "centrum3");
    s.Rebuild(s.Segments());
    EXPECT_EQ(s.Point(1)->Name, "LastPoint");
    TdtpColorStopList out;
    SegmentsToStops(s.Segments(), out);
    // The last stop ends at the end of the strip, 397 / 400.
    const std::vector<std::pair<TColor32, double>> expected = {
        {0xFFFFFFFFu, 0}, {0xFFFF0000u, 0.25}, {0xFF0000FFu, 0.5}, {0xFF000000u, 0.9925}};
    ExpectStops(Stops(out), expected);
    // A second pass changes nothing more.
    TGradStrip again(false);
    again.PutStops(out);
    again.Rebuild(again.Segments());
    TdtpColorStopList out2;
    SegmentsToStops(again.Segments(), out2);
    ExpectStops(Stops(out2), expected);

    // Positions outside 0 .. 1 (a file's or a document's) land on the strip.
    TdtpColorStopList odd;
    odd.AddStop(0xFF00FF00u, 0);
    odd.AddStop(0xFF00FF00u, 0);
    odd.AddStop(0xFF00FF00u, 0);
    odd.GetStop(1)->SetPosition(1.7);
    odd.AddStop(0xFF00FF00u, 0);
    odd.GetStop(2)->SetPosition(std::numeric_limits<double>::quiet_NaN());
    odd.AddStop(0xFF00FF00u, 0);
    odd.GetStop(3)->SetPosition(-4);
    TGradStrip o(false);
    o.PutStops(odd);
    for (int32_t i = 0; i < o.Count(); ++i) {
        EXPECT_GE(o.Point(i)->Left, TGradStrip::MinLeft);
        EXPECT_LE(o.Point(i)->Left, TGradStrip::MaxLeft);
    }
    for (const TsGradPie& g : o.Segments())
        EXPECT_GE(g.Percent, 0);

    // A single stop colours the first marker only; none changes nothing.
    TdtpColorStopList one;
    one.AddStop(0xFF123456u, 0.3);
    TGradStrip u(false);
    u.PutStops(one);
    EXPECT_EQ(u.Count(), 2);
    EXPECT_EQ(u.Point(0)->Color, WinColor(0xFF123456u));
    EXPECT_EQ(u.Point(1)->Color, Black);
    TdtpColorStopList none;
    u.PutStops(none);
    EXPECT_EQ(u.Point(0)->Color, WinColor(0xFF123456u));
}

TEST(GradStrip, ThousandsOfStopsMakeAsManySegmentsInOrder)
{
    TdtpColorStopList many;
    for (int i = 0; i < TdtpColorStopList::MaxStops; ++i)
        many.AddStop(Color32(uint8_t(i), uint8_t(i >> 4), 7), double(i) / 4095);
    TGradStrip s(false);
    s.PutStops(many);
    ASSERT_EQ(s.Count(), TdtpColorStopList::MaxStops);
    const TsGradArray g = s.Segments();
    ASSERT_EQ(g.size(), size_t(TdtpColorStopList::MaxStops));
    int64_t sum = 0;
    for (const TsGradPie& p : g) {
        ASSERT_GE(p.Percent, 0);
        sum += p.Percent;
    }
    EXPECT_EQ(sum, 397);
}
