/*
 * Combines 8-bit maps, keeps the list of mask classes and implements the base mask.
 * RegisterMaskClass stores pointers to static class records; FindMaskClass turns a class name back
 * into such a record, whose Create builds the mask. The base mask holds the settings: the effect
 * lets a mask paint its map, then passes that map and the mask's Operation to CombineByteMaps.
 * Setters report a real change to the effect through Changed, while loading writes the fields
 * directly and reports nothing.
 */
#include "engine/effects/dtpMask.h"

#include "XmlDocument.h"
#include "engine/effects/dtpMaskEffect.h"
#include "engine/effects/dtpMaskKinds.h"
#include "engine/model/dtpError.h"

#include <algorithm>
#include <cstdlib>

namespace plakora {

// --- combination ---------------------------------------------------------------------------

uint8_t CombineMaskValues(uint8_t A, uint8_t B, TdtpMaskOperation Op)
{
    // The formulas are repeated in CombineByteMaps, so a change to one belongs in both. Examples:
    // multiply of 128 and 128 is 16384 / 255 = 64; exclusion of 200 and 100 is 255 - 55 * 155 /
    // 255 = 222.
    const int32_t a = A, b = B;
    switch (Op) {
    case moMultiply:
        return uint8_t(a * b / 255);
    case moAdd:
        return uint8_t(std::min(a + b, 255));
    case moSubstract:
        return uint8_t(std::max(a - b, 0));
    case moReplace:
        return B;
    case moMax:
        return uint8_t(std::max(a, b));
    case moMin:
        return uint8_t(std::min(a, b));
    case moDifference:
        return uint8_t(std::abs(a - b));
    case moExclusion:
        return uint8_t(255 - (255 - a) * (255 - b) / 255);
    }
    return A;
}

namespace {

// Out[i] := F(A[i], B[i]) over N values, one loop per operation so each is vectorised.
template <class F> void CombineLoop(const uint8_t* a, const uint8_t* b, uint8_t* o, size_t n, F f)
{
    // Both inputs of a pixel are read before its output is written, which is what lets o be the
    // same buffer as a.
    for (size_t i = 0; i < n; ++i)
        o[i] = uint8_t(f(int32_t(a[i]), int32_t(b[i])));
}

} // namespace

void CombineByteMaps(const TByteMap* A, const TByteMap* B, TByteMap* Out, TdtpMaskOperation Op)
{
    if (!A || !B || !Out) throw EDtpError("Maps must be assigned");
    if (A->Width() != B->Width() || A->Height() != B->Height())
        throw EDtpError("Maps must be equal size");
    // Resizing comes before the Bits calls below, so the pointers belong to the final buffer. When
    // Out is A it must not be resized, since it holds the input.
    if (Out != A && (Out->Width() != A->Width() || Out->Height() != A->Height()))
        Out->SetSize(A->Width(), A->Height());
    if (A->Empty()) return;
    const size_t n = size_t(A->Width()) * size_t(A->Height());
    const uint8_t* a = A->Bits();
    const uint8_t* b = B->Bits();
    uint8_t* o = Out->Bits();
    switch (Op) {
    case moMultiply:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return x * y / 255; });
    case moAdd:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return std::min(x + y, 255); });
    case moSubstract:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return std::max(x - y, 0); });
    case moReplace:
        std::copy(b, b + n, o);
        return;
    case moMax:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return std::max(x, y); });
    case moMin:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return std::min(x, y); });
    case moDifference:
        return CombineLoop(a, b, o, n, [](int32_t x, int32_t y) { return std::abs(x - y); });
    case moExclusion:
        return CombineLoop(a, b, o, n,
                           [](int32_t x, int32_t y) { return 255 - (255 - x) * (255 - y) / 255; });
    }
    // An operation this program does not know leaves the running map.
    if (o != a) std::copy(a, a + n, o);
}

// --- registry ------------------------------------------------------------------------------

namespace {

// A static inside the function is built on first use, so classes can be registered during static
// initialisation in any order.
std::vector<TMaskClassHolder>& Registry()
{
    static std::vector<TMaskClassHolder> list;
    return list;
}

} // namespace

void RegisterMaskClass(TdtpMaskClass AClass, bool IsPublished)
{
    if (!AClass) return;
    auto& list = Registry();
    // Each class has a single static record, so comparing pointers finds duplicates. The first
    // entry wins, including its IsPublished flag.
    for (const auto& h : list)
        if (h.FClass == AClass) return;
    list.push_back({AClass, QString::fromLatin1(AClass->ClassName), IsPublished});
}

TdtpMaskClass FindMaskClass(const QString& AClassName)
{
    // The result is never null, and TdtpMaskEffect::LoadFromXml relies on that when it calls
    // Create on it directly.
    for (const auto& h : Registry())
        if (h.FClassName == AClassName) return h.FClass;
    return TdtpMask::StaticClass();
}

const std::vector<TMaskClassHolder>& RegisteredMaskClasses()
{
    // This is the live list: a later registration may move its entries, so do not keep references
    // to them.
    return Registry();
}

void RegisterEngineMaskClasses()
{
    // The position mask is a base for placed masks only and stays unregistered.
    RegisterMaskClass(TdtpMask::StaticClass(), false);
    // A kind must be registered before files are loaded; otherwise FindMaskClass answers its name
    // with the base class.
    RegisterMaskClass(TdtpFeatherMask::StaticClass(), true);
    RegisterMaskClass(TdtpBitmapMask::StaticClass(), true);
    RegisterMaskClass(TdtpPolygonMask::StaticClass(), true);
}

// --- base mask -----------------------------------------------------------------------------

TdtpMaskClass TdtpMask::StaticClass()
{
    // The root of the class chain: its Parent is nullptr, so a walk up the chain must test for
    // that before calling it.
    static const TdtpMaskClassRec rec{
        "TdtpMask", []() -> std::unique_ptr<TdtpMask> { return std::make_unique<TdtpMask>(); },
        nullptr};
    return &rec;
}

TdtpMask::TdtpMask() = default;
TdtpMask::~TdtpMask() = default;

void TdtpMask::PaintMask(TByteMap& AMap, const TByteMap&, const TRect&)
{
    // On the cleared map it is given, a plain base mask leaves 0 and a flipped one gives 255.
    // Under moMultiply the first blanks the running map and the second keeps it.
    if (!FFlipAlphaChannel || AMap.Empty()) return;
    uint8_t* p = AMap.Bits();
    const size_t n = size_t(AMap.Width()) * size_t(AMap.Height());
    for (size_t i = 0; i < n; ++i)
        p[i] = uint8_t(255 - p[i]);
}

void TdtpMask::Changed()
{
    // A mask has no parent until an effect takes it, so changes made before that are silent.
    if (FParent) FParent->PropertyChanged();
}

void TdtpMask::ValidateCurbSizes(float&, float&, float&, float&) const {}

void TdtpMask::AddArchiveResourceNames(QStringList&) const {}

void TdtpMask::SetEnabled(bool Value)
{
    ChangeValue(FEnabled, Value);
}

void TdtpMask::SetFlipAlphaChannel(bool Value)
{
    ChangeValue(FFlipAlphaChannel, Value);
}

void TdtpMask::SetOperation(TdtpMaskOperation Value)
{
    ChangeValue(FOperation, Value);
}

void TdtpMask::LoadFromXml(const TXmlNode* ANode)
{
    if (!ANode) return;
    // A missing Enabled reads as false, although a newly created mask starts enabled. The fields
    // are set directly, not through the setters, so no change is reported.
    FEnabled = ANode->ReadBool("Enabled", false);
    FFlipAlphaChannel = ANode->ReadBool("FlipAlphaChannel", false);
    FOperation = TdtpMaskOperation(ANode->ReadInteger("Operation", 0));
}

void TdtpMask::SaveToXml(TXmlNode* ANode) const
{
    if (!ANode) return;
    // ClassName goes through the virtual ClassType, so a derived mask writes its own name, which
    // the effect reads back to choose the class.
    ANode->WriteString("ClassName", ClassName());
    ANode->WriteBool("Enabled", FEnabled);
    ANode->WriteBool("FlipAlphaChannel", FFlipAlphaChannel);
    ANode->WriteInteger("Operation", int32_t(FOperation));
}

} // namespace plakora
