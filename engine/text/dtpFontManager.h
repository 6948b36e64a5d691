// The document's glyph-outline fonts. TdtpFont is one face in one style: it fetches each
// character's outline and metrics from the font layer once, flattens the curves into contours
// of a 1000-unit em (16.16 fixed point, Y down, baseline at Y = 0) and keeps them. The
// TdtpFontManager is the document's reference-counted set of fonts; it writes and reads the
// whole set as the "FNT" stream that the archive stores as "Fonts.dat", so a document shows
// its outline texts with their own glyphs also where a face is not installed.
// Measuring and converting whole texts is TdtpFontRenderer's (dtpFontRenderer.h).
#pragma once

#include "engine/model/dtpDocumentFonts.h"
#include "platform/fonts/OutlineFont.h"
#include "platform/gfx/GfxTypes.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plakora {

class TdtpDocument;
class TdtpFont;
class TdtpFontManager;

enum TdtpWindingDirectionType : uint8_t
{
    wdNotSet = 0,
    wdClockwise = 1,
    wdCounterClockwise = 2
};

// A polygon in 16.16 fixed point, one point list per contour.
using TFixedContour = std::vector<TFixedPoint>;
using TFixedPolygon = std::vector<TFixedContour>;

// The bounds of a polygon's points, its right and bottom points included.
struct TFixedBounds
{
    TFixed Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// None for a polygon without points.
std::optional<TFixedBounds> FixedPolygonBounds(const TFixedPolygon& Polygon);

// Quadratic and cubic curves are flattened until a piece's control polygon is no more than
// this many font units longer than straight (20 units, 2 % of the em).
inline constexpr int32_t kOutlineFlatness = 20 * 65536;

// Flattens a native outline (Y up) into contours with Y down: lines as they are, quadratic
// B-splines and cubic Béziers subdivided at their midpoints down to kOutlineFlatness.
void ConvertNativeOutline(const TNativeOutline& Native, TFixedPolygon& Out);

// The turning of a polygon's contours of three or more points: the sum of x(i)·y(i+1) −
// x(i+1)·y(i) over their points; positive is clockwise (with Y down), zero wdNotSet.
TdtpWindingDirectionType DetectPolygonWinding(const TFixedPolygon* Polygon);

// One character of one font, in font units of the 1000-unit em.
class TdtpGlyph
{
public:
    explicit TdtpGlyph(TdtpFont* AParent) : FParent(AParent) {}

    char16_t Char() const { return FChar; }
    void SetChar(char16_t v) { FChar = v; }
    int32_t IncX() const { return FIncX; }
    void SetIncX(int32_t v) { FIncX = v; }
    int32_t IncY() const { return FIncY; }
    void SetIncY(int32_t v) { FIncY = v; }
    int32_t BlackboxLeft() const { return FBlackBoxLeft; }
    void SetBlackboxLeft(int32_t v) { FBlackBoxLeft = v; }
    int32_t BlackboxTop() const { return FBlackBoxTop; }
    void SetBlackboxTop(int32_t v) { FBlackBoxTop = v; }
    int32_t BlackboxWidth() const { return FBlackBoxWidth; }
    void SetBlackboxWidth(int32_t v) { FBlackBoxWidth = v; }
    int32_t BlackboxHeight() const { return FBlackBoxHeight; }
    void SetBlackboxHeight(int32_t v) { FBlackBoxHeight = v; }
    // The outline, one contour per closed curve; null for a character without ink.
    const TFixedPolygon* Polygon() const { return FPolygon.get(); }
    // Also takes the outline's bounds.
    void SetPolygon(std::unique_ptr<TFixedPolygon> v);
    // The bounds of the outline's points (16.16 font units, Y down, from the pen on the
    // baseline): where its ink lies, which can be outside the black box of the metrics and
    // outside the cell (a face's descenders below its descent, accents above its ascent, swashes
    // past the advance). False, and the bounds 0, for a glyph without points.
    bool HasInk() const { return FInkRight >= FInkLeft; }
    TFixed InkLeft() const { return HasInk() ? FInkLeft : 0; }
    TFixed InkTop() const { return HasInk() ? FInkTop : 0; }
    TFixed InkRight() const { return HasInk() ? FInkRight : 0; }
    TFixed InkBottom() const { return HasInk() ? FInkBottom : 0; }
    TdtpFont* Parent() const { return FParent; }

    TdtpWindingDirectionType DetectWindingDirection() const
    {
        return DetectPolygonWinding(FPolygon.get());
    }

private:
    char16_t FChar = 0;
    int32_t FIncX = 0;
    int32_t FIncY = 0;
    int32_t FBlackBoxLeft = 0;
    int32_t FBlackBoxTop = 0;
    int32_t FBlackBoxWidth = 0;
    int32_t FBlackBoxHeight = 0;
    TdtpFont* FParent;
    std::unique_ptr<TFixedPolygon> FPolygon;
    // Empty (right left of left) until an outline with points is set.
    TFixed FInkLeft = 0, FInkTop = 0, FInkRight = -1, FInkBottom = -1;
};

// Glyphs kept in ascending order of their characters (as unsigned 16-bit numbers), one per
// character; the list owns them.
class TdtpGlyphList
{
public:
    // Binary search; null when absent.
    TdtpGlyph* GlyphByChar(char16_t AChar) const;
    // Inserts in order; a glyph for a character that is present already is dropped and the
    // present one answered.
    TdtpGlyph* Insert(std::unique_ptr<TdtpGlyph> Glyph);
    // Inserts glyphs given in any order in one pass (a stored stream's, which may come in any
    // order): of a character present already or given twice, the first glyph stays.
    void InsertMany(std::vector<std::unique_ptr<TdtpGlyph>> Glyphs);
    int32_t Count() const { return int32_t(FItems.size()); }
    TdtpGlyph* Items(int32_t Index) const { return FItems[size_t(Index)].get(); }
    void Clear();

private:
    using TLowGlyphs = std::array<TdtpGlyph*, 256>;
    // The direct place of a character below 256, made with the first such glyph.
    void SetLow(TdtpGlyph* Glyph);

    std::vector<std::unique_ptr<TdtpGlyph>> FItems;
    // Direct places of the first 256 characters, which most texts consist of; none for a font
    // without such glyphs (a stored list may name many faces without glyphs).
    std::unique_ptr<TLowGlyphs> FLow;
};

class TdtpFont
{
public:
    explicit TdtpFont(TdtpFontManager* AParent);
    ~TdtpFont();
    TdtpFont(const TdtpFont&) = delete;
    TdtpFont& operator=(const TdtpFont&) = delete;

    const QString& Name() const { return FName; }
    // Bits of TFontStyleBit.
    uint8_t Style() const { return FStyle; }
    int32_t Ascent() const { return FAscent; }
    int32_t Descent() const { return FDescent; }
    int32_t ReferenceCount() const { return FReferenceCount; }
    // (Ascent + Descent) x FontHeight / 1000.
    double GetLineHeight(double FontHeight) const;
    const TdtpGlyphList& Glyphs() const { return FGlyphs; }
    TdtpFontManager* Parent() const { return FParent; }

    // The glyph of a character, fetched from the face and kept on first use. Raises
    // "Unable to create font with name "%s"" when the face is needed and cannot be made.
    TdtpGlyph* GetGlyph(char16_t AChar);
    // Makes the face on first need (see the manager's resolver).
    void EnsureHandle();
    bool HasHandle() const { return FHandle != nullptr; }
    // Whether the font came from a stored stream (its glyphs are the document's own).
    bool FromStream() const { return FFromStream; }

private:
    friend class TdtpFontManager;
    void LoadGlyph(TdtpGlyph& Glyph);

    TdtpGlyphList FGlyphs;
    TdtpFontManager* FParent;
    QString FName;
    uint8_t FStyle = 0;
    std::shared_ptr<const TOutlineFont> FHandle;
    int32_t FAscent = 0;
    int32_t FDescent = 0;
    int32_t FReferenceCount = 0;
    // Of the count, the references a stored stream brought for texts whose page has not been
    // read yet; a page read takes them up instead of adding its own.
    int32_t FUnclaimed = 0;
    bool FFromStream = false;
    // Reused by LoadGlyph.
    TNativeOutline FNative;
};

class TdtpFontManager : public TdtpDocumentFonts
{
public:
    // Makes the face of a font: the font layer's outline font by default.
    using TFaceResolver =
        std::function<std::shared_ptr<const TOutlineFont>(const QString& Name, uint8_t)>;

    // Largest stored reference count kept from a stream.
    static constexpr int32_t MaxStoredReferences = 1 << 24;

    TdtpFontManager();
    ~TdtpFontManager() override;

    // The manager of a document (null without one or before the text shapes are registered).
    static TdtpFontManager* OfDocument(const TdtpDocument* Doc);

    void ClearFontList() override;
    void RemoveFontReference(const QString& AName, uint8_t AStyle);
    // The font a text should hold, with one reference taken for it. An empty name gives null.
    // OldFont (the text's present font, when it is one of ours) stays when name and style are
    // its own; otherwise the new font is taken first and then OldFont released, so that a
    // face that cannot be made (which raises) leaves OldFont released too and the text with
    // no font rather than one it no longer counts in.
    TdtpFont* FontByNameAndStyle(const QString& AName, uint8_t AStyle, TdtpFont* OldFont);
    void SaveToStream(QIODevice& S) override;
    void LoadFromStream(QIODevice& S) override;
    QByteArray SaveToBytes();
    // Raises "Font file is corrupt or incorrect" or "Font file has unknown version"; fonts
    // read completely before a damage stay in the list.
    void LoadFromBytes(const QByteArray& Data);
    void BeginPageLoad() override;
    void EndPageLoad() override;
    std::unique_ptr<TdtpDocumentFonts> CreateEmpty() const override;

    int32_t FontCount() const { return int32_t(FFonts.size()); }
    TdtpFont* Fonts(int32_t Index) const { return FFonts[size_t(Index)].get(); }
    // Whether Font is one of this manager's fonts.
    bool Holds(const TdtpFont* Font) const;
    // The first font of exactly that name and style; null when there is none.
    TdtpFont* FindFont(const QString& AName, uint8_t AStyle) const;

    void SetFaceResolver(TFaceResolver Resolver) { FResolver = std::move(Resolver); }
    std::shared_ptr<const TOutlineFont> ResolveFace(const QString& AName, uint8_t AStyle) const;

private:
    TdtpFont* AddFont(const QString& AName, uint8_t AStyle);
    // Appends a font to the list and its indexes.
    TdtpFont* Adopt(std::unique_ptr<TdtpFont> Font);
    // Removes one font from the list and its indexes, freeing it.
    void Forget(const TdtpFont* Font);
    void Release(TdtpFont* Font);
    // Frees every font no reference is left for, except those a stream brought, whose glyphs
    // stay until the document is cleared.
    void PurgeUnreferenced();
    void Reindex();

    std::vector<std::unique_ptr<TdtpFont>> FFonts;
    // The fonts by name and style, and the set of them, so that a card of many faces is read
    // and its texts find their fonts in time linear in the faces.
    QHash<std::pair<QString, uint8_t>, TdtpFont*> FByName;
    QSet<const TdtpFont*> FHeld;
    TFaceResolver FResolver;
    int32_t FPageLoads = 0;
    QHash<const TdtpFont*, int32_t> FCountsBeforePage;
};

// Installs the manager's factory for documents (the text shapes' registration does it).
void InstallFontManagerFactory();

} // namespace plakora
