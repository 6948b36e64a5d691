// Bold and italic texts: a family's own bold face is drawn where it is installed (Tahoma's
// tahomabd.ttf from the wine fonts), and a family without one is emboldened (and slanted for
// italic) outline by outline, one 24th of an em thicker and one 24th of an em further per
// character, in the bitmap texts and the outline texts alike, on the page as it is painted.
#include "TextTestUtil.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/text/dtpFontManager.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "platform/fonts/DeviceFont.h"
#include "platform/fonts/FontLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

using namespace plakora;

namespace {

constexpr float kDpm = float(300.0 / 25.4);

void Init()
{
    InitializeEngine();
    RegisterTextShapeClasses();
}

bool TahomaBoldInstalled()
{
    return QFileInfo::exists(QDir(WineFontFolder()).filePath(QStringLiteral("tahomabd.ttf")));
}

// An installed TrueType family of letters that has no bold face of its own (the request for
// bold gives its regular face, emboldened), with the letters the tests draw; empty when there
// is none.
QString FamilyWithoutBold()
{
    QStringList candidates{QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Math TeX Gyre")};
    candidates << InstalledFontFamilies();
    for (const QString& f : candidates) {
        const auto regular = FindFontFace(f, 0), bold = FindFontFace(f, fsbBold);
        if (!regular || !bold || !FaceIsFamily(*bold, f) || !bold->SyntheticBold() ||
            bold->FileName() != regular->FileName() ||
            !bold->FileName().endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive))
            continue;
        std::vector<TShapedGlyph> glyphs;
        regular->Shape(u"Hil", glyphs);
        if (glyphs.size() == 3 &&
            std::all_of(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.Glyph != 0; }))
            return f;
    }
    return {};
}

// The ink of black text on white: the sum of the darkness of its pixels.
int64_t DarkInk(const TBitmap32& B)
{
    int64_t n = 0;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            n += 255 - int32_t((B.Pixel(x, y) >> 8) & 0xFF);
    return n;
}

// The widest run of dark pixels on the row through the middle of the ink: the stroke width
// of an upright letter such as "l".
int32_t StrokeWidth(const TBitmap32& B)
{
    const texttest::TInkBox box = [&] {
        texttest::TInkBox r{B.Width(), B.Height(), -1, -1};
        for (int32_t y = 0; y < B.Height(); ++y)
            for (int32_t x = 0; x < B.Width(); ++x)
                if (((B.Pixel(x, y) >> 8) & 0xFF) < 128) {
                    r.Left = std::min(r.Left, x);
                    r.Right = std::max(r.Right, x);
                    r.Top = std::min(r.Top, y);
                    r.Bottom = std::max(r.Bottom, y);
                }
        return r;
    }();
    if (box.Empty()) return 0;
    const int32_t y = (box.Top + box.Bottom) / 2;
    int32_t best = 0, run = 0;
    for (int32_t x = 0; x < B.Width(); ++x) {
        run = ((B.Pixel(x, y) >> 8) & 0xFF) < 128 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The stem width of an "l" with an em of 240 pixels, in device text.
int32_t LetterStroke(const QString& Family, uint8_t Style)
{
    TDeviceFont f(Family, -240, Style);
    TBitmap32 bm(300, 4 * 240);
    bm.Clear(0xFFFFFFFFu);
    f.TextOut(bm, u"l", 50, 0, bm.BoundsRect(), tdBlend, 0xFF000000u);
    return StrokeWidth(bm);
}

// A document with one text of a class on a white 90 x 50 mm page.
template <class T> struct TOneText
{
    TdtpDocument Doc;
    T* Text = nullptr;
    TOneText(const QString& Family, const QString& Content, uint8_t Style, float Pts = 24)
    {
        Init();
        Doc.SetPageWidth(90);
        Doc.SetPageHeight(50);
        auto s = std::make_unique<T>();
        Text = s.get();
        Doc.ShapeAdd(std::move(s));
        Text->SetFontName(Family);
        Text->SetFontHeightPts(Pts);
        Text->SetDocLeft(10);
        Text->SetDocTop(10);
        Text->SetText(Content);
        Text->SetFontStyle(Style);
    }
    // The page as the screen paints it, black text on white.
    TBitmap32 Paint()
    {
        TBitmap32 page(int32_t(90 * kDpm), int32_t(50 * kDpm));
        page.Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.DeviceType = dtScreen;
        ctx.ActualDpm = ctx.CacheDpm = kDpm;
        Text->PaintShapeTo(page, {0, 0, 90, 50}, ctx, false);
        return page;
    }
};

} // namespace

TEST(TextBold, TahomaBoldIsDrawnWithItsBoldFace)
{
    if (!TahomaBoldInstalled()) GTEST_SKIP() << "tahomabd.ttf is not installed";
    Init();
    const auto face = FindFontFace(QStringLiteral("Tahoma"), fsbBold);
    ASSERT_TRUE(face);
    EXPECT_EQ(QFileInfo(face->FileName()).fileName(), QStringLiteral("tahomabd.ttf"));
    // Its advances are the bold ones the file has; its outlines are those of the regular face,
    // so they are drawn emboldened: the stem of an "l" is a 24th of an em thicker.
    const auto plain = OpenFontFile(face->FileName());
    ASSERT_TRUE(plain);
    std::vector<TShapedGlyph> own, drawn;
    plain->Shape(u"Hil", own);
    face->Shape(u"Hil", drawn);
    ASSERT_EQ(own.size(), drawn.size());
    for (size_t i = 0; i < own.size(); ++i)
        EXPECT_EQ(drawn[i].Advance, own[i].Advance) << i;
    const int32_t thin = LetterStroke(QStringLiteral("Tahoma"), 0);
    const int32_t thick = LetterStroke(QStringLiteral("Tahoma"), fsbBold);
    ASSERT_GT(thin, 0);
    EXPECT_GE(thick, thin + 240 / 24 - 2) << "regular " << thin << ", bold " << thick;
    // The bitmap text measures and paints with it.
    TOneText<TdtpTextShape> t(QStringLiteral("Tahoma"), QStringLiteral("Hg"), fsBold);
    t.Text->PrepareMeasure();
    ASSERT_TRUE(TextMeasureFont().Face());
    EXPECT_EQ(QFileInfo(TextMeasureFont().Face()->FileName()).fileName(),
              QStringLiteral("tahomabd.ttf"));
}

TEST(TextBold, BoldInksMoreThanRegularOnThePage)
{
    // Tahoma with its bold face, and a family without one, emboldened; both text classes.
    QStringList families;
    if (TahomaBoldInstalled()) families << QStringLiteral("Tahoma");
    const QString synthetic = FamilyWithoutBold();
    if (!synthetic.isEmpty()) families << synthetic;
    ASSERT_FALSE(families.isEmpty());
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        auto check = [&](auto* kind, const char* name) {
            using T = std::remove_pointer_t<decltype(kind)>;
            SCOPED_TRACE(name);
            TOneText<T> regular(family, QStringLiteral("Hil"), 0);
            TOneText<T> bold(family, QStringLiteral("Hil"), fsBold);
            const TBitmap32 r = regular.Paint(), b = bold.Paint();
            const int64_t ri = DarkInk(r), bi = DarkInk(b);
            ASSERT_GT(ri, 0);
            // Heavier, not only wider: more ink than the regular text stretched to the bold
            // text's width would have.
            const double stretch = double(bold.Text->DocWidth()) / regular.Text->DocWidth();
            EXPECT_GT(double(bi), 1.15 * double(ri)) << "bold inks " << bi << ", regular " << ri;
            EXPECT_GT(double(bi), 1.05 * stretch * double(ri))
                << "bold is only as heavy as the regular text made wider";
            // Turning bold on for the painted text repaints it bold.
            regular.Text->SetFontStyle(fsBold);
            const TBitmap32 again = regular.Paint();
            EXPECT_NEAR(double(DarkInk(again)), double(bi), 0.02 * double(bi));
        };
        check(static_cast<TdtpTextShape*>(nullptr), "bitmap text");
        check(static_cast<TdtpPolygonText*>(nullptr), "outline text");
    }
}

TEST(TextBold, AFamilyWithoutABoldFaceIsEmboldened)
{
    const QString family = FamilyWithoutBold();
    if (family.isEmpty()) GTEST_SKIP() << "every installed family has a bold face";
    SCOPED_TRACE(family.toStdString());
    const auto regular = FindFontFace(family, 0), bold = FindFontFace(family, fsbBold);
    ASSERT_TRUE(regular && bold);
    const int32_t em = regular->Metrics().UnitsPerEm;
    // Device text: every character advances one 24th of an em further.
    std::vector<TShapedGlyph> a, b;
    regular->Shape(u"Hil", a);
    bold->Shape(u"Hil", b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(b[i].Advance, a[i].Advance + em / 24) << i;
    // Its strokes are thicker by about that much: an "l" of a 240-pixel em.
    const int32_t thin = LetterStroke(family, 0), thick = LetterStroke(family, fsbBold);
    ASSERT_GT(thin, 0);
    EXPECT_GE(thick, thin + 240 / 24 - 2) << "regular " << thin << ", bold " << thick;
    EXPECT_LE(thick, thin + 240 / 24 + 2) << "regular " << thin << ", bold " << thick;
    // Outline text: the glyphs of the 1000-unit em advance Round(1000 / 24) further, and their
    // ink box is as much wider and higher.
    Init();
    TdtpDocument doc;
    auto* fonts = TdtpFontManager::OfDocument(&doc);
    ASSERT_TRUE(fonts);
    TdtpFont* fr = fonts->FontByNameAndStyle(family, 0, nullptr);
    TdtpFont* fb = fonts->FontByNameAndStyle(family, fsBold, nullptr);
    ASSERT_TRUE(fr && fb);
    for (char16_t c : {u'H', u'i', u'l'}) {
        const TdtpGlyph* gr = fr->GetGlyph(c);
        const TdtpGlyph* gb = fb->GetGlyph(c);
        ASSERT_TRUE(gr && gb);
        EXPECT_NEAR(gb->IncX(), gr->IncX() + 1000.0 / 24, 1.5) << char(c);
        EXPECT_NEAR(gb->BlackboxWidth(), gr->BlackboxWidth() + 1000.0 / 24, 2.5) << char(c);
        EXPECT_NEAR(gb->BlackboxHeight(), gr->BlackboxHeight() + 1000.0 / 24, 2.5) << char(c);
    }
    // Italic without an italic face is slanted, not moved: the same advance, a wider ink box.
    const auto italic = FindFontFace(family, fsbItalic);
    ASSERT_TRUE(italic);
    if (italic->SyntheticItalic()) {
        TdtpFont* fi = fonts->FontByNameAndStyle(family, fsItalic, nullptr);
        ASSERT_TRUE(fi);
        const TdtpGlyph* gr = fr->GetGlyph(u'l');
        const TdtpGlyph* gi = fi->GetGlyph(u'l');
        EXPECT_EQ(gi->IncX(), gr->IncX());
        EXPECT_GT(gi->BlackboxWidth(), gr->BlackboxWidth() + 50);
    }
}
