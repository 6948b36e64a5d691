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
#include "support/HeapPeak.h"

#include <gtest/gtest.h>

#include <cstdio>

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
        for (int i = 0; i < Shapes; ++i) {
            std::unique_ptr<TdtpPolygonShape> s;
            if (i % 3 == 0)
                s = std::make_unique<TdtpEllipseShape>();
            else if (i % 3 == 1)
                s = std::make_unique<TdtpRectangleShape>();
            else
                s = std::make_unique<TdtpStarShape>();
            s->SetDocBounds(float(i % 80), float(i / 80 % 50), 2, 2);
            d.ShapeAdd(std::move(s));
        }
        const QImage image = d.Pages(0)->RenderToImage(96);
        ASSERT_FALSE(image.isNull());
    }
    const double perShape = double(heap.PeakBytes()) / Shapes;
    std::printf("heap peak %.0f bytes a shape\n", perShape);
    EXPECT_LT(perShape, 4000);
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
