// Reads arbitrary bytes as the XML element of an effect of each of the engine's effect classes,
// on a small shape: the effect must write itself back and read that again unchanged, its
// margins must stay finite and bounded, and it must run on a small rendering without crashing.
#include "XmlDocument.h"
#include "engine/effects/dtpEffect.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/model/dtpEngine.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    auto doc = CreateXmlDocument("");
    if (!doc->TryLoadFromBytes(std::string_view(reinterpret_cast<const char*>(Data), Size)))
        return 0;
    const TXmlNode* root = doc->Root();
    if (!root) return 0;
    for (const TEffectClassHolder& h : RegisteredEffectClasses()) {
        TdtpEffectShape shape;
        shape.SetDocBounds(0, 0, 20, 10);
        std::unique_ptr<TdtpEffect> effect = h.FClass->Create();
        TdtpEffect* e = effect.get();
        shape.EffectAdd(std::move(effect));
        e->LoadFromXml(root);
        e->Changed();
        auto out = CreateXmlDocument("effect");
        e->SaveToXml(out->Root());
        std::unique_ptr<TdtpEffect> back = h.FClass->Create();
        back->LoadFromXml(out->Root());
        auto again = CreateXmlDocument("effect");
        back->SaveToXml(again->Root());
        if (again->SaveToBytes() != out->SaveToBytes()) std::abort();

        float l = 0, t = 0, r = 0, b = 0;
        e->ValidateCurbSizes(l, t, r, b);
        for (float m : {l, t, r, b})
            if (!std::isfinite(m) || std::fabs(m) > 1.0e5f) std::abort();

        TBitmap32 bitmap(40, 24);
        for (int32_t i = 0; i < 40 * 24; ++i)
            bitmap.Bits()[i] = (i % 7 == 0) ? 0 : 0xFF000000u | uint32_t(i) * 40503u;
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = 2.0f;
        try {
            e->Apply(bitmap, ctx);
        } catch (const std::bad_alloc&) {
        }
    }
    return 0;
}
