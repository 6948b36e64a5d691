// The document's window: zoom steps, scroll range and the page's place on the board, painting
// through the back buffer with the reserved Tag values, and wheel scrolling.
#include "engine/view/dtpDocumentControl.h"

#include "Polygon32.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace plakora;

namespace {

class TRedShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TRedShape)
public:
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        for (const TFloatPoint& c : GetCorners())
            p.Add(ShapeToFloat(c));
        p.DrawFill(b, 0xFFFF0000);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TRedShape)

struct Control : ::testing::Test
{
    void SetUp() override
    {
        view = std::make_unique<TdtpDocumentControl>(&doc);
        view->SetBorderStyle(bsNone);
        view->resize(862, 600);
        view->show();
        QApplication::processEvents();
    }
    QImage Grab()
    {
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    TdtpDocument doc;
    std::unique_ptr<TdtpDocumentControl> view;
};

} // namespace

TEST_F(Control, ZoomWidthFitsThePageAndZoomStepsAreBounded)
{
    // 862 px wide client, no curbs: (862 - 22) / 210 = 4 px per mm after the first show.
    EXPECT_FLOAT_EQ(doc.ScreenDpm(), float(view->ClientWidth() - 22) / 210.0f);
    const int cw = view->ClientWidth();
    if (cw == 862) {
        EXPECT_FLOAT_EQ(doc.ScreenDpm(), 4.0f);
    }
    EXPECT_EQ(doc.ZoomPercent(), 100.0f);
    EXPECT_EQ(view->ScrollWidth(), int(std::lround(210 * doc.ScreenDpm() + 20)));
    EXPECT_FLOAT_EQ(doc.CurrentPage()->DocLeft(), 10 / doc.ScreenDpm());

    const float before = doc.ScreenDpm();
    doc.ZoomIn();
    EXPECT_NEAR(doc.ZoomPercent(), 110, 1e-3);
    EXPECT_NEAR(doc.ScreenDpm(), before * 1.1f, 1e-4);
    for (int i = 0; i < 40; ++i)
        doc.ZoomIn();
    EXPECT_GE(doc.ZoomPercent(), 400);
    EXPECT_LT(doc.ZoomPercent(), 440);
    for (int i = 0; i < 80; ++i)
        doc.ZoomOut();
    EXPECT_LE(doc.ZoomPercent(), 25);
    EXPECT_GT(doc.ZoomPercent(), 22);

    doc.SetAutoWidth(false);
    const float dpm = doc.ScreenDpm();
    doc.SetZoomPercent(150);
    EXPECT_EQ(doc.ScreenDpm(), dpm) << "without AutoWidth the percentage setter does nothing";
    doc.SetAutoWidth(true);
    doc.SetZoomPercent(150);
    EXPECT_NEAR(doc.ScreenDpm(), dpm * 1.5f, 1e-4);

    doc.ZoomPage();
    const float m = 23;
    EXPECT_NEAR(doc.ScreenDpm(),
                std::min((view->ClientHeight() - m) / 297.0f, (view->ClientWidth() - m) / 210.0f),
                1e-3);
}

TEST_F(Control, PaintsThePageOnTheBoardWithTheShapes)
{
    auto s = std::make_unique<TRedShape>();
    s->SetDocBounds(20, 20, 30, 30);
    doc.ShapeAdd(std::move(s));
    view->viewport()->repaint();
    const QImage img = Grab();
    const float dpm = doc.ScreenDpm();
    // The page starts 10 px from the scroll origin.
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor::fromRgb(Color32(TColor(doc.Color()), 255)));
    EXPECT_EQ(QColor(img.pixel(15, 15)), QColor(Qt::white));
    const int cx = int(10 + 35 * dpm), cy = int(10 + 35 * dpm);
    EXPECT_EQ(QColor(img.pixel(cx, cy)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(int(10 + 15 * dpm), cy)), QColor(Qt::white));
    EXPECT_EQ(view->Buffer().Width(), 0) << "the buffer keeps no memory between paints";
}

// A view that is hidden or frozen works out no shape's area; what changed meanwhile is on the
// screen once it shows again, and a shown view puts a moved shape on the screen at once.
TEST_F(Control, WhatChangedWhileHiddenOrFrozenIsOnTheScreenAgain)
{
    auto owned = std::make_unique<TRedShape>();
    TRedShape* s = owned.get();
    s->SetDocBounds(20, 20, 30, 30);
    doc.ShapeAdd(std::move(owned));
    QApplication::processEvents();
    // What the screen holds of the viewport (the window's backing store).
    const auto screen = [this] {
        QWidget* vp = view->viewport();
        const QImage all = view->screen()->grabWindow(view->winId()).toImage();
        const QPoint at = vp->mapTo(view.get(), QPoint(0, 0));
        return all.copy(QRect(at, vp->size())).convertToFormat(QImage::Format_RGB32);
    };
    const float dpm = doc.ScreenDpm();
    const auto redAt = [dpm](const QImage& img, float X, float Y) {
        return QColor(img.pixel(int(10 + X * dpm), int(10 + Y * dpm))) == QColor(Qt::red);
    };
    ASSERT_TRUE(redAt(screen(), 35, 35));
    struct TCase
    {
        const char* Name;
        std::function<void()> Away, Back;
    };
    const std::vector<TCase> cases = {
        {"shown", [] {}, [] {}},
        {"hidden", [this] { view->hide(); }, [this] { view->show(); }},
        {"frozen", [this] { view->viewport()->setUpdatesEnabled(false); },
         [this] { view->viewport()->setUpdatesEnabled(true); }},
    };
    float left = 20;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Away();
        const float from = left;
        left = left == 20 ? 100 : 20;
        s->SetDocBounds(left, 20, 30, 30);
        c.Back();
        QApplication::processEvents();
        const QImage now = screen();
        EXPECT_TRUE(redAt(now, left + 15, 35));
        EXPECT_FALSE(redAt(now, from + 15, 35));
        EXPECT_EQ(now, Grab()) << "the screen holds what a paint now gives";
    }
}

TEST_F(Control, ReservedTagsControlPainting)
{
    const QImage before = Grab(); // an empty page
    auto s = std::make_unique<TRedShape>();
    s->SetDocBounds(0, 0, 50, 50);
    doc.ShapeAdd(std::move(s));
    const int x = int(10 + 25 * doc.ScreenDpm());
    ASSERT_EQ(QColor(before.pixel(x, x)), QColor(Qt::white));

    // Render into the buffer only: the screen keeps its old pixels, the buffer the new ones.
    doc.SetTag(DocumentTags::RenderToBufferOnly);
    const QImage bufferOnly = Grab();
    EXPECT_GT(view->Buffer().Width(), 0) << "the rendering stays in the buffer";
    EXPECT_EQ(view->Buffer().Pixel(x, x), 0xFFFF0000u);
    EXPECT_NE(QColor(bufferOnly.pixel(x, x)), QColor(Qt::red));

    // Copy only: the shape removed meanwhile still shows, from the buffer.
    doc.ShapeDelete(0);
    doc.SetTag(DocumentTags::CopyBufferOnly);
    const QImage copied = Grab();
    EXPECT_EQ(QColor(copied.pixel(x, x)), QColor(Qt::red));

    doc.SetTag(DocumentTags::NoPaint);
    view->Buffer().SetSize(0, 0);
    doc.SetTag(0);
    EXPECT_EQ(QColor(Grab().pixel(x, x)), QColor(Qt::white));
}

// A paint of the page ends the application-start cursor a page load put up.
TEST_F(Control, APaintEndsTheApplicationStartCursor)
{
    doc.SetCursor(EngineCursors::crDtpCross);
    doc.SetWindowsCursor(EngineCursors::crAppStart);
    ASSERT_EQ(view->WindowsCursor(), EngineCursors::crAppStart);
    Grab();
    EXPECT_EQ(view->WindowsCursor(), EngineCursors::crDtpCross);
    // Another cursor is left as it is.
    doc.SetWindowsCursor(EngineCursors::crRotation);
    Grab();
    EXPECT_EQ(view->WindowsCursor(), EngineCursors::crRotation);
}

TEST_F(Control, WheelScrollsByTheLineSteps)
{
    doc.SetZoomPercent(300); // the page is now much larger than the client
    ASSERT_GT(view->ScrollHeight(), view->ClientHeight());
    const int n = QApplication::wheelScrollLines();
    const int expected = n * (n + 1) / 2;
    QWheelEvent down(QPointF(100, 100), view->mapToGlobal(QPoint(100, 100)), QPoint(),
                     QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &down);
    EXPECT_EQ(view->ScrollTop(), expected);
    EXPECT_FLOAT_EQ(doc.WindowTop(), expected / doc.ScreenDpm());
    QWheelEvent up(QPointF(100, 100), view->mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    EXPECT_EQ(view->ScrollTop(), 0);
    const float zoom = doc.ZoomPercent();
    QWheelEvent zoomIn(QPointF(100, 100), view->mapToGlobal(QPoint(100, 100)), QPoint(),
                       QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &zoomIn);
    EXPECT_NEAR(doc.ZoomPercent(), zoom * 1.1f, 1e-3);
}
