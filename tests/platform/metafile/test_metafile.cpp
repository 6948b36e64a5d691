// The EMF and WMF reader and player: headers and sizes, every truncation and crafted record
// sizes, pens and brushes (solid, hatch, pattern), the forced pen and brush, world transforms,
// clipping, paths, bitmaps, the object table's bounds, the pixel budget, and garbage input
// (text records among it; their drawing is tested in test_metafile_text.cpp).
#include "MetafileTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using namespace plakora;
using namespace plakora::test;

namespace {

// The default size of 100 matches the 100 x 100 logical pictures most tests write, so one logical
// unit is one pixel and a coordinate in a record can be probed directly with Pixel. Changing the
// default would move every probe off its shape.
TBitmap32 Render(const QByteArray& bytes, const TMetafileRecordCallback& cb = {},
                 TPlayStats* stats = nullptr, int size = 100)
{
    return RenderMetafile(bytes, size, size, cb, stats);
}

// A blue-outlined green rectangle and a green line, drawn in a 100 x 100 picture.
TEmfWriter Sample()
{
    // Handles 1, 2 and 3 are chosen by the caller in an EMF, so the second pen gets a new handle
    // while the first stays in the table. The line at x = 70 lies clear of the rectangle, which
    // ends at 60, so outline, fill and line can be probed separately.
    TEmfWriter w(100, 100);
    w.CreatePen(1, 0, 3, kBlueRef).CreateBrush(2, 0, kGreenRef).Select(1).Select(2);
    w.Rectangle(10, 10, 60, 60);
    w.CreatePen(3, 0, 3, kGreenRef).Select(3).Poly(4, {{70, 10}, {70, 90}});
    return w;
}

// Text records: fonts upright and turned, alignment, colours, an opaque clipped string with
// a spacing array, the current position.
TEmfWriter TextSample()
{
    TEmfWriter w(120, 80);
    w.CreateFont(1, -14, QStringLiteral("Arial"), 700, false, true).Select(1);
    w.U32Record(24, kRedRef).U32Record(25, kGreenRef).U32Record(18, 2).U32Record(22, 24);
    w.TextOut(10, 20, QStringLiteral("Text \u20AC"));
    // The spacing array needs one advance per character: "Spaced" has six letters and six entries
    // of 9, 54 units in all. Starting at x = 10 the string ends near 64, inside the rectangle from
    // 5 to 70.
    w.TextOut(10, 40, QStringLiteral("Spaced"), 6, {5, 28, 70, 44}, {9, 9, 9, 9, 9, 9});
    w.CreateFont(2, 18, QStringLiteral("Times New Roman"), 400, true, false, true, 450).Select(2);
    // With this alignment the string starts from the current position, which the next record sets
    // to (0, 0), rather than from the point passed to TextOut. The alignment is put back to 24
    // before the PolyTextOut record, whose strings are placed by their own points.
    w.U32Record(22, 1 | 6).Record(27, QByteArray(8, 0)).TextOut(0, 0, QStringLiteral("Turned"));
    w.TextOut(0, 0, QStringLiteral("Ansi \x80"), 0, {0, 0, 0, 0}, {}, true);
    w.U32Record(22, 24).PolyTextOut(
        {{5, 60, QStringLiteral("Poly")}, {50, 70, QStringLiteral("Text")}});
    w.SmallTextOut(70, 30, QStringLiteral("Small"), true);
    return w;
}

// The WMF counterpart of TextSample. No handle is given on creation: the font takes the first free
// slot, which is why Select(0) finds it.
TWmfWriter TextSampleWmf()
{
    TWmfWriter w(120, 80);
    w.CreateFont(-14, "Arial", 400, true).Select(0).Record(0x012E, {24});
    // WMF parameters are 16-bit words, so a COLORREF goes in as its low word and then its high
    // word: 0xFF0000 becomes 0x0000, 0x00FF.
    w.Record(0x0209, {int16_t(kBlueRef & 0xFFFF), int16_t(kBlueRef >> 16)});
    w.TextOut(5, 20, "TextOut").Record(0x0108, {2});
    w.ExtTextOut(5, 50, "ExtText", 6, {0, 30, 60, 60}, {8, 8, 8, 8, 8, 8, 8});
    return w;
}

// Compares each of the four bytes, alpha included, on its own. The tolerance is therefore per
// channel, not a sum: with 8, a pixel may be off by 8 in every channel and still match.
bool Near(TColor32 a, TColor32 b, int tol = 8)
{
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
    return true;
}

// Forces a pen and a brush onto every record, as the metafile shape does.
TMetafileRecordCallback Override(TGdiObjectRef pen, TGdiObjectRef brush)
{
    // Captures by value, since the callback runs after Override has returned. The old object is
    // put back after each record, so a file's own select record is undone for the forced kind,
    // while the kind passed as null is left entirely to the file. Returning 1 after each record
    // lets the playback go on.
    return [=](TMetafileCanvas& c, const TMetafileRecord& r) {
        TGdiObjectRef oldPen, oldBrush;
        if (pen) oldPen = c.SelectPen(pen);
        if (brush) oldBrush = c.SelectBrush(brush);
        c.PlayRecord(r);
        if (pen) c.SelectPen(oldPen);
        if (brush) c.SelectBrush(oldBrush);
        return 1;
    };
}

} // namespace

TEST(MetafileReader, HeadersSizesAndRecords)
{
    const QByteArray emf = Sample().Bytes();
    auto m = TMetafile::FromBytes(emf);
    EXPECT_EQ(m->Kind(), mkEmf);
    EXPECT_NEAR(m->Width(), 100, 1);
    EXPECT_NEAR(m->Height(), 100, 1);
    EXPECT_FALSE(m->Truncated());
    // The EMF header is not counted among the records: the eight calls in Sample plus the end
    // record make nine.
    EXPECT_EQ(m->Records().size(), 9u) << "eight drawing and object records and the end";
    EXPECT_EQ(m->Records().back().Type, 14u);
    EXPECT_EQ(m->HandleCount(), 16u);

    TWmfWriter w(300, 150);
    w.CreatePen(0, 1, kRedRef).Select(0).Rectangle(10, 10, 100, 100);
    auto wm = TMetafile::FromBytes(w.Bytes());
    EXPECT_EQ(wm->Kind(), mkWmf);
    EXPECT_EQ(wm->Width(), 300);
    EXPECT_EQ(wm->Height(), 150);
    // Three records are written here; the other two come from the writer itself.
    EXPECT_EQ(wm->Records().size(), 5u);
    // The false argument leaves out the header that would give the size, so the reader has to fall
    // back on the window extent among the records.
    TWmfWriter plain(200, 80, false);
    auto pm = TMetafile::FromBytes(plain.Bytes());
    EXPECT_EQ(pm->Width(), 200) << "the window extent stands in for the size";

    for (const char* bad : {"", "GIF89a", "\x01\x00\x00\x00"})
        EXPECT_THROW(TMetafile::FromBytes(QByteArray(bad)), EMetafileError) << bad;
    EXPECT_FALSE(TMetafile::IsMetafile("<svg/>"));
    EXPECT_TRUE(TMetafile::IsMetafile(emf));
}

// Every prefix of a good file either is refused or keeps whole records only, and plays.
TEST(MetafileReader, EveryTruncationIsSafe)
{
    for (const QByteArray& full :
         {Sample().Bytes(), TextSample().Bytes(), TextSampleWmf().Bytes(), [] {
              TWmfWriter w(100, 100);
              w.CreatePen(0, 2, kRedRef).Select(0).Polyline({{1, 1}, {50, 80}, {90, 10}});
              return w.Bytes();
          }()}) {
        // The record count of the complete file is the upper limit for every prefix of it.
        const size_t whole = TMetafile::FromBytes(full)->Records().size();
        // The loop stops one byte short of the full length, so each prefix lacks at least the last
        // byte of the end record. That is why every prefix that is accepted must report Truncated.
        for (int n = 0; n < full.size(); ++n) {
            const QByteArray part = full.left(n);
            // Only EMetafileError counts as a refusal; another exception type escapes and fails
            // the test. The playback has no assertion of its own, as it only has to finish.
            try {
                auto m = TMetafile::FromBytes(part);
                EXPECT_TRUE(m->Truncated()) << n;
                EXPECT_LE(m->Records().size(), whole);
                for (const TMetafileRecord& r : m->Records())
                    EXPECT_LE(r.Size, uint32_t(n));
                TBitmap32 b(32, 32);
                PlayMetafile(*m, b, {0, 0, 32, 32});
            } catch (const EMetafileError&) {
            }
        }
    }
}

TEST(MetafileReader, CraftedRecordSizes)
{
    const QByteArray good = Sample().Bytes();
    struct Case
    {
        // Each case overwrites one 32-bit field of a good file. A bad header size leaves nothing
        // to read, so the file is refused; a bad record size only ends the reading there, and the
        // records before it are kept.
        const char* name;
        uint32_t at;
        uint32_t value;
        bool refused;
    };
    // The first record after the 88-byte header starts at 88; its size field is at 92.
    const Case cases[] = {
        {"header size below 88", 4, 80, true},
        {"header size beyond the file", 4, 1u << 30, true},
        {"record size 0", 92, 0, false},
        {"record size not a multiple of 4", 92, 21, false},
        {"record size beyond the file", 92, 0x7FFFFFF0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray b = good;
        // EMF fields are little-endian, so the lowest byte goes first: 80 is written as 50 00 00
        // 00 in hexadecimal.
        for (int i = 0; i < 4; ++i)
            b[int(c.at) + i] = char((c.value >> (8 * i)) & 0xFF);
        if (c.refused) {
            EXPECT_THROW(TMetafile::FromBytes(b), EMetafileError);
            continue;
        }
        auto m = TMetafile::FromBytes(b);
        EXPECT_TRUE(m->Truncated());
        // The damaged record is the very first one, so no whole record comes before it and the
        // list stays empty.
        EXPECT_TRUE(m->Records().empty());
    }
}

TEST(MetafilePlayer, OwnColoursAndForcedPenAndBrush)
{
    const QByteArray emf = Sample().Bytes();
    const TBitmap32 own = Render(emf);
    EXPECT_TRUE(Near(own.Pixel(35, 35), kGreen)) << std::hex << own.Pixel(35, 35);
    EXPECT_TRUE(Near(own.Pixel(10, 35), kBlue)) << std::hex << own.Pixel(10, 35);
    EXPECT_TRUE(Near(own.Pixel(70, 50), kGreen));
    EXPECT_EQ(own.Pixel(90, 90), kWhite);

    // A red pen forced onto every record: every stroke pixel is red, the fill stays.
    TPen red;
    red.SetColor(clRed);
    red.SetWidth(3);
    const TBitmap32 forced = Render(emf, Override(MakePenObject(red, red.Width()), nullptr));
    int strokes = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const TColor32 c = forced.Pixel(x, y);
            // Strong blue with weak red singles out the file's blue pen: white has full red, while
            // red and green have no blue, so none of those trips it.
            EXPECT_FALSE((c & 255) > 100 && ((c >> 16) & 255) < 100)
                << "no pixel shows the file's own blue: " << x << "," << y;
            if (((c >> 16) & 255) > 200 && ((c >> 8) & 255) < 60) ++strokes;
        }
    EXPECT_GT(strokes, 400);
    EXPECT_TRUE(Near(forced.Pixel(35, 35), kGreen));
    EXPECT_TRUE(Near(forced.Pixel(70, 50), kRed));

    // A hatch brush forced: the inside shows the cross pattern, lines every 8 pixels.
    TBrush hatch;
    hatch.SetColor(clBlue);
    hatch.SetStyle(bsCross);
    const TBitmap32 hatched = Render(emf, Override(nullptr, MakeBrushObject(hatch)));
    int onLines = 0, between = 0;
    // The range 16 to 55 keeps clear of the 3-wide outline at 10 and 60. It holds 40 x 40 = 1600
    // pixels.
    for (int y = 16; y < 56; ++y)
        for (int x = 16; x < 56; ++x) {
            // The pattern is anchored to the bitmap's pixel grid, not to the rectangle's corner.
            // Lines fall on 20, 28, 36, 44 and 52 both ways: 5 x 40 + 5 x 40 - 25 crossings = 375
            // line pixels, which leaves 1225 between them. The limits below allow a few misses.
            const bool line = (x & 7) == 4 || (y & 7) == 4;
            const TColor32 c = hatched.Pixel(x, y);
            if (line)
                onLines += Near(c, kBlue) ? 1 : 0;
            else
                between += Near(c, kWhite) ? 1 : 0;
        }
    EXPECT_GE(onLines, 370) << "hatch lines";
    EXPECT_GE(between, 1200) << "the opaque background between them is the white background colour";
    // A clear brush forced: nothing is filled.
    TBrush clear;
    clear.SetStyle(bsClear);
    EXPECT_EQ(Render(emf, Override(nullptr, MakeBrushObject(clear))).Pixel(35, 35), kWhite);
    // A pattern brush.
    TBitmap32 pat(2, 2);
    pat.SetPixel(0, 0, kRed);
    pat.SetPixel(1, 0, kBlue);
    pat.SetPixel(0, 1, kBlue);
    pat.SetPixel(1, 1, kRed);
    TBrush patterned;
    patterned.SetBitmap(&pat);
    const TBitmap32 pb = Render(emf, Override(nullptr, MakeBrushObject(patterned)));
    // The 2 x 2 tile repeats from the bitmap's origin, so the parity of x and y picks the tile
    // pixel: (30, 30) is tile (0, 0), red, and (31, 30) is tile (1, 0), blue. The comparison is
    // exact, so the pattern must not be blended or shifted.
    EXPECT_EQ(pb.Pixel(30, 30), kRed);
    EXPECT_EQ(pb.Pixel(31, 30), kBlue);
    EXPECT_EQ(pb.Pixel(31, 31), kRed);
}

TEST(MetafilePlayer, TransformsClipsPathsAndShapes)
{
    // One scene per case: draw appends its records after a shared pen and brush, and expect lists
    // pixels with the colour they must have. Most cases pair a point inside the shape with one
    // that would be painted if the feature were ignored.
    struct Case
    {
        const char* name;
        std::function<void(TEmfWriter&)> draw;
        std::vector<std::pair<TPoint, TColor32>> expect;
    };
    const Case cases[] = {
        {"world transform halves",
         [](TEmfWriter& w) {
             // Halved, the rectangle from 20 to 100 covers 10 to 50. The point (70, 70) would be
             // green if the transform were dropped.
             w.Xform(35, 0.5f, 0, 0, 0.5f, 0, 0);
             w.Rectangle(20, 20, 100, 100);
         },
         {{{30, 30}, kGreen}, {{70, 70}, kWhite}}},
        {"modified transform moves",
         [](TEmfWriter& w) {
             w.Xform(36, 1, 0, 0, 1, 40, 0, 4);
             w.Rectangle(0, 0, 20, 20);
         },
         {{{50, 10}, kGreen}, {{10, 10}, kWhite}}},
        {"clip rectangle",
         [](TEmfWriter& w) {
             w.IntersectClip(0, 0, 50, 100);
             w.Rectangle(10, 10, 90, 90);
         },
         {{{30, 50}, kGreen}, {{70, 50}, kWhite}}},
        {"ellipse",
         [](TEmfWriter& w) { w.Ellipse(10, 10, 90, 90); },
         {{{50, 50}, kGreen}, {{14, 14}, kWhite}}},
        {"path filled",
         [](TEmfWriter& w) {
             // The figure starts at the initial position (0, 0), as no move record comes first,
             // and goes through (80, 20), (80, 80) and (20, 80). The closing edge is at x = 12.5
             // for y = 50, so (10, 50) is just outside; the first edge is at y = 18.75 for x = 75,
             // so (75, 10) is too.
             w.Record(59, {});
             w.Poly(6, {{80, 20}, {80, 80}, {20, 80}});
             w.Record(61, {});
             w.Record(60, {});
             TBytes b;
             b.I32(0).I32(0).I32(100).I32(100);
             w.Record(62, b.B);
         },
         {{{70, 70}, kGreen}, {{10, 50}, kWhite}, {{75, 10}, kWhite}}},
        {"bezier polygon",
         [](TEmfWriter& w) {
             w.Record(59, {});
             TBytes m;
             m.I32(10).I32(50);
             w.Record(27, m.B);
             // Two control points and an end point continue from (10, 50). The curve peaks at y =
             // (50 - 60 - 60 + 50) / 8 = -2.5, and filling closes it along y = 50, so (50, 30) is
             // inside and (50, 60) outside.
             w.Poly(5, {{10, -20}, {90, -20}, {90, 50}});
             w.Record(60, {});
             TBytes b;
             b.I32(0).I32(0).I32(100).I32(100);
             w.Record(62, b.B);
         },
         {{{50, 30}, kGreen}, {{50, 60}, kWhite}}},
        {"stretched bitmap",
         [](TEmfWriter& w) {
             // Each source pixel covers 20 x 20 units of the area from 20 to 60, so the probes at
             // 30 and 50 fall in the middle of four different source pixels.
             w.StretchDib(20, 20, 40, 40, 2, 2, {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000});
         },
         {{{30, 30}, kRed},
          {{50, 30}, kBlue},
          {{30, 50}, kBlue},
          {{50, 50}, kRed},
          {{70, 70}, kWhite}}},
        {"pie, counter-clockwise",
         [](TEmfWriter& w) {
             // The first four numbers are the ellipse's box, the last two pairs the points that
             // set the start and end rays. From the centre (50, 50) they point right and up, so
             // counter-clockwise gives the upper right quarter; the clockwise case gives the other
             // three.
             w.Record(47, Ints({10, 10, 90, 90, 90, 50, 50, 10}));
         },
         {{{65, 35}, kGreen}, {{35, 65}, kWhite}, {{65, 65}, kWhite}}},
        {"pie, clockwise",
         [](TEmfWriter& w) {
             w.U32Record(57, 2);
             w.Record(47, Ints({10, 10, 90, 90, 90, 50, 50, 10}));
         },
         {{{65, 35}, kWhite}, {{35, 65}, kGreen}, {{65, 65}, kGreen}}},
        {"chord",
         [](TEmfWriter& w) {
             // The straight side joins (90, 50) and (50, 10), the line x - y = 40. (75, 25) gives
             // 50 and lies between it and the arc; (60, 40) gives 20 and would be green only in a
             // pie.
             w.Record(46, Ints({10, 10, 90, 90, 90, 50, 50, 10}));
         },
         {{{75, 25}, kGreen}, {{60, 40}, kWhite}}},
        {"clip path",
         [](TEmfWriter& w) {
             w.Record(59, {});
             // The ellipse only builds the path and is not painted. Its radius is 30, and (23, 23)
             // is about 38 from the centre, so it must stay white although the rectangle covers
             // it.
             w.Ellipse(20, 20, 80, 80);
             w.Record(60, {});
             w.U32Record(67, 5);
             w.Rectangle(0, 0, 100, 100);
         },
         {{{50, 50}, kGreen}, {{23, 23}, kWhite}, {{5, 50}, kWhite}}},
        {"clip region",
         [](TEmfWriter& w) {
             // RGN_COPY with one rectangle (0, 0, 50, 100) in reference pixels.
             w.Record(75, Ints({48, 5, 32, 1, 1, 16, 0, 0, 50, 100, 0, 0, 50, 100}));
             w.Rectangle(10, 10, 90, 90);
         },
         {{{30, 50}, kGreen}, {{70, 50}, kWhite}}},
        {"saved and restored clip",
         [](TEmfWriter& w) {
             w.Record(33, {});
             w.IntersectClip(0, 0, 50, 100);
             w.Record(34, Ints({-1}));
             w.Rectangle(10, 10, 90, 90);
         },
         {{{70, 50}, kGreen}}},
        {"xor raster operation",
         [](TEmfWriter& w) {
             // White XORed with the white background gives black, so a plain copy would leave the
             // pixel white and fail.
             w.CreateBrush(6, 0, 0xFFFFFF).Select(6).U32Record(20, 7);
             w.Rectangle(10, 10, 90, 90);
         },
         {{{50, 50}, 0xFF000000u}, {{95, 95}, kWhite}}},
        {"anisotropic window and viewport",
         [](TEmfWriter& w) {
             w.U32Record(17, 8);
             w.Record(9, Ints({1000, 1000}));
             w.Record(11, Ints({100, 100}));
             // A window of 1000 on a viewport of 100 divides by ten, so the rectangle lands on 10
             // to 50.
             w.Rectangle(100, 100, 500, 500);
         },
         {{{30, 30}, kGreen}, {{70, 70}, kWhite}}},
        {"16-bit polygon, winding",
         [](TEmfWriter& w) {
             w.U32Record(19, 2);
             w.Poly16(86, {{10, 10}, {90, 10}, {90, 90}, {10, 90}});
         },
         {{{50, 50}, kGreen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfWriter w(100, 100);
        // Pen style 5 draws nothing, so the probes see only the green fill and no outline can
        // disturb them.
        w.CreatePen(1, 5, 0, 0).CreateBrush(2, 0, kGreenRef).Select(1).Select(2);
        c.draw(w);
        const TBitmap32 b = Render(w.Bytes());
        for (const auto& [p, color] : c.expect)
            EXPECT_TRUE(Near(b.Pixel(p.X, p.Y), color, 40))
                << p.X << "," << p.Y << " is " << std::hex << b.Pixel(p.X, p.Y);
    }
}

TEST(MetafilePlayer, PenStylesAndWidths)
{
    struct Case
    {
        const char* name;
        uint32_t style;
        int32_t width;
        // Runs are the separate dark stretches along the line, thickness the most touched pixels
        // in a column. Four to five runs over 100 pixels mean a dash period of roughly 20 to 25
        // pixels; 15 to 18 mean about 6.
        int minRuns, maxRuns;
        int minThick, maxThick;
    };
    const Case cases[] = {
        {"solid, one pixel", 0, 0, 1, 1, 1, 3},
        {"solid, 9 units", 0, 9, 1, 1, 8, 11},
        {"dashed", 1, 0, 4, 5, 1, 3},
        {"dotted", 2, 0, 15, 18, 1, 3},
        {"null", 5, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEmfWriter w(100, 100);
        w.CreatePen(1, c.style, c.width, 0).Select(1).Poly(4, {{0, 50}, {100, 50}});
        const TBitmap32 b = Render(w.Bytes());
        int runs = 0;
        bool in = false;
        for (int x = 0; x < 100; ++x) {
            // A thin line at y = 50 lies on the border between rows 49 and 50 and may darken
            // either, so both are looked at.
            const bool dark = (b.Pixel(x, 50) & 255) < 160 || (b.Pixel(x, 49) & 255) < 160;
            if (dark && !in) ++runs;
            in = dark;
        }
        EXPECT_GE(runs, c.minRuns);
        EXPECT_LE(runs, c.maxRuns);
        int thick = 0;
        // The two columns at each end are left out so that the pen's ends don't count. Taking the
        // maximum over the columns keeps the gaps of a dashed pen from lowering the result, and
        // the limit of 250 also counts faint, blended pixels.
        for (int x = 2; x < 98; ++x) {
            int t = 0;
            for (int y = 0; y < 100; ++y)
                t += (b.Pixel(x, y) & 255) < 250 ? 1 : 0;
            thick = std::max(thick, t);
        }
        EXPECT_GE(thick, c.minThick);
        EXPECT_LE(thick, c.maxThick);
    }
}

TEST(MetafilePlayer, WmfPensBrushesAndObjectSlots)
{
    TWmfWriter w(100, 100);
    // Objects take the lowest free slot: the pen gets 0, the brush 1. After the delete, the red
    // pen takes slot 0 again, so the second Select(0) must find the new pen and not the old one.
    w.CreatePen(0, 3, kBlueRef).CreateBrush(0, kGreenRef);
    w.Select(0).Select(1).Rectangle(10, 10, 60, 60);
    w.Record(0x01F0, {0}); // delete the pen: slot 0 is free again
    w.CreatePen(0, 3, kRedRef).Select(0).Polyline({{70, 10}, {70, 90}});
    w.Select(500); // no such object
    w.Rectangle(80, 80, 95, 95);
    const TBitmap32 b = Render(w.Bytes());
    EXPECT_TRUE(Near(b.Pixel(35, 35), kGreen));
    EXPECT_TRUE(Near(b.Pixel(10, 35), kBlue, 40));
    EXPECT_TRUE(Near(b.Pixel(70, 50), kRed, 40)) << std::hex << b.Pixel(70, 50);
    EXPECT_TRUE(Near(b.Pixel(88, 88), kGreen)) << "the brush stays selected";
}

TEST(MetafilePlayer, HandlesBeyondTheTableAndHugeRequestsAreRefused)
{
    TEmfWriter w(100, 100);
    w.CreatePen(70000, 0, 3, kRedRef).Select(70000); // beyond every slot: ignored
    w.CreateBrush(3, 0, kGreenRef).Select(3).Select(0x80000005).Rectangle(10, 10, 90, 90);
    w.Delete(1u << 31).Delete(99999);
    TBytes bad;
    // At 8 bytes a point, 0x40000000 points need 0x200000000 bytes, which is 0 in 32 bits. The
    // size check must therefore not multiply in 32 bits, or the count would seem to fit.
    bad.I32(0).I32(0).I32(100).I32(100).U32(0x40000000); // a count far beyond the record
    w.Record(3, bad.B);
    // A DIB that claims 60000 x 60000 pixels with the bits of four.
    const qsizetype before = w.Body.size();
    w.StretchDib(0, 0, 100, 100, 2, 2, {0, 0, 0, 0});
    TBytes big;
    big.I32(60000).I32(60000);
    // Skips the record's type and size (8 bytes), its fixed fields (72) and the bitmap header's
    // own size field (4) to reach width and height, which are replaced in place so the record
    // keeps its length.
    w.Body.replace(before + 8 + 72 + 4, 8, big.B);
    TPlayStats st;
    const TBitmap32 b = Render(w.Bytes(), {}, &st);
    EXPECT_GE(st.Rejected, 2);
    EXPECT_TRUE(Near(b.Pixel(50, 50), kWhite)) << "the null stock brush was selected";
    // Two white pixels would add up to 510. A one-pixel black line at x = 10 darkens one of them
    // or half of both, which brings the sum to about 255 however it is placed.
    EXPECT_LT(int(b.Pixel(9, 50) & 255) + int(b.Pixel(10, 50) & 255), 300)
        << "the default black pen outlines";
}

TEST(MetafilePlayer, PixelBudgetEndsAFloodOfFills)
{
    TEmfWriter w(100, 100);
    w.CreateBrush(1, 0, kGreenRef).Select(1);
    for (int i = 0; i < 20000; ++i)
        w.Rectangle(-1000, -1000, 1000, 1000);
    auto m = TMetafile::FromBytes(w.Bytes());
    TBitmap32 b(200, 200);
    const auto t0 = std::chrono::steady_clock::now();
    // The budget pays for 50 fills of the whole 200 x 200 bitmap, 2,000,000 pixels. Each rectangle
    // covers all of it, so playback has to stop far before the 20,000 rectangles; 200 records
    // leaves a wide margin.
    const TPlayStats st = PlayMetafile(*m, b, {0, 0, 200, 200}, {}, 200 * 200 * 50);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(st.BudgetExhausted);
    EXPECT_LT(st.Records, 200);
    EXPECT_LT(s, 5.0);
}

// Polygons of 65,535 points whose edges run from the top to the bottom of the picture cover few
// pixels each but make the rasterizer walk every edge on every scanline: the playback pays for
// the points and the crossings and stops once its default budget is spent, long before the
// sixty polygons are drawn.
TEST(MetafilePlayer, BudgetCountsTheEdgesOfHugePolygons)
{
    TWmfWriter w(100, 100);
    w.CreateBrush(0, kGreenRef).Select(0);
    constexpr int kPoints = 65535, kPolygons = 60;
    for (int i = 0; i < kPolygons; ++i) {
        TBytes p;
        p.U16(1).U16(kPoints); // one polygon (a POLYGON record counts its points signed)
        for (int k = 0; k < kPoints; ++k)
            p.I16(int16_t(k % 100)).I16(k % 2 ? 100 : 0);
        w.RecordBytes(0x0538, p.B); // META_POLYPOLYGON
    }
    auto m = TMetafile::FromBytes(w.Bytes());
    ASSERT_EQ(m->Kind(), mkWmf);
    TBitmap32 b(100, 100);
    const TPlayStats st = PlayMetafile(*m, b, {0, 0, 100, 100});
    EXPECT_TRUE(st.BudgetExhausted);
    EXPECT_LT(st.Records, 3 + kPolygons);
    // The first ones are drawn.
    int32_t drawn = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            drawn += b.Pixel(x, y) != 0;
    // The bitmap was not cleared to white, so a pixel that is still 0 counts as untouched. This
    // guards against a budget so strict that nothing is drawn at all.
    EXPECT_GT(drawn, 0);
}

// Random garbage and mutated good files: every one is refused or played without harm.
TEST(MetafilePlayer, GarbageAndMutations)
{
    // The fixed seed makes a failing input come back on the next run.
    std::mt19937 rng(12345);
    std::vector<QByteArray> seeds = {Sample().Bytes(), TextSample().Bytes(),
                                     TextSampleWmf().Bytes()};
    {
        TWmfWriter w(100, 100);
        w.CreatePen(0, 2, kRedRef).CreateBrush(2, kBlueRef, 3).Select(0).Select(1);
        w.Rectangle(5, 5, 95, 95).Polyline({{1, 1}, {99, 99}});
        seeds.push_back(w.Bytes());
    }
    int played = 0;
    for (int i = 0; i < 600; ++i) {
        QByteArray b = seeds[size_t(i) % seeds.size()];
        // One to eight bytes are overwritten, so most of a file stays well formed and the damage
        // gets past the header checks into the records.
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const int at = int(rng() % uint32_t(b.size()));
            b[at] = char(rng());
        }
        // Twelve of the 600 inputs are instead a single byte repeated 0 to 399 times, which
        // includes the empty file.
        if (i % 50 == 0) b = QByteArray(int(rng() % 400), char(rng()));
        try {
            auto m = TMetafile::FromBytes(b);
            TBitmap32 out(48, 48);
            PlayMetafile(*m, out, {0, 0, 48, 48});
            ++played;
        } catch (const EMetafileError&) {
        }
    }
    // More than half must be played; otherwise a reader that refused everything would pass.
    EXPECT_GT(played, 300);
}

// Writes the seed files of the fuzz target (run with PLAKORA_WRITE_FUZZ_SEEDS=<folder>;
// fuzz/corpus/fuzz_metafile holds what it wrote).
TEST(MetafileSeeds, WriteWhenAsked)
{
    // Without the variable the test is skipped, so an ordinary run writes no files.
    const QByteArray dir = qgetenv("PLAKORA_WRITE_FUZZ_SEEDS");
    if (dir.isEmpty()) GTEST_SKIP() << "no seed folder asked for";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    TWmfWriter w(100, 100);
    w.CreatePen(0, 2, kRedRef).CreateBrush(2, kBlueRef, 3).Select(0).Select(1);
    w.Rectangle(5, 5, 95, 95).Polyline({{1, 1}, {99, 99}});
    TEmfWriter e(64, 64);
    e.CreatePen(1, 0, 2, kBlueRef).CreateBrush(2, 2, kGreenRef, 5).Select(1).Select(2);
    e.Xform(35, 0.5f, 0.1f, 0, 0.5f, 3, 4).Ellipse(0, 0, 60, 40).IntersectClip(0, 0, 30, 64);
    e.StretchDib(0, 0, 20, 20, 2, 2, {0xFF0000, 0xFF, 0xFF, 0xFF0000});
    const std::pair<const char*, QByteArray> files[] = {{"sample.emf", Sample().Bytes()},
                                                        {"shapes.emf", e.Bytes()},
                                                        {"sample.wmf", w.Bytes()},
                                                        {"text.emf", TextSample().Bytes()},
                                                        {"text.wmf", TextSampleWmf().Bytes()},
                                                        {"dashed_circle.emf", CraftedDashedEllipse()}};
    // The fuzz target's first byte picks the target size and the forced pen and brush.
    for (const auto& [name, bytes] : files)
        for (const auto& [prefix, control] :
             {std::pair{"seed_", '\x00'}, std::pair{"seedf_", '\x55'}}) {
            // Each sample is written twice, once for each control byte, giving twelve files.
            // Opening for writing empties an existing file, so a rerun replaces the old seeds.
            QFile f(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(prefix) +
                    QLatin1String(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1, control) + bytes);
        }
}
