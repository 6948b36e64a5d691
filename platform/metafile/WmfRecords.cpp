// WMF records onto the player's device context. Parameters are 16-bit words, most of them
// in reverse order; objects take the lowest free slot of the object table.
#include "platform/metafile/MetafileCanvas.h"

#include <algorithm>

namespace plakora {

namespace {

// The lowest free slot of the object table (past its end when it is full).
uint32_t FreeSlot(const TMetafileCanvas::TImpl& C)
{
    return C.FreeSlots.empty() ? uint32_t(C.Handles.size()) : *C.FreeSlots.begin();
}

// Points are x then y, 4 bytes each, unlike the reversed scalar parameters. The whole run is
// checked before out is sized, so a count larger than the record holds costs no memory and leaves
// out as it was.
bool ReadPoints16(const TRecordReader& r, uint64_t at, uint64_t n, std::vector<TDPoint>& out)
{
    if (!r.Has(at, n * 4)) return false;
    out.resize(n);
    for (uint64_t i = 0; i < n; ++i)
        out[i] = {double(r.I16(at + 4 * i)), double(r.I16(at + 4 * i + 2))};
    return true;
}

// The 8-bit string of Count bytes at At (padded to a whole word after it).
bool ReadText(const TRecordReader& r, uint64_t at, int64_t count, QString& out)
{
    // A negative count must be caught before the cast, which would turn it into a huge unsigned
    // length.
    if (count < 0 || !r.Has(at, uint64_t(count))) return false;
    out = DecodeAnsiText(r.Data() + at, count);
    return true;
}

} // namespace

// Plays one record: its type picks a case that reads the parameters through r and then changes the
// state C.S, the object table or the picture. Played is raised up front; unknown types and text
// that TextOut turns down move that count to Skipped, while a rejected record stays in Played and
// adds to Rejected.
void PlayWmfRecord(TMetafileCanvas::TImpl& C, const TMetafileRecord& R)
{
    const TRecordReader r(R);
    TPlayStats& st = C.Stats;
    // Counts the record as rejected itself, so a case that fails here just breaks. n is a length
    // in bytes from the start of the parameters, not a number of words.
    auto need = [&](uint64_t n) {
        if (r.Has(0, n)) return true;
        ++st.Rejected;
        return false;
    };
    // Word i of the parameters, signed.
    auto w = [&](uint64_t i) { return double(r.I16(2 * i)); };
    // Creation records carry no index. The slot is worked out at the moment of storing, and later
    // SELECTOBJECT and DELETEOBJECT records refer to it by number.
    auto store = [&](std::shared_ptr<TGdiObject> o) { C.StoreObject(FreeSlot(C), std::move(o)); };
    auto text = [&](const TTextRecord& t) {
        if (C.TextOut(t)) return;
        ++st.Skipped;
        --st.Played;
    };
    ++st.Played;
    switch (R.Type) {
    case 0x0201: // SETBKCOLOR
        // Only the low 24 bits are colour; the top byte is dropped.
        if (need(4)) C.S.BkColor = TColor(r.U32(0) & 0xFFFFFF);
        break;
    case 0x0209: // SETTEXTCOLOR
        if (need(4)) C.S.TextColor = TColor(r.U32(0) & 0xFFFFFF);
        break;
    case 0x0102: // SETBKMODE
        if (need(2)) C.S.BkMode = r.U16(0);
        break;
    case 0x0103: // SETMAPMODE: the window is always stretched onto the destination
        break;
    case 0x0104: // SETROP2
        if (need(2)) C.S.Rop2 = std::clamp<int32_t>(r.U16(0), 1, 16);
        // Keeps the mode within 1 to 16: a 0 becomes 1 and a 40 becomes 16.
        break;
    case 0x0106: // SETPOLYFILLMODE
        if (need(2)) C.S.PolyFill = r.U16(0);
        break;
    case 0x020B: // SETWINDOWORG
        if (need(4)) C.S.WinOrg = {w(1), w(0)};
        break;
    case 0x020C: // SETWINDOWEXT
        if (need(4)) C.S.WinExt = {w(1), w(0)};
        break;
    case 0x020F: // OFFSETWINDOWORG
        if (need(4)) C.S.WinOrg = {C.S.WinOrg.X + w(1), C.S.WinOrg.Y + w(0)};
        break;
    case 0x0410: { // SCALEWINDOWEXT
        if (!need(8) || w(0) == 0 || w(2) == 0) break;
        // From the last word back: x multiplier, x divisor, y multiplier, y divisor. An x extent
        // of 200 with w(3) = 3 and w(2) = 2 becomes 300.
        C.S.WinExt = {C.S.WinExt.X * w(3) / w(2), C.S.WinExt.Y * w(1) / w(0)};
        break;
    }
    case 0x020D: // SETVIEWPORTORG
    case 0x020E: // SETVIEWPORTEXT
    case 0x0211: // OFFSETVIEWPORTORG
    case 0x0412: // SCALEVIEWPORTEXT
        // The viewport is the destination rectangle while playing into it.
        break;
    case 0x0213: // LINETO
        if (need(4)) C.LineTo({w(1), w(0)});
        break;
    case 0x0214: // MOVETO
        if (need(4)) C.MoveTo({w(1), w(0)});
        break;
    case 0x0415: // EXCLUDECLIPRECT
    case 0x0416: // INTERSECTCLIPRECT
        if (need(8)) C.ClipRectLogical(w(3), w(2), w(1), w(0), R.Type == 0x0415);
        break;
    case 0x0220: // OFFSETCLIPRGN
        if (need(4)) C.ClipOffset(w(1), w(0));
        break;
    case 0x0817: // ARC
    case 0x081A: // PIE
    case 0x0830: // CHORD
        // Back to front, the eight words are the box (left, top, right, bottom), the start point
        // and the end point. The last argument picks the shape: 0 for ARC, 1 for CHORD, 2 for PIE.
        if (need(16))
            C.ArcShape(w(7), w(6), w(5), w(4), {w(3), w(2)}, {w(1), w(0)},
                       R.Type == 0x0817   ? 0
                       : R.Type == 0x081A ? 2
                                          : 1);
        break;
    case 0x0418: // ELLIPSE
        if (need(8)) C.Ellipse(w(3), w(2), w(1), w(0));
        break;
    case 0x041B: // RECTANGLE
        if (need(8)) C.Rectangle(w(3), w(2), w(1), w(0));
        break;
    case 0x061C: // ROUNDRECT
        if (need(12)) C.RoundRect(w(5), w(4), w(3), w(2), w(1), w(0));
        break;
    case 0x041F: // SETPIXEL
        // The colour fills words 0 and 1, so y and x sit in words 2 and 3.
        if (need(8)) C.SetPixel({w(3), w(2)}, TColor(r.U32(0)));
        break;
    case 0x0324:   // POLYGON
    case 0x0325: { // POLYLINE
        std::vector<TDPoint> p;
        // The count is read as signed; a negative one becomes zero points instead of a huge
        // unsigned number.
        if (!need(2) || !ReadPoints16(r, 2, uint64_t(std::max<int16_t>(r.I16(0), 0)), p)) break;
        C.Polyline(p, R.Type == 0x0324, R.Type == 0x0324);
        break;
    }
    case 0x0538: { // POLYPOLYGON
        if (!need(2)) break;
        const uint64_t n = r.U16(0);
        // All the counts must be present before polys is sized by n and the loop reads them.
        if (!r.Has(2, n * 2)) {
            ++st.Rejected;
            break;
        }
        // The points start right behind the counts. With n = 2 and counts of 3 and 4, the first
        // polygon is read at byte 6 and the second at 6 + 3 * 4 = 18.
        uint64_t at = 2 + n * 2;
        std::vector<std::vector<TDPoint>> polys(n);
        bool ok = true;
        for (uint64_t i = 0; i < n && ok; ++i) {
            const uint64_t k = r.U16(2 + 2 * i);
            ok = ReadPoints16(r, at, k, polys[i]);
            at += k * 4;
        }
        // One polygon that runs past the end of the record drops the whole record, so no partial
        // shape is drawn.
        if (ok)
            C.PolyPolygon(polys, true, true);
        else
            ++st.Rejected;
        break;
    }
    case 0x001E: // SAVEDC
        C.StateSave();
        break;
    case 0x0127: // RESTOREDC
        // Signed, since in GDI a negative level counts back from the latest saved state.
        if (need(2)) C.StateRestore(r.I16(0));
        break;
    case 0x012D: // SELECTOBJECT
        if (need(2)) C.SelectIndex(r.U16(0));
        break;
    case 0x01F0: // DELETEOBJECT
        if (need(2)) C.DeleteIndex(r.U16(0));
        break;
    case 0x02FA: { // CREATEPENINDIRECT
        if (!need(10)) break;
        auto o = std::make_shared<TGdiObject>();
        o->Kind = TGdiObject::okPen;
        o->PenStyle = r.U16(0);
        const double width = r.I16(2);
        // A width of 0, 1 or less than 0 becomes a cosmetic pen of width 1. The word at byte 4,
        // the y part of the width, is not used.
        o->PenCosmetic = width <= 1;
        o->PenWidth = o->PenCosmetic ? 1 : width;
        o->Color = TColor(r.U32(6) & 0xFFFFFF);
        store(o);
        break;
    }
    case 0x02FC: { // CREATEBRUSHINDIRECT
        if (!need(8)) break;
        auto o = std::make_shared<TGdiObject>();
        o->Kind = TGdiObject::okBrush;
        const uint16_t style = r.U16(0);
        // Styles 0 and 2 are kept and every other one becomes 1, a 3 included: in this function
        // BrushStyle 3 is set only together with a Pattern, by DIBCREATEPATTERNBRUSH.
        o->BrushStyle = style == 0 ? 0 : style == 2 ? 2 : 1;
        o->Color = TColor(r.U32(2) & 0xFFFFFF);
        o->Hatch = r.U16(6);
        store(o);
        break;
    }
    case 0x0142: { // DIBCREATEPATTERNBRUSH
        if (!need(4)) break;
        auto bmp = DecodeDib(r, 4, r.Size() - 4, kPackedDibBits, 0, false);
        auto o = std::make_shared<TGdiObject>();
        o->Kind = TGdiObject::okBrush;
        // A bitmap that does not decode still yields a brush object. Without it the slot would
        // stay free and objects created later would land in other slots than the metafile's
        // indexes expect.
        if (bmp) {
            o->BrushStyle = 3;
            o->Pattern = std::make_shared<TBitmap32>(std::move(*bmp));
        } else {
            ++st.Rejected;
        }
        store(o);
        break;
    }
    case 0x02FB: { // CREATEFONTINDIRECT: a LOGFONT of 16-bit fields with an 8-bit face name
        if (!need(18)) {
            store(std::make_shared<TGdiObject>()); // the slot is taken all the same
            break;
        }
        uint64_t end = 18;
        // The face name ends at a zero byte, at the end of the record or after 32 bytes (18 to
        // 49), whichever comes first.
        while (end < 50 && r.Has(end, 1) && r.U8(end))
            ++end;
        const QString face = DecodeAnsiText(r.Data() + 18, int64_t(end - 18));
        store(MakeFontObject(r.I16(0), r.I16(4), r.I16(8), r.U8(10) != 0, r.U8(11) != 0,
                             r.U8(12) != 0, face));
        break;
    }
    case 0x00F7: // CREATEPALETTE
    case 0x01F9: // CREATEPATTERNBRUSH
    case 0x06FF: // CREATEREGION
        // These objects are not built, but an empty one holds the slot so that the indexes of
        // later objects still fit.
        store(std::make_shared<TGdiObject>());
        break;
    case 0x012E: // SETTEXTALIGN
        if (need(2)) C.S.TextAlign = r.U16(0);
        break;
    case 0x0108: // SETTEXTCHAREXTRA
        if (need(2)) C.S.CharExtra = r.I16(0);
        break;
    case 0x0521: { // TEXTOUT: length, string (word padded), y, x
        if (!need(2)) break;
        // The string is padded to an even length: n = 5 gives padded = 6, so y is at byte 8, x at
        // byte 10, and the record needs 12 bytes.
        const int64_t n = r.I16(0), padded = (n + 1) & ~int64_t(1);
        TTextRecord t;
        if (n < 0 || !r.Has(2, uint64_t(padded) + 4) || !ReadText(r, 2, n, t.Text)) {
            ++st.Rejected;
            break;
        }
        t.Ref = {double(r.I16(2 + uint64_t(padded) + 2)), double(r.I16(2 + uint64_t(padded)))};
        text(t);
        break;
    }
    case 0x0A32: { // EXTTEXTOUT: y, x, length, options, [rectangle], string, [spacing]
        if (!need(8)) break;
        TTextRecord t;
        t.Ref = {w(1), w(0)};
        const int64_t n = r.I16(4);
        t.Options = r.U16(6);
        uint64_t at = 8;
        // A rectangle stands before the string only with one of these options; it moves the string
        // from byte 8 to byte 16.
        if (t.Options & (kEtoOpaque | kEtoClipped)) {
            if (!need(16)) break;
            t.HasRect = true;
            for (int i = 0; i < 4; ++i)
                t.Rect[i] = w(4 + uint64_t(i));
            at = 16;
        }
        if (!ReadText(r, at, n, t.Text)) {
            ++st.Rejected;
            break;
        }
        // The spacing array follows when the record holds it whole.
        const uint64_t dx = at + uint64_t((n + 1) & ~int64_t(1));
        // With kEtoPdy each character has two words, dx then dy. For n = 3 and a string at byte 8
        // the array starts at byte 12 and takes 6 bytes, or 12 with the pairs. If it is cut short,
        // Dx stays empty and the text is still drawn.
        const bool pdy = t.Options & kEtoPdy;
        const uint64_t each = pdy ? 4 : 2;
        if (n > 0 && r.Has(dx, uint64_t(n) * each)) {
            t.Dx.resize(size_t(n));
            if (pdy) t.Dy.resize(size_t(n));
            for (int64_t i = 0; i < n; ++i) {
                t.Dx[size_t(i)] = r.I16(dx + uint64_t(i) * each);
                if (pdy) t.Dy[size_t(i)] = r.I16(dx + uint64_t(i) * each + 2);
            }
        }
        text(t);
        break;
    }
    case 0x061D: // PATBLT
        if (need(12)) C.PatBlt(w(5), w(4), w(3), w(2), r.U32(0));
        break;
    case 0x0940:   // DIBBITBLT
    case 0x0B41:   // DIBSTRETCHBLT
    case 0x0F43: { // STRETCHDIB
        const bool stretchDib = R.Type == 0x0F43;
        const bool stretch = R.Type != 0x0940;
        // Words after the raster operation (and, for STRETCHDIB, the colour usage).
        const uint64_t base = stretchDib ? 6 : 4;
        // The bitmap follows these words: at byte 4 + 12 = 16 for DIBBITBLT, 4 + 16 = 20 for
        // DIBSTRETCHBLT and 6 + 16 = 22 for STRETCHDIB.
        const uint64_t words = stretch ? 8 : 6;
        if (!need(base + words * 2)) break;
        auto p = [&](uint64_t i) { return double(r.I16(base + 2 * i)); };
        const uint32_t rop = r.U32(0);
        double sh, sw, sy, sx, dh, dw, dy, dx;
        if (stretch) {
            sh = p(0), sw = p(1), sy = p(2), sx = p(3), dh = p(4), dw = p(5), dy = p(6), dx = p(7);
        } else {
            sy = p(0), sx = p(1), dh = p(2), dw = p(3), dy = p(4), dx = p(5);
            // This record stores no source size, as it copies one to one.
            sh = dh;
            sw = dw;
        }
        const uint64_t dib = base + words * 2;
        if (!r.Has(dib, 4)) {
            // No bitmap: a pattern operation over the destination.
            C.PatBlt(dx, dy, dw, dh, rop);
            break;
        }
        auto bmp = DecodeDib(r, dib, r.Size() - dib, kPackedDibBits, 0, false);
        if (!bmp) {
            ++st.Rejected;
            break;
        }
        // STRETCHDIB counts sy from the bottom edge of the bitmap, so it is turned into a row from
        // the top: height 100, sy 10 and sh 20 give 70.
        const int64_t top = stretchDib ? int64_t(bmp->Height() - sy - sh) : int64_t(sy);
        C.DrawBitmap(*bmp, SourceRect(int64_t(sx), top, int64_t(sw), int64_t(sh)), dx, dy, dw, dh,
                     rop, false, 255);
        break;
    }
    case 0x0234: // SELECTPALETTE
    case 0x0035: // REALIZEPALETTE
    case 0x0107: // SETSTRETCHBLTMODE
    case 0x020A: // SETTEXTJUSTIFICATION
    case 0x0105: // SETRELABS
    case 0x0626: // ESCAPE
        // Known records without an effect here; they stay counted as Played.
        break;
    default:
        ++st.Skipped;
        --st.Played;
        break;
    }
}

} // namespace plakora
