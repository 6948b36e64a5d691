// The player's device context: mapping, objects, paths, clipping and the fills and strokes
// that every record ends in.
#include "platform/metafile/MetafileCanvas.h"

#include "platform/gfx/Blend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plakora {

namespace {

// Replays metafile records onto a bitmap. Play hands each record to the callback or to PlayRecord,
// which picks the EMF or WMF decoder, and the decoders call the drawing steps of TImpl. Shapes
// arrive in logical units, are mapped to device figures and go through Draw, which stores them
// while a path is recorded and otherwise passes them to FillDevice and StrokeDevice; a stroke ends
// as a filled outline. The state S holds the selected objects, mapping and clip. Drawing is paid
// for from Budget, and once that runs out Stop ends the playback.
constexpr double kPi = std::numbers::pi;

TArrayOfArrayOfFloatPoint ToContours(const TFigures& f)
{
    // The result has no closed flag, so callers that stroke must split open from closed figures
    // first. ToFloat limits coordinates to plus or minus 4.0e6 and turns non-finite ones into 0.
    TArrayOfArrayOfFloatPoint c;
    c.reserve(f.size());
    for (const TPathFigure& fig : f) {
        if (fig.Points.empty()) continue;
        TArrayOfFloatPoint pts;
        pts.reserve(fig.Points.size());
        for (const TDPoint& p : fig.Points)
            pts.push_back(ToFloat(p));
        c.push_back(std::move(pts));
    }
    return c;
}

// The result of a raster operation of pen P on destination D (RGB only).
uint32_t Rop2Apply(int32_t rop, uint32_t p, uint32_t d)
{
    // Only the colour bits take part. The inverting cases set the top byte again, so the caller
    // has to put its own alpha over the result.
    p &= 0xFFFFFF;
    d &= 0xFFFFFF;
    switch (rop) {
    case 1:
        return 0;
    case 2:
        return ~(p | d);
    case 3:
        return ~p & d;
    case 4:
        return ~p;
    case 5:
        return p & ~d;
    case 6:
        return ~d;
    case 7:
        return p ^ d;
    case 8:
        return ~(p & d);
    case 9:
        return p & d;
    case 10:
        return ~(p ^ d);
    case 11:
        return d;
    case 12:
        return ~p | d;
    case 14:
        return p | ~d;
    case 15:
        return p | d;
    case 16:
        return 0xFFFFFF;
    // Takes in 13, the plain copy, and also any number outside 1 to 16.
    default:
        return p;
    }
}

// The 8 x 8 hatch of a style: whether pixel (x, y) of the cell is on a hatch line.
bool HatchBit(uint32_t hatch, int x, int y)
{
    // Keeps the low three bits, so the cell repeats every 8 pixels in both directions.
    x &= 7;
    y &= 7;
    switch (hatch) {
    case 0:
        return y == 4; // horizontal
    case 1:
        return x == 4; // vertical
    case 2:
        return x == y; // forward diagonal (\)
    case 3:
        return x == 7 - y; // backward diagonal (/)
    case 4:
        return x == 4 || y == 4; // cross
    case 5:
        return x == y || x == 7 - y; // diagonal cross
    default:
        return false;
    }
}

// The part [T0, T1] of segment A-B inside R (Liang-Barsky); false when none is.
bool ClipSegment(TDPoint A, TDPoint B, const TFloatRect& R, double& T0, double& T1)
{
    // Each side of R cuts the range: a negative p means the segment enters across that side and
    // raises T0, a positive one means it leaves and lowers T1. From (0,0) to (10,0) with R
    // spanning 2 to 6 in X, T0 becomes 0.2 and T1 0.6.
    T0 = 0;
    T1 = 1;
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {A.X - R.Left, R.Right - A.X, A.Y - R.Top, R.Bottom - A.Y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so there is nothing to divide by: it is either
        // wholly outside or not limited here.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            T0 = std::max(T0, t);
        else
            T1 = std::min(T1, t);
        if (T0 > T1) return false;
    }
    return std::isfinite(T0) && std::isfinite(T1);
}

// Splits lines into dashes of the given on/off lengths (device pixels). Only the parts inside
// Visible are cut; elsewhere the pattern just moves on. A pattern finer than a quarter pixel
// is drawn solid, and past MaxDashes dashes the lines are drawn whole, so that the work
// follows what the target can show, not the size of the path.
TFigures Dash(const TFigures& in, const std::vector<double>& pattern, const TFloatRect& visible,
              int64_t maxDashes)
{
    // A negative or non-finite entry makes the pattern unusable, and the lines come back undashed.
    double period = 0;
    for (double d : pattern) {
        if (!std::isfinite(d) || d < 0) return in;
        period += d;
    }
    if (pattern.empty() || !(period >= 0.25)) return in;
    // An odd count of entries swaps dashes and gaps on the next round.
    const double cycle = pattern.size() % 2 ? 2 * period : period;
    TFigures out;
    int64_t dashes = 0;
    for (const TPathFigure& f : in) {
        // The first point is added again at the end so that the dashes also run along the closing
        // edge. The pieces cut from it are open figures.
        std::vector<TDPoint> pts = f.Points;
        if (f.Closed && pts.size() > 1) pts.push_back(pts.front());
        size_t k = 0;
        double left = pattern[0];
        bool on = true;
        TPathFigure cur;
        // Steps to the next entry. Gaps are counted in dashes as well, since each costs a turn of
        // the loop below.
        auto next = [&] {
            ++dashes;
            k = (k + 1) % pattern.size();
            left = pattern[k];
            on = !on;
        };
        // Ends the current piece and keeps it only when it is a dash with at least two points. A
        // lone point, such as the start held during a gap, is dropped.
        auto flush = [&] {
            if (on && cur.Points.size() > 1) out.push_back(cur);
            cur.Points.clear();
        };
        // Moves the pattern on by Len without cutting (the line there is not seen).
        auto skip = [&](double len) {
            // The length ends inside the current entry, so only the rest of that entry shrinks.
            if (len < left) {
                left -= len;
                return;
            }
            len -= left;
            k = (k + 1) % pattern.size();
            left = pattern[k];
            on = !on;
            // Whole cycles bring back the same entry and the same on state, so they are dropped at
            // once and the cost does not grow with the length. With the pattern 18, 6 and 50
            // pixels to skip, 32 remain after the first dash, 8 after fmod and 2 after the gap,
            // which leaves 16 of the next dash.
            len = std::fmod(len, cycle);
            // The guard bounds the loop even if rounding keeps len from falling below left.
            for (size_t guard = 0; len >= left && guard < 2 * pattern.size() + 2; ++guard) {
                len -= left;
                k = (k + 1) % pattern.size();
                left = pattern[k];
                on = !on;
            }
            left = std::max(0.0, left - len);
        };
        if (!pts.empty()) cur.Points.push_back(pts[0]);
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            const TDPoint a0 = pts[i], b = pts[i + 1];
            const double whole = std::hypot(b.X - a0.X, b.Y - a0.Y);
            double t0 = 0, t1 = 1;
            // Past the bound the rest is drawn whole (in a gap too, so that nothing is lost).
            auto drawWhole = [&](TDPoint from) {
                if (!on) {
                    on = true;
                    cur.Points.assign(1, from);
                }
                cur.Points.push_back(b);
            };
            // An edge of infinite or NaN length cannot be cut, and past the bound no more cutting
            // is done; both are added as one line.
            if (!std::isfinite(whole) || dashes > maxDashes) {
                drawWhole(a0);
                continue;
            }
            // Nothing of this edge is seen, but the pattern must still advance by its full length,
            // or the dashes on the following edges would shift.
            if (!ClipSegment(a0, b, visible, t0, t1)) {
                flush();
                skip(whole);
                cur.Points.push_back(b);
                continue;
            }
            TDPoint a{a0.X + (b.X - a0.X) * t0, a0.Y + (b.Y - a0.Y) * t0};
            const TDPoint end{a0.X + (b.X - a0.X) * t1, a0.Y + (b.Y - a0.Y) * t1};
            // The edge starts outside the visible part. The pattern moves on over the hidden piece
            // and a new piece starts where the edge enters.
            if (t0 > 0) {
                flush();
                skip(whole * t0);
                cur.Points.push_back(a);
            }
            double len = whole * (t1 - t0);
            // Estimates the entries before cutting any: 2400 pixels of an 18, 6 pattern are 100
            // periods of two entries, so 200.
            if (dashes + int64_t(len / period * double(pattern.size())) > maxDashes) {
                // Too many dashes for the target: this and later edges are whole.
                dashes = maxDashes + 1;
                drawWhole(a);
                continue;
            }
            // Both a and len are what remains of the edge, so t is the share of the remainder and
            // not of the whole edge.
            while (len > 0) {
                const double step = std::min(left, len);
                const double t = step / len;
                const TDPoint m{a.X + (end.X - a.X) * t, a.Y + (end.Y - a.Y) * t};
                if (on) cur.Points.push_back(m);
                len -= step;
                left -= step;
                a = m;
                // The tolerance swallows rounding leftovers, which would otherwise make tiny extra
                // steps. An entry of length 0 also ends here at once.
                if (left <= 1e-9) {
                    if (on && cur.Points.size() > 1) out.push_back(cur);
                    cur.Points.clear();
                    next();
                    cur.Points.push_back(a);
                }
            }
            // The mirror of the entry case: the hidden tail only moves the pattern on, and the
            // next edge starts from b.
            if (t1 < 1) {
                flush();
                skip(whole * (1 - t1));
                cur.Points.push_back(b);
            }
        }
        // The figure may end in the middle of a dash, which no step above has stored yet.
        if (on && cur.Points.size() > 1) out.push_back(cur);
    }
    return out;
}

} // namespace

// --- pen and brush values ------------------------------------------------------------------

TGdiObjectRef MakePenObject(const TPen& Pen, double WidthPixels)
{
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::okPen;
    // Indexed by TPenStyle. A user style (7) becomes solid, as a TPen has no dash lengths to give,
    // and psAlternate (8) becomes dotted.
    static constexpr uint32_t styles[9] = {0, 1, 2, 3, 4, 5, 6, 0, 2};
    o->PenStyle = styles[std::min<int>(Pen.Style(), 8)];
    // A width of 0 is let through, since StrokeDevice draws at least one pixel. A non-finite width
    // becomes 1.
    o->PenWidth = std::isfinite(WidthPixels) ? std::clamp(WidthPixels, 0.0, 10000.0) : 1.0;
    // Makes StrokeDevice scale the width by PixelUnit and not by the mapping of the record being
    // played.
    o->PenCosmetic = true;
    o->Color = ColorToRGB(Pen.Color()) & 0xFFFFFF;
    return o;
}

TGdiObjectRef MakeBrushObject(const TBrush& Brush)
{
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::okBrush;
    o->Color = ColorToRGB(Brush.Color()) & 0xFFFFFF;
    // The bitmap goes before colour and style, as TBrush promises. Its pixels are copied, so the
    // object does not depend on the brush afterwards.
    if (Brush.Bitmap()) {
        o->BrushStyle = 3;
        o->Pattern = std::make_shared<TBitmap32>(*Brush.Bitmap());
    } else if (Brush.Style() == bsSolid) {
        o->BrushStyle = 0;
    } else if (Brush.Style() == bsClear) {
        o->BrushStyle = 1;
    } else {
        o->BrushStyle = 2;
        // The hatch styles start at 2, while HatchBit counts from 0: bsHorizontal (2) becomes 0
        // and bsDiagCross (7) becomes 5.
        o->Hatch = uint32_t(Brush.Style()) - 2;
    }
    return o;
}

// --- the canvas ----------------------------------------------------------------------------

TMetafileCanvas::TImpl::TImpl(const TMetafile& m, TBitmap32& b, const TFloatRect& dest,
                              int64_t budget, TPlayStats& stats)
    : M(m), B(b), Dest(dest), Budget(budget), Stats(stats)
{
    // There is at least one slot even when the header names none. All slots start empty and so are
    // listed in FreeSlots; StoreObject and DeleteIndex keep that list in step with the table.
    Handles.resize(std::max<uint32_t>(m.HandleCount(), 1));
    for (uint32_t i = 0; i < Handles.size(); ++i)
        FreeSlots.insert(FreeSlots.end(), i);
    S.Pen = StockObject(7);   // black pen
    S.Brush = StockObject(0); // white brush
    S.Font = StockObject(13); // system font
    const double dw = double(dest.Right) - dest.Left, dh = double(dest.Bottom) - dest.Top;
    // The mean of the two stretches, never under 1: a picture of 200 by 100 drawn at 600 by 300
    // gives 3. A picture without a size keeps the default of 1.
    if (m.Width() > 0 && m.Height() > 0)
        PixelUnit =
            std::clamp((std::fabs(dw) / m.Width() + std::fabs(dh) / m.Height()) / 2, 1.0, 1.0e4);
    if (m.Kind() == mkEmf) {
        const TPoint px = m.DevicePixels(), mm = m.DeviceMillimeters();
        // A reference device of 1920 pixels over 508 mm gives 3.7795 pixels per mm, the same as
        // the default kept when the header has no usable size.
        if (px.X > 0 && mm.X > 0) RefPxPerMmX = double(px.X) / mm.X;
        if (px.Y > 0 && mm.Y > 0) RefPxPerMmY = double(px.Y) / mm.Y;
        // The frame (0.01 mm) in reference pixels is stretched onto the destination.
        TRect f = m.Frame();
        // Dividing by 100 turns 0.01 mm into mm. A frame from 0 to 10000 is 100 mm, or 377.95
        // pixels of the reference device.
        double fl = f.Left * RefPxPerMmX / 100, ft = f.Top * RefPxPerMmY / 100;
        double fr = f.Right * RefPxPerMmX / 100, fb = f.Bottom * RefPxPerMmY / 100;
        // Without a usable frame the bounds take its place; they include their last pixel, so 1 is
        // added to the right and bottom.
        if (!(fr > fl) || !(fb > ft)) {
            const TRect bd = m.Bounds();
            fl = bd.Left;
            ft = bd.Top;
            fr = double(bd.Right) + 1;
            fb = double(bd.Bottom) + 1;
        }
        // Scales the source box to the destination and moves its corner there: fl lands on
        // dest.Left and fr on dest.Right. If the bounds are empty too, Playback stays the
        // identity.
        if (fr > fl && fb > ft)
            Playback = {dw / (fr - fl),
                        0,
                        0,
                        dh / (fb - ft),
                        dest.Left - fl * dw / (fr - fl),
                        dest.Top - ft * dh / (fb - ft)};
    } else {
        // A WMF maps its window onto the destination; the placeable box is the first window.
        S.MapMode = 8;
        const TRect pb = m.PlaceableBox();
        // The extents keep their sign, so a box whose bottom is less than its top is still mapped
        // with its top on the destination's top edge.
        if (pb.Right != pb.Left && pb.Bottom != pb.Top) {
            S.WinOrg = {double(pb.Left), double(pb.Top)};
            S.WinExt = {double(pb.Right) - pb.Left, double(pb.Bottom) - pb.Top};
        } else if (m.Width() > 0 && m.Height() > 0) {
            S.WinExt = {double(m.Width()), double(m.Height())};
        }
        S.VpOrg = {double(dest.Left), double(dest.Top)};
        S.VpExt = {dw, dh};
    }
}

TAffine TMetafileCanvas::TImpl::PageTransform() const
{
    // Fixed unit modes turn a logical unit into reference pixels by its length in mm, with a
    // negative Y scale because their Y axis points up. Mode 1 and unknown modes keep a scale of 1.
    double sx = 1, sy = 1;
    switch (S.MapMode) {
    case 2:
        sx = 0.1 * RefPxPerMmX, sy = -0.1 * RefPxPerMmY;
        break; // LOMETRIC
    case 3:
        sx = 0.01 * RefPxPerMmX, sy = -0.01 * RefPxPerMmY;
        break; // HIMETRIC
    case 4:
        sx = 0.254 * RefPxPerMmX, sy = -0.254 * RefPxPerMmY;
        break; // LOENGLISH
    case 5:
        sx = 0.0254 * RefPxPerMmX, sy = -0.0254 * RefPxPerMmY;
        break;
    case 6:
        sx = 25.4 / 1440 * RefPxPerMmX, sy = -25.4 / 1440 * RefPxPerMmY;
        break; // TWIPS
    case 7:
    case 8:
        // An extent of 0 cannot be divided by and falls back to a scale of 1.
        sx = S.WinExt.X != 0 ? S.VpExt.X / S.WinExt.X : 1;
        sy = S.WinExt.Y != 0 ? S.VpExt.Y / S.WinExt.Y : 1;
        // Mode 7 keeps the proportions: both axes take the smaller scale, each with its own sign.
        // Scales of 2 and -3 become 2 and -2.
        if (S.MapMode == 7) {
            const double k = std::min(std::fabs(sx), std::fabs(sy));
            sx = sx < 0 ? -k : k;
            sy = sy < 0 ? -k : k;
        }
        break;
    default:
        break;
    }
    // Sends the window origin to the viewport origin. With a window origin of 100, a viewport
    // origin of 10 and a scale of 2 the offset is -190, so 100 maps to 10.
    return {sx, 0, 0, sy, S.VpOrg.X - S.WinOrg.X * sx, S.VpOrg.Y - S.WinOrg.Y * sy};
}

double TMetafileCanvas::TImpl::Scale() const
{
    // The square root of the area factor, one number for mappings that stretch unevenly or turn:
    // stretches of 2 and 8 give 4. Pen widths and curve steps depend on it.
    const TAffine t = Full();
    const double det = std::fabs(t.A * t.D - t.B * t.C);
    return std::isfinite(det) ? std::sqrt(det) : 1.0;
}

// --- objects -------------------------------------------------------------------------------

TGdiObjectRef TMetafileCanvas::TImpl::StockObject(uint32_t index)
{
    // Built once and shared by every canvas, so these objects must not be changed after this.
    // Entries 9 and 15 stay null, and selecting them does nothing.
    static const std::vector<TGdiObjectRef> stock = [] {
        std::vector<TGdiObjectRef> v(20);
        auto brush = [](TColor c, uint32_t style) {
            auto o = std::make_shared<TGdiObject>();
            o->Kind = TGdiObject::okBrush;
            o->Color = c;
            o->BrushStyle = style;
            return o;
        };
        auto pen = [](TColor c, uint32_t style) {
            auto o = std::make_shared<TGdiObject>();
            o->Kind = TGdiObject::okPen;
            o->Color = c;
            o->PenStyle = style;
            o->PenCosmetic = true;
            o->PenWidth = 1;
            return o;
        };
        v[0] = brush(0xFFFFFF, 0);
        v[1] = brush(0xC0C0C0, 0);
        v[2] = brush(0x808080, 0);
        v[3] = brush(0x404040, 0);
        v[4] = brush(0x000000, 0);
        v[5] = brush(0, 1);
        v[6] = pen(0xFFFFFF, 0);
        v[7] = pen(0x000000, 0);
        v[8] = pen(0, 5);
        v[18] = brush(0xFFFFFF, 0);
        v[19] = pen(0x000000, 0);
        // Stock fonts, their heights in pixels (cell heights, the GUI font's an em).
        auto font = [](const char* face, int32_t height, int32_t weight) {
            auto o =
                MakeFontObject(height, 0, weight, false, false, false, QString::fromLatin1(face));
            o->FontInPixels = true;
            return o;
        };
        v[10] = font("Courier New", 12, 400); // OEM fixed
        v[11] = font("Courier New", 13, 400); // ANSI fixed
        v[12] = font("Arial", 13, 400);       // ANSI variable
        v[13] = font("Arial", 16, 700);       // system
        v[14] = v[13];                        // device default
        v[16] = font("Courier New", 15, 400); // system fixed
        v[17] = font("Tahoma", -11, 400);     // default GUI
        return v;
    }();
    return index < stock.size() ? stock[index] : nullptr;
}

void TMetafileCanvas::TImpl::StoreObject(uint32_t index, TGdiObjectRef obj)
{
    // Bounds the table, since the index comes from the file and would otherwise decide how much
    // memory is taken.
    if (index >= MetafileLimits::MaxHandles) return;
    // An index beyond the header's count makes the table grow. The slots skipped on the way are
    // empty and have to be listed as free.
    if (index >= Handles.size()) {
        for (uint32_t i = uint32_t(Handles.size()); i < index; ++i)
            FreeSlots.insert(i);
        Handles.resize(size_t(index) + 1);
    }
    FreeSlots.erase(index);
    // Replacing an object does not disturb a context that has the old one selected, as the state
    // holds its own reference.
    Handles[index] = std::move(obj);
}

void TMetafileCanvas::TImpl::SelectIndex(uint32_t index)
{
    // The top bit marks a stock object: 0x80000007 selects entry 7, the black pen. Other values
    // index the table, and out of range ones give null.
    TGdiObjectRef o = (index & 0x80000000u)    ? StockObject(index & 0x7FFFFFFFu)
                      : index < Handles.size() ? Handles[index]
                                               : nullptr;
    // An empty slot leaves the current selection as it is. Otherwise the object's kind decides
    // which selection it replaces.
    if (!o) return;
    if (o->Kind == TGdiObject::okPen) S.Pen = o;
    if (o->Kind == TGdiObject::okBrush) S.Brush = o;
    if (o->Kind == TGdiObject::okFont) S.Font = o;
}

void TMetafileCanvas::TImpl::DeleteIndex(uint32_t index)
{
    // A selected object stays in use until another one is selected.
    if (index < Handles.size() && Handles[index]) {
        Handles[index].reset();
        FreeSlots.insert(index);
    }
}

// --- fills and strokes ---------------------------------------------------------------------

bool TMetafileCanvas::TImpl::Spend(const TFloatRect& r)
{
    // Counts only the part inside the target's current clip, so callers narrow the clip with
    // TClipScope first where the context's clip should count.
    const TRect clip = B.ClipRect();
    const double w = std::min<double>(r.Right, clip.Right) - std::max<double>(r.Left, clip.Left);
    const double h = std::min<double>(r.Bottom, clip.Bottom) - std::max<double>(r.Top, clip.Top);
    // False here means only that there is nothing to see. The budget is untouched and playback
    // goes on, unlike when SpendPixels refuses.
    if (!(w > 0) || !(h > 0)) return false;
    // The margin of 2 gives thin shapes a cost too: 10 by 20 pixels cost 12 * 22 = 264.
    return SpendPixels((w + 2) * (h + 2));
}

bool TMetafileCanvas::TImpl::SpendPixels(double Pixels)
{
    // The negated comparison also refuses a NaN cost, which would otherwise slip past the limit.
    if (!(Pixels <= double(Budget))) {
        Budget = 0;
        Stats.BudgetExhausted = true;
        Stop = true;
        return false;
    }
    Budget -= int64_t(Pixels);
    return true;
}

// The rasterizer's work beyond the pixels: every edge is walked on each scanline it crosses
// inside the target, and every point is taken in, so a polygon of many long edges costs its
// crossings even where it covers few pixels.
bool TMetafileCanvas::TImpl::SpendEdges(const TArrayOfArrayOfFloatPoint& contours)
{
    const TRect clip = B.ClipRect();
    const double top = clip.Top, bottom = clip.Bottom;
    double cost = 0;
    for (const TArrayOfFloatPoint& c : contours) {
        const size_t n = c.size();
        cost += double(n) * PlayerLimits::PointCost;
        for (size_t i = 0; i < n; ++i) {
            const TFloatPoint& a = c[i];
            // The last point is joined to the first, because a fill closes its contours.
            const TFloatPoint& b = c[i + 1 < n ? i + 1 : 0];
            const double y0 = std::max<double>(std::min(a.Y, b.Y), top);
            const double y1 = std::min<double>(std::max(a.Y, b.Y), bottom);
            // Only scanlines within the clip count. A horizontal edge, or one wholly above or
            // below the clip, adds nothing beyond its points.
            if (y1 > y0) cost += (y1 - y0 + 1) * PlayerLimits::CrossingCost;
        }
    }
    return SpendPixels(cost);
}

void TMetafileCanvas::TImpl::FillDevice(const TArrayOfArrayOfFloatPoint& contours,
                                        TPolyFillMode mode, const TGdiObject& brush)
{
    if (brush.BrushStyle == 1 || contours.empty() || Stop) return;
    // Has to come before Spend, which reads the narrowed clip rectangle. Its destructor puts the
    // old rectangle back on every way out.
    TClipScope scope(*this);
    TPolygon32 poly;
    poly.SetAntialiased(true);
    poly.SetFillMode(mode);
    poly.SetPoints(contours);
    // Spend goes first, so a shape outside the clip is dropped without being charged for its
    // edges.
    if (!Spend(poly.GetBoundsRect()) || !SpendEdges(contours)) return;
    const TColor32 color = Color32(brush.Color & 0xFFFFFF);
    const int32_t rop = S.Rop2;
    // The plain case needs neither the destination's colour nor a look at each pixel, so the
    // polygon is filled with one colour.
    if (brush.BrushStyle == 0 && rop == 13 && !S.Clip) {
        poly.DrawFill(B, color);
        return;
    }
    if (rop == 11) return; // R2_NOP
    const TByteMap* clip = S.Clip.get();
    const bool merge = B.CombineMode() == cmMerge;
    const TColor32 bk = Color32(S.BkColor & 0xFFFFFF);
    const bool opaqueBk = S.BkMode == 2;
    const TBitmap32* pattern = brush.BrushStyle == 3 && brush.Pattern && !brush.Pattern->Empty()
                                   ? brush.Pattern.get()
                                   : nullptr;
    // Enlarges the hatch cells with the picture: at a PixelUnit of 3 each hatch pixel covers 3 by
    // 3 target pixels.
    const int32_t unit = std::max(1, int32_t(std::lround(PixelUnit)));
    // Called for runs of n pixels from (x, y), with one coverage value for each. The clip mask has
    // the target's size, so the same coordinates index it.
    poly.DrawFill(B, [&](TColor32* dst, int32_t x, int32_t y, int32_t n, const uint8_t* cov) {
        const uint8_t* m = clip ? clip->ScanLine(y) + x : nullptr;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t a = cov[i];
            if (m) a = Div255(a * m[i]);
            // Raster operations take whole pixels, as on the devices they were made for: an
            // XOR drawn twice over the same shape gives the picture back exactly.
            if (rop != 13) a = a >= 128 ? 255 : 0;
            if (a == 0) continue;
            TColor32 c = color;
            if (brush.BrushStyle == 2) {
                if (!HatchBit(brush.Hatch, (x + i) / unit, y / unit)) {
                    // With a transparent background the gaps between hatch lines leave the target
                    // alone; otherwise they take the background colour.
                    if (!opaqueBk) continue;
                    c = bk;
                }
            } else if (pattern) {
                // The tiles are laid from the target's corner and not from the shape's, so
                // neighbouring shapes with the same pattern join without a seam.
                const int32_t px = (x + i) % pattern->Width(), py = y % pattern->Height();
                c = pattern->Pixel(px, py) | 0xFF000000u;
            }
            if (rop != 13) c = 0xFF000000u | Rop2Apply(rop, c, dst[i]);
            const TColor32 f = SetAlpha(c, uint8_t(Div255(a * (c >> 24))));
            dst[i] = merge ? MergeReg(f, dst[i]) : BlendReg(f, dst[i]);
        }
    });
}

void TMetafileCanvas::TImpl::StrokeDevice(const TFigures& figures, const TGdiObject& pen)
{
    // The low four bits hold the line style; the join and cap bits further up are read below.
    const uint32_t style = pen.PenStyle & 0xF;
    if (style == 5 || figures.empty() || Stop) return; // PS_NULL
    // Cosmetic widths follow the picture's size on the target, geometric ones the current mapping.
    // Either way the line is at least one pixel wide.
    double width = pen.PenCosmetic ? pen.PenWidth * PixelUnit : pen.PenWidth * Scale();
    if (!std::isfinite(width)) width = 1;
    width = std::clamp(width, 1.0, 1.0e5);
    TFigures lines = figures;
    // Cosmetic pens dash in pixels as a screen does; geometric ones in pen widths, with gaps
    // wide enough to stay open under round caps. A user style gives its own lengths, in
    // pixels for cosmetic pens and logical units for geometric ones.
    const bool cosmetic = pen.PenCosmetic;
    const double d = cosmetic ? PixelUnit : std::max(width, 1.0);
    static const std::vector<double> cosmeticDashes[5] = {
        {}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    static const std::vector<double> geometricDashes[5] = {
        {}, {3, 2}, {1, 2}, {3, 2, 1, 2}, {3, 2, 1, 2, 1, 2}};
    std::vector<double> pattern;
    if (style >= 1 && style <= 4) {
        // Entry 0 of each table is empty, since solid lines need no pattern. A geometric dashed
        // pen 4 pixels wide gets 3 * 4 = 12 on and 2 * 4 = 8 off.
        pattern = (cosmetic ? cosmeticDashes : geometricDashes)[style];
        for (double& v : pattern)
            v *= d;
    } else if (style == 7) {
        const double unit = cosmetic ? PixelUnit : Scale();
        for (double v : pen.PenDashes)
            pattern.push_back(v * unit);
    }
    // What the target shows of the lines: its clip, widened by what a join or cap adds.
    const TRect clip = B.ClipRect();
    // A miter can stick out by half the width times the limit. With width 10 and limit 10 the
    // reach is 52 pixels, so lines that far outside the clip still count.
    const double reach = width * std::max(1.0, S.MiterLimit) / 2 + 2;
    const TFloatRect visible{float(clip.Left - reach), float(clip.Top - reach),
                             float(clip.Right + reach), float(clip.Bottom + reach)};
    if (!pattern.empty()) {
        // A few dashes per target pixel at most.
        const int64_t maxDashes = std::clamp<int64_t>(
            int64_t(clip.Right - clip.Left) * (clip.Bottom - clip.Top) / 16, 4096, 1 << 20);
        lines = Dash(lines, pattern, visible, maxDashes);
    }
    // Stroking costs about the width (and a cap) along the seen length of every line.
    double cost = 0;
    // Paid before the outline is built, so that an oversized stroke is refused early. One undashed
    // line with 100 visible pixels and width 1 costs 9 for its ends and 300 along its length.
    for (const TPathFigure& f : lines) {
        cost += (width + 2) * (width + 2);
        for (size_t i = 0; i + 1 < f.Points.size(); ++i) {
            double t0, t1;
            if (!ClipSegment(f.Points[i], f.Points[i + 1], visible, t0, t1)) continue;
            cost += (t1 - t0) *
                    std::hypot(f.Points[i + 1].X - f.Points[i].X,
                               f.Points[i + 1].Y - f.Points[i].Y) *
                    (width + 2);
        }
    }
    if (!SpendPixels(cost)) return;
    // Each field is compared as a whole; a value that is not listed falls back to round joins and
    // round caps.
    const uint32_t joinBits = pen.PenStyle & 0xF000, capBits = pen.PenStyle & 0xF00;
    const TJoinStyle join = joinBits == 0x1000 ? jsBevel : joinBits == 0x2000 ? jsMiter : jsRound;
    // Cosmetic lines end flat, because caps would lengthen the dashes and narrow the gaps.
    const TEndStyle cap = cosmetic           ? esButt
                          : capBits == 0x100 ? esSquare
                          : capBits == 0x200 ? esButt
                                             : esRound;
    TGdiObject brush;
    brush.Kind = TGdiObject::okBrush;
    brush.Color = pen.Color;
    // SetClosed holds for a whole polygon, so open and closed figures are outlined in two passes.
    for (int closed = 0; closed < 2; ++closed) {
        TFigures part;
        for (const TPathFigure& f : lines)
            if (f.Closed == bool(closed) && !f.Points.empty()) part.push_back(f);
        if (part.empty()) continue;
        TPolygon32 poly;
        poly.SetClosed(closed);
        poly.SetPoints(ToContours(part));
        TPolygon32 outline =
            poly.StrokeOutline(float(width), join, cap, float(std::max(1.0, S.MiterLimit)));
        // Winding fill keeps the places where an outline overlaps itself solid. Going through
        // FillDevice gives strokes the same clip and raster operation as fills.
        FillDevice(outline.Points().ToLines(), pfWinding, brush);
    }
}

void TMetafileCanvas::TImpl::Draw(TFigures figures, bool fill, bool stroke)
{
    // While a path is recorded nothing is painted, and fill and stroke are ignored; FillPath
    // decides on them later.
    if (InPath) {
        for (TPathFigure& f : figures) {
            PathPoints += int64_t(f.Points.size());
            // The figure that passes the limit and those after it are dropped. Later calls keep
            // counting up, so nothing more gets in until the path is taken or begun again.
            if (PathPoints > PlayerLimits::MaxPathPoints) return;
            Path.push_back(std::move(f));
        }
        // The next PolylineTo must begin a figure of its own and not extend the shape just added.
        PathOpenFigure = false;
        return;
    }
    // The fill goes first, so that the inner half of the outline stays visible on top of it.
    if (fill && S.Brush) {
        TFigures closed = figures;
        FillDevice(ToContours(closed), S.PolyFill == 2 ? pfWinding : pfAlternate, *S.Brush);
    }
    if (stroke && S.Pen) StrokeDevice(figures, *S.Pen);
}

// --- shapes in logical coordinates ---------------------------------------------------------

void TMetafileCanvas::TImpl::Polyline(const std::vector<TDPoint>& logical, bool closed, bool fill)
{
    if (logical.empty()) return;
    // Taken once for all points, as Full multiplies three transforms on every call.
    const TAffine t = Full();
    TPathFigure f;
    f.Closed = closed;
    f.Points.reserve(logical.size());
    for (const TDPoint& p : logical)
        f.Points.push_back(t.Map(p));
    Draw({std::move(f)}, fill, true);
}

void TMetafileCanvas::TImpl::PolyPolygon(const std::vector<std::vector<TDPoint>>& logical,
                                         bool fill, bool stroke)
{
    const TAffine t = Full();
    TFigures figs;
    for (const auto& poly : logical) {
        TPathFigure f;
        // Filled input is a set of polygons; without a fill the figures are separate open lines.
        f.Closed = fill;
        for (const TDPoint& p : poly)
            f.Points.push_back(t.Map(p));
        figs.push_back(std::move(f));
    }
    Draw(std::move(figs), fill, stroke);
}

void TMetafileCanvas::TImpl::MoveTo(TDPoint logical)
{
    // Inside a path this only ends the open figure. PolylineTo starts the next one when a line
    // follows, so moves alone leave no empty figures behind.
    S.Cur = logical;
    PathOpenFigure = false;
}

void TMetafileCanvas::TImpl::PolylineTo(const std::vector<TDPoint>& logical)
{
    if (logical.empty()) return;
    const TAffine t = Full();
    if (InPath) {
        // A new figure starts at the current position, which the record itself does not repeat.
        if (!PathOpenFigure || Path.empty()) {
            Path.push_back({{t.Map(S.Cur)}, false});
            PathOpenFigure = true;
        }
        for (const TDPoint& p : logical) {
            if (++PathPoints > PlayerLimits::MaxPathPoints) break;
            Path.back().Points.push_back(t.Map(p));
        }
    } else {
        TPathFigure f;
        f.Points.push_back(t.Map(S.Cur));
        for (const TDPoint& p : logical)
            f.Points.push_back(t.Map(p));
        if (S.Pen) StrokeDevice({f}, *S.Pen);
    }
    // Moves on even when the path was full and points were dropped, so that later records start
    // from the right place.
    S.Cur = logical.back();
}

void TMetafileCanvas::TImpl::LineTo(TDPoint logical)
{
    PolylineTo({logical});
}

void TMetafileCanvas::TImpl::PolyBezier(const std::vector<TDPoint>& logical, bool fromCurrent)
{
    std::vector<TDPoint> pts;
    if (fromCurrent) pts.push_back(S.Cur);
    pts.insert(pts.end(), logical.begin(), logical.end());
    // One curve takes four points: the start, two control points and the end.
    if (pts.size() < 4) return;
    // Flattened in device space, finer for longer curves.
    const TAffine t = Full();
    std::vector<TDPoint> flat{pts[0]};
    // Each curve ends where the next begins, so 7 points give 2 curves. Points left over at the
    // end are ignored.
    for (size_t i = 0; i + 3 < pts.size(); i += 3) {
        const TDPoint p0 = t.Map(pts[i]), p1 = t.Map(pts[i + 1]), p2 = t.Map(pts[i + 2]),
                      p3 = t.Map(pts[i + 3]);
        const double len = std::hypot(p1.X - p0.X, p1.Y - p0.Y) +
                           std::hypot(p2.X - p1.X, p2.Y - p1.Y) +
                           std::hypot(p3.X - p2.X, p3.Y - p2.Y);
        // One step for about every 4 device pixels of the control polygon: a length of 100 gives
        // 25 steps. The bounds keep short curves bent and very long ones affordable.
        const int n = std::isfinite(len) ? int(std::clamp(len / 4, 2.0, 256.0)) : 2;
        if (int64_t(flat.size()) + n > PlayerLimits::MaxPolyPoints) break;
        for (int k = 1; k <= n; ++k) {
            const double u = double(k) / n, v = 1 - u;
            // The mapped points serve only to choose the number of steps. The curve itself is
            // computed in logical units, because Polyline and PolylineTo do the mapping.
            const TDPoint a = pts[i], b = pts[i + 1], c = pts[i + 2], d = pts[i + 3];
            flat.push_back(
                {v * v * v * a.X + 3 * v * v * u * b.X + 3 * v * u * u * c.X + u * u * u * d.X,
                 v * v * v * a.Y + 3 * v * v * u * b.Y + 3 * v * u * u * c.Y + u * u * u * d.Y});
        }
    }
    if (fromCurrent) {
        // PolylineTo puts in the current position itself, so the first point would be there twice.
        flat.erase(flat.begin());
        PolylineTo(flat);
    } else {
        Polyline(flat, false, false);
        S.Cur = flat.back();
    }
}

void TMetafileCanvas::TImpl::Rectangle(double l, double t, double r, double b)
{
    Polyline({{l, t}, {r, t}, {r, b}, {l, b}}, true, true);
}

namespace {

// Points of an ellipse arc in logical space, from angle a0 by sweep (radians, y down, a
// positive sweep turning counter-clockwise on the screen), split by its device length.
std::vector<TDPoint> ArcPoints(double cx, double cy, double rx, double ry, double a0, double sweep,
                               double deviceScale)
{
    // A full circle of radius 50 at scale 1 is 314 pixels long and gets 104 steps of about 3
    // pixels.
    const double len = std::fabs(sweep) * std::max(std::fabs(rx), std::fabs(ry)) * deviceScale;
    const int n = std::isfinite(len) ? int(std::clamp(len / 3, 4.0, 2048.0)) : 4;
    std::vector<TDPoint> p;
    p.reserve(size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        // The sine is subtracted because Y grows downwards. Both ends are included, so there are n
        // + 1 points.
        p.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return p;
}

} // namespace

void TMetafileCanvas::TImpl::Ellipse(double l, double t, double r, double b)
{
    Polyline(ArcPoints((l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 2 * kPi, Scale()),
             true, true);
}

void TMetafileCanvas::TImpl::RoundRect(double l, double t, double r, double b, double w, double h)
{
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Corners wider than the box are cut to half its side: a corner width of 30 in a box 20 wide
    // gives a radius of 10.
    const double rx = std::min(std::fabs(w) / 2, (r - l) / 2),
                 ry = std::min(std::fabs(h) / 2, (b - t) / 2);
    std::vector<TDPoint> p;
    auto corner = [&](double cx, double cy, double a0) {
        const auto q = ArcPoints(cx, cy, rx, ry, a0, kPi / 2, Scale());
        p.insert(p.end(), q.begin(), q.end());
    };
    // Runs counter-clockwise from the top right corner. The straight sides come from joining the
    // end of one corner to the start of the next, so this order must stay.
    corner(r - rx, t + ry, 0);
    corner(l + rx, t + ry, kPi / 2);
    corner(l + rx, b - ry, kPi);
    corner(r - rx, b - ry, 1.5 * kPi);
    Polyline(p, true, true);
}

void TMetafileCanvas::TImpl::ArcShape(double l, double t, double r, double b, TDPoint start,
                                      TDPoint end, int kind)
{
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2,
                 ry = std::fabs(b - t) / 2;
    // The point only gives a direction from the centre; scaling by the radii turns it into the
    // ellipse's own angle. With radii 20 and 10, a point 20 to the right and 10 up gives 45
    // degrees. A radius of 0 counts as 1 here.
    const double a0 =
        std::atan2(-(start.Y - cy) * (rx > 0 ? rx : 1), (start.X - cx) * (ry > 0 ? ry : 1));
    const double a1 =
        std::atan2(-(end.Y - cy) * (rx > 0 ? rx : 1), (end.X - cx) * (ry > 0 ? ry : 1));
    double sweep = a1 - a0;
    // Brings the sweep to the sign of the drawing direction. Equal start and end angles give 0,
    // which becomes a full turn.
    if (S.ArcDirection == 2) { // clockwise
        while (sweep >= 0)
            sweep -= 2 * kPi;
    } else {
        while (sweep <= 0)
            sweep += 2 * kPi;
    }
    if (!std::isfinite(sweep)) return;
    std::vector<TDPoint> p = ArcPoints(cx, cy, rx, ry, a0, sweep, Scale());
    if (kind == 3) {
        // Joins the current position to the start of the arc; that point is then removed so that
        // it is not added twice.
        LineTo(p.front());
        p.erase(p.begin());
        PolylineTo(p);
        return;
    }
    // The centre makes the closed shape a pie slice. Without it, closing the figure draws the
    // chord.
    if (kind == 2) p.push_back({cx, cy});
    if (kind == 0) {
        Polyline(p, false, false);
        return;
    }
    Polyline(p, true, true);
}

void TMetafileCanvas::TImpl::AngleArc(TDPoint c, double radius, double startDeg, double sweepDeg)
{
    if (!std::isfinite(startDeg) || !std::isfinite(sweepDeg)) return;
    // At most ten turns either way, so that a huge angle is not drawn over itself many times.
    sweepDeg = std::clamp(sweepDeg, -3600.0, 3600.0);
    const auto p =
        ArcPoints(c.X, c.Y, radius, radius, startDeg * kPi / 180, sweepDeg * kPi / 180, Scale());
    // The current position is joined to the start of the arc by a line, and the end of the arc
    // becomes the new current position.
    PolylineTo(p);
}

void TMetafileCanvas::TImpl::SetPixel(TDPoint logical, TColor color)
{
    const TDPoint d = ToDevice(logical.X, logical.Y);
    // One picture pixel becomes a square of PixelUnit target pixels. It goes through FillDevice,
    // so the clip and the raster operation apply.
    const double u = PixelUnit;
    TGdiObject brush;
    brush.Kind = TGdiObject::okBrush;
    brush.Color = color & 0xFFFFFF;
    const float x = ToFloat(d).X, y = ToFloat(d).Y;
    FillDevice({{{x, y}, {float(x + u), y}, {float(x + u), float(y + u)}, {x, float(y + u)}}},
               pfAlternate, brush);
}

// --- paths ---------------------------------------------------------------------------------

void TMetafileCanvas::TImpl::BeginPath()
{
    // An earlier path that was never used is thrown away.
    InPath = true;
    Path.clear();
    PathPoints = 0;
    PathOpenFigure = false;
}

void TMetafileCanvas::TImpl::CloseFigure()
{
    if (InPath && !Path.empty()) {
        Path.back().Closed = true;
        // A line that follows starts a new figure at the current position and does not extend the
        // closed one.
        PathOpenFigure = false;
    }
}

void TMetafileCanvas::TImpl::FillPath(bool fill, bool stroke)
{
    // Must come before Draw, which would otherwise put the figures straight back into the path.
    InPath = false;
    TFigures figs = std::move(Path);
    Path.clear();
    PathPoints = 0;
    // Filling closes every figure, and the stroke then draws the closing edges as well.
    if (fill)
        for (TPathFigure& f : figs)
            f.Closed = true;
    Draw(std::move(figs), fill, stroke);
}

void TMetafileCanvas::TImpl::WidenPath()
{
    if (!S.Pen || Path.empty()) return;
    // The same width rule as in StrokeDevice, so the widened path matches what the pen would draw.
    double width = S.Pen->PenCosmetic ? S.Pen->PenWidth * PixelUnit : S.Pen->PenWidth * Scale();
    width = std::isfinite(width) ? std::clamp(width, 1.0, 1.0e5) : 1.0;
    TFigures widened;
    for (int closed = 0; closed < 2; ++closed) {
        TFigures part;
        for (const TPathFigure& f : Path)
            if (f.Closed == bool(closed)) part.push_back(f);
        if (part.empty()) continue;
        TPolygon32 poly;
        poly.SetClosed(closed);
        poly.SetPoints(ToContours(part));
        const TPolygon32 outline = poly.StrokeOutline(float(width));
        // The outline is already in device pixels, like the rest of the path, so its points are
        // stored without mapping.
        for (const auto& c : outline.Points()) {
            TPathFigure f;
            f.Closed = true;
            for (const TFloatPoint& p : c)
                f.Points.push_back({p.X, p.Y});
            widened.push_back(std::move(f));
        }
    }
    Path = std::move(widened);
}

void TMetafileCanvas::TImpl::SelectClipPath(int32_t mode)
{
    // The path is used up: it is moved out and recording ends, whatever the clip mode does.
    InPath = false;
    TFigures figs = std::move(Path);
    Path.clear();
    PathPoints = 0;
    ClipCombine(ToContours(figs), S.PolyFill == 2 ? pfWinding : pfAlternate, mode);
}

// --- clipping ------------------------------------------------------------------------------

void TMetafileCanvas::TImpl::ClipCombine(const TArrayOfArrayOfFloatPoint& contours,
                                         TPolyFillMode fill, int32_t mode)
{
    if (mode < 1 || mode > 5 || Stop) return;
    // An upright rectangle narrows the clip box; anything else costs a mask of the target.
    if ((mode == 1 || mode == 5) && contours.size() == 1 && contours[0].size() == 4) {
        const TArrayOfFloatPoint& q = contours[0];
        // The corners may start along a horizontal or a vertical side, so both orders are tested.
        // The equality is exact; a slightly turned rectangle gets a mask.
        const bool upright =
            (q[0].Y == q[1].Y && q[1].X == q[2].X && q[2].Y == q[3].Y && q[3].X == q[0].X) ||
            (q[0].X == q[1].X && q[1].Y == q[2].Y && q[2].X == q[3].X && q[3].Y == q[0].Y);
        if (upright) {
            const float l = std::min({q[0].X, q[1].X, q[2].X}),
                        r = std::max({q[0].X, q[1].X, q[2].X});
            const float t = std::min({q[0].Y, q[1].Y, q[2].Y}),
                        b = std::max({q[0].Y, q[1].Y, q[2].Y});
            const TRect box{int32_t(std::lround(l)), int32_t(std::lround(t)),
                            int32_t(std::lround(r)), int32_t(std::lround(b))};
            // Copying replaces the whole clip and so drops the mask. Intersecting leaves a mask in
            // force and only narrows the box.
            if (mode == 5) {
                S.Clip.reset();
                S.ClipBox = box;
            } else {
                S.ClipBox = IntersectRects(S.ClipBox, box);
            }
            return;
        }
    }
    // A mask touches every pixel of the target, so it is charged for the full area before it is
    // allocated.
    if (!Spend({0, 0, float(B.Width()), float(B.Height())})) return;
    auto mask = std::make_shared<TByteMap>(B.Width(), B.Height());
    TPolygon32 poly;
    poly.SetAntialiased(true);
    poly.SetFillMode(fill);
    poly.SetPoints(contours);
    if (!contours.empty()) poly.RasterizeToByteMap(*mask);
    const TByteMap* old = S.Clip.get();
    const TRect cb = S.ClipBox;
    for (int32_t y = 0; y < mask->Height(); ++y) {
        uint8_t* m = mask->ScanLine(y);
        const uint8_t* o = old ? old->ScanLine(y) : nullptr;
        for (int32_t x = 0; x < mask->Width(); ++x) {
            const uint32_t a = o ? o[x] : (cb.Contains(x, y) ? 255u : 0u), b = m[x];
            // Coverage is combined per pixel. For a = 255 and b = 128, mode 1 gives 128, modes 3
            // and 4 give 127 and mode 2 gives 255; mode 5 keeps b.
            uint32_t v = b;
            if (mode == 1) v = Div255(a * b);
            if (mode == 2) v = std::max(a, b);
            if (mode == 3) v = a > b ? a - b : b - a;
            if (mode == 4) v = Div255(a * (255 - b));
            m[x] = uint8_t(v);
        }
    }
    // The mask now holds the whole clip; the box only bounds the target.
    S.ClipBox = TDcState().ClipBox;
    S.Clip = std::move(mask);
}

void TMetafileCanvas::TImpl::ClipRectLogical(double l, double t, double r, double b, bool exclude)
{
    const TAffine tr = Full();
    // The corners go round the rectangle in order, as the test for upright rectangles in
    // ClipCombine needs. Excluding uses mode 4, which needs a mask.
    TArrayOfFloatPoint c{ToFloat(tr.Map({l, t})), ToFloat(tr.Map({r, t})), ToFloat(tr.Map({r, b})),
                         ToFloat(tr.Map({l, b}))};
    ClipCombine({c}, pfAlternate, exclude ? 4 : 1);
}

void TMetafileCanvas::TImpl::ClipOffset(double dx, double dy)
{
    const TAffine t = Full();
    // Subtracting the mapped origin leaves only the scaled and turned offset, without the
    // translation of the mapping.
    const TDPoint o = t.Map({0, 0}), p = t.Map({dx, dy});
    const int ox = int(std::lround(std::clamp(p.X - o.X, -1e6, 1e6)));
    const int oy = int(std::lround(std::clamp(p.Y - o.Y, -1e6, 1e6)));
    // The default box stands for no limit and stays where it is, so that it still compares equal
    // to the default.
    if (!(S.ClipBox == TDcState().ClipBox))
        S.ClipBox = {S.ClipBox.Left + ox, S.ClipBox.Top + oy, S.ClipBox.Right + ox,
                     S.ClipBox.Bottom + oy};
    if (!S.Clip || !Spend({0, 0, float(B.Width()), float(B.Height())})) return;
    // Saved states may share the old mask, so the moved one is built as a new mask.
    auto mask = std::make_shared<TByteMap>(B.Width(), B.Height());
    for (int y = 0; y < mask->Height(); ++y)
        for (int x = 0; x < mask->Width(); ++x)
            mask->SetValue(x, y, S.Clip->ValueS(x - ox, y - oy));
    S.Clip = std::move(mask);
}

std::vector<TDPoint> TMetafileCanvas::TImpl::RegionCorner(const TRect& r) const
{
    // Region rectangles are in the recording device's pixels.
    const TAffine t = M.Kind() == mkEmf ? Playback : PageTransform();
    return {t.Map({double(r.Left), double(r.Top)}), t.Map({double(r.Right), double(r.Top)}),
            t.Map({double(r.Right), double(r.Bottom)}), t.Map({double(r.Left), double(r.Bottom)})};
}

void TMetafileCanvas::TImpl::ClipRegion(const std::vector<TRect>& rects, int32_t mode)
{
    // Copying an empty region means no clip at all. In the other modes an empty list goes on as an
    // empty shape.
    if (mode == 5 && rects.empty()) {
        ClipReset();
        return;
    }
    TArrayOfArrayOfFloatPoint c;
    for (const TRect& r : rects) {
        TArrayOfFloatPoint q;
        for (const TDPoint& p : RegionCorner(r))
            q.push_back(ToFloat(p));
        c.push_back(std::move(q));
    }
    // Winding fill makes overlapping rectangles count as one area; alternate fill would cut holes
    // where they overlap.
    ClipCombine(c, pfWinding, mode);
}

void TMetafileCanvas::TImpl::FillRegion(const std::vector<TRect>& rects, const TGdiObject& brush)
{
    TArrayOfArrayOfFloatPoint c;
    for (const TRect& r : rects) {
        TArrayOfFloatPoint q;
        for (const TDPoint& p : RegionCorner(r))
            q.push_back(ToFloat(p));
        c.push_back(std::move(q));
    }
    FillDevice(c, pfWinding, brush);
}

// --- bitmaps -------------------------------------------------------------------------------

void TMetafileCanvas::TImpl::DrawBitmap(const TBitmap32& bmp, TRect src, double x, double y,
                                        double w, double h, uint32_t rop, bool useAlpha,
                                        uint8_t constAlpha)
{
    if (bmp.Empty() || Stop) return;
    src = IntersectRects(src.Left <= src.Right ? src
                                               : TRect{src.Right, src.Top, src.Left, src.Bottom},
                         bmp.BoundsRect());
    if (src.IsEmpty()) return;
    const TAffine t = Full();
    const TDPoint p0 = t.Map({x, y}), px = t.Map({x + w, y}), py = t.Map({x, y + h});
    // Device point = p0 + u (px - p0) + v (py - p0), u and v in 0..1 across the picture.
    const double ax = px.X - p0.X, ay = px.Y - p0.Y, bx = py.X - p0.X, by = py.Y - p0.Y;
    const double det = ax * by - ay * bx;
    // The mapped rectangle has collapsed to a line or a point, and the inverse below would divide
    // by almost nothing.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return;
    const TDPoint p3 = {px.X + bx, px.Y + by};
    TFloatRect box{
        float(std::min({p0.X, px.X, py.X, p3.X})), float(std::min({p0.Y, px.Y, py.Y, p3.Y})),
        float(std::max({p0.X, px.X, py.X, p3.X})), float(std::max({p0.Y, px.Y, py.Y, p3.Y}))};
    TClipScope scope(*this);
    if (!Spend(box)) return;
    const TRect clip = B.ClipRect();
    // Limits the value before the cast, since a float outside the range of int has no defined
    // result.
    auto pixel = [](float v) { return int(std::clamp(double(v), -1.0e9, 1.0e9)); };
    const int x0 = std::max(clip.Left, pixel(std::floor(box.Left))),
              x1 = std::min(clip.Right, pixel(std::ceil(box.Right)));
    const int y0 = std::max(clip.Top, pixel(std::floor(box.Top))),
              y1 = std::min(clip.Bottom, pixel(std::ceil(box.Bottom)));
    const bool merge = B.CombineMode() == cmMerge;
    const TByteMap* mask = S.Clip.get();
    for (int yy = y0; yy < y1; ++yy) {
        TColor32* row = B.ScanLine(yy);
        for (int xx = x0; xx < x1; ++xx) {
            // Works back from each target pixel's centre to its place in the picture, so turned
            // and mirrored mappings leave no holes.
            const double dx = xx + 0.5 - p0.X, dy = yy + 0.5 - p0.Y;
            const double u = (dx * by - dy * bx) / det, v = (ax * dy - ay * dx) / det;
            // The range excludes 1, so two pictures that share an edge do not both paint the
            // pixels on it.
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            // Takes the nearest source pixel. With a source 10 wide drawn 20 wide from 0, target
            // pixel 5 has u = 5.5 / 20 = 0.275 and reads source column 2. The min guards the last
            // column against rounding.
            const int sx = src.Left + std::min(src.Width() - 1, int(u * src.Width()));
            const int sy = src.Top + std::min(src.Height() - 1, int(v * src.Height()));
            TColor32 c = bmp.Pixel(sx, sy);
            uint32_t a = useAlpha ? (c >> 24) : 255;
            a = Div255(a * constAlpha);
            if (mask) a = Div255(a * mask->Value(xx, yy));
            if (a == 0) continue;
            // These codes combine source and target colours. The others fall to default, which
            // leaves the source colour as it is.
            switch (rop) {
            case 0x008800C6:
                c = 0xFF000000u | ((c & row[xx]) & 0xFFFFFF);
                break; // SRCAND
            case 0x00EE0086:
                c = 0xFF000000u | ((c | row[xx]) & 0xFFFFFF);
                break; // SRCPAINT
            case 0x00660046:
                c = 0xFF000000u | ((c ^ row[xx]) & 0xFFFFFF);
                break; // SRCINVERT
            case 0x00330008:
                c = 0xFF000000u | (~c & 0xFFFFFF);
                break; // NOTSRCCOPY
            default:
                break;
            }
            const TColor32 f = SetAlpha(c, uint8_t(a));
            row[xx] = merge ? MergeReg(f, row[xx]) : BlendReg(f, row[xx]);
        }
    }
}

void TMetafileCanvas::TImpl::PatBlt(double x, double y, double w, double h, uint32_t rop)
{
    TGdiObject brush;
    brush.Kind = TGdiObject::okBrush;
    if (rop == 0x00000042) {
        brush.Color = 0; // BLACKNESS
    } else if (rop == 0x00FF0062) {
        brush.Color = 0xFFFFFF; // WHITENESS
    } else if (rop == 0x00F00021 && S.Brush) {
        // Works on a copy, so the selected brush object stays as it is.
        brush = *S.Brush; // PATCOPY
    } else {
        return;
    }
    const int32_t oldRop = S.Rop2;
    // The operation came with the record, so the context's own mode must not be applied on top. It
    // is put back after the fill.
    S.Rop2 = 13;
    const TAffine t = Full();
    TArrayOfFloatPoint c{ToFloat(t.Map({x, y})), ToFloat(t.Map({x + w, y})),
                         ToFloat(t.Map({x + w, y + h})), ToFloat(t.Map({x, y + h}))};
    FillDevice({c}, pfAlternate, brush);
    S.Rop2 = oldRop;
}

// --- saved states --------------------------------------------------------------------------

void TMetafileCanvas::TImpl::StateSave()
{
    // Beyond the limit a save is dropped without an error.
    if (int32_t(Saved.size()) >= PlayerLimits::MaxSavedStates) return;
    Saved.push_back(S);
}

void TMetafileCanvas::TImpl::StateRestore(int32_t n)
{
    // Negative: that many states back; positive: the n-th saved state.
    int64_t index = n < 0 ? int64_t(Saved.size()) + n : int64_t(n) - 1;
    if (index < 0 || index >= int64_t(Saved.size())) return;
    S = Saved[size_t(index)];
    // The restored state and all saved after it leave the list, so they cannot be restored again.
    Saved.resize(size_t(index));
}

// --- DIBs ----------------------------------------------------------------------------------

std::optional<TBitmap32> DecodeDib(const TRecordReader& r, uint64_t info, uint64_t infoSize,
                                   uint64_t bits, uint64_t bitsSize, bool keepAlpha)
{
    const bool packed = bits == kPackedDibBits;
    // Every range is checked against the record before use; separate pixel bits must lie wholly
    // inside it as well.
    if (!r.Has(info, 12) || infoSize < 12 || !r.Has(info, infoSize) ||
        (!packed && !r.Has(bits, bitsSize)))
        return std::nullopt;
    const uint32_t hs = r.U32(info);
    int64_t w = 0, h = 0;
    uint32_t bpp = 0, compression = 0, used = 0;
    uint64_t palette = 0;
    int palEntry = 4;
    // The 12-byte header has 16-bit sizes and palette entries of three bytes, without the fourth
    // byte of the newer form.
    if (hs == 12) {
        w = r.U16(info + 4);
        h = r.I16(info + 6);
        bpp = r.U16(info + 10);
        palette = info + 12;
        palEntry = 3;
    } else if (hs >= 40 && hs <= infoSize) {
        w = r.I32(info + 4);
        h = r.I32(info + 8);
        bpp = r.U16(info + 14);
        compression = r.U32(info + 16);
        used = r.U32(info + 32);
        palette = info + hs;
    } else {
        return std::nullopt;
    }
    // A negative height marks rows stored from the top down. The sign is noted before it is
    // dropped, and h is 64 bits wide, so the smallest 32-bit height has an absolute value too.
    const bool topDown = h < 0;
    h = std::llabs(h);
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535 || w * h > PlayerLimits::MaxDibPixels)
        return std::nullopt;
    // Only uncompressed pixels (0) and pixels with explicit channel masks (3) are read.
    if (compression != 0 && compression != 3) return std::nullopt;
    uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
    // Uncompressed 16-bit pixels have five bits for each channel.
    if (bpp == 16 && compression == 0) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    }
    if (compression == 3) {
        if (bpp != 16 && bpp != 32) return std::nullopt;
        // Headers of 52 bytes or more contain the masks at offset 40. With shorter ones the three
        // masks follow the header, and whatever comes next starts 12 bytes later.
        const uint64_t mo = hs >= 52 ? info + 40 : palette;
        if (!r.Has(mo, 12)) return std::nullopt;
        for (int i = 0; i < 3; ++i)
            masks[i] = r.U32(mo + 4 * uint64_t(i));
        if (hs < 52) palette += 12;
    }
    std::vector<TColor32> pal;
    if (bpp <= 8) {
        if (bpp != 1 && bpp != 4 && bpp != 8) return std::nullopt;
        // A count of 0 means the full table, such as 16 entries for 4 bits. The limit of 256
        // bounds a count taken from the file.
        uint64_t n = used ? used : (uint64_t(1) << bpp);
        n = std::min<uint64_t>(n, 256);
        if (!r.Has(palette, n * palEntry)) return std::nullopt;
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t o = palette + i * palEntry;
            // Entries are stored as blue, green, red.
            pal.push_back(Color32(r.U8(o + 2), r.U8(o + 1), r.U8(o)));
        }
    } else if (bpp != 16 && bpp != 24 && bpp != 32) {
        return std::nullopt;
    }
    if (packed) {
        bits = palette + uint64_t(pal.size()) * uint64_t(palEntry);
        // Confirms that the start lies within the record; otherwise the subtraction below would
        // wrap to a huge size.
        if (!r.Has(bits, 0)) return std::nullopt;
        bitsSize = r.Size() - bits;
    }
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
    const uint64_t stride = ((uint64_t(w) * bpp + 31) / 32) * 4;
    // Comes before the bitmap is allocated, so a short record cannot ask for a large picture.
    if (stride * uint64_t(h) > bitsSize) return std::nullopt;
    auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        // Stretches a channel of any width to 0 to 255: with five bits, 31 gives 255 and 16 gives
        // 131.
        const uint32_t max = mask >> shift;
        return uint8_t(((v & mask) >> shift) * 255 / max);
    };
    TBitmap32 out{int32_t(w), int32_t(h)};
    for (int64_t y = 0; y < h; ++y) {
        // Without a negative height the last stored row is the top one.
        const uint64_t row = bits + stride * uint64_t(topDown ? y : h - 1 - y);
        TColor32* dst = out.ScanLine(int32_t(y));
        for (int64_t x = 0; x < w; ++x) {
            TColor32 c = 0xFF000000u;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const uint64_t bit = uint64_t(x) * bpp;
                const uint32_t byte = r.U8(row + bit / 8);
                // The leftmost pixel sits in the highest bits: with 4 bits, pixel 0 is the upper
                // half of the byte (shift 4) and pixel 1 the lower half (shift 0).
                const uint32_t idx = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past a short palette gives opaque black.
                c = idx < pal.size() ? pal[idx] : 0xFF000000u;
                break;
            }
            case 16: {
                const uint32_t v = r.U16(row + uint64_t(x) * 2);
                c = Color32(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 24: {
                const uint64_t o = row + uint64_t(x) * 3;
                c = Color32(r.U8(o + 2), r.U8(o + 1), r.U8(o));
                break;
            }
            case 32: {
                const uint32_t v = r.U32(row + uint64_t(x) * 4);
                if (compression == 3)
                    c = Color32(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                else
                    c = keepAlpha ? v : (v | 0xFF000000u);
                break;
            }
            default:
                break;
            }
            dst[x] = c;
        }
    }
    if (keepAlpha && bpp == 32) {
        // Alpha-blended DIBs are premultiplied: back to straight alpha.
        for (int64_t i = 0; i < w * h; ++i) {
            TColor32& c = out.Bits()[i];
            const uint32_t a = c >> 24;
            // Nothing to undo at full alpha, and at 0 the division would be by zero.
            if (a == 0 || a == 255) continue;
            // At alpha 128 a stored 64 becomes 127. The limit catches channels larger than their
            // alpha, which do not occur in well-formed premultiplied data.
            auto un = [&](uint32_t v) { return uint8_t(std::min<uint32_t>(255, v * 255 / a)); };
            c = Color32(un(RedComponent(c)), un(GreenComponent(c)), un(BlueComponent(c)),
                        uint8_t(a));
        }
    }
    return out;
}

// --- the public canvas ---------------------------------------------------------------------

TMetafileCanvas::TMetafileCanvas(const TMetafile& Metafile, TBitmap32& Target,
                                 const TFloatRect& Dest, int64_t PixelBudget)
{
    // The default is 1024 units for each target pixel, but at least 2^29: a target of 1000 by 1000
    // gets 1024000000, a small one 536870912.
    if (PixelBudget <= 0)
        PixelBudget =
            std::max<int64_t>(int64_t(1) << 29, int64_t(Target.Width()) * Target.Height() * 1024);
    // The implementation keeps references to the metafile, the target and the statistics, so the
    // metafile and the target must outlive this canvas.
    FImpl = std::make_unique<TImpl>(Metafile, Target, Dest, PixelBudget, FStats);
}

// Defined here, where TImpl is a complete type, as deleting it requires.
TMetafileCanvas::~TMetafileCanvas() = default;

void TMetafileCanvas::PlayRecord(const TMetafileRecord& Record)
{
    // A callback may go on calling this after the budget has run out; the records are then
    // ignored.
    if (FImpl->Stop) return;
    if (FImpl->M.Kind() == mkEmf)
        PlayEmfRecord(*FImpl, Record);
    else
        PlayWmfRecord(*FImpl, Record);
}

void TMetafileCanvas::Play(const TMetafileRecordCallback& Callback)
{
    if (FImpl->B.Empty()) return;
    for (const TMetafileRecord& r : FImpl->M.Records()) {
        if (FImpl->Stop) break;
        ++FStats.Records;
        // With a callback nothing is drawn by itself: the callback has to call PlayRecord for the
        // records it wants played, and ends the playback by returning 0. That record is still
        // counted.
        if (Callback) {
            if (Callback(*this, r) == 0) break;
        } else {
            PlayRecord(r);
        }
    }
}

TGdiObjectRef TMetafileCanvas::SelectPen(TGdiObjectRef Pen)
{
    TGdiObjectRef old = FImpl->S.Pen;
    // Null or an object of another kind leaves the current pen in place. The old pen is returned
    // either way, so a caller can select it again later.
    if (Pen && Pen->Kind == TGdiObject::okPen) FImpl->S.Pen = std::move(Pen);
    return old;
}

TGdiObjectRef TMetafileCanvas::SelectBrush(TGdiObjectRef Brush)
{
    TGdiObjectRef old = FImpl->S.Brush;
    // Follows the same rule as SelectPen: the state always keeps the old brush unless a real brush
    // is given.
    if (Brush && Brush->Kind == TGdiObject::okBrush) FImpl->S.Brush = std::move(Brush);
    return old;
}

TGdiObjectRef TMetafileCanvas::CurrentPen() const
{
    return FImpl->S.Pen;
}

TGdiObjectRef TMetafileCanvas::CurrentBrush() const
{
    return FImpl->S.Brush;
}

double TMetafileCanvas::DeviceScale() const
{
    return FImpl->Scale();
}

TPlayStats PlayMetafile(const TMetafile& Metafile, TBitmap32& Target, const TFloatRect& Dest,
                        const TMetafileRecordCallback& Callback, int64_t PixelBudget)
{
    TMetafileCanvas c(Metafile, Target, Dest, PixelBudget);
    c.Play(Callback);
    // The counters are read after Play has finished, so they cover a playback cut short by the
    // callback or the budget as well.
    return c.Stats();
}

} // namespace plakora
