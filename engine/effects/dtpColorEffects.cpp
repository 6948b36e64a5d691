/*
 * Recolours renderings pixel by pixel in two ways: through three 256-entry tables, one per
 * channel, or through a function of the whole colour run over a clipped rectangle. Both hold the
 * bitmap's lock for the pass, hand its rows to RunEffectRows, and leave alpha and fully
 * transparent pixels alone. Setters go through ChangeProperty, while loading writes the fields
 * directly. The brightness/contrast form turns its two numbers into tables in Changed, so drawing
 * is a plain lookup. The automatic levels command chains the rest: render the shape, take its
 * histogram, derive two numbers from it and insert an effect that carries them.
 */
#include "engine/effects/dtpColorEffects.h"

#include "Rounding.h"
#include "XmlDocument.h"
#include "engine/edit/dtpUndoText.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpImageEnEffect.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpDocument.h"
#include "engine/render/dtpGraphics.h"

#include <algorithm>
#include <cmath>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpColorLUTEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS_NAMED(TdtpBrightContrEffect, TdtpColorLUTEffect, "Brightness/Contrast")
DTP_IMPLEMENT_EFFECT_CLASS(TdtpColorFunctionEffect, TdtpEffect)
DTP_IMPLEMENT_EFFECT_CLASS_NAMED(TdtpHSLAdjustEffect, TdtpColorFunctionEffect, "HSL Adjustment")
DTP_IMPLEMENT_EFFECT_CLASS(TdtpSepiaEffect, TdtpColorFunctionEffect)

namespace {

// A value from a setter or a file that must be a finite number; anything else is 0.
float Finite(float V)
{
    // NaN and the infinities must stop here: they would spread through the arithmetic of the
    // tables and pixels and have no sensible byte value at the end.
    return std::isfinite(V) ? V : 0.0f;
}

// Rect limited to the bitmap.
TRect ClipToBitmap(const TBitmap32& Bitmap, const TRect& Rect)
{
    // A rectangle wholly outside comes out inverted rather than adjusted: columns 50..60 on a
    // bitmap 10 wide give Left 50 and Right 10. RunEffectRows treats that as empty, so callers
    // need no test of their own.
    return {std::max(Rect.Left, 0), std::max(Rect.Top, 0), std::min(Rect.Right, Bitmap.Width()),
            std::min(Rect.Bottom, Bitmap.Height())};
}

// Holds the bitmap's lock and update bracket for one run of the workers.
class TBitmapRun
{
public:
    explicit TBitmapRun(TBitmap32& Bitmap) : FBitmap(Bitmap)
    {
        // The destructor undoes the two calls in reverse order, so the update ends while the lock
        // is still held, also when a row function throws.
        FBitmap.Lock();
        FBitmap.BeginUpdate();
    }
    ~TBitmapRun()
    {
        FBitmap.EndUpdate();
        FBitmap.Unlock();
    }
    TBitmapRun(const TBitmapRun&) = delete;
    TBitmapRun& operator=(const TBitmapRun&) = delete;

private:
    TBitmap32& FBitmap;
};

} // namespace

const TLut8& IdentityLut()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Callers get a reference to the shared table and copy it if they want to change it.
    static const TLut8 lut = [] {
        TLut8 t{};
        for (int32_t i = 0; i < 256; ++i)
            t[size_t(i)] = uint8_t(i);
        return t;
    }();
    return lut;
}

// --- lookup tables -------------------------------------------------------------------------

TdtpColorLUTEffect::TdtpColorLUTEffect()
    : FRLut(IdentityLut()), FGLut(IdentityLut()), FBLut(IdentityLut())
{
}

void TdtpColorLUTEffect::ApplyLuts(TBitmap32& Bitmap, const TLut8& R, const TLut8& G,
                                   const TLut8& B, int32_t Workers)
{
    // Read once before the rows start; the row function captures it by reference along with the
    // tables, so R, G and B must stay unchanged until the run is over.
    const int32_t w = Bitmap.Width();
    TBitmapRun run(Bitmap);
    RunEffectRows(Bitmap.BoundsRect(), Workers, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            if ((c >> 24) == 0) continue;
            // The three bytes are looked up independently and put back in their places; the top
            // byte is copied from the input. A row writes nothing outside its own scan line, which
            // is why the number of workers cannot change the result.
            p[x] = (c & 0xFF000000u) | (TColor32(R[(c >> 16) & 0xFF]) << 16) |
                   (TColor32(G[(c >> 8) & 0xFF]) << 8) | B[c & 0xFF];
        }
    });
}

void TdtpColorLUTEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    ApplyLuts(Bitmap, FRLut, FGLut, FBLut);
}

// --- brightness and contrast ---------------------------------------------------------------

TdtpBrightContrEffect::TdtpBrightContrEffect()
{
    // Inside a constructor this virtual call reaches this class's own Changed. With brightness 0
    // and contrast 1 it yields the identity tables.
    Changed();
}

TLut8 TdtpBrightContrEffect::BrightContrLut(float Brightness, float Contrast)
{
    TLut8 t{};
    // Contrast turns the line about level 127 and brightness then shifts it. With contrast 2 and
    // brightness 10, level 127 becomes 137, level 200 becomes 283 and is cut to 255, and level 50
    // becomes -17 and is cut to 0.
    for (int32_t i = 0; i < 256; ++i)
        t[size_t(i)] =
            ClampByte(Round((double(i) - 127.0) * double(Contrast) + 127.0 + double(Brightness)));
    return t;
}

void TdtpBrightContrEffect::Changed()
{
    // The tables are derived from the two fields and must follow them. PropertyChanged calls
    // Changed before it refreshes the shape, so the repaint already finds the new tables.
    FRLut = BrightContrLut(FBrightness, FContrast);
    FGLut = FRLut;
    FBLut = FRLut;
}

void TdtpBrightContrEffect::SetBrightness(float Value)
{
    // The name given here is the one SetPropertyByName compares with, so the two must be changed
    // together or a recorded change can no longer be replayed.
    ChangeProperty(FBrightness, Finite(Value), "Brightness", pcUndo | pcNotify);
}

void TdtpBrightContrEffect::SetContrast(float Value)
{
    ChangeProperty(FContrast, Finite(Value), "Contrast", pcUndo | pcNotify);
}

void TdtpBrightContrEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // Texts go through the setters, so they get the same finite check as direct calls. Other names
    // travel up to the base, which knows Source and Enabled.
    if (Name == QLatin1String("Brightness"))
        SetBrightness(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Contrast"))
        SetContrast(float(TextToFloatStrict(Value)));
    else
        TdtpColorLUTEffect::SetPropertyByName(Name, Value);
}

void TdtpBrightContrEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpColorLUTEffect::LoadFromXml(ANode);
    if (!ANode) return;
    FBrightness = Finite(ANode->ReadSingle("Brightness", 0));
    FContrast = Finite(ANode->ReadSingle("Contrast", 0));
}

void TdtpBrightContrEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpColorLUTEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteFloat("Brightness", FBrightness);
    ANode->WriteFloat("Contrast", FContrast);
}

// --- colour functions ----------------------------------------------------------------------

void TdtpColorFunctionEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    // Goes through the virtual ApplyToRect, so a derived effect supplies just the rectangle form
    // and gets the whole-bitmap form from here.
    ApplyToRect(Bitmap, Bitmap.BoundsRect());
}

// The base has no colour function, so applied by itself it leaves the bitmap unchanged.
void TdtpColorFunctionEffect::ApplyToRect(TBitmap32&, const TRect&) {}

float TdtpHSLAdjustEffect::WrapHue(float Hue)
{
    // As many whole turns off as bring the hue into 0..1; 1 itself stays.
    if (Hue > 1.0f) return Hue - std::ceil(Hue - 1.0f);
    // Hue 2.3 loses ceil(1.3) = 2 turns and gives 0.3; 2.0 loses one and gives 1; -0.3 gains
    // ceil(0.3) = 1 and gives 0.7; -1 gives 0.
    if (Hue < 0.0f) return Hue + std::ceil(-Hue);
    return Hue;
}

TColor32 TdtpHSLAdjustEffect::AdjustPixel(TColor32 C, float Hue, float Saturation, float Lightness)
{
    float h, s, l;
    Color32ToHSL(C, h, s, l);
    // Hue is an angle and wraps, while saturation and lightness are amounts and stop at their
    // ends: saturation 0.8 with an offset of 0.5 becomes 1, not 0.3.
    h = WrapHue(h + Hue);
    s = std::clamp(s + Saturation, 0.0f, 1.0f);
    l = std::clamp(l + Lightness, 0.0f, 1.0f);
    // The alpha of the converted colour is masked off and replaced by the pixel's own, so the
    // result does not depend on what HSLToColor32 puts there.
    return (HSLToColor32(h, s, l) & 0x00FFFFFFu) | (C & 0xFF000000u);
}

void TdtpHSLAdjustEffect::ApplyToRect(TBitmap32& Bitmap, const TRect& Rect)
{
    const TRect r = ClipToBitmap(Bitmap, Rect);
    // Copies of the values, as every worker takes them when it starts.
    const float hue = FHue, sat = FSaturation, lum = FLightness;
    TBitmapRun run(Bitmap);
    // The rectangle is already clipped, so neither ScanLine nor the column loop can leave the
    // bitmap. A worker count of 0 asks for the rasterizer's own number.
    RunEffectRows(r, 0, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x)
            if ((p[x] >> 24) != 0) p[x] = AdjustPixel(p[x], hue, sat, lum);
    });
}

void TdtpHSLAdjustEffect::SetHue(float Value)
{
    ChangeProperty(FHue, Finite(Value), "Hue", pcUndo | pcNotify);
}

void TdtpHSLAdjustEffect::SetSaturation(float Value)
{
    ChangeProperty(FSaturation, Finite(Value), "Saturation", pcUndo | pcNotify);
}

void TdtpHSLAdjustEffect::SetLightness(float Value)
{
    ChangeProperty(FLightness, Finite(Value), "Lightness", pcUndo | pcNotify);
}

void TdtpHSLAdjustEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    // These names are also the ones the setters record for undo and must stay the same as there.
    if (Name == QLatin1String("Hue"))
        SetHue(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Saturation"))
        SetSaturation(float(TextToFloatStrict(Value)));
    else if (Name == QLatin1String("Lightness"))
        SetLightness(float(TextToFloatStrict(Value)));
    else
        TdtpColorFunctionEffect::SetPropertyByName(Name, Value);
}

void TdtpHSLAdjustEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpColorFunctionEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Written straight to the fields: loading must not create undo steps or repaint as the setters
    // would. Assign takes this path as well.
    FHue = Finite(ANode->ReadSingle("Hue", 0));
    FSaturation = Finite(ANode->ReadSingle("Saturation", 0));
    FLightness = Finite(ANode->ReadSingle("Lightness", 0));
}

void TdtpHSLAdjustEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpColorFunctionEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteFloat("Hue", FHue);
    ANode->WriteFloat("Saturation", FSaturation);
    ANode->WriteFloat("Lightness", FLightness);
}

TdtpSepiaEffect::TdtpSepiaEffect() = default;

TColor32 TdtpSepiaEffect::SepiaPixel(TColor32 C, int32_t Depth)
{
    // The weights 61, 174 and 21 add up to 256, so white gives exactly 255 and the level fits a
    // byte without clamping. Blue uses it as it is.
    const int64_t y = Intensity(C);
    // In 64 bits, and kept at 0 too: a negative depth must not wrap the byte.
    auto level = [](int64_t v) { return TColor32(std::clamp<int64_t>(v, 0, 255)); };
    // Grey 100 with depth 35 becomes red 170, green 135, blue 100. With depth -60 red would be -20
    // and is held at 0, and green is 40. Doubling a depth near the 32-bit limit is why the sum is
    // widened first.
    return (C & 0xFF000000u) | (level(y + 2 * int64_t(Depth)) << 16) | (level(y + Depth) << 8) |
           TColor32(y);
}

void TdtpSepiaEffect::ApplyToRect(TBitmap32& Bitmap, const TRect& Rect)
{
    const TRect r = ClipToBitmap(Bitmap, Rect);
    // Copied before the rows start, so all rows use one depth.
    const int32_t depth = FDepth;
    TBitmapRun run(Bitmap);
    RunEffectRows(r, 0, [&](int32_t y) {
        TColor32* p = Bitmap.ScanLine(y);
        for (int32_t x = r.Left; x < r.Right; ++x)
            if ((p[x] >> 24) != 0) p[x] = SepiaPixel(p[x], depth);
    });
}

void TdtpSepiaEffect::SetDepth(int32_t Value)
{
    ChangeProperty(FDepth, Value, "Depth", pcUndo | pcNotify);
}

void TdtpSepiaEffect::SetPropertyByName(const QString& Name, const QString& Value)
{
    if (Name == QLatin1String("Depth"))
        SetDepth(TextToIntStrict(Value));
    else
        TdtpColorFunctionEffect::SetPropertyByName(Name, Value);
}

void TdtpSepiaEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpColorFunctionEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // Stored as read, without a range check; SepiaPixel clamps its results, so an extreme depth
    // merely saturates red and green.
    FDepth = ANode->ReadInteger("Depth", 0);
}

void TdtpSepiaEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpColorFunctionEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteInteger("Depth", FDepth);
}

// --- automatic levels ----------------------------------------------------------------------

void LumaHistogram(const TBitmap32* Bitmap, THistogram256& Histogram)
{
    // Cleared before the null test, so the caller gets a defined histogram even without a bitmap.
    Histogram.fill(0);
    if (!Bitmap) return;
    // Sums in 64 bits: a large rendering overflows 32-bit bins before the final division.
    std::array<uint64_t, 256> sums{};
    const int64_t n = int64_t(Bitmap->Width()) * Bitmap->Height();
    // The pixels are read as one run of width times height, which relies on the rows following
    // each other without gaps.
    const TColor32* p = Bitmap->Bits();
    for (int64_t i = 0; i < n; ++i) {
        const TColor32 c = p[i];
        // One pixel feeds up to three bins, and its weights add up to 256. A thousand pixels of
        // grey 100 put 256000 into bin 100, which the final shift turns back into 1000.
        sums[c & 0xFF] += 21;
        sums[(c >> 8) & 0xFF] += 174;
        sums[(c >> 16) & 0xFF] += 61;
    }
    // The shift drops fractions, so a bin that gathered less than 256 ends as 0. The cap keeps a
    // larger value from wrapping when it is narrowed to 32 bits.
    for (size_t k = 0; k < 256; ++k)
        Histogram[k] = uint32_t(std::min<uint64_t>(sums[k] >> 8, UINT32_MAX));
}

bool ComputeAutoLevels(const THistogram256& Histogram, float& Brightness, float& Contrast)
{
    double total = 0;
    for (uint32_t v : Histogram)
        total += v;
    // The cumulative counts below which 2 % and 98 % of the weight lie. They are fractional, hence
    // the interpolation between levels below.
    const double t1 = 0.02 * total, t2 = 0.98 * total;
    // The point (a, c) is the last level at which the cumulative count grew, with that count. When
    // the histogram is all zero neither crossing is found and lo and hi keep the full range, which
    // gives a contrast of 0.966.
    double lo = 0, hi = 255, cum = 0, a = 0, c = 0;
    for (int32_t n = 0; n < 256; ++n) {
        cum += Histogram[size_t(n)];
        // Finds where the straight line from (a, c) to (n, cum) crosses the threshold. With 10 in
        // bin 40 and 90 in bin 60 the thresholds are 2 and 98: lo = 40 * 2 / 10 = 8, and hi = 40 +
        // 20 * 88 / 90 = 59.6. The test cum != c keeps empty bins from dividing by zero.
        if (cum >= t1 && c <= t1 && cum != c) lo = a + (n - a) * (t1 - c) / (cum - c);
        if (cum >= t2 && c <= t2 && cum != c) hi = a + (n - a) * (t2 - c) / (cum - c);
        if (cum > c) {
            a = n;
            c = cum;
        }
    }
    // Set before the early return, so the caller holds the identity when the result is false.
    Brightness = 0.0f;
    Contrast = 1.0f;
    // Happens when both crossings fall in bin 0, as for an entirely black rendering.
    if (!(hi - lo != 0)) return false;
    // The target keeps 15 % of the distance from the ideal level. For lo 51 and hi 204, h is 0.953
    // and l is 0.047, so contrast is 0.906 * 255 / 153 = 1.51 and brightness about -0.26; level 51
    // then lands on 12 and level 204 on 243.
    const double h = (hi / 255 - 0.98) * 0.15 + 0.98;
    const double l = (lo / 255 - 0.02) * 0.15 + 0.02;
    const double contrast = (h - l) * 255 / (hi - lo);
    Contrast = float(contrast);
    Brightness = float(255 * h - ((hi - 127) * contrast + 127));
    return true;
}

void ApplyAutoLevels(TdtpEffectShape* Shape)
{
    if (!Shape) return;
    // The removals and the insertion are one step for the user.
    TdtpUndoGroup group(Shape->Document());
    // The old effects must go before the rendering, or their correction would be measured as part
    // of the picture. A negative result means the removal failed; without the break the loop would
    // find the same effect again for ever.
    while (TdtpEffect* e = Shape->EffectByClass(TdtpBrightContrEffect::StaticClass()))
        if (Shape->EffectRemove(e) < 0) break;

    // 2 pixels per millimetre; a huge shape is measured at fewer, which leaves the histogram's
    // shape as it is.
    constexpr double kMaxPixels = 16.0 * 1024 * 1024;
    // At least one pixel each way, so a shape without width or height still has a valid bitmap
    // size.
    double w = std::max(1.0, double(Round(double(Shape->DocWidth()) * 2)));
    double h = std::max(1.0, double(Round(double(Shape->DocHeight()) * 2)));
    if (w * h > kMaxPixels) {
        // The root spreads the reduction over both sides and keeps the proportions: 10000 x 10000
        // pixels get f = 0.4096 and come out at about 4096 x 4096.
        const double f = std::sqrt(kMaxPixels / (w * h));
        w = std::max(1.0, std::floor(w * f));
        h = std::max(1.0, std::floor(h * f));
    }
    const std::unique_ptr<TBitmap32> rendering =
        Shape->ExportToBitmap(int32_t(w), int32_t(h), 0, dtTransparent);
    THistogram256 histogram;
    LumaHistogram(rendering.get(), histogram);
    float brightness = 0, contrast = 1;
    if (!ComputeAutoLevels(histogram, brightness, contrast)) return;

    auto effect = std::make_unique<TdtpBrightContrEffect>();
    effect->SetBrightness(brightness);
    effect->SetContrast(contrast);
    // Behind the image operations (which come first) and every transparent colour.
    int32_t position = 0;
    for (int32_t i = 0; i < Shape->EffectCount(); ++i) {
        const TdtpEffectClass c = Shape->Effects(i)->ClassType();
        if (EffectClassInheritsFrom(c, TdtpImageEnEffect::StaticClass()))
            position = 1;
        else if (EffectClassInheritsFrom(c, TdtpTransparentEffect::StaticClass()))
            ++position;
    }
    // The shape takes ownership here; the effect must not be touched through the local pointer
    // afterwards.
    Shape->EffectInsert(std::min(position, Shape->EffectCount()), std::move(effect));
}

} // namespace plakora
