// The CMYK proof: every row of the shape's rendering goes through a Little CMS proofing
// transform from the source RGB profile through the simulated CMYK press of the destination
// profile back to the source RGB, in place on the BGRA pixels; alpha is left alone.
//
// Building a proofing transform takes a good part of a second, so the transforms are shared:
// effects with the same profiles (by content), intent and flags use one transform, built once
// and kept in a small program-wide cache. Each effect keeps its own error state: a profile that
// cannot be read or a transform that cannot be built leaves that effect's pixels unchanged and
// is reported by ProofError (and shown by the document window), without touching other effects.
#pragma once

#include "engine/effects/dtpEffect.h"

#include <QString>

#include <memory>

namespace plakora {

class TdtpShape;

// An effect that works row by row: Apply calls ApplyToScanLine for every row.
class TdtpCmykFunctionEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpCmykFunctionEffect)

public:
    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    virtual void ApplyToScanLine(TBitmap32& Bitmap, int32_t Row);
};

class TdtpCMYKEffect : public TdtpCmykFunctionEffect
{
    DTP_EFFECT_CLASS(TdtpCMYKEffect)

public:
    TdtpCMYKEffect();
    ~TdtpCMYKEffect() override;

    // Little CMS flags of the transform.
    static constexpr uint32_t FlagSoftProofing = 0x4000;
    static constexpr uint32_t FlagBlackPointCompensation = 0x2000;

    // Rows are shared over the rasterizer workers (one transform serves them all).
    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ApplyToScanLine(TBitmap32& Bitmap, int32_t Row) override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Path of the source (RGB) profile.
    const QString& srcprofile() const { return Fsrcprofile; }
    void Setsrcprofile(const QString& Value);
    // Path of the destination (CMYK) profile.
    const QString& destprofile() const { return Fdestprofile; }
    void Setdestprofile(const QString& Value);
    // Rendering intent as a decimal number: 0 perceptual, 1 relative colorimetric, 2
    // saturation, 3 absolute colorimetric; any other text is taken as 0.
    const QString& intentprofile() const { return Fintentprofile; }
    void Setintentprofile(const QString& Value);
    // Black-point compensation.
    bool blackcomp() const { return Fblackcomp; }
    void Setblackcomp(bool Value);
    // All four at once, with one rebuild of the transform and one notification (the proofing
    // settings of the window set them together).
    void SetProof(const QString& Intent, const QString& Source, const QString& Destination,
                  bool BlackPointCompensation);

    // Builds the transform from the current properties; nothing is built (and nothing is
    // wrong) while a path or the intent is empty. A failure is kept in ProofError.
    void BuildTransform();
    bool HasTransform() const { return FTransform != nullptr; }
    // Why the proof does not run, empty when it does (or has nothing to do).
    const QString& ProofError() const { return FError; }
    // The intent number the transform uses.
    int32_t Intent() const;
    // The flags of the transform taken last, and how many transforms this effect took so far
    // (built or found in the cache).
    uint32_t TransformFlags() const { return FTransformFlags; }
    int32_t TransformBuilds() const { return FTransformBuilds; }
    // How many proofing transforms the program built (not found in the cache), and a way to
    // empty the cache (transforms in use stay with their effects).
    static int64_t TransformsBuiltInAll();
    static void ClearTransformCache();

    struct TSharedTransform;

private:
    void DeleteTransform();
    void Rebuild();

    std::shared_ptr<const TSharedTransform> FTransform; // shared with equal effects
    QString Fintentprofile = QStringLiteral("0");
    QString Fsrcprofile;
    QString Fdestprofile;
    bool Fblackcomp = false;
    QString FError;
    uint32_t FTransformFlags = 0;
    int32_t FTransformBuilds = 0;
};

// The first failure of an enabled CMYK proof on Root or the shapes below it, as a message for
// the user; empty when every proof runs.
QString CmykProofFailure(const TdtpShape& Root);

} // namespace plakora
