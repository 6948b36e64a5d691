#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/PixelSpares.h"
#include "platform/gfx/WorkerPool.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <tuple>

using namespace plakora;

namespace {

TBitmap32 Numbered(int32_t w, int32_t h)
{
    TBitmap32 b(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | static_cast<TColor32>(y * 1000 + x));
    return b;
}

} // namespace

TEST(Bitmap32, AbsurdSizesRaiseWithoutAllocating)
{
    TBitmap32 b(3, 2);
    b.SetPixel(1, 1, 0xFF112233u);
    const int32_t big = std::numeric_limits<int32_t>::max();
    const std::pair<int32_t, int32_t> bad[] = {{-1, 10},   {10, -1}, {1 << 15, 1 << 15},
                                               {big, big}, {big, 2}, {65536, 65536}};
    for (auto [w, h] : bad) {
        EXPECT_THROW(b.SetSize(w, h), EGfxError) << w << "x" << h;
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(b.Pixel(1, 1), 0xFF112233u);
    }
    try {
        b.SetSize(-5, 7);
    } catch (const EGfxError& e) {
        EXPECT_NE(std::string(e.what()).find("-5 x 7"), std::string::npos) << e.what();
    }
    TByteMap m;
    EXPECT_THROW(m.SetSize(1 << 20, 1 << 20), EGfxError);
    // The cap itself is allowed in principle (checked without allocating it).
    EXPECT_NO_THROW(CheckBitmapSize(1 << 14, 1 << 14));
    EXPECT_THROW(CheckBitmapSize((1 << 14) + 1, 1 << 14), EGfxError);
}

TEST(Bitmap32, SizeClearAndCheckedAccess)
{
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(4, 3);
    EXPECT_EQ(b.Pixel(3, 2), 0u);
    b.Clear(0x80402010u);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(b.Pixel(x, y), 0x80402010u);
    b.SetOuterColor(0x12345678u);
    EXPECT_EQ(b.PixelS(-1, 0), 0x12345678u);
    EXPECT_EQ(b.PixelS(4, 0), 0x12345678u);
    EXPECT_EQ(b.PixelS(0, 3), 0x12345678u);
    EXPECT_EQ(b.PixelS(3, 2), 0x80402010u);
    b.SetClipRect(TRect{1, 1, 3, 2});
    b.SetPixelS(0, 0, 1u);
    b.SetPixelS(2, 1, 2u);
    b.SetPixelS(3, 1, 3u);
    EXPECT_EQ(b.Pixel(0, 0), 0x80402010u);
    EXPECT_EQ(b.Pixel(2, 1), 2u);
    EXPECT_EQ(b.Pixel(3, 1), 0x80402010u);
    b.SetClipRect(TRect{-10, -10, 100, 100});
    EXPECT_EQ(b.ClipRect(), b.BoundsRect());
    b.SetSize(5, 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Width(), 0);
}

TEST(Bitmap32, SubPixelReadInterpolatesAndRespectsClip)
{
    TBitmap32 b(3, 2);
    b.SetPixel(0, 0, 0xFF000000u);
    b.SetPixel(1, 0, 0xFFFFFFFFu);
    b.SetPixel(2, 0, 0xFF0000FFu);
    b.SetPixel(0, 1, 0x00000000u);
    b.SetPixel(1, 1, 0xFF00FF00u);
    b.SetPixel(2, 1, 0xFF00FF00u);
    b.SetOuterColor(0x11111111u);
    EXPECT_EQ(b.PixelXS(0, 0), 0xFF000000u);
    // Half way between black and white along x: (0 * 128 + 255 * 128) >> 8 = 127.
    EXPECT_EQ(b.PixelXS(128, 0), 0xFF7F7F7Fu);
    // A quarter down from black towards transparent black.
    EXPECT_EQ(b.PixelXS(0, 64), Color32(0, 0, 0, (255 * 192) >> 8));
    // The last column and the last row read the pixel itself.
    EXPECT_EQ(b.PixelXS(2 * 256 + 200, 0), 0xFF0000FFu);
    EXPECT_EQ(b.PixelXS(1 * 256 + 100, 256 + 200), 0xFF00FF00u);
    // Outside: outer colour, also just left of the first pixel.
    EXPECT_EQ(b.PixelXS(-1, 0), 0x11111111u);
    EXPECT_EQ(b.PixelXS(3 * 256, 0), 0x11111111u);
    EXPECT_EQ(b.PixelXS(0, 2 * 256), 0x11111111u);
    // A clip rectangle moves the edge.
    b.SetClipRect(TRect{0, 0, 2, 2});
    EXPECT_EQ(b.PixelXS(256 + 128, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.PixelXS(2 * 256, 0), 0x11111111u);
}

TEST(Bitmap32, DrawToModesAndClipping)
{
    TBitmap32 src(2, 2);
    src.SetPixel(0, 0, 0x80FF0000u);
    src.SetPixel(1, 0, 0xFF00FF00u);
    src.SetPixel(0, 1, 0x00000000u);
    src.SetPixel(1, 1, 0x40FFFFFFu);
    const TColor32 ground = 0xFF0000FFu;
    struct Row
    {
        TDrawMode Draw;
        TCombineMode Combine;
        uint8_t Master;
    };
    const Row rows[] = {{dmOpaque, cmBlend, 255}, {dmBlend, cmBlend, 255},
                        {dmBlend, cmBlend, 100},  {dmBlend, cmMerge, 255},
                        {dmBlend, cmMerge, 60},   {dmTransparent, cmBlend, 255}};
    for (const Row& r : rows) {
        src.SetDrawMode(r.Draw);
        src.SetCombineMode(r.Combine);
        src.SetMasterAlpha(r.Master);
        src.SetOuterColor(0x80FF0000u);
        TBitmap32 dst(4, 4);
        dst.Clear(ground);
        dst.SetPixel(2, 2, 0x20000000u); // a transparent-ish background for the merge
        src.DrawTo(dst, 1, 1);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const TColor32 b = (x == 2 && y == 2) ? 0x20000000u : ground;
                TColor32 want = b;
                if (x >= 1 && x < 3 && y >= 1 && y < 3) {
                    const TColor32 f = src.Pixel(x - 1, y - 1);
                    switch (r.Draw) {
                    case dmOpaque:
                        want = f;
                        break;
                    case dmBlend:
                        want = r.Combine == cmMerge ? MergeRegEx(f, b, r.Master)
                                                    : BlendRegEx(f, b, r.Master);
                        break;
                    case dmTransparent:
                        want = f == 0x80FF0000u ? b : f;
                        break;
                    default:
                        break;
                    }
                }
                EXPECT_EQ(dst.Pixel(x, y), want) << int(r.Draw) << "/" << int(r.Combine) << "/"
                                                 << int(r.Master) << " at " << x << "," << y;
            }
    }
    // Negative position and a target clip rectangle.
    TBitmap32 big = Numbered(5, 5);
    big.SetDrawMode(dmOpaque);
    TBitmap32 dst(4, 4);
    dst.SetClipRect(TRect{0, 0, 2, 3});
    big.DrawTo(dst, -2, -1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(dst.Pixel(x, y), (x < 2 && y < 3) ? big.Pixel(x + 2, y + 1) : 0u);
    // Custom combination.
    src.SetDrawMode(dmCustom);
    src.SetMasterAlpha(77);
    src.OnPixelCombine = [](TColor32 f, TColor32& b, uint32_t m) { b = (f ^ b) + m; };
    TBitmap32 d2(2, 2);
    d2.Clear(0x01010101u);
    src.DrawTo(d2, 0, 0);
    EXPECT_EQ(d2.Pixel(1, 0), (0xFF00FF00u ^ 0x01010101u) + 77u);
}

TEST(Bitmap32, DrawOntoItselfReadsBeforeWriting)
{
    TBitmap32 b = Numbered(6, 1);
    const TBitmap32 before = b;
    b.DrawTo(b, 1, 0); // shift right by one
    EXPECT_EQ(b.Pixel(0, 0), before.Pixel(0, 0));
    for (int32_t x = 1; x < 6; ++x)
        EXPECT_EQ(b.Pixel(x, 0), before.Pixel(x - 1, 0));
}

TEST(Bitmap32, MirrorFlipFillAndCopies)
{
    const TBitmap32 orig = Numbered(5, 4);
    TBitmap32 m = orig, f = orig;
    m.Mirror();
    f.Flip();
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(m.Pixel(x, y), orig.Pixel(4 - x, y));
            EXPECT_EQ(f.Pixel(x, y), orig.Pixel(x, 3 - y));
        }
    TBitmap32 odd = Numbered(3, 3);
    odd.Flip();
    EXPECT_EQ(odd.Pixel(1, 1), orig.Pixel(1, 1));

    TBitmap32 c = orig;
    c.SetPixel(0, 0, 7u);
    EXPECT_NE(orig.Pixel(0, 0), 7u); // deep copy
    c.SetClipRect(TRect{1, 1, 3, 3});
    c.FillRectS(-5, -5, 2, 10, 0xFFABCDEFu);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const bool in = x >= 1 && x < 2 && y >= 1 && y < 3;
            EXPECT_EQ(c.Pixel(x, y) == 0xFFABCDEFu, in) << x << "," << y;
        }
    c.ResetClipRect();
    c.Clear(0xFF0000FFu);
    c.FillRectTS(0, 0, 2, 1, 0x80FF0000u);
    EXPECT_EQ(c.Pixel(0, 0), 0xFF80007Fu);
    EXPECT_EQ(c.Pixel(2, 0), 0xFF0000FFu);

    TBitmap32 moved = std::move(c);
    EXPECT_EQ(moved.Width(), 5);
    EXPECT_TRUE(c.Empty()); // NOLINT(bugprone-use-after-move): moved-from is empty
}

// Large fills go over the worker pool in pieces: every pixel inside is set, nothing outside.
TEST(Bitmap32, LargeFillsCoverExactlyTheirPixels)
{
    TBitmap32 b;
    b.SetSize(1501, 1203, 0x11111111u);
    const struct
    {
        TRect R;
        TColor32 C;
    } fills[] = {
        {{0, 0, 1501, 1203}, 0xFF0000FFu},  // whole bitmap: one run
        {{0, 17, 1501, 1150}, 0xFF00FF00u}, // whole rows
        {{3, 5, 1499, 1201}, 0xFFFF0000u},  // part rows
        {{700, 0, 701, 1203}, 0xFF123456u}, // one column (small: one thread)
    };
    std::vector<TColor32> want(size_t(1501) * 1203, 0x11111111u);
    for (const auto& f : fills) {
        b.FillRect(f.R.Left, f.R.Top, f.R.Right, f.R.Bottom, f.C);
        for (int32_t y = f.R.Top; y < f.R.Bottom; ++y)
            for (int32_t x = f.R.Left; x < f.R.Right; ++x)
                want[size_t(y) * 1501 + x] = f.C;
        int bad = 0;
        for (int32_t y = 0; y < 1203; ++y)
            for (int32_t x = 0; x < 1501; ++x)
                bad += b.Pixel(x, y) != want[size_t(y) * 1501 + x];
        EXPECT_EQ(bad, 0) << f.R.Left << "," << f.R.Top;
    }
    b.Clear(0xFFABCDEFu);
    b.SetSize(1203, 1501, 0x01020304u); // the same pixel count keeps and refills the memory
    int bad = 0;
    for (int32_t y = 0; y < 1501; ++y)
        for (int32_t x = 0; x < 1203; ++x)
            bad += b.Pixel(x, y) != 0x01020304u;
    EXPECT_EQ(bad, 0);
}

TEST(Bitmap32, QImageViewSharesPixels)
{
    TBitmap32 b(7, 5);
    b.SetPixel(3, 2, 0x80FF2040u);
    QImage view = b.ImageView();
    ASSERT_EQ(view.format(), QImage::Format_ARGB32);
    EXPECT_EQ(view.constBits(), reinterpret_cast<const uchar*>(b.Bits()));
    EXPECT_EQ(view.pixel(3, 2), 0x80FF2040u);
    view.setPixel(1, 1, 0xFF102030u);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF102030u);
    {
        // Qt painting into the view lands in the bitmap, straight alpha kept.
        QPainter p(&view);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(5, 0, 2, 1), QColor(255, 0, 0, 128));
    }
    EXPECT_EQ(AlphaComponent(b.Pixel(5, 0)), 128);
    EXPECT_GE(RedComponent(b.Pixel(5, 0)), 254);

    const QImage pre = b.ToPremultipliedImage();
    ASSERT_EQ(pre.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(reinterpret_cast<const TColor32*>(pre.constScanLine(2))[3],
              PremultiplyReg(0x80FF2040u));
    TBitmap32 back;
    back.AssignFromImage(pre);
    EXPECT_EQ(back.Width(), 7);
    EXPECT_EQ(back.Pixel(1, 1), 0xFF102030u);
    const TColor32 px = back.Pixel(3, 2);
    EXPECT_EQ(AlphaComponent(px), 0x80);
    EXPECT_NEAR(RedComponent(px), 0xFF, 2);
    EXPECT_NEAR(BlueComponent(px), 0x40, 2);
}

TEST(Bitmap32, ByteMapChannels)
{
    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, Color32(30, 60, 90, 200));
    b.SetPixel(1, 0, Color32(255, 255, 255, 0));
    TByteMap m;
    struct Row
    {
        TConversionKind Kind;
        uint8_t V0, V1;
    };
    const Row rows[] = {
        {ckRed, 30, 255},        {ckGreen, 60, 255},
        {ckBlue, 90, 255},       {ckAlpha, 200, 0},
        {ckUniformRGB, 60, 255}, {ckWeightedRGB, (61 * 30 + 174 * 60 + 21 * 90) >> 8, 255}};
    for (const Row& r : rows) {
        m.ReadFrom(b, r.Kind);
        ASSERT_EQ(m.Width(), 2);
        EXPECT_EQ(m.Value(0, 0), r.V0) << int(r.Kind);
        EXPECT_EQ(m.Value(1, 0), r.V1) << int(r.Kind);
    }
    m.ReadFrom(b, ckAlpha);
    m.SetValue(0, 0, 17);
    TBitmap32 t = b;
    m.WriteTo(t, ckRed);
    EXPECT_EQ(t.Pixel(0, 0), Color32(17, 60, 90, 200));
    m.WriteTo(t, ckAlpha);
    EXPECT_EQ(t.Pixel(1, 0), Color32(0, 255, 255, 0)); // red took the alpha 0 above
    EXPECT_EQ(AlphaComponent(t.Pixel(0, 0)), 17);
    m.WriteTo(t, ckWeightedRGB);
    EXPECT_EQ(t.Pixel(0, 0), Color32(17, 17, 17, 255));
    TBitmap32 other(3, 1);
    m.WriteTo(other, ckRed); // size mismatch: nothing
    EXPECT_EQ(other.Pixel(0, 0), 0u);
    EXPECT_EQ(m.ValueS(-1, 0), 0);
}

TEST(Bitmap32, PixelBytesFollowEveryBitmapsMemory)
{
    const int64_t base = TBitmap32::PixelBytesAlive();
    TBitmap32::ResetPeakPixelBytes();
    {
        TBitmap32 a(100, 50);
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 100 * 50 * 4);
        TBitmap32 b(a); // a copy holds its own pixels
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 2 * 100 * 50 * 4);
        TBitmap32 c(std::move(b)); // a move does not
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 2 * 100 * 50 * 4);
        a = std::move(c); // a's old pixels go
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 100 * 50 * 4);
        // A new size frees the old pixels before it takes the new ones.
        a.SetSize(300, 200);
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 300 * 200 * 4);
        EXPECT_EQ(TBitmap32::PeakPixelBytes() - base, 300 * 200 * 4);
        a.SetSize(0, 0);
        EXPECT_EQ(TBitmap32::PixelBytesAlive(), base);
        // Taken pixels count with their new holder: the emptied source gives them up.
        TBitmap32 from(100, 50), to(10, 10);
        to.TakePixels(from);
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 100 * 50 * 4);
        from = TBitmap32();
        EXPECT_EQ(TBitmap32::PixelBytesAlive() - base, 100 * 50 * 4);
        to.SetSize(0, 0);
        EXPECT_EQ(TBitmap32::PixelBytesAlive(), base);
    }
    EXPECT_EQ(TBitmap32::PixelBytesAlive(), base);
    EXPECT_EQ(TBitmap32::PeakPixelBytes() - base, 300 * 200 * 4);
    TBitmap32::ResetPeakPixelBytes();
    EXPECT_EQ(TBitmap32::PeakPixelBytes(), base);
}

TEST(Bitmap32, LargeBitmapsComeOnHugePageBoundsAndStartAsAskedFor)
{
    // Print-sized pixels start on a 2 MiB boundary (the kernel can then back them with huge
    // pages); whatever memory a bitmap keeps or gets, a new size shows only the fill.
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    TBitmap32 b;
    b.SetSizeForOverwrite(2000, 1500);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Bits()) % kHuge, 0u);
    std::fill(b.Bits(), b.Bits() + 2000 * 1500, 0xDEADBEEFu); // what a decoder would leave
    for (const auto& [w, h, fill] :
         {std::tuple{2000, 1500, 0u}, std::tuple{1900, 1400, 0xFF123456u},
          std::tuple{3000, 2500, 0u}, std::tuple{30, 20, 0x80FFFFFFu}}) {
        b.SetSize(w, h, fill);
        ASSERT_EQ(b.Width(), w);
        const TColor32* p = b.Bits();
        EXPECT_EQ(std::count(p, p + size_t(w) * h, fill), int64_t(w) * h) << w << " x " << h;
        std::fill(b.Bits(), b.Bits() + size_t(w) * h, 0xDEADBEEFu);
    }
    TBitmap32 small;
    small.SetSizeForOverwrite(7, 3);
    EXPECT_EQ(small.Width(), 7);
    EXPECT_EQ(small.Height(), 3);
    EXPECT_THROW(small.SetSizeForOverwrite(-1, 3), EGfxError);
    EXPECT_EQ(small.Width(), 7) << "a refused size leaves the bitmap";
}

TEST(Bitmap32, FreedLargePixelsServeTheNextBitmapOfAboutTheirSize)
{
    // A photo decoded again and again: the next bitmap of about the same size gets the pages
    // the last one freed; a cleared bitmap on them still shows only its fill; a request no
    // spare fits lets the spares go before it takes fresh memory.
    pixel_memory::ReleaseSpares();
    const TColor32* first = nullptr;
    {
        TBitmap32 a;
        a.SetSizeForOverwrite(2000, 1500);
        first = a.Bits();
        std::fill(a.Bits(), a.Bits() + 2000 * 1500, 0xDEADBEEFu);
    }
    EXPECT_GE(pixel_memory::SpareBytes(), size_t(2000) * 1500 * 4);
    {
        TBitmap32 b(1900, 1450);
        EXPECT_EQ(b.Bits(), first) << "within a quarter of the size: the spare is reused";
        EXPECT_EQ(pixel_memory::SpareBytes(), 0u);
        EXPECT_EQ(std::count(b.Bits(), b.Bits() + 1900 * 1450, 0u), 1900 * 1450);
    }
    EXPECT_GT(pixel_memory::SpareBytes(), 0u);
    {
        TBitmap32 c;
        c.SetSizeForOverwrite(1024, 1024); // 4 MiB: large, but far below the spare's size
        EXPECT_EQ(pixel_memory::SpareBytes(), 0u) << "the spare that did not fit was freed";
    }
    pixel_memory::ReleaseSpares();
    EXPECT_EQ(pixel_memory::SpareBytes(), 0u);
}

// A queue whose steps hold more than its limit together runs there and then: its first steps
// are drawn (in their order) and let go before the rest are queued, and the pixels end as those
// of the same steps drawn at once, at the bitmap's default limit or one given to its queue.
// Steps that say nothing of their size never run it early.
TEST(Bitmap32, AQueueRunsOnceItsStepsHoldTheirLimit)
{
    constexpr int32_t W = 97, H = 301, Steps = 42;
    // Each step leaves a mark that depends on every step before it on the same pixel.
    auto step = [](uint32_t k) {
        return [k](TBitmap32& target, int32_t top, int32_t bottom) {
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = 0; x < W; ++x) {
                    TColor32& p = *target.PixelPtr(x, y);
                    p = p * 31u + k * 7u + uint32_t(x ^ y);
                }
        };
    };
    TBitmap32 now(W, H);
    now.Clear(0x01020304u);
    for (uint32_t k = 0; k < Steps; ++k)
        step(k)(now, 0, H);
    const size_t quarter = TBitmap32::DeferredBytesLimit / 4;
    for (int32_t workers : {1, 3, 0}) {
        SCOPED_TRACE(workers);
        TWorkerPool::Global().SetWorkerLimit(workers);
        auto held = std::make_shared<int>(0); // one share a step not yet let go
        TBitmap32 later(W, H);
        later.Clear(0x01020304u);
        later.BeginDeferred();
        int32_t mostHeld = 0;
        for (uint32_t k = 0; k < Steps; ++k) {
            const bool maker = k % 2 == 1;
            auto s = [held, inner = step(k)](TBitmap32& t, int32_t a, int32_t b) {
                inner(t, a, b);
            };
            if (maker)
                later.DeferMade([s] { return TRowStep(s); }, quarter);
            else
                later.Defer(s, quarter);
            mostHeld = std::max<int32_t>(mostHeld, int32_t(held.use_count()) - 1);
        }
        EXPECT_TRUE(later.Deferring());
        // Three queued and the one in hand: the fourth fills the limit and runs the queue.
        EXPECT_LE(mostHeld, 4) << "never more than the limit's worth of steps held";
        EXPECT_GT(held.use_count(), 1) << "the last steps wait for the end";
        later.EndDeferred();
        EXPECT_EQ(held.use_count(), 1);
        TWorkerPool::Global().SetWorkerLimit(0);
        EXPECT_EQ(std::memcmp(now.Bits(), later.Bits(), size_t(W) * H * 4), 0);
    }
    // A queue given a limit of its own runs at that limit, here at eight steps, not four, and
    // keeps it while it lasts.
    {
        auto held = std::make_shared<int>(0);
        TBitmap32 larger(W, H);
        larger.Clear(0x01020304u);
        larger.BeginDeferred(8 * quarter);
        larger.BeginDeferred(); // deferring already: the queue keeps its limit
        int32_t mostHeld = 0;
        for (uint32_t k = 0; k < Steps; ++k) {
            larger.Defer([held, inner = step(k)](TBitmap32& t, int32_t a,
                                                 int32_t b) { inner(t, a, b); },
                         quarter);
            mostHeld = std::max<int32_t>(mostHeld, int32_t(held.use_count()) - 1);
        }
        larger.EndDeferred();
        EXPECT_GT(mostHeld, 4) << "more than the default limit's worth";
        EXPECT_LE(mostHeld, 8);
        EXPECT_EQ(std::memcmp(now.Bits(), larger.Bits(), size_t(W) * H * 4), 0);
    }
    // Without sizes the queue waits for its end, however many steps it holds.
    TBitmap32 b(W, H);
    auto held = std::make_shared<int>(0);
    b.BeginDeferred();
    for (uint32_t k = 0; k < Steps; ++k)
        b.Defer([held, inner = step(k)](TBitmap32& t, int32_t a, int32_t c) { inner(t, a, c); });
    EXPECT_EQ(held.use_count(), 1 + Steps);
    b.EndDeferred();
    EXPECT_EQ(held.use_count(), 1);
}
