// The device-text layer: which face a family and style resolve to, the pixel heights (character
// and cell), extents as sums of advances without kerning or ligatures, prefix widths, and
// drawing: coverage, clipping, both paint modes, underline and strike-out, synthetic styles and
// glyphs too large for the glyph cache. Faces come from the Debian font packages by path.
#include "platform/fonts/DeviceFont.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;

namespace {

const QString kDejaVu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");

struct TInk
{
    int32_t Left = 0, Top = 0, Right = -1, Bottom = -1; // inclusive; Right < Left when empty
    int64_t Sum = 0;                                    // summed alpha
    bool Empty() const { return Right < Left; }
};

TInk InkOf(const TBitmap32& B)
{
    TInk ink{B.Width(), B.Height(), -1, -1, 0};
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const uint32_t a = B.Pixel(x, y) >> 24;
            if (a == 0) continue;
            ink.Sum += a;
            ink.Left = std::min(ink.Left, x);
            ink.Right = std::max(ink.Right, x);
            ink.Top = std::min(ink.Top, y);
            ink.Bottom = std::max(ink.Bottom, y);
        }
    return ink;
}

TBitmap32 Blank(int32_t w, int32_t h, TColor32 c = 0x00123456u)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

} // namespace

TEST(FontFaces, FamiliesResolveToTheirFaces)
{
    struct Case
    {
        const char* family;
        uint8_t style;
        const char* file; // base name
        bool synthBold, synthItalic;
    };
    const Case cases[] = {
        {"Arial", 0, "LiberationSans-Regular.ttf", false, false},
        {"arial", fsbBold, "LiberationSans-Bold.ttf", false, false},
        {"Arial", fsbBold | fsbItalic | fsbUnderline, "LiberationSans-BoldItalic.ttf", false,
         false},
        {"Times New Roman", fsbItalic, "LiberationSerif-Italic.ttf", false, false},
        {"Courier New", fsbBold, "LiberationMono-Bold.ttf", false, false},
        {"Tahoma", 0, "tahoma.ttf", false, false},
        // The wine fonts' Tahoma Bold has bold advances on the regular outlines: they are
        // emboldened.
        {"Tahoma", fsbBold, "tahomabd.ttf", true, false},
        // The wine fonts have no italic Tahoma: the upright face is slanted.
        {"Tahoma", fsbItalic, "tahoma.ttf", false, true},
        {"DejaVu Sans", fsbBold, "DejaVuSans-Bold.ttf", false, false},
        {"No Such Family 123", 0, "DejaVuSans.ttf", false, false},
        {"", 0, "DejaVuSans.ttf", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.style));
        const auto face = FindFontFace(QString::fromLatin1(c.family), c.style);
        ASSERT_TRUE(face);
        EXPECT_EQ(QFileInfo(face->FileName()).fileName(), QString::fromLatin1(c.file));
        EXPECT_EQ(face->SyntheticBold(), c.synthBold);
        EXPECT_EQ(face->SyntheticItalic(), c.synthItalic);
        EXPECT_GT(face->Metrics().Ascent + face->Metrics().Descent, 0);
        // The same request gives the same face object.
        EXPECT_EQ(face.get(), FindFontFace(QString::fromLatin1(c.family), c.style).get());
    }
    EXPECT_EQ(SubstituteFontFamily(QStringLiteral(" Times New Roman ")),
              QStringLiteral("Liberation Serif"));
    EXPECT_EQ(SubstituteFontFamily(QStringLiteral("Tahoma")), QStringLiteral("Tahoma"));
    EXPECT_FALSE(OpenFontFile(QStringLiteral("/nonexistent/font.ttf")));
    EXPECT_FALSE(OpenFontFile(QStringLiteral("/etc/hostname")));
}

TEST(FontFaces, TheFamiliesOfferedAreInstalledSortedAndOnce)
{
    const QStringList& families = InstalledFontFamilies();
    // The wine folder's Tahoma, the fallback, and the Windows names of installed stand-ins.
    for (const char* f : {"Tahoma", "DejaVu Sans", "Liberation Sans", "Arial", "Times New Roman"})
        EXPECT_TRUE(families.contains(QString::fromLatin1(f))) << f;
    for (qsizetype i = 1; i < families.size(); ++i)
        EXPECT_LT(families[i - 1].compare(families[i], Qt::CaseInsensitive), 0)
            << families[i - 1].toStdString() << " " << families[i].toStdString();
    EXPECT_FALSE(families.contains(QString()));
    // Read once.
    EXPECT_EQ(&families, &InstalledFontFamilies());
}

TEST(DeviceFont, HeightsAreCharacterOrCellHeights)
{
    const auto face = OpenFontFile(kDejaVu);
    ASSERT_TRUE(face);
    const TFaceMetrics& m = face->Metrics();
    const double cell = double(m.Ascent + m.Descent) / m.UnitsPerEm;
    for (int32_t h : {-1, -7, -12, -33, -100, -511, -2000, 1, 8, 40, 117, 600}) {
        SCOPED_TRACE(h);
        TDeviceFont f(QStringLiteral("DejaVu Sans"), h, 0);
        ASSERT_EQ(f.Face(), face.get());
        const double ppem = h < 0 ? -h : h / cell;
        EXPECT_NEAR(f.Ppem(), ppem, 1e-9);
        EXPECT_EQ(f.Ascent(), int32_t(std::lround(m.Ascent * ppem / m.UnitsPerEm)));
        EXPECT_EQ(f.Descent(), int32_t(std::lround(m.Descent * ppem / m.UnitsPerEm)));
        if (h > 0) {
            EXPECT_NEAR(f.CellHeight(), h, 1);
        }
        const TTextRun run = f.Shape(u"Hxg");
        EXPECT_EQ(f.Extent(run).Height, f.CellHeight());
        EXPECT_EQ(f.ExtentAtHeight(run, h).Width, f.Extent(run).Width);
    }
    // Height 0 is an empty font.
    TDeviceFont empty(QStringLiteral("DejaVu Sans"), 0, 0);
    EXPECT_EQ(empty.TextExtent(u"Hello").Width, 0);
    EXPECT_EQ(empty.TextExtent(u"Hello").Height, 0);
    TBitmap32 b = Blank(40, 40);
    empty.TextOut(b, u"Hello", 0, 0, b.BoundsRect(), tdCoverageToAlpha, 0);
    EXPECT_TRUE(InkOf(b).Empty());
    // Absurd heights stay at the largest em.
    TDeviceFont huge(QStringLiteral("DejaVu Sans"), INT32_MIN, 0);
    EXPECT_EQ(huge.Ppem(), TFontFace::MaxEmPixels);
}

TEST(DeviceFont, ExtentsAreSumsOfAdvancesWithoutKerningOrLigatures)
{
    // Liberation Sans kerns "AV" and "To"; DejaVu Sans has an "fi" ligature.
    for (const char* family : {"Arial", "DejaVu Sans", "Times New Roman", "Tahoma"}) {
        SCOPED_TRACE(family);
        TDeviceFont f(QString::fromLatin1(family), -100, 0);
        for (const char16_t* pair : {u"AV", u"To", u"fi", u"ffl", u"Wa"}) {
            const QStringView text(pair);
            double sum = 0;
            for (QChar c : text)
                sum += f.TextExtent(QStringView(&c, 1)).Width;
            EXPECT_NEAR(f.TextExtent(text).Width, sum, 1e-9) << text.toString().toStdString();
            EXPECT_EQ(f.Shape(text).Glyphs.size(), size_t(text.size()));
        }
        // Widths are linear in the character height.
        const TTextRun run = f.Shape(u"Plakora business card");
        EXPECT_NEAR(f.ExtentAtHeight(run, -300).Width, 3 * f.Extent(run).Width, 1e-9);
        EXPECT_GT(f.Extent(run).Width, 0);
    }
}

TEST(DeviceFont, PrefixWidthsFollowCharactersAndClusters)
{
    TDeviceFont f(QStringLiteral("DejaVu Sans"), -50, 0);
    struct Case
    {
        QString text;
        // indices whose prefix width equals the one before (inside a character)
        std::vector<int> same;
    };
    const Case cases[] = {
        {QStringLiteral("card"), {}},
        {QString::fromUtf16(u"a\U0001F600b"), {2}}, // a surrogate pair is one character
        {QString::fromUtf16(u"\U0001D400\U0001D401"), {1, 3}},
        {QString::fromUtf16(u"e\u0301x"), {}}, // a combining mark shares the cluster
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const TTextRun run = f.Shape(c.text);
        std::vector<double> w;
        f.PrefixWidths(run, c.text, w);
        ASSERT_EQ(w.size(), size_t(c.text.size()) + 1);
        EXPECT_EQ(w.front(), 0);
        EXPECT_NEAR(w.back(), f.Extent(run).Width, 1e-6);
        for (size_t i = 1; i < w.size(); ++i) {
            const bool same = std::find(c.same.begin(), c.same.end(), int(i)) != c.same.end();
            if (same)
                EXPECT_EQ(w[i], w[i - 1]) << i;
            else
                EXPECT_GT(w[i], w[i - 1]) << i;
        }
    }
    // The prefix of a plain text is the extent of that prefix.
    const QString t = QStringLiteral("Anna Nowak, ul. Prosta 12");
    const TTextRun run = f.Shape(t);
    std::vector<double> w;
    f.PrefixWidths(run, t, w);
    for (int k = 0; k <= t.size(); ++k)
        EXPECT_NEAR(w[size_t(k)], f.TextExtent(QStringView(t).left(k)).Width, 1e-6) << k;
}

TEST(DeviceFont, DrawsCoverageClippedInBothModes)
{
    TDeviceFont f(QStringLiteral("DejaVu Sans"), -40, 0);
    const TTextRun run = f.Shape(u"&W");
    // Coverage into alpha keeps the colour bytes and starts the cell at the given corner.
    TBitmap32 b = Blank(120, 80);
    f.DrawRun(b, run, 10, 5, b.BoundsRect(), tdCoverageToAlpha, 0);
    const TInk ink = InkOf(b);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.Left, 10);
    EXPECT_LE(ink.Right, 10 + int32_t(std::ceil(f.Extent(run).Width)) + 1);
    EXPECT_GE(ink.Top, 5);
    EXPECT_LE(ink.Bottom, 5 + f.CellHeight());
    bool opaque = false;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            ASSERT_EQ(b.Pixel(x, y) & 0xFFFFFF, 0x123456u);
            opaque = opaque || (b.Pixel(x, y) >> 24) == 255;
        }
    EXPECT_TRUE(opaque) << "the stems are fully covered";
    // The ampersand is drawn as itself: its own glyph, not an underline prefix.
    TBitmap32 amp = Blank(120, 80), w = Blank(120, 80);
    f.TextOut(amp, u"&", 10, 5, amp.BoundsRect(), tdCoverageToAlpha, 0);
    f.TextOut(w, u"W", 10, 5, w.BoundsRect(), tdCoverageToAlpha, 0);
    EXPECT_GT(InkOf(amp).Sum, 0);
    EXPECT_LT(InkOf(amp).Bottom, 5 + f.Ascent() + 2) << "no underline below the baseline";
    // Clipping: nothing outside the rectangle, the same inside it.
    TBitmap32 c = Blank(120, 80);
    const TRect clip{20, 15, 40, 30};
    f.DrawRun(c, run, 10, 5, clip, tdCoverageToAlpha, 0);
    for (int32_t y = 0; y < c.Height(); ++y)
        for (int32_t x = 0; x < c.Width(); ++x) {
            if (clip.Contains(x, y))
                EXPECT_EQ(c.Pixel(x, y), b.Pixel(x, y));
            else
                ASSERT_EQ(c.Pixel(x, y) >> 24, 0u) << x << "," << y;
        }
    // Blending draws the colour by coverage over what is there.
    TBitmap32 d = Blank(120, 80, 0xFFFFFFFFu);
    f.DrawRun(d, run, 10, 5, d.BoundsRect(), tdBlend, 0xFF0000C0u);
    for (int32_t y = 0; y < d.Height(); ++y)
        for (int32_t x = 0; x < d.Width(); ++x) {
            const uint32_t cov = b.Pixel(x, y) >> 24, p = d.Pixel(x, y);
            ASSERT_EQ(p >> 24, 255u);
            if (cov == 0) {
                ASSERT_EQ(p, 0xFFFFFFFFu);
            }
            if (cov == 255) {
                ASSERT_EQ(p, 0xFF0000C0u);
            }
            ASSERT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF) << "red and green fall together";
        }
    // A run of another face draws nothing.
    TDeviceFont other(QStringLiteral("Arial"), -40, 0);
    TBitmap32 e = Blank(120, 80);
    other.DrawRun(e, run, 10, 5, e.BoundsRect(), tdCoverageToAlpha, 0);
    EXPECT_TRUE(InkOf(e).Empty());
}

TEST(DeviceFont, UnderlineAndStrikeOutSpanTheRun)
{
    const QString text = QStringLiteral("ab ab");
    TDeviceFont plain(QStringLiteral("DejaVu Sans"), -60, 0);
    const int32_t width = int32_t(std::lround(plain.TextExtent(text).Width));
    auto rowInk = [](const TBitmap32& b, int32_t y) {
        int32_t n = 0;
        for (int32_t x = 0; x < b.Width(); ++x)
            n += (b.Pixel(x, y) >> 24) == 255 ? 1 : 0;
        return n;
    };
    TBitmap32 p = Blank(400, 100);
    plain.TextOut(p, text, 0, 0, p.BoundsRect(), tdCoverageToAlpha, 0);
    for (uint8_t style : {uint8_t(fsbUnderline), uint8_t(fsbStrikeOut)}) {
        SCOPED_TRACE(int(style));
        TDeviceFont f(QStringLiteral("DejaVu Sans"), -60, style);
        EXPECT_EQ(f.TextExtent(text).Width, plain.TextExtent(text).Width);
        TBitmap32 b = Blank(400, 100);
        f.TextOut(b, text, 0, 0, b.BoundsRect(), tdCoverageToAlpha, 0);
        // Some row is covered across the whole run, space included, and no plain row is.
        int32_t full = -1;
        for (int32_t y = 0; y < b.Height(); ++y)
            if (rowInk(b, y) >= width - 1) full = y;
        ASSERT_GE(full, 0);
        EXPECT_LT(rowInk(p, full), width / 2);
        if (style == fsbUnderline)
            EXPECT_GT(full, f.Ascent()) << "below the baseline";
        else
            EXPECT_LT(full, f.Ascent()) << "above the baseline";
    }
}

TEST(DeviceFont, SyntheticStylesAndLargeGlyphs)
{
    // Synthetic bold: each glyph is one 24th of an em wider and inks more.
    const auto regular = OpenFontFile(kDejaVu);
    const auto bold = OpenFontFile(kDejaVu, 0, true, false);
    const auto slanted = OpenFontFile(kDejaVu, 0, false, true);
    ASSERT_TRUE(regular && bold && slanted);
    std::vector<TShapedGlyph> a, b, s;
    regular->Shape(u"Hil", a);
    bold->Shape(u"Hil", b);
    slanted->Shape(u"Hil", s);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(b[i].Advance, a[i].Advance + regular->Metrics().UnitsPerEm / 24);
        EXPECT_EQ(s[i].Advance, a[i].Advance);
    }
    const auto ra = regular->GlyphImage(a[0].Glyph, 100 * 64);
    const auto ba = bold->GlyphImage(a[0].Glyph, 100 * 64);
    const auto sa = slanted->GlyphImage(a[0].Glyph, 100 * 64);
    ASSERT_TRUE(ra && ba && sa);
    auto sum = [](const TGlyphImage& g) {
        int64_t n = 0;
        for (uint8_t v : g.Coverage)
            n += v;
        return n;
    };
    EXPECT_GT(sum(*ba), sum(*ra) * 11 / 10);
    EXPECT_GT(sa->Width, ra->Width + 10) << "the slant widens the H";
    // Glyphs above the cached size render straight into the target with the same shape:
    // the ink of an H at 2 x 400 px is twice that at 400 px.
    EXPECT_FALSE(regular->GlyphImage(a[0].Glyph, (TFontFace::MaxCachedEmPixels + 1) * 64));
    auto inkAt = [](int32_t em) {
        TDeviceFont f(QStringLiteral("DejaVu Sans"), -em, 0);
        TBitmap32 b = Blank(em * 2, em * 2);
        f.TextOut(b, u"H", 0, 0, b.BoundsRect(), tdCoverageToAlpha, 0);
        return InkOf(b);
    };
    const TInk small = inkAt(400), large = inkAt(800);
    ASSERT_FALSE(small.Empty() || large.Empty());
    EXPECT_NEAR(large.Right - large.Left + 1, 2 * (small.Right - small.Left + 1), 3);
    EXPECT_NEAR(large.Bottom - large.Top + 1, 2 * (small.Bottom - small.Top + 1), 3);
    EXPECT_NEAR(double(large.Sum), 4.0 * double(small.Sum), 0.02 * 4.0 * double(small.Sum));
    // Clipped large glyphs: only the clip is touched.
    TDeviceFont f(QStringLiteral("DejaVu Sans"), -800, 0);
    TBitmap32 c = Blank(800, 800);
    f.TextOut(c, u"H", 0, 0, TRect{100, 300, 200, 400}, tdCoverageToAlpha, 0);
    const TInk ci = InkOf(c);
    ASSERT_FALSE(ci.Empty());
    EXPECT_GE(ci.Left, 100);
    EXPECT_LT(ci.Right, 200);
    EXPECT_GE(ci.Top, 300);
    EXPECT_LT(ci.Bottom, 400);
}
