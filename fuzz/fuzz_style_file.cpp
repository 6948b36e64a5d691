// Reads arbitrary bytes as a style file (plain XML after a byte-order mark, a zlib stream, any
// root name) and puts its effects onto a shape with hidden effects of its own: the reader
// either refuses with an error or gives a "Stylik" root, the shape gets one effect per
// "Effect" child (up to its limit) after the hidden ones, and the stack renders.
#include "XmlDocument.h"
#include "engine/effects/dtpColorEffects.h"
#include "engine/effects/dtpEffectShape.h"
#include "engine/effects/dtpTransparentEffect.h"
#include "engine/model/dtpEngine.h"
#include "engine/model/dtpError.h"
#include "panels/effects/StyleFiles.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <exception>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    std::unique_ptr<TXmlDocument> style;
    try {
        style = ReadStyleDocument(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    } catch (const EDtpError&) {
        return 0;
    }
    const TXmlNode* root = style ? style->Root() : nullptr;
    if (!root || root->NameUtf8() != "Stylik") std::abort();
    TdtpEffectShape shape;
    shape.SetDocBounds(0, 0, 20, 10);
    shape.EffectAddClass(TdtpTransparentEffect::StaticClass(), true);
    shape.EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
    const int32_t before = shape.EffectCount();
    int32_t wanted = 0;
    for (const TXmlNode* c : root->Elements())
        if (c->NameUtf8() == "Effect") ++wanted;
    const int32_t added = ApplyStyleEffects(*root, shape);
    const int32_t expected = std::min(wanted, TdtpEffectShape::MaxEffects - before);
    if (added != expected || shape.EffectCount() != before + added) std::abort();
    TBitmap32 bitmap(40, 24);
    for (int32_t i = 0; i < 40 * 24; ++i)
        bitmap.Bits()[i] = (i % 5 == 0) ? 0 : 0xFF000000u | uint32_t(i) * 40503u;
    TDeviceContext ctx;
    ctx.ActualDpm = ctx.CacheDpm = 2.0f;
    for (int32_t i = 0; i < shape.EffectCount(); ++i) {
        try {
            shape.Effects(i)->Apply(bitmap, ctx);
        } catch (const std::exception&) {
            // An effect may refuse what it read (a profile that is not there); it says so.
        }
    }
    return 0;
}
