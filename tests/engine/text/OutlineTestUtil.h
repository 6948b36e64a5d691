// Helpers of the outline-text tests: an outline font of hand-made glyphs (so that geometry
// does not depend on a font file), a document whose font manager uses it, and the shoelace
// turning of a contour.
#pragma once

#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpFontManager.h"
#include "engine/text/dtpFontRenderer.h"
#include "engine/text/dtpPolygonText.h"
#include "engine/text/dtpTextKinds.h"
#include "platform/fonts/OutlineFont.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>
#include <map>
#include <memory>

namespace plakora::outlinetest {

inline TFixedPoint Fx(double X, double Y)
{
    return {int32_t(std::lround(X * 65536)), int32_t(std::lround(Y * 65536))};
}

struct TMockGlyph
{
    TCharMetrics Metrics;
    TNativeOutline Outline;
};

// Glyphs by character; characters it lacks have no ink and no advance.
class TMockOutlineFont : public TOutlineFont
{
public:
    int32_t Ascent() const override { return FAscent; }
    int32_t Descent() const override { return FDescent; }
    bool IsRequestedFamily() const override { return FRequested; }
    bool CharOutline(char16_t Char, TCharMetrics& Metrics, TNativeOutline& Outline) const override
    {
        ++Loads;
        auto it = Glyphs.find(Char);
        if (it == Glyphs.end()) {
            Metrics = {};
            Outline.Clear();
            return false;
        }
        Metrics = it->second.Metrics;
        Outline = it->second.Outline;
        return true;
    }

    // A glyph whose ink is the rectangle [Left, Left + Width] x [Bottom, Bottom + Height]
    // (font units, Y up), drawn clockwise as TrueType outer contours are.
    void AddBox(char16_t C, int32_t Advance, int32_t Left, int32_t Bottom, int32_t Width,
                int32_t Height)
    {
        TMockGlyph g;
        g.Metrics = {Advance, 0, Left, Bottom + Height, Width, Height};
        g.Outline.StartContour(Fx(Left, Bottom));
        const TFixedPoint pts[] = {Fx(Left, Bottom + Height), Fx(Left + Width, Bottom + Height),
                                   Fx(Left + Width, Bottom)};
        g.Outline.AddRecord(orLine, pts, 3);
        Glyphs[C] = std::move(g);
    }
    // A glyph whose ink is the union of rectangles {Left, Bottom, Width, Height} (font units,
    // Y up, each drawn clockwise), its black box their bounds.
    void AddBoxes(char16_t C, int32_t Advance, std::initializer_list<std::array<int32_t, 4>> Boxes)
    {
        TMockGlyph g;
        int32_t l = INT32_MAX, b = INT32_MAX, r = INT32_MIN, t = INT32_MIN;
        for (const auto& [left, bottom, width, height] : Boxes) {
            g.Outline.StartContour(Fx(left, bottom));
            const TFixedPoint pts[] = {Fx(left, bottom + height), Fx(left + width, bottom + height),
                                       Fx(left + width, bottom)};
            g.Outline.AddRecord(orLine, pts, 3);
            l = std::min(l, left);
            b = std::min(b, bottom);
            r = std::max(r, left + width);
            t = std::max(t, bottom + height);
        }
        g.Metrics = {Advance, 0, l, t, r - l, t - b};
        Glyphs[C] = std::move(g);
    }
    // A glyph without ink.
    void AddBlank(char16_t C, int32_t Advance)
    {
        TMockGlyph g;
        g.Metrics = {Advance, 0, 0, 0, 0, 0};
        Glyphs[C] = std::move(g);
    }

    std::map<char16_t, TMockGlyph> Glyphs;
    int32_t FAscent = 800;
    int32_t FDescent = 200;
    bool FRequested = true;
    mutable int32_t Loads = 0;
};

// A mock font of boxes (ascent 800, descent 200): capitals are boxes of 600 x 600 units from
// 200 below to 400 above the baseline (their centre 70 % down the line), advance 700; small
// letters 400 x 500 on the baseline from 50 right of the pen, advance 500; a blank space of
// 300.
inline std::shared_ptr<TMockOutlineFont> BoxFont()
{
    auto f = std::make_shared<TMockOutlineFont>();
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        f->AddBox(c, 700, 0, -200, 600, 600);
    for (char16_t c = u'a'; c <= u'z'; ++c)
        f->AddBox(c, 500, 50, 0, 400, 500);
    f->AddBlank(u' ', 300);
    return f;
}

// A mock face (ascent 800, descent 200) whose ink reaches out of its cells as display and
// script faces do: the stems of g, j, p, q and y go down to 540 below the baseline and the
// comma to 480 (the descent is 200); g's tail sweeps on to 1250 right of its pen, 750 past its
// advance; T rises to 950 above the baseline (the ascent is 800). Other capitals are boxes of
// 600 x 700 on the baseline, advance 700; other small letters 400 x 500 from 50 right of the
// pen, advance 500; a blank space of 300.
inline constexpr int32_t kDeepBelow = 540; // g, j, p, q, y
inline constexpr int32_t kDeepCommaBelow = 480;
inline constexpr int32_t kDeepTailRight = 1250; // g, from its pen
inline constexpr int32_t kDeepAbove = 950;      // T

inline std::shared_ptr<TMockOutlineFont> DeepFont()
{
    auto f = std::make_shared<TMockOutlineFont>();
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        f->AddBox(c, 700, 0, 0, 600, 700);
    f->AddBoxes(u'T', 700, {{0, 850, 600, kDeepAbove - 850}, {225, 0, 150, 850}});
    for (char16_t c = u'a'; c <= u'z'; ++c)
        f->AddBox(c, 500, 50, 0, 400, 500);
    for (const char16_t c : {u'j', u'p', u'q', u'y'})
        f->AddBoxes(c, 500, {{50, 0, 400, 500}, {300, -kDeepBelow, 150, kDeepBelow}});
    f->AddBoxes(u'g', 500,
                {{50, 0, 400, 500},
                 {300, -kDeepBelow + 100, 150, kDeepBelow - 100},
                 {50, -kDeepBelow, kDeepTailRight - 50, 100}});
    f->AddBoxes(u',', 250, {{50, -kDeepCommaBelow, 150, kDeepCommaBelow + 100}});
    f->AddBlank(u' ', 300);
    return f;
}

inline void InitText()
{
    InitializeEngine();
    RegisterTextShapeClasses();
}

inline TdtpFontManager& FontsOf(TdtpDocument& Doc)
{
    return *TdtpFontManager::OfDocument(&Doc);
}

// Makes every face of Doc's manager come from Fonts by name ("" for none: the face cannot be
// made); other names fall back to the font layer.
inline void UseFonts(TdtpDocument& Doc,
                     std::map<QString, std::shared_ptr<const TOutlineFont>> Fonts)
{
    FontsOf(Doc).SetFaceResolver(
        [Fonts](const QString& Name, uint8_t Style) -> std::shared_ptr<const TOutlineFont> {
            auto it = Fonts.find(Name);
            if (it != Fonts.end()) return it->second;
            return CreateOutlineFont(Name, Style);
        });
}

// Where the glyph outlines of a text's lines lie on the page, in millimetres, placed as the
// text places them: each line's baseline its font's ascent below the line's top.
struct TOutlineBox
{
    double Left = 1e9, Top = 1e9, Right = -1e9, Bottom = -1e9;
};

inline TOutlineBox OutlineBounds(TdtpPolygonText& Text)
{
    TOutlineBox box;
    for (int32_t i = 0; i < Text.SpanCount(); ++i) {
        const TdtpTextSpan& span = *Text.Spans(i);
        TdtpFontRenderer r(Text.Font());
        r.SetFontHeight(Text.FontHeight());
        r.SetCorrectBlackBox(true);
        TFixedPolygon poly;
        r.TextToPolygon(Text.DocLeft() + span.Left(), Text.DocTop() + span.Top() + r.Ascent(), 1,
                        span.GetText(), poly);
        for (const TFixedContour& c : poly)
            for (const TFixedPoint& p : c) {
                box.Left = std::min(box.Left, p.X / 65536.0);
                box.Right = std::max(box.Right, p.X / 65536.0);
                box.Top = std::min(box.Top, p.Y / 65536.0);
                box.Bottom = std::max(box.Bottom, p.Y / 65536.0);
            }
    }
    return box;
}

} // namespace plakora::outlinetest
