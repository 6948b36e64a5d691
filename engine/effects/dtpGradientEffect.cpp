/*
 * Colours a bitmap by giving each pixel an index along the gradient and looking that index up in a
 * colour table. Apply rebuilds the 1024-entry palette if FHasPalette is down, has PlanIndices turn
 * the direction and bitmap size into column and row indices, has ColorTable resample the palette
 * to the plan's length, and then blends row by row. Changed and LoadFromXml lower the flag, so the
 * costly build waits for the next Apply. With pmCustom the palette array is itself the stored
 * data, so it must survive those resets.
 */
#include "engine/effects/dtpGradientEffect.h"

#include "Rounding.h"
#include "XmlDocument.h"
#include "engine/storage/dtpCodec.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpGradientEffect, TdtpReplacementEffect)

const std::array<const char*, GradientDirectionCount> GradientDirectionNames = {
    "Horizontal",   "Vertical",       "DiagonalUp",      "DiagonalDown", "FromLeftTop",
    "FromRightTop", "FromLeftBottom", "FromRightBottom", "FromCenter"};

// The position of a word is the value BuildPalette switches on, so reordering the words would
// change what existing XML means.
const std::array<const char*, GradientFillMethodCount> GradientFillMethodNames = {
    "Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1", "Col2-Col1-Col2"};

// The order must match the table in PresetStops, and "Rainbow" must stay at index
// GradientPresetRainbow.
const std::array<const char*, GradientPresetCount> GradientPresetNames = {
    "EarlySunset", "LateSunset", "Nightfall", "Daybreak", "Horizon",   "Desert",
    "Ocean",       "CalmWater",  "Fire",      "Fog",      "Moss",      "Peacock",
    "Wheat",       "Parchment",  "Mahogany",  "Rainbow",  "RainbowII", "Gold",
    "Gold2",       "Brass",      "Chrome",    "ChromeII", "Silver",    "Sapphire"};

namespace {

// Position is a fraction of the gradient's length, 0 at the start and 1 at the end.
struct TPresetStop
{
    double Position;
    uint8_t R, G, B;
};
using TPreset = std::initializer_list<TPresetStop>;

// The stops of every preset but the spectrum ("Rainbow", which has none), opaque.
const std::array<TPreset, GradientPresetCount>& PresetStops()
{
    // Built once, on the first call. An initializer_list refers to its elements without owning
    // them; the backing arrays live as long as this static array, so a copied TPreset still points
    // into it.
    static const std::array<TPreset, GradientPresetCount> presets = {{
        // EarlySunset
        {{0, 0, 0, 130},
         {0.34, 122, 0, 133},
         {0.6, 170, 0, 110},
         {0.87, 255, 0, 0},
         {1, 255, 126, 0}},
        // LateSunset
        {{0, 0, 0, 0},
         {0.2, 26, 0, 64},
         {0.45, 42, 0, 64},
         {0.74, 118, 0, 64},
         {0.82, 190, 55, 34},
         {1, 255, 191, 0}},
        // Nightfall
        {{0, 0, 0, 0},
         {0.5, 16, 22, 166},
         {0.7, 16, 22, 166},
         {0.86, 110, 6, 212},
         {1, 139, 60, 147}},
        // Daybreak
        {{0, 94, 158, 255}, {0.5, 152, 200, 249}, {1, 255, 235, 250}},
        // Horizon
        {{0, 218, 234, 244},
         {0.13, 118, 144, 185},
         {0.18, 131, 166, 194},
         {0.52, 255, 255, 255},
         {0.58, 129, 49, 46},
         {0.71, 187, 79, 76},
         {0.94, 233, 216, 210},
         {1, 88, 42, 32}},
        // Desert
        {{0, 252, 159, 201},
         {0.13, 248, 176, 73},
         {0.19, 248, 176, 73},
         {0.63, 254, 230, 241},
         {0.69, 198, 10, 75},
         {0.81, 183, 68, 130},
         {1, 248, 176, 73}},
        // Ocean
        {{0, 3, 212, 168}, {0.25, 31, 214, 220}, {1, 0, 92, 191}},
        // CalmWater
        {{0, 204, 204, 255},
         {0.17, 154, 204, 255},
         {0.36, 153, 102, 255},
         {0.59, 203, 154, 255},
         {0.81, 164, 204, 255},
         {1, 204, 204, 255}},
        // Fire
        {{0, 255, 242, 0}, {0.72, 243, 3, 1}, {1, 79, 8, 8}},
        // Fog
        {{0, 132, 136, 196}, {0.53, 212, 222, 255}, {0.83, 212, 222, 255}, {1, 150, 171, 148}},
        // Moss
        {{0, 221, 235, 207}, {0.5, 162, 188, 118}, {1, 21, 107, 19}},
        // Peacock
        {{0, 51, 153, 255},
         {0.16, 0, 204, 204},
         {0.46, 150, 154, 254},
         {0.59, 51, 105, 151},
         {0.7, 50, 61, 193},
         {0.81, 17, 112, 254},
         {1, 0, 102, 153}},
        // Wheat
        {{0, 251, 234, 199},
         {0.16, 254, 231, 241},
         {0.37, 250, 199, 125},
         {0.61, 251, 171, 127},
         {0.81, 251, 213, 163},
         {1, 254, 230, 239}},
        // Parchment
        {{0, 255, 239, 209}, {0.55, 243, 236, 212}, {0.75, 230, 222, 196}, {1, 209, 195, 159}},
        // Mahogany
        {{0, 214, 178, 156}, {0.5, 190, 124, 76}, {0.75, 146, 75, 33}, {1, 104, 49, 19}},
        // Rainbow: the spectrum
        {},
        // RainbowII
        {{0, 255, 51, 153},
         {0.23, 255, 102, 51},
         {0.48, 255, 248, 2},
         {0.8, 4, 163, 150},
         {1, 51, 102, 255}},
        // Gold
        {{0, 230, 220, 172},
         {0.12, 230, 214, 136},
         {0.3, 200, 173, 78},
         {0.45, 229, 214, 136},
         {0.77, 200, 174, 80},
         {1, 229, 219, 170}},
        // Gold2
        {{0, 250, 227, 172},
         {0.13, 190, 147, 43},
         {0.63, 250, 227, 173},
         {0.67, 189, 146, 45},
         {0.69, 132, 95, 24},
         {0.79, 151, 122, 55},
         {1, 250, 227, 183}},
        // Brass
        {{0, 132, 87, 0},
         {0.14, 253, 166, 0},
         {0.28, 132, 87, 0},
         {0.42, 253, 166, 0},
         {0.58, 132, 87, 0},
         {0.72, 253, 166, 0},
         {0.87, 132, 87, 0},
         {1, 253, 166, 0}},
        // Chrome
        {{0, 254, 254, 254},
         {0.16, 38, 38, 38},
         {0.18, 253, 253, 253},
         {0.42, 101, 101, 101},
         {0.54, 207, 207, 207},
         {0.66, 203, 203, 203},
         {0.76, 37, 37, 37},
         {0.79, 253, 253, 253},
         {1, 129, 129, 129}},
        // ChromeII
        {{0, 203, 203, 203},
         {0.13, 95, 95, 95},
         {0.21, 95, 95, 95},
         {0.61, 255, 255, 255},
         {0.63, 239, 239, 239},
         {0.69, 43, 43, 43},
         {1, 234, 234, 234}},
        // Silver
        {{0, 255, 255, 255},
         {0.32, 126, 133, 151},
         {0.47, 228, 228, 228},
         {0.85, 126, 133, 150},
         {1, 228, 228, 228}},
        // Sapphire
        {{0, 0, 1, 131},
         {0.14, 0, 70, 254},
         {0.28, 0, 1, 131},
         {0.42, 0, 70, 254},
         {0.56, 0, 1, 131},
         {0.7, 0, 70, 254},
         {0.84, 0, 1, 131},
         {1, 0, 70, 254}},
    }};
    return presets;
}

// Scales a channel by the intensity and bends the result with an exponent of 0.8, which lifts the
// dim values: component 1 at intensity 0.3 gives 97 rather than about 77.
uint8_t SpectrumComponent(double Component, double Intensity)
{
    if (Component == 0) return 0;
    return ClampByte(Round(255.0 * std::pow(Component * Intensity, 0.8)));
}

// The index of Name in Names, or -1.
template <size_t N> int32_t NameIndex(const std::array<const char*, N>& Names, const QString& Name)
{
    // The comparison is exact and case-sensitive, so "horizontal" does not match "Horizontal".
    for (size_t i = 0; i < N; ++i)
        if (Name == QLatin1String(Names[i])) return int32_t(i);
    return -1;
}

// The word of Index, empty for an index that names none (it then reads back as no match).
template <size_t N> QString NameOf(const std::array<const char*, N>& Names, int32_t Index)
{
    return Index >= 0 && size_t(Index) < N ? QString::fromLatin1(Names[size_t(Index)]) : QString();
}

} // namespace

// Works in two steps: linear ramps mix the channels within a band, then one factor dims all three
// towards the ends. For 475, green is 35 / 50 = 0.7, blue is 1 and the factor is 1, which gives
// (0, 192, 255).
TColor32 WavelengthToRGB(double Lambda)
{
    // The band is chosen by the whole number and the ramps use the full value. Without the
    // truncation 644.5 would fall between the bands ending at 644 and starting at 645 and come out
    // black.
    const double l = std::trunc(Lambda);
    double r = 0, g = 0, b = 0;
    if (l >= 380 && l < 440) {
        r = (440 - Lambda) / 60;
        b = 1;
    } else if (l >= 440 && l < 490) {
        g = (Lambda - 440) / 50;
        b = 1;
    } else if (l >= 490 && l < 510) {
        g = 1;
        b = (510 - Lambda) / 20;
    } else if (l >= 510 && l < 580) {
        r = (Lambda - 510) / 70;
        g = 1;
    } else if (l >= 580 && l <= 644) {
        r = 1;
        g = (645 - Lambda) / 65;
    } else if (l >= 645 && l <= 780) {
        r = 1;
    }
    // Stays 0 outside 380..780, so such wavelengths give opaque black.
    double f = 0;
    if (l >= 380 && l < 420)
        f = 0.3 + 0.7 * (Lambda - 380) / 40;
    else if (l >= 420 && l <= 700)
        f = 1;
    else if (l > 700 && l <= 780)
        f = 0.3 + 0.7 * (780 - Lambda) / 80;
    return Color32(SpectrumComponent(r, f), SpectrumComponent(g, f), SpectrumComponent(b, f), 255);
}

// --- the effect ----------------------------------------------------------------------------

TdtpGradientEffect::TdtpGradientEffect() = default;

void TdtpGradientEffect::Changed()
{
    // Lowers the flag and leaves FPalette alone, since for pmCustom the entries cannot be rebuilt
    // from anything else.
    FHasPalette = false;
}

void TdtpGradientEffect::SetPaletteMethod(TdtpPaletteMethodType Value)
{
    ChangeProperty(FPaletteMethod, Value, "PaletteMethod", pcNotify);
}

void TdtpGradientEffect::SetColor1(TColor32 Value)
{
    ChangeProperty(FColor1, Value, "Color1", pcNotify);
}

void TdtpGradientEffect::SetColor2(TColor32 Value)
{
    ChangeProperty(FColor2, Value, "Color2", pcNotify);
}

void TdtpGradientEffect::SetPreset(int32_t Value)
{
    // The index is stored unchecked: BuildPalette falls back to the two colours for one out of
    // range, and SaveToXml writes an empty word.
    ChangeProperty(FPreset, Value, "Preset", pcNotify);
}

void TdtpGradientEffect::SetDirection(int32_t Value)
{
    // Also unchecked; PlanIndices answers an unknown direction with a plan that shows Color1
    // alone.
    ChangeProperty(FDirection, Value, "Direction", pcNotify);
}

void TdtpGradientEffect::SetFillMethod(int32_t Value)
{
    ChangeProperty(FFillMethod, Value, "FillMethod", pcNotify);
}

void TdtpGradientEffect::BuildPalette()
{
    // The colours are built here first and copied to FPalette in fill-method order at the end.
    // Reordering within one array would overwrite entries that are still to be read.
    TdtpGradientPalette a{};
    // 1023 steps separate 1024 entries, so entry 0 is Color1 and the last entry reaches Color2.
    const float step = 1.0f / 1023.0f;
    auto twoColors = [&] {
        for (int32_t i = 0; i < GradientPaletteSize; ++i)
            a[size_t(i)] = InterpolateColor32(FColor1, FColor2, float(i) * step);
    };
    switch (FPaletteMethod) {
    case pmTwoColors:
        twoColors();
        break;
    case pmPreset:
        // A preset replaces the stops held so far, and switching to pmColorStops afterwards starts
        // from the preset's own. The spectrum and an unknown index leave the list empty.
        FStops.Clear();
        if (FPreset == GradientPresetRainbow) {
            // 400 / 1024 = 0.390625 per entry, so the palette runs from 380 to about 779.6.
            for (int32_t i = 0; i < GradientPaletteSize; ++i)
                a[size_t(i)] = WavelengthToRGB(380 + 0.390625 * i);
        } else if (FPreset >= 0 && FPreset < GradientPresetCount) {
            for (const TPresetStop& s : PresetStops()[size_t(FPreset)])
                FStops.AddStop(Color32(s.R, s.G, s.B, 255), s.Position);
            FStops.FillPalette(a);
        } else {
            twoColors();
        }
        break;
    case pmColorStops:
        // The alpha pass comes second, working on the entries the colour pass has filled.
        FStops.FillPalette(a);
        FStopsAlpha.FillPaletteAlpha(a);
        break;
    default:
        // The stored entries are the palette as they stand.
        FHasPalette = true;
        // Returns before the fill method is applied. Source and result are the same array here, so
        // a reversal would flip the stored colours again at each rebuild.
        return;
    }
    constexpr int32_t last = GradientPaletteSize - 1;
    for (int32_t i = 0; i < GradientPaletteSize; ++i) {
        int32_t from = i;
        switch (FFillMethod) {
        case 1:
            from = last - i;
            break;
        case 2:
            // Runs up and back down: entry 0 reads 0, entry 100 reads 200, entries 511 and 512
            // both read 1022, and entry 1023 reads 0 again.
            from = last - std::abs(last - 2 * i);
            break;
        case 3:
            // The opposite course: entry 0 reads 1023, entry 100 reads 823, the two middle entries
            // read 1, and entry 1023 reads 1023.
            from = std::abs(last - 2 * i);
            break;
        default:
            break;
        }
        FPalette[size_t(i)] = a[size_t(from)];
    }
    FHasPalette = true;
}

// Splits the two-dimensional gradient into one index per column and one per row, so Apply needs
// just an addition or a comparison for a pixel. It uses no member data, and an index has to stay
// below Length because ColorTable makes exactly that many entries.
TdtpGradientEffect::TIndexPlan TdtpGradientEffect::PlanIndices(int32_t Direction, int32_t W,
                                                               int32_t H)
{
    TIndexPlan p;
    // Negative sizes count as 0, and an empty bitmap returns a plan before the axes are divided.
    W = std::max(W, 0);
    H = std::max(H, 0);
    p.Column.assign(size_t(W), 0);
    p.Row.assign(size_t(H), 0);
    if (W == 0 || H == 0) return p;
    const int32_t n = std::max(W, H);
    // Both axes on one scale of N steps.
    std::vector<int32_t> sx, sy, sizes;
    // The start positions in sx and sy are what the directions use; sizes is scratch space that
    // the second call reuses.
    DistributeInteger(n, W, sx, sizes);
    DistributeInteger(n, H, sy, sizes);
    // Reversal hands the first pixel the last start position, so the gradient begins at the
    // opposite side.
    auto fill = [](std::vector<int32_t>& to, const std::vector<int32_t>& from, bool reversed) {
        const size_t k = to.size();
        for (size_t i = 0; i < k; ++i)
            to[i] = from[reversed ? k - 1 - i : i];
    };
    switch (Direction) {
    case 0:
        // The rows stay 0, so the sum is simply x.
        p.Length = W;
        for (int32_t x = 0; x < W; ++x)
            p.Column[size_t(x)] = x;
        break;
    case 1:
        p.Length = H;
        for (int32_t y = 0; y < H; ++y)
            p.Row[size_t(y)] = y;
        break;
    case 2:
    case 3:
        // Adding both axes gives diagonal bands. With n = 4, starts of 0 to 3 add up to at most 6,
        // inside a table of 8. Direction 3 mirrors the columns, which moves index 0 from the top
        // left to the top right.
        p.Length = 2 * n;
        fill(p.Column, sx, Direction == 3);
        fill(p.Row, sy, false);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        // Taking the larger axis gives square bands growing out of one corner. The reversals
        // choose the corner: none for the top left, columns for the top right, rows for the bottom
        // left, both for the bottom right.
        p.Length = n;
        p.UseMax = true;
        fill(p.Column, sx, Direction == 5 || Direction == 7);
        fill(p.Row, sy, Direction == 6 || Direction == 7);
        break;
    case 8: {
        // The index is the distance from the middle: a width of 5 that is also n has distances 2,
        // 1, 0, 1, 2 and a table of 3. The shorter axis is stretched to the same scale, and the
        // clamp below catches a start that lands past the last entry.
        p.Length = n / 2 + 1;
        p.UseMax = true;
        for (int32_t x = 0; x < W; ++x)
            p.Column[size_t(x)] = std::min(sx[size_t(std::abs(x - W / 2))], p.Length - 1);
        for (int32_t y = 0; y < H; ++y)
            p.Row[size_t(y)] = std::min(sy[size_t(std::abs(y - H / 2))], p.Length - 1);
        break;
    }
    default:
        // Columns and rows are still all 0, so every pixel reads the single entry.
        p.Length = 1;
        p.Color1Only = true;
        break;
    }
    return p;
}

// Needs a palette that is already built, since it does not build one itself. A length of 5 picks
// entries 0, 256, 512, 767 and 1023, so both palette ends are present whatever the bitmap size.
std::vector<TColor32> TdtpGradientEffect::ColorTable(const TIndexPlan& Plan) const
{
    const int32_t len = std::max(Plan.Length, 1);
    std::vector<TColor32> t(static_cast<size_t>(len));
    if (Plan.Color1Only) {
        // Color1 is taken directly, so neither the palette method nor the fill method has a say.
        t[0] = FColor1;
        return t;
    }
    // A table of one entry (a bitmap one pixel wide or high) takes the first palette entry.
    for (int32_t k = 0; k < len; ++k)
        t[size_t(k)] = FPalette[size_t(len > 1 ? Round(double(k) * 1023.0 / (len - 1)) : 0)];
    return t;
}

void TdtpGradientEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    // Must come before ColorTable, which reads FPalette.
    if (!FHasPalette) BuildPalette();
    const TBitmap32* src = SourceBitmap(Bitmap);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (!src || w <= 0 || h <= 0) return;
    const TIndexPlan plan = PlanIndices(FDirection, w, h);
    const std::vector<TColor32> table = ColorTable(plan);
    const TdtpReplaceType replace = FReplace;
    // A row writes to its own scan line and just reads the plan, the table and the source, so the
    // rows do not depend on one another.
    RunEffectRows(Bitmap.BoundsRect(), 0, [&](int32_t y) {
        const TColor32* s = src->ScanLine(y);
        TColor32* d = Bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // The source pixel is weighed before the destination is written, which keeps the
            // result right even if both are the same bitmap.
            const TWeight wt = WeighPixel(replace, s[x]);
            // A pixel without strength or weight keeps its old colour.
            if (wt.Strength == 0 || wt.Weight == 0) continue;
            d[x] = FillPixel(d[x], table[size_t(plan.Index(x, y))], wt);
        }
    });
}

// --- XML -----------------------------------------------------------------------------------

void TdtpGradientEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpReplacementEffect::LoadFromXml(ANode);
    if (!ANode) return;
    // A missing colour becomes 0, which is fully transparent black, and not the constructor's
    // white or black.
    FColor1 = ANode->ReadColor("Color1", 0);
    FColor2 = ANode->ReadColor("Color2", 0);
    // Words that match no name leave the value as it was.
    const int32_t direction = NameIndex(GradientDirectionNames, ANode->ReadString("Direction"));
    if (direction >= 0) FDirection = direction;
    const int32_t fill = NameIndex(GradientFillMethodNames, ANode->ReadString("FillMethod"));
    if (fill >= 0) FFillMethod = fill;
    // A method no file of ours writes keeps the stored palette, as custom palettes do.
    const int32_t method = ANode->ReadInteger("PaletteMethod", 0);
    // The range is tested on the full integer before the cast; the enum holds 8 bits, so 256 would
    // otherwise turn into pmTwoColors.
    FPaletteMethod = TdtpPaletteMethodType(method >= 0 && method <= pmCustom ? method : pmCustom);
    switch (FPaletteMethod) {
    case pmPreset: {
        // The preset is read for this method alone; with the others FPreset keeps its earlier
        // value.
        const int32_t preset = NameIndex(GradientPresetNames, ANode->ReadString("Preset"));
        if (preset >= 0) FPreset = preset;
        break;
    }
    case pmColorStops:
        FStops.LoadFromXml(ANode->NodeByName("ColorStops"));
        FStopsAlpha.LoadFromXml(ANode->NodeByName("AlphaStops"));
        break;
    case pmCustom:
        if (const TXmlNode* palette = ANode->NodeByName("Palette")) {
            size_t i = 0;
            // Elements with other names are skipped without using up an index. Entries beyond the
            // palette's size are ignored, and a shorter list leaves the remaining colours as they
            // were.
            for (const TXmlNode* c : palette->Elements()) {
                if (i >= FPalette.size()) break;
                if (c->NameUtf8() == "C") FPalette[i++] = c->ValueAsColorDef(0);
            }
        }
        break;
    default:
        break;
    }
    // A reloaded effect (an assignment goes through XML) shows the values it has just read.
    FHasPalette = false;
}

void TdtpGradientEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpReplacementEffect::SaveToXml(ANode);
    if (!ANode) return;
    ANode->WriteColor("Color1", FColor1);
    ANode->WriteColor("Color2", FColor2);
    ANode->WriteString("Direction", NameOf(GradientDirectionNames, FDirection));
    ANode->WriteString("FillMethod", NameOf(GradientFillMethodNames, FFillMethod));
    // Stored as a number, unlike the direction and fill method, so the enum values are part of the
    // file format.
    ANode->WriteInteger("PaletteMethod", FPaletteMethod);
    switch (FPaletteMethod) {
    case pmPreset:
        // The stops of a preset are not written, because BuildPalette recreates them from the
        // index.
        ANode->WriteString("Preset", NameOf(GradientPresetNames, FPreset));
        break;
    case pmColorStops:
        FStops.SaveToXml(ANode->NodeNew("ColorStops"));
        FStopsAlpha.SaveToXml(ANode->NodeNew("AlphaStops"));
        break;
    case pmCustom: {
        TXmlNode* palette = ANode->NodeNew("Palette");
        // The position in the list is the palette index; loading counts the elements in this same
        // order.
        for (TColor32 c : FPalette)
            palette->NodeNew("C")->SetValueAsColor(c);
        break;
    }
    default:
        break;
    }
}

} // namespace plakora
