// Glyph outlines at the 1000-unit em: metrics against the outline's own extremes and against
// device text at 1000 pixels, characters without ink, records of TrueType outlines,
// presentation forms the face does not map, characters taken from another face, synthetic
// italics and the requested-family test; and the visual order of mixed lines.
#include "platform/fonts/BidiOrder.h"
#include "platform/fonts/DeviceFont.h"
#include "platform/fonts/OutlineFont.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <hb-subset.h>

#include <climits>
#include <cmath>

using namespace plakora;

namespace {

const QString kDejaVu = QStringLiteral("DejaVu Sans");
const char* const kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TExtremes
{
    int64_t MinX = INT64_MAX, MaxX = INT64_MIN, MinY = INT64_MAX, MaxY = INT64_MIN;
};

// The extremes of every point of an outline (controls included), in 16.16.
TExtremes ExtremesOf(const TNativeOutline& O)
{
    TExtremes e;
    auto add = [&](const TFixedPoint& p) {
        e.MinX = std::min<int64_t>(e.MinX, p.X);
        e.MaxX = std::max<int64_t>(e.MaxX, p.X);
        e.MinY = std::min<int64_t>(e.MinY, p.Y);
        e.MaxY = std::max<int64_t>(e.MaxY, p.Y);
    };
    for (const auto& c : O.Contours)
        add(c.Start);
    for (const TFixedPoint& p : O.Points)
        add(p);
    return e;
}

struct TChar
{
    TCharMetrics M;
    TNativeOutline O;
    bool Ok = false;
};

TChar Load(const TOutlineFont& F, char16_t C)
{
    TChar r;
    r.Ok = F.CharOutline(C, r.M, r.O);
    return r;
}

bool SameOutline(const TNativeOutline& A, const TNativeOutline& B)
{
    if (A.Contours.size() != B.Contours.size() || A.Points != B.Points) return false;
    for (size_t i = 0; i < A.Contours.size(); ++i)
        if (!(A.Contours[i].Start == B.Contours[i].Start) ||
            A.Contours[i].RecordCount != B.Contours[i].RecordCount)
            return false;
    return true;
}

} // namespace

TEST(OutlineFont, MetricsAgreeWithTheOutlineAndWithDeviceText)
{
    const auto font = CreateOutlineFont(kDejaVu, 0);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsRequestedFamily());
    // DejaVu's cell is a little taller than its em.
    EXPECT_GT(font->Ascent() + font->Descent(), 1100);
    EXPECT_LT(font->Ascent() + font->Descent(), 1250);
    // At an em of 1000 pixels the device text's advances are the outline font's.
    TDeviceFont device(kDejaVu, -1000, 0);
    for (char16_t c : {u'H', u'o', u'M', u'i', u'W', u'g'}) {
        SCOPED_TRACE(int(c));
        const TChar ch = Load(*font, c);
        ASSERT_TRUE(ch.Ok);
        ASSERT_FALSE(ch.O.Empty());
        EXPECT_NEAR(ch.M.IncX, device.TextExtent(QStringView(&c, 1)).Width, 1.0);
        EXPECT_EQ(ch.M.IncY, 0);
        // The ink box holds every on-curve point, and its sides touch the outline.
        const TExtremes e = ExtremesOf(ch.O);
        EXPECT_LE(ch.M.BlackBoxLeft * 65536LL, e.MinX);
        EXPECT_GE((ch.M.BlackBoxLeft + ch.M.BlackBoxWidth) * 65536LL, e.MaxX - 65536);
        EXPECT_GE(ch.M.BlackBoxTop * 65536LL, e.MaxY - 65536);
        EXPECT_NEAR(ch.M.BlackBoxTop * 65536.0, double(e.MaxY), 2 * 65536.0);
        EXPECT_NEAR((ch.M.BlackBoxTop - ch.M.BlackBoxHeight) * 65536.0, double(e.MinY),
                    2 * 65536.0);
    }
    // A capital stands on the baseline, a descender reaches below it.
    const TChar h = Load(*font, u'H'), g = Load(*font, u'g');
    EXPECT_EQ(h.M.BlackBoxTop, h.M.BlackBoxHeight);
    EXPECT_LT(g.M.BlackBoxTop - g.M.BlackBoxHeight, -100);
}

TEST(OutlineFont, TrueTypeOutlinesAreQuadraticRecords)
{
    const auto font = CreateOutlineFont(kDejaVu, 0);
    ASSERT_TRUE(font);
    const TChar o = Load(*font, u'o');
    ASSERT_EQ(o.O.Contours.size(), 2u);
    int32_t points = 0, quadratic = 0, cubic = 0;
    for (const auto& r : o.O.Records) {
        points += r.Count;
        quadratic += r.Type == orQSpline;
        cubic += r.Type == orCubic;
    }
    EXPECT_GT(quadratic, 0);
    EXPECT_EQ(cubic, 0);
    EXPECT_EQ(size_t(points), o.O.Points.size());
    // Every contour's records lie within the points (none reads past another's).
    int32_t recordsSeen = 0;
    for (const auto& c : o.O.Contours) {
        EXPECT_EQ(c.FirstRecord, recordsSeen);
        recordsSeen += c.RecordCount;
    }
    EXPECT_EQ(size_t(recordsSeen), o.O.Records.size());
}

TEST(OutlineFont, CharactersWithoutInkHaveMetricsOnly)
{
    const auto font = CreateOutlineFont(kDejaVu, 0);
    ASSERT_TRUE(font);
    for (char16_t c : {u' ', char16_t(0x00A0), char16_t(0x2003)}) {
        SCOPED_TRACE(int(c));
        const TChar ch = Load(*font, c);
        EXPECT_TRUE(ch.Ok);
        EXPECT_TRUE(ch.O.Empty());
        EXPECT_GT(ch.M.IncX, 100);
        EXPECT_EQ(ch.M.BlackBoxWidth, 0);
        EXPECT_EQ(ch.M.BlackBoxHeight, 0);
    }
}

TEST(OutlineFont, PresentationFormsTheFaceLacksComeFromItsJoiningForms)
{
    // DejaVu Sans without the presentation forms in its character map (as many Arabic faces
    // are), its glyphs and joining rules kept.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("arabic-subset.ttf"));
    {
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(kDejaVuFile);
        ASSERT_TRUE(blob);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        hb_set_t* chars = hb_subset_input_unicode_set(input);
        hb_set_add_range(chars, 0x20, 0x7E);
        hb_set_add_range(chars, 0x0621, 0x064A);
        hb_set_add(chars, 0x200D);
        hb_face_t* subset = hb_subset_or_fail(face, input);
        ASSERT_TRUE(subset);
        hb_blob_t* out = hb_face_reference_blob(subset);
        unsigned length = 0;
        const char* data = hb_blob_get_data(out, &length);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data, length);
        hb_blob_destroy(out);
        hb_face_destroy(subset);
        hb_subset_input_destroy(input);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    const auto face = OpenFontFile(file);
    ASSERT_TRUE(face);
    const auto subset = CreateOutlineFont(face, QStringLiteral("Subset"), 0);
    const auto full = CreateOutlineFont(kDejaVu, 0);
    ASSERT_TRUE(subset && full);
    // Beh and lam in their four forms (an isolated form is the letter alone), alef's final
    // form and the lam-alef ligature alone and joined.
    const std::pair<char16_t, char16_t> forms[] = {
        {0xFE8F, 0x0628}, {0xFE90, 0xFE90}, {0xFE91, 0xFE91}, {0xFE92, 0xFE92},
        {0xFEDD, 0x0644}, {0xFEDE, 0xFEDE}, {0xFEDF, 0xFEDF}, {0xFEE0, 0xFEE0},
        {0xFE8E, 0xFE8E}, {0xFEFB, 0xFEFB}, {0xFEFC, 0xFEFC}};
    for (const auto& [form, same] : forms) {
        SCOPED_TRACE(int(form));
        EXPECT_NE(PresentationFormGlyph(*face, form), 0u);
        const TChar mine = Load(*subset, form), want = Load(*full, same);
        ASSERT_FALSE(want.O.Empty());
        EXPECT_TRUE(SameOutline(mine.O, want.O));
        EXPECT_EQ(mine.M.IncX, want.M.IncX);
    }
    // The joined forms are other glyphs than the letter alone.
    EXPECT_NE(PresentationFormGlyph(*face, 0xFE92), PresentationFormGlyph(*face, 0xFE8F));
    // Characters that are no presentation forms take no such way.
    EXPECT_EQ(PresentationFormGlyph(*face, u'a'), 0u);
    EXPECT_EQ(PresentationFormGlyph(*face, char16_t(0xFB01)), 0u); // the "fi" ligature
}

TEST(OutlineFont, CharactersTheFaceLacksComeFromAFaceThatHasThem)
{
    // Liberation Sans (for "Arial") has Latin and Hebrew but no Arabic.
    const auto arial = CreateOutlineFont(QStringLiteral("Arial"), 0);
    const auto dejavu = CreateOutlineFont(kDejaVu, 0);
    ASSERT_TRUE(arial && dejavu);
    EXPECT_TRUE(arial->IsRequestedFamily());
    const TChar a = Load(*arial, char16_t(0x0628)), d = Load(*dejavu, char16_t(0x0628));
    ASSERT_FALSE(a.O.Empty());
    EXPECT_TRUE(SameOutline(a.O, d.O));
    EXPECT_EQ(a.M.IncX, d.M.IncX);
    // Its own Latin letters stay its own.
    EXPECT_FALSE(SameOutline(Load(*arial, u'a').O, Load(*dejavu, u'a').O));
}

TEST(OutlineFont, SyntheticItalicSlantsAndMissingFamiliesAreStandIns)
{
    // The wine fonts have no italic Tahoma: the upright face is slanted.
    const auto upright = CreateOutlineFont(QStringLiteral("Tahoma"), 0);
    const auto italic = CreateOutlineFont(QStringLiteral("Tahoma"), fsbItalic);
    ASSERT_TRUE(upright && italic);
    const TChar u = Load(*upright, u'l'), i = Load(*italic, u'l');
    EXPECT_EQ(u.M.BlackBoxHeight, i.M.BlackBoxHeight);
    EXPECT_GT(i.M.BlackBoxWidth, u.M.BlackBoxWidth + u.M.BlackBoxHeight / 6);
    const auto missing = CreateOutlineFont(QStringLiteral("No Such Family 123"), 0);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->IsRequestedFamily());
    EXPECT_FALSE(Load(*missing, u'a').O.Empty());
}

TEST(BidiOrder, VisualOrderOfMixedLines)
{
    struct Case
    {
        const char16_t* text;
        std::vector<int32_t> visual;
        std::vector<uint8_t> rtl;
    };
    const Case cases[] = {
        {u"abc", {0, 1, 2}, {0, 0, 0}},
        {u"\u05D0\u05D1\u05D2", {2, 1, 0}, {1, 1, 1}},
        // A Hebrew word inside a Latin line keeps the line's direction.
        {u"ab \u05D0\u05D1 c", {0, 1, 2, 4, 3, 5, 6}, {0, 0, 0, 1, 1, 0, 0}},
        // Digits in a right-to-left line read left to right.
        {u"\u05D0 12 \u05D1", {5, 4, 2, 3, 1, 0}, {1, 1, 0, 0, 1, 1}},
        // Arabic letters; a surrogate pair keeps its units in order when it moves (a neutral
        // at the end of a right-to-left line runs with it).
        {u"\u0628\u0628\U0001F600", {2, 3, 1, 0}, {1, 1, 1, 1}},
        {u"\u05D0\U0001F600\u05D1", {3, 1, 2, 0}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        TBidiLine line;
        BidiReorderLine(text, line);
        EXPECT_EQ(line.VisualToLogical, c.visual);
        EXPECT_EQ(line.RightToLeft, c.rtl);
        EXPECT_EQ(line.AnyRightToLeft, std::find(c.rtl.begin(), c.rtl.end(), 1) != c.rtl.end());
    }
    EXPECT_EQ(BidiMirror(u'('), u')');
    EXPECT_EQ(BidiMirror(u'a'), u'a');
}
