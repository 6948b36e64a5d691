// Reads arbitrary bytes as the XML of a bitmap resource. Whatever parses must load without
// crashing, decode or fail cleanly, and an embedded payload must survive a write and re-read.
// External file names are blanked so that the target never reads files of the machine.
#include "XmlDocument.h"
#include "engine/resources/dtpBitmapResource.h"
#include "engine/storage/dtpRasterFormats.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool init = [] {
        SetResourceProgramFolder(QStringLiteral("/nonexistent-plakora-fuzz"));
        RegisterRasterFormats();
        return true;
    }();
    (void)init;

    auto doc = CreateXmlDocument("");
    if (!doc->TryLoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    TXmlNode* root = doc->Root();
    if (!root) return 0;
    for (const char* name : {"FileName", "RelativeFileName"})
        if (TXmlNode* n = root->NodeByName(name)) n->SetValueAsString(QString());

    TdtpBitmapResource r;
    try {
        r.LoadFromXML(root);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        TResourceAccess a(r);
        (void)r.Bitmap();
    } catch (const std::exception&) {
    }
    auto out = CreateXmlDocument("R");
    r.SaveToXml(out->Root());
    TdtpBitmapResource back;
    back.LoadFromXML(out->Root());
    if (r.Storage() == rsEmbedded && back.Bytes() != r.Bytes()) std::abort();
    return 0;
}
