// Bitmaps in XML: arbitrary bytes parsed as XML, then every child element of the root read as
// a stream, a class-library bitmap and a 32-bit bitmap. The readers never throw.
#include "engine/storage/dtpXmlBitmap.h"

#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <string>

using namespace plakora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TXmlDocument doc;
    if (!doc.TryLoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    const TXmlNode* root = doc.Root();
    if (!root) return 0;
    int budget = 16;
    for (TXmlNode* child : root->Elements()) {
        if (--budget < 0) break;
        const std::string name(child->NameUtf8());
        if (name.empty()) continue;
        QByteArray bytes;
        (void)ReadXmlStream(root, name, bytes);
        QImage image;
        (void)ReadXmlBitmap(root, name, image);
        TBitmap32 bitmap;
        (void)ReadXmlBitmap32(root, name, bitmap);
    }
    return 0;
}
