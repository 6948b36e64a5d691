// The glyph-outline renderer: one line of text in one TdtpFont as sizes, caret positions and
// one polygon of glyph outlines placed at a point and scale. The text is shaped first (Arabic
// letters into their joined presentation forms, lam and alef into one ligature) and put into
// visual order by the Unicode bidirectional algorithm. Measuring, caret positions and drawing
// all work on that one shaped, reordered run, so that what is measured is what is drawn, and
// a caret index (a logical one) finds its glyph through the run's map: carets stand beside
// the glyphs of right-to-left and joined text too.
//
// Optionally long outline edges are broken into short pieces (for the bending transforms) and
// each drawn glyph's place in the polygon is recorded (glyph placements).
#pragma once

#include "engine/text/dtpFontManager.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace plakora {

// Where one drawn glyph lies: its ink's left and right (16.16 target units) and its contours
// in the polygon.
struct TdtpGlyphPlacement
{
    TFixed Left = 0;
    TFixed Right = 0;
    int32_t PolygonIndex = 0;
    int32_t PolygonCount = 0;
};
using TdtpGlyphPlacementList = std::vector<TdtpGlyphPlacement>;

// A text as it is drawn: the shaped characters in visual order and, for each, the logical
// characters of the text it stands for.
struct TdtpShapedText
{
    QString Visual;
    std::vector<int32_t> First;       // the first logical index
    std::vector<int32_t> Count;       // how many (2 for a lam-alef ligature)
    std::vector<uint8_t> RightToLeft; // shown right to left
    int32_t Length = 0;               // of the logical text
};

// One row of the Arabic presentation forms: a base character and its isolated, final,
// initial and medial forms (0 where there is none).
struct TArabicFormRow
{
    char16_t Base = 0;
    char16_t Isolated = 0;
    char16_t Final = 0;
    char16_t Initial = 0;
    char16_t Medial = 0;
};
// The 79 rows (the letters U+0621 to U+064A with U+0640, the extended letters and the four
// lam-alef ligatures), in ascending order of the base.
const std::vector<TArabicFormRow>& ArabicFormRows();
// The row of a character; null when it has no forms.
const TArabicFormRow* ArabicFormRow(char16_t Char);

// What placing a line's glyphs needs of the renderer and its font.
struct TdtpOutlineSettings
{
    double FontHeight = 0;
    double CharacterSpacing = 0;
    double BreakupLength = 0;
    bool CorrectBlackBox = false;
    uint8_t Style = 0;  // of the font: its bars
    int32_t Ascent = 0; // of the font, in font units
    int32_t Descent = 0;
};

// One line laid out for placing: the glyphs of its shaped run in visual order and the
// settings. Placing it reads only these glyphs, which a font never changes once it made them,
// so that a line laid out on the font's thread may be placed on any other, also while the font
// makes further glyphs; the font must outlive it.
struct TdtpLaidOutLine
{
    std::vector<const TdtpGlyph*> Glyphs;
    TdtpOutlineSettings Settings;

    // Adds the line's outline to APoly as TextToPolygon does (the placements to Placement
    // when it is given).
    void ToPolygon(double X, double Y, double RenderScale, TFixedPolygon& APoly,
                   TdtpGlyphPlacementList* Placement = nullptr) const;
    // The points ToPolygon adds without break-up.
    size_t PointCount() const;
};

class TdtpFontRenderer
{
public:
    explicit TdtpFontRenderer(TdtpFont* AFont) : FFont(AFont) {}

    TdtpFont* Font() const { return FFont; }
    // Font ascent x FontHeight / 1000, and the line height likewise.
    double Ascent() const;
    double LineHeight() const;
    double BreakupLength() const { return FBreakupLength; }
    void SetBreakupLength(double v) { FBreakupLength = v; }
    double CharacterSpacing() const { return FCharacterSpacing; }
    void SetCharacterSpacing(double v) { FCharacterSpacing = v; }
    bool CorrectBlackBox() const { return FCorrectBlackBox; }
    void SetCorrectBlackBox(bool v) { FCorrectBlackBox = v; }
    double FontHeight() const { return FFontHeight; }
    void SetFontHeight(double v) { FFontHeight = v; }
    TdtpGlyphPlacementList* GlyphPlacement() const { return FGlyphPlacement; }
    void SetGlyphPlacement(TdtpGlyphPlacementList* v) { FGlyphPlacement = v; }
    // Carried with the text's settings; they change no result.
    bool UseKerning() const { return FUseKerning; }
    void SetUseKerning(bool v) { FUseKerning = v; }
    double WordSpacing() const { return FWordSpacing; }
    void SetWordSpacing(double v) { FWordSpacing = v; }

    // Arabic joining and visual order of a text; the run keeps the map back to the text.
    static void ShapeText(QStringView Text, TdtpShapedText& Out);
    // The shaped characters in visual order.
    static QString reorder(const QString& Text);

    // Width of the shaped text (the last glyph to its ink with CorrectBlackBox) and the line
    // height, in target units.
    void TextExtent(QStringView AText, double& AWidth, double& AHeight);
    // The bounds of the glyph outlines TextToPolygon places for the text at (0, 0) and
    // RenderScale 1 (the baseline at Y = 0, Y down), in target units, without the underline and
    // strike-out bars; false, and nothing written, when no glyph has ink.
    bool InkExtent(QStringView AText, double& ALeft, double& ATop, double& ARight, double& ABottom);
    // Adds the outline of the text with its baseline start at (X, Y), at RenderScale target
    // units per FontHeight unit, to APoly (16.16 target units).
    void TextToPolygon(double X, double Y, double RenderScale, QStringView AText,
                       TFixedPolygon& APoly);
    // The text laid out for TdtpLaidOutLine::ToPolygon, which then gives what TextToPolygon
    // gives: the glyphs are made here, on the font's thread.
    TdtpLaidOutLine LayOutLine(QStringView AText);
    // The caret X of every index 0 .. Length(AText) (Length + 1 entries from FirstPoint; only X
    // is written), from the line's start, in target units.
    void GetCharacterPositions(QStringView AText, TFloatPoint* FirstPoint);

    // Longest edge pieces are cut into when the break-up is short against the outline.
    static constexpr int32_t MaxPiecesPerEdge = 1024;

private:
    // The run and the pen before each of its glyphs, in font units.
    void Layout(QStringView AText);
    TdtpOutlineSettings OutlineSettings() const;

    TdtpFont* FFont;
    bool FUseKerning = false;
    bool FCorrectBlackBox = false;
    double FCharacterSpacing = 0;
    double FFontHeight = 0;
    double FBreakupLength = 0;
    TdtpGlyphPlacementList* FGlyphPlacement = nullptr;
    double FWordSpacing = 0;

    TdtpShapedText FRun;
    std::vector<TdtpGlyph*> FGlyphs;
    std::vector<double> FPens; // Count + 1 entries
};

} // namespace plakora
