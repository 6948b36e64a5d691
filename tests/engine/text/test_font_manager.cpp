// The document's glyph-outline fonts: the outline conversion from hand-made outlines
// (quadratic runs against the exact curve, a cubic, a single point, the winding), DejaVu
// sanity, the "FNT" stream byte for byte and against damage, the references texts take, and
// documents that carry their lettering to a machine without the face.
#include "OutlineTestUtil.h"
#include "TextTestUtil.h"

#include "engine/model/dtpError.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/storage/ArchiveTestUtil.h"
#include "engine/storage/sdStorage.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTransformText.h"

#include "support/LittleEndianBytes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::outlinetest;

namespace {

constexpr double kUnit = 65536.0;
const QString kDejaVuSerif = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");

TNativeOutline
Contour(TFixedPoint Start,
        std::initializer_list<std::pair<TOutlineRecordType, std::vector<TFixedPoint>>> Records)
{
    TNativeOutline o;
    o.StartContour(Start);
    for (const auto& [type, pts] : Records)
        o.AddRecord(type, pts.data(), int32_t(pts.size()));
    return o;
}

// Distance in font units from P (Y down) to the curve B(t) (Y up), by dense sampling.
template <class F> double DistanceToCurve(const TFixedPoint& P, F&& B)
{
    double best = 1e300;
    for (int i = 0; i <= 4000; ++i) {
        const auto [x, y] = B(i / 4000.0);
        best = std::min(best, std::hypot(P.X / kUnit - x, -P.Y / kUnit - y));
    }
    return best;
}

using testutil::Load;
using testutil::Save;

TdtpPolygonText* AddText(TdtpDocument& d, const QString& font, const QString& text,
                         float height = 8)
{
    auto s = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* raw = s.get();
    d.ShapeAdd(std::move(s));
    raw->SetFontName(font);
    raw->SetFontHeight(height);
    raw->SetDocLeft(5);
    raw->SetDocTop(5);
    raw->SetText(text);
    return raw;
}

TdtpPolygonText* TextOn(TdtpDocument& d, int32_t i = 0)
{
    return i < d.ShapeCount() ? dynamic_cast<TdtpPolygonText*>(d.Shapes(i)) : nullptr;
}

TBitmap32 Render(TdtpShape& s, double Dpm = 20)
{
    TBitmap32 b;
    b.SetSize(int32_t(std::ceil(s.DocWidth() * Dpm)) + 2,
              int32_t(std::ceil(s.DocHeight() * Dpm)) + 2);
    b.Clear(0);
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = float(Dpm);
    s.PaintToBitmap(b, {0, 0, float(b.Width() / Dpm), float(b.Height() / Dpm)}, ctx);
    return b;
}

bool SamePixels(const TBitmap32& A, const TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y)) return false;
    return true;
}

int64_t InkSum(const TBitmap32& B)
{
    int64_t s = 0;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            s += B.Pixel(x, y) >> 24;
    return s;
}

} // namespace

// --- outline conversion --------------------------------------------------------------------

TEST(OutlineConversion, QuadraticRunsFollowTheirCurveWithinTheFlatness)
{
    struct Case
    {
        const char* name;
        TFixedPoint start;
        std::vector<TFixedPoint> spline; // controls, then the end
        bool straight = false;           // a control on an end makes a straight piece
    };
    const Case cases[] = {
        {"one control", Fx(0, 0), {Fx(300, 600), Fx(600, 0)}},
        {"a run of three controls",
         Fx(0, 0),
         {Fx(0, 500), Fx(500, 700), Fx(900, 300), Fx(800, -200)}},
        {"a tight bend", Fx(100, 100), {Fx(-900, 900), Fx(100, 120)}},
        {"control on the start", Fx(0, 0), {Fx(0, 0), Fx(400, 300)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFixedPolygon out;
        ConvertNativeOutline(Contour(c.start, {{orQSpline, c.spline}}), out);
        ASSERT_EQ(out.size(), 1u);
        const TFixedContour& pts = out[0];
        // The B-spline's pieces: from each implied on-point to the next.
        std::vector<std::array<TFixedPoint, 3>> pieces;
        TFixedPoint from = c.start;
        const size_t n = c.spline.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            const TFixedPoint end = i + 2 == n
                                        ? c.spline[n - 1]
                                        : TFixedPoint{(c.spline[i].X + c.spline[i + 1].X) / 2,
                                                      (c.spline[i].Y + c.spline[i + 1].Y) / 2};
            pieces.push_back({from, c.spline[i], end});
            from = end;
        }
        auto curve = [&](double t) {
            // The whole spline as one parameter over its pieces.
            const double u = t * double(pieces.size());
            const size_t k = std::min(size_t(u), pieces.size() - 1);
            const double s = u - double(k);
            const auto& p = pieces[k];
            auto q = [&](auto get) {
                return (1 - s) * (1 - s) * get(p[0]) + 2 * s * (1 - s) * get(p[1]) +
                       s * s * get(p[2]);
            };
            return std::pair{q([](TFixedPoint v) { return v.X / kUnit; }),
                             q([](TFixedPoint v) { return v.Y / kUnit; })};
        };
        EXPECT_EQ(pts.front(), (TFixedPoint{c.start.X, -c.start.Y}));
        EXPECT_EQ(pts.back(), (TFixedPoint{c.spline.back().X, -c.spline.back().Y}));
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_LE(DistanceToCurve(pts[i], curve), 20.0) << i;
            if (i > 0 && !c.straight) {
                const double l1 = std::abs(pts[i].X - pts[i - 1].X) / kUnit +
                                  std::abs(pts[i].Y - pts[i - 1].Y) / kUnit;
                EXPECT_LE(l1, 21.0) << i;
            }
        }
        // Each implied on-point is a vertex of the flattened outline.
        for (const auto& p : pieces)
            EXPECT_NE(std::find(pts.begin(), pts.end(), TFixedPoint{p[2].X, -p[2].Y}), pts.end());
    }
}

TEST(OutlineConversion, CubicsAreFlattenedLinesDeduplicatedAndPointsKept)
{
    // A cubic piece (as fonts with CFF outlines have) is flattened like the quadratics.
    const TFixedPoint p0 = Fx(0, 0), p1 = Fx(0, 800), p2 = Fx(900, 800), p3 = Fx(900, 0);
    TFixedPolygon out;
    ConvertNativeOutline(Contour(p0, {{orCubic, {p1, p2, p3}}}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(out[0].size(), 40u);
    EXPECT_EQ(out[0].back(), (TFixedPoint{p3.X, -p3.Y}));
    auto cubic = [&](double t) {
        auto b = [&](auto get) {
            const double s = 1 - t;
            return s * s * s * get(p0) + 3 * s * s * t * get(p1) + 3 * s * t * t * get(p2) +
                   t * t * t * get(p3);
        };
        return std::pair{b([](TFixedPoint v) { return v.X / kUnit; }),
                         b([](TFixedPoint v) { return v.Y / kUnit; })};
    };
    for (const TFixedPoint& p : out[0])
        EXPECT_LE(DistanceToCurve(p, cubic), 20.0);

    // Lines keep their corners once each; a contour of one point stays one point; Y is
    // turned downwards.
    TNativeOutline lines =
        Contour(Fx(0, 0), {{orLine, {Fx(0, 0), Fx(10, 0), Fx(10, 0), Fx(10, 5)}}});
    lines.StartContour(Fx(7, 3));
    ConvertNativeOutline(lines, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (TFixedContour{Fx(0, 0), Fx(10, 0), Fx(10, -5)}));
    EXPECT_EQ(out[1], (TFixedContour{Fx(7, -3)}));
}

TEST(OutlineConversion, WindingOfContours)
{
    // Clockwise with Y up (as TrueType draws outer contours) stays clockwise on screen.
    TFixedPolygon square;
    ConvertNativeOutline(Contour(Fx(0, 0), {{orLine, {Fx(0, 10), Fx(10, 10), Fx(10, 0)}}}), square);
    EXPECT_EQ(DetectPolygonWinding(&square), wdClockwise);
    std::reverse(square[0].begin(), square[0].end());
    EXPECT_EQ(DetectPolygonWinding(&square), wdCounterClockwise);
    const TFixedPolygon flat{{Fx(0, 0), Fx(5, 0)}};
    EXPECT_EQ(DetectPolygonWinding(&flat), wdNotSet);
    EXPECT_EQ(DetectPolygonWinding(nullptr), wdNotSet);
    // Coordinates at the ends of the fixed range do not overflow the sum.
    const TFixedPolygon huge{{{INT32_MIN, INT32_MAX},
                              {INT32_MIN, INT32_MIN},
                              {INT32_MAX, INT32_MIN},
                              {INT32_MAX, INT32_MAX}}};
    EXPECT_EQ(DetectPolygonWinding(&huge), wdClockwise);
}

TEST(FontManager, DejaVuGlyphs)
{
    InitText();
    TdtpFontManager m;
    TdtpFont* f = m.FontByNameAndStyle(QStringLiteral("DejaVu Sans"), 0, nullptr);
    ASSERT_TRUE(f);
    EXPECT_GT(f->Ascent() + f->Descent(), 1100);
    EXPECT_LT(f->Ascent() + f->Descent(), 1250);
    const TdtpGlyph* o = f->GetGlyph(u'o');
    ASSERT_TRUE(o->Polygon());
    ASSERT_EQ(o->Polygon()->size(), 2u);
    // The hole turns against the outer ring.
    const TFixedPolygon outer{(*o->Polygon())[0]}, inner{(*o->Polygon())[1]};
    EXPECT_NE(DetectPolygonWinding(&outer), wdNotSet);
    EXPECT_NE(DetectPolygonWinding(&outer), DetectPolygonWinding(&inner));
    EXPECT_EQ(f->GetGlyph(u' ')->Polygon(), nullptr);
    EXPECT_GT(f->GetGlyph(u' ')->IncX(), 0);
    // Glyphs once fetched are kept: the same object comes back.
    EXPECT_EQ(f->GetGlyph(u'o'), o);
}

// --- the FNT stream ------------------------------------------------------------------------

namespace {

struct TMockManager
{
    TdtpFontManager M;
    std::shared_ptr<TMockOutlineFont> Font = BoxFont();
    TMockManager()
    {
        M.SetFaceResolver(
            [this](const QString& Name, uint8_t) -> std::shared_ptr<const TOutlineFont> {
                if (Name.startsWith(QLatin1String("Mock"))) return Font;
                return nullptr;
            });
    }
};

} // namespace

TEST(FontStream, LayoutOfAFontWithAnOutlineAndABlank)
{
    TMockManager mm;
    TdtpFont* f = mm.M.FontByNameAndStyle(QStringLiteral("Mock"), fsBold | fsUnderline, nullptr);
    f->GetGlyph(u'A');
    f->GetGlyph(u' ');
    const QByteArray bytes = mm.M.SaveToBytes();
    LE e;
    e.Raw("FNT").U8(0).U8(1).I32(1);
    e.I32(4).Raw("Mock").U8(fsBold | fsUnderline).I32(800).I32(200).I32(1).I32(2);
    // The blank first (glyphs by character code), with no outline.
    e.U8(0x20).U8(0).I32(300).I32(0).I32(0).I32(0).I32(0).I32(0).U8(0);
    // The box from 200 below to 400 above the baseline, Y turned downwards.
    e.U8(0x41).U8(0).I32(700).I32(0).I32(0).I32(400).I32(600).I32(600).U8(1).I32(1).I32(4);
    for (auto [x, y] : {std::pair{0, 200}, {0, -400}, {600, -400}, {600, 200}})
        e.I32(x * 65536).I32(y * 65536);
    EXPECT_EQ(bytes, e.B);
}

TEST(FontStream, WrittenAndReadBackByteForByte)
{
    InitText();
    TdtpFontManager a;
    for (const char* name : {"DejaVu Sans", "DejaVu Serif"}) {
        TdtpFont* f = a.FontByNameAndStyle(QString::fromLatin1(name), fsItalic, nullptr);
        for (QChar c : QStringLiteral("Hello, Wörld () 0123 \u0628\u05D0"))
            f->GetGlyph(c.unicode());
    }
    const QByteArray first = a.SaveToBytes();
    TdtpFontManager b;
    b.LoadFromBytes(first);
    ASSERT_EQ(b.FontCount(), 2);
    EXPECT_EQ(b.SaveToBytes(), first);
    for (int32_t i = 0; i < 2; ++i) {
        const TdtpFont* x = a.Fonts(i);
        const TdtpFont* y = b.Fonts(i);
        EXPECT_EQ(x->Name(), y->Name());
        EXPECT_EQ(x->Style(), y->Style());
        EXPECT_EQ(x->Ascent(), y->Ascent());
        EXPECT_EQ(y->ReferenceCount(), 1);
        EXPECT_FALSE(y->HasHandle());
        ASSERT_EQ(x->Glyphs().Count(), y->Glyphs().Count());
        for (int32_t k = 0; k < x->Glyphs().Count(); ++k) {
            const TdtpGlyph* g = x->Glyphs().Items(k);
            const TdtpGlyph* h = y->Glyphs().Items(k);
            EXPECT_EQ(g->Char(), h->Char());
            EXPECT_EQ(g->IncX(), h->IncX());
            EXPECT_EQ(g->BlackboxTop(), h->BlackboxTop());
            EXPECT_EQ(g->Polygon() != nullptr, h->Polygon() != nullptr);
            if (g->Polygon() && h->Polygon()) {
                EXPECT_EQ(*g->Polygon(), *h->Polygon());
            }
        }
    }
    // The stored glyphs serve without the face being made.
    b.Fonts(0)->GetGlyph(u'H');
    EXPECT_FALSE(b.Fonts(0)->HasHandle());
}

TEST(FontStream, DamagedStreamsAreRejectedWithoutReadingPastTheirEnd)
{
    TMockManager one, two;
    TdtpFont* f = one.M.FontByNameAndStyle(QStringLiteral("Mock"), 0, nullptr);
    for (QChar c : QStringLiteral("AB b"))
        f->GetGlyph(c.unicode());
    two.M.FontByNameAndStyle(QStringLiteral("Mock"), 0, nullptr)->GetGlyph(u'A');
    two.M.FontByNameAndStyle(QStringLiteral("Mock Two"), fsItalic, nullptr)->GetGlyph(u'z');
    const QByteArray good = two.M.SaveToBytes();
    // Where the first font's record ends.
    TMockManager firstOnly;
    firstOnly.M.FontByNameAndStyle(QStringLiteral("Mock"), 0, nullptr)->GetGlyph(u'A');
    const qsizetype firstEnd = firstOnly.M.SaveToBytes().size();
    const QString corrupt = QStringLiteral("Font file is corrupt or incorrect");

    // Every truncation is refused; fonts read completely before it are kept.
    for (qsizetype len = 0; len < good.size(); ++len) {
        TdtpFontManager m;
        try {
            m.LoadFromBytes(good.left(len));
            ADD_FAILURE() << "accepted a stream cut at " << len;
        } catch (const EDtpError& e) {
            EXPECT_EQ(e.Message(), corrupt) << len;
        }
        EXPECT_EQ(m.FontCount(), len >= firstEnd ? 1 : 0) << len;
    }

    auto patched = [&](qsizetype at, int32_t value) {
        QByteArray b = one.M.SaveToBytes();
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
        return b;
    };
    const qsizetype glyphCount = 9 + 4 + 4 + 1 + 12;     // after the name "Mock"
    const qsizetype firstGlyph = glyphCount + 4;         // " " (no outline), then "A"
    const qsizetype contourCount = firstGlyph + 27 + 27; // "A"'s outline
    // A name of 4,000 bytes that are not UTF-8 would write back as 12,000.
    QByteArray notUtf8("FNT\x00\x01\x01\x00\x00\x00\xA0\x0F\x00\x00", 13);
    notUtf8 += QByteArray(4000, '\xFF') + QByteArray(1 + 4 * 4, '\0');
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"name too long once written as UTF-8", notUtf8, corrupt},
        {"empty", QByteArray(), corrupt},
        {"wrong signature", QByteArray("FNX\x00\x01\x00\x00\x00\x00", 9), corrupt},
        {"version 257", QByteArray("FNT\x01\x01\x00\x00\x00\x00", 9),
         QStringLiteral("Font file has unknown version")},
        {"version cut", QByteArray("FNT\x00", 4), corrupt},
        {"font count huge", patched(5, 0x7FFFFFFF), corrupt},
        {"font count negative", patched(5, -1), corrupt},
        {"name length huge", patched(9, 0x7FFFFFF0), corrupt},
        {"name length negative", patched(9, -5), corrupt},
        {"glyph count huge", patched(glyphCount, 0x40000000), corrupt},
        {"contour count huge", patched(contourCount, 0x7FFFFFFF), corrupt},
        {"point count huge", patched(contourCount + 4, 0x20000000), corrupt},
        {"point count negative", patched(contourCount + 4, -2), corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpFontManager m;
        try {
            m.LoadFromBytes(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const EDtpError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(m.FontCount(), 0);
    }
}

TEST(FontStream, GlyphsOutOfOrderAndTwiceAreFoundOnce)
{
    LE e;
    e.Raw("FNT").U8(0).U8(1).I32(1).I32(1).Raw("X").U8(0).I32(900).I32(100).I32(3).I32(4);
    for (int c : {'b', 'a', 'c', 'a'})
        e.U8(c).U8(0).I32(c * 10).I32(0).I32(0).I32(0).I32(0).I32(0).U8(0);
    TdtpFontManager m;
    m.LoadFromBytes(e.B);
    ASSERT_EQ(m.FontCount(), 1);
    const TdtpFont* f = m.Fonts(0);
    EXPECT_EQ(f->Glyphs().Count(), 3);
    for (char16_t c : {u'a', u'b', u'c'}) {
        ASSERT_TRUE(f->Glyphs().GlyphByChar(c));
        EXPECT_EQ(f->Glyphs().GlyphByChar(c)->IncX(), c * 10);
    }
    EXPECT_EQ(f->Glyphs().Items(0)->Char(), u'a');
    EXPECT_EQ(f->ReferenceCount(), 3);
}

// A face of many glyphs stored in descending order, then the same face again with every glyph
// and other metrics: each character once, in order, with the first record's glyph.
TEST(FontStream, AFaceOfEveryCharacterInDescendingOrderIsReadInOrderWithItsFirstGlyphs)
{
    constexpr int kGlyphs = 65535;
    LE e;
    e.Raw("FNT").U8(0).U8(1).I32(2);
    for (int face = 0; face < 2; ++face) {
        e.I32(1).Raw("X").U8(0).I32(900).I32(100).I32(1).I32(kGlyphs);
        for (int c = kGlyphs; c >= 1; --c)
            e.U8(c & 0xFF).U8(c >> 8).I32(face == 0 ? c % 1000 : 1).I32(0).I32(0).I32(0).I32(0)
                .I32(0).U8(0);
    }
    TdtpFontManager m;
    m.LoadFromBytes(e.B);
    ASSERT_EQ(m.FontCount(), 1);
    const TdtpGlyphList& g = m.Fonts(0)->Glyphs();
    ASSERT_EQ(g.Count(), kGlyphs);
    for (int i = 0; i < kGlyphs; ++i)
        ASSERT_EQ(int(g.Items(i)->Char()), i + 1) << i;
    for (int c : {1, 2, 255, 256, 4096, 65535}) {
        ASSERT_TRUE(g.GlyphByChar(char16_t(c))) << c;
        EXPECT_EQ(g.GlyphByChar(char16_t(c))->IncX(), c % 1000) << c;
    }
    EXPECT_FALSE(g.GlyphByChar(0));
    EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 2);
}

// A card whose font list names a hundred thousand faces before its own opens with its text in
// its stored face, each face found by its name, and the count of every face kept.
TEST(FontEmbedding, ACardThatListsAHundredThousandFacesOpensWithEachOnce)
{
    InitText();
    auto mock = BoxFont();
    TdtpDocument doc;
    UseFonts(doc, {{QStringLiteral("Mock"), mock}});
    doc.SetFontEmbedding(true);
    TdtpPolygonText* made = AddText(doc, QStringLiteral("Mock"), QStringLiteral("Many faces"));
    const TBitmap32 pixels = Render(*made);
    ASSERT_GT(InkSum(pixels), 0);
    TsdStorage archive;
    {
        QByteArray saved = Save(doc);
        QBuffer in(&saved);
        in.open(QIODevice::ReadOnly);
        archive.LoadCopyFromStream(in);
    }
    const QByteArray stored = archive.StreamRead(QStringLiteral("Fonts.dat"));
    ASSERT_GE(stored.size(), 9);
    const int32_t own = qFromLittleEndian<int32_t>(stored.constData() + 5);
    constexpr int32_t kFaces = 100000;
    LE e;
    e.Raw("FNT").U8(0).U8(1).I32(kFaces + own);
    for (int32_t i = 0; i < kFaces; ++i) {
        const QByteArray name = "Face " + QByteArray::number(i);
        e.I32(int32_t(name.size())).Raw(name).U8(i % 4).I32(900).I32(100).I32(1).I32(0);
    }
    e.Raw(stored.mid(9));
    archive.StreamWrite(QStringLiteral("Fonts.dat"), e.B);
    QByteArray crafted;
    {
        QBuffer out(&crafted);
        out.open(QIODevice::WriteOnly);
        archive.SaveToStream(out);
    }

    TdtpDocument opened;
    UseFonts(opened, {{QStringLiteral("Mock"), nullptr}});
    Load(opened, crafted);
    TdtpPolygonText* t = TextOn(opened);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Font());
    EXPECT_EQ(t->Font()->Name(), QStringLiteral("Mock"));
    EXPECT_EQ(t->Font()->ReferenceCount(), 1);
    EXPECT_TRUE(SamePixels(Render(*t), pixels));
    auto* fonts = TdtpFontManager::OfDocument(&opened);
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->FontCount(), kFaces + own);
    for (int32_t i : {0, 1, 4242, kFaces - 1}) {
        const TdtpFont* f = fonts->FindFont("Face " + QString::number(i), uint8_t(i % 4));
        ASSERT_TRUE(f) << i;
        EXPECT_EQ(f->ReferenceCount(), 1) << i;
        EXPECT_TRUE(fonts->Holds(f));
    }
    EXPECT_FALSE(fonts->FindFont(QStringLiteral("Face 1"), 0));
}

// --- references ----------------------------------------------------------------------------

TEST(FontReferences, TextsShareFontsAndGiveThemBack)
{
    InitText();
    TdtpDocument doc;
    auto mock = BoxFont();
    UseFonts(doc, {{QStringLiteral("Mock"), mock},
                   {QStringLiteral("Other"), BoxFont()},
                   {QStringLiteral("Broken"), nullptr}});
    TdtpFontManager& m = FontsOf(doc);
    TdtpPolygonText* a = AddText(doc, QStringLiteral("Mock"), QStringLiteral("AB"));
    TdtpPolygonText* b = AddText(doc, QStringLiteral("Mock"), QStringLiteral("BA"));
    // The texts start in the default face and move to theirs; the default one is gone.
    ASSERT_EQ(m.FontCount(), 1);
    ASSERT_EQ(a->Font(), b->Font());
    EXPECT_EQ(a->Font()->ReferenceCount(), 2);
    EXPECT_GT(a->DocWidth(), 0);

    b->SetFontName(QStringLiteral("Other"));
    ASSERT_EQ(m.FontCount(), 2);
    EXPECT_EQ(m.FindFont(QStringLiteral("Mock"), 0)->ReferenceCount(), 1);
    EXPECT_EQ(b->Font()->ReferenceCount(), 1);
    b->SetBold(true);
    EXPECT_EQ(m.FindFont(QStringLiteral("Other"), 0), nullptr);
    EXPECT_EQ(m.FindFont(QStringLiteral("Other"), fsBold)->ReferenceCount(), 1);

    // A face that cannot be made: the text keeps no font (the old one is given back) and
    // says why; it still measures, paints and edits without one.
    b->SetFontName(QStringLiteral("Broken"));
    EXPECT_EQ(b->Font(), nullptr);
    EXPECT_EQ(b->FontError(), QStringLiteral("Unable to create font with name \"Broken\""));
    EXPECT_EQ(m.FindFont(QStringLiteral("Other"), fsBold), nullptr);
    EXPECT_EQ(m.FontCount(), 1);
    EXPECT_EQ(InkSum(Render(*b)), 0);
    b->SetFontName(QStringLiteral("Mock"));
    b->SetBold(false);
    EXPECT_TRUE(b->FontError().isEmpty());
    EXPECT_EQ(a->Font(), b->Font());
    EXPECT_EQ(a->Font()->ReferenceCount(), 2);

    // An empty name gives the reference back too.
    b->SetFontName(QString());
    EXPECT_EQ(b->Font(), nullptr);
    EXPECT_EQ(a->Font()->ReferenceCount(), 1);
    b->SetFontName(QStringLiteral("Mock"));

    // Deleting one text leaves the font, deleting both removes it.
    doc.ShapeDelete(doc.ShapeCount() - 1);
    ASSERT_EQ(m.FontCount(), 1);
    EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 1);
    doc.ShapeDelete(0);
    EXPECT_EQ(m.FontCount(), 0);
}

TEST(FontReferences, CountsStayPutAcrossSavesWhilePagesWait)
{
    InitText();
    auto mock = BoxFont();
    TdtpDocument doc;
    UseFonts(doc, {{QStringLiteral("Mock"), mock}});
    doc.SetFontEmbedding(true);
    doc.SetPageCount(2);
    AddText(doc, QStringLiteral("Mock"), QStringLiteral("Front"));
    doc.SetCurrentPageIndex(1);
    AddText(doc, QStringLiteral("Mock"), QStringLiteral("Back"));
    AddText(doc, QStringLiteral("Mock"), QStringLiteral("More"));
    doc.SetCurrentPageIndex(0);
    QByteArray bytes = Save(doc);
    // Save, load (the back page stays unread) and save again, several times over.
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        TdtpDocument next;
        UseFonts(next, {{QStringLiteral("Mock"), mock}});
        Load(next, bytes);
        TdtpFontManager& m = FontsOf(next);
        ASSERT_EQ(m.FontCount(), 1);
        EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 3);
        EXPECT_TRUE(TextOn(next)->Font());
        bytes = Save(next);
    }
    TdtpDocument last;
    UseFonts(last, {{QStringLiteral("Mock"), mock}});
    Load(last, bytes);
    TdtpFontManager& m = FontsOf(last);
    // Reading the back page takes up the stored references instead of adding to them.
    last.SetCurrentPageIndex(1);
    ASSERT_EQ(last.ShapeCount(), 2);
    EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 3);
    // Texts deleted give theirs back; the front page's text still holds the font.
    last.ShapeDelete(1);
    last.ShapeDelete(0);
    EXPECT_EQ(m.Fonts(0)->ReferenceCount(), 1);
    TdtpDocument after;
    UseFonts(after, {{QStringLiteral("Mock"), mock}});
    Load(after, Save(last));
    EXPECT_EQ(FontsOf(after).Fonts(0)->ReferenceCount(), 1);
}

TEST(FontReferences, AStoredFontTheUnreadPagesNeedKeepsItsGlyphs)
{
    InitText();
    auto mock = BoxFont();
    TdtpDocument doc;
    UseFonts(doc, {{QStringLiteral("Mock"), mock}, {QStringLiteral("Plain"), BoxFont()}});
    doc.SetFontEmbedding(true);
    doc.SetPageCount(2);
    AddText(doc, QStringLiteral("Plain"), QStringLiteral("Front"));
    doc.SetCurrentPageIndex(1);
    AddText(doc, QStringLiteral("Mock"), QStringLiteral("Back"));
    doc.SetCurrentPageIndex(0);
    const QByteArray bytes = Save(doc);
    // Opened where "Mock" cannot be made at all: reading the front page (whose text passes
    // through the default face first) must not drop the back page's stored font.
    TdtpDocument next;
    UseFonts(next, {{QStringLiteral("Mock"), nullptr}, {QStringLiteral("Plain"), BoxFont()}});
    Load(next, bytes);
    const TdtpFont* stored = FontsOf(next).FindFont(QStringLiteral("Mock"), 0);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ReferenceCount(), 1);
    next.SetCurrentPageIndex(1);
    TdtpPolygonText* back = TextOn(next);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Font(), stored);
    EXPECT_GT(InkSum(Render(*back)), 0);
}

// --- documents carry their lettering -------------------------------------------------------

TEST(FontEmbedding, ACardOpensWithItsGlyphsWhereTheFaceIsMissing)
{
    InitText();
    const QString face = QStringLiteral("Plakora Test Serif");
    const auto serif = CreateOutlineFont(OpenFontFile(kDejaVuSerif), face, 0);
    ASSERT_TRUE(serif);
    auto saved = [&](bool embed) {
        TdtpDocument doc;
        UseFonts(doc, {{face, serif}});
        doc.SetFontEmbedding(embed);
        TdtpPolygonText* t = AddText(doc, face, QStringLiteral("Agape 1290 w"));
        t->SetFontUseOutline(true);
        t->SetFontOutlineWidth(0.3f);
        return std::pair{Save(doc), Render(*t)};
    };
    const auto [embedded, pixels] = saved(true);
    ASSERT_GT(InkSum(pixels), 0);
    // Opened with the font layer only, which does not know the family.
    TdtpDocument opened;
    Load(opened, embedded);
    ASSERT_TRUE(opened.Archive()->StreamExists(QStringLiteral("Fonts.dat")));
    TdtpPolygonText* t = TextOn(opened);
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->Font());
    EXPECT_TRUE(SamePixels(Render(*t), pixels));
    EXPECT_FALSE(t->Font()->HasHandle());
    // Without the embedded outlines the stand-in face shows.
    TdtpDocument plain;
    Load(plain, saved(false).first);
    EXPECT_FALSE(plain.Archive()->StreamExists(QStringLiteral("Fonts.dat")));
    ASSERT_TRUE(TextOn(plain));
    EXPECT_FALSE(SamePixels(Render(*TextOn(plain)), pixels));
}

TEST(FontEmbedding, OpeningOverADocumentKeepsEachSidesFonts)
{
    InitText();
    auto mock = BoxFont();
    TdtpDocument other;
    UseFonts(other, {{QStringLiteral("Mock"), mock}});
    other.SetFontEmbedding(true);
    AddText(other, QStringLiteral("Mock"), QStringLiteral("Opened"));
    const QByteArray bytes = Save(other);
    TdtpDocument doc;
    UseFonts(doc, {{QStringLiteral("Mock"), mock}});
    TdtpPolygonText* open = AddText(doc, QStringLiteral("Mock"), QStringLiteral("Open"));
    const TBitmap32 before = Render(*open);
    // A failed open (an archive without its index) leaves the open text with its font,
    // counted once.
    TsdStorage noIndex;
    noIndex.StreamWrite(QStringLiteral("Page0001.xml"), QByteArray("<Page/>"));
    QByteArray broken;
    {
        QBuffer out(&broken);
        out.open(QIODevice::WriteOnly);
        noIndex.SaveToStream(out);
    }
    EXPECT_THROW(Load(doc, broken), std::exception);
    ASSERT_EQ(TextOn(doc), open);
    ASSERT_TRUE(open->Font());
    EXPECT_EQ(FontsOf(doc).FontCount(), 1);
    EXPECT_EQ(open->Font()->ReferenceCount(), 1);
    EXPECT_TRUE(SamePixels(Render(*open), before));
    // An open that succeeds gives the read texts fonts of the document's manager, made the
    // way the manager made them, and nothing of the old text stays counted.
    Load(doc, bytes);
    TdtpPolygonText* read = TextOn(doc);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Text(), QStringLiteral("Opened"));
    ASSERT_TRUE(read->Font());
    EXPECT_TRUE(FontsOf(doc).Holds(read->Font()));
    EXPECT_EQ(FontsOf(doc).FontCount(), 1);
    EXPECT_EQ(read->Font()->ReferenceCount(), 1);
    EXPECT_GT(InkSum(Render(*read)), 0);
}

// A face that cannot be made is told to the user, not only kept: once after the edit that
// asked for it (however many texts asked and however often they are drawn), again when it is
// asked for anew, and while a card is opened through the document's load errors.
TEST(FontReferences, AFaceThatCannotBeMadeIsShownOnce)
{
    InitText();
    QCoreApplication::processEvents(); // what earlier tests left to tell
    QStringList shown;
    SetShowMessageHandler([&](const QString& m) { shown << m; });
    const QString why = QStringLiteral("Unable to create font with name \"Broken\"");
    {
        TdtpDocument doc;
        UseFonts(doc, {{QStringLiteral("Mock"), BoxFont()}, {QStringLiteral("Broken"), nullptr}});
        TdtpPolygonText* a = AddText(doc, QStringLiteral("Mock"), QStringLiteral("AB"));
        TdtpPolygonText* b = AddText(doc, QStringLiteral("Mock"), QStringLiteral("BA"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        a->SetFontName(QStringLiteral("Broken"));
        b->SetFontName(QStringLiteral("Broken"));
        Render(*a);
        Render(*b);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, QStringList{why});
        Render(*a);
        a->SetText(QStringLiteral("ABC"));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.size(), 1) << "drawing and typing again tell nothing new";
        a->SetFontName(QStringLiteral("Mock"));
        a->SetFontName(QStringLiteral("Broken"));
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, (QStringList{why, why}));

        // Opened where the face cannot be made: the load tells it, and the text is kept.
        TdtpDocument other;
        UseFonts(other, {{QStringLiteral("Mock"), nullptr}, {QStringLiteral("Broken"), nullptr}});
        QStringList loadErrors;
        other.OnLoadError = [&](TdtpDocument*, TdtpShape*, const QString& m) { loadErrors << m; };
        shown.clear();
        a->SetFontName(QStringLiteral("Mock"));
        Load(other, Save(doc));
        QCoreApplication::processEvents();
        EXPECT_TRUE(loadErrors.contains(QStringLiteral("Unable to create font with name \"Mock\"")))
            << loadErrors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(other.ShapeCount(), 2);
    }
    SetShowMessageHandler(nullptr);
}

TEST(FontEmbedding, ATextWhoseFaceCannotBeMadeIsKeptAndSaved)
{
    InitText();
    TdtpDocument doc;
    UseFonts(doc, {{QStringLiteral("Mock"), BoxFont()}});
    AddText(doc, QStringLiteral("Mock"), QStringLiteral("Kept"));
    const QByteArray bytes = Save(doc);
    TdtpDocument broken;
    UseFonts(broken, {{QStringLiteral("Mock"), nullptr}});
    Load(broken, bytes);
    ASSERT_EQ(broken.ShapeCount(), 1);
    TdtpPolygonText* t = TextOn(broken);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Text(), QStringLiteral("Kept"));
    EXPECT_EQ(t->Font(), nullptr);
    EXPECT_EQ(t->FontError(), QStringLiteral("Unable to create font with name \"Mock\""));
    // Saved from there, the text comes back where the face exists.
    broken.Pages(0)->SetModified(true);
    TdtpDocument again;
    UseFonts(again, {{QStringLiteral("Mock"), BoxFont()}});
    Load(again, Save(broken));
    ASSERT_TRUE(TextOn(again));
    EXPECT_EQ(TextOn(again)->Text(), QStringLiteral("Kept"));
    EXPECT_TRUE(TextOn(again)->Font());
}

// Seeds for the "Fonts.dat" fuzz target; run by hand with PLAKORA_SEED_DIR set and
//     --gtest_also_run_disabled_tests --gtest_filter='*WriteFontsDatFuzzSeeds'
TEST(FontStream, DISABLED_WriteFontsDatFuzzSeeds)
{
    InitText();
    const QByteArray dir = qgetenv("PLAKORA_SEED_DIR");
    ASSERT_FALSE(dir.isEmpty());
    const QString sub = QString::fromUtf8(dir) + QStringLiteral("/fuzz_fonts_dat");
    QDir().mkpath(sub);
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(sub + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Box glyphs and a blank in two styles.
    TMockManager mock;
    for (uint8_t style : {uint8_t(0), uint8_t(fsBold | fsUnderline | fsStrikeOut)}) {
        TdtpFont* f = mock.M.FontByNameAndStyle(QStringLiteral("Mock"), style, nullptr);
        for (QChar c : QStringLiteral("AB b"))
            f->GetGlyph(c.unicode());
    }
    write("mock.dat", mock.M.SaveToBytes());
    // Real outlines: Latin with curves and holes, and Arabic forms with a lam-alef.
    TdtpFontManager real;
    TdtpFont* f = real.FontByNameAndStyle(QStringLiteral("DejaVu Sans"), fsItalic, nullptr);
    for (QChar c : QString::fromUtf16(u"Anna Nowak 0123 @&\u0628\uFE91\uFE92\uFE90\uFEFB"))
        f->GetGlyph(c.unicode());
    write("dejavu.dat", real.SaveToBytes());
    // An empty set, and a stream cut inside its first glyph.
    TdtpFontManager none;
    write("empty.dat", none.SaveToBytes());
    write("cut.dat", mock.M.SaveToBytes().left(40));
    // A document whose archive carries its fonts, for the document fuzz target.
    TdtpDocument doc;
    doc.SetFontEmbedding(true);
    AddText(doc, QStringLiteral("DejaVu Sans"), QStringLiteral("Anna Nowak"), 4);
    auto curved = std::make_unique<TdtpCurvedText>();
    TdtpCurvedText* c = curved.get();
    doc.ShapeAdd(std::move(curved));
    c->SetFontName(QStringLiteral("DejaVu Sans"));
    c->SetText(QStringLiteral("Plakora"));
    c->SetCurveAngle(30);
    const QString docs = QString::fromUtf8(dir) + QStringLiteral("/fuzz_document");
    QDir().mkpath(docs);
    QFile stor(docs + QStringLiteral("/outline_texts.stor"));
    ASSERT_TRUE(stor.open(QIODevice::WriteOnly));
    stor.write(Save(doc));
}
