// Outline fonts over FreeType faces: unscaled glyph outlines turned into native records at a
// 1000-unit em, the ink box and advance, synthetic bold and italic as the device text draws
// them, and the ways to a glyph for a character the face lacks.
#include "platform/fonts/OutlineFont.h"

#include "platform/core/Rounding.h"
#include "platform/fonts/FontFaceImpl.h"

#include <QChar>

#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace plakora {

void TNativeOutline::Clear()
{
    Contours.clear();
    Records.clear();
    Points.clear();
}

void TNativeOutline::StartContour(const TFixedPoint& Start)
{
    Contours.push_back({Start, int32_t(Records.size()), 0});
}

void TNativeOutline::AddRecord(TOutlineRecordType Type, const TFixedPoint* P, int32_t Count)
{
    if (Contours.empty() || !P || Count <= 0) return;
    Records.push_back({Type, Count});
    Points.insert(Points.end(), P, P + Count);
    ++Contours.back().RecordCount;
}

namespace {

constexpr char16_t kZwj = 0x200D;
// The slant of synthetic italics and the strength of synthetic bold, as the device text draws
// them (FontLibrary.cpp).
constexpr FT_Fixed kItalicShear = 0x0366A;
constexpr int32_t kBoldDivisor = 24;

// One contour of a FreeType outline as native records, scaled by K (font units to 16.16 em
// units), from its first on-curve point round to it again.
void AppendContour(const FT_Outline& O, int32_t First, int32_t Last, double K, TNativeOutline& Out,
                   std::vector<TFixedPoint>& Run)
{
    const int32_t n = Last - First + 1;
    if (n <= 0) return;
    auto point = [&](int32_t i) {
        const FT_Vector& v = O.points[First + ((i % n) + n) % n];
        return TFixedPoint{Round(double(v.x) * K), Round(double(v.y) * K)};
    };
    auto tag = [&](int32_t i) { return FT_CURVE_TAG(O.tags[First + ((i % n) + n) % n]); };
    // The walk starts on an on-curve point; a contour of conic points only starts on the
    // implied point between its last and first control.
    int32_t s = -1;
    for (int32_t i = 0; i < n && s < 0; ++i)
        if (tag(i) == FT_CURVE_TAG_ON) s = i;
    TFixedPoint start;
    int32_t from = 0, count = 0; // the points after the start that the walk visits
    if (s >= 0) {
        start = point(s);
        from = s + 1;
        count = n - 1;
    } else {
        const TFixedPoint a = point(n - 1), b = point(0);
        start = {int32_t((int64_t(a.X) + b.X) / 2), int32_t((int64_t(a.Y) + b.Y) / 2)};
        from = 0;
        count = n;
    }
    Out.StartContour(start);
    int32_t j = 0;
    while (j < count) {
        const int32_t t = tag(from + j);
        Run.clear();
        if (t == FT_CURVE_TAG_ON) {
            while (j < count && tag(from + j) == FT_CURVE_TAG_ON)
                Run.push_back(point(from + j++));
            Out.AddRecord(orLine, Run.data(), int32_t(Run.size()));
            continue;
        }
        // A run of controls of one kind and the on-curve point that ends it (the start when
        // the run reaches round the contour).
        while (j < count && tag(from + j) == t)
            Run.push_back(point(from + j++));
        const TFixedPoint end = j < count ? point(from + j++) : start;
        if (t == FT_CURVE_TAG_CONIC) {
            Run.push_back(end);
            Out.AddRecord(orQSpline, Run.data(), int32_t(Run.size()));
        } else if (Run.size() == 2) {
            Run.push_back(end);
            Out.AddRecord(orCubic, Run.data(), 3);
        } else {
            // A malformed cubic run: its points as corners.
            Run.push_back(end);
            Out.AddRecord(orLine, Run.data(), int32_t(Run.size()));
        }
    }
}

class TFreeTypeOutlineFont : public TOutlineFont
{
public:
    TFreeTypeOutlineFont(std::shared_ptr<const TFontFace> Face, bool Requested, uint8_t Style)
        : FFace(std::move(Face)), FRequested(Requested), FStyle(uint8_t(Style & 3))
    {
        const TFaceMetrics& m = FFace->Metrics();
        FAscent = Round(double(m.Ascent) * EmUnits / m.UnitsPerEm);
        FDescent = Round(double(m.Descent) * EmUnits / m.UnitsPerEm);
    }

    int32_t Ascent() const override { return FAscent; }
    int32_t Descent() const override { return FDescent; }
    bool IsRequestedFamily() const override { return FRequested; }

    bool CharOutline(char16_t Char, TCharMetrics& Metrics, TNativeOutline& Outline) const override
    {
        std::lock_guard lock(FontLayerLock());
        Metrics = {};
        Outline.Clear();
        const TFontFace* face = FFace.get();
        uint32_t glyph = GlyphOf(*face, Char);
        std::shared_ptr<const TFontFace> other;
        if (glyph == 0 && !QChar::isSurrogate(Char) && Char >= 0x20) {
            // Another installed face, one with the character or, for a presentation form,
            // one with its base letter.
            other = FindFontFaceForChar(Char, FStyle);
            const QString base = QChar::decomposition(Char);
            if (!other && !base.isEmpty())
                other = FindFontFaceForChar(base.at(0).unicode(), FStyle);
            if (other) {
                glyph = GlyphOf(*other, Char);
                if (glyph != 0) face = other.get();
            }
        }
        return LoadGlyph(*face, glyph, Metrics, Outline);
    }

private:
    // The face's glyph of a character: its own, else the joining form of a presentation
    // form's base letter; 0 when it has neither.
    static uint32_t GlyphOf(const TFontFace& Face, char16_t Char)
    {
        FT_Face f = FaceImpl(Face).Face;
        const uint32_t g = FT_Get_Char_Index(f, Char);
        return g != 0 ? g : PresentationFormGlyph(Face, Char);
    }

    // The glyph unscaled, styled like the device text, converted to the 1000-unit em.
    static bool LoadGlyph(const TFontFace& Face, uint32_t Glyph, TCharMetrics& M,
                          TNativeOutline& Out)
    {
        FT_Face f = FaceImpl(Face).Face;
        if (FT_Load_Glyph(f, Glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
        FT_GlyphSlot slot = f->glyph;
        const int32_t upem = Face.Metrics().UnitsPerEm;
        const double k = double(EmUnits) / upem;
        int64_t advance = slot->metrics.horiAdvance;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
            M.IncX = Round(double(advance) * k);
            return true;
        }
        FT_Outline& o = slot->outline;
        if (Face.SyntheticBold()) {
            const FT_Pos strength = upem / kBoldDivisor;
            if (o.n_points > 0) FT_Outline_EmboldenXY(&o, strength, strength);
            if (advance != 0 && Face.SyntheticBoldAdvance()) advance += strength;
        }
        if (Face.SyntheticItalic()) {
            FT_Matrix shear{0x10000, kItalicShear, 0, 0x10000};
            FT_Outline_Transform(&o, &shear);
        }
        M.IncX = Round(double(advance) * k);
        M.IncY = 0;
        if (o.n_points <= 0 || o.n_contours <= 0) return true;
        FT_BBox box{};
        FT_Outline_Get_BBox(&o, &box);
        M.BlackBoxLeft = Floor(double(box.xMin) * k);
        M.BlackBoxTop = Ceil(double(box.yMax) * k);
        M.BlackBoxWidth = Ceil(double(box.xMax) * k) - M.BlackBoxLeft;
        M.BlackBoxHeight = M.BlackBoxTop - Floor(double(box.yMin) * k);
        const double fixed = k * 65536.0;
        std::vector<TFixedPoint> run;
        int32_t first = 0;
        for (int32_t c = 0; c < o.n_contours; ++c) {
            const int32_t last = o.contours[c];
            if (last < first || last >= o.n_points) break;
            AppendContour(o, first, last, fixed, Out, run);
            first = last + 1;
        }
        return true;
    }

    std::shared_ptr<const TFontFace> FFace;
    bool FRequested;
    uint8_t FStyle;
    int32_t FAscent = 0;
    int32_t FDescent = 0;
};

} // namespace

uint32_t PresentationFormGlyph(const TFontFace& Face, char16_t Char)
{
    std::lock_guard lock(FontLayerLock());
    const QChar::Decomposition tag = QChar::decompositionTag(Char);
    if (tag != QChar::Isolated && tag != QChar::Final && tag != QChar::Initial &&
        tag != QChar::Medial)
        return 0;
    const QString base = QChar::decomposition(Char);
    if (base.isEmpty() || base.size() > 2) return 0;
    for (QChar c : base)
        if (c.unicode() < 0x0600 || c.unicode() > 0x06FF) return 0;
    // The base letter between zero-width joiners on the sides it joins to.
    std::u16string text;
    int32_t at = 0;
    if (tag == QChar::Final || tag == QChar::Medial) {
        text.push_back(kZwj);
        at = 1;
    }
    for (QChar c : base)
        text.push_back(c.unicode());
    if (tag == QChar::Initial || tag == QChar::Medial) text.push_back(kZwj);
    static hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                        int(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_buffer_set_language(buffer, hb_language_from_string("ar", -1));
    // The joiners keep clusters of their own, so the letter's glyph is told from theirs.
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
    hb_shape(FaceImpl(Face).HbFont, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    for (unsigned i = 0; i < n; ++i)
        if (int32_t(info[i].cluster) == at && info[i].codepoint != 0) return info[i].codepoint;
    return 0;
}

std::shared_ptr<const TOutlineFont> CreateOutlineFont(std::shared_ptr<const TFontFace> Face,
                                                      const QString& Family, uint8_t Style)
{
    if (!Face) return nullptr;
    const bool requested = FaceIsFamily(*Face, Family);
    return std::make_shared<TFreeTypeOutlineFont>(std::move(Face), requested, Style);
}

std::shared_ptr<const TOutlineFont> CreateOutlineFont(const QString& Family, uint8_t Style)
{
    return CreateOutlineFont(FindFontFace(Family, Style), Family, Style);
}

} // namespace plakora
