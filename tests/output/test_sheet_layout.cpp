// Sheet layout: counts, slot origins, shifts, page margins, map rectangles, cut marks, refused
// input, and real card-sheet layouts.
#include "output/SheetLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plakora;

namespace {

// Converts millimetres to the layout's integer units, 36000 to the millimetre. The cast cuts
// towards zero, so half a unit is added away from zero first; without it a product that lands a
// hair under a whole number would lose a unit. Units(15) is 540000 and Units(-95) is -3420000. An
// int32_t holds lengths up to about 59652 mm either way.
constexpr int32_t Units(double Mm)
{
    return static_cast<int32_t>(Mm * 36000.0 + (Mm >= 0 ? 0.5 : -0.5));
}

// Portrait A4 with a 90 x 50 card plus bleed B.
TSheetLayoutInput A4Card(double B)
{
    // The margins give the place of the first card's trim edge, not of its bleed, and front and
    // back start out equal. The page size includes the bleed on both sides, so A4Card(2) is a 94 x
    // 54 page around a 90 x 50 card. Counts and gaps keep their defaults, which the tests rely on
    // for "as many as fit" and cards edge to edge.
    TSheetLayoutInput in;
    in.paperName = "A4";
    in.mLeft = Units(15);
    in.mTop = Units(22);
    in.bLeft = Units(15);
    in.bTop = Units(22);
    in.pageWidthMm = 90 + 2 * B;
    in.pageHeightMm = 50 + 2 * B;
    in.bleedMm = B;
    return in;
}

} // namespace

// Three ways for bleed and gap to meet: no bleed, bleeds with no gap between the cards, and a gap
// wider than both bleeds together.
TEST(SheetLayout, WorkedExampleAcross)
{
    struct Row
    {
        // B and GX go in; gx is the gap left between the bleed boxes, e the shift for each further
        // column, and pitch the step from one bleed box to the next. x0 and x1 are the left edges
        // of the bleed boxes, trim0 and trim1 those of the cards, B further right.
        double B, GX, gx, e, pitch;
        int32_t nx;
        double x0, x1, trim0, trim1;
    };
    // Second row: the bleed boxes touch, so the pitch is 94 and the block starts at 15 - 2 - 1 x 2
    // = 11. The cards land at 13 and 107, each 2 mm off the stock positions 15 and 105, in
    // opposite directions. Third row: 5 - 2 x 2 = 1 mm stays between the bleed boxes, the pitch is
    // 95 and no shift is needed.
    const Row rows[] = {
        {0, 0, 0, 0, 90, 2, 15, 105, 15, 105},
        {2, 0, 0, 2, 94, 2, 11, 105, 13, 107},
        {2, 5, 1, 0, 95, 2, 13, 108, 15, 110},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "B " << r.B << " GX " << r.GX);
        TSheetLayoutInput in = A4Card(r.B);
        in.gapX = Units(r.GX);
        in.gapY = Units(r.GX);
        TSheetLayout L = ComputeSheetLayout(in);
        ASSERT_TRUE(L.ok) << L.error;
        EXPECT_NEAR(L.gapXMm, r.gx, 1e-9);
        EXPECT_NEAR(L.shiftXMm, r.e, 1e-9);
        EXPECT_NEAR(L.pitchXMm, r.pitch, 1e-9);
        // Must stop the test on a mismatch, since slots 0 and 1 are read below as the two columns
        // of the first row.
        ASSERT_EQ(L.nx, r.nx);
        EXPECT_NEAR(L.sheetSlots[0].xMm, r.x0, 1e-9);
        EXPECT_NEAR(L.sheetSlots[1].xMm, r.x1, 1e-9);
        EXPECT_NEAR(L.sheetSlots[0].trimMm.left, r.trim0, 1e-9);
        EXPECT_NEAR(L.sheetSlots[1].trimMm.left, r.trim1, 1e-9);
        // The trim box is the bare card: its width stays 90 whatever the bleed.
        EXPECT_NEAR(L.sheetSlots[1].trimMm.left + L.sheetSlots[1].trimMm.width, r.trim1 + 90, 1e-9);
        EXPECT_NEAR(L.cardWidthMm, 90, 1e-9);
    }
}

TEST(SheetLayout, SlotsAreNumberedRowByRow)
{
    TSheetLayoutInput in = A4Card(0);
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    ASSERT_EQ(L.nx, 2);
    ASSERT_EQ(L.ny, 5); // (297 - 22) / 50
    ASSERT_EQ(L.sheetSlots.size(), 10u);
    for (const TSheetSlot& s : L.sheetSlots) {
        // k counts from 1, left to right and then down; the 2 is the column count asserted above.
        // Row 1, column 0 gives k = 3, held at index 2.
        EXPECT_EQ(s.k, s.row * 2 + s.column + 1);
        EXPECT_NEAR(s.yMm, 22 + s.row * 50.0, 1e-9);
        EXPECT_NEAR(s.xMm, 15 + s.column * 90.0, 1e-9);
    }
    EXPECT_EQ(L.sheetSlots[2].row, 1);
    EXPECT_EQ(L.sheetSlots[2].column, 0);
}

// An asked count is taken as it stands, even past the sheet's edge; a count of 0 means as many as
// fit, and never less than one.
TEST(SheetLayout, CountsTable)
{
    struct Row
    {
        const char* what;
        const char* paper;
        bool landscape;
        double left, cardW, gapX;
        int32_t numAcross;
        int32_t nx;
    };
    // The last card needs no gap after it, so one gap is added to the free width before dividing:
    // with 5 mm gaps (210 - 20 + 5) / 65 = 3. Landscape gives (297 - 15) / 90 = 3.13, so 3. An
    // exact fit must not lose a card to floating point, which is what the 10.8 and 66.4 row pins
    // down.
    const Row rows[] = {
        {"three asked where two fit", "A4", false, 15, 90, 0, 3, 3},
        {"card wider than the sheet", "A4", false, 15, 300, 0, 0, 1},
        {"margin beyond the sheet", "A4", false, 400, 90, 0, 0, 1},
        {"landscape turns the sheet", "A4", true, 15, 90, 0, 0, 3},
        {"block fills Letter exactly", "Letter", false, 15.9, 100, 0, 0, 2},
        // 10.8 + 3 x 66.4 = 210, where the plain division gives 2.9999999999999996.
        {"block fills A4 exactly", "A4", false, 10.8, 66.4, 0, 0, 3},
        {"block fills A4 exactly with gaps", "A4", false, 20, 60, 5, 0, 3},
        {"SRA3+", "SRA3+", false, 10, 90, 0, 0, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSheetLayoutInput in;
        in.paperName = r.paper;
        in.landscape = r.landscape;
        in.mLeft = Units(r.left);
        in.mTop = Units(10);
        in.gapX = Units(r.gapX);
        in.numAcross = r.numAcross;
        in.pageWidthMm = r.cardW;
        in.pageHeightMm = 50;
        TSheetLayout L = ComputeSheetLayout(in);
        ASSERT_TRUE(L.ok) << L.error;
        EXPECT_EQ(L.nx, r.nx);
        EXPECT_GE(L.ny, 1);
        EXPECT_EQ(L.sheetSlots.size(), static_cast<size_t>(L.nx * L.ny));
    }
    // The third of three asked columns runs past the sheet's edge.
    TSheetLayoutInput in = A4Card(0);
    in.numAcross = 3;
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    // The third card starts at 15 + 2 x 90 = 195 and ends at 285 on a 210 mm sheet.
    EXPECT_GT(L.sheetSlots[2].xMm + L.pageWidthMm, L.sheetWidthMm);
}

// Each direction has its own overlap shift: a gap in one direction keeps that direction's cards
// on their stock positions when the other direction shares its bleeds.
TEST(SheetLayout, RowsAndColumnsShiftIndependently)
{
    TSheetLayoutInput in = A4Card(2);
    in.gapX = 0;
    in.gapY = Units(5);
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    EXPECT_EQ(L.shiftXMm, 2);
    EXPECT_EQ(L.shiftYMm, 0);
    // Stock margin, less the bleed, less one shift for the one further column: 11.
    EXPECT_NEAR(L.sheetSlots[0].xMm, 15 - 2 - 2, 1e-9);
    EXPECT_NEAR(L.sheetSlots[0].trimMm.top, 22, 1e-9); // the rows stay put
    // Slots run row by row, so index nx is the slot straight below slot 0.
    const TSheetSlot& below = L.sheetSlots[static_cast<size_t>(L.nx)];
    // The asked gap is measured between cards, not between bleed boxes: 5 mm here, of which the
    // two bleeds fill 4.
    EXPECT_NEAR(below.trimMm.top - (L.sheetSlots[0].trimMm.top + 50), 5, 1e-9);

    in.gapX = Units(5);
    in.gapY = 0;
    L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    EXPECT_EQ(L.shiftXMm, 0);
    EXPECT_EQ(L.shiftYMm, 2);
    EXPECT_NEAR(L.sheetSlots[0].trimMm.left, 15, 1e-9);
    EXPECT_NEAR(L.frontMargins.top, 22 - 2 - (L.ny - 1) * 2.0, 1e-9);
}

TEST(SheetLayout, FrontMarginsAndBackSheet)
{
    TSheetLayoutInput in = A4Card(2);
    // Back margins unlike the front ones, so that a value taken from the wrong side shows up.
    in.bLeft = Units(20);
    in.bTop = Units(30);
    for (bool back : {false, true}) {
        SCOPED_TRACE(back ? "back" : "front");
        in.backShown = back;
        TSheetLayout L = ComputeSheetLayout(in);
        ASSERT_TRUE(L.ok);
        // Margins always follow the front values: 15 - 2 - (2 - 1) x 2, and the right edge
        // 210 - (15 + 2 x 94 + 0 + 2).
        EXPECT_NEAR(L.frontMargins.left, 11, 1e-9);
        EXPECT_NEAR(L.frontMargins.right, 5, 1e-9);
        // ny is read from the result because the row count follows the margins of the side shown,
        // and the vertical shift grows with it.
        EXPECT_NEAR(L.frontMargins.top, 22 - 2 - (L.ny - 1) * 2.0, 1e-9);
        EXPECT_NEAR(L.frontMargins.bottom, 297 - (22 + L.ny * 54.0 + (L.ny - 1) * 2.0), 1e-9);
        const TSheetSlot& s = L.sheetSlots[0];
        // frontXMm, frontYMm and frontTrimMm keep to the front sheet on both passes, while xMm and
        // yMm follow the side shown: 20 - 2 - 2 = 16 on the back against 11 on the front.
        EXPECT_NEAR(s.frontXMm, 11, 1e-9);
        EXPECT_NEAR(s.frontYMm, L.frontMargins.top, 1e-9);
        EXPECT_NEAR(s.xMm, back ? 16 : 11, 1e-9);
        EXPECT_NEAR(s.yMm, (back ? 30 : 22) - 2 - (L.ny - 1) * 2.0, 1e-9);
        EXPECT_NEAR(s.frontTrimMm.left, 13, 1e-9);
    }
    // The back sheet counts with its own margins: 60 mm at the top leaves room for 4 rows.
    in.backShown = true;
    in.bTop = Units(60);
    // (297 - 60) / 54 = 4.39, so four rows, although the front margin of 22 is unchanged.
    EXPECT_EQ(ComputeSheetLayout(in).ny, 4);
}

TEST(SheetLayout, SheetSizeMapAndPaperNames)
{
    struct Row
    {
        const char* paper;
        bool landscape;
        double singleW, singleH;
        bool known;
        double w, h, divisor;
        int32_t mapW, mapH;
    };
    // Single sizes are rounded to 0.1 mm before they are turned: 90.04 x 50.06 becomes 90.0 x
    // 50.1. The map size is the sheet divided by the divisor and rounded, as in 215.9 / 2.12 =
    // 101.8, so 102. The divisor goes with the paper and not with the width: A4 turned is 297 wide
    // and keeps 2.12, while A3 upright has 3.0. Names are matched with their case, so "a4" is not
    // A4.
    const Row rows[] = {
        {"A4", false, 0, 0, true, 210, 297, 2.12, 99, 140},
        {"A3", false, 0, 0, true, 297, 420, 3.0, 99, 140},
        {"A4", true, 0, 0, true, 297, 210, 2.12, 140, 99},
        {"Letter", false, 0, 0, true, 215.9, 279.4, 2.12, 102, 132},
        {"SRA3+", false, 0, 0, true, 330, 480, 3.0, 110, 160},
        {"Single", false, 90.04, 50.06, false, 90.0, 50.1, 2.12, 42, 24},
        {"Single", true, 90.04, 50.06, false, 50.1, 90.0, 2.12, 24, 42},
        // Names outside the layout papers are laid out like "Single".
        {"Executive", false, 100, 60, false, 100, 60, 2.12, 47, 28},
        {"a4", false, 100, 60, false, 100, 60, 2.12, 47, 28},
        {"", false, 100, 60, false, 100, 60, 2.12, 47, 28},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.paper << (r.landscape ? " landscape" : ""));
        TSheetLayoutInput in;
        in.paperName = r.paper;
        in.landscape = r.landscape;
        in.singleWidthMm = r.singleW;
        in.singleHeightMm = r.singleH;
        // Small enough to fit on the smallest sheet of the table, and large enough to stay under
        // the limit of cards a side on the largest: 480 / 20 = 24.
        in.pageWidthMm = 20;
        in.pageHeightMm = 20;
        TSheetLayout L = ComputeSheetLayout(in);
        ASSERT_TRUE(L.ok) << L.error;
        EXPECT_EQ(L.paperKnown, r.known);
        // Compared exactly: the rounded sheet size has to be the same double as the literal, not
        // merely close to it.
        EXPECT_EQ(L.sheetWidthMm, r.w);
        EXPECT_EQ(L.sheetHeightMm, r.h);
        EXPECT_EQ(L.mapDivisor, r.divisor);
        EXPECT_EQ(L.mapSheetPx.width, r.mapW);
        EXPECT_EQ(L.mapSheetPx.height, r.mapH);
    }
}

TEST(SheetLayout, SlotMapRectangles)
{
    TSheetLayoutInput in = A4Card(2); // PW 94, PH 54
    // Only the left back margin differs from the front, so the map shows which side it follows:
    // the front would put the first slot at 11 / 2.12 = 5 pixels, the back puts it at 3.
    in.bLeft = Units(10);
    in.backShown = true;
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    for (const TSheetSlot& s : L.sheetSlots) {
        EXPECT_EQ(s.mapPx.width, 44);  // 94 / 2.12 = 44.3
        EXPECT_EQ(s.mapPx.height, 25); // 54 / 2.12 = 25.5
        // std::lround takes halves away from zero, unlike the map's own rounding, but no slot
        // position here falls on a half, so both agree.
        EXPECT_EQ(s.mapPx.left, static_cast<int32_t>(std::lround(s.xMm / 2.12)));
        EXPECT_EQ(s.mapPx.top, static_cast<int32_t>(std::lround(s.yMm / 2.12)));
    }
    ASSERT_EQ(L.nx, 2);
    EXPECT_EQ(L.sheetSlots[0].mapPx.left, 3); // (10 - 2 - 2) / 2.12 = 2.83
    EXPECT_EQ(L.sheetSlots[0].mapPx.top, 6);  // (22 - 2 - 8) / 2.12 = 5.66
}

// Both sizes are needed to settle the rule: 2.5 to 2 rules out rounding halves up, and 3.5 to 4
// rules out cutting off the fraction.
TEST(SheetLayout, MapRoundingGoesToEven)
{
    TSheetLayoutInput in;
    in.paperName = "A3";    // 3 mm per pixel
    in.pageWidthMm = 7.5;   // 2.5 px
    in.pageHeightMm = 10.5; // 3.5 px
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    EXPECT_EQ(L.sheetSlots[0].mapPx.width, 2);
    EXPECT_EQ(L.sheetSlots[0].mapPx.height, 4);
}

TEST(SheetLayout, RefusedInput)
{
    struct Row
    {
        const char* what;
        // A plain function pointer; the lambdas below convert to it because they capture nothing.
        void (*change)(TSheetLayoutInput&);
    };
    // Each change spoils an otherwise valid A4Card(2). A bleed of 30 leaves 54 - 60 = -6 mm of
    // card height. Gaps are refused by the pitch they leave: -95 on a 90 mm card gives -5, and -50
    // on a 50 mm card gives exactly 0, which would stack the rows on one another. The limit is 100
    // cards a side, so 101 is the first count refused.
    const Row rows[] = {
        {"zero card width", [](TSheetLayoutInput& i) { i.pageWidthMm = 0; }},
        {"negative card height", [](TSheetLayoutInput& i) { i.pageHeightMm = -50; }},
        {"card width not a number",
         [](TSheetLayoutInput& i) { i.pageWidthMm = std::numeric_limits<double>::quiet_NaN(); }},
        {"infinite card height",
         [](TSheetLayoutInput& i) { i.pageHeightMm = std::numeric_limits<double>::infinity(); }},
        {"negative bleed", [](TSheetLayoutInput& i) { i.bleedMm = -1; }},
        {"bleed not a number",
         [](TSheetLayoutInput& i) { i.bleedMm = std::numeric_limits<double>::quiet_NaN(); }},
        {"bleed eats the card", [](TSheetLayoutInput& i) { i.bleedMm = 30; }},
        {"single sheet without size",
         [](TSheetLayoutInput& i) {
             i.paperName = "Single";
             i.singleWidthMm = 0;
         }},
        {"unknown paper with a negative size",
         [](TSheetLayoutInput& i) {
             i.paperName = "B5";
             i.singleWidthMm = -210;
             i.singleHeightMm = 297;
         }},
        {"single sheet size not a number",
         [](TSheetLayoutInput& i) {
             i.paperName = "Single";
             i.singleWidthMm = 100;
             i.singleHeightMm = std::numeric_limits<double>::quiet_NaN();
         }},
        {"negative gap larger than the card", [](TSheetLayoutInput& i) { i.gapX = Units(-95); }},
        {"negative gap equal to the card", [](TSheetLayoutInput& i) { i.gapY = Units(-50); }},
        {"too many across", [](TSheetLayoutInput& i) { i.numAcross = 101; }},
        {"too many down", [](TSheetLayoutInput& i) { i.numDown = 2000000000; }},
        {"tiny cards fit more than the cap",
         [](TSheetLayoutInput& i) {
             // (210 - 15) / 1.5 = 130 cards, above the limit of 100. The bleed is cleared because
             // 2 mm on each side would eat a 1.5 mm card and the input would be refused for that
             // instead.
             i.pageWidthMm = 1.5;
             i.bleedMm = 0;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TSheetLayoutInput in = A4Card(2);
        r.change(in);
        TSheetLayout L = ComputeSheetLayout(in);
        EXPECT_FALSE(L.ok);
        EXPECT_FALSE(L.error.empty());
        EXPECT_TRUE(L.sheetSlots.empty());
        EXPECT_EQ(L.SlotCount(), 0);
        // A refused layout can still be handed on: with no slots, none of the three mark styles
        // draws anything.
        for (int32_t style = 1; style <= 3; ++style) {
            TCutMarks m = ComputeCutMarks(L, style);
            EXPECT_TRUE(m.lines.empty());
            EXPECT_TRUE(m.frames.empty());
        }
    }
    // Extreme but valid values stay finite: margins at the ends of the integer range.
    TSheetLayoutInput in = A4Card(2);
    in.mLeft = std::numeric_limits<int32_t>::max();
    in.mTop = std::numeric_limits<int32_t>::min();
    // The row count has to be fixed here. With the top margin some 59652 mm above the sheet, as
    // many rows as fit would be over a thousand and the input would be refused.
    in.numDown = 2;
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    // The left margin lies far beyond the sheet, so nothing fits and the minimum of one column
    // applies.
    EXPECT_EQ(L.nx, 1);
    for (const TSheetSlot& s : L.sheetSlots)
        EXPECT_TRUE(std::isfinite(s.xMm) && std::isfinite(s.yMm));
}

TEST(CutMarks, CornerCrossesOfOneSlot)
{
    TSheetLayoutInput in = A4Card(2);
    // With one card each way there is no further column or row to shift for, so the trim box sits
    // exactly at the margins (15, 22) despite the bleed and the zero gap.
    in.numAcross = 1;
    in.numDown = 1;
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_TRUE(L.ok);
    TCutMarks m = ComputeCutMarks(L, 3);
    // Two lines for each of the four corners. The comparison below goes by index, so it fixes the
    // drawing order as well: the horizontal lines first, then the vertical ones.
    ASSERT_EQ(m.lines.size(), 8u);
    EXPECT_TRUE(m.frames.empty());
    // Trim corners (15, 22) and (105, 72), arms of 2 mm, in drawing order.
    const TCutLine expected[] = {
        {103, 22, 107, 22}, {103, 72, 107, 72}, {13, 22, 17, 22}, {13, 72, 17, 72},
        {15, 70, 15, 74},   {105, 70, 105, 74}, {15, 20, 15, 24}, {105, 20, 105, 24},
    };
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m.lines[i].x1, expected[i].x1, 1e-9);
        EXPECT_NEAR(m.lines[i].y1, expected[i].y1, 1e-9);
        EXPECT_NEAR(m.lines[i].x2, expected[i].x2, 1e-9);
        EXPECT_NEAR(m.lines[i].y2, expected[i].y2, 1e-9);
    }
}

TEST(CutMarks, CountsAndDisabledSlots)
{
    TSheetLayoutInput in = A4Card(0);
    TSheetLayout L = ComputeSheetLayout(in);
    ASSERT_EQ(L.SlotCount(), 10);
    // A line counts as vertical when both ends have exactly the same x.
    auto vertical = [](const TCutMarks& m) {
        size_t n = 0;
        for (const TCutLine& l : m.lines)
            n += l.x1 == l.x2 ? 1 : 0;
        return n;
    };
    struct Row
    {
        int32_t style;
        int32_t disabledK; // 0: all enabled
        size_t lines, verticals, frames;
    };
    // The style 1 numbers work out as four horizontal ticks for each enabled slot and four
    // vertical ones for each enabled slot of the last row: 10 x 4 + 2 x 4 = 48. Slot 9 is in the
    // last row, so turning it off takes 8 lines; slot 3 is not, and takes 4. Style 2 gives one
    // frame a slot, style 3 eight lines a slot, half of them vertical. Styles 0 and 4 draw
    // nothing.
    const Row rows[] = {
        {1, 0, 48, 8, 0},  {1, 9, 40, 4, 0},   {1, 3, 44, 8, 0}, {2, 0, 0, 0, 10}, {2, 4, 0, 0, 9},
        {3, 0, 80, 40, 0}, {3, 10, 72, 36, 0}, {0, 0, 0, 0, 0},  {4, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "style " << r.style << " off " << r.disabledK);
        std::vector<bool> enabled(10, true);
        // disabledK counts from 1 like the slot's k, the flags from 0.
        if (r.disabledK > 0) enabled[static_cast<size_t>(r.disabledK - 1)] = false;
        TCutMarks m = ComputeCutMarks(L, r.style, enabled);
        EXPECT_EQ(m.lines.size(), r.lines);
        EXPECT_EQ(vertical(m), r.verticals);
        EXPECT_EQ(m.frames.size(), r.frames);
    }
    // Frames are the trim boxes of the enabled sheetSlots, in slot order.
    std::vector<bool> enabled(10, true);
    // Index 3 is slot 4. Its frame is left out rather than kept as an empty place, so frame 3
    // below belongs to the slot at index 4.
    enabled[3] = false;
    TCutMarks m = ComputeCutMarks(L, 2, enabled);
    ASSERT_EQ(m.frames.size(), 9u);
    EXPECT_EQ(m.frames[3].left, L.sheetSlots[4].frontTrimMm.left);
    EXPECT_EQ(m.frames[3].top, L.sheetSlots[4].frontTrimMm.top);
    EXPECT_EQ(m.frames[3].width, 90);
    EXPECT_EQ(m.frames[3].height, 50);
}

// The outside ticks stand 1 to 6 mm beyond the outer bleed edges of the block on all four
// sides, also when only one direction has a gap.
TEST(CutMarks, OutsideTicksHugTheBlock)
{
    // Together with the bleeds these cover gaps of zero, gaps narrower than the two bleeds and
    // gaps wider than them, also mixed: with B 2, the pair 3 and 8 overlaps the bleeds across but
    // not down.
    const double gaps[][2] = {{0, 0}, {5, 5}, {0, 5}, {5, 0}, {3, 8}};
    for (double B : {0.0, 2.0, 3.0}) {
        for (const auto& g : gaps) {
            SCOPED_TRACE(testing::Message() << "B " << B << " GX " << g[0] << " GY " << g[1]);
            TSheetLayoutInput in = A4Card(B);
            in.gapX = Units(g[0]);
            in.gapY = Units(g[1]);
            TSheetLayout L = ComputeSheetLayout(in);
            ASSERT_TRUE(L.ok);
            // First and last slot are opposite corners of the block. The front positions are used
            // because the marks follow the front sheet, and they include the bleed.
            const TSheetSlot& last = L.sheetSlots.back();
            const double left = L.sheetSlots.front().frontXMm;
            const double top = L.sheetSlots.front().frontYMm;
            const double right = last.frontXMm + L.pageWidthMm;
            const double bottom = last.frontYMm + L.pageHeightMm;
            TCutMarks m = ComputeCutMarks(L, 1);
            // Without a line the loop below would pass without checking anything.
            ASSERT_FALSE(m.lines.empty());
            // 1 to 6 mm beyond the block, or to the sheet's edge where it is nearer.
            for (const TCutLine& l : m.lines) {
                if (l.x1 == l.x2) { // vertical: above or below the block
                    // Sorted first, so the check does not depend on the direction in which a tick
                    // is drawn.
                    const double near = std::min(l.y1, l.y2), far = std::max(l.y1, l.y2);
                    if (far < top) {
                        EXPECT_NEAR(top - far, 1, 1e-9);
                        EXPECT_NEAR(top - near, std::min(6.0, top), 1e-9);
                    } else {
                        EXPECT_NEAR(near - bottom, 1, 1e-9);
                        // The shorter case does occur: with B 0 and GY 5 the five rows end at 22 +
                        // 5 x 50 + 4 x 5 = 292, so the ticks below have 5 mm of sheet and not 6.
                        EXPECT_NEAR(far - bottom, std::min(6.0, L.sheetHeightMm - bottom), 1e-9);
                    }
                } else {
                    const double near = std::min(l.x1, l.x2), far = std::max(l.x1, l.x2);
                    if (far < left) {
                        EXPECT_NEAR(left - far, 1, 1e-9);
                        EXPECT_NEAR(left - near, std::min(6.0, left), 1e-9);
                    } else {
                        EXPECT_NEAR(near - right, 1, 1e-9);
                        EXPECT_NEAR(far - right, std::min(6.0, L.sheetWidthMm - right), 1e-9);
                    }
                }
            }
        }
    }
}

// Published card sheets: the trim boxes land where the maker puts the cards (to 0.01 mm) and
// the counts of "as many as fit" match the sheet.
TEST(SheetLayout, PublishedCardSheets)
{
    struct Row
    {
        const char* product;
        const char* paper;
        double cardW, cardH;
        int32_t across, down;
        double left, top, pitchX, pitchY;
    };
    const Row rows[] = {
        {"APLI 02793", "A4", 90.0, 50.8, 2, 5, 15.0, 22.0, 90.0, 50.8},
        {"Avery 5371", "Letter", 88.9, 50.8, 2, 5, 19.05, 12.7, 88.9, 50.8},
        {"Zweckform 32010", "A4", 84.998, 54.0, 2, 5, 14.111, 14.111, 94.897, 53.975},
        {"Zweckform 32015", "A4", 85.0, 54.0, 2, 4, 17.0, 31.5, 91.0, 60.0},
        {"DECAdry OCC-3342", "A4", 85.0, 54.0, 2, 5, 15.0, 13.5, 95.0, 54.0},
        {"Russian A3 5x9", "A3", 90.0, 50.0, 3, 8, 14.0, 10.0, 90.0, 50.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.product);
        // First with the maker's counts given, then with 0 so that the layout has to find the same
        // counts itself.
        for (bool fixedCounts : {true, false}) {
            TSheetLayoutInput in;
            in.paperName = r.paper;
            in.mLeft = in.bLeft = Units(r.left);
            in.mTop = in.bTop = Units(r.top);
            // The table holds pitches, the layout takes gaps. A pitch slightly under the card size
            // gives a small negative gap, as in 53.975 - 54 = -0.025 mm, which is accepted because
            // the pitch stays above zero.
            in.gapX = Units(r.pitchX - r.cardW);
            in.gapY = Units(r.pitchY - r.cardH);
            in.numAcross = fixedCounts ? r.across : 0;
            in.numDown = fixedCounts ? r.down : 0;
            in.pageWidthMm = r.cardW;
            in.pageHeightMm = r.cardH;
            TSheetLayout L = ComputeSheetLayout(in);
            ASSERT_TRUE(L.ok) << L.error;
            ASSERT_EQ(L.nx, r.across);
            ASSERT_EQ(L.ny, r.down);
            for (const TSheetSlot& s : L.sheetSlots) {
                EXPECT_NEAR(s.trimMm.left, r.left + s.column * r.pitchX, 0.01);
                EXPECT_NEAR(s.trimMm.top, r.top + s.row * r.pitchY, 0.01);
                EXPECT_NEAR(s.trimMm.width, r.cardW, 1e-9);
            }
        }
    }
}
