// The renderer's measuring, caret positions and outline placement over one shaped run.
#include "engine/text/dtpFontRenderer.h"

#include "engine/edit/dtpUndoText.h"
#include "platform/core/Rounding.h"

#include <algorithm>
#include <cmath>

namespace plakora {

namespace {

// Round for a value inside the 32-bit range, without the branches on the fraction that the
// outline's points would mispredict: adding and taking off 2^52 leaves the nearest integer by
// the processor's rounding (to nearest, halves to even), which is Round's own rule.
inline int32_t RoundNear(double v)
{
    // The test is negated because a NaN makes a comparison false; asking for >= instead would send
    // it on to the integer conversion, which is undefined for it.
    if (!(std::fabs(v) < 2147483647.0)) return Round(v); // NaN and the saturating cases
    // The constant takes the sign of v so that the sum moves away from zero, to where neighbouring
    // doubles lie exactly 1 apart. 2.5 becomes 2, 3.5 becomes 4 and -2.5 becomes -2.
    const double magic = std::copysign(4503599627370496.0, v);
    // Both steps must be carried out as written. Under floating-point options that let them
    // cancel, the cast would cut the fraction off instead of rounding.
    return int32_t((v + magic) - magic);
}

// The point P + (Q - P) x J / M, each coordinate rounded.
TFixedPoint Between(const TFixedPoint& P, const TFixedPoint& Q, int64_t J, int64_t M)
{
    // Widened before subtracting, since two 32-bit coordinates can lie further apart than 32 bits
    // hold. From 0 to 10 with J = 1 and M = 4 the result is 2.5, rounded to 2.
    return {Round(P.X + double(int64_t(Q.X) - P.X) * double(J) / double(M)),
            Round(P.Y + double(int64_t(Q.Y) - P.Y) * double(J) / double(M))};
}

} // namespace

double TdtpFontRenderer::Ascent() const
{
    return FFont ? FFont->Ascent() * FFontHeight / 1000.0 : 0.0;
}

// Ascent and descent are thousandths of the font height: 900 and 200 at height 20 give 22. Without
// a font it is 0.
double TdtpFontRenderer::LineHeight() const
{
    return FFont ? (double(FFont->Ascent()) + FFont->Descent()) * FFontHeight / 1000.0 : 0.0;
}

// Fills FRun, FGlyphs and FPens, which the measuring and placing methods read right after calling
// it; the next call overwrites them. The pens stay in font units, so the callers multiply by
// FFontHeight / 1000.
void TdtpFontRenderer::Layout(QStringView AText)
{
    ShapeText(AText, FRun);
    const int32_t n = int32_t(FRun.Visual.size());
    FGlyphs.resize(size_t(n));
    FPens.resize(size_t(n) + 1);
    // The spacing is a fraction of the font height: 0.1 is 100 font units.
    const double sp = FCharacterSpacing * 1000.0;
    double pen = 0;
    for (int32_t v = 0; v < n; ++v) {
        TdtpGlyph* g = FFont ? FFont->GetGlyph(FRun.Visual.at(v).unicode()) : nullptr;
        // A character without a glyph keeps a null entry, so that one index v serves FRun, FGlyphs
        // and FPens alike.
        FGlyphs[size_t(v)] = g;
        // Where the first glyph in visual order reaches left of its origin, the line starts
        // further right by that much: a left of -50 puts the pen at 50 and the ink at 0.
        if (v == 0 && g && FCorrectBlackBox && g->BlackboxLeft() < 0) pen = -g->BlackboxLeft();
        FPens[size_t(v)] = pen;
        pen += (g ? g->IncX() : 0) + sp;
    }
    // The extra entry closes the last cell, so that FPens[v + 1] is the right edge of any glyph v.
    FPens[size_t(n)] = pen;
}

void TdtpFontRenderer::TextExtent(QStringView AText, double& AWidth, double& AHeight)
{
    AHeight = LineHeight();
    Layout(AText);
    const int32_t n = int32_t(FGlyphs.size());
    double w = 0;
    for (int32_t v = 0; v < n; ++v) {
        const TdtpGlyph* g = FGlyphs[size_t(v)];
        if (!g) continue;
        if (FCorrectBlackBox) {
            if (v == 0 && g->BlackboxLeft() < 0) w -= g->BlackboxLeft();
            // Puts the last glyph's ink edge in place of its advance, which the addition below
            // cancels. With advances of 500, a last left of 40 and box width of 420, the sum is
            // 500 + 460 = 960. A lone glyph with a negative left comes to just its box width.
            if (v == n - 1) w = w - g->IncX() + g->BlackboxLeft() + g->BlackboxWidth();
        }
        w += g->IncX();
    }
    // Spacing counts between glyphs only, whereas Layout also adds it after the last one; the
    // final pen is therefore no substitute for this width.
    if (FCharacterSpacing != 0 && n > 1) w += FCharacterSpacing * 1000.0 * (n - 1);
    AWidth = w * FFontHeight / 1000.0;
}

bool TdtpFontRenderer::InkExtent(QStringView AText, double& ALeft, double& ATop, double& ARight,
                                 double& ABottom)
{
    Layout(AText);
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    for (size_t v = 0; v < FGlyphs.size(); ++v) {
        const TdtpGlyph* g = FGlyphs[v];
        if (!g || !g->Polygon() || !g->HasInk()) continue;
        // Pens are font units and ink bounds are 16.16, so the pen is brought to 16.16 before they
        // are added. Only X needs it, as the glyphs share one baseline.
        const double pen = FPens[v] * 65536.0;
        const double gl = pen + g->InkLeft(), gr = pen + g->InkRight();
        // The first glyph with ink sets the bounds. Starting from the zeros would pull the origin
        // into them even when the ink lies wholly to one side.
        l = any ? std::min(l, gl) : gl;
        r = any ? std::max(r, gr) : gr;
        t = any ? std::min(t, double(g->InkTop())) : g->InkTop();
        b = any ? std::max(b, double(g->InkBottom())) : g->InkBottom();
        any = true;
    }
    if (!any) return false;
    const double s = FFontHeight / 1000.0 / 65536.0;
    ALeft = l * s;
    ATop = t * s;
    ARight = r * s;
    ABottom = b * s;
    return true;
}

void TdtpFontRenderer::GetCharacterPositions(QStringView AText, TFloatPoint* FirstPoint)
{
    if (!FirstPoint) return;
    const int32_t len = int32_t(AText.size());
    // Indices that no glyph covers stay at 0, and so does the single entry of an empty text.
    for (int32_t i = 0; i <= len; ++i)
        FirstPoint[i].X = 0;
    Layout(AText);
    const double s = FFontHeight / 1000.0;
    const int32_t n = int32_t(FGlyphs.size());
    int32_t lastVisual = -1;
    for (int32_t v = 0; v < n; ++v) {
        const double left = FPens[size_t(v)] * s, right = FPens[size_t(v) + 1] * s;
        // At least 1, because the cell's width is divided by it below.
        const int32_t first = FRun.First[size_t(v)], count = std::max(1, FRun.Count[size_t(v)]);
        const bool rtl = FRun.RightToLeft[size_t(v)] != 0;
        // The characters of one glyph share its cell; right to left from the right edge.
        for (int32_t k = 0; k < count; ++k) {
            const int32_t i = first + k;
            if (i < 0 || i >= len) continue;
            // A two-character ligature in a cell from 100 to 160 puts its carets at 100 and 130
            // left to right, at 160 and 130 right to left.
            const double part = (right - left) * k / count;
            FirstPoint[i].X = float(rtl ? right - part : left + part);
        }
        // The glyph of the last logical character need not be the last in visual order; in
        // right-to-left text it can be the leftmost.
        if (first + count - 1 == len - 1) lastVisual = v;
    }
    // After the last character: beside it on its far side.
    if (lastVisual >= 0) {
        const bool rtl = FRun.RightToLeft[size_t(lastVisual)] != 0;
        FirstPoint[len].X =
            float((rtl ? FPens[size_t(lastVisual)] : FPens[size_t(lastVisual) + 1]) * s);
    } else if (len > 0) {
        FirstPoint[len].X = float(FPens[size_t(n)] * s);
    }
}

namespace {

// The outline of the glyphs G[0 .. N) with the baseline start at (X, Y), at RenderScale target
// units per font height unit, added to APoly; each glyph's place to Placement when given.
void PlaceGlyphs(const TdtpGlyph* const* G, int32_t n, const TdtpOutlineSettings& S, double X,
                 double Y, double RenderScale, TFixedPolygon& APoly,
                 TdtpGlyphPlacementList* Placement)
{
    const double k = RenderScale * S.FontHeight / 1000.0;
    const double sp = S.CharacterSpacing * 1000.0;
    // Outline points are already 16.16 and take k alone; advances and box metrics are plain font
    // units and take this factor.
    const double scale = k * 65536.0;
    const double penY = Y * 65536.0;
    // A length that rounds to 0 or less in 16.16 turns the break-up off, which also keeps the
    // division by step below from meeting a zero.
    const int32_t stepRounded = Round(RenderScale * S.BreakupLength * 65536.0);
    const int64_t step = stepRounded;
    const bool breakup = step > 0;
    // The placements start anew while APoly is added to, so a PolygonIndex counts from the start
    // of APoly, earlier contents included.
    if (Placement) Placement->clear();
    double penX = X * 65536.0;
    if (S.CorrectBlackBox && n > 0 && G[0] && G[0]->BlackboxLeft() < 0)
        penX -= G[0]->BlackboxLeft() * scale;
    const uint8_t style = S.Style;
    // The bars turn like the glyphs: like the first glyph with ink, also for bars under
    // blanks before it.
    TdtpWindingDirectionType winding = wdNotSet;
    if (style & (fsUnderline | fsStrikeOut))
        for (int32_t v = 0; v < n && winding == wdNotSet; ++v)
            if (G[v]) winding = G[v]->DetectWindingDirection();
    // penX is captured by reference: the same function places each glyph as the pen moves on.
    auto map = [&](const TFixedPoint& p) {
        return TFixedPoint{RoundNear(p.X * k + penX), RoundNear(p.Y * k + penY)};
    };
    // A rectangle from x = 0 to W between y = A (the lower edge) and y = C, in font units,
    // turning like the glyphs.
    auto addRect = [&](double W, double A, double C) {
        // Swapping the two edges reverses the order of the corners. Under a nonzero-winding fill,
        // a bar turning against the glyphs would cancel them where the two cross.
        if (winding == wdClockwise) std::swap(A, C);
        APoly.emplace_back();
        TFixedContour& r = APoly.back();
        r.reserve(4);
        for (const auto& [x, y] : {std::pair{0.0, A}, {W, A}, {W, C}, {0.0, C}})
            r.push_back(map({Round(x * 65536.0), Round(y * 65536.0)}));
    };
    for (int32_t v = 0; v < n; ++v) {
        const TdtpGlyph* g = G[v];
        if (!g) continue;
        const TFixedPolygon* poly = g->Polygon();
        TdtpGlyphPlacement* place = nullptr;
        if (Placement) {
            Placement->push_back({Round(penX), Round(g->BlackboxWidth() * scale + penX),
                                  int32_t(APoly.size()), poly ? int32_t(poly->size()) : 0});
            // Fetched anew for each glyph, since the next push_back may move the list.
            place = &Placement->back();
        }
        if (poly) {
            for (const TFixedContour& c : *poly) {
                APoly.emplace_back();
                TFixedContour& out = APoly.back();
                const size_t m = c.size();
                if (!breakup) {
                    out.reserve(m);
                    for (const TFixedPoint& p : c)
                        out.push_back(map(p));
                    continue;
                }
                // The empty contour stays in APoly, so that the count recorded for the glyph still
                // holds.
                if (m < 2) continue;
                const TFixedPoint start = map(c[0]);
                out.push_back(start);
                TFixedPoint from = start;
                for (size_t i = 1; i <= m; ++i) {
                    // The last turn runs from the final point back to the start. That closing edge
                    // is cut up too, but the start is not added twice.
                    const TFixedPoint to = i < m ? map(c[i]) : start;
                    const int64_t dx = int64_t(to.X) - from.X, dy = int64_t(to.Y) - from.Y;
                    const double d = dx == 0   ? double(std::llabs(dy))
                                     : dy == 0 ? double(std::llabs(dx))
                                               : RoundToEvenF(std::sqrt(double(dx) * double(dx) +
                                                                        double(dy) * double(dy)));
                    // An edge of 250 with a step of 100 gives 2.5, rounded to 2 pieces and so one
                    // added point. Edges shorter than the step stay whole.
                    const int64_t pieces = std::clamp<int64_t>(Round(d / double(step)), 1,
                                                               TdtpFontRenderer::MaxPiecesPerEdge);
                    for (int64_t j = 1; j < pieces; ++j)
                        out.push_back(Between(from, to, j, pieces));
                    if (i < m) out.push_back(to);
                    from = to;
                }
            }
        }
        // The bars span the advance with its spacing, so those of neighbouring glyphs meet without
        // a gap.
        const double width = double(g->IncX()) + sp;
        if (style & fsUnderline) {
            const double descent = S.Descent;
            // A descent of 200 puts the bar between 170 and 95 font units below the baseline.
            addRect(width, descent - 30, descent - 105);
            if (place) ++place->PolygonCount;
        }
        if (style & fsStrikeOut) {
            // Integer division, cutting toward zero: an ascent of 905 gives -452 and a bar between
            // -197 and -252, above the baseline.
            const int32_t m = S.Ascent / -2;
            addRect(width, m + 255.0, m + 200.0);
            if (place) ++place->PolygonCount;
        }
        penX += width * scale;
    }
}

} // namespace

// Copied by value, so later changes to the renderer do not reach a line already laid out. Without
// a font the style stays 0 and no bars are drawn.
TdtpOutlineSettings TdtpFontRenderer::OutlineSettings() const
{
    TdtpOutlineSettings s;
    s.FontHeight = FFontHeight;
    s.CharacterSpacing = FCharacterSpacing;
    s.BreakupLength = FBreakupLength;
    s.CorrectBlackBox = FCorrectBlackBox;
    if (FFont) {
        s.Style = FFont->Style();
        s.Ascent = FFont->Ascent();
        s.Descent = FFont->Descent();
    }
    return s;
}

void TdtpFontRenderer::TextToPolygon(double X, double Y, double RenderScale, QStringView AText,
                                     TFixedPolygon& APoly)
{
    Layout(AText);
    PlaceGlyphs(FGlyphs.data(), int32_t(FGlyphs.size()), OutlineSettings(), X, Y, RenderScale,
                APoly, FGlyphPlacement);
}

TdtpLaidOutLine TdtpFontRenderer::LayOutLine(QStringView AText)
{
    Layout(AText);
    // The glyph pointers are copied out because the next Layout reuses FGlyphs.
    return {{FGlyphs.begin(), FGlyphs.end()}, OutlineSettings()};
}

void TdtpLaidOutLine::ToPolygon(double X, double Y, double RenderScale, TFixedPolygon& APoly,
                                TdtpGlyphPlacementList* Placement) const
{
    PlaceGlyphs(Glyphs.data(), int32_t(Glyphs.size()), Settings, X, Y, RenderScale, APoly,
                Placement);
}

size_t TdtpLaidOutLine::PointCount() const
{
    // A bar has four corners and is drawn for each glyph, blanks included. Two glyphs of 10 points
    // each with both bars give 2 x (10 + 8) = 36.
    const size_t bars =
        ((Settings.Style & fsUnderline) ? 4 : 0) + ((Settings.Style & fsStrikeOut) ? 4 : 0);
    size_t points = 0;
    for (const TdtpGlyph* g : Glyphs) {
        if (!g) continue;
        if (const TFixedPolygon* poly = g->Polygon())
            for (const TFixedContour& c : *poly)
                points += c.size();
        points += bars;
    }
    return points;
}

} // namespace plakora
