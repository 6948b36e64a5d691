// The glyph-outline text and its multi-line form: the characters are drawn as filled glyph
// outlines from the document's font manager (exact at any resolution, with an outline of any
// width), not through device text. The font is one reference-counted TdtpFont of the
// document; a text without a document holds none, measures 0 x 0 and draws nothing.
// The bent texts derive from it (dtpTransformText.h).
#pragma once

#include "engine/model/dtpError.h"
#include "engine/text/dtpFontRenderer.h"
#include "engine/text/dtpTextBaseShape.h"

#include <QString>

namespace plakora {

class TdtpPolygonText : public TdtpTextBaseShape
{
    DTP_SHAPE_CLASS(TdtpPolygonText)

public:
    TdtpPolygonText();
    ~TdtpPolygonText() override;

    // --- new virtual operation -------------------------------------------------------------
    // Font height, black-box correction, spacings and kerning from the shape.
    virtual void SetupRenderer(TdtpFontRenderer& Renderer);

    // --- overrides -------------------------------------------------------------------------
    void AfterLoad() override;
    void BeforeRemove() override;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetDocument(TdtpDocument* Value) override;
    void PrepareMeasure() override {}
    float GetLineAdvance() const override;
    void MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height) override;
    void TextChanged() override;
    void PrepareCaretFont(float) override {}
    void MeasureSpanCarets(TdtpTextSpan* Span, float Scale) override;
    // From the glyphs' outlines: the cells of a face hold its ascent, descent and advances,
    // and its glyphs can reach beyond them (deep descenders, accents on capitals, swashes).
    void SpanInkOverhang(const TdtpTextSpan& Span, float& Left, float& Top, float& Right,
                         float& Bottom) const override;

    // Takes the font of the shape's name and style from the document's manager (the held one
    // stays when they are unchanged). A face that cannot be made leaves the shape without a
    // font and with the reason in FontError, and the reason is shown to the user once (while
    // the document loads, through its load errors).
    void AcquireFont();
    // AcquireFont when no font is held; whether one is held then.
    bool HasFont();
    TdtpFont* Font() const;
    // Why the shape has no font (empty when it has one or needs none).
    const QString& FontError() const { return FFontError; }
    // The glyph outlines of the last painting, in 16.16 pixels (the bent texts: the outline in
    // 16.16 millimetres).
    const TFixedPolygon& Poly() const { return FPoly; }

protected:
    // Runs a measuring or drawing step with a renderer set up for the shape; a face that fails
    // on the way (a glyph missing from a stored font whose face cannot be made) ends the step
    // with the reason in FontError (shown as AcquireFont shows it) and answers false.
    template <class F> bool WithRenderer(F&& Step);
    // Fills (and first strokes, with the outline on) the polygon, given in 16.16 pixels.
    void FillOutline(TBitmap32& Bitmap, const TFixedPolygon& Poly, double PenPixels) const;

    TFixedPolygon FPoly;

private:
    void ReleaseFont();
    // Keeps the reason a face could not be made and, when it is new, tells the user.
    void NoteFontError(const QString& Message);

    TdtpFont* FFont = nullptr;
    QString FFontError;
};

class TdtpPolygonMemo : public TdtpPolygonText
{
    DTP_SHAPE_CLASS(TdtpPolygonMemo)

public:
    TdtpPolygonMemo();

    void KeyDown(uint16_t& Key, uint32_t Shift) override;
    float GetLineAdvance() const override;
};

template <class F> bool TdtpPolygonText::WithRenderer(F&& Step)
{
    if (!HasFont()) return false;
    TdtpFontRenderer renderer(FFont);
    SetupRenderer(renderer);
    try {
        Step(renderer);
        return true;
    } catch (const EDtpError& e) {
        NoteFontError(e.Message());
        return false;
    }
}

} // namespace plakora
