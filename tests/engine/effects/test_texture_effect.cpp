// The texture and alpha-to-colour effects: the tile size and origin at any resolution, tiled
// and stretched fills against a plain restatement, the guards against sizes and offsets read
// from files (under a time limit), the embedded image through XML and through the undo of a
// deletion, and alpha to colour.
#include "engine/effects/dtpAlphaToColorEffect.h"
#include "engine/effects/dtpTextureEffect.h"
#include "platform/core/NumberText.h"

#include "ImageIO.h"
#include "Rounding.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpCodec.h"

#include "support/BitmapTestUtil.h"
#include "support/EffectFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace plakora;
using namespace plakora::testutil;

namespace {

// Every pixel a colour of its own: (x, y, 77) opaque.
TBitmap32 Numbered(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 77, 255));
    return b;
}

TDeviceContext Context(float Dpm, TdtpStretchFilter Quality = dtpsfNearest)
{
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = Dpm;
    ctx.Quality = Quality;
    return ctx;
}

int64_t FloorMod(int64_t v, int64_t m)
{
    return ((v % m) + m) % m;
}

struct TextureOnShape : TEffectFixture
{
    TdtpTextureEffect* AddTexture(const TBitmap32& Image)
    {
        auto* e = Add<TdtpTextureEffect>();
        e->Texture()->LoadFromBitmap(&Image, ".png");
        changes = 0;
        return e;
    }
};

} // namespace

TEST_F(TextureOnShape, WithoutAnImageNothingChanges)
{
    auto* e = Add<TdtpTextureEffect>();
    EXPECT_EQ(e->RenderDpm(), TdtpTextureEffect::DefaultRenderDpm);
    EXPECT_TRUE(e->Tiled());
    EXPECT_EQ(e->Replace(), rtReplaceAlpha);
    const TBitmap32 input = RandomBitmap(30, 20, 2);
    TBitmap32 b(input);
    e->Apply(b, Context(4));
    EXPECT_TRUE(SameBitmap(b, input));
    // Nor with image bytes that do not decode (a PNG whose data check fails).
    TBitmap32 png(4, 3);
    png.Clear(0xFF336699u);
    QByteArray bad = EncodePng(png);
    bad[bad.size() - 20] = char(bad[bad.size() - 20] ^ 0x5A);
    auto* broken = Add<TdtpTextureEffect>();
    const QByteArray xml = "<Texture><ClassName>TdtpBitmapResource</ClassName><FileName>.png"
                           "</FileName><Storage>Embedded</Storage><Data><Size>" +
                           QByteArray::number(bad.size()) +
                           "</Size><Filter>Base64</Filter><Buffer>" + bad.toBase64() +
                           "</Buffer></Data></Texture>";
    auto doc = CreateXmlDocument("effect");
    doc->LoadFromBytes("<effect>" + xml + "</effect>");
    broken->LoadFromXml(doc->Root());
    ASSERT_FALSE(broken->Texture()->IsEmpty());
    EXPECT_NO_THROW(broken->Apply(b, Context(4)));
    EXPECT_TRUE(SameBitmap(b, input));
    // Nor without an owning shape.
    TdtpTextureEffect loose;
    const TBitmap32 image = Numbered(4, 4);
    loose.Texture()->LoadFromBitmap(&image, ".png");
    loose.Apply(b, Context(4));
    EXPECT_TRUE(SameBitmap(b, input));
}

TEST_F(TextureOnShape, TileGeometryTable)
{
    auto* e = Add<TdtpTextureEffect>();
    struct Case
    {
        const char* Name;
        bool Tiled;
        float OffsetX, OffsetY, RenderDpm, CurbLeft, Dpm;
        int64_t W, H, OX, OY;
    };
    const float dpm300 = 300 / 25.4f; // 11.811
    const Case cases[] = {
        // 100 x 100 texture pixels at 150 per inch, painted at 300 per inch: 200 x 200.
        {"300 dpi", true, 0, 0, TdtpTextureEffect::DefaultRenderDpm, 0, dpm300, 200, 200, 0, 0},
        {"150 dpi", true, 0, 0, TdtpTextureEffect::DefaultRenderDpm, 0, dpm300 / 2, 100, 100, 0, 0},
        // 5 mm right: the tile corner lies round(5 s) = 59 pixels in, so pixel 0 reads 141.
        {"5 mm right", true, 5, 0, TdtpTextureEffect::DefaultRenderDpm, 0, dpm300, 200, 200, 141,
         0},
        {"5 mm left", true, -5, 0, TdtpTextureEffect::DefaultRenderDpm, 0, dpm300, 200, 200, 59, 0},
        {"down 2 tiles and a bit", true, 0, 40, TdtpTextureEffect::DefaultRenderDpm, 0, dpm300, 200,
         200, 0, 200 - (472 - 400)},
        // The stored left curb moves the corner to the shape's own edge.
        {"a left curb of 2 mm", true, 0, 0, 10, 2, 10, 100, 100, 80, 0},
        // Stretched: the shape's box (40 x 20 mm), offsets and resolution play no part.
        {"stretched", false, 9, 9, 1, 0, 4, 160, 80, 0, 0},
        {"stretched with a curb", false, 0, 0, 10, 2, 4, 160, 80, 152, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        shape->SetCurbSizes(c.CurbLeft, 0, 0, 0);
        e->SetTiled(c.Tiled);
        e->SetOffsetX(c.OffsetX);
        e->SetOffsetY(c.OffsetY);
        e->SetRenderDpm(c.RenderDpm);
        const auto g = e->TileGeometry(100, 100, c.Dpm);
        ASSERT_TRUE(g.Usable());
        EXPECT_EQ(g.Width, c.W);
        EXPECT_EQ(g.Height, c.H);
        EXPECT_EQ(g.OriginX, c.OX);
        EXPECT_EQ(g.OriginY, c.OY);
    }
    EXPECT_FALSE(e->TileGeometry(0, 10, 4).Usable());
    EXPECT_FALSE(e->TileGeometry(10, 10, 0).Usable());
    EXPECT_FALSE(e->TileGeometry(10, 10, NAN).Usable());
}

TEST_F(TextureOnShape, TiledFillAgainstARestatement)
{
    // At RenderDpm = the bitmap's resolution every tile pixel is a texture pixel, so the
    // expected picture follows from the rule alone: pixel (x, y) takes texture pixel
    // ((OX + x) mod TW, (OY + y) mod TH), its alpha scaled by the pixel's own.
    const TBitmap32 image = Numbered(30, 20);
    auto* e = AddTexture(image);
    struct Case
    {
        const char* Name;
        int32_t W, H;
        float OffsetX, OffsetY;
    };
    const Case cases[] = {
        {"tiles smaller than the bitmap", 100, 70, 0, 0},
        {"shifted by offsets", 100, 70, 1.25f, -2},
        {"a bitmap smaller than a tile, wrapping", 22, 13, -6.5f, 4},
        {"a huge offset", 50, 50, 1.0e7f, -3.0e6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        e->SetRenderDpm(4);
        e->SetOffsetX(c.OffsetX);
        e->SetOffsetY(c.OffsetY);
        TBitmap32 b = RandomBitmap(c.W, c.H, 5);
        const TBitmap32 input(b);
        e->Apply(b, Context(4, dtpsfLinear));
        const int64_t ox = FloorMod(-int64_t(Round(c.OffsetX * 4.0)), 30);
        const int64_t oy = FloorMod(-int64_t(Round(c.OffsetY * 4.0)), 20);
        for (int32_t y = 0; y < c.H; ++y)
            for (int32_t x = 0; x < c.W; ++x) {
                const TColor32 t = image.Pixel(int32_t((ox + x) % 30), int32_t((oy + y) % 20));
                const TColor32 s = input.Pixel(x, y);
                const TColor32 want = TdtpReplacementEffect::FillPixel(
                    s, t, TdtpReplacementEffect::WeighPixel(rtReplaceAlpha, s));
                ASSERT_EQ(b.Pixel(x, y), want) << x << ", " << y;
            }
    }
}

TEST_F(TextureOnShape, APartialTileMatchesTheWholeTile)
{
    // A texture enlarged by 3.7 with the linear filter: the part of the tile made for a small
    // bitmap holds the same pixels as the whole tile would.
    const TBitmap32 image = RandomBitmap(40, 30, 9);
    auto* e = AddTexture(image);
    e->SetRenderDpm(1);
    e->SetOffsetX(-10); // origin 37 pixels into the 148-pixel tile
    e->SetOffsetY(7.5f);
    const auto g = e->TileGeometry(40, 30, 3.7f);
    ASSERT_EQ(g.Width, 148);
    ASSERT_EQ(g.Height, 111);
    TBitmap32 whole(int32_t(g.Width), int32_t(g.Height));
    SetBitmapStretchFilter(whole, dtpsfLinear);
    StretchTransferBitmap(whole, whole.BoundsRect(), whole.BoundsRect(), image, image.BoundsRect(),
                          dmOpaque);
    TBitmap32 b = Filled(120, 90, 0xFF000000u);
    e->Apply(b, Context(3.7f, dtpsfLinear));
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            ASSERT_EQ(b.Pixel(x, y), whole.Pixel(int32_t((g.OriginX + x) % g.Width),
                                                 int32_t((g.OriginY + y) % g.Height)))
                << x << ", " << y;
}

TEST_F(TextureOnShape, StretchedOverTheBoxAndRepeatedIntoTheCurbs)
{
    // Four colours, stretched over the 40 x 20 mm box regardless of their square shape; the
    // painter makes the whole rendering opaque, curbs included.
    TBitmap32 image(2, 2);
    const TColor32 q[4] = {clRed32, clGreen32, clBlue32, 0xFFFFFF00u};
    for (int32_t i = 0; i < 4; ++i)
        image.SetPixel(i % 2, i / 2, q[i]);
    auto* e = AddTexture(image);
    e->SetTiled(false);
    shape->SetCurbSizes(2, 2, 2, 2);
    shape->UpdateCurbs();
    TBitmap32 b = Filled((2 + 40 + 2) * 4, (2 + 20 + 2) * 4, 0xFF808080u);
    e->Apply(b, Context(4));
    // The box begins 8 pixels in; each quadrant is 80 x 40 pixels.
    EXPECT_EQ(b.Pixel(8, 8), clRed32);
    EXPECT_EQ(b.Pixel(8 + 79, 8 + 39), clRed32);
    EXPECT_EQ(b.Pixel(8 + 80, 8), clGreen32);
    EXPECT_EQ(b.Pixel(8, 8 + 40), clBlue32);
    EXPECT_EQ(b.Pixel(8 + 159, 8 + 79), 0xFFFFFF00u);
    // The curbs repeat the opposite edge: left of the box the right half, above it the bottom.
    EXPECT_EQ(b.Pixel(0, 8), clGreen32);
    EXPECT_EQ(b.Pixel(8, 0), clBlue32);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFF00u);
    EXPECT_EQ(b.Pixel(8 + 160, 8), clRed32);
}

TEST_F(TextureOnShape, GuardsAgainstSizesAndOffsetsFromFiles)
{
    const TBitmap32 image = Numbered(3, 2);
    auto* e = AddTexture(image);
    struct Case
    {
        const char* Name;
        bool Tiled;
        float RenderDpm, OffsetX, OffsetY, DocWidth;
    };
    const Case cases[] = {
        {"RenderDpm 0", true, 0, 0, 0, 40},
        {"RenderDpm -1", true, -1, 0, 0, 40},
        {"RenderDpm not a number", true, NAN, 0, 0, 40},
        {"RenderDpm infinite", true, INFINITY, 0, 0, 40},
        {"a tiny RenderDpm", true, 1e-30f, 0, 0, 40},
        {"a huge RenderDpm", true, 1e30f, 0, 0, 40},
        {"huge offsets", true, 5, 3e38f, -3e38f, 40},
        {"offsets not numbers", true, 5, NAN, INFINITY, 40},
        {"a shape of no width, stretched", false, 5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        e->SetTiled(c.Tiled);
        e->SetRenderDpm(c.RenderDpm);
        e->SetOffsetX(c.OffsetX);
        e->SetOffsetY(c.OffsetY);
        shape->SetDocWidth(c.DocWidth);
        const auto g = e->TileGeometry(3, 2, 11.8f);
        EXPECT_TRUE(g.Usable());
        EXPECT_LE(g.Width, TdtpTextureEffect::MaxTileSize);
        EXPECT_LE(g.Height, TdtpTextureEffect::MaxTileSize);
        EXPECT_GE(g.OriginX, 0);
        EXPECT_LT(g.OriginX, g.Width);
        EXPECT_GE(g.OriginY, 0);
        EXPECT_LT(g.OriginY, g.Height);
        FinishesWithin(10, c.Name, [&] {
            TBitmap32 b = Filled(300, 200, 0xFF000000u);
            e->Apply(b, Context(11.8f, dtpsfLinear));
            // Every pixel took a texture colour (the texture's blue is 77).
            EXPECT_NEAR(BlueComponent(b.Pixel(150, 100)), 77, 1);
        });
    }
    // A RenderDpm of 0 or less paints at the default resolution.
    e->SetTiled(true);
    e->SetOffsetX(0);
    e->SetOffsetY(0);
    e->SetRenderDpm(0);
    const auto zero = e->TileGeometry(100, 100, 11.811f);
    e->SetRenderDpm(TdtpTextureEffect::DefaultRenderDpm);
    const auto def = e->TileGeometry(100, 100, 11.811f);
    EXPECT_EQ(zero.Width, def.Width);
    EXPECT_EQ(zero.Height, def.Height);
}

TEST_F(TextureOnShape, UndoablePropertiesAndALoadedImageRefresh)
{
    auto* e = Add<TdtpTextureEffect>();
    const std::string dpm = FloatToTextSig(double(TdtpTextureEffect::DefaultRenderDpm), 9);
    ExpectUndoableProperties({
        {"RenderDpm", [&] { e->SetRenderDpm(2); }, [&] { return e->RenderDpm() == 2; },
         dpm.c_str()},
        {"OffsetX", [&] { e->SetOffsetX(-1.5f); }, [&] { return e->OffsetX() == -1.5f; }, "0"},
        {"OffsetY", [&] { e->SetOffsetY(3); }, [&] { return e->OffsetY() == 3; }, "0"},
        {"Tiled", [&] { e->SetTiled(false); }, [&] { return !e->Tiled(); }, "True"},
    });
    const TBitmap32 image = Numbered(5, 5);
    changes = 0;
    e->Texture()->LoadFromBitmap(&image, ".png");
    EXPECT_GT(changes, 0) << "a loaded image refreshes the shape";
    // The fill shows on the shape.
    shape->Color = Color32(200, 30, 30, 255);
    const TBitmap32 b = Render(4);
    const TPoint mid = CachePixel(20, 10);
    EXPECT_NEAR(BlueComponent(b.Pixel(mid.X, mid.Y)), 77, 1);
}

TEST_F(TextureOnShape, TheImageIsEmbeddedThroughXmlAndUndo)
{
    const TBitmap32 image = RandomBitmap(9, 7, 4);
    auto* e = AddTexture(image);
    e->SetOffsetX(1.5f);
    e->SetRenderDpm(3);
    const QByteArray xml = EffectXml(*e);
    EXPECT_TRUE(xml.contains("<Storage>Embedded</Storage>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<OffsetX>1.5</OffsetX><OffsetY>0</OffsetY><RenderDpm>3</RenderDpm>"
                             "<Tiled>true</Tiled><Texture>"));
    auto back = EffectFromXml<TdtpTextureEffect>(xml);
    EXPECT_EQ(back->OffsetX(), 1.5f);
    EXPECT_EQ(back->RenderDpm(), 3.0f);
    EXPECT_TRUE(back->Tiled());
    {
        TResourceAccess access(*back->Texture());
        ASSERT_NE(back->Texture()->Bitmap(), nullptr);
        EXPECT_TRUE(SameBitmap(*back->Texture()->Bitmap(), image));
    }
    // Deleting the effect and undoing it brings the same rendering back.
    const TBitmap32 before = Render(4);
    doc.UndoClear();
    shape->EffectDelete(0);
    EXPECT_FALSE(SameBitmap(Render(4), before));
    doc.Undo();
    ASSERT_EQ(shape->EffectCount(), 1);
    EXPECT_TRUE(SameBitmap(Render(4), before));
}

TEST(TextureEffect, XmlDefaultsDamageAndStorages)
{
    InitializeEngine();
    // Missing elements: RenderDpm 0 (the default then applies), stretched mode, no image.
    auto bare = EffectFromElements<TdtpTextureEffect>("");
    EXPECT_EQ(bare->RenderDpm(), 0.0f);
    EXPECT_FALSE(bare->Tiled());
    EXPECT_TRUE(bare->Texture()->IsEmpty());
    // A damaged texture leaves the effect without an image; the rest reads well.
    auto damaged = EffectFromElements<TdtpTextureEffect>(
        "<OffsetX>2</OffsetX><Tiled>true</Tiled><Texture><Storage>Embedded</Storage>"
        "<Data><Size>99999</Size><Filter>Base64</Filter><Buffer>AAAA</Buffer></Data></Texture>");
    EXPECT_EQ(damaged->OffsetX(), 2.0f);
    EXPECT_TRUE(damaged->Tiled());
    EXPECT_TRUE(damaged->Texture()->IsEmpty());
    // An external texture is read, never written, and stays external.
    QTemporaryDir dir;
    const QString file = dir.filePath("tex.png");
    const QByteArray before = EncodePng(Numbered(6, 4));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    const QByteArray external = "<Texture><ClassName>TdtpBitmapResource</ClassName>"
                                "<FileName>" +
                                file.toUtf8() + "</FileName><Storage>External</Storage></Texture>";
    auto ext = EffectFromElements<TdtpTextureEffect>(external.constData());
    EXPECT_EQ(ext->Texture()->Storage(), rsExternal);
    {
        TResourceAccess access(*ext->Texture());
        ASSERT_NE(ext->Texture()->Bitmap(), nullptr);
        EXPECT_TRUE(SameBitmap(*ext->Texture()->Bitmap(), Numbered(6, 4)));
    }
    EXPECT_TRUE(EffectXml(*ext).contains("<Storage>External</Storage>"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "the file is left as it was";
    }
    // A texture in the archive is kept in the effect's XML instead.
    TdtpTextureEffect archived;
    const TBitmap32 image = Numbered(5, 3);
    archived.Texture()->LoadFromBitmap(&image, ".png");
    archived.Texture()->SetStorage(rsArchive);
    const QByteArray saved = EffectXml(archived);
    EXPECT_TRUE(saved.contains("<Storage>Embedded</Storage>")) << saved.constData();
    auto again = EffectFromXml<TdtpTextureEffect>(saved);
    TResourceAccess access(*again->Texture());
    ASSERT_NE(again->Texture()->Bitmap(), nullptr);
    EXPECT_TRUE(SameBitmap(*again->Texture()->Bitmap(), image));
    // Without a document an archive entry cannot be read: no image, and embedded from then on.
    auto orphan = EffectFromElements<TdtpTextureEffect>(
        "<Texture><ArchiveName>TMP1</ArchiveName><Storage>Archive</Storage></Texture>");
    EXPECT_EQ(orphan->Texture()->Storage(), rsEmbedded);
    TResourceAccess orphanAccess(*orphan->Texture());
    EXPECT_EQ(orphan->Texture()->Bitmap(), nullptr);
}

TEST(AlphaToColorEffect, RecoloursByAlphaAndKeepsNoValues)
{
    TdtpAlphaToColorEffect e;
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, Color32(1, 2, 3, 0));
    b.SetPixel(1, 0, Color32(1, 2, 3, 128));
    b.SetPixel(2, 0, Color32(1, 2, 3, 255));
    e.Apply(b, TDeviceContext{});
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(2, 0), 0xFF000000u);
    EXPECT_TRUE(PixelNear(b, 1, 0, 0xFF7F7F7Fu, 1)) << "half way between";
    // Alpha is combined too.
    e.SetFgColor(Color32(255, 0, 0, 255));
    e.SetBgColor(Color32(0, 0, 255, 0));
    TBitmap32 c = Filled(1, 1, Color32(9, 9, 9, 128));
    e.Apply(c, TDeviceContext{});
    EXPECT_TRUE(
        PixelNear(c, 0, 0, CombineColor32(Color32(255, 0, 0, 255), Color32(0, 0, 255, 0), 128)));
    EXPECT_TRUE(PixelNear(c, 0, 0, Color32(128, 0, 127, 128), 1));
    // Its colours are not in its XML, so an assignment does not copy them.
    const QByteArray xml = EffectXml(e);
    EXPECT_FALSE(xml.contains("FgColor"));
    EXPECT_FALSE(xml.contains("BgColor"));
    EXPECT_FALSE(xml.contains("<FF"));
    TdtpAlphaToColorEffect copy;
    copy.Assign(&e);
    EXPECT_EQ(copy.FgColor(), 0xFF000000u);
    EXPECT_EQ(copy.BgColor(), 0xFFFFFFFFu);
    EXPECT_EQ(TdtpAlphaToColorEffect::StaticClass()->EffectName(), "AlphaToColor");
    EXPECT_EQ(TdtpTextureEffect::StaticClass()->EffectName(), "Texture");
}
