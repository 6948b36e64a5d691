// Masks: small objects that each paint an 8-bit map which a mask effect combines into a shape's
// opacity. This unit holds the map combination, the mask class registry and the base mask
// (enabled flag, inversion, combination, XML); the kinds are in dtpMaskKinds.h and the effect
// that owns and runs them in dtpMaskEffect.h.
#pragma once

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/GfxTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace plakora {

class TdtpMask;
class TdtpMaskEffect;
class TXmlNode;

// How a mask's map B combines into the running map A, pixel by pixel (integer arithmetic,
// divisions cut off). A file may hold a number outside the list: it is kept as read, and such
// a combination leaves the running map as it is.
enum TdtpMaskOperation : int32_t
{
    moMultiply = 0,  // A * B div 255
    moAdd = 1,       // min(A + B, 255)
    moSubstract = 2, // max(A - B, 0)
    moReplace = 3,   // B
    moMax = 4,
    moMin = 5,
    moDifference = 6, // |A - B|
    moExclusion = 7   // 255 - (255 - A) * (255 - B) div 255
};

// The result of one operation on one pair of values (A for an unknown operation).
uint8_t CombineMaskValues(uint8_t A, uint8_t B, TdtpMaskOperation Op);

// Out := A combined with B by Op; Out takes A's size and may be A itself. Raises EDtpError
// "Maps must be assigned" for a null map and "Maps must be equal size" when A and B differ.
void CombineByteMaps(const TByteMap* A, const TByteMap* B, TByteMap* Out, TdtpMaskOperation Op);

// A class reference of a mask class: its name, its virtual constructor and its base.
struct TdtpMaskClassRec
{
    const char* ClassName;
    std::unique_ptr<TdtpMask> (*Create)();
    const TdtpMaskClassRec* (*Parent)();
};
using TdtpMaskClass = const TdtpMaskClassRec*;

#define DTP_MASK_CLASS(TName)                                                                      \
public:                                                                                            \
    static TdtpMaskClass StaticClass();                                                            \
    TdtpMaskClass ClassType() const override                                                       \
    {                                                                                              \
        return StaticClass();                                                                      \
    }                                                                                              \
                                                                                                   \
private:

#define DTP_IMPLEMENT_MASK_CLASS(TName, TParent)                                                   \
    TdtpMaskClass TName::StaticClass()                                                             \
    {                                                                                              \
        static const TdtpMaskClassRec rec{                                                         \
            #TName, []() -> std::unique_ptr<TdtpMask> { return std::make_unique<TName>(); },       \
            &TParent::StaticClass};                                                                \
        return &rec;                                                                               \
    }

// One registry entry.
struct TMaskClassHolder
{
    TdtpMaskClass FClass = nullptr;
    QString FClassName;
    bool FIsPublished = false;
};

// Appends the class unless it is registered already (then nothing changes).
void RegisterMaskClass(TdtpMaskClass AClass, bool IsPublished);
// The class whose name equals AClassName exactly; TdtpMask when there is none.
TdtpMaskClass FindMaskClass(const QString& AClassName);
const std::vector<TMaskClassHolder>& RegisteredMaskClasses();
// Registers the engine's mask classes in their start-up order (safe to call more than once).
void RegisterEngineMaskClasses();

class TdtpMask
{
public:
    TdtpMask();
    virtual ~TdtpMask();
    TdtpMask(const TdtpMask&) = delete;
    TdtpMask& operator=(const TdtpMask&) = delete;

    static TdtpMaskClass StaticClass();
    virtual TdtpMaskClass ClassType() const { return StaticClass(); }
    QString ClassName() const { return QString::fromLatin1(ClassType()->ClassName); }
    // The class name without its first four characters ("Mask", "FeatherMask", ...).
    QString MaskName() const { return ClassName().mid(4); }

    // --- virtual operations, in slot order -------------------------------------------------
    // Paints into AMap, which arrives cleared to 0 with the size of ASource (the running map
    // so far, read only); AView is the shape's box in the map's pixels. The base paints
    // nothing; every kind ends with this step, which inverts the map when FlipAlphaChannel.
    virtual void PaintMask(TByteMap& AMap, const TByteMap& ASource, const TRect& AView);
    // Tells the owning mask effect of a change (nothing without one).
    virtual void Changed();
    // Widens the shape's curbs (mm) by what the mask needs outside the shape.
    virtual void ValidateCurbSizes(float& CurbLeft, float& CurbTop, float& CurbRight,
                                   float& CurbBottom) const;
    virtual void AddArchiveResourceNames(QStringList& Names) const;
    virtual void LoadFromXml(const TXmlNode* ANode);
    virtual void SaveToXml(TXmlNode* ANode) const;

    // --- properties (no undo notes are recorded for masks) --------------------------------
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool FlipAlphaChannel() const { return FFlipAlphaChannel; }
    void SetFlipAlphaChannel(bool Value);
    TdtpMaskOperation Operation() const { return FOperation; }
    void SetOperation(TdtpMaskOperation Value);
    TdtpMaskEffect* Parent() const { return FParent; }
    // Assigns only: the mask effect sets it when it takes the mask.
    void SetParent(TdtpMaskEffect* Value) { FParent = Value; }

protected:
    // Field := Value and Changed, when they differ.
    template <class T> void ChangeValue(T& Field, const T& Value)
    {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }

    bool FEnabled = true;
    TdtpMaskEffect* FParent = nullptr;
    bool FFlipAlphaChannel = false;
    TdtpMaskOperation FOperation = moMultiply;
};

} // namespace plakora
