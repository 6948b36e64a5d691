// Reads arbitrary bytes as a page's XML holding text shapes: every child element becomes a
// text shape of its class (bitmap and outline texts; a memo for other classes) read from it
// (damaged "Text", "Font", "Span", corners, waves and angles included), is painted small, and
// must write XML that reads back to the same text. The outline texts hold their fonts in a
// document and must give them back when they go.
#include "XmlDocument.h"
#include "engine/model/dtpDocument.h"
#include "engine/model/dtpEngine.h"
#include "engine/text/dtpPolygonText.h"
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

namespace {

// The outline texts live in a document, whose font manager gives every name one face (so
// fuzzed names neither search the system nor pile up lookups).
TdtpDocument& OutlineDocument()
{
    static TdtpDocument* doc = [] {
        auto* d = new TdtpDocument;
        d->DisableUndo(); // shapes come and go for ever
        static const auto face = CreateOutlineFont(
            OpenFontFile(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")),
            QStringLiteral("DejaVu Sans"), 0);
        TdtpFontManager::OfDocument(d)->SetFaceResolver(
            [](const QString& Name, uint8_t) -> std::shared_ptr<const TOutlineFont> {
                return Name.isEmpty() ? nullptr : face;
            });
        return d;
    }();
    return *doc;
}

// A new text of the node's class (a memo for anything that is not a text class).
std::unique_ptr<TdtpTextBaseShape> TextOfClass(const QString& Name)
{
    std::unique_ptr<TdtpShape> s = CreateShapeByClassName(Name);
    if (auto* t = dynamic_cast<TdtpTextBaseShape*>(s.get())) {
        s.release();
        return std::unique_ptr<TdtpTextBaseShape>(t);
    }
    return std::make_unique<TdtpMemoShape>();
}

bool IsOutlineText(const TdtpTextBaseShape& S)
{
    return dynamic_cast<const TdtpPolygonText*>(&S) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    auto xml = CreateXmlDocument("Page");
    try {
        xml->LoadFromBytes(QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)));
    } catch (const std::exception&) {
        return 0;
    }
    TdtpDocument& doc = OutlineDocument();
    int shapes = 0;
    for (const TXmlNode* node : xml->Root()->Elements()) {
        if (++shapes > 16) break;
        const QString name = node->ReadString("ClassName");
        std::unique_ptr<TdtpTextBaseShape> owned = TextOfClass(name);
        TdtpTextBaseShape* s = owned.get();
        const bool outline = IsOutlineText(*s);
        if (outline) doc.ShapeAdd(std::move(owned));
        try {
            s->LoadFromXml(node);
            s->AfterLoad();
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
            std::unique_ptr<TdtpTextBaseShape> back = TextOfClass(name);
            back->LoadFromXml(in->Root());
            if (back->Text() != s->Text()) std::abort();
            if (!outline && back->SpanCount() != s->SpanCount()) std::abort();
        } catch (const std::exception&) {
        }
        if (outline) doc.ShapeDelete(doc.ShapeCount() - 1);
    }
    // Every text gave its font back.
    if (TdtpFontManager::OfDocument(&doc)->FontCount() != 0) std::abort();
    return 0;
}
