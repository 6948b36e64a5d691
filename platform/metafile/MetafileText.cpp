// The player's text output: a record's string in the selected logical font, put at device
// size through the font layer and laid out along its baseline (alignment, the spacing array,
// the current position), with the opaque rectangle, the background box and the clipping the
// record asks for. Glyphs are drawn into coverage tiles in text space that are laid onto the
// target through the text's transform: an exact copy for upright text, bilinear sampling when
// the baseline turns or the mapping stretches the glyphs. Not drawn: text inside a path
// bracket (the font layer gives no outlines to add to the path) and glyph-index strings
// (their indices belong to the recording device's font).
#include "platform/metafile/MetafileCanvas.h"

#include "platform/fonts/DeviceFont.h"
#include "platform/gfx/Blend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plakora {

namespace {

// Windows-1252 in 0x80..0x9F (0: the byte stands for itself).
constexpr char16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Positions in font units are kept inside this range, so that their differences fit.
constexpr int64_t kMaxUnits = int64_t(1) << 29;

int32_t Pixel(double v)
{
    return int32_t(std::clamp(v, -1.0e9, 1.0e9));
}

// A string laid out at one size: the font, the run to draw (its advances and offsets place
// every glyph where the record wants it), its width and the glyph origins' spread.
struct TLaidText
{
    TDeviceFont Font;
    TTextRun Run;
    double Width = 0;              // text pixels along the baseline
    double MinPen = 0, MaxPen = 0; // glyph origins along the baseline
    double MinRise = 0, MaxRise = 0;
};

TLaidText Lay(const TTextRecord& T, const QString& face, uint8_t style, double height, double kr,
              double charExtra)
{
    TLaidText L;
    const double px =
        std::clamp(height * kr, -double(TFontFace::MaxEmPixels), double(TFontFace::MaxEmPixels));
    L.Font = TDeviceFont(face, int32_t(std::lround(px)), style);
    const TTextRun shaped = L.Font.Shape(T.Text);
    const double s = L.Font.Scale();
    const int32_t len = int32_t(T.Text.size());
    const size_t n = shaped.Glyphs.size();
    // Origins (text pixels) and rises of the glyphs.
    std::vector<double> pen(n), rise(n, 0.0);
    const bool spaced = T.Dx.size() >= size_t(len) && len > 0;
    if (spaced) {
        std::vector<double> pos(size_t(len) + 1, 0.0), up(size_t(len) + 1, 0.0);
        for (int32_t i = 0; i < len; ++i) {
            pos[size_t(i) + 1] = pos[size_t(i)] + T.Dx[size_t(i)] * kr;
            up[size_t(i) + 1] =
                up[size_t(i)] + (i < int32_t(T.Dy.size()) ? T.Dy[size_t(i)] : 0) * kr;
        }
        double within = 0;
        for (size_t i = 0; i < n; ++i) {
            const TShapedGlyph& g = shaped.Glyphs[i];
            const size_t c = size_t(std::clamp(g.Cluster, 0, len - 1));
            if (i > 0 && shaped.Glyphs[i - 1].Cluster != g.Cluster) within = 0;
            pen[i] = pos[c] + within;
            rise[i] = up[c];
            within += g.Advance * s;
        }
        L.Width = pos[size_t(len)];
    } else {
        double x = 0;
        for (size_t i = 0; i < n; ++i) {
            pen[i] = x;
            x += shaped.Glyphs[i].Advance * s;
            if (charExtra != 0 &&
                (i + 1 == n || shaped.Glyphs[i + 1].Cluster != shaped.Glyphs[i].Cluster))
                x += charExtra * kr;
        }
        L.Width = x;
    }
    L.MinPen = std::min(0.0, L.Width);
    L.MaxPen = std::max(0.0, L.Width);
    for (size_t i = 0; i < n; ++i) {
        L.MinPen = std::min(L.MinPen, pen[i]);
        L.MaxPen = std::max(L.MaxPen, pen[i]);
        L.MinRise = std::min(L.MinRise, rise[i]);
        L.MaxRise = std::max(L.MaxRise, rise[i]);
    }
    // The run drawn: pen deltas in font units. The first glyph's own origin goes into its
    // offset, since drawing starts the pen at 0; the advances then add up to the width, which
    // is what underline and strike-out span.
    L.Run.Face = shaped.Face;
    L.Run.Length = shaped.Length;
    if (!(s > 0) || n == 0) return L;
    auto units = [&](double v) {
        return std::isfinite(v) ? std::clamp<int64_t>(std::llround(v / s), -kMaxUnits, kMaxUnits)
                                : int64_t(0);
    };
    L.Run.Glyphs = shaped.Glyphs;
    const int64_t end = units(L.Width);
    for (size_t i = 0; i < n; ++i) {
        TShapedGlyph& g = L.Run.Glyphs[i];
        const int64_t here = units(pen[i]);
        const int64_t next = i + 1 < n ? units(pen[i + 1]) : end;
        if (i == 0)
            g.OffsetX = int32_t(std::clamp<int64_t>(g.OffsetX + here, -kMaxUnits, kMaxUnits));
        g.Advance = int32_t(i == 0 ? next : next - here);
        g.OffsetY = int32_t(std::clamp<int64_t>(g.OffsetY + units(rise[i]), -kMaxUnits, kMaxUnits));
    }
    L.Run.Advance = end;
    return L;
}

} // namespace

QString DecodeAnsiText(const uint8_t* bytes, int64_t count)
{
    QString s(qsizetype(count), Qt::Uninitialized);
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        const char16_t m = c >= 0x80 && c < 0xA0 ? kCp1252[c - 0x80] : 0;
        s[qsizetype(i)] = QChar(m ? m : char16_t(c));
    }
    return s;
}

std::shared_ptr<TGdiObject> MakeFontObject(int32_t height, int32_t escapement, int32_t weight,
                                           bool italic, bool underline, bool strikeOut,
                                           QString faceName)
{
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::okFont;
    // Heights beyond any drawable size are kept finite and symmetric.
    o->FontHeight = std::clamp(height, -(1 << 30), 1 << 30);
    o->Escapement = escapement % 3600;
    o->FontStyle = uint8_t((weight >= 600 ? fsbBold : 0) | (italic ? fsbItalic : 0) |
                           (underline ? fsbUnderline : 0) | (strikeOut ? fsbStrikeOut : 0));
    const qsizetype nul = faceName.indexOf(QChar(0));
    if (nul >= 0) faceName.truncate(nul);
    faceName = faceName.left(32).trimmed();
    // A name with control characters names no face: it is not looked up.
    if (std::any_of(faceName.cbegin(), faceName.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        faceName.clear();
    o->FaceName = faceName;
    return o;
}

void TMetafileCanvas::TImpl::FillSolid(const TArrayOfFloatPoint& polygon, TColor color)
{
    TGdiObject brush;
    brush.Kind = TGdiObject::okBrush;
    brush.Color = color & 0xFFFFFF;
    // Text and its backgrounds are drawn whatever the raster operation.
    const int32_t rop = S.Rop2;
    S.Rop2 = 13;
    FillDevice({polygon}, pfAlternate, brush);
    S.Rop2 = rop;
}

bool TMetafileCanvas::TImpl::TextOut(const TTextRecord& T)
{
    if (Stop) return true;
    if (InPath) return false;
    const TAffine t = Full();
    if (!t.Invertible()) return true;
    auto logicalQuad = [&](const double* r) {
        return TArrayOfFloatPoint{ToFloat(t.Map({r[0], r[1]})), ToFloat(t.Map({r[2], r[1]})),
                                  ToFloat(t.Map({r[2], r[3]})), ToFloat(t.Map({r[0], r[3]}))};
    };
    if ((T.Options & kEtoOpaque) && T.HasRect) FillSolid(logicalQuad(T.Rect), S.BkColor);
    if (T.Options & kEtoGlyphIndex) return false;

    const TGdiObjectRef font = S.Font ? S.Font : StockObject(13);
    // The text frame in logical units: u along the baseline, w down the glyphs, turned by the
    // escapement counter-clockwise as seen; under a mapping that turns y upwards (a mirrored
    // transform) the glyphs stay upright.
    const double sigma = t.A * t.D - t.B * t.C < 0 ? -1.0 : 1.0;
    const double angle = font->Escapement * std::numbers::pi / 1800;
    const TDPoint u{std::cos(angle), -sigma * std::sin(angle)};
    const TDPoint w{std::sin(angle), sigma * std::cos(angle)};
    // Device pixels per logical unit along u and w.
    const TDPoint bu{t.A * u.X + t.C * u.Y, t.B * u.X + t.D * u.Y};
    const TDPoint bw{t.A * w.X + t.C * w.Y, t.B * w.X + t.D * w.Y};
    const double k = std::hypot(bw.X, bw.Y);
    if (!std::isfinite(k) || !(k > 1e-9) || !std::isfinite(std::hypot(bu.X, bu.Y))) return true;

    // The height in logical units; the default and the stock fonts' are picture pixels.
    double height = font->FontHeight;
    if (height == 0 || font->FontInPixels) height = (height == 0 ? 16 : height) * PixelUnit / k;
    // Text pixels per logical unit: the device's, unless the em would pass the largest drawn.
    const double kr = std::min(k, double(TFontFace::MaxEmPixels) / std::fabs(height));
    if (!(kr > 0) || !std::isfinite(kr)) return true;

    QString face = font->FaceName;
    if (!FaceNames.count(face)) {
        if (int32_t(FaceNames.size()) < TextLimits::MaxFaceNames)
            FaceNames.insert(face);
        else
            face.clear();
    }
    const TLaidText L = Lay(T, face, font->FontStyle, height, kr, S.CharExtra);
    const int32_t asc = L.Font.Ascent(), desc = L.Font.Descent();
    const double W = L.Width;

    // Text space: text pixels, x along the baseline, y down, origin at the reference point.
    const uint32_t ha = S.TextAlign & 6, va = S.TextAlign & 24;
    const double x0 = ha == kTaCenter ? -W / 2 : ha == kTaRight ? -W : 0;
    const double base = va == kTaBaseline ? 0 : va == kTaBottom ? -desc : asc;
    const TDPoint ref = (S.TextAlign & kTaUpdateCp) ? S.Cur : T.Ref;
    // The pen starts on a whole text pixel; the fraction moves the frame instead.
    const int32_t xi = Pixel(std::round(x0)), yi = Pixel(std::round(base));
    TAffine M{bu.X / kr, bu.Y / kr, bw.X / kr, bw.Y / kr, 0, 0};
    TDPoint P = t.Map(ref);
    P = {P.X + M.A * (x0 - xi) + M.C * (base - yi), P.Y + M.B * (x0 - xi) + M.D * (base - yi)};
    // Upright at the device's size (a horizontal scale that moves no glyph by half a pixel
    // counts as none): whole device pixels, copied as drawn.
    const double eps = 1e-6, reach = L.MaxPen - L.MinPen + 2 * L.Font.Ppem() + 1;
    if (std::fabs(M.B) < eps && std::fabs(M.C) < eps && std::fabs(M.D - 1) < eps && M.A > 0 &&
        std::fabs(M.A - 1) * reach < 0.5) {
        M = {1, 0, 0, 1, std::round(P.X), std::round(P.Y)};
    } else {
        M.E = P.X;
        M.F = P.Y;
    }

    const std::shared_ptr<const TByteMap> keepClip = S.Clip;
    const TRect keepBox = S.ClipBox;
    if ((T.Options & kEtoClipped) && T.HasRect)
        ClipRectLogical(T.Rect[0], T.Rect[1], T.Rect[2], T.Rect[3], false);
    if (S.BkMode == 2 && W != 0 && asc + desc > 0) {
        const double l = xi + std::min(0.0, W), r = xi + std::max(0.0, W);
        const double top = yi - asc, bottom = yi + desc;
        FillSolid({ToFloat(M.Map({l, top})), ToFloat(M.Map({r, top})), ToFloat(M.Map({r, bottom})),
                   ToFloat(M.Map({l, bottom}))},
                  S.BkColor);
    }

    if (!L.Run.Glyphs.empty() && !Stop) {
        TClipScope scope(*this);
        // The text pixels glyph ink can reach, and the device pixels they cover.
        const double ppem = L.Font.Ppem();
        const double padX = std::ceil(ppem) + 2, padY = std::ceil(ppem * 0.5) + 2;
        const double il = xi + L.MinPen - padX, ir = xi + L.MaxPen + padX;
        const double it = yi - asc - L.MaxRise - padY, ib = yi + desc - L.MinRise + padY;
        auto bbox = [](const TAffine& a, double l, double tp, double r, double b) {
            const TDPoint p[4] = {a.Map({l, tp}), a.Map({r, tp}), a.Map({r, b}), a.Map({l, b})};
            double x[2] = {p[0].X, p[0].X}, y[2] = {p[0].Y, p[0].Y};
            for (const TDPoint& q : p) {
                x[0] = std::min(x[0], q.X), x[1] = std::max(x[1], q.X);
                y[0] = std::min(y[0], q.Y), y[1] = std::max(y[1], q.Y);
            }
            return TRect{Pixel(std::floor(x[0])), Pixel(std::floor(y[0])), Pixel(std::ceil(x[1])),
                         Pixel(std::ceil(y[1]))};
        };
        const TRect visible = IntersectRects(bbox(M, il, it, ir, ib), B.ClipRect());
        if (!visible.IsEmpty() && Spend({float(visible.Left), float(visible.Top),
                                         float(visible.Right), float(visible.Bottom)})) {
            // The text pixels behind the visible device pixels, within the ink's reach.
            const TRect back =
                bbox(M.Inverse(), visible.Left, visible.Top, visible.Right, visible.Bottom);
            const TRect ink{Pixel(std::floor(il)), Pixel(std::floor(it)), Pixel(std::ceil(ir)),
                            Pixel(std::ceil(ib))};
            const TRect R = IntersectRects(ink, back);
            // A squeezing mapping can show many text pixels in few device pixels: they are
            // paid for too.
            const int64_t area = int64_t(R.Width()) * R.Height();
            if (area > Budget) {
                Budget = 0;
                Stats.BudgetExhausted = true;
                Stop = true;
            } else {
                Budget -= area;
            }
            const TColor32 color = Color32(S.TextColor & 0xFFFFFF);
            // Tiles of at most MaxTilePixels with a margin of one pixel for the sampling.
            const int32_t side = int32_t(std::sqrt(double(TextLimits::MaxTilePixels))) - 2;
            for (int64_t ty = R.Top; ty < R.Bottom && !Stop; ty += side)
                for (int64_t tx = R.Left; tx < R.Right && !Stop; tx += side) {
                    const TRect own{int32_t(tx), int32_t(ty),
                                    int32_t(std::min<int64_t>(tx + side, R.Right)),
                                    int32_t(std::min<int64_t>(ty + side, R.Bottom))};
                    TBitmap32 tile(own.Width() + 2, own.Height() + 2);
                    L.Font.DrawRun(tile, L.Run, xi - (own.Left - 1), yi - (own.Top - 1) - asc,
                                   tile.BoundsRect(), tdCoverageToAlpha, 0);
                    PutCoverage(tile, own.Left - 1, own.Top - 1, own, M, visible, color);
                }
        }
    }
    S.Clip = keepClip;
    S.ClipBox = keepBox;

    if (S.TextAlign & kTaUpdateCp) {
        // Left-aligned text moves the position to its end, right-aligned to its start.
        const double along = ha == kTaCenter ? 0 : (ha == kTaRight ? -W : W) / kr;
        S.Cur = {ref.X + u.X * along, ref.Y + u.Y * along};
    }
    return true;
}

void TMetafileCanvas::TImpl::PutCoverage(const TBitmap32& tile, int32_t left, int32_t top,
                                         const TRect& own, const TAffine& toDevice,
                                         const TRect& visible, TColor32 color)
{
    const TDPoint c[4] = {toDevice.Map({double(own.Left), double(own.Top)}),
                          toDevice.Map({double(own.Right), double(own.Top)}),
                          toDevice.Map({double(own.Right), double(own.Bottom)}),
                          toDevice.Map({double(own.Left), double(own.Bottom)})};
    double x0 = c[0].X, x1 = c[0].X, y0 = c[0].Y, y1 = c[0].Y;
    for (const TDPoint& p : c) {
        x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
        y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
    }
    const TRect box = IntersectRects(
        {Pixel(std::floor(x0)), Pixel(std::floor(y0)), Pixel(std::ceil(x1)), Pixel(std::ceil(y1))},
        visible);
    if (box.IsEmpty()) return;
    const TAffine toText = toDevice.Inverse();
    const TByteMap* mask = S.Clip.get();
    const bool merge = B.CombineMode() == cmMerge;
    const int32_t tw = tile.Width(), th = tile.Height();
    auto alpha = [&](int32_t x, int32_t y) -> uint32_t {
        return x >= 0 && y >= 0 && x < tw && y < th ? tile.Pixel(x, y) >> 24 : 0;
    };
    for (int32_t yy = box.Top; yy < box.Bottom; ++yy) {
        TColor32* row = B.ScanLine(yy);
        const uint8_t* m = mask ? mask->ScanLine(yy) : nullptr;
        const double py = yy + 0.5;
        for (int32_t xx = box.Left; xx < box.Right; ++xx) {
            const double px = xx + 0.5;
            const double tx = toText.A * px + toText.C * py + toText.E;
            const double ty = toText.B * px + toText.D * py + toText.F;
            // Each text pixel belongs to one tile.
            if (!(tx >= own.Left && tx < own.Right && ty >= own.Top && ty < own.Bottom)) continue;
            const double sx = tx - left - 0.5, sy = ty - top - 0.5;
            const double fx = std::floor(sx), fy = std::floor(sy);
            const int32_t ix = int32_t(fx), iy = int32_t(fy);
            const uint32_t wx = uint32_t((sx - fx) * 256), wy = uint32_t((sy - fy) * 256);
            uint32_t a;
            if (wx == 0 && wy == 0) {
                a = alpha(ix, iy);
            } else {
                const uint32_t upper = (alpha(ix, iy) * (256 - wx) + alpha(ix + 1, iy) * wx) >> 8;
                const uint32_t lower =
                    (alpha(ix, iy + 1) * (256 - wx) + alpha(ix + 1, iy + 1) * wx) >> 8;
                a = (upper * (256 - wy) + lower * wy) >> 8;
            }
            if (m) a = Div255(a * m[xx]);
            if (a == 0) continue;
            const TColor32 f = SetAlpha(color, uint8_t(a));
            row[xx] = merge ? MergeReg(f, row[xx]) : BlendReg(f, row[xx]);
        }
    }
}

} // namespace plakora
