// Pen and brush values.
#include "platform/metafile/GdiObjects.h"

#include <algorithm>

namespace plakora {

// Keeps pen and brush values and reports their changes. The setters return early on an unchanged
// value, so OnChange runs only once the new value is stored. Assign copies the values but leaves
// the target's own OnChange in place.
int32_t PenModeToRop2(TPenMode Mode)
{
    // Indexed by pen mode: pmCopy (4) gives 13 and pmNop (2) gives 11. The min holds larger values
    // at the last entry.
    static constexpr int32_t rop[16] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    return rop[std::min<int>(Mode, 15)];
}

void TPen::Changed()
{
    if (OnChange) OnChange();
}

void TPen::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TPen::SetMode(TPenMode Value)
{
    if (Value == FMode) return;
    FMode = Value;
    Changed();
}

void TPen::SetStyle(TPenStyle Value)
{
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

void TPen::SetWidth(int32_t Value)
{
    if (Value == FWidth) return;
    FWidth = Value;
    Changed();
}

void TPen::Assign(const TPen& Source)
{
    if (&Source == this) return;
    FColor = Source.FColor;
    FMode = Source.FMode;
    FStyle = Source.FStyle;
    FWidth = Source.FWidth;
    Changed();
}

void TBrush::Changed()
{
    if (OnChange) OnChange();
}

void TBrush::SetColor(TColor Value)
{
    if (Value == FColor) return;
    FColor = Value;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value == FStyle) return;
    FStyle = Value;
    Changed();
}

void TBrush::SetBitmap(const TBitmap32* Value)
{
    // Clearing a brush without a pattern changes nothing. An empty bitmap clears too, but
    // notifies.
    if (!Value && !FBitmap) return;
    if (Value && !Value->Empty()) {
        // A fresh copy, because brushes assigned earlier may still share the old one.
        auto copy = std::make_shared<TBitmap32>();
        copy->Assign(*Value);
        FBitmap = std::move(copy);
    } else {
        FBitmap.reset();
    }
    Changed();
}

void TBrush::Assign(const TBrush& Source)
{
    if (&Source == this) return;
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    FBitmap = Source.FBitmap; // shared: neither side ever writes into it
    Changed();
}

} // namespace plakora
