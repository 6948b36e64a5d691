// The crop image on a printer: its printed pixels against the rule worked out here (the crop
// scaled with the Lanczos kernel at the print resolution, each printed pixel read between the
// four nearest pixels of that scaling), and the print cache a photo holds from one print job
// to the next: the same pixels as a photo never printed, no second scaling, nothing kept
// beside it, and never used by the screen, at another resolution or after a change. A large
// photo read from its bytes prints and shows from a decode of the part it shows at about the
// size it is drawn, with the pixels of the photo decoded whole within the resampler's rounding.
#include "ShapeTestUtil.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPage.h"
#include "engine/render/dtpGraphics.h"
#include "engine/resources/dtpResourceDecodes.h"
#include "engine/shapes/dtpCropBitmap.h"
#include "engine/storage/dtpRasterFormats.h"
#include "platform/imageio/ImageIO.h"
#include "support/HeapPeak.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

using namespace plakora;
using namespace plakora::test;

namespace {

constexpr QRgb kGrey = 0xFF808080;

// Every channel different from its neighbours, so that any shift or blur shows.
TBitmap32 Detail(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y,
                       0xFF000000u | uint32_t(x * 2 % 256) << 16 | uint32_t(y * 3 % 256) << 8 |
                           uint32_t((x * 7 + y * 13) % 256));
    return b;
}

// A 40 x 30 mm card with one crop image of 30 x 20 mm.
struct TCard
{
    TdtpDocument doc;
    TdtpCropBitmap* s = nullptr;
    TCard(const TBitmap32& picture, const TRect& crop, float left = 4.3f, float top = 3.7f)
    {
        doc.CurrentPage()->SetDocSize(40, 30);
        auto owned = std::make_unique<TdtpCropBitmap>();
        s = owned.get();
        doc.CurrentPage()->ShapeAdd(std::move(owned));
        s->SetDocBounds(left, top, 30, 20);
        s->Image()->LoadFromBitmap(&picture, QStringLiteral(".png"));
        s->SetCropRect(crop);
    }
    // A print job of the card in small bands at Dpm pixels a millimetre.
    QImage Print(float dpm)
    {
        doc.SetPrintBandBudget(16384);
        const int w = int(std::lround(40 * dpm)), h = int(std::lround(30 * dpm));
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(kGrey);
        QPainter p(&img);
        TdtpPrintCanvas canvas(&p);
        doc.CurrentPage()->Print(canvas, {0, 0, w, h}, dpm, 0, false, false);
        return img;
    }
    TBitmap32 Screen(float dpm)
    {
        TBitmap32 view(int32_t(std::lround(40 * dpm)), int32_t(std::lround(30 * dpm)));
        view.Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.DeviceType = dtScreen;
        ctx.ActualDpm = ctx.CacheDpm = dpm;
        doc.CurrentPage()->PaintShapeTo(view, {0, 0, 40, 30}, ctx, true);
        return view;
    }
};

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::memcmp(a.Bits(), b.Bits(), size_t(a.Width()) * a.Height() * 4) == 0;
}

// The truncating mean of two pixels, channel by channel: one interpolation step at one half.
TColor32 Half(TColor32 a, TColor32 b)
{
    TColor32 out = 0;
    for (int k = 0; k < 32; k += 8)
        out |= ((((a >> k) & 0xFF) + ((b >> k) & 0xFF)) / 2) << k;
    return out;
}

} // namespace

// The photo's box on whole print pixels puts every printed pixel's centre between four pixels
// of the scaled crop, on half pixels onto one of them. Inside the box the print is that
// reading of a fresh Lanczos scaling; beyond its edge, the paper.
TEST(CropPrint, PrintedPixelsReadTheCropScaledAtThePrintResolution)
{
    const TBitmap32 detail = Detail(120, 90);
    const TRect crop{10, 7, 97, 65};
    constexpr float kDpm = 10;
    TBitmap32 scaled;
    SetBitmapResampler(scaled, 0);
    CropToBitmap(detail, scaled, crop, 300, 200);
    struct TPlace
    {
        float Left, Top;
        bool Halves; // the pixel centres fall between two crop pixels each way
    };
    for (const TPlace& at : {TPlace{4.3f, 3.7f, true}, TPlace{4.35f, 3.75f, false}}) {
        TCard card(detail, crop, at.Left, at.Top);
        const QImage img = card.Print(kDpm);
        const int x0 = int(std::floor(at.Left * kDpm)), y0 = int(std::floor(at.Top * kDpm));
        int wrong = 0, checked = 0;
        for (int y = y0; y < y0 + 199; ++y)
            for (int x = x0; x < x0 + 299; ++x) {
                const int u = x - x0, v = y - y0;
                const TColor32 want =
                    at.Halves ? Half(Half(scaled.Pixel(u, v), scaled.Pixel(u + 1, v)),
                                     Half(scaled.Pixel(u, v + 1), scaled.Pixel(u + 1, v + 1)))
                              : scaled.Pixel(u, v);
                wrong += img.pixel(x, y) != QRgb(want);
                ++checked;
            }
        EXPECT_EQ(wrong, 0) << "of " << checked << " at " << at.Left << ", " << at.Top;
        int paper = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const bool beside = x < x0 - 1 || x > x0 + 301 || y < y0 - 1 || y > y0 + 201;
                paper += beside && img.pixel(x, y) != 0xFFFFFFFFu;
            }
        EXPECT_EQ(paper, 0) << at.Left << ", " << at.Top;
    }
}

// A print job leaves the photo its print cache in place of the kept crop (the one bitmap it
// holds); the next job at that resolution samples it without scaling the crop again and prints
// what a photo never printed prints. The screen, another resolution and a new crop each build
// their own, with the pixels a fresh photo gives; an image export holds nothing.
TEST(CropPrint, APrintCacheIsHeldForTheNextPrintAtItsResolution)
{
    const TBitmap32 detail = Detail(120, 90);
    const TRect crop{10, 7, 97, 65};
    TCard card(detail, crop);
    const QImage first = card.Print(10);
    ASSERT_TRUE(card.s->HasValidCache()) << "held after the job";
    EXPECT_EQ(card.s->KeptPrintCrop(), nullptr) << "the cache took the kept crop's place";
    const TBitmap32* held = card.s->CacheDIB();
    const int32_t scalings = card.s->CropRenderCount();
    EXPECT_EQ(card.Print(10), first);
    EXPECT_EQ(card.s->CropRenderCount(), scalings) << "the held cache is only sampled";
    EXPECT_EQ(card.s->CacheDIB(), held);
    EXPECT_EQ(first, TCard(detail, crop).Print(10)) << "as a photo never printed";

    EXPECT_EQ(card.Print(7), TCard(detail, crop).Print(7)) << "another resolution";
    EXPECT_EQ(card.s->CropRenderCount(), scalings + 1);
    // The screen at the held cache's own resolution.
    EXPECT_EQ(card.Print(10), first);
    EXPECT_TRUE(SamePixels(card.Screen(10), TCard(detail, crop).Screen(10)))
        << "the screen draws from a cache of its own";

    const TRect other{0, 0, 60, 40};
    card.s->SetCropRect(other);
    EXPECT_EQ(card.Print(10), TCard(detail, other).Print(10)) << "a new crop";
    // Moved on the card, the held cache is placed anew.
    card.s->SetDocBounds(6.1f, 5.2f, 30, 20);
    EXPECT_EQ(card.Print(10), TCard(detail, other, 6.1f, 5.2f).Print(10)) << "moved";

    (void)card.doc.CurrentPage()->RenderToImage(254);
    EXPECT_FALSE(card.s->HasCacheDIB()) << "an export drops what it built";
}

namespace {

// A photo's kind of content: smooth shading with fine texture on it.
TBitmap32 PhotoLike(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t grain = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 29;
            const auto ch = [&](double v) { return uint32_t(std::clamp(v + grain, 0.0, 255.0)); };
            b.SetPixel(x, y,
                       0xFF000000u | ch(120 + 90 * std::sin(x / 37.0) * std::cos(y / 53.0)) << 16 |
                           ch(128 + 80 * std::sin((x + y) / 71.0)) << 8 |
                           ch(96 + 60 * std::cos((x - 2 * y) / 29.0)));
        }
    return b;
}

// A card like TCard whose photo is a JPEG's bytes, decoded whole first when Whole.
struct TPhotoCard
{
    TdtpDocument doc;
    TdtpCropBitmap* s = nullptr;
    TPhotoCard(const QByteArray& jpeg, const TRect& crop, bool whole)
    {
        doc.CurrentPage()->SetDocSize(40, 30);
        auto owned = std::make_unique<TdtpCropBitmap>();
        s = owned.get();
        doc.CurrentPage()->ShapeAdd(std::move(owned));
        s->SetDocBounds(4.3f, 3.7f, 30, 20);
        s->Image()->LoadFromBytes(jpeg, QStringLiteral(".jpg"));
        s->SetCropRect(crop);
        if (whole) {
            TResourceAccess access(*s->Image());
            EXPECT_NE(s->Image()->Bitmap(), nullptr);
        }
    }
    QImage Print(float dpm)
    {
        doc.SetPrintBandBudget(16384);
        const int w = int(std::lround(40 * dpm)), h = int(std::lround(30 * dpm));
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(kGrey);
        QPainter p(&img);
        TdtpPrintCanvas canvas(&p);
        doc.CurrentPage()->Print(canvas, {0, 0, w, h}, dpm, 0, false, false);
        return img;
    }
};

// The largest and the mean difference of a channel between two images of one size.
std::pair<int, double> Differences(const QImage& a, const QImage& b)
{
    int most = 0;
    double sum = 0;
    int64_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int k = 0; k < 24; k += 8) {
                const int d =
                    std::abs(int((a.pixel(x, y) >> k) & 255) - int((b.pixel(x, y) >> k) & 255));
                most = std::max(most, d);
                sum += d;
                ++n;
            }
    return {most, n ? sum / double(n) : 0};
}

} // namespace

// A photo of 3000 x 2000 pixels printed at 600 dpi: the part the crop shows is decoded at the
// smallest DCT scale not below the print's (three eighths here), not the whole photo at its
// size, and the print holds a fraction of the memory a whole decode takes. Its pixels are those
// of the print from the photo decoded whole within the rounding of the resampler.
TEST(CropPrint, ALargePhotoPrintsFromADecodeOfItsPartAtThePrintedSize)
{
    static const bool registered = (RegisterRasterFormats(), true);
    ASSERT_TRUE(registered);
    const QByteArray jpeg = EncodeJpeg(PhotoLike(3000, 2000), TJpegWriteOptions{92});
    const TRect crop{300, 200, 2700, 1800};
    const float dpm = 600 / 25.4f;
    TPhotoCard reduced(jpeg, crop, false), whole(jpeg, crop, true);
    const uint64_t decodes = ResourceDecodeCount();
    QImage fromPart;
    {
        testutil::THeapPeak heap;
        fromPart = reduced.Print(dpm);
        if (testutil::THeapPeak::Available()) {
            EXPECT_LT(heap.PeakBytes(), int64_t(3000) * 2000 * 4 / 2)
                << "as much as half the photo at its full size";
            RecordProperty("printHeapPeakKB", int(heap.PeakBytes() >> 10));
        }
    }
    EXPECT_EQ(reduced.s->Image()->DecodedBitmap(), nullptr) << "never decoded whole";
    EXPECT_LE(ResourceDecodeCount() - decodes, 2u) << "the check and the part";
    const QImage fromWhole = whole.Print(dpm);
    ASSERT_EQ(fromPart.size(), fromWhole.size());
    const auto [most, mean] = Differences(fromPart, fromWhole);
    EXPECT_LE(most, 4);
    EXPECT_LT(mean, 0.5);
    RecordProperty("mostDifference", most);
    RecordProperty("meanDifferenceThousandths", int(std::lround(mean * 1000)));
    // The screen too draws from a part decoded at its size, and shows the same.
    const float screenDpm = 4;
    TBitmap32 a(int32_t(40 * screenDpm), int32_t(30 * screenDpm)), b(a.Width(), a.Height());
    for (auto [card, view] : {std::pair{&reduced, &a}, std::pair{&whole, &b}}) {
        view->Clear(0xFFFFFFFFu);
        TDeviceContext ctx;
        ctx.DeviceType = dtScreen;
        ctx.ActualDpm = ctx.CacheDpm = screenDpm;
        card->doc.CurrentPage()->PaintShapeTo(*view, {0, 0, 40, 30}, ctx, true);
    }
    EXPECT_EQ(reduced.s->Image()->DecodedBitmap(), nullptr);
    int screenMost = 0;
    for (int32_t i = 0; i < a.Width() * a.Height(); ++i)
        for (int k = 0; k < 24; k += 8)
            screenMost = std::max(screenMost, std::abs(int((a.Bits()[i] >> k) & 255) -
                                                       int((b.Bits()[i] >> k) & 255)));
    EXPECT_LE(screenMost, 4);
    RecordProperty("mostScreenDifference", screenMost);
}

// The copies of a card (those the print preview lays out on its sheet) hold the same large
// photo again: its check, a decode of all of it, is made once for all of them, and a photo of
// other bytes is checked for itself.
TEST(CropPrint, CopiesOfALargePhotoShareItsCheck)
{
    static const bool registered = (RegisterRasterFormats(), true);
    ASSERT_TRUE(registered);
    TBitmap32 picture = PhotoLike(2600, 1700);
    const QByteArray jpeg = EncodeJpeg(picture, TJpegWriteOptions{90});
    picture.SetPixel(0, 0, 0xFF000000u);
    picture.SetPixel(1, 0, 0xFFFFFFFFu);
    const QByteArray other = EncodeJpeg(picture, TJpegWriteOptions{90});
    ASSERT_NE(jpeg, other);
    const TRect crop{0, 0, 2600, 1700};
    const struct
    {
        const QByteArray* Bytes;
        uint64_t Decodes;
    } cards[] = {{&jpeg, 1}, {&jpeg, 0}, {&jpeg, 0}, {&other, 1}};
    std::vector<std::unique_ptr<TPhotoCard>> held;
    for (const auto& c : cards) {
        const uint64_t before = ResourceDecodeCount();
        held.push_back(std::make_unique<TPhotoCard>(*c.Bytes, crop, false));
        int32_t w = 0, h = 0;
        EXPECT_TRUE(held.back()->s->PictureSize(w, h));
        EXPECT_EQ(w, 2600);
        EXPECT_EQ(h, 1700);
        EXPECT_EQ(ResourceDecodeCount() - before, c.Decodes) << held.size();
        EXPECT_EQ(held.back()->s->Image()->DecodedBitmap(), nullptr);
    }
}
