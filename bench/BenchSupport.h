// What the benchmarks share: runs of our code on one worker and on every worker, peers split
// into horizontal bands over the same threads, the peak resident set of one benchmark, a
// generated photo, and the mixed polygon page (six shape kinds with outlines, a quarter turned,
// some mirrored, flipped, translucent or shadowed) with the same shapes as QPainter paths (which
// leave the shadows out: the peer does less than ours); the screen page of rectangles and
// ellipses, the small glyph shapes and the card text lines that several benches measure.
#pragma once

#include "engine/effects/dtpShadowEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/render/dtpDeviceContext.h"
#include "engine/shapes/dtpPolygonShape.h"
#include "engine/shapes/dtpShapeKinds.h"
#include "platform/gfx/PixelMemory.h"
#include "platform/gfx/Polygon32.h"
#include "platform/gfx/WorkerPool.h"
#include "platform/imageio/ImageIO.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace plakora::bench {

// A rendering for Device at Dpm pixels per millimetre, its caches made at the same resolution.
inline TDeviceContext DeviceContext(TDeviceType device, float dpm)
{
    TDeviceContext ctx;
    ctx.DeviceType = device;
    ctx.ActualDpm = ctx.CacheDpm = dpm;
    return ctx;
}

// Every worker of the pool, the figure set beside a peer split over as many threads.
inline int32_t AllWorkers()
{
    return ProcessorCount();
}

// Registers a benchmark once with one worker and once with every worker ("workers:1",
// "workers:8").
inline void WorkerArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("workers")->Arg(1)->Arg(AllWorkers());
}

// Registers a benchmark of one argument Name for each of Values, each once with one worker
// and once with every worker.
inline void WithWorkers(benchmark::internal::Benchmark* b, const char* name,
                        std::initializer_list<int64_t> values)
{
    b->ArgNames({name, "workers"});
    for (int64_t v : values)
        for (int64_t w : {int64_t(1), int64_t(AllWorkers())})
            b->Args({v, w});
}

// Registers a peer once as it is ("bands:1") and once split into a band per thread.
inline void BandArgs(benchmark::internal::Benchmark* b)
{
    b->ArgName("bands")->Arg(1)->Arg(AllWorkers());
}

// Limits the pool for the length of a benchmark.
class TWorkerLimit
{
public:
    explicit TWorkerLimit(int32_t count) { TWorkerPool::Global().SetWorkerLimit(count); }
    ~TWorkerLimit() { TWorkerPool::Global().SetWorkerLimit(0); }
    TWorkerLimit(const TWorkerLimit&) = delete;
    TWorkerLimit& operator=(const TWorkerLimit&) = delete;
};

// Holds Qt's global thread pool (which Qt's image conversions and scaling split their work
// over) to Count threads for the length of a peer, so that a one-thread peer runs on one thread.
class TQtThreadLimit
{
public:
    explicit TQtThreadLimit(int32_t count) : FOld(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(1, count));
    }
    ~TQtThreadLimit() { QThreadPool::globalInstance()->setMaxThreadCount(FOld); }
    TQtThreadLimit(const TQtThreadLimit&) = delete;
    TQtThreadLimit& operator=(const TQtThreadLimit&) = delete;

private:
    int FOld;
};

// A QImage of W x H pixels in Format (32 bits a pixel) whose pixels come from the allocator of
// our bitmaps, as ours do: a block of print size 2 MiB aligned and offered for huge pages, and
// handed on to the next image of about its size once freed. A peer that paints into it meets
// the memory ours meets; the pixels are left as they come (the peer fills them).
inline QImage PixelMemoryImage(int32_t w, int32_t h, QImage::Format format)
{
    const size_t bytes = size_t(w) * size_t(h) * 4;
    const bool large = bytes >= pixel_memory::kLargeBlock;
    void* p = large ? pixel_memory::AllocateLarge(bytes) : ::operator new(bytes);
    auto release = large ? +[](void* q) { pixel_memory::FreeLarge(q); }
                         : +[](void* q) { ::operator delete(q); };
    return QImage(static_cast<uchar*>(p), w, h, qsizetype(w) * 4, format, release, p);
}
inline QImage PixelMemoryImage(const QSize& size, QImage::Format format)
{
    return PixelMemoryImage(size.width(), size.height(), format);
}

// Calls Band(top, bottom) for Bands horizontal bands of Height rows, each on a thread of its
// own (the pool's threads, so that a split peer pays no thread start-up either).
template <class TBand> void RunSplit(int32_t bands, int32_t height, const TBand& band)
{
    TWorkerPool::Global().ForEachRow(
        0, bands,
        [&](int32_t k, int32_t) {
            band(int32_t(int64_t(height) * k / bands), int32_t(int64_t(height) * (k + 1) / bands));
        },
        bands);
}

// The rows Top .. Bottom - 1 of Image as an image of their own (no copy).
inline QImage RowsOf(QImage& image, int32_t top, int32_t bottom)
{
    return QImage(image.scanLine(top), image.width(), bottom - top, image.bytesPerLine(),
                  image.format());
}

// Draws into Image with QPainter, cut into Bands horizontal bands that are each painted on a
// thread of their own; Draw(painter) paints the whole image as if unsplit.
template <class TDraw> void PaintSplit(QImage& image, int32_t bands, const TDraw& draw)
{
    RunSplit(bands, image.height(), [&](int32_t top, int32_t bottom) {
        QImage rows = RowsOf(image, top, bottom);
        QPainter p(&rows);
        p.translate(0, -top);
        draw(p);
    });
}

// Paints Draw once on this thread into an image of one pixel. Qt builds a path's vector form
// and bounds lazily, without a lock, on its first use: a split peer that paints the same
// QPainterPath objects from several threads calls this first, so that its threads only read.
template <class TDraw> void PrimePaths(const TDraw& draw)
{
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(0);
    QPainter p(&one);
    draw(p);
}

// The peak resident set of one benchmark: made at its start, it clears the kernel's high-water
// mark; GrowthMB is the peak since then above the resident set at that time.
class TPeakRss
{
public:
    TPeakRss() { Start(); }
    // A new window from the resident size now (after an iteration's untimed set-up, so that
    // what the set-up builds is not counted); the largest growth of all windows is kept.
    void Restart()
    {
        FMax = std::max(FMax, Growth());
        Start();
    }
    double GrowthMB() const { return double(std::max(FMax, Growth())) / 1024; }
    // The peak resident set of the whole process until now, its start-up included (the
    // high-water marks the windows cleared are kept).
    double ProcessPeakMB() const { return double(std::max(FProcessPeak, Read("VmHWM:"))) / 1024; }
    // The resident set now, and its peak, above the one at the start, in bytes.
    double NowGrowthBytes() const { return double(Read("VmRSS:") - FStart) * 1024; }
    double PeakGrowthBytes() const { return double(Read("VmHWM:") - FStart) * 1024; }

private:
    void Start()
    {
        FProcessPeak = std::max(FProcessPeak, Read("VmHWM:"));
        malloc_trim(0); // what earlier work freed goes back to the system first
        std::ofstream("/proc/self/clear_refs") << "5";
        FStart = Read("VmRSS:");
    }
    long Growth() const { return Read("VmHWM:") - FStart; }
    static long Read(const char* key)
    {
        std::ifstream in("/proc/self/status");
        std::string k;
        long v = 0;
        while (in >> k) {
            if (k == key) {
                in >> v;
                return v;
            }
            in.ignore(1 << 10, '\n');
        }
        return 0;
    }
    long FStart = 0;
    long FMax = 0;
    long FProcessPeak = 0;
};

// A photo-like JPEG of W x H pixels in a private folder: smooth gradients with fine noise, so
// the file has the usual size of a camera picture (several MB) and decoding does real work.
struct TPhotoFile
{
    QTemporaryDir dir;
    QString file;
    TPhotoFile(int32_t W, int32_t H, uint32_t Seed)
    {
        TBitmap32 b(W, H);
        std::mt19937 rng(Seed);
        for (int32_t y = 0; y < H; ++y) {
            TColor32* row = b.ScanLine(y);
            for (int32_t x = 0; x < W; ++x) {
                const uint32_t n = rng() & 31;
                const uint32_t r = (x * 255 / W + n) & 255, g = (y * 255 / H + n) & 255;
                const uint32_t bl = ((x + y) * 255 / (W + H) + n) & 255;
                row[x] = 0xFF000000u | r << 16 | g << 8 | bl;
            }
        }
        TJpegWriteOptions o;
        o.Quality = 90;
        file = dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(file);
        if (f.open(QIODevice::WriteOnly)) f.write(EncodeJpeg(b, o));
    }
};

struct TMixedOptions
{
    int32_t Count = 1000;
    bool Turned = true;   // every fourth shape gets an angle
    bool Effects = false; // some shapes mirrored, flipped or translucent
    bool Outlines = true;
    uint32_t Seed = 1234;
    float AreaWidth = 210; // the page the shapes are spread over, mm
    float AreaHeight = 297;
    float MinSize = 8; // the shapes' sides, mm
    float MaxSize = 40;
};

// Polygon shapes of the six kinds spread over a page (A4 unless the options name another),
// 8 to 40 mm large unless they name other sizes.
inline std::vector<std::unique_ptr<TdtpPolygonShape>> MixedShapes(const TMixedOptions& o)
{
    std::mt19937 rng(o.Seed);
    std::uniform_real_distribution<float> pos(0, 1), size(o.MinSize, o.MaxSize);
    std::vector<std::unique_ptr<TdtpPolygonShape>> out;
    for (int i = 0; i < o.Count; ++i) {
        std::unique_ptr<TdtpPolygonShape> s;
        switch (i % 6) {
        case 0:
            s = std::make_unique<TdtpRectangleShape>();
            break;
        case 1:
            s = std::make_unique<TdtpRoundRectShape>();
            break;
        case 2:
            s = std::make_unique<TdtpEllipseShape>();
            break;
        case 3:
            s = std::make_unique<TdtpTriangleShape>();
            break;
        case 4:
            s = std::make_unique<TdtpStarShape>();
            break;
        default: {
            s = std::make_unique<TdtpPolygonShape>();
            s->SetStorePoints(true);
            for (int k = 0; k < 12; ++k)
                s->Add(40 * pos(rng), 30 * pos(rng));
        }
        }
        const float w = size(rng), h = size(rng);
        s->SetDocBounds(pos(rng) * (o.AreaWidth - w), pos(rng) * (o.AreaHeight - h), w, h);
        s->SetFillColor(TColor(rng() & 0xFFFFFF));
        s->SetFillAlpha(i % 3 == 0 ? 160 : 255);
        if (o.Outlines)
            s->SetOutlineWidth(0.2f + 0.1f * float(i % 5));
        else
            s->SetUseOutline(false);
        if (o.Turned && i % 4 == 0) s->SetDocAngle(float(10 + i % 70));
        if (o.Effects) {
            if (i % 10 == 1) s->SetMirrored(true);
            if (i % 10 == 6) s->SetFlipped(true);
            if (i % 10 == 3) s->SetMasterAlpha(180);
            if (i % 30 == 7) { // a real effect: drawn into the cache, then sampled
                auto shadow = std::make_unique<TdtpShadowEffect>();
                shadow->SetBlur(1.0f);
                s->EffectAdd(std::move(shadow));
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

// A shape as QPainter draws it: its lines in page pixels, filled with the even-odd rule, the
// outline stroked over them, the whole drawn with the shape's opacity.
struct TQtShape
{
    QPainterPath Path;
    QColor Fill;
    qreal Pen = 0;
    qreal Opacity = 1;
};

inline std::vector<TQtShape> QtShapes(std::vector<std::unique_ptr<TdtpPolygonShape>>& shapes,
                                      double pxPerMm)
{
    std::vector<TQtShape> out;
    for (auto& s : shapes) {
        TdtpMatrix m;
        m.A = m.D = float(pxPerMm);
        s->UpdateTransform(m);
        if (!s->StorePoints()) s->BuildPolygon();
        const float w = s->DocWidth(), h = s->DocHeight();
        TQtShape q;
        for (const auto& line : s->Points()) {
            if (line.empty()) continue;
            QPolygonF poly;
            for (TFloatPoint p : line) {
                if (s->Mirrored()) p.X = w - p.X;
                if (s->Flipped()) p.Y = h - p.Y;
                const TFloatPoint d = s->ShapeToParent(p);
                poly << QPointF(d.X * pxPerMm, d.Y * pxPerMm);
            }
            q.Path.addPolygon(poly);
            q.Path.closeSubpath();
        }
        q.Path.setFillRule(Qt::OddEvenFill);
        const TColor c = s->FillColor();
        q.Fill = QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, int(s->FillAlpha()));
        q.Pen = s->UseOutline() ? s->OutlineWidth() * pxPerMm : 0;
        q.Opacity = s->MasterAlpha() / 255.0;
        out.push_back(std::move(q));
    }
    return out;
}

inline void DrawQtShapes(QPainter& p, const std::vector<TQtShape>& shapes)
{
    p.setRenderHint(QPainter::Antialiasing);
    for (const TQtShape& s : shapes) {
        p.setOpacity(s.Opacity);
        p.fillPath(s.Path, s.Fill);
        if (s.Pen > 0)
            p.strokePath(s.Path, QPen(Qt::black, s.Pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
    p.setOpacity(1);
}

// ---- the screen page: A4 at 300 dpi with 300 rectangles and ellipses, every other one turned

struct TShapeRecipe
{
    float l, t, w, h, angle;
    bool ellipse;
    TColor32 color;
};

inline std::vector<TShapeRecipe> ScreenPageRecipes()
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> pos(0, 180), size(5, 30), angle(0, 360);
    std::vector<TShapeRecipe> out;
    for (int i = 0; i < 300; ++i)
        out.push_back({pos(rng), pos(rng) * 1.5f, size(rng), size(rng), i % 2 ? angle(rng) : 0.0f,
                       i % 3 == 0, 0xFF000000u | (uint32_t(rng()) & 0xFFFFFF)});
    return out;
}

// The engine's own rectangles and ellipses of the recipes, filled, without outline.
inline void FillScreenPage(TdtpDocument& d)
{
    for (const TShapeRecipe& s : ScreenPageRecipes()) {
        std::unique_ptr<TdtpPolygonShape> shape;
        if (s.ellipse)
            shape = std::make_unique<TdtpEllipseShape>();
        else
            shape = std::make_unique<TdtpRectangleShape>();
        shape->SetUseOutline(false);
        shape->SetFillColor(Color32ToColor(s.color));
        shape->SetDocBounds(s.l, s.t, s.w, s.h);
        if (s.angle != 0) shape->SetDocAngle(s.angle);
        d.ShapeAdd(std::move(shape));
    }
}

// The screen page as QPainter paths (antialiased, no pen), scaled by Dpm: the peer of ours.
// Each call builds its own paths, so that no path is shared between the threads of a split.
inline void PaintScreenPage(QPainter& p, const std::vector<TShapeRecipe>& recipes, float Dpm)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.scale(Dpm, Dpm);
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

// 2,000 glyph-sized shapes spread over a W x H pixel page: a wobbly outline of 40 points with
// a counter (hole).
inline std::vector<TArrayOfArrayOfFloatPoint> SmallGlyphShapes(int W, int H)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> px(20, float(W - 60)), py(20, float(H - 60)), j(-2, 2);
    std::vector<TArrayOfArrayOfFloatPoint> out;
    for (int g = 0; g < 2000; ++g) {
        const float cx = px(rng), cy = py(rng);
        TArrayOfFloatPoint outer, inner;
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * std::numbers::pi * i / 40;
            outer.push_back({static_cast<float>(cx + 18 * std::cos(a) + j(rng)),
                             static_cast<float>(cy + 24 * std::sin(a) + j(rng))});
            inner.push_back({static_cast<float>(cx + 8 * std::cos(-a)),
                             static_cast<float>(cy + 12 * std::sin(-a))});
        }
        out.push_back({outer, inner});
    }
    return out;
}

// Count lines of Length glyphs of business-card words.
inline QStringList CardTextLines(int Count, int Length)
{
    const QString words = QStringLiteral(
        "Anna Nowak Senior Graphic Designer Plakora Print Design ul. Swietokrzyska 12/4 "
        "00-001 Warszawa tel. +48 600 100 200 anna.nowak@plakora.example www.plakora.example ");
    QStringList lines;
    for (int i = 0; i < Count; ++i) {
        QString l;
        while (l.size() < Length)
            l += words.mid((i * 7) % 20);
        lines << l.left(Length);
    }
    return lines;
}

} // namespace plakora::bench
