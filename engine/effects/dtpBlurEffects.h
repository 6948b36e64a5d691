// The blur family: sharpen, blur, bevel lighting, white balance, noise and motion blur over a
// shape's rendering. Blur and motion blur work on a text shape's whole rendering and inside the
// box of any other shape; the pixel work is that of dtpBitmapEffects.h and platform/imageops.
#pragma once

#include "Color32.h"
#include "GfxTypes.h"
#include "engine/effects/dtpEffect.h"

namespace plakora {

class TdtpEffectShape;

// The shape's own box in the bitmap's pixels (its corners through the paint transform, rounded
// halves to even), normalised and clipped to the bitmap; empty when nothing of it remains.
TRect EffectShapeBox(const TdtpEffectShape& Shape, const TBitmap32& Bitmap);

class TdtpSharpenEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpSharpenEffect)

public:
    TdtpSharpenEffect();
    // The library's intensity is 5 x Sharpen, which it bounds.
    static constexpr int32_t MaxSharpen = 200;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float&, float&, float&, float&) const override {}
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    int32_t Sharpen() const { return FSharpen; }
    void SetSharpen(int32_t Value);

private:
    int32_t FSharpen = 3;
};

class TdtpBlurEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpBlurEffect)

public:
    TdtpBlurEffect();
    // Radii in pixels; a file cannot ask for more.
    static constexpr int32_t MaxBlur = 1000;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float&, float&, float&, float&) const override {}
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    int32_t Blur() const { return FBlur; }
    void SetBlur(int32_t Value);

private:
    int32_t FBlur = 3;
};

class TdtpBevelEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpBevelEffect)

public:
    TdtpBevelEffect();
    static constexpr int32_t MaxBlur = 1000;       // alpha blur radius, pixels
    static constexpr float MaxElevation = 1000.0f; // final blur radius, pixels
    static constexpr float MaxAzimuth = 3600.0f;   // degrees, either sign
    static constexpr int32_t MaxDepth = 1000;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float&, float&, float&, float&) const override {}
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Channel, EmbossP and Preview are kept for the property panel only.
    int32_t Channel() const { return FChannel; }
    void SetChannel(int32_t Value);
    int32_t EmbossP() const { return FEmbossP; }
    void SetEmbossP(int32_t Value);
    float Azimuth() const { return FAzimuth; }
    // A NaN or infinite angle is refused: the value stays.
    void SetAzimuth(float Value);
    float Elevation() const { return FElevation; }
    void SetElevation(float Value);
    int32_t Depth() const { return FDepth; }
    void SetDepth(int32_t Value);
    bool Preview() const { return FPreview; }
    void SetPreview(bool Value);
    int32_t Blur() const { return FBlur; }
    void SetBlur(int32_t Value);

private:
    int32_t FChannel = 3;
    int32_t FEmbossP = 0;
    float FAzimuth = 30.0f;
    float FElevation = 0.0f;
    int32_t FDepth = 2;
    bool FPreview = true;
    int32_t FBlur = 3;
};

class TdtpWhiteBalanceEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpWhiteBalanceEffect)

public:
    TdtpWhiteBalanceEffect();

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // The colour that becomes white when Blur is 1.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // 1 balances to Color, any other value automatically.
    int32_t Blur() const { return FBlur; }
    void SetBlur(int32_t Value);

private:
    TColor FColor = 0xFFFFFF;
    int32_t FBlur = 0;
};

class TdtpNoiseEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpNoiseEffect)

public:
    TdtpNoiseEffect();
    // Beyond 512 every offset already saturates.
    static constexpr int32_t MaxAmount = 1024;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // The generator's seed for one run: the shape's SessionRef and this effect's index, so
    // every rendering of the shape (screen, print bands) draws the same noise.
    uint64_t NoiseSeed() const;

    int32_t Amount() const { return FAmount; }
    // Kept to 0..MaxAmount.
    void SetAmount(int32_t Value);
    // 1 coloured noise, any other value monochrome.
    int32_t TypeNoise() const { return FTypeNoise; }
    void SetTypeNoise(int32_t Value);

private:
    int32_t FAmount = 100;
    int32_t FTypeNoise = 0;
};

class TdtpMotionBlurEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpMotionBlurEffect)

public:
    TdtpMotionBlurEffect();
    // Its cost grows with the length: a file cannot ask for more pixels than this.
    static constexpr int32_t MaxBlur = 200;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void SetPropertyByName(const QString& Name, const QString& Value) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Length in pixels; a negative one does nothing.
    int32_t Blur() const { return FBlur; }
    void SetBlur(int32_t Value);
    // Direction in degrees; outside -90..90 the effect does nothing.
    int32_t Azimuth() const { return FAzimuth; }
    void SetAzimuth(int32_t Value);
    // The direction knob's position, kept for the property panel only.
    int32_t AzimuthK() const { return FAzimuthK; }
    void SetAzimuthK(int32_t Value);

private:
    int32_t FBlur = 5;
    int32_t FAzimuth = 0;
    int32_t FAzimuthK = 90;
};

} // namespace plakora
