// The preview's sheets: the print-ready working copy, the fill (slot order, names, positions,
// the first slot's caches shared by every other, every slot's pixels equal to slot 1's), slot
// toggling on both sheets, cut marks as shapes, and another document in a slot.
#include "PreviewFixture.h"

#include "engine/effects/dtpCMYKEffect.h"
#include "engine/effects/dtpEffect.h"
#include "engine/model/dtpError.h"
#include "engine/shapes/dtpLineShape.h"
#include "support/HeapPeak.h"
#include "support/ShapeCrowds.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

// The fixture holds a two-sided 90 by 50 mm card, its working copy and a preview of two sheets,
// built anew for each test. With 15 and 20 mm margins on A4 the slots stand in two columns and
// five rows: slot 1 at (15, 20), slot 2 at (105, 20), slot 9 at (15, 220). The positions and pixel
// probes in the tests below rest on these numbers.
struct Sheets : ::testing::Test
{
    void SetUp() override
    {
        card = QuarterCard(90, 50, true);
        // The fills draw from this copy, so a test that changes the card afterwards has to make
        // the copy again before it fills.
        copy = CreatePrintCopy(*card);
        SetUpPreviewDocument(preview);
        preview.SetPageCount(2);
        record.Paper = QStringLiteral("A4");
        // Units turns millimetres into the record's own integer units, 36000 to the millimetre, so
        // 15 mm is stored as 540000. The layout hands positions back in millimetres.
        record.MLeft = record.BLeft = Units(15);
        record.MTop = record.BTop = Units(20);
        front = ComputeSheetLayout(LayoutInputOf(record, *card, 0, false));
        back = ComputeSheetLayout(LayoutInputOf(record, *card, 0, true));
        // A fatal failure in SetUp keeps the test body from running, so a refused layout stops
        // here instead of sizing the sheets and failing later in less obvious ways.
        ASSERT_TRUE(front.ok);
        SizeSheets(preview, front);
    }
    void FillBoth()
    {
        // Each side needs its own layout, because the back is computed separately. The front is
        // filled last, so it is the sheet most recently filled when the test goes on.
        FillSheetCards(preview, *copy, 1, back);
        FillSheetCards(preview, *copy, 0, front);
    }
    std::unique_ptr<TdtpDocument> card;
    // Members are destroyed in reverse order, so the preview goes before the copy it was filled
    // from, and the copy before the card. Keep this order when adding members.
    std::unique_ptr<TdtpDocument> copy;
    TdtpDocument preview;
    TPreviewLayoutRecord record;
    TSheetLayout front, back;
};

// Passes a missing slot on as null, so that a test can assert on the result. Callers that
// dereference it directly rely on the slot being there.
TdtpShape* Child(TdtpPage* Slot, int I)
{
    return Slot ? Slot->GetShape(I) : nullptr;
}

} // namespace

TEST_F(Sheets, FillPutsOneCopyPerSlotInOrderWithSharedCaches)
{
    ASSERT_EQ(front.SlotCount(), 10);
    int progress = 0;
    FillSheetCards(preview, *copy, 0, front, [&](int32_t Done, int32_t Total) {
        // Counting inside the expectation ties each report to its turn: Done must run 1, 2, 3 up
        // to 10 without a gap or a repeat, and the check after the fill catches reports that stop
        // early.
        EXPECT_EQ(Done, ++progress);
        EXPECT_EQ(Total, 10);
    });
    EXPECT_EQ(progress, 10);
    TdtpPage* sheet = preview.Pages(0);
    EXPECT_EQ(sheet->Name(), QStringLiteral("PrintPreview"));
    ASSERT_EQ(sheet->GetShapeCount(), 10);
    EXPECT_EQ(preview.Tag(), 0);
    TdtpPage* first = SlotShape(*sheet, 1);
    ASSERT_NE(first, nullptr);
    // Both pointers are asserted because the cache checks below dereference them. Shape 0 of slot
    // 1 is the one whose cache the other slots are compared with.
    ASSERT_NE(Child(first, 0), nullptr);
    EXPECT_TRUE(Child(first, 0)->HasValidCache());
    for (const TSheetSlot& s : front.sheetSlots) {
        // Slot k lies at index n - k (each was inserted at the bottom).
        auto* p = dynamic_cast<TdtpPage*>(sheet->GetShape(10 - s.k));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Name(), SlotName(s.k));
        EXPECT_TRUE(p->Visible());
        EXPECT_FALSE(p->AllowSelect());
        // The layout works in doubles and the shapes return floats, hence a tolerance instead of
        // equality.
        EXPECT_NEAR(p->DocLeft(), s.xMm, 1e-4);
        EXPECT_NEAR(p->DocTop(), s.yMm, 1e-4);
        EXPECT_EQ(p->GetShapeCount(), 4);
        // The cached quarter of every copy holds the first copy's cache itself.
        if (s.k > 1) {
            // Equal pixels would not prove this: the check asks for the same cache object, which
            // is what keeps ten slots from rendering and storing the quarter ten times.
            EXPECT_TRUE(Child(p, 0)->SharesCacheWith(*Child(first, 0))) << s.k;
        }
    }
}

TEST_F(Sheets, EverySlotPrintsTheSamePixelsAsTheFirst)
{
    FillBoth();
    TdtpPage* sheet = preview.Pages(0);
    EXPECT_TRUE(Child(SlotShape(*sheet, 7), 0)->SharesCacheWith(*Child(SlotShape(*sheet, 1), 0)));
    // 2 pixels per millimetre; the slots stand on whole millimetres.
    const QImage img = preview.Pages(0)->RenderToImage(50.8f);
    ASSERT_FALSE(img.isNull());
    const TSheetSlot& s1 = front.sheetSlots.front();
    // At 50.8 dpi a millimetre is 50.8 / 25.4 = 2 pixels, so the card is 180 by 100 pixels and
    // slot 1 starts at pixel (30, 40). Whole millimetres matter here: a fractional position would
    // be truncated by the cast and shift the crop against the others.
    const QImage ref = img.copy(int(s1.xMm * 2), int(s1.yMm * 2), 180, 100);
    // Two probes, at (10, 10) and (80, 40) mm in the card, show that the reference really holds
    // the card. Without them ten equally blank crops would pass the comparison below.
    EXPECT_TRUE(Near(ref.pixel(20, 20), TopLeftColor));
    EXPECT_TRUE(Near(ref.pixel(160, 80), BottomRightColor));
    for (const TSheetSlot& s : front.sheetSlots)
        EXPECT_EQ(img.copy(int(s.xMm * 2), int(s.yMm * 2), 180, 100), ref) << "slot " << s.k;
}

TEST_F(Sheets, ShapesReachingPastTheirCardAreCutAtItsEdge)
{
    // One shape crosses the right edge (drawn straight), a translucent one the bottom edge
    // (drawn through its cache): neither reaches the next card or the sheet's margin, and both
    // draw inside their own card.
    constexpr uint32_t yellow = 0x00FFFF, magenta = 0xFF00FF;
    // The first shape spans 80 to 110 mm across a card 90 mm wide, the second 45 to 65 mm down a
    // card 50 mm high. Each leaves a part inside the card to probe and a part that has to be cut.
    AddRect(*card->Pages(0), 80, 20, 30, 10, yellow);
    AddRect(*card->Pages(0), 20, 45, 10, 20, magenta, true);
    // The copy from SetUp does not hold the two new shapes, so it is made again.
    copy = CreatePrintCopy(*card);
    FillSheetCards(preview, *copy, 0, front);
    const QImage img = preview.Pages(0)->RenderToImage(50.8f); // 2 pixels per millimetre
    ASSERT_FALSE(img.isNull());
    auto at = [&](double X, double Y) { return img.pixel(int(X * 2), int(Y * 2)); };
    const TSheetSlot& s1 = front.sheetSlots.front();
    EXPECT_TRUE(Near(at(s1.xMm + 85, s1.yMm + 25), yellow));
    EXPECT_TRUE(Near(at(s1.xMm + 25, s1.yMm + 47.5), magenta));
    const QImage ref = img.copy(int(s1.xMm * 2), int(s1.yMm * 2), 180, 100);
    for (const TSheetSlot& s : front.sheetSlots)
        EXPECT_EQ(img.copy(int(s.xMm * 2), int(s.yMm * 2), 180, 100), ref) << "slot " << s.k;
    // The reference for bare paper is taken at (205, 5) mm, above the first row and right of the
    // last column, which ends at 195 mm.
    const QRgb blank = at(205, 5);
    const TSheetSlot& right = front.sheetSlots[1];
    // Slot 2 ends at 195 mm and the probe is at 200 mm. Uncut, the shape would reach 105 + 110 =
    // 215 mm and cover it.
    EXPECT_EQ(at(right.xMm + 95, right.yMm + 25), blank);
    const TSheetSlot& bottom = front.sheetSlots[8];
    // Index 8 is slot 9, at the left of the bottom row, which ends at 270 mm. The probe is at 275
    // mm, where the uncut shape, reaching 285 mm, would show.
    EXPECT_EQ(at(bottom.xMm + 25, bottom.yMm + 55), blank);
}

TEST_F(Sheets, ARefillReplacesTheSlotsAndARefusedLayoutRaises)
{
    FillSheetCards(preview, *copy, 0, front);
    TPreviewLayoutRecord one = record;
    one.NumAcross = 1;
    one.NumDown = 1;
    const TSheetLayout single = ComputeSheetLayout(LayoutInputOf(one, *card, 0, false));
    FillSheetCards(preview, *copy, 0, single);
    // One shape, not eleven: the fill clears the ten earlier slots before it puts in the new one.
    EXPECT_EQ(preview.Pages(0)->GetShapeCount(), 1);
    EXPECT_EQ(preview.Tag(), 0);
    TSheetLayout refused;
    refused.error = "refused";
    EXPECT_THROW(FillSheetCards(preview, *copy, 0, refused), EDtpError);
    // The preview has two sheets, so index 5 names none. This refusal comes from the index alone,
    // as the layout is a good one, and like the one before it leaves the tag at 0.
    EXPECT_THROW(FillSheetCards(preview, *copy, 5, front), EDtpError);
    EXPECT_EQ(preview.Tag(), 0);
}

TEST_F(Sheets, TogglingASlotHidesItOnBothSheetsAndBack)
{
    FillBoth();
    // The call takes the whole document and a slot number counted from 1, and so reaches both
    // sheets. The states it is checked against are counted from 0: slot 3 is element 2.
    SetSlotEnabled(preview, 3, false);
    for (int i = 0; i < 2; ++i) {
        const std::vector<bool> st = SlotStates(*preview.Pages(i), 10);
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(st[size_t(k - 1)], k != 3) << i << " " << k;
    }
    SetSlotEnabled(preview, 3, true);
    EXPECT_EQ(SlotStates(*preview.Pages(1), 10), std::vector<bool>(10, true));
    // A new fill enables every slot again.
    SetSlotEnabled(preview, 5, false);
    FillSheetCards(preview, *copy, 0, front);
    // Only the front was filled again, so only its slots are checked.
    EXPECT_EQ(SlotStates(*preview.Pages(0), 10), std::vector<bool>(10, true));
}

TEST_F(Sheets, CutMarksFollowStyleAndEnabledSlotsAndTakeANewColour)
{
    FillBoth();
    // Counts the marks on the front sheet by name first, which leaves the slot pages out, and then
    // by type, so that a style drawn with the wrong kind of shape shows up in the pair.
    auto marks = [&] {
        int lines = 0, frames = 0;
        TdtpPage* p = preview.Pages(0);
        for (int i = 0; i < p->GetShapeCount(); ++i) {
            TdtpShape* s = p->GetShape(i);
            if (s->Name() != QStringLiteral("cutmarks")) continue;
            if (dynamic_cast<TdtpLineShape*>(s))
                ++lines;
            else if (dynamic_cast<TdtpRectangleShape*>(s))
                ++frames;
        }
        return std::pair{lines, frames};
    };
    std::vector<bool> on(10, true);
    DrawCutMarks(preview, front, 3, 0x0000FF, on);
    // Style 3 draws eight lines for each enabled slot, 10 * 8 = 80.
    EXPECT_EQ(marks(), (std::pair{80, 0}));
    // Element 3 is slot 4. Its frame is left out, giving 9, and the 80 lines of the call before
    // are gone too: each drawing replaces the marks already there.
    on[3] = false;
    DrawCutMarks(preview, front, 2, 0x0000FF, on);
    EXPECT_EQ(marks(), (std::pair{0, 9}));
    DrawCutMarks(preview, front, 1, 0x0000FF, std::vector<bool>(10, true));
    EXPECT_EQ(marks(), (std::pair{48, 0}));
    // The slots are untouched by the marks.
    EXPECT_EQ(SlotStates(*preview.Pages(0), 10).size(), 10u);
    // RecolorCutMarks is given no sheet, so the front is made the current page before the call.
    preview.SetCurrentPageIndex(0);
    RecolorCutMarks(preview, 0x00FF00);
    TdtpPage* p = preview.Pages(0);
    for (int i = 0; i < p->GetShapeCount(); ++i)
        if (auto* l = dynamic_cast<TdtpLineShape*>(p->GetShape(i))) {
            EXPECT_EQ(uint32_t(l->FillColor()), 0x00FF00u);
        }
    RemoveCutMarks(*p);
    EXPECT_EQ(marks(), (std::pair{0, 0}));
    // Removing the marks leaves the ten slots, so the removal goes by the marks and does not empty
    // the sheet.
    EXPECT_EQ(p->GetShapeCount(), 10);
}

TEST_F(Sheets, MovedMarginsMoveTheFilledSlots)
{
    FillSheetCards(preview, *copy, 0, front);
    record.MLeft = Units(20);
    const TSheetLayout moved = ComputeSheetLayout(LayoutInputOf(record, *card, 0, false));
    PlaceSlots(*preview.Pages(0), moved);
    // Slot 2 is one card width right of the margin: 20 + 90 = 110 mm, where it stood at 105
    // before. PlaceSlots does this on the pages already there, without another fill.
    EXPECT_NEAR(SlotShape(*preview.Pages(0), 2)->DocLeft(), 110, 1e-4);
}

TEST(SheetShapes, ASheetOfTenHoldsItsCardsShapesOnce)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap measured in this build";
    RegisterCardClasses();
    auto card = std::make_unique<TdtpDocument>();
    card->SetDefaultPageWidth(85);
    card->SetDefaultPageHeight(55);
    card->SetPageCount(1);
    // With 4000 shapes the card outweighs the slot pages and other fixed costs, so a slot holding
    // its own shapes would show clearly in the figures.
    testutil::AddSmallShapes(*card->Pages(0), 4000, true);
    const auto copy = CreatePrintCopy(*card);
    TdtpDocument preview;
    SetUpPreviewDocument(preview);
    // The same card on a sheet of one and on a sheet of ten.
    TPreviewLayoutRecord record;
    record.Paper = QStringLiteral("A4");
    record.MLeft = Units(20);
    record.MTop = Units(11);
    const TSheetLayout ten = ComputeSheetLayout(LayoutInputOf(record, *card, 0, false));
    record.NumAcross = record.NumDown = 1;
    const TSheetLayout one = ComputeSheetLayout(LayoutInputOf(record, *card, 0, false));
    ASSERT_EQ(ten.SlotCount(), 10);
    ASSERT_EQ(one.SlotCount(), 1);
    SizeSheets(preview, ten);
    const auto fill = [&](const TSheetLayout& Layout, int64_t& Held, int64_t& Peak) {
        // The sheet is emptied before the measuring starts, so that giving back the previous fill
        // is not set against what the new one takes.
        preview.Pages(0)->ShapeClear();
        testutil::THeapPeak heap;
        FillSheetCards(preview, *copy, 0, Layout);
        Held = heap.HeldBytes();
        Peak = heap.PeakBytes();
    };
    int64_t held1 = 0, peak1 = 0, held10 = 0, peak10 = 0;
    fill(one, held1, peak1);
    fill(ten, held10, peak10);
    // At least 100 bytes a shape must be held after the first fill. A smaller figure would mean
    // that the shapes are not being measured, and the ratios below would say nothing.
    ASSERT_GT(held1, 4000 * 100);
    // Ten slots hold the card's shapes once, as one slot does, and fill in the memory of one.
    EXPECT_LT(held10, held1 * 3 / 2) << "a sheet of one: " << held1;
    EXPECT_LT(peak10, peak1 * 3 / 2) << "a sheet of one: " << peak1;
    // Every slot still shows the card.
    const QImage img = preview.Pages(0)->RenderToImage(50.8f); // 2 pixels per millimetre
    ASSERT_FALSE(img.isNull());
    const TSheetSlot& s1 = ten.sheetSlots.front();
    const QImage ref = img.copy(int(s1.xMm * 2), int(s1.yMm * 2), 170, 110);
    // Two differing pixels show that the crop is not one flat colour, so the equality below
    // compares real content.
    EXPECT_NE(ref.pixel(1, 1), ref.pixel(60, 90));
    for (const TSheetSlot& s : ten.sheetSlots)
        EXPECT_EQ(img.copy(int(s.xMm * 2), int(s.yMm * 2), 170, 110), ref) << "slot " << s.k;
}

TEST_F(Sheets, WhatIsDoneToOneSlotReachesThatSlotAlone)
{
    FillSheetCards(preview, *copy, 0, front);
    TdtpPage* sheet = preview.Pages(0);
    const TSheetSlot& s1 = front.sheetSlots.front();
    const QImage ref = sheet->RenderToImage(50.8f).copy(int(s1.xMm * 2), int(s1.yMm * 2), 180, 100);
    // Asking slot 5 for a shape gives it copies of its own, so hiding one leaves the shapes drawn
    // by the other nine alone.
    SlotShape(*sheet, 5)->GetShape(3)->SetVisible(false); // the bottom right quarter
    QImage without = ref;
    // At 2 pixels per millimetre the hidden quarter covers x 90 to 179 and y 50 to 99. Painting it
    // white in the earlier picture gives what slot 5 should now show.
    for (int y = 50; y < 100; ++y)
        for (int x = 90; x < 180; ++x)
            without.setPixel(x, y, 0xFFFFFFFFu);
    const QImage img = sheet->RenderToImage(50.8f); // 2 pixels per millimetre
    ASSERT_FALSE(img.isNull());
    for (const TSheetSlot& s : front.sheetSlots)
        EXPECT_EQ(img.copy(int(s.xMm * 2), int(s.yMm * 2), 180, 100), s.k == 5 ? without : ref)
            << "slot " << s.k;
}

TEST_F(Sheets, SlotsDrawingOneCardsShapesShowWhatCopiesOfTheirOwnShow)
{
    // A slot turned, mirrored or flipped draws the card as it stands; a slot asked for its
    // shapes takes copies of its own: every slot then shows what it showed before.
    struct Case
    {
        const char* name;
        std::function<void(TdtpPage&)> change;
    };
    const Case cases[] = {
        {"plain", [](TdtpPage&) {}},
        {"mirrored", [](TdtpPage& P) { P.SetMirrored(true); }},
        {"flipped", [](TdtpPage& P) { P.SetFlipped(true); }},
        {"turned", [](TdtpPage& P) { P.SetDocAngle(90); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillSheetCards(preview, *copy, 0, front);
        TdtpPage* sheet = preview.Pages(0);
        c.change(*SlotShape(*sheet, 5));
        for (const float dpi : {50.8f, 300.0f}) {
            const QImage shared = sheet->RenderToImage(dpi);
            ASSERT_FALSE(shared.isNull());
            // This point is at about (52, 59) mm, inside slot 1, which the change to slot 5 does
            // not touch. It guards against two blank pictures being found equal.
            EXPECT_NE(shared.pixel(shared.width() / 4, shared.height() / 5), 0xFFFFFFFFu);
            for (const TSheetSlot& s : front.sheetSlots)
                ASSERT_GT(SlotShape(*sheet, s.k)->GetShapeCount(), 0);
            // The loop above asked each slot for its shapes and so made it take its own copies.
            // This second picture is therefore drawn from those and must match the shared one
            // exactly.
            EXPECT_EQ(sheet->RenderToImage(dpi), shared) << dpi;
            // The slots no longer share after the comparison, so the next resolution needs a new
            // fill. That replaces the pages: the sheet is fetched again and the change to slot 5
            // made again.
            FillSheetCards(preview, *copy, 0, front);
            sheet = preview.Pages(0);
            c.change(*SlotShape(*sheet, 5));
        }
    }
}

TEST(SlotPages, FoundByTheirExactNameTheFirstOfANameWinning)
{
    RegisterCardClasses();
    TdtpDocument d;
    d.SetPageCount(1);
    TdtpPage& sheet = *d.Pages(0);
    struct Child
    {
        const char* name;
        bool visible;
    };
    // The order gives the indexes used below: 0 is "pkn07", 2 and 3 are the two "pkn2", 4 is
    // "pkn3". No page is named for slot 1, and the hidden "pkn4" lies past the three slots asked
    // for.
    for (const Child& c : {Child{"pkn07", false}, Child{"pknx", false}, Child{"pkn2", false},
                           Child{"pkn2", true}, Child{"pkn3", true}, Child{"pkn4", false}}) {
        auto p = std::make_unique<TdtpPage>();
        p->SetName(QString::fromLatin1(c.name));
        p->SetVisible(c.visible);
        sheet.ShapeAdd(std::move(p));
    }
    // "pkn07" is not slot 7 and the slot past the count is not looked at; a slot without a
    // page counts as enabled.
    EXPECT_EQ(SlotStates(sheet, 3), (std::vector<bool>{true, false, true}));
    TSheetLayout layout;
    layout.nx = 3;
    layout.ny = 1;
    for (int32_t k = 1; k <= 3; ++k) {
        TSheetSlot slot;
        slot.k = k;
        slot.column = k - 1;
        // Each slot gets a place of its own, (5, 6), (7, 8) and (9, 10), so a page put in the
        // wrong slot's place is told from one not moved, which stays at 0.
        slot.xMm = 3 + 2 * k;
        slot.yMm = 4 + 2 * k;
        layout.sheetSlots.push_back(slot);
    }
    PlaceSlots(sheet, layout);
    EXPECT_EQ(sheet.GetShape(0)->DocLeft(), 0); // "pkn07" stays
    EXPECT_FLOAT_EQ(sheet.GetShape(2)->DocLeft(), 7);
    EXPECT_FLOAT_EQ(sheet.GetShape(2)->DocTop(), 8);
    EXPECT_EQ(sheet.GetShape(3)->DocLeft(), 0); // the second "pkn2"
    EXPECT_FLOAT_EQ(sheet.GetShape(4)->DocLeft(), 9);
}

TEST_F(Sheets, AnotherDocumentGoesIntoTheSlotsOfItsNumberOnEverySheet)
{
    FillBoth();
    SetSlotEnabled(preview, 2, false);
    auto other = std::make_unique<TdtpDocument>();
    other->SetDefaultPageWidth(90);
    other->SetDefaultPageHeight(50);
    // Two shapes tell the new content from the four on the card's front and the one on its back.
    AddRect(*other->Pages(0), 0, 0, 90, 50, TopRightColor);
    AddRect(*other->Pages(0), 10, 10, 10, 10, BottomLeftColor);
    const float left = SlotShape(*preview.Pages(0), 2)->DocLeft();
    PutDocumentIntoSlots(preview, *other, SlotName(2));
    for (int i = 0; i < 2; ++i) {
        TdtpPage* slot = SlotShape(*preview.Pages(i), 2);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->GetShapeCount(), 2);
        // The slot was switched off before the exchange and stays off: new content replaces the
        // shapes but keeps the slot's visibility, name and place.
        EXPECT_FALSE(slot->Visible());
        EXPECT_EQ(slot->Name(), SlotName(2));
        EXPECT_EQ(SlotShape(*preview.Pages(i), 3)->GetShapeCount(), i == 0 ? 4 : 1);
    }
    EXPECT_EQ(SlotShape(*preview.Pages(0), 2)->DocLeft(), left);
    TdtpDocument empty;
    empty.SetPageCount(0);
    // A document without pages has nothing to put into a slot, so it is refused with an exception.
    EXPECT_THROW(PutDocumentIntoSlots(preview, empty, SlotName(2)), EDtpError);
}

TEST(PrintCopy, KeepsOnlyWhatPrints)
{
    RegisterCardClasses();
    TdtpDocument d;
    d.SetDefaultPageWidth(90);
    d.SetDefaultPageHeight(50);
    TdtpPage* p = d.Pages(0);
    // Relies on AddRect putting the new shape last, which is how the name lands on the right one.
    // The returned pointer belongs to the page.
    auto named = [&](const char* Name, float L, float T, float W, float H) {
        AddRect(*p, L, T, W, H, 0xFF);
        p->GetShape(p->GetShapeCount() - 1)->SetName(QString::fromLatin1(Name));
        return p->GetShape(p->GetShapeCount() - 1);
    };
    named("tlo", 0, 0, 90, 50);
    named("hidden", 5, 5, 10, 10)->SetVisible(false);
    named("outside", 100, 60, 10, 10);
    // It has the same bounds as the first "tlo", is visible and lies on the card, so its name
    // alone is what keeps it out of the copy.
    named("obwdnow", 0, 0, 90, 50);
    named("partly", 85, 45, 10, 10);
    auto* fx = dynamic_cast<TdtpEffectShape*>(named("effects", 10, 10, 20, 20));
    ASSERT_NE(fx, nullptr);
    fx->EffectAddClass(TdtpCMYKEffect::StaticClass(), true);
    fx->EffectAddClass(TdtpCMYKEffect::StaticClass(), false);
    ASSERT_EQ(fx->EffectCount(), 2);
    // Same name and size as the background but 1 mm to the right, so the name is not enough to
    // have it widened: its width stays 90 in the copy.
    named("tlo", 1, 0, 90, 50); // not the full-page background
    auto copy = CreatePrintCopy(d);
    TdtpPage* c = copy->Pages(0);
    QStringList names;
    for (int i = 0; i < c->GetShapeCount(); ++i)
        names << c->GetShape(i)->Name();
    EXPECT_EQ(names, (QStringList{"tlo", "partly", "effects", "tlo"}));
    // The full-page background reaches past the card on every side.
    EXPECT_FLOAT_EQ(c->GetShape(0)->DocLeft(), -0.5f);
    EXPECT_FLOAT_EQ(c->GetShape(0)->DocTop(), -0.5f);
    EXPECT_FLOAT_EQ(c->GetShape(0)->DocWidth(), 91.0f);
    EXPECT_FLOAT_EQ(c->GetShape(0)->DocHeight(), 51.0f);
    EXPECT_FLOAT_EQ(c->GetShape(3)->DocWidth(), 90.0f);
    // The shape itself is kept, but both effects added above are gone from the copy.
    EXPECT_EQ(dynamic_cast<TdtpEffectShape*>(c->GetShape(2))->EffectCount(), 0);
    // The main document is untouched.
    EXPECT_EQ(d.Pages(0)->GetShapeCount(), 7);
    EXPECT_FLOAT_EQ(d.Pages(0)->GetShape(0)->DocWidth(), 90.0f);
}

TEST(PrintCopy, PlainFillsOnTheCardEdgeReachPastIt)
{
    RegisterCardClasses();
    struct Case
    {
        const char* what;
        float l, t, w, h;
        float wl, wt, ww, wh; // the bounds in the copy
        std::function<void(TdtpShape&)> make = {};
    };
    const auto outline = [](TdtpShape& S) {
        dynamic_cast<TdtpPolygonShape&>(S).SetUseOutline(true);
    };
    // An edge close to the card's is moved to 0.5 mm outside it while the opposite edge stays. A
    // right edge at 69.97 + 20 = 89.97 goes to 90.5, giving a width of 20.53; a bottom at 50.3
    // goes to 50.5, giving a height of 10.5. An edge 0.2 mm inside or 3 mm outside is left where
    // it is, as is a shape with an outline or an angle.
    const Case cases[] = {
        {"the card's size", 0, 0, 90, 50, -0.5f, -0.5f, 91, 51},
        {"on the left edge only", 0, 10, 20, 10, -0.5f, 10, 20.5f, 10},
        {"a hair inside the right edge", 69.97f, 10, 20, 10, 69.97f, 10, 20.53f, 10},
        {"a little past the bottom", 10, 40, 20, 10.3f, 10, 40, 20, 10.5f},
        {"inside the card", 0.2f, 0.2f, 20, 10, 0.2f, 0.2f, 20, 10},
        {"far past the edge", -3, 10, 20, 10, -3, 10, 20, 10},
        {"with an outline", 0, 0, 90, 50, 0, 0, 90, 50, outline},
        {"turned", 0, 0, 90, 50, 0, 0, 90, 50, [](TdtpShape& S) { S.SetDocAngle(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TdtpDocument d;
        d.SetDefaultPageWidth(90);
        d.SetDefaultPageHeight(50);
        AddRect(*d.Pages(0), c.l, c.t, c.w, c.h, 0x00FF00);
        TdtpShape* s = d.Pages(0)->GetShape(0);
        if (c.make) c.make(*s);
        const float angle = s->DocAngle();
        // The rectangle is used as four plain numbers: Right holds the width and Bottom the
        // height, not the far edges.
        const TFloatRect before{s->DocLeft(), s->DocTop(), s->DocWidth(), s->DocHeight()};
        auto copy = CreatePrintCopy(d);
        const TdtpShape* k = copy->Pages(0)->GetShape(0);
        ASSERT_NE(k, nullptr);
        if (angle != 0) {
            // A turned shape keeps its bounds as they were.
            EXPECT_FLOAT_EQ(k->DocWidth(), before.Right);
            EXPECT_FLOAT_EQ(k->DocHeight(), before.Bottom);
            continue;
        }
        EXPECT_NEAR(k->DocLeft(), c.wl, 1e-4);
        EXPECT_NEAR(k->DocTop(), c.wt, 1e-4);
        EXPECT_NEAR(k->DocWidth(), c.ww, 1e-4);
        EXPECT_NEAR(k->DocHeight(), c.wh, 1e-4);
    }
    // An ellipse touching the edge keeps its shape.
    TdtpDocument d;
    d.SetDefaultPageWidth(90);
    d.SetDefaultPageHeight(50);
    auto e = std::make_unique<TdtpEllipseShape>();
    e->SetDocBounds(0, 0, 90, 50);
    // Without an outline the ellipse differs from the widened rectangle only in its kind, so that
    // is what keeps its bounds unchanged.
    e->SetUseOutline(false);
    d.Pages(0)->ShapeAdd(std::move(e));
    auto copy = CreatePrintCopy(d);
    EXPECT_FLOAT_EQ(copy->Pages(0)->GetShape(0)->DocLeft(), 0);
    EXPECT_FLOAT_EQ(copy->Pages(0)->GetShape(0)->DocWidth(), 90);
}
