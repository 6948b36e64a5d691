// Printing and exporting pages of polygon shapes: the device polygons a print paint builds are
// not kept, so the memory of an export stays flat in the number of shapes, and the pixels do
// not change for it.
#include "Bitmap32.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "support/HeapPeak.h"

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

bool HoldsDevicePolygons(const TdtpPolygonShape& s)
{
    for (const auto& c : s.DrawPolygon().Points())
        if (!c.empty()) return true;
    return s.DrawOutline() != nullptr;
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
    std::mt19937 rng(4321);
    std::uniform_real_distribution<float> pos(0, 1), size(8, 38);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        if (i % 3 == 0) {
            s = std::make_unique<TdtpRectangleShape>();
        } else if (i % 3 == 1) {
            s = std::make_unique<TdtpEllipseShape>();
        } else {
            auto star = std::make_unique<TdtpStarShape>();
            star->SetStarRamiona(10);
            s = std::move(star);
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (210 - w), pos(rng) * (297 - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetOutlineWidth(0.3f);
        if (i % 4 == 0) s->SetDocAngle(float(10 + i % 70));
        page->ShapeAdd(std::move(s));
    }
    return d;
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

TEST(PolygonExport, APrintPaintKeepsNoDevicePolygonsAndDrawsTheSameEveryTime)
{
    InitializeEngine();
    RegisterShapeKindClasses();
    for (TDeviceType device : {dtPrinter, dtScreen}) {
        SCOPED_TRACE(device == dtPrinter ? "printer" : "screen");
        TdtpStarShape s;
        s.SetStarRamiona(7);
        s.SetDocBounds(5, 5, 30, 25);
        s.SetOutlineWidth(1.0f);
        s.SetUseStipple(true);
        TBitmap32 first(500, 400), again(500, 400);
        first.Clear(0xFFFFFFFFu);
        again.Clear(0xFFFFFFFFu);
        s.PaintShapeTo(first, {0, 0, 50, 40}, Context(device), false);
        // The screen reuses the polygons on its next paint; printing builds them anew.
        EXPECT_EQ(HoldsDevicePolygons(s), device == dtScreen);
        s.PaintShapeTo(again, {0, 0, 50, 40}, Context(device), false);
        EXPECT_EQ(std::memcmp(first.Bits(), again.Bits(), size_t(500) * 400 * 4), 0);
        int inked = 0;
        for (int32_t i = 0; i < 500 * 400; ++i)
            inked += first.Bits()[i] != 0xFFFFFFFFu;
        EXPECT_GT(inked, 10000) << "the star was drawn";
    }
}

TEST(PolygonExport, ExportMemoryStaysFlatInTheShapeCount)
{
    if (!testutil::THeapPeak::Available()) GTEST_SKIP() << "no heap hooks in this build";
    // At 100 dpi the page is 827 x 1169 pixels (3.7 MiB as one strip). What grows with the
    // shapes is the drawing queued for one band at a time, not a store for every shape.
    auto few = PlainPage(100);
    auto many = PlainPage(10000);
    const double fewMB = double(ExportHeapPeak(*few, 100)) / (1 << 20);
    const double manyMB = double(ExportHeapPeak(*many, 100)) / (1 << 20);
    RecordProperty("heapPeak100MB", std::to_string(fewMB));
    RecordProperty("heapPeak10000MB", std::to_string(manyMB));
    EXPECT_GT(fewMB, 3.5) << "the page strip is on the heap";
    EXPECT_LT(manyMB, fewMB + 16.0) << "100 shapes: " << fewMB << " MiB";
    for (int32_t k = 0; k < many->CurrentPage()->ShapeCount(); ++k) {
        const auto* s = dynamic_cast<const TdtpPolygonShape*>(many->CurrentPage()->GetShape(k));
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(HoldsDevicePolygons(*s)) << "shape " << k;
        if (HoldsDevicePolygons(*s)) break;
    }
}
