// Faces: the fontconfig lookup, the FreeType and HarfBuzz objects of each face file, shaping,
// and glyph rasterisation with a bounded cache of glyph images.
#include "platform/fonts/FontLibrary.h"

#include "platform/fonts/FontFaceImpl.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <fontconfig/fontconfig.h>
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace plakora {

namespace {

// Finds font files for family names, styles and characters, opens them as faces, shapes text with
// HarfBuzz and rasterises glyphs with FreeType. A lookup goes from name substitution through
// fontconfig's best match to the opener, which adds synthetic bold or slant where the file lacks
// them; its result is remembered even when it is null. Shaping and rendering then work on the
// face's objects, whose current size and glyph slot are shared state. One global record behind one
// recursive lock holds the library, the configuration and the caches, and initialisation must run
// under that lock before they are used.
constexpr const char* kFallbackFamily = "DejaVu Sans";
// Last resort when neither the wanted family nor the fallback family yields a face, as happens
// without a fontconfig configuration.
constexpr const char* kFallbackFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// One face object for each way a file is drawn: the same file plain and emboldened gives two keys,
// so their glyph images and advances stay apart.
struct TFaceKey
{
    QString File;
    int32_t Index;
    bool Bold;
    bool Italic;
    bool BoldAdvance;
    bool operator<(const TFaceKey& o) const
    {
        return std::tie(File, Index, Bold, Italic, BoldAdvance) <
               std::tie(o.File, o.Index, o.Bold, o.Italic, o.BoldAdvance);
    }
};

struct TGlyphKey
{
    // The address can serve as identity because faces stay in TFontGlobals::Faces until the
    // process ends, so it isn't reused.
    const TFontFace* Face;
    uint64_t Key;
    bool operator==(const TGlyphKey&) const = default;
};
struct TGlyphKeyHash
{
    size_t operator()(const TGlyphKey& k) const
    {
        return std::hash<const void*>()(k.Face) ^ (std::hash<uint64_t>()(k.Key) * 31u);
    }
};

// The whole layer's state. It is never destroyed: faces and the library stay valid until
// the process ends, whatever order other static objects are destroyed in.
struct TFontGlobals
{
    // Recursive, so that code already holding it through FontLayerLock can call methods that take
    // it themselves.
    std::recursive_mutex Lock;
    bool Initialized = false;
    FT_Library Library = nullptr;
    FcConfig* Config = nullptr;
    hb_buffer_t* Buffer = nullptr;
    std::vector<hb_feature_t> Features;
    std::map<TFaceKey, std::shared_ptr<const TFontFace>> Faces;
    QHash<QString, std::shared_ptr<const TFontFace>> Lookups;
    // Faces that have a character, by code point and bold and italic bits.
    std::unordered_map<uint64_t, std::shared_ptr<const TFontFace>> CharLookups;
    // Style bits of face files (-1: the file cannot be opened), by file and index.
    QHash<QString, int32_t> FileStyles;
    // Glyph images, most recently used first.
    struct TEntry
    {
        TGlyphKey Key;
        std::shared_ptr<const TGlyphImage> Image;
    };
    std::list<TEntry> Lru;
    // Points into Lru; list iterators survive splicing, so a hit can move its entry to the front
    // without touching this map.
    std::unordered_map<TGlyphKey, std::list<TEntry>::iterator, TGlyphKeyHash> Index;
    size_t Bytes = 0;
};

TFontGlobals& G()
{
    static TFontGlobals* g = new TFontGlobals;
    return *g;
}

// Call with the lock held.
void EnsureInitialized()
{
    TFontGlobals& g = G();
    if (g.Initialized) return;
    // Set first: a step that fails isn't tried again, and the code that uses Library or Config
    // tests for null.
    g.Initialized = true;
    if (FT_Init_FreeType(&g.Library) != 0) g.Library = nullptr;
    g.Config = FcInitLoadConfigAndFonts();
    // Fontconfig keeps parts of its configuration behind encoded pointers: it is freed at exit
    // so that leak checkers see everything returned.
    std::atexit([] {
        std::lock_guard lock(G().Lock);
        if (G().Config) FcConfigDestroy(G().Config);
        // Later lookups see null and do without fontconfig instead of using a destroyed
        // configuration.
        G().Config = nullptr;
    });
    if (g.Config) {
        const QByteArray wine = QFile::encodeName(WineFontFolder());
        if (QFileInfo(WineFontFolder()).isDir())
            FcConfigAppFontAddDir(g.Config, reinterpret_cast<const FcChar8*>(wine.constData()));
    }
    g.Buffer = hb_buffer_create();
    // Kerning and standard ligatures are turned off: "fi" stays two glyphs, and "AV" keeps the
    // plain advances of its letters.
    for (const char* f : {"-kern", "-liga", "-clig"}) {
        hb_feature_t feature;
        if (hb_feature_from_string(f, -1, &feature)) g.Features.push_back(feature);
    }
}

struct TFaceMatch
{
    QString File;
    int32_t Index = 0;
};

// Fontconfig's best scalable face for a family and style.
bool MatchFace(const QString& Family, bool Bold, bool Italic, TFaceMatch& Out)
{
    TFontGlobals& g = G();
    if (!g.Config) return false;
    FcPattern* pat = FcPatternCreate();
    if (!pat) return false;
    const QByteArray family = Family.toUtf8();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
    FcPatternAddInteger(pat, FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions must come before the match: the first applies the configuration's rules,
    // the second fills in what the pattern leaves open.
    FcConfigSubstitute(g.Config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    // The nearest font, which may be of another family; FaceIsFamily tells whether the name was
    // really met.
    FcPattern* match = FcFontMatch(g.Config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable) {
        // Copied here because the string belongs to the match, which is destroyed below.
        Out.File = QFile::decodeName(reinterpret_cast<const char*>(file));
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        Out.Index = index;
        ok = true;
    }
    FcPatternDestroy(match);
    return ok;
}

// The face's vertical metrics from its OS/2 and post tables.
TFaceMetrics ReadMetrics(FT_Face Face)
{
    TFaceMetrics m;
    m.UnitsPerEm = Face->units_per_EM > 0 ? Face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(Face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF. The Windows ascent and descent come
    // first because the cell height follows the Windows text output.
    if (os2 && os2->version != 0xFFFF && int32_t(os2->usWinAscent) + os2->usWinDescent > 0) {
        m.Ascent = os2->usWinAscent;
        m.Descent = os2->usWinDescent;
    } else {
        m.Ascent = std::abs(int32_t(Face->ascender));
        m.Descent = std::abs(int32_t(Face->descender));
    }
    // An em of 2048 then gets 1638 and 409, so that SizeAt doesn't divide by an empty cell.
    if (m.Ascent + m.Descent <= 0) {
        m.Ascent = m.UnitsPerEm * 4 / 5;
        m.Descent = m.UnitsPerEm / 5;
    }
    m.UnderlineThickness = std::max<int32_t>(1, std::abs(int32_t(Face->underline_thickness)));
    // The font counts upwards and the metrics count downwards: -217 becomes 217. A position of 0
    // is taken as unset and becomes a tenth of the em.
    m.UnderlinePosition =
        Face->underline_position != 0 ? -int32_t(Face->underline_position) : m.UnitsPerEm / 10;
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        m.StrikeoutThickness = os2->yStrikeoutSize;
        m.StrikeoutPosition = os2->yStrikeoutPosition;
    } else {
        m.StrikeoutThickness = m.UnderlineThickness;
        m.StrikeoutPosition = m.Ascent / 3;
    }
    return m;
}

// The ink of a few letters at an em of 64 pixels, unhinted: the sum of their coverage; 0 when
// the face has none of them. Changes the face's size.
int64_t LetterInk(FT_Face face)
{
    if (FT_Set_Pixel_Sizes(face, 0, 64) != 0) return 0;
    int64_t ink = 0;
    for (FT_ULong c : {FT_ULong('H'), FT_ULong('o'), FT_ULong('l')}) {
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (glyph == 0 ||
            FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) !=
                0)
            continue;
        const FT_Bitmap& bm = face->glyph->bitmap;
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
                ink += bm.buffer[ptrdiff_t(y) * bm.pitch + x];
    }
    return ink;
}

} // namespace

// Builds faces; a friend of TFontFace.
struct TFontFaceOpener
{
    // Call with the lock held.
    // The face of a file that a request for bold or italic matched: the file's own style
    // decides whether the face is drawn thicker or slanted.
    static std::shared_ptr<const TFontFace> OpenMatched(const QString& File, int32_t Index,
                                                        bool Bold, bool Italic)
    {
        TFontGlobals& g = G();
        EnsureInitialized();
        if (!g.Library || File.isEmpty() || Index < 0) return nullptr;
        const QString key = File + QLatin1Char('#') + QString::number(Index);
        auto it = g.FileStyles.constFind(key);
        // The file is opened here just to read its style. For a file that fails, -1 stays
        // recorded, so it isn't tried again on this path.
        if (it == g.FileStyles.constEnd()) {
            int32_t style = -1;
            FT_Face face = nullptr;
            const QByteArray path = QFile::encodeName(File);
            if (FT_New_Face(g.Library, path.constData(), Index, &face) == 0 && face) {
                const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
                // A weight of 600 (semi-bold) already counts as bold and is not thickened further.
                const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) ||
                                  (os2 && os2->version != 0xFFFF && os2->usWeightClass >= 600);
                style = (bold ? fsbBold : 0) |
                        ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? fsbItalic : 0);
                FT_Done_Face(face);
            }
            it = g.FileStyles.insert(key, style);
        }
        if (it.value() < 0) return nullptr;
        // Only what the file lacks is synthesised: bold italic matched to an upright bold file
        // gets the slant alone.
        return Open(File, Index, Bold && !(it.value() & fsbBold),
                    Italic && !(it.value() & fsbItalic));
    }

    // A bold face that has the bold advances but the regular outlines (the wine fonts' Tahoma
    // Bold) is drawn with its outlines emboldened, keeping its advances: its letters ink hardly
    // more than those of the family's regular face.
    static std::shared_ptr<const TFontFace> HeavierBold(std::shared_ptr<const TFontFace> Bold,
                                                        const QString& Family, bool Italic)
    {
        TFaceMatch m;
        // Expects a face that isn't synthetic bold yet, as FindFontFace checks. Without a separate
        // regular file of the same family there is nothing to compare with, and the face is
        // returned as it came.
        if (!MatchFace(Family, false, Italic, m) || m.File == Bold->FileName()) return Bold;
        const auto regular = OpenMatched(m.File, m.Index, false, Italic);
        if (!regular || regular->Family().compare(Bold->Family(), Qt::CaseInsensitive) != 0)
            return Bold;
        // LetterInk changes the FreeType size without SelectSize knowing; the reset makes the next
        // use set its size again.
        regular->FImpl->CurrentPpem64 = Bold->FImpl->CurrentPpem64 = -1;
        const int64_t thin = LetterInk(regular->FImpl->Face);
        const int64_t thick = LetterInk(Bold->FImpl->Face);
        // Regular ink of 100000 against bold ink of 105000 is within 8 percent, so the face is
        // emboldened; 115000 leaves it alone.
        if (thin <= 0 || thick <= 0 || double(thick) > 1.08 * double(thin)) return Bold;
        // The last argument keeps the file's advances, which are already those of a bold face.
        const auto heavier =
            Open(Bold->FileName(), Bold->FaceIndex(), true, Bold->SyntheticItalic(), false);
        return heavier ? heavier : Bold;
    }

    // Opens a file with the given synthetic styles, or returns the face already opened with the
    // same ones. Each failure frees what was created so far and isn't remembered, so a later call
    // tries again. Call with the lock held.
    static std::shared_ptr<const TFontFace> Open(const QString& File, int32_t Index, bool Bold,
                                                 bool Italic, bool BoldAdvance = true)
    {
        TFontGlobals& g = G();
        EnsureInitialized();
        // The flag matters only for synthetic bold; setting it in the other cases keeps one
        // drawing from having two keys.
        BoldAdvance = BoldAdvance || !Bold;
        const TFaceKey key{File, Index, Bold, Italic, BoldAdvance};
        if (auto it = g.Faces.find(key); it != g.Faces.end()) return it->second;
        if (!g.Library || File.isEmpty() || Index < 0) return nullptr;
        const QByteArray path = QFile::encodeName(File);
        FT_Face face = nullptr;
        if (FT_New_Face(g.Library, path.constData(), Index, &face) != 0 || !face) return nullptr;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(path.constData());
        if (!blob) {
            FT_Done_Face(face);
            return nullptr;
        }
        std::shared_ptr<TFontFace> f(new TFontFace);
        f->FImpl = std::make_unique<TFontFace::TImpl>();
        f->FImpl->Face = face;
        f->FImpl->Blob = blob;
        f->FImpl->HbFace = hb_face_create(blob, unsigned(Index));
        f->FImpl->HbFont = hb_font_create(f->FImpl->HbFace);
        f->FMetrics = ReadMetrics(face);
        // With the scale equal to the units per em, HarfBuzz returns advances in font units, so
        // one run serves each size.
        hb_font_set_scale(f->FImpl->HbFont, f->FMetrics.UnitsPerEm, f->FMetrics.UnitsPerEm);
        f->FFamily = QString::fromUtf8(face->family_name ? face->family_name : "");
        f->FFileName = File;
        f->FIndex = Index;
        f->FSyntheticBold = Bold;
        f->FBoldAdvance = BoldAdvance;
        f->FSyntheticItalic = Italic;
        g.Faces.emplace(key, f);
        return f;
    }
};

TFontFace::~TFontFace()
{
    if (!FImpl) return;
    if (FImpl->HbFont) hb_font_destroy(FImpl->HbFont);
    if (FImpl->HbFace) hb_face_destroy(FImpl->HbFace);
    if (FImpl->Blob) hb_blob_destroy(FImpl->Blob);
    if (FImpl->Face) FT_Done_Face(FImpl->Face);
}

void TFontFace::Shape(QStringView Text, std::vector<TShapedGlyph>& Out) const
{
    Out.clear();
    if (Text.isEmpty()) return;
    TFontGlobals& g = G();
    std::lock_guard lock(g.Lock);
    // The faces share this one buffer, so the lock must last until the glyphs are copied out. The
    // buffer exists by now because faces come from the opener, which initialises first.
    hb_buffer_t* buf = g.Buffer;
    hb_buffer_clear_contents(buf);
    const int len = int(std::min<qsizetype>(Text.size(), 1 << 28));
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(Text.utf16()), len, 0, len);
    // Keeps a combining mark's own cluster rather than merging it into its base, with the cluster
    // numbers in order; PrefixWidths builds its positions from them.
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    // Script and direction come from the text itself, so right-to-left text returns its glyphs in
    // visual order.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(FImpl->HbFont, buf, g.Features.data(), unsigned(g.Features.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    Out.resize(n);
    // A 24th of the em, the same share as the thickening in LoadOutline: 2048 units give 85, so an
    // advance of 1024 becomes 1109. Glyphs with advance 0, such as combining marks, stay at 0 and
    // don't push the text on.
    const int32_t bold = SyntheticBoldAdvance() ? FMetrics.UnitsPerEm / 24 : 0;
    for (unsigned i = 0; i < n; ++i) {
        TShapedGlyph& o = Out[i];
        o.Glyph = info[i].codepoint;
        o.Cluster = int32_t(info[i].cluster);
        o.Advance = pos[i].x_advance + (pos[i].x_advance != 0 ? bold : 0);
        o.OffsetX = pos[i].x_offset;
        o.OffsetY = pos[i].y_offset;
    }
}

// A FreeType face has one current size, and CurrentPpem64 remembers it so that further glyphs of
// that size skip the call. Code that sets a size directly must reset it to -1, or glyphs load at
// the wrong size.
bool TFontFace::SelectSize(int32_t Ppem64) const
{
    if (Ppem64 <= 0 || Ppem64 > MaxEmPixels * 64) return false;
    if (FImpl->CurrentPpem64 == Ppem64) return true;
    // At 72 dpi a point is a pixel, so the size in 64ths of a point is the em in 64ths of a pixel:
    // 1024 means 16 pixels.
    if (FT_Set_Char_Size(FImpl->Face, 0, Ppem64, 72, 72) != 0) {
        FImpl->CurrentPpem64 = -1;
        return false;
    }
    FImpl->CurrentPpem64 = Ppem64;
    return true;
}

// Leaves the outline in the face's single glyph slot, where the next load overwrites it: call with
// the lock held and finish with the slot before releasing it.
bool TFontFace::LoadOutline(uint32_t Glyph, int32_t Ppem64) const
{
    if (!SelectSize(Ppem64)) return false;
    FT_Face face = FImpl->Face;
    // Light hinting moves points only vertically, so the letters still fit the advances computed
    // from font units.
    if (FT_Load_Glyph(face, Glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    if (FSyntheticBold) {
        // An em of 32 pixels is 2048 in 64ths, which gives 85, about 1.3 pixels.
        const FT_Pos strength = Ppem64 / 24;
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    if (FSyntheticItalic) {
        // The factor 0x366A / 0x10000 is about 0.2126, a slant of 12 degrees: a point 20 pixels
        // above the baseline moves 4.25 pixels to the right, and points on the baseline stay.
        FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    return true;
}

std::shared_ptr<const TGlyphImage> TFontFace::GlyphImage(uint32_t Glyph, int32_t Ppem64) const
{
    if (Ppem64 <= 0 || Ppem64 > MaxCachedEmPixels * 64) return nullptr;
    TFontGlobals& g = G();
    std::lock_guard lock(g.Lock);
    // Size in the high half and glyph number in the low half, so no two pairs share a key.
    const TGlyphKey key{this, (uint64_t(uint32_t(Ppem64)) << 32) | Glyph};
    if (auto it = g.Index.find(key); it != g.Index.end()) {
        g.Lru.splice(g.Lru.begin(), g.Lru, it->second);
        return it->second->Image;
    }
    if (!LoadOutline(Glyph, Ppem64)) return nullptr;
    FT_GlyphSlot slot = FImpl->Face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
    // Copied out of the slot, which the next load overwrites. Callers hold the image by shared
    // pointer, so it outlives its eviction from the cache.
    auto image = std::make_shared<TGlyphImage>();
    const FT_Bitmap& bm = slot->bitmap;
    image->Left = slot->bitmap_left;
    image->Top = slot->bitmap_top;
    image->Width = int32_t(bm.width);
    image->Height = int32_t(bm.rows);
    image->Coverage.resize(size_t(image->Width) * size_t(image->Height));
    for (int32_t y = 0; y < image->Height; ++y) {
        const unsigned char* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
        uint8_t* dst = image->Coverage.data() + size_t(y) * size_t(image->Width);
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            std::copy(src, src + image->Width, dst);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Eight pixels to a byte, highest bit first: x = 10 reads bit 0x20 of byte 1.
            for (int32_t x = 0; x < image->Width; ++x)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
    }
    // The eviction below must subtract this same sum, or Bytes drifts away from the entries held.
    const size_t bytes = image->Coverage.size() + sizeof(TGlyphImage) + 64;
    g.Lru.push_front({key, image});
    g.Index.emplace(key, g.Lru.begin());
    g.Bytes += bytes;
    // The entry just added stays, even if it exceeds the budget alone.
    while (g.Bytes > GlyphCacheBudget && g.Lru.size() > 1) {
        const auto& last = g.Lru.back();
        g.Bytes -= std::min(g.Bytes, last.Image->Coverage.size() + sizeof(TGlyphImage) + 64);
        // The key is read from the entry itself, so the index is cleared before the entry goes.
        g.Index.erase(last.Key);
        g.Lru.pop_back();
    }
    return image;
}

namespace {

struct TRenderContext
{
    TFontFace::TSpanSink Sink;
    void* Context;
    int32_t Baseline;
};

void GraySpans(int y, int count, const FT_Span* spans, void* user)
{
    const auto* rc = static_cast<const TRenderContext*>(user);
    // FreeType's y counts up, and its row 0 lies just above the baseline: with Baseline 100, y = 0
    // is row 99 and y = -1 is row 100.
    const int32_t row = rc->Baseline - 1 - y;
    for (int i = 0; i < count; ++i)
        rc->Sink(rc->Context, spans[i].x, row, spans[i].len, spans[i].coverage);
}

} // namespace

// Rasterises straight into the caller's sink without storing an image, so it also serves glyphs
// beyond the cache's limit. Sink runs while the layer's lock is held and gets its spans in bitmap
// coordinates. A glyph that can't be loaded gives no spans.
void TFontFace::RenderGlyph(uint32_t Glyph, int32_t Ppem64, double PenX, int32_t Baseline,
                            int32_t ClipLeft, int32_t ClipTop, int32_t ClipRight,
                            int32_t ClipBottom, TSpanSink Sink, void* Context) const
{
    if (!Sink || ClipRight <= ClipLeft || ClipBottom <= ClipTop || !std::isfinite(PenX)) return;
    TFontGlobals& g = G();
    std::lock_guard lock(g.Lock);
    if (!LoadOutline(Glyph, Ppem64)) return;
    FT_Outline& outline = FImpl->Face->glyph->outline;
    const double pen = std::clamp(PenX, -1.0e7, 1.0e7);
    FT_Outline_Translate(&outline, FT_Pos(std::lround(pen * 64)), 0);
    TRenderContext rc{Sink, Context, Baseline};
    FT_Raster_Params params{};
    params.source = &outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = GraySpans;
    params.user = &rc;
    params.clip_box.xMin = ClipLeft;
    params.clip_box.xMax = ClipRight;
    // The clip is turned over to y upwards: baseline 100 with ClipTop 80 and ClipBottom 110 gives
    // y from -10 up to, but not including, 20.
    params.clip_box.yMin = FT_Pos(int64_t(Baseline) - ClipBottom);
    params.clip_box.yMax = FT_Pos(int64_t(Baseline) - ClipTop);
    FT_Outline_Render(g.Library, &outline, &params);
}

std::recursive_mutex& FontLayerLock()
{
    return G().Lock;
}

void InitializeFonts()
{
    std::lock_guard lock(G().Lock);
    EnsureInitialized();
}

QString WineFontFolder()
{
    return QStringLiteral("/usr/share/wine/fonts");
}

QString SubstituteFontFamily(const QString& Family)
{
    // The Liberation fonts match the advance widths of Arial, Times New Roman and Courier New, so
    // text keeps its line lengths. Names not listed come back trimmed but otherwise unchanged.
    static const std::pair<const char*, const char*> map[] = {
        {"Arial", "Liberation Sans"},
        {"Helvetica", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Arial Narrow", "Liberation Sans Narrow"},
    };
    const QString name = Family.trimmed();
    for (const auto& [from, to] : map)
        if (name.compare(QLatin1String(from), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(to);
    return name;
}

std::shared_ptr<const TFontFace> FindFontFace(const QString& Family, uint8_t Style)
{
    TFontGlobals& g = G();
    std::lock_guard lock(g.Lock);
    EnsureInitialized();
    const bool bold = Style & fsbBold, italic = Style & fsbItalic;
    // "Arial" with both low style bits set gives "arial|3"; underline and strike-out don't choose
    // a face and are left out.
    const QString key = Family.toLower() + QLatin1Char('|') + QChar(u'0' + (Style & 3));
    if (auto it = g.Lookups.constFind(key); it != g.Lookups.constEnd()) return it.value();
    std::shared_ptr<const TFontFace> face;
    TFaceMatch m;
    const QString family = SubstituteFontFamily(Family);
    if (!family.isEmpty() && MatchFace(family, bold, italic, m))
        face = TFontFaceOpener::OpenMatched(m.File, m.Index, bold, italic);
    // Only a file that is itself bold and truly of the family is examined; a synthetic bold is
    // already thickened.
    if (face && bold && !face->SyntheticBold() && FaceIsFamily(*face, Family))
        face = TFontFaceOpener::HeavierBold(face, family, italic);
    if (!face && MatchFace(QString::fromLatin1(kFallbackFamily), bold, italic, m))
        face = TFontFaceOpener::OpenMatched(m.File, m.Index, bold, italic);
    if (!face)
        face = TFontFaceOpener::OpenMatched(QString::fromLatin1(kFallbackFile), 0, bold, italic);
    g.Lookups.insert(key, face);
    return face;
}

bool FaceIsFamily(const TFontFace& Face, const QString& Family)
{
    return Face.Family().compare(SubstituteFontFamily(Family), Qt::CaseInsensitive) == 0;
}

std::shared_ptr<const TFontFace> FindFontFaceForChar(char32_t Char, uint8_t Style)
{
    TFontGlobals& g = G();
    std::lock_guard lock(g.Lock);
    EnsureInitialized();
    const uint64_t key = (uint64_t(Char) << 2) | (Style & 3u);
    if (auto it = g.CharLookups.find(key); it != g.CharLookups.end()) return it->second;
    std::shared_ptr<const TFontFace> face;
    // Zero, surrogates and values past 0x10FFFF get null without a search.
    if (g.Config && Char != 0 && Char <= 0x10FFFF && !(Char >= 0xD800 && Char <= 0xDFFF)) {
        const bool bold = Style & fsbBold, italic = Style & fsbItalic;
        FcPattern* pat = FcPatternCreate();
        FcCharSet* set = FcCharSetCreate();
        if (pat && set) {
            FcCharSetAddChar(set, FcChar32(Char));
            FcPatternAddCharSet(pat, FC_CHARSET, set);
            FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
            FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
            FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
            FcConfigSubstitute(g.Config, pat, FcMatchPattern);
            FcDefaultSubstitute(pat);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(g.Config, pat, &result)) {
                // The best match need not have the character: it is only one of the scores.
                FcCharSet* has = nullptr;
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                    FcCharSetHasChar(has, FcChar32(Char)) &&
                    FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
                    face = TFontFaceOpener::OpenMatched(
                        QFile::decodeName(reinterpret_cast<const char*>(file)), index, bold,
                        italic);
                }
                FcPatternDestroy(match);
            }
        }
        if (set) FcCharSetDestroy(set);
        if (pat) FcPatternDestroy(pat);
    }
    // Null is stored too, so a character without a face costs one search for each style.
    g.CharLookups.emplace(key, face);
    return face;
}

const QStringList& InstalledFontFamilies()
{
    // Built once, so a font installed later doesn't appear until the process starts again.
    static const QStringList families = [] {
        TFontGlobals& g = G();
        std::lock_guard lock(g.Lock);
        EnsureInitialized();
        QStringList names;
        if (g.Config) {
            FcPattern* pat = FcPatternCreate();
            FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
            FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
            if (FcFontSet* set = pat && os ? FcFontList(g.Config, pat, os) : nullptr) {
                for (int i = 0; i < set->nfont; ++i) {
                    FcChar8* family = nullptr;
                    // The first name of a face is its own; the others are translations.
                    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                        family)
                        names << QString::fromUtf8(reinterpret_cast<const char*>(family));
                }
                FcFontSetDestroy(set);
            }
            if (os) FcObjectSetDestroy(os);
            if (pat) FcPatternDestroy(pat);
        }
        // A Windows name is offered when its substitute is installed, since FindFontFace resolves
        // it to that.
        for (const char* windows : {"Arial", "Times New Roman", "Courier New"})
            if (names.contains(SubstituteFontFamily(QString::fromLatin1(windows)),
                               Qt::CaseInsensitive))
                names << QString::fromLatin1(windows);
        names.removeAll(QString());
        // Case variants end up side by side, which std::unique needs; the second comparison fixes
        // their order, so of "Arial" and "arial" the first is kept.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        names.erase(std::unique(names.begin(), names.end(),
                                [](const QString& a, const QString& b) {
                                    return a.compare(b, Qt::CaseInsensitive) == 0;
                                }),
                    names.end());
        return names;
    }();
    return families;
}

std::shared_ptr<const TFontFace> OpenFontFile(const QString& FileName, int32_t Index,
                                              bool SyntheticBold, bool SyntheticItalic)
{
    std::lock_guard lock(G().Lock);
    // The absolute path lets relative and full names of a file share one face. The style flags are
    // taken as given, without a look at the file's own style.
    return TFontFaceOpener::Open(QFileInfo(FileName).absoluteFilePath(), Index, SyntheticBold,
                                 SyntheticItalic);
}

} // namespace plakora
