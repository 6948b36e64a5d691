// The mask effect: shapes a shape's opacity with an ordered list of masks it owns. Its run
// turns the rendering's alpha into a map, lets every enabled mask paint and combine its own
// map into it, and writes the result back as alpha; colours are not touched. The masks
// themselves are in dtpMask.h and dtpMaskKinds.h.
#pragma once

#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpMask.h"

#include <memory>
#include <vector>

namespace plakora {

class TdtpMaskEffect : public TdtpEffect
{
    DTP_EFFECT_CLASS(TdtpMaskEffect)

public:
    TdtpMaskEffect();
    ~TdtpMaskEffect() override;

    // Most masks an effect holds; a file asking for more keeps the first ones.
    static constexpr int32_t MaxMasks = 64;

    void Apply(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                           float& CurbBottom) const override;
    void AddArchiveResourceNames(QStringList& Names) const override;
    void LoadFromXml(const TXmlNode* ANode) override;
    void SaveToXml(TXmlNode* ANode) const override;

    // Every enabled mask in list order paints into a cleared map of AMap's size and is
    // combined into AMap with its operation. AView is the shape's box in AMap's pixels. The
    // crop dialog calls it on a map of its own to preview the masks.
    virtual void PaintMasks(TByteMap& AMap, const TRect& AView);
    // Does nothing.
    virtual void FlattenMasks() {}

    // The shape's box in the rendering's pixels as the masks see it: the shape's corners
    // (0, 0) and (DocWidth, DocHeight) through its paint transform, rounded halves to even.
    // Not clipped (masks are placed relative to the whole box) and not reordered (a mirrored
    // box keeps its masks mirrored); (0, 0, 0, 0) without an owning shape.
    TRect MaskView() const;

    int32_t MaskCount() const { return int32_t(FMasks.size()); }
    // The mask at Index; nullptr out of range.
    TdtpMask* GetMask(int32_t Index) const;
    // Takes the mask; its index, or -1 for a null mask or a full list.
    int32_t MaskAdd(std::unique_ptr<TdtpMask> AMask);
    // A new mask of AClass with Enabled set, added; nothing for a null class.
    void MaskAddClass(TdtpMaskClass AClass, bool Enabled);
    // Nothing when Index is out of range.
    void MaskDelete(int32_t Index);
    // Nothing when the indices are equal or either is out of range.
    void MaskExchange(int32_t Idx1, int32_t Idx2);

private:
    std::vector<std::unique_ptr<TdtpMask>> FMasks;
};

} // namespace plakora
