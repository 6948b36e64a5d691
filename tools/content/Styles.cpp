/*
 * Describes effect styles as recipes that are applied to a shape later. The small helpers each add
 * one effect to the shape through Put and then set its values, and the lambdas in StyleRecipes
 * combine them. The recipes hold no shape of their own; the caller supplies a live one, and its
 * effects are added in the order of the calls.
 */
#include "Styles.h"

#include "engine/effects/dtpBlurEffects.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpFrameEffect.h"
#include "engine/effects/dtpGradientEffect.h"
#include "engine/effects/dtpReflectionEffect.h"
#include "engine/effects/dtpShadowEffect.h"
#include "platform/gfx/Color32.h"

namespace plakora::content {

namespace {

constexpr TColor Rgb(uint32_t R, uint32_t G, uint32_t B)
{
    // Red sits in the lowest byte, so Rgb(0x1F, 0x4E, 0x9A) is 0x9A4E1F. The gradient colours
    // below are TColor32 values made by Color32 instead; the two kinds must not be exchanged, as
    // their red and blue bytes lie in opposite places.
    return TColor(R | (G << 8) | (B << 16));
}

template <class T> T* Put(TdtpEffectShape& S)
{
    // The cast is unchecked. It holds because the class asked for and the type returned both come
    // from T, so callers name the effect only once.
    return static_cast<T*>(S.EffectAddClass(T::StaticClass(), true));
}

// Percent is the intensity as the effect panel shows it (0 to 200 %); the effect takes it as
// a factor of the shape's own alpha.
void Shadow(TdtpEffectShape& S, float Dx, float Dy, float Blur, float Percent, TColor Color)
{
    // Offsets of 0 and 0, as the glow uses, leave the shadow centred on the shape, so it shows as
    // an even halo made by the blur.
    auto* e = Put<TdtpShadowEffect>(S);
    e->SetDeltaX(Dx);
    e->SetDeltaY(Dy);
    e->SetBlur(Blur);
    e->SetIntensity(Percent / 100);
    e->SetColor(Color);
}

void FrameOf(TdtpEffectShape& S, float Width, float Spacing, float Radius, TColor Color)
{
    auto* e = Put<TdtpFrameEffect>(S);
    e->SetFrameWidth(Width);
    e->SetFrameSpacing(Spacing);
    e->SetFrameRadius(Radius);
    e->SetFrameColor(Color);
    // Fixed for all frame styles, which differ only in width, spacing, radius and colour.
    e->SetFillAlpha(0);
}

void Bevel(TdtpEffectShape& S)
{
    auto* e = Put<TdtpBevelEffect>(S);
    e->SetBlur(4);
    e->SetAzimuth(135);
    e->SetElevation(1);
    e->SetDepth(3);
}

void Gradient(TdtpEffectShape& S, TColor32 From, TColor32 To, int32_t Direction)
{
    auto* e = Put<TdtpGradientEffect>(S);
    e->SetPaletteMethod(pmTwoColors);
    e->SetColor1(From);
    e->SetColor2(To);
    e->SetDirection(Direction);
    e->SetFillMethod(0);
}

} // namespace

// MakeStyles turns the category into a folder and the name into a file name, as in "Shadows/Soft
// shadow.pks". A pair of category and name must therefore be unique, or the later style replaces
// the earlier file, and both must be valid in a path.
std::vector<TStyleRecipe> StyleRecipes()
{
    const QString shadows = QStringLiteral("Shadows"), frames = QStringLiteral("Frames"),
                  relief = QStringLiteral("Relief"), colour = QStringLiteral("Colour");
    return {
        {shadows, QStringLiteral("Soft shadow"), true,
         [](TdtpEffectShape& S) { Shadow(S, 1.2f, 1.2f, 1.5f, 140, Rgb(0, 0, 0)); }},
        {shadows, QStringLiteral("Long shadow"), false,
         [](TdtpEffectShape& S) { Shadow(S, 4, 4, 0.5f, 170, Rgb(0x30, 0x30, 0x50)); }},
        {shadows, QStringLiteral("Glow"), true,
         [](TdtpEffectShape& S) { Shadow(S, 0, 0, 3, 200, Rgb(0xFF, 0xC0, 0x20)); }},
        {frames, QStringLiteral("Thin frame"), false,
         [](TdtpEffectShape& S) { FrameOf(S, 1, 2, 0, Rgb(0x20, 0x20, 0x20)); }},
        {frames, QStringLiteral("Rounded frame"), false,
         [](TdtpEffectShape& S) { FrameOf(S, 2, 3, 6, Rgb(0x1F, 0x4E, 0x9A)); }},
        {frames, QStringLiteral("Framed shadow"), false,
         [](TdtpEffectShape& S) {
             // The frame is added before the shadow, and the stack keeps this order; swapping the
             // calls would make a different style.
             FrameOf(S, 1.5f, 2, 3, Rgb(0x80, 0x50, 0x20));
             Shadow(S, 1.5f, 1.5f, 1.5f, 130, Rgb(0, 0, 0));
         }},
        {relief, QStringLiteral("Bevel"), false, [](TdtpEffectShape& S) { Bevel(S); }},
        {relief, QStringLiteral("Bevel and shadow"), true,
         [](TdtpEffectShape& S) {
             Bevel(S);
             Shadow(S, 1.2f, 1.2f, 1.2f, 130, Rgb(0, 0, 0));
         }},
        {relief, QStringLiteral("Reflection"), true,
         [](TdtpEffectShape& S) {
             // Effects used by a single style are set up in place rather than through a helper.
             // Values not set here keep the effect's own defaults.
             auto* e = Put<TdtpReflectionEffect>(S);
             e->SetDeltaY(0.4f);
         }},
        {colour, QStringLiteral("Sepia"), false,
         [](TdtpEffectShape& S) { Put<TdtpSepiaEffect>(S)->SetDepth(30); }},
        {colour, QStringLiteral("Sunset gradient"), true,
         [](TdtpEffectShape& S) { Gradient(S, Color32(255, 94, 58), Color32(255, 205, 70), 1); }},
        {colour, QStringLiteral("Ocean gradient"), true,
         [](TdtpEffectShape& S) {
             Gradient(S, Color32(16, 60, 140), Color32(60, 200, 220), 0);
             Shadow(S, 1, 1, 1, 110, Rgb(0, 0, 0));
         }},
        {colour, QStringLiteral("Grain"), false,
         [](TdtpEffectShape& S) {
             auto* e = Put<TdtpNoiseEffect>(S);
             e->SetAmount(60);
             e->SetTypeNoise(1);
         }},
        {colour, QStringLiteral("Motion"), true,
         [](TdtpEffectShape& S) {
             auto* e = Put<TdtpMotionBlurEffect>(S);
             e->SetBlur(30);
             e->SetAzimuth(0);
         }},
    };
}

} // namespace plakora::content
