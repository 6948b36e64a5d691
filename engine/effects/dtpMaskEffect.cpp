/*
 * Runs an ordered list of masks over the alpha of a rendering. Apply copies the alpha into a byte
 * map, PaintMasks changes that map mask by mask, and the result is written back. The effect owns
 * its masks and is their parent, so their changes reach it. MaskAdd, MaskDelete and MaskExchange
 * call Invalidate before the change, then Refresh and PropertyChanged; loading fills the list
 * without making these calls itself.
 */
#include "engine/effects/dtpMaskEffect.h"

#include "XmlDocument.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/render/dtpGraphics.h"
#include "platform/core/Rounding.h"

#include <utility>

namespace plakora {

DTP_IMPLEMENT_EFFECT_CLASS(TdtpMaskEffect, TdtpEffect)

TdtpMaskEffect::TdtpMaskEffect() = default;

TdtpMaskEffect::~TdtpMaskEffect() = default;

TdtpMask* TdtpMaskEffect::GetMask(int32_t Index) const
{
    if (Index < 0 || Index >= MaskCount()) return nullptr;
    return FMasks[size_t(Index)].get();
}

int32_t TdtpMaskEffect::MaskAdd(std::unique_ptr<TdtpMask> AMask)
{
    // The mask is passed by value, so one that is refused here is destroyed on return.
    if (!AMask || MaskCount() >= MaxMasks) return -1;
    Invalidate();
    AMask->SetParent(this);
    FMasks.push_back(std::move(AMask));
    Refresh();
    PropertyChanged();
    return MaskCount() - 1;
}

void TdtpMaskEffect::MaskAddClass(TdtpMaskClass AClass, bool Enabled)
{
    if (!AClass) return;
    std::unique_ptr<TdtpMask> m = AClass->Create();
    // Set while the mask has no parent, so only MaskAdd reports a change.
    m->SetEnabled(Enabled);
    MaskAdd(std::move(m));
}

void TdtpMaskEffect::MaskDelete(int32_t Index)
{
    if (!GetMask(Index)) return;
    Invalidate();
    // Destroys the mask, so pointers from GetMask to it dangle, and later masks move down one
    // index.
    FMasks.erase(FMasks.begin() + Index);
    Refresh();
    PropertyChanged();
}

void TdtpMaskEffect::MaskExchange(int32_t Idx1, int32_t Idx2)
{
    if (Idx1 == Idx2 || !GetMask(Idx1) || !GetMask(Idx2)) return;
    Invalidate();
    std::swap(FMasks[size_t(Idx1)], FMasks[size_t(Idx2)]);
    Refresh();
    PropertyChanged();
}

void TdtpMaskEffect::PaintMasks(TByteMap& AMap, const TRect& AView)
{
    TByteMap temp;
    for (const auto& m : FMasks) {
        if (!m->Enabled()) continue;
        // One scratch map serves all masks. It starts without a size, so the first enabled mask
        // takes the SetSize branch, which must also leave the map cleared.
        if (temp.Width() != AMap.Width() || temp.Height() != AMap.Height())
            temp.SetSize(AMap.Width(), AMap.Height());
        else
            temp.Clear(0);
        // Each mask sees the result of those before it, so order matters: 100 minus 50, then max
        // with 80, gives 80; the other way round gives 50.
        m->PaintMask(temp, AMap, AView);
        CombineByteMaps(&AMap, &temp, &AMap, m->Operation());
    }
}

TRect TdtpMaskEffect::MaskView() const
{
    if (!FParent) return {};
    const TFloatPoint a = FParent->ShapeToFloat(TFloatPoint{0, 0});
    const TFloatPoint b =
        FParent->ShapeToFloat(TFloatPoint{FParent->DocWidth(), FParent->DocHeight()});
    return TRect{Round(a.X), Round(a.Y), Round(b.X), Round(b.Y)};
}

void TdtpMaskEffect::Apply(TBitmap32& Bitmap, const TDeviceContext&)
{
    if (!FParent || Bitmap.Width() == 0 || Bitmap.Height() == 0 || FMasks.empty()) return;
    const TRect view = MaskView();
    TByteMap map;
    ByteMapReadFrom(map, Bitmap, ckAlpha);
    PaintMasks(map, view);
    ByteMapWriteTo(map, Bitmap, ckAlpha);
    Bitmap.Changed();
}

void TdtpMaskEffect::ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                       float& CurbBottom) const
{
    TdtpEffect::ValidateCurbSizes(CurbLeft, CurbTop, CurbRight, CurbBottom);
    // Disabled masks are asked too, and each one gets the curbs as the previous one left them.
    for (const auto& m : FMasks)
        m->ValidateCurbSizes(CurbLeft, CurbTop, CurbRight, CurbBottom);
}

void TdtpMaskEffect::AddArchiveResourceNames(QStringList& Names) const
{
    TdtpEffect::AddArchiveResourceNames(Names);
    for (const auto& m : FMasks)
        m->AddArchiveResourceNames(Names);
}

void TdtpMaskEffect::LoadFromXml(const TXmlNode* ANode)
{
    TdtpEffect::LoadFromXml(ANode);
    if (!ANode) return;
    FMasks.clear();
    for (const TXmlNode* el : ANode->Elements()) {
        if (el->NameUtf8() != "Mask") continue;
        if (MaskCount() >= MaxMasks) break;
        std::unique_ptr<TdtpMask> m = FindMaskClass(el->ReadString("ClassName"))->Create();
        // The mask has its parent before it reads; reading sends no change notes (the shape
        // hears of the loaded effect once it is read).
        m->SetParent(this);
        // The pointer stays valid after the move, because only ownership passes to the list and
        // the mask itself does not move.
        TdtpMask* raw = m.get();
        FMasks.push_back(std::move(m));
        raw->LoadFromXml(el);
    }
}

void TdtpMaskEffect::SaveToXml(TXmlNode* ANode) const
{
    TdtpEffect::SaveToXml(ANode);
    if (!ANode) return;
    for (int32_t i = 0; i < MaskCount(); ++i) {
        TXmlNode* el = ANode->NodeNew("Mask");
        // Index counts from 1 and is not read by LoadFromXml, which takes the order from the
        // elements.
        el->SetAttributeInteger("Index", i + 1);
        FMasks[size_t(i)]->SaveToXml(el);
    }
}

} // namespace plakora
