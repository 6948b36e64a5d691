// Device text: sizes, extents, prefix widths and drawing of shaped runs.
#include "platform/fonts/DeviceFont.h"

#include "platform/core/Rounding.h"
#include "platform/gfx/Blend.h"

#include <QChar>

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Measures shaped text and paints it into 32-bit bitmaps. A font finds its face and pixel metrics
// on the first query; the setters only mark them stale, and a change of height keeps the face.
// Shaping yields a run in font units, and extents, prefix widths, drawing and ink bounds multiply
// those units by one scale, so that they agree for the same run. Glyph coverage, whether from
// cached images, from spans of large glyphs or from underline bars, ends in the same two paint
// modes, clipped to the context built for each draw.
struct TPaint
{
    TBitmap32* Bitmap;
    TRect Clip;
    TTextPaintMode Mode;
    TColor32 Color;
};

// Lays coverage C over Count pixels from P.
inline void PaintRun(TColor32* P, int32_t Count, uint32_t C, TTextPaintMode Mode, TColor32 Color)
{
    if (C == 0) return;
    if (Mode == tdCoverageToAlpha) {
        for (int32_t i = 0; i < Count; ++i) {
            const uint32_t a = P[i] >> 24;
            // Coverage fills part of what is still transparent: a = 155 and C = 51 give 155 + 51 *
            // 100 / 255 = 175. The sum can't pass 255, so the shift below loses no bits.
            const uint32_t na = a + Div255(C * (255 - a));
            P[i] = (P[i] & 0x00FFFFFFu) | (na << 24);
        }
        return;
    }
    const uint32_t fa = Div255((Color >> 24) * C);
    if (fa == 0) return;
    const TColor32 f = (Color & 0x00FFFFFFu) | (fa << 24);
    for (int32_t i = 0; i < Count; ++i)
        P[i] = MergeReg(f, P[i]);
}

// Receives the spans of RenderGlyph; Context is the TPaint that DrawRun passed. Clipping here
// keeps the pixel pointer inside the bitmap without relying on the rasteriser's clip box.
void SpanSink(void* Context, int32_t X, int32_t Y, int32_t Count, uint8_t Coverage)
{
    auto* p = static_cast<TPaint*>(Context);
    if (Y < p->Clip.Top || Y >= p->Clip.Bottom) return;
    const int32_t x0 = std::max(X, p->Clip.Left);
    const int32_t x1 = std::min(X + Count, p->Clip.Right);
    if (x1 <= x0) return;
    PaintRun(p->Bitmap->PixelPtr(x0, Y), x1 - x0, Coverage, p->Mode, p->Color);
}

void BlitImage(const TPaint& P, const TGlyphImage& Img, int32_t X, int32_t Y)
{
    const int32_t x0 = std::max(X, P.Clip.Left), x1 = std::min(X + Img.Width, P.Clip.Right);
    const int32_t y0 = std::max(Y, P.Clip.Top), y1 = std::min(Y + Img.Height, P.Clip.Bottom);
    if (x1 <= x0 || y1 <= y0) return;
    for (int32_t y = y0; y < y1; ++y) {
        // Skips the clipped rows and columns of the image: with X = -3 and a clip from 0, reading
        // starts at column 3.
        const uint8_t* src = Img.Coverage.data() + size_t(y - Y) * size_t(Img.Width) + (x0 - X);
        TColor32* dst = P.Bitmap->PixelPtr(x0, y);
        if (P.Mode == tdCoverageToAlpha) {
            // Without branches, so that the loop runs on vectors: coverage 0 keeps the alpha,
            // and over alpha 0 the coverage becomes the alpha.
            const int32_t n = x1 - x0;
            for (int32_t x = 0; x < n; ++x) {
                const uint32_t c = src[x];
                const uint32_t a = dst[x] >> 24;
                dst[x] = (dst[x] & 0x00FFFFFFu) | ((a + Div255(c * (255 - a))) << 24);
            }
        } else {
            for (int32_t x = 0; x < x1 - x0; ++x)
                PaintRun(dst + x, 1, src[x], P.Mode, P.Color);
        }
    }
}

void FillDecoration(const TPaint& P, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1)
{
    const int32_t x0 = std::max(X0, P.Clip.Left), x1 = std::min(X1, P.Clip.Right);
    const int32_t y0 = std::max(Y0, P.Clip.Top), y1 = std::min(Y1, P.Clip.Bottom);
    for (int32_t y = y0; y < y1 && x1 > x0; ++y)
        PaintRun(P.Bitmap->PixelPtr(x0, y), x1 - x0, 255, P.Mode, P.Color);
}

} // namespace

TDeviceFont::TDeviceFont(const QString& Name, int32_t Height, uint8_t Style)
    : FName(Name), FHeight(Height), FStyle(Style)
{
}

void TDeviceFont::SetName(const QString& Value)
{
    if (Value == FName) return;
    FName = Value;
    // Another name may mean another face, so it is looked up again on the next query.
    FFace.reset();
    FResolved = false;
}

void TDeviceFont::SetHeight(int32_t Value)
{
    if (Value == FHeight) return;
    FHeight = Value;
    FResolved = false;
}

void TDeviceFont::SetStyle(uint8_t Value)
{
    if (Value == FStyle) return;
    // Underline and strike-out are drawn by us; only bold and italic choose the face.
    if ((Value & 3) != (FStyle & 3)) FFace.reset();
    FStyle = Value;
    FResolved = false;
}

void TDeviceFont::SizeAt(int32_t Height, double& Ppem, int32_t& Ascent, int32_t& Descent) const
{
    Ppem = 0;
    Ascent = Descent = 0;
    if (!FFace || Height == 0) return;
    const TFaceMetrics& m = FFace->Metrics();
    const double cellUnits = double(m.Ascent) + m.Descent;
    // Converted before the sign is dropped, since the lowest int32_t has no positive counterpart.
    const double h = std::fabs(double(Height));
    Ppem = std::min(Height < 0 ? h : h * m.UnitsPerEm / cellUnits, double(TFontFace::MaxEmPixels));
    Ascent = Round(m.Ascent * Ppem / m.UnitsPerEm);
    Descent = Round(m.Descent * Ppem / m.UnitsPerEm);
}

void TDeviceFont::Resolve() const
{
    if (FResolved) return;
    // Set whatever the lookup brings, so that a missing face isn't searched for again on each
    // query.
    FResolved = true;
    if (!FFace) FFace = FindFontFace(FName, FStyle);
    SizeAt(FHeight, FPpem, FAscent, FDescent);
}

TTextExtent TDeviceFont::ExtentAtHeight(const TTextRun& Run, int32_t Height) const
{
    Resolve();
    double ppem = 0;
    int32_t ascent = 0, descent = 0;
    SizeAt(Height, ppem, ascent, descent);
    const double scale = FFace ? ppem / FFace->Metrics().UnitsPerEm : 0.0;
    return {double(Run.Advance) * scale, ascent + descent};
}

const TFontFace* TDeviceFont::Face() const
{
    Resolve();
    return FFace.get();
}

double TDeviceFont::Ppem() const
{
    Resolve();
    return FPpem;
}

int32_t TDeviceFont::Ascent() const
{
    Resolve();
    return FAscent;
}

int32_t TDeviceFont::Descent() const
{
    Resolve();
    return FDescent;
}

double TDeviceFont::Scale() const
{
    Resolve();
    return FFace ? FPpem / FFace->Metrics().UnitsPerEm : 0.0;
}

TTextRun TDeviceFont::Shape(QStringView Text) const
{
    Resolve();
    TTextRun run;
    // A plain pointer is enough: the font layer keeps an opened face until the process ends.
    run.Face = FFace.get();
    run.Length = int32_t(Text.size());
    if (!FFace) return run;
    FFace->Shape(Text, run.Glyphs);
    for (const TShapedGlyph& g : run.Glyphs)
        run.Advance += g.Advance;
    return run;
}

TTextExtent TDeviceFont::Extent(const TTextRun& Run) const
{
    Resolve();
    return {double(Run.Advance) * Scale(), FAscent + FDescent};
}

// Collects each cluster's advance at its first code unit, then walks the clusters in text order
// and splits the advance among their characters. Adding up by cluster index rather than by glyph
// order makes it work for runs whose glyphs come in visual order.
void TDeviceFont::PrefixWidths(const TTextRun& Run, QStringView Text,
                               std::vector<double>& Widths) const
{
    const int32_t len = int32_t(std::min<qsizetype>(Text.size(), Run.Length));
    Widths.assign(size_t(len) + 1, 0.0);
    if (len == 0) return;
    const double s = Scale();
    std::vector<double> advance(size_t(len), 0.0);
    std::vector<uint8_t> start(size_t(len) + 1, 0);
    // Forced starts bound the walk: units before the first glyph's cluster form a cluster of their
    // own, and the last cluster ends at len.
    start[0] = start[size_t(len)] = 1;
    for (const TShapedGlyph& g : Run.Glyphs) {
        if (g.Cluster < 0 || g.Cluster >= len) continue;
        advance[size_t(g.Cluster)] += g.Advance * s;
        start[size_t(g.Cluster)] = 1;
    }
    const char16_t* t = Text.utf16();
    int32_t c = 0;
    while (c < len) {
        int32_t n = c + 1;
        while (n < len && !start[size_t(n)])
            ++n;
        // The characters of the cluster: a surrogate pair counts once, at its low half.
        auto ends = [&](int32_t i) {
            return !(QChar::isHighSurrogate(t[i]) && i + 1 < len &&
                     QChar::isLowSurrogate(t[i + 1]));
        };
        int32_t chars = 0;
        for (int32_t i = c; i < n; ++i)
            chars += ends(i) ? 1 : 0;
        const double base = Widths[size_t(c)], total = advance[size_t(c)];
        int32_t done = 0;
        for (int32_t i = c; i < n; ++i) {
            done += ends(i) ? 1 : 0;
            // Three characters sharing an advance of 30 from 100 end at 110, 120 and 130. For a
            // surrogate pair of advance 12 the first unit adds 0 and the second all 12.
            Widths[size_t(i) + 1] = chars > 0 ? base + total * done / chars : base;
        }
        c = n;
    }
}

void TDeviceFont::DrawRun(TBitmap32& Bitmap, const TTextRun& Run, int32_t X, int32_t Top,
                          const TRect& Clip, TTextPaintMode Mode, TColor32 Color) const
{
    Resolve();
    // Glyph numbers belong to the face that shaped them, so a run of another face draws nothing.
    if (!FFace || FPpem <= 0 || Run.Face != FFace.get()) return;
    TPaint paint{&Bitmap, IntersectRects(Clip, Bitmap.ClipRect()), Mode, Color};
    if (paint.Clip.IsEmpty()) return;
    const double s = Scale();
    // FreeType takes sizes in 64ths of a pixel: 28.64 becomes 1833. At least 1, as SelectSize
    // refuses 0.
    const int32_t ppem64 = std::max(1, Round(FPpem * 64));
    const int32_t baseline = Top + FAscent;
    const int32_t reach = int32_t(std::ceil(FPpem)) * 2 + 2; // ink lies within this of the pen
    const bool cached = FPpem <= TFontFace::MaxCachedEmPixels;
    // The pen adds up font units and is scaled anew for each glyph, so rounding errors don't pile
    // up along the line.
    int64_t pen = 0;
    for (const TShapedGlyph& g : Run.Glyphs) {
        const double gx = X + double(pen + g.OffsetX) * s;
        pen += g.Advance;
        if (!std::isfinite(gx)) continue;
        const int32_t ix = Floor(gx + 0.5);
        const int32_t gy = baseline - Round(g.OffsetY * s);
        if (int64_t(ix) + reach < paint.Clip.Left || int64_t(ix) - reach >= paint.Clip.Right ||
            int64_t(gy) + reach < paint.Clip.Top || int64_t(gy) - reach >= paint.Clip.Bottom)
            continue;
        if (cached) {
            if (const auto img = FFace->GlyphImage(g.Glyph, ppem64))
                BlitImage(paint, *img, ix + img->Left, gy - img->Top);
        } else {
            // Glyphs above the cache's size limit are rasterised straight into the clip, span by
            // span, so that no huge image is stored.
            FFace->RenderGlyph(g.Glyph, ppem64, ix, gy, paint.Clip.Left, paint.Clip.Top,
                               paint.Clip.Right, paint.Clip.Bottom, SpanSink, &paint);
        }
    }
    if (FStyle & (fsbUnderline | fsbStrikeOut)) {
        const TFaceMetrics& m = FFace->Metrics();
        const int32_t x1 = X + Round(double(Run.Advance) * s);
        if (FStyle & fsbUnderline) {
            const int32_t thick = std::max(1, Round(m.UnderlineThickness * s));
            // The position is the bar's centre, counted down from the baseline: at scale 1/64,
            // position 217 and thickness 150 give 3 and 2, so with the baseline at 26 the bar
            // takes rows 28 and 29.
            const int32_t top = baseline + Round(m.UnderlinePosition * s) - thick / 2;
            FillDecoration(paint, X, x1, top, top + thick);
        }
        if (FStyle & fsbStrikeOut) {
            const int32_t thick = std::max(1, Round(m.StrikeoutThickness * s));
            const int32_t bottom = baseline - Round(m.StrikeoutPosition * s);
            FillDecoration(paint, X, x1, bottom - thick, bottom);
        }
    }
}

} // namespace plakora

namespace plakora {

// Places glyphs by the same steps as DrawRun; a change to one must be made in the other, or the
// rectangle no longer fits the ink.
TRect TDeviceFont::InkRect(const TTextRun& Run, int32_t X, int32_t Top) const
{
    Resolve();
    TRect ink{0, 0, 0, 0};
    if (!FFace || FPpem <= 0 || Run.Face != FFace.get()) return ink;
    auto add = [&ink](const TRect& r) {
        if (r.IsEmpty()) return;
        // The first rectangle replaces the zero one, so that the origin doesn't enter the union.
        if (ink.IsEmpty()) {
            ink = r;
            return;
        }
        ink = {std::min(ink.Left, r.Left), std::min(ink.Top, r.Top), std::max(ink.Right, r.Right),
               std::max(ink.Bottom, r.Bottom)};
    };
    const double s = Scale();
    const int32_t baseline = Top + FAscent;
    // An em too large for the glyph images is measured on the images of the largest one and
    // scaled up, a pixel of the smaller em more on every side for where hinting moved it.
    const double measured = std::min<double>(FPpem, TFontFace::MaxCachedEmPixels);
    // 1 up to the cache limit; an em of twice the limit gives 2 and a margin of 2 pixels.
    const double k = FPpem / measured;
    const int32_t pad = k > 1 ? int32_t(std::ceil(k)) : 0;
    const int32_t ppem64 = std::max(1, Round(measured * 64));
    // Keeps the conversion to int32_t defined and leaves room for the margin applied afterwards.
    auto px = [](double v) { return int32_t(std::clamp(v, -1.0e9, 1.0e9)); };
    int64_t pen = 0;
    for (const TShapedGlyph& g : Run.Glyphs) {
        const double gx = X + double(pen + g.OffsetX) * s;
        pen += g.Advance;
        if (!std::isfinite(gx)) continue;
        const int32_t ix = px(std::floor(gx + 0.5));
        const int32_t gy = baseline - Round(g.OffsetY * s);
        if (const auto img = FFace->GlyphImage(g.Glyph, ppem64))
            add({px(ix + std::floor(img->Left * k)) - pad, px(gy - std::ceil(img->Top * k)) - pad,
                 px(ix + std::ceil((img->Left + img->Width) * k)) + pad,
                 px(gy + std::ceil((img->Height - img->Top) * k)) + pad});
    }
    if (FStyle & (fsbUnderline | fsbStrikeOut)) {
        // The bars lie inside the cell, along the advances.
        add({X, Top, px(X + double(Run.Advance) * s), Top + CellHeight()});
    }
    return ink;
}

} // namespace plakora
