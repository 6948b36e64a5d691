// What a shape costs: the fixed size of the common kinds, and the heap a page of them takes
// while it is built and painted once, per shape. A card may hold a hundred thousand shapes, so
// a field or cache added to every shape is paid that many times.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpBitmapShape.h"
#include "engine/shapes/dtpExposedMetafile.h"
#include "engine/shapes/dtpLineShape.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/WorkerPool.h"
#include "support/HeapPeak.h"
#include "support/ShapeCrowds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace plakora;

TEST(ShapeMemory, TheFixedSizeOfTheCommonKindsStaysBounded)
{
    const struct
    {
        const char* Kind;
        size_t Size;
    } kinds[] = {
        {"rectangle", sizeof(TdtpRectangleShape)}, {"ellipse", sizeof(TdtpEllipseShape)},
        {"star", sizeof(TdtpStarShape)},           {"line", sizeof(TdtpLineShape)},
        {"picture", sizeof(TdtpBitmapShape)},      {"clipart", sizeof(TdtpExposedMetafile)},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Kind);
        std::printf("%s: %zu bytes\n", k.Kind, k.Size);
        EXPECT_LE(k.Size, 1100u);
    }
}

// Rectangles, ellipses and stars of 2 mm on a card page, painted once at screen resolution:
// everything they hold (their lines, device polygons, the page's lists of them) and the paint's
// own buffers come to a small multiple of their fixed size.
TEST(ShapeMemory, APageOfSmallShapesTakesAFewKilobytesAShape)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap hooks in this build";
    InitializeEngine();
    RegisterShapeKindClasses();
    constexpr int Shapes = 3000;
    testutil::THeapPeak heap;
    {
        TdtpDocument d;
        d.SetDefaultPageWidth(85);
        d.SetDefaultPageHeight(55);
        d.SetPageCount(1);
        d.SetCurrentPageIndex(0);
        testutil::AddSmallShapes(d, Shapes, false);
        const QImage image = d.Pages(0)->RenderToImage(96);
        ASSERT_FALSE(image.isNull());
    }
    const double perShape = double(heap.PeakBytes()) / Shapes;
    std::printf("heap peak %.0f bytes a shape\n", perShape);
    EXPECT_LT(perShape, 4000);
}

namespace {

// A card page of N rectangles, ellipses and stars of 2 mm with outlines, as a card of many
// shapes has them.
std::unique_ptr<TdtpDocument> SmallShapesCard(int n)
{
    auto d = std::make_unique<TdtpDocument>();
    d->SetDefaultPageWidth(85);
    d->SetDefaultPageHeight(55);
    d->SetPageCount(1);
    d->SetCurrentPageIndex(0);
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0)
            s = std::make_unique<TdtpEllipseShape>();
        else if (i % 3 == 1)
            s = std::make_unique<TdtpRectangleShape>();
        else
            s = std::make_unique<TdtpStarShape>();
        s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
        s->SetOutlineWidth(0.2f);
        d->ShapeAdd(std::move(s));
    }
    return d;
}

// The heap the lines of the page's shapes hold.
int64_t LineBytes(const TdtpPage& page)
{
    int64_t bytes = 0;
    for (const auto& s : page.ShapeList()) {
        const auto& lines = dynamic_cast<const TdtpPolygonShape&>(*s).Points();
        bytes += int64_t(lines.capacity() * sizeof(ArrayOfFPoint));
        for (const ArrayOfFPoint& l : lines)
            bytes += int64_t(l.capacity() * sizeof(TFloatPoint));
    }
    return bytes;
}

// The page painted as the screen paints it, at Dpm pixels a millimetre.
void PaintOnScreen(TdtpPage& page, float dpm, TBitmap32& b)
{
    TDeviceContext ctx;
    ctx.DeviceType = dtScreen;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    b.SetSize(int32_t(page.DocWidth() * dpm), int32_t(page.DocHeight() * dpm), 0xFFFFFFFFu);
    page.PaintShapeTo(b, {0, 0, page.DocWidth(), page.DocHeight()}, ctx, true);
}

} // namespace

// After the first paint of a page on the screen the shapes hold their lines (built for the
// screen's scale) and nothing beside them: the device polygons, and above all the outline of a
// piece for every edge and corner, are made for each paint and go with it, both when the page
// is drawn shape by shape and when its fills are queued over the workers.
TEST(ShapeMemory, AScreenPaintLeavesTheShapesTheirLinesOnly)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap hooks in this build";
    InitializeEngine();
    RegisterShapeKindClasses();
    constexpr int Shapes = 2000;
    for (int32_t workers : {1, 0}) {
        SCOPED_TRACE(workers == 1 ? "one worker" : "all workers");
        TWorkerPool::Global().SetWorkerLimit(workers);
        TBitmap32 b;
        {
            // The paint's own buffers (per thread, kept for the next paint) grow here first.
            auto warm = SmallShapesCard(Shapes);
            PaintOnScreen(*warm->CurrentPage(), 4, b);
        }
        auto d = SmallShapesCard(Shapes);
        TdtpPage& page = *d->CurrentPage();
        const int64_t linesBefore = LineBytes(page);
        testutil::THeapPeak heap;
        PaintOnScreen(page, 4, b);
        const int64_t kept = heap.HeldBytes() - (LineBytes(page) - linesBefore);
        TWorkerPool::Global().SetWorkerLimit(0);
        RecordProperty(workers == 1 ? "keptPerShape1" : "keptPerShapeAll",
                       std::to_string(double(kept) / Shapes));
        EXPECT_LT(double(kept) / Shapes, 48.0) << kept << " bytes beside the lines";
        // The same page drawn again shows the same pixels, from polygons made anew.
        TBitmap32 again;
        PaintOnScreen(page, 4, again);
        EXPECT_EQ(std::memcmp(again.Bits(), b.Bits(), size_t(b.Width()) * b.Height() * 4), 0);
        int inked = 0;
        for (int32_t i = 0; i < b.Width() * b.Height(); ++i)
            inked += b.Bits()[i] != 0xFFFFFFFFu;
        EXPECT_GT(inked, b.Width() * b.Height() / 3) << "the shapes were drawn";
    }
}

// On several workers the shapes of a page copy their lines for the paint's queue ahead of their
// drawing, side by side, but no more than about one queue's worth of them: a page of four
// times the shapes takes no more heap at the peak of its paint.
TEST(ShapeMemory, TheCopiesAScreenPaintMakesAheadStayWithinOneQueue)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap hooks in this build";
    if (TWorkerPool::Global().WorkerCount() < 2) GTEST_SKIP() << "one processor: no queue";
    InitializeEngine();
    RegisterShapeKindClasses();
    auto peakOfPaint = [](int shapes) {
        auto d = SmallShapesCard(shapes);
        TdtpPage& page = *d->CurrentPage();
        TBitmap32 b;
        PaintOnScreen(page, 4, b); // the lines built for the scale, the buffers grown
        testutil::THeapPeak heap;
        PaintOnScreen(page, 4, b);
        return heap.PeakBytes();
    };
    const int64_t few = peakOfPaint(6000), many = peakOfPaint(24000);
    RecordProperty("peak6000", std::to_string(few));
    RecordProperty("peak24000", std::to_string(many));
    // The list of the children to prepare grows with them (8 bytes a shape).
    EXPECT_LT(many - few, int64_t(TBitmap32::DeferredBytesLimit) / 2)
        << few << " and " << many << " bytes";
}

// The box that takes in a shape's handles is the same whether the shape is selected or not,
// but only a selected shape keeps its handles after: every shape's area is invalidated as a
// page is shown, and a painter with its handles kept for each would cost every shape.
TEST(ShapeMemory, OnlySelectedShapesKeepTheirHandles)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    TdtpDocument d;
    d.SetDefaultPageWidth(85);
    d.SetDefaultPageHeight(55);
    d.SetPageCount(1);
    d.SetCurrentPageIndex(0);
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* s = owned.get();
    s->SetDocBounds(10, 10, 20, 15);
    d.ShapeAdd(std::move(owned));
    TRect unselected, selected;
    s->SelectionBoundsRect(unselected);
    EXPECT_EQ(s->HandlePainter(), nullptr);
    s->SetSelected(true);
    s->SelectionBoundsRect(selected);
    ASSERT_NE(s->HandlePainter(), nullptr);
    EXPECT_EQ(selected, unselected);
    // Let go while selected, the handles stay for the next paint and hit test.
    s->SelectionBoundsRect(selected);
    EXPECT_NE(s->HandlePainter(), nullptr);
}
