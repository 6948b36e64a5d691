// Selection masks of the retouch tools and the operations that work inside them: rectangle,
// ellipse and lasso shapes, the magic wand, invert, feather, red-eye removal, erase and colorize.
#include "platform/imageops/ImageOpsInternal.h"
#include "platform/imageops/Retouch.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plakora::imageops {

using namespace detail;

namespace {

// The shape selectors and the flood fill write only the pixels they select, so they count on every
// byte being 0 after this call. Negative sizes are taken as 0.
void ResetMask(TByteMap& Mask, int32_t Width, int32_t Height)
{
    Mask.SetSize(std::max(Width, 0), std::max(Height, 0));
}

// Fills Path (bitmap coordinates) antialiased into Mask, rendering only the path's bounds.
void FillPathIntoMask(TByteMap& Mask, const QPainterPath& Path)
{
    // The bounds are widened to whole pixels, with one more on the right and bottom for
    // antialiased edges, then clipped to the mask so the copy below stays inside it.
    const QRectF b = Path.boundingRect();
    const TRect r =
        IntersectRects(TRect{int32_t(std::floor(b.left())), int32_t(std::floor(b.top())),
                             int32_t(std::ceil(b.right())) + 1, int32_t(std::ceil(b.bottom())) + 1},
                       TRect{0, 0, Mask.Width(), Mask.Height()});
    if (r.IsEmpty()) return;
    QImage img(r.Width(), r.Height(), QImage::Format_Grayscale8);
    img.fill(0);
    {
        // The inner scope ends the painter before the image is read. The translation moves the
        // path from bitmap coordinates to the small image, whose origin is the corner of r.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.translate(-r.Left, -r.Top);
        p.fillPath(Path, QColor(255, 255, 255));
    }
    // QImage pads its scan lines, so the rows are copied one at a time. The copy replaces mask
    // bytes and does not blend with them.
    for (int32_t y = 0; y < r.Height(); ++y) {
        const uchar* src = img.constScanLine(y);
        std::copy(src, src + r.Width(), Mask.ScanLine(r.Top + y) + r.Left);
    }
}

// One box pass of odd width 2 k + 1 over Count values at Stride apart, edge values repeated.
void BoxPass(uint8_t* data, int32_t count, int32_t stride, int32_t k, std::vector<uint8_t>& line)
{
    // The pass writes back into data while later sums still need the old values, so they are read
    // from this copy. The caller owns the buffer, which lets repeated passes reuse its storage.
    // Count must be at least 1 for the clamp to be valid.
    line.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        line[size_t(i)] = data[size_t(i) * size_t(stride)];
    const int32_t w = 2 * k + 1;
    auto at = [&](int32_t i) { return int32_t(line[size_t(std::clamp(i, 0, count - 1))]); };
    int32_t sum = 0;
    for (int32_t i = -k; i <= k; ++i)
        sum += at(i);
    // A running sum makes the cost per value independent of k. Adding w / 2 rounds to nearest:
    // with k = 1 the values 0, 0, 255 become 0, 85, 170. A constant line is left unchanged.
    for (int32_t i = 0; i < count; ++i) {
        data[size_t(i) * size_t(stride)] = uint8_t((sum + w / 2) / w);
        sum += at(i + k + 1) - at(i - k);
    }
}

} // namespace

void SelectRectangle(TByteMap& Mask, int32_t Width, int32_t Height, TRect R)
{
    ResetMask(Mask, Width, Height);
    // Clipping keeps the row writes inside the mask. The right and bottom edges are exclusive, and
    // covered pixels get the full 255 with no soft border.
    const TRect c = IntersectRects(R, TRect{0, 0, Mask.Width(), Mask.Height()});
    for (int32_t y = c.Top; y < c.Bottom; ++y)
        std::fill_n(Mask.ScanLine(y) + c.Left, c.Width(), uint8_t(255));
}

void SelectEllipse(TByteMap& Mask, int32_t Width, int32_t Height, TRect R)
{
    ResetMask(Mask, Width, Height);
    // An empty rectangle leaves an empty mask of the requested size.
    if (R.IsEmpty()) return;
    QPainterPath path;
    path.addEllipse(QRectF(R.Left, R.Top, R.Width(), R.Height()));
    FillPathIntoMask(Mask, path);
}

void SelectPolygon(TByteMap& Mask, int32_t Width, int32_t Height,
                   const std::vector<TMaskPoint>& Points)
{
    ResetMask(Mask, Width, Height);
    // Fewer than three points enclose no area, so the mask stays empty but has its new size.
    if (Points.size() < 3) return;
    QPainterPath path;
    // With the winding rule a lasso that loops over itself in the same direction keeps the overlap
    // selected; the odd-even rule would leave a hole there.
    path.setFillRule(Qt::WindingFill);
    path.moveTo(Points[0].X, Points[0].Y);
    for (size_t i = 1; i < Points.size(); ++i)
        path.lineTo(Points[i].X, Points[i].Y);
    path.closeSubpath();
    FillPathIntoMask(Mask, path);
}

// Marks pixels close to the one at (X, Y) with 255, either across the whole image or only those
// connected to it, and can then grow the result by one pixel. The mask is resized before the
// arguments are checked, so a false return leaves it empty at the image's size.
bool SelectMagicWand(TByteMap& Mask, const TBitmap32& Image, int32_t X, int32_t Y,
                     int32_t Tolerance, bool Contiguous, bool MaxFilter)
{
    const int32_t w = Image.Width(), h = Image.Height();
    ResetMask(Mask, w, h);
    if (X < 0 || Y < 0 || X >= w || Y >= h || Tolerance < 0 || Tolerance > 100) return false;
    // Percent to channel steps, rounded down: 10 gives 25, 100 gives 255, and 0 accepts only the
    // exact colour.
    const int32_t tol = Tolerance * 255 / 100;
    const TColor32 seed = Image.Pixel(X, Y);
    const int32_t sa = int32_t(seed >> 24), sr = int32_t((seed >> 16) & 0xFF),
                  sg = int32_t((seed >> 8) & 0xFF), sb = int32_t(seed & 0xFF);
    // Every channel, alpha included, must lie within tol. The comparison is with the seed and not
    // with the neighbouring pixel, so the selection cannot creep along a gradient.
    auto similar = [&](TColor32 c) {
        return std::abs(int32_t(c >> 24) - sa) <= tol &&
               std::abs(int32_t((c >> 16) & 0xFF) - sr) <= tol &&
               std::abs(int32_t((c >> 8) & 0xFF) - sg) <= tol &&
               std::abs(int32_t(c & 0xFF) - sb) <= tol;
    };
    if (!Contiguous) {
        ForEachRow(h, int64_t(w) * h, [&](int32_t y) {
            const TColor32* p = Image.ScanLine(y);
            uint8_t* m = Mask.ScanLine(y);
            for (int32_t x = 0; x < w; ++x)
                m[x] = similar(p[x]) ? 255 : 0;
        });
    } else {
        // Scan-line flood fill: each run is filled whole, then the rows above and below it are
        // searched for new runs.
        struct TSeed
        {
            int32_t X, Y;
        };
        // An explicit stack keeps large areas from exhausting the call stack. Entries are inside
        // the image and similar to the seed, as the starting pixel is and as the search below
        // ensures.
        std::vector<TSeed> stack{{X, Y}};
        while (!stack.empty()) {
            const TSeed s = stack.back();
            stack.pop_back();
            uint8_t* m = Mask.ScanLine(s.Y);
            // The same run can be pushed from several neighbouring runs before it is filled. The
            // mask doubles as the visited marker, so later copies are dropped here.
            if (m[s.X]) continue;
            const TColor32* p = Image.ScanLine(s.Y);
            int32_t l = s.X, r = s.X;
            while (l > 0 && !m[l - 1] && similar(p[l - 1]))
                --l;
            while (r + 1 < w && !m[r + 1] && similar(p[r + 1]))
                ++r;
            std::fill(m + l, m + r + 1, uint8_t(255));
            // Only the columns l to r are searched, so runs that touch just at a corner do not
            // connect. Because inRun pushes one seed per stretch, similar pixels at columns 3, 4
            // and 7 give seeds at 3 and 7. A run reaching past l or r is widened when its seed is
            // popped.
            for (int32_t ny : {s.Y - 1, s.Y + 1}) {
                if (ny < 0 || ny >= h) continue;
                const TColor32* np = Image.ScanLine(ny);
                const uint8_t* nm = Mask.ScanLine(ny);
                bool inRun = false;
                for (int32_t x = l; x <= r; ++x) {
                    const bool ok = !nm[x] && similar(np[x]);
                    if (ok && !inRun) stack.push_back({x, ny});
                    inRun = ok;
                }
            }
        }
    }
    // Grows the selection by one pixel on every side, corners included, which also closes small
    // holes. Without the separate copy, freshly set pixels would spread along the whole row.
    if (MaxFilter) {
        // Maximum over 3 x 3: horizontally into a copy, then vertically back.
        TByteMap tmp(w, h);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* m = Mask.ScanLine(y);
            uint8_t* t = tmp.ScanLine(y);
            for (int32_t x = 0; x < w; ++x)
                t[x] = std::max(
                    {m[x], x > 0 ? m[x - 1] : uint8_t(0), x + 1 < w ? m[x + 1] : uint8_t(0)});
        }
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* m = Mask.ScanLine(y);
            const uint8_t* t0 = tmp.ScanLine(y);
            // At the top and bottom the row itself stands in for the missing neighbour, which does
            // not alter the maximum.
            const uint8_t* tu = y > 0 ? tmp.ScanLine(y - 1) : t0;
            const uint8_t* td = y + 1 < h ? tmp.ScanLine(y + 1) : t0;
            for (int32_t x = 0; x < w; ++x)
                m[x] = std::max({t0[x], tu[x], td[x]});
        }
    }
    return true;
}

bool MaskHasSelection(const TByteMap& Mask)
{
    const uint8_t* p = Mask.Bits();
    const size_t n = size_t(Mask.Width()) * size_t(Mask.Height());
    // Any nonzero byte counts, even the faint rim of a feathered mask. The search stops at the
    // first one and reads the mask as one unbroken block of bytes.
    return std::any_of(p, p + n, [](uint8_t v) { return v != 0; });
}

TRect MaskBounds(const TByteMap& Mask)
{
    // Starts inside out, with left and top at their largest and right and bottom at 0, so the
    // first selected row sets all four sides. If no row does, the rectangle is still empty and a
    // default one is returned.
    TRect r{Mask.Width(), Mask.Height(), 0, 0};
    for (int32_t y = 0; y < Mask.Height(); ++y) {
        const uint8_t* m = Mask.ScanLine(y);
        int32_t x0 = 0;
        while (x0 < Mask.Width() && !m[x0])
            ++x0;
        if (x0 == Mask.Width()) continue;
        int32_t x1 = Mask.Width() - 1;
        // Needs no lower bound: the forward scan has already found a nonzero pixel in this row.
        while (!m[x1])
            --x1;
        r.Left = std::min(r.Left, x0);
        r.Right = std::max(r.Right, x1 + 1);
        r.Top = std::min(r.Top, y);
        // Rows are visited downwards, so the latest one is the lowest and no maximum is needed.
        // Right and bottom are exclusive.
        r.Bottom = y + 1;
    }
    return r.IsEmpty() ? TRect{} : r;
}

void InvertMask(TByteMap& Mask)
{
    uint8_t* p = Mask.Bits();
    const size_t n = size_t(Mask.Width()) * size_t(Mask.Height());
    // Partial coverage is mirrored too: 64 becomes 191. Applying it twice restores the mask.
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(255 - p[i]);
}

bool FeatherMask(TByteMap& Mask, int32_t Radius)
{
    if (Radius < 0 || Radius > MaxFeather) return false;
    if (Radius == 0 || Mask.Empty()) return true;
    // Three box passes of width 2 k + 1 have the variance of a Gaussian of sigma
    // sqrt(3 ((2 k + 1)^2 - 1) / 12) = sqrt(k (k + 1)); sigma = Radius / 2.
    const double sigma = Radius / 2.0;
    // Solves k (k + 1) = sigma^2 for k. Radius 8 gives sigma 4 and k = 3.53, rounded to 4. Radius
    // 1 gives 0.21, which would round to no blur at all, hence the minimum of 1.
    const int32_t k = std::max(1, Round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    const int32_t w = Mask.Width(), h = Mask.Height();
    // A box blur separates into rows and columns, so each direction gets its three passes on its
    // own. Repeated edge values mean a selection touching the border does not fade there.
    ForEachRow(h, int64_t(w) * h, [&](int32_t y) {
        std::vector<uint8_t> line;
        for (int pass = 0; pass < 3; ++pass)
            BoxPass(Mask.ScanLine(y), w, 1, k, line);
    });
    // Here the loop index is a column, with the mask width as the stride from one value to the
    // next. It must start only after all rows are finished, since each column reads bytes from
    // every row.
    ForEachRow(w, int64_t(w) * h, [&](int32_t x) {
        std::vector<uint8_t> line;
        for (int pass = 0; pass < 3; ++pass)
            BoxPass(Mask.Bits() + x, h, w, k, line);
    });
    return true;
}

bool RedEyeRemoval(TBitmap32& Image, const TByteMap& Mask)
{
    if (Mask.Width() != Image.Width() || Mask.Height() != Image.Height()) return false;
    const int32_t w = Image.Width();
    ForEachRow(Image.Height(), int64_t(w) * Image.Height(), [&](int32_t y) {
        TColor32* p = Image.ScanLine(y);
        const uint8_t* m = Mask.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            if (!m[x]) continue;
            const TColor32 c = p[x];
            const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF),
                          b = int32_t(c & 0xFF);
            const int32_t mean = (g + b + 1) / 2;
            // Only clearly red pixels change: red above 50 and more than one and a half times the
            // mean of green and blue. This also guarantees that mean - r is negative below.
            if (r <= 50 || 2 * r <= 3 * mean) continue;
            // Moves red towards the mean in proportion to the mask. Since the product is negative
            // and division truncates towards zero, subtracting 127 rounds to nearest. For (200,
            // 60, 40) the mean is 50: mask 255 gives 50, mask 128 gives 125.
            const int32_t r2 = r + ((mean - r) * m[x] - 127) / 255;
            p[x] = (c & 0xFF00FFFFu) | (uint32_t(std::clamp(r2, 0, 255)) << 16);
        }
    });
    return true;
}

bool EraseSelection(TBitmap32& Image, const TByteMap& Mask)
{
    if (Mask.Width() != Image.Width() || Mask.Height() != Image.Height()) return false;
    const int32_t w = Image.Width();
    ForEachRow(Image.Height(), int64_t(w) * Image.Height(), [&](int32_t y) {
        TColor32* p = Image.ScanLine(y);
        const uint8_t* m = Mask.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            if (!m[x]) continue;
            const uint32_t a = p[x] >> 24;
            // Scales the existing alpha by the unselected share, rounded to nearest. Alpha 200
            // under mask 128 becomes 100, and under 255 becomes 0. The colour bits stay even when
            // the pixel turns fully transparent.
            const uint32_t a2 = (a * (255u - m[x]) + 127u) / 255u;
            p[x] = (p[x] & 0x00FFFFFFu) | (a2 << 24);
        }
    });
    return true;
}

// Gives every pixel the same hue and saturation and keeps only its alpha and its lightness,
// shifted by Lum. Values out of range return false before any pixel is written.
bool Colorize(TBitmap32& Image, int32_t Hue, int32_t Sat, int32_t Lum)
{
    if (Hue < -180 || Hue > 180 || Sat < -100 || Sat > 100 || Lum < -100 || Lum > 100) return false;
    // Negative angles move up one turn, -30 to 330, so hue lies in [0, 360) and selects one of the
    // six sectors below.
    const double hue = Hue < 0 ? Hue + 360.0 : double(Hue);
    // Sat is absolute and not a change to the pixel's own saturation: -100 gives grey, 0 gives
    // half and 100 full saturation.
    const double s = (Sat + 100) / 200.0;
    const int32_t w = Image.Width();
    ForEachRow(Image.Height(), int64_t(w) * Image.Height(), [&](int32_t y) {
        TColor32* p = Image.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF),
                          b = int32_t(c & 0xFF);
            const double l = std::clamp(
                (std::max({r, g, b}) + std::min({r, g, b})) / 510.0 + Lum / 100.0, 0.0, 1.0);
            // The same sector scheme as HueChromaToRGB, but on a 0 to 1 scale. With Hue 120, Sat
            // 0, Lum 0, the pixel (200, 100, 55) has l = 0.5, so ch = 0.5, xx = 0 and m = 0.25,
            // giving (64, 191, 64).
            const double ch = (1 - std::fabs(2 * l - 1)) * s;
            const double hp = hue / 60.0;
            const double xx = ch * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
            double rr = 0, gg = 0, bb = 0;
            switch (std::min(int32_t(hp), 5)) {
            case 0:
                rr = ch, gg = xx;
                break;
            case 1:
                rr = xx, gg = ch;
                break;
            case 2:
                gg = ch, bb = xx;
                break;
            case 3:
                gg = xx, bb = ch;
                break;
            case 4:
                rr = xx, bb = ch;
                break;
            default:
                rr = ch, bb = xx;
                break;
            }
            // Centres the channels on l: the largest is l + ch / 2 and the smallest l - ch / 2, so
            // the new pixel keeps the computed lightness.
            const double m = l - ch / 2;
            p[x] = (c & 0xFF000000u) | (uint32_t(ClampChannel((rr + m) * 255)) << 16) |
                   (uint32_t(ClampChannel((gg + m) * 255)) << 8) | ClampChannel((bb + m) * 255);
        }
    });
    return true;
}

} // namespace plakora::imageops
