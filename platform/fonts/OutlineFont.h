// Glyph outlines for the outline texts: a face of a family and style at an em of 1000 units,
// giving every character's outline in the native form of TrueType outline queries (contours of
// line, quadratic B-spline and cubic records) with its metrics. The face comes from the same
// lookup as device text (FontLibrary.h), unhinted and unscaled, so outlines do not depend on
// any pixel size. A character the face lacks is taken from the face's own joining forms when
// it is an Arabic presentation form (found by HarfBuzz shaping of the base letter in context),
// else from an installed face that has it; the face's missing-glyph box stands in last.
//
// Flattening the curves, caching and storing glyphs is the engine's (engine/text).
#pragma once

#include "platform/fonts/FontLibrary.h"
#include "platform/gfx/GfxTypes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

enum TOutlineRecordType : uint8_t
{
    orLine = 1,    // lines through each point
    orQSpline = 2, // a quadratic B-spline: the curve passes through the midpoints of
                   // consecutive points (the controls) and ends on the last point
    orCubic = 3    // cubic Bézier segments: two controls and an end per three points
};

// A character's outline: closed contours, each a start point and the records that follow it.
// Coordinates are 16.16 fixed-point font units of a 1000-unit em with Y up, the pen at the
// origin and the baseline at Y = 0.
struct TNativeOutline
{
    struct TRecord
    {
        TOutlineRecordType Type = orLine;
        int32_t Count = 0; // points of the record, stored one record after the other in Points
    };
    struct TContour
    {
        TFixedPoint Start;
        int32_t FirstRecord = 0;
        int32_t RecordCount = 0;
    };
    std::vector<TContour> Contours;
    std::vector<TRecord> Records;
    std::vector<TFixedPoint> Points;

    void Clear();
    bool Empty() const { return Contours.empty(); }
    void StartContour(const TFixedPoint& Start);
    // Appends a record to the last contour (nothing without a contour or points).
    void AddRecord(TOutlineRecordType Type, const TFixedPoint* P, int32_t Count);
};

// The metrics of a character in font units of the 1000-unit em.
struct TCharMetrics
{
    int32_t IncX = 0;          // advance
    int32_t IncY = 0;          // vertical advance (0 for horizontal text)
    int32_t BlackBoxLeft = 0;  // left of the ink right of the pen
    int32_t BlackBoxTop = 0;   // top of the ink above the baseline
    int32_t BlackBoxWidth = 0; // size of the ink (0 without ink)
    int32_t BlackBoxHeight = 0;
};

class TOutlineFont
{
public:
    static constexpr int32_t EmUnits = 1000;

    virtual ~TOutlineFont() = default;
    // Cell ascent and descent (the Windows ones), positive, in units of the 1000-unit em.
    virtual int32_t Ascent() const = 0;
    virtual int32_t Descent() const = 0;
    // False when the face is a stand-in for a family that is not installed.
    virtual bool IsRequestedFamily() const = 0;
    // The metrics and outline of a character (a UTF-16 unit). A character without ink (a
    // space) has an empty outline; false when not even a stand-in glyph could be loaded (the
    // metrics are then 0).
    virtual bool CharOutline(char16_t Char, TCharMetrics& Metrics,
                             TNativeOutline& Outline) const = 0;
};

// The glyph of an Arabic presentation form in a face that does not map the form itself: the
// joining form of its base letter, found by shaping the letter between zero-width joiners on
// the sides it joins to; 0 when the face has no such glyph.
uint32_t PresentationFormGlyph(const TFontFace& Face, char16_t Char);

// The outline font of a family and the bold and italic bits of Style, through the lookup of
// FindFontFace; null only when no face at all can be opened.
std::shared_ptr<const TOutlineFont> CreateOutlineFont(const QString& Family, uint8_t Style);
// The outline font of one face (tests, font files); Family is the name it answers to.
std::shared_ptr<const TOutlineFont> CreateOutlineFont(std::shared_ptr<const TFontFace> Face,
                                                      const QString& Family, uint8_t Style);

} // namespace plakora
