// Page painting: paper or transparency pattern, grid and dots on screen, the darkened board
// and stippled grid over the shapes, the host's paint events, and the page's thumbnail.
#include "engine/model/dtpPage.h"

#include "Bitmap32.h"
#include "Color32.h"
#include "Rounding.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpPageGuides.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace plakora {

namespace {

// Grids finer than this many pixels are not drawn: they would only fill the page.
constexpr float kMinGridPixels = 2.0f;

void HLine(TBitmap32& b, int32_t x1, int32_t x2, int32_t y, TColor32 c)
{
    if (y < 0 || y >= b.Height()) return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, b.Width() - 1);
    TColor32* p = b.ScanLine(y);
    for (int32_t x = x1; x <= x2; ++x)
        p[x] = c;
}

void VLine(TBitmap32& b, int32_t x, int32_t y1, int32_t y2, TColor32 c)
{
    if (x < 0 || x >= b.Width()) return;
    y1 = std::max(y1, 0);
    y2 = std::min(y2, b.Height() - 1);
    for (int32_t y = y1; y <= y2; ++y)
        b.SetPixel(x, y, c);
}

// Alternates two translucent colours pixel by pixel, blended over the bitmap.
void StippleLine(TBitmap32& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    static const TColor32 pattern[2] = {0x99FFFFFF, 0x99000000};
    const bool vertical = x1 == x2;
    const int32_t from = vertical ? y1 : x1, to = vertical ? y2 : x2;
    for (int32_t i = from, k = 0; i <= to; ++i, ++k) {
        const int32_t x = vertical ? x1 : i, y = vertical ? i : y1;
        if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) continue;
        TColor32* p = b.PixelPtr(x, y);
        *p = BlendReg(pattern[k & 1], *p);
    }
}

// A page whose content could not be read: red hatching over the paper and, where fonts can be
// had (a GUI application), the words saying so, so that it never passes for an empty page.
void PaintUnreadable(TBitmap32& b, const TRect& page)
{
    const TRect area = IntersectRects(page, b.BoundsRect());
    if (area.IsEmpty()) return;
    const TColor32 hatch = 0xFFE8A0A0u, frame = 0xFFC03030u;
    for (int32_t y = area.Top; y < area.Bottom; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int32_t x = area.Left; x < area.Right; ++x)
            if (((x - page.Left) + (y - page.Top)) % 16 < 2) row[x] = hatch;
    }
    HLine(b, page.Left, page.Right - 1, page.Top, frame);
    HLine(b, page.Left, page.Right - 1, page.Bottom - 1, frame);
    VLine(b, page.Left, page.Top, page.Bottom - 1, frame);
    VLine(b, page.Right - 1, page.Top, page.Bottom - 1, frame);
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QImage view = b.ImageView();
    QPainter p(&view);
    QFont font;
    font.setPixelSize(std::clamp(page.Width() / 18, 8, 48));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0xC0, 0x30, 0x30));
    p.drawText(QRect(page.Left, page.Top, page.Width(), page.Height()),
               Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("This page could not be read"));
}

// The page's margins as a dashed frame of translucent blue and white, so that it shows on
// light and dark shapes alike.
void PaintMarginFrame(TBitmap32& b, const TRect& r)
{
    static const TColor32 dash[2] = {0xCC2060E0, 0xCCFFFFFF};
    const auto dot = [&](int32_t x, int32_t y, int32_t k) {
        if (x < 0 || y < 0 || x >= b.Width() || y >= b.Height()) return;
        TColor32* p = b.PixelPtr(x, y);
        *p = BlendReg(dash[(k / 4) & 1], *p);
    };
    // Only the part inside the bitmap is walked; the dashes keep their phase from the corner.
    const int32_t x1 = std::max(r.Left, 0), x2 = std::min(r.Right, b.Width() - 1);
    const int32_t y1 = std::max(r.Top + 1, 0), y2 = std::min(r.Bottom - 1, b.Height() - 1);
    for (int32_t x = x1; x <= x2; ++x) {
        dot(x, r.Top, x - r.Left);
        dot(x, r.Bottom, x - r.Left);
    }
    for (int32_t y = y1; y <= y2; ++y) {
        dot(r.Left, y, y - r.Top);
        dot(r.Right, y, y - r.Top);
    }
}

bool GridDrawable(const TdtpPage& page, float g)
{
    return g > 0 && std::isfinite(g) &&
           std::fabs(page.Transform().VerticalScale(g)) >= kMinGridPixels;
}

} // namespace

void TdtpPage::PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    TdtpShape::PaintShape(Bitmap, Ctx);
    FPaintDevice = Ctx.DeviceType;
    // A page on a sheet (a card copy) fills its box as the sheet places it, the pixels its
    // shapes are clipped to.
    const TRect P = SheetBox();
    const TdtpHelperMethodType helper = HelperMethod();
    if (Ctx.DeviceType == dtScreen && helper == hmPattern) {
        const TRect area = IntersectRects(P, Bitmap.BoundsRect());
        for (int32_t y = area.Top; y < area.Bottom; ++y) {
            TColor32* row = Bitmap.ScanLine(y);
            const int32_t cellRow = ((y - P.Top) / 8) & 1;
            for (int32_t x = area.Left; x < area.Right; ++x)
                row[x] = (((x - P.Left) / 8) & 1) == cellRow ? 0xFFB0B0B0 : 0xFFFFFFFF;
        }
    } else if (Ctx.DeviceType != dtTransparent) {
        Bitmap.FillRectS(P, Color32(TColor(PageColor()), 255));
    }
    if (FLoadFailed) PaintUnreadable(Bitmap, P);
    TdtpDocument* doc = Document();
    if (doc && doc->OnPaintBackground) doc->OnPaintBackground(doc, Bitmap, Ctx, P);
    if (Ctx.DeviceType != dtScreen || !doc) return;
    const float g = GridSize();
    const TColor32 gridColor = Color32(TColor(GridColor()), 255);
    if (helper == hmGrid && GridDrawable(*this, g)) {
        const int32_t n = Trunc(DocWidth() / g);
        for (int32_t k = 1; k <= n - 1; ++k) {
            const TPoint top = ShapeToPoint({k * g, 0});
            VLine(Bitmap, top.X, top.Y + 1, ShapeToPoint({k * g, DocHeight()}).Y - 2, gridColor);
        }
        const int32_t m = Trunc(DocHeight() / g);
        for (int32_t k = 1; k <= m - 1; ++k) {
            const TPoint left = ShapeToPoint({0, k * g});
            HLine(Bitmap, left.X + 1, ShapeToPoint({DocWidth(), k * g}).X - 2, left.Y, gridColor);
        }
    } else if (helper == hmDots && GridDrawable(*this, g)) {
        const int32_t n = Trunc(DocWidth() / g), m = Trunc(DocHeight() / g);
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t x = ShapeToPoint({i * g, 0}).X;
            for (int32_t j = 1; j <= m; ++j) {
                const int32_t y = ShapeToPoint({0, j * g}).Y;
                if (x >= 0 && y >= 0 && x < Bitmap.Width() && y < Bitmap.Height())
                    Bitmap.SetPixel(x, y, gridColor);
            }
        }
    }
    // Guides behind the shapes. Painting leaves a guide drag alone: the dragged guide is drawn
    // at its present place like the others.
    if (doc->GuidesVisible() && !doc->GuidesToFront()) FPageGuides->PaintAllGuides(Bitmap);
}

void TdtpPage::PaintAfterChildren(TBitmap32& Bitmap, const TDeviceContext& Ctx)
{
    TdtpDocument* doc = Document();
    if (!doc) return;
    // The margins are a screen aid over the shapes; prints and exports never show them.
    if (FPaintDevice == dtScreen && ShowMargins()) {
        const TFloatRect m = MarginRect();
        const bool any =
            MarginLeft() > 0 || MarginTop() > 0 || MarginRight() > 0 || MarginBottom() > 0;
        if (any && m.Right > m.Left && m.Bottom > m.Top && std::isfinite(m.Left) &&
            std::isfinite(m.Top) && std::isfinite(m.Right) && std::isfinite(m.Bottom)) {
            const TPoint lt = ShapeToPoint({m.Left, m.Top});
            const TPoint rb = ShapeToPoint({m.Right, m.Bottom});
            PaintMarginFrame(Bitmap, {lt.X, lt.Y, rb.X, rb.Y});
        }
    }
    if (!doc->OnPaintForeground) return;
    const TPoint a = ShapeToPoint({0, 0});
    const TPoint b = ShapeToPoint({DocWidth() - 0.1f, DocHeight() - 0.1f});
    const TRect P{a.X, a.Y, b.X, b.Y};
    if (FPaintDevice == dtScreen) {
        const TColor32 board = doc->Color() == 0 ? 0xFF606060 : 0xF5606060;
        const int32_t W = Bitmap.Width(), H = Bitmap.Height();
        Bitmap.FillRectTS(0, 0, W, P.Top, board);
        Bitmap.FillRectTS(0, P.Bottom, W, H, board);
        Bitmap.FillRectTS(0, P.Top, P.Left, P.Bottom, board);
        Bitmap.FillRectTS(P.Right, P.Top, W, P.Bottom, board);
        const float g = GridSize();
        if (HelperMethod() == hmGrid && GridDrawable(*this, g)) {
            const int32_t n = Trunc(DocWidth() / g);
            for (int32_t k = 1; k <= n; ++k) {
                const TPoint top = ShapeToPoint({k * g, 0});
                StippleLine(Bitmap, top.X, top.Y + 1, top.X,
                            ShapeToPoint({k * g, DocHeight()}).Y - 2);
            }
            const int32_t m = Trunc(DocHeight() / g);
            for (int32_t k = 1; k <= m; ++k) {
                const TPoint left = ShapeToPoint({0, k * g});
                StippleLine(Bitmap, left.X + 1, left.Y, ShapeToPoint({DocWidth(), k * g}).X - 2,
                            left.Y);
            }
        }
    }
    doc->OnPaintForeground(doc, Bitmap, Ctx, P);
}

void TdtpPage::PaintPage(TBitmap32& Bitmap, const TFloatRect& R, const TDeviceContext& Ctx)
{
    // A card that shares its shapes paints them as its own: they are its children meanwhile,
    // so that they place and clip themselves in this card.
    struct TLend
    {
        TdtpPage& Page;
        bool Borrowed;
        ~TLend()
        {
            if (Borrowed) Page.ReturnSharedShapes();
        }
    } lend{*this, BorrowSharedShapes()};
    // A card on a sheet painted into its own cache (turned, mirrored, flipped or translucent)
    // has its box in the cache, where R places it, not where the sheet places it on the
    // sheet's target: its paper and the clip of its shapes are there.
    struct TOwnBox
    {
        std::optional<TRect>& Box;
        bool Set;
        ~TOwnBox()
        {
            if (Set) Box.reset();
        }
    } own{FCardBox, !FCardBox && Parent() && &Bitmap == std::as_const(*this).CacheDIB()};
    if (own.Set) {
        const double sx = Bitmap.Width() / (double(R.Right) - R.Left);
        const double sy = Bitmap.Height() / (double(R.Bottom) - R.Top);
        FCardBox = TRect{Round(-double(R.Left) * sx), Round(-double(R.Top) * sy),
                         Round((double(DocWidth()) - R.Left) * sx),
                         Round((double(DocHeight()) - R.Top) * sy)};
    }
    TdtpShape::PaintToBitmap(Bitmap, R, Ctx);
    // Guides in front of the shapes, in every rendering (prints and exports too).
    const TdtpDocument* doc = Document();
    const bool painted = std::isfinite(R.Left) && std::isfinite(R.Top) && std::isfinite(R.Right) &&
                         std::isfinite(R.Bottom) && R.Right > R.Left && R.Bottom > R.Top;
    if (painted && doc && doc->GuidesVisible() && doc->GuidesToFront())
        FPageGuides->PaintAllGuides(Bitmap);
}

// --- thumbnail -----------------------------------------------------------------------------

const QImage& TdtpPage::Thumbnail()
{
    if (!FIsThumbnailModified && !FThumbnail.isNull()) return FThumbnail;
    FThumbnail = QImage();
    TdtpDocument* doc = Document();
    if (!doc) {
        FIsThumbnailModified = false;
        return FThumbnail;
    }
    LoadPageAsNeeded();
    const int32_t W = std::clamp(doc->ThumbnailWidth(), 1, 4096);
    const int32_t H = std::clamp(doc->ThumbnailHeight(), 1, 4096);
    QImage img(W, H, QImage::Format_RGB888);
    const TColor32 back = Color32(TColor(doc->Color()), 255);
    img.fill(QColor::fromRgb(back));
    PrintScreen(img, {1, 1, W - 1, H - 1}, true, 5.905512f);
    if (DocWidth() > 0 && DocHeight() > 0) {
        const double s = std::min(double(W) / DocWidth(), double(H) / DocHeight());
        const int32_t w = Round(s * DocWidth()), h = Round(s * DocHeight());
        const int32_t left = (W - w) / 2, top = (H - h) / 2;
        QPainter p(&img);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(left, top, w - 1, h - 1);
    }
    FThumbnail = img;
    FIsThumbnailModified = false;
    return FThumbnail;
}

void TdtpPage::SetThumbnail(const QImage& Value)
{
    FThumbnail = Value.isNull() ? QImage() : Value.convertToFormat(QImage::Format_RGB888);
    FIsThumbnailModified = false;
}

void TdtpPage::UpdateThumbnail()
{
    (void)Thumbnail();
    if (TdtpDocument* doc = Document()) doc->DoPageChanged(this);
}

void TdtpPage::PrintScreen(QImage& Canvas, const TRect& Rect, bool PreserveAspect, float AMaxRes)
{
    LoadPageAsNeeded();
    TdtpDocument* doc = Document();
    if (!doc || !(DocWidth() > 0) || !(DocHeight() > 0) || Rect.IsEmpty()) return;
    doc->BeginPrinting();
    struct TEnd
    {
        TdtpDocument* d;
        ~TEnd() { d->EndPrinting(); }
    } end{doc};
    TDeviceContext ctx;
    ctx.DeviceType = dtPrinter;
    ctx.Background = Color32(TColor(PageColor()), 0);
    ctx.ActualDpm = doc->ScreenDpm();
    ctx.CacheDpm = std::min(AMaxRes, doc->RenderDpm());
    ctx.Quality = TdtpStretchFilter(doc->Quality());
    // The destination size decides the render size: a thumbnail is rendered at twice its own
    // scale, never at the full render resolution.
    const double dpm = doc->RenderDpm();
    const double W = dpm * DocWidth(), H = dpm * DocHeight();
    int32_t dw = Round(W), dh = Round(H), dx = Rect.Left, dy = Rect.Top;
    if (PreserveAspect) {
        const double s = std::min(Rect.Height() / H, Rect.Width() / W);
        dw = std::max(1, Round(W * s));
        dh = std::max(1, Round(H * s));
        dx += (Rect.Width() - dw) / 2;
        dy += (Rect.Height() - dh) / 2;
    }
    const double renderDpm = std::min(dpm, 2.0 * dw / DocWidth());
    TBitmap32 render;
    render.SetSize(std::max(1, Round(renderDpm * DocWidth())),
                   std::max(1, Round(renderDpm * DocHeight())));
    render.Clear(ctx.Background);
    ctx.CacheDpm = std::min<float>(ctx.CacheDpm, float(renderDpm));
    PaintShapeTo(render, {0, 0, DocWidth(), DocHeight()}, ctx, true);
    QImage shown = render.ToPremultipliedImage().scaled(dw, dh, Qt::IgnoreAspectRatio,
                                                        Qt::SmoothTransformation);
    QPainter p(&Canvas);
    p.drawImage(dx, dy, shown);
}

} // namespace plakora
