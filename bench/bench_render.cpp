// Page rendering: a 210 x 297 mm page with 300 shapes at 300 dpi with cold and warm caches,
// and the view's repaint after one shape moved, beside QPainter drawing the same rectangles
// and ellipses with the same transforms into a QImage.
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpPage.h"
#include "engine/model/dtpShape.h"
#include "engine/view/dtpDocumentControl.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Polygon32.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace plakora;

namespace {

constexpr float kDpm = 300.0f / 25.4f;

// A filled rectangle or ellipse drawn through the paint matrix.
class TBenchShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TBenchShape)
public:
    bool Ellipse = false;
    TColor32 Color = 0xFF3060C0;
    void PaintShape(TBitmap32& b, const TDeviceContext&) override
    {
        TPolygon32 p;
        if (Ellipse) {
            for (int i = 0; i < 48; ++i) {
                const double a = i * 2 * M_PI / 48;
                p.Add(ShapeToFloat({float(DocWidth() / 2 * (1 + std::cos(a))),
                                    float(DocHeight() / 2 * (1 + std::sin(a)))}));
            }
        } else {
            for (const TFloatPoint& c : GetCorners())
                p.Add(ShapeToFloat(c));
        }
        p.DrawFill(b, Color);
    }
};
DTP_IMPLEMENT_SHAPE_CLASS(TBenchShape)

struct TShapeRecipe
{
    float l, t, w, h, angle;
    bool ellipse;
    TColor32 color;
};

std::vector<TShapeRecipe> Recipes()
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(0, 180), size(5, 30), angle(0, 360);
    std::vector<TShapeRecipe> out;
    for (int i = 0; i < 300; ++i)
        out.push_back({pos(rng), pos(rng) * 1.5f, size(rng), size(rng), i % 2 ? angle(rng) : 0.0f,
                       i % 3 == 0, 0xFF000000u | (uint32_t(rng()) & 0xFFFFFF)});
    return out;
}

void Fill(TdtpDocument& d)
{
    for (const TShapeRecipe& s : Recipes()) {
        auto shape = std::make_unique<TBenchShape>();
        shape->Ellipse = s.ellipse;
        shape->Color = s.color;
        shape->SetDocBounds(s.l, s.t, s.w, s.h);
        if (s.angle != 0) shape->SetDocAngle(s.angle);
        d.ShapeAdd(std::move(shape));
    }
}

TDeviceContext PrintCtx()
{
    TDeviceContext c;
    c.DeviceType = dtPrinter;
    c.ActualDpm = c.CacheDpm = kDpm;
    return c;
}

void BM_PageCold(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    TBitmap32 b;
    b.SetSize(2480, 3508);
    for (auto _ : st) {
        d.CurrentPage()->CacheDrop();
        b.Clear(0xFFFFFFFF);
        d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, PrintCtx(), true);
    }
}
BENCHMARK(BM_PageCold)->Unit(benchmark::kMillisecond);

void BM_PageWarm(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    TBitmap32 b;
    b.SetSize(2480, 3508);
    d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, PrintCtx(), true);
    for (auto _ : st) {
        b.Clear(0xFFFFFFFF);
        d.CurrentPage()->PaintShapeTo(b, {0, 0, 210, 297}, PrintCtx(), true);
    }
}
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMillisecond);

void BM_QtPeerPage(benchmark::State& st)
{
    const auto recipes = Recipes();
    QImage img(2480, 3508, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.scale(kDpm, kDpm);
        for (const TShapeRecipe& s : recipes) {
            p.save();
            p.translate(s.l, s.t);
            p.rotate(-s.angle);
            p.setBrush(QColor::fromRgba(s.color));
            QPainterPath path;
            if (s.ellipse)
                path.addEllipse(QRectF(0, 0, s.w, s.h));
            else
                path.addRect(QRectF(0, 0, s.w, s.h));
            p.drawPath(path);
            p.restore();
        }
    }
}
BENCHMARK(BM_QtPeerPage)->Unit(benchmark::kMillisecond);

// The view at 100 % zoom on a 1920 x 1080 client: one shape moves, the view repaints.
void BM_ViewRepaintAfterMove(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    TdtpDocumentControl view(&d);
    view.resize(1920, 1080);
    view.show();
    QApplication::processEvents();
    d.SetScreenDpm(96 / 25.4f);
    view.UpdateScrollBounds();
    QImage canvas(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (int k = 0; k < 2; ++k) { // warm the caches and their uniform maps
        QPainter p(&canvas);
        view.PaintPageTo(p, canvas.rect());
    }
    float x = 10;
    for (auto _ : st) {
        x = x > 100 ? 10 : x + 1;
        d.Shapes(7)->DocMove(x, 20);
        QPainter p(&canvas);
        view.PaintPageTo(p, canvas.rect());
    }
}
BENCHMARK(BM_ViewRepaintAfterMove)->Unit(benchmark::kMillisecond);

// The same move as the window handles it: the shape invalidates its old and new places and the
// viewport's paint event repaints that region only.
void BM_ViewPaintEventAfterMove(benchmark::State& st)
{
    TdtpDocument d;
    Fill(d);
    TdtpDocumentControl view(&d);
    view.resize(1920, 1080);
    view.show();
    QApplication::processEvents();
    d.SetScreenDpm(96 / 25.4f);
    view.UpdateScrollBounds();
    view.viewport()->repaint();
    view.viewport()->repaint(); // the second paint builds the caches' uniform maps
    float x = 10;
    for (auto _ : st) {
        x = x > 100 ? 10 : x + 1;
        d.Shapes(7)->DocMove(x, 20);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ViewPaintEventAfterMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    FinalizeEngine();
    return 0;
}
