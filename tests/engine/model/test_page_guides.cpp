// Page guides: adding, hit testing with its tolerance, the colour and its XOR pen, dragging
// across and off the page, pulling guides out of a ruler (a fake one here), the wiring of the
// document's rulers, the page XML with its digit-named elements and bad values, and the
// guides' pixels in screen and print renderings.
#include "Bitmap32.h"
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpPageGuides.h"
#include "engine/model/dtpShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace plakora;

namespace {

// A ruler as the page sees it, recording what it is told.
class TFakeRuler : public TdtpRulerLink
{
public:
    // The width and height are in pixels and fixed for the life of the fake; the page needs them
    // to turn ruler coordinates into client coordinates.
    TFakeRuler(TRulerDir d, int32_t w, int32_t h) : FDir(d), FW(w), FH(h) {}
    TRulerDir Direction() const override { return FDir; }
    int32_t Width() const override { return FW; }
    int32_t Height() const override { return FH; }
    double Offset() const override { return FOffset; }
    void SetOffset(double v) override { FOffset = v; }
    double ScreenDpm() const override { return FDpm; }
    void SetScreenDpm(double v) override { FDpm = v; }
    int32_t HairLinePos() const override { return FHair; }
    void SetHairLinePos(int32_t v) override { FHair = v; }
    TRulerUnit Units() const override { return FUnits; }
    void SetUnits(TRulerUnit v) override { FUnits = v; }
    // Sends a mouse message as the ruler widget does.
    void Send(uint32_t msg, int32_t x, int32_t y, uint32_t keys = RulerKeys::LButton)
    {
        TRulerMessage m{msg, x, y, keys};
        // The handler may be empty, as after the document is gone; the event must then simply be
        // dropped.
        Fire(OnRulerEvent, static_cast<TdtpRulerLink*>(this), m);
    }

    // The fields are public so that tests can read what the document and the page wrote through
    // the setters.
    TRulerDir FDir;
    int32_t FW, FH;
    double FOffset = 0, FDpm = 0;
    // -1 stands for a hair line that has not been set, a value the moves in these tests do not
    // produce.
    int32_t FHair = -1;
    TRulerUnit FUnits = ruNone;
};

class TCornerFake : public TdtpRulerUnitsLink
{
public:
    TRulerUnit Units() const override { return FUnits; }
    void SetUnits(TRulerUnit v) override { FUnits = v; }
    TRulerUnit FUnits = ruNone;
};

// A page of 90 x 50 mm at 10 px/mm whose top-left corner lies 10 px from the client origin.
struct Guides : ::testing::Test
{
    void SetUp() override
    {
        // The size is set through the document's defaults, which the page follows because it is
        // still a default page; setting it on the page would end that.
        d.SetDefaultPageWidth(90);
        d.SetDefaultPageHeight(50);
        d.SetScreenDpm(10);
        // The margins' frame would cross the guides' pixels.
        d.SetShowMargins(false);
        page = d.CurrentPage();
        // 1 mm at 10 px/mm makes the 10 px border. It gives the tests client points that lie off
        // the page on the left and above.
        page->AdjustLeftTop(1, 1);
        guides = page->PageGuides();
    }
    // A new guide has no real extent yet, so it is stretched over the page height of 50 straight
    // away. The returned index is valid until a guide with a lower index is deleted.
    int32_t AddVertical(float x)
    {
        const int32_t i = guides->AddGuide(false);
        guides->UpdateGuideByIndex(i, {x, 0}, {x, 50});
        return i;
    }
    // The counterpart for the other direction: one y for both ends, over the page width of 90.
    int32_t AddHorizontal(float y)
    {
        const int32_t i = guides->AddGuide(true);
        guides->UpdateGuideByIndex(i, {0, y}, {90, y});
        return i;
    }
    // Client pixel of a page point.
    static int32_t Px(float mm) { return int32_t(std::lround(10 + mm * 10)); }
    TdtpDocument d;
    TdtpPage* page = nullptr;
    TdtpPageGuides* guides = nullptr;
};

// The coordinates are compared exactly, without a tolerance, and a null guide counts as different,
// so a missing guide fails the check instead of crashing it.
bool SameGuide(const TdtpGuide* g, TFloatPoint s, TFloatPoint e)
{
    return g && g->StartPoint.X == s.X && g->StartPoint.Y == s.Y && g->EndPoint.X == e.X &&
           g->EndPoint.Y == e.Y;
}

} // namespace

TEST_F(Guides, NewGuidesCarryTheirMarkAndTheListIgnoresBadIndices)
{
    EXPECT_EQ(guides->AddGuide(true), 0);
    EXPECT_EQ(guides->AddGuide(false), 1);
    // A new guide sits at the origin with an end point of -0.001 in one coordinate: x for a
    // horizontal guide, y for a vertical one. This mark lets IsHorizontal tell them apart while
    // they have no length.
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(0), {0, 0}, {-0.001f, 0}));
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(1), {0, 0}, {0, -0.001f}));
    EXPECT_TRUE(guides->GuideByIndex(0)->IsHorizontal());
    EXPECT_FALSE(guides->GuideByIndex(1)->IsHorizontal());
    EXPECT_EQ(guides->GuideByIndex(2), nullptr);
    EXPECT_EQ(guides->GuideByIndex(-1), nullptr);

    // Indices out of range and a null pointer are ignored without an error, but a real pointer
    // that is not in the list throws.
    guides->DeleteGuideByIndex(5);
    guides->DeleteGuideByIndex(-1);
    guides->DeleteGuide(nullptr);
    guides->UpdateGuideByIndex(9, {1, 1}, {2, 2});
    EXPECT_EQ(guides->GuideCount(), 2);
    TdtpGuide stranger;
    EXPECT_THROW(guides->DeleteGuide(&stranger), EDtpError);

    // Deleting guide 0 moves the later ones down by one index. The guide object itself stays where
    // it is, so a pointer to it remains good.
    TdtpGuide* second = guides->GuideByIndex(1);
    guides->DeleteGuideByIndex(0);
    EXPECT_EQ(guides->GuideByIndex(0), second);
    guides->DeleteGuide(second);
    EXPECT_EQ(guides->GuideCount(), 0);

    AddVertical(3);
    AddHorizontal(4);
    // Adding the guides may have set the flag already; clearing it makes the check below depend on
    // the deletion alone.
    page->SetModified(false);
    page->DeleteAllGuides();
    EXPECT_EQ(guides->GuideCount(), 0);
    EXPECT_TRUE(page->Modified());
}

// The distance must be less than 0.25 mm, so exactly 0.25 misses. The same margin applies beyond
// the ends: a vertical guide on a page 50 high is still hit at y = 50.24.
TEST_F(Guides, HitToleranceIsAQuarterMillimetreAndTheFirstGuideWins)
{
    const int32_t v = AddVertical(30);
    const int32_t h = AddHorizontal(20);
    struct Case
    {
        TFloatPoint p;
        int32_t expected;
    } cases[] = {
        {{30.24f, 5}, v},    {{29.76f, 5}, v},  {{30.25f, 5}, -1},  {{29.75f, 5}, -1},
        {{30, -0.24f}, v},   {{30, 50.24f}, v}, {{30, -0.25f}, -1}, {{30, 50.25f}, -1},
        {{60, 20.24f}, h},   {{60, 19.76f}, h}, {{60, 20.25f}, -1}, {{60, 19.75f}, -1},
        {{-0.24f, 20}, h},   {{90.24f, 20}, h}, {{-0.25f, 20}, -1}, {{90.25f, 20}, -1},
        {{30.1f, 20.1f}, v}, // both are near: the first in the list
    };
    for (const Case& c : cases) {
        // The start value 99 is neither an index nor the miss value, so the check shows that a
        // miss writes -1 too. GuideByIndex(-1) is null, which makes the pointer comparison below
        // work for misses as well.
        int32_t index = 99;
        const TdtpGuide* g = guides->GuideByPoint(c.p, index);
        EXPECT_EQ(index, c.expected) << c.p.X << ", " << c.p.Y;
        EXPECT_EQ(g, guides->GuideByIndex(c.expected));
    }
    // Guides help the eye only: points are not pulled onto them.
    d.SetSnapToGuides(true);
    const TFloatPoint p = page->AdjustToGuides({30.1f, 20.1f});
    EXPECT_EQ(p.X, 30.1f);
    EXPECT_EQ(p.Y, 20.1f);
}

// Each colour channel becomes 0 or 255, with 128 still going down and 129 up. The pen is the
// result XOR white, so that drawing on white paper shows the colour. For blue 0x20, green 0xC0 and
// red 0xF0 this gives 0x00FFFF, and the pen 0xFF0000.
TEST_F(Guides, TheColourReadsAsShownOnWhiteAndThePenIsItsContrast)
{
    struct Case
    {
        TColor set;
        TColor reads;
        TColor pen;
    } cases[] = {
        {0x0000FF, 0x0000FF, 0xFFFF00}, // red
        {0x808080, 0x000000, 0xFFFFFF}, // every channel 128
        {0x818181, 0xFFFFFF, 0x000000},
        {0x20C0F0, 0x00FFFF, 0xFF0000}, // blue low, green and red high
        {clWindow, 0xFFFFFF, 0x000000}, // a system colour, resolved first (white)
        {0xFFFF00, 0xFFFF00, 0x0000FF}, // equal to the pen before: still taken
    };
    EXPECT_EQ(guides->GuideColor(), 0x0000FF) << "red at creation";
    EXPECT_EQ(guides->PenColor(), 0xFFFF00);
    for (const Case& c : cases) {
        // Going back to red gives each case the same start, with the pen 0xFFFF00. The last case
        // needs this, since it sets just that colour and must not be taken for no change.
        page->SetGuideColor(clRed);
        page->SetGuideColor(c.set);
        EXPECT_EQ(guides->GuideColor(), c.reads) << std::hex << c.set;
        EXPECT_EQ(guides->PenColor(), c.pen) << std::hex << c.set;
    }
    // The document hands its colour to every page.
    page->SetGuideColor(clRed);
    d.SetGuideColor(0xFF0000);
    EXPECT_EQ(guides->GuideColor(), 0xFF0000);
}

// Whether a guide stays depends on the coordinate across it, with both page edges included: a
// vertical guide dropped at x = 90 stays, at 90.5 it goes. The other coordinate is ignored, so (0,
// 70) is fine on a page 50 high.
TEST_F(Guides, DraggingAGuideAcrossAndOffThePage)
{
    EXPECT_FALSE(page->StartGuideMove({45, 25})) << "nothing there";
    struct Case
    {
        bool vertical;
        TFloatPoint drop;
        bool stays;
    } cases[] = {
        {true, {60, 10}, true},     {true, {90, 10}, true},     {true, {0, 70}, true},
        {true, {90.5f, 10}, false}, {true, {-0.5f, 10}, false}, {false, {40, 12}, true},
        {false, {40, 50}, true},    {false, {-20, 0}, true},    {false, {40, 50.5f}, false},
        {false, {40, -3}, false},
    };
    for (const Case& c : cases) {
        page->DeleteAllGuides();
        if (c.vertical)
            AddVertical(30);
        else
            AddHorizontal(20);
        // The grab point is 0.1 mm beside the guide, inside the hit tolerance.
        const TFloatPoint grab = c.vertical ? TFloatPoint{30.1f, 25} : TFloatPoint{45, 19.9f};
        ASSERT_TRUE(page->StartGuideMove(grab));
        EXPECT_TRUE(page->SelectedGuideIsMoving());
        EXPECT_EQ(page->SelectedGuideIndex(), 0);
        // The first move goes halfway. The guide must end at the second point itself, so positions
        // replace each other and are not added up.
        page->MoveSelectedGuide({c.drop.X / 2, c.drop.Y / 2});
        page->MoveSelectedGuide(c.drop);
        const TdtpGuide* g = guides->GuideByIndex(0);
        // The guide takes one coordinate from the pointer and keeps running across the whole page;
        // the pointer's other coordinate leaves no trace.
        if (c.vertical)
            EXPECT_TRUE(SameGuide(g, {c.drop.X, 0}, {c.drop.X, 50}));
        else
            EXPECT_TRUE(SameGuide(g, {0, c.drop.Y}, {90, c.drop.Y}));
        // The moves may have marked the page already; after clearing, the flag has to come from
        // finishing the drag.
        page->SetModified(false);
        page->FinishGuideMove(c.drop);
        EXPECT_EQ(guides->GuideCount(), c.stays ? 1 : 0) << c.drop.X << ", " << c.drop.Y;
        EXPECT_EQ(page->SelectedGuideIndex(), -1);
        EXPECT_FALSE(page->SelectedGuideIsMoving());
        EXPECT_TRUE(page->Modified());
        EXPECT_TRUE(page->IsThumbnailModified());
    }
    // Moves without a drag change nothing.
    page->DeleteAllGuides();
    AddVertical(30);
    // No StartGuideMove came before, so no guide is selected and both calls have nothing to work
    // on, even though a guide exists.
    page->MoveSelectedGuide({70, 10});
    page->FinishGuideMove({70, 10});
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(0), {30, 0}, {30, 50}));
}

// A new page size changes the far end of the guides crossing it. Their positions, x = 30 and y =
// 20, are distances from the page origin and are not scaled.
TEST_F(Guides, GuidesStretchWithThePage)
{
    AddVertical(30);
    AddHorizontal(20);
    page->SetPageWidth(100);
    page->SetPageHeight(60);
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(0), {30, 0}, {30, 60}));
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(1), {0, 20}, {100, 20}));
}

// --- rulers ----------------------------------------------------------------------------------

struct RulerGuides : Guides
{
    void SetUp() override
    {
        // The base has to run first: it sets the page size, zoom and position that the rulers take
        // over when they are attached.
        Guides::SetUp();
        d.SetRulerTop(&top);
        d.SetRulerLeft(&left);
    }
    void TearDown() override
    {
        // The rulers are members of the derived fixture and are destroyed before d in the base, so
        // the links are undone here while both sides still exist.
        d.SetRulerTop(nullptr);
        d.SetRulerLeft(nullptr);
    }
    // Ruler pixels of a page point: the top ruler lies above the client, the left one beside.
    int32_t TopY(float mm) const { return Px(mm) + top.FH; }
    // Page x = 30.5 is client pixel 10 + 305 = 315 and ruler pixel 315 + 24 = 339. In the same
    // way, y = 20 on the top ruler is 210 + 20 = 230.
    int32_t LeftX(float mm) const { return Px(mm) + left.FW; }
    // The top ruler's height and the left ruler's width differ, so using the wrong one shifts the
    // result by 4 px and shows.
    TFakeRuler top{rdTop, 400, 20};
    TFakeRuler left{rdLeft, 24, 300};
};

TEST_F(RulerGuides, PullingGuidesOutOfTheRulers)
{
    // From the top ruler to page y = 20: one horizontal guide across the page.
    top.Send(RulerMessages::LButtonDown, 100, 5);
    // The guide exists from the press on, before any move. It starts off the page, as y = 5 on the
    // ruler is (5 - 20 - 10) / 10 = -2.5 mm.
    EXPECT_EQ(guides->GuideCount(), 1);
    top.Send(RulerMessages::MouseMove, 100, TopY(10));
    top.Send(RulerMessages::MouseMove, 100, TopY(20));
    // The release comes with no button in the key state, so a drag must end by the message and not
    // by looking at the keys.
    top.Send(RulerMessages::LButtonUp, 100, TopY(20), 0);
    ASSERT_EQ(guides->GuideCount(), 1);
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(0), {0, 20}, {90, 20}));
    EXPECT_FALSE(page->SelectedGuideIsMoving());

    // From the left ruler to page x = 30.5: a vertical guide.
    left.Send(RulerMessages::LButtonDown, 5, 100);
    left.Send(RulerMessages::MouseMove, LeftX(30.5f), 100);
    left.Send(RulerMessages::LButtonUp, LeftX(30.5f), 100, 0);
    ASSERT_EQ(guides->GuideCount(), 2);
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(1), {30.5f, 0}, {30.5f, 50}));

    // Released above the page, or clicked without moving: no guide is left.
    top.Send(RulerMessages::LButtonDown, 100, 5);
    top.Send(RulerMessages::MouseMove, 100, TopY(-0.5f));
    top.Send(RulerMessages::LButtonUp, 100, TopY(-0.5f), 0);
    // x = 5 on the left ruler is (5 - 24 - 10) / 10 = -2.9 mm. A click without a move thus ends
    // off the page, and the guide made by the press is removed by the usual rule.
    left.Send(RulerMessages::LButtonDown, 5, 100);
    left.Send(RulerMessages::LButtonUp, 5, 100, 0);
    EXPECT_EQ(guides->GuideCount(), 2);

    // A press that lands on an existing guide takes it and adds none.
    top.Send(RulerMessages::LButtonDown, 100, TopY(20));
    // The hit test comes before adding: ruler x = 100 and y = 230 are page point (9, 20), on the
    // guide made first. It keeps its index 0 when it is dropped at 35.
    EXPECT_EQ(guides->GuideCount(), 2);
    top.Send(RulerMessages::MouseMove, 100, TopY(35));
    top.Send(RulerMessages::LButtonUp, 100, TopY(35), 0);
    EXPECT_EQ(guides->GuideCount(), 2);
    EXPECT_TRUE(SameGuide(guides->GuideByIndex(0), {0, 35}, {90, 35}));
}

// Both rulers report in their own pixels. The top ruler's height is taken off y and the left
// ruler's width off x, which gives client coordinates for the two hair lines and for the view.
TEST_F(RulerGuides, RulerMovesSetBothHairLinesAndReachTheView)
{
    int32_t calls = 0, seenX = 0, seenY = 0;
    TdtpRulerLink* seenSender = nullptr;
    d.OnRulerMouseMove = [&](TdtpRulerLink* s, uint32_t, int32_t x, int32_t y) {
        // The last call wins, so after the two moves the captured values belong to the left ruler:
        // x = 60 - 24 = 36, y = 80.
        ++calls, seenSender = s, seenX = x, seenY = y;
    };
    top.Send(RulerMessages::MouseMove, 120, 70);
    EXPECT_EQ(top.FHair, 120);
    EXPECT_EQ(left.FHair, 50) << "ruler y less the ruler's height";
    left.Send(RulerMessages::MouseMove, 60, 80);
    EXPECT_EQ(top.FHair, 36) << "ruler x less the ruler's width";
    EXPECT_EQ(left.FHair, 80);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seenSender, &left);
    EXPECT_EQ(seenX, 36);
    EXPECT_EQ(seenY, 80);
    // Messages other than moves, presses and releases of the left button do nothing.
    top.Send(RulerMessages::RButtonDown, 100, 5);
    top.Send(RulerMessages::LButtonDblClk, 100, 5);
    EXPECT_EQ(guides->GuideCount(), 0);
}

// A view repaints between mouse moves, and the thumbnail is rendered from the same page. Neither
// may reset the selected guide, or the later release off the page would no longer delete it.
TEST_F(RulerGuides, PaintingDuringADragDoesNotEndIt)
{
    // 92 x 52 mm at 10 px/mm is 920 x 520, the same area as passed to PaintShapeTo.
    TBitmap32 b(920, 520);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = ctx.CacheDpm = 10;
    top.Send(RulerMessages::LButtonDown, 100, 5);
    top.Send(RulerMessages::MouseMove, 100, TopY(10));
    page->PaintShapeTo(b, {0, 0, 92, 52}, ctx, false);
    (void)page->Thumbnail();
    top.Send(RulerMessages::MouseMove, 100, TopY(-4));
    top.Send(RulerMessages::LButtonUp, 100, TopY(-4), 0);
    EXPECT_EQ(guides->GuideCount(), 0) << "dragged off the page after the repaint";
}

TEST_F(RulerGuides, TheCurrentPageOwnsTheRulers)
{
    d.PageAdd(nullptr);
    TdtpPage* second = d.Pages(1);
    // Changing the current page has to wire the rulers anew; otherwise the guide pulled next would
    // land on the first page.
    d.SetCurrentPageIndex(1);
    top.Send(RulerMessages::LButtonDown, 100, 5);
    top.Send(RulerMessages::MouseMove, 100, TopY(20));
    top.Send(RulerMessages::LButtonUp, 100, TopY(20), 0);
    EXPECT_EQ(second->PageGuides()->GuideCount(), 1);
    EXPECT_EQ(guides->GuideCount(), 0);

    // The page that is deleted leaves no live handler behind.
    d.PageDelete(1);
    // The ruler may not call into the deleted page. A press and release at y = 5 stays off the
    // page, so even if another page takes it, no guide remains to disturb the count below.
    top.Send(RulerMessages::LButtonDown, 100, 5);
    top.Send(RulerMessages::LButtonUp, 100, 5, 0);
    d.SetCurrentPageIndex(0);
    top.Send(RulerMessages::LButtonDown, 100, 5);
    top.Send(RulerMessages::MouseMove, 100, TopY(20));
    top.Send(RulerMessages::LButtonUp, 100, TopY(20), 0);
    EXPECT_EQ(guides->GuideCount(), 1);

    // A ruler taken off the document is no longer wired.
    d.SetRulerTop(nullptr);
    // Detaching clears both directions: the handler that leads to the page and the ruler's own
    // note of its document.
    EXPECT_FALSE(top.OnRulerEvent);
    EXPECT_EQ(top.AttachedDocument(), nullptr);
}

TEST(RulerLinks, EitherSideMayGoFirst)
{
    // Held by a unique_ptr so that the ruler can be destroyed in the middle of the test, while the
    // document is alive.
    auto ruler = std::make_unique<TFakeRuler>(rdTop, 300, 20);
    TCornerFake corner;
    {
        TdtpDocument d;
        d.SetRulerTop(ruler.get());
        d.SetRulerCorner(&corner);
        EXPECT_TRUE(ruler->OnRulerEvent) << "wired to the current page at once";
        EXPECT_EQ(ruler->AttachedDocument(), &d);
        // The ruler goes first here: its destruction must clear the document's pointer and leave
        // the corner's link as it was.
        ruler.reset();
        EXPECT_EQ(d.RulerTop(), nullptr);
        EXPECT_EQ(d.RulerCorner(), &corner);
        ruler = std::make_unique<TFakeRuler>(rdTop, 300, 20);
        d.SetRulerTop(ruler.get());
    }
    // Now the document has gone first, at the end of the block, and the links still held by the
    // ruler and the corner must be cleared by it.
    EXPECT_EQ(ruler->AttachedDocument(), nullptr);
    EXPECT_EQ(corner.AttachedDocument(), nullptr);
    EXPECT_FALSE(ruler->OnRulerEvent);
    // With no handler left, a press must pass without effect rather than reach the destroyed page.
    ruler->Send(RulerMessages::LButtonDown, 10, 10);

    // Attached to a second document, a ruler leaves the first.
    TdtpDocument a, b;
    a.SetRulerLeft(ruler.get());
    // A ruler has one document at a time, so attaching it to b also has to empty the slot in a.
    b.SetRulerLeft(ruler.get());
    EXPECT_EQ(a.RulerLeft(), nullptr);
    EXPECT_EQ(b.RulerLeft(), ruler.get());
}

// The offset is the scroll position less the page's position, times the pixels per millimetre: (0
// - 1) * 10 = -10 at first, then (6 - 1) * 20 = 100 and (3.5 - 1) * 20 = 50.
TEST_F(RulerGuides, RulersFollowTheUnitTheZoomAndTheScrollPosition)
{
    TCornerFake corner;
    d.SetRulerCorner(&corner);
    d.SetRulerUnits(ruInch);
    EXPECT_EQ(top.FUnits, ruInch);
    EXPECT_EQ(left.FUnits, ruInch);
    EXPECT_EQ(corner.FUnits, ruInch);
    // The client origin lies 1 mm above and left of the page: offset -10 px at 10 px/mm.
    EXPECT_DOUBLE_EQ(top.FDpm, 10);
    EXPECT_NEAR(top.FOffset, -10, 1e-4);
    EXPECT_NEAR(left.FOffset, -10, 1e-4);
    d.SetWindowLeft(6);
    d.SetWindowTop(3.5f);
    d.SetScreenDpm(20);
    d.UpdateRulers();
    EXPECT_DOUBLE_EQ(top.FDpm, 20);
    EXPECT_NEAR(top.FOffset, 20 * 5, 1e-3);
    EXPECT_NEAR(left.FOffset, 20 * 2.5, 1e-3);
    // The corner is a local of this test and dies before the fixture's document, so it is taken
    // off here.
    d.SetRulerCorner(nullptr);
}

// --- XML -------------------------------------------------------------------------------------

namespace {

std::string PageXml(const TdtpPage& p)
{
    TXmlDocument x;
    // Reset gives the root element that the page writes into, so the text holds this page alone
    // and no document around it.
    p.SaveToXml(x.Reset("Page"));
    return x.WriteToUtf8();
}

// Works on whatever page it is given, so it can be called twice on the same one to check that
// loading replaces the guides.
void LoadPageXml(TdtpPage& p, std::string_view xml)
{
    TXmlDocument x;
    x.LoadFromBytes(xml);
    p.LoadFromXml(x.Root());
}

} // namespace

TEST_F(Guides, XmlRoundTripWithDigitNamedElements)
{
    // Without guides the page writes no element for them at all, not even a count of zero.
    EXPECT_EQ(PageXml(*page).find("PageGuides"), std::string::npos);
    AddVertical(30.25f);
    AddHorizontal(0.5f);
    const std::string xml = PageXml(*page);
    // The count comes first, followed by the guides in elements named by their index. Names that
    // start with a digit are not legal in standard XML, so both writer and reader have to allow
    // them.
    EXPECT_NE(xml.find("<PageGuides><Cnt>2</Cnt><0>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("</0><1>"), std::string::npos);
    EXPECT_NE(xml.find("<SPY>.5</SPY>"), std::string::npos) << "no leading zero";

    TdtpDocument d2;
    TdtpPage* p2 = d2.CurrentPage();
    // The colour belongs to the document and is not taken from the page's XML, so it is set before
    // loading and has to survive it.
    d2.SetGuideColor(0x00FF00);
    LoadPageXml(*p2, xml);
    ASSERT_EQ(p2->PageGuides()->GuideCount(), 2);
    // 30.25 and 0.5 have exact binary values, so the comparison after the trip through text can be
    // exact.
    EXPECT_TRUE(SameGuide(p2->PageGuides()->GuideByIndex(0), {30.25f, 0}, {30.25f, 50}));
    EXPECT_TRUE(SameGuide(p2->PageGuides()->GuideByIndex(1), {0, 0.5f}, {90, 0.5f}));
    EXPECT_EQ(p2->PageGuides()->GuideColor(), 0x00FF00) << "the document's colour";
    // Reading the same XML again gives the same guides, not twice as many.
    LoadPageXml(*p2, xml);
    EXPECT_EQ(p2->PageGuides()->GuideCount(), 2);
}

// The count is an upper limit, not a promise. A billion with one element present gives one guide,
// a negative or unreadable count gives none. Names that are not plain indices are passed over, and
// a repeated index yields one guide.
TEST_F(Guides, BadGuideXmlIsBounded)
{
    struct Case
    {
        const char* guides;
        int32_t count;
    } cases[] = {
        {"<Cnt>1000000000</Cnt><0><SPX>1</SPX><SPY>0</SPY><EPX>1</EPX><EPY>50</EPY></0>", 1},
        {"<Cnt>-5</Cnt><0><SPX>1</SPX></0>", 0},
        {"<Cnt>x</Cnt><0><SPX>1</SPX></0>", 0},
        {"<Cnt>3</Cnt><0><SPX>1</SPX></0><2><SPX>2</SPX></2>", 2},
        {"<Cnt>2</Cnt><a><SPX>1</SPX></a><-1/><01x/><1><SPX>4</SPX></1>", 1},
        {"<Cnt>1</Cnt><0><SPX>nan</SPX><SPY>1e30</SPY><EPX>-1e39</EPX><EPY>inf</EPY></0>", 1},
        {"<Cnt>2</Cnt><0><SPX>1</SPX></0><0><SPX>9</SPX></0>", 1},
    };
    for (const Case& c : cases) {
        const std::string xml =
            std::string("<Page><IsDefaultPage>true</IsDefaultPage><PageGuides>") + c.guides +
            "</PageGuides></Page>";
        // A fresh document for each case, so that no guide from the case before can add to the
        // count.
        TdtpDocument d2;
        TdtpPage* p2 = d2.CurrentPage();
        ASSERT_NO_THROW(LoadPageXml(*p2, xml)) << c.guides;
        TdtpPageGuides* g = p2->PageGuides();
        ASSERT_EQ(g->GuideCount(), c.count) << c.guides;
        for (int32_t i = 0; i < g->GuideCount(); ++i) {
            const TdtpGuide* q = g->GuideByIndex(i);
            // NaN, infinities and values such as 1e30 must not get through to the pixel
            // conversion; what remains has to be finite and within 100000 either way.
            for (float v : {q->StartPoint.X, q->StartPoint.Y, q->EndPoint.X, q->EndPoint.Y}) {
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_LE(std::fabs(v), 100000.0f);
            }
        }
    }
    // The first child of a name counts; the missing index 1 is skipped, not read as (0, 0).
    TdtpDocument d2;
    LoadPageXml(*d2.CurrentPage(), "<Page><PageGuides><Cnt>3</Cnt><0><SPX>1</SPX></0><2><SPX>2"
                                   "</SPX><EPX>2</EPX><EPY>9</EPY></2></PageGuides></Page>");
    // The guides are packed without gaps, so the element named 2 becomes the guide with index 1.
    EXPECT_EQ(d2.CurrentPage()->PageGuides()->GuideByIndex(1)->StartPoint.X, 2);
}

// --- painting --------------------------------------------------------------------------------

namespace {

// A shape whose pixels are known exactly, so that the tests can tell whether a guide was drawn
// before or after it.
class TBlackShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TBlackShape)
public:
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        // The two corners go through the current paint matrix, so the rectangle follows the
        // resolution and position of the rendering in progress.
        const TPoint a = ShapeToPoint({0, 0}), z = ShapeToPoint({DocWidth(), DocHeight()});
        b.FillRectS({a.X, a.Y, z.X, z.Y}, 0xFF000000);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TBlackShape)

} // namespace

struct GuidePaint : Guides
{
    void SetUp() override
    {
        Guides::SetUp();
        AddVertical(30);
        AddHorizontal(20);
        // 90 x 50 mm at 10 px/mm fills the bitmap, so page millimetres times 10 are bitmap pixels
        // here, without the 10 px border of the client.
        b.SetSize(900, 500);
    }
    void Paint(TDeviceType type)
    {
        TDeviceContext ctx;
        ctx.DeviceType = type;
        ctx.ActualDpm = ctx.CacheDpm = 10;
        // Guides combine with what is already there, so leftovers from an earlier paint would
        // distort the result.
        b.Clear(0);
        page->PaintShapeTo(b, {0, 0, 90, 50}, ctx, true);
    }
    TBitmap32 b;
};

TEST_F(GuidePaint, GuidesAreXorLinesAcrossThePage)
{
    Paint(dtScreen);
    // Red on white paper (the pen $FFFF00 XOR white); where they cross, white again.
    for (int32_t y : {0, 100, 499})
        EXPECT_EQ(b.Pixel(300, y), 0xFFFF0000u) << y;
    for (int32_t x : {0, 450, 899})
        EXPECT_EQ(b.Pixel(x, 200), 0xFFFF0000u) << x;
    // Both guides pass here, and the second XOR with the same pen undoes the first.
    EXPECT_EQ(b.Pixel(300, 200), 0xFFFFFFFFu);
    // The neighbours on both sides stay white: a guide is one pixel wide whatever the zoom.
    EXPECT_EQ(b.Pixel(299, 100), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(301, 100), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(450, 199), 0xFFFFFFFFu);

    // Drawing them once more erases them.
    TBitmap32 again;
    again.Assign(b);
    // XOR with the same pen is its own inverse, so a guide can be taken off the screen without
    // repainting what lies below it.
    guides->PaintAllGuides(again);
    EXPECT_EQ(again.Pixel(300, 100), 0xFFFFFFFFu);
    EXPECT_EQ(again.Pixel(450, 200), 0xFFFFFFFFu);

    // TColor keeps blue in the high byte, while the bitmap's pixels keep red there; the same blue
    // is therefore 0xFF0000 here and 0xFF0000FF when read back.
    d.SetGuideColor(0xFF0000); // blue
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(300, 100), 0xFF0000FFu);

    d.SetGuidesVisible(false);
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(300, 100), 0xFFFFFFFFu);

    // A guide list can be filled without a page but not painted, since the lines are placed
    // through the page.
    TdtpPageGuides orphan(nullptr);
    orphan.AddGuide(true);
    EXPECT_THROW(orphan.PaintAllGuides(b), EDtpError);
    // Unlike deleting or updating, painting with an index that does not exist is an error and
    // throws.
    EXPECT_THROW(page->PageGuides()->PaintDraggedGuideByIndex(b, 7), EDtpError);
}

TEST_F(GuidePaint, BehindTheShapesOnScreenInFrontInEveryRendering)
{
    auto s = std::make_unique<TBlackShape>();
    TdtpShape* shape = s.get();
    d.ShapeAdd(std::move(s));
    shape->SetDocBounds(20, 10, 30, 30); // covers (300, 200)-(500, 400) px
    // At 10 px/mm the shape spans 200 to 500 across and 100 to 400 down. The pixel (300, 300)
    // therefore lies on the guide and inside the shape, (300, 450) on the guide but below the
    // shape.
    Paint(dtScreen);
    EXPECT_EQ(b.Pixel(300, 300), 0xFF000000u) << "behind the shape";
    EXPECT_EQ(b.Pixel(300, 450), 0xFFFF0000u);
    // Guides behind the shapes are an aid for the screen, so the printer rendering leaves them out
    // and the paper stays white.
    Paint(dtPrinter);
    EXPECT_EQ(b.Pixel(300, 450), 0xFFFFFFFFu) << "not printed";

    d.SetGuidesToFront(true);
    Paint(dtScreen);
    // Black is 0 in each colour channel, so the XOR leaves the pen itself: 0xFFFF00 as TColor,
    // which is 0x00FFFF in the bitmap's order.
    EXPECT_EQ(b.Pixel(300, 300), 0xFF00FFFFu) << "black XOR the pen";
    EXPECT_EQ(b.Pixel(300, 450), 0xFFFF0000u);
    // Bringing the guides to the front also makes them part of the print, over the shape as well
    // as on the bare paper.
    Paint(dtPrinter);
    EXPECT_EQ(b.Pixel(300, 300), 0xFF00FFFFu) << "printed in front";
    EXPECT_EQ(b.Pixel(300, 450), 0xFFFF0000u);
}

TEST(XorLine, EndPixelLeftOutClippedAndSlanted)
{
    TBitmap32 b(20, 10);
    // The half-transparent alpha 0x80 would show if the XOR touched more than the colour channels.
    b.Clear(0x80000000);
    XorLine(b, 3, 2, 3, 6, clWhite);
    EXPECT_EQ(b.Pixel(3, 2), 0x80FFFFFFu) << "alpha kept";
    EXPECT_EQ(b.Pixel(3, 5), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(3, 6), 0x80000000u) << "end pixel left out";
    // The far end lies a million pixels outside. The line is clipped to columns 0 to 15, and
    // clipping must not lose the start pixel.
    XorLine(b, 15, 8, -1000000, 8, clWhite);
    EXPECT_EQ(b.Pixel(0, 8), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(15, 8), 0x80FFFFFFu) << "the start pixel is drawn";
    EXPECT_EQ(b.Pixel(16, 8), 0x80000000u);
    // A slanted line follows the same rule as a straight one: (0, 0) to (6, 6) draws up to (5, 5).
    XorLine(b, 0, 0, 6, 6, clWhite);
    EXPECT_EQ(b.Pixel(4, 4), 0x80FFFFFFu);
    EXPECT_EQ(b.Pixel(6, 6), 0x80000000u);
    // A long slanted line crossing the bitmap is walked only where it meets it.
    XorLine(b, -2000000000, -2000000000, 2000000000, 2000000000, clWhite);
    // The diagonal before had turned this pixel white and the long line turns it back, so clipping
    // keeps the line on its exact path. Its ends are 4,000,000,000 apart, more than a signed
    // 32-bit value can hold.
    EXPECT_EQ(b.Pixel(5, 5), 0x80000000u) << "crossed twice";
}
