// EMF records onto the player's device context. Every count and offset is checked against
// the record's own size before it is used.
#include "platform/metafile/MetafileCanvas.h"

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Points of a poly record: count at Offset, then count points of 8 or 4 bytes.
bool ReadPoints(const TRecordReader& r, uint64_t countAt, bool small, std::vector<TDPoint>& out)
{
    // The count is followed at once by the points: with countAt 16 and three small points, the
    // points fill bytes 20 to 31.
    const uint64_t n = r.U32(countAt);
    const uint64_t each = small ? 4 : 8;
    // The limit keeps a made-up count from reserving a huge vector, and the range check covers all
    // n points before the loop reads the first one.
    if (n > uint64_t(PlayerLimits::MaxPolyPoints) || !r.Has(countAt + 4, n * each)) return false;
    out.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t o = countAt + 4 + i * each;
        out[i] = small ? TDPoint{double(r.I16(o)), double(r.I16(o + 2))}
                       : TDPoint{double(r.I32(o)), double(r.I32(o + 4))};
    }
    return true;
}

// Poly-poly records: nPolys, total, counts[nPolys], then the points.
bool ReadPolyPoints(const TRecordReader& r, bool small, std::vector<std::vector<TDPoint>>& out)
{
    // The counts start at 24 and the points follow them. Both numbers are held under the limit, so
    // the size handed to Has stays small and exact.
    const uint64_t polys = r.U32(16), total = r.U32(20);
    const uint64_t each = small ? 4 : 8;
    if (polys > uint64_t(PlayerLimits::MaxPolyPoints) ||
        total > uint64_t(PlayerLimits::MaxPolyPoints) || !r.Has(24, polys * 4 + total * each))
        return false;
    // The range check above covered total points, but the loop below reads as many as the single
    // counts ask for, so the two must agree. Counts of 2 and 3 pass with a total of 5; counts of 2
    // and 4 are refused. The sum is 64 bits wide, so 32-bit counts cannot wrap it round to a
    // matching total.
    uint64_t sum = 0;
    for (uint64_t i = 0; i < polys; ++i)
        sum += r.U32(24 + 4 * i);
    if (sum != total) return false;
    // o runs on through all the polygons and is not set back between them. With two small polygons
    // the points start at 32; if the first has 2 points, the second starts at 40.
    uint64_t o = 24 + polys * 4;
    out.resize(polys);
    for (uint64_t i = 0; i < polys; ++i) {
        const uint64_t n = r.U32(24 + 4 * i);
        out[i].resize(n);
        for (uint64_t k = 0; k < n; ++k, o += each)
            out[i][k] = small ? TDPoint{double(r.I16(o)), double(r.I16(o + 2))}
                              : TDPoint{double(r.I32(o)), double(r.I32(o + 4))};
    }
    return true;
}

// Takes six floats, 24 bytes from o, without a check of its own: the caller must have made sure
// that they are there.
TAffine ReadXform(const TRecordReader& r, uint64_t o)
{
    return {r.F32(o), r.F32(o + 4), r.F32(o + 8), r.F32(o + 12), r.F32(o + 16), r.F32(o + 20)};
}

// Rectangles of RGNDATA at Offset (header of 32 bytes, then RECTLs).
bool ReadRegion(const TRecordReader& r, uint64_t o, uint64_t size, std::vector<TRect>& out)
{
    // A size below the header has to go first, because size - 32 further down is unsigned and
    // would wrap to a huge number.
    if (size < 32 || !r.Has(o, size)) return false;
    const uint64_t n = r.U32(o + 8);
    // The rectangles have to fit in what is left after the header: a size of 64 has room for 2.
    // The fixed cap bounds the memory taken even for a very large record.
    if (n > (size - 32) / 16 || n > 100000) return false;
    out.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t q = o + 32 + 16 * i;
        out[i] = {r.I32(q), r.I32(q + 4), r.I32(q + 8), r.I32(q + 12)};
    }
    return true;
}

// Offsets in bitmap records count from the start of the record, 8 bytes before the data.
uint64_t Off(const TRecordReader& r, uint64_t at)
{
    const uint32_t v = r.U32(at);
    // An offset of 108 becomes 100. One below 8 would wrap in the subtraction, so it becomes 2^40
    // instead, a position beyond what any 32-bit record size can reach.
    return v >= 8 ? v - 8 : uint64_t(1) << 40;
}

// Shared by CREATEPEN and EXTCREATEPEN; the latter adds a null style or dashes to the result
// afterwards.
std::shared_ptr<TGdiObject> PenObject(uint32_t style, double width, TColor color)
{
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::okPen;
    o->PenStyle = style;
    o->Color = color & 0xFFFFFF;
    // Width 0 is one device pixel whatever the mapping; PS_COSMETIC pens too.
    const bool geometric = (style & 0x00010000u) != 0;
    // Style 0 with width 1 gives a cosmetic pen, and so does any width of 0 or less. Width 3 with
    // style 0, or width 1 with the geometric bit set, keeps its own width.
    o->PenCosmetic = width <= 0 || (!geometric && (style & 0x000F0000u) == 0 && width <= 1);
    // A cosmetic pen always has width 1 here, and any other width is capped at a million.
    o->PenWidth = o->PenCosmetic ? 1 : std::min(width, 1.0e6);
    return o;
}

// Makes solid, hatched or null brushes only. Brushes with a bitmap get BrushStyle 3 and their
// Pattern in the CREATEDIBPATTERNBRUSHPT case.
std::shared_ptr<TGdiObject> BrushObject(uint32_t style, TColor color, uint32_t hatch)
{
    auto o = std::make_shared<TGdiObject>();
    o->Kind = TGdiObject::okBrush;
    o->Color = color & 0xFFFFFF;
    // Styles 0 (solid) and 2 (hatched) are kept; every other one becomes 1, which is BS_NULL in
    // GDI's numbering.
    o->BrushStyle = style == 0 ? 0 : style == 2 ? 2 : 1; // pattern styles need a bitmap
    o->Hatch = hatch;
    return o;
}

// The string of Count characters at Offset (from the record's start), wide or 8-bit.
bool ReadString(const TRecordReader& r, uint64_t offset, uint64_t count, bool wide, QString& out)
{
    // An empty string is valid whatever its offset says, and out is left as it came in.
    if (count == 0) return true;
    const uint64_t bytes = count * (wide ? 2 : 1);
    // An offset below 8 would point into the record's header and wrap in the subtraction, so it is
    // refused before offset - 8 is worked out.
    if (count > uint64_t(TextLimits::MaxChars) || offset < 8 || !r.Has(offset - 8, bytes))
        return false;
    const uint64_t at = offset - 8;
    if (!wide) {
        out = DecodeAnsiText(r.Data() + at, int64_t(count));
        return true;
    }
    // The new string holds undefined characters until the loop has written every position.
    out = QString(qsizetype(count), Qt::Uninitialized);
    for (uint64_t i = 0; i < count; ++i)
        out[qsizetype(i)] = QChar(r.U16(at + 2 * i));
    return true;
}

// An EMRTEXT at At: reference point, string, options, rectangle (absent with ETO_NO_RECT)
// and spacing array; Next is where the structure ends.
bool ReadEmrText(const TRecordReader& r, uint64_t at, bool wide, TTextRecord& t, uint64_t& next)
{
    // 24 bytes is the smallest form, without a rectangle: point 8, count 4, string offset 4,
    // options 4, spacing offset 4.
    if (!r.Has(at, 24)) return false;
    t.Ref = {double(r.I32(at)), double(r.I32(at + 4))};
    const uint64_t n = r.U32(at + 8), offString = r.U32(at + 12);
    t.Options = r.U32(at + 16);
    uint64_t o = at + 20;
    if (!(t.Options & kEtoNoRect)) {
        // The 20 bytes are the rectangle's 16 and the spacing offset after it, which the first
        // check did not cover in this longer form.
        if (!r.Has(o, 20)) return false;
        t.HasRect = true;
        for (int i = 0; i < 4; ++i)
            t.Rect[i] = r.I32(o + 4 * uint64_t(i));
        o += 16;
    }
    // For a structure at 28 the spacing offset is at 48 without a rectangle and at 64 with one,
    // which makes next 52 or 68.
    const uint64_t offDx = r.U32(o);
    // Callers may pass the same variable for at and next, as the POLYTEXTOUT case does. This works
    // because at is taken by value; as a reference it would change here.
    next = o + 4;
    if (!ReadString(r, offString, n, wide, t.Text)) return false;
    // No spacing array is not an error: Dx and Dy stay empty.
    if (offDx == 0 || n == 0) return true;
    // With ETO_PDY every character has a step across and one upwards.
    const bool pdy = t.Options & kEtoPdy;
    // The steps across and upwards alternate, so a pair takes 8 bytes: three characters with
    // ETO_PDY need 24 bytes, without it 12.
    const uint64_t each = pdy ? 8 : 4;
    if (offDx < 8 || !r.Has(offDx - 8, n * each)) return false;
    t.Dx.resize(n);
    if (pdy) t.Dy.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        t.Dx[i] = r.I32(offDx - 8 + i * each);
        if (pdy) t.Dy[i] = r.I32(offDx - 8 + i * each + 4);
    }
    return true;
}

} // namespace

// Plays one record: the type picks a case, which checks the record's size, reads its fields by
// their offsets in the data and changes the state C.S or calls a drawing method of C. A record
// that is too short or inconsistent is dropped and counted, so playing can go on with the next
// one.
void PlayEmfRecord(TMetafileCanvas::TImpl& C, const TMetafileRecord& R)
{
    const TRecordReader r(R);
    TPlayStats& st = C.Stats;
    auto reject = [&] { ++st.Rejected; };
    // Counts the rejection itself, so a case that only tests need can simply break when it fails.
    auto need = [&](uint64_t n) {
        if (r.Has(0, n)) return true;
        reject();
        return false;
    };
    // Reads 8 bytes without a check; call need for them first.
    auto pt = [&](uint64_t o) { return TDPoint{double(r.I32(o)), double(r.I32(o + 4))}; };
    // A text that TextOut does not draw moves from the played records to the skipped ones.
    auto text = [&](const TTextRecord& t) {
        if (C.TextOut(t)) return;
        ++st.Skipped;
        --st.Played;
    };
    // Every record counts as played up front. Cases that draw nothing take this back and raise
    // Skipped; a rejected record keeps its place in Played and is counted in Rejected as well.
    ++st.Played;
    switch (R.Type) {
    case 2:    // POLYBEZIER
    case 85:   // POLYBEZIER16
    case 5:    // POLYBEZIERTO
    case 88:   // POLYBEZIERTO16
    case 3:    // POLYGON
    case 86:   // POLYGON16
    case 4:    // POLYLINE
    case 87:   // POLYLINE16
    case 6:    // POLYLINETO
    case 89: { // POLYLINETO16
        // In this group the 16-bit types are the ones from 85 up.
        const bool small = R.Type >= 85;
        std::vector<TDPoint> p;
        // The count is at 16, behind the 16 bytes of the record's bounding rectangle.
        if (!ReadPoints(r, 16, small, p)) {
            reject();
            break;
        }
        // Brings the 16-bit types onto the numbers of their 32-bit twins, so one set of tests
        // serves both: 85 becomes 2, 86 becomes 3 and 89 becomes 6.
        const uint32_t k = small ? R.Type - 83 : R.Type;
        if (k == 2) C.PolyBezier(p, false);
        if (k == 5) C.PolyBezier(p, true);
        if (k == 3) C.Polyline(p, true, true);
        if (k == 4) C.Polyline(p, false, false);
        if (k == 6) C.PolylineTo(p);
        break;
    }
    case 7:    // POLYPOLYLINE
    case 90:   // POLYPOLYLINE16
    case 8:    // POLYPOLYGON
    case 91: { // POLYPOLYGON16
        std::vector<std::vector<TDPoint>> p;
        if (!ReadPolyPoints(r, R.Type >= 90, p)) {
            reject();
            break;
        }
        const bool polygon = R.Type == 8 || R.Type == 91;
        C.PolyPolygon(p, polygon, true);
        break;
    }
    case 56:   // POLYDRAW
    case 92: { // POLYDRAW16
        std::vector<TDPoint> p;
        const bool small = R.Type == 92;
        if (!ReadPoints(r, 16, small, p)) {
            reject();
            break;
        }
        // One type byte per point follows the points: with 4 small points they are bytes 36 to 39.
        // ReadPoints has not checked this part.
        const uint64_t types = 20 + p.size() * (small ? 4 : 8);
        if (!r.Has(types, p.size())) {
            reject();
            break;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            const uint8_t t = r.U8(types + i);
            // Bits 1 and 2 give the kind: 6 is a move, 4 a Bezier point, 2 a line. The mask leaves
            // out bit 0, the close flag.
            if ((t & 6) == 6) {
                C.MoveTo(p[i]);
            } else if ((t & 6) == 4 && i + 2 < p.size()) {
                // A curve takes three points at once, and the loop's own step adds the third. A
                // Bezier point with fewer than two points after it is drawn as a line, so p is not
                // read past its end.
                C.PolyBezier({p[i], p[i + 1], p[i + 2]}, true);
                i += 2;
            } else {
                C.LineTo(p[i]);
            }
            if (t & 1) C.CloseFigure();
        }
        break;
    }
    case 9: // SETWINDOWEXTEX
        if (need(8)) C.S.WinExt = pt(0);
        break;
    case 10: // SETWINDOWORGEX
        if (need(8)) C.S.WinOrg = pt(0);
        break;
    case 11: // SETVIEWPORTEXTEX
        if (need(8)) C.S.VpExt = pt(0);
        break;
    case 12: // SETVIEWPORTORGEX
        if (need(8)) C.S.VpOrg = pt(0);
        break;
    case 31:   // SCALEVIEWPORTEXTEX
    case 32: { // SCALEWINDOWEXTEX
        if (!need(16)) break;
        const double xn = r.I32(0), xd = r.I32(4), yn = r.I32(8), yd = r.I32(12);
        // A zero divisor leaves the extent as it was; the record is not counted as rejected.
        if (xd == 0 || yd == 0) break;
        TDPoint& e = R.Type == 31 ? C.S.VpExt : C.S.WinExt;
        // The extent is multiplied before it is divided and stays a double: 1000 scaled by 1 over
        // 3 keeps its fraction.
        e = {e.X * xn / xd, e.Y * yn / yd};
        break;
    }
    case 15: // SETPIXELV
        if (need(12)) C.SetPixel(pt(0), TColor(r.U32(8)));
        break;
    case 17: // SETMAPMODE
        // GDI numbers its mapping modes 1 (MM_TEXT) to 8 (MM_ANISOTROPIC); a 0 in the record
        // becomes 1 and a 9 becomes 8.
        if (need(4)) C.S.MapMode = std::clamp(int32_t(r.U32(0)), 1, 8);
        break;
    case 18: // SETBKMODE
        if (need(4)) C.S.BkMode = int32_t(r.U32(0));
        break;
    case 19: // SETPOLYFILLMODE
        if (need(4)) C.S.PolyFill = int32_t(r.U32(0));
        break;
    case 20: // SETROP2
        // The binary raster operations run from R2_BLACK, 1, to R2_WHITE, 16.
        if (need(4)) C.S.Rop2 = std::clamp(int32_t(r.U32(0)), 1, 16);
        break;
    case 24: // SETTEXTCOLOR
        if (need(4)) C.S.TextColor = TColor(r.U32(0) & 0xFFFFFF);
        break;
    case 25: // SETBKCOLOR
        if (need(4)) C.S.BkColor = TColor(r.U32(0) & 0xFFFFFF);
        break;
    case 26: // OFFSETCLIPRGN
        if (need(8)) C.ClipOffset(r.I32(0), r.I32(4));
        break;
    case 27: // MOVETOEX
        if (need(8)) C.MoveTo(pt(0));
        break;
    case 29: // EXCLUDECLIPRECT
    case 30: // INTERSECTCLIPRECT
        if (need(16)) C.ClipRectLogical(r.I32(0), r.I32(4), r.I32(8), r.I32(12), R.Type == 29);
        break;
    case 33: // SAVEDC
        C.StateSave();
        break;
    case 34: // RESTOREDC
        if (need(4)) C.StateRestore(r.I32(0));
        break;
    case 35: // SETWORLDTRANSFORM
        if (need(24)) C.S.World = ReadXform(r, 0);
        break;
    case 36: { // MODIFYWORLDTRANSFORM
        if (!need(28)) break;
        const TAffine x = ReadXform(r, 0);
        // The order matters. If World doubles and x shifts by 10, the point 1 goes to 22 in mode
        // 2, shifted first, and to 12 in mode 3, doubled first. Mode 1 ignores x, though the
        // record must still be long enough to hold it.
        switch (r.U32(24)) {
        case 1:
            C.S.World = TAffine();
            break;
        case 2:
            C.S.World = C.S.World.After(x);
            break; // the new one is applied first
        case 3:
            C.S.World = x.After(C.S.World);
            break;
        case 4:
            C.S.World = x;
            break;
        default:
            break;
        }
        break;
    }
    case 37: // SELECTOBJECT
        if (need(4)) C.SelectIndex(r.U32(0));
        break;
    case 38: // CREATEPEN
        // The width is a POINT of which only the X at 8 counts, which is why the colour is read
        // from 16.
        if (need(20)) C.StoreObject(r.U32(0), PenObject(r.U32(4), r.I32(8), TColor(r.U32(16))));
        break;
    case 39: // CREATEBRUSHINDIRECT
        if (need(16)) C.StoreObject(r.U32(0), BrushObject(r.U32(4), TColor(r.U32(8)), r.U32(12)));
        break;
    case 40: // DELETEOBJECT
        if (need(4)) C.DeleteIndex(r.U32(0));
        break;
    case 41: // ANGLEARC
        if (need(20)) C.AngleArc(pt(0), r.U32(8), r.F32(12), r.F32(16));
        break;
    case 42: // ELLIPSE
        if (need(16)) C.Ellipse(r.I32(0), r.I32(4), r.I32(8), r.I32(12));
        break;
    case 43: // RECTANGLE
        if (need(16)) C.Rectangle(r.I32(0), r.I32(4), r.I32(8), r.I32(12));
        break;
    case 44: // ROUNDRECT
        if (need(24)) C.RoundRect(r.I32(0), r.I32(4), r.I32(8), r.I32(12), r.I32(16), r.I32(20));
        break;
    case 45: // ARC
    case 46: // CHORD
    case 47: // PIE
    case 55: // ARCTO
        // The box is in bytes 0 to 15 and the two points that bound the arc at 16 and 24. The last
        // argument tells the four shapes apart: arc 0, chord 1, pie 2, arc-to 3.
        if (need(32))
            C.ArcShape(r.I32(0), r.I32(4), r.I32(8), r.I32(12), pt(16), pt(24),
                       R.Type == 45   ? 0
                       : R.Type == 46 ? 1
                       : R.Type == 47 ? 2
                                      : 3);
        break;
    case 54: // LINETO
        if (need(8)) C.LineTo(pt(0));
        break;
    case 57: // SETARCDIRECTION
        if (need(4)) C.S.ArcDirection = int32_t(r.U32(0));
        break;
    case 58: // SETMITERLIMIT
        if (need(4)) C.S.MiterLimit = std::clamp(double(r.U32(0)), 1.0, 100.0);
        break;
    case 59:
        C.BeginPath();
        break;
    case 60:
        C.EndPath();
        break;
    case 61:
        C.CloseFigure();
        break;
    case 62:
        // The first flag fills the path and the second strokes it: 62 is FILLPATH, 63
        // STROKEANDFILLPATH and 64 STROKEPATH.
        C.FillPath(true, false);
        break;
    case 63:
        C.FillPath(true, true);
        break;
    case 64:
        C.FillPath(false, true);
        break;
    case 65:
        break; // FLATTENPATH: paths are flat already
    case 66:
        C.WidenPath();
        break;
    case 67: // SELECTCLIPPATH
        if (need(4)) C.SelectClipPath(int32_t(r.U32(0)));
        break;
    case 68: // ABORTPATH
        // Both the open state and the figures gathered so far are dropped.
        C.InPath = false;
        C.Path.clear();
        break;
    case 71: { // FILLRGN
        std::vector<TRect> rects;
        // The region's size is at 16, the brush's handle at 20 and the region itself from 24 on.
        if (!need(24) || !ReadRegion(r, 24, r.U32(16), rects)) break;
        const uint32_t ih = r.U32(20);
        // The top bit marks a stock object: 0x80000004 is stock object 4, while 3 is entry 3 of
        // the handle table. An index past the table gives null, and nothing is painted.
        TGdiObjectRef b = (ih & 0x80000000u)      ? C.StockObject(ih & 0x7FFFFFFFu)
                          : ih < C.Handles.size() ? C.Handles[ih]
                                                  : nullptr;
        // A handle can just as well belong to a pen or a font, so the kind is checked before the
        // object is used as a brush.
        if (b && b->Kind == TGdiObject::okBrush) C.FillRegion(rects, *b);
        break;
    }
    case 74: { // PAINTRGN
        std::vector<TRect> rects;
        if (need(20) && ReadRegion(r, 20, r.U32(16), rects) && C.S.Brush)
            C.FillRegion(rects, *C.S.Brush);
        break;
    }
    case 75: { // EXTSELECTCLIPRGN
        if (!need(8)) break;
        const uint32_t size = r.U32(0);
        const int32_t mode = int32_t(r.U32(4));
        std::vector<TRect> rects;
        // Without region data only mode 5, RGN_COPY, has a meaning: it removes the clipping. Other
        // modes leave it as it is.
        if (size == 0) {
            if (mode == 5) C.ClipReset();
        } else if (ReadRegion(r, 8, size, rects)) {
            C.ClipRegion(rects, mode);
        } else {
            reject();
        }
        break;
    }
    case 76:    // BITBLT
    case 77:    // STRETCHBLT
    case 114: { // ALPHABLEND
        if (!need(92)) break;
        const double x = r.I32(16), y = r.I32(20), w = r.I32(24), h = r.I32(28);
        const uint32_t rop = r.U32(32);
        const uint32_t cbBmi = r.U32(80);
        // Without a source bitmap this is a pattern fill, drawn from the raster operation alone.
        // An ALPHABLEND has nothing to blend then and draws nothing.
        if (cbBmi == 0) {
            if (R.Type != 114) C.PatBlt(x, y, w, h, rop);
            break;
        }
        // ALPHABLEND keeps its blend function where the other two have the raster operation: bits
        // 16 to 23 are the constant alpha, bit 24 says that the pixels carry their own. 0x01800000
        // means a constant of 128 together with pixel alpha. DrawBitmap therefore gets 0 as the
        // operation for this type.
        const bool alpha = R.Type == 114 && ((rop >> 24) & 1);
        const uint8_t constAlpha = R.Type == 114 ? uint8_t((rop >> 16) & 0xFF) : 255;
        auto bmp = DecodeDib(r, Off(r, 76), cbBmi, Off(r, 84), r.U32(88), alpha);
        if (!bmp) {
            reject();
            break;
        }
        const int32_t sx = r.I32(36), sy = r.I32(40);
        // BITBLT has no source size, as it does not scale, so the target's size is used. The other
        // two have theirs at 92, behind the common part; if the record ends before it, the
        // target's size stands in.
        int32_t sw = int32_t(w), sh = int32_t(h);
        if (R.Type != 76 && r.Has(92, 8)) {
            sw = r.I32(92);
            sh = r.I32(96);
        }
        C.DrawBitmap(*bmp, SourceRect(sx, sy, sw, sh), x, y, w, h, R.Type == 114 ? 0 : rop, alpha,
                     constAlpha);
        break;
    }
    case 80:   // SETDIBITSTODEVICE
    case 81: { // STRETCHDIBITS
        // STRETCHDIBITS goes on to byte 72 because its target size is at 64 and 68.
        if (!need(R.Type == 81 ? 72 : 68)) break;
        const double x = r.I32(16), y = r.I32(20);
        const int32_t sx = r.I32(24), sy = r.I32(28), sw = r.I32(32), sh = r.I32(36);
        auto bmp = DecodeDib(r, Off(r, 40), r.U32(44), Off(r, 48), r.U32(52), false);
        if (!bmp) {
            reject();
            break;
        }
        // Source rows count from the bottom of the DIB.
        const int64_t top = int64_t(bmp->Height()) - sy - sh;
        // A DIB 100 rows high with sy 10 and sh 30 gives a top of 60. SETDIBITSTODEVICE does not
        // scale, so the source size is also the target size, and it always copies (SRCCOPY).
        if (R.Type == 81)
            C.DrawBitmap(*bmp, SourceRect(sx, top, sw, sh), x, y, r.I32(64), r.I32(68), r.U32(60),
                         false, 255);
        else
            C.DrawBitmap(*bmp, SourceRect(sx, top, sw, sh), x, y, sw, sh, 0x00CC0020, false, 255);
        break;
    }
    case 93:   // CREATEMONOBRUSH
    case 94: { // CREATEDIBPATTERNBRUSHPT
        if (!need(24)) break;
        auto bmp = DecodeDib(r, Off(r, 8), r.U32(12), Off(r, 16), r.U32(20), false);
        auto o = std::make_shared<TGdiObject>();
        o->Kind = TGdiObject::okBrush;
        if (bmp) {
            o->BrushStyle = 3;
            // The pixels are moved into the brush, so bmp must not be used after this.
            o->Pattern = std::make_shared<TBitmap32>(std::move(*bmp));
        } else {
            o->BrushStyle = 0; // a pattern that cannot be read paints black
            reject();
        }
        // The handle is filled even when the pattern failed, so that later records selecting it
        // find a brush.
        C.StoreObject(r.U32(0), o);
        break;
    }
    case 95: { // EXTCREATEPEN
        if (!need(44)) break;
        const uint32_t style = r.U32(20);
        auto o = PenObject(style, double(r.U32(24)), TColor(r.U32(32)));
        if (r.U32(28) == 1) o->PenStyle = 5; // BS_NULL brush: nothing is drawn
        // The low four bits are the line style, and 7 is PS_USERSTYLE, a pen that brings its own
        // dashes.
        if ((style & 0xF) == 7) {
            // The dash entries follow the pen; GDI takes at most 16 of them.
            const uint64_t count = std::min<uint64_t>(r.U32(40), 16);
            // The loop also ends at the first entry outside the record; the dashes read until then
            // are kept.
            for (uint64_t i = 0; i < count && r.Has(44 + 4 * i, 4); ++i)
                o->PenDashes.push_back(double(r.U32(44 + 4 * i)));
        }
        C.StoreObject(r.U32(0), o);
        break;
    }
    case 48: // SELECTPALETTE
    case 52: // REALIZEPALETTE
    case 50: // SETPALETTEENTRIES
    case 51: // RESIZEPALETTE
        break;
    case 49: // CREATEPALETTE
        // Palettes have no effect here, but their handles are numbered along with the others, so a
        // plain object takes the place.
        if (need(4)) C.StoreObject(r.U32(0), std::make_shared<TGdiObject>());
        break;
    case 82: { // EXTCREATEFONTINDIRECTW: the handle, then a LOGFONTW
        // The 28 bytes are the fixed fields of the LOGFONTW, which puts the face name at 32.
        // Height, escapement, weight and the three style bytes are used.
        if (!need(4 + 28)) break;
        QString face;
        // At most 32 characters are taken, fewer when the record ends early.
        for (uint64_t i = 0; i < 32 && r.Has(32 + 2 * i, 2); ++i)
            face.append(QChar(r.U16(32 + 2 * i)));
        C.StoreObject(r.U32(0), MakeFontObject(r.I32(4), r.I32(12), r.I32(20), r.U8(24) != 0,
                                               r.U8(25) != 0, r.U8(26) != 0, face));
        break;
    }
    case 22: // SETTEXTALIGN
        if (need(4)) C.S.TextAlign = r.U32(0);
        break;
    case 83:   // EXTTEXTOUTA
    case 84: { // EXTTEXTOUTW: bounds, graphics mode, scales, then one EMRTEXT
        TTextRecord t;
        // ReadEmrText needs somewhere to put the end of the structure; with a single text it is
        // not used.
        uint64_t next = 0;
        if (!need(28) || !ReadEmrText(r, 28, R.Type == 84, t, next)) {
            reject();
            break;
        }
        text(t);
        break;
    }
    case 96:   // POLYTEXTOUTA
    case 97: { // POLYTEXTOUTW: bounds, graphics mode, scales, a count, then the EMRTEXTs
        if (!need(32)) break;
        const uint64_t n = r.U32(28);
        // need(32) has passed, so the subtraction cannot wrap. Each text takes at least 24 bytes:
        // a Size of 128 allows 4 at most.
        if (n > (r.Size() - 32) / 24) {
            reject();
            break;
        }
        uint64_t at = 32, bytes = 0;
        bool skipped = false;
        for (uint64_t i = 0; i < n && !C.Stop; ++i) {
            TTextRecord t;
            // at goes in as the start of this structure and comes back as the start of the next.
            if (!ReadEmrText(r, at, R.Type == 97, t, at)) {
                reject();
                break;
            }
            // Strings of one record lie side by side in it: ones that share their bytes
            // would let a small record draw the same long string many times over.
            bytes += uint64_t(t.Text.size()) * (R.Type == 97 ? 2 : 1) +
                     uint64_t(t.Dx.size() + t.Dy.size()) * 4;
            // A wide string of 10 characters with spacing adds 20 + 40 bytes. In a Size of 200
            // three of them pass with 180; the fourth would make 240 and ends the record. Texts
            // already drawn stay.
            if (bytes > r.Size()) {
                reject();
                break;
            }
            // TextOut runs for each text that gets here, even after an earlier one was skipped.
            skipped |= !C.TextOut(t);
        }
        // Counted once per record however many texts were left out, and Played keeps the record
        // too.
        if (skipped) ++st.Skipped;
        break;
    }
    case 108: { // SMALLTEXTOUT: point, count, options, graphics mode, scales, [rect], chars
        if (!need(28)) break;
        TTextRecord t;
        t.Ref = pt(0);
        const uint64_t n = r.U32(8);
        t.Options = r.U32(12);
        uint64_t at = 28;
        // The characters follow the fixed part at 28, or the rectangle at 44 if there is one.
        if (!(t.Options & kEtoNoRect)) {
            if (!need(44)) break;
            t.HasRect = true;
            for (int i = 0; i < 4; ++i)
                t.Rect[i] = r.I32(28 + 4 * uint64_t(i));
            at = 44;
        }
        // ReadString wants an offset from the record's start and at counts from the data, hence
        // the 8. Without ETO_SMALL_CHARS the characters are 16 bits wide.
        if (!ReadString(r, at + 8, n, !(t.Options & kEtoSmallChars), t.Text)) {
            reject();
            break;
        }
        text(t);
        break;
    }
    case 70: // GDICOMMENT (EMF+ and others): not drawn
        ++st.Skipped;
        --st.Played;
        break;
    // These are known but change nothing here. They still count as played, unlike the unknown
    // types below.
    case 13:  // SETBRUSHORGEX
    case 14:  // EOF
    case 16:  // SETMAPPERFLAGS
    case 21:  // SETSTRETCHBLTMODE
    case 23:  // SETCOLORADJUSTMENT
    case 28:  // SETMETARGN
    case 98:  // SETICMMODE
    case 115: // SETLAYOUT
        break;
    default:
        ++st.Skipped;
        --st.Played;
        break;
    }
}

} // namespace plakora
