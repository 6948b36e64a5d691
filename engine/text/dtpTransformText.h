// The bent outline texts. TdtpTransFormText builds the whole single-line outline once in
// millimetres (16.16), hands it to a virtual transform and, when asked, takes the bent
// outline's size as its own; TdtpCurvedText lays the line on a circular arc (bending every
// point, or turning each glyph as a rigid piece), TdtpWavyText moves it by two sine waves.
// The projective text is the third kind (dtpProjectiveText.h). TFixedTransform is the small
// 16.16 affine transform that places glyphs and maps the outline to pixels.
//
// Every 16.16 result is saturated to the 32-bit range, so no setting or file value can make
// the fixed-point arithmetic overflow.
#pragma once

#include "engine/text/dtpPolygonText.h"

#include <array>
#include <memory>

namespace plakora {

enum TTransformMethod : uint8_t
{
    tmPoints = 0, // every outline point is moved
    tmGlyphs = 1  // each glyph is moved and turned as a whole
};

// A 16.16 value from a wider integer, saturated.
TFixed SaturateFixed(int64_t V);

using TFixedMatrix = std::array<std::array<TFixed, 3>, 3>;

class TFixedTransform
{
public:
    TFixedTransform() { Clear(); }

    const TFixedMatrix& Matrix() const { return FMatrix; }
    TFixedMatrix& Matrix() { return FMatrix; }
    // The identity.
    void Clear();
    // x' = m00·x + m01·y + m02, y' = m10·x + m11·y + m12.
    TFixedPoint TransformPoint(const TFixedPoint& P) const;
    // M := T x M, T moving by (Dx, Dy).
    void Translate(TFixed Dx, TFixed Dy);
    // A point P maps to R·(P − C) + C afterwards, R turning by Angle (radians).
    void Rotate(TFixed Cx, TFixed Cy, double Angle);

private:
    // M := A x M.
    void Premultiply(const TFixedMatrix& A);
    TFixedMatrix FMatrix;
};

class TdtpTransFormText : public TdtpPolygonText
{
public:
    TdtpTransFormText();

    TTransformMethod TransformMethod() const { return FTransformMethod; }
    void SetTransformMethod(TTransformMethod Value);
    bool BreakupPolygon() const { return FBreakupPolygon; }
    void SetBreakupPolygon(bool v) { FBreakupPolygon = v; }
    bool ScaleToTransform() const { return FScaleToTransform; }
    void SetScaleToTransform(bool v) { FScaleToTransform = v; }
    double PolyWidth() const { return FPolyWidth; }
    double PolyHeight() const { return FPolyHeight; }
    const TdtpGlyphPlacementList& GlyphPlacements() const { return FGlyphs; }

    // --- new virtual operations ------------------------------------------------------------
    // Bends FPoly; Width and Height are the text's size in 16.16 mm. Nothing here.
    virtual void TransformPolygon(TFixed /*Width*/, TFixed /*Height*/) {}
    // The outline of the text in 16.16 mm, the top of the line at Y = 0, bent.
    virtual void BuildOutline();

    // --- overrides -------------------------------------------------------------------------
    void AfterLoad() override;
    void PaintShape(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    void PrepareMeasure() override { BuildOutline(); }
    float GetLineAdvance() const override;
    void MeasureText(int32_t CharPos, int32_t CharCount, double& Width, double& Height) override;
    // The line is laid out bent, not in its span: the straight line's ink says nothing of where
    // the bent one lies (its box follows the bent outline when ScaleToTransform is on).
    void SpanInkOverhang(const TdtpTextSpan& Span, float& Left, float& Top, float& Right,
                         float& Bottom) const override
    {
        TdtpTextBaseShape::SpanInkOverhang(Span, Left, Top, Right, Bottom);
    }
    // The carets of the unbent line: each at the left of its character's glyph placement, the
    // last at the right of the last glyph.
    void MeasureSpanCarets(TdtpTextSpan* Span, float Scale) override;
    void SetupRenderer(TdtpFontRenderer& Renderer) override;

protected:
    // The glyph placements stand one to one, in order, for the characters of the text.
    bool PlacementsMatchCharacters() const;

    // Moves every point of FPoly; the contours [First, First + Count) only when given.
    template <class F> void ForEachPoint(F&& Map, int32_t First = 0, int32_t Count = -1);

    TTransformMethod FTransformMethod = tmPoints;
    bool FBreakupPolygon = false;
    bool FScaleToTransform = false;
    double FPolyWidth = 0;
    double FPolyHeight = 0;
    TdtpGlyphPlacementList FGlyphs;
};

class TdtpCurvedText : public TdtpTransFormText
{
    DTP_SHAPE_CLASS(TdtpCurvedText)

public:
    // An arc of twice this many degrees at most; beyond it the line would wind round itself.
    static constexpr float MaxCurveAngle = 360.0f;

    TdtpCurvedText();

    // Degrees; the text covers an arc of twice this angle, a negative angle bends downwards.
    float CurveAngle() const { return FCurveAngle; }
    void SetCurveAngle(float Value);

    void SetPropertyByName(const QString& AName, const QString& AValue) override;
    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    void TransformPolygon(TFixed Width, TFixed Height) override;

private:
    float FCurveAngle = 0;
};

class TdtpWavyText;

// One sine wave of a wavy text, in millimetres; changes record no undo.
class TWaveTransform
{
public:
    static constexpr float MaxWaveSize = 10000.0f; // mm, every value either sign

    explicit TWaveTransform(TdtpPolygonText* AParent) : FParent(AParent) {}
    virtual ~TWaveTransform() = default;

    float WaveLength() const { return FWaveLength; }
    void SetWaveLength(float Value);
    float WaveShift() const { return FWaveShift; }
    void SetWaveShift(float Value);
    float Amplitude() const { return FAmplitude; }
    void SetAmplitude(float Value);
    bool Active() const { return FWaveLength > 0 && FAmplitude != 0; }

    virtual void LoadFromXml(const TXmlNode* ANode);
    virtual void SaveToXml(TXmlNode* ANode) const;

private:
    void Assign(float& Field, float Value);

    TdtpPolygonText* FParent;
    float FWaveLength = 0;
    float FWaveShift = 0;
    float FAmplitude = 0;
};

// The three values of a wave.
enum TWaveValue : uint8_t
{
    wvWaveLength = 0,
    wvAmplitude = 1,
    wvWaveShift = 2
};

class TdtpWavyText : public TdtpTransFormText
{
    DTP_SHAPE_CLASS(TdtpWavyText)

public:
    TdtpWavyText();
    ~TdtpWavyText() override;

    // One value of WaveY (Y) or WaveX as an edit the user can undo: the old value is recorded
    // as "WaveX.WaveLength", "WaveY.Amplitude", ... (the waves' own setters record nothing).
    float WaveValue(bool Y, TWaveValue Which) const;
    void ChangeWave(bool Y, TWaveValue Which, float Value);
    void SetPropertyByName(const QString& AName, const QString& AValue) override;

    // The wave along X moves points up and down; the one along Y moves them sideways.
    TWaveTransform* WaveX() const { return FWaveX.get(); }
    TWaveTransform* WaveY() const { return FWaveY.get(); }

    void LoadFromXml(const TXmlNode* Node) override;
    void SaveToXml(TXmlNode* Node) const override;
    void TransformPolygon(TFixed Width, TFixed Height) override;

private:
    std::unique_ptr<TWaveTransform> FWaveY;
    std::unique_ptr<TWaveTransform> FWaveX;
};

template <class F> void TdtpTransFormText::ForEachPoint(F&& Map, int32_t First, int32_t Count)
{
    const int32_t n = int32_t(FPoly.size());
    const int32_t from = std::clamp(First, 0, n);
    const int32_t to = Count < 0 ? n : int32_t(std::clamp<int64_t>(int64_t(from) + Count, from, n));
    for (int32_t c = from; c < to; ++c)
        for (TFixedPoint& p : FPoly[size_t(c)])
            p = Map(p);
}

} // namespace plakora
