// Printing and exporting pages of polygon shapes: the device polygons a print paint builds are
// not kept, so the memory of an export stays flat in the number of shapes, and the pixels do
// not change for it.
#include "Bitmap32.h"
#include "WorkerPool.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "support/HeapPeak.h"
#include "support/ShapeCrowds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace plakora;

namespace {

TDeviceContext Context(TDeviceType device)
{
    TDeviceContext ctx;
    ctx.DeviceType = device;
    ctx.ActualDpm = ctx.CacheDpm = 10;
    return ctx;
}

// The heap a shape's lines hold.
int64_t LineBytes(const TdtpPolygonShape& s)
{
    int64_t bytes = int64_t(s.Points().capacity() * sizeof(ArrayOfFPoint));
    for (const ArrayOfFPoint& l : s.Points())
        bytes += int64_t(l.capacity() * sizeof(TFloatPoint));
    return bytes;
}

// Count opaque rectangles, ellipses and 10-point stars of 8 to 38 mm with 0.3 mm outlines
// over an A4 page, a quarter of them turned.
std::unique_ptr<TdtpDocument> PlainPage(int32_t count)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    auto d = std::make_unique<TdtpDocument>();
    TdtpPage* page = d->CurrentPage();
    page->SetPageWidth(210);
    page->SetPageHeight(297);
    testutil::AddOutlinedShapes(*page, count);
    return d;
}

// Every way a polygon shape can be printed: kinds, fills and outlines on and off, translucent
// fills, whole-shape transparency (drawn through a layer), turns, mirrors, flips and dashes.
std::vector<std::unique_ptr<TdtpPolygonShape>> VariedShapes()
{
    std::vector<std::unique_ptr<TdtpPolygonShape>> out;
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> pos(-5, 55), size(2, 30);
    for (int32_t i = 0; i < 60; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        switch (i % 5) {
        case 0:
            s = std::make_unique<TdtpRectangleShape>();
            break;
        case 1:
            s = std::make_unique<TdtpEllipseShape>();
            break;
        case 2: {
            auto star = std::make_unique<TdtpStarShape>();
            star->SetStarRamiona(5 + i % 7);
            s = std::move(star);
            break;
        }
        case 3:
            s = std::make_unique<TdtpRoundRectShape>();
            break;
        default:
            s = std::make_unique<TdtpTriangleShape>();
            break;
        }
        s->SetDocBounds(pos(rng), pos(rng), size(rng), size(rng));
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetOutlineColor(TColor(rng() & 0xFFFFFF));
        s->SetOutlineWidth(i % 6 == 0 ? 0.0f : 0.1f + float(i % 4) * 0.6f);
        s->SetUseFill(i % 9 != 4);
        s->SetUseOutline(i % 7 != 3);
        if (i % 4 == 1) s->SetFillAlpha(40 + uint32_t(i) * 3);
        if (i % 11 == 5) s->SetMasterAlpha(120);
        if (i % 3 == 2) s->SetDocAngle(float(7 * i % 360));
        s->SetMirrored(i % 8 == 3);
        s->SetFlipped(i % 10 == 7);
        s->SetUseStipple(i % 13 == 6);
        out.push_back(std::move(s));
    }
    return out;
}

// The heap the export of the page to PNG at Dpi holds at its peak, above what the document
// holds before it.
int64_t ExportHeapPeak(TdtpDocument& d, float dpi)
{
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    testutil::THeapPeak heap;
    d.CurrentPage()->RenderToImageFile(dir.filePath(QStringLiteral("page.png")), dpi);
    return heap.PeakBytes();
}

} // namespace

TEST(PolygonExport, APaintKeepsNoDevicePolygonsAndDrawsTheSameEveryTime)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    auto star = [] {
        auto s = std::make_unique<TdtpStarShape>();
        s->SetStarRamiona(7);
        s->SetDocBounds(5, 5, 30, 25);
        s->SetOutlineWidth(1.0f);
        s->SetUseStipple(true);
        return s;
    };
    // One worker: the rows of a large fill shared over the workers would grow each worker's
    // own buffers in turn.
    TWorkerPool::Global().SetWorkerLimit(1);
    for (TDeviceType device : {dtPrinter, dtScreen}) {
        SCOPED_TRACE(device == dtPrinter ? "printer" : "screen");
        TBitmap32 first(500, 400), again(500, 400);
        first.Clear(0xFFFFFFFFu);
        again.Clear(0xFFFFFFFFu);
        // A twin painted first grows the paint's own buffers, which it keeps per thread.
        star()->PaintShapeTo(again, {0, 0, 50, 40}, Context(device), false);
        again.Clear(0xFFFFFFFFu);
        const auto owned = star();
        TdtpStarShape& s = *owned;
        const int64_t linesBefore = LineBytes(s);
        int64_t kept = 0;
        {
            testutil::THeapPeak heap;
            s.PaintShapeTo(first, {0, 0, 50, 40}, Context(device), false);
            kept = heap.HeldBytes() - (LineBytes(s) - linesBefore);
        }
        // Neither device keeps the polygons (and their outline of 28 pieces): every paint
        // builds them anew.
        if (testutil::THeapPeak::Available()) {
            EXPECT_LE(kept, 64) << "bytes beside the lines";
        }
        s.PaintShapeTo(again, {0, 0, 50, 40}, Context(device), false);
        EXPECT_EQ(std::memcmp(first.Bits(), again.Bits(), size_t(500) * 400 * 4), 0);
        int inked = 0;
        for (int32_t i = 0; i < 500 * 400; ++i)
            inked += first.Bits()[i] != 0xFFFFFFFFu;
        EXPECT_GT(inked, 10000) << "the star was drawn";
    }
    TWorkerPool::Global().SetWorkerLimit(0);
}

TEST(PolygonExport, ExportMemoryStaysFlatInTheShapeCount)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap hooks in this build";
    // At 100 dpi the page is 827 x 1169 pixels (3.7 MiB as one strip). What grows with the
    // shapes is the drawing queued for one band at a time, not a store for every shape, and
    // the queue runs whenever its steps hold its limit: a band of 10,000 shapes holds no
    // more than a band of 100 beyond twice that limit.
    auto few = PlainPage(100);
    auto many = PlainPage(10000);
    const double fewMB = double(ExportHeapPeak(*few, 100)) / (1 << 20);
    const double manyMB = double(ExportHeapPeak(*many, 100)) / (1 << 20);
    RecordProperty("heapPeak100MB", std::to_string(fewMB));
    RecordProperty("heapPeak10000MB", std::to_string(manyMB));
    EXPECT_GT(fewMB, 3.5) << "the page strip is on the heap";
    const double limitMB = double(TBitmap32::DeferredBytesLimit) / (1 << 20);
    EXPECT_LT(manyMB, fewMB + 2 * limitMB) << "100 shapes: " << fewMB << " MiB";
}

// The lines a print builds at its own resolution (an ellipse at 150 dpi has hundreds of points
// where the screen's has dozens) go with the band that drew them: the shapes keep the lines
// they had, and the heap an export takes grows by less than a kilobyte a shape, with one
// worker (every shape drawn at once) and with all (the drawing queued a band at a time).
TEST(PolygonExport, AnExportKeepsNoPrintResolutionLinesInTheShapes)
{
    auto linesOf = [](TdtpPage& page) {
        std::vector<ArrayOfArrayOfFPoint> lines;
        for (int32_t k = 0; k < page.ShapeCount(); ++k)
            lines.push_back(dynamic_cast<const TdtpPolygonShape&>(*page.GetShape(k)).Points());
        return lines;
    };
    for (int32_t workers : {1, 0}) {
        SCOPED_TRACE(workers == 1 ? "one worker" : "all workers");
        TWorkerPool::Global().SetWorkerLimit(workers);
        int64_t peak[2] = {0, 0};
        const int32_t counts[2] = {60, 600};
        for (int k = 0; k < 2; ++k) {
            auto d = PlainPage(counts[k]);
            TdtpPage& page = *d->CurrentPage();
            const auto before = linesOf(page);
            peak[k] = ExportHeapPeak(*d, 150);
            const auto after = linesOf(page);
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i)
                ASSERT_TRUE(after[i] == before[i]) << "shape " << i << " kept other lines";
        }
        TWorkerPool::Global().SetWorkerLimit(0);
        if (testutil::THeapPeak::Available()) {
            const double perShape = double(peak[1] - peak[0]) / (counts[1] - counts[0]);
            RecordProperty(workers == 1 ? "bytesPerShape1" : "bytesPerShapeAll",
                           std::to_string(perShape));
            EXPECT_LT(perShape, 1024.0) << peak[0] << " and " << peak[1] << " bytes";
        }
    }
}

TEST(PolygonExport, QueuedPrintPaintsDrawTheSameBytesAsStraightOnes)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    auto shapes = VariedShapes();
    // Straight: every polygon built and filled while the shape paints.
    auto paint = [&](TBitmap32& b, bool queued, bool clipped) {
        b.SetSize(640, 560, 0xFFF8F4F0u);
        if (clipped) b.SetClipRect({41, 37, 577, 503});
        TDeferredDrawing deferred(b, queued);
        for (auto& s : shapes)
            s->PaintShapeTo(b, {0, 0, 64, 56}, Context(dtPrinter), false);
        EXPECT_EQ(b.Deferring(), queued);
        deferred.Run();
    };
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped" : "whole");
        TBitmap32 straight, queued;
        TWorkerPool::Global().SetWorkerLimit(1);
        paint(straight, false, clipped);
        int inked = 0;
        for (int32_t i = 0; i < 640 * 560; ++i)
            inked += straight.Bits()[i] != 0xFFF8F4F0u;
        EXPECT_GT(inked, 640 * 560 / 3) << "the shapes were drawn";
        // Queued, the polygons and their edges are made by the workers, one shape each.
        for (int32_t workers : {1, 3, 0}) {
            SCOPED_TRACE(workers);
            TWorkerPool::Global().SetWorkerLimit(workers);
            paint(queued, true, clipped);
            TWorkerPool::Global().SetWorkerLimit(0);
            EXPECT_EQ(std::memcmp(straight.Bits(), queued.Bits(), size_t(640) * 560 * 4), 0);
        }
    }
}

TEST(PolygonExport, PageStripsAreTheSameWithOneWorkerAndWithAll)
{
    auto d = PlainPage(300);
    TdtpPage* page = d->CurrentPage();
    for (auto& s : VariedShapes())
        page->ShapeAdd(std::move(s));
    auto render = [&](int32_t workers) {
        TWorkerPool::Global().SetWorkerLimit(workers);
        std::vector<TColor32> pixels;
        page->RenderToStrips(60, [&](const TBitmap32& strip, int32_t) {
            pixels.insert(pixels.end(), strip.Bits(),
                          strip.Bits() + size_t(strip.Width()) * size_t(strip.Height()));
        });
        TWorkerPool::Global().SetWorkerLimit(0);
        return pixels;
    };
    const auto one = render(1);
    ASSERT_GT(one.size(), size_t(400 * 600));
    EXPECT_TRUE(one == render(0));
    EXPECT_TRUE(one == render(2));
}
