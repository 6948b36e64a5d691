// Device text: a font of a family, style and pixel height as the Windows text output knows it,
// measured and drawn into our TBitmap32 from one shaped glyph run, so that what is measured is
// what is drawn.
//
//   Height < 0   the character (em) height is -Height pixels;
//   Height > 0   the cell height (ascent + descent) is Height pixels;
//   Height = 0   an empty font: no ink, zero extents (callers that want the Windows default
//                size pick their own height).
//
// A text extent is the sum of the glyph advances (no kerning) by the cell height. Drawing
// starts the cell's top-left corner at a pixel, draws the characters as they stand (an
// ampersand is an ampersand), antialiased, clipped to a rectangle, with underline and
// strike-out as the style asks. Text runs left to right along the pixel rows; turned text is
// for the caller to draw into a bitmap of its own and transform.
//
// Typical use (a metafile text record):
//   TDeviceFont font(QStringLiteral("Arial"), -32, fsbBold);
//   const TTextRun run = font.Shape(text);
//   font.DrawRun(bitmap, run, x, y, clip, tdBlend, Color32(0, 0, 0));
#pragma once

#include "platform/fonts/FontLibrary.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/GfxTypes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

// A shaped text: its glyphs in font units of the face that shaped it, and the text's length.
// A run does not depend on the font's height, so one run serves every size of its face.
struct TTextRun
{
    std::vector<TShapedGlyph> Glyphs;
    int64_t Advance = 0; // sum of the glyph advances, font units
    int32_t Length = 0;  // UTF-16 code units of the shaped text
    const TFontFace* Face = nullptr;
};

struct TTextExtent
{
    double Width = 0;   // pixels
    int32_t Height = 0; // pixels: the cell height
};

// How glyph coverage reaches the bitmap.
enum TTextPaintMode : uint8_t
{
    // Coverage is laid over the alpha byte (alpha := a + c (255 - a) / 255); colour bytes stay.
    // With the bitmap cleared to a colour of alpha 0 this gives the text in that colour.
    tdCoverageToAlpha = 0,
    // The colour, its alpha scaled by the coverage, is merged over the pixels.
    tdBlend = 1,
};

class TDeviceFont
{
public:
    TDeviceFont() = default;
    TDeviceFont(const QString& Name, int32_t Height, uint8_t Style);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t Value);
    // Bits of TFontStyleBits.
    uint8_t Style() const { return FStyle; }
    void SetStyle(uint8_t Value);

    // The face the name and style resolve to; null only when no face exists at all.
    const TFontFace* Face() const;
    // Pixels per em (0 for an empty font), at most TFontFace::MaxEmPixels.
    double Ppem() const;
    // Cell metrics in whole pixels.
    int32_t Ascent() const;
    int32_t Descent() const;
    int32_t CellHeight() const { return Ascent() + Descent(); }

    // Shapes a text with this font's face.
    TTextRun Shape(QStringView Text) const;
    // Width and height of a run (shaped with this font's face) at this font's size.
    TTextExtent Extent(const TTextRun& Run) const;
    TTextExtent TextExtent(QStringView Text) const { return Extent(Shape(Text)); }
    // The extent the run would have with this font at another height (same face).
    TTextExtent ExtentAtHeight(const TTextRun& Run, int32_t Height) const;
    // Pixels per font unit at this size.
    double Scale() const;

    // The advance width in pixels of the first k code units of the run's text, k = 0 ..
    // Length: a cluster of several code units shares its advance evenly, and a low surrogate
    // takes the position of its high one (a pair is one character).
    void PrefixWidths(const TTextRun& Run, QStringView Text, std::vector<double>& Widths) const;

    // Draws a run with the top-left corner of its cell at (X, Top), clipped to Clip and the
    // bitmap. Color is used by tdBlend only.
    void DrawRun(TBitmap32& Bitmap, const TTextRun& Run, int32_t X, int32_t Top, const TRect& Clip,
                 TTextPaintMode Mode, TColor32 Color) const;
    // The pixels DrawRun inks for a run placed as there, clipped by nothing: glyphs reach past
    // their advances (slanted, emboldened or overhanging letters) and before the pen. Empty for
    // an empty font or a run without ink.
    TRect InkRect(const TTextRun& Run, int32_t X, int32_t Top) const;
    void TextOut(TBitmap32& Bitmap, QStringView Text, int32_t X, int32_t Top, const TRect& Clip,
                 TTextPaintMode Mode, TColor32 Color) const
    {
        DrawRun(Bitmap, Shape(Text), X, Top, Clip, Mode, Color);
    }

private:
    void Resolve() const;
    // Pixels per em and cell metrics of the face at a height.
    void SizeAt(int32_t Height, double& Ppem, int32_t& Ascent, int32_t& Descent) const;

    QString FName;
    int32_t FHeight = 0;
    uint8_t FStyle = 0;
    mutable std::shared_ptr<const TFontFace> FFace;
    mutable bool FResolved = false;
    mutable double FPpem = 0;
    mutable int32_t FAscent = 0;
    mutable int32_t FDescent = 0;
};

} // namespace plakora
