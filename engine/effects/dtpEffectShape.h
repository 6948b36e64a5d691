// The shape that carries effects: an ordered, owned list of TdtpEffect objects run as a chain
// over the shape's cached rendering, kept in the shape XML, with undo commands for adding,
// deleting, reordering and changing effects. Every concrete shape class derives from it.
#pragma once

#include "engine/effects/dtpEffect.h"
#include "engine/model/dtpCommand.h"
#include "engine/model/dtpShape.h"

#include <memory>
#include <vector>

namespace plakora {

class TdtpEffectShape : public TdtpShape
{
    DTP_SHAPE_CLASS(TdtpEffectShape)

public:
    TdtpEffectShape();
    ~TdtpEffectShape() override;

    // Most effects a shape holds; a file asking for more keeps the first ones.
    static constexpr int32_t MaxEffects = 256;
    // The property text of the undo command that records a reordering of two effects.
    static constexpr const char* ExchangeProp = "Exchange";

    // --- overridden shape operations -------------------------------------------------------
    void AddArchiveResourceNames(QStringList& Names) const override;
    bool GetHasEffects() const override;
    void ProcessCache(TBitmap32& Bitmap, const TDeviceContext& Ctx) override;
    void ValidateCurbSizes(float& ACurbLeft, float& ACurbTop, float& ACurbRight,
                           float& ACurbBottom) const override;
    void Clear() override;
    void LoadFromXml(const TXmlNode* Node) override;
    bool PerformCommand(const TdtpCommand& ACommand) override;
    void SaveToXml(TXmlNode* Node) const override;

    // Text shapes let blur-type effects work on their whole rendering; other shapes keep
    // those effects inside their own box.
    virtual bool IsTextShape() const { return false; }

    // --- the effect list -------------------------------------------------------------------
    int32_t EffectCount() const { return int32_t(FEffects.size()); }
    TdtpEffect* Effects(int32_t Index) const;
    // Appends; -1 (and the effect freed) for nil or a full list.
    int32_t EffectAdd(std::unique_ptr<TdtpEffect> AEffect);
    // Inserts at 0 <= Index <= count; otherwise the effect is freed.
    void EffectInsert(int32_t Index, std::unique_ptr<TdtpEffect> AEffect);
    TdtpEffect* EffectAddClass(TdtpEffectClass AClass, bool Enabled);
    TdtpEffect* EffectInsertClass(int32_t Index, TdtpEffectClass AClass, bool Enabled);
    void EffectDelete(int32_t Index);
    int32_t EffectRemove(TdtpEffect* AEffect);
    // Swaps two effects; recorded as one undo step.
    void EffectExchange(int32_t Idx1, int32_t Idx2);
    int32_t EffectIndexOf(const TdtpEffect* AEffect) const;
    // The first effect of AClass or a class derived from it.
    TdtpEffect* EffectByClass(TdtpEffectClass AClass) const;
    bool HasEffect(TdtpEffectClass AClass) const { return EffectByClass(AClass) != nullptr; }
    // The effect with this undo number, nullptr when none.
    TdtpEffect* EffectByRef(int32_t Ref) const;

    // --- undo ------------------------------------------------------------------------------
    // Records an effect command (kinds cmdEffectDelete, cmdEffectInsert, cmdEffectSetProp).
    void AddEffectUndo(TdtpCommandType Kind, TdtpEffect* AEffect, const QString& Prop,
                       const QString& Value);
    // The effect's archive entries and XML in one byte string, and back.
    QByteArray SaveEffectToBinaryString(const TdtpEffect& AEffect) const;
    void LoadEffectFromBinaryString(TdtpEffect& AEffect, const QByteArray& Value);

    // The rendering before any effect while the chain runs and an effect reads Source -1.
    const TBitmap32* OriginalDIB() const { return FOriginalDIB.get(); }

private:
    void ReadEffects(const TXmlNode* Node);
    // The effect a command names: by its recorded number, else by the recorded index.
    int32_t CommandEffectIndex(int32_t Ref, int32_t Index) const;

    std::vector<std::unique_ptr<TdtpEffect>> FEffects;
    std::unique_ptr<TBitmap32> FOriginalDIB;
};

// Registers TdtpEffectShape, TdtpGroupShape and the base effect class.
void RegisterEffectShapeClasses();

} // namespace plakora
