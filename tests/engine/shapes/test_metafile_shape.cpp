// The metafile shape: its own colours, the forced pen and hatch brush, sizing on load, XML
// with the brush pattern, the resource held for the whole playback, damaged bytes, and an SVG
// clipart.
#include "XmlDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "support/MetafileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plakora;
using namespace plakora::test;

namespace {

constexpr TColor32 kWhite = 0xFFFFFFFFu;

// A 100 x 100 picture: a blue-outlined green square and a blue line.
QByteArray Clipart()
{
    TEmfWriter w(100, 100);
    w.CreatePen(1, 0, 4, 0xFF0000).CreateBrush(2, 0, 0x00FF00).Select(1).Select(2);
    w.Rectangle(10, 10, 60, 60);
    w.Poly(4, {{80, 10}, {80, 90}});
    return w.Bytes();
}

// The shape 10 x 10 mm at the origin, painted at 10 px/mm into 100 x 100 pixels.
TBitmap32 Paint(TdtpShape& s)
{
    TBitmap32 b(100, 100);
    b.Clear(kWhite);
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.ActualDpm = ctx.CacheDpm = 10;
    s.PaintShapeTo(b, {0, 0, 10, 10}, ctx, false);
    return b;
}

struct Counts
{
    int blue = 0, green = 0, red = 0, other = 0;
};
Counts Count(const TBitmap32& b)
{
    Counts c;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor32 p = b.Pixel(x, y);
            const int r = (p >> 16) & 255, g = (p >> 8) & 255, bl = p & 255;
            if (p == kWhite) continue;
            if (bl > 200 && r < 60 && g < 60)
                ++c.blue;
            else if (g > 200 && r < 60 && bl < 60)
                ++c.green;
            else if (r > 200 && g < 60 && bl < 60)
                ++c.red;
            else
                ++c.other;
        }
    return c;
}

std::unique_ptr<TdtpExposedMetafile> Shape(const QByteArray& bytes, const char* ext = ".emf")
{
    auto s = std::make_unique<TdtpExposedMetafile>();
    s->SetDocBounds(0, 0, 10, 10);
    s->Image()->LoadFromBytes(bytes, QString::fromLatin1(ext));
    return s;
}

} // namespace

TEST(MetafileShape, OwnColoursForcedPenAndHatchBrush)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    auto s = Shape(Clipart());
    const Counts own = Count(Paint(*s));
    EXPECT_GT(own.blue, 300);
    EXPECT_GT(own.green, 1500);
    EXPECT_EQ(own.red, 0);

    s->Pen().SetColor(clRed);
    s->Pen().SetWidth(4);
    s->SetOverridePen(true);
    const TBitmap32 red = Paint(*s);
    const Counts forced = Count(red);
    EXPECT_EQ(forced.blue, 0) << "every stroke takes the forced pen";
    EXPECT_GT(forced.red, 300);
    EXPECT_GT(forced.green, 1500) << "the file's brush stays";

    s->Brush().SetColor(clBlue);
    s->Brush().SetStyle(bsHorizontal);
    s->SetOverrideBrush(true);
    const TBitmap32 hatched = Paint(*s);
    // Inside the square: hatch rows every 8 device pixels, white between them.
    int rows = 0;
    for (int y = 16; y < 56; ++y) {
        const TColor32 p = hatched.Pixel(35, y);
        const bool line = (p & 255) > 200 && ((p >> 16) & 255) < 60;
        if (line)
            ++rows;
        else
            EXPECT_EQ(p, kWhite) << y;
    }
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(Count(hatched).green, 0);
}

TEST(MetafileShape, SizeFromThePictureOnLoad)
{
    InitializeEngine();
    TEmfWriter w(300, 150);
    w.Rectangle(0, 0, 10, 10);
    TdtpExposedMetafile s;
    s.Image()->LoadFromBytes(w.Bytes(), QStringLiteral(".emf"));
    EXPECT_NEAR(s.DocWidth(), 300 / (150 / 25.4), 0.2);
    EXPECT_NEAR(s.DocHeight(), 150 / (150 / 25.4), 0.2);
    EXPECT_TRUE(s.PreserveAspect());
    auto sized = Shape(w.Bytes());
    EXPECT_FLOAT_EQ(sized->DocWidth(), 10) << "a shape with a size keeps it";
    EXPECT_FALSE(sized->PreserveAspect());
}

TEST(MetafileShape, XmlRoundTripWithBrushBitmap)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    auto s = Shape(Clipart());
    s->SetOverridePen(true);
    s->Pen().SetColor(0x123456);
    s->Pen().SetMode(pmXor);
    s->Pen().SetStyle(psDash);
    s->Pen().SetWidth(3);
    s->SetOverrideBrush(true);
    s->Brush().SetStyle(bsCross);
    TBitmap32 pat(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pat.SetPixel(x, y, ((x ^ y) & 1) ? 0xFFFF0000u : 0xFF0000FFu);
    s->Brush().SetBitmap(&pat);
    auto x = CreateXmlDocument("Shape");
    s->SaveToXml(x->Root());
    const QByteArray xml = x->SaveToBytes();
    for (const char* e : {"<Image>", "<OverridePen>true", "<Pen>", "<Mode>14</Mode>",
                          "<OverrideBrush>true", "<Brush>", "<BrushBitmap>"})
        EXPECT_TRUE(xml.contains(e)) << e;
    auto y = CreateXmlDocument("Shape");
    y->LoadFromBytes(xml);
    auto back = TdtpShape::CreateFromXml(TdtpExposedMetafile::StaticClass(), y->Root());
    auto* m = dynamic_cast<TdtpExposedMetafile*>(back.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Pen().Color(), 0x123456);
    EXPECT_EQ(m->Pen().Mode(), pmXor);
    EXPECT_EQ(m->Pen().Style(), psDash);
    EXPECT_EQ(m->Pen().Width(), 3);
    EXPECT_EQ(m->Brush().Style(), bsCross);
    ASSERT_NE(m->Brush().Bitmap(), nullptr);
    EXPECT_EQ(m->Brush().Bitmap()->Width(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m->Brush().Bitmap()->Pixel(i, 3), pat.Pixel(i, 3)) << i;
    EXPECT_EQ(m->Image()->Bytes(), Clipart());
    auto z = CreateXmlDocument("Shape");
    m->SaveToXml(z->Root());
    EXPECT_EQ(z->SaveToBytes(), xml);

    // Off: neither element is written; reading leaves the brush as constructed.
    s->SetOverrideBrush(false);
    s->SetOverridePen(false);
    auto off = CreateXmlDocument("Shape");
    s->SaveToXml(off->Root());
    const QByteArray offXml = off->SaveToBytes();
    for (const char* e : {"<Pen>", "<Brush>", "<BrushBitmap>"})
        EXPECT_FALSE(offXml.contains(e)) << e;
    auto o = CreateXmlDocument("Shape");
    o->LoadFromBytes(offXml);
    auto plain = TdtpShape::CreateFromXml(TdtpExposedMetafile::StaticClass(), o->Root());
    auto* p = static_cast<TdtpExposedMetafile*>(plain.get());
    EXPECT_EQ(p->Brush().Style(), bsSolid);
    EXPECT_EQ(p->Brush().Color(), clWhite);
    EXPECT_EQ(p->Brush().Bitmap(), nullptr);

    // A brush pattern beyond its bound is not taken.
    {
        auto big = Shape(Clipart());
        big->SetOverrideBrush(true);
        TBitmap32 huge(1100, 1000);
        big->Brush().SetBitmap(&huge);
        auto h = CreateXmlDocument("Shape");
        big->SaveToXml(h->Root());
        auto r = CreateXmlDocument("Shape");
        r->LoadFromBytes(h->SaveToBytes());
        auto read = TdtpShape::CreateFromXml(TdtpExposedMetafile::StaticClass(), r->Root());
        EXPECT_EQ(static_cast<TdtpExposedMetafile*>(read.get())->Brush().Bitmap(), nullptr);
    }

    // Values out of range from a file are brought back to the defaults and bounds.
    QByteArray bad = xml;
    bad.replace("<Mode>14</Mode>", "<Mode>99</Mode>")
        .replace("<Width>3</Width>", "<Width>-7</Width>");
    auto b = CreateXmlDocument("Shape");
    b->LoadFromBytes(bad);
    auto badShape = TdtpShape::CreateFromXml(TdtpExposedMetafile::StaticClass(), b->Root());
    auto* bm = static_cast<TdtpExposedMetafile*>(badShape.get());
    EXPECT_EQ(bm->Pen().Mode(), pmCopy);
    EXPECT_EQ(bm->Pen().Width(), 0);
}

// The records are played while the resource is held, so its thread cannot drop the picture.
TEST(MetafileShape, PlaysInsideOneResourceAccess)
{
    InitializeEngine();
    struct TProbe : TdtpExposedMetafile
    {
        int Records = 0, Outside = 0;
        int32_t PlayRecord(TMetafileCanvas& DC, const TMetafileRecord& R) override
        {
            ++Records;
            if (Image()->AccessCount() <= 0) ++Outside;
            return TdtpExposedMetafile::PlayRecord(DC, R);
        }
    };
    TProbe s;
    s.SetDocBounds(0, 0, 10, 10);
    s.Image()->LoadFromBytes(Clipart(), QStringLiteral(".emf"));
    Paint(s);
    EXPECT_GT(s.Records, 5);
    EXPECT_EQ(s.Outside, 0);
    EXPECT_EQ(s.Image()->AccessCount(), 0);
}

TEST(MetafileShape, DamagedEmptyAndSvgPictures)
{
    InitializeEngine();
    TdtpExposedMetafile empty;
    empty.SetDocBounds(0, 0, 10, 10);
    EXPECT_EQ(Count(Paint(empty)).green, 0);

    QByteArray damaged = Clipart();
    damaged[4] = 0; // header size 0
    auto s = Shape(damaged);
    for (int i = 0; i < 3; ++i) {
        const Counts c = Count(Paint(*s));
        EXPECT_EQ(c.green + c.blue + c.red + c.other, 0);
    }
    EXPECT_TRUE(s->Undecodable());
    s->Image()->LoadFromBytes(Clipart(), QStringLiteral(".emf"));
    EXPECT_FALSE(s->Undecodable());
    EXPECT_GT(Count(Paint(*s)).green, 1500);

    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                           "<rect x='0' y='0' width='50' height='100' fill='#00ff00'/></svg>";
    auto picture = Shape(svg, ".svg");
    picture->SetOverrideBrush(true); // not for SVG drawings
    picture->Brush().SetColor(clRed);
    const TBitmap32 b = Paint(*picture);
    EXPECT_EQ(b.Pixel(20, 50), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(80, 50), kWhite);
    TdtpExposedMetafile sized;
    sized.Image()->LoadFromBytes(svg, QStringLiteral(".svg"));
    EXPECT_NEAR(sized.DocWidth(), 100 / (150 / 25.4), 0.1);
}
