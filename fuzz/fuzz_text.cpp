// Reads arbitrary bytes as a page's XML holding text shapes: every child element becomes a
// text or memo shape read from it (damaged "Text", "Font" and "Span" included), is painted
// small, and must write XML that reads back to the same text.
#include "XmlDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpTextKinds.h"
#include "engine/text/dtpTextShape.h"
#include "platform/gfx/Bitmap32.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

using namespace plakora;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    InitializeEngine();
    RegisterTextShapeClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    auto xml = CreateXmlDocument("Page");
    try {
        xml->LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    } catch (const std::exception&) {
        return 0;
    }
    int shapes = 0;
    for (const TXmlNode* node : xml->Root()->Elements()) {
        if (++shapes > 16) break;
        const bool memo = node->ReadString("ClassName") != QLatin1String("TdtpTextShape");
        std::unique_ptr<TdtpTextShape> s;
        if (memo)
            s = std::make_unique<TdtpMemoShape>();
        else
            s = std::make_unique<TdtpTextShape>();
        try {
            s->LoadFromXml(node);
        } catch (const std::exception&) {
            continue;
        }
        // Painted directly at 4 pixels per millimetre into a small bitmap.
        TBitmap32 b;
        b.SetSize(48, 48);
        TDeviceContext ctx;
        ctx.ActualDpm = ctx.CacheDpm = 4;
        s->PaintToBitmap(b, {0, 0, 12, 12}, ctx);
        auto out = CreateXmlDocument("Shape");
        s->SaveToXml(out->Root());
        auto in = CreateXmlDocument("Shape");
        try {
            in->LoadFromBytes(out->SaveToBytes());
        } catch (const std::exception&) {
            std::abort(); // our own output must read
        }
        std::unique_ptr<TdtpTextShape> back;
        if (memo)
            back = std::make_unique<TdtpMemoShape>();
        else
            back = std::make_unique<TdtpTextShape>();
        back->LoadFromXml(in->Root());
        if (back->Text() != s->Text() || back->SpanCount() != s->SpanCount()) std::abort();
    }
    return 0;
}
