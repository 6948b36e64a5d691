// A small writer of EMF and WMF files for tests and fuzz seeds: a header, object records,
// drawing records, and the end record, little-endian as the formats want.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace plakora::test {

// Byte builder under both writers. Each wider put splits its value, low half first, down to U8, so
// the layout does not depend on the host: U32(0x464D4520) appends 20 45 4D 46. Signed values go
// through the unsigned type of the same width and keep their bits.
class TBytes
{
public:
    TBytes& U8(uint8_t v)
    {
        B.append(char(v));
        return *this;
    }
    TBytes& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    TBytes& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    TBytes& I32(int32_t v) { return U32(uint32_t(v)); }
    TBytes& I16(int16_t v) { return U16(uint16_t(v)); }
    TBytes& Raw(const QByteArray& b)
    {
        B.append(b);
        return *this;
    }
    QByteArray B;
};

// An EMF of Width x Height reference pixels (96 dpi) whose frame is the same area in 0.01 mm.
class TEmfWriter
{
public:
    TEmfWriter(int32_t Width, int32_t Height) : W(Width), H(Height) {}

    // One record of the given type and parameter bytes.
    TEmfWriter& Record(uint32_t type, const QByteArray& params)
    {
        TBytes r;
        // The size counts the 8 bytes of type and size too: a Rectangle has 16 parameter bytes and
        // says 24. Nothing is padded here, so params must already be a multiple of 4 bytes long,
        // as EMF records have to be.
        r.U32(type).U32(uint32_t(8 + params.size())).Raw(params);
        Body.append(r.B);
        // Counts only the records in Body; Bytes() adds the header and the end record.
        ++Count;
        return *this;
    }
    // Index is the slot in the handle table that Select and Delete name later. Slot 0 belongs to
    // the metafile itself, so use 1 up to handles - 1 of Bytes(), 15 by default.
    TEmfWriter& CreatePen(uint32_t index, uint32_t style, int32_t width, uint32_t colorref)
    {
        TBytes p;
        // The pen width is a point in this format; its y, the 0, is not used.
        p.U32(index).U32(style).I32(width).I32(0).U32(colorref);
        return Record(38, p.B);
    }
    TEmfWriter& CreateBrush(uint32_t index, uint32_t style, uint32_t colorref, uint32_t hatch = 0)
    {
        TBytes p;
        p.U32(index).U32(style).U32(colorref).U32(hatch);
        return Record(39, p.B);
    }
    TEmfWriter& Select(uint32_t index)
    {
        TBytes p;
        p.U32(index);
        return Record(37, p.B);
    }
    TEmfWriter& Delete(uint32_t index)
    {
        TBytes p;
        p.U32(index);
        return Record(40, p.B);
    }
    TEmfWriter& Rectangle(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        TBytes p;
        p.I32(l).I32(t).I32(r).I32(b);
        return Record(43, p.B);
    }
    TEmfWriter& Ellipse(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        TBytes p;
        p.I32(l).I32(t).I32(r).I32(b);
        return Record(42, p.B);
    }
    // POLYGON (3), POLYLINE (4), POLYBEZIER (2) and the like with 32-bit points.
    TEmfWriter& Poly(uint32_t type, std::initializer_list<std::pair<int32_t, int32_t>> pts)
    {
        TBytes p;
        // The bounds are simply the whole picture, not computed from the points. With two points
        // the record takes 8 + 16 + 4 + 2 * 8 = 44 bytes.
        p.I32(0).I32(0).I32(W).I32(H).U32(uint32_t(pts.size()));
        for (auto [x, y] : pts)
            p.I32(x).I32(y);
        return Record(type, p.B);
    }
    // For the record types with 16-bit points: each point takes 4 bytes instead of 8, so the type
    // must be one of those or a reader takes two points for one.
    TEmfWriter& Poly16(uint32_t type, const std::vector<std::pair<int16_t, int16_t>>& pts)
    {
        TBytes p;
        p.I32(0).I32(0).I32(W).I32(H).U32(uint32_t(pts.size()));
        for (auto [x, y] : pts)
            p.I16(x).I16(y);
        return Record(type, p.B);
    }
    TEmfWriter& U32Record(uint32_t type, uint32_t v)
    {
        TBytes p;
        p.U32(v);
        return Record(type, p.B);
    }
    TEmfWriter& Xform(uint32_t type, float m11, float m12, float m21, float m22, float dx, float dy,
                      int32_t mode = -1)
    {
        TBytes p;
        for (float f : {m11, m12, m21, m22, dx, dy}) {
            uint32_t u;
            static_assert(sizeof u == sizeof f);
            // Copies the bits of the float: 1.0f has to go out as 0x3F800000, where a conversion
            // would write 1.
            __builtin_memcpy(&u, &f, 4);
            p.U32(u);
        }
        // SETWORLDTRANSFORM (35) ends after the six floats; MODIFYWORLDTRANSFORM (36) also wants a
        // mode. The negative default leaves the mode out.
        if (mode >= 0) p.U32(uint32_t(mode));
        return Record(type, p.B);
    }
    TEmfWriter& IntersectClip(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        TBytes p;
        p.I32(l).I32(t).I32(r).I32(b);
        return Record(30, p.B);
    }
    // STRETCHDIBITS of a 24-bit bottom-up DIB (pixels given top row first, $RRGGBB).
    TEmfWriter& StretchDib(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                           const std::vector<uint32_t>& rgb)
    {
        TBytes bmi;
        // A BITMAPINFOHEADER of 40 bytes. The positive height makes the rows bottom-up, and the
        // image size may stay 0 because the pixels are uncompressed.
        bmi.U32(40).I32(sw).I32(sh).U16(1).U16(24).U32(0).U32(0).I32(0).I32(0).U32(0).U32(0);
        // DIB rows are filled up to a multiple of 4 bytes: 3 pixels are 9 bytes and take 12.
        const int stride = ((sw * 24 + 31) / 32) * 4;
        TBytes bits;
        // Last row first, to match the positive height. rgb must hold at least sw * sh values;
        // each goes out as blue, green, red, the order of a 24-bit DIB.
        for (int row = sh - 1; row >= 0; --row) {
            int n = 0;
            for (int col = 0; col < sw; ++col, n += 3) {
                const uint32_t c = rgb[size_t(row * sw + col)];
                bits.U8(uint8_t(c)).U8(uint8_t(c >> 8)).U8(uint8_t(c >> 16));
            }
            for (; n < stride; ++n)
                bits.U8(0);
        }
        // Offsets count from the start of the record: 8 bytes of type and size, then 72 of fixed
        // fields. So the bitmap header lies at 80 and the pixels at 120; a field added below has
        // to be added here too.
        const uint32_t fixed = 8 + 72;
        TBytes p;
        p.I32(x).I32(y).I32(x + w).I32(y + h); // bounds
        p.I32(x).I32(y).I32(0).I32(0).I32(sw).I32(sh);
        p.U32(fixed).U32(uint32_t(bmi.B.size()));
        p.U32(fixed + uint32_t(bmi.B.size())).U32(uint32_t(bits.B.size()));
        // Colour table usage RGB, the raster operation SRCCOPY, and only now the target size, far
        // from its position above.
        p.U32(0).U32(0x00CC0020).I32(w).I32(h);
        p.Raw(bmi.B).Raw(bits.B);
        return Record(81, p.B);
    }

    // EXTCREATEFONTINDIRECTW: a LOGFONTW of the given fields (width and orientation 0).
    TEmfWriter& CreateFont(uint32_t index, int32_t height, const QString& face,
                           int32_t weight = 400, bool italic = false, bool underline = false,
                           bool strikeOut = false, int32_t escapement = 0)
    {
        TBytes p;
        // The escapement is written twice, the second time as the orientation, so the glyphs turn
        // with their baseline.
        p.U32(index).I32(height).I32(0).I32(escapement).I32(escapement).I32(weight);
        p.U8(italic).U8(underline).U8(strikeOut).U8(0).U8(0).U8(0).U8(0).U8(0);
        // The face name is a fixed field of 32 UTF-16 units, filled up with zeros. Only a name of
        // at most 31 units keeps a closing zero.
        for (int i = 0; i < 32; ++i)
            p.U16(i < face.size() ? face[i].unicode() : 0);
        return Record(82, p.B);
    }
    // EXTTEXTOUTW (or, Ansi, EXTTEXTOUTA with the string's Latin-1 bytes) at (x, y) with the
    // options, the rectangle and the spacing array (none when empty).
    TEmfWriter& TextOut(int32_t x, int32_t y, const QString& text, uint32_t options = 0,
                        std::initializer_list<int32_t> rect = {0, 0, 0, 0},
                        const std::vector<int32_t>& dx = {}, bool ansi = false)
    {
        const uint32_t n = uint32_t(text.size());
        TBytes str;
        for (QChar c : text)
            ansi ? str.U8(uint8_t(c.unicode())) : str.U16(c.unicode());
        // Keeps the spacing array and the record's end on 4 bytes: "abc" takes 8 bytes wide, 4 as
        // Ansi. The count n stays that of the text without the filling.
        while (str.B.size() % 4)
            str.U8(0);
        // Type and size (8), bounds, mode and scales (28), then the text fields with the rectangle
        // and the spacing offset (40) put the string at 76. This holds only if rect has exactly
        // four values. For a wide "abc" the spacing array follows at 84.
        const uint32_t offString = 8 + 28 + 40;
        TBytes p;
        p.I32(0).I32(0).I32(-1).I32(-1).U32(1).U32(0).U32(0); // bounds, GM_COMPATIBLE, scales
        p.I32(x).I32(y).U32(n).U32(offString).U32(options);
        for (int32_t v : rect)
            p.I32(v);
        p.U32(dx.empty() ? 0 : offString + uint32_t(str.B.size()));
        p.Raw(str.B);
        for (int32_t d : dx)
            p.I32(d);
        return Record(ansi ? 83 : 84, p.B);
    }
    // POLYTEXTOUTW (or, Ansi, POLYTEXTOUTA) of strings at their points, with no rectangles
    // and no spacing arrays.
    struct TPolyString
    {
        int32_t X, Y;
        QString Text;
    };
    TEmfWriter& PolyTextOut(const std::vector<TPolyString>& strings, bool ansi = false)
    {
        TBytes head, str;
        head.I32(0).I32(0).I32(-1).I32(-1).U32(1).U32(0).U32(0).U32(uint32_t(strings.size()));
        // The strings follow the 8 + 32 fixed bytes and one entry of 24 bytes each. Two strings
        // start at 88; if the first is a wide "ab" of 4 bytes, the second lies at 92.
        const uint32_t strings0 = 8 + 32 + 24 * uint32_t(strings.size());
        for (const TPolyString& s : strings) {
            head.I32(s.X).I32(s.Y).U32(uint32_t(s.Text.size()));
            // Option 0x100 says that the entry has no rectangle, which is what makes it 24 bytes
            // long.
            head.U32(strings0 + uint32_t(str.B.size())).U32(0x100).U32(0);
            for (QChar c : s.Text)
                ansi ? str.U8(uint8_t(c.unicode())) : str.U16(c.unicode());
            while (str.B.size() % 4)
                str.U8(0);
        }
        return Record(ansi ? 96 : 97, head.Raw(str.B).B);
    }
    // SMALLTEXTOUT at (x, y) with no rectangle: 16-bit characters, or 8-bit ones with
    // ETO_SMALL_CHARS.
    TEmfWriter& SmallTextOut(int32_t x, int32_t y, const QString& text, bool smallChars = false)
    {
        TBytes p;
        p.I32(x).I32(y).U32(uint32_t(text.size())).U32(0x100 | (smallChars ? 0x200 : 0));
        p.U32(1).U32(0).U32(0);
        for (QChar c : text)
            smallChars ? p.U8(uint8_t(c.unicode())) : p.U16(c.unicode());
        // The fixed fields take 28 bytes, so filling up the whole parameter block aligns the text:
        // "abc" in small characters gives 31, then 32.
        while (p.B.size() % 4)
            p.U8(0);
        return Record(108, p.B);
    }

    // Puts the file together from the records so far and changes nothing, so it can be called
    // again after more records. handles is the size of the handle table, slot 0 included.
    QByteArray Bytes(uint16_t handles = 16) const
    {
        TBytes h;
        // An inch has 2540 units of 0.01 mm: 96 pixels give 2540, and the frame ends at 2539
        // because its edges are inclusive. The product must fit 32 bits, so sizes go up to 845466.
        const int32_t fw = W * 2540 / 96, fh = H * 2540 / 96;
        h.U32(1).U32(88);
        h.I32(0).I32(0).I32(W - 1).I32(H - 1);   // bounds
        h.I32(0).I32(0).I32(fw - 1).I32(fh - 1); // frame
        h.U32(0x464D4520).U32(0x10000);
        TBytes eof;
        // The end record repeats its own size, 20, as its last field, so that a reader can find it
        // from the end of the file.
        eof.U32(14).U32(20).U32(0).U32(16).U32(20);
        // Total bytes and record count, with the header and the end record: one Rectangle gives 88
        // + 24 + 20 = 132 bytes and 3 records.
        h.U32(uint32_t(88 + Body.size() + eof.B.size())).U32(uint32_t(Count + 2));
        h.U16(handles).U16(0).U32(0).U32(0).U32(0);
        // A 96 dpi reference device: 1000 x 1000 pixels on 264.583 mm.
        h.I32(1000).I32(1000).I32(264).I32(264);
        h.Raw(Body).Raw(eof.B);
        return h.B;
    }

    int32_t W, H;
    QByteArray Body;
    uint32_t Count = 0;
};

// A WMF with a placeable header whose box is Width x Height units at 96 per inch.
class TWmfWriter
{
public:
    // Without Placeable only the leading box header is left out; the size still goes into the
    // window records.
    TWmfWriter(int16_t Width, int16_t Height, bool Placeable = true)
        : W(Width), H(Height), P(Placeable)
    {
    }
    TWmfWriter& Record(uint16_t fn, std::initializer_list<int16_t> words)
    {
        TBytes r;
        // WMF sizes count 16-bit words, with 3 for the size and the function: four parameters give
        // 7.
        r.U32(uint32_t(3 + words.size())).U16(fn);
        for (int16_t w : words)
            r.I16(w);
        Body.append(r.B);
        return *this;
    }
    TWmfWriter& RecordBytes(uint16_t fn, const QByteArray& params)
    {
        TBytes r;
        // params must have an even length, since the division drops an odd byte from the size
        // while Raw still writes it.
        r.U32(uint32_t(3 + params.size() / 2)).U16(fn).Raw(params);
        Body.append(r.B);
        return *this;
    }
    TWmfWriter& CreatePen(uint16_t style, int16_t width, uint32_t colorref)
    {
        // The colour is split into two words, low one first: 0x00FF8040 becomes 0x8040, 0x00FF.
        return Record(0x02FA, {int16_t(style), width, 0, int16_t(colorref & 0xFFFF),
                               int16_t(colorref >> 16)});
    }
    TWmfWriter& CreateBrush(uint16_t style, uint32_t colorref, uint16_t hatch = 0)
    {
        return Record(0x02FC, {int16_t(style), int16_t(colorref & 0xFFFF), int16_t(colorref >> 16),
                               int16_t(hatch)});
    }
    // WMF create records carry no index: a reader puts each new object into the lowest free slot.
    // So i counts the created objects from 0, pens, brushes and fonts together.
    TWmfWriter& Select(uint16_t i) { return Record(0x012D, {int16_t(i)}); }
    TWmfWriter& CreateFont(int16_t height, const QByteArray& face, int16_t weight = 400,
                           bool italic = false, bool underline = false, bool strikeOut = false,
                           int16_t escapement = 0)
    {
        TBytes p;
        p.I16(height).I16(0).I16(escapement).I16(escapement).I16(weight);
        p.U8(italic).U8(underline).U8(strikeOut).U8(0).U8(0).U8(0).U8(0).U8(0);
        // At most 31 bytes of name and a closing zero, then one more if needed for whole words:
        // "Arial" takes 6 bytes, "Symbol" 8.
        QByteArray name = face.left(31);
        name.append(char(0));
        if (name.size() % 2) name.append(char(0));
        p.Raw(name);
        return RecordBytes(0x02FB, p.B);
    }
    TWmfWriter& TextOut(int16_t x, int16_t y, const QByteArray& text)
    {
        TBytes p;
        p.I16(int16_t(text.size())).Raw(text);
        if (text.size() % 2) p.U8(0);
        // The position comes after the text, y before x, as WMF stores parameters in reverse
        // order.
        p.I16(y).I16(x);
        return RecordBytes(0x0521, p.B);
    }
    // EXTTEXTOUT; the rectangle is written when the options ask for it (opaque or clipped).
    TWmfWriter& ExtTextOut(int16_t x, int16_t y, const QByteArray& text, uint16_t options = 0,
                           std::initializer_list<int16_t> rect = {0, 0, 0, 0},
                           const std::vector<int16_t>& dx = {})
    {
        TBytes p;
        p.I16(y).I16(x).I16(int16_t(text.size())).U16(options);
        // Bit 2 is opaque and bit 4 clipped. A reader expects the rectangle exactly when one of
        // them is set, so writing it otherwise would shift the text.
        if (options & 6)
            for (int16_t v : rect)
                p.I16(v);
        p.Raw(text);
        if (text.size() % 2) p.U8(0);
        for (int16_t d : dx)
            p.I16(d);
        return RecordBytes(0x0A32, p.B);
    }
    TWmfWriter& Rectangle(int16_t l, int16_t t, int16_t r, int16_t b)
    {
        // Reverse order again: bottom, right, top, left.
        return Record(0x041B, {b, r, t, l});
    }
    TWmfWriter& Polyline(std::initializer_list<std::pair<int16_t, int16_t>> pts)
    {
        TBytes p;
        // Unlike the other coordinates here, the points of the array are stored x first.
        p.I16(int16_t(pts.size()));
        for (auto [x, y] : pts)
            p.I16(x).I16(y);
        return RecordBytes(0x0325, p.B);
    }
    QByteArray Bytes(uint16_t objects = 8) const
    {
        TBytes f;
        if (P) {
            TBytes ph;
            ph.U32(0x9AC6CDD7).U16(0).I16(0).I16(0).I16(W).I16(H).U16(96).U32(0);
            uint16_t sum = 0;
            // The checksum is the XOR of the ten words before it. The casts to uint8_t matter: a
            // signed char such as 0xCD would extend its sign into the high byte.
            for (int i = 0; i < 20; i += 2)
                sum ^= uint16_t(uint8_t(ph.B[i]) | uint8_t(ph.B[i + 1]) << 8);
            ph.U16(sum);
            f.Raw(ph.B);
        }
        TBytes window;
        // Window origin 0, 0 and window extent, with the height first, come before the caller's
        // records and give them their coordinate space even without the placeable header.
        window.U32(5).U16(0x020B).I16(0).I16(0).U32(5).U16(0x020C).I16(H).I16(W);
        // Length in words of the header (9), the window records, Body and the end record (3); the
        // placeable header does not count. With no records of the caller it is 9 + 10 + 3 = 22.
        const uint32_t words = uint32_t(9 + (window.B.size() + Body.size()) / 2 + 3);
        f.U16(1).U16(9).U16(0x0300).U32(words).U16(objects).U32(64).U16(0);
        f.Raw(window.B).Raw(Body);
        f.U32(3).U16(0);
        return f.B;
    }
    int16_t W, H;
    bool P;
    QByteArray Body;
};

} // namespace plakora::test
