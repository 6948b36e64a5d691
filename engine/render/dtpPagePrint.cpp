// Page printing in bands: the page is rendered into band bitmaps small enough for the device
// and each band is turned, mirrored or flipped and drawn onto a painter (a printer sheet or an
// image). Rendering a page to an image file uses the same band engine.
#include "engine/model/dtpPage.h"

#include "platform/core/AtomicFile.h"
#include "Bitmap32.h"
#include "Color32.h"
#include "ImageIO.h"
#include "Rounding.h"
#include "WorkerPool.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"
#include "engine/render/dtpBitmapEffects.h"

#include <QFileInfo>
#include <QPainter>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

namespace plakora {

enum class TdtpPage::TBandJob : uint8_t
{
    Printer, // Print: budget by printer technology, ptPrint progress, skips when aborted
    File,    // PrintToFile: 500 s², ptCreate progress
    FileS,   // PrintToFileS: 300 s², no progress
    Image    // PrintImage: PrintToFile at the scale that fills the image to its last pixels
};

namespace {

// The technology text that XPS drivers report: their schema namespace in upper case.
const QString kXpsTechnology = QStringLiteral("HTTP://SCHEMAS.MICROSOFT.COM/XPS/2005/06");
// Large bands for printers that spool a page description: PostScript, XPS, and PDF (every
// Qt print job on CUPS is a PDF that the filters convert).
constexpr double kSpoolBandPixels = 2160000;
// Bands never get smaller than this, so a tiny fit scale (a thumbnail of a large page, a
// target of a few pixels) cannot split the page into millions of bands.
constexpr int64_t kMinBandPixels = 16384;
constexpr int64_t kMaxBandPixels = int64_t(1) << 26;
// The render rectangle is kept to this many pixels a side; a larger resolution is lowered.
constexpr double kMaxRenderSide = 131072;

struct TBandRun
{
    TBandRun(TdtpPage& APage, TdtpDocument& ADoc, TdtpPrintCanvas& ACanvas,
             TdtpPage::TPrintStatistics& AStats)
        : Page(APage), Doc(ADoc), Canvas(ACanvas), P(ACanvas.Painter()), Stats(AStats)
    {
    }
    TdtpPage& Page;
    TdtpDocument& Doc;
    TdtpPrintCanvas& Canvas;
    QPainter* P = nullptr;
    TdtpPage::TPrintStatistics& Stats;
    bool ToPrinter = false;
    bool ReportCreate = false;
    TRect A; // the (turned) target area
    TRect T; // the page's place in A
    TRect R; // the render rectangle
    int32_t Rotation = 0;
    bool Mirrored = false;
    bool Flipped = false;
    TDeviceContext Ctx;
    double Budget = 0;
    int32_t N = 0; // progress total of PrintToFile
    TColor32 Paper = 0;
    // The band bitmap, kept from band to band: most bands have the same pixel count, so its
    // memory is reused instead of being allocated and faulted in again.
    TBitmap32 Band;

    // One leaf of the band split: canvas band C, render band B, progress A once it is done.
    struct TLeaf
    {
        TRect C, B;
        double A = 0;
        bool Skipped = false; // outside the painter's clip: not rendered
    };
    std::vector<TLeaf> Leaves;
    // The top-level shapes whose print caches no band after leaf k needs.
    std::vector<std::vector<TdtpShape*>> Release;

    void Split(TRect C, TRect B, double a, double b);
    void Run();
    void Leaf(const TLeaf& L);
    // Where canvas band C lands on the device: an empty rectangle for an unknown rotation.
    TRect Place(TRect C) const;
    bool OutsideClip(const TRect& C) const;
    // Renders band B and draws it at C.
    void RenderBand(const TRect& C, const TRect& B);
    // Plans when the caches printing builds can go: after the last band a shape reaches,
    // unless a later job on the same device needs it too.
    void PlanCacheRelease();
    bool NeededLater(const TdtpShape& s) const;
    // Done with the print caches of top-level shape S: dropped, but where a print job leaves
    // it to a shape that keeps it for the next job.
    void ReleaseCaches(TdtpShape& s) const;
    TRect RenderBox(const TdtpShape& s) const;
};

// Every pixel equals the paper colour; rows are compared from both ends towards the middle,
// since shapes near an edge are found soonest that way.
bool IsBlankBand(const TBitmap32& b, TColor32 paper)
{
    const int32_t h = b.Height(), w = b.Width();
    for (int32_t i = 0; i < h; ++i) {
        const int32_t y = (i % 2 == 0) ? i / 2 : h - 1 - i / 2;
        const TColor32* row = b.ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            if (row[x] != paper) return false;
    }
    return true;
}

void TBandRun::Split(TRect C, TRect B, double a, double b)
{
    const int64_t bw = B.Width(), bh = B.Height();
    // A band of one pixel a side cannot be halved; the minimum budget keeps that from being
    // reached, and the test keeps the split finite whatever the budget.
    if (double(bw * bh) <= Budget || (bw <= 1 && bh <= 1)) {
        Leaves.push_back({C, B, a, OutsideClip(C)});
        return;
    }
    TRect C1 = C, C2 = C, B1 = B, B2 = B;
    if ((bh < bw && bw > 1) || bh <= 1) {
        B1.Right = B2.Left = B.Left + B.Width() / 2;
        C1.Right = C2.Left = C.Left + C.Width() / 2;
    } else {
        B1.Bottom = B2.Top = B.Top + B.Height() / 2;
        C1.Bottom = C2.Top = C.Top + C.Height() / 2;
    }
    const double mid = (a + b) / 2;
    Split(C1, B1, mid, b);
    Split(C2, B2, a, mid);
}

TRect TBandRun::RenderBox(const TdtpShape& s) const
{
    // The curbed box in render pixels, with room for the sampler's reach.
    const TFloatRect r = s.ParentRect(true);
    const double d = Ctx.ActualDpm;
    auto at = [](double v) { return int32_t(std::clamp(v, -1.0e9, 1.0e9)); };
    return {at(std::floor(r.Left * d)) - 2, at(std::floor(r.Top * d)) - 2,
            at(std::ceil(r.Right * d)) + 2, at(std::ceil(r.Bottom * d)) + 2};
}

bool TBandRun::NeededLater(const TdtpShape& s) const
{
    if (Canvas.LaterRowsFrom() == INT32_MAX) return false;
    // The box in canvas pixels, then on the device.
    const TRect b = RenderBox(s);
    const double sx = double(T.Width()) / std::max(1, R.Width());
    const double sy = double(T.Height()) / std::max(1, R.Height());
    auto at = [](double v) { return int32_t(std::clamp(v, -1.0e9, 1.0e9)); };
    const TRect c{at(T.Left + std::floor(b.Left * sx)) - 1, at(T.Top + std::floor(b.Top * sy)) - 1,
                  at(T.Left + std::ceil(b.Right * sx)) + 1,
                  at(T.Top + std::ceil(b.Bottom * sy)) + 1};
    const TRect d = Place(c);
    return d.IsEmpty() || d.Bottom > Canvas.LaterRowsFrom();
}

void TBandRun::ReleaseCaches(TdtpShape& s) const
{
    if (ToPrinter && s.KeepsPrintCache())
        s.HoldPrintCache();
    else
        s.CacheDropPrinted();
}

void TBandRun::PlanCacheRelease()
{
    Release.assign(Leaves.size(), {});
    for (const auto& child : Page.ShapeList()) {
        TdtpShape* s = child.get();
        const TRect box = RenderBox(*s);
        int32_t last = -1;
        for (size_t k = 0; k < Leaves.size(); ++k)
            if (!Leaves[k].Skipped && !IntersectRects(box, Leaves[k].B).IsEmpty())
                last = int32_t(k);
        if (last >= 0 && !NeededLater(*s)) Release[size_t(last)].push_back(s);
    }
}

void TBandRun::Run()
{
    PlanCacheRelease();
    // Whatever way the job ends, no cache it built stays behind unless a later job needs it.
    struct TSweep
    {
        TBandRun& Run;
        ~TSweep()
        {
            for (const auto& child : Run.Page.ShapeList())
                if (!Run.NeededLater(*child)) Run.ReleaseCaches(*child);
            // The pictures of the cards on the page served every band of the job; the strips
            // of an image that follow take them too.
            if (Run.Canvas.LaterRowsFrom() == INT32_MAX) Run.Page.DropCardPictures();
        }
    } sweep{*this};
    for (size_t k = 0; k < Leaves.size(); ++k) {
        Leaf(Leaves[k]);
        for (TdtpShape* s : Release[k])
            ReleaseCaches(*s);
    }
}

void TBandRun::Leaf(const TLeaf& L)
{
    ++Stats.Bands;
    if (ToPrinter) {
        // Checked between bands: an abort from the progress handler stops the sending.
        if (Canvas.Printing() && !Canvas.Aborted() && !L.Skipped) RenderBand(L.C, L.B);
        if (Doc.ProgressTotal() > 0) {
            const int32_t count = Doc.ProgressCount(), total = Doc.ProgressTotal();
            Doc.DoProgress(ptPrint, count, total, float((count - 1 + L.A) / total));
        }
        return;
    }
    // A band the painter's clip leaves out (a strip of a streamed image) is not rendered.
    if (L.Skipped || L.B.IsEmpty() || !P) return;
    RenderBand(L.C, L.B);
    if (ReportCreate) {
        const int32_t count = Round(N * L.A);
        Doc.DoProgress(ptCreate, count, N, float(double(count) / N));
    }
}

TRect TBandRun::Place(TRect C) const
{
    // The band's place on the device: on a quarter turn the device's left-right is the page's
    // top-bottom.
    bool mirrorPos = Mirrored, flipPos = Flipped;
    if (Rotation == 1 || Rotation == 3) std::swap(mirrorPos, flipPos);
    if (mirrorPos) {
        const int32_t l = A.Left + A.Right - C.Right;
        C.Right = A.Left + A.Right - C.Left;
        C.Left = l;
    }
    if (flipPos) {
        const int32_t t = A.Top + A.Bottom - C.Bottom;
        C.Bottom = A.Top + A.Bottom - C.Top;
        C.Top = t;
    }
    const int32_t cw = C.Width(), ch = C.Height();
    int32_t x = 0, y = 0, w = 0, h = 0;
    switch (Rotation) {
    case 0:
        x = C.Left, y = C.Top, w = cw, h = ch;
        break;
    case 1:
        x = A.Left + C.Top - A.Top, y = A.Top + A.Right - C.Left - cw, w = ch, h = cw;
        break;
    case 2:
        x = A.Left + A.Right - C.Left - cw, y = A.Top + A.Bottom - C.Top - ch, w = cw, h = ch;
        break;
    case 3:
        x = A.Left + A.Bottom - C.Top - ch, y = A.Top + C.Left - A.Left, w = ch, h = cw;
        break;
    default:
        break;
    }
    return {x, y, x + w, y + h};
}

bool TBandRun::OutsideClip(const TRect& C) const
{
    if (!P || !P->hasClipping()) return false;
    const TRect d = Place(C);
    return !P->clipBoundingRect().intersects(QRectF(d.Left, d.Top, d.Width(), d.Height()));
}

// Band B of render rectangle R, for the page to draw on: the background wherever the page's
// paper may leave it, the rest as it comes when Paper Covers the page. The page fills its paper
// over its own box in band pixels, which lies within a pixel of R's edges (its corners are
// rounded from the band's transform): so only the band's pixels within two pixels of those
// edges, or outside them, are filled before, and every other pixel is filled once, by the
// paper.
void PrepareBand(TBitmap32& band, const TRect& B, const TRect& R, TColor32 background,
                 bool paperCovers)
{
    if (!paperCovers) {
        band.SetSize(B.Width(), B.Height(), background);
        return;
    }
    band.SetSizeForOverwrite(B.Width(), B.Height());
    TRect inner = IntersectRects({R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2}, B);
    if (inner.IsEmpty()) {
        band.Clear(background);
        return;
    }
    inner = {inner.Left - B.Left, inner.Top - B.Top, inner.Right - B.Left, inner.Bottom - B.Top};
    const int32_t w = band.Width(), h = band.Height();
    band.FillRect(0, 0, w, inner.Top, background);
    band.FillRect(0, inner.Bottom, w, h, background);
    band.FillRect(0, inner.Top, inner.Left, inner.Bottom, background);
    band.FillRect(inner.Right, inner.Top, w, inner.Bottom, background);
}

void TBandRun::RenderBand(const TRect& C, const TRect& B)
{
    if (B.IsEmpty() || !P) return;
    const TRect place = Place(C);
    TBitmap32& band = Band;
    // A page drawn by itself (not through a cache of its own) fills its paper first.
    PrepareBand(band, B, R, Ctx.Background, !Page.Parent() && !Page.GetMustCache());
    Stats.LargestBand = std::max<int64_t>(Stats.LargestBand, int64_t(B.Width()) * B.Height());
    const float d = Ctx.ActualDpm;
    const TFloatRect F{B.Left / d, B.Top / d, B.Right / d, B.Bottom / d};
    // With several workers the fills are queued and the band's row groups then take them all
    // at once, one job for the band instead of one for every polygon.
    TDeferredDrawing deferred(band, TWorkerPool::Global().WorkerCount() > 1);
    Page.PaintShapeTo(band, F, Ctx, true);
    deferred.Run();
    ++Stats.Rendered;
    if (ToPrinter && Doc.OptimizedPrinting() && IsBlankBand(band, Paper)) return;

    switch (Rotation) {
    case 1:
        Rotate90Left(band);
        break;
    case 2:
        Rotate180(band);
        break;
    case 3:
        Rotate90Right(band);
        break;
    default:
        break;
    }
    if (Mirrored) band.Mirror();
    if (Flipped) band.Flip();
    if (place.IsEmpty()) return;
    const int32_t x = place.Left, y = place.Top, w = place.Width(), h = place.Height();
    // The band's colours without its alpha, as a device takes them.
    const QImage view(reinterpret_cast<const uchar*>(band.Bits()), band.Width(), band.Height(),
                      qsizetype(band.Width()) * 4, QImage::Format_RGB32);
    P->save();
    P->setRenderHint(QPainter::SmoothPixmapTransform, true);
    P->setCompositionMode(QPainter::CompositionMode_Source);
    if (w == band.Width() && h == band.Height())
        P->drawImage(QPoint(x, y), view);
    else
        P->drawImage(QRect(x, y, w, h), view);
    P->restore();
    ++Stats.Sent;
}

// The geometry of one band job: the turned target area A, the fit scale, the budget (file jobs
// FileFactor · s², printers by technology and memory policy), the page's place T in A and the
// render rectangle R; false when there is nothing to render. A CanvasDpm above 0 is the scale
// itself, with the page at A's top left corner. Image: a page image, whose caches are read at
// their pixels' centres.
bool SetUpRun(TBandRun& run, double fileFactor, const TRect& ARect, float Resolution,
              int32_t Rotation, bool PrintMirrored, bool PrintFlipped, double CanvasDpm = 0,
              bool Image = false)
{
    TdtpPage& page = run.Page;
    TdtpDocument& doc = run.Doc;
    TRect A = ARect;
    if (Rotation == 1 || Rotation == 3) {
        A.Right = A.Left + ARect.Height();
        A.Bottom = A.Top + ARect.Width();
    }
    const double W = page.DocWidth(), H = page.DocHeight();
    // An empty target or a page without area has nothing to render.
    if (A.IsEmpty() || !(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return false;
    const bool exact = CanvasDpm > 0 && std::isfinite(CanvasDpm);
    const double s = exact ? CanvasDpm : std::min(A.Width() / W, A.Height() / H);
    double res = Resolution;
    if (res == 0 || !std::isfinite(res) || res < 0) res = s;
    res = std::min(res, kMaxRenderSide / std::max(W, H));

    double budget = 0;
    const int64_t fixed = doc.PrintBandBudget();
    if (fixed > 0) {
        budget = double(fixed);
    } else if (run.ToPrinter) {
        const QString tech = TdtpPage::IsPostScriptPrinter(run.Canvas);
        if (tech == QLatin1String("POSTSCRIPT") || tech == kXpsTechnology ||
            tech == QLatin1String("PDF"))
            budget = kSpoolBandPixels;
        else
            budget = (doc.Performance() == dpMemoryOverSpeed ? 120.0 : 80.0) * s * s;
    } else {
        budget = fileFactor * s * s;
    }
    budget = std::clamp(budget, double(kMinBandPixels), double(kMaxBandPixels));

    const int32_t w = Round(s * W), h = Round(s * H);
    TRect T;
    T.Left = exact ? A.Left : A.Left + (A.Width() - w) / 2;
    T.Top = exact ? A.Top : A.Top + (A.Height() - h) / 2;
    T.Right = T.Left + w;
    T.Bottom = T.Top + h;
    run.A = A;
    run.T = T;
    run.R = {0, 0, std::max(1, Round(res * W)), std::max(1, Round(res * H))};
    run.Rotation = Rotation;
    run.Mirrored = PrintMirrored;
    run.Flipped = PrintFlipped;
    run.Ctx.DeviceType = dtPrinter;
    run.Ctx.Background = Color32(TColor(page.PageColor()), 0);
    run.Ctx.ActualDpm = run.Ctx.CacheDpm = float(res);
    run.Ctx.Quality = TdtpStretchFilter(doc.Quality());
    run.Ctx.DropCacheAfterRender = false;
    run.Ctx.ForceResolution = false;
    run.Ctx.SampleAtCentres = Image;
    run.Budget = budget;
    run.N = SaturateToInt32(RoundToEvenF(double(A.Width()) * A.Height()));
    run.Paper = Color32(TColor(page.PageColor()), 255);
    return true;
}

struct TPrintingBracket
{
    TdtpDocument& Doc;
    explicit TPrintingBracket(TdtpDocument& d) : Doc(d) { Doc.BeginPrinting(); }
    ~TPrintingBracket() { Doc.EndPrinting(); }
    TPrintingBracket(const TPrintingBracket&) = delete;
    TPrintingBracket& operator=(const TPrintingBracket&) = delete;
};

} // namespace

bool TdtpPrintCanvas::Printing() const
{
    return FPainter && FPainter->isActive();
}

void TdtpPage::PrintBandJob(TBandJob Job, TdtpPrintCanvas& Canvas, const TRect& ARect,
                            float Resolution, int32_t Rotation, bool PrintMirrored,
                            bool PrintFlipped, double CanvasDpm)
{
    LoadPageAsNeeded();
    TdtpDocument* doc = Document();
    if (!doc) return;
    FPrintStatistics = {};
    TPrintingBracket bracket(*doc);
    if (DocAngle() != 0) SetDocAngle(0);

    TBandRun run(*this, *doc, Canvas, FPrintStatistics);
    run.ToPrinter = Job == TBandJob::Printer;
    run.ReportCreate = Job == TBandJob::File || Job == TBandJob::Image;
    const double fileFactor = Job == TBandJob::FileS ? 300.0 : 500.0;
    if (!SetUpRun(run, fileFactor, ARect, Resolution, Rotation, PrintMirrored, PrintFlipped,
                  CanvasDpm, Job == TBandJob::Image))
        return;
    FPrintStatistics.Budget = int64_t(run.Budget);
    run.Split(run.T, run.R, 1, 0);
    run.Run();
}

void TdtpPage::PrintToFile(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                           int32_t Rotation, bool PrintMirrored, bool PrintFlipped)
{
    PrintBandJob(TBandJob::File, Canvas, ARect, Resolution, Rotation, PrintMirrored, PrintFlipped);
}

double TdtpPage::ImageDpm(const QSize& Size) const
{
    const double W = DocWidth(), H = DocHeight();
    if (!(W > 0) || !(H > 0)) return 0;
    return std::max(Size.width() / W, Size.height() / H);
}

void TdtpPage::PrintImage(TdtpPrintCanvas& Canvas, const QSize& Size)
{
    PrintBandJob(TBandJob::Image, Canvas, {0, 0, Size.width(), Size.height()}, 0, 0, false, false,
                 ImageDpm(Size));
}

void TdtpPage::PrintToFileS(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                            int32_t Rotation, bool PrintMirrored, bool PrintFlipped)
{
    PrintBandJob(TBandJob::FileS, Canvas, ARect, Resolution, Rotation, PrintMirrored, PrintFlipped);
}

void TdtpPage::Print(TdtpPrintCanvas& Canvas, const TRect& ARect, float Resolution,
                     int32_t Rotation, bool PrintMirrored, bool PrintFlipped)
{
    PrintBandJob(TBandJob::Printer, Canvas, ARect, Resolution, Rotation, PrintMirrored,
                 PrintFlipped);
}

void TdtpPage::PrintActualSize(TdtpPrintCanvas& Canvas, const TPoint& Origin, double CanvasDpm,
                               float Resolution)
{
    if (!(CanvasDpm > 0) || !std::isfinite(CanvasDpm)) return;
    // The target area is the page at that scale (kept within the pixel range of a rectangle).
    const double w = std::min(double(DocWidth()) * CanvasDpm, 1.0e9);
    const double h = std::min(double(DocHeight()) * CanvasDpm, 1.0e9);
    if (!(w >= 1) || !(h >= 1)) return;
    const TRect area{Origin.X, Origin.Y, Origin.X + Round(w), Origin.Y + Round(h)};
    PrintBandJob(TBandJob::Printer, Canvas, area, Resolution, 0, false, false, CanvasDpm);
}

void TdtpPage::PrintFast(TdtpPrintCanvas& Canvas, const TRect& ARect, int32_t Rotation,
                         bool PrintMirrored, bool PrintFlipped)
{
    Print(Canvas, ARect, 5.905512f, Rotation, PrintMirrored, PrintFlipped);
}

QString TdtpPage::IsPostScriptPrinter(const TdtpPrintCanvas& Canvas)
{
    return Canvas.Technology().toUpper();
}

QImage TdtpPage::GetThumbNail24Bit(int32_t AWidth, int32_t /*AHeight*/)
{
    try {
        if (AWidth <= 0 || AWidth > 16384 || !(DocWidth() > 0) || !(DocHeight() > 0))
            return QImage();
        const int32_t h = Round(double(DocHeight()) / DocWidth() * AWidth);
        if (h <= 0 || h > 16384) return QImage();
        QImage img(AWidth, h, QImage::Format_RGB888);
        if (img.isNull()) return QImage();
        img.fill(Qt::white);
        QPainter p(&img);
        TdtpPrintCanvas canvas(&p);
        Print(canvas, {0, 0, AWidth, h}, 0, 0, false, false);
        p.end();
        return img;
    } catch (...) {
        return QImage();
    }
}

namespace {

// The pixel size of the page at Dpi, checked against the bitmap pixel cap.
QSize ImageSizeAt(const TdtpPage& page, float Dpi)
{
    if (!(Dpi > 0) || !std::isfinite(Dpi))
        throw EDtpError(NamedText(QStringLiteral("strExportBadResolution"),
                                  QStringLiteral("Invalid resolution"), {}));
    const double dpm = Dpi / 25.4;
    const double w = RoundToEvenF(dpm * page.DocWidth()), h = RoundToEvenF(dpm * page.DocHeight());
    if (!(w >= 1) || !(h >= 1))
        throw EDtpError(NamedText(QStringLiteral("strExportNoArea"),
                                  QStringLiteral("The page has no area"), {}));
    if (w * h > double(TBitmap32::MaxPixels))
        throw EDtpError(NamedText(QStringLiteral("strExportTooLarge"),
                                  QStringLiteral("The image would be too large"), {}));
    return QSize(int(w), int(h));
}

// The document's render resolution at Dpi for the scope's life. Changing it drops the page's
// caches, so an export that renders strips sets it once for all of them.
struct TRenderDpiScope
{
    TdtpDocument& Doc;
    float Old;
    TRenderDpiScope(TdtpDocument& doc, float dpi) : Doc(doc), Old(doc.RenderDpm())
    {
        Doc.SetRenderDPI(dpi);
    }
    ~TRenderDpiScope() { Doc.SetRenderDpm(Old); }
    TRenderDpiScope(const TRenderDpiScope&) = delete;
    TRenderDpiScope& operator=(const TRenderDpiScope&) = delete;
};

// Renders rows Top .. Top + Strip.height() - 1 of the page image of Size into Strip (white
// first, unless it is White already) with the document's render resolution at Dpi meanwhile:
// the whole page's band run, with the bands outside the strip left out. Later strips follow
// when More is set, so caches that reach them are kept.
void RenderPageStrip(TdtpPage& page, QImage& strip, float Dpi, int32_t top, const QSize& size,
                     bool more = false, bool white = false)
{
    TdtpDocument* doc = page.Document();
    if (!doc) throw EDtpError(PageWithoutDocumentText());
    if (!white) strip.fill(Qt::white);
    TRenderDpiScope keep(*doc, Dpi);
    QPainter p(&strip);
    p.translate(0, -top);
    p.setClipRect(QRect(0, top, strip.width(), strip.height()));
    TdtpPrintCanvas canvas(&p);
    if (more) canvas.SetLaterRowsFrom(top + strip.height());
    page.PrintImage(canvas, size);
}

// Drops, however the export ends, the caches its strips kept for one another.
struct TPrintCacheSweep
{
    TdtpPage& Page;
    ~TPrintCacheSweep() { Page.CacheDropPrinted(); }
};

// Renders the page over the whole of Image (white first) with the document's render
// resolution at Dpi meanwhile, as the image exports do.
void RenderPageInto(TdtpPage& page, QImage& image, float Dpi)
{
    RenderPageStrip(page, image, Dpi, 0, image.size());
}

// Pixels of the strips an image export renders at a time, unless the band budget is set.
constexpr int64_t kExportStripPixels = int64_t(4) << 20;
// PNG exports of at least this many pixels deflate their rows over the worker pool.
constexpr int64_t kSharedPngPixels = int64_t(1) << 20;

// The first rows of the strips an export of the page image of Size renders, and its height
// last: strips of about Pixels pixels that end where the band split of the whole image cuts
// no band, so that every band is rendered once.
std::vector<int32_t> StripTops(TdtpPage& page, const QSize& size, int64_t pixels)
{
    const int32_t w = size.width(), h = size.height();
    TdtpPage::TPrintStatistics stats;
    TdtpPrintCanvas none;
    TBandRun run(page, *page.Document(), none, stats);
    std::vector<int32_t> cuts{0, h};
    if (SetUpRun(run, 500.0, {0, 0, w, h}, 0, 0, false, false, page.ImageDpm(size), true)) {
        run.Split(run.T, run.R, 1, 0);
        for (const auto& leaf : run.Leaves)
            cuts.push_back(std::clamp(leaf.C.Top, 0, h));
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        // A row inside a band is no cut.
        std::vector<bool> inside(cuts.size(), false);
        for (const auto& leaf : run.Leaves) {
            auto k = std::upper_bound(cuts.begin(), cuts.end(), leaf.C.Top);
            for (; k != cuts.end() && *k < leaf.C.Bottom; ++k)
                inside[size_t(k - cuts.begin())] = true;
        }
        size_t kept = 0;
        for (size_t k = 0; k < cuts.size(); ++k)
            if (!inside[k]) cuts[kept++] = cuts[k];
        cuts.resize(kept);
    }
    // As many band rows a strip as the pixels allow, at least one.
    const int32_t rows = int32_t(std::clamp<int64_t>(pixels / std::max(w, 1), 1, h));
    std::vector<int32_t> tops{0};
    size_t k = 0;
    while (tops.back() < h) {
        const int32_t top = tops.back();
        size_t next = k + 1;
        while (next + 1 < cuts.size() && cuts[next + 1] - top <= rows)
            ++next;
        tops.push_back(cuts[next]);
        k = next;
    }
    return tops;
}

} // namespace

QImage TdtpPage::RenderToImage(float Dpi)
{
    LoadPageAsNeeded();
    if (!Document()) throw EDtpError(PageWithoutDocumentText());
    QImage img(ImageSizeAt(*this, Dpi), QImage::Format_RGB32);
    if (img.isNull())
        throw EDtpError(NamedText(QStringLiteral("strExportOutOfMemory"),
                                  QStringLiteral("Out of memory for the image"), {}));
    RenderPageInto(*this, img, Dpi);
    return img;
}

QSize TdtpPage::ImageSizeAtDpi(float Dpi) const
{
    return ImageSizeAt(*this, Dpi);
}

void TdtpPage::RenderToStrips(float Dpi,
                              const std::function<void(const TBitmap32& Strip, int32_t Top)>& Sink)
{
    LoadPageAsNeeded();
    if (!Document()) throw EDtpError(PageWithoutDocumentText());
    const QSize size = ImageSizeAt(*this, Dpi);
    const int32_t w = size.width(), h = size.height();
    const int64_t budget = Document()->PrintBandBudget();
    const std::vector<int32_t> tops =
        StripTops(*this, size, budget > 0 ? budget : kExportStripPixels);
    TBitmap32 strip;
    TRenderDpiScope dpi(*Document(), Dpi);
    TPrintCacheSweep sweep{*this};
    for (size_t k = 0; k + 1 < tops.size(); ++k) {
        const int32_t top = tops[k], n = tops[k + 1] - top;
        if (strip.Height() != n) strip.SetSizeForOverwrite(w, n);
        // White first, over the worker pool (a large strip's fill is shared out).
        strip.Clear(0xFFFFFFFFu);
        // The painter writes opaque RGB32 words straight into the strip's pixels.
        QImage view(reinterpret_cast<uchar*>(strip.Bits()), w, n, qsizetype(w) * 4,
                    QImage::Format_RGB32);
        RenderPageStrip(*this, view, Dpi, top, size, top + n < h, true);
        Sink(strip, top);
    }
}

void TdtpPage::RenderToImageFile(const QString& FileName, float Dpi, int32_t JpegQuality)
{
    TPageImageOptions options;
    options.JpegQuality = JpegQuality;
    RenderToImageFile(FileName, Dpi, options);
}

void TdtpPage::RenderToImageFile(const QString& FileName, float Dpi,
                                 const TPageImageOptions& Options)
{
    const TImageFileType type = ImageFileTypeOfExtension(QFileInfo(FileName).suffix());
    if (!CanWriteImageType(type))
        throw EDtpError(NamedText(QStringLiteral("strExportUnsupportedType"),
                                  QStringLiteral("Unsupported image file type"), {}));
    LoadPageAsNeeded();
    if (!Document()) throw EDtpError(PageWithoutDocumentText());
    // Strip by strip into the file: memory stays at one strip however large the image.
    const QSize size = ImageSizeAt(*this, Dpi);
    const int32_t w = size.width(), h = size.height();
    TAtomicFile f(FileName);
    // The file's own text says why (a folder, a link not followed, the system's reason).
    if (!f.open(QIODevice::WriteOnly)) throw EDtpError(f.errorString());
    try {
        std::unique_ptr<TImageRowWriter> writer;
        bool sharedEncoder = false;
        switch (type) {
        case TImageFileType::Png: {
            TPngWriteOptions options;
            options.CompressionLevel = std::clamp(Options.PngCompression, 0, 9);
            options.Dpi = Dpi;
            // The strips are painted opaque (RGB32), so the file needs no alpha channel.
            options.Alpha = false;
            // With workers the encoder of a large image shares out its own work, strip by
            // strip; a small one is a few chunks only, and libpng's file as it was.
            options.SharedWork = TWorkerPool::Global().WorkerCount() > 1 &&
                                 int64_t(w) * h >= kSharedPngPixels;
            sharedEncoder = options.SharedWork;
            writer = std::make_unique<TPngRowWriter>(f, w, h, options);
            break;
        }
        case TImageFileType::Jpeg: {
            TJpegWriteOptions options;
            options.Quality = std::clamp(Options.JpegQuality, 1, 100);
            options.Dpi = Dpi;
            writer = std::make_unique<TJpegRowWriter>(f, w, h, options);
            break;
        }
        case TImageFileType::Tiff: {
            TTiffWriteOptions options;
            options.Dpi = Dpi;
            options.Compress = Options.TiffCompressed;
            writer = std::make_unique<TTiffRowWriter>(f, w, h, options);
            break;
        }
        default:
            writer = std::make_unique<TBmpRowWriter>(f, w, h, 24, Dpi);
            break; // BMP
        }
        if (TWorkerPool::Global().WorkerCount() > 1 && !sharedEncoder) {
            // With workers to spare the file is written on a thread of its own while the
            // next strip renders: a copy of each strip is encoded while the page goes on.
            std::vector<TColor32> pending;
            int32_t pendingRows = 0;
            std::future<void> encoding; // waited for before the writer goes
            auto encode = [&] {
                for (int32_t y = 0; y < pendingRows; ++y)
                    writer->WriteRow(pending.data() + size_t(y) * size_t(w));
            };
            RenderToStrips(Dpi, [&](const TBitmap32& Strip, int32_t) {
                if (encoding.valid()) encoding.get(); // a failure of the writer ends here
                pendingRows = Strip.Height();
                pending.assign(Strip.Bits(), Strip.Bits() + size_t(w) * size_t(pendingRows));
                encoding = std::async(std::launch::async, encode);
            });
            if (encoding.valid()) encoding.get();
        } else {
            RenderToStrips(Dpi, [&](const TBitmap32& Strip, int32_t) {
                for (int32_t y = 0; y < Strip.Height(); ++y)
                    writer->WriteRow(Strip.ScanLine(y));
            });
        }
        writer->Finish();
    } catch (const EImageIOError& e) {
        // A write that failed is the reason, not the encoder's report of it.
        const bool writeFailed = f.Failure() == wfWrite;
        f.CancelWriting();
        if (writeFailed) throw EDtpError(f.errorString());
        throw EDtpError(NamedText(QStringLiteral("strExportCannotWrite"),
                                  QStringLiteral("Cannot write the file %s: %s"),
                                  {FileName, QString::fromUtf8(e.what())}));
    }
    if (!f.Commit()) throw EDtpError(f.errorString());
}

} // namespace plakora
