// Fonts and the font manager: glyphs fetched and kept per character, the face made on first
// need, and the reference counts by which texts share fonts (with the references a stored
// stream brings taken up by the pages that are read, so counts do not grow from save to save).
#include "engine/text/dtpFontManager.h"

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpError.h"

#include <QIODevice>

#include <algorithm>

namespace plakora {

// --- glyph list ----------------------------------------------------------------------------

TdtpGlyph* TdtpGlyphList::GlyphByChar(char16_t AChar) const
{
    // The direct table alone decides for these characters: both insert methods enter each such
    // glyph in it, so a missing table or a null place means absent and no search is needed.
    if (AChar < 256) return FLow ? (*FLow)[AChar] : nullptr;
    auto it = std::lower_bound(
        FItems.begin(), FItems.end(), AChar,
        [](const std::unique_ptr<TdtpGlyph>& g, char16_t c) { return g->Char() < c; });
    return it != FItems.end() && (*it)->Char() == AChar ? it->get() : nullptr;
}

TdtpGlyph* TdtpGlyphList::Insert(std::unique_ptr<TdtpGlyph> Glyph)
{
    const char16_t c = Glyph->Char();
    auto it = std::lower_bound(
        FItems.begin(), FItems.end(), c,
        [](const std::unique_ptr<TdtpGlyph>& g, char16_t v) { return g->Char() < v; });
    if (it != FItems.end() && (*it)->Char() == c) return it->get();
    // The list holds pointers, so shifting its entries leaves glyph addresses handed out earlier
    // valid.
    TdtpGlyph* g = FItems.insert(it, std::move(Glyph))->get();
    SetLow(g);
    return g;
}

void TdtpGlyphList::SetLow(TdtpGlyph* Glyph)
{
    if (Glyph->Char() >= 256) return;
    // make_unique zeroes the array, so places not yet filled read as null.
    if (!FLow) FLow = std::make_unique<TLowGlyphs>();
    (*FLow)[Glyph->Char()] = Glyph;
}

void TdtpGlyphList::InsertMany(std::vector<std::unique_ptr<TdtpGlyph>> Glyphs)
{
    const auto byChar = [](const std::unique_ptr<TdtpGlyph>& a,
                           const std::unique_ptr<TdtpGlyph>& b) { return a->Char() < b->Char(); };
    // Stable, so that of a character given twice the first comes first and stays.
    std::stable_sort(Glyphs.begin(), Glyphs.end(), byChar);
    std::vector<std::unique_ptr<TdtpGlyph>> merged;
    merged.reserve(FItems.size() + Glyphs.size());
    auto a = FItems.begin();
    auto b = Glyphs.begin();
    // Merges two sorted runs. Present A, C and new B, C, C give A, B, C, where C is the glyph that
    // was present.
    while (a != FItems.end() || b != Glyphs.end()) {
        // A present glyph goes before a new one of its character, which is then dropped.
        if (b == Glyphs.end() || (a != FItems.end() && (*a)->Char() <= (*b)->Char()))
            merged.push_back(std::move(*a++));
        else
            merged.push_back(std::move(*b++));
        // Runs after either branch, so it drops new glyphs that repeat a present one as well as
        // those that repeat each other.
        while (b != Glyphs.end() && (*b)->Char() == merged.back()->Char())
            ++b;
    }
    FItems = std::move(merged);
    // Rebuilt from the merged list; its ascending order lets the loop stop at the first character
    // of 256 or above.
    FLow.reset();
    for (const auto& g : FItems) {
        if (g->Char() >= 256) break;
        SetLow(g.get());
    }
}

void TdtpGlyphList::Clear()
{
    FItems.clear();
    // The table holds bare pointers to the glyphs just freed, so it must go with them.
    FLow.reset();
}

// --- font ----------------------------------------------------------------------------------

TdtpFont::TdtpFont(TdtpFontManager* AParent) : FParent(AParent) {}

TdtpFont::~TdtpFont() = default;

double TdtpFont::GetLineHeight(double FontHeight) const
{
    // Ascent 900 and descent 250 at height 20 give 23.
    return (double(FAscent) + FDescent) * FontHeight / 1000.0;
}

void TdtpFont::EnsureHandle()
{
    // Repeated calls cost nothing once a face is held. After a failure FHandle is still null, so
    // the next call tries again.
    if (FHandle) return;
    FHandle = FParent ? FParent->ResolveFace(FName, FStyle) : CreateOutlineFont(FName, FStyle);
    if (!FHandle)
        throw EDtpError(NamedText(QStringLiteral("strFontUnavailable"),
                                  QStringLiteral("Unable to create font with name \"%s\""),
                                  {FName}));
    // A stored font keeps its own metrics when another face stands in for its family, so that
    // its lines stay where the stored glyphs were made for.
    if (!FFromStream || FHandle->IsRequestedFamily()) {
        FAscent = FHandle->Ascent();
        FDescent = FHandle->Descent();
    }
}

TdtpGlyph* TdtpFont::GetGlyph(char16_t AChar)
{
    // Answered before a face is asked for, so a stored font shows its stored glyphs even where its
    // face cannot be made.
    if (TdtpGlyph* g = FGlyphs.GlyphByChar(AChar)) return g;
    EnsureHandle();
    auto g = std::make_unique<TdtpGlyph>(this);
    // Must come before the next two steps: LoadGlyph fetches the outline by this character and
    // Insert sorts by it.
    g->SetChar(AChar);
    LoadGlyph(*g);
    return FGlyphs.Insert(std::move(g));
}

std::optional<TFixedBounds> FixedPolygonBounds(const TFixedPolygon& Polygon)
{
    std::optional<TFixedBounds> b;
    for (const TFixedContour& c : Polygon)
        for (const TFixedPoint& p : c) {
            // The first point seeds the box; starting from zeros would pull the origin into it.
            // Points (5, -3) and (2, 7) give left 2, top -3, right 5, bottom 7.
            if (!b) {
                b = TFixedBounds{p.X, p.Y, p.X, p.Y};
                continue;
            }
            b->Left = std::min(b->Left, p.X);
            b->Right = std::max(b->Right, p.X);
            b->Top = std::min(b->Top, p.Y);
            b->Bottom = std::max(b->Bottom, p.Y);
        }
    return b;
}

void TdtpGlyph::SetPolygon(std::unique_ptr<TFixedPolygon> v)
{
    FPolygon = std::move(v);
    // Reset to the empty state first, so that a null polygon or one without points leaves HasInk
    // false instead of keeping the former bounds.
    FInkLeft = FInkTop = 0;
    FInkRight = FInkBottom = -1;
    if (!FPolygon) return;
    if (const std::optional<TFixedBounds> b = FixedPolygonBounds(*FPolygon)) {
        FInkLeft = b->Left;
        FInkTop = b->Top;
        FInkRight = b->Right;
        FInkBottom = b->Bottom;
    }
}

void TdtpFont::LoadGlyph(TdtpGlyph& Glyph)
{
    TCharMetrics m;
    // A character the face cannot deliver becomes a glyph with zero metrics and no outline, which
    // GetGlyph keeps, so it is not asked for again. FNative is cleared because it is reused and
    // could still hold an earlier outline.
    if (!FHandle || !FHandle->CharOutline(Glyph.Char(), m, FNative)) {
        FNative.Clear();
        m = {};
    }
    Glyph.SetIncX(m.IncX);
    Glyph.SetIncY(m.IncY);
    Glyph.SetBlackboxLeft(m.BlackBoxLeft);
    Glyph.SetBlackboxTop(m.BlackBoxTop);
    Glyph.SetBlackboxWidth(m.BlackBoxWidth);
    Glyph.SetBlackboxHeight(m.BlackBoxHeight);
    // A character without ink, such as a space, keeps its advance but gets no polygon.
    if (FNative.Empty()) {
        Glyph.SetPolygon(nullptr);
        return;
    }
    auto poly = std::make_unique<TFixedPolygon>();
    ConvertNativeOutline(FNative, *poly);
    Glyph.SetPolygon(std::move(poly));
}

// --- manager -------------------------------------------------------------------------------

TdtpFontManager::TdtpFontManager() = default;

TdtpFontManager::~TdtpFontManager() = default;

TdtpFontManager* TdtpFontManager::OfDocument(const TdtpDocument* Doc)
{
    return Doc ? dynamic_cast<TdtpFontManager*>(Doc->FontManager()) : nullptr;
}

std::shared_ptr<const TOutlineFont> TdtpFontManager::ResolveFace(const QString& AName,
                                                                 uint8_t AStyle) const
{
    return FResolver ? FResolver(AName, AStyle) : CreateOutlineFont(AName, AStyle);
}

void TdtpFontManager::ClearFontList()
{
    // The two indexes and the page counts hold bare pointers into this list, so all four are
    // emptied together. Pointers that texts still keep are dead from here on; Holds tells them
    // apart.
    FFonts.clear();
    FByName.clear();
    FHeld.clear();
    FCountsBeforePage.clear();
}

bool TdtpFontManager::Holds(const TdtpFont* Font) const
{
    // Compares the address only and never reads through the pointer.
    return Font && FHeld.contains(Font);
}

TdtpFont* TdtpFontManager::FindFont(const QString& AName, uint8_t AStyle) const
{
    return FByName.value({AName, AStyle}, nullptr);
}

TdtpFont* TdtpFontManager::Adopt(std::unique_ptr<TdtpFont> Font)
{
    // Name and style must be set before this call, since they form the index key.
    TdtpFont* f = Font.get();
    FFonts.push_back(std::move(Font));
    // The first font of a name and style is the one found.
    if (!FByName.contains({f->FName, f->FStyle})) FByName.insert({f->FName, f->FStyle}, f);
    FHeld.insert(f);
    return f;
}

TdtpFont* TdtpFontManager::AddFont(const QString& AName, uint8_t AStyle)
{
    // The new font has no references and no face yet; FontByNameAndStyle sees to both.
    auto f = std::make_unique<TdtpFont>(this);
    f->FName = AName;
    f->FStyle = AStyle;
    return Adopt(std::move(f));
}

void TdtpFontManager::Forget(const TdtpFont* Font)
{
    auto it = std::find_if(FFonts.begin(), FFonts.end(),
                           [Font](const std::unique_ptr<TdtpFont>& f) { return f.get() == Font; });
    if (it == FFonts.end()) return;
    // Otherwise a later font allocated at the same address would inherit this one's count.
    FCountsBeforePage.remove(Font);
    // Names and styles are one font each, so the font's own entry is the only one to go.
    FByName.remove({Font->FName, Font->FStyle});
    FHeld.remove(Font);
    // Comes last because it frees Font, whose name and style are read above.
    FFonts.erase(it);
}

void TdtpFontManager::Reindex()
{
    FByName.clear();
    FHeld.clear();
    for (const auto& f : FFonts) {
        if (!FByName.contains({f->FName, f->FStyle})) FByName.insert({f->FName, f->FStyle}, f.get());
        FHeld.insert(f.get());
    }
}

void TdtpFontManager::PurgeUnreferenced()
{
    const size_t before = FFonts.size();
    std::erase_if(FFonts, [](const std::unique_ptr<TdtpFont>& f) {
        return f->FReferenceCount <= 0 && !f->FFromStream;
    });
    // The erase leaves pointers to freed fonts in the indexes, so they are rebuilt whenever
    // something went.
    if (FFonts.size() != before) Reindex();
}

void TdtpFontManager::Release(TdtpFont* Font)
{
    if (!Font) return;
    --Font->FReferenceCount;
    // Unclaimed references are part of the count and may not exceed it: with 3 counted and 3
    // unclaimed, a release leaves 2 and 2. The inner max keeps the upper limit from falling below
    // the lower one.
    Font->FUnclaimed = std::clamp(Font->FUnclaimed, 0, std::max(0, Font->FReferenceCount));
    // Only the released font can have become unreferenced; the others stay as they were.
    if (Font->FReferenceCount <= 0 && !Font->FFromStream) Forget(Font);
}

void TdtpFontManager::RemoveFontReference(const QString& AName, uint8_t AStyle)
{
    // An unknown name and style finds null, which Release ignores.
    Release(FindFont(AName, AStyle));
}

TdtpFont* TdtpFontManager::FontByNameAndStyle(const QString& AName, uint8_t AStyle,
                                              TdtpFont* OldFont)
{
    // A pointer from a cleared list or another manager is treated as no font before its fields are
    // read.
    if (!Holds(OldFont)) OldFont = nullptr;
    if (OldFont && OldFont->FName == AName && OldFont->FStyle == AStyle) return OldFont;
    if (AName.isEmpty()) {
        Release(OldFont);
        return nullptr;
    }
    TdtpFont* font = FindFont(AName, AStyle);
    if (!font) {
        font = AddFont(AName, AStyle);
        try {
            // The face is tried before a reference is counted, so on failure the new font can
            // simply be removed again. A font already in the list is not tried here.
            font->EnsureHandle();
        } catch (...) {
            Forget(font);
            Release(OldFont);
            throw;
        }
    }
    ++font->FReferenceCount;
    // This may free OldFont, so the caller has to replace its pointer with the one returned.
    Release(OldFont);
    return font;
}

void TdtpFontManager::BeginPageLoad()
{
    // Page loads can nest; only the outermost one records the counts.
    if (FPageLoads++ > 0) return;
    FCountsBeforePage.clear();
    FCountsBeforePage.reserve(qsizetype(FFonts.size()));
    for (const auto& f : FFonts)
        FCountsBeforePage.insert(f.get(), f->FReferenceCount);
}

void TdtpFontManager::EndPageLoad()
{
    // An end without a begin is ignored, and inner ends only lower the depth.
    if (FPageLoads <= 0 || --FPageLoads > 0) return;
    // The references the page's texts took, as far as the stream counted them already.
    for (const auto& f : FFonts) {
        // A font added during the load has no entry, so its whole count is taken as new.
        const int32_t before = FCountsBeforePage.value(f.get(), 0);
        const int32_t taken = f->FReferenceCount - before;
        if (taken <= 0 || f->FUnclaimed <= 0) continue;
        // With 5 counted and 5 unclaimed before the page, 3 texts raise the count to 8; 3 are
        // claimed, leaving 5 counted and 2 unclaimed.
        const int32_t claimed = std::min(taken, f->FUnclaimed);
        f->FUnclaimed -= claimed;
        f->FReferenceCount -= claimed;
    }
    FCountsBeforePage.clear();
}

std::unique_ptr<TdtpDocumentFonts> TdtpFontManager::CreateEmpty() const
{
    auto m = std::make_unique<TdtpFontManager>();
    // Only the way of making faces is carried over; fonts and counts start empty.
    m->FResolver = FResolver;
    return m;
}

void TdtpFontManager::SaveToStream(QIODevice& S)
{
    const QByteArray bytes = SaveToBytes();
    // A short write raises as well as a failed one.
    if (S.write(bytes) != bytes.size())
        throw EDtpError(QStringLiteral("Unable to write the font stream"));
}

void TdtpFontManager::LoadFromStream(QIODevice& S)
{
    LoadFromBytes(S.readAll());
}

void InstallFontManagerFactory()
{
    // The factory makes a new manager at each call, so those it hands out share no fonts or
    // counts.
    SetFontManagerFactory(
        []() -> std::unique_ptr<TdtpDocumentFonts> { return std::make_unique<TdtpFontManager>(); });
}

} // namespace plakora
