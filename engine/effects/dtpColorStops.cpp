/*
 * Keeps the stops of a gradient in a list and turns them into palette entries. Adding a stop keeps
 * the list ordered by position, while loading takes the order of the document. Both fills share
 * one walk, which moves along the palette and the stops together and so expects ascending
 * positions. FillPalette writes whole colours; FillPaletteAlpha then replaces the alpha byte, so
 * it has to run second.
 */
#include "engine/effects/dtpColorStops.h"

#include "Rounding.h"
#include "XmlDocument.h"

#include <cmath>

namespace plakora {

TColor32 InterpolateColor32(TColor32 C0, TColor32 C1, float t)
{
    const double u = double(t);
    TColor32 r = 0;
    // Alpha is blended like the colour channels, in double precision. Halfway between 0 and 255 is
    // 127.5, which rounds to 128. A t outside 0..1 extrapolates and is held to a byte.
    for (int shift = 0; shift < 32; shift += 8) {
        const double a = double((C0 >> shift) & 0xFFu), b = double((C1 >> shift) & 0xFFu);
        r |= TColor32(ClampByte(Round((1.0 - u) * a + u * b))) << shift;
    }
    return r;
}

TdtpColorStop* TdtpColorStopList::GetStop(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FStops[size_t(Index)].get() : nullptr;
}

TdtpColorStop* TdtpColorStopList::AddStop(TColor32 AColor, double APosition)
{
    auto at = FStops.begin();
    while (at != FStops.end() && !((*at)->Position() > APosition))
        ++at;
    // Adding 0.5 to stops at 0, 0.5 and 1 puts it at index 2, behind its equal. The returned
    // pointer survives later insertions, because the vector moves the owning pointers and not the
    // stops; it ends with Delete, Clear or a load.
    return FStops.insert(at, std::make_unique<TdtpColorStop>(AColor, APosition))->get();
}

void TdtpColorStopList::Delete(int32_t Index)
{
    if (Index >= 0 && Index < Count()) FStops.erase(FStops.begin() + Index);
}

void TdtpColorStopList::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    // Cleared after the null test, so a missing node keeps the old stops while a node without
    // stops empties the list.
    FStops.clear();
    for (const TXmlNode* n : ANode->Elements()) {
        if (n->NameUtf8() != "Stop") continue;
        if (Count() >= MaxStops) break;
        // Read as 64 bits and cut to the low 32, so signed and unsigned spellings give the same
        // colour: -1 and 4294967295 are both opaque white.
        const auto color = TColor32(uint64_t(n->AttributeAsInt64Def("Color", 0)));
        FStops.push_back(
            std::make_unique<TdtpColorStop>(color, n->AttributeAsFloatDef("Position", 0)));
    }
}

void TdtpColorStopList::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    for (const auto& s : FStops) {
        TXmlNode* n = ANode->NodeNew("Stop");
        n->SetAttributeInteger("Color", int32_t(s->Color()));
        n->SetAttributeFloat("Position", s->Position());
    }
}

namespace {

// The walk shared by both fills: for every entry j the two stops around j / 1023 and the
// position t between them; Put(j, stop0, stop1, t).
template <class F>
void WalkStops(const std::vector<std::unique_ptr<TdtpColorStop>>& Stops, const F& Put)
{
    // One stop gives no interval, and the palette then keeps what it held.
    if (Stops.size() < 2) return;
    const TdtpColorStop* s0 = Stops[0].get();
    const TdtpColorStop* s1 = Stops[1].get();
    float p0 = float(s0->Position()), p1 = float(s1->Position());
    // Two stops at the same position, or in descending order, have no usable width; 1 stands in
    // and avoids a division by zero.
    auto slope = [&] { return p1 - p0 > 0 ? 1.0f / (p1 - p0) : 1.0f; };
    float k = slope();
    size_t next = 2;
    const float step = 1.0f / 1023.0f;
    for (int32_t j = 0; j < GradientPaletteSize; ++j) {
        const float g = float(j) * step;
        // A loop and not a single step, since several stops may lie between two neighbouring
        // entries. With stops at 0, 0.5 and 1, entry 511 (0.4995) has t = 0.999 in the first
        // interval and entry 512 (0.5005) starts the second with t = 0.001.
        while (g > p1 && next < Stops.size()) {
            s0 = s1;
            p0 = p1;
            s1 = Stops[next++].get();
            p1 = float(s1->Position());
            k = slope();
        }
        float t = (g - p0) * k;
        if (!(t >= 0)) t = 0; // below 0, or not a number
        // Entries before the first stop take its colour, and those beyond the last stop stay at
        // the last colour.
        if (t > 1) t = 1;
        Put(j, *s0, *s1, t);
    }
}

} // namespace

void TdtpColorStopList::FillPalette(TdtpGradientPalette& Palette) const
{
    WalkStops(FStops, [&](int32_t j, const TdtpColorStop& a, const TdtpColorStop& b, float t) {
        Palette[size_t(j)] = InterpolateColor32(a.Color(), b.Color(), t);
    });
}

void TdtpColorStopList::FillPaletteAlpha(TdtpGradientPalette& Palette) const
{
    WalkStops(FStops, [&](int32_t j, const TdtpColorStop& a, const TdtpColorStop& b, float t) {
        // The red byte acts as transparency: a black stop is opaque, a white one fully
        // transparent, and red 64 gives alpha 191.
        const double o0 = 255 - RedComponent(a.Color()), o1 = 255 - RedComponent(b.Color());
        const uint8_t alpha = ClampByte(Round((1.0 - t) * o0 + double(t) * o1));
        Palette[size_t(j)] = SetAlpha(Palette[size_t(j)], alpha);
    });
}

} // namespace plakora
