// Text records of the metafile player: alignment around the reference point, text and
// background colours, underline and strike-out, turned text (escapement and world
// transform), clipping, the spacing array and the current position, mappings that scale or
// turn y upwards, the forced pen and brush leaving text alone, and crafted or huge records.
// Expected places come from the font layer's own metrics, not from numbers of one face.
#include "MetafileTestUtil.h"
#include "platform/fonts/DeviceFont.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

using namespace plakora;
using namespace plakora::test;

namespace {

// Builds small EMF and WMF files in memory, plays them onto a white bitmap and measures the pixels
// that result. The tests share one path: a writer or TextEmf makes the bytes, RenderMetafile plays
// them and can fill a TPlayStats, and InkOf reduces the bitmap to a box, a pixel count and a
// summed darkness. Checks compare that box with sizes asked of TDeviceFont, or compare two
// renderings that should agree, so tolerances of a pixel or so absorb smoothing and rounding. Each
// test makes its own files and bitmaps, so none depends on another having run.
const QString kArial = QStringLiteral("Arial");

// Pixels that differ from white: their box (inclusive) and their summed darkness.
struct TInk
{
    // The box starts inside out, with L and T huge and R and B at -1, so the first ink pixel sets
    // all four sides and a picture without ink still has R < L, which is what Empty() tests.
    int L = 1 << 30, T = 1 << 30, R = -1, B = -1;
    int64_t Sum = 0;
    int Count = 0;
    bool Empty() const { return R < L; }
    // The box is inclusive, so its right edge is R + 1: columns 10 to 19 have their centre at (10
    // + 19 + 1) / 2 = 15. The result means nothing for an empty box, so check Empty() first.
    double CentreX() const { return (L + R + 1) / 2.0; }
};

// Sums how far the three low colour bytes fall short of 255: white gives 0, black 765, and pure
// red, green or blue 510. The top byte is ignored, so alpha doesn't count as ink.
int Darkness(TColor32 c)
{
    return 765 - int(c & 255) - int((c >> 8) & 255) - int((c >> 16) & 255);
}

// Pixels below the threshold are left out of the box, the count and the sum alike. The default of
// 60 out of 765 keeps the faintest smoothed edge pixels from widening the box by a column or row.
TInk InkOf(const TBitmap32& b, int threshold = 60)
{
    TInk ink;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const int d = Darkness(b.Pixel(x, y));
            if (d < threshold) continue;
            ink.Sum += d;
            ++ink.Count;
            ink.L = std::min(ink.L, x), ink.R = std::max(ink.R, x);
            ink.T = std::min(ink.T, y), ink.B = std::max(ink.B, y);
        }
    return ink;
}

// Pixels in which two bitmaps of one size differ.
int DifferingPixels(const TBitmap32& a, const TBitmap32& b)
{
    // The loops run over the size of a and read b at the same places, so b must be at least as
    // large. Whole values are compared, top byte included, with no tolerance.
    int n = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            n += a.Pixel(x, y) != b.Pixel(x, y) ? 1 : 0;
    return n;
}

// Whether C is A laid over B with some coverage (channel by channel, within 2).
bool IsBlend(TColor32 c, TColor32 a, TColor32 b)
{
    // The coverage t is taken from the channel in which a and b differ most, where rounding
    // matters least. For red over white with blue at 128, that channel gives t = (128 - 255) / (0
    // - 255), about 0.5, and the other channels must then fit the same t.
    int best = 0;
    double t = 0;
    for (int s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 255) - int((b >> s) & 255);
        // Strictly greater also means d is not zero in the division below. If a and b are equal, t
        // stays 0 and c has to match b itself.
        if (std::abs(d) > std::abs(best)) {
            best = d;
            t = double(int((c >> s) & 255) - int((b >> s) & 255)) / d;
        }
    }
    if (t < -0.01 || t > 1.01) return false;
    for (int s = 0; s < 24; s += 8) {
        const double want = ((b >> s) & 255) + t * (double((a >> s) & 255) - ((b >> s) & 255));
        if (std::fabs(want - double((c >> s) & 255)) > 2.5) return false;
    }
    return true;
}

// An EMF of W x H pixels with Arial at the given height selected, transparent background and
// the given alignment, then whatever Draw adds.
QByteArray TextEmf(int w, int h, int32_t height, uint32_t align,
                   const std::function<void(TEmfWriter&)>& draw, int32_t escapement = 0,
                   int32_t weight = 400, bool underline = false, bool strikeOut = false)
{
    // The font takes handle 1 because EMF keeps handle 0 for the metafile itself. Records 18 and
    // 22 set the background mode and the alignment. They precede draw, so a draw function can
    // override them with records of its own.
    TEmfWriter e(w, h);
    e.CreateFont(1, height, kArial, weight, false, underline, strikeOut, escapement).Select(1);
    e.U32Record(18, 1).U32Record(22, align);
    draw(e);
    return e.Bytes();
}

} // namespace

TEST(MetafileText, AlignmentPlacesTheTextAroundItsReferencePoint)
{
    // The same face and height as in the files, so the expected width, ascent and descent hold for
    // whatever font the system supplies as Arial.
    const TDeviceFont font(kArial, -20, 0);
    const double width = font.TextExtent(u"HHHH").Width;
    const int asc = font.Ascent(), desc = font.Descent();
    struct Case
    {
        const char* name;
        // The values are fields of bits rather than separate flags: centre (6) contains the bit
        // for right (2), and baseline (24) contains the bit for bottom (8). A player that tests
        // single bits would take centred text for right-aligned text.
        uint16_t align;
        double centreX;
        int lastRow; // H ends on the row above the baseline
    };
    // The reference point is (100, 50). With top alignment the baseline is at 50 + asc, with
    // bottom alignment at 50 - desc, and with baseline alignment at 50 itself. H has no descender,
    // so its last row is one less, 49 in the baseline cases.
    const Case cases[] = {
        {"left top", 0, 100 + width / 2, 50 + asc - 1},
        {"right top", 2, 100 - width / 2, 50 + asc - 1},
        {"centre top", 6, 100, 50 + asc - 1},
        {"left baseline", 24, 100 + width / 2, 49},
        {"centre baseline", 6 | 24, 100, 49},
        {"right bottom", 2 | 8, 100 - width / 2, 50 - desc - 1},
        {"left bottom", 8, 100 + width / 2, 50 - desc - 1},
    };
    // Set by the first case and kept over both loops, so the WMF letters are also held to the
    // height of the EMF ones.
    int capHeight = -1;
    for (bool wmf : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wmf ? " (WMF)" : " (EMF)"));
            QByteArray bytes;
            if (wmf) {
                TWmfWriter w(200, 100);
                // WMF objects take the lowest free slot, so the first font is object 0, where the
                // EMF writer names handle 1 explicitly.
                w.CreateFont(-20, "Arial").Select(0);
                w.Record(0x0102, {1}).Record(0x012E, {int16_t(c.align)});
                w.TextOut(100, 50, "HHHH");
                bytes = w.Bytes();
            } else {
                bytes = TextEmf(200, 100, -20, c.align,
                                [](TEmfWriter& e) { e.TextOut(100, 50, QStringLiteral("HHHH")); });
            }
            TPlayStats st;
            const TInk ink = InkOf(RenderMetafile(bytes, 200, 100, {}, &st));
            ASSERT_FALSE(ink.Empty());
            EXPECT_EQ(st.Skipped, 0);
            EXPECT_EQ(st.Rejected, 0);
            EXPECT_NEAR(ink.CentreX(), c.centreX, 1.5);
            // The ink is a little narrower than the advance width, because H leaves some space on
            // either side. The tolerance of 5 allows for that but not for a missing or an
            // additional letter.
            EXPECT_NEAR(ink.R + 1 - ink.L, width, 5.0) << "the four letters, no more";
            EXPECT_NEAR(ink.B, c.lastRow, 1);
            if (capHeight < 0) capHeight = ink.B - ink.T;
            EXPECT_NEAR(ink.B - ink.T, capHeight, 1) << "the same letters in every case";
        }
}

TEST(MetafileText, HeightSignWeightAndFaceFollowTheLogicalFont)
{
    // A negative height is the em, a positive one the cell: ink follows the font layer's
    // own sizes for both, and a bold font puts more ink down than a regular one.
    struct Case
    {
        const char* name;
        int32_t height;
        int32_t weight;
    };
    // The regular em 30 case has to come before the bold one, which compares its ink with the sum
    // stored by it.
    const Case cases[] = {{"em 30", -30, 400}, {"cell 30", 30, 400}, {"em 30 bold", -30, 700}};
    int64_t regularSum = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDeviceFont font(kArial, c.height, c.weight >= 600 ? fsbBold : 0);
        const TInk ink = InkOf(RenderMetafile(
            TextEmf(
                200, 100, c.height, 24,
                [](TEmfWriter& e) { e.TextOut(10, 60, QStringLiteral("HHH")); }, 0, c.weight),
            200, 100));
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR(ink.CentreX(), 10 + font.TextExtent(u"HHH").Width / 2, 1.5);
        // H is as tall as the cap height, about 0.72 em.
        EXPECT_NEAR(ink.B + 1 - ink.T, 0.72 * font.Ppem(), 2.0);
        if (c.weight == 400 && c.height < 0) regularSum = ink.Sum;
        if (c.weight == 700) {
            // Bold has to add more than a quarter to the summed darkness, which is beyond what
            // smoothing alone would change.
            EXPECT_GT(ink.Sum, regularSum * 5 / 4);
        }
    }
    // The stock fonts draw without any font record; a glyph-index string is not drawn.
    TEmfWriter e(200, 100);
    // The top bit of the handle marks a stock object, so no create record comes before it.
    e.U32Record(18, 1).Select(0x80000011).TextOut(10, 10, QStringLiteral("Stock"));
    // Option 0x10 says that the string holds glyph indices. The record is well formed, so it
    // counts as skipped and not as rejected. Drawn at y = 50 it would put ink below row 40, which
    // the check on ink.B would catch.
    e.TextOut(10, 50, QStringLiteral("\x01\x02\x03"), 0x10);
    TPlayStats st;
    const TInk ink = InkOf(RenderMetafile(e.Bytes(), 200, 100, {}, &st));
    ASSERT_FALSE(ink.Empty());
    EXPECT_LT(ink.B, 40) << "only the first string";
    EXPECT_EQ(st.Skipped, 1);
}

TEST(MetafileText, TextColourAndBackgroundModes)
{
    const TDeviceFont font(kArial, -40, 0);
    const double width = font.TextExtent(u"HHH").Width;
    const int cell = font.Ascent() + font.Descent();
    struct Case
    {
        const char* name;
        uint32_t bkMode;
        uint32_t options;
        // Sampled at (21, 21), one pixel in from the reference point. The text is top-aligned
        // there, so the spot lies in the cell but above the capitals, and it shows the background
        // without any letter.
        TColor32 insideCell; // above the capitals, inside the text's cell
        std::vector<std::pair<TColor32, TColor32>> blends; // the colours pixels may mix
    };
    // The pairs say which colours may meet at an edge. In the opaque case red may blend with blue
    // but not with white: a pixel between red and white would mean the letters were smoothed
    // against the paper instead of their background.
    const Case cases[] = {
        {"transparent", 1, 0, kWhite, {{kRed, kWhite}}},
        {"opaque", 2, 0, kBlue, {{kRed, kBlue}, {kBlue, kWhite}}},
        {"transparent, opaque rectangle", 1, 2, kGreen, {{kRed, kGreen}, {kGreen, kWhite}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfWriter e(200, 100);
        e.CreateFont(1, -40, kArial).Select(1);
        e.U32Record(24, kRedRef).U32Record(25, kBlueRef).U32Record(18, c.bkMode);
        // The later colour record wins, so the opaque rectangle is filled with green. The blue set
        // before it must not show anywhere in that case.
        if (c.options & 2) e.U32Record(25, kGreenRef);
        // The rectangle is passed in every case but has an effect just where option 2 is set. It
        // covers the whole picture, so green is then expected outside the text's cell too.
        e.TextOut(20, 20, QStringLiteral("HHH"), c.options, {0, 0, 200, 100});
        const TBitmap32 b = RenderMetafile(e.Bytes(), 200, 100);
        int red = 0, other = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const TColor32 p = b.Pixel(x, y);
                red += p == kRed ? 1 : 0;
                bool mix = false;
                // A pure colour passes as a blend with coverage 0 or 1, so plain letters and plain
                // background need no test of their own. Inside this loop b is a colour of the pair
                // and hides the bitmap of the same name.
                for (const auto& [a, b] : c.blends)
                    mix |= IsBlend(p, a, b);
                other += mix ? 0 : 1;
            }
        EXPECT_GT(red, 200) << "the stems are the text colour";
        EXPECT_EQ(other, 0);
        EXPECT_EQ(b.Pixel(21, 21), c.insideCell);
        // This point lies just right of the cell and the next just below it. They show that an
        // opaque background ends at the text's cell, while an opaque rectangle goes on past it.
        EXPECT_EQ(b.Pixel(20 + int(width) + 3, 30), c.options & 2 ? kGreen : kWhite);
        EXPECT_EQ(b.Pixel(40, 20 + cell + 2), c.options & 2 ? kGreen : kWhite);
    }
}

TEST(MetafileText, UnderlineAndStrikeOutAddALineAcrossTheText)
{
    const TDeviceFont font(kArial, -40, 0);
    const double width = font.TextExtent(u"HHH").Width;
    // Must agree with the y of 60 written in the render function below, as the rows in the cases
    // are counted from it.
    const int baseline = 60;
    auto render = [](bool underline, bool strikeOut) {
        return RenderMetafile(TextEmf(
                                  200, 100, -40, 24,
                                  [](TEmfWriter& e) { e.TextOut(20, 60, QStringLiteral("HHH")); },
                                  0, 400, underline, strikeOut),
                              200, 100);
    };
    const TBitmap32 plain = render(false, false);
    struct Case
    {
        const char* name;
        bool underline, strikeOut;
        int lo, hi; // rows the gained ink lies in
    };
    // With a Ppem of 40 the strike-out has to lie in rows 40 to 59, above the baseline. The
    // underline may use row 60 down to the descent.
    const Case cases[] = {
        {"underline", true, false, baseline, baseline + font.Descent()},
        {"strike-out", false, true, baseline - int(font.Ppem() / 2), baseline - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap32 b = render(c.underline, c.strikeOut);
        int gained = 0, outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                // A pixel counts as gained if it is clearly darker than in the plain picture.
                // Where the strike-out crosses a stem nothing is gained, so the line is seen in
                // the gaps alone, and the check below asks for just half the width in pixels.
                if (Darkness(b.Pixel(x, y)) <= Darkness(plain.Pixel(x, y)) + 60) continue;
                ++gained;
                if (y < c.lo || y > c.hi || x < 19 || x > 21 + width) ++outside;
            }
        EXPECT_GT(gained, width * 0.5);
        EXPECT_EQ(outside, 0);
    }
}

TEST(MetafileText, TurnedTextIsTheUprightTextTurnedAboutItsReferencePoint)
{
    auto draw = [](TEmfWriter& e) { e.TextOut(100, 100, QStringLiteral("HHHF")); };
    const TInk up = InkOf(RenderMetafile(TextEmf(200, 200, -20, 24, draw), 200, 200));
    ASSERT_FALSE(up.Empty());
    // The upright ink box relative to the reference point, pixel edges.
    const double l = up.L - 100, t = up.T - 100, r = up.R + 1 - 100, b = up.B + 1 - 100;
    struct Case
    {
        const char* name;
        int32_t escapement;
        bool world; // turned by a world transform of a quarter clockwise instead
        double L, T, R, B;
    };
    // Escapement is in tenths of a degree, counter-clockwise. With y downwards a quarter turn
    // takes (x, y) to (y, -x), so an upright box of l 2, t -14, r 58, b 0 becomes L -14, T -58, R
    // 0, B -2. The clockwise cases use (-y, x).
    const Case cases[] = {
        {"quarter counter-clockwise", 900, false, t, -r, b, -l},
        {"half", 1800, false, -r, -b, -l, -t},
        {"quarter clockwise", 2700, false, -b, l, -t, r},
        {"world transform", 0, true, -b, l, -t, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap32 bmp = RenderMetafile(TextEmf(
                                                 200, 200, -20, 24,
                                                 [&](TEmfWriter& e) {
                                                     if (c.world) {
                                                         // x' = -y + 200, y' = x: the reference
                                                         // point (100, 100) stays.
                                                         e.Xform(35, 0, 1, -1, 0, 200, 0);
                                                     }
                                                     draw(e);
                                                 },
                                                 c.escapement),
                                             200, 200);
        const TInk ink = InkOf(bmp);
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR(ink.L - 100, c.L, 1.5);
        EXPECT_NEAR(ink.T - 100, c.T, 1.5);
        EXPECT_NEAR(ink.R + 1 - 100, c.R, 1.5);
        EXPECT_NEAR(ink.B + 1 - 100, c.B, 1.5);
        // Turning moves the ink but shouldn't thin or thicken it, so the summed darkness stays
        // within a tenth.
        EXPECT_NEAR(double(ink.Sum), double(up.Sum), up.Sum * 0.1);
    }
    // A sixth of a turn: the ink lies in the turned box and keeps its amount.
    const double a = std::numbers::pi / 6;
    // 300 tenths of a degree are 30 degrees, the same angle as a.
    const TInk turned = InkOf(RenderMetafile(TextEmf(200, 200, -20, 24, draw, 300), 200, 200));
    // Each pair holds a least and a greatest value and starts reversed. The four turned corners of
    // the upright box widen it to the box that has to contain the ink. A full turn of 90 degrees
    // in the formula gives (y, -x), as in the cases above.
    double bx[2] = {1e9, -1e9}, by[2] = {1e9, -1e9};
    for (double x : {l, r})
        for (double y : {t, b}) {
            const double X = x * std::cos(a) + y * std::sin(a),
                         Y = -x * std::sin(a) + y * std::cos(a);
            bx[0] = std::min(bx[0], X), bx[1] = std::max(bx[1], X);
            by[0] = std::min(by[0], Y), by[1] = std::max(by[1], Y);
        }
    EXPECT_GE(turned.L - 100, bx[0] - 2);
    EXPECT_LE(turned.R + 1 - 100, bx[1] + 2);
    EXPECT_GE(turned.T - 100, by[0] - 2);
    EXPECT_LE(turned.B + 1 - 100, by[1] + 2);
    // Cos 30 is about 0.87, so the text keeps over 0.8 of its run, while half its length is added
    // to the height. Together the two checks rule out text left upright and text turned by a
    // quarter.
    EXPECT_GT(turned.R - turned.L, (r - l) * 0.8) << "it still runs mostly across";
    EXPECT_GT(turned.B - turned.T, (b - t) * 2) << "and rises";
    EXPECT_NEAR(double(turned.Sum), double(up.Sum), up.Sum * 0.15);
}

TEST(MetafileText, MappingsScaleTheTextAndKeepItUpright)
{
    // Returns the number of pixels that differ clearly, so a small result means the same picture.
    // Differences up to 90 are let through, as scaled metrics may round edge pixels differently.
    auto same = [](const TBitmap32& a, const TBitmap32& b) {
        int differ = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                differ += std::abs(Darkness(a.Pixel(x, y)) - Darkness(b.Pixel(x, y))) > 90 ? 1 : 0;
        return differ;
    };
    const TBitmap32 plain = RenderMetafile(
        TextEmf(200, 100, -20, 24, [](TEmfWriter& e) { e.TextOut(30, 60, QStringLiteral("FLP")); }),
        200, 100);
    const TInk ink = InkOf(plain);
    // More than 50 ink pixels make the later limit of Count / 20 at least 2. With an empty picture
    // a blank result would look like a near match.
    ASSERT_GT(ink.Count, 50);

    // y upwards: window (200, -100) from origin (0, 100) onto the viewport (200, 100).
    TEmfWriter e(200, 100);
    e.CreateFont(1, -20, kArial).Select(1).U32Record(18, 1).U32Record(22, 24);
    // Map mode 8 is the anisotropic one, in which the window and viewport extents are honoured
    // freely. Here y maps to (y - 100) * 100 / -100 = 100 - y, so the text at 40 lands on row 60,
    // where the plain picture has it.
    e.U32Record(17, 8).Record(9, Ints({200, -100})).Record(11, Ints({200, 100}));
    e.Record(10, Ints({0, 100}));
    e.TextOut(30, 40, QStringLiteral("FLP"));
    EXPECT_LT(same(plain, RenderMetafile(e.Bytes(), 200, 100)), ink.Count / 20)
        << "the same upright letters, not mirrored";

    // A WMF whose window is five times the picture: the height is in window units.
    TWmfWriter w(200, 100);
    // WMF stores the height before the width, so this window is 1000 by 500. Divided by five, the
    // font height of -100 becomes -20 and the point (150, 300) becomes (30, 60), as in the plain
    // picture.
    w.Record(0x020C, {500, 1000}).CreateFont(-100, "Arial").Select(0);
    w.Record(0x0102, {1}).Record(0x012E, {24}).TextOut(150, 300, "FLP");
    EXPECT_LT(same(plain, RenderMetafile(w.Bytes(), 200, 100)), ink.Count / 20);

    // The picture stretched to twice its width: the text is twice as wide, as tall.
    auto m = TMetafile::FromBytes(TextEmf(
        200, 100, -20, 24, [](TEmfWriter& e) { e.TextOut(30, 60, QStringLiteral("FLP")); }));
    TBitmap32 wide(400, 100);
    wide.Clear(kWhite);
    PlayMetafile(*m, wide, {0, 0, 400, 100});
    const TInk stretched = InkOf(wide);
    EXPECT_NEAR(stretched.R + 1 - stretched.L, 2.0 * (ink.R + 1 - ink.L), 3);
    EXPECT_NEAR(stretched.B - stretched.T, ink.B - ink.T, 1);
    EXPECT_NEAR(stretched.L, 2.0 * ink.L, 3);
}

TEST(MetafileText, ClippingKeepsTextInsideTheClip)
{
    // The predicate tells which pixels may be dark. Four letters of em 40 starting at x = 20 run
    // past the right edge of each clip, so missing clipping shows up as ink outside.
    struct Case
    {
        const char* name;
        std::function<void(TEmfWriter&)> draw;
        std::function<bool(int, int)> inside;
    };
    const Case cases[] = {
        {"clip rectangle",
         [](TEmfWriter& e) {
             e.IntersectClip(0, 0, 60, 100);
             e.TextOut(20, 20, QStringLiteral("HHHH"));
         },
         [](int x, int) { return x < 60; }},
        {"clipped text rectangle",
         [](TEmfWriter& e) {
             e.TextOut(20, 20, QStringLiteral("HHHH"), 4, {40, 0, 80, 100});
         },
         [](int x, int) { return x >= 40 && x < 80; }},
        {"clip path (ellipse)",
         [](TEmfWriter& e) {
             // Records 59 and 60 open and close the path, and 67 makes it the clip, with mode 5
             // replacing the previous one. The ellipse is a circle of radius 30 about (60, 40);
             // measuring from pixel centres and allowing 31 leaves room for its smoothed edge.
             e.Record(59, {});
             e.Ellipse(30, 10, 90, 70);
             e.Record(60, {});
             e.U32Record(67, 5);
             e.TextOut(20, 20, QStringLiteral("HHHH"));
         },
         [](int x, int y) { return std::hypot(x + 0.5 - 60, y + 0.5 - 40) <= 31; }},
        {"opaque background clipped by the text rectangle",
         [](TEmfWriter& e) {
             // Replaces the transparent mode set by TextEmf with an opaque black background, so
             // that a background spilling over the rectangle counts as ink just as a letter would.
             e.U32Record(18, 2).U32Record(25, 0);
             e.TextOut(20, 20, QStringLiteral("HHHH"), 4, {40, 0, 80, 100});
         },
         [](int x, int) { return x >= 40 && x < 80; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBitmap32 b = RenderMetafile(TextEmf(200, 100, -40, 0, c.draw), 200, 100);
        int in = 0, out = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (Darkness(b.Pixel(x, y)) > 60) (c.inside(x, y) ? in : out)++;
        EXPECT_GT(in, 100);
        EXPECT_EQ(out, 0);
    }
}

TEST(MetafileText, SpacingArrayAndCurrentPosition)
{
    // Column runs of ink: where each starts.
    auto runs = [](const TBitmap32& b) {
        std::vector<int> starts;
        bool was = false;
        for (int x = 0; x < b.Width(); ++x) {
            bool dark = false;
            for (int y = 0; y < b.Height() && !dark; ++y)
                dark = Darkness(b.Pixel(x, y)) > 200;
            if (dark && !was) starts.push_back(x);
            was = dark;
        }
        return starts;
    };
    // "l" is one stem: every letter is one run of columns.
    const TBitmap32 emf = RenderMetafile(
        TextEmf(300, 60, -30, 24,
                [](TEmfWriter& e) {
                    // The array gives each letter an advance of 40, far more than an "l" has by
                    // itself, so the stems must start 40 columns apart whatever the font's own
                    // widths are.
                    e.TextOut(10, 40, QStringLiteral("llll"), 0, {0, 0, 0, 0}, {40, 40, 40, 40});
                }),
        300, 60);
    TWmfWriter w(300, 60);
    w.CreateFont(-30, "Arial").Select(0).Record(0x0102, {1}).Record(0x012E, {24});
    w.ExtTextOut(10, 40, "llll", 0, {}, {40, 40, 40, 40});
    const TBitmap32 wmf = RenderMetafile(w.Bytes(), 300, 60);
    for (const TBitmap32* b : {&emf, &wmf}) {
        const std::vector<int> s = runs(*b);
        ASSERT_EQ(s.size(), 4u);
        for (size_t i = 1; i < s.size(); ++i)
            EXPECT_NEAR(s[i] - s[i - 1], 40, 1);
    }

    // Two strings from the current position draw what one string of both draws, left- and
    // right-aligned; centred strings leave the position where it is.
    struct Case
    {
        const char* name;
        uint32_t align;
    };
    // Alignment bit 1 makes text start from the current position and move it. The single string
    // drops that bit and uses its own coordinates, which gives the picture to compare with.
    for (const Case& c : {Case{"left", 1 | 24}, Case{"right", 1 | 2 | 24}}) {
        SCOPED_TRACE(c.name);
        const TInk whole = InkOf(RenderMetafile(
            TextEmf(300, 60, -20, c.align & ~1u,
                    [](TEmfWriter& e) { e.TextOut(150, 40, QStringLiteral("HHHH")); }),
            300, 60));
        const TInk parts = InkOf(RenderMetafile(
            TextEmf(300, 60, -20, c.align,
                    [&](TEmfWriter& e) {
                        // Record 27 moves the position to (150, 40), and the strings' own (0, 0)
                        // is ignored. Left-aligned, the second string begins where the first ends;
                        // right-aligned, the position moves left by the first width and the second
                        // string ends there.
                        e.Record(27, Ints({150, 40}));
                        e.TextOut(0, 0, QStringLiteral("HH")).TextOut(0, 0, QStringLiteral("HH"));
                    }),
            300, 60));
        EXPECT_NEAR(parts.L, whole.L, 1);
        EXPECT_NEAR(parts.R, whole.R, 1);
        EXPECT_NEAR(double(parts.Sum), double(whole.Sum), whole.Sum * 0.05);
    }
    // Both strings land on the same spot. Only the box is compared with a single string, not the
    // sum, because drawing smoothed edges twice makes them darker.
    const TInk centred = InkOf(RenderMetafile(
        TextEmf(300, 60, -20, 1 | 6 | 24,
                [](TEmfWriter& e) {
                    e.Record(27, Ints({150, 40}));
                    e.TextOut(0, 0, QStringLiteral("HH")).TextOut(0, 0, QStringLiteral("HH"));
                }),
        300, 60));
    const TInk once = InkOf(
        RenderMetafile(TextEmf(300, 60, -20, 6 | 24,
                               [](TEmfWriter& e) { e.TextOut(150, 40, QStringLiteral("HH")); }),
                       300, 60));
    EXPECT_NEAR(centred.L, once.L, 1);
    EXPECT_NEAR(centred.R, once.R, 1);

    // Extra space after every character (WMF): three gaps of 10 more.
    auto extra = [](int16_t e) {
        TWmfWriter w(300, 60);
        w.CreateFont(-20, "Arial").Select(0).Record(0x0102, {1}).Record(0x012E, {24});
        w.Record(0x0108, {e}).TextOut(10, 40, "HHHH");
        return InkOf(RenderMetafile(w.Bytes(), 300, 60));
    };
    const TInk tight = extra(0), loose = extra(10);
    // The ink runs from the first letter to the last and holds three gaps, 3 * 10 = 30. The space
    // after the fourth letter adds no ink.
    EXPECT_NEAR((loose.R - loose.L) - (tight.R - tight.L), 30, 1.5);
}

TEST(MetafileText, EightBitStringsAreWindowsLatin)
{
    // EXTTEXTOUTA with the euro sign's byte 0x80 draws what EXTTEXTOUTW with U+20AC draws.
    const QString wide = QStringLiteral("H\u20ACx\u00E9");
    QString bytes = QStringLiteral("H x\u00E9");
    // The blank was a placeholder for this byte. In Latin-1 0x80 is a control character and in the
    // Windows code page the euro sign, so plain Latin-1 decoding would give another picture. The é
    // has the same code in both.
    bytes[1] = QChar(0x80);
    const TBitmap32 a =
        RenderMetafile(TextEmf(200, 60, -30, 24,
                               [&](TEmfWriter& e) {
                                   e.TextOut(10, 40, bytes, 0, {0, 0, 0, 0}, {}, true);
                               }),
                       200, 60);
    const TBitmap32 w = RenderMetafile(
        TextEmf(200, 60, -30, 24, [&](TEmfWriter& e) { e.TextOut(10, 40, wide); }), 200, 60);
    const TInk ink = InkOf(w);
    ASSERT_GT(ink.Count, 100);
    // Both records name the same glyphs at the same places, so no tolerance is needed. The count
    // check before it keeps two blank pictures from passing.
    EXPECT_EQ(DifferingPixels(a, w), 0);
}

TEST(MetafileText, PolyAndSmallTextRecordsDrawWhatExtTextOutDraws)
{
    const QString one = QStringLiteral("Hx\u00E9"), two = QStringLiteral("lH");
    auto render = [](const std::function<void(TEmfWriter&)>& d) {
        return RenderMetafile(TextEmf(200, 80, -24, 24, d), 200, 80);
    };
    // Two ordinary text records serve as the model. The cases send the same strings and points by
    // other record types, two strings in one record or one string in each.
    const TBitmap32 want =
        render([&](TEmfWriter& e) { e.TextOut(10, 30, one).TextOut(60, 65, two); });
    ASSERT_GT(InkOf(want).Count, 100);
    struct Case
    {
        const char* name;
        std::function<void(TEmfWriter&)> draw;
    };
    const Case cases[] = {
        {"POLYTEXTOUTW",
         [&](TEmfWriter& e) {
             e.PolyTextOut({{10, 30, one}, {60, 65, two}});
         }},
        {"POLYTEXTOUTA",
         [&](TEmfWriter& e) {
             e.PolyTextOut({{10, 30, one}, {60, 65, two}}, true);
         }},
        {"SMALLTEXTOUT",
         [&](TEmfWriter& e) { e.SmallTextOut(10, 30, one).SmallTextOut(60, 65, two); }},
        {"SMALLTEXTOUT of 8-bit characters",
         [&](TEmfWriter& e) { e.SmallTextOut(10, 30, one, true).SmallTextOut(60, 65, two, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlayStats st;
        const TBitmap32 b = RenderMetafile(TextEmf(200, 80, -24, 24, c.draw), 200, 80, {}, &st);
        EXPECT_EQ(st.Rejected, 0);
        EXPECT_EQ(st.Skipped, 0);
        EXPECT_EQ(DifferingPixels(b, want), 0);
    }
}

TEST(MetafileText, ForcedPenAndBrushLeaveTextItsOwnColours)
{
    // Text is drawn with the font, the text colour and the background colour, none of which
    // the forced pen and brush replace.
    TEmfWriter e(200, 100);
    e.CreateFont(1, -40, kArial).Select(1);
    // Colours in the file have red in the lowest byte, so 0x00FFFF is red plus green, which is
    // yellow. The bitmap has red above green and blue, hence 0xFFFFFF00 in the check at the end.
    e.U32Record(24, kGreenRef).U32Record(25, 0x00FFFF).U32Record(18, 2);
    e.TextOut(20, 20, QStringLiteral("HHH"));
    TPen pen;
    pen.SetColor(clRed);
    pen.SetWidth(3);
    TBrush brush;
    brush.SetColor(clBlue);
    brush.SetStyle(bsCross);
    const TGdiObjectRef p = MakePenObject(pen, pen.Width()), b = MakeBrushObject(brush);
    const TBitmap32 out =
        RenderMetafile(e.Bytes(), 200, 100, [&](TMetafileCanvas& c, const TMetafileRecord& r) {
            // The forced objects are selected around each record and the previous ones put back
            // after it, so the file's own selections carry on between records.
            const TGdiObjectRef op = c.SelectPen(p), ob = c.SelectBrush(b);
            c.PlayRecord(r);
            c.SelectPen(op);
            c.SelectBrush(ob);
            return 1;
        });
    int green = 0, forced = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const TColor32 c = out.Pixel(x, y);
            green += c == kGreen ? 1 : 0;
            // Counts pure red and pure blue, the colours of the pen and the brush. Neither occurs
            // in the file itself, so a single such pixel means one of them was used for text.
            forced += c == kRed || c == kBlue ? 1 : 0;
        }
    EXPECT_GT(green, 200);
    EXPECT_EQ(forced, 0);
    EXPECT_EQ(out.Pixel(21, 21), 0xFFFFFF00u) << "the file's own yellow background";
}

TEST(MetafileText, CraftedAndHugeRecordsAreRefusedOrBounded)
{
    // EXTTEXTOUTW parameters: bounds, mode, scales, then reference, count, string offset,
    // options, rectangle, spacing offset; the string would start at 76.
    auto ext = [](uint32_t count, uint32_t offString, uint32_t offDx, int extra) {
        TBytes p;
        p.Raw(Ints({0, 0, -1, -1, 1, 0, 0, 10, 50}));
        p.U32(count).U32(offString).U32(0).Raw(Ints({0, 0, 0, 0})).U32(offDx);
        for (int i = 0; i < extra; ++i)
            p.U16(u'H');
        return p.B;
    };
    struct Case
    {
        const char* name;
        std::function<QByteArray()> file;
        int rejected;
        int ink; // 1 ink, 0 none, -1 either (a huge letter may show its inside or not)
    };
    auto emf = [](const std::function<void(TEmfWriter&)>& d) {
        // The function is copied into the closure, because the argument may be a temporary and the
        // file isn't built until the loop at the end runs.
        return [d] {
            TEmfWriter e(200, 100);
            e.CreateFont(1, -20, kArial).Select(1);
            d(e);
            return e.Bytes();
        };
    };
    // Malformed records must be counted as rejected, while extreme but well-formed values are
    // played with 0 rejected. In the first case 0x7FFFFFFF characters of 2 bytes plus 76 wrap to
    // 74 in 32 bits, so a bounds check has to use wider arithmetic. The spacing case has its
    // string end at 84, leaving no bytes for the array.
    const Case cases[] = {
        {"count far beyond the record",
         emf([&](TEmfWriter& e) { e.Record(84, ext(0x7FFFFFFF, 76, 0, 4)); }), 1, 0},
        {"string beyond the record", emf([&](TEmfWriter& e) { e.Record(84, ext(4, 4000, 0, 4)); }),
         1, 0},
        {"string offset inside the record's head",
         emf([&](TEmfWriter& e) { e.Record(84, ext(4, 4, 0, 4)); }), 1, 0},
        {"spacing array beyond the record",
         emf([&](TEmfWriter& e) { e.Record(84, ext(4, 76, 84, 4)); }), 1, 0},
        {"record shorter than its text structure", emf([&](TEmfWriter& e) {
             e.Record(84, Ints({0, 0, -1, -1, 1, 0, 0, 10}));
         }),
         1, 0},
        {"many strings claimed", emf([&](TEmfWriter& e) {
             // No text structures follow the count. At 24 bytes each, 0x40000000 of them come to 6
             // * 2^32 bytes, which is 0 in 32 bits, so a wrapped product would appear to fit.
             e.Record(97, Ints({0, 0, -1, -1, 1, 0, 0, 0x40000000}));
         }),
         1, 0},
        {"many strings sharing one long string", emf([&](TEmfWriter& e) {
             // 4000 text structures, all naming the same 30,000 characters at the end.
             const uint32_t n = 4000, at = 8 + 32 + 24 * n, len = 30000;
             TBytes p;
             p.Raw(Ints({0, 0, -1, -1, 1, 0, 0})).U32(n);
             for (uint32_t i = 0; i < n; ++i)
                 p.Raw(Ints({-2000000, 50})).U32(len).U32(at).U32(0x100).U32(0);
             for (uint32_t i = 0; i < len; ++i)
                 p.U16(u'H');
             e.Record(97, p.B);
         }),
         1, 0},
        {"small text count beyond the record", emf([&](TEmfWriter& e) {
             // Claims 1000 characters and ends right after its fixed fields. Option 0x100 says
             // that no rectangle is stored, so the characters would have to follow at once.
             e.Record(108, Ints({10, 50, 1000, 0x100, 1, 0, 0}));
         }),
         1, 0},
        {"font record too short", emf([&](TEmfWriter& e) {
             // The record breaks off after the height. The text behind it still has to draw, with
             // font 1 still selected.
             e.Record(82, Ints({2, -20}));
             e.TextOut(10, 50, QStringLiteral("HH"));
         }),
         1, 1},
        {"huge negative height", emf([&](TEmfWriter& e) {
             // This is the lowest 32-bit integer, which has no positive counterpart in that type,
             // so negating it to get the em overflows unless it is widened first.
             e.CreateFont(2, int32_t(0x80000000u), kArial).Select(2);
             e.TextOut(10, 50, QStringLiteral("HHHHHHHH"));
         }),
         0, -1},
        {"huge positive height", emf([&](TEmfWriter& e) {
             e.CreateFont(2, 0x7FFFFFFF, kArial, 400, true, true, true, int32_t(0x80000000u))
                 .Select(2);
             e.TextOut(-5000, 50, QStringLiteral("HHHHHHHH"));
         }),
         0, -1},
        {"huge spacing", emf([&](TEmfWriter& e) {
             // Two such advances already exceed a signed 32-bit sum. The first letter is placed
             // before any advance applies, so it must show at x = 10.
             e.TextOut(10, 50, QStringLiteral("HHHH"), 0, {0, 0, 0, 0},
                       {0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF});
         }),
         0, 1},
        {"WMF string beyond the record",
         [] {
             TWmfWriter w(200, 100);
             w.CreateFont(-20, "Arial").Select(0);
             w.Record(0x0521, {2000, 0x4848});
             return w.Bytes();
         },
         1, 0},
        {"WMF negative length",
         [] {
             TWmfWriter w(200, 100);
             w.CreateFont(-20, "Arial").Select(0);
             // Apart from the length the record is complete, with two words of characters and then
             // y and x. The sign has to be checked before the length is used to find the
             // coordinates behind the string.
             w.Record(0x0521, {-4, 0x4848, 0x4848, 50, 10});
             return w.Bytes();
         },
         1, 0},
        {"WMF clipped text without its rectangle",
         [] {
             TWmfWriter w(200, 100);
             w.CreateFont(-20, "Arial").Select(0);
             // Option 4 asks for clipping, so a rectangle should follow the four leading words,
             // but the record ends there.
             w.Record(0x0A32, {50, 10, 2, 4});
             return w.Bytes();
         },
         1, 0},
        {"WMF short font record still takes its slot",
         [] {
             TWmfWriter w(200, 100);
             w.Record(0x02FB, {-20, 0});
             // The refused font has to occupy slot 0 so that the brush gets slot 1, the number
             // selected here. Otherwise later object numbers in the file would refer to the wrong
             // objects.
             w.CreateBrush(0, kGreenRef).Select(1).Rectangle(150, 10, 190, 90);
             return w.Bytes();
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlayStats st;
        // The clock covers building the file as well as playing it. The limit of 3 seconds catches
        // work that grows with the sizes a record claims rather than with the bytes it holds.
        const auto t0 = std::chrono::steady_clock::now();
        const TBitmap32 b = RenderMetafile(c.file(), 200, 100, {}, &st);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(s, 3.0);
        EXPECT_EQ(st.Rejected, c.rejected);
        if (c.ink >= 0) {
            EXPECT_EQ(!InkOf(b).Empty(), c.ink == 1);
        }
    }
}

TEST(MetafileText, TextInAPathIsNotDrawn)
{
    TPlayStats st;
    const TBitmap32 b = RenderMetafile(TextEmf(200, 100, -20, 24,
                                               [](TEmfWriter& e) {
                                                   e.Record(59, {});
                                                   // Between records 59 and 60 drawing goes into a
                                                   // path, and nothing strokes or fills that path
                                                   // later. The text record is well formed, so it
                                                   // counts as skipped and leaves no ink.
                                                   e.TextOut(10, 50, QStringLiteral("HHHH"));
                                                   e.Record(60, {});
                                               }),
                                       200, 100, {}, &st);
    EXPECT_TRUE(InkOf(b).Empty());
    EXPECT_EQ(st.Skipped, 1);
}
