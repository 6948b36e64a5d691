// The image shapes: sizing when a picture loads (plain and snap images, the crop image's
// default crop), the placeholder children, painting, the crop rectangle's undo and failure,
// the resize rule of photos, picture replacement, the turn of external pictures after a
// forced drop, and the XML.
#include "ShapeTestUtil.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpUiServices.h"
#include "engine/render/dtpGraphics.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpCropBand.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/text/dtpPolygonText.h"
#include "platform/imageio/ImageIO.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace plakora;
using namespace plakora::test;

namespace {

// Tests that check where a picture lands rely on the single colour: a resampler cannot create new
// shades in it, so a wrong pixel means a wrong position.
TBitmap32 Picture(int32_t w, int32_t h, TColor32 c = 0xFF2040A0u)
{
    TBitmap32 b;
    b.SetSize(w, h, c);
    return b;
}

// A picture whose left half is red and right half blue (to see turns and crops).
TBitmap32 TwoHalves(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return b;
}

// Goes through the shape's image resource, so the shape reacts as to any loaded picture and may
// change its size, crop and placeholder. Tests that need a fixed size or crop therefore set it
// after this call.
void Load(TdtpBitmapShape& s, const TBitmap32& b)
{
    s.Image()->LoadFromBitmap(&b, QStringLiteral(".png"));
}

// EXPECT and not ASSERT, because a fatal assertion can only return from a void function. The file
// is closed when f goes out of scope, so its bytes are on disk before the caller uses the path.
QString WritePng(const QTemporaryDir& dir, const QString& name, const TBitmap32& b)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(EncodePng(b));
    return path;
}

// Collects the texts the engine would show to the user, so that a test can check the report of a
// failure that is caught inside a shape.
struct BitmapShapes : ::testing::Test
{
    void SetUp() override
    {
        // Runs before each test, so the start-up and the class registration are repeated many
        // times. ShapeFromXml needs the registration to find a class by its name.
        InitShapes();
        SetShowMessageHandler([this](const QString& m) { messages << m; });
    }
    // The handler captures this fixture, which is destroyed after each test, so it must not stay
    // installed.
    void TearDown() override { SetShowMessageHandler(nullptr); }
    QStringList messages;
};

} // namespace

TEST_F(BitmapShapes, ImageLoadedSizesEachKind)
{
    // A plain image takes the picture's size at 150 dpi.
    TdtpBitmapShape plain;
    // The plain image starts without a width, so the size checked below can only come from the
    // picture: 1181 px / 150 * 25.4 = 199.98 mm and 591 px give 100.08 mm.
    EXPECT_EQ(plain.DocWidth(), 0);
    Load(plain, Picture(1181, 591));
    EXPECT_NEAR(plain.DocWidth(), 199.98, 0.01);
    EXPECT_NEAR(plain.DocHeight(), 100.08, 0.01);
    EXPECT_TRUE(plain.PreserveAspect());

    // A snap image keeps its area and centre and hides its placeholder.
    TdtpSnapBitmap snap;
    ASSERT_EQ(snap.DocWidth(), 120);
    ASSERT_EQ(snap.DocHeight(), 80);
    ASSERT_TRUE(snap.PlaceholderVisible());
    Load(snap, Picture(400, 100));
    // The area 120 x 80 = 9600 is kept at the picture's aspect of 4: the width is sqrt(9600 * 4) =
    // 195.96 and the height a quarter of it, 48.99. The centre stays at (60, 40).
    EXPECT_NEAR(snap.DocWidth(), 195.96, 0.01);
    EXPECT_NEAR(snap.DocHeight(), 48.99, 0.01);
    EXPECT_NEAR(snap.DocLeft() + snap.DocWidth() / 2, 60, 0.01);
    EXPECT_NEAR(snap.DocTop() + snap.DocHeight() / 2, 40, 0.01);
    EXPECT_FALSE(snap.PlaceholderVisible());
    EXPECT_FALSE(snap.Memo()->Visible());

    // A load that gives no picture shows the placeholder again and keeps the size.
    snap.Image()->LoadFromBytes(QByteArray("not an image"), QStringLiteral(".png"));
    EXPECT_TRUE(snap.PlaceholderVisible());
    EXPECT_NEAR(snap.DocWidth(), 195.96, 0.01);

    // A snap image of no area only hides its placeholder.
    TdtpSnapBitmap flat;
    // With the area 0 the rule above would give a size of 0 x 0. The checks make sure that the
    // width of 120 survives instead.
    flat.SetDocHeight(0);
    Load(flat, Picture(400, 100));
    EXPECT_FALSE(flat.PlaceholderVisible());
    EXPECT_EQ(flat.DocHeight(), 0);
    EXPECT_EQ(flat.DocWidth(), 120);
}

TEST_F(BitmapShapes, PlaceholderChildrenAndDoubleClick)
{
    TdtpSnapBitmap snap;
    ASSERT_EQ(snap.ShapeCount(), 2);
    ASSERT_NE(snap.Frame(), nullptr);
    ASSERT_NE(snap.Memo(), nullptr);
    EXPECT_EQ(snap.Memo()->Text(), QStringLiteral("Place image here"));
    EXPECT_FLOAT_EQ(snap.Memo()->DocLeft(), 2);
    // The text is inset by 2 on both sides of the 120 wide shape, which leaves 116.
    EXPECT_FLOAT_EQ(snap.Memo()->DocWidth(), 116);
    EXPECT_FALSE(snap.Memo()->AllowEdit());
    EXPECT_TRUE(snap.Frame()->AutoCreated());
    TdtpShape* hit = nullptr;
    // The point is the centre of the 120 x 80 shape and lies over the placeholder's children. The
    // hit must still be the image shape itself, so that a double click reaches it and not the
    // text.
    EXPECT_NE(snap.GetHitTestInfoDblClickAt(TPoint{60, 40}, hit), htNone);
    EXPECT_EQ(hit, &snap);

    // The shape base's placeholder group.
    TdtpShape holderOwner;
    holderOwner.CreatePlaceholder();
    ASSERT_EQ(holderOwner.ShapeCount(), 1);
    EXPECT_TRUE(IsPlaceholder(holderOwner.GetShape(0)));
    EXPECT_EQ(holderOwner.GetShape(0)->ShapeCount(), 2);
    EXPECT_FLOAT_EQ(holderOwner.DocWidth(), 40);
    EXPECT_FLOAT_EQ(holderOwner.DocHeight(), 30);
}

TEST_F(BitmapShapes, PaintsPictureOverItsBox)
{
    TdtpBitmapShape s;
    TBitmap32 nothing(20, 20);
    nothing.Clear(0);
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    // One pixel per millimetre, so the 20 x 20 shape covers the 20 x 20 bitmap exactly and
    // document coordinates can be read as pixels.
    ctx.ActualDpm = ctx.CacheDpm = 1;
    ctx.Quality = dtpsfNearest;
    s.SetDocSize(20, 20);
    s.PaintShapeTo(nothing, {0, 0, 20, 20}, ctx, false);
    EXPECT_EQ(nothing.Pixel(10, 10), 0u) << "no picture, nothing painted";

    // A 2 x 2 checker stretched with the nearest filter gives exact blocks.
    TBitmap32 checker(2, 2);
    checker.SetPixel(0, 0, 0xFFFF0000u);
    checker.SetPixel(1, 0, 0xFF00FF00u);
    checker.SetPixel(0, 1, 0xFF0000FFu);
    checker.SetPixel(1, 1, 0xFFFFFFFFu);
    Load(s, checker);
    // Set after the load, because loading gives a plain image the picture's own size, here 2 px at
    // 150 dpi or about 0.34 mm. Each picture pixel now covers a block of 10 x 10, and the samples
    // at 3 and 16 lie well away from the block edge at 10.
    s.SetDocBounds(0, 0, 20, 20);
    TBitmap32 out(20, 20);
    out.Clear(0);
    s.PaintShapeTo(out, {0, 0, 20, 20}, ctx, false);
    EXPECT_EQ(out.Pixel(3, 3), 0xFFFF0000u);
    EXPECT_EQ(out.Pixel(16, 3), 0xFF00FF00u);
    EXPECT_EQ(out.Pixel(3, 16), 0xFF0000FFu);
    EXPECT_EQ(out.Pixel(16, 16), 0xFFFFFFFFu);
}

// A crop image's cache goes to the target with one sample per pixel, so a turned picture keeps
// more of its edges than with the two by two samples other shapes take.
TEST_F(BitmapShapes, CropImageCacheIsResampledOnce)
{
    // Differs from the crop image in the sample count alone, so a difference between the two
    // renderings comes from the sampling.
    struct TTwiceSampled : TdtpCropBitmap
    {
        int32_t SamplerOversampling() const override { return 2; }
    };
    TBitmap32 blocks(40, 20);
    // Squares of 3 x 3 pixels in pure black and white: any blending at their edges gives a grey,
    // which the count below leaves out.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x)
            blocks.SetPixel(x, y, (x / 3 + y / 3) % 2 ? 0xFF000000u : 0xFFFFFFFFu);
    // Pixels of the rendering that are pure black or white.
    auto sharpPixels = [&](TdtpCropBitmap& s) {
        Load(s, blocks);
        s.SetDocBounds(10, 10, 40, 20);
        // The default crop depends on the shape's size, so it is taken after the bounds are set.
        // The 40 x 20 shape has the picture's aspect, so the crop is the whole picture at one
        // pixel per millimetre, and only the turn by 10 degrees makes resampling necessary.
        s.SetCropRect(s.GetDefaultCropRect());
        s.SetDocAngle(10);
        TDeviceContext ctx;
        ctx.DeviceType = dtPrinter;
        ctx.ActualDpm = ctx.CacheDpm = 1;
        ctx.Quality = dtpsfLinear;
        TBitmap32 out(60, 40);
        // The ground is mid grey, so pixels the turned shape does not cover never count as pure
        // black or white.
        out.Clear(0xFF808080u);
        s.PaintShapeTo(out, {0, 0, 60, 40}, ctx, false);
        int n = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 60; ++x)
                n += out.Pixel(x, y) == 0xFF000000u || out.Pixel(x, y) == 0xFFFFFFFFu;
        return n;
    };
    TdtpCropBitmap once;
    TTwiceSampled twice;
    EXPECT_EQ(once.SamplerOversampling(), 1);
    EXPECT_GT(sharpPixels(once), sharpPixels(twice));
    EXPECT_EQ(TdtpBitmapShape().SamplerOversampling(), 2);
}

// A print keeps the crop scaled to its resolution: the next print at that resolution draws the
// same pixels without scaling again, and those pixels are what a fresh scaling gives. A new
// crop, another resolution or another picture is scaled afresh.
TEST_F(BitmapShapes, PrintKeepsTheCropScaledAtItsResolution)
{
    TBitmap32 detail(120, 90);
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x)
            detail.SetPixel(x, y,
                            0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 |
                                uint32_t((x * 7 + y * 13) % 256));
    // A page with one crop image in a document of its own. A new card has never been printed, so
    // its print is the reference for what a scaling without any kept state gives.
    struct TCard
    {
        TdtpDocument doc;
        TdtpCropBitmap* s = nullptr;
        TCard(const TBitmap32& picture, const TRect& crop)
        {
            doc.CurrentPage()->SetDocSize(40, 30);
            auto owned = std::make_unique<TdtpCropBitmap>();
            // The page takes ownership below; s stays a plain pointer that is valid as long as doc
            // lives.
            s = owned.get();
            doc.CurrentPage()->ShapeAdd(std::move(owned));
            // The position falls between pixels at 300 dpi (4.3 mm is about 50.8 px), so the
            // comparisons also cover the placing of the scaled crop. The crop is set last, because
            // loading a picture replaces it with the default crop.
            s->SetDocBounds(4.3f, 3.7f, 30, 20);
            Load(*s, picture);
            s->SetCropRect(crop);
        }
        QImage Print(float dpi) { return doc.CurrentPage()->RenderToImage(dpi); }
    };
    const TRect crop{10, 7, 97, 65};
    TCard card(detail, crop);
    // Read after the card is set up, so the differences below count the scalings made by prints.
    const int32_t before = card.s->CropRenderCount();
    const QImage first = card.Print(300);
    ASSERT_EQ(card.s->CropRenderCount(), before + 1);
    const TBitmap32* kept = card.s->KeptPrintCrop();
    ASSERT_NE(kept, nullptr);
    // The shape's 30 x 20 mm at 300 dpi.
    EXPECT_NEAR(kept->Width(), 354, 1);
    EXPECT_NEAR(kept->Height(), 236, 1);
    // The kept scaling is a fresh Lanczos scaling of the crop.
    TBitmap32 fresh;
    SetBitmapResampler(fresh, 0);
    // The size is taken from the kept bitmap and not computed, since the check above allows a
    // pixel of rounding and the byte comparison needs both bitmaps to have the same size.
    CropToBitmap(detail, fresh, crop, kept->Width(), kept->Height());
    ASSERT_EQ(fresh.Width(), kept->Width());
    EXPECT_EQ(std::memcmp(fresh.Bits(), kept->Bits(), size_t(fresh.Width()) * fresh.Height() * 4),
              0);

    EXPECT_EQ(card.Print(300), first) << "the kept scaling prints the same pixels";
    EXPECT_EQ(card.s->CropRenderCount(), before + 1) << "and is not scaled again";
    EXPECT_EQ(TCard(detail, crop).Print(300), first) << "a card never printed before";

    // Each change is scaled afresh and prints what a card printed for the first time prints.
    const TRect other{0, 0, 60, 40};
    card.s->SetCropRect(other);
    const QImage recropped = card.Print(300);
    EXPECT_EQ(card.s->CropRenderCount(), before + 2);
    EXPECT_NE(recropped, first);
    EXPECT_EQ(recropped, TCard(detail, other).Print(300));
    // The crop is unchanged here; the resolution alone must make the kept scaling unusable.
    const QImage finer = card.Print(450);
    EXPECT_EQ(card.s->CropRenderCount(), before + 3);
    EXPECT_EQ(finer, TCard(detail, other).Print(450));
    const TBitmap32 flat = Picture(120, 90, 0xFF30A050u);
    Load(*card.s, flat);
    // Loading has just set the default crop for the new picture, so the crop under test has to be
    // set again to match the reference card.
    card.s->SetCropRect(other);
    EXPECT_EQ(card.s->KeptPrintCrop(), nullptr) << "a new picture drops the kept scaling";
    EXPECT_EQ(card.Print(450), TCard(flat, other).Print(450));
    // The screen's paints scale the crop each time and keep nothing.
    TCard screen(detail, crop);
    TBitmap32 view(300, 200);
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = ctx.CacheDpm = 8;
    // At 8 pixels per millimetre the 300 x 200 view shows 37.5 x 25 mm.
    screen.s->PaintShapeTo(view, {0, 0, 37.5f, 25}, ctx, false);
    EXPECT_EQ(screen.s->KeptPrintCrop(), nullptr);
}

TEST_F(BitmapShapes, DefaultCropRectTable)
{
    // The wanted crop is the largest centred part of the picture with the shape's aspect. For 3000
    // x 2000 on a square shape that is the full height of 2000 and as much width, starting at
    // (3000 - 2000) / 2 = 500. A shape of no size gives an empty rectangle at the picture's
    // centre.
    struct Case
    {
        int32_t w, h;
        float docW, docH;
        TRect want;
    } cases[] = {
        {3000, 2000, 50, 50, {500, 0, 2500, 2000}},
        {3000, 2000, 0, 0, {1500, 1000, 1500, 1000}},
        {2000, 3000, 60, 30, {0, 1000, 2000, 2000}},
        // 5 x 2.5 = 12.5 rounds to 12 (ties to even): (5 - 12) ... 13 px tall picture.
        {5, 13, 2, 5, {0, 0, 5, 12}},
    };
    for (const Case& c : cases) {
        TdtpCropBitmap s;
        Load(s, Picture(c.w, c.h));
        // Sized after the load, which set a crop for the shape's earlier size. That is why the
        // test asks for the default crop again and does not read CropRect.
        s.SetDocSize(c.docW, c.docH);
        EXPECT_EQ(s.GetDefaultCropRect(), c.want) << c.w << "x" << c.h << " on " << c.docW;
    }
    TdtpCropBitmap empty;
    EXPECT_EQ(empty.GetDefaultCropRect(), TRect{});
}

TEST_F(BitmapShapes, CropImageLoadSetsTheCrop)
{
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap& s = *owned;
    doc.ShapeAdd(std::move(owned));
    doc.UndoClear();
    s.SetDocSize(50, 50);
    // The size change may have recorded undo notes as well. Starting from an empty list, the count
    // of 0 below speaks for the load alone.
    doc.UndoClear();
    Load(s, Picture(3000, 2000));
    EXPECT_EQ(s.CropRect(), (TRect{500, 0, 2500, 2000}));
    EXPECT_EQ(doc.UndoCount(), 0) << "loading a picture records no undo";
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_FALSE(s.PlaceholderVisible());

    // With AdaptAspectToImage the shape takes the picture's aspect and shows all of it.
    TdtpCropBitmap adapt;
    adapt.SetAdaptAspectToImage(true);
    Load(adapt, Picture(400, 100));
    EXPECT_EQ(adapt.CropRect(), (TRect{0, 0, 400, 100}));
    // The area of the 120 x 80 shape is kept at the picture's aspect of 4, as for a snap image.
    EXPECT_NEAR(adapt.DocWidth(), 195.96, 0.01);

    // A picture of no size leaves undo recording on.
    TBitmap32 none;
    s.Image()->LoadFromBitmap(&none, QStringLiteral(".png"));
    EXPECT_TRUE(doc.UndoEnabled());
    EXPECT_TRUE(s.PlaceholderVisible());
}

TEST_F(BitmapShapes, CropToBitmapTable)
{
    const TBitmap32 src = Picture(1000, 1000, 0xFF00FF00u);
    // Each axis has its own factor, target size by crop size. With the crop from -100 to 900 on
    // 500 px the factor is 0.5, so the 100 missing columns leave 50 empty ones on the left. With
    // 100 crop rows on 200 px it is 2, so the 50 rows above the picture leave 100 empty ones.
    struct Case
    {
        const char* what;
        TRect crop;
        int32_t w, h;
        TRect filled; // where Dst holds the picture; the rest stays 0
    } cases[] = {
        {"inside", {0, 0, 1000, 1000}, 100, 100, {0, 0, 100, 100}},
        {"100 px left of the picture", {-100, 0, 900, 1000}, 500, 500, {50, 0, 500, 500}},
        {"past right and bottom", {500, 500, 1500, 1500}, 100, 100, {0, 0, 50, 50}},
        // The vertical share uses the vertical factor: 200 px for 100 crop rows, not 100.
        {"above, other aspect", {0, -50, 1000, 50}, 100, 200, {0, 100, 100, 200}},
        {"fully outside", {2000, 0, 3000, 1000}, 50, 50, {0, 0, 0, 0}},
        {"inverted", {800, 0, 200, 1000}, 50, 50, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TBitmap32 dst;
        SetBitmapResampler(dst, 2);
        CropToBitmap(src, dst, c.crop, c.w, c.h);
        ASSERT_EQ(dst.Width(), c.w) << c.what;
        ASSERT_EQ(dst.Height(), c.h) << c.what;
        // Wrong pixels are counted and checked once per case, so a failure gives one message and
        // not thousands.
        int wrong = 0;
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const bool in = x >= c.filled.Left && x < c.filled.Right && y >= c.filled.Top &&
                                y < c.filled.Bottom;
                if (dst.Pixel(x, y) != (in ? 0xFF00FF00u : 0u)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
    TBitmap32 dst;
    // A target size of zero or less gives an empty bitmap.
    CropToBitmap(src, dst, {0, 0, 10, 10}, 0, -5);
    EXPECT_TRUE(dst.Empty());
}

TEST_F(BitmapShapes, CropBandTable)
{
    // Picture 1000 x 500, margin 50: the band may cover (-50, -50) to (1050, 550).
    struct Case
    {
        const char* what;
        TFloatRect old, proposed, want;
    } cases[] = {
        {"side handle widens the height too",
         {100, 100, 300, 200},
         {100, 100, 400, 200},
         {100, 100, 400, 250}},
        {"shrinking keeps the aspect",
         {100, 100, 300, 200},
         {100, 100, 200, 180},
         {100, 100, 200, 150}},
        {"capped by the picture plus margin",
         {0, 0, 200, 100},
         {0, 0, 2000, 100},
         {-50, 0, 1050, 550}},
        {"moved past the left and top",
         {100, 100, 300, 200},
         {-200, -300, 0, -200},
         {-50, -50, 150, 50}},
        {"moved past the right and bottom",
         {100, 100, 300, 200},
         {950, 480, 1150, 580},
         {850, 450, 1050, 550}},
        {"no old size", {10, 10, 10, 10}, {10, 10, 80, 40}, {10, 10, 80, 40}},
    };
    for (const Case& c : cases) {
        // The band is corrected in place, so the table's entry is copied first.
        TFloatRect r = c.proposed;
        ConstrainCropBand(c.old, r, 1000, 500, 50);
        EXPECT_NEAR(r.Left, c.want.Left, 1e-3) << c.what;
        EXPECT_NEAR(r.Top, c.want.Top, 1e-3) << c.what;
        EXPECT_NEAR(r.Right, c.want.Right, 1e-3) << c.what;
        EXPECT_NEAR(r.Bottom, c.want.Bottom, 1e-3) << c.what;
    }
    // The left edge is held at -50 and the right one at 1050. The others are rounded, with ties to
    // even: 10.6 gives 11 and 300.5 gives 300.
    EXPECT_EQ(CropBoxFromBand({-80.4f, 10.6f, 1200, 300.5f}, 1000, 500, 50),
              (TRect{-50, 11, 1050, 300}));
    // Twenty millimetres of the shape, at most at 300 dpi; a side of no size is no division.
    EXPECT_EQ(CropDialogScale(300, 200, 50, 50), 80);
    EXPECT_EQ(CropDialogScale(30000, 20000, 50, 50), 236);
    EXPECT_EQ(CropDialogScale(3000, 2000, 0, 0), 236);
    EXPECT_EQ(CropDialogScale(0, 0, 10, 10), 0);
}

TEST_F(BitmapShapes, CropChangeIsOneUndoStep)
{
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap& s = *owned;
    doc.ShapeAdd(std::move(owned));
    Load(s, Picture(300, 200));
    doc.UndoClear();
    const TRect before = s.CropRect();
    // All four edges differ from the default crop (0, 0, 300, 200), so each coordinate records its
    // own note. The nest around them lets a single Undo take all four back.
    s.SetCropRect({10, 20, 110, 220});
    const int32_t notes = doc.UndoCount();
    EXPECT_EQ(notes, 4);
    s.SetCropRect({10, 20, 110, 220});
    EXPECT_EQ(doc.UndoCount(), notes) << "the same rectangle again changes nothing";
    doc.Undo();
    EXPECT_EQ(s.CropRect(), before);
    EXPECT_EQ(doc.UndoCount(), 0) << "one step restores all four coordinates";
    doc.Redo();
    EXPECT_EQ(s.CropRect(), (TRect{10, 20, 110, 220}));

    // A failing step keeps the old crop, closes the nest and says so.
    int calls = 0;
    s.OnChange = [&](TdtpShape*) {
        // Throws on the first notification only, so that those sent while the old crop is restored
        // go through.
        if (++calls == 1) throw std::runtime_error("disk on fire");
    };
    s.SetCropRect({0, 0, 5, 5});
    s.OnChange = nullptr;
    EXPECT_EQ(s.CropRect(), (TRect{10, 20, 110, 220}));
    EXPECT_EQ(doc.UndoNestCount(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("disk on fire")));

    // ImageRotate and the coordinates replay by name.
    s.SetPropertyByName(QStringLiteral("cropRECTleft"), QStringLiteral("7"));
    EXPECT_EQ(s.CropRect().Left, 7);
    s.SetPropertyByName(QStringLiteral("ImageRotate"), QStringLiteral("90"));
    EXPECT_EQ(s.ImageRotate(), 90);
}

TEST_F(BitmapShapes, PhotoSideResizeCropsForTheNewSize)
{
    TdtpCropBitmap s;
    Load(s, Picture(3000, 2000));
    s.SetName(QStringLiteral("Photo"));
    s.SetDocSize(50, 50);
    // The load cropped for the shape's first size, and the picture's aspect matched it. The crop
    // seen here was made by the change to 50 x 50.
    ASSERT_EQ(s.CropRect(), (TRect{500, 0, 2500, 2000}));
    s.SetDragHandle(3); // a side handle
    s.SetDocWidth(100);
    // For 100 x 50 the aspect is 2, so the crop takes the full width of 3000 and 1500 rows from
    // 250 to 1750.
    EXPECT_EQ(s.CropRect(), DefaultCropRectFor(3000, 2000, 100, 50));
    s.SetDragHandle(0); // a corner keeps the crop
    const TRect kept = s.CropRect();
    s.SetDocSize(120, 60);
    EXPECT_EQ(s.CropRect(), kept);

    TdtpCropBitmap bg;
    Load(bg, Picture(300, 200));
    bg.SetName(QStringLiteral("BackGr"));
    bg.FixAspectRatio();
    bg.SetDocWidth(bg.DocWidth() + 10);
    EXPECT_FALSE(bg.PreserveAspect());
}

TEST_F(BitmapShapes, ReplacingFromAnUnreadableFileKeepsThePicture)
{
    QTemporaryDir dir;
    const QString good = WritePng(dir, QStringLiteral("good.png"), Picture(60, 30, 0xFF112233u));
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The name and the first four bytes are those of a PNG, so the file can only be refused
        // once its content is read. The block closes it before the shape opens it.
        f.write("\x89PNG garbage");
    }
    TdtpDocument doc;
    auto owned = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap& s = *owned;
    doc.ShapeAdd(std::move(owned));
    Load(s, Picture(300, 200));
    // Not the default crop, so the check after the undo can tell a restored crop from a newly
    // computed one.
    s.SetCropRect({5, 6, 105, 106});
    doc.UndoClear();
    EXPECT_FALSE(s.ReplaceImageFromFile(bad, 0, 0, 0));
    EXPECT_FALSE(s.ReplaceImageFromFile(dir.filePath(QStringLiteral("missing.png")), 0, 0, 0));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(s.PictureSize(w, h));
    EXPECT_EQ(w, 300);
    // Both failed replacements must leave no note behind, or the user could undo a change that
    // never happened.
    EXPECT_EQ(doc.UndoCount(), 0);

    ASSERT_TRUE(s.ReplaceImageFromFile(good, 0, 0, 0));
    ASSERT_TRUE(s.PictureSize(w, h));
    EXPECT_EQ(w, 60);
    ASSERT_GT(doc.UndoCount(), 0);
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0) << "picture, size and crop are one step";
    ASSERT_TRUE(s.PictureSize(w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(s.CropRect(), (TRect{5, 6, 105, 106}));
    doc.Redo();
    ASSERT_TRUE(s.PictureSize(w, h));
    EXPECT_EQ(w, 60);
}

TEST_F(BitmapShapes, ExternalPictureTurnSurvivesADrop)
{
    QTemporaryDir dir;
    const QString path = WritePng(dir, QStringLiteral("halves.png"), TwoHalves(40, 20));
    QByteArray xml;
    {
        TdtpCropBitmap s;
        s.Image()->SetStorage(rsExternal);
        s.Image()->LoadFromFile(path);
        s.SetImageRotate(90);
        xml = ShapeXml(s);
    }
    auto loaded = ShapeFromXml(xml);
    auto* s = dynamic_cast<TdtpCropBitmap*>(loaded.get());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Image()->Storage(), rsExternal);
    EXPECT_EQ(s->ImageRotate(), 90);
    auto check = [&](const char* when) {
        // The engine's resource thread may drop a picture that is not in use. The access keeps the
        // bitmap alive while it is read and ends with the lambda, so the Drop below finds the
        // resource free.
        TResourceAccess access(*s->Image());
        const TBitmap32* b = s->Image()->Bitmap();
        ASSERT_NE(b, nullptr) << when;
        EXPECT_EQ(b->Width(), 20) << when;
        EXPECT_EQ(b->Height(), 40) << when;
        // Turned clockwise: the red left half is now on top.
        EXPECT_EQ(b->Pixel(10, 5), 0xFFFF0000u) << when;
        EXPECT_EQ(b->Pixel(10, 35), 0xFF0000FFu) << when;
    };
    check("after reading");
    // Does at a known moment what the resource thread does at any time. The level of 0 proves that
    // the next check decodes the file again and that the turn is applied to that new bitmap too.
    s->Image()->Drop();
    ASSERT_EQ(s->Image()->Level(), 0);
    check("after the resource thread dropped and decoded it again");

    // An embedded picture ignores the value.
    TdtpCropBitmap embedded;
    Load(embedded, TwoHalves(40, 20));
    embedded.SetImageRotate(90);
    auto again = ShapeFromXml(ShapeXml(embedded));
    auto* e = dynamic_cast<TdtpCropBitmap*>(again.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ImageRotate(), 0);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(e->PictureSize(w, h));
    EXPECT_EQ(w, 40);
}

TEST_F(BitmapShapes, XmlRoundTrip)
{
    TdtpCropBitmap s;
    Load(s, TwoHalves(64, 32));
    // The negative edge lies outside the picture and must come back unchanged. Since this is not
    // the default crop, the check after reading also shows that loading the picture from XML does
    // not replace the stored crop.
    s.SetCropRect({-4, 2, 60, 30});
    s.SetAdaptAspectToImage(true);
    const QByteArray xml = ShapeXml(s);
    for (const char* el : {"CropRectLeft", "CropRectTop", "CropRectRight", "CropRectBottom",
                           "AdaptAspectToImage", "ImageRotate", "Image"})
        EXPECT_TRUE(xml.contains(QByteArray("<") + el + ">")) << el;
    auto back = ShapeFromXml(xml);
    auto* c = dynamic_cast<TdtpCropBitmap*>(back.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->CropRect(), (TRect{-4, 2, 60, 30}));
    EXPECT_TRUE(c->AdaptAspectToImage());
    EXPECT_EQ(c->ShapeCount(), 2) << "the placeholder children are reused, not doubled";
    EXPECT_FALSE(c->PlaceholderVisible());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(c->PictureSize(w, h));
    EXPECT_EQ(w, 64);

    // Missing elements read as 0 and false; "TempImage" marks the document for an upgrade.
    TdtpDocument doc;
    auto doc2 = CreateXmlDocument("Shape");
    doc2->LoadFromBytes(xml);
    doc2->Root()->NodeNew("TempImage");
    TdtpCropBitmap* placed = nullptr;
    {
        auto fresh = std::make_unique<TdtpCropBitmap>();
        placed = fresh.get();
        // The shape joins the document before it reads the XML, because the upgrade mark is set on
        // the document it belongs to.
        doc.ShapeAdd(std::move(fresh));
    }
    placed->LoadFromXml(doc2->Root());
    EXPECT_TRUE(doc.UpgradeFromPreviousVersion());

    auto bare = CreateXmlDocument("Shape");
    TdtpCropBitmap plain;
    plain.LoadFromXml(bare->Root());
    EXPECT_EQ(plain.CropRect(), TRect{});
    EXPECT_TRUE(plain.PlaceholderVisible());
}

TEST_F(BitmapShapes, EditWithOwnDoubleClickSkipsTheDialog)
{
    int shown = 0;
    // The runner replaces the crop dialog for the whole program and captures a local variable, so
    // the previous one is kept and put back at the end of the test.
    auto old = SetCropDialogRunner([&](TCropDialogRequest&) {
        ++shown;
        return false;
    });
    TdtpCropBitmap s;
    Load(s, Picture(30, 20));
    int dbl = 0;
    s.OnDblClick = [&](TdtpShape*) { ++dbl; };
    s.Edit();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(dbl, 1);
    // Without a handler of its own the same shape must go to the dialog, which shows that the
    // handler alone held it back before.
    s.OnDblClick = nullptr;
    s.Edit();
    EXPECT_EQ(shown, 1);
    SetCropDialogRunner(old);
}
